// The small services that the connection and error paths rely on: the device's serial number
// and firmware version, and the name of a device by its address.

#include "client/kvrcommunicationclient.h"
#include "diagnostics/kvrinfoformat.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/wireids.h"

using namespace Kvrdata_ns;

bool TKVRCommunicationClient::GetSerialVersion(unsigned& Serial, unsigned& Version)
{
    TKVRFI fi("TKVRCommunicationClient::GetSerialVersion");
    TDisableTimerTempl<THighResTimer> NoPoll(*Timer);
    KVRCANBlock Request;
    Request.ID = kvr::wire::SerialVersionID;
    KVRCANBlock Answer;
    Answer.ID = kvr::wire::SerialVersionID;
    Answer.Len = 8;
    const kvr::client::TBlockRead Read =
        RequestBlockFiltered(Request, Answer, kvr::wire::ClassMask, 0xFF, 0, static_cast<int>(TicksRead));
    if (kvr::client::Answered(Read)) {
        Serial = kvr::readBE32(Answer.Data, 0);
        Version = kvr::readBE32(Answer.Data, 4);
        return true;
    }
    // A question not asked was not left unanswered: no older firmware is taken from it.
    if (!Read.WasMade())
        return false;
    // Older firmware answers only the module identification.
    Request = KVRCANBlock{};
    Request.ID = kvr::wire::ModuleInfoClass;
    Answer = KVRCANBlock{};
    Answer.ID = kvr::wire::ModuleInfoClass;
    if (!kvr::client::Answered(
            RequestBlockFiltered(Request, Answer, kvr::wire::ClassMask, 0, 0, static_cast<int>(TicksRead))))
        return false;
    Serial = 0;
    if (Answer.Len == 8) {
        Version = kvr::readBE32(Answer.Data, 4);
        return true;
    }
    Version = 0;
    return false;
}

std::string TKVRCommunicationClient::GetNameFromIP(unsigned IP)
{
    TKVRFI fi("TKVRCommunicationClient::GetNameFromIP");
    auto& M = kvr::client::ClientModuleState();
    const std::uint32_t Tick = GetTickCount();
    if (Tick - M.LastNameRefresh > 1000 || Tick < M.LastNameRefresh) {
        TUDPMsgVector Msgs;
        const kvr::client::TReadTurn Older = ReadStatusRecords(Msgs);
        for (const TUDPMsg& Msg : Msgs) {
            // The name: 10 characters at offset 28 of the record (payload byte 20).
            const char* Chars = reinterpret_cast<const char*>(Msg.Payload.data() + 28 - UDPPayloadOffset);
            NameCache[Msg.Address] = kvr::client::TrimRightText(std::string(Chars, 10));
        }
        TUDPMsgsV6 MsgsV6;
        const kvr::client::TReadTurn Newer = ReadStatusRecordsV6(MsgsV6);
        for (int i = 0; i < MsgsV6.Size(); ++i) {
            TUDPMsgV6* Msg = MsgsV6.Element(i);
            // A record that names no hardware (the server keeps a sender's status record
            // here too while it sends no device record) leaves the name its status gave.
            TBCDevice* Dev = Msg ? Msg->GetDevice() : nullptr;
            if (Dev && Dev->HardwareName.Length() > 0)
                NameCache[Msg->FromIP] = Dev->HardwareName.c_str();
        }
        // A read that waited its turn named nobody: the next name asked for reads again.
        if (Older != kvr::client::TReadTurn::Waited && Newer != kvr::client::TReadTurn::Waited)
            M.LastNameRefresh = Tick;
    }
    const auto It = NameCache.find(IP);
    return It != NameCache.end() ? It->second : std::string(FormatIP(IP));
}
