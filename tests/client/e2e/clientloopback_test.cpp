// The client component against the real server program and the device emulator on loopback:
// connections, device identity for both firmware branches, events from the receive poll, and a
// lost link.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include <signal.h>

#include "support/laterelay.h"
#include "support/loopbackprograms.h"
#include "client/configtransfer.h"
#include "client/eventpump.h"
#include "client/kvrcommunicationclient.h"
#include "client/serverhost.h"
#include "client/transferblocks.h"
#include "commserver/commserverproxy.h"
#include "kvrdata/blockstream.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/stream.h"

namespace {

using namespace Kvrdata_ns;

constexpr unsigned PidABCD = 0x41424344;
constexpr unsigned PidWXYZ = 0x5758595A;

class ClientLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        const QString Folder = Dir.path() + "/run";
        // The client finds the server of "this user" in this folder.
        qputenv("KVR_RUREZ_DIR", Folder.toLocal8Bit());
        // Device 1 has firmware that is identified from its image, device 2 newer firmware that is
        // identified from its information pages.
        ASSERT_EQ(Programs.startWithDevicePort(
                      KVR_RUREZ_PATH, Folder,
                      {"--connect-timeout-ms", "1000", "--retry-ms", "200", "--reconnect-ms", "1500", "--broadcast-max-age-ms", "3000"},
                      KVR_DEVEMU_PATH,
                      [](int Port) {
                          return QStringList{
                              QString("ip=127.0.0.2,port=%1,serial=0x1234,firmware=0x05130000,name=EMU1,pid=ABCD,did=3").arg(Port),
                              QString("ip=127.0.0.3,port=%1,serial=0x5678,firmware=0x05140000,name=EMU2,pid=WXYZ,did=4").arg(Port)};
                      },
                      200),
                  "");
        Port = Programs.devicePort;

        kvr::client::TClientServices S = kvr::client::SystemServices();
        Client = std::make_unique<TKVRCommunicationClient>(nullptr, S);
        ASSERT_EQ(Client->GetStatus(), dcsNotConnected);
        Client->OnStatusChanged = [this](QObject*) { Statuses.push_back(Client->GetStatus()); };
    }

    void TearDown() override
    {
        Client.reset();
        Programs.stop();
        qunsetenv("KVR_RUREZ_DIR");
    }

    void OpenTCP(const char* IP)
    {
        Client->SetHostname(IP);
        Client->TCPPort = Port;
        ASSERT_TRUE(Client->OpenTCPConnection());
        ASSERT_EQ(Client->GetStatus(), dcsConnected);
    }

    QTemporaryDir Dir;
    int Port = 0;
    LoopbackPrograms Programs;
    std::unique_ptr<TKVRCommunicationClient> Client;
    std::vector<TKVRClientStatus> Statuses;
};

TEST_F(ClientLoopback, TCPConnectionIdentifiesADeviceFromItsImage)
{
    OpenTCP("127.0.0.2");
    std::string PIDText, Name;
    unsigned PID = 0, DID = 0;
    ASSERT_TRUE(Client->GetDeviceInfos(PIDText, Name, PID, DID));
    EXPECT_EQ(PID, PidABCD);
    EXPECT_EQ(PIDText, "ABCD");
    EXPECT_EQ(Name, "EMU1");
    EXPECT_EQ(DID, 3u);
    unsigned Serial = 0, Version = 0;
    ASSERT_TRUE(Client->GetSerialVersion(Serial, Version));
    EXPECT_EQ(Serial, 0x1234u);
    EXPECT_EQ(Version, 0x05130000u);
    EXPECT_TRUE(Client->CloseConnection());
}

// A device of older firmware leaves the serial and version request unanswered: the client falls
// back to the module request and identifies the device from its image.
TEST_F(ClientLoopback, OlderFirmwareIsIdentifiedThroughTheModuleRequest)
{
    Program Older(KVR_DEVEMU_PATH, {"--device", QString("ip=127.0.0.4,port=0,older-firmware,firmware=0x05100000,name=OLD,pid=ABCD,did=9")});
    const auto Line = Older.waitForLine("device 1");
    ASSERT_TRUE(Line) << Older.errors().toStdString();
    Client->SetHostname("127.0.0.4");
    Client->TCPPort = wordValue(*Line, "tcp").section(':', 1).toInt();
    ASSERT_TRUE(Client->OpenTCPConnection());
    unsigned Serial = 1, Version = 0;
    ASSERT_TRUE(Client->GetSerialVersion(Serial, Version));
    EXPECT_EQ(Serial, 0u);
    EXPECT_EQ(Version, 0x05100000u);
    std::string PIDText, Name;
    unsigned PID = 0, DID = 0;
    ASSERT_TRUE(Client->GetDeviceInfos(PIDText, Name, PID, DID));
    EXPECT_EQ(PIDText, "ABCD");
    EXPECT_EQ(Name, "OLD");
    EXPECT_EQ(DID, 9u);
    EXPECT_TRUE(Client->CloseConnection());
}

TEST_F(ClientLoopback, ConnectionByAddressIdentifiesADeviceFromItsPages)
{
    // The address comes from the device's status broadcast.
    TDeviceAddr DA;
    ASSERT_TRUE(RunUntil([&] { const auto Seen = Client->GetDA(PidWXYZ, 4, 1, DA); return Seen.WasMade() && Seen.Value() == 1; }));
    EXPECT_EQ(DA.IP, 0x7F000003u);
    EXPECT_EQ(DA.MAC, 0x5678u);
    ASSERT_TRUE(Client->OpenConnection(DA));
    EXPECT_EQ(Client->GetStatus(), dcsConnected);
    EXPECT_EQ(Client->GetSerialNr(), 0x5678u);
    EXPECT_EQ(Client->GetHostname(), "127.0.0.3");
    EXPECT_EQ(Client->GetConnectionType(), dctTCP);

    // The information pages live in the device's configuration stream (blocks 1 to 4): write
    // them first, then read the identity back. Byte 4 of the pages is the device ID, signed.
    std::array<std::uint8_t, 32> Pages{};
    Pages[4] = 0xFC;
    const char PageName[] = "Second Frame";
    std::copy_n(PageName, sizeof PageName, Pages.begin() + 12);
    kvr::writeBE32(Pages, 28, PidWXYZ);
    for (std::uint32_t Block = 1; Block <= 4; ++Block) {
        KVRCANBlock CB;
        CB.ID = 0x1E110000 | Block;
        CB.Len = 8;
        std::copy_n(Pages.begin() + (Block - 1) * 8, 8, CB.Data.begin());
        ASSERT_TRUE(Client->SendBlock(CB));
    }
    KVRCANBlock End;
    End.ID = 0x1E117FFF;
    ASSERT_TRUE(Client->SendBlock(End));

    std::string PIDText, Name;
    unsigned PID = 0, DID = 0;
    ASSERT_TRUE(Client->GetDeviceInfos(PIDText, Name, PID, DID));
    EXPECT_EQ(PID, PidWXYZ);
    EXPECT_EQ(PIDText, "WXYZ");
    EXPECT_EQ(Name, "Second Frame");
    EXPECT_EQ(DID, 0xFFFFFFFCu);
    EXPECT_EQ(Client->GetDeviceName(true), "WXYZ - Second Frame");
}

TEST_F(ClientLoopback, PollRaisesBlocksErrorsAndBroadcasts)
{
    OpenTCP("127.0.0.2");
    std::vector<std::uint32_t> Blocks;
    std::vector<std::pair<TConnectionType, std::uint32_t>> Errors;
    std::vector<std::uint32_t> Broadcasts;
    Client->OnCANBlockReceived = [&](TKVRCommunicationClient*, KVRCANBlock CB) { Blocks.push_back(CB.ID); };
    Client->OnErrorMsgReceived = [&](TKVRCommunicationClient*, KVRCANBlock CB, TMessageSource MS, unsigned) {
        Errors.push_back({MS.ConnectionType, CB.ID});
    };
    Client->OnBroadcastReceived = [&](TKVRCommunicationClient*, TUDPMsg M) {
        if (GetUDPMagic(M) == UDPMagicDeviceStatus)
            Broadcasts.push_back(M.Address);
    };

    // An answer the client does not wait for arrives through the poll.
    KVRCANBlock Request;
    Request.ID = 0x112E0000;
    ASSERT_TRUE(Client->SendBlock(Request));
    // An error report of the connected device.
    Programs.emulator->send("error 1 2 3 4");
    ASSERT_TRUE(RunUntil([&] {
        return !Errors.empty() && Blocks.size() >= 2 && !Broadcasts.empty();
    })) << "blocks " << Blocks.size() << " errors " << Errors.size() << " broadcasts " << Broadcasts.size();
    EXPECT_NE(std::find(Blocks.begin(), Blocks.end(), 0x112E0000u), Blocks.end());
    EXPECT_EQ(Errors.front().first, dctTCP);
    EXPECT_EQ(Errors.front().second & 0xFFFF0000, 0x0F100000u);
    EXPECT_NE(std::find(Blocks.begin(), Blocks.end(), Errors.front().second), Blocks.end())
        << "the error block reaches OnCANBlockReceived too";
}

// Error reports name their sender by its broadcasts: a device that sends device records by its
// hardware name, a device that sends status records only by the name its status gives, although
// the newer collection holds that status too.
TEST_F(ClientLoopback, ErrorSendersAreNamedByTheirBroadcasts)
{
    Program Older(KVR_DEVEMU_PATH, {"--device", "ip=127.0.0.4,port=0,name=OLD1,pid=ABCD,did=5,broadcasts=older",
                                    "--udp-target", "127.0.0.1:" + Programs.udp, "--broadcast-ms", "200"});
    ASSERT_TRUE(Older.waitForLine("devemu ready").has_value());
    std::string Newer, Status;
    EXPECT_TRUE(RunUntil([&] {
        Newer = Client->GetNameFromIP(0x7F000002);
        Status = Client->GetNameFromIP(0x7F000004);
        return Newer == "DSP-EMU" && Status == "OLD1";
    })) << Newer << ", " << Status;
}

// The proxy of the running program, counting the calls that reach the server.
class CountingProxy : public kvr::commserver::CommServerProxy {
public:
    using CommServerProxy::CommServerProxy;
    int Calls = 0;

protected:
    kvr::commserver::RpcReply transact(kvr::commserver::RpcMethod Method, kvr::commserver::RpcValues Inputs,
                                       std::int32_t WaitHintMs) override
    {
        ++Calls;
        return CommServerProxy::transact(Method, std::move(Inputs), WaitHintMs);
    }
    std::vector<kvr::commserver::RpcReply> transactRepeated(kvr::commserver::RpcMethod Method,
                                                            const kvr::commserver::RpcValues& Inputs, std::size_t Count) override
    {
        Calls += static_cast<int>(Count);
        return CommServerProxy::transactRepeated(Method, Inputs, Count);
    }
};

// The proxy of the running program, telling for each send the server could not make (one that
// the client then pauses after) how often a timer of the window's thread ran from its end to the
// next call: during the pause.
class SendPauseProxy : public kvr::commserver::CommServerProxy {
public:
    using CommServerProxy::CommServerProxy;
    const int* Ticks = nullptr;
    std::vector<int> TicksInPauses;

protected:
    kvr::commserver::RpcReply transact(kvr::commserver::RpcMethod Method, kvr::commserver::RpcValues Inputs,
                                       std::int32_t WaitHintMs) override
    {
        Called();
        kvr::commserver::RpcReply Reply = CommServerProxy::transact(Method, std::move(Inputs), WaitHintMs);
        Answered(Method, Reply);
        return Reply;
    }
    void transactBoth(kvr::commserver::RpcMethod First, kvr::commserver::RpcValues FirstInputs, kvr::commserver::RpcMethod Second,
                      kvr::commserver::RpcValues SecondInputs, std::int32_t WaitHintMs, kvr::commserver::RpcReply& FirstReply,
                      std::optional<kvr::commserver::RpcReply>& SecondReply) override
    {
        Called();
        CommServerProxy::transactBoth(First, std::move(FirstInputs), Second, std::move(SecondInputs), WaitHintMs, FirstReply,
                                      SecondReply);
        Answered(First, FirstReply);
    }

private:
    void Called()
    {
        if (Ticks && TicksAtFailure >= 0)
            TicksInPauses.push_back(*Ticks - TicksAtFailure);
        TicksAtFailure = -1;
    }
    void Answered(kvr::commserver::RpcMethod Method, const kvr::commserver::RpcReply& Reply)
    {
        using namespace kvr::commserver;
        if (!Ticks || Method != RpcMethod::SendBlock)
            return;
        // The answers after which the client pauses (not those that end its attempts, nor a
        // full link, which it asks about first).
        const std::int32_t Result = Reply.answered() ? rpcInt(Reply.outputs, 0) : -1;
        if (Result != ResultOk && Result != ResultNoConnection && Result != ResultNotConnected && Result != ResultLinkBusy)
            TicksAtFailure = *Ticks;
    }
    int TicksAtFailure = -1;
};

// Creates the server object as a proxy of type P to the server the test started, letting
// events through while a call waits, as the program does.
template <class P>
class ProxyHostOf : public kvr::client::TLocalServerHost {
public:
    explicit ProxyHostOf(std::string Socket) : Socket(std::move(Socket)) {}
    kvr::client::HResult CreateLocal(std::shared_ptr<kvr::commserver::ICommServer>& Server) override
    {
        Proxy = std::make_shared<P>(kvr::commserver::ProxyEndpoint{Socket, {}, 0});
        Proxy->setWaitPump([] { return kvr::client::GoOnAwaitingAnswer(); });
        Server = Proxy;
        return 0;
    }
    std::string Socket;
    std::shared_ptr<P> Proxy;
};
using CountingHost = ProxyHostOf<CountingProxy>;

// Makes Client anew on a host of proxies of type P to the server of the test in Dir.
template <class P>
std::shared_ptr<ProxyHostOf<P>> NewClientOn(const QTemporaryDir& Dir, std::unique_ptr<TKVRCommunicationClient>& Client)
{
    auto Host = std::make_shared<ProxyHostOf<P>>(kvr::commserver::serverSocketPath((Dir.path() + "/run").toStdString()));
    kvr::client::TClientServices S = kvr::client::SystemServices();
    S.Host = Host;
    Client = std::make_unique<TKVRCommunicationClient>(nullptr, S);
    return Host;
}

// Lets the event loop run for Ms.
void RunFor(int Ms)
{
    RunUntil([] { return false; }, Ms);
}

TEST_F(ClientLoopback, PollCallsTheServerOnlyWhenSomethingIsQueuedAndDeliversBurstsInOrder)
{
    // Both devices stop their broadcasts: nothing comes unless the test sends it.
    Programs.emulator->send("quiet 1\nquiet 2");
    auto Host = NewClientOn<CountingProxy>(Dir, Client);
    Client->DeviceGeneration = dgKX7500;
    std::vector<std::uint32_t> Events; // block IDs, and 0xB000 + number for a broadcast
    Client->OnCANBlockReceived = [&](TKVRCommunicationClient*, KVRCANBlock CB) { Events.push_back(CB.ID); };
    Client->OnUDPV6Received = [&](TKVRCommunicationClient*, TUDPMsgV6& V) {
        TMemoryStream& Stream = *V.GetData()->GetStream();
        const std::span<const std::uint8_t> D(Stream.Memory(), static_cast<std::size_t>(Stream.GetSize()));
        // A global logic state; the server hands its words in host order.
        if (D.size() >= 16 && kvr::readLE32(D, 10) == 0x11500000)
            Events.push_back(0xB000u + kvr::readBE16(D, 14));
    };
    OpenTCP("127.0.0.2");
    // What was under way settles (the broadcasts sent before "quiet", the silence after the
    // link's first blocks); then ticks with nothing queued ask the server nothing.
    RunFor(1500);
    EXPECT_TRUE(Client->GetTimer().GetResting());
    const int Before = Host->Proxy->Calls;
    RunFor(500);
    for (int Tick = 0; Tick < 5; ++Tick)
        Client->GetTimer().DoTimer();
    EXPECT_EQ(Host->Proxy->Calls, Before);

    // A burst of blocks and broadcasts, one command line after the other, arrives whole and in
    // order: each kind in the order sent.
    Events.clear();
    QString Burst;
    std::vector<std::uint32_t> SentBlocks, SentBroadcasts;
    for (unsigned K = 1; K <= 40; ++K) {
        Burst += QString("send 1 0x%1 %2\nlogic 1 %3 1\n").arg(0x11100000u + K, 0, 16).arg(K % 256, 2, 16, QChar('0')).arg(K);
        SentBlocks.push_back(0x11100000u + K);
        SentBroadcasts.push_back(0xB000u + K);
    }
    Burst.chop(1);
    Programs.emulator->send(Burst);
    ASSERT_TRUE(RunUntil([&] { return Events.size() >= 80; })) << Events.size() << " of 80";
    RunFor(100);
    std::vector<std::uint32_t> Blocks, Broadcasts;
    for (const std::uint32_t E : Events)
        (E >= 0xB000u && E < 0xC000u ? Broadcasts : Blocks).push_back(E);
    EXPECT_EQ(Blocks, SentBlocks);
    EXPECT_EQ(Broadcasts, SentBroadcasts);
    // And the poll rests again.
    EXPECT_TRUE(RunUntil([&] { return Client->GetTimer().GetResting(); }));
}

// A call of the client lets the windows' events through while it waits for its answer: a call
// they ask of the client meanwhile (or its own poll) is not made, leaving the connection to the
// waiting call, and tells nothing of the server or the link.
TEST_F(ClientLoopback, NoSecondCallIsMadeWhileACallWaits)
{
    auto Host = NewClientOn<CountingProxy>(Dir, Client);
    Client->OnStatusChanged = [this](QObject*) { Statuses.push_back(Client->GetStatus()); };
    OpenTCP("127.0.0.2");
    Statuses.clear();
    const std::vector<std::pair<const char*, std::function<bool()>>> Meanwhile{
        {"ReadBlock", [&] { KVRCANBlock R; return Client->ReadBlock(R); }},
        {"ReadBlockEx", [&] { KVRCANBlock R; return Client->ReadBlockEx(50, R); }},
        {"SendBlock",
         [&] {
             KVRCANBlock CB;
             CB.ID = 0x112E0000;
             return Client->SendBlock(CB);
         }},
        {"ReadUDPBlock", [&] { TUDPMsg M; return Client->ReadUDPBlock(M); }},
        {"the poll", [&] { Client->OnTimer(nullptr); return false; }},
    };
    int CallsMeanwhile = -1;
    std::vector<std::string> Made;
    QTimer Window;
    Window.setInterval(0);
    QObject::connect(&Window, &QTimer::timeout, [&] {
        if (!Host->Proxy->CallWaiting() || CallsMeanwhile >= 0)
            return;
        const int Before = Host->Proxy->Calls;
        for (const auto& [What, Call] : Meanwhile)
            if (Call())
                Made.push_back(What);
        CallsMeanwhile = Host->Proxy->Calls - Before;
    });
    Window.start();
    // A waiting read, until the events came while it waited.
    for (int Read = 0; Read < 20 && CallsMeanwhile < 0; ++Read) {
        KVRCANBlock R;
        Client->ReadBlockEx(300, R);
    }
    Window.stop();
    ASSERT_GE(CallsMeanwhile, 0) << "no event came while a call waited";
    EXPECT_EQ(CallsMeanwhile, 0);
    EXPECT_TRUE(Made.empty()) << Made.front();
    EXPECT_EQ(Client->GetStatus(), dcsConnected);
    EXPECT_TRUE(Statuses.empty()) << static_cast<int>(Statuses.front());
}

// The client asks its server to tell it what is queued at its poll's first tick, a call that
// waits for its answer as every other does. What the windows ask of the client while it waits (the
// watch window drains its datagrams every 20 ms, the maintenance window reads the broadcasts every
// 500 ms, the bus monitor sets its filter as it is typed) makes no call, so the request keeps its
// answer on the connection and the client its watch: with nothing queued its poll rests.
TEST_F(ClientLoopback, NoCallIsMadeWhileTheWatchRequestWaits)
{
    Programs.emulator->send("quiet 1\nquiet 2");
    // It asks for the server's version: connected, not watching yet.
    auto Host = NewClientOn<CountingProxy>(Dir, Client);
    ASSERT_TRUE(Host->Proxy);
    ASSERT_EQ(Host->Proxy->LastCallEnd(), kvr::commserver::HrOk);
    // The server stops, so that the request waits; the windows go on with it stopped no longer
    // than until their first event.
    const auto ServerPid = static_cast<pid_t>(Programs.server->pid());
    struct Stopped {
        pid_t Pid;
        ~Stopped() { ::kill(Pid, SIGCONT); }
    } Stop{ServerPid};
    ASSERT_EQ(::kill(ServerPid, SIGSTOP), 0);
    const std::vector<std::pair<const char*, std::function<void()>>> Windows{
        {"the watch window's drain", [&] { TUDPMsg M; Client->ReadUDPBlock(M); }},
        {"the maintenance window's list", [&] { TUDPMsgVector V; (void)Client->ReadStatusRecords(V); }},
        {"the bus monitor's filter", [&] { Client->SetFilter(0x100); }},
    };
    std::vector<std::string> Made;
    bool Came = false;
    QTimer Window;
    Window.setSingleShot(true);
    Window.setInterval(0);
    QObject::connect(&Window, &QTimer::timeout, [&] {
        Came = true;
        ::kill(ServerPid, SIGCONT);
        for (const auto& [What, Call] : Windows) {
            const int Before = Host->Proxy->Calls;
            Call();
            if (Host->Proxy->Calls != Before)
                Made.push_back(What);
        }
    });
    Window.start();
    Client->GetTimer().DoTimer();
    ASSERT_TRUE(Came) << "no event came while the request waited";
    EXPECT_TRUE(Made.empty()) << Made.front() << " made a call";
    EXPECT_EQ(Host->Proxy->LastCallEnd(), kvr::commserver::HrOk);
    EXPECT_TRUE(RunUntil([&] { return Client->GetTimer().GetResting(); })) << "the poll does not rest: no watch";
}

// A transfer to a device that went (its frame killed) pauses after each send the server could
// not make: the window's events go on meanwhile, not once per pause.
TEST_F(ClientLoopback, PausesAfterFailedSendsLetTheEventsThrough)
{
    auto Host = NewClientOn<SendPauseProxy>(Dir, Client);
    OpenTCP("127.0.0.2");
    int Ticks = 0;
    QTimer Probe;
    Probe.setInterval(10);
    QObject::connect(&Probe, &QTimer::timeout, [&] { ++Ticks; });
    Probe.start();
    Host->Proxy->Ticks = &Ticks;

    constexpr int Size = 8000;
    std::vector<std::uint8_t> Image(Size);
    for (std::size_t i = 0; i < Image.size(); ++i)
        Image[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
    std::memcpy(Image.data(), "MPJ2", 4);
    kvr::writeBE16(Image, kvr::client::transfer::ImageLengthOffset, Size);
    kvr::writeBE16(Image, kvr::client::transfer::ImageSetupSizeOffset, Size - 200);
    kvr::writeBE16(Image, kvr::client::transfer::ImageStructSizeOffset, 0);
    bool Killed = false;
    Client->OnProgress = [&](TKVRCommunicationClient*, int Bytes, int, int) {
        if (Bytes >= Size / 4 && !Killed) {
            Killed = true;
            ::kill(static_cast<pid_t>(Programs.emulator->pid()), SIGKILL);
        }
    };
    EXPECT_FALSE(kvr::client::ConfigTransfer(*Client).LoadToTarget(Image.data(), Size));
    Probe.stop();
    ASSERT_TRUE(Killed);
    const std::vector<int>& Pauses = Host->Proxy->TicksInPauses;
    ASSERT_GE(Pauses.size(), 2u) << "the server stopped taking sends at once";
    // A 10 ms timer in a pause of 200 ms: runs there, however loaded the machine, more than
    // the once a pause that sleeps lets it.
    for (std::size_t i = 0; i < Pauses.size(); ++i)
        EXPECT_GE(Pauses[i], 2) << "pause " << i << " of " << Pauses.size();
}

// A server slow to answer (every answer held back 300 to 600 ms): the windows' read of the status
// broadcasts every 500 ms (the main window's online state, the maintenance window's device list)
// shares the client with its poll, which reads the datagrams of two devices that broadcast every
// 200 ms. A read asked while the other's call waits is not made and waits its turn: the status
// read reaches the server every few periods, and none that waited tells of a server that does not
// respond. Another window's client polls the same datagrams on its own connection, its ticks
// inside the waits of the first: the status read's answer is not held under its bursts.
TEST_F(ClientLoopback, TheStatusReadGetsItsTurnWhileTheServerAnswersLate)
{
    const QString Run = Dir.path() + "/run";
    LateRelay Relay(kvr::commserver::serverSocketPath(Run.toStdString()), (Run + "/late.sock").toStdString(), {300, 450, 600});
    ASSERT_TRUE(Relay.Ok());
    const auto LateClient = [&Relay](std::shared_ptr<CountingHost>& Host) {
        Host = std::make_shared<CountingHost>(Relay.Path());
        kvr::client::TClientServices S = kvr::client::SystemServices();
        S.Host = Host;
        auto C = std::make_unique<TKVRCommunicationClient>(nullptr, S);
        C->PeriodicReadBroadcasts = true;
        return C;
    };
    std::shared_ptr<CountingHost> Host;
    Client = LateClient(Host);
    ASSERT_TRUE(Host->Proxy);
    int Datagrams = 0;
    Client->OnBroadcastReceived = [&](TKVRCommunicationClient*, TUDPMsg) { ++Datagrams; };
    std::shared_ptr<CountingHost> OtherHost;
    const std::unique_ptr<TKVRCommunicationClient> Other = LateClient(OtherHost);
    ASSERT_TRUE(OtherHost->Proxy);
    int OtherDatagrams = 0;
    Other->OnBroadcastReceived = [&](TKVRCommunicationClient*, TUDPMsg) { ++OtherDatagrams; };
    Statuses.clear();
    Client->OnStatusChanged = [this](QObject*) { Statuses.push_back(Client->GetStatus()); };

    constexpr qint64 RunMs = 6000;
    QElapsedTimer Clock;
    std::vector<qint64> SeenAt{0}; // when a status read found the device
    int Refused = 0;
    QTimer StatusRead;
    StatusRead.setInterval(500);
    QObject::connect(&StatusRead, &QTimer::timeout, [&] {
        // A poll that never gives way ends its burst only once the datagrams come faster than
        // the device sends them.
        if (Clock.elapsed() >= RunMs)
            Relay.Hurry();
        TUDPMsgVector Msgs;
        if (Client->ReadStatusRecords(Msgs) != kvr::client::TReadTurn::Made) {
            ++Refused;
            return;
        }
        if (std::any_of(Msgs.begin(), Msgs.end(),
                        [](const TUDPMsg& M) { return M.Address == 0x7F000002 && GetUDPMagic(M) == UDPMagicDeviceStatus; }))
            SeenAt.push_back(std::min(Clock.elapsed(), RunMs));
    });
    Clock.start();
    StatusRead.start();
    RunFor(RunMs);
    StatusRead.stop();
    SeenAt.push_back(RunMs);
    qint64 LongestGap = 0;
    for (std::size_t i = 1; i < SeenAt.size(); ++i)
        LongestGap = std::max(LongestGap, SeenAt[i] - SeenAt[i - 1]);
    EXPECT_GT(Datagrams, 0) << "the poll read no datagram";
    EXPECT_GT(OtherDatagrams, 0) << "the other window's poll read no datagram";
    EXPECT_GT(Refused, 0) << "no status read fell into a wait of the poll";
    // The online state counts five seconds down from each status seen.
    EXPECT_LE(LongestGap, 4000) << SeenAt.size() - 2 << " status reads found the device, " << Refused << " waited";
    EXPECT_TRUE(Statuses.empty()) << static_cast<int>(Statuses.front());
    EXPECT_EQ(Host->Proxy->LastCallEnd(), kvr::commserver::HrOk);
}

TEST_F(ClientLoopback, LostLinkIsReported)
{
    OpenTCP("127.0.0.2");
    Programs.emulator->send("cut 1");
    Statuses.clear();
    // Sends ride out the reconnecting answers; once the server gives the link up the client is
    // no longer connected.
    KVRCANBlock CB;
    CB.ID = 0x112E0000;
    ASSERT_TRUE(RunUntil([&] {
        Client->SendBlock(CB);
        return Client->GetStatus() == dcsNotConnected;
    }, 10000));
    EXPECT_NE(std::find(Statuses.begin(), Statuses.end(), dcsTryingReconnect), Statuses.end());
    EXPECT_EQ(Statuses.back(), dcsNotConnected);
    EXPECT_FALSE(Client->SendBlock(CB));
}

} // namespace
