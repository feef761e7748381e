// The Mixing Functions tab, the insert frame and the SOF frame over a real device: what only
// the widgets decide (the refused raise of a bus count, the clean-feed controls of a row, the
// routing edit's own text, the "Add" state).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "controls/shownrow.h"
#include "controls/kvrpoti3.h"
#include "controls/updown.h"
#include "editors/audio/audiotabpage.h"
#include "editors/audio/globalpoolframe.h"
#include "editors/audio/insertframe.h"
#include "editors/audio/mixingpage.h"
#include "editors/audio/sofframe.h"
#include "editors/sources/sourcedrag.h"
#include "fakehost.h"
#include "model/dspfitdevice.h"
#include "model/inserts.h"
#include "model/project.h"
#include "model/smallrecordaccess.h"
#include "model/summingbuses.h"
#include "recordinghost.h"
#include "sourcebuilder.h"
#include "support/qtestmain.h"
#include "support/windowdrag.h"

using namespace kvr::editors;
using namespace kvr::model;
using namespace kvr::model::test;
using kvr::testsupport::WindowDrag;

// init gives the device two program buses, one clean feed with source list 3, a "Mic" fader record
// and a one-line global pool from device 77; owner is a shown parent that the frames are built
// into.
class MixingFramesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RecordingHost> modelHost;
    std::unique_ptr<TProject> project;
    kvr::editors::test::FakeHost host;
    // Deleted first in cleanup; widgets created with new under it, such as the mixing page, go
    // with it.
    std::unique_ptr<QWidget> owner;
    // Points into project; set again by every init.
    TDevice* dev = nullptr;

    // Reads clean feed 0 afresh from the device on each call, so it shows what the widgets stored.
    TBusRecord cleanFeed()
    {
        TBusRecord r;
        GetCleanFeed(*dev, 0, r);
        return r;
    }

private slots:
    void init()
    {
        modelHost = std::make_unique<RecordingHost>();
        project = std::make_unique<TProject>();
        project->AddDevice();
        dev = project->Device(0);
        host.project = project.get();
        // These counts set the mixing list's rows: two bus rows, then one clean-feed row.
        SetHeaderBytes(*dev, {{dh::ProgramBusCount, 2}, {dh::AuxBusCount, 0}, {dh::CleanFeedCount, 1}, {dh::FaderCount, 2}});
        dev->SetData(stBus, Concat({BusRec("Main", true), BusRec("Sub", true)}));
        Bytes cf = BusRec("CFa", true);
        cf[19] = 5;
        cf[20] = 3; // list 2, which a pool-fed selector takes
        dev->SetData(stCleanFeed, cf);
        Bytes mic = FaderRec(5, "Mic");
        mic[18] = 0x10;
        dev->SetData(stFCH, mic);
        SetRotSelSourceList(*dev, 0, 2);
        TGlobalPoolRecord pool;
        pool.SourceDevice = 77;
        pool.Count = 1;
        pool.Lines[0].Flags = 0x02;
        pool.Lines[0].Reserve = 0x10;
        SetGlobalPoolLines(*dev, pool);
        owner = std::make_unique<QWidget>();
        // Shown so that isVisibleTo and window activation reflect real visibility.
        owner->show();
    }
    void cleanup()
    {
        owner.reset();
        project.reset();
        modelHost.reset();
    }

    void busCountsAndCleanFeedRows()
    {
        auto* page = new TMixingFunctionsPage(host, owner.get());
        page->show();
        // TabShow fills the list: the two buses and the clean feed give three rows, and Edit24
        // holds the program bus count.
        page->TabShow();
        QVERIFY(page->ListView13->isVisibleTo(owner.get()));
        QCOMPARE(page->ListView13->topLevelItemCount(), 3);
        QCOMPARE(page->Edit24->value(), 2);
        QCOMPARE(page->Panel30->text(), QString("Off"));

        // The clean feed's list is not offered: no item, and byte 20 stays.
        kvr::controls::showRow(page->ListView13, 2);
        // showRow only selects row 2, the clean feed; the selection handler is called directly to
        // fill the controls.
        page->ListView13SelectItem();
        QVERIFY(page->ComboBox12->isVisibleTo(owner.get()));
        QVERIFY(page->CFOutDisabled->isVisibleTo(owner.get()));
        // List 3 has no item in the combo, so it shows no selection and the stored list is left
        // untouched.
        QCOMPARE(page->ComboBox12->currentIndex(), -1);
        QCOMPARE(cleanFeed().SourceList, 3);
        QCOMPARE(page->ListView13->topLevelItem(2)->text(4), QString());
        // The delete action is attached to the list only while a clean-feed row is selected.
        QVERIFY(page->ListView13->actions().contains(page->MMDelete1));

        // A bus row hides them; its "CFOut Gain Disabled" stores nothing.
        kvr::controls::showRow(page->ListView13, 0);
        page->ListView13SelectItem();
        QVERIFY(!page->CFOutDisabled->isVisibleTo(owner.get()));
        QVERIFY(!page->ListView13->actions().contains(page->MMDelete1));
        // Snapshot of the whole bus block, compared after the click to prove nothing was written.
        const auto buses = dev->GetData(stBus);
        page->CFOutDisabled->click();
        QCOMPARE(dev->GetData(stBus), buses);

        // Limiter: the threshold knob at 0 shows -30 dBint and stores 0.
        // Ticking "Limiter" shows the stored threshold rather than storing the knob's.
        page->Poti6->SetPosition(40);
        TBusRecord stored;
        GetBus(*dev, 0, stored);
        QCOMPARE(int(stored.LimiterThreshold), 40);
        stored.LimiterThreshold = 12;
        SetBus(*dev, 0, stored);
        // Ticking Limiter shows the group with the stored 12, read as -18 dBint, and writes no
        // threshold; a stored 0 reads as -30 dBint.
        page->CheckBox18->click();
        QVERIFY(page->GroupBox23->isVisibleTo(owner.get()));
        QCOMPARE(page->Panel5->text(), QString("-18 dBint"));
        GetBus(*dev, 0, stored);
        QCOMPARE(int(stored.LimiterThreshold), 12);
        page->Poti6->SetPosition(0);
        QCOMPARE(page->Panel5->text(), QString("-30 dBint"));
        TBusRecord bus;
        GetBus(*dev, 0, bus);
        QCOMPARE(int(bus.LimiterThreshold), 0);
        QCOMPARE(bus.Flags & 0x40, 0x40);

        // Raising is refused while the summing-bus limit is exceeded; lowering is not.
        SetLimitExceeded(*dev, 0x01);
        page->Edit24->stepBy(1);
        QCOMPARE(page->Edit24->value(), 2);
        QCOMPARE(int(dev->Header()[dh::ProgramBusCount]), 2);
        page->Edit24->stepBy(-1);
        QCOMPARE(int(dev->Header()[dh::ProgramBusCount]), 1);
        QCOMPARE(page->ListView13->topLevelItemCount(), 2);

        // Deleting the clean feed.
        kvr::controls::showRow(page->ListView13, 1);
        page->ListView13SelectItem();
        page->MMDelete1->trigger();
        QCOMPARE(page->ListView13->topLevelItemCount(), 1);
        // Deleting it clears the header's clean-feed count and leaves only the bus row.
        QCOMPARE(int(dev->Header()[dh::CleanFeedCount]), 0);
    }

    void insertFrameRoutingAndClear()
    {
        TInsertFrame frame(host, owner.get(), 0);
        // Two fader rows follow the header's fader count; Button2 stays disabled, and choosing an
        // insert row enables its Clear button.
        QCOMPARE(frame.FaderList->topLevelItemCount(), 2);
        QCOMPARE(frame.SIList->topLevelItemCount(), 4);
        QVERIFY(!frame.Button2->isEnabled());
        kvr::controls::chooseRow(frame.SIList, 1);
        QVERIFY(frame.SIClear->isEnabled());
        // Typed into the focused routing edit: the number less one is stored, beyond the top
        // the data model keeps 767, and the edit and the row show the stored routing + 1.
        struct Typed {
            const char* text;
            int stored;
            const char* shown;
        };
        // Focus only moves inside an active window, so the owner is activated before setFocus and
        // the focus widget is read back.
        owner->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(owner.get()));
        frame.SISelector->setFocus();
        // Keys go to whichever widget really took focus, possibly a child of SISelector, and its
        // text is read through the generic "text" property.
        QWidget* routing = QApplication::focusWidget();
        QVERIFY(routing != nullptr);
        TSwitchableInsert point;
        // "0" is taken as the top, not as the bottom: it stores 767 like "769" and "5000"; "1"
        // ends the run at routing 0.
        for (const Typed t : {Typed{"12", 11, "12"}, Typed{"0", 767, "768"}, Typed{"769", 767, "768"},
                              Typed{"5000", 767, "768"}, Typed{"1", 0, "1"}}) {
            // Ctrl+A selects the old text so the typed digits replace it; the stored value is
            // checked only after the last keystroke.
            QTest::keyClick(routing, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(routing, t.text);
            QVERIFY(GetSwitchableInsert(*dev, 1, point));
            QCOMPARE(int(point.Routing), t.stored);
            QCOMPARE(routing->property("text").toString(), QString(t.shown));
            QCOMPARE(frame.SIList->topLevelItem(1)->text(1), QString(t.shown));
        }
        // A text that is no number changes nothing.
        QTest::keyClick(routing, Qt::Key_A, Qt::ControlModifier);
        // The routing left by the table's last row, 0, is kept.
        QTest::keyClicks(routing, "x");
        QVERIFY(GetSwitchableInsert(*dev, 1, point));
        QCOMPARE(int(point.Routing), 0);
        // Clearing insert 1 makes GetSwitchableInsert report it absent at the end.
        frame.SIClear->click();
        // Source drops only over the "Insert Return" column, and only from the audio-source tree.
        frame.resize(900, 600);
        // The resize is laid out before the drags, so the x positions fall in the intended header
        // columns.
        QCoreApplication::processEvents();
        struct Drop {
            int x;
            SourceDragKind kind;
            bool accepted;
        };
        // Only x 260 with an audio drag is accepted; x 20 and 150, and a logic drag at 260, are
        // refused.
        for (const Drop d : {Drop{20, SourceDragKind::Audio, false}, Drop{150, SourceDragKind::Audio, false},
                             Drop{260, SourceDragKind::Audio, true}, Drop{260, SourceDragKind::Logic, false}}) {
            WindowDrag drag(MakeSourceDrag(d.kind), Qt::CopyAction);
            QCOMPARE(drag.MoveTo(frame.SIList->viewport(), QPoint(d.x, 5)), d.accepted);
        }
        // After the drags the cleared insert still shows its default texts and reads as absent.
        QCOMPARE(frame.SIList->topLevelItem(1)->text(0), QString("Insert 2"));
        QCOMPARE(frame.SIList->topLevelItem(1)->text(1), QString("Routing 1"));
        QVERIFY(!GetSwitchableInsert(*dev, 1, point));
    }

    void sofFrameAddAndSources()
    {
        // Fitting runs before the frame is built; the loop at the end fills up to GetSOFLimit for
        // this device.
        RunDSPFitting(*dev, 0);
        TSOFFrame frame(host, owner.get(), 0);
        QCOMPARE(frame.SOFList->count(), 0);
        QVERIFY(frame.AddButton->isEnabled());
        // Each added SOF starts with one source row; RemoveSource is disabled here and enabled
        // once two rows are inserted and the last one shown.
        frame.AddButton->click();
        QCOMPARE(frame.SOFList->count(), 1);
        QCOMPARE(frame.SOFList->item(0)->text(), QString("SOF 1"));
        QCOMPARE(frame.SourceList->topLevelItemCount(), 1);
        QVERIFY(!frame.RemoveSource->isEnabled());
        QVERIFY(!frame.SelectCondition->isEnabled());
        frame.InsertSource->trigger();
        frame.InsertSource->trigger();
        QCOMPARE(frame.SourceList->topLevelItemCount(), 3);
        QCOMPARE(kvr::controls::shownRow(frame.SourceList), 2);
        QVERIFY(frame.RemoveSource->isEnabled());
        // SetLevelOff marks the shown row " Off" and then offers the way back, "Set Level 0dB".
        frame.SetLevelOff->trigger();
        QCOMPARE(frame.SourceList->topLevelItem(2)->text(2), QString(" Off"));
        QCOMPARE(frame.SetLevelOff->text(), QString("Set Level 0dB"));
        // Ends only when Add disables itself, which the comparison shows happens at GetSOFLimit.
        while (frame.AddButton->isEnabled())
            frame.AddButton->click();
        QCOMPARE(frame.SOFList->count(), GetSOFLimit(*dev));
    }

    void globalPoolFrameLines()
    {
        // The second device, renamed, gives the source-device box its second entry after "None".
        project->AddDevice();
        project->Device(1)->SetName("Remote");
        TGlobalPoolRecord none; // the init's pool goes
        SetGlobalPoolLines(*dev, none);
        TGlobalPoolFrame frame(host, owner.get(), 0);
        QCOMPARE(frame.SourceDevBox->count(), 2);
        QCOMPARE(frame.SourceDevBox->currentText(), QString("None"));
        QVERIFY(!frame.AddLine->isEnabled());
        QVERIFY(!frame.AddLineButton->isEnabled());
        // activated is emitted by hand because it fires only on a user's choice, not on
        // setCurrentIndex.
        emit frame.SourceDevBox->activated(1);
        QVERIFY(frame.AddLine->isEnabled());
        frame.AddLineButton->click();
        QCOMPARE(frame.Lines->topLevelItemCount(), 1);
        QCOMPARE(kvr::controls::shownRow(frame.Lines), 0);
        // The source device is locked while lines exist and released when the last one is removed.
        QVERIFY(!frame.SourceDevBox->isEnabled());
        QCOMPARE(frame.InputBox->currentText(), QString("None"));
        QCOMPARE(frame.ReserveLineBox->count(), 28);
        // Entry 24 of the 28 reserve entries shows in the line's column 4.
        emit frame.ReserveLineBox->activated(24);
        QCOMPARE(frame.Lines->topLevelItem(0)->text(4), QString("Monitor 3 + Rotary Selector 3"));
        frame.RemoveLineButton->click();
        QCOMPARE(frame.Lines->topLevelItemCount(), 0);
        QVERIFY(frame.SourceDevBox->isEnabled());
        QVERIFY(!frame.RemoveLineButton->isEnabled());
    }
};

KVR_QTEST_MAIN(MixingFramesTest)
#include "mixingframes_qtest.moc"
