// The receive poll, dispatch, name assemblers, error events and progress.

#include <QTimer>

#include <optional>

#include "client/eventpump.h"
#include "diagnostics/busywait.h"
#include "clientfixture.h"
#include "kvrdata/byteorder.h"

namespace clienttest {
namespace {

using namespace Kvrdata_ns;

std::vector<std::uint8_t> Part(std::uint8_t Number, std::uint8_t PartNo, const char* Six)
{
    std::vector<std::uint8_t> D = {Number, PartNo};
    for (int i = 0; i < 6; ++i)
        D.push_back(static_cast<std::uint8_t>(Six[i]));
    return D;
}

std::vector<std::uint8_t> FaderPart(std::uint16_t Channel, std::uint8_t PartNo, const char* Four)
{
    std::vector<std::uint8_t> D = {static_cast<std::uint8_t>(Channel >> 8), static_cast<std::uint8_t>(Channel), PartNo, 0};
    for (int i = 0; i < 4; ++i)
        D.push_back(static_cast<std::uint8_t>(Four[i]));
    return D;
}

class PollTest : public ClientTest {
protected:
    TKVRCommunicationClient& Recording()
    {
        auto& C = Connected();
        C.OnCANBlockReceived = [this](TKVRCommunicationClient*, KVRCANBlock CB) { Blocks.push_back(CB.ID); };
        C.OnChSetupNameReceived = [this](TKVRCommunicationClient*, int ID, const std::string& S) {
            Names.push_back("ch " + std::to_string(ID) + " [" + S + "]");
        };
        C.OnMxSetupNameReceived = [this](TKVRCommunicationClient*, int ID, const std::string& S) {
            Names.push_back("mx " + std::to_string(ID) + " [" + S + "]");
        };
        C.OnFaderChNameReceived = [this](TKVRCommunicationClient*, int ID, const std::string& S) {
            Names.push_back("fader " + std::to_string(ID) + " [" + S + "]");
        };
        C.OnErrorMsgReceived = [this](TKVRCommunicationClient*, KVRCANBlock CB, TMessageSource MS, unsigned IP) {
            Errors.push_back({CB.ID, MS.ConnectionType, MS.Name, IP});
        };
        return C;
    }

    struct Error {
        std::uint32_t ID;
        TConnectionType Type;
        std::string Name;
        unsigned IP;
        bool operator==(const Error&) const = default;
    };
    std::vector<std::uint32_t> Blocks;
    std::vector<std::string> Names;
    std::vector<Error> Errors;
};

TEST_F(PollTest, TickDrainsTheQueueInOrder)
{
    auto& C = Recording();
    for (std::uint32_t ID : {0x22000001u, 0x22000002u, 0x22000003u})
        Server->deliverBlock(H(), BlockBytes(ID, 1, {1}));
    C.OnTimer(nullptr);
    EXPECT_EQ(Blocks, (std::vector<std::uint32_t>{0x22000001, 0x22000002, 0x22000003}));
    EXPECT_EQ(Server->queuedBlocks(H()), 0u);
}

// The server hands over only the bytes a block uses: a short block read after a long one must not
// carry the long one's bytes.
TEST_F(PollTest, ShortBlockAfterLongOneCarriesNoStaleBytes)
{
    auto& C = Recording();
    std::vector<KVRCANBlock> Got;
    C.OnCANBlockReceived = [&](TKVRCommunicationClient*, KVRCANBlock CB) { Got.push_back(CB); };
    std::vector<std::uint8_t> Long(20, 0xEE);
    Server->deliverBlock(H(), BlockBytes(0x22000001, 20, Long));
    Server->deliverBlock(H(), BlockBytes(0x22000002, 2, {1, 2}));
    C.OnTimer(nullptr);
    ASSERT_EQ(Got.size(), 2u);
    EXPECT_EQ(Got[1].Data[2], 0);
    EXPECT_EQ(Got[1].Data[12], 0);
}

TEST_F(PollTest, NothingWithoutInternalTimer)
{
    auto& C = Recording();
    Server->deliverBlock(H(), BlockBytes(0x22000001, 1, {1}));
    C.UseInternalTimer = false;
    const auto Calls = Server->calls().size();
    C.OnTimer(nullptr);
    EXPECT_EQ(Server->calls().size(), Calls);
    EXPECT_TRUE(Blocks.empty());
}

TEST_F(PollTest, SilenceRaisesOneEventPerSilence)
{
    auto& C = Recording();
    int Silences = 0;
    C.OnNoCANBlockReceived = [&](QObject*) { ++Silences; };
    C.OnTimer(nullptr);
    EXPECT_EQ(Silences, 0) << "nothing before a first block";
    Server->deliverBlock(H(), BlockBytes(0x22000001, 1, {1}));
    C.OnTimer(nullptr);
    Clock.T += 299;
    C.OnTimer(nullptr);
    EXPECT_EQ(Silences, 0);
    Clock.T += 1;
    C.OnTimer(nullptr);
    Clock.T += 1000;
    C.OnTimer(nullptr);
    EXPECT_EQ(Silences, 1);
    Server->deliverBlock(H(), BlockBytes(0x22000001, 1, {1}));
    C.OnTimer(nullptr);
    Clock.T += 300;
    C.OnTimer(nullptr);
    EXPECT_EQ(Silences, 2);
}

TEST_F(PollTest, RouteMessagesGoToTheirEventWhenAssigned)
{
    auto& C = Recording();
    C.ProcessBlock(Block(0x01F50001, 2));
    EXPECT_EQ(Blocks, std::vector<std::uint32_t>{0x01F50001});
    int Routes = 0;
    C.OnRouteMsgReceived = [&](TKVRCommunicationClient*, KVRCANBlock) { ++Routes; };
    C.ProcessBlock(Block(0x01F50002, 2));
    EXPECT_EQ(Routes, 1);
    EXPECT_EQ(Blocks.size(), 1u);
}

TEST_F(PollTest, SetupNamesAssembleFromTwoParts)
{
    auto& C = Recording();
    C.ProcessBlock(Block(0x112A0000, 8, Part(5, 0, " Morni")));
    C.ProcessBlock(Block(0x112A0000, 8, Part(5, 1, "ng\0\0\0\0")));
    // A repeated last part (the device answered twice) starts no 18-character name.
    C.ProcessBlock(Block(0x112A0000, 8, Part(5, 1, "ng\0\0\0\0")));
    C.ProcessBlock(Block(0x112F0000, 8, Part(2, 0, "Mix A ")));
    C.ProcessBlock(Block(0x112A0000, 8, Part(6, 1, "other ")));
    C.ProcessBlock(Block(0x112F0000, 8, Part(2, 1, "      ")));
    EXPECT_EQ(Names, (std::vector<std::string>{"ch 5 [Morning]", "mx 2 [Mix A]"}));
    EXPECT_TRUE(Blocks.empty()) << "name blocks are taken, dropped ones too";
}

// A bad part number comes from the device: it is dropped and traced, not asserted, so the poll
// survives it.
TEST_F(PollTest, SetupNameWithBadPartIsDropped)
{
    auto& C = Recording();
    Server->deliverBlock(H(), BlockBytes(0x112A0000, 8, Part(5, 0, "abcdef")));
    Server->deliverBlock(H(), BlockBytes(0x112A0000, 8, Part(5, 7, "ghijkl")));
    Server->deliverBlock(H(), BlockBytes(0x22000001, 1, {1}));
    C.GetTimer().SetEnabled(true);
    EXPECT_NO_THROW(C.GetTimer().DoTimer());
    EXPECT_FALSE(C.GetTimer().GetWorking());
    EXPECT_EQ(Blocks, std::vector<std::uint32_t>{0x22000001});
    EXPECT_TRUE(Names.empty());
}

TEST_F(PollTest, SetupNamesWithoutHandlerAreOrdinaryBlocks)
{
    auto& C = Recording();
    C.OnChSetupNameReceived = nullptr;
    C.ProcessBlock(Block(0x112A0000, 8, Part(5, 0, "abcdef")));
    EXPECT_EQ(Blocks, std::vector<std::uint32_t>{0x112A0000});
}

TEST_F(PollTest, FaderNamesAssembleFromFourParts)
{
    auto& C = Recording();
    const char* Parts[] = {"  Vo", "ice ", "Over", "\0\0\0\0"};
    for (std::uint8_t i = 0; i < 4; ++i)
        C.ProcessBlock(Block(0x11140000, 8, FaderPart(0x0102, i, Parts[i])));
    EXPECT_EQ(Names, std::vector<std::string>{"fader 258 [Voice Over]"});

    Names.clear();
    C.ProcessBlock(Block(0x11140000, 8, FaderPart(7, 0, "abcd")));
    C.ProcessBlock(Block(0x11140000, 8, FaderPart(7, 2, "efgh")));
    C.ProcessBlock(Block(0x11140000, 8, FaderPart(7, 3, "ijkl")));
    C.ProcessBlock(Block(0x11140000, 7, FaderPart(7, 0, "abcd")));
    EXPECT_TRUE(Names.empty());
    EXPECT_TRUE(Blocks.empty());
}

TEST_F(PollTest, ErrorBlocksRaiseTheirEventBeforeDispatch)
{
    auto& C = Recording();
    Server->deliverBlock(H(), BlockBytes(0x0F100003, 8, {0, 1}));
    C.OnTimer(nullptr);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], (Error{0x0F100003, dctTCP, "127.0.0.1", 0}));
    EXPECT_EQ(Blocks, std::vector<std::uint32_t>{0x0F100003}) << "passed on as a block too";
}

// An error read over a serial connection names the serial port, not a network address.
TEST_F(PollTest, ErrorOverSerialConnectionIsLabelledCOM)
{
    auto& C = Recording();
    C.COMPort = 4;
    ASSERT_TRUE(C.OpenSerialConnection());
    Server->deliverBlock(H(), BlockBytes(0x0F100003, 8, {0, 1}));
    KVRCANBlock CB;
    ASSERT_TRUE(C.ReadBlock(CB));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].Type, dctCOM);
    EXPECT_EQ(Errors[0].Name, "COM4");
}

TUDPMsg ErrorBroadcast(std::uint32_t From)
{
    TUDPMsg M;
    M.Address = From;
    kvr::writeLE32(M.Payload, 0, 0x06061999);
    M.Payload[16 - UDPPayloadOffset] = 8;
    kvr::writeLE32(M.Payload, 18 - UDPPayloadOffset, 0x0F100042);
    M.Payload[22 - UDPPayloadOffset] = 0x12;
    return M;
}

Bytes Image(const TUDPMsg& M)
{
    const auto I = UDPMsgToBytes(M);
    return Bytes(I.begin(), I.end());
}

TEST_F(PollTest, BroadcastsAndErrorBroadcasts)
{
    auto& C = Recording();
    std::vector<std::uint32_t> Broadcasts;
    C.OnBroadcastReceived = [&](TKVRCommunicationClient*, TUDPMsg M) { Broadcasts.push_back(M.Address); };
    TUDPMsg Status;
    Status.Address = 0x0A000005;
    kvr::writeLE32(Status.Payload, 0, UDPMagicDeviceStatus);
    Server->queueUDP(H(), Image(ErrorBroadcast(0x7F000001))); // our own device: already reported
    Server->queueUDP(H(), Image(ErrorBroadcast(0x0A000007)));
    Server->queueUDP(H(), Image(Status));
    C.OnTimer(nullptr);
    EXPECT_EQ(Broadcasts, std::vector<std::uint32_t>{0x0A000005});
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], (Error{0x0F100042, dctUDP, "10.0.0.7", 0x0A000007}));

    // A client that is not connected still drains broadcasts, but reads no blocks.
    C.CloseConnection();
    Server->deliverBlock(H(), BlockBytes(0x22000001, 1, {1}));
    Server->queueUDP(H(), Image(ErrorBroadcast(0x7F000001)));
    Server->queueUDP(H(), Image(Status));
    C.OnTimer(nullptr);
    EXPECT_EQ(Broadcasts.size(), 2u);
    EXPECT_EQ(Errors.size(), 2u);
    EXPECT_TRUE(Blocks.empty());

    C.PeriodicReadBroadcasts = false;
    Server->queueUDP(H(), Image(Status));
    C.OnTimer(nullptr);
    EXPECT_EQ(Broadcasts.size(), 2u);
}

// A server whose reads of one kind wait for their answer, as a slow server's do, letting the
// window's events through meanwhile: Meanwhile runs inside each of them.
class SlowReads : public TimedFakeServer {
public:
    SlowReads(FakeClock& Clock, RpcMethod Slow) : TimedFakeServer(Clock), Slow(Slow) {}
    bool CallWaiting() const override { return Waiting; }
    HResult ReadBlock2(std::int32_t H, Bytes& B, std::int32_t& Result) override
    {
        Wait(RpcMethod::ReadBlock2);
        return TimedFakeServer::ReadBlock2(H, B, Result);
    }
    HResult ReadUDPBlock(std::int32_t H, Bytes& B, std::int32_t& Result) override
    {
        Wait(RpcMethod::ReadUDPBlock);
        return TimedFakeServer::ReadUDPBlock(H, B, Result);
    }
    std::function<void()> Meanwhile;

private:
    void Wait(RpcMethod Method)
    {
        if (Method != Slow || !Meanwhile)
            return;
        Waiting = true;
        Meanwhile();
        Waiting = false;
    }
    RpcMethod Slow;
    bool Waiting = false;
};

// The window's read of the status broadcasts (every 500 ms) that falls into a wait of the poll is
// not made, and it is owed the next turn: the poll's burst ends after that wait, and the poll
// takes no tick until the read has been made, or for a second when it does not come. The refusal
// tells nothing of the server.
TEST_F(PollTest, AReadRefusedDuringThePollsWaitGoesNext)
{
    TUDPMsg Status;
    Status.Address = 0x0A000005;
    kvr::writeLE32(Status.Payload, 0, UDPMagicDeviceStatus);
    for (const RpcMethod Slow : {RpcMethod::ReadBlock2, RpcMethod::ReadUDPBlock}) {
        SCOPED_TRACE(Slow == RpcMethod::ReadBlock2 ? "blocks" : "datagrams");
        auto Reads = std::make_shared<SlowReads>(Clock, Slow);
        Server = Reads;
        Host->Server = Reads;
        Blocks.clear();
        auto& C = Recording();
        C.PeriodicReadBroadcasts = true;
        std::size_t Datagrams = 0;
        C.OnBroadcastReceived = [&](TKVRCommunicationClient*, TUDPMsg) { ++Datagrams; };
        const auto Taken = [&] { return Slow == RpcMethod::ReadBlock2 ? Blocks.size() : Datagrams; };
        const auto Queue = [&](int N) {
            for (int i = 0; i < N; ++i) {
                if (Slow == RpcMethod::ReadBlock2)
                    Server->deliverBlock(H(), BlockBytes(0x22000001, 1, {1}));
                else
                    Server->queueUDP(H(), Image(Status));
            }
        };
        const auto StatusReads = [&] {
            return std::count_if(Server->calls().begin(), Server->calls().end(),
                                 [](const FakeCommServer::Call& Call) { return Call.method == RpcMethod::ReadUDPBroadCasts; });
        };
        const auto StatusRead = [&] {
            TUDPMsgVector Msgs;
            (void)C.ReadStatusRecords(Msgs);
        };

        Queue(3);
        Reads->Meanwhile = StatusRead;
        C.OnTimer(nullptr);
        EXPECT_EQ(Taken(), 1u) << "the burst went on after the wait";
        EXPECT_EQ(StatusReads(), 0);
        Reads->Meanwhile = nullptr;
        C.OnTimer(nullptr);
        EXPECT_EQ(Taken(), 1u) << "the poll took the turn of the read it held off";
        StatusRead();
        EXPECT_EQ(StatusReads(), 1);
        C.OnTimer(nullptr);
        EXPECT_EQ(Taken(), 3u);

        // A read held off that does not come back holds the poll off for longer than a list's
        // period of a second.
        Queue(2);
        Reads->Meanwhile = StatusRead;
        C.OnTimer(nullptr);
        Reads->Meanwhile = nullptr;
        Clock.T += 1499;
        C.OnTimer(nullptr);
        EXPECT_EQ(Taken(), 4u);
        Clock.T += 1;
        C.OnTimer(nullptr);
        EXPECT_EQ(Taken(), 5u);

        EXPECT_EQ(C.GetStatus(), dcsConnected);
        EXPECT_TRUE(Shown.empty());
    }
}

// Two windows' clients on one thread: a call of one waits for its answer, and its wait lets the
// other's poll through. A burst there holds that call's answer until it ends, and on a late server
// the datagrams of a few frames come faster than it answers, so it would not end: the poll reads
// once there, and the rest at its next tick outside the wait.
TEST_F(PollTest, APollInsideAnotherClientsWaitReadsOnce)
{
    TUDPMsg Status;
    Status.Address = 0x0A000005;
    kvr::writeLE32(Status.Payload, 0, UDPMagicDeviceStatus);
    for (const bool Datagram : {false, true}) {
        SCOPED_TRACE(Datagram ? "datagrams" : "blocks");
        Blocks.clear();
        auto& C = Recording();
        C.PeriodicReadBroadcasts = true;
        std::size_t Datagrams = 0;
        C.OnBroadcastReceived = [&](TKVRCommunicationClient*, TUDPMsg) { ++Datagrams; };
        for (int i = 0; i < 3; ++i) {
            if (Datagram)
                Server->queueUDP(H(), Image(Status));
            else
                Server->deliverBlock(H(), BlockBytes(0x22000001, 1, {1}));
        }
        const auto Taken = [&] { return Datagram ? Datagrams : Blocks.size(); };
        // The tick's own count: the client's timer may tick in the wait too, on a loaded machine.
        std::optional<std::size_t> TakenInTheTick;
        const auto TickInTheWait = [&] {
            TakenInTheTick.reset();
            QTimer::singleShot(0, [&] {
                const std::size_t Before = Taken();
                C.OnTimer(nullptr);
                TakenInTheTick = Taken() - Before;
            });
        };
        // Inside the wait of another window's command, or of its periodic read, it takes one.
        for (const bool Periodic : {false, true}) {
            TickInTheWait();
            {
                std::optional<kvr::diag::TBackgroundWork> Read;
                if (Periodic)
                    Read.emplace();
                kvr::client::GoOnAwaitingAnswer();
            }
            ASSERT_TRUE(TakenInTheTick);
            EXPECT_EQ(*TakenInTheTick, 1u) << "a burst inside the wait" << (Periodic ? " of a read" : " of a command");
        }
        C.OnTimer(nullptr);
        EXPECT_EQ(Taken(), 3u);
    }
}

TEST_F(ClientTest, ProgressPercentages)
{
    auto& C = MakeClient();
    std::vector<std::array<int, 3>> Events;
    C.OnProgress = [&](TKVRCommunicationClient*, int Bytes, int Sum, int Total) { Events.push_back({Bytes, Sum, Total}); };
    C.SetProgress(100, 200);
    EXPECT_EQ(C.BytesSum, 100u);
    C.SetProgress(150, 200);
    EXPECT_EQ(C.BytesSum, 150u);
    C.SetProgress(10, 200);
    EXPECT_EQ(C.BytesSum, 160u);
    EXPECT_EQ(Events, (std::vector<std::array<int, 3>>{{100, 100, 200}, {150, 150, 200}, {10, 160, 200}}));

    Events.clear();
    C.SetProgress(0, 1000);
    C.SetProgress(1, 1000);
    EXPECT_EQ(Events.size(), 1u) << "0 % twice raises once";

    // Above about 21 MB bytes x 100 leaves 32 bits.
    Events.clear();
    C.SetProgress(30'000'000, 40'000'000);
    ASSERT_EQ(Events.size(), 1u);
    C.SetProgress(36'000'000, 40'000'000);
    ASSERT_EQ(Events.size(), 2u);
    C.SetProgress(36'100'000, 40'000'000);
    EXPECT_EQ(Events.size(), 2u) << "still 90 %";
    C.SetProgress(5, 0);
    EXPECT_EQ(Events.size(), 3u) << "a total of 0 counts as 1";
}

} // namespace
} // namespace clienttest
