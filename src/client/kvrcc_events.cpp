// The receive poll and the events: dispatch of received blocks, the name assemblers, the error
// events and the progress counter.

#include <algorithm>

#include "client/commanddispatch.h"
#include "client/eventpump.h"
#include "client/kvrcommunicationclient.h"
#include "diagnostics/busywait.h"
#include "diagnostics/kvrinfoformat.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/wireids.h"

using namespace Kvrdata_ns;
using kvr::client::ClientModuleState;
using kvr::commserver::QueueBlocks;
using kvr::commserver::QueueUdp;
using kvr::commserver::QueueUdpV6;
using kvr::client::TClientModuleState;
using kvr::client::TFlagScope;

namespace {
constexpr unsigned TraceLevelPoll = 0x8005;
} // namespace

void TKVRCommunicationClient::OnTimer(QObject* /*Sender*/)
{
    // The poll is the program's own periodic work: it gives way to a command that waits its turn.
    const kvr::diag::TBackgroundWork Periodic;
    // A call of this client that waits for its answer lets the poll through: it waits its turn.
    if (!UseInternalTimer || (Server && Server->CallWaiting()) || kvr::client::CommandsWaiting())
        return;
    // A setting made while a call waited is sent as soon as the server takes a call: it is a call
    // refused meanwhile, which goes before the poll's reads.
    if (FSettings.Owed())
        ServerAtHand();
    // A window's read that was refused while a call waited goes first; the poll takes a later tick.
    if (TurnOwed())
        return;
    const TFlagScope Polling(FPolling, true);
    // A tick inside the wait of another client's call for its answer (another window's, whose
    // wait let this timer through) takes one block or datagram: that call's answer waits under a
    // burst until the burst ends, and on a late server, with datagrams coming faster than it
    // answers, the burst would not end.
    const bool Nested = kvr::client::AnswerAwaited();
    bool Took = false;
    const auto MayRead = [&] { return !TurnOwed() && !(Nested && Took); };
    FollowServer();
    WatchServerQueues();
    const bool Tracing = InfoFormatter->Passes(TraceLevelPoll);
    if (FStatus == dcsConnected || FStatus == dcsTryingReconnect) {
        KVRCANBlock R;
        bool Got = QueueMayHold(QueueBlocks) && MayRead() && ReadBlock(R);
        if (Tracing)
            InfoFormatter->Trace(TraceLevelPoll, "CC->OnTimer:: initial ReadBlock returns %s", Got ? "true" : "false");
        while (Got) {
            Took = true;
            if (Tracing)
                InfoFormatter->Trace(TraceLevelPoll, "CC->OnTimer:: Readblock was true, handle Block via ProcessBlock");
            ProcessBlock(R);
            // A burst ends where a window's read was refused during one of its waits.
            Got = QueueMayHold(QueueBlocks) && MayRead() && ReadBlock(R);
        }
        if (LastBlockTime > 0 && LastBlockTime + TicksNoCANReceived <= Now()) {
            DoNoCANBlockReceived();
            LastBlockTime = 0;
        }
        Timer->SetEnabled(true);
    }

    TUDPMsg M;
    while (PeriodicReadBroadcasts && DeviceGeneration == dgKX7300 && QueueMayHold(QueueUdp) && MayRead() && ReadUDPBlock(M)) {
        Took = true;
        if (IsErrorReport(M)) {
            if (FStatus == dcsConnected && M.Address == FHostIP)
                continue;
            DoErrorMsgReceived(GetEmbeddedCANBlock(M), dctUDP, M.Address);
        } else if (OnBroadcastReceived) {
            OnBroadcastReceived(this, M);
        }
    }

    if (PeriodicReadBroadcasts && DeviceGeneration == dgKX7500) {
        TUDPMsgV6 V;
        while (PeriodicReadBroadcasts && DeviceGeneration == dgKX7500 && QueueMayHold(QueueUdpV6) && MayRead() &&
               ReadUDPBlockV6(&V)) {
            Took = true;
            if (static_cast<std::uint32_t>(V.GetMsgType()) == kvr::wire::ErrorReportType) {
                if (FStatus == dcsConnected && V.FromIP == FHostIP)
                    continue;
                if (KVRCANBlock* CB = V.GetCANBlock())
                    DoErrorMsgReceivedV6(*CB, dctUDP, V.FromIP);
            } else {
                if (Tracing)
                    InfoFormatter->Trace(TraceLevelPoll, "CC->OnTimer:: try to handle Block directly via DM->DispatchV6");
                if (OnUDPV6Received)
                    OnUDPV6Received(this, V);
            }
        }
    }
    RestWhileNothingQueued();
}

void TKVRCommunicationClient::WatchServerQueues()
{
    // Once per server object: a new one (a restart, another machine) is asked again.
    const bool Asked = !FWatched.owner_before(Server) && !Server.owner_before(FWatched) && !FWatched.expired();
    if (!Server || Asked)
        return;
    FWatched = Server;
    FWatching = Server->WatchQueues([this] { Timer->Wake(); });
}

bool TKVRCommunicationClient::QueueMayHold(std::uint32_t Kind)
{
    if (Kind == QueueBlocks && ReadAhead && ReadAhead->HoldsBlock())
        return true;
    return !Server || Server->QueueMayHold(ClientHandle, Kind);
}

void TKVRCommunicationClient::RestWhileNothingQueued()
{
    // Without a server that tells what is queued, every tick reads; what the server is owed
    // keeps the ticks coming too.
    if (!FWatching || !Server || FWatched.expired() || FSettings.Owed())
        return;
    const bool Connected = FStatus == dcsConnected || FStatus == dcsTryingReconnect;
    if (Connected && QueueMayHold(QueueBlocks))
        return;
    if (PeriodicReadBroadcasts && QueueMayHold(DeviceGeneration == dgKX7300 ? QueueUdp : QueueUdpV6))
        return;
    // The server wakes the poll when something comes; the silence after the last block is due
    // at its time; and a tick now and then sees settings changed meanwhile (the broadcasts of
    // another generation, say).
    unsigned WakeAfter = LongestRestMs;
    if (Connected && LastBlockTime > 0) {
        const std::uint64_t Due = LastBlockTime + TicksNoCANReceived;
        const std::uint64_t T = Now();
        WakeAfter = static_cast<unsigned>(std::min<std::uint64_t>(Due > T ? Due - T : 0, WakeAfter));
    }
    Timer->Rest(WakeAfter);
}

void TKVRCommunicationClient::ProcessBlock(const KVRCANBlock& CB)
{
    TKVRFI fi("TKVRCommunicationClient::ProcessBlock");
    LastBlockTime = Now();
    bool Taken = false;
    switch (CB.ID & kvr::wire::ClassMask) {
    case kvr::wire::RouteMessageClass:
        if (OnRouteMsgReceived) {
            OnRouteMsgReceived(this, CB);
            Taken = true;
        }
        break;
    case kvr::wire::FaderNameClass:
        Taken = ProcessFaderChName(CB);
        break;
    case kvr::wire::ChSetupNameClass:
        Taken = ProcessChSetupName(CB);
        break;
    case kvr::wire::MxSetupNameClass:
        Taken = ProcessMxSetupName(CB);
        break;
    default:
        break;
    }
    if (!Taken)
        DoCANBlockReceived(CB);
}

void TKVRCommunicationClient::DoCANBlockReceived(const KVRCANBlock& CB)
{
    TKVRFI fi("TKVRCommunicationClient::DoCANBlockReceived");
    if (OnCANBlockReceived)
        OnCANBlockReceived(this, CB);
}

void TKVRCommunicationClient::DoNoCANBlockReceived()
{
    if (OnNoCANBlockReceived)
        OnNoCANBlockReceived(this);
}

void TKVRCommunicationClient::DoStatusChanged()
{
    if (OnStatusChanged)
        OnStatusChanged(this);
}

void TKVRCommunicationClient::RaiseErrorMsg(const TErrorMsgEvent& Event, const KVRCANBlock& CB, TConnectionType Type,
                                            unsigned UDP_IP)
{
    if (!Event)
        return;
    if (Type == dctUnknown)
        Type = GetConnectionType();
    TMessageSource MS;
    MS.ConnectionType = Type;
    switch (Type) {
    case dctCOM:
        MS.Name = "COM" + std::to_string(COMPort);
        break;
    case dctTCP:
        MS.Name = GetNameFromIP(FHostIP);
        break;
    case dctUDP:
        MS.Name = GetNameFromIP(UDP_IP);
        break;
    default:
        break;
    }
    Event(this, CB, MS, UDP_IP);
}

void TKVRCommunicationClient::DoErrorMsgReceived(const KVRCANBlock& CB, TConnectionType Type, unsigned UDP_IP)
{
    RaiseErrorMsg(OnErrorMsgReceived, CB, Type, UDP_IP);
}

void TKVRCommunicationClient::DoErrorMsgReceivedV6(const KVRCANBlock& CB, TConnectionType Type, unsigned UDP_IP)
{
    RaiseErrorMsg(OnErrorMsgReceivedV6, CB, Type, UDP_IP);
}

bool TKVRCommunicationClient::ProcessSetupName(const KVRCANBlock& CB, TClientModuleState::TSetupNameAssembler& A,
                                               const TNameEvent& Event)
{
    if (!Event)
        return false;
    const std::uint8_t Part = CB.Data[1];
    if (Part == 0) {
        A.Number = CB.Data[0];
        A.Text.clear();
    } else {
        // Device data decide the part: a bad one is dropped, not asserted.
        if (Part != 1) {
            InfoFormatter->Trace(0x4001, "TKVRCommunicationClient: setup name block %08X with part %u dropped", CB.ID,
                                 Part);
            return true;
        }
        // A part 1 belongs to the name that a part 0 started; a repeated one would append to
        // a finished name.
        if (CB.Data[0] != A.Number || A.LastPart != 0)
            return true;
    }
    A.LastPart = Part;
    A.Text.append(reinterpret_cast<const char*>(CB.Data.data() + 2), 6);
    if (A.LastPart == 1)
        Event(this, A.Number, kvr::client::TrimText(A.Text));
    return true;
}

bool TKVRCommunicationClient::ProcessChSetupName(const KVRCANBlock& CB)
{
    return ProcessSetupName(CB, ClientModuleState().ChSetupName, OnChSetupNameReceived);
}

bool TKVRCommunicationClient::ProcessMxSetupName(const KVRCANBlock& CB)
{
    return ProcessSetupName(CB, ClientModuleState().MxSetupName, OnMxSetupNameReceived);
}

bool TKVRCommunicationClient::ProcessFaderChName(const KVRCANBlock& CB)
{
    if (!OnFaderChNameReceived)
        return false;
    if (CB.Len < 8)
        return true;
    auto& A = ClientModuleState().FaderChName;
    const std::uint16_t Channel = kvr::readBE16(CB.Data, 0);
    const std::uint8_t Part = CB.Data[2];
    if (Part == 0) {
        A.Channel = Channel;
        A.Text.clear();
    } else if (Part != A.LastPart + 1 || Channel != A.Channel) {
        return true;
    }
    A.LastPart = Part;
    A.Text.append(reinterpret_cast<const char*>(CB.Data.data() + 4), 4);
    if (A.LastPart == 3)
        OnFaderChNameReceived(this, A.Channel, kvr::client::TrimText(A.Text));
    return true;
}

void TKVRCommunicationClient::SetProgress(int Bytes, int BytesTotal)
{
    auto& M = ClientModuleState();
    if (Bytes < M.LastProgressBytes)
        BytesSum += static_cast<unsigned>(Bytes);
    else
        BytesSum += static_cast<unsigned>(Bytes - M.LastProgressBytes);
    M.LastProgressBytes = Bytes;
    if (BytesTotal == 0)
        BytesTotal = 1;
    // 64 bits: bytes x 100 leaves 32 bits above about 21 MB.
    const auto Percent = static_cast<std::int64_t>(Bytes) * 100 / BytesTotal;
    if (Percent != LastPercent) {
        LastPercent = static_cast<std::uint8_t>(Percent);
        DoProgress(Bytes, static_cast<int>(BytesSum), BytesTotal);
    }
}

void TKVRCommunicationClient::DoProgress(int Bytes, int BytesSum, int BytesTotal)
{
    if (OnProgress)
        OnProgress(this, Bytes, BytesSum, BytesTotal);
}
