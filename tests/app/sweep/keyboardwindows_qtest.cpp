// The windows a key opens are used and closed by keys alone: F5 and F6 open the logic- and
// audio-source windows with the keyboard in them, the arrow keys choose a source and Tab reaches
// Assign, Escape closes them. Every button and list of every page that brings a source window up
// gives it the keys at its highlighted source, beside the control, which gets the keys back when
// Escape closes it. While a transfer runs, the main window's command keys refuse as their menu
// commands do, whether the "Process" window or the main window was clicked last.
#include <QAction>
#include <QMenuBar>
#include <QProgressBar>
#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QScrollArea>

#include "app/processform.h"
#include "app/watchwindow.h"
#include "console/pages/consolepage.h"
#include "console/pages/consolewidgets.h"
#include "controls/cellkeys.h"
#include "controls/shownrow.h"
#include "editors/audio/outputroutingwidget.h"
#include "editors/logic/logicpagewidget.h"
#include "editors/sources/audioreswin.h"
#include "editors/sources/reswindow.h"
#include "kvrdata/deviceaddr.h"
#include "listsample.h"
#include "platform/application.h"
#include "platform/screenfit.h"
#include "service/watch/watchform.h"
#include "support/qtestmain.h"
#include "support/windowclick.h"

using namespace kvr::app;
using kvr::testsupport::ActivateAsAClick;
using kvr::testsupport::ClickThroughWindow;
using kvr::testsupport::KeyThroughWindow;

class KeyboardWindowsTest : public QObject {
    Q_OBJECT

    test::StillClock clock;
    test::SweepWindow sweep;
    TCX4AppForm* form = nullptr;
    kvr::platform::ScriptedPrompter* prompts = nullptr;

    // The page of the node with these texts below the project, its list's second row chosen.
    void ShowRow(const QStringList& Texts, QAbstractItemView* List)
    {
        test::ShowNode(*form, Texts);
        QVERIFY(ActivateAsAClick(form));
        const QRect row = List->visualRect(List->model()->index(1, 0));
        QVERIFY(ClickThroughWindow(List->viewport(), QPoint(row.left() + 20, row.center().y())));
        test::Settle(*form);
    }

    QString LastMessage() const { return prompts->records().empty() ? QString() : prompts->records().back().text; }

    static kvr::editors::SourceWindow* ShownSourceWindow()
    {
        for (kvr::editors::SourceWindow* window : {static_cast<kvr::editors::SourceWindow*>(ResWindow),
                                                   static_cast<kvr::editors::SourceWindow*>(AudioResWin)})
            if (window != nullptr && window->isVisible())
                return window;
        return nullptr;
    }

    // Key pressed on Opener, which has the keys in its active window. False when no source window
    // came up (the control brings up none as things stand); Failures gets what the window that
    // came up did wrong: it takes the keys in its tree at the highlighted source, stands off the
    // control (its current row for a list) and gives it the keys back when Escape closes it.
    static bool OpensByKeys(QWidget* Opener, Qt::Key Key, const QString& Name, QStringList& Failures)
    {
        test::HideSourceWindows();
        for (QWidget* p = Opener->parentWidget(); p != nullptr; p = p->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(p); scroll != nullptr && scroll->widget() != nullptr)
                scroll->ensureWidgetVisible(Opener);
        if (!ActivateAsAClick(Opener->window())) {
            Failures << Name + ": its window takes no keys";
            return true;
        }
        Opener->setFocus(Qt::TabFocusReason);
        if (QApplication::focusWidget() != Opener) {
            Failures << Name + ": takes no keys";
            return true;
        }
        if (!KeyThroughWindow(Key)) {
            Failures << Name + ": no window has the keys";
            return true;
        }
        QTest::qWait(0);
        kvr::editors::SourceWindow* window = ShownSourceWindow();
        if (window == nullptr)
            return false;
        const QString name = Name + " (" + window->windowTitle() + ")";
        if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 10000)) {
            Failures << name + ": the source window does not take the keys";
            window->hide();
            return true;
        }
        QTreeWidget* tree = window->TreeView1;
        if (QApplication::focusWidget() != tree)
            Failures << name + ": the keys are not in the source tree";
        if (QTreeWidgetItem* shown = kvr::controls::shownItem(tree)) {
            if (tree->currentItem() != shown)
                Failures << name + ": the keys are not at the highlighted source";
            else if (!tree->viewport()->rect().intersects(tree->visualItemRect(shown)))
                Failures << name + ": the highlighted source is scrolled out of view";
        }
        QTest::qWait(100); // the window manager's frame, which the window is to keep off the control
        const QRect framed = kvr::platform::FramedGeometry(*window);
        QRect kept(Opener->mapToGlobal(QPoint(0, 0)), Opener->size());
        if (const auto* list = qobject_cast<QAbstractItemView*>(Opener); list != nullptr && framed.intersects(kept)) {
            const QRect cell = list->visualRect(list->currentIndex());
            kept = QRect(list->viewport()->mapToGlobal(QPoint(0, cell.top())), QSize(list->viewport()->width(), cell.height()));
        }
        const auto text = [](const QRect& R) { return QString("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height()); };
        if (framed.intersects(kept))
            Failures << name + ": the source window covers the control that brought it up: " + text(framed) + " over " +
                            text(kept) + " on " + text(kvr::platform::AvailableArea(*window));
        if (!KeyThroughWindow(Qt::Key_Escape) || !QTest::qWaitFor([window] { return !window->isVisible(); }, 5000)) {
            Failures << name + ": Escape does not close the source window";
            window->hide();
            return true;
        }
        if (!QTest::qWaitFor([Opener] { return QApplication::activeWindow() == Opener->window() &&
                                               QApplication::focusWidget() == Opener; }, 30000))
            Failures << name + ": the keys do not go back to the control: " +
                            (QApplication::focusWidget() ? test::FieldPath(QApplication::focusWidget()) : "none");
        return true;
    }

private slots:
    void initTestCase()
    {
        test::OpenSample(sweep, clock);
        form = sweep.Form;
        auto script = std::make_unique<kvr::platform::ScriptedPrompter>();
        prompts = script.get();
        kvr::platform::setPrompter(std::move(script));
    }
    void cleanupTestCase() { sweep.Close(); }

    void sourceWindowsByKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("node");
        QTest::newRow("F5, logic sources") << int(Qt::Key_F5) << QStringList{"Frame 1", "Logic System", "Logic Delay"};
        QTest::newRow("F6, audio sources") << int(Qt::Key_F6) << QStringList{"Frame 1", "Audio System", "Output Routing"};
    }
    void sourceWindowsByKeys()
    {
        QFETCH(int, key);
        QFETCH(QStringList, node);
        const bool logic = key == Qt::Key_F5;
        kvr::editors::SourceWindow* window = logic ? static_cast<kvr::editors::SourceWindow*>(ResWindow)
                                                   : static_cast<kvr::editors::SourceWindow*>(AudioResWin);
        ShowRow(node, logic ? static_cast<QAbstractItemView*>(form->LogicPage->ListView3)
                            : static_cast<QAbstractItemView*>(form->OutputRoutingPage->ListView12));
        QVERIFY(KeyThroughWindow(static_cast<Qt::Key>(key)));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(window), 30000);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->TreeView1));

        // Down to the first source below a group, then Tab on to Assign.
        QPushButton* assign = nullptr;
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->text() == "Assign")
                assign = button;
        QVERIFY(assign != nullptr);
        for (int down = 0; down < 6 && !assign->isEnabled(); ++down)
            QVERIFY(KeyThroughWindow(Qt::Key_Down));
        QVERIFY2(assign->isEnabled(), "the arrow keys choose a source to assign");
        for (int tab = 0; tab < 12 && QApplication::focusWidget() != assign; ++tab)
            QVERIFY(KeyThroughWindow(Qt::Key_Tab));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(assign));

        QVERIFY(KeyThroughWindow(Qt::Key_Escape));
        QTRY_VERIFY(!window->isVisible());
    }

    // Every button of every page whose caption ends in "..." and every list that takes Return
    // as its double click, pressed by keys: those that bring up a source window.
    void everyPageControlThatBringsUpASourceWindowGivesItTheKeys()
    {
        QStringList failures;
        QStringList openers;
        // A dialog a list's double click opens is closed again.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        closer.start(20);
        test::ForEachPage(*form, [&](const QString& Page) {
            // A few are enough to tell what goes wrong.
            if (failures.size() >= 6)
                return;
            test::ChooseFirstRows(*form);
            for (QPushButton* button : form->centralWidget()->findChildren<QPushButton*>()) {
                if (!button->isVisible() || !button->isEnabled() || !QString(button->text()).remove('&').endsWith("..."))
                    continue;
                const QString name = Page + " / \"" + QString(button->text()).remove('&') + "\"";
                if (OpensByKeys(button, Qt::Key_Space, name, failures))
                    openers << name;
                test::Settle(*form);
            }
            for (QAbstractItemView* list : form->centralWidget()->findChildren<QAbstractItemView*>()) {
                if (!list->isVisible() || !list->currentIndex().isValid() ||
                    list->findChild<QObject*>("CellEditKeys", Qt::FindDirectChildrenOnly) == nullptr)
                    continue;
                const QString name = Page + " / " + test::FieldPath(list);
                if (OpensByKeys(list, Qt::Key_Return, name, failures))
                    openers << name;
                test::Settle(*form);
            }
        });
        closer.stop();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
        // The pages' pickers: logic functions, output functions, monitor buses, global logics,
        // selector lists, inserts, fixed processing, the console's keys and more.
        QVERIFY2(openers.size() >= 10, qPrintable(openers.join("\n")));
    }

    // The "Add" buttons that bring a source window up with the row they added, the watch
    // window's among them, whose keys come back to it and not to the main window.
    void addButtonsGiveTheSourceWindowTheKeys()
    {
        QStringList failures;
        test::ShowNode(*form, {"Frame 1", "Audio System", "Fader Channels"});
        auto* faderAdd = form->centralWidget()->findChild<QPushButton*>("AddButton");
        QVERIFY(faderAdd != nullptr && faderAdd->isVisible());
        QVERIFY(OpensByKeys(faderAdd, Qt::Key_Space, "Fader Channels / \"Add\"", failures));

        // The watch list is kept in the working folder: one of its own.
        const QTemporaryDir folder;
        const QString working = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        const auto back = qScopeGuard([&working] { QDir::setCurrent(working); });
        const std::uint32_t watched = form->Project()->Device(0)->GetDeviceID();
        auto server = std::make_shared<kvr::commserver::FakeCommServer>();
        auto services = servicetest::FakeClientServices(server, std::make_shared<std::uint64_t>(1000));
        QPointer<kvr::service::TWatchForm> watch = OpenWatchWindow(
            form, [this] { return form->Project(); }, [&folder] { return folder.filePath("sample.kvp").toStdString(); },
            std::move(services), [watched](Kvrdata_ns::TDeviceAddr& Addr) {
                Addr.CK = Kvrdata_ns::dckFixedIP;
                Addr.IP = 0x7F000002;
                Addr.DID = watched;
                return 1;
            });
        kvr::platform::ShowForKeyboard(*watch);
        QVERIFY(QTest::qWaitForWindowExposed(watch));
        QVERIFY(OpensByKeys(watch->AddButton, Qt::Key_Space, "watch window / \"Add\"", failures));
        watch->close();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    }

    // The console picture takes the keys with its current slot in view: by Tab from the console
    // tabs, and by Shift+Tab from the palette, though the picture's box showed it as a whole
    // (centred, on a small screen) as the keys left it.
    void theConsolePictureShowsItsSlotWhenItTakesTheKeys()
    {
        test::ShowNode(*form, {"Frame 1", "Console"});
        kvr::console::ConsolePage* page = form->ConsolePageWidget;
        page->TabControl1->setCurrentIndex(1); // "Console", with the palette
        test::Settle(*form);
        QVERIFY(ActivateAsAClick(form));
        page->TabControl2->setFocus(Qt::TabFocusReason);
        QStringList failures;
        const auto slotShown = [&](const QString& How) {
            QTest::qWait(0);
            if (QApplication::focusWidget() != page->ConsoleImg) {
                failures << How + ": the keys are in " +
                                (QApplication::focusWidget() ? test::FieldPath(QApplication::focusWidget()) : "nothing");
                return;
            }
            const QRect slot = kvr::controls::CellKeys::Of(page->ConsoleImg)->CurrentRect();
            const QRect seen = page->ConsoleImg->visibleRegion().boundingRect();
            if (!seen.contains(slot.center()))
                failures << How + QString(": the slot at %1,%2 %3x%4 is out of the view of %5,%6 %7x%8")
                                      .arg(slot.x()).arg(slot.y()).arg(slot.width()).arg(slot.height())
                                      .arg(seen.x()).arg(seen.y()).arg(seen.width()).arg(seen.height());
        };
        QVERIFY(KeyThroughWindow(Qt::Key_Tab));
        slotShown("Tab from the console tabs");
        QVERIFY(KeyThroughWindow(Qt::Key_Tab));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page->ListView2));
        QVERIFY(KeyThroughWindow(Qt::Key_Tab, Qt::ShiftModifier));
        slotShown("Shift+Tab from the palette");
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    }

    // Ctrl+O and Ctrl+S while the "Process" window is up: the menus' own refusals, with the
    // keyboard in the "Process" window and after a click on the main window.
    void commandKeysRefuseAsTheirMenusDuringATransfer_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("Ctrl+O") << int(Qt::Key_O) << "New1" << "Unable to create, open or close a project while processing!";
        QTest::newRow("Ctrl+S") << int(Qt::Key_S) << "Save1" << "Not possible while processing!";
    }
    void commandKeysRefuseAsTheirMenusDuringATransfer()
    {
        QFETCH(int, key);
        QFETCH(QString, item);
        QFETCH(QString, refusal);
        ProcessForm->ProgressBar->setRange(0, 100);
        ProcessForm->ProgressBar->setValue(40);
        ProcessForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(ProcessForm));

        QAction* menuItem = form->menuBar()->findChild<QAction*>(item);
        QVERIFY(menuItem != nullptr);
        menuItem->trigger();
        QCOMPARE(LastMessage(), refusal);

        for (QWidget* clicked : {static_cast<QWidget*>(ProcessForm), static_cast<QWidget*>(form)}) {
            const std::size_t before = prompts->records().size();
            QVERIFY(ActivateAsAClick(clicked));
            QVERIFY(ClickThroughWindow(clicked, QPoint(10, clicked->height() - 10)));
            QVERIFY(KeyThroughWindow(static_cast<Qt::Key>(key), Qt::ControlModifier));
            QTRY_COMPARE(prompts->records().size(), before + 1);
            QCOMPARE(LastMessage(), refusal);
        }

        ProcessForm->ProgressBar->setValue(100);
        QVERIFY(ProcessForm->close());
    }
};

KVR_QTEST_MAIN(KeyboardWindowsTest)
#include "keyboardwindows_qtest.moc"
