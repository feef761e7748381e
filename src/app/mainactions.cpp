/*
 * Holds the main window's menus, menu items, tree popups and tool buttons as constexpr tables.
 * From these tables it answers which commands run during a transfer and which items show at a
 * given service level. A compile-time check ties every MainCommand to exactly one item across the
 * menu and popup tables, so the window can find each command's item by looking through them.
 */
#include "app/mainactions.h"

#include <array>

#include "platform/longoperation.h"

namespace kvr::app {

namespace {

using V = ItemVisibility;
using B = WhileProcessing;
using C = MainCommand;

// The KVR menu is Never visible, so ItemVisibleAt hides it, and with it its two commands, at every
// service level.
constexpr std::array<MenuSpec, 6> Menus{{
    {"File1", "File"},
    {"Diagnose1", "View"},
    {"Transfer1", "Transfer"},
    {"Options1", "Options"},
    {"Help1", "Help"},
    {"KVR1", "KVR", V::Never}, // its commands are the manufacturer's
}};

// Rows given a plain string name (separators, "RecentMenu", "CheckCards1") carry no Command and
// are not counted by the check below. N11 is a separator that is also a command, hidden by Never.
// Rows without a Busy value default to Refused.
constexpr std::array<MenuItemSpec, 35> Items{{
    {"File1", C::New2, "New Project", "", V::Always, B::RefusedProject},
    {"File1", "N1", "-", "", V::Always},
    {"File1", C::New1, "Open Project File ...", "Ctrl+O", V::Always, B::RefusedProject},
    {"File1", "RecentMenu", "Recent files", "", V::Always, B::RefusedProject},
    {"File1", C::ImportSlotConfig1, "Import Slot-Config ...", "", V::Never},
    {"File1", "N2", "-", "", V::Always},
    {"File1", C::Save1, "Save Project File", "Ctrl+S", V::Always},
    {"File1", C::Savecopyas1, "Save Copy of Project file as ...", "", V::Always},
    {"File1", C::SaveAs1, "Save Project File as...", "", V::Always},
    {"File1", "N3", "-", "", V::Always},
    {"File1", C::LoadexistingDevice1, "Replace Device from File ...", "", V::Always},
    {"File1", C::ExtractMPJ1, "Extract Device to File ...", "", V::Always},
    {"File1", "N4", "-", "", V::Always},
    {"File1", C::Console1, "Print ...", "", V::Always},
    {"File1", C::ExportFrameIOasCSV1, "Export DSP Frame I/O as CSV ...", "", V::Always},
    {"File1", C::ProjSum, "Create project summary ...", "", V::ServiceLevel1},
    {"File1", C::N11, "-", "", V::Never},
    {"File1", C::Exit1, "Exit", "", V::Always, B::RefusedProject},
    {"Diagnose1", C::MaintenanceCX451, "Maintenance", "F7", V::Always, B::Runs},
    {"Diagnose1", "N5", "-", "", V::Always},
    {"Diagnose1", C::AudioTree1, "Audio Sources", "F6", V::Always, B::Runs},
    {"Diagnose1", C::ResourceWindow1, "Logic Sources", "F5", V::Always, B::Runs},
    {"Diagnose1", "N6", "-", "", V::Always},
    {"Diagnose1", C::GlobalLogicStates1, "Global Logic Monitor", "", V::Always, B::Runs},
    {"Diagnose1", C::Watches1, "Watches", "", V::Always},
    {"Diagnose1", "N7", "-", "", V::Always},
    {"Diagnose1", C::Fittingreport1, "Fitting report", "Ctrl+R", V::Always},
    {"Diagnose1", C::Info1, "File Info", "", V::ServiceLevel1, B::Runs},
    {"Transfer1", C::LoadtoDevice1, "Load to Device", "", V::Always, B::RefusedToDevice},
    {"Transfer1", C::LoadFromDevice1, "Load from Device", "", V::Always, B::RefusedFromDevice},
    {"Options1", C::Configuration2, "Configuration...", "", V::Always},
    {"Options1", "CheckCards1", "CheckCards", "", V::Never},
    {"Help1", C::About1, "About...", "", V::Always},
    {"KVR1", C::REPAIR1, "extract && recreate slots", "", V::Never},
    {"KVR1", C::checkslotchannels1, "check slot channels", "", V::Never},
}};

// Of these, only ShowDeviceID1 runs during a transfer, and the two DeviceID items need service
// level 2.
constexpr std::array<MenuItemSpec, 5> PopupItems{{
    {"PopupMenu1", C::AddSystem1, "Add Device", "", V::Always},
    {"PopupMenu3", C::CopyDevice2, "Copy Device", "", V::Always},
    {"PopupMenu3", C::RemoveDevice1, "Remove Device", "", V::Always},
    {"PopupMenu3", C::ShowDeviceID1, "Show DeviceID", "", V::ServiceLevel2, B::Runs},
    {"PopupMenu3", C::CreateDeviceID1, "Create DeviceID", "", V::ServiceLevel2},
}};

// Rows with an empty name, image index -1 and no handler are separators between button groups.
// Each other button runs the command of the menu item named by its Handler.
constexpr std::array<ToolButtonSpec, 8> ToolButtons{{
    {"ToolButton2", 0, "Create new Project", MainCommand::New2},
    {"ToolButton1", 1, "Load Project from File", MainCommand::New1},
    {"ToolButton5", 2, "Save Project to File", MainCommand::Save1},
    {"", -1, "", {}},
    {"ToolButton4", 5, "Print", MainCommand::Console1},
    {"", -1, "", {}},
    {"ToolButton7", 10, "Load to device", MainCommand::LoadtoDevice1},
    {"ToolButton8", 9, "Load from device", MainCommand::LoadFromDevice1},
}};

// Every command is the command of exactly one item: the window takes its action from there.
constexpr bool EveryCommandHasOneItem()
{
    // For each enumerator, matches are counted across both tables. A new command with no item (0)
    // or with two items (2) returns false, and the static_assert stops the build.
    for (std::size_t c = 0; c < MainCommandCount; ++c) {
        int items = 0;
        for (const MenuItemSpec& item : Items)
            items += item.Command == static_cast<MainCommand>(c) ? 1 : 0;
        for (const MenuItemSpec& item : PopupItems)
            items += item.Command == static_cast<MainCommand>(c) ? 1 : 0;
        if (items != 1)
            return false;
    }
    return true;
}
static_assert(EveryCommandHasOneItem());

} // namespace

// The spans view namespace-scope arrays with static storage, so they stay valid for the whole run.
std::span<const MenuSpec> MainMenus() { return Menus; }
std::span<const MenuItemSpec> MainMenuItems() { return Items; }
std::span<const MenuItemSpec> MainPopupItems() { return PopupItems; }
std::span<const ToolButtonSpec> MainToolButtons() { return ToolButtons; }

WhileProcessing CommandWhileProcessing(std::string_view Command)
{
    // Starts at Refused so that an unknown name refuses. No name appears in more than one row of
    // the two tables, so at most one row matches: "AudioTree1" gives Runs, and "RecentMenu" gives
    // RefusedProject.
    WhileProcessing busy = WhileProcessing::Refused;
    for (const auto& table : {MainMenuItems(), MainPopupItems()})
        for (const MenuItemSpec& item : table)
            if (item.Name == Command)
                busy = item.Busy;
    return busy;
}

std::string NotCarriedOut(std::string_view Caption, const std::optional<std::string>& DeviceName)
{
    // For example, Caption "Copy Device" with device name "D1" yields: "Copy Device" was not
    // carried out: the device "D1" it was given for is no longer in the project.
    std::string words = "\"" + std::string(Caption) + "\" was not carried out: ";
    if (DeviceName)
        words += "the device \"" + *DeviceName + "\" it was given for is no longer in the project.";
    else
        words += "the project it was given for is no longer open.";
    return words;
}

std::string_view RefusalWhileProcessing(std::string_view Command)
{
    switch (CommandWhileProcessing(Command)) {
    // An empty view means no refusal. A Refused item such as "Watches1" falls through to the
    // general platform text below.
    case WhileProcessing::Runs: return {};
    case WhileProcessing::RefusedProject: return "Unable to create, open or close a project while processing!";
    case WhileProcessing::RefusedToDevice: return "Cannot load configuration to device while processing!";
    case WhileProcessing::RefusedFromDevice: return "Cannot load configuration from device while processing!";
    case WhileProcessing::Refused: break;
    }
    return platform::NotPossibleWhileProcessing;
}

bool ItemVisibleAt(ItemVisibility Visibility, int ServiceLevel)
{
    switch (Visibility) {
    case ItemVisibility::Always: return true;
    // Levels are cumulative: ProjSum shows at levels 1 and 2, but ShowDeviceID1 only at 2.
    case ItemVisibility::ServiceLevel1: return ServiceLevel >= 1;
    case ItemVisibility::ServiceLevel2: return ServiceLevel >= 2;
    case ItemVisibility::Never: return false;
    }
    // Reached only for a value outside the enumerators; such an item stays hidden.
    return false;
}

} // namespace kvr::app
