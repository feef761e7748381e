#pragma once
// TKVRCommunicationClient: the non-visual component through which a window talks to devices.
// Each instance is one client of the communication server, identified by its random
// ClientHandle. It keeps the connection state, paces and retries sends, waits for filtered
// answers, and turns what the server queued into events from its receive poll.
//
// All operations run in the GUI thread. Waits let messages through (Services.ProcessMessages)
// and clear UseInternalTimer meanwhile, so the instance's own poll takes no answer away.

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/clientservices.h"
#include "client/deviceread.h"
#include "client/highrestimer.h"
#include "client/pendinganswers.h"
#include "kvrdata/deviceaddr.h"
#include "kvrdata/kvrstruct.h"
#include "kvrdata/messagesource.h"
#include "kvrdata/udpmsgv6.h"

using Kvrdata_ns::KVRCANBlock;
using Kvrdata_ns::TConnectionType;
using Kvrdata_ns::TDeviceAddr;
using Kvrdata_ns::TKVRConnectionKind;
using Kvrdata_ns::TMessageSource;
using Kvrdata_ns::TUDPMsg;
using Kvrdata_ns::TUDPMsgV6;

enum TKVRClientStatus : std::uint8_t {
    dcsServerInitFailed = 8,
    dcsNotConnected = 100,
    dcsConnected = 101,
    dcsTryingReconnect = 102,
    dcsServerNotResponding = 104,
};

enum TKVRDeviceGeneration : std::uint8_t { dgKX7300 = 0, dgKX7500 = 1 };

enum TKVRClientOption : std::uint8_t { dcoRemoteServerAllowed = 0 };
// A set of TKVRClientOption, one bit each.
using TKVRClientOptions = std::uint8_t;
inline constexpr TKVRClientOptions OptionSet(TKVRClientOption Option) { return static_cast<TKVRClientOptions>(1u << Option); }

namespace kvr::client {

class FileTransfer;
class ConfigTransfer;

// The match rule of filtered reads: R matches the pattern under the masks. DataMask's most
// significant byte applies to Data[0]; the pattern's Len limits the data compared to
// min(Len, 8) bytes.
bool BlockMatches(const KVRCANBlock& R, const KVRCANBlock& Pattern, unsigned IDMask, std::uint8_t LenMask,
                  std::uint64_t DataMask);

// Sets a flag for the length of a scope and restores its previous value.
struct TFlagScope {
    bool& Flag;
    bool Saved;
    TFlagScope(bool& F, bool Value) : Flag(F), Saved(F) { Flag = Value; }
    ~TFlagScope() { Flag = Saved; }
};

// Blanks and control characters (zero bytes included) removed from both ends.
std::string TrimText(const std::string& Text);
// Trailing blanks and control characters removed.
std::string TrimRightText(const std::string& Text);

// State shared by every client of the program: the server popup's throttle, the three name
// assemblers and the progress counter's last byte count.
struct TClientModuleState {
    std::uint32_t LastPopupTick = 0xFFFFFFFF;
    bool PopupShowing = false;

    struct TSetupNameAssembler {
        std::string Text;
        std::uint8_t Number = 0;
        std::uint8_t LastPart = 0;
    };
    TSetupNameAssembler ChSetupName;
    TSetupNameAssembler MxSetupName;
    struct TFaderNameAssembler {
        std::string Text;
        std::uint16_t Channel = 0;
        std::uint8_t LastPart = 0;
    } FaderChName;

    int LastProgressBytes = 0x40000000;
    std::uint32_t LastNameRefresh = 0;
    // A client could have no server (at its start, or after finding its server gone): the user
    // has been told why, and is not told again, by any client, until one has a server again.
    bool ServerFailureTold = false;
    // Why, as the message that told it, until a client has a server again: every command that
    // needs the server meanwhile says it again.
    struct TServerFailure {
        std::uint32_t Code = 0; // none known
        std::string Text;       // its argument when it takes a text (a cause, a folder)
        int Number = 0;         // or a number (a port)
        enum : std::uint8_t { NoArgument, TextArgument, NumberArgument } Argument = NoArgument;
        int Show() const;
    } ServerFailure;
    // Clients of the program waiting for a server to start or to end (their waits let the
    // windows' events through): the others take the server after them, not beside them.
    int ServerWaits = 0;
};
TClientModuleState& ClientModuleState();

} // namespace kvr::client

class TKVRCommunicationClient : public QObject {
public:
    using TCANBlockEvent = std::function<void(TKVRCommunicationClient* Sender, KVRCANBlock CB)>;
    using TNotifyEvent = std::function<void(QObject* Sender)>;
    using TProgressEvent = std::function<void(TKVRCommunicationClient* Sender, int Bytes, int BytesSum, int BytesTotal)>;
    using TNameEvent = std::function<void(TKVRCommunicationClient* Sender, int ID, const std::string& String)>;
    using TErrorMsgEvent =
        std::function<void(TKVRCommunicationClient* Sender, KVRCANBlock CB, TMessageSource MS, unsigned UDP_IP)>;
    using TBroadcastEvent = std::function<void(TKVRCommunicationClient* Sender, TUDPMsg UDPMsg)>;
    using TUDPV6Event = std::function<void(TKVRCommunicationClient* Sender, TUDPMsgV6& UDPMsg)>;

    explicit TKVRCommunicationClient(QObject* Owner = nullptr,
                                     kvr::client::TClientServices Services = kvr::client::SystemServices());
    ~TKVRCommunicationClient() override;
    TKVRCommunicationClient(const TKVRCommunicationClient&) = delete;
    TKVRCommunicationClient& operator=(const TKVRCommunicationClient&) = delete;

    // Published properties ------------------------------------------------------------------
    int COMPort = 1;
    int UDPPort = 2009;
    int TCPPort = 2008;
    TKVRConnectionKind ConnectionKind = Kvrdata_ns::dckNone;
    unsigned Retries = 5;
    unsigned TicksSend = 10;
    unsigned TicksSendFailed = 200;
    unsigned TicksRead = 300;
    unsigned TicksNoCANReceived = 300;
    unsigned TicksPopupMessage = 60000;
    unsigned BytesSum = 0;
    std::string ShortClient;
    bool UseInternalTimer = true;
    TKVRDeviceGeneration DeviceGeneration = dgKX7300;
    bool PeriodicReadBroadcasts = true;
    int Tag = 0; // free for the owner (the maintenance window keeps its state here)

    unsigned GetSerialNr() const { return FSerialNr; }
    const std::string& GetHostname() const { return FHostname; }
    unsigned GetHostIP() const { return FHostIP; }
    const std::string& GetErrorMsg() const { return FErrorMsg; }
    TKVRClientStatus GetStatus() const { return FStatus; }
    std::string GetStatusText();
    unsigned GetFilter() const { return FFilter; }
    unsigned GetFilterMask() const { return FFilterMask; }
    TConnectionType GetConnectionType() const;
    unsigned GetTimerInterval() const { return FTimerInterval; }
    bool GetTransferActive() const { return FTransferActive; }
    const std::string& GetServerMachine() const { return FServerMachine; }
    TKVRClientOptions GetOptions() const { return FOptions; }
    std::int32_t GetClientHandle() const { return ClientHandle; }
    THighResTimer& GetTimer() { return *Timer; }
    bool HasServer() const { return Server != nullptr; }
    // Whether the server answered the last call made of it (false also when none could be had
    // for it): an operation that failed without an answer failed for want of the server, not of
    // the device.
    bool ServerAnswered() const;
    // After an operation that failed: when the server was to blame (ServerAnswered is false),
    // says why with what the program knows: that a server is being started, why none could be
    // had (the message that told it first), else that it does not respond (0xA1010003). True
    // when the server was to blame.
    bool TellServerFailure();
    // Whether a server can be called now. A local one that went, or could not be had at the
    // program's start, is tried again here first when its pause is over (as every call does).
    bool ReachServer() { return ServerAtHand(); }
    // A call of this client waits for its answer (the events its wait lets through run now): a
    // call asked meanwhile is not made.
    bool CallWaits() const { return Server && Server->CallWaiting(); }
    // A window whose client is being made (its first start lets the windows' events through):
    // says that the server is being started, when one is. True when it said so.
    static bool TellServerStarting();
    // After an operation that failed: the server's words when the server was to blame
    // (TellServerFailure), otherwise the coded message DeviceMessage about the device. Every
    // window that tells a failed call of the device goes through here.
    void TellFailure(std::uint32_t DeviceMessage);

    // Published events -----------------------------------------------------------------------
    TCANBlockEvent OnCANBlockReceived;
    TCANBlockEvent OnRouteMsgReceived;
    TNotifyEvent OnNoCANBlockReceived;
    TNotifyEvent OnStatusChanged;
    TProgressEvent OnProgress;
    TNameEvent OnChSetupNameReceived;
    TNameEvent OnMxSetupNameReceived;
    TNameEvent OnFaderChNameReceived;
    TErrorMsgEvent OnErrorMsgReceived;
    TErrorMsgEvent OnErrorMsgReceivedV6;
    TBroadcastEvent OnBroadcastReceived;
    TUDPV6Event OnUDPV6Received;
    // The server this client had has gone (killed, crashed): nothing that came from it is live
    // any longer. Raised once per server, before the client takes the next one.
    TNotifyEvent OnServerLost;

    // Status and settings ----------------------------------------------------------------------
    void SetStatus(TKVRClientStatus NewStatus);
    void SetTransferActive(bool Active);
    void SetOptions(TKVRClientOptions Value);
    void SetTimerInterval(unsigned Value);
    void ResetFixedTicks();

    // Connections and client settings -----------------------------------------------------------
    bool OpenConnection(TDeviceAddr& DA);
    bool OpenTCPConnection();
    bool OpenSerialConnection();
    bool CloseConnection();
    long Ping(const std::string& Host, long Timeout);
    bool AddKnownDevice(TDeviceAddr& DA);
    bool RemoveKnownDevice(TDeviceAddr& DA);
    bool SetLogging(long LogTypes);
    bool LogText(const std::string& Action, const std::string& Text, long LogType);
    bool GetDeviceInfos(std::string& PIDText, std::string& Name, unsigned& PID, unsigned& DID);
    std::string GetDeviceName(bool WithPID);
    void SetServerMachine(const std::string& Machine);
    std::string GetLocalComputerName();
    void SetHostIP(unsigned IP);
    void SetHostname(const std::string& Text);
    void SetFilter(unsigned Value);
    void SetFilterMask(unsigned Value);

    // Block and UDP exchange ---------------------------------------------------------------------
    bool SendBlock(KVRCANBlock& CB);
    bool ReadBlock(KVRCANBlock& CB);
    bool ReadBlockEx(unsigned long Timeout, KVRCANBlock& CB);
    // The filtered reads answer whether they were made and, when made, whether the block came:
    // a read that waited its turn (another call of this client waited, or a late server did not
    // answer in time) or failed (no server) heard nothing of the device.
    kvr::client::TBlockRead ReadBlockFiltered(KVRCANBlock& CB, unsigned IDMask, unsigned char LenMask,
                                              std::uint64_t DataMask, int Timeout);
    kvr::client::TBlockRead RequestBlockFiltered(KVRCANBlock& Request, KVRCANBlock& Expected, unsigned IDMask,
                                                 unsigned char LenMask, std::uint64_t DataMask, int Timeout);
    bool SendUDPBlock(TUDPMsg& Msg);
    bool ReadUDPBlock(TUDPMsg& Msg);
    bool SendUDPBlockV6(TUDPMsgV6* Msg);
    bool ReadUDPBlockV6(TUDPMsgV6* Msg);
    // The status broadcasts the server collected, of either generation: every reader of the
    // devices goes through these (the windows' lists and online marks, the address lookups, the
    // name cache). Msgs holds the collection only when the read was made; a read that waited its
    // turn (another call of this client waits for its answer, or the person's command goes
    // first) is no news of the devices and is owed the next turn; a failed one (no server, or
    // it did not answer) sees no device.
    [[nodiscard]] kvr::client::TReadTurn ReadStatusRecords(Kvrdata_ns::TUDPMsgVector& Msgs);
    [[nodiscard]] kvr::client::TReadTurn ReadStatusRecordsV6(Kvrdata_ns::TUDPMsgsV6& Msgs);
    // The number of matching broadcasts seen, when the read was made.
    kvr::client::TDeviceRead<int> GetDA(unsigned PID, unsigned DID, short N, TDeviceAddr& DA);
    // Whether the device was found, when the read was made.
    kvr::client::TDeviceRead<bool> GetDAV6(unsigned PID, unsigned char DID, TDeviceAddr& DA);
    kvr::client::TDeviceRead<bool> GetDAbyMAC(unsigned MAC, TDeviceAddr& DA);

    // Small services the connection and error paths use ------------------------------------------
    bool GetSerialVersion(unsigned& Serial, unsigned& Version);
    std::string GetNameFromIP(unsigned IP);

    // Receive poll and events ----------------------------------------------------------------------
    void OnTimer(QObject* Sender);
    void ProcessBlock(const KVRCANBlock& CB);
    void DoCANBlockReceived(const KVRCANBlock& CB);
    void DoNoCANBlockReceived();
    void DoStatusChanged();
    void DoErrorMsgReceived(const KVRCANBlock& CB, TConnectionType Type, unsigned UDP_IP);
    void DoErrorMsgReceivedV6(const KVRCANBlock& CB, TConnectionType Type, unsigned UDP_IP);
    bool ProcessChSetupName(const KVRCANBlock& CB);
    bool ProcessMxSetupName(const KVRCANBlock& CB);
    bool ProcessFaderChName(const KVRCANBlock& CB);
    void SetProgress(int Bytes, int BytesTotal);
    void DoProgress(int Bytes, int BytesSum, int BytesTotal);

    // Server installation and update ---------------------------------------------------------------
    void ConnectServer();
    void ConnectServerSteps();
    bool CheckCOMAccess(long Result);
    bool InstallServer();
    bool UpdateServer();
    bool ServerRunning();
    int GetContainedServerVersion() const { return kvr::wire::ServerVersion; }

    std::string DialogCaption;
    TDeviceAddr LastDeviceAddr;

private:
    // The file transfers keep their text in ErrorMsg; the transfers time their answers.
    friend class kvr::client::FileTransfer;
    friend class kvr::client::ConfigTransfer;

    std::uint64_t Now() const { return Services.Now(); }
    std::uint32_t GetTickCount() const { return static_cast<std::uint32_t>(Services.Now()); }
    void ProcessMessages()
    {
        FLastPump = Now();
        Services.ProcessMessages();
    }
    // When messages were last let through (Now clock).
    std::uint64_t FLastPump = 0;
    // The one gate of every operation that calls the server: Go when there is a server object
    // to call now. A call waits its turn while another call of this client waits for its answer,
    // and a call of the program's own periodic work also while a command waits for the background
    // waits to end (client::DispatchCommand), or while a command of the person's waits for its
    // answers and the server answers late. A local
    // server that the last call found gone (killed, crashed, ended) is replaced here first, as on
    // first use (ConnectServer): the one running is connected to, or the registered one started,
    // installed or updated. When none can be had the client stays without one
    // (dcsServerNotResponding), and a call ServerRetryMs later tries again. A server on another
    // machine cannot be started from here; its object reaches it again by itself.
    enum class TCallTurn : std::uint8_t { Go, Waits, NoServer };
    // An answer later than this (beyond the wait its call asked for) is a late server's.
    static constexpr int LateAnswerMs = 100;
    TCallTurn CallTurn();
    bool ServerAtHand() { return CallTurn() == TCallTurn::Go; }
    // A call the server answered: a status that said it did not respond holds no longer.
    void ServerAnswers();
    // A call refused at the gate because another call of this client waits (a window's periodic
    // read, made from the events the wait lets through) is owed the next turn: the poll gives way,
    // taking no tick and ending its burst, until a call other than its own has passed the gate, or
    // for TurnOwedMs after the last refusal (longer than the windows' read periods: 500 ms for the
    // main window's status and the maintenance window's list, 1 s for the project summary's and
    // the connection dialog's lists).
    bool TurnOwed() const { return FTurnOwedUntil > Now(); }
    static constexpr std::uint64_t TurnOwedMs = 1500;
    std::uint64_t FTurnOwedUntil = 0;
    bool FPolling = false; // inside the poll's tick
    bool ReplaceLostServer();
    bool FReplacingServer = false;
    // Whether the server object is a local one that went: the next call, or the poll, replaces it.
    bool ServerLost() const;
    // The connection the owner opened, to be opened again on a server that replaces a lost one.
    struct TOpenedLink {
        enum TKind : std::uint8_t { lkAddress, lkTCP, lkSerial } Kind = lkAddress;
        TDeviceAddr Address; // lkAddress
        std::string Host;    // lkTCP
        int Port = 0;        // lkTCP: its TCP port; lkSerial: the COM port
    };
    // Open now, as the owner asked.
    std::optional<TOpenedLink> FOpenedLink;
    // Went with a lost server, while the owner still wanted it: the poll opens it again. A new
    // server learns a device from its status broadcasts, so an open it refuses is tried again
    // every LinkRetryMs for LinkRestoreMs from the server's start (Now clock).
    std::optional<TOpenedLink> FLinkToRestore;
    static constexpr std::uint64_t LinkRestoreMs = 10000;
    static constexpr std::uint64_t LinkRetryMs = 250;
    std::uint64_t FRestoreUntil = 0;
    std::uint64_t FNextRestore = 0;
    // Counts the owner's opens and closes: one made while a lost server was being replaced (its
    // box was up) is the owner's choice, which no restored link undoes.
    unsigned FLinkChoices = 0;
    // The gate of an open (Wanted, the link it opens) or a close (none): the server at hand, and
    // the owner's earlier link given up with the answers awaited on it. An open that finds no
    // server is made on the next one; one refused because another call waits changes nothing.
    bool OwnerLinkCall(std::optional<TOpenedLink> Wanted);
    // The poll's part in a server that went: it takes the next one and opens the owner's link
    // again on it, between the owner's own calls and never while a transfer runs.
    void FollowServer();
    bool OpenLink(TOpenedLink Link);
    // Whether the poll goes on after a call that ended with Hr: a server that answered, or a local
    // one that went and that the poll replaces.
    bool PollAfter(kvr::commserver::HResult Hr) const;
    // After a start or a replacement that failed: the earliest time of the next (Now clock, 0:
    // none). The windows try again every few seconds, also after a first start that failed.
    static constexpr std::uint64_t ServerRetryMs = 3000;
    std::uint64_t FNextServerTry = 0;
    // The messages of ConnectServer: a failure's is kept (TClientModuleState::ServerFailure)
    // and held back while the user has been told why no server can be had (ServerFailureTold).
    void TellServerStart(const kvr::client::TClientModuleState::TServerFailure& Message);
    // The server's calls to the host that may wait, counted in TClientModuleState::ServerWaits.
    kvr::commserver::HResult HostCreateLocal();
    // What TellServerFailure says.
    void TellWhyNoServer();
    // What the server holds for this client (the filter and its mask, the logging, the known
    // devices), as the owner last set it. A value set while no call can be made (another call of
    // this client waits for its answer) is owed: it goes before the next call this client makes,
    // or at the poll's next tick, the last value winning; a server that replaces a lost one is
    // owed every value that differs from a new server's own.
    struct TServerSettings {
        long LogTypes = 0;
        // The addresses given to AddKnownDevice and not removed since, as the server takes them.
        std::vector<std::vector<std::uint8_t>> KnownDevices;
        bool FilterOwed = false;
        bool LoggingOwed = false;
        // Known devices to add (true) or remove (false), in order, each address once.
        std::vector<std::pair<std::vector<std::uint8_t>, bool>> AddressesOwed;
        bool Owed() const { return FilterOwed || LoggingOwed || !AddressesOwed.empty(); }
    };
    TServerSettings FSettings;
    bool FSendingOwed = false;
    // Sends what is owed, while the server takes it; what a call not made leaves stays owed.
    void SendOwedSettings();
    void SendFilter();
    // A setting the owner changed: sent now when a call can be made, else owed. Go: it was
    // sent (the caller reads the answer); Waits: owed; NoServer: kept for the next server.
    TCallTurn SettingChanged();
    // An address's knowledge to hand the server, now or when it can take it.
    void OweAddress(std::vector<std::uint8_t> Address, bool Known);
    // One call that hands the server an owed setting; false when it was not answered.
    bool SettingAnswered(kvr::commserver::HResult Hr);
    // The status and its event (step 2 of SetStatus), without the box of step 1.
    void ChangeStatus(TKVRClientStatus NewStatus);
    // Message 0xA1010003, never twice on screen; the popup of SetStatus waits its time after it.
    void ShowServerNotResponding();
    // The receive poll asks the server for what it has queued only when the server said there
    // is something (a server that cannot tell always is asked), and rests in between.
    void WatchServerQueues();
    bool QueueMayHold(std::uint32_t Kind);
    void RestWhileNothingQueued();
    static constexpr unsigned LongestRestMs = 1000;
    std::weak_ptr<kvr::commserver::ICommServer> FWatched;
    bool FWatching = false;
    // ReadBlockEx; TimedOut tells a wait that ran out from a read that failed, Turn whether the
    // read was made.
    bool ReadBlockWaiting(unsigned long Timeout, KVRCANBlock& CB, bool& TimedOut, kvr::client::TReadTurn& Turn);
    // The next block before Deadline (on the Now clock), letting messages through between slices
    // of the wait; at least one read, also when the deadline has passed. Turn: Made when every
    // slice was read, else the worst of those that were not.
    bool ReadBlockUntil(std::int64_t Deadline, KVRCANBlock& CB, kvr::client::TReadTurn& Turn);
    bool ReadBlockUntil(std::int64_t Deadline, KVRCANBlock& CB)
    {
        kvr::client::TReadTurn Turn{};
        return ReadBlockUntil(Deadline, CB, Turn);
    }
    // The turn of a call that was not made at the gate, and of one the server ended with Hr.
    static kvr::client::TReadTurn TurnOf(TCallTurn Turn);
    static kvr::client::TReadTurn TurnOf(kvr::commserver::HResult Hr);
    // Lets pending messages through without the receive poll taking an answer meanwhile.
    void PumpWithoutPoll();
    // Waits Ms (nothing when not above 0), letting messages through every few milliseconds
    // meanwhile, as every pause of the exchange does: the window's thread never sleeps through
    // one. Ends early when the program is to end.
    void Pause(std::int64_t Ms);
    // What a read of the server said about the link: a link lost or being retried ends every wait
    // on it at once (the answers it was to bring are gone with it), and one that answers again is
    // connected again.
    void LinkReport(kvr::commserver::HResult Hr, std::int32_t Result);
    // A block came from the device: it answers the oldest request still awaiting one like it.
    void BlockArrived(const KVRCANBlock& CB);
    // Holds Request back while an earlier, different request whose answer could be taken for its
    // own may still be answered; what comes meanwhile that looks like its answer is a late answer
    // to the earlier one and is skipped.
    void WaitForEarlierAnswers(const KVRCANBlock& Request, const kvr::client::TAnswerPattern& Answer);
    // How long a link may deliver nothing before the waits on it give up: the server's own
    // time-out for a link whose device takes nothing.
    static constexpr std::uint64_t LinkSilenceMs = 60000;
    // What the last look at the link saw of the bytes it holds that its device has not taken.
    struct TLinkWatch {
        std::int64_t Backlog = -1; // -1: no look yet
        std::uint64_t MovedAt = 0;
    };
    // Whether the link still delivers: its count of bytes the device has not taken fell within
    // the last SilenceMs (the first look starts the count). A server that cannot tell, or a link
    // that is not connected, does not deliver.
    bool LinkDelivering(TLinkWatch& Watch, std::uint64_t SilenceMs);
    using TReadMethod = kvr::commserver::HResult (kvr::commserver::ICommServer::*)(std::int32_t, std::vector<std::uint8_t>&,
                                                                                  std::int32_t&);
    using TAddressMethod = kvr::commserver::HResult (kvr::commserver::ICommServer::*)(
        std::int32_t, const std::vector<std::uint8_t>&, std::int32_t&);
    // One read call of the server into V; a negative HRESULT means the server no longer answers.
    bool ServerRead(TReadMethod Method, std::int32_t H, std::vector<std::uint8_t>& V);
    // The raw read of a collection of status broadcasts (ReadUDPBroadCasts or
    // ReadUDPBroadCastsV6 of the server), with the read's turn: the client's own. Decode unpacks
    // the answer of a read that was made; a collection it cannot unpack is a read that failed.
    kvr::client::TReadTurn ReadCollection(TReadMethod Method, const std::function<bool(std::vector<std::uint8_t>&)>& Decode);
    // One call that hands the server an address (known devices).
    bool SendAddress(TAddressMethod Method, TDeviceAddr& DA);
    // One paced UDP send of either generation, with the pause after a failure.
    bool SendUDPVariant(const std::vector<std::uint8_t>& V, bool NewerGeneration);
    static bool Succeeded(kvr::commserver::HResult Hr, std::int32_t Result) { return Hr == 0 && Result == 0; }
    kvr::commserver::HResult CreateServerObject();
    bool ServerAttempt(const std::string& Path, const char* LineFormat, std::vector<std::string>& Causes);
    bool InstallServerAfter(std::vector<std::string> Causes);
    void DebugLine(const std::string& Line);
    void RaiseErrorMsg(const TErrorMsgEvent& Event, const KVRCANBlock& CB, TConnectionType Type, unsigned UDP_IP);
    bool ProcessSetupName(const KVRCANBlock& CB, kvr::client::TClientModuleState::TSetupNameAssembler& A,
                          const TNameEvent& Event);
    void ReadErrorReports(const KVRCANBlock& CB);
    void TraceBlock(const char* Prefix, const KVRCANBlock& CB);

    kvr::client::TClientServices Services;
    std::int32_t ClientHandle = 1;
    std::shared_ptr<kvr::commserver::ICommServer> Server;
    std::map<TKVRClientStatus, std::string> StatusTexts;
    std::map<unsigned, std::string> NameCache;
    THighResTimer* Timer = nullptr;
    std::uint64_t LastBlockTime = 0;
    std::uint64_t LastSendTime = 0;
    // The answer of the waiting read that went with the last successful send of a request, for
    // the read that follows; Start is when that read began.
    struct TReadAhead {
        kvr::commserver::HResult Hr = 0;
        std::int32_t Result = 0;
        std::vector<std::uint8_t> V;
        std::uint32_t Start = 0;
        bool HoldsBlock() const { return Hr == 0 && Result == 0; }
    };
    std::optional<TReadAhead> ReadAhead;
    // Requests sent whose answers have not come.
    kvr::client::PendingAnswers Pending;
    // SendBlock; with ReadTimeout, the read of the answer travels with the send.
    // Turn, when given: whether the last call was made (a send the server refused was made).
    bool SendBlockReading(KVRCANBlock& CB, std::optional<std::int32_t> ReadTimeout,
                          kvr::client::TReadTurn* Turn = nullptr);
    std::uint8_t LastPercent = 0;

    unsigned FSerialNr = 0;
    std::string FHostname = "127.0.0.1";
    unsigned FHostIP = 0;
    std::string FErrorMsg;
    TKVRClientStatus FStatus = dcsNotConnected;
    unsigned FFilter = 0;
    unsigned FFilterMask = 0;
    unsigned FTimerInterval = 20;
    bool FTransferActive = false;
    std::string FServerMachine;
    TKVRClientOptions FOptions = 0;
};
