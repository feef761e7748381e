/*
 * Turns device status broadcasts into the project's online records and runs the online timer's
 * tick. DeviceStatusRecord decodes one message, HandleDeviceStatusBroadcast passes it to the
 * project, and OnlineTick checks timeouts, then counts toward an autosave on a counter the caller
 * owns.
 */
#include "app/onlinestate.h"

#include "kvrdata/byteorder.h"

namespace kvr::app {

namespace {
// Offsets in the image of a status broadcast (address 0-3, payload from 8).
constexpr std::size_t StatusOffSerial = 12;
constexpr std::size_t StatusOffDeviceID = 16;
constexpr std::size_t StatusOffProjectID = 20;
constexpr std::size_t OffStamp = 24;

std::uint32_t PayloadValue(const Kvrdata_ns::TUDPMsg& Msg, std::size_t Offset)
{
    // Offsets are positions in the whole message image; subtracting UDPPayloadOffset turns them
    // into indices into Payload, read little-endian.
    return kvr::readLE32(Msg.Payload, Offset - Kvrdata_ns::UDPPayloadOffset);
}

bool EndsWith(const std::string& Text, const std::string& End)
{
    // The size check comes first so the unsigned subtraction cannot wrap.
    return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}
} // namespace

bool DeviceStatusRecord(const Kvrdata_ns::TUDPMsg& Msg, model::TDeviceOnlineRecord& Record)
{
    if (Kvrdata_ns::GetUDPMagic(Msg) != Kvrdata_ns::UDPMagicDeviceStatus)
        return false;
    Record.Kind = Kvrdata_ns::UDPMagicDeviceStatus;
    Record.Serial = PayloadValue(Msg, StatusOffSerial);
    Record.DeviceID = PayloadValue(Msg, StatusOffDeviceID);
    Record.ProjectID = PayloadValue(Msg, StatusOffProjectID);
    Record.Sender = Msg.Address;
    Record.Stamp = PayloadValue(Msg, OffStamp);
    return true;
}

int HandleDeviceStatusBroadcast(model::TProject* Project, bool Terminating, const Kvrdata_ns::TUDPMsg& Msg)
{
    model::TDeviceOnlineRecord record;
    // Gives 0 for any other message kind, with no project, or during shutdown.
    if (!DeviceStatusRecord(Msg, record) || !Project || Terminating)
        return 0;
    return Project->UpdateOnlineState(record);
}

OnlineTickResult OnlineTick(model::TProject* Project, bool Processing, bool StatusRead, const std::string& FileName,
                            const AutoSaveSettings& Settings, int& AutoSaveSeconds)
{
    OnlineTickResult result;
    if (!Project || Processing)
        return result;
    result.Ran = true;
    result.RebuildTree = Project->CheckOnlineTimeouts(StatusRead) > 0;
    // A project never saved to a file neither counts toward nor triggers an autosave.
    if (FileName.empty())
        return result;
    if (Settings.On && Settings.IntervalMinutes != 0)
        ++AutoSaveSeconds;
    // With IntervalMinutes 10 the save is due on the tick that takes the counter to 601; the
    // counter goes back to 0 even when the name does not end in .kvp.
    if (Settings.On && AutoSaveSeconds > Settings.IntervalMinutes * 60) {
        AutoSaveSeconds = 0;
        // Backups (".kv1" to ".kv9") and other names are never written behind the user's back.
        result.Save = EndsWith(FileName, ".kvp");
    }
    return result;
}

} // namespace kvr::app
