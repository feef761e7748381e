// The sample project's lists one by one, as a user meets them: a row chosen with a click and
// taken off again with a Ctrl+click (through the window system) leaves the page acting on no row
// in the way its own rules say (removing nothing, appending, choosing the first fader, hiding
// its editors), a source window opened for the row assigns nothing once the row went, the logic
// function's source list has its popup, a renamed logic source shows in the open logic-source
// window at once, a bus's "Stereo" box takes the first click, and a watch window's Add offers the
// watched device's sources whatever the main window shows.
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/watchwindow.h"
#include "commserver/fakecommserver.h"
#include "controls/shownrow.h"
#include "editors/audio/channelassignmentpage.h"
#include "editors/audio/fixedprocessingpage.h"
#include "editors/audio/mixingpage.h"
#include "editors/audio/monitorpage.h"
#include "editors/audio/outputroutingwidget.h"
#include "editors/logic/logicpagewidget.h"
#include "editors/sources/audioreswin.h"
#include "editors/sources/reswindow.h"
#include "listsample.h"
#include "kvrdata/deviceaddr.h"
#include "model/summingbuses.h"
#include "service/qtest/fakeserverhost.h"
#include "service/watch/watchform.h"
#include "support/qtestmain.h"
#include "support/windowclick.h"
#include "support/windowpopup.h"

using namespace kvr::app;
using kvr::testsupport::ChooseFromPopup;
using kvr::testsupport::ClickThroughWindow;
using kvr::testsupport::KeyThroughWindow;

class RowTakenOffTest : public QObject {
    Q_OBJECT

    test::StillClock clock;
    test::SweepWindow sweep;
    TCX4AppForm* form = nullptr;

    kvr::model::TDevice& Frame1() { return *form->Project()->Device(0); }

    // The page of the node with these texts below the project, and the tab of the Audio System
    // page when given.
    void Show(const QStringList& Texts, const QString& Tab = {})
    {
        test::HideSourceWindows();
        test::ShowNode(*form, Texts);
        if (!Tab.isEmpty()) {
            for (int i = 0; i < form->PageControl2->count(); ++i)
                if (form->PageControl2->tabText(i) == Tab)
                    form->PageControl2->setCurrentIndex(i);
            test::Settle(*form);
        }
        form->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(form));
    }

    static QPoint RowPoint(QTreeWidget* List, int Row)
    {
        List->scrollToItem(List->topLevelItem(Row));
        const QRect rect = List->visualItemRect(List->topLevelItem(Row));
        return QPoint(rect.left() + 20, rect.center().y());
    }

    void ClickRow(QAbstractItemView* List, int Row, Qt::KeyboardModifiers Modifiers = {})
    {
        const QModelIndex index = List->model()->index(Row, 0);
        List->scrollTo(index);
        const QRect rect = List->visualRect(index);
        QVERIFY(ClickThroughWindow(List->viewport(), QPoint(rect.left() + 20, rect.center().y()), Modifiers));
        test::Settle(*form);
    }
    // Chooses the row and takes the highlight off it again.
    void TakeOff(QAbstractItemView* List, int Row)
    {
        ClickRow(List, Row);
        ClickRow(List, Row, Qt::ControlModifier);
        QCOMPARE(kvr::controls::shownRow(List), -1);
    }
    void Click(QWidget* Widget)
    {
        QVERIFY(ClickThroughWindow(Widget, test::PressPoint(Widget)));
        test::Settle(*form);
    }
    void PressDelete(QWidget* List)
    {
        List->setFocus();
        QVERIFY(KeyThroughWindow(Qt::Key_Delete));
        test::Settle(*form);
    }
    // Chooses the node of the text in a source window's tree and presses its Assign.
    void AssignInWindow(kvr::editors::SourceWindow& Window, const QString& Node)
    {
        QTreeWidget* tree = Window.TreeView1;
        tree->expandAll();
        const QList<QTreeWidgetItem*> found = tree->findItems(Node, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!found.isEmpty());
        tree->scrollToItem(found.front());
        QVERIFY(ClickThroughWindow(tree->viewport(), tree->visualItemRect(found.front()).center()));
        for (QPushButton* button : Window.findChildren<QPushButton*>())
            if (button->text() == "Assign")
                QVERIFY(ClickThroughWindow(button, button->rect().center()));
        test::Settle(*form);
    }

    std::vector<int> ChainOf(int Processing)
    {
        kvr::model::TFixedProcessing processing;
        kvr::model::GetFixedProcessing(Frame1(), Processing, processing);
        std::vector<int> codes;
        for (const auto& f : processing.Functions)
            codes.push_back(f.Code);
        return codes;
    }

private slots:
    void initTestCase()
    {
        test::OpenSample(sweep, clock);
        form = sweep.Form;
        kvr::platform::setPrompter(std::make_unique<test::GoAheadPrompter>());
    }
    void cleanupTestCase() { sweep.Close(); }

    // ">>" and Delete remove no function of the chain once its row went; "<<" then appends.
    void fixedProcessingChain()
    {
        Show({"Frame 1", "Audio System", "Fixed Processing"});
        auto* page = form->FixedProcessingPage;
        ClickRow(page->ListBox2, 0);
        QCOMPARE(ChainOf(0), (std::vector<int>{12, 10, 14}));
        TakeOff(page->ListView16, 0);
        QVERIFY(!page->Button39->isEnabled());
        Click(page->Button39);
        PressDelete(page->ListView16);
        QCOMPARE(ChainOf(0), (std::vector<int>{12, 10, 14}));
        TakeOff(page->ListView16, 1);
        ClickRow(page->ListView17, page->ListView17->indexOfTopLevelItem(page->ListView17->findItems("Expander", Qt::MatchExactly)[0]));
        Click(page->Button38);
        QCOMPARE(ChainOf(0), (std::vector<int>{12, 10, 14, 16}));
    }

    // The delay taken off: the editor hides, Remove and Delete remove nothing, and the
    // logic-source window opened for it assigns nothing.
    void logicDelay()
    {
        Show({"Frame 1", "Logic System", "Logic Delay"});
        auto* page = form->LogicPage;
        ClickRow(page->ListView3, 1);
        QVERIFY(page->DelayPanel->isVisible());
        Click(page->Button17);
        QVERIFY(ResWindow->isVisible());
        const test::Bytes before = test::ProjectBytes(*form);
        TakeOff(page->ListView3, 1);
        QVERIFY(!page->DelayPanel->isVisible());
        QVERIFY(!page->Button11->isEnabled());
        QVERIFY(!page->ListRemove->isEnabled());
        PressDelete(page->ListView3);
        AssignInWindow(*ResWindow, "Voice");
        QCOMPARE(page->ListView3->topLevelItemCount(), 2);
        QVERIFY(test::ProjectBytes(*form) == before);
    }

    // The output taken off: "Assign" is disabled, "Mute Logic" hides, and the audio-source
    // window opened for it assigns nothing.
    void outputRouting()
    {
        Show({"Frame 1", "Audio System", "Output Routing"});
        auto* page = form->OutputRoutingPage;
        ClickRow(page->ListView12, 1);
        Click(page->Button42);
        QVERIFY(AudioResWin->isVisible());
        const test::Bytes before = test::ProjectBytes(*form);
        TakeOff(page->ListView12, 1);
        QVERIFY(!page->Button42->isEnabled());
        QVERIFY(!page->GroupBox36->isVisible());
        AssignInWindow(*AudioResWin, "PFL L");
        QVERIFY(test::ProjectBytes(*form) == before);
    }

    // With the fader taken off, "Fader configuration" goes, and "<<" gives the channel to the
    // first fader.
    void channelAssignment()
    {
        Show({"Frame 1", "Audio System", "Channel Assignment"});
        auto* page = form->AssignmentPage;
        TakeOff(page->ListView6, 1);
        QTRY_VERIFY(!page->GroupBox22->isVisible());
        ClickRow(page->ListView7, 0);
        const int channel = page->ListView7->topLevelItem(0)->data(0, Qt::UserRole).toInt();
        Click(page->Button26);
        kvr::model::TFader first, second;
        kvr::model::GetFader(Frame1(), 0, first);
        kvr::model::GetFader(Frame1(), 1, second);
        QCOMPARE(int(first.FaderChannel), channel);
        QVERIFY(second.FaderChannel != channel);
        QCOMPARE(kvr::controls::shownRow(page->ListView6), 1);
    }

    // The bus taken off: "Assign ..." and its popup item are disabled.
    void monitorBus()
    {
        Show({"Frame 1", "Audio System"}, "Monitor Functions");
        auto* page = dynamic_cast<kvr::editors::TMonitorFunctionsPage*>(form->findChild<QWidget*>("MonitorFunctionsPage"));
        QVERIFY(page);
        ClickRow(page->ListView18, 2);
        QVERIFY(page->Button3->isEnabled());
        TakeOff(page->ListView18, 2);
        QVERIFY(!page->Button3->isEnabled());
        const QPoint beside(20, page->ListView18->viewport()->height() - 4);
        QVERIFY(kvr::testsupport::PopupCaptions(page->ListView18->viewport(), beside).contains("Assign ..."));
        QVERIFY(!ChooseFromPopup(page->ListView18->viewport(), beside, "Assign ..."));
    }

    // The source list's popup: "Add Source" and "Remove Source"; a right-click removes the source
    // under the pointer, and with no source row chosen "Remove Source" is disabled.
    void logicFunctionSourcePopup()
    {
        Show({"Frame 1", "Logic System", "Logic Functions"});
        auto* page = form->LogicPage;
        ClickRow(page->ListView3, 0);
        QTreeWidget* sources = page->ListView4;
        QCOMPARE(sources->topLevelItemCount(), 2);
        QCOMPARE(kvr::testsupport::PopupCaptions(sources->viewport(), RowPoint(sources, 0)),
                 (QStringList{"Add Source", "Remove Source"}));
        QVERIFY(ChooseFromPopup(sources->viewport(), RowPoint(sources, 1), "Remove Source"));
        test::Settle(*form);
        kvr::model::TLogicFunction function;
        kvr::model::GetLogicFunction(Frame1(), 0, function);
        QCOMPARE(function.SourceCount(), 1);
        QCOMPARE(int(function.Source[0] & 0x3FFF), 1081);
        TakeOff(sources, 0);
        QVERIFY(!page->Button14->isEnabled());
        QVERIFY(!ChooseFromPopup(sources->viewport(), QPoint(20, sources->viewport()->height() - 4), "Remove Source"));
        QVERIFY(ChooseFromPopup(sources->viewport(), QPoint(20, sources->viewport()->height() - 4), "Add Source"));
        QTRY_VERIFY(ResWindow->isVisible());
    }

    // A logic function or delay renamed while the logic-source window is open shows its new name
    // there at once.
    void renamedSourcesShowInTheOpenWindow_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("shown");
        QTest::newRow("logic function") << "Logic Functions" << "01 | LF lfx";
        QTest::newRow("logic delay") << "Logic Delay" << "LD lfx";
    }
    void renamedSourcesShowInTheOpenWindow()
    {
        QFETCH(QString, node);
        QFETCH(QString, shown);
        Show({"Frame 1", "Logic System", node});
        auto* page = form->LogicPage;
        ClickRow(page->ListView3, 0);
        ResWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(ResWindow));
        QLineEdit* label = node == "Logic Functions" ? page->Edit14 : page->Edit17;
        form->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(form));
        Click(label);
        label->selectAll();
        for (const Qt::Key key : {Qt::Key_L, Qt::Key_F, Qt::Key_X})
            QVERIFY(KeyThroughWindow(key));
        test::Settle(*form);
        QVERIFY(!ResWindow->TreeView1->findItems(shown, Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
        ResWindow->hide();
    }

    // The first click on a bus's "Stereo" box after choosing the bus sets it.
    void busStereoTakesTheFirstClick()
    {
        Show({"Frame 1", "Audio System"}, "Mixing Functions");
        auto* page = dynamic_cast<kvr::editors::TMixingFunctionsPage*>(form->findChild<QWidget*>("MixingFunctionsPage"));
        QVERIFY(page);
        ClickRow(page->ListView13, 0);
        kvr::model::TBusRecord bus;
        kvr::model::GetBus(Frame1(), 0, bus);
        const bool stereo = bus.IsStereo();
        QCOMPARE(page->CheckBox17->isChecked(), stereo);
        Click(page->CheckBox17);
        kvr::model::GetBus(Frame1(), 0, bus);
        QCOMPARE(bus.IsStereo(), !stereo);
        QCOMPARE(page->CheckBox17->isChecked(), !stereo);
    }

    // A watch window's Add shows the sources of the device it watches, with the project's root or
    // another device shown in the main window, and Assign adds to its watches.
    void watchAddOffersTheWatchedDevicesSources_data()
    {
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("project root") << QStringList{};
        QTest::newRow("another device") << QStringList{"Frame 2"};
    }
    void watchAddOffersTheWatchedDevicesSources()
    {
        QFETCH(QStringList, shown);
        const std::uint32_t watched = Frame1().GetDeviceID();
        // The watch list is kept in the working folder: one of its own, so that no list kept from
        // an earlier run is read and none is left behind.
        const QTemporaryDir folder;
        const QString working = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        const std::string project = folder.filePath("sample.kvp").toStdString();
        auto server = std::make_shared<kvr::commserver::FakeCommServer>();
        auto services = servicetest::FakeClientServices(server, std::make_shared<std::uint64_t>(1000));
        QPointer<kvr::service::TWatchForm> watch = OpenWatchWindow(
            form, [this] { return form->Project(); }, [project] { return project; },
            std::move(services), [watched](Kvrdata_ns::TDeviceAddr& Addr) {
                Addr.CK = Kvrdata_ns::dckFixedIP;
                Addr.IP = 0x7F000002;
                Addr.DID = watched;
                return 1;
            });
        watch->show();
        QVERIFY(QTest::qWaitForWindowExposed(watch));
        QCOMPARE(watch->WatchedDeviceID(), static_cast<std::int64_t>(watched));

        Show(shown);
        Click(watch->AddButton);
        QVERIFY(ResWindow->isVisible());
        QCOMPARE(ResWindow->GetDeviceID(), static_cast<std::int64_t>(watched));
        QVERIFY(ResWindow->windowTitle().contains("Frame 1"));
        const int before = watch->WatchView->topLevelItemCount();
        ResWindow->TreeView1->expandAll();
        // The first source below a group of the tree.
        QTreeWidgetItemIterator leaf(ResWindow->TreeView1, QTreeWidgetItemIterator::NoChildren);
        while (*leaf != nullptr && (*leaf)->parent() == nullptr)
            ++leaf;
        QVERIFY(*leaf != nullptr);
        AssignInWindow(*ResWindow, (*leaf)->text(0));
        QCOMPARE(watch->WatchView->topLevelItemCount(), before + 1);

        watch->close();
        QTRY_VERIFY(watch.isNull());
        test::HideSourceWindows();
        QDir::setCurrent(working);
    }
};

KVR_QTEST_MAIN(RowTakenOffTest)
#include "rowtakenoff_qtest.moc"
