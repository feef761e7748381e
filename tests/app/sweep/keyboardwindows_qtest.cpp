// The windows a key opens are used and closed by keys alone: F5 and F6 open the logic- and
// audio-source windows with the keyboard in them, the arrow keys choose a source and Tab reaches
// Assign, Escape closes them. While a transfer runs, the main window's command keys refuse as
// their menu commands do, whether the "Process" window or the main window was clicked last.
#include <QAction>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>

#include "app/processform.h"
#include "editors/audio/outputroutingwidget.h"
#include "editors/logic/logicpagewidget.h"
#include "editors/sources/audioreswin.h"
#include "editors/sources/reswindow.h"
#include "listsample.h"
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

QTEST_MAIN(KeyboardWindowsTest)
#include "keyboardwindows_qtest.moc"
