// Starting, installing and updating the communication server, with the user's messages.

#include "clientfixture.h"

namespace clienttest {
namespace {

using namespace kvr::client;

constexpr HResult NotRegistered = HrClassNotRegistered;
constexpr HResult Denied = HrAccessDenied;
const std::string Installed = "/home/u/.local/share/kvr/rurez";
const std::string Temp = "/tmp/rurez";

struct Case {
    const char* What;
    std::deque<HResult> Creates;
    std::deque<std::int32_t> Versions;
    std::set<std::string> Unwritable;
    std::string Registered;
    bool Running;
    TKVRClientStatus Status;
    std::vector<unsigned> Messages;
    std::vector<std::string> Registrations;
    std::vector<std::string> LineNumbers; // the "(n)" of each debug line, in order
};

std::string Number(const std::string& Line)
{
    const auto Open = Line.find('(');
    const auto Close = Line.find(')');
    if (Line.find("Server is running") != std::string::npos)
        return "running";
    return Open == std::string::npos ? Line : Line.substr(Open + 1, Close - Open - 1);
}

TEST_F(ClientTest, ServerStartAndUpdatePaths)
{
    const std::int32_t Old = 0x015A0CFF;
    const std::int32_t Current = kvr::wire::ServerVersion;
    const std::string Reg = "/opt/kvr/rurez";
    const Case Cases[] = {
        {"current server", {0}, {Current}, {}, Reg, false, dcsNotConnected, {}, {}, {"8", "9"}},
        {"newer server", {0}, {0x7F000000}, {}, Reg, false, dcsNotConnected, {}, {}, {"8", "9"}},
        {"not registered: installed", {NotRegistered, 0}, {}, {}, Reg, false, dcsNotConnected, {}, {Installed},
         {"1", "3", "5"}},
        {"install folder refused: temporary folder", {NotRegistered, 0}, {}, {Installed}, Reg, false,
         dcsNotConnected, {}, {Temp}, {"1", "3", "4", "5"}},
        {"no folder takes the file", {NotRegistered}, {}, {Installed, Temp}, Reg, false, dcsServerInitFailed,
         {msgCannotCreateFile}, {}, {"1", "3", "4", "7"}},
        {"access denied", {Denied}, {}, {}, Reg, false, dcsServerInitFailed, {msgAccessDenied}, {}, {"1", "2", "7"}},
        {"still failing after install", {NotRegistered, HrServerExecFailure}, {}, {}, Reg, false,
         dcsServerInitFailed, {msgInstallFailed}, {Installed}, {"1", "3", "5", "6"}},
        {"denied after install", {NotRegistered, Denied}, {}, {}, Reg, false, dcsServerInitFailed, {msgAccessDenied},
         {Installed}, {"1", "3", "5", "2", "7"}},
        {"older server still running", {0}, {Old}, {}, Reg, true, dcsServerInitFailed, {msgOldServerRunning}, {},
         {"8", "9", "running"}},
        {"older server updated in place", {0, 0}, {Old, Current}, {}, Reg, false, dcsNotConnected,
         {msgServerUpdated}, {Reg}, {"8", "9", "10", "13"}},
        {"negative version counts as older", {0, 0}, {-5, Current}, {}, Reg, false, dcsNotConnected,
         {msgServerUpdated}, {Reg}, {"8", "9", "10", "13"}},
        {"quoted command line: install folder next", {0, 0}, {Old, Current}, {"\"/opt/kvr/rurez"},
         "\"/opt/kvr/rurez\" -automation", false, dcsNotConnected, {msgServerUpdated}, {Installed},
         {"8", "9", "10", "11", "13"}},
        {"empty registration: current folder", {0, 0}, {Old, Current}, {}, "", false, dcsNotConnected,
         {msgServerUpdated}, {"rurez"}, {"8", "9", "10", "13"}},
        {"update written nowhere", {0}, {Old}, {Reg, Installed, Temp}, Reg, false, dcsServerInitFailed,
         {msgNoWriteAccess}, {}, {"8", "9", "10", "11", "12"}},
        {"no interface after update", {0, HrServerExecFailure}, {Old}, {}, Reg, false, dcsServerInitFailed,
         {msgUpdateNoInterface}, {Reg}, {"8", "9", "10", "13", "15"}},
        {"updated server still older", {0, 0}, {Old, Old}, {}, Reg, false, dcsServerInitFailed, {msgUpdateFailed},
         {Reg}, {"8", "9", "10", "13", "14"}},
    };
    for (const auto& Case : Cases) {
        SetUp();
        Host->CreateResults = Case.Creates;
        Host->Versions = Case.Versions;
        Host->Unwritable = Case.Unwritable;
        Host->Registered = Case.Registered;
        Host->Running = Case.Running;
        auto& C = MakeClient();
        EXPECT_EQ(C.GetStatus(), Case.Status) << Case.What;
        EXPECT_EQ(Shown, Case.Messages) << Case.What;
        EXPECT_EQ(Host->Registrations, Case.Registrations) << Case.What;
        std::vector<std::string> Numbers;
        for (const auto& Line : Host->Lines)
            Numbers.push_back(Number(Line));
        EXPECT_EQ(Numbers, Case.LineNumbers) << Case.What;
        EXPECT_EQ(C.GetServerMachine(), "") << Case.What;
        // The host waits for the registration and for sockets; the client adds no fixed sleep.
        EXPECT_TRUE(Clock.Sleeps.empty()) << Case.What;
        TearDown();
    }
}

TEST_F(ClientTest, ServerLinesAndMessageArguments)
{
    Host->CreateResults = {0};
    Host->Versions = {0x015A0CFF};
    Host->Unwritable = {"/opt/kvr/rurez", "/home/u/.local/share/kvr/rurez", "/tmp/rurez"};
    MakeClient();
    ASSERT_GE(Host->Lines.size(), 5u);
    EXPECT_EQ(Host->Lines[1], "KVRCC: (9) RUREZ version is 0x015A0CFF required is 0x015A0D00");
    EXPECT_EQ(Host->Lines[2], "KVRCC: (10) Trying to update RUREZ at /opt/kvr/rurez");
    EXPECT_EQ(Host->Lines[4], "KVRCC: (12) Trying to update RUREZ to /tmp/rurez");
    ASSERT_EQ(ShownTexts.size(), 1u);
    EXPECT_NE(ShownTexts[0].find("no write access to server directory /tmp/rurez."), std::string::npos);
    // No fixed waits: the host waits for the old server's socket and for the registration.
    EXPECT_TRUE(Clock.Sleeps.empty());
}

// Where the host knows why a folder or a start refused, the one box names each cause instead of a
// possible one.
TEST_F(ClientTest, TheHostsCausesAreNamedInTheBox)
{
    const std::string Reg = "/opt/kvr/rurez";
    struct Row {
        const char* What;
        std::deque<HResult> Creates;
        std::deque<std::int32_t> Versions;
        std::set<std::string> Unwritable;
        unsigned Box;
        std::vector<std::string> Causes;
    };
    const Row Rows[] = {
        {"install written nowhere", {NotRegistered}, {}, {Installed, Temp}, msgInstallRefused, {"data refused", "temp refused"}},
        {"update written nowhere", {0}, {0x015A0CFF}, {Reg, Installed, Temp}, msgInstallRefused,
         {"registered refused", "data refused", "temp refused"}},
        {"no folder for the socket", {Denied}, {}, {}, msgStartRefused, {"no socket folder"}},
    };
    for (const Row& R : Rows) {
        SetUp();
        Host->CreateResults = R.Creates;
        Host->Versions = R.Versions;
        Host->Unwritable = R.Unwritable;
        Host->Causes = {{Reg, "registered refused"}, {Installed, "data refused"}, {Temp, "temp refused"}};
        Host->CreateCause = R.Box == msgStartRefused ? "no socket folder" : "";
        EXPECT_EQ(MakeClient().GetStatus(), dcsServerInitFailed) << R.What;
        ASSERT_EQ(Shown, std::vector<unsigned>{R.Box}) << R.What;
        std::string Lines;
        for (const std::string& Cause : R.Causes)
            Lines += (Lines.empty() ? "" : "\n") + Cause;
        EXPECT_NE(ShownTexts[0].find("\n" + Lines + "\n"), std::string::npos) << R.What << ": " << ShownTexts[0];
        TearDown();
    }
}

// A server reached as it ends (killed a moment ago, its program deleted) answers no version: it is
// no older server, and no "successfully updated" follows; the server is installed and started as
// on first use.
TEST_F(ClientTest, AServerEndingAsItIsReachedIsInstalledNotUpdated)
{
    auto Ending = std::make_shared<TimedFakeServer>(Clock);
    Ending->end();
    Host->NextServers = {Ending};
    Host->CreateResults = {0, NotRegistered, 0};
    auto& C = MakeClient();
    EXPECT_EQ(C.GetStatus(), dcsNotConnected);
    EXPECT_TRUE(Shown.empty()) << (Shown.empty() ? "" : ShownTexts[0]);
    EXPECT_EQ(Host->Registrations, std::vector<std::string>{Installed});
}

// A server too slow to answer its version (a busy machine) is kept: it is neither ended nor
// replaced as an older one would be, a command meanwhile says it does not respond, and the next
// try takes it once it answers.
TEST_F(ClientTest, AServerSlowToAnswerItsVersionIsKeptAndAskedAgain)
{
    Server->setResponding(false); // there, but silent until its time runs out
    Host->Running = true;
    auto& C = MakeClient();
    EXPECT_EQ(C.GetStatus(), dcsServerInitFailed);
    EXPECT_TRUE(Host->Registrations.empty());
    EXPECT_TRUE(Host->Written.empty());
    EXPECT_TRUE(Shown.empty()) << (Shown.empty() ? "" : ShownTexts[0]);
    for (const std::string& Line : Host->Lines)
        EXPECT_EQ(Line.find("Server is running"), std::string::npos) << "asked to end: " << Line;
    EXPECT_TRUE(C.TellServerFailure());
    EXPECT_EQ(Shown, (std::vector<unsigned>{msgServerNotResponding}));

    Server->setResponding(true);
    Clock.T += 3000;
    C.OnTimer(nullptr);
    EXPECT_TRUE(C.HasServer());
    EXPECT_EQ(C.GetStatus(), dcsNotConnected);
    EXPECT_FALSE(C.TellServerFailure());
}

// The program's clients meet the same cause at its start (the main window's and the maintenance
// window's): the first tells it and the others keep still; once a client has had a server, a
// cause found later is told again.
TEST_F(ClientTest, WhyNoServerCanBeHadAtStartIsToldOnceUntilOneIsHad)
{
    Host->CreateResults = {Denied, Denied};
    TKVRCommunicationClient Main(nullptr, Services());
    TKVRCommunicationClient Maintenance(nullptr, Services());
    EXPECT_EQ(Main.GetStatus(), dcsServerInitFailed);
    EXPECT_EQ(Maintenance.GetStatus(), dcsServerInitFailed);
    EXPECT_EQ(Shown, (std::vector<unsigned>{msgAccessDenied}));
    TKVRCommunicationClient Had(nullptr, Services());
    EXPECT_EQ(Had.GetStatus(), dcsNotConnected);
    Host->CreateResults = {Denied};
    TKVRCommunicationClient Later(nullptr, Services());
    EXPECT_EQ(Shown, (std::vector<unsigned>{msgAccessDenied, msgAccessDenied}));
}

TEST_F(ClientTest, TwoClientsBothFindTheCurrentServer)
{
    MakeClient();
    TKVRCommunicationClient Second(nullptr, Services());
    EXPECT_EQ(Second.GetStatus(), dcsNotConnected);
    EXPECT_EQ(Host->Creations, 2);
    EXPECT_TRUE(Host->Registrations.empty());
    EXPECT_NE(Second.GetClientHandle(), 0);
}

// A server found gone is replaced before the next call, whatever the call, as on first use; one
// that is there but slow to answer is kept. The next server is given the filter and the known
// devices, the client is not connected (its link went with the old server), and no box tells the
// user to restart the program. While none can be had, the user is told why once, whichever client
// finds it, a failure that is the server's is told in the server's words, and a call after a
// pause tries again.
TEST_F(ClientTest, AServerFoundGoneIsReplacedBeforeTheNextCall)
{
    auto& C = Connected();
    TKVRCommunicationClient Second(nullptr, Services());
    C.SetFilter(0x11000000);
    C.SetFilterMask(0xFF000000);
    TDeviceAddr Known;
    Known.IP = 0x0A000009;
    Known.CK = Kvrdata_ns::dckFixedIP;
    ASSERT_TRUE(C.AddKnownDevice(Known));
    const Bytes KnownBytes = Server->calls().back().bytes;
    KVRCANBlock CB;
    EXPECT_FALSE(C.TellServerFailure()) << "the server answered";

    Server->setResponding(false); // there, but silent
    EXPECT_FALSE(C.ReadBlock(CB));
    EXPECT_EQ(C.GetStatus(), dcsServerNotResponding);
    EXPECT_TRUE(C.TellServerFailure());
    EXPECT_EQ(Shown, (std::vector<unsigned>{msgServerNotResponding}));
    Server->setResponding(true);
    EXPECT_FALSE(C.ReadBlock(CB));
    EXPECT_EQ(Host->Creations, 2) << "a slow server is kept";

    Server->setResponding(false, kvr::commserver::HrServerUnavailable);
    EXPECT_FALSE(C.ReadBlock(CB));
    // The first server reached is still the old one, ending: it is no older server to update.
    auto Ending = std::make_shared<TimedFakeServer>(Clock);
    Ending->setResponding(false, kvr::commserver::HrServerUnavailable);
    Host->NextServers = {Ending};
    Server = Host->Server = std::make_shared<TimedFakeServer>(Clock);
    Shown.clear();
    std::vector<TKVRClientStatus> Seen;
    C.OnStatusChanged = [&](QObject*) { Seen.push_back(C.GetStatus()); };
    EXPECT_TRUE(C.OpenTCPConnection()) << "the next call goes to the next server";
    EXPECT_EQ(Host->Creations, 4);
    EXPECT_TRUE(Host->Registrations.empty()) << "nothing updated";
    std::vector<RpcMethod> Calls;
    for (const auto& Call : Server->calls())
        Calls.push_back(Call.method);
    ASSERT_EQ(Calls, (std::vector<RpcMethod>{RpcMethod::GetVersion, RpcMethod::SetFilter, RpcMethod::AddKnownDevice,
                                              RpcMethod::OpenTCPConnection}));
    EXPECT_EQ(Server->calls()[1].numbers, (std::vector<std::int32_t>{0x11000000, static_cast<std::int32_t>(0xFF000000)}));
    EXPECT_EQ(Server->calls()[2].bytes, KnownBytes);
    EXPECT_EQ(Seen, (std::vector<TKVRClientStatus>{dcsNotConnected, dcsConnected}));
    EXPECT_TRUE(Shown.empty());
    EXPECT_FALSE(C.TellServerFailure());

    // None to be had: the start and the installation fail as on first use, with its message.
    Server->setResponding(false, kvr::commserver::HrServerUnavailable);
    EXPECT_FALSE(C.ReadBlock(CB));
    Host->CreateResults = {HrServerExecFailure, HrServerExecFailure, HrServerExecFailure, HrServerExecFailure};
    EXPECT_FALSE(C.OpenTCPConnection());
    EXPECT_EQ(C.GetStatus(), dcsServerNotResponding) << "not the init failure that lasts";
    EXPECT_EQ(Shown, (std::vector<unsigned>{msgInstallFailed}));
    // A command says why, with the cause the program found.
    EXPECT_TRUE(C.TellServerFailure());
    EXPECT_EQ(Shown, (std::vector<unsigned>{msgInstallFailed, msgInstallFailed}));
    const int Tried = Host->Creations;
    EXPECT_FALSE(C.OpenTCPConnection());
    EXPECT_EQ(Host->Creations, Tried) << "not tried again at once";
    EXPECT_FALSE(Second.SetLogging(0)) << "the other client's server is gone too";
    EXPECT_EQ(Host->Creations, Tried + 2);
    EXPECT_EQ(Shown.size(), 2u) << "told once";

    // Once the cause is gone, a call after the pause has the next server, and nothing is shown.
    Clock.T += 3000;
    Server = Host->Server = std::make_shared<TimedFakeServer>(Clock);
    EXPECT_TRUE(C.OpenTCPConnection());
    EXPECT_EQ(C.GetStatus(), dcsConnected);
    EXPECT_EQ(Shown.size(), 2u);
}

// Why no server can be had is told once, also to the program's other clients that find the
// server gone while that box is still up (its wait lets their polls through).
TEST_F(ClientTest, WhyNoServerCanBeHadIsToldOnceAlsoWhileItsBoxIsUp)
{
    auto& First = Connected();
    TKVRCommunicationClient Second(nullptr, Services());
    ASSERT_TRUE(Second.HasServer());
    Server->setResponding(false, kvr::commserver::HrServerUnavailable);
    Host->CreateResults.assign(64, HrServerExecFailure);
    KVRCANBlock CB;
    EXPECT_FALSE(First.ReadBlock(CB)); // finds it gone
    std::vector<unsigned> Boxes;
    InfoFormatter->SetMessagePresenter([&](int, const std::string&, unsigned Code, const std::string&) {
        Boxes.push_back(Code);
        if (Boxes.size() == 1)
            Second.ReadBlock(CB); // the other client's poll, while the box waits for OK
        return static_cast<int>(mrOk);
    });
    EXPECT_FALSE(First.ReadBlock(CB));
    EXPECT_EQ(Boxes, (std::vector<unsigned>{msgInstallFailed}));
    EXPECT_FALSE(Second.HasServer()) << "the other client tried and failed, quietly";
    EXPECT_TRUE(First.TellServerFailure());
    EXPECT_EQ(Boxes, (std::vector<unsigned>{msgInstallFailed, msgInstallFailed})) << "the cause again";
}

// A first start that failed is no end: the client tries again after a pause, by the next call or
// by its poll alone, and meanwhile every command that needs the server says why, with the cause
// the program found. A client that has a server again is not connected, and nothing is shown.
TEST_F(ClientTest, AFirstStartThatFailedIsTriedAgainAfterAPause)
{
    const struct {
        const char* What;
        std::function<void(TKVRCommunicationClient&)> Next;
    } Ways[] = {
        {"by the poll", [](TKVRCommunicationClient& C) { C.OnTimer(nullptr); }},
        {"by a call", [](TKVRCommunicationClient& C) { C.SetLogging(0); }},
    };
    for (const auto& W : Ways) {
        SCOPED_TRACE(W.What);
        SetUp();
        Host->CreateResults = {HrServerExecFailure, HrServerExecFailure};
        auto& C = MakeClient();
        ASSERT_EQ(C.GetStatus(), dcsServerInitFailed);
        ASSERT_EQ(Shown, (std::vector<unsigned>{msgInstallFailed}));
        const int Tried = Host->Creations;
        W.Next(C);
        EXPECT_EQ(Host->Creations, Tried) << "not at once";
        EXPECT_FALSE(C.SetLogging(0));
        EXPECT_TRUE(C.TellServerFailure());
        EXPECT_EQ(Shown, (std::vector<unsigned>{msgInstallFailed, msgInstallFailed}));
        EXPECT_EQ(ShownTexts[1], ShownTexts[0]);

        std::vector<TKVRClientStatus> Seen;
        C.OnStatusChanged = [&](QObject*) { Seen.push_back(C.GetStatus()); };
        Clock.T += 3000;
        W.Next(C);
        EXPECT_EQ(Host->Creations, Tried + 1);
        EXPECT_TRUE(C.HasServer());
        EXPECT_EQ(C.GetStatus(), dcsNotConnected);
        EXPECT_EQ(Seen, (std::vector<TKVRClientStatus>{dcsNotConnected}));
        EXPECT_EQ(Shown.size(), 2u);
        EXPECT_FALSE(C.TellServerFailure()) << "the server answers";
        TearDown();
    }
}

// While one client waits for a server to start (its wait lets the windows' events through), the
// program's other clients start none beside it: a command of theirs meanwhile says that the
// server is being started, and they take the server it had once its wait is over.
TEST_F(ClientTest, WhileOneClientWaitsForTheServerTheOthersSayItIsBeingStarted)
{
    auto& First = Connected();
    TKVRCommunicationClient Second(nullptr, Services());
    Server->setResponding(false, kvr::commserver::HrServerUnavailable);
    KVRCANBlock CB;
    EXPECT_FALSE(First.ReadBlock(CB)); // finds it gone
    const int Before = Host->Creations;
    bool SecondRead = true;
    Host->WhileCreating = [&] {
        SecondRead = Second.ReadBlock(CB);
        Second.TellServerFailure();
    };
    Server = Host->Server = std::make_shared<TimedFakeServer>(Clock);
    EXPECT_TRUE(First.OpenTCPConnection()) << "the first client's call takes the next server";
    EXPECT_FALSE(SecondRead);
    EXPECT_EQ(Shown, (std::vector<unsigned>{kvr::client::msgServerStarting}));
    EXPECT_EQ(Host->Creations, Before + 1) << "none started beside it";
    EXPECT_EQ(Second.GetStatus(), dcsNotConnected);
    Shown.clear();
    EXPECT_TRUE(Second.SetLogging(0)) << "the next call takes the server had";
    EXPECT_TRUE(Shown.empty());
}

// Once a start has failed, its cause is what a command says, also while the program tries again:
// the start under way may well fail the same way.
TEST_F(ClientTest, WhileTheNextStartIsTriedTheCauseFoundIsTold)
{
    Host->CreateResults.assign(4, HrServerExecFailure);
    TKVRCommunicationClient First(nullptr, Services());
    TKVRCommunicationClient Second(nullptr, Services());
    ASSERT_EQ(Shown, (std::vector<unsigned>{msgInstallFailed}));
    Clock.T += 3000;
    Host->WhileCreating = [&] {
        EXPECT_FALSE(Second.SetLogging(0));
        EXPECT_TRUE(Second.TellServerFailure());
    };
    EXPECT_TRUE(First.SetLogging(0)) << "the next start is had";
    EXPECT_EQ(Shown, (std::vector<unsigned>{msgInstallFailed, msgInstallFailed}));
}

} // namespace
} // namespace clienttest
