#include "app/mainactions.h"

#include <array>

namespace kvr::app {

namespace {

using V = ItemVisibility;
using B = WhileProcessing;

constexpr std::array<MenuSpec, 6> Menus{{
    {"File1", "File"},
    {"Diagnose1", "View"},
    {"Transfer1", "Transfer"},
    {"Options1", "Options"},
    {"Help1", "Help"},
    {"KVR1", "KVR", V::Never}, // its commands are the manufacturer's
}};

constexpr std::array<MenuItemSpec, 35> Items{{
    {"File1", "New2", "New Project", "", V::Always, B::RefusedProject},
    {"File1", "N1", "-", "", V::Always},
    {"File1", "New1", "Open Project File ...", "Ctrl+O", V::Always, B::RefusedProject},
    {"File1", "RecentMenu", "Recent files", "", V::Always, B::RefusedProject},
    {"File1", "ImportSlotConfig1", "Import Slot-Config ...", "", V::Never},
    {"File1", "N2", "-", "", V::Always},
    {"File1", "Save1", "Save Project File", "Ctrl+S", V::Always},
    {"File1", "Savecopyas1", "Save Copy of Project file as ...", "", V::Always},
    {"File1", "SaveAs1", "Save Project File as...", "", V::Always},
    {"File1", "N3", "-", "", V::Always},
    {"File1", "LoadexistingDevice1", "Replace Device from File ...", "", V::Always},
    {"File1", "ExtractMPJ1", "Extract Device to File ...", "", V::Always},
    {"File1", "N4", "-", "", V::Always},
    {"File1", "Console1", "Print ...", "", V::Always},
    {"File1", "ExportFrameIOasCSV1", "Export DSP Frame I/O as CSV ...", "", V::Always},
    {"File1", "ProjSum", "Create project summary ...", "", V::ServiceLevel1},
    {"File1", "N11", "-", "", V::Never},
    {"File1", "Exit1", "Exit", "", V::Always, B::RefusedProject},
    {"Diagnose1", "MaintenanceCX451", "Maintenance", "F7", V::Always, B::Runs},
    {"Diagnose1", "N5", "-", "", V::Always},
    {"Diagnose1", "AudioTree1", "Audio Sources", "F6", V::Always, B::Runs},
    {"Diagnose1", "ResourceWindow1", "Logic Sources", "F5", V::Always, B::Runs},
    {"Diagnose1", "N6", "-", "", V::Always},
    {"Diagnose1", "GlobalLogicStates1", "Global Logic Monitor", "", V::Always, B::Runs},
    {"Diagnose1", "Watches1", "Watches", "", V::Always},
    {"Diagnose1", "N7", "-", "", V::Always},
    {"Diagnose1", "Fittingreport1", "Fitting report", "Ctrl+R", V::Always},
    {"Diagnose1", "Info1", "File Info", "", V::ServiceLevel1, B::Runs},
    {"Transfer1", "LoadtoDevice1", "Load to Device", "", V::Always, B::RefusedToDevice},
    {"Transfer1", "LoadFromDevice1", "Load from Device", "", V::Always, B::RefusedFromDevice},
    {"Options1", "Configuration2", "Configuration...", "", V::Always},
    {"Options1", "CheckCards1", "CheckCards", "", V::Never},
    {"Help1", "About1", "About...", "", V::Always},
    {"KVR1", "REPAIR1", "extract && recreate slots", "", V::Never},
    {"KVR1", "checkslotchannels1", "check slot channels", "", V::Never},
}};

constexpr std::array<MenuItemSpec, 5> PopupItems{{
    {"PopupMenu1", "AddSystem1", "Add Device", "", V::Always},
    {"PopupMenu3", "CopyDevice2", "Copy Device", "", V::Always},
    {"PopupMenu3", "RemoveDevice1", "Remove Device", "", V::Always},
    {"PopupMenu3", "ShowDeviceID1", "Show DeviceID", "", V::ServiceLevel2, B::Runs},
    {"PopupMenu3", "CreateDeviceID1", "Create DeviceID", "", V::ServiceLevel2},
}};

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

} // namespace

std::span<const MenuSpec> MainMenus() { return Menus; }
std::span<const MenuItemSpec> MainMenuItems() { return Items; }
std::span<const MenuItemSpec> MainPopupItems() { return PopupItems; }
std::span<const ToolButtonSpec> MainToolButtons() { return ToolButtons; }

std::string_view RefusalWhileProcessing(std::string_view Command)
{
    WhileProcessing busy = WhileProcessing::Refused;
    for (const auto& table : {MainMenuItems(), MainPopupItems()})
        for (const MenuItemSpec& item : table)
            if (item.Name == Command)
                busy = item.Busy;
    switch (busy) {
    case WhileProcessing::Runs: return {};
    case WhileProcessing::RefusedProject: return "Unable to create, open or close a project while processing!";
    case WhileProcessing::RefusedToDevice: return "Cannot load configuration to device while processing!";
    case WhileProcessing::RefusedFromDevice: return "Cannot load configuration from device while processing!";
    case WhileProcessing::Refused: break;
    }
    return "Not possible while processing!";
}

std::string_view CommandName(MainCommand Command)
{
#define KVR_COMMAND_NAME(Name) #Name,
    static constexpr std::array<std::string_view, MainCommandCount> Names{KVR_MAIN_COMMANDS(KVR_COMMAND_NAME)};
#undef KVR_COMMAND_NAME
    return Names.at(static_cast<std::size_t>(Command));
}

bool ItemVisibleAt(ItemVisibility Visibility, int ServiceLevel)
{
    switch (Visibility) {
    case ItemVisibility::Always: return true;
    case ItemVisibility::ServiceLevel1: return ServiceLevel >= 1;
    case ItemVisibility::ServiceLevel2: return ServiceLevel >= 2;
    case ItemVisibility::Never: return false;
    }
    return false;
}

} // namespace kvr::app
