// The frame: devices into the tree, the connection that follows the focus, the menu states by
// node and the access code.

#include "service/framefixture.h"

#include <QCoreApplication>

#include <cstdio>
#include <fstream>

#include "diagnostics/busywait.h"

#include "service/maintenance/mtnactions.h"
#include "service/maintenance/mtnmessages.h"

namespace {

using namespace kvr::service;
using namespace servicetest;

const std::vector<Module> Modules3 = {{1001, 2, 0}, {1002, 3, 1}, {1003, 4, 0}};

TEST_F(FrameTest, BroadcastsBecomeDevicesWithTheirModules)
{
    MakeFrame();
    Broadcast({Device(0x1234, Modules3), Device(0x5678, {{7, 31, 0}}, 0x7F000003)});
    ASSERT_EQ(Frame->Tree().Roots().size(), 2u);
    EXPECT_EQ(Frame->NodeText(*DeviceNode(0)), "ABCD - EMU1 - 001234");
    ASSERT_EQ(DeviceNode(0)->Children.size(), 3u);
    EXPECT_EQ(Frame->NodeText(*ModuleNode(0, 1)), "KX730-010  #C2  PN: 1002");
    EXPECT_EQ(Frame->StatusPanels()[spTime], "now");

    // A changed module list rebuilds the children and keeps the expansion.
    DeviceNode(0)->Expanded = true;
    const unsigned generation = Frame->Tree().Generation();
    Broadcast({Device(0x1234, {{1001, 2, 0}}), Device(0x5678, {{7, 31, 0}}, 0x7F000003)});
    EXPECT_NE(Frame->Tree().Generation(), generation);
    EXPECT_EQ(DeviceNode(0)->Children.size(), 1u);
    EXPECT_TRUE(DeviceNode(0)->Expanded);

    const unsigned unchanged = Frame->Tree().Generation();
    Broadcast({Device(0x1234, {{1001, 2, 0}}), Device(0x5678, {{7, 31, 0}}, 0x7F000003)});
    EXPECT_EQ(Frame->Tree().Generation(), unchanged) << "an unchanged broadcast rebuilds nothing";
}

TEST_F(FrameTest, FocusConnectsOncePerDevice)
{
    MakeFrame();
    Broadcast({Device(0x1234, Modules3), Device(0x5678, Modules3, 0x7F000003)});
    ASSERT_TRUE(Frame->SetFocus(ModuleNode(0, 0)));
    EXPECT_EQ(Opens(), 1u);
    EXPECT_TRUE(Frame->Connected());
    EXPECT_EQ(Frame->StatusPanels()[spConnection], "Connected");

    Frame->SetFocus(ModuleNode(0, 2));
    Frame->SetFocus(DeviceNode(0));
    EXPECT_EQ(Opens(), 1u) << "no reconnect between nodes of one device";

    Frame->SetFocus(ModuleNode(1, 0));
    EXPECT_EQ(Opens(), 2u);

    // Not connected, a move within the device retries; focus to no node leaves an open
    // connection open.
    Frame->KVRCC().Tag = 0;
    Frame->SetFocus(ModuleNode(1, 1));
    EXPECT_EQ(Opens(), 3u);
    EXPECT_TRUE(Frame->Connected());
    Frame->SetFocus(nullptr);
    EXPECT_TRUE(Frame->Connected());
    EXPECT_TRUE(Server->isConnected(FrameHandle()));
}

// The list's refresh is the window's own work wherever it runs: as the window starts (the program's
// start makes it) as at every tick. A command given during its wait waits for it, and is not
// refused there as if a long operation of the person's ran.
TEST_F(FrameTest, EveryRefreshOfTheListIsTheWindowsOwnWork)
{
    MakeFrame();
    Broadcast({Device(0x1234, Modules3)});
    ASSERT_GE(Server->StatusReadsOwnWork.size(), 2u);
    for (std::size_t i = 0; i < Server->StatusReadsOwnWork.size(); ++i)
        EXPECT_TRUE(Server->StatusReadsOwnWork[i]) << "read " << i << " was taken for the person's";
}

// A click on another device while only a periodic read of the program's own waits (another
// window's list refresh, say): the selection moves at once, and the connection is made as soon as
// that wait is over, not inside it, where it would wait behind the read and hold it up in turn.
TEST_F(FrameTest, AClickInABackgroundWaitConnectsOnceTheWaitIsOver)
{
    MakeFrame();
    Broadcast({Device(0x1234, Modules3), Device(0x5678, Modules3, 0x7F000003)});
    ASSERT_TRUE(Frame->SetFocus(ModuleNode(0, 0)));
    ASSERT_TRUE(Frame->Connected());
    {
        const kvr::diag::TBackgroundWork periodic;
        const kvr::diag::TBusyWait read;
        Frame->SetFocus(ModuleNode(1, 0));
        QCoreApplication::processEvents();
        EXPECT_EQ(Frame->Focused(), ModuleNode(1, 0)) << "the click was not taken";
        EXPECT_EQ(Opens(), 1u) << "connected inside the background wait";
        EXPECT_FALSE(Frame->Connected()) << "the first device's connection stands for the clicked one";
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(Opens(), 2u);
    EXPECT_TRUE(Frame->Connected());
    EXPECT_EQ(Frame->StatusPanels()[spConnection], "Connected");
}

TEST_F(FrameTest, RefusedConnectionShowsNotConnected)
{
    MakeFrame();
    Broadcast({Device(0x1234, Modules3)});
    Server->scriptResults(kvr::commserver::RpcMethod::OpenConnection, {kvr::commserver::ResultNoConnection});
    Frame->SetFocus(ModuleNode(0, 0));
    EXPECT_FALSE(Frame->Connected());
    EXPECT_EQ(Frame->StatusPanels()[spConnection], "Not Connected");
    EXPECT_EQ(Frame->CurrentDevice(), "");
}

TEST_F(FrameTest, ExpiredDeviceTakesTheFocusButNotTheConnection)
{
    MakeFrame();
    Broadcast({Device(0x1234, Modules3)});
    Frame->SetFocus(ModuleNode(0, 1));
    ASSERT_TRUE(Frame->Connected());
    Broadcast({Device(0x1234, Modules3)}); // seen now
    Clock.T += 4000;
    Broadcast({});
    EXPECT_EQ(Frame->Tree().Roots().size(), 1u) << "not yet";
    Clock.T += 1500;
    Broadcast({});
    EXPECT_TRUE(Frame->Tree().Roots().empty());
    EXPECT_TRUE(Frame->Devices().Entries().empty());
    EXPECT_EQ(Frame->Focused(), nullptr);
    EXPECT_FALSE(Frame->Item("ResetDeviceActn").Enabled);
    EXPECT_TRUE(Frame->Connected());
}

// A late server: the list's read waits its turn behind the poll's call, again and again. The
// device stays listed, with the focus and the connection, until a read is made that lacks it.
TEST_F(FrameTest, AReadThatWaitsItsTurnLetsNoDeviceGo)
{
    MakeFrame();
    Broadcast({Device(0x1234, Modules3)});
    Frame->SetFocus(ModuleNode(0, 1));
    ASSERT_TRUE(Frame->Connected());
    const std::size_t calls = Server->calls().size();
    Server->Waiting = true;
    for (int tick = 0; tick < 20; ++tick) {
        Clock.T += 500;
        Broadcast({});
    }
    Server->Waiting = false;
    EXPECT_EQ(Server->calls().size(), calls) << "a read made while a call waits";
    EXPECT_EQ(Frame->Tree().Roots().size(), 1u);
    EXPECT_EQ(Frame->Focused(), ModuleNode(0, 1));
    EXPECT_TRUE(Frame->Connected());
    Broadcast({});
    EXPECT_TRUE(Frame->Tree().Roots().empty());
}

// A stall on a slow link: the list's reads are not answered within a call's time-out. Such a read
// tells nothing of the devices either: the device stays listed, with the focus, until a read is
// answered that lacks it.
TEST_F(FrameTest, AReadTheServerDidNotAnswerInTimeLetsNoDeviceGo)
{
    MakeFrame();
    Broadcast({Device(0x1234, Modules3)});
    Frame->SetFocus(ModuleNode(0, 1));
    ASSERT_TRUE(Frame->Connected());
    Server->setResponding(false, kvr::commserver::HrServerTimeout);
    for (int tick = 0; tick < 20; ++tick) {
        Clock.T += 500;
        Frame->RefreshDeviceList();
    }
    EXPECT_EQ(Frame->Tree().Roots().size(), 1u) << "a read not answered in time let the device go";
    EXPECT_EQ(Frame->Focused(), ModuleNode(0, 1));
    Server->setResponding(true);
    Broadcast({});
    EXPECT_TRUE(Frame->Tree().Roots().empty());
}

TEST_F(FrameTest, ChangedModulesKeepTheFocusOnAModuleStillListed)
{
    struct Case {
        const char* What;
        std::vector<Module> Modules;
        bool Kept;
    };
    const Case cases[] = {
        {"another module goes, the list reordered", {{1003, 4, 0}, {1001, 2, 0}}, true},
        {"the focused module goes", {{1001, 2, 0}}, false},
        {"its number comes back with another type", {{1001, 2, 0}, {1003, 3, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        MakeFrame();
        Broadcast({Device(0x1234, Modules3)});
        TModuleNode* carrier = ModuleNode(0, 2);
        Frame->SetFocus(carrier);
        AddCard(carrier, 1, 1);
        Broadcast({Device(0x1234, c.Modules)});
        EXPECT_EQ(Frame->Focused(), c.Kept ? carrier : nullptr);
        if (c.Kept) {
            EXPECT_EQ(carrier->Children.size(), 1u) << "its cards stay";
            EXPECT_EQ(Frame->NodeText(*carrier), "KX730-851  #B1  PN: 1003");
        }
        EXPECT_EQ(Frame->Item("ModuleInfoActn").Enabled, c.Kept);
        EXPECT_TRUE(Frame->Connected());
    }
}

TEST_F(FrameTest, ItemStatesFollowTheFocusedNode)
{
    MakeFrame();
    Broadcast({Device(0x1234, {{1, 2, 0}, {2, 4, 0}, {3, 31, 0}, {4, 11, 0}, {5, 3, 0}})});
    auto on = [this](const char* name) { return Frame->Item(name).Enabled && Frame->Item(name).Visible; };

    EXPECT_FALSE(Frame->Item("ResetDeviceActn").Enabled) << "no node";
    EXPECT_FALSE(Frame->Item("ModulesMnu").Visible);

    Frame->SetFocus(DeviceNode(0));
    EXPECT_TRUE(on("ResetDeviceActn"));
    EXPECT_TRUE(on("SaveSetup1_6Actn"));
    EXPECT_FALSE(Frame->Item("LampTestActn").Visible);
    EXPECT_FALSE(Frame->Item("SetModuleIDActn").Visible);
    EXPECT_FALSE(Frame->Item("InformationPopUp").Enabled);
    EXPECT_TRUE(Frame->Item("ModuleResetPopUp").Enabled);
    EXPECT_EQ(Frame->StatusPanels()[spNode], "ABCD - EMU1 - 001234");
    EXPECT_EQ(Frame->StatusPanels()[spAddress], "127.0.0.2");

    Frame->SetFocus(ModuleNode(0, 0)); // type 2: ID items 1-10
    EXPECT_TRUE(on("LampTestActn"));
    EXPECT_FALSE(Frame->Item("SaveSetup1_6Actn").Enabled);
    EXPECT_TRUE(Frame->Item("ID10").Visible);
    EXPECT_FALSE(Frame->Item("ID_11").Visible);
    EXPECT_FALSE(Frame->Item("GetCardsActn").Visible);
    EXPECT_FALSE(Frame->Item("AdjustContrastPopUp").Visible);

    Frame->SetFocus(ModuleNode(0, 1)); // type 4: ID items 1-3, cards
    EXPECT_TRUE(Frame->Item("ID3").Visible);
    EXPECT_FALSE(Frame->Item("ID4").Visible);
    EXPECT_TRUE(on("GetCardsActn"));

    Frame->SetFocus(ModuleNode(0, 2)); // type 31: contrast, IDs left as they were
    EXPECT_TRUE(Frame->Item("AdjustContrastPopUp").Visible);
    EXPECT_TRUE(Frame->Item("AdjustContrastMnu").Enabled);
    EXPECT_FALSE(Frame->Item("ID4").Visible);

    Frame->SetFocus(ModuleNode(0, 4)); // type 3: all twelve
    EXPECT_TRUE(Frame->Item("ID_12").Visible);

    Frame->SetFocus(ModuleNode(0, 3)); // type 11: no module IDs
    EXPECT_FALSE(Frame->Item("SetModuleID1").Visible);
    EXPECT_FALSE(Frame->Item("SetModuleIDMnu").Enabled);

    TModuleNode* card = AddCard(ModuleNode(0, 1), 8, 3);
    Frame->SetFocus(card);
    EXPECT_FALSE(Frame->Item("LampTestActn").Visible);
    EXPECT_FALSE(Frame->Item("SetModuleID1").Visible);
    EXPECT_TRUE(Frame->Item("InformationPopUp").Enabled);
    EXPECT_FALSE(Frame->Item("SwitchMLCard").Visible) << "the service flag is off";
}

// Whatever node had the focus before, with none every entry of the popup and of the Modules menu
// is offered off, and so are the device commands that act on the focused node.
TEST_F(FrameTest, WithoutANodeNoCommandOnANodeIsOffered)
{
    Store.writeString(kvr::platform::DefinitionKey, "Kolm", "KOLM");
    MakeFrame();
    Broadcast({Device(0x1234, {{1, 2, 0}, {2, 4, 0}, {3, 31, 0}, {5, 3, 0}})});
    std::vector<std::string> names = {"CloseDeviceActn", "ShowInternalCANActn", "UpdateFirmwareActn"};
    const std::function<void(const std::vector<TMtnMenuEntry>&)> collect = [&](const std::vector<TMtnMenuEntry>& Entries) {
        for (const TMtnMenuEntry& e : Entries) {
            if (std::string(e.Action) == "-")
                continue;
            if (*e.Name)
                names.push_back(e.Name);
            if (e.Items.empty())
                names.push_back(e.Action);
            collect(e.Items);
        }
    };
    collect(MaintenancePopupMenu());
    for (const TMtnMenuSpec& menu : MaintenanceMainMenu())
        if (std::string(menu.Name) == "ModulesMnu")
            collect(menu.Entries);

    for (TModuleNode* node : {DeviceNode(0), ModuleNode(0, 0), ModuleNode(0, 2), ModuleNode(0, 3), AddCard(ModuleNode(0, 1), 8, 9)}) {
        SCOPED_TRACE(Frame->NodeText(*node));
        Frame->SetFocus(node);
        Frame->SetFocus(nullptr);
        for (const std::string& name : names)
            EXPECT_FALSE(Frame->Item(name).Enabled) << name;
    }
}

TEST_F(FrameTest, AccessCodeShowsTheServiceActions)
{
    struct Case {
        std::optional<std::string> value;
        bool granted;
    } const cases[] = {{std::nullopt, false}, {"KOLM", true}, {"kolm", false}, {"KOLM ", false}};
    for (const Case& c : cases) {
        Store = {};
        if (c.value)
            Store.writeString(kvr::platform::DefinitionKey, "KOLM", *c.value); // names match in any case
        MakeFrame();
        EXPECT_EQ(Frame->ServiceFlag(), c.granted);
        for (const char* name : {"ResetHourMeterActn", "SetDHCPActn", "ShowInternalCANActn", "SwitchMLCard"})
            EXPECT_EQ(Frame->Item(name).Visible, c.granted) << name;
        Actions.reset();
        Frame.reset();
    }
}

TEST_F(FrameTest, ServiceFlagShowsTheMLCardSwitchOnType8Cards)
{
    Store.writeString(kvr::platform::DefinitionKey, "Kolm", "KOLM");
    MakeFrame();
    Broadcast({Device(0x1234, Modules3)});
    Frame->SetFocus(AddCard(ModuleNode(0, 2), 8, 9));
    EXPECT_TRUE(Frame->Item("SwitchMLCard").Visible);
    EXPECT_TRUE(Frame->Item("ShowInternalCANActn").Enabled);
    Frame->SetFocus(AddCard(ModuleNode(0, 2), 9, 10));
    EXPECT_FALSE(Frame->Item("SwitchMLCard").Visible);
}

TEST_F(FrameTest, ClientStatusSetsTheConnectedFlag)
{
    MakeFrame();
    Broadcast({Device(0x1234, Modules3)});
    Frame->SetFocus(DeviceNode(0));
    ASSERT_TRUE(Frame->Connected());
    Frame->KVRCC().SetStatus(dcsNotConnected);
    EXPECT_FALSE(Frame->Connected());
    EXPECT_EQ(Frame->StatusPanels()[spConnection], "Not Connected");
    Frame->SetProtocol(true);
    Frame->KVRCC().SetStatus(dcsConnected);
    EXPECT_TRUE(Frame->Connected());
    const auto& calls = Server->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().method, kvr::commserver::RpcMethod::SetLogging);
    EXPECT_EQ(calls.back().numbers.at(0), 1);
}

TEST_F(FrameTest, RefreshAllDevicesEndsOnTheDeviceItStartedFrom)
{
    MakeFrame();
    Broadcast({Device(0x1234, Modules3), Device(0x5678, Modules3, 0x7F000003)});
    Frame->SetFocus(ModuleNode(1, 0));
    const std::size_t before = Opens();
    Frame->RefreshAllDevices();
    EXPECT_EQ(Frame->Focused(), DeviceNode(1));
    EXPECT_EQ(Opens(), before + 2) << "each device once; the last one is where it started";
}

TEST_F(FrameTest, AddAndCloseDevice)
{
    MakeFrame();
    DialogResult = 1;
    DialogAddr.CK = Kvrdata_ns::dckFixedIP;
    DialogAddr.IP = 0x0A000005;
    Frame->AddDevice();
    EXPECT_EQ(CallCount(kvr::commserver::RpcMethod::AddKnownDevice), 1u);
    DialogAddr.CK = Kvrdata_ns::dckBroadcast;
    Frame->AddDevice();
    EXPECT_EQ(CallCount(kvr::commserver::RpcMethod::AddKnownDevice), 1u) << "a device found by broadcast needs none";
    Server->scriptResults(kvr::commserver::RpcMethod::AddKnownDevice, {kvr::commserver::ResultInvalidArgument});
    DialogAddr.CK = Kvrdata_ns::dckFixedIP;
    Frame->AddDevice();
    EXPECT_EQ(Shown, (std::vector<unsigned>{mmCouldNotConnect}));

    Broadcast({Device(0x1234, Modules3)});
    Frame->SetFocus(ModuleNode(0, 1));
    Frame->CloseDevice();
    EXPECT_TRUE(Frame->Tree().Roots().empty());
    EXPECT_TRUE(Frame->Devices().Entries().empty());
    EXPECT_FALSE(Frame->Connected());
    EXPECT_EQ(CallCount(kvr::commserver::RpcMethod::RemoveKnownDevice), 1u);
}

// "Open in editor ..." opens the server's log with the desktop's program, and says why when it
// cannot: no log written yet (it names the file and how to get one), no program that opens it.
TEST_F(FrameTest, OpenInEditorOpensTheServerLogOrSaysWhy)
{
    const struct {
        const char* name;
        bool logWritten;
        bool opener;
        std::vector<unsigned> told;
    } cases[] = {
        {"log opened", true, true, {}},
        {"no log yet", false, true, {mmNoServerLog}},
        {"no program opens it", true, false, {mmServerLogNotOpened}},
    };
    const std::string log = ::testing::TempDir() + "kvr-frame-test-rurez.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::remove(log.c_str());
        if (c.logWritten)
            std::ofstream(log) << "1 send 1 len 0\n";
        ServerLog = log;
        Opener = c.opener;
        Opened.clear();
        MakeFrame();
        std::vector<std::string> texts;
        InfoFormatter->SetMessagePresenter([&](int, const std::string& Text, unsigned Code, const std::string&) {
            Shown.push_back(Code);
            texts.push_back(Text);
            return static_cast<int>(mrOk);
        });
        Shown.clear();
        Frame->ShowFile();
        EXPECT_EQ(Opened, c.logWritten ? std::vector<std::string>{log} : std::vector<std::string>{});
        EXPECT_EQ(Shown, c.told);
        // The box names the file, and without one how to have it written.
        for (const std::string& text : texts) {
            EXPECT_NE(text.find("\"" + log + "\""), std::string::npos) << text;
            if (!c.logWritten) {
                EXPECT_NE(text.find("\"Enable CAN Protocol\""), std::string::npos) << text;
            }
        }
        std::remove(log.c_str());
        TearDown();
    }
}

} // namespace
