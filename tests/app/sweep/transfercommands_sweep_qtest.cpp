// Every command of the service windows chosen while the main window loads a configuration to the
// device they serve, against the server program and the emulator: the maintenance window's
// actions on the device, its modules and a card (the dialogs they open included), the control-
// block sender, a watch window and the project summary. Each command runs once with no transfer,
// which shows what it sends the device, and once inside the transfer's waits, as a user's choice
// runs then. A command that sent the device anything but a reading request must refuse in the
// transfer with the main window's text and send nothing; a reading command goes. The other way
// round, Load to Device and Load from Device chosen in the waits of a maintenance command that
// reaches the device refuse as while processing, and nothing of them reaches the device. The
// commands are found on the windows, not named here. The keys stay with the main window
// meanwhile: the "Process" window does not take them, and they reach the main window once it is
// activated.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QNetworkDatagram>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "app/appforms.h"
#include "app/connectdialog.h"
#include "app/mainform.h"
#include "app/processform.h"
#include "app/qtmodelhost.h"
#include "app/watchwindow.h"
#include "client/kvrcommunicationclient.h"
#include "diagnostics/kvrinfoformat.h"
#include "model/modelhost.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/settingsstore.h"
#include "service/dialogs/servicedialogforms.h"
#include "service/factorytest/factorytestform.h"
#include "service/factorytest/protocolserver.h"
#include "service/maintenance/mtnform.h"
#include "service/summary/ibform.h"
#include "service/watch/watchform.h"
#include "support/goahead.h"
#include "support/qtestmain.h"
#include "support/transferrun.h"
#include "support/loopbackprograms.h"
#include "support/projectfixture.h"
#include "support/windowclick.h"

using namespace kvr::app;
using kvr::testsupport::ActivateAsAClick;
using kvr::testsupport::GoAhead;
using kvr::testsupport::AnswerConnectionDialog;
using kvr::testsupport::KeyThroughWindow;

namespace {

constexpr const char* Refusal = "Not possible while processing!";
constexpr const char* ToDeviceRefusal = "Cannot load configuration to device while processing!";
constexpr const char* FromDeviceRefusal = "Cannot load configuration from device while processing!";
constexpr std::uint32_t Serial = 0x1234;

// Where a command is chosen: the device's node, a module's or a card's.
struct Place {
    QString Name;
    int Module = -1; // module number; -1 the device node
    int Slot = -1;   // a card's slot number (1-10) under the module; -1 none
};

// One thing a user does: an action of a window, or a button.
struct TransferCommand {
    QString Name;
    std::function<void()> Run;
};

// The blocks a device received, by class, and the datagrams.
bool OnlyReads(const QStringList& Traffic, QString& Offending)
{
    // The requests that only read: module information and versions, card pages, status pages, the
    // serial number, logic states, the identity in the image or the first stream.
    static const std::set<std::uint32_t> reading = {0x0600, 0x0110, 0x0500, 0x112E, 0x110E, 0x1A00, 0x1E21};
    for (const QString& line : Traffic) {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        const bool block = words.size() >= 4 && words[2] == "block";
        const std::uint32_t id = block ? words[3].toUInt(nullptr, 0) : 0;
        if (!block || reading.count(id >> 16) == 0) {
            Offending = line;
            return false;
        }
    }
    return true;
}

// The classes of the blocks among the traffic's lines.
std::set<std::uint32_t> BlockClasses(const QStringList& Traffic)
{
    std::set<std::uint32_t> classes;
    for (const QString& line : Traffic) {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        if (words.size() >= 4 && words[2] == "block")
            classes.insert(words[3].toUInt(nullptr, 0) >> 16);
    }
    return classes;
}

// The name of the window that has the keyboard.
QString KeyboardWindow()
{
    const QWidget* active = QApplication::activeWindow();
    return active ? active->objectName() : QString("none");
}

// Closes the open menus, and takes the keys off the menu bar that opened them.
void CloseMenus()
{
    while (QWidget* popup = QApplication::activePopupWidget())
        QTest::keyClick(popup, Qt::Key_Escape);
    if (auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget()))
        QTest::keyClick(bar, Qt::Key_Escape);
}

} // namespace

class TransferCommandsSweep : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    LoopbackPrograms programs;
    QtModelHost host;
    TCX4AppForm* form = nullptr;
    GoAhead* prompts = nullptr;
    kvr::platform::MemorySettingsStore* settings = nullptr;
    std::uint32_t did = 0;
    QPointer<kvr::service::TWatchForm> watch;
    std::unique_ptr<kvr::service::TIBForm> summary;
    int received = 0; // the blocks and datagrams the device had received at the last mark
    std::map<QString, QStringList> alone; // what each command sent the device with no transfer
    bool dialogClosed = false; // the test closed a command's modal window since the mark
    QUdpSocket network; // where the server sends what goes to every device
    QStringList shown; // the program's messages, as its boxes showed them

    std::string P(const char* name) const { return (dir.path() + '/' + name).toStdString(); }
    kvr::service::TMtnForm* Mtn() const { return MtnForm; }

    // What the emulated device has received, once what is on its way has come: its count stood still.
    int ReceivedCount()
    {
        const auto count = [this] {
            programs.emulator->send("received 1");
            const auto line = programs.emulator->waitForLine("received 1 ");
            return line ? wordValue(*line, "blocks").toInt() + wordValue(*line, "datagrams").toInt() : -1;
        };
        int now = count();
        for (int round = 0; round < 100; ++round) {
            QTest::qWait(30);
            const int later = count();
            if (later == now)
                break;
            now = later;
        }
        return now;
    }

    // The blocks and datagrams since the last mark, oldest first; a new mark.
    QStringList Traffic()
    {
        const int now = ReceivedCount();
        QStringList lines;
        if (now > received) {
            programs.emulator->send(QString("last 1 %1").arg(now - received));
            while (const auto line = programs.emulator->waitForLine("")) {
                if (line->startsWith("ok last"))
                    break;
                if (line->startsWith("last 1 "))
                    lines << *line;
            }
        }
        received = now;
        // What the server sent every device: the settle above gave it time to arrive.
        while (network.hasPendingDatagrams())
            lines << "network datagram " + network.receiveDatagram().data().toHex();
        return lines;
    }

    kvr::service::TModuleNode* NodeAt(const Place& At)
    {
        for (const auto& root : Mtn()->Frame()->Tree().Roots()) {
            if (root->Rec.Device == nullptr || (root->Rec.Device->MAC & 0xFFFFFF) != Serial)
                continue;
            if (At.Module < 0)
                return root.get();
            for (const auto& module : root->Children) {
                if (module->Rec.Address != At.Module)
                    continue;
                if (At.Slot < 0)
                    return module.get();
                for (const auto& card : module->Children)
                    if (card->Rec.Index == At.Slot)
                        return card.get();
            }
        }
        return nullptr;
    }

    // The maintenance window shown with the keyboard and the focus on the place, as a click puts it.
    bool FocusOn(const Place& At)
    {
        if (!Mtn()->isVisible())
            form->Action("MaintenanceCX451")->trigger();
        if (At.Slot >= 0 && !FocusOn({At.Name, At.Module, -1})) // a carrier's cards come with its focus
            return false;
        kvr::service::TModuleNode* node = nullptr;
        if (!RunUntil([&] {
                node = NodeAt(At);
                Mtn()->SyncView();
                return node != nullptr && Mtn()->ItemOf(node) != nullptr;
            }))
            return false;
        Mtn()->ModuleVST->setCurrentItem(Mtn()->ItemOf(node));
        Mtn()->SyncView();
        // A reset or a restart before closed the connection: a click on the node opens it again.
        if (!Mtn()->Frame()->Connected())
            Mtn()->Frame()->FocusedNodeClicked();
        return Mtn()->Frame()->Focused() == node && Mtn()->Frame()->Connected();
    }

    // A menu the user can open: the popup, or one whose entry is on and shown in a menu so open.
    bool Reachable(QMenu* Menu)
    {
        if (Menu == Mtn()->ModulesPopUp)
            return true;
        const QAction* entry = Menu->menuAction();
        if (!entry->isEnabled() || !entry->isVisible())
            return false;
        for (QObject* o : entry->associatedObjects())
            if (qobject_cast<QMenuBar*>(o) || (qobject_cast<QMenu*>(o) && Reachable(static_cast<QMenu*>(o))))
                return true;
        return false;
    }

    // What the window offers: an action on and shown, by its key or in a menu the user can open.
    bool Offered(QAction* A)
    {
        if (!A->isEnabled() || !A->isVisible())
            return false;
        if (!A->shortcut().isEmpty())
            return true;
        for (QObject* o : A->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(o); menu && Reachable(menu))
                return true;
        return false;
    }

    // The commands of the maintenance window, each at the last of the places that offers it
    // (a module's command is offered on the device too, where it does nothing), then the buttons
    // of the control-block sender, the watch window and the project summary.
    std::vector<std::pair<Place, TransferCommand>> Commands()
    {
        const std::vector<Place> places = {
            {"device", -1, -1}, {"fader module", 1001, -1}, {"card carrier", 1002, -1}, {"panel module", 1003, -1}, {"card", 1002, 10}};
        std::vector<std::pair<Place, TransferCommand>> out;
        std::map<QString, std::size_t> seen;
        for (const Place& at : places) {
            if (!FocusOn(at)) {
                qWarning().noquote() << "no node for" << at.Name;
                continue;
            }
            for (QAction* a : Mtn()->findChildren<QAction*>()) {
                const QString name = a->objectName();
                // Open in editor ... hands the server's log to the desktop: no device command.
                if (name.isEmpty() || a->isSeparator() || a->menu() != nullptr || !Offered(a) || name == "ShowFileAct")
                    continue;
                if (const auto it = seen.find(name); it != seen.end()) {
                    out[it->second].first = at;
                    continue;
                }
                seen[name] = out.size();
                out.push_back({at, {"maintenance " + name, [a] { a->trigger(); }}});
            }
        }
        out.push_back({places[0], {"Send CAN Block ... Send", [this] {
                                       auto* sender = Mtn()->findChild<kvr::service::TCBSendForm*>();
                                       if (sender == nullptr) {
                                           Mtn()->Action("SendCANBlockActn")->trigger();
                                           sender = Mtn()->findChild<kvr::service::TCBSendForm*>();
                                       }
                                       sender->CBE[0]->setText("0103FFFF, 0");
                                       sender->CBS[0]->click();
                                   }}});
        for (QPushButton* b : watch->findChildren<QPushButton*>())
            if (b != watch->Button3) // Close ends the window
                out.push_back({places[0], {"watch " + b->text(), [b = QPointer<QPushButton>(b)] {
                                               if (b)
                                                   b->click();
                                           }}});
        out.push_back({places[0], {"summary Generate!", [this] { summary->btnGen->click(); }}});
        return out;
    }

    // Runs the command at its place and tells what it sent the device and whether it refused.
    std::pair<QStringList, bool> Run(const Place& At, const TransferCommand& C)
    {
        if (!FocusOn(At))
            qWarning().noquote() << C.Name << ": no focus on" << At.Name;
        Traffic();
        const qsizetype told = prompts->Told.size();
        qInfo().noquote() << "running" << C.Name << "on the" << At.Name;
        C.Run();
        QTest::qWait(30);
        // Windows the command opened go again; the watch window and the summary stay.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != form && w != ProcessForm && w != Mtn() && w != watch && w != summary.get() && !w->isModal())
                w->close();
        const bool refused = prompts->Told.mid(told).contains(Refusal);
        return {Traffic(), refused};
    }

    // North, the project's device, selected in the tree: the transfer commands take it.
    void SelectNorth()
    {
        const auto& nodes = form->TreeNodes();
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].Level == 1 && nodes[i].Device == 0)
                form->ProjectTree->setCurrentItem(form->TreeItem(static_cast<int>(i)));
        QTRY_COMPARE_WITH_TIMEOUT(form->FCurDevice, 0, 5000);
    }

    // Runs every command once with no transfer and keeps what it sent the device; false, with
    // the command, when one refused.
    bool RunAlone(const std::vector<std::pair<Place, TransferCommand>>& Commands, QString& Refused)
    {
        if (!alone.empty())
            return true;
        for (const auto& [at, c] : Commands) {
            const auto [traffic, refused] = Run(at, c);
            if (refused) {
                Refused = c.Name;
                alone.clear();
                return false;
            }
            alone[c.Name] = traffic;
        }
        return true;
    }

    // Loads North to its device and runs Meanwhile once the "Process" window shows, inside the
    // transfer's waits, as a user's choice runs.
    void DuringLoadToDevice(const std::function<void()>& Meanwhile)
    {
        SelectNorth();
        const qsizetype told = prompts->Told.size();
        // Without the "Process" window: what the program said, and how its link to the server stood.
        QVERIFY2(kvr::testsupport::DuringLoadToDevice(this, *form, "127.0.0.2", Meanwhile),
                 qPrintable(QString("no transfer; told \"%1\"; server link status %2; boxes shown \"%3\"")
                                .arg(prompts->Told.mid(told).join("\", \""))
                                .arg(static_cast<int>(form->DCC()->GetStatus()))
                                .arg(shown.join("\", \""))));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString folder = dir.path() + "/run";
        qputenv("KVR_RUREZ_DIR", folder.toLocal8Bit());
        kvr::model::TProject fixture;
        kvr::testsupport::FillFixtureProject(fixture, 0x41424344, {"North"});
        fixture.SaveToDisk(P("studio.kvp"), true);
        did = fixture.Device(0)->GetDeviceID();

        // One frame with a fader module, a card carrier with a KX730-848L card in slot index 9 and
        // a panel module; its answers come late, so that a transfer to it lasts.
        QVERIFY(network.bind(QHostAddress::LocalHost, 0));
        const std::string error = programs.startWithDevicePort(
            KVR_RUREZ_PATH, folder, {"--udp-target", QString("127.0.0.1:%1").arg(network.localPort())}, KVR_DEVEMU_PATH,
            [&](int port) {
                return QStringList{QString("ip=127.0.0.2,port=%1,serial=0x%2,name=EMU1,pid=ABCD,did=%3,delay=10,"
                                           "modules=1001:2:0/1002:4:0/1003:31:0,cards=1002:9:100:4321:1")
                                       .arg(port)
                                       .arg(Serial, 0, 16)
                                       .arg(did)};
            },
            200);
        QVERIFY2(error.empty(), error.c_str());

        auto store = std::make_unique<kvr::platform::MemorySettingsStore>();
        settings = store.get();
        // The service commands are offered; the factory test protocols come from a port nobody serves.
        settings->writeString(kvr::platform::DefinitionKey, "Kolm", "KOLM");
        kvr::service::SetFactoryTestBaseUrl(*settings, QString("http://127.0.0.1:%1/").arg(FreePortOn({"127.0.0.1"})).toStdString());
        kvr::platform::setSettingsStore(std::move(store));
        // Goes ahead with every question, and chooses the update file.
        auto script = std::make_unique<GoAhead>(QString(KVR_UPDATE_FILE));
        prompts = script.get();
        kvr::platform::setPrompter(std::move(script));
        // The service windows' questions: go ahead; the windows they open are used and closed.
        kvr::testsupport::GoAheadWithNumberedMessages(shown);
        auto* modals = new QTimer(this);
        connect(modals, &QTimer::timeout, this, [this] {
            const QPointer<QWidget> modal = QApplication::activeModalWidget();
            if (auto* ip = qobject_cast<kvr::service::TSetIPForm*>(modal)) {
                ip->MACEdit->setText("00-12-34");
                ip->SendBtn->click();
                ip->CloseBtn->click();
            } else if (auto* contrast = qobject_cast<kvr::service::TAdjustmentsForm*>(modal)) {
                contrast->SpeedButton1->click();
                contrast->SpeedButton2->click();
                contrast->btnOK->click();
            } else if (auto* test = qobject_cast<kvr::service::TFactoryTestFrm*>(modal)) {
                if (test->btnClose->isEnabled())
                    test->btnClose->click();
            } else if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && !qobject_cast<TKVRConnectionDlg*>(modal)) {
                dialog->reject();
            } else if (auto* connect = qobject_cast<TKVRConnectionDlg*>(modal); connect && connect->parentWidget() != form) {
                connect->CancelBtn->click(); // Add Device
            }
            if (modal != nullptr && !modal->isVisible())
                dialogClosed = true;
        });
        modals->start(50);

        kvr::model::SetModelHost(&host);
        form = CreateApplicationForms();
        StartMaintenanceWindow();
        form->show();
        QVERIFY(ActivateAsAClick(form));
        form->OnlineTimer->stop();
        QVERIFY(form->FileCommands().OpenRecent(P("studio.kvp")));
        form->OnlineTimer->stop();
        form->SetCommunicationClient(std::make_unique<TKVRCommunicationClient>(nullptr, kvr::client::SystemServices()));

        // A watch window on the device, and the project summary, open before any transfer.
        watch = OpenWatchWindow(
            form, [this] { return form->Project(); }, [this] { return P("studio.kvp"); }, kvr::client::SystemServices(),
            [this](TDeviceAddr& Addr) {
                Addr.CK = Kvrdata_ns::dckFixedIP;
                Addr.IP = 0x7F000002;
                Addr.DID = did;
                return 1;
            });
        watch->show();
        kvr::service::TSummaryServices services;
        services.Now = [] {
            return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now().time_since_epoch())
                                                  .count());
        };
        services.ProcessMessages = [] { QCoreApplication::processEvents(); };
        summary = std::make_unique<kvr::service::TIBForm>(*form->Project(),
                                                          std::make_unique<TKVRCommunicationClient>(nullptr, kvr::client::SystemServices()),
                                                          services);
        summary->show();
    }

    void cleanupTestCase()
    {
        summary.reset();
        delete watch.data();
        DestroyApplicationForms();
        kvr::model::SetModelHost(nullptr);
        InfoFormatter->SetMessagePresenter(nullptr);
        kvr::platform::setPrompter(nullptr);
        QCOMPARE(programs.stopAndCheck(), std::string());
        qunsetenv("KVR_RUREZ_DIR");
    }

    // Once the main window is activated during a transfer (a click, Alt+Tab), the "Process"
    // window does not take the keyboard back: the keys reach the main window, Alt+F opens its
    // File menu (the "Process" window has no menu bar, so keys that went there would open
    // nothing) and F7 the maintenance window. Each check names the window that had the keyboard
    // at its time: F7 works from the "Process" window too and opens the maintenance window, which
    // then has the keyboard. The offscreen platform activates every window it shows: that the
    // "Process" window shows without taking the keyboard is seen under a window manager only.
    void keysStayWithTheMainWindowDuringATransfer()
    {
        QString onShow, afterActivation, menu;
        bool activated = false, f7 = false;
        DuringLoadToDevice([&] {
            // The connection dialog's keyboard has gone back by now, to the window that takes it;
            // a window manager gives a window it shows the keyboard by the time it is exposed.
            // However long the window manager takes for either, the checks wait for it.
            QTRY_VERIFY_WITH_TIMEOUT(ProcessForm->windowHandle() && ProcessForm->windowHandle()->isExposed(), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() && !qobject_cast<const TKVRConnectionDlg*>(QApplication::activeWindow()), 30000);
            onShow = KeyboardWindow();
            activated = ActivateAsAClick(form);
            // Whatever the windows asked for on the way is done by now.
            for (int round = 0; round < 5; ++round) {
                QWindowSystemInterface::flushWindowSystemEvents();
                QCoreApplication::processEvents();
            }
            afterActivation = KeyboardWindow();
            if (QApplication::activeWindow() == nullptr || QGuiApplication::focusWindow() != QApplication::activeWindow()->windowHandle())
                afterActivation += " without the focus window";
            KeyThroughWindow(Qt::Key_F, Qt::AltModifier);
            const QWidget* popup = QApplication::activePopupWidget();
            menu = popup ? popup->objectName() : QString("none");
            CloseMenus();
            // A window manager gives the keyboard back to the window whose menu closed; the
            // offscreen platform leaves it nowhere.
            f7 = ActivateAsAClick(form) && KeyThroughWindow(Qt::Key_F7) &&
                 QTest::qWaitFor([this] { return Mtn()->isActiveWindow(); }, 30000);
        });
        QVERIFY(activated);
        if (QGuiApplication::platformName() != "offscreen")
            QCOMPARE(onShow, QString("CX4AppForm"));
        QCOMPARE(afterActivation, QString("CX4AppForm"));
        QCOMPARE(menu, QString("File1"));
        QVERIFY(f7);
    }

    void deviceCommandsKeepOutOfATransferToTheirDevice()
    {
        const auto commands = Commands();
        QVERIFY(commands.size() > 30);
        // With no transfer: what each command sends.
        QString refused;
        QVERIFY2(RunAlone(commands, refused), qPrintable(refused + " refused with no transfer"));
        QStringList changing;
        for (const auto& [at, c] : commands)
            if (QString offending; !OnlyReads(alone.at(c.Name), offending))
                changing << c.Name;
        QVERIFY2(changing.size() >= 15, qPrintable(changing.join(", ")));

        // The same in the middle of a transfer to the device.
        QStringList faults, table;
        DuringLoadToDevice([&] {
            // As the user met it: F7, that device, F12.
            QVERIFY(FocusOn({"device", -1, -1}));
            QVERIFY(ActivateAsAClick(Mtn()));
            Traffic();
            const qsizetype told = prompts->Told.size();
            QVERIFY(KeyThroughWindow(Qt::Key_F12));
            QString offending;
            if (!prompts->Told.mid(told).contains(Refusal) || !OnlyReads(Traffic(), offending))
                faults << "F12 on the device: " + offending;
            for (const auto& [at, c] : commands) {
                if (!ProcessForm->isVisible()) {
                    faults << "the transfer ended before " + c.Name;
                    break;
                }
                const auto [traffic, refused] = Run(at, c);
                const bool changes = changing.contains(c.Name);
                table << QString("%1 | %2 | %3").arg(c.Name, changes ? "changes" : "reads", refused ? "refused" : "goes");
                if (!OnlyReads(traffic, offending))
                    faults << c.Name + " reached the device: " + offending;
                if (changes && !refused)
                    faults << c.Name + " did not refuse";
                if (!changes && refused)
                    faults << c.Name + " refused, but it only reads";
            }
        });
        for (const QString& line : table)
            qInfo().noquote() << line;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // Load to Device and Load from Device chosen while a command of the maintenance window works
    // on the device, in one of its waits once no box of the command is up (before, the user could
    // not reach the main window), refuse as while processing: no connection is opened, nothing of
    // the transfer reaches the device. The watch window's single reads are no long operation, and
    // the project summary and the factory test hold the program in their dialogs.
    void transfersKeepOutOfADeviceACommandWorksOn()
    {
        const auto commands = Commands();
        QString refused;
        QVERIFY2(RunAlone(commands, refused), qPrintable(refused + " refused with no transfer"));
        SelectNorth();
        QStringList faults, table;
        int tried = 0;
        for (const auto& [at, c] : commands) {
            if (!c.Name.startsWith("maintenance ") && !c.Name.startsWith("Send CAN Block"))
                continue;
            const QStringList& own = alone.at(c.Name);
            if (BlockClasses(own).empty()) {
                table << c.Name + " | sends the device nothing";
                continue;
            }
            if (!FocusOn(at))
                qWarning().noquote() << c.Name << ": no focus on" << at.Name;
            Traffic();
            const qsizetype told = prompts->Told.size();
            bool running = true, chosen = false;
            // A command whose modal window the test closed is over: its window's loop may still
            // run a turn (this timer's among them) before the command returns, with nothing of
            // the command left to wait for.
            dialogClosed = false;
            QTimer meanwhile;
            meanwhile.setInterval(0);
            connect(&meanwhile, &QTimer::timeout, this, [&] {
                if (!running || chosen || dialogClosed || QApplication::activeModalWidget() || QApplication::activePopupWidget())
                    return;
                chosen = true;
                meanwhile.stop();
                for (const char* transfer : {"LoadtoDevice1", "LoadFromDevice1"}) {
                    AnswerConnectionDialog(this, "127.0.0.2");
                    form->Action(transfer)->trigger();
                }
            });
            meanwhile.start();
            qInfo().noquote() << "running" << c.Name << "on the" << at.Name << "with the transfers chosen meanwhile";
            c.Run();
            running = false;
            meanwhile.stop();
            QTest::qWait(30);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != form && w != ProcessForm && w != Mtn() && w != watch && w != summary.get() && !w->isModal())
                    w->close();
            const QStringList said = prompts->Told.mid(told);
            const QStringList traffic = Traffic();
            if (!chosen) {
                table << c.Name + " | over before the main window could be reached";
                continue;
            }
            ++tried;
            const bool to = said.contains(ToDeviceRefusal), from = said.contains(FromDeviceRefusal);
            table << QString("%1 | to device %2 | from device %3").arg(c.Name, to ? "refused" : "went", from ? "refused" : "went");
            if (!to || !from)
                faults << c.Name + ": a transfer to its device went in its middle";
            const std::set<std::uint32_t> before = BlockClasses(own);
            for (const std::uint32_t cls : BlockClasses(traffic))
                if (before.count(cls) == 0) {
                    faults << c.Name + QString(": blocks of class %1 reached the device beside it").arg(cls, 4, 16, QChar('0'));
                    break;
                }
        }
        for (const QString& line : table)
            qInfo().noquote() << line;
        QVERIFY2(tried >= 10, qPrintable(table.join('\n')));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }
};

KVR_QTEST_MAIN(TransferCommandsSweep)
#include "transfercommands_sweep_qtest.moc"
