/*
 * Holds the static tables of the maintenance window's actions and menus, and answers questions
 * about them by component name. MaintenanceActions lists the action specs, among them 24 Set
 * Module ID entries: twelve for the main menu and twelve for the popup. The menu tables refer to
 * actions by name, and an entry with a name of its own gets a separate state key. WorksWithDevices
 * and ActsOnFocusedDevice sort commands by whether they reach devices. NeedsFocusedNode collects,
 * on its first call, every action and menu item that needs a focused node.
 */
#include "service/maintenance/mtnactions.h"

#include <set>

namespace kvr::service {

namespace {

using C = MtnCommand;

// An entry with no name of its own that points at its action by the command's name.
TMtnMenuEntry Act(MtnCommand Command) { return {"", MtnCommandName(Command).data(), {}}; }
// An entry with a component name of its own, such as InformationPopUp for the module information
// action, so it can be keyed apart from its action.
TMtnMenuEntry Own(const char* Name, MtnCommand Command) { return {Name, MtnCommandName(Command).data(), {}}; }

enum TTarget { Unbound, OnNode };

// Builds a spec that takes its name from the command. The sixth field is 0 here, while the Set
// Module ID items carry their number 1 to 12 there. The last field marks the actions that need a
// focused node.
TMtnActionSpec Spec(MtnCommand Command, const char* Caption, const char* Shortcut, bool Checkable, TTarget Target = Unbound)
{
    return {MtnCommandName(Command).data(), Caption, Shortcut, Checkable, Command, 0, Target == OnNode};
}
// An action of "-" marks a separator; CollectNodeItems skips it.
TMtnMenuEntry Sep() { return {"", "-", {}}; }

const char* const MainIDNames[] = {"ID1", "ID2", "ID3", "ID4", "ID5", "ID6", "ID7", "ID8", "ID9", "ID10", "ID11", "ID12"};
const char* const PopupIDNames[] = {"ID_1", "ID_2", "ID_3", "ID_4",  "ID_5",  "ID_6",
                                    "ID_7", "ID_8", "ID_9", "ID_10", "ID_11", "ID_12"};
const char* const IDCaptions[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};

// Each ID item uses the same string as name and action, matching the ID specs' names, so
// FindMaintenanceAction resolves them.
std::vector<TMtnMenuEntry> IDItems(const char* const (&Names)[12])
{
    std::vector<TMtnMenuEntry> items;
    for (const char* name : Names)
        items.push_back({name, name, {}});
    return items;
}

} // namespace

const std::vector<TMtnActionSpec>& MaintenanceActions()
{
    // Built once on the first call through a static local, so the references handed out stay valid
    // for the rest of the program.
    static const std::vector<TMtnActionSpec> Actions = [] {
        std::vector<TMtnActionSpec> a = {
            Spec(C::CloseFormActn, "Close", "", false),
            Spec(C::AddDeviceActn, "Add Device", "", false),
            Spec(C::CloseDeviceActn, "Close Device", "", false, OnNode),
            Spec(C::RefreshAllDevicesActn, "Refresh all devices", "Ctrl+F9", false),
            Spec(C::RefreshDeviceActn, "Refresh Device", "F9", false),
            Spec(C::ModuleInfoActn, "Information", "F11", false, OnNode),
            Spec(C::AllModuleInfoActn, "Get information from all modules", "Ctrl+F11", false, OnNode),
            Spec(C::ResetDeviceActn, "Reset", "F12", false, OnNode),
            Spec(C::SaveSetup0Actn, "Save Setup 0", "", false, OnNode),
            Spec(C::SaveSetup1_6Actn, "Save Setup 1..6", "", false, OnNode),
            Spec(C::ClearParamMemActn, "Clear Parameter Memory", "", false, OnNode),
            Spec(C::SerialNumbersActn, "Get serial numbers", "F3", false, OnNode),
            Spec(C::FactoryTestActn, "Factory test protocols", "", false, OnNode),
            Spec(C::ResetHourMeterActn, "Reset Hour Meter", "", false, OnNode),
            Spec(C::XMLModuleList, "XML Modules", "", false, OnNode),
            Spec(C::ResetModuleActn, "Reset", "", false, OnNode),
            Spec(C::SetModuleIDActn, "Set Module ID", "", false, OnNode),
            Spec(C::GetCardsActn, "Get Cards", "", false, OnNode),
            Spec(C::LampTestActn, "Testmode", "", true, OnNode),
            Spec(C::LampTestOn, "On", "", false, OnNode),
            Spec(C::LampTestOff, "Off", "", false, OnNode),
            Spec(C::AdjustContrastActn, "Adjust contrast ...", "", false, OnNode),
            Spec(C::ShowProtocolMM, "Enable CAN Protocol", "F4", true),
            Spec(C::FilterUDPErrors, "Filter Foreign UDP Blocks", "", true),
            Spec(C::SendCANBlockActn, "Send CAN Block ...", "", false),
            Spec(C::ClearMemoMM, "Clear message Window", "F8", false),
            Spec(C::ShowFileAct, "Open in editor ...", "Ctrl+E", false),
            Spec(C::UpdateFirmwareActn, "Device Firmware...", "", false, OnNode),
            Spec(C::BurnOnly, "Burn Only", "", true),
            Spec(C::SetDHCPActn, "Set DHCP", "", false),
            Spec(C::SetDeviceIPActn, "Set Device IP", "", false),
            Spec(C::ShowInternalCANActn, "Show Internal CAN Protocol", "", false, OnNode),
            Spec(C::SwitchMLCard, "Set to KX730-848L", "", false, OnNode),
            Spec(C::DeleteMixerSetupNamesActn, "Delete Mixer Setup Names 1-6", "", false),
            Spec(C::DeleteChannelSetupNames, "Delete Channel Setup Names 1-250", "", false),
            Spec(C::DeleteChannelSetups, "Delete Channel Setups 1-250", "", false),
        };
        // Example: i = 0 adds ID1 and ID_1, both with caption "1", command SetModuleIDItem, number
        // 1 and a focused node required; i = 11 gives number 12.
        for (int i = 0; i < 12; ++i) {
            a.push_back({MainIDNames[i], IDCaptions[i], "", false, C::SetModuleIDItem, i + 1, true});
            a.push_back({PopupIDNames[i], IDCaptions[i], "", false, C::SetModuleIDItem, i + 1, true});
        }
        return a;
    }();
    return Actions;
}

bool WorksWithDevices(MtnCommand Command)
{
    // The commands listed here only touch the window, its switches or its own dialogs and answer
    // false; any command not listed answers true by default.
    switch (Command) {
    case C::CloseFormActn:
    case C::RefreshDeviceActn:
    case C::SetModuleIDActn:
    case C::LampTestActn:
    case C::FilterUDPErrors:
    case C::ClearMemoMM:
    case C::ShowFileAct:
    case C::BurnOnly:
    case C::XMLModuleList:
    // They show a window whose buttons send, each a command of its own.
    case C::SendCANBlockActn:
    case C::SetDeviceIPActn:
    case C::AdjustContrastActn:
        return false;
    default:
        return true;
    }
}

bool ActsOnFocusedDevice(MtnCommand Command)
{
    // Starts from WorksWithDevices and takes out the commands that reach devices but not the
    // focused one: adding a device, refreshing all, DHCP and the protocol switch.
    switch (Command) {
    case C::AddDeviceActn:
    case C::RefreshAllDevicesActn:
    case C::SetDHCPActn:
    case C::ShowProtocolMM:
        return false;
    default:
        return WorksWithDevices(Command);
    }
}

const TMtnActionSpec* FindMaintenanceAction(const std::string& Name)
{
    // A linear search by name; an unknown name gives null.
    for (const TMtnActionSpec& a : MaintenanceActions())
        if (Name == a.Name)
            return &a;
    return nullptr;
}

const TMtnActionSpec& MaintenanceAction(MtnCommand Command)
{
    // The search result is dereferenced with no check, so Command must have a spec in the action
    // table.
    return *FindMaintenanceAction(std::string(MtnCommandName(Command)));
}

const std::vector<TMtnMenuSpec>& MaintenanceMainMenu()
{
    // Each main menu pairs a component name and caption with its entries. An entry with items of
    // its own forms a submenu, such as Set Module ID or Testmode.
    static const std::vector<TMtnMenuSpec> Menu = {
        {"FileMnu", "File", {Act(C::CloseFormActn)}},
        {"DeviceMnu", "Devices",
         {Act(C::AddDeviceActn), Act(C::CloseDeviceActn), Sep(), Act(C::RefreshAllDevicesActn), Sep(), Act(C::ModuleInfoActn),
          Act(C::AllModuleInfoActn), Sep(), Act(C::ResetDeviceActn), Sep(), Act(C::SaveSetup0Actn), Act(C::SaveSetup1_6Actn), Sep(),
          Act(C::ClearParamMemActn), Sep(), Act(C::SerialNumbersActn), Act(C::FactoryTestActn), Act(C::ResetHourMeterActn),
          Act(C::XMLModuleList)}},
        {"ModulesMnu", "Modules",
         {Act(C::ModuleInfoActn), Act(C::ResetModuleActn), {"SetModuleIDMnu", "Set Module ID", IDItems(MainIDNames)}, Act(C::GetCardsActn),
          {"TestmodeMnu", "Testmode", {Act(C::LampTestOn), Act(C::LampTestOff)}}, Own("AdjustContrastMnu", C::AdjustContrastActn)}},
        {"ProtocolMnu", "Protocol",
         {Act(C::ShowProtocolMM), Act(C::FilterUDPErrors), Sep(), Act(C::SendCANBlockActn), Sep(), Act(C::ClearMemoMM), Sep(),
          Own("Showlogfile1", C::ShowFileAct)}},
        {"UpdateMnu", "Update", {Act(C::UpdateFirmwareActn), Act(C::BurnOnly)}},
        {"OptionsMnu", "Options",
         {Act(C::SetDHCPActn), Act(C::SetDeviceIPActn), Act(C::ShowInternalCANActn), Act(C::SwitchMLCard), Sep(),
          Act(C::DeleteMixerSetupNamesActn), Act(C::DeleteChannelSetupNames), Act(C::DeleteChannelSetups)}},
    };
    return Menu;
}

const std::vector<TMtnMenuEntry>& MaintenancePopupMenu()
{
    // The tree's context menu; its own names keep its items apart from the main menu's items for
    // the same actions.
    static const std::vector<TMtnMenuEntry> Popup = {
        Own("InformationPopUp", C::ModuleInfoActn),
        Own("ModuleResetPopUp", C::ResetModuleActn),
        {"TestmodePopUp", "Testmode", {Act(C::LampTestOn), Act(C::LampTestOff)}},
        {"SetModuleID1", "Set Module ID", IDItems(PopupIDNames)},
        Own("AdjustContrastPopUp", C::AdjustContrastActn),
        Sep(),
        Own("SwitchMLPopUp", C::SwitchMLCard),
    };
    return Popup;
}

namespace {

// Adds the state keys of Entries that need a focused node; true when every entry does.
bool CollectNodeItems(const std::vector<TMtnMenuEntry>& Entries, std::set<std::string>& Out)
{
    // Starts true, so a list that holds only separators counts as needing a node.
    bool all = true;
    for (const TMtnMenuEntry& e : Entries) {
        if (std::string(e.Action) == "-")
            continue;
        bool needs = false;
        if (!e.Items.empty()) {
            // A submenu needs a node only when all of its entries do; its named entries are
            // collected along the way.
            needs = CollectNodeItems(e.Items, Out);
        } else {
            const TMtnActionSpec* action = FindMaintenanceAction(e.Action);
            // An entry whose action is not found counts as not needing a node.
            needs = action && action->ActsOnNode;
        }
        // An unnamed entry adds no key of its own; an action acting on a node is already in the
        // set from the action table.
        if (needs && *e.Name)
            Out.insert(e.Name);
        all = all && needs;
    }
    return all;
}

} // namespace

bool NeedsFocusedNode(const std::string& Name)
{
    // Built once from three sources: every action marked as acting on a node, each top-level menu
    // whose entries all need one (with the named items found inside), and the popup's named items.
    static const std::set<std::string> Items = [] {
        std::set<std::string> items;
        for (const TMtnActionSpec& a : MaintenanceActions())
            if (a.ActsOnNode)
                items.insert(a.Name);
        for (const TMtnMenuSpec& m : MaintenanceMainMenu())
            if (CollectNodeItems(m.Entries, items))
                items.insert(m.Name);
        // The popup's overall result is dropped; only its named items are added, with no key for
        // the popup itself.
        CollectNodeItems(MaintenancePopupMenu(), items);
        return items;
    }();
    return Items.count(Name) > 0;
}

} // namespace kvr::service
