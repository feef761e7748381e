// The device page on a fixture project: the fill writes nothing, and what a user types and clicks
// lands in the device.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>

#include "../../../typetext.h"
#include "../../projectpages/studioproject.h"
#include "../fakelogicwindow.h"
#include "app/devicepages/devicepanel.h"
#include "editors/sources/sourcedrag.h"
#include "model/device.h"
#include "model/potaccess.h"
#include "model/potnames.h"
#include "model/project.h"
#include "model/sourcenames.h"
#include "model/superoutputs.h"
#include "support/qtestmain.h"

using namespace kvr::app;

// A Qt test object: init and cleanup run around every private slot, so each test gets a fresh
// two-device project, a fresh fake logic-source window and a fresh panel.
class DevicePanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<kvr::model::TProject> project;
    // Stands in for the logic-source window. Its Calls log records what the panel asked of it, and
    // Node.Ref is what a logic drop delivers.
    std::unique_ptr<test::FakeLogicWindow> window;
    // Built with no parent and deleted in cleanup.
    DevicePanel* panel = nullptr;
    kvr::model::TDevice& Dev() { return *project->Device(0); }
    // Looks up a widget anywhere under the panel by object name, and gives nullptr if none has
    // that name.
    template <typename T> T* Child(const char* Name) { return panel->findChild<T*>(Name); }

private slots:
    // The host callbacks capture this, so they read project and window as they are at call time.
    // The current device is always 0. Only drags that IsSourceDrag recognises as Logic count as
    // logic-source drags, so the audio and plain-text drops below are refused.
    void init()
    {
        project = std::make_unique<kvr::model::TProject>();
        test::MakeStudio(*project, {"North", "South"});
        DevicePanelHost host;
        host.Project = [this] { return project.get(); };
        host.CurDevice = [] { return 0; };
        window = std::make_unique<test::FakeLogicWindow>(*project);
        host.LogicSources = [this] { return window.get(); };
        host.IsLogicSourceDrag = [](const QMimeData* Data) {
            return kvr::editors::IsSourceDrag(Data, kvr::editors::SourceDragKind::Logic);
        };
        panel = new DevicePanel(std::move(host), nullptr);
        // Gives the panel a size before it is shown, so its layouts have room to place controls.
        panel->resize(800, 600);
    }
    void cleanup() { delete panel; }

    // Drags Data onto Target and drops it there; true when the target accepted the drag.
    static bool DragAndDrop(QWidget* Target, const QMimeData* Data)
    {
        // The enter event goes first. The helper gives up when the enter is not accepted, as a
        // real drag would end there, and only then sends the drop at the same point.
        const QPointF at(5, 5);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(at, Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Target, &drop);
        return drop.isAccepted();
    }

    // FillDevicePage must only show the header: the bytes stay identical and the changed flag
    // stays clear. 0x31 shows 3 in UpDown1 (5 V) and limits UpDown7 (24 V) to 4 - 3 = 1. Units081
    // = 2 shows in UpDown8. SetupOptions 0x20 leaves the routing-selector box unchecked, because
    // that bit is inverted.
    void fillWritesNothing()
    {
        auto header = Dev().GetHeader();
        header[kvr::model::dh::PowerSupplies] = 0x31;
        header[kvr::model::dh::Units081] = 2;
        header[kvr::model::dh::SetupOptions] = 0x20;
        Dev().SetHeader(header, false);
        Dev().SetChangedFlag(false);
        panel->FillDevicePage();
        QCOMPARE(Dev().GetHeader(), header);
        QVERIFY(!Dev().IsChanged());
        QCOMPARE(Child<QLineEdit>("Edit3")->text(), QString("North"));
        QCOMPARE(Child<QSpinBox>("UpDown1")->value(), 3);
        QCOMPARE(Child<QSpinBox>("UpDown7")->maximum(), 1);
        QCOMPARE(Child<QSpinBox>("UpDown8")->value(), 2);
        QVERIFY(!Child<QCheckBox>("SaveSetupRoutingSelBox")->isChecked());
        QVERIFY(Child<QCheckBox>("CrossFadeBox") != nullptr);
    }

    // Every control writes through at once. The 5 V spin box set to 2 becomes the byte's high
    // nibble, and a click on the talkback matrix box sets bit 0x80 even on a tab that is not
    // shown.
    void controlsWriteTheirFields()
    {
        panel->FillDevicePage();
        Child<QSpinBox>("UpDown1")->setValue(2);
        QCOMPARE(Dev().GetHeader()[kvr::model::dh::PowerSupplies] >> 4, 2);
        Child<QCheckBox>("TBMatrixBox")->click(); // on a hidden tab: the click itself
        QCOMPARE(Dev().GetHeader()[kvr::model::dh::TalkOptions] & 0x80, 0x80);
        // The panel must be shown for the focus and key clicks below to reach the edit. Tab 1
        // holds the network edits.
        panel->show();
        panel->PageControl3->setCurrentIndex(1);
        auto* ip = Child<QLineEdit>("MaskEdit1");
        // A fresh device takes its address by DHCP: the address edits are off until it is cleared.
        QVERIFY(!ip->isEnabled());
        Child<QCheckBox>("DHCPBox")->click();
        QVERIFY(ip->isEnabled());
        ip->setFocus();
        ip->clear();
        ip->home(false);
        QTest::keyClicks(ip, "010020030040");
        QCOMPARE(ip->text(), QString("010.020.030.040"));
        kvr::model::TNetworkSettings settings;
        kvr::model::GetNetworkSettings(Dev(), settings);
        QCOMPARE(settings.IP, 0x0A141E28u);
    }

    // Every field that goes into the device stores Windows-1252, as every other name does, and
    // takes no character that Windows-1252 cannot hold.
    void typedNamesAreStoredInWindows1252()
    {
        // Tab 2 holds Panel38. The first direct QLineEdit under it is group 1's label edit.
        panel->show();
        panel->FillDevicePage();
        panel->PageControl3->setCurrentIndex(2);
        auto* groupLabel = Child<QWidget>("Panel38")->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)[0];
        const auto sender = [this] {
            kvr::model::TNetworkSettings settings;
            kvr::model::GetNetworkSettings(Dev(), settings);
            // Sender is a fixed array, so strnlen stops at its end if no terminator follows.
            return std::string(settings.Sender.data(), strnlen(settings.Sender.data(), settings.Sender.size()));
        };
        const auto groupLabelStored = [this] {
            kvr::model::TUserGroups groups;
            kvr::model::GetUserGroups(Dev(), groups);
            const auto& label = groups.Groups[0].Label;
            return std::string(label.data(), strnlen(label.data(), label.size()));
        };
        struct Field {
            QLineEdit* edit;
            std::function<std::string()> stored;
        };
        // Each field pairs an edit with a reader of what the device stored. The chip card ID is
        // read through a new DevicePage, so it comes from the device and not from the edit.
        const Field fields[] = {
            {Child<QLineEdit>("Edit3"), [this] { return Dev().GetName(); }},
            {Child<QLineEdit>("Edit29"), sender},
            {Child<QLineEdit>("ChipCardIDText"), [this] { return kvr::app::DevicePage(*project, 0).ChipCardID(); }},
            {groupLabel, groupLabelStored},
        };
        for (const Field& field : fields) {
            field.edit->clear();
            // Omega has no Windows-1252 byte, so the edit refuses it. The rest is stored as
            // Windows-1252 bytes: ü is 0xFC, ß is 0xDF and € is 0x80.
            kvr::test::TypeText(field.edit, QString::fromUtf8("St\u00FC\u00DF\u20AC\u03A9"));
            QCOMPARE(field.edit->text(), QString::fromUtf8("St\u00FC\u00DF\u20AC")); // no omega
            QCOMPARE(field.stored(), std::string("St\xFC\xDF\x80"));
        }
        // Refilling decodes the stored bytes back to the same text, the euro sign included.
        panel->FillDevicePage();
        QCOMPARE(Child<QLineEdit>("Edit3")->text(), QString::fromUtf8("St\u00FC\u00DF\u20AC"));
        QCOMPARE(Child<QLineEdit>("ChipCardIDText")->text(), QString::fromUtf8("St\u00FC\u00DF\u20AC"));
    }

    void authorisationRowsOnceAndPINWithBlanks()
    {
        // A font larger than the toolkit's default here, as a desktop's or a scaled screen's.
        QFont larger = panel->font();
        // Scaling the font by 1.5 tests the rows' layout against text wider than the default.
        larger.setPointSizeF(larger.pointSizeF() * 1.5);
        panel->setFont(larger);
        panel->show();
        panel->FillDevicePage();
        auto* tabs = panel->PageControl3;
        // Repeated visits to tab 2 must not add rows again: the count below stays at 64 direct
        // children.
        for (int round = 0; round < 3; ++round) {
            tabs->setCurrentIndex(2);
            tabs->setCurrentIndex(0);
        }
        tabs->setCurrentIndex(2);
        auto* rows = Child<QWidget>("Panel38");
        QCOMPARE(rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), qsizetype(64));
        // Every text of the rows shows whole: no control covers another ("Autolock after" stood
        // under its lock time, placed at a fixed x), and every label is as wide as its text.
        if (QLayout* grid = rows->layout())
            grid->activate();
        const auto controls = rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* control : controls) {
            if (const auto* label = qobject_cast<QLabel*>(control))
                QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()), qPrintable(label->text()));
            // Every pair of the 64 children is checked, so any overlap fails and names both
            // classes.
            for (QWidget* other : controls)
                QVERIFY2(other == control || !other->geometry().intersects(control->geometry()),
                         qPrintable(control->metaObject()->className() + QString(" under ") + other->metaObject()->className()));
        }
        QVERIFY(Dev().GetData(kvr::model::stUserGroups).empty()); // building wrote nothing
        auto edits = rows->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
        // Each group's row has its label edit first and then its PIN edit, so index 1 is group 1's
        // PIN.
        QLineEdit* pin = edits[1]; // group 1: label edit, then PIN edit
        pin->setFocus();
        pin->home(false);
        // Each PIN digit is one nibble in its own place, and blanks count as 0. "12" typed at the
        // start gives 1, 2, 0, 0, which is 0x1200. This first edit creates the user-group data,
        // empty until now, at 166 bytes.
        QTest::keyClicks(pin, "12");
        kvr::model::TUserGroups groups;
        kvr::model::GetUserGroups(Dev(), groups);
        QCOMPARE(groups.Groups[0].PIN, std::uint16_t(0x1200));
        QCOMPARE(Dev().GetData(kvr::model::stUserGroups).size(), std::size_t(166));

        // A blank left, typed or made by deleting a digit counts as 0 in its own place.
        tabs->setCurrentIndex(0);
        // Leaving and returning to the tab rebuilds the rows, so the stored zeros now show as
        // digits.
        tabs->setCurrentIndex(2);
        pin = rows->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)[1];
        QCOMPARE(pin->displayText(), QString("1200"));
        pin->setFocus();
        pin->home(false);
        // The typed blank keeps its place and counts as 0, so "9_34" gives 0x9034.
        QTest::keyClicks(pin, "9_34");
        QCOMPARE(pin->displayText(), QString("9_34"));
        kvr::model::GetUserGroups(Dev(), groups);
        QCOMPARE(groups.Groups[0].PIN, std::uint16_t(0x9034));
        // Backspace at the end blanks the 4, and Delete at the start blanks the 9. The other
        // digits do not shift, so "__3_" gives 0x0030.
        pin->end(false);
        QTest::keyClick(pin, Qt::Key_Backspace);
        pin->home(false);
        QTest::keyClick(pin, Qt::Key_Delete);
        QCOMPARE(pin->displayText(), QString("__3_"));
        kvr::model::GetUserGroups(Dev(), groups);
        QCOMPARE(groups.Groups[0].PIN, std::uint16_t(0x0030));
        QTest::keyClicks(pin, "x");
        QCOMPARE(pin->displayText(), QString("__3_")); // digits only
    }

    // Button66 asks the window to filter, build, preselect and show. The preselection is 0,
    // because no preparation logic is set. Only a logic-source drag is taken by a drop: the label
    // then shows the source's name, and the source's low byte lands at PreparationLogic + 1.
    void logicSourcesPickedInTheLogicSourceWindow()
    {
        panel->show();
        panel->FillDevicePage();
        auto* prep = Child<QLabel>("PrepModeText");
        QCOMPARE(prep->text(), QString("None"));
        Child<QPushButton>("Button66")->click();
        QCOMPARE(window->Calls, (std::vector<std::string>{"filter 0", "build", "select 0", "show", "kind 22"}));

        window->Calls.clear();
        // The node the fake window reports as picked. The drop is expected to store source 1281
        // from it.
        window->Node.Ref = 0x8000 | 1281;
        QMimeData foreign;
        foreign.setText("1281");
        // A plain text drop is refused, and the window is not asked for anything.
        QVERIFY(!DragAndDrop(prep, &foreign));
        QVERIFY(window->Calls.empty());
        const std::unique_ptr<QMimeData> fromTree(kvr::editors::MakeSourceDrag(kvr::editors::SourceDragKind::Logic));
        QVERIFY(!DragAndDrop(prep, std::unique_ptr<QMimeData>(kvr::editors::MakeSourceDrag(kvr::editors::SourceDragKind::Audio)).get()));
        QVERIFY(DragAndDrop(prep, fromTree.get()));
        const QString name = QString::fromStdString(kvr::model::GetLogicSourceName(*project, 1281, 0));
        QCOMPARE(prep->text(), name);
        QCOMPARE(Dev().GetHeader()[kvr::model::dh::PreparationLogic + 1], std::uint8_t(1281 & 0xFF));

        // The PIN sources: a drop on "Source 2", then "Select ..." preselects what the last build showed.
        panel->PageControl3->setCurrentIndex(2);
        // Panel34 is "Source 2". The drop fills only that label, and Panel25 keeps "None".
        QVERIFY(DragAndDrop(Child<QLabel>("Panel34"), fromTree.get()));
        QCOMPARE(Child<QLabel>("Panel34")->text(), name);
        QCOMPARE(Child<QLabel>("Panel25")->text(), QString("None"));
        window->Calls.clear();
        // "Select ..." preselects from the last build, which ran before the drop, so it still
        // selects 0.
        Child<QPushButton>("PINLogic2")->click();
        QCOMPARE(window->Calls[2], std::string("select 0"));
        panel->PageControl3->setCurrentIndex(0);
        // Switching tabs rebuilds the rows, after which the same button preselects 1281.
        panel->PageControl3->setCurrentIndex(2);
        window->Calls.clear();
        Child<QPushButton>("PINLogic2")->click();
        QCOMPARE(window->Calls[2], std::string("select 1281"));
        QCOMPARE(window->Calls.back(), std::string("kind 18"));
    }

    void dummyNotice()
    {
        QWidget host;
        // Building twice on the same host still leaves one label, so a second build adds no
        // duplicate notice.
        BuildDummyDevPanel(&host);
        BuildDummyDevPanel(&host);
        QCOMPARE(host.findChildren<QLabel*>().size(), qsizetype(1));
        QVERIFY(host.findChild<QLabel*>()->text().startsWith("This device was created by the CorDex 4.5."));
    }
};

KVR_QTEST_MAIN(DevicePanelTest)
#include "devicepanel_qtest.moc"
