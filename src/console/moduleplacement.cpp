/*
 * Keeps the module slots of a device's consoles as setup entries, one per slot ID, and enforces
 * the placement rules when modules are added, removed or swapped and when consoles are dropped.
 * Key modules take one or two module IDs, chosen against those used by placed modules and by any
 * cut module the device holds. Their pots get default names on placement, and their key logic
 * sources and pot names are cleared on removal. Fader modules take no ID and are renumbered after
 * each add, removal or swap. Refusals return before anything is written, and writing a non-empty
 * slot stores a console count of at least one.
 */
#include "console/moduleplacement.h"

#include "console/moduletypes.h"
#include "model/device.h"
#include "model/dspfitdevice.h"
#include "model/faderaccess.h"
#include "model/fadernumbers.h"
#include "model/heldmodule.h"
#include "model/keyfunctions.h"
#include "model/keyrecords.h"
#include "model/potaccess.h"
#include "model/recordhooks.h"
#include "model/smallrecordaccess.h"
#include "model/sourceids.h"

#include <algorithm>
#include <bitset>
#include <functional>
#include <optional>

namespace kvr::console {

namespace {

using model::kPotsPerModuleID;
// Only the first eight default level names of a type go to pots, though the catalogue holds ten
// per type.
constexpr int kPlacedNamedPots = 8;

void Write(model::TDevice& device, int console, int position, const std::vector<std::uint8_t>& entry)
{
    // An empty entry clears the slot; only a real module makes the device store a console count,
    // so the implicit first console stays unwritten until something is put on it.
    if (!entry.empty())
        KeepOneConsole(device);
    device.SetSetupData(static_cast<std::uint8_t>(ModuleSlotID(console, position)), entry);
}

void SetPot(model::TDevice& device, int potID, std::string_view name)
{
    // The zero-filled array pads a short name and the copy cuts a long one to kPotNameWidth bytes;
    // an empty name stores all zeros, which is how ClearModulePots clears.
    std::array<std::uint8_t, model::kPotNameWidth> bytes{};
    std::copy_n(name.begin(), std::min(name.size(), bytes.size()), bytes.begin());
    model::SetPotName(device, potID, bytes);
}

void ForEachLevelName(int type, int moduleID, const std::function<void(int, std::string_view)>& visit)
{
    // Pots of a module ID are numbered from kPotsPerModuleID x ID + 1 upward: level 0 goes to the
    // first, level 7 to the eighth. Levels with no default name are skipped, so clearing leaves
    // those pots untouched as well.
    for (int k = 1; k <= kPlacedNamedPots; ++k) {
        const std::string_view name = LevelName(type, k - 1);
        if (!name.empty())
            visit(kPotsPerModuleID * moduleID + k, name);
    }
}

int CountOccupied(const model::TDevice& device, int console)
{
    int count = 0;
    // Positions 9 and 19 fail IsSlotPosition, so only the nine lower and nine upper slots are
    // counted.
    for (int position = 0; position <= 18; ++position)
        count += IsSlotPosition(position) && !ModuleEntryAt(device, console, position).empty();
    return count;
}

// What names the faders of a cut fader module waits under the numbers of the last place a device
// has for one: a module placed there would take it all, so the cut module keeps that place.
bool CutFaderModuleKeepsLastPlace(const model::TDevice& device)
{
    // True only when the device holds cut fader references and the placed fader strips already
    // reach kFaderStripsPerModule x kMovingFaderModule.
    const model::HeldReferences* held = device.Held();
    return held && held->Faders &&
           model::PlacedFaderCount(device) >= model::kFaderStripsPerModule * model::kMovingFaderModule;
}

} // namespace

std::vector<std::uint8_t> ModuleEntryAt(const model::TDevice& device, int console, int position)
{
    // The bounds check keeps the slot ID inside the console's range: console 1, position 3 reads
    // entry 123, while position 9 or console 6 reads nothing.
    if (console < 0 || console >= kMaxConsoles || !IsSlotPosition(position))
        return {};
    return device.GetSetupData(static_cast<std::uint8_t>(ModuleSlotID(console, position)));
}

int ConsoleCount(const model::TDevice& device)
{
    // The header byte is clamped, so a stored count above six still yields six consoles.
    return std::min<int>(device.Header()[model::dh::ConsoleCount], kMaxConsoles);
}

bool HasStudioPanel(const model::TDevice& device, int console)
{
    return model::ModuleType(ModuleEntryAt(device, console, kStudioPanelPosition)) == kStudioPanelType;
}

namespace {

// IDs held by the key modules placed on the consoles, and by a cut one whose references wait in
// the device for its paste.
std::bitset<kModuleIDCount> UsedModuleIDs(const model::TDevice& device)
{
    std::bitset<kModuleIDCount> used;
    const auto take = [&used](std::span<const std::uint8_t> entry) {
        // An entry of four bytes or fewer has no module number, so it takes no ID.
        if (entry.size() <= 4)
            return;
        const int placed = model::ModuleType(entry);
        const int id = model::ModuleEntryView(entry).ModuleNumber();
        // A two-ID module at ID n marks n and n + 1; IDs at or past kModuleIDCount are ignored, so
        // an out-of-range number read from an image marks nothing.
        if (IsIn(TwoIDModuleTypes, placed) || IsIn(OneIDModuleTypes, placed)) {
            if (id < kModuleIDCount)
                used.set(static_cast<std::size_t>(id));
            if (IsIn(TwoIDModuleTypes, placed) && id + 1 < kModuleIDCount)
                used.set(static_cast<std::size_t>(id + 1));
        }
    };
    model::ForEachModuleSlot([&](std::uint8_t slot) { take(device.GetSetupData(slot)); });
    // A cut module still reserves its IDs, so a module placed before the paste cannot take them.
    if (const model::HeldReferences* held = device.Held())
        take(held->KeyModule);
    return used;
}

} // namespace

int ModuleIDsTaken(int type) { return IsIn(TwoIDModuleTypes, type) ? 2 : IsIn(OneIDModuleTypes, type) ? 1 : 0; }

bool ModuleIDsFree(const model::TDevice& device, int type, int moduleID)
{
    const int count = ModuleIDsTaken(type);
    // Refuses types that take no ID and ranges that run past the last ID: a two-ID type at 11
    // would also need 12.
    if (count == 0 || moduleID < 0 || moduleID + count > kModuleIDCount)
        return false;
    const auto used = UsedModuleIDs(device);
    for (int k = moduleID; k < moduleID + count; ++k) {
        if (used[static_cast<std::size_t>(k)])
            return false;
    }
    return true;
}

int FindFreeModuleID(const model::TDevice& device, int type)
{
    const auto used = UsedModuleIDs(device);
    if (IsIn(TwoIDModuleTypes, type)) {
        // Pairs are scanned downward from (10, 11): with 10 and 11 used and 8 and 9 free it
        // returns 8, and the module takes 8 and 9.
        for (int k = kModuleIDCount - 1; k >= 1; --k) {
            if (!used[static_cast<std::size_t>(k)] && !used[static_cast<std::size_t>(k - 1)])
                return k - 1;
        }
        return -1;
    }
    if (IsIn(OneIDModuleTypes, type)) {
        for (int k = 0; k < kModuleIDCount; ++k) {
            if (!used[static_cast<std::size_t>(k)])
                return k;
        }
        return -1;
    }
    // Fader modules get 0; every other type gets -1.
    return IsIn(FaderModuleTypes, type) ? 0 : -1;
}

void NameModulePots(model::TDevice& device, int type, int moduleID)
{
    ForEachLevelName(type, moduleID, [&](int pot, std::string_view name) { SetPot(device, pot, name); });
}

void ClearModulePots(model::TDevice& device, int type, int moduleID)
{
    ForEachLevelName(type, moduleID, [&](int pot, std::string_view) { SetPot(device, pot, {}); });
}

void ReleaseKeyModule(model::TDevice& device, const std::vector<std::uint8_t>& entry)
{
    // An entry shorter than the module head has no readable type or number and releases nothing.
    if (entry.size() < model::kModuleHead)
        return;
    const model::ModuleEntryView module(entry);
    const int moduleID = module.ModuleNumber();
    // Every key of the module is a logic source, whether it has a record or not: what names one
    // without a record would otherwise name a key no console holds, and the next module given
    // the ID would inherit it. The module's IDs hold 32 keys each; the keys beyond are another's.
    std::bitset<256> keys;
    // Two-ID types mark keys 0-63, one-ID types 0-31, other types none; the records then add every
    // key number they name.
    for (int key = 0; key < kKeysPerModuleID * ModuleIDsTaken(module.Type()); ++key)
        keys.set(static_cast<std::size_t>(key));
    for (std::size_t i = 0; i < module.KeyRecords(); ++i)
        keys.set(module.KeyRecord(i)[model::kr::Key]);
    for (std::size_t key = 0; key < keys.size(); ++key) {
        if (keys[key])
            model::AdaptLogics(device, model::KeyLogicID(moduleID, static_cast<int>(key)), 0, model::amDelete);
    }
    ClearModulePots(device, module.Type(), moduleID);
}

Placement AddConsoleModule(model::TDevice& device, int console, int position, int type)
{
    // Checked before anything else, since ModuleSlotID of a console past the sixth would address
    // other setup entries.
    if (console < 0 || console >= kMaxConsoles)
        return {-1, "Cannot add this module!"};
    std::vector<std::uint8_t> entry(model::kModuleHead, 0);
    if (type == kStudioPanelType) {
        position = kStudioPanelPosition;
        // A Studio Panel always goes to its fixed position and needs a console with no other
        // module; the refusal text says whether another console could still be added.
        if (CountOccupied(device, console) > 0) {
            const std::string description(Description(kStudioPanelType));
            if (device.Header()[model::dh::ConsoleCount] >= kMaxConsoles)
                return {-1, "Cannot add a console for the " + description + "!"};
            return {-1, "The " + description + " requires its own console!"};
        }
    }
    if (!IsSlotPosition(position))
        return {-1, "Cannot add this module!"};
    if (IsIn(FaderOverbridgeTypes, type)) {
        // An overbridge needs an upper-row position with a fader module ten positions below; in
        // the lower row 'below' stays empty and the check refuses.
        const auto below = IsUpperRow(position) ? ModuleEntryAt(device, console, position - 10) : std::vector<std::uint8_t>{};
        if (!IsIn(FaderModuleTypes, model::ModuleType(below)))
            return {-1, "Fader Overbridges can only be used in combination with Fader Modules!"};
        // The overbridge takes the fader module's option byte.
        std::copy_n(below.begin(), std::min(below.size(), entry.size()), entry.begin());
    }
    // The writer sets only head fields, so the bytes copied from the fader module below keep their
    // values elsewhere in the overbridge's entry.
    model::ModuleEntryWriter head(entry);
    head.SetType(type);
    head.SetAccessGroup(0);
    head.SetModuleNumber(0);
    head.SetRecordCount(0);
    // A new fader module brings no faders of its own: it is numbered among the others below.
    if (IsIn(FaderModuleTypes, type))
        head.SetModuleNumber(model::kUnnumberedFaderModule);
    int moduleID = -1;
    // Only types that are neither fader family nor blank need an ID; a type FindFreeModuleID gives
    // no ID is refused here.
    if (!IsFaderFamilyType(type) && !IsIn(BlankModuleTypes, type)) {
        moduleID = FindFreeModuleID(device, type);
        if (moduleID < 0)
            return {-1, "Cannot add this module!"};
        head.SetModuleNumber(moduleID);
    }
    // Every refusal comes before the first write, so a refused add leaves the device unchanged.
    if (IsIn(FaderModuleTypes, type) && model::PlacedFaderCount(device) >= kMaxFaderStrips)
        return {-1, "Cannot add this fader module! Maximum number is 10."};
    if (IsIn(FaderModuleTypes, type) && CutFaderModuleKeepsLastPlace(device))
        return {-1, "Cannot add this fader module! Maximum number is 10.\nThe cut fader module keeps its place until it is pasted."};

    // Every check passed: an occupant goes as Delete Module takes it, so nothing of it lingers. The
    // fitting its removal asks for runs once the new module stands.
    std::optional<model::FittingAtEnd> fitting;
    if (!ModuleEntryAt(device, console, position).empty())
        fitting.emplace(device);
    // Removing first releases the occupant's keys and pots and empties the slot before the new
    // entry is written over it.
    RemoveConsoleModule(device, console, position);
    if (moduleID >= 0)
        NameModulePots(device, type, moduleID);
    Write(device, console, position, entry);
    device.FLogicSourcesChanged = true;
    device.FAudioSourcesChanged = true;
    // Renumbering after the write gives a new fader module, stored as kUnnumberedFaderModule, its
    // number among the others.
    model::RenumberFaderModules(device);
    // The position returned may differ from the one asked: a Studio Panel reports
    // kStudioPanelPosition.
    return {position, {}};
}

void RemoveConsoleModule(model::TDevice& device, int console, int position)
{
    const auto entry = ModuleEntryAt(device, console, position);
    if (entry.empty())
        return;
    // The device a module leaves is fitted once more, whatever went with the module.
    const model::FittingAtEnd fitting(device);
    const int type = model::ModuleType(entry);
    // Fader-family modules leave through the fader model, which takes the slot ID, and the rest
    // are renumbered; blank modules hold no keys or pots, so only key modules are released before
    // their slot is cleared.
    if (IsFaderFamilyType(type)) {
        model::RemoveFaderModule(device, ModuleSlotID(console, position));
        model::RenumberFaderModules(device);
    } else {
        if (!IsIn(BlankModuleTypes, type))
            ReleaseKeyModule(device, entry);
        Write(device, console, position, {});
    }
    device.FLogicSourcesChanged = true;
}

void SwapConsoleModules(model::TDevice& device, int console, int from, int to)
{
    // Only two distinct slots of the same row are swapped; any other pair is ignored.
    if (!IsSlotPosition(from) || !IsSlotPosition(to) || IsUpperRow(from) != IsUpperRow(to) || from == to)
        return;
    const auto exchange = [&](int a, int b) {
        const auto first = ModuleEntryAt(device, console, a);
        const auto second = ModuleEntryAt(device, console, b);
        Write(device, console, a, second);
        Write(device, console, b, first);
    };
    // Linked when either side is fader family, so the partner row moves too: swapping 2 and 5 with
    // a fader module at 2 also swaps 12 and 15.
    const bool linked = IsFaderFamilyType(model::ModuleType(ModuleEntryAt(device, console, from))) ||
                        IsFaderFamilyType(model::ModuleType(ModuleEntryAt(device, console, to)));
    exchange(from, to);
    if (linked) {
        const int other = IsUpperRow(from) ? -10 : 10;
        exchange(from + other, to + other);
    }
    model::RenumberFaderModules(device);
}

void MoveConsoleModules(model::TDevice& device, int from, int to)
{
    // Positions 9 and 19 read as empty and are skipped; an empty source slot leaves the target as
    // it is, so the target must already be empty.
    for (int position = 0; position < 20; ++position) {
        const auto entry = ModuleEntryAt(device, from, position);
        if (entry.empty())
            continue;
        Write(device, to, position, entry);
        Write(device, from, position, {});
    }
}

void RemoveConsole(model::TDevice& device, int console)
{
    if (console < 0 || console >= kMaxConsoles)
        return;
    // Each module is removed with its clean-up before the later consoles move down, so nothing of
    // them survives in the shifted slots.
    for (int position = 0; position < 20; ++position)
        RemoveConsoleModule(device, console, position);
    // Ascending order moves each console into the one just emptied: removing console 1 of 4 moves
    // 2 to 1, then 3 to 2.
    for (int k = console + 1; k < kMaxConsoles; ++k)
        MoveConsoleModules(device, k, k - 1);
    const int count = device.Header()[model::dh::ConsoleCount];
    // The count drops from the clamped value, so a stored count above six becomes five; a zero
    // count stays zero.
    if (count > 0)
        device.WriteHeaderCount(model::dh::ConsoleCount, static_cast<std::uint8_t>(std::min(count, kMaxConsoles) - 1));
    DropConsoleName(device, console);
}

void DropConsoleName(model::TDevice& device, int console)
{
    std::vector<std::uint8_t> names;
    if (console < 0 || !device.GetData(model::stConsoleNames, names))
        return;
    // Only whole name places inside the stored block move; its length stays.
    const std::size_t places = std::min<std::size_t>(names.size() / kConsoleNameWidth, kMaxConsoles);
    // With three stored names and console 0 dropped, places 0 and 1 get names 1 and 2 and place 2
    // is zeroed; a console past the stored places changes nothing, though the block is still
    // written back.
    for (std::size_t place = static_cast<std::size_t>(console); place < places; ++place) {
        const auto at = names.begin() + static_cast<std::ptrdiff_t>(place * kConsoleNameWidth);
        if (place + 1 < places)
            std::copy_n(at + static_cast<std::ptrdiff_t>(kConsoleNameWidth), kConsoleNameWidth, at);
        else
            std::fill_n(at, kConsoleNameWidth, 0);
    }
    device.SetData(model::stConsoleNames, names);
}

void KeepOneConsole(model::TDevice& device)
{
    if (ConsoleCount(device) == 0)
        device.WriteHeaderCount(model::dh::ConsoleCount, 1);
}

std::vector<std::string> ConsoleTabs(model::TDevice& device)
{
    std::vector<std::string> tabs;
    // A device with no console still gets one tab.
    for (int console = 0; console < std::max(1, ConsoleCount(device)); ++console)
        tabs.push_back(ConsoleName(device, console));
    return tabs;
}

bool AddConsole(model::TDevice& device)
{
    // The console a device without one shows counts: the new one is the second.
    const int count = std::max(1, ConsoleCount(device));
    if (count >= kMaxConsoles)
        return false;
    device.WriteHeaderCount(model::dh::ConsoleCount, static_cast<std::uint8_t>(count + 1));
    return true;
}

std::string ConsoleName(model::TDevice& device, int console)
{
    // The default numbers consoles from 1; GetConsoleName is handed it in name, and whatever name
    // holds afterwards is returned.
    std::string name = "Console " + std::to_string(console + 1);
    model::GetConsoleName(device, console, name);
    return name;
}

void RenameConsole(model::TDevice& device, int console, const std::string& name)
{
    // Zero-padded and cut to 16 bytes; KeepOneConsole stores a count of one, so a name given to
    // the console shown on a device without one is kept with a count.
    std::array<std::uint8_t, kConsoleNameWidth> bytes{};
    std::copy_n(name.begin(), std::min(name.size(), bytes.size()), bytes.begin());
    KeepOneConsole(device);
    model::SetConsoleName(device, console, bytes);
}

std::string RowRefusal(int position, int type)
{
    // The upper row takes only ShortFaceTypes, the lower row only LowerRowTypes; an empty result
    // means the type fits.
    if (IsUpperRow(position) && !IsIn(ShortFaceTypes, type))
        return "Only overbrigdes can be pasted here!";
    if (!IsUpperRow(position) && !IsIn(LowerRowTypes, type))
        return "An overbrigde can not be pasted here!";
    return {};
}

} // namespace kvr::console
