/*
 * Gives each maintenance message code its English text and hands the whole table to the global
 * info formatter. The table is file-local, and RegisterMaintenanceMessages is the only way it
 * reaches the formatter. That function registers the table once, however often it is called, so
 * any code that may show one of these codes can call it first.
 */
#include "service/maintenance/mtnmessages.h"

#include "diagnostics/kvrinfoformat.h"

namespace kvr::service {

namespace {

// One row for each TMtnMessage code, pairing the code with its text; the order of the rows carries
// no meaning. The rows that hold %s (mmCorruptFile, mmText, mmNoServerLog, mmServerLogNotOpened)
// have a slot for one string. The embedded \n characters break the box text into lines.
const TInfoMessage MaintenanceMessages[] = {
    {mmCouldNotConnect, "Couldn't connect to device."},
    {mmNoInformation, "The device failed to respond. No information available."},
    {mmCollectingFailed, "Collecting module information failed - \ncould not establish connection to device."},
    {mmResetFailed, "Reset failed! \nCould not establish connection to device."},
    {mmLamptestFailed, "Lamptest failed! \nCould not establish connection to device."},
    {mmClearParamQuestion, "Clear current parameter setting?"},
    {mmClearParamFailed, "Clear parameter memory failed! \nCould not establish connection to device."},
    {mmResetHourMeterFailed, "Reset hour meter failed! \nCould not establish connection to device."},
    {mmSerialNumbersFailed, "Get serial numbers failed! \nCould not establish connection to device."},
    {mmModuleNoAnswer, "At least one Module failed to respond. Information is not complete."},
    {mmCardInfoFailed, "Get card info failed! Could not establish connection to device."},
    {mmIncompleteData, "The module failed to send all requested data. A possible cause is a \ntemporary network problem. Please try again."},
    {mmModuleInfoNoAnswer, "Get module information failed! \nDevice did not answer."},
    {mmModuleInfoFailed, "Get module information failed! \nCould not establish connection to device."},
    {mmSelectDevice, "Please select a device first!"},
    {mmUpdateNoConnection, "Update failed! Could not establish connection to device."},
    {mmChecksumSkipped, "Device type is monitor or unknown - checksum check skipped!\nMake shure you have selected the right file!"},
    {mmUpdateCanceled, "Update canceled"},
    {mmCorruptFile, "The file %s was corrupted or is not a firmware update file!\nUpdate aborted"},
    {mmText, "%s"},
    {mmFileNotOpened, "File could not be opened."},
    {mmUpdateIncomplete, "Update failed. Device did not receive all data. Please try again."},
    {mmCancelUpdate, "Cancel update?"},
    {mmRestartSystem, "All modules updated!\nRestart System?"},
    {mmModuleUpdateFailed, "At least one module failed to update. Please try again."},
    {mmCouldNotRemove, "Couldn't remove device."},
    {mmDHCPQuestion, "This will cause all devices in network to receive a new new IP \nvia DHCP.\nContinue?"},
    {mmSaveSetup0Question, "Save current parameter settings as default?"},
    {mmSaveSetupQuestion, "Save current parameter settings?"},
    {mmInternalCANSerial, "Internal CAN Protocol can not be opened via serial connection"},
    {mmMailNotSent, "An error occured. The email was not sent."},
    {mmDeleteMixerNamesQuestion, "Delete Mixer Setup Names 1-6?"},
    {mmDeleteChannelNamesQuestion, "Delete Channel Setup Names 1-250?"},
    {mmDeleteChannelSetupsQuestion, "Delete Channel Setups 1-250?"},
    {mmDeleteMixerNamesFailed, "Deleting Mixer Setup Names 1-6 failed! \nCould not establish connection to device."},
    {mmDeleteChannelNamesFailed, "Deleting Channel Setup Names 1-250 failed! \nCould not establish connection to device."},
    {mmDeleteChannelSetupsFailed, "Delete Channel Setups 1-250 failed! \nCould not establish connection to device."},
    {mmInternetQuestion, "An Internet connection will be established now to\nretrieve required protocol files.\n\nAre you shure you want to do this?"},
    {mmNoServerLog, "Open in editor failed! \nThe communication server has written no log yet: \n\"%s\" \nIt logs the control blocks while \"Enable CAN Protocol\" is checked."},
    {mmServerLogNotOpened, "Open in editor failed! \nNo program of the desktop opened \"%s\"."},
};

} // namespace

// It may be called any number of times and from several places; only the first call registers
// anything.
void RegisterMaintenanceMessages()
{
    // A function-local static is initialized exactly once, on the first call, and the language
    // makes that initialization run once even when callers arrive at the same time, so
    // RegisterMessages gets the table a single time. The count is the number of rows, 40 here,
    // taken with std::size so that a new row needs no other change. The result is kept only so
    // that the call is made.
    static const bool Registered =
        InfoFormatter->RegisterMessages(MaintenanceMessages, static_cast<int>(std::size(MaintenanceMessages)));
    (void)Registered;
}

} // namespace kvr::service
