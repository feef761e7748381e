#pragma once
// The main window's menus as data: field names, captions, short-cuts and when an item is shown.
// The window builds its menu bar from this table.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvr::app {

enum class ItemVisibility {
    Always,
    ServiceLevel1, // service level 1 or 2
    ServiceLevel2,
    Never,         // hidden in the stored form and never shown
};

// What a command does while a transfer runs. Its waits for the device let the menus, keys, tool
// bar and popups through, so a command chosen then runs inside the transfer: one that changed,
// removed or replaced the project or a device would cut the ground from under it, and one that
// held the program in a dialog would hold the transfer up until the dialog is closed. Those
// refuse, with a box that does not wait for its OK.
enum class WhileProcessing {
    Refused,           // "Not possible while processing!"
    RefusedProject,    // creates, opens or closes a project: the text of the project commands
    RefusedToDevice,   // the transfer commands' own texts
    RefusedFromDevice,
    Runs,              // only shows a window that does not hold the program up
};

// The commands of the menus and popups that the window's code wires or sets by itself. The menu
// tables name each by its enumerator, and the item takes the command's name as its field name, so
// a command is joined to its item and its handler when the program is compiled.
#define KVR_MAIN_COMMANDS(X)                                                                                      \
    X(New2) X(New1) X(Save1) X(SaveAs1) X(Savecopyas1) X(LoadexistingDevice1) X(ExtractMPJ1) X(AddSystem1)         \
    X(CopyDevice2) X(RemoveDevice1) X(About1) X(Exit1) X(Console1) X(ExportFrameIOasCSV1) X(MaintenanceCX451)     \
    X(AudioTree1) X(ResourceWindow1) X(Watches1) X(ProjSum) X(Fittingreport1) X(Info1) X(Configuration2)          \
    X(ImportSlotConfig1) X(checkslotchannels1) X(ShowDeviceID1) X(CreateDeviceID1) X(LoadtoDevice1)                \
    X(LoadFromDevice1) X(GlobalLogicStates1) X(REPAIR1) X(N11)

#define KVR_COMMAND_ENUMERATOR(Name) Name,
enum class MainCommand { KVR_MAIN_COMMANDS(KVR_COMMAND_ENUMERATOR) };
#undef KVR_COMMAND_ENUMERATOR
#define KVR_COMMAND_ONE(Name) +1
inline constexpr std::size_t MainCommandCount = 0 KVR_MAIN_COMMANDS(KVR_COMMAND_ONE);
#undef KVR_COMMAND_ONE

// The field name of the command's item.
constexpr std::string_view CommandName(MainCommand Command)
{
#define KVR_COMMAND_NAME(Name) #Name,
    constexpr std::string_view Names[] = {KVR_MAIN_COMMANDS(KVR_COMMAND_NAME)};
#undef KVR_COMMAND_NAME
    return Names[static_cast<std::size_t>(Command)];
}

struct MenuSpec {
    std::string_view Name;    // field name of the menu
    std::string_view Caption;
    ItemVisibility Visibility = ItemVisibility::Always;
};

struct MenuItemSpec {
    std::string_view Menu;     // field name of the menu it belongs to
    std::string_view Name;     // field name; a command's own name
    std::string_view Caption;  // "-" for a separator
    std::string_view ShortCut; // key sequence text, empty for none
    ItemVisibility Visibility;
    WhileProcessing Busy = WhileProcessing::Refused;
    std::optional<MainCommand> Command; // the command the window wires to the item

    // An item the window's code does not wire (a separator, the recent files, a hidden item).
    constexpr MenuItemSpec(std::string_view Menu, std::string_view Name, std::string_view Caption, std::string_view ShortCut,
                           ItemVisibility Visibility, WhileProcessing Busy = WhileProcessing::Refused)
        : Menu(Menu), Name(Name), Caption(Caption), ShortCut(ShortCut), Visibility(Visibility), Busy(Busy)
    {
    }
    // The item of a command.
    constexpr MenuItemSpec(std::string_view Menu, MainCommand Command, std::string_view Caption, std::string_view ShortCut,
                           ItemVisibility Visibility, WhileProcessing Busy = WhileProcessing::Refused)
        : Menu(Menu), Name(CommandName(Command)), Caption(Caption), ShortCut(ShortCut), Visibility(Visibility), Busy(Busy),
          Command(Command)
    {
    }
    constexpr bool IsSeparator() const { return Caption == "-"; }
};

struct ToolButtonSpec {
    std::string_view Name;    // empty for a separator
    int ImageIndex;
    std::string_view Hint;
    std::optional<MainCommand> Handler; // the menu item whose command the button runs
};

std::span<const MenuSpec> MainMenus();
std::span<const MenuItemSpec> MainMenuItems();
// The project tree's popups: "PopupMenu1" on the project's node, "PopupMenu3" on a device's.
std::span<const MenuItemSpec> MainPopupItems();
std::span<const ToolButtonSpec> MainToolButtons();

bool ItemVisibleAt(ItemVisibility Visibility, int ServiceLevel);

// The box a command of the menus or popups (by field name; "RecentMenu" for every recent file)
// shows instead of running while a transfer runs; empty when it runs. A name not in the tables
// refuses.
std::string_view RefusalWhileProcessing(std::string_view Command);
// What the command does while a transfer runs (Refused for a name not in the tables).
WhileProcessing CommandWhileProcessing(std::string_view Command);

// What the person is told when a command given for the open project, or for one of its devices
// (DeviceName, stored text), comes to run after that project or device went: nothing was done.
std::string NotCarriedOut(std::string_view Caption, const std::optional<std::string>& DeviceName);

} // namespace kvr::app
