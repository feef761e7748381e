#include "service/maintenance/mtnactions.h"

namespace kvr::service {

namespace {

using C = MtnCommand;

TMtnMenuEntry Act(MtnCommand Command) { return {"", MtnCommandName(Command).data(), {}}; }
TMtnMenuEntry Own(const char* Name, MtnCommand Command) { return {Name, MtnCommandName(Command).data(), {}}; }

TMtnActionSpec Spec(MtnCommand Command, const char* Caption, const char* Shortcut, bool Checkable)
{
    return {MtnCommandName(Command).data(), Caption, Shortcut, Checkable, Command};
}
TMtnMenuEntry Sep() { return {"", "-", {}}; }

const char* const MainIDNames[] = {"ID1", "ID2", "ID3", "ID4", "ID5", "ID6", "ID7", "ID8", "ID9", "ID10", "ID11", "ID12"};
const char* const PopupIDNames[] = {"ID_1", "ID_2", "ID_3", "ID_4",  "ID_5",  "ID_6",
                                    "ID_7", "ID_8", "ID_9", "ID_10", "ID_11", "ID_12"};
const char* const IDCaptions[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};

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
    static const std::vector<TMtnActionSpec> Actions = [] {
        std::vector<TMtnActionSpec> a = {
            Spec(C::CloseFormActn, "Close", "", false),
            Spec(C::AddDeviceActn, "Add Device", "", false),
            Spec(C::CloseDeviceActn, "Close Device", "", false),
            Spec(C::RefreshAllDevicesActn, "Refresh all devices", "Ctrl+F9", false),
            Spec(C::RefreshDeviceActn, "Refresh Device", "F9", false),
            Spec(C::ModuleInfoActn, "Information", "F11", false),
            Spec(C::AllModuleInfoActn, "Get information from all modules", "Ctrl+F11", false),
            Spec(C::ResetDeviceActn, "Reset", "F12", false),
            Spec(C::SaveSetup0Actn, "Save Setup 0", "", false),
            Spec(C::SaveSetup1_6Actn, "Save Setup 1..6", "", false),
            Spec(C::ClearParamMemActn, "Clear Parameter Memory", "", false),
            Spec(C::SerialNumbersActn, "Get serial numbers", "F3", false),
            Spec(C::FactoryTestActn, "Factory test protocols", "", false),
            Spec(C::ResetHourMeterActn, "Reset Hour Meter", "", false),
            Spec(C::XMLModuleList, "XML Modules", "", false),
            Spec(C::ResetModuleActn, "Reset", "", false),
            Spec(C::SetModuleIDActn, "Set Module ID", "", false),
            Spec(C::GetCardsActn, "Get Cards", "", false),
            Spec(C::LampTestActn, "Testmode", "", true),
            Spec(C::LampTestOn, "On", "", false),
            Spec(C::LampTestOff, "Off", "", false),
            Spec(C::AdjustContrastActn, "Adjust contrast ...", "", false),
            Spec(C::ShowProtocolMM, "Enable CAN Protocol", "F4", true),
            Spec(C::FilterUDPErrors, "Filter Foreign UDP Blocks", "", true),
            Spec(C::SendCANBlockActn, "Send CAN Block ...", "", false),
            Spec(C::ClearMemoMM, "Clear message Window", "F8", false),
            Spec(C::ShowFileAct, "Open in editor ...", "Ctrl+E", false),
            Spec(C::UpdateFirmwareActn, "Device Firmware...", "", false),
            Spec(C::BurnOnly, "Burn Only", "", true),
            Spec(C::SetDHCPActn, "Set DHCP", "", false),
            Spec(C::SetDeviceIPActn, "Set Device IP", "", false),
            Spec(C::ShowInternalCANActn, "Show Internal CAN Protocol", "", false),
            Spec(C::SwitchMLCard, "Set to KX730-848L", "", false),
            Spec(C::DeleteMixerSetupNamesActn, "Delete Mixer Setup Names 1-6", "", false),
            Spec(C::DeleteChannelSetupNames, "Delete Channel Setup Names 1-250", "", false),
            Spec(C::DeleteChannelSetups, "Delete Channel Setups 1-250", "", false),
        };
        for (int i = 0; i < 12; ++i) {
            a.push_back({MainIDNames[i], IDCaptions[i], "", false, C::SetModuleIDItem, i + 1});
            a.push_back({PopupIDNames[i], IDCaptions[i], "", false, C::SetModuleIDItem, i + 1});
        }
        return a;
    }();
    return Actions;
}

const TMtnActionSpec* FindMaintenanceAction(const std::string& Name)
{
    for (const TMtnActionSpec& a : MaintenanceActions())
        if (Name == a.Name)
            return &a;
    return nullptr;
}

const TMtnActionSpec& MaintenanceAction(MtnCommand Command)
{
    return *FindMaintenanceAction(std::string(MtnCommandName(Command)));
}

const std::vector<TMtnMenuSpec>& MaintenanceMainMenu()
{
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

} // namespace kvr::service
