// The Audio System pages follow the project tree, and the source windows follow the pages.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTabBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <cstring>

#include <QSpinBox>

#include "app/appforms.h"
#include "app/mainform.h"
#include "app/qtmodelhost.h"
#include "controls/shownrow.h"
#include "editors/sources/audioreswin.h"
#include "editors/audio/channelassignmentpage.h"
#include "editors/audio/faderchannelframe.h"
#include "editors/audio/fixedprocessingpage.h"
#include "editors/audio/insertframe.h"
#include "editors/audio/outfktpagewidget.h"
#include "editors/audio/outputroutingwidget.h"
#include "editors/audio/sofframe.h"
#include "editors/sources/rowdrag.h"
#include "editors/sources/sourcedrag.h"
#include "model/dspfitdevice.h"
#include "model/faderaccess.h"
#include "model/inserts.h"
#include "model/logicaccess.h"
#include "editors/sources/reswindow.h"
#include "model/cardrecords.h"
#include "model/channelname.h"
#include "model/device.h"
#include "model/modelhost.h"
#include "model/project.h"
#include "model/summingbuses.h"
#include "platform/currentprompter.h"
#include "platform/settingsstore.h"
#include "support/qtestmain.h"
#include "support/retype.h"
#include "support/windowdrag.h"
#include "support/windowpopup.h"

using namespace kvr::app;
using namespace kvr::editors;
using kvr::testsupport::ChooseFromPopup;
using kvr::testsupport::Retype;
using kvr::testsupport::WindowDrag;

class AudioPagesTest : public QObject {
    Q_OBJECT

    QtModelHost host;
    TCX4AppForm* form = nullptr;

    // Selects the node as a user does and runs the page switch the change delay would run.
    void Select(int device, const char* text)
    {
        const auto& nodes = form->TreeNodes();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].Device == device && nodes[i].Text == text) {
                form->ProjectTree->setCurrentItem(form->TreeItem(static_cast<int>(i)));
                form->TreeChangeDelay->stop();
                form->ProjectTreeChange();
                return;
            }
        }
        QFAIL(text);
    }
    // The frame carries no meta-object of its own: found by name.
    TFaderChannelFrame* Frame() const
    {
        return dynamic_cast<TFaderChannelFrame*>(form->findChild<QWidget*>("FaderChannelFrame"));
    }
    QString Shown() const { return form->VisiblePage() ? form->VisiblePage()->objectName() : QString(); }
    // Where a list leaves the page's view or shows a heading cut or out of its own view: empty
    // when it shows every heading whole.
    QString HeadingsWholeInView(const QTreeWidget& List) const
    {
        const auto* view = form->findChild<QScrollArea*>("PageScroll");
        const QRect shown(List.mapTo(view->viewport(), QPoint(0, 0)), List.size());
        if (shown.left() < 0 || shown.right() >= view->viewport()->width())
            return List.objectName() + QString(" reaches out of the page's view (%1 to %2 of %3)")
                                           .arg(shown.left())
                                           .arg(shown.right())
                                           .arg(view->viewport()->width());
        const QHeaderView* header = List.header();
        for (int column = 0; column < header->count(); ++column) {
            const int at = header->sectionViewportPosition(column);
            if (header->sectionSize(column) < header->sectionSizeHint(column) || at < 0 ||
                at + header->sectionSize(column) > header->viewport()->width())
                return QString("%1 \"%2\": %3 px at %4 in %5 (tree %6 wide)")
                    .arg(List.objectName(), List.headerItem()->text(column))
                    .arg(header->sectionSize(column))
                    .arg(at)
                    .arg(header->viewport()->width())
                    .arg(form->LeftPanel->width());
        }
        return {};
    }

private slots:
    void init()
    {
        kvr::platform::setSettingsStore(std::make_unique<kvr::platform::MemorySettingsStore>());
        kvr::platform::setPrompter(std::make_unique<kvr::platform::ScriptedPrompter>());
        kvr::model::SetModelHost(&host);
        form = CreateApplicationForms();
        form->show();
        form->Action("New2")->trigger();
        form->Button50->click();
        form->Button50->click();
    }
    void cleanup()
    {
        DestroyApplicationForms();
        kvr::model::SetModelHost(nullptr);
        kvr::platform::setPrompter(nullptr);
    }

    void pagesFollowTheTree()
    {
        Select(0, "Output Functions");
        QCOMPARE(Shown(), QString("OutFktPanel"));
        QCOMPARE(AudioResWin->GroupFilter(), 0x27);
        QVERIFY(!AudioResWin->Panel2->isHidden());
        QCOMPARE(AudioResWin->Tree().FDeviceIndex, 0);

        ResWindow->SetTargetKind(3);
        Select(1, "Fader Channels");
        QCOMPARE(Shown(), QString("FaderChannelPanel"));
        QCOMPARE(AudioResWin->GroupFilter(), 0xC1);
        QVERIFY(AudioResWin->Panel2->isHidden());
        QCOMPARE(AudioResWin->Tree().FDeviceIndex, 1);
        QCOMPARE(ResWindow->GroupFilter(), 1);
        QCOMPARE(ResWindow->TargetKind(), 0);
        QCOMPARE(ResWindow->Tree().FBuiltDevice, 1);

        Select(1, "Audio System");
        QCOMPARE(Shown(), QString("AudioPanel"));
        QCOMPARE(form->PageControl2->count(), 10);
        QCOMPARE(form->PageControl2->tabText(9), QString("Global Pool"));
        QCOMPARE(ResWindow->GroupFilter(), 0);

        Select(0, "Fixed Processing");
        QCOMPARE(Shown(), QString("FixFunctionPanel"));
        QCOMPARE(AudioResWin->GroupFilter(), 1);
        QCOMPARE(AudioResWin->Tree().FDeviceIndex, 0);

        Select(1, "Channel Assignment");
        QCOMPARE(Shown(), QString("AssiPanel"));
        QCOMPARE(AudioResWin->GroupFilter(), 0);
        QCOMPARE(form->AssignmentPage->ListView6->topLevelItemCount(), int(form->FProject->DeviceHeader(1)[67]));

        // Leaving the audio system hides its pages.
        Select(0, "Logic System");
        QCOMPARE(Shown(), QString("LogicPanel"));
    }

    // In the main window at the size it opens with on a screen without room for more, the edit
    // group of a processing shows the label whole and the function lists without a horizontal
    // scroll bar.
    void fixedProcessingFitsTheDefaultWindow()
    {
        form->resize(952, 676);
        QTRY_COMPARE(form->size(), QSize(952, 676));
        Select(0, "Fixed Processing");
        TFixedProcessingPage* page = form->FixedProcessingPage;
        page->Button40->click();
        QVERIFY(page->GroupBox32->isVisible());
        page->Edit20->setText("WWWWWWWWWW"); // as wide as the ten characters a label may have
        QApplication::processEvents();
        QVERIFY(form->grab().save("fixedprocessing.png"));
        const QMargins text = page->Edit20->textMargins();
        const QStyle* style = page->Edit20->style();
        const int frame = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, page->Edit20);
        QVERIFY2(page->Edit20->width() >= page->Edit20->fontMetrics().horizontalAdvance(page->Edit20->text()) + frame + text.left() + text.right(),
                 qPrintable(QString::number(page->Edit20->width())));
        for (QTreeWidget* list : {page->ListView16, page->ListView17, page->ListView10}) {
            QVERIFY2(!list->horizontalScrollBar()->isVisible(), qPrintable(list->objectName()));
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = list->topLevelItem(i);
                QVERIFY2(list->columnWidth(0) >= list->fontMetrics().horizontalAdvance(item->text(0)), qPrintable(item->text(0)));
            }
        }
        for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{page->Button37, page->CheckBox20, page->Button40, page->Button41})
            QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(button->text()), qPrintable(button->text()));
        const QRect visible = page->rect();
        for (QWidget* w : std::initializer_list<QWidget*>{page->Edit20, page->Panel16, page->Button37, page->CheckBox20, page->ListView17})
            QVERIFY2(visible.contains(QRect(w->mapTo(page, QPoint()), w->size())), qPrintable(w->objectName()));
    }

    void routingAssignedInTheWindowSurvivesLeavingThePage()
    {
        kvr::model::TDevice* dev = form->FProject->Model()->Device(0);
        kvr::model::TCardRecord card;
        card.CardType = kvr::model::kCardDigitalIO;
        kvr::model::TChannelEntry out;
        out.ID = static_cast<std::uint16_t>(kvr::model::MakeChannelID(0, 0, 0x80 | 0x2000));
        card.Channels = {out};
        dev->SetSetupData(0, kvr::model::EncodeCardRecord(card));

        Select(0, "Output Routing");
        QCOMPARE(Shown(), QString("OutputRoutePanel"));
        auto& page = form->OutputRoutingPage->Rules();
        QCOMPARE(int(page.Rows().size()), 2);
        page.Select(1);
        // "Routing1 R" of the window's routing group, assigned by its Assign button.
        AudioResWin->SelectAudioSource(0x6B01);
        AudioResWin->SetTargetKind(8);
        AudioResWin->Assign();
        QCOMPARE(int(page.Rows()[1].Ref), 0x6B01);
        page.SetMuteLogic(2, true);

        // The write-back the host runs on leaving keeps the device unchanged.
        dev->SetChangedFlag(false);
        form->WriteBackOutputRouting();
        QVERIFY(!dev->IsChanged());
        Select(0, "Output Functions");
        kvr::model::TChannelOption option;
        option.OutputID = page.Rows()[1].Channel;
        kvr::model::GetChannelOption(*dev, option);
        QCOMPARE(int(option.Source), 0x6B01);
        QCOMPARE(int(option.MuteLogics), 0x04);
    }

    // A right-click Clear acts on the row under the pointer, which the page then shows selected,
    // not on the row the last left click chose.
    void rightClickClearsTheRowUnderThePointer()
    {
        kvr::model::TDevice* dev = form->FProject->Model()->Device(0);
        for (int slot : {0, 1}) {
            kvr::model::TCardRecord card;
            card.CardType = kvr::model::kCardDigitalIO;
            kvr::model::TChannelEntry out;
            out.ID = static_cast<std::uint16_t>(kvr::model::MakeChannelID(slot, 0, 0x80 | 0x2000));
            card.Channels = {out};
            dev->SetSetupData(static_cast<std::uint8_t>(slot), kvr::model::EncodeCardRecord(card));
        }
        const auto channel = [](int slot) { return static_cast<std::uint16_t>(kvr::model::MakeChannelID(slot, 0, 0x80)); };
        for (int slot : {0, 1})
            kvr::model::SetChannelOption(*dev, {channel(slot), 0x6002, 0, 0});
        Select(0, "Output Routing");
        QTreeWidget* list = form->OutputRoutingPage->ListView12;
        QCOMPARE(list->topLevelItemCount(), 4);
        const auto rowAt = [list](int row) { return list->visualItemRect(list->topLevelItem(row)).center(); };
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowAt(2));
        QCOMPARE(form->OutputRoutingPage->Rules().Selected(), 2);

        QVERIFY(ChooseFromPopup(list->viewport(), rowAt(0), "Clear"));
        const auto source = [dev](std::uint16_t ch) {
            kvr::model::TChannelOption option;
            option.OutputID = ch;
            kvr::model::GetChannelOption(*dev, option);
            return int(option.Source);
        };
        QCOMPARE(source(channel(0)), 0);
        QCOMPARE(source(channel(1)), 0x6002);
        QCOMPARE(list->topLevelItem(0)->text(2), QString("None"));
        QCOMPARE(list->currentItem(), list->topLevelItem(0));
        QVERIFY(list->topLevelItem(0)->isSelected());
        QCOMPARE(form->OutputRoutingPage->Rules().Selected(), 0);
        // A right-click beside the rows leaves the selection as it is.
        ChooseFromPopup(list->viewport(), QPoint(5, list->viewport()->height() - 3), "Clear");
        QCOMPARE(form->OutputRoutingPage->Rules().Selected(), 0);
        QCOMPARE(source(channel(1)), 0x6002);
    }

    // A right-click on a list of elements shows the element under the pointer in the page's
    // editor, as a left click does, before its popup acts.
    void rightClickShowsTheRowUnderThePointer_data()
    {
        QTest::addColumn<QString>("node");
        QTest::newRow("output functions") << "Output Functions";
        QTest::newRow("fixed processing") << "Fixed Processing";
    }
    void rightClickShowsTheRowUnderThePointer()
    {
        QFETCH(QString, node);
        Select(0, node.toLatin1().constData());
        const bool functions = node == "Output Functions";
        QListWidget* list = functions ? form->OutputFunctionsPage->ListBox1 : form->FixedProcessingPage->ListBox2;
        QPushButton* add = functions ? form->OutputFunctionsPage->Button30 : form->FixedProcessingPage->Button40;
        QLineEdit* label = functions ? form->OutputFunctionsPage->Edit6 : form->FixedProcessingPage->Edit20;
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        for (const char* name : {"First", "Second"}) {
            add->click();
            Retype(label, name);
        }
        QCOMPARE(list->count(), 2);
        const auto rowAt = [list](int row) { return list->visualItemRect(list->item(row)).center(); };
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowAt(1));
        QCOMPARE(label->text(), QString("Second"));
        QVERIFY(kvr::testsupport::PopupCaptions(list->viewport(), rowAt(0)).contains("Remove"));
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(label->text(), QString("First"));
    }

    // A label retyped through an empty one keeps the insert's routing: the empty text is stored
    // only when editing ends, and the list then shows the point as stored.
    void insertRelabelledThroughAnEmptyLabelKeepsItsRouting()
    {
        kvr::model::TDevice* dev = form->FProject->Model()->Device(0);
        Select(0, "Audio System");
        for (int tab = 0; tab < form->PageControl2->count(); ++tab)
            if (form->PageControl2->tabText(tab) == "Inserts")
                form->PageControl2->setCurrentIndex(tab);
        auto* frame = dynamic_cast<TInsertFrame*>(form->findChild<QWidget*>("InsertFrame"));
        QVERIFY(frame);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTreeWidget* list = frame->SIList;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
        QVERIFY(frame->SILabel->isEnabled());
        Retype(frame->SISelEdit, "5");
        Retype(frame->SILabel, "Mix");
        kvr::model::TSwitchableInsert point;
        kvr::model::GetSwitchableInsert(*dev, 0, point);
        QCOMPARE(int(point.Routing), 4);
        QCOMPARE(QString::fromLatin1(reinterpret_cast<const char*>(point.Label.data()), 3), QString("Mix"));
        QCOMPARE(list->topLevelItem(0)->text(0), QString("Mix"));
        QCOMPARE(list->topLevelItem(0)->text(1), QString("5"));

        // Emptied and left: the label goes, the point keeps its routing, and the list says so.
        Retype(frame->SILabel, "");
        QTest::keyClick(frame->SILabel, Qt::Key_Tab);
        kvr::model::GetSwitchableInsert(*dev, 0, point);
        QCOMPARE(int(point.Routing), 4);
        QCOMPARE(point.Label[0], std::uint8_t(0));
        QCOMPARE(list->topLevelItem(0)->text(0), QString());
        QCOMPARE(list->topLevelItem(0)->text(1), QString("Routing 5"));
        QCOMPARE(frame->SILabel->text(), QString());
    }

    // A tab of the Audio System changed from the keyboard runs the same show and hide routines as
    // a click: the arrow keys on the focused tab bar, and the program's own choice.
    void tabsChangedByKeysShowCurrentData()
    {
        kvr::model::TDevice* dev = form->FProject->Model()->Device(0);
        Select(0, "Audio System");
        QTabWidget* tabs = form->PageControl2;
        QCOMPARE(tabs->currentIndex(), 0);
        const auto tabOf = [tabs](const char* caption) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i) == caption)
                    return i;
            return -1;
        };
        const auto frame = [this](const char* name) { return form->findChild<QWidget*>(name) != nullptr; };
        const auto muteName = [this] {
            auto* list = form->findChild<QListWidget*>("ListBox5");
            return list && list->count() > 0 ? list->item(0)->text() : QString();
        };
        const auto setMuteName = [dev](const char* name) {
            std::array<std::uint8_t, 16> field{};
            std::copy_n(name, std::strlen(name), field.begin());
            kvr::model::SetMuteLogicName(*dev, 0, field);
        };
        setMuteName("Studio");
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        tabs->tabBar()->setFocus();
        QVERIFY(tabs->tabBar()->hasFocus());
        // A group without its fader channel, which leaving Group Logic clears.
        const std::vector<std::uint8_t> halfGroup{1, 0, 0, 0, 0, 0, 0, 0};
        for (int tab = 1; tab < tabs->count(); ++tab) {
            QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
            QCOMPARE(tabs->currentIndex(), tab);
            if (tab == tabOf("Mute Logics"))
                QCOMPARE(muteName(), QString("Studio"));
            if (tab == tabOf("Group Logic"))
                dev->SetData(kvr::model::stGroupLogic, halfGroup);
            if (tab == tabOf("Group Logic") + 1) {
                std::vector<std::uint8_t> groups;
                QVERIFY(dev->GetData(kvr::model::stGroupLogic, groups));
                QCOMPARE(int(groups.at(0)), 0);
            }
            QCOMPARE(frame("InsertFrame"), tab == tabOf("Inserts"));
            QCOMPARE(frame("GlobalPoolFrame"), tab == tabOf("Global Pool"));
        }
        // Back with the keys to data changed meanwhile, and a tab the program chooses.
        setMuteName("Booth");
        for (int tab = tabs->count() - 1; tab > tabOf("Mute Logics"); --tab)
            QTest::keyClick(tabs->tabBar(), Qt::Key_Left);
        QCOMPARE(muteName(), QString("Booth"));
        QVERIFY(!frame("GlobalPoolFrame"));
        tabs->setCurrentIndex(tabOf("Inserts"));
        QVERIFY(frame("InsertFrame"));
    }

    // "Program Buses" typed beyond what the summing buses hold ends at the most they hold, and
    // shows that count; a step up from there adds nothing.
    void typedProgramBusCountEndsAtTheLimit()
    {
        kvr::model::TDevice* dev = form->FProject->Model()->Device(0);
        Select(0, "Audio System");
        QTabWidget* tabs = form->PageControl2;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == "Mixing Functions")
                tabs->setCurrentIndex(i);
        auto* box = form->findChild<QSpinBox*>("Edit24");
        QVERIFY(box && box->isVisible());
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTest::mouseClick(box, Qt::LeftButton);
        QTRY_VERIFY(box->hasFocus());
        box->selectAll();
        QTest::keyClicks(box, "47");
        QTest::keyClick(box, Qt::Key_Tab);
        const int held = dev->GetHeader()[kvr::model::dh::ProgramBusCount];
        QVERIFY2(held > 0 && held < 47, qPrintable(QString::number(held)));
        QCOMPARE(kvr::model::GetLimitExceeded(*dev), 0u);
        QCOMPARE(box->value(), held);

        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(int(dev->GetHeader()[kvr::model::dh::ProgramBusCount]), held);
        QCOMPARE(box->value(), held);
    }

    void faderChannelFrameLivesWithItsPage()
    {
        kvr::model::TDevice* dev = form->Project()->Device(0);
        kvr::model::AddFaderChannel(*dev);
        kvr::model::AddFaderChannel(*dev);
        Select(0, "Fader Channels");
        auto* frame = Frame();
        QVERIFY(frame);
        QCOMPARE(frame->FCHList->topLevelItemCount(), 2);

        // A MIDI source dropped from the audio tree lands in the selected channel.
        kvr::controls::chooseRow(frame->FCHList, 1);
        QTRY_VERIFY(frame->GeneralGroup->isVisible());
        AudioResWin->SelectAudioSource(0x4600);
        {
            WindowDrag drag(MakeSourceDrag(SourceDragKind::Audio), Qt::CopyAction);
            QVERIFY(drag.MoveTo(frame->Panel10));
            QVERIFY(drag.Drop());
        }
        kvr::model::TFaderChannel channel;
        QCOMPARE(kvr::model::GetFaderChannel(*dev, 2, channel), 1);
        QCOMPARE(int(channel.Source), 0x4600);
        QTRY_COMPARE(frame->FCHList->topLevelItem(1)->text(0), QString("CH2 MID1"));
        QCOMPARE(frame->FCHList->topLevelItem(1)->text(1), QString("MIDI 1"));
        // The window's own Assign reaches the list too.
        AudioResWin->SelectAudioSource(0x4601);
        AudioResWin->Assign();
        QTRY_COMPARE(frame->FCHList->topLevelItem(1)->text(1), QString("MIDI 2"));
        QTRY_VERIFY(frame->FaderstartGroup->isHidden());
        QVERIFY(frame->LogicGroup->isHidden());
        // A MIDI source is no monitor source.
        {
            WindowDrag drag(MakeSourceDrag(SourceDragKind::Audio), Qt::CopyAction);
            QVERIFY(!drag.MoveTo(frame->Panel11));
            QVERIFY(!drag.Drop());
        }

        // Another device's page builds a frame for that device; other pages free it.
        Select(1, "Fader Channels");
        frame = Frame();
        QVERIFY(frame);
        QCOMPARE(frame->FCHList->topLevelItemCount(), 0);
        // No channel to edit: from the moment the page is built no field takes a label that
        // would be written nowhere.
        QVERIFY(frame->GeneralGroup->isHidden());
        QCOMPARE(form->findChildren<QWidget*>("FaderChannelFrame").size(), 1);
        Select(1, "Channel Assignment");
        QVERIFY(!Frame());
    }

    // Where the window gives it the room, the channel list shows its three columns whole beside
    // its vertical scroll bar, with no horizontal one for the few pixels they lacked. (In the
    // window's own size the editor beside it leaves less: the list scrolls, not the page.)
    void faderChannelListShowsItsColumnsWhole()
    {
        form->resize(1200, 676);
        kvr::model::TDevice* dev = form->Project()->Device(0);
        for (int i = 0; i < 60; ++i)
            QVERIFY(kvr::model::AddFaderChannel(*dev) != 255);
        Select(0, "Fader Channels");
        auto* frame = Frame();
        QVERIFY(frame);
        QTRY_VERIFY(frame->FCHList->verticalScrollBar()->isVisible());
        QVERIFY(!frame->FCHList->horizontalScrollBar()->isVisible());
        QVERIFY2(frame->FCHList->header()->length() <= frame->FCHList->viewport()->width(),
                 qPrintable(QString("%1 > %2").arg(frame->FCHList->header()->length()).arg(frame->FCHList->viewport()->width())));
    }

    // In a window as narrow as a 1024 x 768 screen scaled by 1.5 leaves it, with the tree's edge
    // moved by keys as far as it goes, the Channel Assignment page shows every heading of its
    // lists whole and in view ("Assigned channel", "Defined Channels"), a fader chosen or not.
    void channelAssignmentKeepsItsHeadingsBesideAWideTree()
    {
        form->resize(683, 537);
        QTRY_COMPARE(form->width(), 683);
        kvr::model::TDevice& device = *form->Project()->Device(1);
        auto header = device.GetHeader();
        header[kvr::model::dh::FaderCount] = 4;
        device.SetHeader(header, true);
        Select(1, "Channel Assignment");
        TChannelAssignmentPage* page = form->AssignmentPage;
        QVERIFY(page->ListView6->topLevelItemCount() > 0);
        QWidget* edge = form->Splitter1->handle(1);
        edge->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(edge, Qt::Key_Right, Qt::ControlModifier);
        for (const bool fader : {false, true}) {
            if (fader) {
                kvr::controls::showRow(page->ListView6, 0);
                page->ListView6SelectItem();
                QTRY_VERIFY(page->GroupBox22->isVisible());
            }
            QApplication::processEvents();
            for (QTreeWidget* list : {page->ListView6, page->ListView7, page->ListView8, page->ListView9}) {
                if (list->isVisible())
                    QVERIFY2(HeadingsWholeInView(*list).isEmpty(), qPrintable(HeadingsWholeInView(*list)));
            }
        }
    }

    // The source table of the Super Output Functions page in the window as it opens on a 1366 x
    // 768 screen, and as a 1024 x 768 screen scaled by 1.5 leaves it: in view, with "Condition",
    // "Source" and "Level" whole and no scroll bar across it, an SOF chosen or not.
    void superOutputFunctionsShowTheirHeadingsWhole_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1366x768") << QSize(952, 676);
        QTest::newRow("1024x768@1.5") << QSize(683, 537);
    }
    void superOutputFunctionsShowTheirHeadingsWhole()
    {
        QFETCH(QSize, window);
        form->resize(window);
        QTRY_COMPARE(form->width(), window.width());
        Select(1, "Super Output Functions");
        auto* frame = dynamic_cast<TSOFFrame*>(form->findChild<QWidget*>("SOFFrame"));
        QVERIFY(frame != nullptr);
        for (const bool chosen : {false, true}) {
            if (chosen) {
                frame->AddSOF();
                QCOMPARE(frame->SourceList->topLevelItemCount(), 1);
            }
            QApplication::processEvents();
            QVERIFY2(HeadingsWholeInView(*frame->SourceList).isEmpty(), qPrintable(HeadingsWholeInView(*frame->SourceList)));
            QVERIFY2(!frame->SourceList->horizontalScrollBar()->isVisible(),
                     qPrintable(QString("%1 px of headings in a view of %2")
                                    .arg(frame->SourceList->header()->length())
                                    .arg(frame->SourceList->viewport()->width())));
        }
    }

    // Closing the project while a frame's refresh is pending (a field's edit committed on the
    // way out schedules one) takes the frames with it: none is left to read the project that
    // went.
    void theAudioFramesGoWithTheProject()
    {
        kvr::model::AddFaderChannel(*form->Project()->Device(0));
        Select(0, "Fader Channels");
        auto* frame = Frame();
        QVERIFY(frame);
        kvr::controls::chooseRow(frame->FCHList, 0);
        QTRY_VERIFY(frame->GeneralGroup->isVisible());
        frame->ScheduleRefresh();
        const QPointer<QWidget> pending = frame;
        static_cast<kvr::platform::ScriptedPrompter&>(kvr::platform::prompter()).answer(kvr::platform::Answer::No);
        QVERIFY(form->CloseProject());
        // The frame goes, and its pending refresh with it.
        QTRY_VERIFY(pending.isNull());
        for (const char* name : {"FaderChannelFrame", "SOFFrame", "InsertFrame", "GlobalPoolFrame"})
            QVERIFY2(form->findChild<QWidget*>(name) == nullptr, name);
    }
};

KVR_QTEST_MAIN(AudioPagesTest)
#include "audiopages_qtest.moc"
