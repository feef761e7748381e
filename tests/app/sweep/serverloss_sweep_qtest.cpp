// Every window that holds a link to the communication server takes the next server by itself, as
// the main window does. Under each window in turn the server program is killed, and no server can
// be had for a while: the window then shows nothing from it as live. Once one can be had again,
// the window is back with what the device has now, without a command of the user's. A walk over
// the sources finds every window that makes a client of its own, so none is left out.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <csignal>
#include <map>
#include <memory>

#include "app/appforms.h"
#include "app/connectdialog.h"
#include "app/mainform.h"
#include "app/projectpages/glprotoform.h"
#include "app/qtmodelhost.h"
#include "app/watchwindow.h"
#include "client/kvrcommunicationclient.h"
#include "commserver/commserverproxy.h"
#include "diagnostics/kvrinfoformat.h"
#include "kvrdata/byteorder.h"
#include "model/modelhost.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/settingsstore.h"
#include "service/dialogs/servicedialogforms.h"
#include "service/dialogs/servicedialogs.h"
#include "service/factorytest/factorytestrun.h"
#include "service/maintenance/maintenanceframe.h"
#include "service/maintenance/mtnform.h"
#include "service/nofetcher.h"
#include "service/summary/ibform.h"
#include "service/watch/watchform.h"
#include "support/loopbackprograms.h"
#include "support/qtestmain.h"

using namespace kvr::app;

namespace {

// The same value is written into the fixture's header and into the monitor's device address, and
// the emulator is started with pid=ABCD, so project, emulator and monitor all name one PID.
constexpr std::uint32_t PidABCD = 0x41424344;

// The server host of the windows' clients: it connects to the server running in the test's
// folder, and starts it again, as the program does, when none runs and a start is allowed.
class RestartingHost : public kvr::client::IServerHost {
public:
    // Programs is held by reference, so the LoopbackPrograms must outlive the host; here both are
    // members of the test object.
    RestartingHost(LoopbackPrograms& Programs, QString Folder, QStringList Args)
        : Programs(Programs), Folder(std::move(Folder)), Args(std::move(Args))
    {
    }
    // It reuses a server that already answers on the folder's socket. Only when none answers, and
    // MayStart is set, does it start the server program with the saved arguments and connect
    // again. It returns 0 with Server set, or HrServerExecFailure with Server untouched.
    kvr::client::HResult CreateLocal(std::shared_ptr<kvr::commserver::ICommServer>& Server) override
    {
        if (auto proxy = Connect()) {
            Server = proxy;
            return 0;
        }
        // The check is short-circuited: with MayStart false no start is tried at all, which is how
        // the sweep keeps every client without a server after the kill. startServerIn reports
        // success with an empty error text.
        if (!MayStart || !Programs.startServerIn(KVR_RUREZ_PATH, Folder, Args).empty())
            return kvr::client::HrServerExecFailure;
        auto proxy = Connect();
        if (!proxy)
            return kvr::client::HrServerExecFailure;
        Server = proxy;
        return 0;
    }
    // Remote servers are never offered, so each client gets its server from CreateLocal.
    kvr::client::HResult CreateRemote(const std::string&, std::shared_ptr<kvr::commserver::ICommServer>&) override
    {
        return kvr::client::HrClassNotRegistered;
    }
    std::string RegisteredCommandLine() override { return {}; }
    std::string InstallFolder() override { return Folder.toStdString() + "/"; }
    std::string TempFolder() override { return Folder.toStdString() + "/"; }
    // The remaining hooks do nothing or report nothing: no server image, no registration, no debug
    // output.
    bool WriteServerImage(const std::string&) override { return false; }
    void RunRegistration(const std::string&) override {}
    bool ServerRunning() override { return false; }
    void DebugOutput(const std::string&) override {}
    void Terminate() override {}

    // The sweep clears this just before killing the server and sets it again once the window shows
    // nothing as live.
    bool MayStart = true;

private:
    // Each call makes a fresh proxy on the socket in the server folder and gives nullptr when the
    // connection fails, so a dead server is never handed out.
    std::shared_ptr<kvr::commserver::CommServerProxy> Connect() const
    {
        auto proxy = std::make_shared<kvr::commserver::CommServerProxy>(
            kvr::commserver::ProxyEndpoint{kvr::commserver::serverSocketPath(Folder.toStdString()), {}, 0});
        return proxy->connectToServer() ? proxy : nullptr;
    }

    LoopbackPrograms& Programs;
    QString Folder;
    QStringList Args;
};

// One window of the sweep. Each check gives what is wrong, empty when nothing is.
struct WindowCase {
    // The name must equal a value in ClientOwners for the source walk to count that file's window
    // as swept.
    QString Name;
    std::function<void()> Open; // shown, with its client on the test's server
    // What the device does now and then while the checks wait: before the kill (false) and after.
    std::function<void(bool After)> Poke;
    std::function<QString()> Live;  // it shows the device live
    std::function<QString()> Stale; // nothing it shows passes for live
    std::function<void()> Meanwhile; // the device changes what the window shows, with no server
    std::function<QString()> Back;   // live again, with what the device has now
    std::function<void()> Close;
};

// The source file that makes a client of its own, and the window whose client it is.
const std::map<QString, QString> ClientOwners = {
    {"src/app/main.cpp", "global logic monitor"}, // the main window's client, which it feeds
    {"src/app/appforms.cpp", "maintenance window"},
    {"src/app/watchwindow.cpp", "watch window"},
    {"src/app/mainform.cpp", "project summary"},
    {"src/service/maintenance/mtnform.cpp", "internal control-bus monitor"},
};

} // namespace

// One main window, one emulator with its server, and one restartable host serve every case. The
// cases run one after another on this shared state.
class ServerLossSweepTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The working folder at start, restored in cleanupTestCase after the test has moved into the
    // temporary folder.
    QString working;
    // The server runs in, and listens on a socket in, this folder under the temporary one.
    QString serverFolder;
    LoopbackPrograms programs;
    std::shared_ptr<RestartingHost> host;
    QtModelHost modelHost;
    TCX4AppForm* form = nullptr;
    // The device ID of the fixture's only device. It goes to the emulator's arguments and into the
    // monitor's address so that all of them name the same device.
    std::uint32_t did = 0;
    // The codes of the messages presented while a case runs, cleared for each case. More than one
    // counts as a fault.
    std::vector<unsigned> shown;
    // The throttle for Now. It is invalidated before each wait so that the first poke goes out at
    // once.
    QElapsedTimer sinceBlock;

    // Every client gets steady-clock milliseconds, event processing while it waits, a real sleep
    // and the shared host. All of them therefore reconnect through RestartingHost and obey its
    // MayStart.
    kvr::client::TClientServices Services()
    {
        kvr::client::TClientServices S;
        S.Now = [] {
            return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now().time_since_epoch())
                                                  .count());
        };
        S.ProcessMessages = [] { QCoreApplication::processEvents(); };
        S.Sleep = [](unsigned Ms) { QThread::msleep(Ms); };
        S.Host = host;
        return S;
    }
    std::unique_ptr<TKVRCommunicationClient> NewClient() { return std::make_unique<TKVRCommunicationClient>(nullptr, Services()); }

    // This blocks until the emulator answers with a line beginning "ok ", so the command has taken
    // effect before the check continues.
    void Emulator(const QString& Command)
    {
        programs.emulator->send(Command);
        programs.emulator->waitForLine("ok ");
    }
    // A command of the device's at most every 300 ms, while a check waits.
    void Now(const QString& Command)
    {
        // A call within 300 ms of the last sent command is dropped. For example, polls at 0, 100,
        // 200 and 300 ms send commands only at 0 and 300.
        if (sinceBlock.isValid() && sinceBlock.elapsed() < 300)
            return;
        sinceBlock.start();
        Emulator(Command);
    }

    // SIGKILL gives the server no orderly shutdown, as when the program dies. The wait makes sure
    // the process is gone before the stale check begins.
    void KillServer()
    {
        const qint64 pid = programs.server->pid();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
        QVERIFY(programs.server->waitForExit(WaitMs).has_value());
    }

    // The windows, each with what it shows of the device ---------------------------------------

    QPointer<kvr::service::TWatchForm> watch;
    WindowCase Watch()
    {
        // This gives column 1 of each watched row joined by commas, for example "1,0" for the two
        // rows. It is empty once the window is gone.
        const auto rows = [this] {
            QStringList out;
            for (int i = 0; watch && i < watch->WatchView->topLevelItemCount(); ++i)
                out << watch->WatchView->topLevelItem(i)->text(1);
            return out.join(',');
        };
        const auto status = [this] { return watch ? watch->StatusPanels[1]->text() : QString(); };
        return {"watch window",
                [this] {
                    // The emulator sets 1086 to 1 before the window opens, so Live expects "1,0".
                    // Meanwhile later sets it to 0 while no server runs, so Back's "0,0" shows a
                    // fresh read and not the old value.
                    Emulator("state 1 1086 1");
                    const std::string project = dir.filePath("studio.kvp").toStdString();
                    // The address callback fills in a fixed IP and returns 1, so the window
                    // connects without a dialog.
                    watch = OpenWatchWindow(
                        form, [this] { return form->Project(); }, [project] { return project; }, Services(),
                        [](Kvrdata_ns::TDeviceAddr& Addr) {
                            // "Fixed IP:", which names no device ID.
                            Addr.CK = Kvrdata_ns::dckFixedIP;
                            // This is the same address the monitor case puts into its device.
                            Addr.IP = 0x7F006102;
                            return 1;
                        });
                    watch->show();
                    watch->AddWatch(1086, -1);
                    watch->AddWatch(1087, -1);
                },
                [](bool) {},
                [=] { return rows() == "1,0" && status() == "Connected" ? QString() : "states " + rows() + ", " + status(); },
                [=] { return rows() == "," && status() != "Connected" ? QString() : "states " + rows() + ", " + status(); },
                [this] { Emulator("state 1 1086 0"); },
                [=] { return rows() == "0,0" && status() == "Connected" ? QString() : "states " + rows() + ", " + status(); },
                [this] {
                    watch->close();
                    // QPointer becomes null only when the window is deleted, so this waits until
                    // closing has destroyed it.
                    QTRY_VERIFY(watch.isNull());
                }};
    }

    kvr::platform::MemorySettingsStore mtnSettings;
    QPointer<kvr::service::TMtnForm> mtn;
    servicetest::NoFetcher noFetcher; // only the hardware is collected
    WindowCase Maintenance()
    {
        // The flag and the connection panel's text, for example "1 Connected" when live and "0 Not
        // Connected" with no server.
        const auto state = [this] {
            kvr::service::MaintenanceFrame* f = mtn->Frame();
            return QString("%1 %2").arg(f->Connected()).arg(QString::fromStdString(f->StatusPanels()[kvr::service::spConnection]));
        };
        return {"maintenance window",
                [this] {
                    kvr::service::TMaintenanceServices s;
                    s.Settings = &mtnSettings;
                    s.ConnectionDialog = [](TDeviceAddr&) { return 0; };
                    s.OpenFile = [](const std::string&) { return true; };
                    s.ServerLogFile = [] { return std::string(); };
                    mtn = new kvr::service::TMtnForm;
                    mtn->SetCommunicationClient(NewClient(), s);
                    mtn->show();
                    kvr::service::MaintenanceFrame* f = mtn->Frame();
                    // The tree gets its single root, the device, once the client has found it.
                    // Focusing that root is what the later factory test runs against.
                    QTRY_VERIFY_WITH_TIMEOUT(f->Tree().Roots().size() == 1, WaitMs);
                    f->SetFocus(f->Tree().Roots().front().get());
                },
                [](bool) {},
                [=] { return state() == "1 Connected" ? QString() : state(); },
                [=] { return state() == "0 Not Connected" ? QString() : state(); },
                [] {},
                [=, this] {
                    // The connection text alone is not enough: the hardware must also be collected
                    // over the new connection and yield entries.
                    if (state() != "1 Connected")
                        return state();
                    // The next command works: the factory test collects the hardware over it.
                    kvr::service::MaintenanceFrame& f = *mtn->Frame();
                    // It uses the first device entry and the fetcher that collects only the
                    // hardware.
                    kvr::service::FactoryTestRun run(f, *f.Devices().Entries().at(0), noFetcher, "http://p.invalid/");
                    return run.CollectHardware() && !run.Entries.empty() ? QString() : QString("the factory test collects nothing");
                },
                [this] { delete mtn; }};
    }

    QPointer<kvr::service::TInternalCAN> monitor;
    std::size_t linesAtKill = 0;
    WindowCase Monitor()
    {
        const auto status = [this] { return monitor->StatusPanel->text(); };
        const auto lines = [this] { return monitor->Monitor().Lines.size(); };
        return {"internal control-bus monitor",
                [this] {
                    TDeviceAddr device;
                    device.CK = Kvrdata_ns::dckBroadcast;
                    device.IP = 0x7F006102;
                    device.MAC = 0x610002;
                    device.PID = PidABCD;
                    device.DID = did;
                    monitor = new kvr::service::TInternalCAN(
                        std::make_unique<kvr::service::InternalCANMonitor>(NewClient(), device, dir.path().toStdString()));
                    // Ticking Activate starts the monitoring, so bus lines begin to arrive.
                    monitor->Activate->setChecked(true);
                    monitor->show();
                },
                [this](bool) { Now("send 1 0x01230000 0102"); },
                [=] { return status() == "Connected" && lines() > 0 ? QString() : QString("%1, %2 lines").arg(status()).arg(lines()); },
                [=, this] {
                    // RunUntil calls this repeatedly, so linesAtKill ends at the count seen when
                    // the window first showed Not Connected. Back then asks for more lines than
                    // that, meaning traffic received after the reconnect.
                    linesAtKill = lines();
                    return status() == "Not Connected" ? QString() : status();
                },
                [] {},
                [=, this] {
                    return status() == "Connected" && lines() > linesAtKill ? QString()
                                                                           : QString("%1, %2 lines").arg(status()).arg(lines());
                },
                [this] {
                    monitor->close();
                    QTRY_VERIFY(monitor.isNull());
                }};
    }

    WindowCase GlobalLogicMonitor()
    {
        // Lamp 5 is the one the Poke commands "logic 1 5 1" and "logic 1 5 0" switch. With six
        // lamps or fewer it reports "no lamps". Red reads as on, green as off, and grey as
        // unknown, which is what Stale expects with no server.
        const auto lamp = [] {
            const auto& lamps = GLProtoForm->Monitor.Lamps();
            if (lamps.size() <= 5)
                return QString("no lamps");
            switch (lamps[5].Color) {
            case GLLampColor::Red: return QString("on");
            case GLLampColor::Green: return QString("off");
            case GLLampColor::Grey: return QString("unknown");
            case GLLampColor::Black: return QString("not monitored");
            }
            return QString();
        };
        return {"global logic monitor",
                [this] { form->GlobalLogicStates1Click(); },
                [this](bool After) { Now(After ? "logic 1 5 0" : "logic 1 5 1"); },
                [=] { return lamp() == "on" ? QString() : lamp(); },
                [=] { return lamp() == "unknown" ? QString() : lamp(); },
                [] {},
                [=] { return lamp() == "off" ? QString() : lamp(); },
                [] { GLProtoForm->close(); }};
    }

    QPointer<kvr::service::TIBForm> summary;
    WindowCase Summary()
    {
        // This is live when the first summary entry reports its device online. With no entries it
        // counts as offline.
        const auto online = [this] {
            const auto& entries = summary->Summary().Entries();
            return !entries.empty() && entries.front().Online != 0;
        };
        return {"project summary",
                [this] {
                    kvr::service::TSummaryServices s;
                    s.Now = Services().Now;
                    s.ProcessMessages = [] { QCoreApplication::processEvents(); };
                    summary = new kvr::service::TIBForm(*form->Project(), NewClient(), s);
                    // The form deletes itself on close, which lets the QPointer in Close become
                    // null.
                    summary->setAttribute(Qt::WA_DeleteOnClose);
                    summary->show();
                },
                [](bool) {},
                [=] { return online() ? QString() : QString("offline"); },
                [=] { return online() ? QString("online") : QString(); },
                [] {},
                [=] { return online() ? QString() : QString("offline"); },
                [this] {
                    summary->close();
                    QTRY_VERIFY(summary.isNull());
                }};
    }

    std::unique_ptr<TKVRCommunicationClient> dialogClient;
    std::unique_ptr<ConnectionList> dialogList;
    QPointer<TKVRConnectionDlg> dialog;
    WindowCase Dialog()
    {
        // This gives the third text of each connection row, for example "EMU1", the name given in
        // the emulator's arguments. An empty list is what Stale expects.
        const auto listed = [this] {
            QStringList names;
            for (const ConnectionRow& row : dialogList->Rows())
                names << QString::fromStdString(row.Texts.at(2));
            return names.join(',');
        };
        return {"connection dialog",
                [this] {
                    dialogClient = NewClient();
                    dialogList = std::make_unique<ConnectionList>(dgKX7300);
                    dialog = new TKVRConnectionDlg(*dialogClient, *dialogList);
                    dialog->show();
                },
                [](bool) {},
                [=] { return listed() == "EMU1" ? QString() : "lists " + listed(); },
                [=] { return listed().isEmpty() ? QString() : "lists " + listed(); },
                [] {},
                [=] { return listed() == "EMU1" ? QString() : "lists " + listed(); },
                [this] {
                    // The dialog goes first because it refers to the list and the client. The list
                    // and the client are reset after it.
                    delete dialog;
                    dialogList.reset();
                    dialogClient.reset();
                }};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        working = QDir::currentPath();
        // The watch list and the monitor's log are written to the working folder.
        QVERIFY(QDir::setCurrent(dir.path()));
        serverFolder = dir.path() + "/run";

        kvr::model::TProject fixture;
        fixture.SetName("Studio");
        auto header = fixture.GetHeader();
        // The PID is written big-endian at byte 88 of the project header before the header is
        // stored back.
        kvr::writeBE32(header, 88, PidABCD);
        fixture.SetHeader(header);
        fixture.Device(fixture.AddDevice())->SetName("North");
        did = fixture.Device(0)->GetDeviceID();
        // The saved project is later opened by the main window, and its path is given to the watch
        // window.
        fixture.SaveToDisk(dir.filePath("studio.kvp").toStdString(), true);

        // These are short connect, retry, reconnect and broadcast-age times in milliseconds, so
        // that loss and return can be noticed within WaitMs.
        const QStringList options = {"--connect-timeout-ms", "1000", "--retry-ms", "200", "--reconnect-ms", "1500",
                                     "--broadcast-max-age-ms", "1500"};
        // The emulator's arguments are built from the device port once it is known. An empty error
        // text means both programs started.
        const std::string error = programs.startWithDevicePort(
            KVR_RUREZ_PATH, serverFolder, options, KVR_DEVEMU_PATH,
            [this](int port) {
                return QStringList{QString("ip=127.0.97.2,port=%1,serial=0x610002,name=EMU1,pid=ABCD,did=%2,modules=1001:2:0/1002:3:1")
                                       .arg(port)
                                       .arg(did)};
            },
            200);
        QVERIFY2(error.empty(), error.c_str());
        // A server started again keeps the ports the device reaches and is reached at.
        host = std::make_shared<RestartingHost>(programs, serverFolder,
                                                options + QStringList{"--device-port", QString::number(programs.devicePort),
                                                                      "--udp-bind", "127.0.0.1:" + programs.udp});

        // In-memory settings and a scripted prompter keep the run from touching stored settings or
        // waiting on a person.
        kvr::platform::setSettingsStore(std::make_unique<kvr::platform::MemorySettingsStore>());
        kvr::platform::setPrompter(std::make_unique<kvr::platform::ScriptedPrompter>());
        // Every presented message is recorded by its code and answered OK, so no box blocks the
        // test and the sweep can count them.
        InfoFormatter->SetMessagePresenter([this](int, const std::string&, unsigned Code, const std::string&) {
            shown.push_back(Code);
            return static_cast<int>(mrOk);
        });
        kvr::model::SetModelHost(&modelHost);
        form = CreateApplicationForms();
        form->show();
        QVERIFY(form->FileCommands().OpenRecent(dir.filePath("studio.kvp").toStdString()));
        form->SetCommunicationClient(NewClient());
    }

    void cleanupTestCase()
    {
        // Forms go before the model host and prompter are cleared. stopAndCheck gives an empty
        // text when both programs ended as expected.
        DestroyApplicationForms();
        kvr::model::SetModelHost(nullptr);
        kvr::platform::setPrompter(nullptr);
        InfoFormatter->SetMessagePresenter(nullptr);
        QCOMPARE(programs.stopAndCheck(), std::string());
        QDir::setCurrent(working);
    }

    void everyWindowTakesTheNextServerByItself()
    {
        const std::vector<WindowCase> cases = {Watch(), Maintenance(), Monitor(), GlobalLogicMonitor(), Summary(), Dialog()};
        QStringList faults;

        // Every window that makes a client of its own is in the table.
        const QRegularExpression makesClient(R"(make_unique<TKVRCommunicationClient>|new TKVRCommunicationClient\b)");
        const QDir source(KVR_SOURCE_DIR);
        for (QDirIterator it(source.filePath("src"), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Paths are relative to the source root, like "src/app/main.cpp", so they can match
            // ClientOwners' keys.
            const QString path = source.relativeFilePath(file.fileName());
            if (path.startsWith("src/client/") || !makesClient.match(QString::fromUtf8(file.readAll())).hasMatch())
                continue;
            const auto owner = ClientOwners.find(path);
            // A file counts as swept only if it is listed and its window's name is among the
            // cases.
            const bool swept = owner != ClientOwners.end() &&
                               std::any_of(cases.begin(), cases.end(), [&](const WindowCase& c) { return c.Name == owner->second; });
            if (!swept)
                faults << path + ": a client of its own, whose window the sweep does not kill the server under";
        }

        for (const WindowCase& c : cases) {
            // Messages are counted per case, so each case starts from none.
            shown.clear();
            c.Open();
            sinceBlock.invalidate();
            // Until pokes the device and checks in turn until the window is live or WaitMs passes.
            // A window never live is closed, and its loss steps are skipped.
            if (!Until([&] { c.Poke(false); }, [&] { return c.Live().isEmpty(); }, WaitMs)) {
                faults << c.Name + ": not live to begin with: " + c.Live();
                c.Close();
                continue;
            }
            // Starting is forbidden before the kill, so no client's reconnect attempt can bring
            // the server back while staleness is checked.
            host->MayStart = false;
            KillServer();
            if (!RunUntil([&] { return c.Stale().isEmpty(); }))
                faults << c.Name + ": with no server it still shows " + c.Stale();
            // The device changes now, while no server runs, so Back can tell a fresh reading from
            // a remembered one.
            c.Meanwhile();
            // Allowing starts again lets the window's own client restart the server with no user
            // command.
            host->MayStart = true;
            sinceBlock.invalidate();
            if (!Until([&] { c.Poke(true); }, [&] { return c.Back().isEmpty(); }, WaitMs))
                faults << c.Name + ": not back by itself: " + c.Back();
            // One message about the lost server is allowed; more than one counts as a fault.
            if (shown.size() > 1)
                faults << c.Name + QString(": %1 boxes").arg(shown.size());
            c.Close();
        }
        QVERIFY2(faults.isEmpty(), qPrintable("\n" + faults.join('\n')));
    }
};

KVR_QTEST_MAIN(ServerLossSweepTest)
#include "serverloss_sweep_qtest.moc"
