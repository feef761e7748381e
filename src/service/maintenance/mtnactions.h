#pragma once
// The actions and menus of the maintenance window as data: the widget builds its main menu and
// the tree's popup from these tables, and the frame keeps each item's state by its name.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::service {

// The window's commands, each an action of the same component name. The menus name them by
// enumerator and the window runs them by enumerator, so a misspelt command does not compile.
#define KVR_MTN_COMMANDS(X) X(CloseFormActn) X(AddDeviceActn) X(CloseDeviceActn) X(RefreshAllDevicesActn)         \
    X(RefreshDeviceActn) X(ModuleInfoActn) X(AllModuleInfoActn) X(ResetDeviceActn) X(SaveSetup0Actn)              \
    X(SaveSetup1_6Actn) X(ClearParamMemActn) X(SerialNumbersActn) X(FactoryTestActn) X(ResetHourMeterActn)        \
    X(XMLModuleList) X(ResetModuleActn) X(SetModuleIDActn) X(GetCardsActn) X(LampTestActn) X(LampTestOn)          \
    X(LampTestOff) X(AdjustContrastActn) X(ShowProtocolMM) X(FilterUDPErrors) X(SendCANBlockActn) X(ClearMemoMM)  \
    X(ShowFileAct) X(UpdateFirmwareActn) X(BurnOnly) X(SetDHCPActn) X(SetDeviceIPActn) X(ShowInternalCANActn)     \
    X(SwitchMLCard) X(DeleteMixerSetupNamesActn) X(DeleteChannelSetupNames) X(DeleteChannelSetups)

#define KVR_MTN_ENUMERATOR(Name) Name,
enum class MtnCommand {
    KVR_MTN_COMMANDS(KVR_MTN_ENUMERATOR)
    SetModuleIDItem, // the items of Set Module ID, each with the ID it sets
};
#undef KVR_MTN_ENUMERATOR

// The component name of a command's action; empty for SetModuleIDItem, whose items have names of
// their own.
constexpr std::string_view MtnCommandName(MtnCommand Command)
{
#define KVR_MTN_NAME(Name) #Name,
    constexpr std::string_view Names[] = {KVR_MTN_COMMANDS(KVR_MTN_NAME)};
#undef KVR_MTN_NAME
    const auto index = static_cast<std::size_t>(Command);
    return index < std::size(Names) ? Names[index] : std::string_view();
}

struct TMtnActionSpec {
    const char* Name;     // the component name; the frame's state key
    const char* Caption;
    const char* Shortcut; // Qt key sequence text, "" for none
    bool Checkable;
    MtnCommand Command;
    int ModuleID = 0;     // SetModuleIDItem: the module ID the item sets, 1-12
    bool ActsOnNode = false; // acts on the focused node, so there is nothing to do without one
};

// One entry of a menu: an item of its own name, bound to an action (or a submenu), or a
// separator ("-"). An entry shows when both its own and its action's state say so.
struct TMtnMenuEntry {
    const char* Name;     // the entry's own state key; "" when only the action's state counts
    const char* Action;   // the action, or the caption of a submenu; "-" is a separator
    std::vector<TMtnMenuEntry> Items; // a submenu's entries
};

struct TMtnMenuSpec {
    const char* Name;    // state key of the menu
    const char* Caption;
    std::vector<TMtnMenuEntry> Entries;
};

const std::vector<TMtnActionSpec>& MaintenanceActions();
const TMtnActionSpec* FindMaintenanceAction(const std::string& Name);
// The action of a command (not SetModuleIDItem, which has twenty-four).
const TMtnActionSpec& MaintenanceAction(MtnCommand Command);
const std::vector<TMtnMenuSpec>& MaintenanceMainMenu();
const std::vector<TMtnMenuEntry>& MaintenancePopupMenu();

// Whether a command works with the server or a device (reads, sends, connects, opens a window
// that does): it waits for the program's own background waits to end, and refuses while another
// command of the window works. The others (the window's own views and switches) go at once.
bool WorksWithDevices(MtnCommand Command);
// Whether a command that works with devices acts on the device of the focused node, the one
// clicked last when it is given: it is bound to that device. The others reach every device, the
// server or the window's own switches.
bool ActsOnFocusedDevice(MtnCommand Command);

// Whether the item of that state key has nothing to act on without a focused node: an action
// that acts on the node, an entry bound to one, and a menu or submenu all of whose entries do
// (the popup's every entry among them).
bool NeedsFocusedNode(const std::string& Name);

} // namespace kvr::service
