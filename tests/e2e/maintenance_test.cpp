// The maintenance window's frame against the server program and an emulated device with three
// modules: the tree, connecting by focus, the protocol lines, a device reset, and a device that
// falls silent.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <map>

#include <gtest/gtest.h>

#include "../client/loopbackclient.h"
#include "diagnostics/kvrinfoformat.h"
#include "platform/settingsstore.h"
#include "support/loopbackprograms.h"
#include "service/maintenance/maintenanceframe.h"
#include "service/maintenance/serviceactions.h"
#include "service/dialogs/servicedialogs.h"
#include "service/firmware/firmwareupdate.h"
#include "service/maintenance/mtnmessages.h"
#include "service/moduleinfo/moduleinformation.h"
#include "../service/updatefile.h"

namespace {

using namespace kvr::service;

class Maintenance : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        const QString folder = Dir.path() + "/run";
        ASSERT_EQ(Programs.startWithDevicePort(
                      KVR_RUREZ_PATH, folder,
                      {"--connect-timeout-ms", "1000", "--retry-ms", "200", "--reconnect-ms", "1500", "--broadcast-max-age-ms", "1500"},
                      KVR_DEVEMU_PATH,
                      [this](int port) {
                          return QStringList{
                              QString("ip=127.0.0.2,port=%1,serial=0x1234,name=EMU1,pid=ABCD,did=1,modules=1001:2:0/1002:3:1/1003:4:0")
                                  .arg(port) +
                              Knobs()};
                      },
                      200),
                  "");
        MakeFrame(folder);
    }

    // The frame on the started server; Add Device's dialog answers with NextAddress.
    void MakeFrame(const QString& folder)
    {
        ClientServices = loopback::ServerServices(folder);
        TMaintenanceServices services = SystemMaintenanceServices();
        services.Settings = &Store;
        services.ConnectionDialog = [this](TDeviceAddr& Addr) {
            Addr = NextAddress;
            return static_cast<int>(mrOk);
        };
        Frame = std::make_unique<MaintenanceFrame>(std::make_unique<TKVRCommunicationClient>(nullptr, ClientServices), services);
        Actions = std::make_unique<ServiceActions>(*Frame);
    }

    void TearDown() override
    {
        Actions.reset();
        Frame.reset();
        EXPECT_EQ(Programs.stopAndCheck(), "");
    }

    // Fault knobs of the emulated device (",KEY=VALUE...").
    virtual QString Knobs() const { return {}; }

    // The lines of the "last" command of device 1.
    QStringList Last(int Count)
    {
        Programs.emulator->send(QString("last 1 %1").arg(Count));
        QStringList lines;
        while (const auto line = Programs.emulator->waitForLine("", 3000)) {
            if (line->startsWith("ok last"))
                break;
            if (line->startsWith("last 1 "))
                lines << line->mid(7);
        }
        return lines;
    }

    bool TreeShown()
    {
        return Until([this] { Frame->RefreshDeviceList(); },
                     [this] { return Frame->Tree().Roots().size() == 1 && Frame->Tree().Roots()[0]->Children.size() == 3; }, 5000);
    }

    QTemporaryDir Dir;
    TDeviceAddr NextAddress;
    kvr::client::TClientServices ClientServices;
    kvr::platform::MemorySettingsStore Store;
    LoopbackPrograms Programs;
    std::unique_ptr<MaintenanceFrame> Frame;
    std::unique_ptr<ServiceActions> Actions;
};

// Devices that do not announce themselves, added by address: an emulated device on a serial line
// (COM1) and at a fixed IP, and a serial line with nothing on it (COM2).
class MaintenanceKnownDevices : public Maintenance {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // No broadcasts reach the server: the device is found only by being asked. It listens at a
        // port of its own choosing, which the server is then given.
        Emulator = std::make_unique<Program>(
            KVR_DEVEMU_PATH,
            QStringList{"--device", "ip=127.0.0.5,port=0,pty,serial=0x4321,name=EMUS,pid=ABCD,did=3,modules=2001:2:0/2002:3:1"});
        const auto line = Emulator->waitForLine("device 1");
        ASSERT_TRUE(line) << Emulator->errors().toStdString();
        const QString pty = wordValue(*line, "pty");
        ASSERT_FALSE(pty.isEmpty());
        const int port = wordValue(*line, "tcp").section(':', 1).toInt();
        ASSERT_NE(port, 0);
        const QString folder = Dir.path() + "/run";
        ASSERT_EQ(Programs.startServerIn(KVR_RUREZ_PATH, folder,
                                         {"--connect-timeout-ms", "1000", "--retry-ms", "200", "--device-port", QString::number(port),
                                          "--serial", "1=" + pty, "--serial", "2=" + Dir.path() + "/nothing"}),
                  "");
        MakeFrame(folder);
    }

    void TearDown() override
    {
        Maintenance::TearDown();
        EXPECT_EQ(Emulator->stopAndCheck().toStdString(), "");
    }

    std::unique_ptr<Program> Emulator;
};

TEST_F(MaintenanceKnownDevices, AddedDevicesAreReachedAndShown)
{
    std::vector<unsigned> shown;
    InfoFormatter->SetMessagePresenter([&shown](int, const std::string&, unsigned Code, const std::string&) {
        shown.push_back(Code);
        return static_cast<int>(mrOk);
    });
    struct Case {
        Kvrdata_ns::TKVRConnectionKind kind;
        int comPort;
        unsigned ip;
        const char* text;
        std::size_t modules;
    } const cases[] = {
        {Kvrdata_ns::dckCOMPort, 1, 0, "COM1: ABCD - EMUS", 2},
        {Kvrdata_ns::dckFixedIP, 0, 0x7F000005, "ABCD - EMUS - 004321", 2},
        // Nothing answers: listed by where it is, without modules.
        {Kvrdata_ns::dckCOMPort, 2, 0, "COM2", 0},
        {Kvrdata_ns::dckFixedIP, 0, 0x7F000006, "127.0.0.6", 0},
    };
    for (const Case& c : cases) {
        NextAddress = TDeviceAddr{};
        NextAddress.CK = c.kind;
        NextAddress.IP = c.ip;
        if (c.comPort != 0)
            NextAddress.SetCOMPort(c.comPort);
        Frame->AddDevice();
    }
    EXPECT_TRUE(shown.empty());
    std::map<std::string, std::size_t> expected;
    for (const Case& c : cases)
        expected[c.text] = c.modules;
    std::map<std::string, std::size_t> listed;
    Until(
        [&] {
            Frame->RefreshDeviceList();
            listed.clear();
            for (const auto& device : Frame->Tree().Roots())
                listed[Frame->NodeText(*device)] = device->Children.size();
        },
        [&] { return listed == expected; }, 10000);
    EXPECT_EQ(listed, expected);

    // The device on the serial line is connected through its node, as a broadcasting one.
    for (const auto& device : Frame->Tree().Roots())
        if (Frame->NodeText(*device) == cases[0].text && !device->Children.empty()) {
            ASSERT_TRUE(Frame->SetFocus(device->Children[0].get()));
            EXPECT_TRUE(Frame->Connected());
            EXPECT_EQ(Frame->CurrentDevice(), "EMUS");
        }

    // Close Device forgets it on the server too: it does not come back.
    for (const auto& device : Frame->Tree().Roots())
        if (Frame->NodeText(*device) == "COM2") {
            ASSERT_TRUE(Frame->SetFocus(device.get()));
            break;
        }
    ASSERT_NE(Frame->Focused(), nullptr);
    Frame->CloseDevice();
    EXPECT_FALSE(Until([this] { Frame->RefreshDeviceList(); },
                       [this] {
                           for (const auto& device : Frame->Tree().Roots())
                               if (Frame->NodeText(*device) == "COM2")
                                   return true;
                           return false;
                       },
                       1500));
    EXPECT_TRUE(shown.empty());
    InfoFormatter->SetMessagePresenter(nullptr);
}

TEST_F(Maintenance, TreeFocusProtocolAndDeviceReset)
{
    ASSERT_TRUE(TreeShown());
    TModuleNode* device = Frame->Tree().Roots()[0].get();
    EXPECT_EQ(Frame->NodeText(*device), "ABCD - EMU1 - 001234");
    const auto modules = ModuleTree::Sorted(device->Children, Frame->Tree());
    EXPECT_EQ(Frame->NodeText(*modules[0]), "KX730-010  #C2  PN: 1002");
    EXPECT_EQ(Frame->NodeText(*modules[1]), "KX730-020  #F1  PN: 1001");
    EXPECT_EQ(Frame->NodeText(*modules[2]), "KX730-851  #B1  PN: 1003");

    ASSERT_TRUE(Frame->SetFocus(modules[0]));
    ASSERT_TRUE(Frame->Connected());
    EXPECT_EQ(Frame->StatusPanels()[spConnection], "Connected");
    EXPECT_EQ(Frame->CurrentDevice(), "EMU1");

    Frame->SetProtocol(true);
    Frame->Log().TakePending();
    Actions->LampTest(true);
    KVRCANBlock info;
    info.ID = 0x060003EA;
    KVRCANBlock reply = info;
    ASSERT_TRUE(kvr::client::Answered(Frame->RequestLoggedBlock(info, reply, 0xFFFFFFFF, 0, 0)));
    EXPECT_EQ(reply.Data[0], 3);
    const auto lines = Frame->Log().TakePending();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(" SNT TCP EMU1            0x01F203EA   1 01 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" SNT TCP EMU1            0x060003EA   0 "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(" RCV TCP EMU1            0x060003EA   8 03 01 00 00 "), std::string::npos) << lines[2];
    EXPECT_TRUE(Last(2).contains("block 0x01F203EA 1 01"));

    // An error report of the device shows the code and the parameters it was sent with.
    Programs.emulator->send("error 1 1001 1957 7 9");
    ASSERT_TRUE(Programs.emulator->waitForLine("ok error"));
    std::vector<std::string> logged;
    const std::string report = "Module 1001 Code 07a5: Parameter1 7 Parameter2 9";
    EXPECT_TRUE(Until([&] { for (auto& l : Frame->Log().TakePending()) logged.push_back(l); },
                      [&] { return std::any_of(logged.begin(), logged.end(),
                                               [&](const std::string& l) { return l.find(report) != std::string::npos; }); },
                      3000))
        << ::testing::PrintToString(logged);
    const auto line = std::find_if(logged.begin(), logged.end(), [&](const std::string& l) { return l.find(report) != std::string::npos; });
    if (line != logged.end()) {
        EXPECT_NE(line->find(" RCV TCP "), std::string::npos) << *line;
    }

    // A reset of the whole device ends the connection; the device stays in the tree.
    Frame->SetFocus(device);
    Actions->ResetDevice();
    EXPECT_FALSE(Frame->Connected());
    EXPECT_EQ(Frame->Focused(), nullptr);
    EXPECT_EQ(Frame->Tree().Roots().size(), 1u);
    EXPECT_EQ(Last(1).value(0), "block 0x0103FFFF 0 -");
}

TEST_F(Maintenance, QuietDeviceLeavesOnceTheServerAgesItsBroadcast)
{
    ASSERT_TRUE(TreeShown());
    Frame->SetFocus(Frame->Tree().Roots()[0].get());
    Programs.emulator->send("quiet 1");
    ASSERT_TRUE(Programs.emulator->waitForLine("ok quiet"));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Until([this] { Frame->RefreshDeviceList(); }, [this] { return Frame->Tree().Roots().empty(); }, 30000));
    EXPECT_GE(clock.elapsed(), 5000) << "not before 5000 ms of silence";
    EXPECT_EQ(Frame->Focused(), nullptr);
    EXPECT_TRUE(Frame->Devices().Entries().empty());

    Programs.emulator->send("talk 1");
    EXPECT_TRUE(TreeShown()) << "it comes back with its next broadcast";
}

TEST_F(Maintenance, ModuleInformationAndCardNodes)
{
    ASSERT_TRUE(TreeShown());
    ModuleInformation info(*Frame);
    Frame->OnCardModuleFocused = [&info](TModuleNode& M) { info.ReadCardSlots(M); };
    TModuleNode* device = Frame->Tree().Roots()[0].get();
    TModuleNode* carrier = device->Children[2].get();
    ASSERT_EQ(carrier->Rec.Type, 4);
    ASSERT_TRUE(Frame->SetFocus(carrier));
    ASSERT_TRUE(Frame->Connected());
    ASSERT_EQ(carrier->Children.size(), 1u) << "the emulated carrier has one card";
    EXPECT_EQ(carrier->Children[0]->Rec.Text, "Slot  1 - KX730-122   SN 11003");

    info.ModuleInfoAction();
    ASSERT_GE(info.Lines.size(), 8u);
    EXPECT_EQ(info.Lines[2], "Module : KX730-851      PN: 1003");
    EXPECT_EQ(info.Lines[4].substr(0, 29), "Firmware Version:  5.20.00.00");

    Frame->SetFocus(carrier->Children[0].get());
    info.ModuleInfoAction();
    ASSERT_GE(info.Lines.size(), 4u);
    EXPECT_EQ(info.Lines[1], "Cardtype:      KX730-122  ");
    EXPECT_EQ(info.Lines[7], "calibrated");

    info.SerialNumbersAction();
    EXPECT_NE(std::find(info.Lines.begin(), info.Lines.end(), "\t\tSlot  9   Type KX730-851     PN  1003    Rev 0"),
              info.Lines.end());
}

// A device that answers each block 800 ms late and stops broadcasting once its carrier's cards
// are being read, with the refresh timer ticking in every wait: the ten reads outlast the 5000 ms
// after which the device goes, and the tree stays as it is under them.
class SlowMaintenance : public Maintenance {
protected:
    QString Knobs() const override { return ",delay=800"; }
};

TEST_F(SlowMaintenance, DeviceFallingSilentWhileItsCardsAreRead)
{
    ASSERT_TRUE(TreeShown());
    ModuleInformation info(*Frame);
    Frame->OnCardModuleFocused = [&](TModuleNode& M) {
        Programs.emulator->send("quiet 1");
        info.ReadCardSlots(M);
    };
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [this] { Frame->ModulRefreshTimerTimer(); });
    refresh.start(500);
    TModuleNode* carrier = Frame->Tree().Roots()[0]->Children[2].get();
    ASSERT_EQ(carrier->Rec.Type, 4);
    ASSERT_TRUE(Frame->SetFocus(carrier));
    ASSERT_GT(Frame->Tick() - carrier->Rec.Device->LastSeen, DeviceExpiryMs) << "the reads outlast the device";
    EXPECT_EQ(Frame->Focused(), carrier);
    EXPECT_EQ(carrier->Children.size(), 1u);

    EXPECT_TRUE(Until([] {}, [this] { return Frame->Tree().Roots().empty(); }, 8000)) << "the refresh after the reads takes the device out";
    EXPECT_EQ(Frame->Focused(), nullptr);
    EXPECT_FALSE(Frame->Item("ModuleInfoActn").Enabled);
}

// A card page's answer does not say which slot it answers. A carrier with a card of its own
// serial number in each of its slots 1-8 answers late: every block 250 ms late and stopped in the
// middle of Get Cards to go on 1 s or 3 s later (it then answers every request it was sent
// meanwhile at once, the repeats of requests given up long before among them), or every fourth
// answer 3.5 s late. No slot shows another slot's card, in the tree or in the serial-number list
// (F3) read afterwards.
struct CardFault {
    const char* Knobs;
    int StopMs; // how long the device is stopped 0.8 s into Get Cards; 0: not stopped
};

class CardReads : public Maintenance, public ::testing::WithParamInterface<CardFault> {
protected:
    QString Knobs() const override
    {
        QStringList cards;
        for (int slot = 0; slot < 8; ++slot)
            cards << QString("1003:%1:%2:%3:%4").arg(slot).arg(slot % 2 ? 72 : 50).arg(100 + slot).arg(slot % 3);
        return QString(",%1,cards=").arg(GetParam().Knobs) + cards.join('/');
    }

    // What slot index i shows when its answer is its own.
    static std::string Node(int i)
    {
        char text[64];
        std::snprintf(text, sizeof text, "Slot %2i - %s SN %i", i + 1, i % 2 ? "KX730-223  " : "KX730-122  ", 100 + i);
        return text;
    }
    static std::string Line(int i)
    {
        char text[80];
        std::snprintf(text, sizeof text, "\t\tSlot %2i   Type %s   SN %5i    Rev %d", i + 1,
                      i % 2 ? "KX730-223  " : "KX730-122  ", 100 + i, i % 3);
        return text;
    }
};

TEST_P(CardReads, LateAnswersAreNeverTakenForAnotherSlot)
{
    ASSERT_TRUE(TreeShown());
    ModuleInformation info(*Frame);
    const auto pid = static_cast<pid_t>(Programs.emulator->pid());
    Frame->OnCardModuleFocused = [&](TModuleNode& M) {
        if (const int stop = GetParam().StopMs) {
            QTimer::singleShot(800, [pid] { ::kill(pid, SIGSTOP); });
            QTimer::singleShot(800 + stop, [pid] { ::kill(pid, SIGCONT); });
        }
        info.ReadCardSlots(M);
    };
    TModuleNode* carrier = Frame->Tree().Roots()[0]->Children[2].get();
    ASSERT_EQ(carrier->Rec.Type, 4);
    ASSERT_TRUE(Frame->SetFocus(carrier));
    ::kill(pid, SIGCONT);
    EXPECT_FALSE(carrier->Children.empty());
    for (const auto& node : carrier->Children)
        EXPECT_EQ(node->Rec.Text, Node(node->Rec.Index - 1));

    info.SerialNumbersAction();
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i)
        expected.push_back(Line(i));
    expected.push_back("\t\tSlot  9   Type KX730-851     PN  1003    Rev 0");
    std::vector<std::string> listed;
    std::copy_if(info.Lines.begin(), info.Lines.end(), std::back_inserter(listed),
                 [](const std::string& line) { return line.rfind("\t\tSlot", 0) == 0; });
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected) << "the device answers every slot once it goes on";
}

INSTANTIATE_TEST_SUITE_P(Faults, CardReads,
                         ::testing::Values(CardFault{"delay=250", 1000}, CardFault{"delay=250", 3000},
                                           CardFault{"late=4:3500", 0}));

// Module information from a device that cannot give it is told, and shows nothing as read: a
// stopped device (F11) and a device whose link is gone (Ctrl+F11).
TEST_F(Maintenance, InformationFromASilentOrUnreachableDeviceIsTold)
{
    ASSERT_TRUE(TreeShown());
    std::vector<unsigned> shown;
    InfoFormatter->SetMessagePresenter([&shown](int, const std::string&, unsigned Code, const std::string&) {
        shown.push_back(Code);
        return static_cast<int>(mrOk);
    });
    ModuleInformation info(*Frame);
    TModuleNode* device = Frame->Tree().Roots()[0].get();
    TModuleNode* module = ModuleTree::Sorted(device->Children, Frame->Tree())[1];
    ASSERT_TRUE(Frame->SetFocus(module));
    ASSERT_TRUE(Frame->Connected());

    ::kill(static_cast<pid_t>(Programs.emulator->pid()), SIGSTOP);
    info.ModuleInfoAction();
    ::kill(static_cast<pid_t>(Programs.emulator->pid()), SIGCONT);
    EXPECT_EQ(shown, std::vector<unsigned>{mmModuleInfoNoAnswer});
    for (const std::string& line : info.Lines)
        EXPECT_EQ(line.find("Firmware"), std::string::npos) << line;
    EXPECT_NE(Frame->StatusPanels()[spProgress], "collecting module information finished");

    shown.clear();
    Programs.emulator->send("cut 1");
    ASSERT_TRUE(Until([] {}, [this] { return !Frame->Connected(); }, 5000));
    Frame->SetFocus(device);
    info.AllModuleInfoAction();
    ASSERT_FALSE(shown.empty()) << "Ctrl+F11 on a lost link said nothing";
    EXPECT_EQ(shown.front(), mmModuleInfoFailed);
    InfoFormatter->SetMessagePresenter(nullptr);
}

TEST_F(Maintenance, SmallUpdateFileUpToTheRestartQuestion)
{
    ASSERT_TRUE(TreeShown());
    Frame->SetFocus(Frame->Tree().Roots()[0]->Children[0].get());
    ASSERT_TRUE(Frame->Connected());
    const QString path = Dir.path() + "/small.upd";
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const auto bytes = servicetest::UpdateFileBytes(5);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    out.close();

    std::vector<unsigned> shown;
    InfoFormatter->SetMessagePresenter([&](int, const std::string&, unsigned Code, const std::string&) {
        shown.push_back(Code);
        return Code == mmText ? static_cast<int>(mrYes) : static_cast<int>(mrNo);
    });
    FirmwareUpdate update(*Frame);
    update.ChooseFile = [&] { return std::optional<std::string>(path.toStdString()); };
    update.Execute();
    InfoFormatter->SetMessagePresenter(nullptr);
    EXPECT_EQ(shown, (std::vector<unsigned>{mmText, mmRestartSystem}));
    const QStringList last = Last(2);
    EXPECT_TRUE(last.contains("block 0x1960FFFF 8 " + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()) + 85, 8).toHex().toUpper())))
        << last.join(" | ").toStdString();
    EXPECT_TRUE(last.contains("block 0x19FFFFFC 0 -"));
    EXPECT_TRUE(Frame->Connected()) << "no restart asked for";
}

TEST_F(Maintenance, MonitorBesideTheWindowSeesWhatTheDeviceSends)
{
    ASSERT_TRUE(TreeShown());
    TModuleNode* device = Frame->Tree().Roots()[0].get();
    ASSERT_TRUE(Frame->SetFocus(device));
    ASSERT_TRUE(Frame->Connected());
    Frame->SetProtocol(true);
    Frame->Log().TakePending();

    InternalCANMonitor monitor(std::make_unique<TKVRCommunicationClient>(nullptr, ClientServices), *device->Rec.Device,
                               Dir.path().toStdString());
    ASSERT_TRUE(monitor.Connected());
    monitor.Activate = true;
    std::vector<std::string> frameLines;
    const auto has = [](const std::vector<std::string>& L) {
        return std::any_of(L.begin(), L.end(), [](const std::string& l) { return l.find("0x01020304") != std::string::npos; });
    };
    // The emulator takes the monitor's connection in its own time (the connection is up before it
    // has been accepted there): a block it sends before that reaches the window's connection
    // only, so the block goes again until both have it.
    bool both = false;
    for (int attempt = 0; attempt < 10 && !both; ++attempt) {
        Programs.emulator->send("send 1 0x01020304 41");
        ASSERT_TRUE(Programs.emulator->waitForLine("ok send"));
        both = Until(
            [&] {
                for (auto& l : Frame->Log().TakePending())
                    frameLines.push_back(l);
            },
            [&] { return has(frameLines) && has(monitor.Lines); }, 500);
    }
    EXPECT_TRUE(both)
        << "both connections get the block";
    EXPECT_TRUE(Frame->Connected());
    EXPECT_TRUE(monitor.HasLog());
}

} // namespace
