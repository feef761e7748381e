/*
 * Cuts, copies and pastes one console module slot through a HeldModule that keeps the module's
 * entries, key records and, for a fader module, the overbridge above it. Cut and Copy share one
 * path: they ignore an empty slot, then ask through DiscardEarlierCut whether an earlier unpasted
 * cut may be dropped, then Take fills the clipboard. Paste checks the target in a fixed order
 * (range, row, overbridge partner, empty slot, fader limit, replacement of the slot above, module
 * ID) and only then places the module. CutPending is the state shared by all three: Take sets it
 * from the cut flag and a successful Paste clears it.
 */
#include "console/moduleclipboard.h"

#include "console/moduleplacement.h"
#include "console/moduletypes.h"
#include "model/device.h"
#include "model/faderaccess.h"
#include "model/keyfunctions.h"

namespace kvr::console {

namespace {

constexpr const char* kNotEmpty = "Can not paste to module slots which are not empty!";

// Only key modules get a release callback in Take and a module ID check in Paste.
bool IsKeyModule(int type)
{
    return !IsFaderFamilyType(type) && !IsIn(BlankModuleTypes, type);
}

// Refusal shown as an error dialog (ErrorDialog true); Plain gives the plain message box.
ClipboardRefusal Error(const char* text)
{
    return {text, true};
}

ClipboardRefusal Plain(const char* text)
{
    return {text, false};
}

// A module named as the user meets it: its model number and what it is.
std::string ModuleName(int type)
{
    // The description is added after a space only when it is not empty, so a type without one is
    // named by its model number alone.
    std::string name(ModelNumber(type));
    if (!Description(type).empty()) {
        name += ' ';
        name += Description(type);
    }
    return name;
}

std::string ReplaceAboveQuestion(model::TDevice& device, int console, int upper, int occupant, int overbridge)
{
    // Upper positions are the lower ones plus 10, so upper - 10 + 1 is the one-based column: upper
    // 13 is named "upper slot 4".
    return "The upper slot " + std::to_string(upper - 10 + 1) + " of \"" + ConsoleName(device, console) + "\" holds " +
           ModuleName(occupant) + ".\nDo you want to replace it with the fader overbridge " +
           std::string(ModelNumber(overbridge)) + "?";
}

} // namespace

std::optional<std::vector<std::uint8_t>> ModuleClipboard::Held() const
{
    if (!Module.Holds())
        return std::nullopt;
    return Module.Entry();
}

std::optional<ClipboardRefusal> ModuleClipboard::DiscardEarlierCut(const ConfirmDiscard& confirm)
{
    // Nothing is asked unless a module is held and it came from a cut; a held copy is simply
    // overwritten by Take.
    if (!Module.Holds() || !CutPending)
        return std::nullopt;
    // A "no" keeps the earlier cut and returns an error, so the calling Cut or Copy takes nothing.
    if (!confirm("You cut a module but you did not paste it anywhere.\nDo you want to delete the previous cut module?"))
        return Error("The selected module was not cut because there is already data in the clipboard!");
    // What named the cut module goes as Delete Module takes it.
    Module = {};
    return std::nullopt;
}

void ModuleClipboard::Take(model::TDevice& device, int console, int position, bool cut)
{
    // Stays empty unless the slot is in the lower row, holds a fader module and the slot ten above
    // holds a fader overbridge; only then is the overbridge slot taken with it.
    std::optional<std::uint8_t> above;
    if (!IsUpperRow(position) && IsIn(FaderModuleTypes, model::ModuleType(ModuleEntryAt(device, console, position))) &&
        IsIn(FaderOverbridgeTypes, model::ModuleType(ModuleEntryAt(device, console, position + 10))))
        above = static_cast<std::uint8_t>(ModuleSlotID(console, position + 10));
    // A key module cut and never pasted back goes as Delete Module takes it.
    const int type = model::ModuleType(ModuleEntryAt(device, console, position));
    model::KeyModuleRelease release;
    // Modules that are not key modules keep a default-constructed release.
    if (IsKeyModule(type))
        release = ReleaseKeyModule;
    Module = model::HeldModule::Take(device, static_cast<std::uint8_t>(ModuleSlotID(console, position)), above, cut, release);
    // Copy sets this false, so a later Cut or Copy replaces a held copy without asking.
    CutPending = cut;
}

std::optional<ClipboardRefusal> ModuleClipboard::Cut(model::TDevice& device, int console, int position,
                                                     const ConfirmDiscard& confirm)
{
    // An empty slot is no error: nothing is returned and the clipboard keeps what it held.
    if (ModuleEntryAt(device, console, position).empty())
        return std::nullopt;
    if (auto refused = DiscardEarlierCut(confirm))
        return refused;
    Take(device, console, position, true);
    return std::nullopt;
}

std::optional<ClipboardRefusal> ModuleClipboard::Copy(model::TDevice& device, int console, int position,
                                                      const ConfirmDiscard& confirm)
{
    if (ModuleEntryAt(device, console, position).empty())
        return std::nullopt;
    if (auto refused = DiscardEarlierCut(confirm))
        return refused;
    Take(device, console, position, false);
    return std::nullopt;
}

std::optional<ClipboardRefusal> ModuleClipboard::Paste(model::TDevice& device, int console, int position,
                                                       const ConfirmDiscard& confirm)
{
    // An empty clipboard or an out-of-range console or position makes Paste a silent no-op.
    if (!HoldsModule() || console < 0 || console >= kMaxConsoles || !IsSlotPosition(position))
        return std::nullopt;
    const std::vector<std::uint8_t> held = Module.Entry();
    const int type = model::ModuleType(held);
    // The Studio Panel type is never pasted, and no message is given.
    if (type == kStudioPanelType)
        return std::nullopt;
    if (const std::string refusal = RowRefusal(position, type); !refusal.empty())
        return Error(refusal.c_str());
    // An overbridge can only go above a fader module: the slot ten positions below must hold one.
    if (IsIn(FaderOverbridgeTypes, type) && !IsIn(FaderModuleTypes, model::ModuleType(ModuleEntryAt(device, console, position - 10))))
        return Error("Can not paste KX730-023 without KX730-020 or KX730-029!");
    if (!ModuleEntryAt(device, console, position).empty())
        return Error(kNotEmpty);
    const auto overbridge = Module.Overbridge();
    // The overbridge goes along only for a held fader module whose held overbridge entry is
    // present and not empty.
    const bool withOverbridge = IsIn(FaderModuleTypes, type) && overbridge && !overbridge->empty();
    bool replaceAbove = false;
    if (IsIn(FaderModuleTypes, type)) {
        // At the fader limit the placed faders are renumbered and the paste is refused with a
        // plain message.
        if (model::PlacedFaderCount(device) >= kMaxFaderStrips) {
            model::RenumberFaderModules(device);
            return Plain("Cannot add this fader module! Maximum number is 10.");
        }
        // The overbridge goes above the module, into the place of whatever is there: that module
        // and its keys would be lost, so the user decides.
        const int occupant = withOverbridge ? model::ModuleType(ModuleEntryAt(device, console, position + 10)) : 0;
        if (occupant != 0) {
            const std::string question =
                ReplaceAboveQuestion(device, console, position + 10, occupant, model::ModuleType(*overbridge));
            // A missing callback counts as "no"; declining cancels the paste silently, with no
            // refusal.
            if (!confirm || !confirm(question))
                return std::nullopt;
            replaceAbove = true;
        }
    }
    // Byte 4 of the held entry is read as the module ID, so shorter entries skip the ID step.
    if (IsKeyModule(type) && held.size() > 4) {
        // A pending cut keeps its ID, which its device kept for it, or which is free elsewhere.
        const bool waits = Module.WaitsIn(device);
        const bool keepsID = CutPending && (waits || ModuleIDsFree(device, type, held[4]));
        int id = held[4];
        if (!keepsID) {
            // A negative result means no free ID, and the paste is refused before anything is
            // changed.
            id = FindFreeModuleID(device, type);
            if (id < 0)
                return Plain("No module id available. Cannot add this module!");
            Module.SetModuleID(static_cast<std::uint8_t>(id));
        }
        // Its pot names wait in place only in the device it was cut from.
        if (!waits)
            NameModulePots(device, type, id);
    }
    KeepOneConsole(device);
    // The replaced module goes as Delete Module takes it: nothing of it lingers.
    if (replaceAbove)
        RemoveConsoleModule(device, console, position + 10);
    Module.Place(device, static_cast<std::uint8_t>(ModuleSlotID(console, position)), withOverbridge);
    // From here on the held module counts as a copy: later pastes of it must find fresh IDs, and a
    // new Cut or Copy overwrites it without asking.
    CutPending = false;
    return std::nullopt;
}

} // namespace kvr::console
