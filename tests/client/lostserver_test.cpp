// A server that goes under a client that its window holds open: the client's own poll takes the
// next server, without a call of the window's, and opens on it the connection the window still
// wants; the window is told once that what came from the old server is no longer live.

#include "client/clientfixture.h"

namespace clienttest {
namespace {

using Kvrdata_ns::dckFixedIP;

// The server ends, and the next one the host hands out is a fresh one.
void EndServer(std::shared_ptr<TimedFakeServer>& Server, FakeHost& Host, FakeClock& Clock)
{
    Server->end();
    Server = Host.Server = std::make_shared<TimedFakeServer>(Clock);
}

// The first Count methods called of S.
std::vector<RpcMethod> FirstMethods(const FakeCommServer& S, std::size_t Count)
{
    std::vector<RpcMethod> out;
    for (const auto& Call : S.calls())
        if (out.size() < Count)
            out.push_back(Call.method);
    return out;
}

// Each way of opening a connection is made again, with what it was opened with, on the next
// server by the poll alone. The window closes a connection the client reports not connected (as
// the watch window does); that close, which the loss itself brings about, does not stop it.
TEST_F(ClientTest, TheLinkOfALostServerIsOpenedAgainOnTheNextByThePoll)
{
    const struct {
        const char* name;
        std::function<bool(TKVRCommunicationClient&)> open;
        RpcMethod method;
    } cases[] = {
        {"by address",
         [](TKVRCommunicationClient& C) {
             TDeviceAddr DA;
             DA.CK = dckFixedIP;
             DA.IP = 0x0A000009;
             return C.OpenConnection(DA);
         },
         RpcMethod::OpenConnection},
        {"by TCP",
         [](TKVRCommunicationClient& C) {
             C.SetHostname("10.0.0.7");
             C.TCPPort = 2108;
             return C.OpenTCPConnection();
         },
         RpcMethod::OpenTCPConnection},
        {"by serial line",
         [](TKVRCommunicationClient& C) {
             C.COMPort = 3;
             return C.OpenSerialConnection();
         },
         RpcMethod::OpenSerialConnection},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto& C = MakeClient();
        C.ShortClient = "TDV";
        std::vector<TKVRClientStatus> seen;
        int lost = 0;
        C.OnStatusChanged = [&](QObject*) {
            seen.push_back(C.GetStatus());
            if (C.GetStatus() == dcsNotConnected)
                C.CloseConnection();
        };
        C.OnServerLost = [&](QObject*) {
            ++lost;
            EXPECT_FALSE(C.HasServer()) << "raised before the next server is taken";
        };
        ASSERT_TRUE(c.open(C));
        const FakeCommServer::Call opened = Server->calls().back();
        ASSERT_EQ(opened.method, c.method);
        seen.clear();

        EndServer(Server, *Host, Clock);
        C.OnTimer(nullptr);
        EXPECT_EQ(C.GetStatus(), dcsConnected);
        EXPECT_EQ(seen, (std::vector<TKVRClientStatus>{dcsNotConnected, dcsConnected}));
        EXPECT_EQ(lost, 1);
        ASSERT_EQ(FirstMethods(*Server, 2), (std::vector<RpcMethod>{RpcMethod::GetVersion, c.method}));
        const FakeCommServer::Call& again = Server->calls()[1];
        EXPECT_EQ(again.numbers, opened.numbers);
        EXPECT_EQ(again.text, opened.text);
        EXPECT_EQ(again.bytes, opened.bytes);
        EXPECT_TRUE(C.GetTimer().GetEnabled());
        EXPECT_TRUE(Shown.empty());

        C.OnTimer(nullptr);
        EXPECT_EQ(lost, 1) << "once per server";
        EXPECT_EQ(CallCount(c.method), 1u) << "opened once";
        TearDown();
    }
}

// An open or a close that the events of another call's wait let through (a click in the
// maintenance window's list while the poll waits on a slow server) is not made and changes
// nothing: the link the server holds stays the client's, and is the one opened again on the next
// server.
TEST_F(ClientTest, AnOpenOrCloseRefusedWhileACallWaitsForgetsNoLink)
{
    const auto open = [](TKVRCommunicationClient& C, std::uint32_t IP) {
        TDeviceAddr DA;
        DA.CK = dckFixedIP;
        DA.IP = IP;
        return C.OpenConnection(DA);
    };
    const struct {
        const char* name;
        std::function<bool(TKVRCommunicationClient&)> refused;
    } cases[] = {
        {"close", [](TKVRCommunicationClient& C) { return C.CloseConnection(); }},
        {"open of another device", [&](TKVRCommunicationClient& C) { return open(C, 0x0A00000A); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto& C = MakeClient();
        ASSERT_TRUE(open(C, 0x0A000009));
        const FakeCommServer::Call opened = Server->calls().back();
        const std::size_t calls = Server->calls().size();
        Server->Waiting = true;
        EXPECT_FALSE(c.refused(C));
        Server->Waiting = false;
        EXPECT_EQ(Server->calls().size(), calls) << "a call made while another waits";
        EXPECT_EQ(C.GetStatus(), dcsConnected);

        EndServer(Server, *Host, Clock);
        Clock.T += 1500; // the poll leaves the refused command its turn for a second and a half
        C.OnTimer(nullptr);
        ASSERT_EQ(FirstMethods(*Server, 2), (std::vector<RpcMethod>{RpcMethod::GetVersion, RpcMethod::OpenConnection}));
        EXPECT_EQ(Server->calls()[1].bytes, opened.bytes);
        TearDown();
    }
}

// The connection the window wants when the next server comes is the one opened on it: the one it
// held, one it asked for while none could be had, or none once it closed. A transfer that was
// running keeps its link closed until it ends; the poll takes the next server also for a window
// that holds no link and calls nothing.
TEST_F(ClientTest, TheNextServerGetsTheConnectionTheWindowStillWants)
{
    const auto openFixed = [](TKVRCommunicationClient& C) {
        TDeviceAddr DA;
        DA.CK = dckFixedIP;
        DA.IP = 0x0A000009;
        return C.OpenConnection(DA);
    };
    const struct {
        const char* name;
        bool openFirst;
        std::function<void(TKVRCommunicationClient&)> meanwhile; // while no server can be had
        bool reopened;
    } cases[] = {
        {"held", true, [](TKVRCommunicationClient&) {}, true},
        {"closed meanwhile", true, [](TKVRCommunicationClient& C) { EXPECT_FALSE(C.CloseConnection()); }, false},
        {"asked for meanwhile", false, [&](TKVRCommunicationClient& C) { EXPECT_FALSE(openFixed(C)); }, true},
        {"none", false, [](TKVRCommunicationClient&) {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto& C = MakeClient();
        C.PeriodicReadBroadcasts = false; // no call of its own: only the poll finds the server gone
        int lost = 0;
        C.OnServerLost = [&](QObject*) { ++lost; };
        if (c.openFirst) {
            ASSERT_TRUE(openFixed(C));
        }
        const int created = Host->Creations;

        // None can be had for a while; the user is told once.
        Host->CreateResults.assign(8, kvr::client::HrServerExecFailure);
        EndServer(Server, *Host, Clock);
        C.OnTimer(nullptr);
        EXPECT_FALSE(C.HasServer());
        EXPECT_EQ(C.GetStatus(), dcsServerNotResponding);
        EXPECT_GT(Host->Creations, created) << "the poll tried";
        c.meanwhile(C);
        C.OnTimer(nullptr);
        Host->CreateResults.clear();
        Clock.T += 3000;
        C.OnTimer(nullptr);
        ASSERT_TRUE(C.HasServer()) << "the poll took the next one";
        EXPECT_EQ(lost, 1);
        EXPECT_EQ(C.GetStatus(), c.reopened ? dcsConnected : dcsNotConnected);
        EXPECT_EQ(CallCount(RpcMethod::OpenConnection), c.reopened ? 1u : 0u);
        EXPECT_EQ(Shown, std::vector<unsigned>{kvr::client::msgInstallFailed}) << "why none could be had, once";
        TearDown();
    }

    // A transfer finds the server gone: its link stays closed until the transfer has ended.
    SetUp();
    auto& C = MakeClient();
    ASSERT_TRUE(openFixed(C));
    C.SetTransferActive(true);
    EndServer(Server, *Host, Clock);
    KVRCANBlock CB;
    EXPECT_FALSE(C.SendBlock(CB));
    C.OnTimer(nullptr);
    EXPECT_EQ(C.GetStatus(), dcsNotConnected);
    C.SetTransferActive(false);
    C.OnTimer(nullptr);
    EXPECT_EQ(C.GetStatus(), dcsConnected);
}

// A new server learns a device reached by its broadcasts only from its next status broadcast: an
// open it refuses is tried again by the poll for a while, then given up.
TEST_F(ClientTest, ANextServerThatDoesNotKnowTheDeviceYetIsAskedAgainForAWhile)
{
    auto& C = MakeClient();
    TDeviceAddr DA;
    DA.CK = Kvrdata_ns::dckBroadcast;
    DA.IP = 0x0A000009;
    DA.MAC = 0x1234;
    ASSERT_TRUE(C.OpenConnection(DA));
    for (const bool learns : {true, false}) {
        SCOPED_TRACE(learns ? "it learns the device" : "the device is gone");
        EndServer(Server, *Host, Clock);
        Server->scriptResults(RpcMethod::OpenConnection,
                              std::vector<std::int32_t>(learns ? 2 : 1000, kvr::commserver::ResultNoConnection));
        for (int tick = 0; tick < 60 && (tick == 0 || C.GetStatus() != dcsConnected); ++tick) {
            Clock.T += 300;
            C.OnTimer(nullptr);
        }
        const std::size_t tried = CallCount(RpcMethod::OpenConnection);
        if (learns) {
            EXPECT_EQ(C.GetStatus(), dcsConnected);
            EXPECT_EQ(tried, 3u);
        } else {
            EXPECT_EQ(C.GetStatus(), dcsNotConnected);
            EXPECT_GT(tried, 10u);
            Clock.T += 60000;
            C.OnTimer(nullptr);
            EXPECT_EQ(CallCount(RpcMethod::OpenConnection), tried) << "given up";
        }
    }
}

} // namespace
} // namespace clienttest
