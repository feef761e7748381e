// Installation and update of the communication server that the program carries: run by the
// constructor, and again by the first call that finds the server gone or, after a start that
// failed, by the first call or poll after a pause. Every failing path ends at dcsServerInitFailed
// with one message to the user, which names the true cause where the host knows it, and which the
// program's other clients do not show again until one has a server; the cause is kept meanwhile
// for the commands that need the server.

#include <algorithm>
#include <cstdio>
#include <exception>

#include "client/clientmessages.h"
#include "client/commanddispatch.h"
#include "client/kvrcommunicationclient.h"
#include "commserver/icommserver.h"
#include "diagnostics/busywait.h"
#include "diagnostics/kvrinfoformat.h"

using kvr::commserver::HResult;
using namespace kvr::client;

namespace {
std::string Hex8(std::int32_t Value)
{
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, "%08X", static_cast<unsigned>(Value));
    return Buffer;
}

std::string WithPath(const char* Format, const std::string& Path)
{
    std::string Line = Format;
    const auto Pos = Line.find("%s");
    if (Pos != std::string::npos)
        Line.replace(Pos, 2, Path);
    return Line;
}

// Installing or updating failed in a way the next folder may cure.
struct EServerAttemptFailed : std::exception {
    const char* what() const noexcept override { return "server file could not be written"; }
};

using TServerFailure = kvr::client::TClientModuleState::TServerFailure;

TServerFailure Failure(unsigned Code)
{
    TServerFailure F;
    F.Code = Code;
    return F;
}

TServerFailure Failure(unsigned Code, const std::string& Text)
{
    TServerFailure F = Failure(Code);
    F.Text = Text;
    F.Argument = TServerFailure::TextArgument;
    return F;
}

TServerFailure Failure(unsigned Code, int Number)
{
    TServerFailure F = Failure(Code);
    F.Number = Number;
    F.Argument = TServerFailure::NumberArgument;
    return F;
}

// A wait of the host for a server to start or to end: the program's other clients meanwhile
// take the server after it, not beside it.
struct TServerWait {
    TServerWait() { ++kvr::client::ClientModuleState().ServerWaits; }
    ~TServerWait() { --kvr::client::ClientModuleState().ServerWaits; }
    TServerWait(const TServerWait&) = delete;
    TServerWait& operator=(const TServerWait&) = delete;
};
} // namespace

int TServerFailure::Show() const
{
    switch (Argument) {
    case TextArgument: return InfoFormatter->ShowMessage(Code, "", Text.c_str());
    case NumberArgument: return InfoFormatter->ShowMessage(Code, "", Number);
    case NoArgument: break;
    }
    return InfoFormatter->ShowMessage(Code, "");
}

void TKVRCommunicationClient::DebugLine(const std::string& Line)
{
    Services.Host->DebugOutput(Line);
}

void TKVRCommunicationClient::TellServerStart(const TServerFailure& Message)
{
    // Why no server can be had is told once, by whichever client of the program finds it first,
    // until one has a server again: the program's other windows meet the same cause. Set before
    // the box, whose wait lets the other clients' polls through; kept for the commands that need
    // the server meanwhile.
    auto& M = kvr::client::ClientModuleState();
    if (Message.Code != msgServerUpdated) {
        M.ServerFailure = Message;
        if (M.ServerFailureTold)
            return;
        M.ServerFailureTold = true;
    }
    TFlagScope Showing(M.PopupShowing, true);
    Message.Show();
}

HResult TKVRCommunicationClient::HostCreateLocal()
{
    const TServerWait Waiting;
    return Services.Host->CreateLocal(Server);
}

HResult TKVRCommunicationClient::CreateServerObject()
{
    Server.reset();
    const HResult Hr = HostCreateLocal();
    if (Hr != 0)
        Server.reset();
    else if (!Server)
        return HrServerExecFailure;
    return Hr;
}

bool TKVRCommunicationClient::CheckCOMAccess(long Result)
{
    if (static_cast<HResult>(Result) != HrAccessDenied)
        return true;
    DebugLine("KVRCC: (2) COM access denied");
    SetStatus(dcsServerInitFailed);
    // A host that knows what refused (the folders of the server's socket) says so instead.
    if (const std::string Cause = Services.Host->FailureCause(); !Cause.empty())
        TellServerStart(Failure(msgStartRefused, Cause));
    else
        TellServerStart(Failure(msgAccessDenied));
    return false;
}

// One write-and-register attempt; throws when the file cannot be written, with the host's cause
// added to Causes.
bool TKVRCommunicationClient::ServerAttempt(const std::string& Path, const char* LineFormat, std::vector<std::string>& Causes)
{
    DebugLine(WithPath(LineFormat, Path));
    const TServerWait Waiting;
    if (!Services.Host->WriteServerImage(Path)) {
        Causes.push_back(Services.Host->FailureCause());
        throw EServerAttemptFailed();
    }
    // The host waits for the registration itself, not a fixed second.
    Services.Host->RunRegistration(Path);
    return true;
}

bool TKVRCommunicationClient::InstallServer() { return InstallServerAfter({}); }

// Causes: what the host knows of a start that failed before; told with the folders' causes.
bool TKVRCommunicationClient::InstallServerAfter(std::vector<std::string> Causes)
{
    const std::string First = Services.Host->InstallFolder() + ServerFileName;
    try {
        ServerAttempt(First, "KVRCC: (3) Trying to install RUREZ to %s", Causes);
    } catch (const EServerAttemptFailed&) {
        const std::string Second = Services.Host->TempFolder() + ServerFileName;
        try {
            ServerAttempt(Second, "KVRCC: (4) Trying to install RUREZ to %s", Causes);
        } catch (const EServerAttemptFailed&) {
            // The causes, when the host knows them, in place of a possible one.
            if (const std::string Text = CauseLines(Causes); !Text.empty())
                TellServerStart(Failure(msgInstallRefused, Text));
            else
                TellServerStart(Failure(msgCannotCreateFile));
            SetStatus(dcsServerInitFailed);
            return false;
        }
    }
    DebugLine("KVRCC: (5) InstallServer ok");
    return true;
}

bool TKVRCommunicationClient::UpdateServer()
{
    // The old server was asked to end and its socket has closed (ServerRunning).
    Server.reset();
    // The registered command line cut back to the folder of the server file.
    std::string Path = Services.Host->RegisteredCommandLine();
    const auto Pos = Path.find(ServerFileName);
    if (Pos != std::string::npos)
        Path.erase(Pos);
    Path += ServerFileName;

    const std::string Attempts[] = {Path, Services.Host->InstallFolder() + ServerFileName,
                                    Services.Host->TempFolder() + ServerFileName};
    const char* Lines[] = {"KVRCC: (10) Trying to update RUREZ at %s", "KVRCC: (11) Trying to update RUREZ to %s",
                           "KVRCC: (12) Trying to update RUREZ to %s"};
    std::vector<std::string> Causes;
    for (int i = 0; i < 3; ++i) {
        try {
            ServerAttempt(Attempts[i], Lines[i], Causes);
            DebugLine("KVRCC: (13) UpdateServer ok");
            return true;
        } catch (const EServerAttemptFailed&) {
        }
    }
    // Each folder's cause, when the host knows them, in place of the last folder's possible one.
    if (const std::string Text = CauseLines(Causes); !Text.empty())
        TellServerStart(Failure(msgInstallRefused, Text));
    else
        TellServerStart(Failure(msgNoWriteAccess, Attempts[2]));
    SetStatus(dcsServerInitFailed);
    return false;
}

bool TKVRCommunicationClient::ServerRunning()
{
    const TServerWait Waiting;
    return Services.Host->ServerRunning();
}

bool TKVRCommunicationClient::ServerLost() const
{
    // A start that failed left no server object (a remote server that could not be reached left
    // the local one, which is not lost).
    if (Services.Designing || !FServerMachine.empty())
        return false;
    if (FStatus == dcsServerInitFailed)
        return !Server;
    return !Server || Server->LastCallEnd() == kvr::commserver::HrServerUnavailable;
}

TKVRCommunicationClient::TCallTurn TKVRCommunicationClient::CallTurn()
{
    // A call of this client waits for its answer and lets events through: what comes meanwhile
    // waits its turn, with no second call on the connection and no status from a call not made.
    // Never the poll's own call: the poll takes no tick while a call waits.
    if (Server && Server->CallWaiting()) {
        FTurnOwedUntil = Now() + TurnOwedMs;
        return TCallTurn::Waits;
    }
    // The program's own periodic work gives way to a command that waits for the background waits
    // to end: no new one begins before it. Nor does it hold up the answers a command of the
    // person's waits for, in whichever window: with a server that answers late, a call made from
    // that command's wait would keep its answer unread for as long again.
    if (kvr::diag::InBackgroundWork() &&
        (kvr::client::CommandsWaiting() ||
         (kvr::diag::PersonsWaitStands() && Server && Server->LastLatenessMs() > LateAnswerMs)))
        return TCallTurn::Waits;
    if (!FPolling)
        FTurnOwedUntil = 0;
    if (!ServerLost() || FReplacingServer) {
        if (!Server || FStatus == dcsServerInitFailed)
            return TCallTurn::NoServer;
    } else if (!ReplaceLostServer()) {
        return TCallTurn::NoServer;
    }
    // What the server is owed goes before the call that asked for the turn.
    if (FSettings.Owed() && !FSendingOwed && !FReplacingServer)
        SendOwedSettings();
    return TCallTurn::Go;
}

void TKVRCommunicationClient::ServerAnswers()
{
    // A server that did not answer in time answers again: the program goes on with it. Its
    // connection was given up with the call (a late answer would have passed for the next call's),
    // and with it the link the server held for this client: the poll opens the owner's link again.
    if (FStatus != dcsServerNotResponding || !Server)
        return;
    DebugLine("KVRCC: the server answers again");
    if (FOpenedLink && !FLinkToRestore) {
        FLinkToRestore = std::move(FOpenedLink);
        FRestoreUntil = Now() + LinkRestoreMs;
        FNextRestore = 0;
    }
    FOpenedLink.reset();
    ChangeStatus(dcsNotConnected);
}

bool TKVRCommunicationClient::PollAfter(HResult Hr) const
{
    return kvr::commserver::EndOfCall(Hr) != kvr::commserver::CallEnd::ServerFailed || ServerLost();
}

bool TKVRCommunicationClient::OwnerLinkCall(std::optional<TOpenedLink> Wanted)
{
    const bool AtHand = ServerAtHand();
    // Not made because another call waits on the connection: nothing changed, the link the server
    // holds and the answers awaited on it stay.
    if (!AtHand && Server && Server->CallWaiting())
        return false;
    Pending.Clear(); // a new link, or none, carries no answer to what went before
    // After the replacement the call may have made: the owner now wants this link, or none.
    ++FLinkChoices;
    FOpenedLink.reset();
    FLinkToRestore.reset();
    if (!AtHand && ServerLost())
        FLinkToRestore = std::move(Wanted);
    return AtHand;
}

void TKVRCommunicationClient::FollowServer()
{
    // A window that calls the server only now and then, or only through this poll, takes the
    // next server as soon as its own went, not at its next command.
    if (ServerLost() && !ServerAtHand())
        return;
    if (!FLinkToRestore || !Server || FTransferActive || Now() < FNextRestore)
        return;
    TOpenedLink Link = std::move(*FLinkToRestore);
    FLinkToRestore.reset();
    DebugLine("KVRCC: opening the connection again on the next server");
    if (OpenLink(Link))
        return;
    // Not yet known to the new server, or that server went too (the next one gets it then).
    if (ServerLost() || Now() < FRestoreUntil) {
        FLinkToRestore = std::move(Link);
        FNextRestore = Now() + LinkRetryMs;
    }
}

bool TKVRCommunicationClient::OpenLink(TOpenedLink Link)
{
    switch (Link.Kind) {
    case TOpenedLink::lkAddress:
        return OpenConnection(Link.Address);
    case TOpenedLink::lkTCP:
        SetHostname(Link.Host);
        TCPPort = Link.Port;
        return OpenTCPConnection();
    case TOpenedLink::lkSerial:
        COMPort = Link.Port;
        return OpenSerialConnection();
    }
    return false;
}

bool TKVRCommunicationClient::ReplaceLostServer()
{
    // A start that failed is not tried again at once: every tick of the poll would start a server
    // (and write and register one) while the cause stays.
    if (FNextServerTry != 0 && Now() < FNextServerTry)
        return false;
    auto& M = kvr::client::ClientModuleState();
    // Another client of the program waits for a server to start (its wait let this call through):
    // this one takes that server after it.
    if (M.ServerWaits > 0)
        return false;
    TFlagScope Replacing(FReplacingServer, true);
    DebugLine("KVRCC: the server is gone; connecting to the next one");
    // The link went with the server; so did the answers it was to bring. The box that tells to
    // restart the program is not for a server that can be had again.
    const bool HadServer = Server != nullptr;
    Server.reset();
    ReadAhead.reset();
    Pending.Clear();
    // The owner's link is opened again on the next server. A close the owner makes in answer to
    // the status below is no choice of its own: the link went already.
    std::optional<TOpenedLink> Restore = FLinkToRestore ? FLinkToRestore : FOpenedLink;
    FOpenedLink.reset();
    if (HadServer && OnServerLost)
        OnServerLost(this);
    // A client that never had a server stays at its init failure while it tries (the windows
    // show no change of it); one that lost its server is not connected meanwhile.
    const bool NeverHad = FStatus == dcsServerInitFailed;
    if (NeverHad)
        FStatus = dcsNotConnected; // as on first use; the change is told below when it holds
    else
        ChangeStatus(dcsNotConnected);
    const unsigned Choices = FLinkChoices;
    // What stopped a start before may be gone now (another program held the UDP port, say).
    ConnectServer();
    // An open or a close while a box of the start was up is the owner's choice.
    if (FLinkChoices != Choices)
        Restore.reset();
    FLinkToRestore = std::move(Restore);
    if (FStatus == dcsServerInitFailed || !Server) {
        // No server for now; it has said why (once: TellServerStart). The next call or tick of
        // the poll after a while tries again.
        Server.reset();
        ChangeStatus(NeverHad ? dcsServerInitFailed : dcsServerNotResponding);
        return false;
    }
    if (NeverHad) {
        Timer->Wake();
        DoStatusChanged();
    }
    // The poll opens the owner's link again, between the owner's own calls.
    FRestoreUntil = Now() + LinkRestoreMs;
    FNextRestore = 0;
    if (FLinkToRestore)
        Timer->Wake();
    // The new server knows nothing of this client: it is owed the filter, the logging and the
    // known devices (sent before the call that found it, CallTurn).
    FSettings.FilterOwed = FSettings.FilterOwed || FFilter != 0 || FFilterMask != 0;
    FSettings.LoggingOwed = FSettings.LoggingOwed || FSettings.LogTypes != 0;
    for (const std::vector<std::uint8_t>& Address : FSettings.KnownDevices)
        if (std::none_of(FSettings.AddressesOwed.begin(), FSettings.AddressesOwed.end(),
                         [&Address](const auto& Owed) { return Owed.first == Address; }))
            FSettings.AddressesOwed.emplace_back(Address, true);
    return true;
}

bool TKVRCommunicationClient::ServerAnswered() const
{
    return FStatus != dcsServerInitFailed && Server && Server->LastCallEnd() == kvr::commserver::HrOk;
}

bool TKVRCommunicationClient::TellServerFailure()
{
    if (ServerAnswered())
        return false;
    TellWhyNoServer();
    return true;
}

void TKVRCommunicationClient::TellWhyNoServer()
{
    auto& M = kvr::client::ClientModuleState();
    // A server found gone is tried again first, as the next call would (its pause allowing): what
    // keeps the next one away is the cause to tell.
    // A retry that found the cause has just said it in its box: not said twice.
    const bool ToldBefore = M.ServerFailureTold;
    if (ServerLost() && !FReplacingServer)
        ServerAtHand();
    if (!ToldBefore && M.ServerFailureTold)
        return;
    // Without a server the cause found when it could not be had is the one that holds, also while
    // the program tries again; else, that a server is being started. One that is there and does
    // not answer is told so.
    const bool Had = Server && FStatus != dcsServerInitFailed;
    if (M.ServerFailure.Code == 0 && M.ServerWaits > 0) {
        TellServerStarting();
        return;
    }
    if (M.ServerFailure.Code == 0 || Had) {
        ShowServerNotResponding();
        return;
    }
    if (M.PopupShowing)
        return;
    TFlagScope Showing(M.PopupShowing, true);
    M.ServerFailure.Show();
}

bool TKVRCommunicationClient::TellServerStarting()
{
    auto& M = kvr::client::ClientModuleState();
    if (M.ServerWaits == 0)
        return false;
    if (!M.PopupShowing) {
        TFlagScope Showing(M.PopupShowing, true);
        InfoFormatter->ShowMessage(kvr::client::msgServerStarting, "");
    }
    return true;
}

void TKVRCommunicationClient::TellFailure(std::uint32_t DeviceMessage)
{
    if (!TellServerFailure())
        InfoFormatter->ShowMessage(DeviceMessage, "");
}

void TKVRCommunicationClient::ConnectServer()
{
    // Reaching the server is a brief step, whichever step made the client (the window's start, a
    // window that opens): a command given during its waits runs once they are over, and is not
    // refused as if a long operation of the person's ran.
    const kvr::diag::TBriefStep brief;
    ConnectServerSteps();
    if (FStatus != dcsServerInitFailed && Server) {
        // A server is had: a cause found later is told again.
        kvr::client::ClientModuleState().ServerFailureTold = false;
        kvr::client::ClientModuleState().ServerFailure = {};
        FNextServerTry = 0;
    } else {
        // Not tried again at once: every tick of the poll would start a server (and write and
        // register one) while the cause stays.
        FNextServerTry = Now() + ServerRetryMs;
    }
}

void TKVRCommunicationClient::ConnectServerSteps()
{
    FServerMachine = GetLocalComputerName();

    HResult Hr = 0;
    std::int32_t Version = 0;
    HResult VersionHr = 0;
    try {
        Hr = CreateServerObject();
        if (Hr == 0) {
            DebugLine("KVRCC: (8) Trying to get RUREZ version");
            VersionHr = Server->GetVersion(Version);
            // A server that went between the connect and the question (one that was ending as it
            // was reached, its successor not yet there) is no older one: the server object is
            // made again, and a failure to make it is the failure of a first creation (the server
            // program may have gone with it: it is installed, not updated).
            if (VersionHr == kvr::commserver::HrServerUnavailable) {
                Hr = CreateServerObject();
                if (Hr == 0)
                    VersionHr = Server->GetVersion(Version);
            }
        }
        if (Hr != 0) {
            DebugLine("KVRCC: (1) CoRUREZIntfV4::Create() failed");
            SetStatus(dcsServerInitFailed);
            bool Stop = !CheckCOMAccess(Hr);
            if (!Stop) {
                Server.reset();
                // What became of the registered server is told with what keeps the program's own
                // copy from its place.
                Stop = !InstallServerAfter({Services.Host->FailureCause()});
            }
            if (!Stop) {
                const HResult Hr2 = CreateServerObject();
                if (Hr2 == 0) {
                    SetStatus(dcsNotConnected);
                    return;
                }
                if (CheckCOMAccess(Hr2)) {
                    DebugLine("KVRCC: (6) CoRUREZIntfV4::Create() failed after InstallServer");
                    Server.reset();
                    SetStatus(dcsServerInitFailed);
                    // A server that cannot have its UDP port is no matter of rights: say what holds
                    // it; one that ended or hung otherwise is named with what became of it.
                    if (const int Port = Services.Host->UdpPortInUse(); Port != 0)
                        TellServerStart(Failure(msgUdpPortInUse, Port));
                    else if (const std::string Cause = Services.Host->FailureCause(); !Cause.empty())
                        TellServerStart(Failure(msgStartRefused, Cause));
                    else
                        TellServerStart(Failure(msgInstallFailed));
                    SetStatus(dcsServerInitFailed);
                    return;
                }
                Stop = true;
            }
            DebugLine("KVRCC: (7) Error during init");
            SetStatus(dcsServerInitFailed);
            return;
        }
    } catch (...) {
        DebugLine("KVRCC: (7) Error during init");
        SetStatus(dcsServerInitFailed);
        return;
    }

    // A server that is there and does not answer in time (a machine too busy to let it run) is
    // no older one: ended and replaced for it, the program would lose the server it has. It is
    // asked again at the next try; a command meanwhile says that the server is not responding.
    if (VersionHr == kvr::commserver::HrServerTimeout) {
        DebugLine("KVRCC: (9) RUREZ did not answer in time");
        Server.reset();
        SetStatus(dcsServerInitFailed);
        return;
    }
    if (VersionHr != 0)
        Version = 0; // no answer counts as older
    DebugLine("KVRCC: (9) RUREZ version is 0x" + Hex8(Version) + " required is 0x" + Hex8(kvr::wire::ServerVersion));
    if (Version >= kvr::wire::ServerVersion)
        return;

    Server.reset();
    if (ServerRunning()) {
        DebugLine("KVRCC: Server is running, can't update now.");
        TellServerStart(Failure(msgOldServerRunning));
        SetStatus(dcsServerInitFailed);
        return;
    }
    if (!UpdateServer())
        return;
    const HResult Hr3 = CreateServerObject();
    if (Hr3 != 0) {
        if (CheckCOMAccess(Hr3)) {
            DebugLine("KVRCC: (15) RUREZ update failed");
            TellServerStart(Failure(msgUpdateNoInterface));
            SetStatus(dcsServerInitFailed);
        }
        return;
    }
    if (Server->GetVersion(Version) != 0)
        Version = 0;
    if (Version < kvr::wire::ServerVersion) {
        DebugLine("KVRCC: (14) Update failed: RUREZ version is 0x" + Hex8(Version) + " required version is 0x" +
                  Hex8(kvr::wire::ServerVersion));
        Server.reset();
        TellServerStart(Failure(msgUpdateFailed));
        SetStatus(dcsServerInitFailed);
        return;
    }
    try {
        TUDPMsgV6 Probe;
        ReadUDPBlockV6(&Probe);
        TellServerStart(Failure(msgServerUpdated));
    } catch (...) {
        TellServerStart(Failure(msgServerUpdatedRestart));
        SetStatus(dcsServerInitFailed);
        Services.Host->Terminate();
    }
}
