/*
 * Tests the watch controller, which keeps a per-device list of watched logic IDs in a file inside
 * a temporary folder. It asks the device for their states with logic-state request blocks and
 * updates rows, a log and sample histories from received CAN blocks and UDP messages. The Watch
 * fixture builds a two-device project and a controller on a connected client, and the tests drive
 * it through its public calls. LiveWatch adds a fake device behind the server that answers
 * identity and state requests, so link loss and reconnects can be followed. The graph painting is
 * checked separately on a recording canvas.
 */
#include <fstream>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sstream>

#include "client/clientfixture.h"
#include "gfx/recordingcanvas.h"
#include "kvrdata/byteorder.h"
#include "model/globalresources.h"
#include "model/project.h"
#include "model/recordinghost.h"
#include "service/watch/watchcontroller.h"
#include "service/watch/watchgraph.h"
#include "service/watch/watchlistfile.h"

namespace {

using kvr::service::TWatch;
using kvr::service::WatchController;
using Kvrdata_ns::KVRCANBlock;
using Kvrdata_ns::TUDPMsg;

// Len is the count of bytes given, and they are copied to the front of the block's data.
KVRCANBlock Block(std::uint32_t ID, std::vector<std::uint8_t> Data)
{
    KVRCANBlock b;
    b.ID = ID;
    b.Len = static_cast<std::uint8_t>(Data.size());
    std::copy(Data.begin(), Data.end(), b.Data.begin());
    return b;
}

// The fixture adds two devices, so Device(1) exists for SetDevice. It opens the device with an
// empty first argument and the name "Studio", which yields the file "-Studio.tdv" in the temporary
// folder.
class Watch : public clienttest::ClientTest {
protected:
    void SetUp() override
    {
        clienttest::ClientTest::SetUp();
        project.AddDevice();
        project.AddDevice();
        kvr::service::TWatchServices s;
        // The service lambdas capture this, so a test that clears projectFile later changes what
        // the controller sees.
        s.Project = [this] { return &project; };
        s.ProjectFileName = [this] { return projectFile; };
        s.ShowMessage = [this](const std::string& Text) { messages.push_back(Text); };
        s.Folder = folder.path().toStdString();
        controller = std::make_unique<WatchController>(Connected(), std::move(s));
        controller->OnLogLine = [this](const std::string& Line) { log.push_back(Line); };
        controller->SetDevice("", "Studio", project.Device(1)->GetDeviceID(), ProjectID());
    }
    void TearDown() override
    {
        // The controller is destroyed first, so it is gone before the base fixture tears down the
        // client and server it was built on.
        controller.reset();
        clienttest::ClientTest::TearDown();
    }

    unsigned ProjectID() const { return static_cast<unsigned>(project.GetProjectID()); }
    // Watches written straight into the device's file, as a file edited by hand would be.
    void WriteList(const std::vector<kvr::service::WatchRecord>& Records)
    {
        // The bytes are written past the controller, and RefreshWatchList then makes it read them
        // back as its list.
        WriteFile(kvr::service::WatchListFile::Encode(Records));
        controller->RefreshWatchList();
    }
    void WriteFile(const std::vector<std::uint8_t>& Bytes)
    {
        // The path comes from the controller, so it follows any later SetDevice.
        QFile f(QString::fromStdString(controller->WatchListPath()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<qint64>(Bytes.size()));
    }
    std::vector<std::int32_t> IDs() const
    {
        std::vector<std::int32_t> ids;
        for (const TWatch& w : controller->Watches())
            ids.push_back(w.LogicID);
        return ids;
    }
    std::vector<std::string> States() const
    {
        std::vector<std::string> s;
        for (const auto& r : controller->Rows())
            s.push_back(r.State);
        return s;
    }
    // Collects this client's logic-state requests as {Len, Data[0], Data[1]}. For example, a
    // request for 1086 (0x043E) appears as {2, 0x04, 0x3E}.
    std::vector<std::vector<std::uint8_t>> Requests() const
    {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& b : Server->sentBlocks(Client->GetClientHandle())) {
            const KVRCANBlock cb = clienttest::BlockOf(b);
            if (cb.ID == kvr::wire::LogicStateID)
                out.push_back({cb.Len, cb.Data[0], cb.Data[1]});
        }
        return out;
    }

    kvr::model::test::RecordingHost host;
    kvr::model::TProject project;
    QTemporaryDir folder;
    std::string projectFile = "/projects/studio.kvp";
    std::vector<std::string> messages;
    std::vector<std::string> log;
    std::unique_ptr<WatchController> controller;
};

// The watched device behind the fake server: it tells who it is (from its information pages)
// and answers every state request from DeviceStates; the client's events reach the controller as the
// window routes them.
class LiveWatch : public Watch {
protected:
    // The fake device answers from the start, before any test opens a connection.
    void SetUp() override
    {
        Watch::SetUp();
        Answer(*Server);
        // Client events are routed to the controller the way the window routes them, with Heard
        // called before each block is handed over.
        Client->OnStatusChanged = [this](QObject*) { controller->StatusChanged(); };
        Client->OnCANBlockReceived = [this](TKVRCommunicationClient*, KVRCANBlock CB) {
            controller->Heard();
            controller->BlockReceived(CB);
        };
        // A nonzero graph width lets samples be kept, so Sample has a history length to compare.
        controller->GraphWidth = 300;
    }
    void TearDown() override
    {
        // The callbacks capture this and are cleared before the controller and client go. The
        // client may already be gone after a case has replaced it.
        if (Client) {
            Client->OnStatusChanged = nullptr;
            Client->OnCANBlockReceived = nullptr;
        }
        Watch::TearDown();
    }
    // A fresh window on a fresh device without a watch list, for one case of a table.
    void Again()
    {
        // The temporary folder stays, but its files are deleted, so the next SetUp starts without
        // a watch list.
        TearDown();
        for (const QFileInfo& file : QDir(folder.path()).entryInfoList(QDir::Files))
            QFile::remove(file.filePath());
        SetUp();
    }
    // Serves the fake device. It answers the serial-version request, reports ReportedID on
    // stream-read page 1 and the project ID on page 4, and returns zeros for other pages. It
    // echoes each logic-state request with its state. Any other block goes unanswered, and Silent
    // suppresses every reply.
    void Answer(clienttest::TimedFakeServer& S)
    {
        S.onSendBlock = [this, &S](std::int32_t H, const kvr::commserver::Bytes& B) {
            const KVRCANBlock cb = clienttest::BlockOf(B);
            std::vector<std::uint8_t> data(8);
            if (cb.ID == kvr::wire::SerialVersionID) {
                kvr::writeBE32(data, 4, 0x04000000);
            } else if (cb.ID == (kvr::wire::StreamReadClass | 1)) {
                data[4] = static_cast<std::uint8_t>(ReportedID);
            } else if (cb.ID == (kvr::wire::StreamReadClass | 4)) {
                kvr::writeBE32(data, 4, ProjectID());
            } else if ((cb.ID & kvr::wire::ClassMask) == kvr::wire::StreamReadClass) {
            } else if (cb.ID == kvr::wire::LogicStateID) {
                // The key is Data[0]*256+Data[1], so bytes 0x04,0x3E look up 1086. operator[]
                // yields 0 for an ID the test never set.
                data = {cb.Data[0], cb.Data[1], DeviceStates[cb.Data[0] * 256 + cb.Data[1]]};
            } else {
                return;
            }
            if (!Silent)
                S.deliverBlock(H, clienttest::BlockBytes(cb.ID, static_cast<std::uint8_t>(data.size()), data));
        };
    }
    // The window's choice: the device by its IP address, which names no device ID.
    void OpenByAddress()
    {
        // Only the kind and IP are set, so the address names no device ID.
        TDeviceAddr addr;
        addr.CK = Kvrdata_ns::dckFixedIP;
        addr.IP = 0x0A000005;
        controller->Open(addr);
    }
    void Tick()
    {
        // The client does its exchanges on its timer, and these tests drive it with three calls.
        for (int i = 0; i < 3; ++i)
            Client->OnTimer(nullptr);
    }
    // The server ends and none can be had until ServerBack.
    void LoseServer()
    {
        // The next eight attempts to create a server fail. The old server ends, and a new fake is
        // prepared, answering like the old one, for when creation succeeds again.
        Host->CreateResults.assign(8, kvr::client::HrServerExecFailure);
        Server->end();
        Server = Host->Server = std::make_shared<clienttest::TimedFakeServer>(Clock);
        Answer(*Server);
    }
    void ServerBack()
    {
        // Clears the failures and advances the fake clock, so the following Tick can bring the
        // connection back.
        Host->CreateResults.clear();
        Clock.T += 3000;
    }

    // The states the fake device reports, keyed by the logic ID as high byte times 256 plus low
    // byte.
    std::map<int, std::uint8_t> DeviceStates;
    unsigned ReportedID = 0;
    bool Silent = false;
};

// The states show only while the link that brings them is there. However it goes (with the
// server, retried by the server, closed), they are shown as unknown and not sampled; once it is
// back (by itself, or by Reconnect) the device is asked for every state again, and a state that
// changed meanwhile is logged while one that stayed only shows again.
TEST_F(LiveWatch, StatesShowOnlyWhileTheLinkIsThere)
{
    using kvr::commserver::RpcMethod;
    const struct {
        const char* name;
        std::function<void()> lose;
        std::function<void()> back;
    } cases[] = {
        {"the server went", [this] { LoseServer(); Tick(); }, [this] { ServerBack(); Tick(); }},
        {"the server retries the link",
         [this] {
             Server->scriptResults(RpcMethod::ReadBlock2, {kvr::commserver::ResultReconnecting});
             Client->OnTimer(nullptr);
         },
         [this] { Tick(); }},
        {"the link closed, then Reconnect",
         [this] {
             Server->scriptResults(RpcMethod::ReadBlock2, {kvr::commserver::ResultNotConnected});
             Client->OnTimer(nullptr);
         },
         [this] {
             controller->Reconnect();
             Tick();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Again();
        // The device reports the ID of the project's device 1, the one the fixture opened.
        ReportedID = project.Device(1)->GetDeviceID();
        DeviceStates = {{1086, 1}, {1087, 0}};
        OpenByAddress();
        ASSERT_TRUE(controller->AddWatch(1086, -1));
        ASSERT_TRUE(controller->AddWatch(1087, -1));
        Tick();
        ASSERT_EQ(States(), (std::vector<std::string>{"1", "0"}));
        // The log is cleared so only lines written after the link returns are counted.
        log.clear();

        c.lose();
        EXPECT_NE(Client->GetStatus(), dcsConnected);
        EXPECT_TRUE(controller->Stale());
        EXPECT_EQ(States(), (std::vector<std::string>{"", ""}));
        DeviceStates[1086] = 0; // the device changes it meanwhile
        // Sampling while stale must not grow the history of the first watch.
        const int samples = controller->Watches()[0].HistoryLength;
        controller->Sample();
        EXPECT_EQ(controller->Watches()[0].HistoryLength, samples) << "nothing known, nothing drawn";

        c.back();
        EXPECT_EQ(Client->GetStatus(), dcsConnected);
        EXPECT_FALSE(controller->Stale());
        EXPECT_TRUE(controller->Answered());
        // 1086 changed to 0 while the link was down and comes back as 0. 1087 stayed 0, so it is
        // shown again but not logged.
        EXPECT_EQ(States(), (std::vector<std::string>{"0", "0"}));
        EXPECT_EQ(log, (std::vector<std::string>{controller->Rows()[0].Name + " -> 0"}));
    }
}

// A device chosen by its IP address is the device that reported its identity: the logic-source
// window shows its sources and adds to it. Reconnect asks it who it is, so a window without
// watches says "Connected" when it answers, and "No answer" only while it is silent.
TEST_F(LiveWatch, TheWatchedDeviceIsTheOneThatAnswered)
{
    ReportedID = project.Device(1)->GetDeviceID();
    OpenByAddress();
    // The address carries no device ID. WatchedDeviceID comes from the identity the device
    // reported.
    EXPECT_EQ(controller->Address().DID, 0u);
    EXPECT_EQ(controller->WatchedDeviceID(), ReportedID);
    // Reconnect asks for the identity again, so Answered follows whether the device replies.
    for (const bool silent : {false, true}) {
        Silent = silent;
        controller->Reconnect();
        EXPECT_EQ(controller->Answered(), !silent) << silent;
    }

    Again();
    Silent = true;
    OpenByAddress();
    // With a silent device nothing reports an identity, and the ID stays the address's own, 0.
    EXPECT_EQ(controller->WatchedDeviceID(), 0u) << "not known: the address's";
}

// Neighbouring entries mark the edges the admission must keep: 0/1, 780/781, 930/931, 1415/1416,
// 1535/1536, 2135/2136, 2175/2176 and 2235/2236. The values 16383 and -1 are refused.
TEST(WatchAdmission, CategoriesAtTheirEdges)
{
    const struct {
        std::int32_t id;
        bool admitted;
    } cases[] = {
        {0, false},    {1, true},     {384, true},   {385, true},   {780, true},  {781, false}, // PFL per channel
        {930, false},  {931, true},   {1081, true},  {1415, true},  {1416, false}, // clean feed functions
        {1535, false}, {1536, true},  {1836, true},  {1985, true},  {2135, true},  {2136, false}, // PFL per fader
        {2175, false}, {2176, true},  {2235, true},  {2236, false}, {16383, false}, {-1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kvr::service::IsMonitorableLogic(c.id), c.admitted) << c.id;
}

// A device that refuses the connection leaves its states at 0 and nothing is said; a server that
// is gone and cannot be had again is named, at opening and at Reconnect alike.
TEST_F(Watch, OnlyAServerThatIsGoneIsToldAtOpeningAndReconnect)
{
    TDeviceAddr addr;
    addr.CK = Kvrdata_ns::dckFixedIP;
    addr.IP = 0x0A000005;
    // Two scripted refusals cover the Open and the Reconnect. Neither is shown to the user.
    Server->scriptResults(kvr::commserver::RpcMethod::OpenConnection, {kvr::commserver::ResultNoConnection, kvr::commserver::ResultNoConnection});
    Shown.clear();
    controller->Open(addr);
    controller->Reconnect();
    EXPECT_TRUE(Shown.empty());

    // Sixty-four failed creations make every retry within these calls fail, so the server cannot
    // be had again.
    Host->CreateResults.assign(64, kvr::client::HrServerExecFailure);
    Server->setResponding(false, kvr::commserver::HrServerUnavailable);
    for (const bool reconnect : {false, true}) {
        Shown.clear();
        if (reconnect)
            controller->Reconnect();
        else
            controller->Open(addr);
        // Named with the cause found when none could be had.
        EXPECT_NE(std::find(Shown.begin(), Shown.end(), kvr::client::msgInstallFailed), Shown.end()) << reconnect;
    }
}

TEST_F(Watch, AddingRefusesWhatCanNotOrIsAlreadyMonitored)
{
    // Both IDs lie just outside admitted ranges.
    EXPECT_FALSE(controller->AddWatch(781, -1));
    EXPECT_FALSE(controller->AddWatch(2236, -1));
    ASSERT_TRUE(controller->AddWatch(1836, 4));
    // The same logic ID with another second argument counts as already watched.
    EXPECT_FALSE(controller->AddWatch(1836, 5)) << "another secondary index is the same logic";
    EXPECT_EQ(messages, (std::vector<std::string>{"This logic can not be monitored", "This logic can not be monitored",
                                                  "This logic is already monitored!"}));
    EXPECT_EQ(IDs(), (std::vector<std::int32_t>{1836}));
}

TEST_F(Watch, AddAndRemoveWriteTheFileAndRequestEveryStateAnew)
{
    ASSERT_TRUE(controller->AddWatch(1086, -1));
    ASSERT_TRUE(controller->AddWatch(0x0102, -1));
    // Each add asks again for every watched state. The second add therefore repeats the request
    // for 1086 before the new one for 0x0102.
    EXPECT_EQ(Requests(), (std::vector<std::vector<std::uint8_t>>{{2, 0x04, 0x3E}, {2, 0x04, 0x3E}, {2, 0x01, 0x02}}));
    // The file is a 60-byte header plus 12 bytes per record: two records give 84.
    EXPECT_EQ(QFileInfo(QString::fromStdString(controller->WatchListPath())).size(), 60 + 2 * 12);
    EXPECT_EQ(controller->WatchListPath(), folder.path().toStdString() + "/-Studio.tdv");

    controller->Select(-1);
    EXPECT_FALSE(controller->RemoveSelected()) << "nothing selected";
    controller->Select(1);
    ASSERT_TRUE(controller->RemoveSelected());
    EXPECT_EQ(IDs(), (std::vector<std::int32_t>{1086}));
    // Removing row 1 of two leaves one row, and the selection moves to that last row, 0.
    EXPECT_EQ(controller->Selected(), 0) << "the selection moves up to the last row";
    controller->Select(0);
    ASSERT_TRUE(controller->RemoveSelected());
    EXPECT_EQ(controller->Selected(), -1);
    // After both removals the file is back to its bare 60-byte header.
    EXPECT_EQ(QFileInfo(QString::fromStdString(controller->WatchListPath())).size(), 60);
}

// A change the file cannot take (the file write-protected) is said once and
// stays in the list instead of being undone by the older file; a later write takes it whole.
TEST_F(Watch, AChangeTheFileCannotTakeIsSaidOnceAndKept)
{
    const QString file = QString::fromStdString(controller->WatchListPath());
    ASSERT_TRUE(controller->AddWatch(1086, -1));
    // With the file read-only, the next add cannot be written.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(controller->AddWatch(0x0102, -1));
    controller->Select(0);
    ASSERT_TRUE(controller->RemoveSelected());
    // The refresh keeps the in-memory list {0x0102} rather than reloading the file's old {1086}.
    controller->RefreshWatchList(); // as on the window's next activation
    EXPECT_EQ(IDs(), (std::vector<std::int32_t>{0x0102}));
    // Both the failed add and the failed removal met the same write protection, yet only one
    // message was shown.
    EXPECT_EQ(messages, (std::vector<std::string>{"Unable to write the watch list " + file.toStdString() +
                                                  "! Please check write protection! The change is kept only while this "
                                                  "window is open."}));
    EXPECT_EQ(QFileInfo(file).size(), 60 + 12) << "the old file is left as it was";

    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(controller->AddWatch(1086, -1));
    // Once writable, the next write stores the whole list, 60 + 2 × 12 bytes.
    EXPECT_EQ(QFileInfo(file).size(), 60 + 2 * 12);
    EXPECT_EQ(messages.size(), 1u);
}

// A list that is there but cannot be read (here a loop of symbolic links) is said once, with its
// cause, and is not written over: the window keeps its changes for itself.
TEST_F(Watch, AFileThatCannotBeReadIsSaidOnceAndNotWrittenOver)
{
    const std::string file = controller->WatchListPath();
    // A link to itself makes every read fail with too many levels of symbolic links.
    std::filesystem::create_symlink(file, file);
    controller->RefreshWatchList();
    // The second refresh meets the same failure but adds no second message.
    controller->RefreshWatchList();
    ASSERT_TRUE(controller->AddWatch(1086, -1));
    EXPECT_EQ(IDs(), (std::vector<std::int32_t>{1086}));
    EXPECT_TRUE(std::filesystem::is_symlink(file)) << "the file is left as it was";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("too many levels of symbolic links"), std::string::npos) << messages[0];
}

TEST_F(Watch, NothingIsWrittenWhileTheProjectHasNoFile)
{
    // With no project file name, the add is not written. Rebuilding the list then reads the file's
    // {5}, and the new 7 is lost.
    projectFile.clear();
    WriteList({{5, 1, -1}});
    ASSERT_TRUE(controller->AddWatch(7, -1));
    EXPECT_EQ(IDs(), (std::vector<std::int32_t>{5})) << "the rebuild reads the device's older file";
}

TEST_F(Watch, ADamagedFileLeavesTheListAndADeviceNameStaysInItsFolder)
{
    WriteList({{5, 1, -1}, {6, 0, -1}});
    // The file stores state 1 for watch 5, but rows start at 0 until the device reports.
    EXPECT_EQ(States(), (std::vector<std::string>{"0", "0"})) << "the stored state is never shown";
    std::vector<std::uint8_t> damaged = kvr::service::WatchListFile::Encode({{9, 0, -1}});
    // The encoded single record is 72 bytes. Cut to 64, it fits no whole record, and the list
    // keeps {5, 6}.
    damaged.resize(64);
    WriteFile(damaged);
    controller->RefreshWatchList();
    EXPECT_EQ(IDs(), (std::vector<std::int32_t>{5, 6}));

    controller->SetDevice("AB", "../../x", 1, 0);
    // Each slash in the device name becomes an underscore, so the file stays inside the folder.
    EXPECT_EQ(controller->WatchListPath(), folder.path().toStdString() + "/AB-.._.._x.tdv");
    EXPECT_EQ(controller->LogFileName(), "Watch-AB-.._.._x");
    // A blank first argument and an empty name give the name "default".
    controller->SetDevice(" ", "", 1, 0);
    EXPECT_EQ(controller->DeviceName(), "default");
    EXPECT_EQ(controller->Caption(), "Watching device default");
}

// The file is named in UTF-8; a list an earlier version saved under the device's name in its code
// page is read, and saved again under the UTF-8 name.
TEST_F(Watch, AFormerFileNameInTheCodePageIsRead)
{
    // The name is given in code-page bytes, and the expected path holds them converted to UTF-8.
    controller->SetDevice("AB", "Pr\xFC" "f\x80", 1, 0);
    EXPECT_EQ(controller->WatchListPath(), folder.path().toStdString() + "/AB-Pr\xC3\xBC" "f\xE2\x82\xAC.tdv");
    // The path with the raw code-page bytes, as an earlier version saved it.
    const std::string former = folder.path().toStdString() + "/AB-Pr\xFC" "f\x80.tdv";
    {
        const std::vector<std::uint8_t> bytes = kvr::service::WatchListFile::Encode({{5, 1, -1}});
        std::ofstream(former, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
    }
    controller->RefreshWatchList();
    EXPECT_EQ(IDs(), (std::vector<std::int32_t>{5}));
    // Adding writes the list under the UTF-8 name.
    ASSERT_TRUE(controller->AddWatch(7, -1));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(controller->WatchListPath())));
    controller->RefreshWatchList();
    // Both files now exist, and the UTF-8 one, holding {5, 7}, is the one read.
    EXPECT_EQ(IDs(), (std::vector<std::int32_t>{5, 7})) << "the new file is read before the former one";
}

TEST_F(Watch, NamesSayUnknownDeviceAndWrongProject)
{
    WriteList({{1086, 0, -1}});
    // A device ID the project lacks names nothing.
    EXPECT_EQ(controller->GetWatchName(1086, 12345), "unknown");
    const std::string name = controller->GetWatchName(1086, project.Device(1)->GetDeviceID());
    EXPECT_NE(name, "unknown");
    controller->SetDevice("", "Studio", project.Device(1)->GetDeviceID(), ProjectID() + 1);
    // A project ID that differs from the device's keeps the name but prefixes it.
    EXPECT_EQ(controller->GetWatchName(1086, project.Device(1)->GetDeviceID()), "(wrong project) " + name);
}

TEST_F(Watch, StatesFromEveryBlockClass)
{
    // Watch 1040 is 0x0410 and 0x0300 is 768. 1081 + 0x300 is 1849, so the step that adds 1081 to
    // logic 0x0300 reaches the third watch.
    WriteList({{1086, 0, -1}, {1040, 0, -1}, {1081 + 0x300, 0, -1}, {0x0300, 0, -1}, {5, 0, -1}});
    const struct {
        const char* what;
        KVRCANBlock block;
        std::vector<std::string> states;
        std::size_t lines;
    } steps[] = {
        {"global logic 5", Block(0x11500000, {0, 5, 1}), {"1", "0", "0", "0", "0"}, 1},
        {"module address: ID as it is", Block(0x11500003, {0x04, 0x10, 1}), {"1", "1", "0", "0", "0"}, 2},
        {"0x01F3FFFF adds 1081", Block(0x01F3FFFF, {0x03, 0x00, 2}), {"1", "1", "1", "0", "0"}, 3},
        {"other 0x01F3 as it is", Block(0x01F30001, {0x03, 0x00, 1}), {"1", "1", "1", "1", "0"}, 4},
        {"equal state: no line", Block(0x110E0000, {0x04, 0x3E, 1}), {"1", "1", "1", "1", "0"}, 4},
        {"off", Block(0x110E0000, {0x04, 0x3E, 0}), {"0", "1", "1", "1", "0"}, 5},
        {"other classes ignored", Block(0x11200000, {0, 5, 1}), {"0", "1", "1", "1", "0"}, 5},
    };
    for (const auto& s : steps) {
        controller->BlockReceived(s.block);
        EXPECT_EQ(States(), s.states) << s.what;
        EXPECT_EQ(log.size(), s.lines) << s.what;
    }
    EXPECT_EQ(log.front(), controller->Rows()[0].Name + " -> 1");
    // State byte 2 is stored as received, and the row shows it as "1".
    EXPECT_EQ(controller->Watches()[2].State, 2) << "the state byte is kept, shown as 1";
}

TEST_F(Watch, OnlyTheFirstOfTwoEqualWatchesFollows)
{
    WriteList({{5, 0, -1}, {5, 0, -1}});
    // Logic 5 is watched twice, and only the first row takes the block.
    controller->BlockReceived(Block(0x110E0000, {0, 5, 1}));
    EXPECT_EQ(States(), (std::vector<std::string>{"1", "0"}));
}

TEST_F(Watch, GlobalResourceOwnerDecidesItsSubscribers)
{
    kvr::model::TGlobalResource r;
    ASSERT_EQ(kvr::model::AddGlobalResource(project, r), 1);
    r.Count = 2;
    r.Subscribers[0] = {project.Device(0)->GetDeviceID(), 1836};
    r.Subscribers[1] = {project.Device(1)->GetDeviceID(), 1837};
    kvr::model::SetGlobalResource(project, r);
    WriteList({{1836, 0, r.ID}, {1837, 0, r.ID}, {1838, 0, r.ID + 1}});
    const auto owner = [&](std::uint32_t Owner, int Resource) {
        // The owner goes big-endian into bytes 0–3 and the resource into byte 4.
        KVRCANBlock b = Block(0x11900000, {0, 0, 0, 0, static_cast<std::uint8_t>(Resource)});
        kvr::writeBE32(b.Data, 0, Owner);
        controller->BlockReceived(b);
        return States();
    };
    // The owner's subscriber turns on and the resource's other subscriber off. Watch 1838 belongs
    // to another resource and stays untouched.
    EXPECT_EQ(owner(project.Device(1)->GetDeviceID(), r.ID), (std::vector<std::string>{"0", "1", "0"}));
    EXPECT_EQ(owner(project.Device(0)->GetDeviceID(), r.ID), (std::vector<std::string>{"1", "0", "0"}));
    EXPECT_EQ(owner(0, r.ID), (std::vector<std::string>{"0", "0", "0"})) << "owner 0 sets them all off";
    owner(project.Device(0)->GetDeviceID(), r.ID);
    EXPECT_EQ(owner(project.Device(1)->GetDeviceID(), 77), (std::vector<std::string>{"1", "0", "0"}))
        << "a resource the project lacks is ignored";
}

TEST_F(Watch, UDPGlobalLogicsOfThisProjectOnly)
{
    WriteList({{1086, 0, -1}});
    // Builds a UDP message with a little-endian magic value and project ID, a byte 3, a
    // little-endian ID, a big-endian 5 and state byte 1.
    const auto msg = [](std::uint32_t Magic, std::uint32_t Project, std::uint32_t ID) {
        TUDPMsg m;
        kvr::writeLE32(m.Payload, 0, Magic);
        kvr::writeLE32(m.Payload, 4, Project);
        m.Payload[8] = 3;
        kvr::writeLE32(m.Payload, 10, ID);
        kvr::writeBE16(m.Payload, 14, 5);
        m.Payload[16] = 1;
        m.Length = 17;
        std::vector<std::uint8_t> v;
        Kvrdata_ns::UDPMsgToVariant(m, v);
        return v;
    };
    const auto projectID = static_cast<std::uint32_t>(project.GetProjectID());
    const std::int32_t h = Client->GetClientHandle();
    // Each of the first three messages differs from the accepted one in one field only (magic,
    // project or ID), and none of them changes the row.
    Server->queueUDP(h, msg(0x20081997, projectID, 0x11500000));
    Server->queueUDP(h, msg(0x20081996, projectID + 1, 0x11500000));
    Server->queueUDP(h, msg(0x20081996, projectID, 0x11500001));
    controller->DrainUDP();
    EXPECT_EQ(States(), (std::vector<std::string>{"0"}));
    Server->queueUDP(h, msg(0x20081996, projectID, 0x11500000));
    controller->DrainUDP();
    EXPECT_EQ(States(), (std::vector<std::string>{"1"}));
}

TEST_F(Watch, SamplesPerEventForEveryWatchWithinTheGraphWidth)
{
    WriteList({{5, 0, -1}, {6, 0, -1}});
    controller->GraphWidth = 300;
    int repaints = 0;
    controller->OnGraphChanged = [&] { ++repaints; };
    // The states alternate between 1 and 0, so every block is a change.
    for (int i = 0; i < 150; ++i)
        controller->BlockReceived(Block(0x110E0000, {0, 5, static_cast<std::uint8_t>(i % 2 == 0)}));
    EXPECT_EQ(repaints, 150);
    // With a graph width of 300, at most 99 samples are kept.
    EXPECT_EQ(controller->Watches()[0].HistoryLength, 99);
    EXPECT_EQ(controller->Watches()[1].HistoryLength, 99) << "a change of one watch samples every watch";
    // The last block, i = 149, is odd, so it set the state to 0. Bit 99 lies beyond the history
    // and also reads false.
    EXPECT_FALSE(controller->Watches()[0].GetHistoryBit(98)) << "the newest sample is the last change: off";
    EXPECT_FALSE(controller->Watches()[0].GetHistoryBit(99));

    // With scrolling by time, a received block no longer samples or repaints.
    controller->ScrollPerEvent = false;
    controller->BlockReceived(Block(0x110E0000, {0, 5, 1}));
    EXPECT_EQ(repaints, 150) << "scrolling by time samples on the timer only";

    TWatch narrow;
    for (int i = 0; i < 3; ++i)
        narrow.AppendHistory(true, 0);
    // A limit of 0 keeps nothing rather than growing without end.
    EXPECT_EQ(narrow.HistoryLength, 0) << "a limit below 1 still ends";
}

TEST(WatchGraph, TwoWatchesOnTheRecordingCanvas)
{
    std::vector<TWatch> watches(2);
    watches[0].AppendHistory(true, 100);
    watches[0].AppendHistory(false, 100);
    watches[1].AppendHistory(false, 100);
    watches[1].AppendHistory(true, 100);
    kvr::gfx::RecordingCanvas c;
    // Paints a 33×40 graph with 17-pixel rows. Each sample is 3 pixels wide, and a set sample is
    // filled from 10 pixels above its row's bottom line down to that line. Watch 1's set second
    // sample therefore fills x 3–6, y 24–34.
    kvr::service::PaintWatchGraph(c, 33, 40, 17, watches);
    using kvr::gfx::OpKind;
    std::vector<std::string> seen;
    for (const auto& op : c.ops()) {
        std::ostringstream s;
        if (op.kind == OpKind::Line)
            s << "line " << op.points[0].x << "," << op.points[0].y << "-" << op.points[1].x << "," << op.points[1].y
              << (op.pen.color == kvr::gfx::clHotLight ? " hot" : "") << (op.pen.color == kvr::gfx::clWindow ? " window" : "");
        else
            s << kvr::gfx::opKindName(op.kind) << " " << op.rect.left << "," << op.rect.top << "," << op.rect.right << ","
              << op.rect.bottom;
        seen.push_back(s.str());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Rectangle 0,0,33,40", "line 32,0-32,40 window", "line 0,17-33,17",
                                              "line 0,0-0,40 hot", "FillRect 0,7,3,17", "line 30,0-30,40 hot",
                                              "line 0,34-33,34", "FillRect 3,24,6,34"}));

    kvr::gfx::RecordingCanvas empty;
    // An empty watch list paints nothing, not even the outline.
    kvr::service::PaintWatchGraph(empty, 33, 40, 17, {});
    EXPECT_TRUE(empty.ops().empty());

    kvr::gfx::RecordingCanvas cursor;
    // The cursor is drawn in NotXor mode, and the canvas pen is left back in Copy mode afterwards.
    kvr::service::DrawGraphCursor(cursor, 12, 40);
    ASSERT_EQ(cursor.ops().size(), 1u);
    EXPECT_EQ(cursor.ops()[0].pen.mode, kvr::gfx::PenMode::NotXor);
    EXPECT_EQ(cursor.pen().mode, kvr::gfx::PenMode::Copy);
}

} // namespace
