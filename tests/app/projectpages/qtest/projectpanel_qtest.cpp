// The project root's page and the global logic monitor in the main window, on the data model:
// what a user types and clicks, and what lands in the project. Each tab and the monitor are
// also rendered to PNG in the build folder, to be looked at.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/appforms.h"
#include "app/mainform.h"
#include "app/projectpages/gllamp.h"
#include "app/projectpages/glprotoform.h"
#include "app/projectpages/projectpanel.h"
#include "../studioproject.h"
#include "app/qtmodelhost.h"
#include "controls/shownrow.h"
#include "editors/sources/reswindow.h"
#include "editors/sources/sourcedrag.h"
#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/globalresources.h"
#include "model/modelhost.h"
#include "model/potaccess.h"
#include "model/project.h"
#include "model/recordtext.h"
#include "platform/currentprompter.h"
#include "platform/settingsstore.h"
#include "support/qtestmain.h"

using namespace kvr::app;

// Qt runs the slots in declaration order on one window and one project, so later tests build on
// earlier ones. For example, the name typed into logic row 4 comes back as lamp 4's tooltip in the
// monitor test.
class ProjectPanelTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QtModelHost host;
    TCX4AppForm* form = nullptr;
    ProjectPanel* page = nullptr;
    // This pointer is taken before ownership of the prompter moves to setPrompter, and it is used
    // later to script answers.
    kvr::platform::ScriptedPrompter* prompts = nullptr;

    // This is the model of whichever project the window holds now, so it changes after NewProject.
    kvr::model::TProject& Project() { return *form->FProject->Model(); }
    // The tree's change delay has run, however slowly the machine schedules this test.
    void Settle()
    {
        // The macro polls while processing events for up to 5000 ms. It fails the test if the
        // delay timer is still running then.
        QTRY_VERIFY_WITH_TIMEOUT(!form->TreeChangeDelay->isActive(), 5000);
    }
    // Index is a position in the tree's node list, as TreeItem and TreeNodes use it. Settling
    // afterwards makes the page switch done before the caller looks.
    void SelectNode(int Index)
    {
        form->ProjectTree->setCurrentItem(form->TreeItem(Index));
        Settle();
    }
    int DeviceNode(int Device) const
    {
        // Level-1 nodes are devices. The first one for Device is returned, or -1 if the device has
        // no node.
        const auto& nodes = form->TreeNodes();
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].Level == 1 && nodes[i].Device == Device)
                return static_cast<int>(i);
        return -1;
    }
    void Type(QLineEdit* Edit, const QString& Text)
    {
        // The whole text is replaced through real key events rather than setText, so the page
        // reacts as it would to a user. An empty Text leaves the field empty.
        Edit->selectAll();
        QTest::keyClick(Edit, Qt::Key_Delete);
        QTest::keyClicks(Edit, Text);
    }
    void Picture(QWidget* Widget, const QString& Name)
    {
        // The PNG is written next to the test executable, and the result of save is not checked.
        Widget->grab().save(QCoreApplication::applicationDirPath() + "/" + Name + ".png");
    }
    bool Logged(const std::string& Text) const
    {
        // This is a substring search over the log's in-memory lines. True means at least one line
        // contains Text.
        for (const std::string& line : form->KVRLog.Lines())
            if (line.find(Text) != std::string::npos)
                return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        kvr::model::TProject fixture;
        kvr::app::test::MakeStudio(fixture, {"North", "South", "East"});
        const std::string file = (dir.path() + "/studio.kvp").toStdString();
        fixture.SaveToDisk(file, true);

        kvr::platform::setSettingsStore(std::make_unique<kvr::platform::MemorySettingsStore>());
        auto script = std::make_unique<kvr::platform::ScriptedPrompter>();
        prompts = script.get();
        kvr::platform::setPrompter(std::move(script));
        kvr::model::SetModelHost(&host);
        form = CreateApplicationForms();
        form->show();
        // The log is switched on with its destination set to the memo; the later checks search
        // those lines with Logged.
        form->KVRLog.Enabled = true;
        form->KVRLog.LogLevel = 2;
        form->KVRLog.FlushLimit = 100000;
        form->KVRLog.Destination = TKVRLogDestinations::Of({dldMemo});
        QVERIFY(form->FileCommands().OpenRecent(file));
        // Settling here lets the tree built from the opened file finish before the first
        // selection.
        Settle();
        page = form->PageControl1;
        QVERIFY(page);
    }

    void cleanupTestCase()
    {
        form->KVRLog.Enabled = false;
        DestroyApplicationForms();
        kvr::model::SetModelHost(nullptr);
        kvr::platform::setPrompter(nullptr);
    }

    void rootShowsTheProjectAndItsID()
    {
        SelectNode(0);
        QCOMPARE(form->VisiblePage()->objectName(), QString("ProjectPanel"));
        QVERIFY(page->isVisible());
        // The root page has five tabs, and tab 1 is the device links tab.
        QCOMPARE(page->count(), 5);
        QCOMPARE(page->tabText(1), QString("Device links"));
        QCOMPARE(page->Edit2->text(), QString("Studio"));
        // Edit31 shows the project ID the fixture gave the studio.
        QCOMPARE(page->Edit31->text(), QString("ABCD"));
        QVERIFY(page->Edit13->text().isEmpty());
        Picture(page, "project_options");

        // A single round of typing renames both the model and the root tree item, with no
        // confirming step.
        Type(page->Edit2, "Studio B");
        QCOMPARE(QString::fromStdString(Project().GetName()), QString("Studio B"));
        QCOMPARE(form->TreeItem(0)->text(0), QString("Studio B"));

        // The ID is written into bytes 12 to 15 of every device header, padded with zero bytes to
        // four, so "XY" is stored as "XY\0\0". It is then typed back to "ABCD" for the later
        // tests, since the monitor test sends GetProjectID in its payload.
        Type(page->Edit31, "XY");
        for (int d = 0; d < Project().DeviceCount(); ++d) {
            const auto h = Project().Device(d)->GetHeader();
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(h.data() + 12), 4), QByteArray("XY\0\0", 4));
        }
        Type(page->Edit31, "ABCD");

        // The device links tab is filled by its own page.
        int linkFills = 0;
        // The hook counts fills of the links tab. It is reset afterwards because the lambda
        // captures the local linkFills by reference.
        page->LinkSheetShow = [&] { ++linkFills; };
        page->setCurrentWidget(page->LinkSheet);
        QCOMPARE(linkFills, 1);
        page->LinkSheetShow = nullptr;
    }

    void potNamesAreStoredByTypingOnly()
    {
        page->setCurrentWidget(page->TabSheet6);
        // The list has twenty pots, and the name field stays disabled until a row is chosen.
        QCOMPARE(page->ListBox4->count(), 20);
        QVERIFY(!page->Edit22->isEnabled());
        kvr::controls::chooseRow(page->ListBox4, 3);
        QVERIFY(page->Edit22->isEnabled());
        // Row 3 shows the default one-based name "Global Pot. 4". The pot data is still empty, so
        // a default name is only shown, not stored.
        QCOMPARE(page->Edit22->text(), QString("Global Pot. 4"));
        QVERIFY(Project().GetProjData(kvr::model::pstGlobalPots).empty());
        Type(page->Edit22, "Talkback");
        std::string name;
        // The getter takes the one-based pot number and returns 1 when a stored name was found.
        QCOMPARE(kvr::model::GetGlobalPotName(Project(), 4, name), 1);
        QCOMPARE(name, std::string("Talkback"));
        QCOMPARE(page->ListBox4->item(3)->text(), QString("Talkback"));
        Picture(page, "global_pots");
    }

    void globalLogicsTabClearsDoubleSendersWhenShown()
    {
        // Setup: devices 0 and 1 are both made senders of logic index 4, with different sources.
        kvr::model::SetGLSource(*Project().Device(0), 4, 1285);
        kvr::model::SetGLSource(*Project().Device(1), 4, 1282);
        page->setCurrentWidget(page->TabSheet12);
        // There are 200 rows. On showing the tab, North (device 0) stays the sender of row 4, and
        // the other device's source, logged as Pulse 1, is cleared.
        QCOMPARE(page->ListView21->topLevelItemCount(), 200);
        QCOMPARE(page->ListView21->topLevelItem(4)->text(2), QString("North"));
        QCOMPARE(page->ListView21->topLevelItem(4)->text(3), QString("OffAir"));
        QVERIFY(Logged("GL 5 sent by multiple devices, source (Pulse 1) cleared."));
        // Button57 stays disabled until a row is chosen, and the decode button is not shown at
        // all.
        QVERIFY(!page->Button57->isEnabled());
        QVERIFY(!page->btnGLDecode->isVisible());

        kvr::controls::chooseRow(page->ListView21, 4);
        QVERIFY(page->Button57->isEnabled());
        QCOMPARE(page->Panel37->text(), QString("OffAir"));
        QCOMPARE(page->Edit30->text(), QString("GL 5"));
        QVERIFY(Project().GetProjData(kvr::model::pstGlobalLogics).empty()); // selecting wrote nothing
        // Names keep at most 8 characters, so "On air lamp" with its 11 characters is stored and
        // listed as "On air l".
        Type(page->Edit30, "On air lamp");
        QCOMPARE(kvr::model::GetGlobalLogicName(Project(), 4), std::string("On air l"));
        QCOMPARE(page->ListView21->topLevelItem(4)->text(1), QString("On air l"));
        Picture(page, "global_logics");

        // Coming back to the root with this tab open fills it again.
        SelectNode(DeviceNode(1));
        kvr::model::SetGLSource(*Project().Device(2), 4, 2176);
        SelectNode(0);
        QVERIFY(Logged("GL 5 sent by multiple devices, source (FF Fader 1) cleared."));
        QCOMPARE(kvr::model::GetGLSource(*Project().Device(2), 4), std::uint16_t(0));
    }

    void resourceWithTwoSubscribers()
    {
        page->setCurrentWidget(page->TabSheet16);
        QVERIFY(!page->GRText->isEnabled());
        // Button2 adds a resource named "Global Res. 1", which also enables its name field.
        page->Button2->click();
        QCOMPARE(page->GlobalResList->count(), 1);
        QVERIFY(page->GRText->isEnabled());
        QCOMPARE(page->GRText->text(), QString("Global Res. 1"));
        Type(page->GRText, "Morning show");
        QCOMPARE(page->GlobalResList->item(0)->text(), QString("Morning show"));
        // Each round picks row 0 of ListBox8 and moves it to ListView11 with Button64. Two rounds
        // leave two subscribers and one entry, so ListBox8 held three at the start.
        for (int i = 0; i < 2; ++i) {
            kvr::controls::chooseRow(page->ListBox8, 0);
            page->Button64->click();
        }
        QCOMPARE(page->ListView11->topLevelItemCount(), 2);
        QCOMPARE(page->ListBox8->count(), 1);
        QCOMPARE(page->GRDefaultBox->count(), 3);
        kvr::model::TGlobalResource r;
        // Resource number 1 is stored with Count 2 and the typed label.
        QCOMPARE(kvr::model::GetGlobalResource(Project(), 1, r), 1);
        QCOMPARE(int(r.Count), 2);
        QCOMPARE(kvr::model::LabelText(r.Label), std::string("Morning show"));
        Picture(page, "global_resources");
    }

    void dropOnARowSelectsItAndAssigns()
    {
        // A page of its own whose drags count as the logic-source tree's when they carry "x-logic".
        ProjectPanelHost host;
        host.Project = [this] { return &Project(); };
        host.IsLogicSourceDrag = [](const QMimeData* data) { return data->hasFormat("application/x-logic"); };
        ProjectPanel panel(host);
        int assigned = -1;
        // When it runs, the drop has already selected the row under it. The callback records that
        // row and assigns device 1's source 1282 under the name "Pulse 1".
        panel.Picker.AssignDropped = [&] {
            assigned = panel.Logics()->Selected();
            panel.AssignGlobalLogicSender(1282, 1, "Pulse 1");
        };
        panel.setCurrentWidget(panel.TabSheet12);
        panel.resize(800, 600);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        QWidget* viewport = panel.ListView21->viewport();
        const QPoint row3 = panel.ListView21->visualItemRect(panel.ListView21->topLevelItem(3)).center();
        // The enter and drop events go straight to the viewport, without a real drag loop. The
        // drop is sent even when enter was refused, so a refused case also proves nothing was
        // assigned. The lambda returns whether enter was accepted.
        const auto drop = [&](const char* format, const QPoint& at) {
            QMimeData data;
            data.setData(format, {});
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &enter);
            QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &event);
            return enter.isAccepted();
        };
        // A plain-text drag is refused and the callback never runs.
        QVERIFY(!drop("text/plain", row3));
        QCOMPARE(assigned, -1);
        QVERIFY(drop("application/x-logic", row3));
        QCOMPARE(assigned, 3);
        // Row 3 now has South (device 1) as sender, and the row takes the given name.
        QCOMPARE(panel.ListView21->topLevelItem(3)->text(2), QString("South"));
        QCOMPARE(panel.Panel37->text(), QString("Pulse 1"));
        QCOMPARE(kvr::model::GetGLSource(*Project().Device(1), 3), std::uint16_t(1282));
        QCOMPARE(kvr::model::GetGlobalLogicName(Project(), 3), std::string("Pulse 1"));
    }

    // "Select ..." opens the logic-source window on the row's sender; its Assign button and a drag
    // from its tree make the picked node the sender of the selected row.
    void globalLogicSenderIsPickedInTheLogicSourceWindow()
    {
        SelectNode(0);
        page->setCurrentWidget(page->TabSheet12);
        kvr::controls::chooseRow(page->ListView21, 6);
        // "Select ..." opens the logic-source window for row 6. The two values checked here are
        // checked again after the drag below.
        page->Button57->click();
        QVERIFY(ResWindow->isVisible());
        QCOMPARE(ResWindow->TargetKind(), 13);
        QCOMPARE(ResWindow->GroupFilter(), 8);

        // The first source the tree offers of each device.
        const auto firstSource = [](int Device) -> const kvr::editors::SourceNode* {
            for (const kvr::editors::SourceNode& node : ResWindow->Tree().Nodes())
                if (node.Device == Device && node.ID > 0)
                    return &node;
            return nullptr;
        };
        const kvr::editors::SourceNode* south = firstSource(1);
        QVERIFY(south);
        // The ID is narrowed to the 16-bit type GetGLSource returns, so the comparisons below
        // match.
        const auto southID = static_cast<std::uint16_t>(south->ID);
        const QString southText = QString::fromStdString(south->Text);
        ResWindow->SelectLogicSourceAt(southID, 1);
        QVERIFY(ResWindow->Button2->isEnabled());
        // Assign stores the node on device 1 for row 6. The panel shows the node's text cut to 8
        // characters, the same limit as names.
        ResWindow->Button2->click();
        QCOMPARE(kvr::model::GetGLSource(*Project().Device(1), 6), southID);
        QCOMPARE(page->ListView21->topLevelItem(6)->text(2), QString("South"));
        QCOMPARE(page->Panel37->text(), southText.left(8));

        // A drag of the window's tree lands on the row under the drop; an audio drag does not.
        ResWindow->SetTargetKind(0);
        const kvr::editors::SourceNode* north = firstSource(0);
        QVERIFY(north);
        const auto northID = static_cast<std::uint16_t>(north->ID);
        ResWindow->SelectLogicSourceAt(northID, 0);
        QWidget* viewport = page->ListView21->viewport();
        // Scrolling first puts row 7 inside the viewport, so the centre of its rectangle is a
        // point on that row.
        page->ListView21->scrollToItem(page->ListView21->topLevelItem(7));
        const QPoint row7 = page->ListView21->visualItemRect(page->ListView21->topLevelItem(7)).center();
        const auto drop = [&](kvr::editors::SourceDragKind Kind) {
            // MakeSourceDrag hands back a raw pointer, which the unique_ptr owns until the events
            // are sent.
            std::unique_ptr<QMimeData> data(kvr::editors::MakeSourceDrag(Kind));
            QDragEnterEvent enter(row7, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &enter);
            QDropEvent event(QPointF(row7), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &event);
            return enter.isAccepted();
        };
        QVERIFY(!drop(kvr::editors::SourceDragKind::Audio));
        QCOMPARE(kvr::model::GetGLSource(*Project().Device(0), 7), std::uint16_t(0));
        // The logic drop makes the window's selected North node the sender of row 7 on device 0.
        QVERIFY(drop(kvr::editors::SourceDragKind::Logic));
        QCOMPARE(ResWindow->TargetKind(), 13);
        QCOMPARE(kvr::model::GetGLSource(*Project().Device(0), 7), northID);
        QCOMPARE(page->ListView21->topLevelItem(7)->text(2), QString("North"));
        ResWindow->hide();
    }

    void monitorShowsStatesAndSetsThem()
    {
        form->Action("GlobalLogicStates1")->trigger();
        QVERIFY(GLProtoForm->isVisible());
        // Lamps run from 0 to 199. Lamp 4's tooltip carries the name typed into logic row 4, cut
        // to 8 characters.
        QVERIFY(GLProtoForm->Lamp(199));
        QCOMPARE(GLProtoForm->Lamp(4)->toolTip(), QString("On air l (GL: 5)"));

        Kvrdata_ns::TUDPMsg m;
        // The sender address 0x0A000002 appears in the memo as 10.0.0.2.
        m.Address = 0x0A000002;
        kvr::writeLE32(m.Payload, 0, 0x20081996);
        // The open project's ID goes at offset 4. After NewProject the same message produces
        // nothing, because its ID no longer matches.
        kvr::writeLE32(m.Payload, 4, static_cast<std::uint32_t>(Project().GetProjectID()));
        m.Payload[8] = 3;
        kvr::writeLE32(m.Payload, 10, 0x11500000);
        // The big-endian 16-bit value at offset 14 picks lamp 4 ("GL 5"), and byte 16 is the
        // state, 1.
        kvr::writeBE16(m.Payload, 14, 4);
        m.Payload[16] = 1;
        form->DCCBroadcastReceived(m);
        QCOMPARE(int(GLProtoForm->Lamp(4)->Color()), int(GLLampColor::Red));
        QVERIFY(GLProtoForm->Memo1->toPlainText().endsWith("On air l (GL: 5) = 1 (by IP 10.0.0.2)"));
        m.Address = 0x0A000003;
        form->DCCBroadcastReceived(m);
        QVERIFY(GLProtoForm->Lamp(4)->YellowBorder());

        // A left click sets lamp 9 to 1, which shows red and logs "GL 10". The right click on lamp
        // 12 turns it black and adds no memo line, which is why the memo still ends with the GL 10
        // line.
        QTest::mouseClick(GLProtoForm->Lamp(9), Qt::LeftButton);
        QCOMPARE(int(GLProtoForm->Lamp(9)->Color()), int(GLLampColor::Red));
        QTest::mouseClick(GLProtoForm->Lamp(12), Qt::RightButton);
        QCOMPARE(int(GLProtoForm->Lamp(12)->Color()), int(GLLampColor::Black));
        QVERIFY(GLProtoForm->Memo1->toPlainText().endsWith("Set Gobal Logic GL 10 (GL: 10) to 1"));
        Picture(GLProtoForm, "global_logic_monitor");

        // Reset empties the memo but leaves the lamp colours as they were.
        GLProtoForm->Reset->click();
        QVERIFY(GLProtoForm->Memo1->toPlainText().isEmpty());
        QCOMPARE(int(GLProtoForm->Lamp(12)->Color()), int(GLLampColor::Black));

        // A new project while the monitor is open: the old one's states no longer count.
        prompts->answer(kvr::platform::Answer::No); // the changed project is not saved
        // The monitor stays open across the new project. A click on lamp 20 then only has to run
        // without failing.
        QVERIFY(form->FileCommands().NewProject());
        QVERIFY(GLProtoForm->isVisible());
        form->DCCBroadcastReceived(m);
        QVERIFY(GLProtoForm->Memo1->toPlainText().isEmpty());
        QTest::mouseClick(GLProtoForm->Lamp(20), Qt::LeftButton);

        // Escape closes the monitor and its lamps go away, so Lamp(0) is null.
        QTest::keyClick(GLProtoForm, Qt::Key_Escape);
        QVERIFY(!GLProtoForm->isVisible());
        QVERIFY(!GLProtoForm->Lamp(0));
        form->DCCBroadcastReceived(m); // closed: nothing happens
    }
};

KVR_QTEST_MAIN(ProjectPanelTest)
#include "projectpanel_qtest.moc"
