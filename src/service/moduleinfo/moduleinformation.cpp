/*
 * Builds the text lines of the information window from the focused node of MaintenanceFrame F: a
 * module's status page, a card's page, a device's serial numbers, or the status pages of all
 * modules of a device. It also fills a module's card slots into F's tree. The actions empty Lines
 * through Open and hold the device while they read. They report to the view through Changed and
 * F.NotifyChanged. Reads go through F.RequestLoggedBlock or ConfigTransfer, and failures are told
 * by the client's TellFailure.
 */
#include "service/moduleinfo/moduleinformation.h"

#include <chrono>
#include <cstdio>

#include "client/configtransfer.h"
#include "diagnostics/kvrinfoformat.h"
#include "diagnostics/waitcursor.h"
#include "kvrdata/wireids.h"
#include "platform/settingsstore.h"
#include "service/maintenance/mtnmessages.h"

namespace kvr::service {

namespace {
constexpr int CardModuleType = 4;
constexpr int CarrierSlotIndex = 8;
} // namespace

ModuleInformation::ModuleInformation(MaintenanceFrame& Frame) : F(Frame)
{
    // Gives the seconds since the system clock's epoch. The member can be replaced, and only
    // CardPageText uses it.
    Now = [] {
        return static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    };
}

// Each action starts a fresh listing: Lines is emptied before the window is shown, and Show is
// optional.
void ModuleInformation::Open()
{
    Lines.clear();
    if (Show)
        Show();
}

void ModuleInformation::ModuleInfoAction()
{
    TModuleNode* node = F.Focused();
    // A device node gives nothing; a module gets its status page and any deeper node gets its card
    // page. The menu item is disabled during the reads and enabled again before the view is told.
    if (!node || node->Level() == 0)
        return;
    MaintenanceFrame::RefreshHold hold(F);
    const auto claim = F.HoldDevice();
    TWaitCursor cursor;
    F.MutableItem("ModuleInfoActn").Enabled = false;
    Open();
    if (node->Level() == 1)
        ShowModuleInfo();
    else
        ShowCardInfo(static_cast<std::uint16_t>(node->Rec.Address), node->Rec.Index);
    F.MutableItem("ModuleInfoActn").Enabled = true;
    if (Changed)
        Changed();
    F.NotifyChanged();
}

void ModuleInformation::ShowModuleInfo()
{
    TModuleNode* node = F.Focused();
    if (!node)
        return;
    Add("Module Information:");
    Add(" ");
    // The heading, and the two blank lines at the end, are added whether or not the page is read;
    // any failure is told in between.
    if (!F.Connected()) {
        F.KVRCC().TellFailure(mmModuleInfoFailed);
    } else {
        std::vector<std::uint8_t> page(StatusPageBufferSize, 0xFF);
        // The client's progress is passed on to the frame's bar in bytes. The bar starts at 0 of
        // the page size and is set back to 0, 0 afterwards.
        F.KVRCC().OnProgress = [this](TKVRCommunicationClient*, int Bytes, int, int BytesTotal) {
            if (F.OnProgress)
                F.OnProgress(Bytes, BytesTotal);
        };
        if (F.OnProgress)
            F.OnProgress(0, static_cast<int>(StatusPageBufferSize));
        const bool ok = kvr::client::ConfigTransfer(F.KVRCC()).LoadStatusInfo(node->Rec.Address, page);
        if (F.OnProgress)
            F.OnProgress(0, 0);
        if (ok) {
            F.SetProgressText("collecting module information finished");
            for (std::string& line : StatusPageText(page, static_cast<std::uint16_t>(node->Rec.Address)))
                Add(std::move(line));
        } else {
            F.KVRCC().TellFailure(mmModuleInfoNoAnswer);
        }
    }
    Add(" ");
    Add(" ");
    if (Changed)
        Changed();
}

client::TBlockRead ModuleInformation::ReadCardChunk(std::uint16_t ModuleNumber, std::uint8_t SlotIndex, std::uint8_t Offset,
                                                    std::uint8_t* Out)
{
    // The reply starts as a copy of the request. Only an answered read copies its first 8 data
    // bytes to Out; otherwise Out keeps what it held.
    const KVRCANBlock request = Kvrdata_ns::CardPageRequest(ModuleNumber, SlotIndex, Offset);
    KVRCANBlock reply = request;
    const client::TBlockRead read = F.RequestLoggedBlock(request, reply, 0xFFFFFFFF, 0, 0);
    if (client::Answered(read))
        std::copy_n(reply.Data.begin(), 8, Out);
    return read;
}

void ModuleInformation::ShowCardInfo(std::uint16_t ModuleNumber, int Slot)
{
    if (!F.Connected()) {
        F.KVRCC().TellFailure(mmCardInfoFailed);
        return;
    }
    // The filter and the mask are set to 0 before the reads. The page is read in 8-byte chunks
    // from offset 0, stopping at the first one that gets no answer; a 32-byte page, for example,
    // takes reads at 0, 8, 16 and 24. Slot is 1-based: Slot 3 asks for slot index 2.
    F.KVRCC().SetFilter(0);
    F.KVRCC().SetFilterMask(0);
    MaintenanceFrame::RefreshHold hold(F);
    std::vector<std::uint8_t> page(CardPageSize, 0xFF);
    bool ok = true;
    for (std::size_t offset = 0; offset < CardPageSize && ok; offset += 8) {
        // The bar spans the page, so it is full after the last read.
        if (F.OnProgress)
            F.OnProgress(static_cast<int>(offset), static_cast<int>(CardPageSize));
        // Told below by TellFailure: the server's words when a read was not made for its sake.
        ok = client::Answered(
            ReadCardChunk(ModuleNumber, static_cast<std::uint8_t>(Slot - 1), static_cast<std::uint8_t>(offset), &page[offset]));
    }
    if (F.OnProgress)
        F.OnProgress(0, 0);
    if (!ok) {
        F.KVRCC().TellFailure(mmIncompleteData);
        return;
    }
    for (std::string& line : CardPageText(page, Slot, Now()))
        Add(std::move(line));
    if (Changed)
        Changed();
}

client::TBlockRead ModuleInformation::ReadCardHeader(std::uint16_t ModuleNumber, std::uint8_t SlotIndex, TCardHeader& Header)
{
    std::uint8_t data[8] = {};
    // The header is zeroed first, so an unanswered read leaves it empty; an answered read decodes
    // its first 8 bytes.
    Header = {};
    const client::TBlockRead read = ReadCardChunk(ModuleNumber, SlotIndex, 0, data);
    if (client::Answered(read))
        Header = DecodeCardHeader(data);
    return read;
}

void ModuleInformation::ReadCardSlots(TModuleNode& Module)
{
    MaintenanceFrame::RefreshHold hold(F);
    const auto claim = F.HoldDevice();
    // The module's card nodes are rebuilt from scratch: the existing children are removed first,
    // then slot indexes 0-9 are read one by one.
    F.Tree().DeleteChildren(&Module);
    const std::uint16_t number = static_cast<std::uint16_t>(Module.Rec.Address);
    for (std::uint8_t slot = 0; slot < 10; ++slot) {
        TCardHeader card;
        const client::TBlockRead read = ReadCardHeader(number, slot, card);
        // A command run meanwhile (Close Device) may have taken the module out of the tree.
        if (!F.Tree().Contains(&Module)) {
            F.NotifyChanged();
            return;
        }
        // A slot whose read was not made is no empty slot: the list stops short, and says so.
        if (!read.WasMade()) {
            F.KVRCC().TellFailure(mmIncompleteData);
            break;
        }
        // A read that was made but gave no value is an empty slot, and an unknown type code is
        // skipped; neither one stops the list.
        if (!read.Value())
            continue;
        const TCardTypeRow* row = FindCardCode(card.TypeCode);
        if (!row)
            continue;
        char text[64];
        // Slot index 0 with serial 1234 becomes "Slot  1 - <name> SN 1234": the number shown is
        // 1-based and padded to two places.
        std::snprintf(text, sizeof text, "Slot %2i - %s SN %i", slot + 1, row->Name, static_cast<int>(card.Serial));
        F.Tree().AddTreeNode(&Module, Module.Rec.Address, row->Index, 0, Module.Rec.Device, slot + 1, text);
    }
    Module.Expanded = true;
    F.KVRCC().SetFilterMask(0);
    F.KVRCC().SetFilter(0);
    F.NotifyChanged();
}

void ModuleInformation::GetCardsAction()
{
    if (TModuleNode* node = F.Focused(); node && node->Level() == 1)
        ReadCardSlots(*node);
}

void ModuleInformation::ListModuleSerialNumbers(std::uint8_t Type, std::uint16_t ModuleNumber)
{
    KVRCANBlock request;
    request.ID = wire::ModuleInfoClass | ModuleNumber;
    KVRCANBlock reply = request;
    if (client::Answered(F.RequestLoggedBlock(request, reply, 0xFFFFFFFF, 0, 0)))
        Add(ModuleSerialLine(std::span<const std::uint8_t>(reply.Data.data(), 8), ModuleNumber));
    else
        F.KVRCC().TellFailure(mmModuleNoAnswer);
    if (Type != CardModuleType)
        return;
    // unread collects the slots whose read was not made, so mmModuleNoAnswer is told once after
    // all ten slots rather than once per slot.
    bool unread = false;
    for (std::uint8_t slot = 0; slot < 10; ++slot) {
        TCardHeader card;
        // A slot without a card does not answer; one whose read was not made may hold one.
        if (!ReadCardHeader(ModuleNumber, slot, card).WasMade())
            unread = true;
        // The carrier itself sits in slot 9, whatever the read gave.
        if (slot == CarrierSlotIndex)
            Add(CarrierSlotLine(ModuleNumber, card.Revision));
        if (FindCardCode(card.TypeCode))
            Add(CardSlotLine(slot, card));
    }
    if (unread)
        F.KVRCC().TellFailure(mmModuleNoAnswer);
}

void ModuleInformation::ListSerialNumbers()
{
    TModuleNode* node = F.Focused();
    if (!node)
        return;
    // The listing always covers the whole device, so the focus moves to the device node first.
    TModuleNode* device = node->DeviceNode();
    F.SetFocus(device);
    const TDeviceInfo_cza* d = device->Rec.Device;
    char mac[48];
    // Only the low 24 bits of MAC are printed, as six hex digits: 0x0012AB34CD56 gives 34CD56. A
    // node with no device info prints 000000.
    std::snprintf(mac, sizeof mac, "MAC address of device: %06X", d ? d->MAC & 0xFFFFFF : 0);
    Add("Serial numbers");
    Add(" ");
    Add(mac);
    Add(" ");
    const auto claim = F.HoldDevice();
    if (!F.Connected()) {
        F.KVRCC().TellFailure(mmSerialNumbersFailed);
    } else if (d) {
        const auto entries = d->Status.Entries; // a copy: the reads let the refresh run
        for (const auto& e : entries)
            ListModuleSerialNumbers(e.B1, e.Value);
    }
    Add(" ");
    Add(" ");
}

void ModuleInformation::SerialNumbersAction()
{
    if (!F.Focused())
        return;
    TWaitCursor cursor;
    Open();
    ListSerialNumbers();
    if (Changed)
        Changed();
    F.NotifyChanged();
}

void ModuleInformation::AllModuleInfoAction()
{
    // ModuleInfoDelay is read from the settings, and a missing value means 0. A positive value
    // waits that many milliseconds between modules.
    const int delay = F.Settings().readInteger(platform::DefinitionKey, "ModuleInfoDelay").value_or(0);
    TModuleNode* start = F.Focused();
    if (!start)
        return;
    MaintenanceFrame::RefreshHold hold(F);
    const auto claim = F.HoldDevice();
    TWaitCursor cursor;
    F.MutableItem("ModuleInfoActn").Enabled = false;
    F.MutableItem("AllModuleInfoActn").Enabled = false;
    const bool expanded = start->Expanded;
    TModuleNode* device = start->DeviceNode();
    Open();
    // Each child module of the device is focused in turn, because ShowModuleInfo reads the focused
    // node. The size of the list is read again on every pass.
    for (std::size_t i = 0; i < device->Children.size(); ++i) {
        TModuleNode* module = device->Children[i].get();
        F.SetFocus(module);
        ShowModuleInfo();
        if (delay > 0)
            F.Wait(static_cast<unsigned>(delay));
    }
    // The starting node gets its focus and its expanded state back only if the reads left it in
    // the tree.
    if (F.Tree().Contains(start)) {
        F.SetFocus(start);
        start->Expanded = expanded;
    }
    F.MutableItem("ModuleInfoActn").Enabled = true;
    F.MutableItem("AllModuleInfoActn").Enabled = true;
    if (Changed)
        Changed();
    F.NotifyChanged();
}

} // namespace kvr::service
