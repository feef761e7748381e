/*
 * Carries out the maintenance window's one-shot service commands against MaintenanceFrame F. Many
 * commands start from F.Focused() and refuse a node of the wrong level (0 device, 1 module, 2
 * card). They then take F.ClaimDevice() or F.ClaimDeviceAt() and keep that claim until they
 * return. The clear, save, delete and DHCP commands ask first. Each send, whether a logged block
 * through F.SendLoggedBlock, an unlogged one through the client or a UDP message, passes its
 * result to ToldNoServer.
 */
#include "service/maintenance/serviceactions.h"

#include "client/setupservices.h"
#include "diagnostics/kvrinfoformat.h"
#include "diagnostics/waitcursor.h"
#include "kvrdata/wireids.h"
#include "service/maintenance/maintenanceframe.h"
#include "service/maintenance/mtnmessages.h"
#include "service/dialogs/servicedialogs.h"

namespace kvr::service {

namespace {

// The first data bytes of the LoadSaveClass blocks built below, and the slot index and value that
// SwitchMLCard writes to the card page.
constexpr std::uint8_t SaveSetupCode = 11;
constexpr std::uint8_t ClearParamsCode = 9;
constexpr std::uint8_t MLCardSlot = 9;
constexpr std::uint8_t MLCardCode = 100;

// The ID is the class ORed with only the low 16 bits of Address, so Address 0x12345 adds 0x2345.
// Len is the number of data bytes, which are copied to the front of cb.Data, so the list must fit
// in it; an empty list {} gives a block with Len 0.
KVRCANBlock Block(std::uint32_t Class, std::uint32_t Address, std::initializer_list<std::uint8_t> Data)
{
    KVRCANBlock cb;
    cb.ID = Class | (Address & 0xFFFF);
    cb.Len = static_cast<std::uint8_t>(Data.size());
    std::copy(Data.begin(), Data.end(), cb.Data.begin());
    return cb;
}

// Returns the formatter's button result; callers go on only on mrYes for "YN" and on mrOk for
// "OC", and any other answer ends the command.
int Ask(std::uint32_t Code, const char* Buttons)
{
    return InfoFormatter->ShowMessage(Code, Buttons);
}

} // namespace

// The true result lets a loop stop at the first block that was not sent (SaveSetup1_6); the single
// sends ignore it.
bool ServiceActions::ToldNoServer(bool Sent)
{
    // A command that sends and waits for no answer fails silently at the device (it has its own
    // message where it reads one back), but never for want of the server: that is said.
    return !Sent && F.KVRCC().TellServerFailure();
}

// The busy scope comes first, so no second busy command can start while this one waits. The
// connection and then the device claim are checked before anything goes out. The wait grows with
// the client's retry count: 3 retries wait 3 × 80 = 240 ms.
void ServiceActions::Reset(std::uint32_t Address, bool DeviceNode)
{
    MaintenanceFrame::BusyScope busy(F);
    if (!busy.Taken)
        return;
    if (!F.Connected()) {
        F.KVRCC().TellFailure(mmResetFailed);
        return;
    }
    const auto claim = F.ClaimDevice();
    if (!claim)
        return;
    ToldNoServer(F.SendLoggedBlock(Block(wire::ResetClass, Address, {})));
    F.Wait(F.KVRCC().Retries * ResetWaitPerRetryMs);
    if (DeviceNode)
        F.CloseAfterDeviceReset();
}

void ServiceActions::ResetDevice()
{
    TModuleNode* node = F.Focused();
    if (!node)
        return;
    // The reset always goes to DeviceNodeAddress, whatever node is focused; the device is closed
    // afterwards only when the device node itself had the focus.
    Reset(DeviceNodeAddress, node->Level() == 0);
}

void ServiceActions::ResetModule()
{
    TModuleNode* node = F.Focused();
    if (!node)
        return;
    // On a card the reset goes to its module. The module's focus reads its cards again, which
    // replaces the card's node: its module is taken first.
    if (TModuleNode* module = node->Parent; node->Level() == 2 && F.SetFocus(module))
        node = module;
    // The reset goes on only while the frame's focus is still the node chosen to reset, so it
    // never goes to something that is no longer selected.
    if (F.Focused() != node)
        return;
    Reset(static_cast<std::uint32_t>(node->Rec.Address), node->Level() == 0);
}

void ServiceActions::LampTest(bool On)
{
    TModuleNode* node = F.Focused();
    // Only modules are accepted. The claim is taken before the node's state and the menu check
    // change, so a refused claim changes nothing.
    if (!node || node->Level() != 1)
        return;
    const auto claim = F.ClaimDevice();
    if (!claim)
        return;
    // The node keeps the state even when the block does not go out.
    node->Rec.TestMode = On ? 1 : 0;
    F.MutableItem("LampTestActn").Checked = On;
    if (!F.Connected()) {
        F.KVRCC().TellFailure(mmLamptestFailed);
        return;
    }
    ToldNoServer(F.SendLoggedBlock(Block(wire::TestModeClass, static_cast<std::uint32_t>(node->Rec.Address), {static_cast<std::uint8_t>(On ? 1 : 0)})));
}

void ServiceActions::ClearParamMem()
{
    TModuleNode* node = F.Focused();
    if (!node || node->Level() != 0)
        return;
    // The connection is checked before the claim and before the question, so a user with no
    // connection is not asked first.
    if (!F.Connected()) {
        F.KVRCC().TellFailure(mmClearParamFailed);
        return;
    }
    const auto claim = F.ClaimDevice();
    if (!claim || Ask(mmClearParamQuestion, "YN") != mrYes)
        return;
    KVRCANBlock cb;
    cb.ID = wire::LoadSaveClass | wire::AllModules;
    cb.Len = 1;
    cb.Data[0] = ClearParamsCode;
    ToldNoServer(F.SendLoggedBlock(cb));
}

void ServiceActions::ResetHourMeter()
{
    TModuleNode* node = F.Focused();
    if (!node)
        return;
    MaintenanceFrame::BusyScope busy(F);
    if (!busy.Taken)
        return;
    if (!F.Connected()) {
        F.KVRCC().TellFailure(mmResetHourMeterFailed);
        return;
    }
    const auto claim = F.ClaimDevice();
    if (!claim)
        return;
    ToldNoServer(F.SendLoggedBlock(Block(wire::HourMeterClass, static_cast<std::uint32_t>(node->Rec.Address), {})));
    F.Wait(F.KVRCC().Retries * ResetWaitPerRetryMs);
}

void ServiceActions::SetModuleID(int Tag)
{
    TModuleNode* node = F.Focused();
    // A wrong focus, no connection or a Tag outside 0-11 ends the command without any message.
    // Menu item "5" gives Tag 4, which goes out as the single data byte 4.
    if (!node || node->Level() != 1 || !F.Connected() || Tag < 0 || Tag > 11)
        return;
    const auto claim = F.ClaimDevice();
    if (!claim)
        return;
    ToldNoServer(F.SendLoggedBlock(Block(wire::ModuleIDClass, static_cast<std::uint32_t>(node->Rec.Address), {static_cast<std::uint8_t>(Tag)})));
}

void ServiceActions::SaveSetup0()
{
    TModuleNode* node = F.Focused();
    if (!node || node->Level() != 0)
        return;
    const auto claim = F.ClaimDevice();
    if (!claim || Ask(mmSaveSetup0Question, "YN") != mrYes)
        return;
    KVRCANBlock cb;
    cb.ID = wire::LoadSaveClass;
    cb.Len = 2;
    cb.Data[0] = SaveSetupCode;
    // This block is sent unlogged, straight through the client, with no module address in the ID.
    ToldNoServer(F.KVRCC().SendBlock(cb));
}

void ServiceActions::SaveSetup1_6()
{
    TModuleNode* node = F.Focused();
    if (!node || node->Level() != 0)
        return;
    const auto claim = F.ClaimDevice();
    if (!claim || Ask(mmSaveSetupQuestion, "YN") != mrYes)
        return;
    // Six blocks go out, with second bytes 1 to 6. The first block that no server takes ends the
    // loop, so the failure is told only once.
    for (std::uint8_t n = 1; n <= 6; ++n) {
        KVRCANBlock cb;
        cb.ID = wire::LoadSaveClass;
        cb.Len = 2;
        cb.Data[0] = SaveSetupCode;
        cb.Data[1] = n;
        if (ToldNoServer(F.KVRCC().SendBlock(cb)))
            return;
    }
}

template <class Delete>
void ServiceActions::DeleteRange(std::uint32_t Question, std::uint32_t Failure, int Last, Delete Del)
{
    // The claim and the question come before the busy scope, so the user answers before the window
    // counts as busy. The wait cursor and the SetupServices end with the inner block, before any
    // failure box is shown. Deletes run from 1 to Last in order and stop at the first failure;
    // Last 6 means entries 1-6.
    const auto claim = F.ClaimDevice();
    if (!claim || Ask(Question, "OC") != mrOk)
        return;
    MaintenanceFrame::BusyScope busy(F);
    if (!busy.Taken)
        return;
    bool failed = false;
    {
        TWaitCursor cursor;
        kvr::client::SetupServices services(F.KVRCC());
        for (int n = 1; n <= Last && !failed; ++n) {
            // Each delete lets the windows through: a transfer that runs to the device all the
            // same, past the claim, stops the run.
            if (F.RefusedWhileTransfer())
                return;
            failed = !Del(services, n);
        }
    }
    if (failed)
        F.KVRCC().TellFailure(Failure);
}

void ServiceActions::DeleteMixerSetupNames()
{
    DeleteRange(mmDeleteMixerNamesQuestion, mmDeleteMixerNamesFailed, 6,
                [](kvr::client::SetupServices& s, int n) { return s.DeleteMixerSetupName(n); });
}

void ServiceActions::DeleteChannelSetupNames()
{
    DeleteRange(mmDeleteChannelNamesQuestion, mmDeleteChannelNamesFailed, 250,
                [](kvr::client::SetupServices& s, int n) { return s.DeleteChannelSetupName(n); });
}

void ServiceActions::DeleteChannelSetups()
{
    DeleteRange(mmDeleteChannelSetupsQuestion, mmDeleteChannelSetupsFailed, 250,
                [](kvr::client::SetupServices& s, int n) { return s.DeleteChannelSetup(n); });
}

void ServiceActions::SetDHCP()
{
    // Every device on the network takes it.
    const auto claim = F.ClaimDeviceAt(nullptr);
    if (!claim || Ask(mmDHCPQuestion, "YN") != mrYes)
        return;
    TUDPMsg msg = Kvrdata_ns::MakeSetDHCPMsg();
    ToldNoServer(F.KVRCC().SendUDPBlock(msg));
}

bool ServiceActions::WriteCardInfoByte(std::uint16_t Module, std::uint8_t Slot, std::uint8_t Offset, std::uint8_t Value)
{
    // The data bytes are Slot × 16, Offset, 1, 0, Value. Slot 9 gives 144, and slot indexes from
    // 16 up wrap within the byte. The result is whether the logged send went out.
    return F.SendLoggedBlock(Block(wire::CardWriteClass, Module, {static_cast<std::uint8_t>(Slot * 16), Offset, 1, 0, Value}));
}

void ServiceActions::SwitchMLCard()
{
    TModuleNode* node = F.Focused();
    // Only card nodes whose Rec.Type is 8 are accepted; the write is addressed with the node's own
    // Rec.Address.
    if (!node || node->Level() != 2 || node->Rec.Type != 8)
        return;
    const auto claim = F.ClaimDevice();
    if (!claim)
        return;
    // Always slot index 9 of the module, whichever card is focused.
    ToldNoServer(WriteCardInfoByte(static_cast<std::uint16_t>(node->Rec.Address), MLCardSlot, 0, MLCardCode));
}

void ServiceActions::SetDeviceIP(const std::string& MAC, const std::string& IP, const std::string& Mask, bool DHCP)
{
    // It goes to every device; the one whose serial number it carries takes it.
    TDeviceAddr target;
    target.MAC = SetDeviceIPSerial(MAC);
    const auto claim = F.ClaimDeviceAt(&target);
    if (!claim)
        return;
    TUDPMsg msg = SetDeviceIPMessage(MAC, IP, Mask, DHCP);
    ToldNoServer(F.KVRCC().SendUDPBlock(msg));
}

void ServiceActions::AdjustContrast(bool Increase)
{
    const auto claim = F.ClaimDevice();
    if (!claim)
        return;
    KVRCANBlock cb = ContrastBlock(Increase);
    // The contrast blocks go out unlogged.
    ToldNoServer(F.KVRCC().SendBlock(cb));
}

void ServiceActions::SendControlBlock(const KVRCANBlock& Block)
{
    // A typed block may be any command: it counts as one that changes the device.
    const auto claim = F.ClaimDevice();
    if (!claim)
        return;
    ToldNoServer(F.SendLoggedBlock(Block));
}

} // namespace kvr::service
