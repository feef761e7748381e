// Block and UDP exchange: pacing, send attempts, filtered waits, broadcast collections and the
// address lookups among them.

#include <algorithm>
#include <climits>

#include "client/kvrcommunicationclient.h"
#include "diagnostics/busywait.h"
#include "diagnostics/kvrassert.h"
#include "diagnostics/kvrinfoformat.h"
#include "kvrdata/byteorder.h"

using namespace Kvrdata_ns;
using kvr::client::TDeviceRead;
using kvr::client::TReadTurn;
using kvr::commserver::CallEnd;
using kvr::commserver::EndOfCall;
using kvr::commserver::HResult;
using kvr::commserver::ICommServer;
using kvr::commserver::ResultConnectionLost;
using kvr::commserver::ResultLinkBusy;
using kvr::commserver::ResultNoConnection;
using kvr::commserver::ResultNotConnected;
using kvr::commserver::ResultNothingQueued;
using kvr::commserver::ResultReconnecting;
using kvr::client::TFlagScope;

namespace {

// A server that answers "reconnecting" for ever must not hold the GUI thread for ever: after
// this many such answers in one send the send gives up (with the default pause, 10 s).
constexpr unsigned MaxReconnectWaits = 50;

// A link that holds all it may of bytes its device has not taken yet (answer 12) makes room as
// the device reads: the send is tried again after this pause, for as long as the link delivers.
constexpr unsigned RoomPauseMs = 5;

constexpr unsigned TraceLevelFiltered = 0x8006;

// A wait for an answer lets pending messages through at least this often (ms), so that the
// windows repaint and take input while a device is slow to answer.
constexpr std::int64_t WaitSlice = 50;

// A run of requests answered at once (a transfer's blocks, some tens of microseconds each) lets
// pending messages through once in this time (ms), a frame of a 60 Hz screen: the window repaints
// and takes input as often as a person can tell, and no block waits for the event loop.
constexpr std::uint64_t AnsweredPumpMs = 16;

// The pauses of the exchange (the pacing of sends, the pause after a failed send) sleep in slices
// of this length between looks at the messages (ms).
constexpr std::int64_t PauseSliceMs = 2;

// A read that failed without its time being up, on a link that is still there (a block the
// server could not hand over whole), is tried again after this pause (ms), never at once.
constexpr unsigned FailedReadPauseMs = 5;

std::uint64_t FirstEightLE(const KVRCANBlock& CB)
{
    return kvr::readLE64(CB.Data, 0);
}

// A 32-bit value at an offset of the record's image (address 0-3, carried 4-7, payload from 8),
// stored in host order.
std::uint32_t RecordValue(const TUDPMsg& M, std::size_t ImageOffset)
{
    return kvr::readLE32(M.Payload, ImageOffset - UDPPayloadOffset);
}

} // namespace

namespace kvr::client {

bool BlockMatches(const KVRCANBlock& R, const KVRCANBlock& Pattern, unsigned IDMask, std::uint8_t LenMask,
                  std::uint64_t DataMask)
{
    if ((R.ID & IDMask) != (Pattern.ID & IDMask))
        return false;
    if ((R.Len & LenMask) != (Pattern.Len & LenMask))
        return false;
    const unsigned N = std::min<unsigned>(Pattern.Len, 8);
    for (unsigned k = 0; k < 8; ++k) {
        const auto MaskByte = k < N ? static_cast<std::uint8_t>(DataMask >> (56 - 8 * k)) : std::uint8_t{0};
        if ((R.Data[k] & MaskByte) != (Pattern.Data[k] & MaskByte))
            return false;
    }
    return true;
}

} // namespace kvr::client

void TKVRCommunicationClient::TraceBlock(const char* Prefix, const KVRCANBlock& CB)
{
    InfoFormatter->Trace(TraceLevelFiltered, "%s%8X %3d %16llX", Prefix, CB.ID, CB.Len,
                         static_cast<unsigned long long>(FirstEightLE(CB)));
}

bool TKVRCommunicationClient::SendBlock(KVRCANBlock& CB) { return SendBlockReading(CB, std::nullopt); }

TReadTurn TKVRCommunicationClient::TurnOf(TCallTurn Turn)
{
    switch (Turn) {
    case TCallTurn::Go: return TReadTurn::Made;
    case TCallTurn::Waits: return TReadTurn::Waited;
    case TCallTurn::NoServer: break;
    }
    return TReadTurn::Failed;
}

TReadTurn TKVRCommunicationClient::TurnOf(HResult Hr)
{
    switch (EndOfCall(Hr)) {
    case CallEnd::Answered: return TReadTurn::Made;
    case CallEnd::NotMade: return TReadTurn::Waited;
    case CallEnd::ServerFailed: break;
    }
    // A server that did not answer in time (a stall on a slow link) may answer again: the call
    // tells nothing, as one not made. Only a server that is gone failed it.
    return Hr == kvr::commserver::HrServerTimeout ? TReadTurn::Waited : TReadTurn::Failed;
}

bool TKVRCommunicationClient::SendBlockReading(KVRCANBlock& CB, std::optional<std::int32_t> ReadTimeout, TReadTurn* Turn)
{
    ReadAhead.reset();
    if (const TCallTurn Gate = CallTurn(); Gate != TCallTurn::Go) {
        if (Turn)
            *Turn = TurnOf(Gate);
        return false;
    }
    if (Turn)
        *Turn = TReadTurn::Made;
    std::vector<std::uint8_t> V;
    if (!CANBlockToVariant(CB, V))
        return false;

    // Pacing: at least TicksSend ms since the last send, letting messages through meanwhile.
    Pause(static_cast<std::int64_t>(LastSendTime + TicksSend) - static_cast<std::int64_t>(Now()));

    unsigned Attempts = 0;
    unsigned ReconnectWaits = 0;
    bool Sent = false;
    TLinkWatch Room;
    // While the server reconnects the attempts go on; the first success ends that state.
    while (Attempts < Retries && !Sent && (FStatus == dcsConnected || FStatus == dcsTryingReconnect)) {
        std::int32_t Result = -1;
        HResult Hr = 0;
        if (ReadTimeout) {
            TReadAhead Read;
            Read.Start = GetTickCount();
            Hr = Server->SendBlockThenRead(ClientHandle, V, Result, *ReadTimeout, Read.V, Read.Result, Read.Hr);
            if (Succeeded(Hr, Result))
                ReadAhead = std::move(Read);
        } else {
            Hr = Server->SendBlock(ClientHandle, V, Result);
        }
        Sent = Succeeded(Hr, Result);
        if (Turn)
            *Turn = TurnOf(Hr);
        const CallEnd End = EndOfCall(Hr);
        if (End == CallEnd::Answered)
            ServerAnswers();
        if (Sent) {
            if (FStatus == dcsTryingReconnect)
                SetStatus(dcsConnected);
            break;
        }
        // Not made (another call waits on the connection): nothing went out, and nothing is known
        // of the link; the send is not tried again behind that call's back.
        if (End == CallEnd::NotMade)
            break;
        if (End == CallEnd::Answered && Result == ResultLinkBusy) {
            if (!LinkDelivering(Room, LinkSilenceMs))
                break;
            Pause(RoomPauseMs);
            continue;
        }
        if (End == CallEnd::Answered && Result == ResultReconnecting) {
            SetStatus(dcsTryingReconnect);
            if (++ReconnectWaits > MaxReconnectWaits)
                break;
        } else if (End == CallEnd::Answered && (Result == ResultNotConnected || Result == ResultNoConnection)) {
            SetStatus(dcsNotConnected);
            break;
        } else {
            ++Attempts;
        }
        Pause(TicksSendFailed);
    }
    LastSendTime = Now();
    // An answer read along with the send is for the next read, which may be the poll's.
    if (ReadTimeout)
        Timer->Wake();
    return Sent;
}

void TKVRCommunicationClient::Pause(std::int64_t Ms)
{
    if (Ms <= 0)
        return;
    const std::int64_t Target = static_cast<std::int64_t>(Now()) + Ms;
    for (std::int64_t Left = Ms; Left > 0 && Left <= Ms; Left = Target - static_cast<std::int64_t>(Now())) {
        ProcessMessages();
        if (kvr::diag::QuitRequested())
            return;
        // (Left beyond Ms: the clock went back.)
        if (const std::int64_t Rest = Target - static_cast<std::int64_t>(Now()); Rest > 0 && Rest <= Ms)
            Services.Sleep(static_cast<unsigned>(std::min(Rest, PauseSliceMs)));
    }
}

bool TKVRCommunicationClient::LinkDelivering(TLinkWatch& Watch, std::uint64_t SilenceMs)
{
    std::int32_t Backlog = 0;
    std::int32_t Result = -1;
    if (!ServerAtHand() || Server->GetLinkBacklog(ClientHandle, Backlog, Result) != kvr::commserver::HrOk ||
        Result != kvr::commserver::ResultOk)
        return false;
    const std::uint64_t T = Now();
    if (Watch.Backlog < 0 || Backlog < Watch.Backlog)
        Watch.MovedAt = T;
    Watch.Backlog = Backlog;
    return T - Watch.MovedAt < SilenceMs;
}

void TKVRCommunicationClient::ReadErrorReports(const KVRCANBlock& CB)
{
    // A serial link reports as such; everything else came over the network connection.
    const TConnectionType Type = GetConnectionType() == dctCOM ? dctCOM : dctTCP;
    if (kvr::wire::IsErrorReportClass(CB.ID))
        DoErrorMsgReceived(CB, Type, 0);
    if (CB.ID == kvr::wire::ErrorReportID)
        DoErrorMsgReceivedV6(CB, Type, 0);
}

bool TKVRCommunicationClient::ReadBlock(KVRCANBlock& CB)
{
    if (!ServerAtHand())
        return false;
    std::vector<std::uint8_t> V;
    std::int32_t Result = -1;
    HResult Hr = 0;
    if (ReadAhead && ReadAhead->HoldsBlock()) {
        Hr = ReadAhead->Hr;
        Result = ReadAhead->Result;
        V = std::move(ReadAhead->V);
        ReadAhead.reset();
    } else {
        ReadAhead.reset();
        Hr = Server->ReadBlock2(ClientHandle, V, Result);
    }
    LinkReport(Hr, Result);
    if (!Succeeded(Hr, Result))
        return false;
    CB = KVRCANBlock{};
    if (!VariantToCANBlock(V, CB))
        return false;
    BlockArrived(CB);
    ReadErrorReports(CB);
    return true;
}

void TKVRCommunicationClient::LinkReport(HResult Hr, std::int32_t Result)
{
    switch (EndOfCall(Hr)) {
    case CallEnd::NotMade:
        return; // tells nothing of the link or the server
    case CallEnd::ServerFailed:
        SetStatus(dcsServerNotResponding);
        return;
    case CallEnd::Answered:
        ServerAnswers();
        break;
    }
    switch (Result) {
    case kvr::commserver::ResultOk:
    case ResultNothingQueued:
        if (FStatus == dcsTryingReconnect)
            SetStatus(dcsConnected);
        break;
    case ResultReconnecting:
        // A new link carries no answer to what was sent on the old one.
        Pending.Clear();
        if (FStatus == dcsConnected)
            SetStatus(dcsTryingReconnect);
        break;
    case ResultConnectionLost:
        CloseConnection();
        break;
    case ResultNotConnected:
    case ResultNoConnection:
        Pending.Clear();
        if (FStatus == dcsConnected || FStatus == dcsTryingReconnect)
            SetStatus(dcsNotConnected);
        break;
    default:
        break;
    }
}

void TKVRCommunicationClient::BlockArrived(const KVRCANBlock& CB)
{
    Pending.Received(CB);
}

bool TKVRCommunicationClient::ReadBlockEx(unsigned long Timeout, KVRCANBlock& CB)
{
    bool TimedOut = false;
    TReadTurn Turn{};
    return ReadBlockWaiting(Timeout, CB, TimedOut, Turn);
}

bool TKVRCommunicationClient::ReadBlockWaiting(unsigned long Timeout, KVRCANBlock& CB, bool& TimedOut, TReadTurn& Turn)
{
    TimedOut = false;
    if (const TCallTurn Gate = CallTurn(); Gate != TCallTurn::Go) {
        Turn = TurnOf(Gate);
        return false;
    }
    std::vector<std::uint8_t> V;
    std::int32_t Result = -1;
    HResult Hr = 0;
    {
        TFlagScope NoPoll(UseInternalTimer, false);
        // A read that went with the request's send began the wait already.
        const std::uint32_t Start = ReadAhead ? ReadAhead->Start : GetTickCount();
        const std::int64_t Total = static_cast<std::int64_t>(std::min<unsigned long>(Timeout, INT32_MAX));
        std::int64_t Left = Total;
        do {
            V.clear();
            if (ReadAhead) {
                Hr = ReadAhead->Hr;
                Result = ReadAhead->Result;
                V = std::move(ReadAhead->V);
                ReadAhead.reset();
            } else {
                Hr = Server->ReadBlockEx2(ClientHandle, static_cast<std::int32_t>(Left), V, Result);
            }
            // Signed: a late answer gives a negative time left and ends the wait.
            Left = Total - static_cast<std::int64_t>(static_cast<std::uint32_t>(GetTickCount() - Start));
        } while (Left > 0 && EndOfCall(Hr) == CallEnd::Answered && Result == ResultNothingQueued);
    }
    Turn = TurnOf(Hr);
    LinkReport(Hr, Result);
    if (!Succeeded(Hr, Result)) {
        TimedOut = EndOfCall(Hr) == CallEnd::Answered && Result == ResultNothingQueued;
        return false;
    }
    CB = KVRCANBlock{};
    if (!VariantToCANBlock(V, CB))
        return false;
    BlockArrived(CB);
    ReadErrorReports(CB);
    return true;
}

void TKVRCommunicationClient::PumpWithoutPoll()
{
    TFlagScope NoPoll(UseInternalTimer, false);
    ProcessMessages();
}

bool TKVRCommunicationClient::ReadBlockUntil(std::int64_t Deadline, KVRCANBlock& CB, TReadTurn& Turn)
{
    Turn = TReadTurn::Made;
    while (true) {
        const std::int64_t Left = std::max<std::int64_t>(Deadline - static_cast<std::int64_t>(Now()), 0);
        bool TimedOut = false;
        TReadTurn Slice = TReadTurn::Made;
        const bool Got = ReadBlockWaiting(static_cast<unsigned long>(std::min(Left, WaitSlice)), CB, TimedOut, Slice);
        // A slice not read heard nothing: the device's silence is not known for the whole wait.
        if (Slice == TReadTurn::Failed || (Slice == TReadTurn::Waited && Turn == TReadTurn::Made))
            Turn = Slice;
        if (Got)
            return true;
        // A link that is lost, retried or closed, or a server that no longer answers, brings
        // nothing more: the wait ends at once.
        if (!TimedOut && FStatus != dcsConnected)
            return false;
        if (Deadline - static_cast<std::int64_t>(Now()) <= 0 || kvr::diag::QuitRequested())
            return false;
        if (TimedOut) {
            PumpWithoutPoll();
        } else {
            const TFlagScope NoPoll(UseInternalTimer, false);
            Pause(FailedReadPauseMs);
        }
    }
}

TDeviceRead<bool> TKVRCommunicationClient::ReadBlockFiltered(KVRCANBlock& CB, unsigned IDMask, unsigned char LenMask,
                                                             std::uint64_t DataMask, int Timeout)
{
    if (const TCallTurn Gate = CallTurn(); Gate != TCallTurn::Go)
        return TDeviceRead<bool>::NotMade(TurnOf(Gate));
    if (Timeout < 0)
        Timeout = static_cast<int>(TicksRead);
    // A read that went with the request's send began the wait already.
    const std::int64_t Began = static_cast<std::int64_t>(Now()) -
                               (ReadAhead ? static_cast<std::uint32_t>(GetTickCount() - ReadAhead->Start) : 0);
    const std::int64_t Deadline = Began + Timeout;
    KVRCANBlock R;
    const bool Tracing = InfoFormatter->Passes(TraceLevelFiltered);
    if (Tracing) {
        TraceBlock("KVRCC ReadBlockFiltered: waiting for: ", CB);
        InfoFormatter->Trace(TraceLevelFiltered, "                         with mask:   %8X %3d %16llX", IDMask,
                             LenMask, static_cast<unsigned long long>(DataMask));
    }
    TReadTurn Turn = TReadTurn::Made;
    bool Got = ReadBlockUntil(Deadline, R, Turn);
    while (Got) {
        if (kvr::client::BlockMatches(R, CB, IDMask, LenMask, DataMask)) {
            CB = R;
            if (Tracing)
                TraceBlock("                         **MATCH**:   ", R);
            // Also waits that are answered at once let the window repaint and take input.
            if (Now() - FLastPump >= AnsweredPumpMs)
                PumpWithoutPoll();
            return TDeviceRead<bool>::Made(true);
        }
        if (Tracing)
            TraceBlock("                         no match:    ", R);
        ProcessBlock(R);
        Got = false;
        const std::int64_t Left = Deadline - static_cast<std::int64_t>(Now());
        if (Tracing)
            InfoFormatter->Trace(TraceLevelFiltered, "                         wait time left: %lld",
                                 static_cast<long long>(Left));
        if (Left > 0)
            Got = ReadBlockUntil(Deadline, R, Turn);
        PumpWithoutPoll();
    }
    if (Tracing)
        InfoFormatter->Trace(TraceLevelFiltered, "                         no matching block received");
    return Turn == TReadTurn::Made ? TDeviceRead<bool>::Made(false) : TDeviceRead<bool>::NotMade(Turn);
}

TDeviceRead<bool> TKVRCommunicationClient::RequestBlockFiltered(KVRCANBlock& Request, KVRCANBlock& Expected,
                                                                unsigned IDMask, unsigned char LenMask,
                                                                std::uint64_t DataMask, int Timeout)
{
    TKVRFI fi("TKVRCommunicationClient::RequestBlockFiltered");
    if (const TCallTurn Gate = CallTurn(); Gate != TCallTurn::Go)
        return TDeviceRead<bool>::NotMade(TurnOf(Gate));
    if (Retries == 0)
        return TDeviceRead<bool>::Made(false); // nothing asked, nothing heard
    TFlagScope NoPoll(UseInternalTimer, false);
    const kvr::client::TAnswerPattern Answer{Expected, IDMask, LenMask, DataMask};
    WaitForEarlierAnswers(Request, Answer);
    // The read of the answer goes with the send, as the first read ReadBlockFiltered makes.
    // It waits one slice at most, so that messages get through during a long wait too.
    const std::int32_t ReadTimeout =
        static_cast<std::int32_t>(std::min<std::int64_t>(Timeout < 0 ? TicksRead : Timeout, WaitSlice));
    // What the last pass was: each pass is a whole wait, and the last tells how the read ended.
    TDeviceRead<bool> Read = TDeviceRead<bool>::Made(false);
    for (unsigned Pass = 0; Pass < Retries && !kvr::client::Answered(Read); ++Pass) {
        TReadTurn Sent = TReadTurn::Made;
        if (!SendBlockReading(Request, ReadTimeout, &Sent)) {
            Read = Sent == TReadTurn::Made ? TDeviceRead<bool>::Made(false) : TDeviceRead<bool>::NotMade(Sent);
            break;
        }
        Pending.Sent(Request, Answer, Now());
        Read = ReadBlockFiltered(Expected, IDMask, LenMask, DataMask, Timeout);
        // Only a block is worth keeping for a later read; a wait that found nothing is over.
        if (ReadAhead && !ReadAhead->HoldsBlock())
            ReadAhead.reset();
    }
    return Read;
}

void TKVRCommunicationClient::WaitForEarlierAnswers(const KVRCANBlock& Request, const kvr::client::TAnswerPattern& Answer)
{
    while (FStatus == dcsConnected) {
        const std::optional<std::uint64_t> Until = Pending.WaitUntil(Request, Answer, Now());
        if (!Until)
            break;
        KVRCANBlock R;
        // Runs out at the time, or at once when the link goes (the loop then ends on the status).
        if (!ReadBlockUntil(static_cast<std::int64_t>(*Until), R))
            continue;
        if (Answer.Matches(R)) {
            if (InfoFormatter->Passes(TraceLevelFiltered))
                TraceBlock("KVRCC late answer to an earlier request skipped: ", R);
            continue;
        }
        ProcessBlock(R);
    }
    Pending.GiveUpEarlier(Request, Answer);
}

bool TKVRCommunicationClient::SendUDPVariant(const std::vector<std::uint8_t>& V, bool NewerGeneration)
{
    Pause(static_cast<std::int64_t>(LastSendTime + TicksSend) - static_cast<std::int64_t>(Now()));
    std::int32_t Result = -1;
    const HResult Hr = NewerGeneration ? Server->SendUDPBlockV6(ClientHandle, V, Result)
                                       : Server->SendUDPBlock(ClientHandle, V, Result);
    const bool Ok = Succeeded(Hr, Result);
    if (!Ok)
        Pause(TicksSendFailed);
    LastSendTime = Now();
    return Ok;
}

bool TKVRCommunicationClient::SendUDPBlock(TUDPMsg& Msg)
{
    if (!ServerAtHand())
        return false;
    std::vector<std::uint8_t> V;
    return UDPMsgToVariant(Msg, V) && SendUDPVariant(V, false);
}

bool TKVRCommunicationClient::SendUDPBlockV6(TUDPMsgV6* Msg)
{
    if (!Msg) {
        AssertionFailed(__FILE__, "TKVRCommunicationClient::SendUDPBlockV6", __LINE__, "UDP");
        return false; // a debugger let the program go on
    }
    if (!ServerAtHand())
        return false;
    std::vector<std::uint8_t> V;
    return Msg->ToVariant(V) && SendUDPVariant(V, true);
}

bool TKVRCommunicationClient::ServerRead(TReadMethod Method, std::int32_t H, std::vector<std::uint8_t>& V)
{
    std::int32_t Result = -1;
    const HResult Hr = (*Server.*Method)(H, V, Result);
    switch (EndOfCall(Hr)) {
    case CallEnd::ServerFailed: SetStatus(dcsServerNotResponding); break;
    case CallEnd::Answered: ServerAnswers(); break;
    case CallEnd::NotMade: break;
    }
    return Succeeded(Hr, Result);
}

TReadTurn TKVRCommunicationClient::ReadCollection(TReadMethod Method, const std::function<bool(std::vector<std::uint8_t>&)>& Decode)
{
    std::vector<std::uint8_t> V;
    if (const TCallTurn Gate = CallTurn(); Gate != TCallTurn::Go)
        return TurnOf(Gate);
    std::int32_t Result = -1;
    // The collection is the server's, not a handle's.
    const HResult Hr = (*Server.*Method)(0, V, Result);
    if (const TReadTurn Turn = TurnOf(Hr); Turn != TReadTurn::Made) {
        if (EndOfCall(Hr) == CallEnd::ServerFailed)
            SetStatus(dcsServerNotResponding);
        return Turn;
    }
    ServerAnswers();
    return Result == kvr::commserver::ResultOk && Decode(V) ? TReadTurn::Made : TReadTurn::Failed;
}

bool TKVRCommunicationClient::ReadUDPBlock(TUDPMsg& Msg)
{
    if (!ServerAtHand())
        return false;
    std::vector<std::uint8_t> V;
    return ServerRead(&ICommServer::ReadUDPBlock, ClientHandle, V) && VariantToUDPMsg(V, Msg);
}

bool TKVRCommunicationClient::ReadUDPBlockV6(TUDPMsgV6* Msg)
{
    if (!Msg) {
        AssertionFailed(__FILE__, "TKVRCommunicationClient::ReadUDPBlockV6", __LINE__, "UDP");
        return false; // a debugger let the program go on
    }
    if (!ServerAtHand())
        return false;
    std::vector<std::uint8_t> V;
    return ServerRead(&ICommServer::ReadUDPBlockV6, ClientHandle, V) && Msg->FromVariant(V);
}

TReadTurn TKVRCommunicationClient::ReadStatusRecords(TUDPMsgVector& Msgs)
{
    Msgs.clear();
    return ReadCollection(&ICommServer::ReadUDPBroadCasts, [&Msgs](std::vector<std::uint8_t>& V) {
        if (VariantToUDPMsgs(V, Msgs))
            return true;
        Msgs.clear();
        return false;
    });
}

TReadTurn TKVRCommunicationClient::ReadStatusRecordsV6(TUDPMsgsV6& Msgs)
{
    Msgs.Clear();
    return ReadCollection(&ICommServer::ReadUDPBroadCastsV6, [&Msgs](std::vector<std::uint8_t>& V) {
        if (Msgs.FromVariant(V))
            return true;
        Msgs.Clear();
        return false;
    });
}

TDeviceRead<int> TKVRCommunicationClient::GetDA(unsigned PID, unsigned DID, short N, TDeviceAddr& DA)
{
    TKVRFI fi("TKVRCommunicationClient::GetDA");
    if (FStatus == dcsServerInitFailed)
        return TDeviceRead<int>::Failed();
    TUDPMsgVector Msgs;
    if (const TReadTurn Turn = ReadStatusRecords(Msgs); Turn != TReadTurn::Made)
        return TDeviceRead<int>::NotMade(Turn);
    int Count = 0;
    for (const TUDPMsg& M : Msgs) {
        if (RecordValue(M, 20) != PID || RecordValue(M, 16) != DID)
            continue;
        ++Count;
        if (Count == N) {
            DA.IP = M.Address;
            DA.MAC = RecordValue(M, 12) & 0xFFFFFF;
            DA.PID = PID;
            DA.DID = DID;
            DA.CK = dckBroadcast;
            break;
        }
    }
    return TDeviceRead<int>::Made(Count);
}

namespace {
void FillFromDevice(TDeviceAddr& DA, const TUDPMsgV6& Msg, const TBCDevice& Dev)
{
    DA.IP = Msg.FromIP;
    DA.MAC = Dev.MAC & 0xFFFFFF;
    DA.PID = Dev.PID;
    DA.DID = Dev.DID;
    DA.CK = dckBroadcast;
    DA.FirmwareVersion = Dev.FirmwareVersion;
    DA.Name = std::string(Dev.DeviceName.c_str());
}
} // namespace

TDeviceRead<bool> TKVRCommunicationClient::GetDAV6(unsigned PID, unsigned char DID, TDeviceAddr& DA)
{
    TKVRFI fi("TKVRCommunicationClient::GetDAV6");
    if (FStatus == dcsServerInitFailed)
        return TDeviceRead<bool>::Failed();
    TUDPMsgsV6 Msgs;
    if (const TReadTurn Turn = ReadStatusRecordsV6(Msgs); Turn != TReadTurn::Made)
        return TDeviceRead<bool>::NotMade(Turn);
    for (int i = 0; i < Msgs.Size(); ++i) {
        TUDPMsgV6* Msg = Msgs.Element(i);
        TBCDevice* Dev = Msg ? Msg->GetDevice() : nullptr;
        if (!Dev || Dev->PID != PID || Dev->DID != DID)
            continue;
        FillFromDevice(DA, *Msg, *Dev);
        return TDeviceRead<bool>::Made(true);
    }
    return TDeviceRead<bool>::Made(false);
}

TDeviceRead<bool> TKVRCommunicationClient::GetDAbyMAC(unsigned MAC, TDeviceAddr& DA)
{
    TKVRFI fi("TKVRCommunicationClient::GetDAbyMAC");
    if (FStatus == dcsServerInitFailed)
        return TDeviceRead<bool>::Failed();
    TUDPMsgVector Msgs;
    const TReadTurn Older = ReadStatusRecords(Msgs);
    for (const TUDPMsg& M : Msgs) {
        if ((RecordValue(M, 12) & 0xFFFFFF) != MAC)
            continue;
        DA.IP = M.Address;
        DA.MAC = MAC;
        DA.PID = RecordValue(M, 20);
        DA.DID = RecordValue(M, 16);
        DA.CK = dckBroadcast;
        return TDeviceRead<bool>::Made(true);
    }
    TUDPMsgsV6 MsgsV6;
    const TReadTurn Newer = ReadStatusRecordsV6(MsgsV6);
    for (int i = 0; i < MsgsV6.Size(); ++i) {
        TUDPMsgV6* Msg = MsgsV6.Element(i);
        TBCDevice* Dev = Msg ? Msg->GetDevice() : nullptr;
        if (!Dev || (Dev->MAC & 0xFFFFFF) != MAC)
            continue;
        FillFromDevice(DA, *Msg, *Dev);
        return TDeviceRead<bool>::Made(true);
    }
    // Not found: that is news of the devices only when both collections were read.
    if (Older == TReadTurn::Made && Newer == TReadTurn::Made)
        return TDeviceRead<bool>::Made(false);
    return TDeviceRead<bool>::NotMade(Older == TReadTurn::Waited || Newer == TReadTurn::Waited ? TReadTurn::Waited
                                                                                               : TReadTurn::Failed);
}
