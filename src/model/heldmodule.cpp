#include "model/heldmodule.h"

#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/entrylist.h"
#include "model/faderaccess.h"
#include "model/fadermoduletypes.h"
#include "model/keyfunctions.h"
#include "model/recordhooks.h"

namespace kvr::model {

namespace {

// The records of the held module's own faders wait in its copy beyond every placed module, where
// no renumbering reaches.
constexpr int kParkedFaderModule = kMaxFaderModules;

// The keys of the setup entries and of the structures in the order they stand in the image.
HeldModule::EntryOrder OrderOf(TDevice& device)
{
    HeldModule::EntryOrder order;
    const auto image = device.GetAllData();
    if (image.size() < TDevice::HeaderSize)
        return order;
    const std::size_t setupEnd = TDevice::HeaderSize + readBE16(image, dh::SetupSize);
    const std::size_t structEnd = setupEnd + readBE16(image, dh::StructSize);
    EntryRef entry;
    std::uint8_t key = 0;
    for (EntryWalker walk(image, TDevice::HeaderSize, setupEnd, image[dh::SetupCount]); walk.Next(entry, key);)
        order.Setup.push_back(key);
    for (EntryWalker walk(image, setupEnd, structEnd, image[dh::StructCount]); walk.Next(entry, key);)
        order.Structures.push_back(key);
    return order;
}

// Every write puts its entry in front of the others: the entries that stood in order stand so
// again (those added since stand behind them).
void KeepEntryOrder(TDevice& device, const HeldModule::EntryOrder& order)
{
    if (OrderOf(device) == order)
        return;
    for (auto key = order.Structures.rbegin(); key != order.Structures.rend(); ++key)
        if (const auto payload = device.GetData(*key); !payload.empty())
            device.SetData(*key, payload);
    for (auto key = order.Setup.rbegin(); key != order.Setup.rend(); ++key)
        if (const auto payload = device.GetSetupData(*key); !payload.empty())
            device.SetSetupData(*key, payload);
}

} // namespace

bool HeldReferences::HoldsFader(int fader) const
{
    return Faders && fader / kFaderStripsPerModule == kMovingFaderModule;
}

void HeldReferences::LetGoIn(TDevice& device) const
{
    if (Faders) {
        // The device comes out as Delete Module leaves it: the cut wrote in its one renumbering
        // what Delete Module writes in its own, so the entries stand as the cut left them, and the
        // fixed insert points of faders that are no more are trimmed last.
        const HeldModule::EntryOrder order = OrderOf(device);
        RenumberFaderRecords(device, FaderRenumbering().With(kMovingFaderModule, FaderRenumbering::kGone));
        KeepEntryOrder(device, order);
        TrimFixedInserts(device);
    }
    if (!KeyModule.empty() && Release)
        Release(device, KeyModule);
    // Delete Module ends with a fitting: the DSP assignment is the one of the device it leaves.
    device.CheckDSPResources(device.FFitOptions);
}

HeldModule& HeldModule::operator=(HeldModule&& other) noexcept
{
    if (this != &other) {
        if (FMove)
            LetGoOfMove();
        FOwn = std::move(other.FOwn);
        FMove = std::move(other.FMove);
        FOrder = std::move(other.FOrder);
        FSlot = other.FSlot;
        FAbove = other.FAbove;
        FConfiguration = other.FConfiguration;
    }
    return *this;
}

HeldModule::~HeldModule()
{
    if (FMove)
        LetGoOfMove();
}

HeldModule HeldModule::Take(TDevice& device, std::uint8_t slot, std::optional<std::uint8_t> above, bool cut,
                            const KeyModuleRelease& release)
{
    HeldModule held;
    const auto entry = device.GetSetupData(slot);
    const bool fader = IsFaderModule(ModuleType(entry)) && entry.size() > 4 && entry[4] < kMaxFaderModules;
    const bool keyModule = !fader && release && entry.size() > 4 && !IsFaderFamily(ModuleType(entry));
    // One cut waits in a device at a time: an earlier one goes first, as Delete Module takes it.
    if (cut)
        device.EndHeld(true);
    held.FOwn = device.CopyAside();
    held.FSlot = slot;
    held.FAbove = above;
    held.FConfiguration = device.ConfigurationID();

    FaderRenumbering renumbering;
    if (cut) {
        held.FOrder = OrderOf(device);
        if (above)
            device.SetSetupData(*above, {});
        device.SetSetupData(slot, {});
        auto move = std::make_shared<HeldReferences>();
        move->Faders = fader;
        move->Slot = slot;
        if (keyModule) {
            move->KeyModule = entry;
            move->Release = release;
        }
        // What named the module waits where it stands: a fader module's faders under the moving
        // numbers. They wait from before the renumbering, whose edits reach them as placed ones.
        if (move->Any())
            device.Hold(move);
        renumbering = RenumberFaderModules(device, fader ? std::optional<int>(entry[4]) : std::nullopt);
        if (move->Any())
            held.FMove = std::move(move);
    } else {
        renumbering = RenumberFaderModules(device);
    }
    if (fader) {
        // Only the held faders' records stay in the copy, under their parking numbers.
        TDevice& own = *held.FOwn;
        const FaderModuleRecords records = TakeFaderModuleRecords(own, entry[4]);
        own.SetData(stChannelAssign, {});
        own.SetData(stFixedInsert, {});
        PutFaderModuleRecords(own, kParkedFaderModule, records);
        // The module's own keys name its faders as they go: a cut's under the moving numbers.
        RenumberFaderRecords(own, renumbering);
    }
    device.Follow(held.FOwn);
    return held;
}

std::vector<std::uint8_t> HeldModule::Entry() const
{
    return FOwn ? FOwn->GetSetupData(FSlot) : std::vector<std::uint8_t>{};
}

std::optional<std::vector<std::uint8_t>> HeldModule::Overbridge() const
{
    if (!FOwn || !FAbove)
        return std::nullopt;
    return FOwn->GetSetupData(*FAbove);
}

void HeldModule::SetModuleID(std::uint8_t id)
{
    auto entry = Entry();
    if (entry.size() <= 4)
        return;
    entry[4] = id;
    FOwn->SetSetupData(FSlot, entry);
}

bool HeldModule::IsFrom(const TDevice& device) const
{
    return FOwn && device.ConfigurationID() == FConfiguration;
}

bool HeldModule::WaitsIn(const TDevice& device) const
{
    return FMove && FMove->Device == &device;
}

void HeldModule::LetGoOfMove()
{
    const auto move = std::move(FMove);
    // The module's own records in the copy take no part: a key that names another of its keys
    // stays as it is, as it stays when the module is placed elsewhere.
    if (TDevice* device = move->Device) {
        device->Unfollow(FOwn.get());
        device->EndHeld(true);
        device->Follow(FOwn);
    }
    // Its keys name its faders no more in that device.
    if (FOwn && move->Faders)
        RenumberFaderRecords(*FOwn, FaderRenumbering().With(kMovingFaderModule, FaderRenumbering::kGone));
}

void HeldModule::Place(TDevice& device, std::uint8_t slot, bool withOverbridge)
{
    if (!FOwn)
        return;
    const bool home = IsFrom(device);
    const bool move = WaitsIn(device);
    const bool faderMove = move && FMove->Faders;
    if (FMove && !move)
        LetGoOfMove();
    // The copy aside takes this paste's renumbering below, from the numbers it holds.
    if (home)
        device.Unfollow(FOwn.get());
    auto entry = Entry();
    const bool fader = IsFaderModule(ModuleType(entry));
    if (withOverbridge)
        if (const auto bridge = Overbridge())
            device.SetSetupData(static_cast<std::uint8_t>(slot + 10), *bridge);
    // A cut fader module placed again takes its waiting faders along to its new number.
    if (fader)
        ModuleEntryWriter(entry).SetModuleNumber(faderMove ? kMovingFaderModule : kUnnumberedFaderModule);
    device.SetSetupData(slot, entry);
    const FaderRenumbering placed = RenumberFaderModules(device);
    if (move) {
        device.EndHeld(false);
        FMove.reset();
    }
    if (!home)
        return;
    const auto numbered = device.GetSetupData(slot);
    const int module = fader && numbered.size() > 4 ? numbered[4] : -1;
    RenumberFaderRecords(*FOwn, placed);
    // A copy brings what the faders held; a cut's records came along with its faders.
    if (module >= 0 && !faderMove)
        PutFaderModuleRecords(device, module, TakeFaderModuleRecords(*FOwn, kParkedFaderModule));
    // A move ends with the entries where they stood.
    if (move)
        KeepEntryOrder(device, FOrder);
    FOrder = {};
    device.Follow(FOwn);
}

} // namespace kvr::model
