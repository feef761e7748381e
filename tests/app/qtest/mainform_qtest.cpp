// The main window: its commands by name, the start words, the preferences across a restart, the
// gauges, the order in which the windows come into being, and its commands chosen inside each of
// the program's waits.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <QAbstractEventDispatcher>
#include <xcb/xcb.h>

#include <optional>

#include "app/appforms.h"
#include "app/cgauge.h"
#include "app/mainactions.h"
#include "app/mainform.h"
#include "app/optionform.h"
#include "app/plainforms.h"
#include "app/processform.h"
#include "editors/sources/audioreswin.h"
#include "editors/sources/reswindow.h"
#include "fakeproject.h"
#include "model/modelhost.h"
#include "model/project.h"
#include "platform/application.h"
#include "platform/closerequests.h"
#include "platform/keyboardmenus.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/screenfit.h"
#include "platform/settingsstore.h"
#include "platform/qtcursorhook.h"
#include "client/commanddispatch.h"
#include "client/eventpump.h"
#include "client/kvrcommunicationclient.h"
#include "commserver/commserverproxy.h"
#include "diagnostics/busywait.h"
#include "diagnostics/waitcursor.h"
#include "service/eventwait.h"
#include "service/maintenance/maintenanceframe.h"
#include "support/qtestmain.h"

#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kvr::app;
using kvr::platform::DefinitionKey;
using kvr::platform::MemorySettingsStore;

namespace {

// A local socket that takes connections and never answers a call.
class SilentServer {
public:
    explicit SilentServer(const std::string& Path)
    {
        Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        Path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        Listening = Fd >= 0 && ::bind(Fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(Fd, 64) == 0;
    }
    ~SilentServer() { ::close(Fd); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    bool Listening = false;

private:
    int Fd = -1;
};

// One of the program's waits that let events through, as its code makes it.
struct Wait {
    const char* Name;
    std::function<void()> Run;
};

std::vector<Wait> EveryWait(const std::string& SilentSocket)
{
    return {
        {"a client's pause", [] { kvr::client::SystemServices().ProcessMessages(); }},
        {"a transfer's pause", [] { CX4AppForm->PumpMessages(); }},
        {"a wait for the server aside", [] { kvr::client::RunAside([] {}); }},
        {"a call waiting for the server's answer",
         [SilentSocket] {
             kvr::commserver::CommServerProxy proxy({SilentSocket, {}, 0}, {500, 100, 0});
             proxy.setWaitPump([] { return kvr::client::GoOnAwaitingAnswer(); });
             std::int32_t version = 0;
             proxy.GetVersion(version);
         }},
        {"a service tool's wait", [] { kvr::service::EventWait().Until([] { return false; }, 50); }},
        {"the maintenance window's pause", [] { kvr::service::SystemMaintenanceServices().ProcessMessages(); }},
        {"the maintenance window's timed wait", [] { kvr::service::SystemMaintenanceServices().WaitMs(50); }},
        {"the wait cursor",
         [] {
             kvr::diag::SetCursorHook(std::make_shared<kvr::platform::QtCursorHook>());
             { const TWaitCursor hourglass(true); }
             kvr::diag::SetCursorHook(nullptr);
         }},
    };
}

} // namespace

class MainFormTest : public QObject {
    Q_OBJECT

    MemorySettingsStore* store = nullptr;
    std::vector<std::string> loaded;
    std::vector<FakeDevice> devices;
    kvr::platform::ScriptedPrompter* prompts = nullptr;

    TCX4AppForm* Start(std::vector<std::string> words)
    {
        TCX4AppForm* form = CreateApplicationForms();
        form->SetStartWords(std::move(words));
        form->SetProjectFactory([this] {
            auto project = std::make_unique<FakeProject>();
            project->Loaded = &loaded;
            project->Devices = devices;
            return project;
        });
        form->show();
        return form;
    }

private slots:
    void init()
    {
        auto owned = std::make_unique<MemorySettingsStore>();
        store = owned.get();
        kvr::platform::setSettingsStore(std::move(owned));
        loaded.clear();
        devices.clear();
        auto script = std::make_unique<kvr::platform::ScriptedPrompter>();
        prompts = script.get();
        kvr::platform::setPrompter(std::move(script));
    }
    void cleanup()
    {
        DestroyApplicationForms();
        kvr::platform::setPrompter(nullptr);
    }

    void windowsAreCreatedInTheStartupOrder()
    {
        CreateApplicationForms();
        QCOMPARE(StartupFormNames(),
                 QStringList({"CX4AppForm", "DevSelForm", "GLProtoForm", "ImportWin", "LinkSelectForm", "CFGLockForm",
                              "OptionForm", "PrintForm", "ProcessForm", "AudioResWin", "DevParaForm", "ResWindow",
                              "AboutForm", "MtnForm"}));
        QCOMPARE(ResWindow->windowTitle(), QString("Logic Sources"));
        QCOMPARE(ProcessForm->windowTitle(), QString("Process"));
    }

    void everyCommandHasItsCaptionShortCutAndVisibility_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("level");
        QTest::newRow("user") << "" << 0;
        QTest::newRow("service word") << "vux" << 2;
        QTest::newRow("service word in capitals") << "VUX" << 0;
    }
    void everyCommandHasItsCaptionShortCutAndVisibility()
    {
        QFETCH(QString, word);
        QFETCH(int, level);
        TCX4AppForm* form = Start(word.isEmpty() ? std::vector<std::string>{} : std::vector<std::string>{word.toStdString()});
        QCOMPARE(form->FServiceLevel, level);
        int checked = 0;
        for (const MenuItemSpec& item : MainMenuItems()) {
            if (item.IsSeparator() && item.Name.empty())
                continue;
            const QString name = QString::fromLatin1(item.Name.data(), qsizetype(item.Name.size()));
            QAction* action = form->Action(name);
            QVERIFY2(action, qPrintable(name));
            if (!item.IsSeparator()) {
                // As the table gives it, an access key underlined.
                QCOMPARE(kvr::platform::PlainCaption(action->text()),
                         kvr::platform::PlainCaption(QString::fromLatin1(item.Caption.data(), qsizetype(item.Caption.size()))));
                QCOMPARE(action->shortcut(), QKeySequence(QString::fromLatin1(item.ShortCut.data(), qsizetype(item.ShortCut.size()))));
            }
            QCOMPARE(action->isVisible(), ItemVisibleAt(item.Visibility, level));
            ++checked;
        }
        QCOMPARE(checked, 35);
        // The manufacturer's "KVR" menu stays hidden at every level.
        for (const MenuSpec& menu : MainMenus()) {
            QAction* title = form->Action(QString::fromLatin1(menu.Name.data(), qsizetype(menu.Name.size())));
            QVERIFY(title);
            QCOMPARE(title->isVisible(), menu.Name != "KVR1");
        }
        QCOMPARE(form->Action("New1")->shortcut(), QKeySequence("Ctrl+O"));
        QCOMPARE(form->Action("Save1")->shortcut(), QKeySequence("Ctrl+S"));
        QCOMPARE(form->Action("Fittingreport1")->shortcut(), QKeySequence("Ctrl+R"));
        QCOMPARE(form->Action("MaintenanceCX451")->shortcut(), QKeySequence(Qt::Key_F7));
        QCOMPARE(form->Action("ProjSum")->isVisible(), level >= 1);
        QCOMPARE(form->Action("Info1")->isVisible(), level >= 1);
        QVERIFY(!form->Action("REPAIR1")->isVisible());
        QVERIFY(!form->Action("N11")->isVisible());
        QVERIFY(!form->Action("ImportSlotConfig1")->isVisible());
        QVERIFY(!form->Action("CheckCards1")->isVisible());
    }

    void serviceLevelOneComesFromTheSettings()
    {
        store->writeString(DefinitionKey, "Kolm", "KOLM");
        TCX4AppForm* form = Start({});
        QCOMPARE(form->FServiceLevel, 1);
        QVERIFY(form->Action("ProjSum")->isVisible());
        QCOMPARE(form->StatusPanels[0]->text(), QString("KVR"));
    }

    void toolButtonsCarryTheirHints()
    {
        TCX4AppForm* form = Start({});
        const std::pair<const char*, const char*> buttons[] = {
            {"ToolButton2", "Create new Project"}, {"ToolButton1", "Load Project from File"},
            {"ToolButton5", "Save Project to File"}, {"ToolButton4", "Print"},
            {"ToolButton7", "Load to device"},       {"ToolButton8", "Load from device"}};
        for (const auto& [name, hint] : buttons) {
            auto* button = form->findChild<QToolButton*>(name);
            QVERIFY2(button, name);
            QCOMPARE(button->toolTip(), QString(hint));
        }
        QCOMPARE(form->StatusPanels[0]->width(), 100);
        QCOMPARE(form->StatusPanels[1]->width(), 200);
        QVERIFY(form->StatusPanels[2]->width() >= 50);
        for (const char* panel : {"SlotPanel", "ProjectPanel", "FaderChannelPanel", "LeftPanel", "ProjectInfoPanel"})
            QVERIFY2(form->findChild<QWidget*>(panel), panel);
        QVERIFY(form->findChild<QWidget*>("LeftPanel")->width() >= 217);
    }

    // The tree's panel shows every page node whole beside the tree's scroll bar, at the
    // window's smallest size; the user widens it by its edge, and it keeps that width across a
    // restart. Untouched, it stores nothing.
    void treePanelShowsEveryNodeWholeAndKeepsTheWidthTheUserGaveIt()
    {
        devices = {FakeDevice{"Frame 1"}, FakeDevice{"Frame 2"}};
        TCX4AppForm* form = Start({"/tmp/Studio.kvp"});
        form->resize(form->minimumSize());
        QTreeWidget* tree = form->ProjectTree;
        tree->expandAll();
        QCoreApplication::processEvents();
        QVERIFY2(tree->verticalScrollBar()->isVisible(), "the whole tree is longer than its room");
        int nodes = 0;
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it, ++nodes) {
            const QModelIndex index = tree->indexFromItem(*it);
            QStyleOptionViewItem option;
            option.initFrom(tree);
            option.font = tree->font();
            const int width = tree->itemDelegateForIndex(index)->sizeHint(option, index).width();
            QVERIFY2(tree->visualItemRect(*it).left() + width <= tree->viewport()->width(), qPrintable((*it)->text(0)));
        }
        QVERIFY(nodes > 30); // both devices with their pages
        QVERIFY(form->close());
        QVERIFY(!store->valueExists(DefinitionKey, "ProjectTreeWidth"));
        DestroyApplicationForms();

        form = Start({});
        const int before = form->LeftPanel->width();
        QWidget* edge = form->Splitter1->handle(1);
        const auto drag = [edge](QEvent::Type Type, int X, Qt::MouseButtons Buttons) {
            QMouseEvent event(Type, QPointF(X, 10), edge->mapToGlobal(QPointF(X, 10)), Qt::LeftButton, Buttons, {});
            QApplication::sendEvent(edge, &event);
        };
        drag(QEvent::MouseButtonPress, 1, Qt::LeftButton);
        drag(QEvent::MouseMove, 61, Qt::LeftButton);
        drag(QEvent::MouseButtonRelease, 61, Qt::NoButton);
        QCOMPARE(form->LeftPanel->width(), before + 60);
        QVERIFY(form->close());
        QCOMPARE(store->readInteger(DefinitionKey, "ProjectTreeWidth"), std::optional<std::int32_t>(before + 60));
        DestroyApplicationForms();

        form = Start({});
        QTRY_COMPARE(form->LeftPanel->width(), before + 60);
    }

    // The edge between the tree's panel and the page takes the keys after the panel's buttons:
    // the arrow keys widen and narrow the panel, and the width is kept as a drag's is.
    void theTreePanelsEdgeMovesByKeys()
    {
        TCX4AppForm* form = Start({});
        QApplication::setActiveWindow(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
        QWidget* edge = form->Splitter1->handle(1);
        // "Remove Device" waits for a device.
        QWidget* last = form->Button51->isEnabled() ? form->Button51 : form->Button50;
        last->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(last, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), edge);
        const int before = form->LeftPanel->width();
        QTest::keyClick(edge, Qt::Key_Right, Qt::ControlModifier);
        const int wider = form->LeftPanel->width();
        QVERIFY2(wider > before, "Ctrl+Right widens the panel");
        QTest::keyClick(edge, Qt::Key_Left);
        QVERIFY2(form->LeftPanel->width() < wider && form->LeftPanel->width() > before, "Left narrows it a step");
        QTest::keyClick(edge, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), last);
        const int kept = form->LeftPanel->width();
        QVERIFY(form->close());
        QCOMPARE(store->readInteger(DefinitionKey, "ProjectTreeWidth"), std::optional<std::int32_t>(kept));
    }

    // The window system grows the window and Qt paints it at its new size at once: the tree,
    // now tall enough for every node, shows no scroll bar in that very paint, not one frame
    // later; shrunk again, the bar is back in the paint of the smaller window.
    void treeScrollBarFollowsTheWindowInThePaintOfItsNewSize()
    {
        devices = {FakeDevice{"Frame 1"}, FakeDevice{"Frame 2"}};
        TCX4AppForm* form = Start({"/tmp/Studio.kvp"});
        form->resize(form->minimumSize());
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTreeWidget* tree = form->ProjectTree;
        tree->expandAll();
        QTRY_VERIFY(tree->verticalScrollBar()->isVisible());
        QCoreApplication::processEvents();

        // The bar as the tree's first paint after each change of size shows it.
        struct FirstPaint : QObject {
            QScrollBar* Bar = nullptr;
            std::optional<bool> BarShown;
            bool eventFilter(QObject*, QEvent* Event) override
            {
                if (Event->type() == QEvent::Paint && !BarShown)
                    BarShown = Bar->isVisible();
                return false;
            }
        } probe;
        probe.Bar = tree->verticalScrollBar();
        tree->viewport()->installEventFilter(&probe);
        const auto resizeTo = [&](int Height) {
            probe.BarShown.reset();
            QWindow* window = form->windowHandle();
            QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
                window, QRect(window->geometry().topLeft(), QSize(form->width(), Height)));
            QCOMPARE(form->height(), Height);
        };
        resizeTo(1600);
        QVERIFY2(probe.BarShown.has_value(), "the grown window was painted at once");
        QCOMPARE(*probe.BarShown, false);
        QVERIFY(!tree->verticalScrollBar()->isVisible());
        QCoreApplication::processEvents();

        resizeTo(form->minimumHeight());
        QVERIFY(probe.BarShown.has_value());
        QCOMPARE(*probe.BarShown, true);
    }

    // The window opened, and a project opened afterwards while another control had the keys,
    // give the keys to the tree, where the arrow keys move at once.
    void anOpenedProjectGivesTheTreeTheKeys()
    {
        devices = {FakeDevice{"Frame 1"}};
        TCX4AppForm* form = Start({});
        QApplication::setActiveWindow(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTRY_COMPARE(QApplication::focusWidget(), form->ProjectTree);
        QWidget* field = form->Button50;
        field->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), field);

        prompts->file(QString("/tmp/Other.kvp"));
        form->Action("New1")->trigger();
        QCOMPARE(loaded, std::vector<std::string>{"/tmp/Other.kvp"});
        QTRY_COMPARE(QApplication::focusWidget(), form->ProjectTree);
        QTest::keyClick(form->ProjectTree, Qt::Key_Down);
        QCOMPARE(form->ProjectTree->currentItem(), form->TreeItem(1));
    }

    // The recent files stand as stored, with no access key added, unlike the menu around them.
    void recentFilesKeepTheirNames()
    {
        TCX4AppForm* form = Start({"/tmp/Studio & Co.kvp"});
        auto* file = form->findChild<QMenu*>("File1");
        QVERIFY(file);
        file->popup(QPoint(0, 0));
        form->RecentMenu->popup(QPoint(0, 0));
        QTRY_VERIFY(form->RecentMenu->isVisible());
        QCOMPARE(form->RecentMenu->actions().front()->text(), QString("/tmp/Studio && Co.kvp"));
        QVERIFY(!kvr::platform::AccessKeyOf(form->Action("New1")->text()).isNull());
        form->RecentMenu->hide();
        file->hide();
    }

    void projectNamedFirstIsOpenedAndRecorded()
    {
        TCX4AppForm* form = Start({"/tmp/Studio & Co.kvp", "vux"});
        QCOMPARE(loaded, std::vector<std::string>{"/tmp/Studio & Co.kvp"});
        QCOMPARE(form->FServiceLevel, 0);
        QCOMPARE(form->windowTitle(), QString("Cordex4 - /tmp/Studio & Co.kvp"));
        QCOMPARE(form->StatusPanels[2]->text(), QString()); // opened, nothing saved
        QCOMPARE(*store->readString(DefinitionKey, "Recent9"), std::string("/tmp/Studio & Co.kvp"));
        const auto items = form->RecentMenu->actions();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0]->objectName(), QString("Recent9"));
        QCOMPARE(items[0]->data().toString(), QString("/tmp/Studio & Co.kvp"));
    }

    void otherFirstWordsOpenNothing()
    {
        TCX4AppForm* form = Start({"x.KVP"});
        QVERIFY(loaded.empty());
        QCOMPARE(form->windowTitle(), QString("Cordex4 - "));
        QVERIFY(form->RecentMenu->actions().isEmpty());
    }

    void firstRunOpensOnTheScreensRoomAndStoresItsPlaceAtClose()
    {
        TCX4AppForm* form = Start({});
        QCOMPARE(form->FPrefsLoaded, std::uint8_t{1});
        QCOMPARE(form->FPrefs.BackupLevels(), 5);
        QCOMPARE(form->FPrefs.AutoSaveInterval(), 10);
        // Without a stored place, the whole room the screen has, frame and all.
        QCOMPARE(kvr::platform::FramedGeometry(*form), kvr::platform::AvailableArea(*form));
        form->setGeometry(120, 80, 660, 560);
        QVERIFY(form->close());
        const auto bytes = store->readBinary(DefinitionKey, "Preferences");
        QVERIFY(bytes);
        QCOMPARE(bytes->size(), std::size_t{324});
        TPreferences stored;
        std::copy(bytes->begin(), bytes->end(), stored.Bytes.begin());
        QCOMPARE(stored.MainWindowRect().Width(), 660);
        QCOMPARE(stored.MainWindowRect().Height(), 560);
        QCOMPARE(stored.BackupLevels(), 5);
        DestroyApplicationForms();

        TCX4AppForm* again = Start({});
        QCOMPARE(again->FPrefsLoaded, std::uint8_t{1});
        QCOMPARE(again->geometry().size(), QSize(660, 560));
        QCOMPARE(again->geometry().topLeft(), QPoint(stored.MainWindowRect().Left, stored.MainWindowRect().Top));
    }

    // Rectangles a hand or damage left in the settings: each window opens within the screen's
    // available area, at least at its minimum size where the area has room for it.
    void storedRectanglesLandWithinTheScreen_data()
    {
        QTest::addColumn<QRect>("main"); // left, top, right, bottom as stored
        QTest::addColumn<QRect>("sources");
        QTest::newRow("20000 x 20000") << QRect(QPoint(0, 0), QPoint(20000, 20000)) << QRect(QPoint(0, 0), QPoint(20000, 20000));
        QTest::newRow("the full integer range") << QRect(QPoint(INT32_MIN, INT32_MIN), QPoint(INT32_MAX, INT32_MAX))
                                                << QRect(QPoint(INT32_MAX, INT32_MAX), QPoint(INT32_MIN + 1, INT32_MIN + 1));
        QTest::newRow("off the screen") << QRect(QPoint(-30000, 30000), QPoint(-29000, 30700))
                                        << QRect(QPoint(5000, -900), QPoint(5250, -500));
    }
    void storedRectanglesLandWithinTheScreen()
    {
        QFETCH(QRect, main);
        QFETCH(QRect, sources);
        const auto rect = [](const QRect& R) { return TRect{R.left(), R.top(), R.right(), R.bottom()}; };
        TPreferences prefs = TPreferences::Defaults();
        prefs.SetMainWindowRect(rect(main));
        prefs.SetLogicSourceWindowRect(rect(sources));
        prefs.SetAudioSourceWindowRect(rect(sources));
        QVERIFY(WritePreferences(*store, prefs));
        TCX4AppForm* form = Start({});
        QCOMPARE(form->FPrefsLoaded, std::uint8_t{1});
        const QRect area = kvr::platform::AvailableArea(*form);
        QVERIFY(area.contains(form->frameGeometry()));
        QCOMPARE(form->size(), QSize(635, 537).expandedTo(form->size()));
        for (QWidget* window : {static_cast<QWidget*>(ResWindow), static_cast<QWidget*>(AudioResWin)}) {
            window->show();
            QVERIFY2(area.contains(window->frameGeometry()), qPrintable(window->objectName()));
        }
    }

    void sourceWindowPositionSurvivesARestartWhileHidden()
    {
        TCX4AppForm* form = Start({});
        QVERIFY(!ResWindow->isVisible());
        const QSize ownSize = ResWindow->size();
        ResWindow->show(); // nothing stored yet: the window keeps its own place
        QCOMPARE(ResWindow->size(), ownSize);
        ResWindow->setGeometry(300, 200, ownSize.width(), 400); // its width is fixed
        ResWindow->hide();
        QCOMPARE(form->FPrefs.LogicSourceWindowRect(), (TRect{300, 200, 300 + ownSize.width(), 600}));
        QVERIFY(form->close());
        DestroyApplicationForms();

        // A session that never shows a source window leaves its stored rectangle as it was.
        QVERIFY(Start({})->close());
        DestroyApplicationForms();
        const auto bytes = store->readBinary(DefinitionKey, "Preferences");
        QVERIFY(bytes);
        TPreferences stored;
        std::copy(bytes->begin(), bytes->end(), stored.Bytes.begin());
        QCOMPARE(stored.LogicSourceWindowRect(), (TRect{300, 200, 300 + ownSize.width(), 600}));
        QVERIFY(stored.AudioSourceWindowRect().IsEmpty());

        TCX4AppForm* third = Start({});
        third->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(third));
        QTest::keyClick(third, Qt::Key_F5);
        QVERIFY(ResWindow->isVisible());
        QCOMPARE(ResWindow->geometry(), QRect(300, 200, ownSize.width(), 400));
        QVERIFY(!AudioResWin->isVisible());
    }

    void viewMenuOpensTheSourceWindowsWhichKeepTheirPlace()
    {
        Start({});
        CX4AppForm->Action("AudioTree1")->trigger();
        CX4AppForm->Action("ResourceWindow1")->trigger();
        QVERIFY(AudioResWin->isVisible());
        QVERIFY(ResWindow->isVisible());
        QCOMPARE(AudioResWin->windowTitle(), QString("Audio Sources"));
        AudioResWin->setGeometry(320, 150, 234, 500);
        QTest::keyClick(AudioResWin, Qt::Key_Escape);
        QVERIFY(!AudioResWin->isVisible());
        QTest::keyClick(ResWindow, Qt::Key_Escape);
        QVERIFY(!ResWindow->isVisible());
        QVERIFY(CX4AppForm->close());
        DestroyApplicationForms();

        Start({});
        CX4AppForm->Action("AudioTree1")->trigger();
        QCOMPARE(AudioResWin->geometry(), QRect(320, 150, 234, 500));
    }

    void unusablePreferencesLeaveThemUnloaded()
    {
        store->writeString(DefinitionKey, "Preferences", "garbage");
        TCX4AppForm* form = Start({});
        QCOMPARE(form->FPrefsLoaded, std::uint8_t{0});
        // Without a stored place, the whole room the screen has.
        QCOMPARE(kvr::platform::FramedGeometry(*form), kvr::platform::AvailableArea(*form));
        QCOMPARE(form->FPrefs.AutoSaveInterval(), 10);
    }

    // Options the settings store cannot keep are said once, by the window that changed them.
    void optionsTheSettingsCannotKeepAreSaid()
    {
        TCX4AppForm* form = Start({});
        store->setReadOnly(true);
        QTimer::singleShot(0, form, [] {
            auto* options = qobject_cast<TOptionForm*>(QApplication::activeModalWidget());
            QVERIFY(options);
            QTest::mouseClick(options->CheckBox3, Qt::LeftButton, {}, QPoint(6, options->CheckBox3->height() / 2));
            QTest::mouseClick(options->Button2, Qt::LeftButton);
        });
        form->Action("Configuration2")->trigger();
        QVERIFY(form->FPrefs.AutoSave());
        QCOMPARE(prompts->records().size(), std::size_t{1});
        QCOMPARE(prompts->records()[0].text,
                 QString("Unable to save the configuration! The changed options hold only until the program ends."));

        store->setReadOnly(false);
        QTimer::singleShot(0, form, [] { qobject_cast<TOptionForm*>(QApplication::activeModalWidget())->Button2->click(); });
        form->Action("Configuration2")->trigger();
        QCOMPARE(prompts->records().size(), std::size_t{1});
    }

    // A command's key pressed twice in quick succession: the second press may reach the program
    // before the window the first opened took the keys. That window comes forward; it is not
    // opened again inside itself.
    void aWindowOpenAlreadyComesForward_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("window");
        QTest::newRow("print") << "Console1" << "PrintForm";
        QTest::newRow("about") << "About1" << "AboutForm";
        QTest::newRow("options") << "Configuration2" << "OptionForm";
    }
    void aWindowOpenAlreadyComesForward()
    {
        QFETCH(QString, command);
        QFETCH(QString, window);
        TCX4AppForm* form = Start({});
        QTest::failOnWarning(QRegularExpression("Recursive call"));
        QString open;
        bool stillOpen = false;
        QTimer::singleShot(0, form, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            open = dialog->objectName();
            form->Action(command)->trigger();
            stillOpen = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
            dialog->reject();
        });
        form->Action(command)->trigger();
        QCOMPARE(open, window);
        QVERIFY(stillOpen);
    }

    void gaugesFollowTheSelectedDevice()
    {
        devices = {FakeDevice{"Studio 1", {17, 16, 1, 8, 3, 2, 10, 100}, {}, false}, FakeDevice{"Dummy", {}, {}, true}};
        TCX4AppForm* form = Start({});
        QCOMPARE(form->CGauge1->ForeColor(), clGray);
        QCOMPARE(form->CGauge1->BackColor(), clSilver);
        QVERIFY(!form->Label51->isEnabled());

        form->FCurDevice = 0;
        form->UpdateResourceGauges();
        QCOMPARE(form->CGauge1->ForeColor(), clRed);
        QCOMPARE(form->CGauge1->Progress(), 17);
        QCOMPARE(form->CGauge2->ForeColor(), clRed);
        QCOMPARE(form->CGauge2->Progress(), 10);
        QCOMPARE(form->CGauge3->ForeColor(), clNavy);
        QCOMPARE(form->CGauge3->BackColor(), clWhite);
        QVERIFY(form->Label55->isEnabled());

        form->FCurDevice = 1;
        form->UpdateResourceGauges();
        QCOMPARE(form->CGauge1->ForeColor(), clGray);
        QCOMPARE(form->CGauge1->MaxValue(), 16);
        QVERIFY(!form->Label52->isEnabled());
    }

    // The bars show the selected device's figures or none: not those of a device that went with
    // the project before, or was removed.
    void gaugesKeepNoFiguresOfADeviceThatIsNoLongerSelected()
    {
        const struct {
            const char* what;
            const char* command;
            bool asks;
        } cases[] = {{"new project", "New2", false}, {"device removed", "RemoveDevice1", true}};
        for (const auto& c : cases) {
            devices = {FakeDevice{"Studio 1", {2, 16, 5, 8, 1, 2, 71, 100}, {}, false}, FakeDevice{"Studio 2", {}, {}, false}};
            TCX4AppForm* form = Start({});
            const auto& nodes = form->TreeNodes();
            const auto node = std::find_if(nodes.begin(), nodes.end(), [](const TreeNodeSpec& N) { return N.Device == 0 && N.Level == 1; });
            QVERIFY(node != nodes.end());
            form->ProjectTree->setCurrentItem(form->TreeItem(static_cast<int>(node - nodes.begin())));
            QTRY_COMPARE(form->CGauge3->Progress(), 71);

            if (c.asks)
                prompts->answer(kvr::platform::Answer::Ok);
            form->Action(c.command)->trigger();
            QTRY_VERIFY2(!form->TreeChangeDelay->isActive(), c.what);
            QApplication::processEvents();
            for (TCGauge* gauge : {form->CGauge1, form->CGauge2, form->CGauge3}) {
                QVERIFY2(gauge->Progress() == 0, c.what);
                QVERIFY2(gauge->ForeColor() == clGray, c.what);
            }
            QVERIFY2(!form->Label55->isEnabled(), c.what);
            DestroyApplicationForms();
        }
    }

    void projectFileNamedFirstIsLoadedIntoTheDataModel()
    {
        QTemporaryDir dir;
        const std::string file = dir.filePath("Studio.kvp").toStdString();
        {
            kvr::model::TProject project;
            project.SetName("Studio");
            QCOMPARE(project.AddDevice(), 0);
            QCOMPARE(project.AddDevice(), 1);
            QCOMPARE(project.SaveToDisk(file, true), 1);
        }
        TCX4AppForm* form = CreateApplicationForms();
        form->SetStartWords({file});
        form->show();
        QVERIFY(form->FProject->Model());
        QCOMPARE(form->FProject->DeviceCount(), 2);
        QCOMPARE(form->FProject->Model()->GetName(), std::string("Studio"));
        QCOMPARE(form->windowTitle(), QString::fromStdString("Cordex4 - " + file));
        QCOMPARE(kvr::model::ProgramVersion, kvr::model::DefaultProgramVersion);

        form->FCurDevice = 0;
        form->UpdateResourceGauges(); // an empty frame fits
        QCOMPARE(form->CGauge1->BackColor(), clWhite);
        QVERIFY(form->Label51->isEnabled());
    }

    void traceLinesGoToTheProtocolAtServiceLevelTwo()
    {
        TCX4AppForm* form = Start({"vux"});
        QVERIFY(form->KVRLog.Enabled);
        QVERIFY(form->KVRLog.Destination.Contains(dldFile));
        QVERIFY(!form->KVRLog.Destination.Contains(dldMemo));
        form->KVRLog.FlushLimit = 100;
        kvr::model::TraceCallback("adapted logic source 12");
        QCOMPARE(form->KVRLog.Lines().size(), std::size_t{1});
        QVERIFY(form->KVRLog.Lines().front().ends_with(" adapted logic source 12"));
        form->KVRLog.Enabled = false;
        DestroyApplicationForms();
        QVERIFY(!kvr::model::TraceCallback);

        TCX4AppForm* user = Start({});
        QVERIFY(!user->KVRLog.Enabled);
        QCOMPARE(user->KVRLog.FileName(), std::string("CorDex4-"));
    }

    // A command given while only the program's own periodic read waits for the server (its wait
    // let the menu through) is carried out once that wait is over, not refused as while
    // processing; nothing of the person's runs.
    void aCommandInAPeriodicReadsWaitRunsWhenItIsOver()
    {
        devices = {FakeDevice{"Studio"}, FakeDevice{"Desk"}};
        TCX4AppForm* form = Start({});
        const int count = form->FProject->DeviceCount();
        const std::size_t told = prompts->records().size();
        {
            const kvr::diag::TBackgroundWork periodic;
            const kvr::diag::TBusyWait read;
            form->Action("AddSystem1")->trigger();
            QCoreApplication::processEvents();
            QCOMPARE(form->FProject->DeviceCount(), count);
        }
        QTRY_COMPARE(form->FProject->DeviceCount(), count + 1);
        QCOMPARE(prompts->records().size(), told);
        DestroyApplicationForms();
    }

    // Commands given for a device while only the program's own periodic read waits act, when they
    // run, on the device selected when they were given, whatever was clicked meanwhile; one whose
    // device went meanwhile (removed by the command before it) says so and does nothing.
    void aDeviceCommandInAWaitActsOnTheDeviceItWasGivenFor()
    {
        devices = {FakeDevice{"Studio"}, FakeDevice{"Desk"}, FakeDevice{"Booth"}};
        TCX4AppForm* form = Start({});
        const auto select = [form](int Device) {
            const auto& nodes = form->TreeNodes();
            for (std::size_t i = 0; i < nodes.size(); ++i)
                if (nodes[i].Level == 1 && nodes[i].Device == Device)
                    form->ProjectTree->setCurrentItem(form->TreeItem(static_cast<int>(i)));
            return QTest::qWaitFor([form, Device] { return form->FCurDevice == Device; });
        };
        QVERIFY(select(1));
        prompts->answer(kvr::platform::Answer::Ok);
        const std::size_t told = prompts->records().size();
        {
            const kvr::diag::TBackgroundWork periodic;
            const kvr::diag::TBusyWait read;
            form->Action("RemoveDevice1")->trigger();
            form->Action("LoadtoDevice1")->trigger();
            // The person clicks another device before they run.
            QVERIFY(select(0));
            QCOMPARE(form->FProject->DeviceCount(), 3);
        }
        QTRY_VERIFY(!kvr::client::CommandsWaiting());
        QStringList names;
        for (int i = 0; i < form->FProject->DeviceCount(); ++i)
            names << QString::fromStdString(form->FProject->DeviceName(i));
        QCOMPARE(names, (QStringList{"Studio", "Booth"}));
        QStringList said;
        for (std::size_t i = told; i < prompts->records().size(); ++i)
            said << prompts->records()[i].text;
        QCOMPARE(said, (QStringList{"Are you sure to delete this device?",
                                    "\"Load to Device\" was not carried out: the device \"Desk\" it was given for is no "
                                    "longer in the project."}));
        DestroyApplicationForms();
    }

    // A Save given while only the program's own periodic read waits, followed by Exit whose
    // question the person cancels: the program does not end, and the Save is carried out.
    void aSaveInAWaitIsCarriedOutAfterACancelledExit()
    {
        QTemporaryDir dir;
        devices = {FakeDevice{"Studio"}};
        TCX4AppForm* form = Start({(dir.path() + "/Studio.kvp").toStdString()});
        auto* project = dynamic_cast<FakeProject*>(form->FProject.get());
        QVERIFY(project);
        int saves = 0;
        project->Saves = &saves;
        project->Changed = true;
        prompts->answer(kvr::platform::Answer::Cancel);
        const std::size_t told = prompts->records().size();
        {
            const kvr::diag::TBackgroundWork periodic;
            const kvr::diag::TBusyWait read;
            form->Action("Save1")->trigger();
            form->Action("Exit1")->trigger();
        }
        QTRY_COMPARE(saves, 1);
        QVERIFY(form->isVisible());
        QVERIFY(prompts->records().size() > told);
        QCOMPARE(prompts->records()[told].text, QString("Save changes to disk?"));
        QVERIFY(!kvr::client::CommandsWaiting());
        QVERIFY(!kvr::diag::QuitRequested());
        DestroyApplicationForms();
    }

    // Every command that replaces, closes or removes a project, a device or the window, chosen
    // inside every wait: none takes away what the wait holds. Those the wait lets through refuse
    // as during a transfer; Exit and the window's close end the waits and close the window once
    // they are over; a wait that takes no events runs none.
    void commandsInsideEveryWaitLeaveWhatItHolds()
    {
        QTemporaryDir dir;
        const std::string socket = (dir.path() + "/silent.sock").toStdString();
        SilentServer server(socket);
        QVERIFY(server.Listening);
        struct Choice {
            const char* Command; // the action's name; empty: the window's close
            const char* Refusal; // what it says inside a wait it gets to; empty: it closes after it
        };
        const Choice choices[] = {
            {"New2", "Unable to create, open or close a project while processing!"},
            {"New1", "Unable to create, open or close a project while processing!"},
            {"Recent9", "Unable to create, open or close a project while processing!"},
            {"RemoveDevice1", "Not possible while processing!"},
            {"LoadFromDevice1", "Cannot load configuration from device while processing!"},
            {"LoadexistingDevice1", "Not possible while processing!"},
            {"Exit1", ""},
            {"", ""},
        };
        devices = {FakeDevice{"Studio"}, FakeDevice{"Desk"}};
        QStringList faults; // every wait and command that went wrong, as "command in wait: what"
        for (const Wait& wait : EveryWait(socket)) {
            const bool takesEvents = std::string(wait.Name) != "the wait cursor";
            for (const Choice& choice : choices) {
                const QString what = QString("%1 in %2: ").arg(choice.Command[0] ? choice.Command : "close", wait.Name);
                TCX4AppForm* form = Start({"/tmp/Studio.kvp"});
                QVERIFY(form->FProject);
                const ProjectAccess* held = form->FProject.get();
                const std::size_t told = prompts->records().size();
                QTimer::singleShot(0, form, [form, choice] {
                    if (!choice.Command[0])
                        form->close();
                    else if (QAction* item = form->RecentMenu->findChild<QAction*>(choice.Command); item)
                        item->trigger();
                    else
                        form->Action(choice.Command)->trigger();
                });
                wait.Run();
                if (form->FProject.get() != held || form->FProject->DeviceCount() != 2)
                    faults << what + "the project or a device went";
                else if (!form->isVisible())
                    faults << what + "the window closed";
                const bool refuses = takesEvents && choice.Refusal[0];
                if (prompts->records().size() != told + (refuses ? 1 : 0) ||
                    (refuses && prompts->records().back().text != choice.Refusal))
                    faults << what + "told " + (prompts->records().size() > told ? prompts->records().back().text : "nothing");
                if (takesEvents && !choice.Refusal[0] && !QTest::qWaitFor([form] { return !form->isVisible(); }))
                    faults << what + "the window did not close after the wait";
                if (kvr::diag::Busy() || kvr::diag::QuitRequested())
                    faults << what + "the waits stand on";
                // What the wait cursor kept back runs now.
                QCoreApplication::processEvents();
                DestroyApplicationForms();
            }
        }
        for (const QString& fault : faults)
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), "the faults above");
    }

    // Inside a scope that lets no events through (what they would reach may be going), no wait
    // runs a timer or a queued call of the program's, whichever way it waits; they run after it.
    void noWaitRunsTheProgramsCallsWhileEventsAreHeld()
    {
        QTemporaryDir dir;
        const std::string socket = (dir.path() + "/silent.sock").toStdString();
        SilentServer server(socket);
        QVERIFY(server.Listening);
        Start({});
        QCoreApplication::processEvents();
        QStringList faults;
        for (const Wait& wait : EveryWait(socket)) {
            QObject context;
            bool timer = false;
            bool queued = false;
            QTimer::singleShot(0, &context, [&timer] { timer = true; });
            QMetaObject::invokeMethod(&context, [&queued] { queued = true; }, Qt::QueuedConnection);
            {
                const kvr::client::TNoEvents held;
                wait.Run();
            }
            if (timer || queued)
                faults << QString("%1 ran %2").arg(wait.Name, timer ? "a timer" : "a queued call");
            QTRY_VERIFY(timer && queued);
        }
        for (const QString& fault : faults)
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), "the faults above");
    }

    // A window shown for the keyboard gives the keys back to the list that had them once it
    // hides: after the main window's next paint, not inside it, where the settle before the
    // paint delivers what is queued to the lists.
    void keysGoBackAfterAPaintNotInsideIt()
    {
        devices = {FakeDevice{"Studio"}};
        TCX4AppForm* form = Start({"/tmp/Studio.kvp"});
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTreeWidget* list = form->ProjectTree;
        QVERIFY(list->isVisible() && list->isEnabled());
        form->activateWindow();
        list->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QWidget window;
        auto* field = new QLineEdit(&window);
        kvr::platform::ShowForKeyboard(window, field);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // The window's hide as a window manager has it, the keys still in the window (the
        // offscreen platform takes them away before the hide is delivered).
        QHideEvent hide;
        QCoreApplication::sendEvent(&window, &hide);
        // The keys go elsewhere before the window paints.
        auto* other = new QLineEdit(form);
        other->show();
        other->setFocus();
        QCOMPARE(form->focusWidget(), other);
        QEvent paint(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(form, &paint);
        QCOMPARE(form->focusWidget(), other);
        QTRY_COMPARE(form->focusWidget(), list);
        delete other;
    }

    // A command that cannot run while a wait stands says why once, however it is chosen and how
    // often: chosen again while its box is shown, it raises that box instead of stacking another,
    // and a command refused for another reason says so in that box. The keyboard stays in the
    // main window, where the next command is chosen.
    void aCommandRefusedInAWaitSaysWhyInOneBox_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("refusal");
        const QString project = "Unable to create, open or close a project while processing!";
        const QString plain = "Not possible while processing!";
        for (const char* way : {"item", "access keys"}) {
            QTest::newRow(qPrintable(QString("New Project by ") + way)) << "New2" << way << project;
            QTest::newRow(qPrintable(QString("Open by ") + way)) << "New1" << way << project;
            QTest::newRow(qPrintable(QString("Replace Device from File by ") + way)) << "LoadexistingDevice1" << way << plain;
            QTest::newRow(qPrintable(QString("Load from Device by ") + way))
                << "LoadFromDevice1" << way << "Cannot load configuration from device while processing!";
        }
        // The device's popup has no access keys in the menu bar.
        QTest::newRow("Remove Device by item") << "RemoveDevice1" << "item" << plain;
        QTest::newRow("Open by its short-cut") << "New1" << "short-cut" << project;
        QTest::newRow("Save by its short-cut") << "Save1" << "short-cut" << plain;
    }
    void aCommandRefusedInAWaitSaysWhyInOneBox()
    {
        QFETCH(QString, command);
        QFETCH(QString, way);
        QFETCH(QString, refusal);
        kvr::platform::setPrompter(std::make_unique<kvr::platform::QtPrompter>());
        devices = {FakeDevice{"Studio"}, FakeDevice{"Desk"}};
        TCX4AppForm* form = Start({"/tmp/Studio.kvp"});
        const auto& nodes = form->TreeNodes();
        const auto device = std::find_if(nodes.begin(), nodes.end(), [](const TreeNodeSpec& N) { return N.Device == 0 && N.Level == 1; });
        QVERIFY(device != nodes.end());
        form->ProjectTree->setCurrentItem(form->TreeItem(static_cast<int>(device - nodes.begin())));
        QTRY_VERIFY(!form->TreeChangeDelay->isActive());
        QAction* item = form->Action(command);
        QVERIFY(item->isEnabled());
        const auto boxes = [] {
            QList<QMessageBox*> shown;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible())
                    shown << box;
            return shown;
        };
        // The command chosen as the user does: the keys go to the window that has the keyboard,
        // which a box saying why leaves in the main window.
        form->activateWindow();
        QTRY_VERIFY(form->isActiveWindow());
        const auto choose = [&] {
            QCoreApplication::processEvents();
            QWindow* keyboard = QGuiApplication::focusWindow();
            QVERIFY(keyboard != nullptr);
            if (way == "item") {
                item->trigger();
            } else if (way == "short-cut") {
                QTest::keySequence(keyboard, item->shortcut());
            } else {
                auto* menu = qobject_cast<QMenu*>(item->associatedObjects().value(0));
                QVERIFY(menu != nullptr);
                const QChar menuKey = kvr::platform::AccessKeyOf(menu->menuAction()->text());
                QVERIFY2(!menuKey.isNull(), qPrintable(menu->menuAction()->text()));
                QTest::keyClick(keyboard, Qt::Key(menuKey.toUpper().unicode()), Qt::AltModifier);
                QTRY_COMPARE(QApplication::activePopupWidget(), menu);
                // The menu's items have their keys once it is shown.
                const QChar itemKey = kvr::platform::AccessKeyOf(item->text());
                QVERIFY(!itemKey.isNull());
                QTest::keyClick(menu->windowHandle(), Qt::Key(itemKey.toUpper().unicode()));
            }
            QCoreApplication::processEvents();
        };
        {
            const kvr::diag::TBusyWait wait;
            choose();
            QTRY_COMPARE(boxes().size(), 1);
            QMessageBox* box = boxes().front();
            QVERIFY2(box->text().contains(refusal.toHtmlEscaped()), qPrintable(box->text()));
            QTRY_VERIFY(form->isActiveWindow());
            choose();
            QCoreApplication::processEvents();
            QCOMPARE(boxes(), QList<QMessageBox*>{box});
            // Another command refused for another reason says it in the same box.
            const bool project = refusal.startsWith("Unable");
            form->Action(project ? "LoadFromDevice1" : "New2")->trigger();
            QCoreApplication::processEvents();
            QCOMPARE(boxes(), QList<QMessageBox*>{box});
            const QString other = project ? "Cannot load configuration from device while processing!"
                                          : "Unable to create, open or close a project while processing!";
            QVERIFY2(box->text().contains(other.toHtmlEscaped()), qPrintable(box->text()));
        }
        for (QMessageBox* box : boxes())
            box->close();
        QCoreApplication::processEvents();
    }

    // The window manager's request to close the main window, which a modal dialog blocks, during
    // a wait of the dialog's (the project summary's reads) ends the wait as a close does without
    // a dialog: the dialog closes, then the main window. Outside a wait the request, and any
    // other message, are left to the toolkit.
    void theCloseButtonUnderADialogInAWaitEndsTheWaitAndTheProgram()
    {
        constexpr std::uint32_t Protocols = 301;
        constexpr std::uint32_t DeleteWindow = 302;
        constexpr std::uint32_t Ping = 303;
        kvr::platform::setAtomSource([](std::string_view Name) -> std::optional<std::uint32_t> {
            if (Name == "WM_PROTOCOLS")
                return Protocols;
            if (Name == "WM_DELETE_WINDOW")
                return DeleteWindow;
            return std::nullopt;
        });
        TCX4AppForm* form = Start({});
        kvr::platform::setAtomSource({});
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const auto request = [form](std::uint32_t Protocol) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = static_cast<xcb_window_t>(form->windowHandle()->winId());
            message.type = Protocols;
            message.data.data32[0] = Protocol;
            qintptr result = 0;
            return QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &message, &result);
        };
        QVERIFY(!request(DeleteWindow));
        QDialog dialog(form);
        bool pingTaken = true;
        bool closeTaken = false;
        bool waitEnded = false;
        bool dialogLeftOpen = false;
        QTimer::singleShot(0, &dialog, [&] {
            QTimer::singleShot(0, &dialog, [&] {
                pingTaken = request(Ping);
                closeTaken = request(DeleteWindow);
            });
            // Without the close it would wait for five seconds.
            kvr::client::RunAside([&waitEnded] {
                for (int i = 0; i < 1000 && !kvr::diag::QuitRequested(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                waitEnded = kvr::diag::QuitRequested();
            });
            QTimer::singleShot(10000, &dialog, [&] {
                dialogLeftOpen = true;
                dialog.reject();
            });
        });
        dialog.exec();
        QVERIFY(!pingTaken);
        QVERIFY(closeTaken);
        QVERIFY(waitEnded);
        QVERIFY(!dialogLeftOpen);
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(!kvr::diag::QuitRequested());
    }

    // Exit in a wait that would last long ends it at once.
    void exitEndsAWaitAtOnce()
    {
        TCX4AppForm* form = Start({});
        QTimer::singleShot(0, form, [form] { form->Action("Exit1")->trigger(); });
        bool ended = false;
        // Without the exit it would wait for ever.
        kvr::client::RunAside([&ended] {
            while (!kvr::diag::QuitRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ended = true;
        });
        QVERIFY(ended);
        QVERIFY(form->isVisible());
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(!kvr::diag::QuitRequested());
    }

    void closingIsRefusedWhileProcessing()
    {
        TCX4AppForm* form = Start({});
        ProcessForm->show();
        QVERIFY(!form->close());
        QCOMPARE(prompts->records().back().text, QString("Unable to create, open or close a project while processing!"));
        QVERIFY(store->readBinary(DefinitionKey, "Preferences")); // stored all the same
        ProcessForm->ProgressBar->setValue(100);
        QVERIFY(ProcessForm->close());
        QVERIFY(form->close());
    }
};

KVR_QTEST_MAIN(MainFormTest)
#include "mainform_qtest.moc"
