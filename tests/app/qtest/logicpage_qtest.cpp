// The Logic System page in the main window, on the data model: it follows the project tree, and
// a new user's first steps (two logic functions, one feeding the other, reordered, a GPO routed)
// land in the device. Each kind is rendered to PNG in the build folder, to be looked at.
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include "platform/keyboardmenus.h"
#include "app/appforms.h"
#include "app/mainform.h"
#include "app/qtmodelhost.h"
#include "editors/logic/logicpagewidget.h"
#include "editors/sources/audioreswin.h"
#include "editors/sources/reswindow.h"
#include "editors/sources/sourcedrag.h"
#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/gpoaccess.h"
#include "model/logicaccess.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/settingsstore.h"
#include "startwindows.h"
#include "support/qtestmain.h"
#include "support/retype.h"
#include "support/userlocale.h"
#include "support/windowdrag.h"
#include "support/windowpopup.h"

using namespace kvr::app;
using namespace kvr::editors;
using kvr::testsupport::Retype;
using kvr::testsupport::WindowDrag;

namespace {

// An I/O card whose odd entries are GPOs: "Lamp" at entry 1, "Tally" at entry 7.
std::vector<std::uint8_t> GPIOCard()
{
    std::vector<std::uint8_t> card = {0, 111, 0, 8};
    for (const char* name : {"In1", "Lamp", "In2", "", "In3", "", "In4", "Tally"}) {
        std::vector<std::uint8_t> entry(16, 0);
        for (std::size_t i = 0; name[i] != 0; ++i)
            entry[i] = static_cast<std::uint8_t>(name[i]);
        card.insert(card.end(), entry.begin(), entry.end());
    }
    return card;
}

} // namespace

class LogicPageTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QtModelHost host;
    TCX4AppForm* form = nullptr;
    LogicPageWidget* page = nullptr;

    kvr::model::TDevice& Device() { return *form->FProject->Model()->Device(0); }
    void Settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!form->TreeChangeDelay->isActive(), 5000);
    }
    // The node of the first device with that text.
    void SelectNode(const std::string& Text)
    {
        const auto& nodes = form->TreeNodes();
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].Device == 0 && nodes[i].Text == Text) {
                form->ProjectTree->setCurrentItem(form->TreeItem(static_cast<int>(i)));
                Settle();
                return;
            }
        QFAIL(Text.c_str());
    }
    // Every row of a source tree, indented by its depth.
    static QStringList Rows(const QTreeWidget* Tree)
    {
        QStringList rows;
        std::function<void(const QTreeWidgetItem*, const QString&)> add = [&](const QTreeWidgetItem* Item, const QString& Indent) {
            rows << Indent + Item->text(0);
            for (int i = 0; i < Item->childCount(); ++i)
                add(Item->child(i), Indent + "  ");
        };
        for (int i = 0; i < Tree->topLevelItemCount(); ++i)
            add(Tree->topLevelItem(i), "");
        return rows;
    }
    void Picture(const QString& Name)
    {
        form->grab().save(QCoreApplication::applicationDirPath() + "/logicpage_" + Name + ".png");
    }
    // A drag of the logic-source tree dropped on a widget at a point.
    bool DropLogicSource(QWidget* Target, const QPoint& At)
    {
        std::unique_ptr<QMimeData> data(MakeSourceDrag(SourceDragKind::Logic));
        QDragEnterEvent enter(At, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(At), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Target, &drop);
        return true;
    }
    // Clicks a row of a list as a user does, with the modifiers given.
    static void ClickRow(QTreeWidget* List, int Row, Qt::KeyboardModifiers Modifiers = {})
    {
        List->scrollToItem(List->topLevelItem(Row));
        QTest::mouseClick(List->viewport(), Qt::LeftButton, Modifiers, List->visualItemRect(List->topLevelItem(Row)).center());
    }
    static QPoint RowPoint(QTreeWidget* List, int Row) { return List->visualItemRect(List->topLevelItem(Row)).center(); }
    void Activate()
    {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    std::vector<std::uint16_t> Sources(int Function)
    {
        kvr::model::TLogicFunction f;
        if (kvr::model::GetLogicFunction(Device(), Function, f) != 1)
            return {};
        return {f.Source.begin(), f.Source.begin() + f.SourceCount()};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        {
            kvr::model::TProject fixture;
            fixture.SetName("Studio");
            kvr::model::TDevice& dev = *fixture.Device(fixture.AddDevice());
            dev.SetName("North");
            dev.SetSetupData(1, GPIOCard());
            kvr::model::AddLogicDelay(dev);
            kvr::model::AddScript(dev);
            QCOMPARE(fixture.SaveToDisk((dir.path() + "/studio.kvp").toStdString(), true), 1);
        }
        form = test::StartWithProject(host, (dir.path() + "/studio.kvp").toStdString());
        QVERIFY(form);
        Settle();
        page = form->LogicPage;
        QVERIFY(page);
    }

    void cleanupTestCase() { test::StopWindows(); }

    void pageFollowsTheTree()
    {
        SelectNode("Logic System");
        QVERIFY(page->isVisible());
        QVERIFY(!page->Logics->isVisible());
        SelectNode("Logic Delay");
        QVERIFY(page->Logics->isVisible());
        QCOMPARE(page->Logics->title(), QString("Logic Delay"));
        QCOMPARE(page->ListView3->topLevelItemCount(), 1);
        QVERIFY(!page->DelayPanel->isVisible()); // nothing selected yet
        ClickRow(page->ListView3, 0);
        QVERIFY(page->DelayPanel->isVisible());
        QCOMPARE(page->LDDelayEdit->text(), QString("1.0"));
        Picture("delay");
        // Typed under a locale that writes a decimal comma: a value shown reads back as itself,
        // so the same keys store the same tenths as anywhere else.
        {
            const kvr::testsupport::UserLocale german("de_DE.UTF-8");
            for (QLineEdit* edit : {page->LDDelayEdit, page->LDImpulsLenEdit}) {
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, "2,5");
                QTest::keyClick(edit, Qt::Key_Tab);
                QCOMPARE(edit->text(), QString("2.5"));
                edit->setFocus();
                QTest::keyClick(edit, Qt::Key_End);
                QTest::keyClick(edit, Qt::Key_Backspace);
                QTest::keyClicks(edit, "7");
                QTest::keyClick(edit, Qt::Key_Tab);
                QCOMPARE(edit->text(), QString("2.7"));
            }
            kvr::model::TLogicDelay d;
            QVERIFY(kvr::model::GetLogicDelay(Device(), 0, d));
            QCOMPARE(int(d.Delay), 27);
            QCOMPARE(int(d.ImpulseLength), 27);
        }
        SelectNode("Scripts");
        QVERIFY(!page->DelayPanel->isVisible());
        ClickRow(page->ListView3, 0);
        QVERIFY2(page->ScriptPanel->isVisible(), qPrintable(QString("%1 rows, selected %2, current %3").arg(page->ListView3->topLevelItemCount()).arg(page->Page().Selected()).arg(page->ListView3->currentIndex().row())));
        page->Memo1->setPlainText("1234, 2, 5, ff\n\nbeef");
        page->Button62->click();
        QCOMPARE(page->Memo1->toPlainText(), QString("00001234, 2, 05, FF\n0000BEEF, 0"));
        QCOMPARE(page->Label75->text(), QString("Overall commands used: 2/1000"));
        Picture("script");
        // Delete in the list removes the selected element.
        QTest::keyClick(page->ListView3, Qt::Key_Delete);
        QCOMPARE(page->ListView3->topLevelItemCount(), 0);
        QVERIFY(!page->ScriptPanel->isVisible());
        SelectNode("North");
        QVERIFY(!page->isVisible());
    }

    // Two logic functions, the second feeding the first, then the second moved to the top.
    void newUserMakesTwoFunctionsOneUsingTheOther()
    {
        SelectNode("Logic Functions");
        QCOMPARE(page->ListView3->columnCount(), 3);
        QCOMPARE(page->ListView3->headerItem()->text(1), QString("IL Bus"));
        page->Button10->click();
        page->Button10->click();
        QCOMPARE(page->ListView3->topLevelItemCount(), 2);
        QCOMPARE(page->ListView3->topLevelItem(1)->text(0), QString("02 | Logic 2"));
        QVERIFY(page->FunctionPanel->isVisible());

        ClickRow(page->ListView3, 0);
        page->RadioButton1->click();
        QCOMPARE(page->ListView3->topLevelItem(0)->text(2), QString("&"));
        // "Logic 2" dropped from the logic-source window beside the (empty) source rows.
        ResWindow->SelectLogicSourceAt(0x8000 | 932, 0);
        QVERIFY(DropLogicSource(page->ListView4->viewport(), QPoint(20, 20)));
        QCOMPARE(Sources(0), std::vector<std::uint16_t>{0x8000 | 932});
        QCOMPARE(page->ListView4->topLevelItemCount(), 1);
        QVERIFY(page->ListView4->topLevelItem(0)->text(0).contains("[off v]"));
        Picture("functions");
        // "Add Source ..." opens the window for this function with the condition "ON".
        page->Button13->click();
        QVERIFY(ResWindow->isVisible());
        QCOMPARE(ResWindow->TargetKind(), 2);
        QCOMPARE(ResWindow->Tree().ConditionIndex(), 0);
        QVERIFY(ResWindow->RadioGroup1->isVisibleTo(ResWindow)); // the full layout
        ResWindow->hide();

        // The second function dragged onto row 1: it goes first, the reference follows.
        QVERIFY(page->Page().Select(1));
        QVERIFY(page->Page().Move(0));
        QCOMPARE(Sources(1), std::vector<std::uint16_t>{0x8000 | 931});
    }

    // A page switch fills each open source window's tree at most once, with what a fresh build
    // of the new page's sources gives; a switch that leaves a tree's sources as they were does
    // not fill it at all.
    void sourceTreesFillOncePerPageSwitch_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("logicFills");
        QTest::addColumn<int>("audioFills");
        QTest::newRow("logic kinds alike") << "Logic Delay" << "Scripts" << 0 << 0;
        QTest::newRow("fader channels to logic") << "Fader Channels" << "Logic Functions" << 1 << 0;
        QTest::newRow("logic to audio") << "Logic Functions" << "Channel Assignment" << 1 << 1;
        QTest::newRow("audio to audio") << "Output Functions" << "Fixed Processing" << 0 << 1;
    }
    void sourceTreesFillOncePerPageSwitch()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, logicFills);
        QFETCH(int, audioFills);
        ResWindow->show();
        AudioResWin->show();
        SelectNode(from.toStdString());
        QSignalSpy logic(ResWindow->TreeView1->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy audio(AudioResWin->TreeView1->model(), &QAbstractItemModel::rowsInserted);
        SelectNode(to.toStdString());
        QCOMPARE(logic.count(), logicFills);
        QCOMPARE(audio.count(), audioFills);

        const QStringList logicShown = Rows(ResWindow->TreeView1);
        const QStringList audioShown = Rows(AudioResWin->TreeView1);
        QVERIFY(!logicShown.isEmpty() && !audioShown.isEmpty());
        Device().FLogicSourcesChanged = true;
        Device().FAudioSourcesChanged = true;
        ResWindow->BuildSourceTree();
        AudioResWin->BuildSourceTree();
        QCOMPARE(logicShown, Rows(ResWindow->TreeView1));
        QCOMPARE(audioShown, Rows(AudioResWin->TreeView1));
        ResWindow->hide();
        AudioResWin->hide();
    }

    void aGPOIsRouted()
    {
        SelectNode("GPO Routing");
        QVERIFY(page->GPOPanel->isVisible());
        QVERIFY(!page->Logics->isVisible());
        QCOMPARE(page->ListView14->topLevelItemCount(), 2);
        QCOMPARE(page->ListView14->topLevelItem(0)->text(0), QString("Lamp"));
        ResWindow->SelectLogicSourceAt(0x4000 | 931, 0);
        const QPoint row = page->ListView14->visualItemRect(page->ListView14->topLevelItem(1)).center();
        QVERIFY(DropLogicSource(page->ListView14->viewport(), row));
        QCOMPARE(kvr::model::GetGPORouting(Device(), kvr::model::CalcGPOID(Device(), 1, 7)), 0x4000 | 931);
        QVERIFY(page->ListView14->topLevelItem(1)->text(2).contains("[on ^]"));
        Picture("gpo");
        page->Button9->click();
        QCOMPARE(kvr::model::GetGPORouting(Device(), kvr::model::CalcGPOID(Device(), 1, 7)), 0xC000);
    }

    // The GPO list's popup offers "Assign ..." and "Clear" and acts on the row under the pointer;
    // a drop beside the rows leaves no row selected and assigns nothing.
    void gpoPopupAndDropsActOnTheRowShown()
    {
        const int lamp = kvr::model::CalcGPOID(Device(), 1, 1);
        const int tally = kvr::model::CalcGPOID(Device(), 1, 7);
        kvr::model::SetGPORouting(Device(), lamp, 0x4000 | 931);
        kvr::model::SetGPORouting(Device(), tally, 0x4000 | 931);
        SelectNode("Logic Delay");
        SelectNode("GPO Routing");
        Activate();
        QTreeWidget* list = page->ListView14;
        QCOMPARE(kvr::testsupport::PopupCaptions(list->viewport(), RowPoint(list, 0)), (QStringList{"Assign ...", "Clear"}));
        ClickRow(list, 0);
        QVERIFY(kvr::testsupport::ChooseFromPopup(list->viewport(), RowPoint(list, 1), "Clear"));
        QCOMPARE(kvr::model::GetGPORouting(Device(), lamp), 0x4000 | 931);
        QVERIFY(kvr::model::GetGPORouting(Device(), tally) != (0x4000 | 931));
        QVERIFY(list->topLevelItem(1)->isSelected());

        ClickRow(list, 0);
        QVERIFY(page->Button5->isEnabled());
        ResWindow->SelectLogicSourceAt(0x8000 | 932, 0);
        {
            WindowDrag drag(MakeSourceDrag(SourceDragKind::Logic), Qt::CopyAction);
            QVERIFY(drag.MoveTo(list->viewport(), QPoint(10, list->viewport()->height() - 5)));
            QVERIFY(drag.Drop());
        }
        QVERIFY(list->selectedItems().isEmpty());
        QVERIFY(!page->Button5->isEnabled());
        QCOMPARE(kvr::model::GetGPORouting(Device(), lamp), 0x4000 | 931);
    }

    // A Ctrl+click takes the highlight off a function's source row: "Remove Source" follows, and
    // the window's Assign appends instead of replacing the unhighlighted source.
    void sourceRowDeselectedByCtrlClickIsNoLongerTheTarget()
    {
        SelectNode("Logic Functions");
        Activate();
        page->Button10->click();
        const int function = page->ListView3->topLevelItemCount() - 1;
        QVERIFY(page->FunctionPanel->isVisible());
        ResWindow->SelectLogicSourceAt(0x4000 | 931, 0);
        ResWindow->SetTargetKind(2);
        ResWindow->Assign(AssignSender::Button);
        ResWindow->SelectLogicSourceAt(0x4000 | 932, 0);
        ResWindow->Assign(AssignSender::Button);
        QCOMPARE(Sources(function), (std::vector<std::uint16_t>{0x4000 | 931, 0x4000 | 932}));
        QTreeWidget* list = page->ListView4;
        ClickRow(list, 0);
        QVERIFY(page->Button14->isEnabled());
        ClickRow(list, 0, Qt::ControlModifier);
        QVERIFY(list->selectedItems().isEmpty());
        QVERIFY(!page->Button14->isEnabled());
        ResWindow->SelectLogicSourceAt(0x4000 | 931, 0);
        ResWindow->SetTargetKind(2);
        ResWindow->Assign(AssignSender::Button);
        QCOMPARE(Sources(function), (std::vector<std::uint16_t>{0x4000 | 931, 0x4000 | 932, 0x4000 | 931}));
    }

    // Leaving an edit rewrites that edit alone: a label typed before stays in its field.
    void delayLabelStaysWhenAnotherEditIsLeft()
    {
        SelectNode("Logic Delay");
        Activate();
        ClickRow(page->ListView3, 0);
        QVERIFY(page->DelayPanel->isVisible());
        Retype(page->Edit17, "EEE");
        Retype(page->Edit17, "GGG");
        Retype(page->LDDelayEdit, "3");
        QTest::keyClick(page->LDDelayEdit, Qt::Key_Tab);
        QCOMPARE(page->LDDelayEdit->text(), QString("3.0"));
        QCOMPARE(page->Edit17->text(), QString("GGG"));
        kvr::model::TLogicDelay delay;
        QCOMPARE(kvr::model::GetLogicDelay(Device(), 0, delay), 1);
        QCOMPARE(QString::fromLatin1(delay.Label.data(), 3), QString("GGG"));
        QCOMPARE(int(delay.Delay), 30);
    }

    // A script renamed and applied keeps its new label in the field; its memo shows the stored
    // commands again when the script's row is clicked or a source is dropped on it.
    void scriptShowsItsStoredLabelAndCommands()
    {
        SelectNode("Scripts");
        Activate();
        page->Button10->click();
        const int script = page->ListView3->topLevelItemCount() - 1;
        ClickRow(page->ListView3, script);
        QVERIFY(page->ScriptPanel->isVisible());
        Retype(page->Memo1, "1234, 2, 5, ff");
        Retype(page->Edit18, "Lights");
        Retype(page->Edit18, "Lights2");
        QTest::mouseClick(page->Button62, Qt::LeftButton);
        QCOMPARE(page->Edit18->text(), QString("Lights2"));
        const QString stored = "00001234, 2, 05, FF";
        QCOMPARE(page->Memo1->toPlainText(), stored);

        QTest::mouseClick(page->Memo1->viewport(), Qt::LeftButton);
        QTest::keyClicks(page->Memo1, "99, 0");
        ClickRow(page->ListView3, script);
        QCOMPARE(page->Memo1->toPlainText(), stored);

        QTest::mouseClick(page->Memo1->viewport(), Qt::LeftButton);
        QTest::keyClicks(page->Memo1, "99, 0");
        ResWindow->SelectLogicSourceAt(0x4000 | 931, 0);
        {
            WindowDrag drag(MakeSourceDrag(SourceDragKind::Logic), Qt::CopyAction);
            QVERIFY(drag.MoveTo(page->Panel20));
            QVERIFY(drag.Drop());
        }
        QCOMPARE(page->Memo1->toPlainText(), stored);
        QCOMPARE(page->Edit18->text(), QString("Lights2"));
    }

    // The list's popup offers "Add" and "Remove" exactly when their buttons do: below the limit
    // of 150 logic functions and at it.
    void popupItemsAreEnabledAsTheirButtons()
    {
        SelectNode("Logic Functions");
        ClickRow(page->ListView3, 0);
        for (const int count : {149, 150}) {
            while (page->ListView3->topLevelItemCount() < count)
                page->Button10->click();
            QCOMPARE(page->ListView3->topLevelItemCount(), count);
            QStringList offered;
            QTimer::singleShot(50, this, [&offered] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                for (QAction* item : menu->actions())
                    offered << kvr::platform::PlainCaption(item->text()) + (item->isEnabled() ? "" : " (disabled)");
                menu->close();
            });
            QWidget* rows = page->ListView3->viewport();
            const QPoint at(20, 10);
            QContextMenuEvent popup(QContextMenuEvent::Mouse, at, rows->mapToGlobal(at));
            QApplication::sendEvent(rows, &popup);
            QCOMPARE(offered, (QStringList{count < 150 ? "Add" : "Add (disabled)", "Remove"}));
            QCOMPARE(page->Button10->isEnabled(), count < 150);
        }
    }

    // The interlock bus edit takes no sign or letter and, when left, shows the up-down's
    // position: never a number the up-down does not hold.
    void interlockBusEditShowsWhatTheUpDownHolds()
    {
        SelectNode("Logic Functions");
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        ClickRow(page->ListView3, 0);
        QVERIFY(page->FunctionPanel->isVisible());
        if (!page->CheckBox1->isChecked())
            page->CheckBox1->click();
        QVERIFY(page->Edit15->isEnabled());
        const struct {
            const char* typed;
            const char* shown; // after leaving the edit
        } cases[] = {{"250", "100"}, {"-5", "5"}, {"abc", "5"}, {"0", "1"}, {"100", "100"}};
        for (const auto& c : cases) {
            QTest::mouseClick(page->Edit15, Qt::LeftButton);
            QTRY_VERIFY(page->Edit15->hasFocus());
            page->Edit15->selectAll();
            QTest::keyClicks(page->Edit15, c.typed);
            QTest::keyClick(page->Edit15, Qt::Key_Tab);
            QTRY_COMPARE(page->Edit15->text(), QString(c.shown));
        }
        // Stepping goes on from what is shown.
        page->BusDown->click();
        QCOMPARE(page->Edit15->text(), QString("99"));
        kvr::model::TLogicFunction function;
        QCOMPARE(kvr::model::GetLogicFunction(Device(), 0, function), 1);
        QCOMPARE(int(function.InterlockBus), 99);
    }
};

KVR_QTEST_MAIN(LogicPageTest)
#include "logicpage_qtest.moc"
