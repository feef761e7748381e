// Block and UDP exchange on the fake server and the fake clock.

#include <csignal>

#include "clientfixture.h"
#include "diagnostics/kvrassert.h"
#include "kvrdata/byteorder.h"

namespace clienttest {
namespace {

using namespace Kvrdata_ns;
using kvr::commserver::HrServerUnavailable;

TEST(BlockMatch, RuleUnderMasks)
{
    struct Case {
        const char* What;
        KVRCANBlock R;
        KVRCANBlock Pattern;
        unsigned IDMask;
        std::uint8_t LenMask;
        std::uint64_t DataMask;
        bool Matches;
    };
    const auto P3 = Block(0x112A0000, 3, {1, 2, 3, 4, 5, 6, 7, 8});
    const Case Cases[] = {
        {"same block", P3, P3, 0xFFFFFFFF, 0xFF, ~0ull, true},
        {"ID differs", Block(0x112A0001, 3, {1, 2, 3}), P3, 0xFFFFFFFF, 0xFF, ~0ull, false},
        {"ID differs outside the mask", Block(0x112A0001, 3, {1, 2, 3}), P3, 0xFFFF0000, 0xFF, ~0ull, true},
        {"length differs", Block(0x112A0000, 4, {1, 2, 3}), P3, 0xFFFFFFFF, 0xFF, ~0ull, false},
        {"LenMask 0 accepts any length", Block(0x112A0000, 8, {1, 2, 3}), P3, 0xFFFFFFFF, 0, ~0ull, true},
        {"pattern length 3 limits the data", Block(0x112A0000, 3, {1, 2, 3, 9, 9, 9, 9, 9}), P3, 0xFFFFFFFF, 0xFF,
         ~0ull, true},
        {"third byte differs", Block(0x112A0000, 3, {1, 2, 4}), P3, 0xFFFFFFFF, 0xFF, ~0ull, false},
        {"top mask byte is Data[0]", Block(0x112A0000, 3, {1, 9, 9}), P3, 0xFFFFFFFF, 0xFF, 0xFF00000000000000ull,
         true},
        {"Data[0] differs under top byte", Block(0x112A0000, 3, {0, 2, 3}), P3, 0xFFFFFFFF, 0xFF,
         0xFF00000000000000ull, false},
        {"low mask byte is Data[7]", Block(0x1, 8, {0, 0, 0, 0, 0, 0, 0, 0x5A}), Block(0x1, 8, {9, 9, 9, 9, 9, 9, 9, 0x5A}),
         0xFFFFFFFF, 0xFF, 0x00000000000000FFull, true},
        {"partial mask bits", Block(0x1, 8, {0xF1}), Block(0x1, 8, {0x01}), 0xFFFFFFFF, 0xFF, 0x0F00000000000000ull,
         true},
        {"pattern length 0 ignores data", Block(0x1, 8, {7, 7}), Block(0x1, 0), 0xFFFFFFFF, 0, ~0ull, true},
        {"pattern length 8 compares all", Block(0x1, 8, {1, 2, 3, 4, 5, 6, 7, 0}), Block(0x1, 8, {1, 2, 3, 4, 5, 6, 7, 8}),
         0xFFFFFFFF, 0xFF, ~0ull, false},
        {"pattern length above 8 compares 8", Block(0x1, 20, {1, 2, 3, 4, 5, 6, 7, 8, 0}),
         Block(0x1, 20, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 0xFFFFFFFF, 0xFF, ~0ull, true},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(kvr::client::BlockMatches(Case.R, Case.Pattern, Case.IDMask, Case.LenMask, Case.DataMask),
                  Case.Matches)
            << Case.What;
}

TEST_F(ClientTest, SendResultCodesGiveStatusAttemptsAndPauses)
{
    struct Case {
        const char* What;
        std::vector<std::int32_t> Results;
        bool Responding;
        bool Sent;
        TKVRClientStatus Status;
        std::size_t Calls;
        std::size_t Pauses;
    };
    const Case Cases[] = {
        {"sent at once", {0}, true, true, dcsConnected, 1, 0},
        {"9: not connected, no pause", {9}, true, false, dcsNotConnected, 1, 0},
        {"3: no connection", {3}, true, false, dcsNotConnected, 1, 0},
        {"other results use up the retries", {5, 5, 5, 5, 5, 5}, true, false, dcsConnected, 5, 5},
        {"second attempt succeeds", {5, 0}, true, true, dcsConnected, 2, 1},
        {"reconnecting does not count and ends with the first success", {10, 10, 10, 10, 10, 10, 0}, true, true,
         dcsConnected, 7, 6},
        {"reconnecting then gone", {10, 9}, true, false, dcsNotConnected, 2, 1},
        {"a failing HRESULT is a failed attempt", {}, false, false, dcsConnected, 5, 5},
    };
    for (const auto& Case : Cases) {
        SetUp();
        auto& C = Connected();
        std::vector<TKVRClientStatus> Seen;
        C.OnStatusChanged = [&](QObject*) { Seen.push_back(C.GetStatus()); };
        Server->scriptResults(RpcMethod::SendBlock, Case.Results);
        Server->setResponding(Case.Responding);
        Clock.Sleeps.clear();
        const auto Start = Clock.T;
        KVRCANBlock CB = Block(0x11000000, 2, {1, 2});
        EXPECT_EQ(C.SendBlock(CB), Case.Sent) << Case.What;
        EXPECT_EQ(C.GetStatus(), Case.Status) << Case.What;
        EXPECT_EQ(CallCount(RpcMethod::SendBlock), Case.Calls) << Case.What;
        // Each pause lasts 200 ms, letting messages through every few of them.
        EXPECT_EQ(Clock.T - Start, 200 * Case.Pauses) << Case.What;
        ExpectShortSleeps(Case.What);
        if (Case.Results.size() > 1 && Case.Results[0] == 10 && Case.Sent) {
            EXPECT_EQ(Seen, (std::vector<TKVRClientStatus>{dcsTryingReconnect, dcsConnected})) << Case.What;
        }
        TearDown();
    }
}

TEST_F(ClientTest, ReconnectingStateKeepsSendingAndRecovers)
{
    auto& C = Connected();
    C.SetStatus(dcsTryingReconnect);
    KVRCANBlock CB = Block(0x11000000, 0);
    EXPECT_TRUE(C.SendBlock(CB));
    EXPECT_EQ(C.GetStatus(), dcsConnected);

    C.SetStatus(dcsTryingReconnect);
    Server->deliverBlock(H(), BlockBytes(0x11000001, 1, {5}));
    EXPECT_TRUE(C.ReadBlock(CB));
    EXPECT_EQ(C.GetStatus(), dcsConnected) << "a successful read ends it too";
}

TEST_F(ClientTest, EndlessReconnectingDoesNotHoldTheThreadForEver)
{
    auto& C = Connected();
    Server->scriptResults(RpcMethod::SendBlock, std::vector<std::int32_t>(200, 10));
    KVRCANBlock CB = Block(0x11000000, 0);
    EXPECT_FALSE(C.SendBlock(CB));
    EXPECT_EQ(C.GetStatus(), dcsTryingReconnect);
    EXPECT_LE(CallCount(RpcMethod::SendBlock), 60u);
}

TEST_F(ClientTest, SendWithoutConnectionOrRetriesCallsNothing)
{
    auto& C = MakeClient();
    KVRCANBlock CB = Block(0x11000000, 0);
    EXPECT_FALSE(C.SendBlock(CB));
    EXPECT_EQ(CallCount(RpcMethod::SendBlock), 0u);
    // The pacing still counts from this call.
    const auto Before = Clock.T;
    EXPECT_FALSE(C.SendBlock(CB));
    EXPECT_EQ(Clock.T - Before, 10u);

    auto& D = Connected();
    D.Retries = 0;
    KVRCANBlock Answer;
    EXPECT_FALSE(D.SendBlock(CB));
    EXPECT_FALSE(kvr::client::Answered(D.RequestBlockFiltered(CB, Answer, ~0u, 0, 0, 0)));
    EXPECT_EQ(CallCount(RpcMethod::SendBlock), 0u);
}

TEST_F(ClientTest, PacingWaitsTheRestOfTicksSendLettingMessagesThrough)
{
    auto& C = Connected();
    C.TicksSend = 10;
    KVRCANBlock CB = Block(0x11000000, 0);
    ASSERT_TRUE(C.SendBlock(CB));
    Clock.T += 2;
    const auto Start = Clock.T;
    const auto Pumps = Clock.Pumps;
    ASSERT_TRUE(C.SendBlock(CB));
    EXPECT_EQ(Clock.T - Start, 8u);
    // Messages get through between short sleeps; the wait does not spin on them.
    EXPECT_EQ(Clock.Pumps - Pumps, 3);
    EXPECT_EQ(Clock.Sleeps, (std::vector<unsigned>{2, 2, 1}));

    // After a pause longer than TicksSend nothing is waited.
    Clock.T += 50;
    const auto Pumps2 = Clock.Pumps;
    ASSERT_TRUE(C.SendBlock(CB));
    EXPECT_EQ(Clock.Pumps, Pumps2);

    // ResetFixedTicks forgets the last send.
    C.ResetFixedTicks();
    const auto Pumps3 = Clock.Pumps;
    ASSERT_TRUE(C.SendBlock(CB));
    EXPECT_EQ(Clock.Pumps, Pumps3);
}

TEST_F(ClientTest, ReadBlockExEndsWhenTheServerAnswersLate)
{
    auto& C = Connected();
    // Every empty answer comes 5 ms after the time asked for: the time left turns negative.
    Server->ExtraWait = 5;
    KVRCANBlock CB;
    EXPECT_FALSE(C.ReadBlockEx(100, CB));
    EXPECT_EQ(CallCount(RpcMethod::ReadBlockEx2), 1u);
    EXPECT_TRUE(C.UseInternalTimer);

    Server->ExtraWait = 0;
    EXPECT_FALSE(C.ReadBlockEx(0, CB));
    EXPECT_EQ(CallCount(RpcMethod::ReadBlockEx2), 2u) << "time-out 0 asks once";
}

TEST_F(ClientTest, ReadFailuresSetStatus)
{
    auto& C = Connected();
    KVRCANBlock CB;
    Server->scriptResults(RpcMethod::ReadBlock2, {11});
    EXPECT_FALSE(C.ReadBlock(CB));
    EXPECT_EQ(C.GetStatus(), dcsNotConnected) << "11 closes the connection";
    EXPECT_EQ(CallCount(RpcMethod::CloseConnection), 1u);

    Server->setResponding(false);
    EXPECT_FALSE(C.ReadBlock(CB));
    EXPECT_EQ(C.GetStatus(), dcsServerNotResponding);
}

// A read not made because another call waits on the server's connection (a window's read that
// the wait's events let through) tells nothing of the server or the link.
TEST_F(ClientTest, AReadRefusedForAWaitingCallIsNoServerFailure)
{
    auto& C = Connected();
    Server->setResponding(false, kvr::commserver::HrCallRefused);
    const std::vector<std::pair<const char*, std::function<bool()>>> Reads{
        {"ReadBlock", [&] { KVRCANBlock CB; return C.ReadBlock(CB); }},
        {"ReadBlockEx", [&] { KVRCANBlock CB; return C.ReadBlockEx(100, CB); }},
        {"ReadUDPBlock", [&] { TUDPMsg M; return C.ReadUDPBlock(M); }},
        {"ReadUDPBlockV6", [&] { TUDPMsgV6 M; return C.ReadUDPBlockV6(&M); }},
        {"ReadStatusRecords", [&] { TUDPMsgVector Msgs; return C.ReadStatusRecords(Msgs) == kvr::client::TReadTurn::Made; }},
        {"ReadStatusRecordsV6", [&] { TUDPMsgsV6 Msgs; return C.ReadStatusRecordsV6(Msgs) == kvr::client::TReadTurn::Made; }},
    };
    for (const auto& [Name, Read] : Reads) {
        EXPECT_FALSE(Read()) << Name;
        EXPECT_EQ(C.GetStatus(), dcsConnected) << Name;
    }
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(CallCount(RpcMethod::CloseConnection), 0u);
}

// A send not made because another call waits on the connection went nowhere and tells nothing
// of the link: it is not counted as a failed attempt and tried again behind that call's back.
TEST_F(ClientTest, ASendThatWasNotMadeIsNotTriedAgain)
{
    auto& C = Connected();
    const std::size_t before = CallCount(RpcMethod::SendBlock);
    Server->setResponding(false, kvr::commserver::HrCallRefused);
    KVRCANBlock CB;
    CB.ID = 0x112E0000;
    EXPECT_FALSE(C.SendBlock(CB));
    EXPECT_EQ(CallCount(RpcMethod::SendBlock) - before, 1u);
    EXPECT_TRUE(Clock.Sleeps.empty()) << "paused as after a failed send";
    EXPECT_EQ(C.GetStatus(), dcsConnected);
    EXPECT_TRUE(Shown.empty());
}

// A server that did not answer in time answers again: the program goes on with it, without a
// restart. The connection to it went with the late call, and the link the server held with it:
// the poll opens the window's link again.
TEST_F(ClientTest, AServerThatAnswersAgainIsTakenBackWithTheLink)
{
    auto& C = Connected();
    KVRCANBlock CB;
    Server->setResponding(false);
    EXPECT_FALSE(C.ReadBlock(CB));
    ASSERT_EQ(C.GetStatus(), dcsServerNotResponding);
    Server->setResponding(true);
    C.OnTimer(nullptr);
    C.OnTimer(nullptr);
    EXPECT_EQ(C.GetStatus(), dcsConnected);
    EXPECT_EQ(CallCount(RpcMethod::OpenTCPConnection), 2u);
    Server->deliverBlock(H(), BlockBytes(0x22000000, 1, {1}));
    EXPECT_TRUE(C.ReadBlock(CB)) << "the link brings blocks again";
    EXPECT_TRUE(Shown.empty()) << "told to restart the program";
}

TEST_F(ClientTest, FilteredReadDispatchesOthersAndTakesTheMatch)
{
    auto& C = Connected();
    std::vector<std::uint32_t> Events;
    C.OnCANBlockReceived = [&](TKVRCommunicationClient*, KVRCANBlock CB) { Events.push_back(CB.ID); };
    Server->deliverBlock(H(), BlockBytes(0x22000000, 1, {1}));
    Server->deliverBlock(H(), BlockBytes(0x112E0005, 8, {1, 2, 3, 4, 5, 6, 7, 8}));
    KVRCANBlock Pattern = Block(0x112E0000, 8);
    ASSERT_TRUE(kvr::client::Answered(C.ReadBlockFiltered(Pattern, 0xFFFF0000, 0xFF, 0, -1)));
    EXPECT_EQ(Pattern.ID, 0x112E0005u);
    EXPECT_EQ(Pattern.Data[7], 8);
    EXPECT_EQ(Events, std::vector<std::uint32_t>{0x22000000});
    EXPECT_TRUE(C.UseInternalTimer);
}

TEST_F(ClientTest, FilteredReadWaitsTicksReadForNothing)
{
    auto& C = Connected();
    C.TicksRead = 300;
    const auto Start = Clock.T;
    KVRCANBlock Pattern = Block(0x112E0000, 8);
    const kvr::client::TBlockRead Read = C.ReadBlockFiltered(Pattern, ~0u, 0, 0, -1);
    ASSERT_TRUE(Read.WasMade()) << "the device was silent, the reads were made";
    EXPECT_FALSE(Read.Value());
    EXPECT_EQ(Clock.T - Start, 300u);
}

// A wait for an answer keeps the windows alive: messages get through all along it, never with the
// receive poll on, and also when the answer comes at once.
TEST_F(ClientTest, WaitsLetMessagesThroughWithoutThePoll)
{
    auto& C = Connected();
    C.TicksSend = 0;
    C.TicksRead = 300;
    std::vector<std::uint64_t> PumpTimes;
    bool PollOn = false;
    OnPump = [&] {
        PumpTimes.push_back(Clock.T);
        PollOn = PollOn || C.UseInternalTimer;
    };
    const auto Start = Clock.T;
    KVRCANBlock Pattern = Block(0x112E0000, 8);
    EXPECT_FALSE(kvr::client::Answered(C.ReadBlockFiltered(Pattern, ~0u, 0, 0, -1)));
    ASSERT_FALSE(PumpTimes.empty()) << "nothing got through during a 300 ms wait";
    std::uint64_t Last = Start;
    for (const std::uint64_t T : PumpTimes) {
        EXPECT_LE(T - Last, 60u);
        Last = T;
    }
    EXPECT_LE(Clock.T - Last, 60u);
    EXPECT_FALSE(PollOn);
    EXPECT_TRUE(C.UseInternalTimer);

    // A device that answers at once, each request taking a fraction of a millisecond, as a
    // transfer's blocks: messages still get through, once a frame of the screen (16 ms), not
    // after every request.
    int Answered = 0;
    Server->onSendBlock = [&](std::int32_t Handle, const Bytes&) {
        if (++Answered % 4 == 0)
            Clock.T += 1;
        Server->deliverBlock(Handle, BlockBytes(0x112E0000, 8, {1}));
    };
    PumpTimes.clear();
    Clock.T += 100;
    const auto RunStart = Clock.T;
    for (int i = 0; i < 400; ++i) {
        KVRCANBlock Request = Block(0x112E0000, 0);
        KVRCANBlock Expected = Block(0x112E0000, 0);
        ASSERT_TRUE(kvr::client::Answered(C.RequestBlockFiltered(Request, Expected, ~0u, 0, 0, -1)));
    }
    ASSERT_FALSE(PumpTimes.empty());
    EXPECT_LE(PumpTimes.front() - RunStart, 1u) << "the first request lets messages through";
    for (std::size_t i = 1; i < PumpTimes.size(); ++i)
        EXPECT_LE(PumpTimes[i] - PumpTimes[i - 1], 17u);
    EXPECT_LE(Clock.T - PumpTimes.back(), 17u);
    EXPECT_LT(PumpTimes.size(), 20u);
    EXPECT_FALSE(PollOn);
}

// A block read tells a device that did not answer from a read that was not made: another call of
// the client waited for its answer, or a late server did not answer in time (it waited its turn),
// or no server can be had (it failed). Only a read that was made is news of the device.
TEST_F(ClientTest, ABlockReadNotMadeIsNoSilentDevice)
{
    using kvr::client::TReadTurn;
    struct Case {
        const char* name;
        std::function<void()> make;
        TReadTurn turn;
    };
    const std::vector<Case> cases = {
        {"a silent device", [] {}, TReadTurn::Made},
        {"another call waits", [this] { Server->Waiting = true; }, TReadTurn::Waited},
        {"a late server", [this] { Server->setResponding(false); }, TReadTurn::Waited},
        {"no server", [this] {
             Server->setResponding(false, HrServerUnavailable);
             Host->CreateResults = {kvr::client::HrServerExecFailure, kvr::client::HrServerExecFailure,
                                    kvr::client::HrServerExecFailure, kvr::client::HrServerExecFailure};
         },
         TReadTurn::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        auto& C = Connected();
        c.make();
        KVRCANBlock Request = Block(0x112E0000, 0);
        KVRCANBlock Expected = Block(0x112E0000, 0);
        const kvr::client::TBlockRead Asked = C.RequestBlockFiltered(Request, Expected, ~0u, 0, 0, 50);
        EXPECT_EQ(Asked.Turn(), c.turn);
        if (Asked.WasMade()) {
            EXPECT_FALSE(Asked.Value());
        }
        KVRCANBlock Pattern = Block(0x112E0000, 8);
        EXPECT_EQ(C.ReadBlockFiltered(Pattern, ~0u, 0, 0, 50).Turn(), c.turn);
    }
}

TEST_F(ClientTest, RequestRetriesUntilAnswered)
{
    auto& C = Connected();
    int Sends = 0;
    Server->onSendBlock = [&](std::int32_t Handle, const Bytes&) {
        if (++Sends == 3)
            Server->deliverBlock(Handle, BlockBytes(0x112E0000, 8, {0, 0, 0, 1}));
    };
    KVRCANBlock Request = Block(0x112E0000, 0);
    KVRCANBlock Expected = Block(0x112E0000, 0);
    ASSERT_TRUE(kvr::client::Answered(C.RequestBlockFiltered(Request, Expected, ~0u, 0, 0, 50)));
    EXPECT_EQ(Sends, 3);
    EXPECT_EQ(Expected.Data[3], 1);
}

// A request that is never answered waits its time-out once per try, from its send: the read that
// went with the send is part of that wait, not a wait before it.
TEST_F(ClientTest, AnUnansweredRequestWaitsItsTimeOutOncePerTry)
{
    auto& C = Connected();
    C.TicksSend = 0;
    C.Retries = 2;
    // Shorter than the slice the read with the send waits, and longer.
    for (const int Timeout : {30, 300}) {
        const auto Start = Clock.T;
        KVRCANBlock Request = Block(0x112E0000, 0);
        KVRCANBlock Expected = Block(0x112E0000, 0);
        const kvr::client::TBlockRead Asked = C.RequestBlockFiltered(Request, Expected, ~0u, 0, 0, Timeout);
        ASSERT_TRUE(Asked.WasMade()) << Timeout;
        EXPECT_FALSE(Asked.Value()) << Timeout;
        EXPECT_EQ(Clock.T - Start, 2u * static_cast<unsigned>(Timeout)) << Timeout;
    }
}

// An older-generation broadcast collection: record size, two spare bytes, then the records.
Bytes Collection(const std::vector<TUDPMsg>& Msgs)
{
    Bytes B(4);
    kvr::writeBE16(B, 0, UDPMsgSize);
    for (const auto& M : Msgs) {
        const auto Image = UDPMsgToBytes(M);
        B.insert(B.end(), Image.begin(), Image.end());
    }
    return B;
}

TUDPMsg Status(std::uint32_t IP, std::uint32_t MAC, std::uint32_t DID, std::uint32_t PID, const char* Name = "")
{
    TUDPMsg M;
    M.Address = IP;
    kvr::writeLE32(M.Payload, 0, UDPMagicDeviceStatus);
    kvr::writeLE32(M.Payload, 4, MAC);
    kvr::writeLE32(M.Payload, 8, DID);
    kvr::writeLE32(M.Payload, 12, PID);
    for (int i = 0; Name[i] && i < 10; ++i)
        M.Payload[20 + i] = static_cast<std::uint8_t>(Name[i]);
    M.Length = 60;
    return M;
}

TEST_F(ClientTest, GetDAFindsTheNthMatch)
{
    auto& C = MakeClient();
    Server->setBroadcasts(Collection({Status(0x0A000001, 0x55000101, 1, 0x41424344),
                                      Status(0x0A000009, 0x55000109, 2, 0x41424344),
                                      Status(0x0A000002, 0x55000102, 1, 0x41424344),
                                      Status(0x0A000003, 0x55000103, 1, 0x41424344)}));
    TDeviceAddr DA;
    EXPECT_EQ(C.GetDA(0x41424344, 1, 2, DA).Value(), 2);
    EXPECT_EQ(DA.IP, 0x0A000002u);
    EXPECT_EQ(DA.MAC, 0x000102u);
    EXPECT_EQ(DA.PID, 0x41424344u);
    EXPECT_EQ(DA.DID, 1u);
    EXPECT_EQ(DA.CK, dckBroadcast);

    TDeviceAddr Untouched;
    Untouched.IP = 77;
    EXPECT_EQ(C.GetDA(0x41424344, 1, 5, Untouched).Value(), 3);
    EXPECT_EQ(Untouched.IP, 77u);
    EXPECT_EQ(C.GetDA(0x41424344, 3, 1, Untouched).Value(), 0);

    TDeviceAddr ByMAC;
    ASSERT_TRUE(C.GetDAbyMAC(0x000109, ByMAC).Value());
    EXPECT_EQ(ByMAC.IP, 0x0A000009u);
    EXPECT_EQ(ByMAC.DID, 2u);
    EXPECT_FALSE(C.GetDAbyMAC(0x000999, ByMAC).Value());
}

TEST_F(ClientTest, NameFromIPComesFromBroadcasts)
{
    auto& C = MakeClient();
    Server->setBroadcasts(Collection({Status(0x0A000001, 0x101, 1, 0x41424344, "Frame A  ")}));
    EXPECT_EQ(C.GetNameFromIP(0x0A000001), "Frame A");
    EXPECT_EQ(C.GetNameFromIP(0xC0A80101), "192.168.1.1");
}

TEST_F(ClientTest, UDPSendAndRead)
{
    auto& C = MakeClient();
    TUDPMsg M = MakeSetDHCPMsg();
    EXPECT_TRUE(C.SendUDPBlock(M));
    EXPECT_EQ(Server->calls().back().bytes.size(), UDPSentSize);
    Server->scriptResults(RpcMethod::SendUDPBlock, {4});
    Clock.Sleeps.clear();
    const auto Start = Clock.T;
    EXPECT_FALSE(C.SendUDPBlock(M));
    EXPECT_EQ(Clock.T - Start, 10u + 200u) << "paced, then the pause after the failure";
    ExpectShortSleeps("UDP");

    const auto Image = UDPMsgToBytes(Status(0x0A000001, 1, 2, 3));
    Server->queueUDP(C.GetClientHandle(), Bytes(Image.begin(), Image.end()));
    TUDPMsg In;
    ASSERT_TRUE(C.ReadUDPBlock(In));
    EXPECT_EQ(In.Address, 0x0A000001u);
    EXPECT_FALSE(C.ReadUDPBlock(In));
    EXPECT_THROW(C.ReadUDPBlockV6(nullptr), EAssertionFailed);
}

// Under a debugger the assertion returns once the debugger lets the program go on; the missing
// message must then fail the call, not be used.
TEST_F(ClientTest, MissingNewerGenerationMessageFailsAfterTheDebuggerBreak)
{
    auto& C = Connected();
    const auto PreviousProbe = kvr::diag::SetDebuggerProbe([] { return true; });
    const auto PreviousTrap = std::signal(SIGTRAP, SIG_IGN);
    const std::size_t Calls = Server->calls().size();
    EXPECT_FALSE(C.SendUDPBlockV6(nullptr));
    EXPECT_FALSE(C.ReadUDPBlockV6(nullptr));
    std::signal(SIGTRAP, PreviousTrap);
    kvr::diag::SetDebuggerProbe(PreviousProbe);
    EXPECT_EQ(Server->calls().size(), Calls) << "no server call without a message";
}

} // namespace
} // namespace clienttest
