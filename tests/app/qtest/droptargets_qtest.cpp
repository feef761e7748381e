// Every drop target of the main window's pages, dragged onto as the window system delivers a
// drag: each drag enters its target first over a place where it may not land (an empty area,
// another column, a row that refuses) and then moves onto one where it may, and is dropped there.
// A target that refused the enter would never see those later moves.
#include <QScrollArea>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <string>

#include "app/appforms.h"
#include "app/mainform.h"
#include "app/qtmodelhost.h"
#include "app/devicepages/devicepanel.h"
#include "app/projectpages/projectpanel.h"
#include "console/keycaption.h"
#include "console/moduleplacement.h"
#include "console/pages/consolepage.h"
#include "console/pages/keyoptionspanel.h"
#include "console/pages/consolewidgets.h"
#include "editors/sources/audioreswin.h"
#include "editors/audio/audiotabpage.h"
#include "editors/audio/channelassignmentpage.h"
#include "editors/audio/faderchannelframe.h"
#include "editors/audio/fixedprocessingpage.h"
#include "editors/audio/insertframe.h"
#include "editors/logic/logicpagewidget.h"
#include "editors/audio/mixingpage.h"
#include "editors/audio/monitorpage.h"
#include "editors/audio/outfktpagewidget.h"
#include "editors/audio/outputroutingwidget.h"
#include "editors/sources/reswindow.h"
#include "editors/sources/rowdrag.h"
#include "editors/audio/sofframe.h"
#include "editors/sources/sourcedrag.h"
#include "editors/audio/sourcelistspage.h"
#include "model/channelname.h"
#include "model/device.h"
#include "model/inserts.h"
#include "model/keyaccess.h"
#include "model/keyfunctions.h"
#include "model/modelhost.h"
#include "model/outputfunctions.h"
#include "model/potaccess.h"
#include "model/project.h"
#include "model/summingbuses.h"
#include "model/superoutputs.h"
#include "platform/currentprompter.h"
#include "platform/settingsstore.h"
#include "sourcebuilder.h"
#include "support/qtestmain.h"
#include "support/windowdrag.h"

using namespace kvr::app;
using namespace kvr::editors;
using kvr::testsupport::WindowDrag;

namespace {

// A point of a widget.
struct Spot {
    // The widget that gets the drag events for this spot. For list cells it is the list's viewport
    // rather than the list, because item rectangles and header section positions are given in
    // viewport coordinates.
    QWidget* Widget = nullptr;
    // Position inside Widget, in that widget's own coordinates, handed to WindowDrag::MoveTo
    // together with Widget.
    QPoint At;
};

// The middle of a cell of a list; column -1: right of the last column.
Spot Cell(QTreeWidget* list, int row, int column)
{
    // The row's rectangle supplies only the vertical middle of the spot, and row must be an
    // existing top-level row of the list.
    const QRect line = list->visualItemRect(list->topLevelItem(row));
    const QHeaderView* header = list->header();
    // x is the middle of the column in viewport coordinates, or 5 pixels past the summed width of
    // all sections. With sections 100 and 80 pixels wide and no horizontal scroll, column 1 gives
    // 100 + 40 = 140 and column -1 gives 180 + 5 = 185.
    const int x = column >= 0 ? header->sectionViewportPosition(column) + header->sectionSize(column) / 2
                              : header->length() + 5;
    return {list->viewport(), QPoint(x, line.center().y())};
}

// Below the last row of a list.
Spot Below(QAbstractItemView* list)
{
    // The spot is 10 pixels in from the left and 4 above the bottom edge of the viewport, so a
    // viewport 200 pixels high gives y = 196. It is an empty area only while the rows end above
    // that line.
    return {list->viewport(), QPoint(10, list->viewport()->height() - 4)};
}

// The centre of a whole widget, in its own coordinates. The cases use it for panels, buttons,
// labels, headers, tab bars and viewports, which take or refuse a drop as a whole.
Spot Middle(QWidget* widget)
{
    return {widget, widget->rect().center()};
}

} // namespace

// initTestCase builds the main window and a device with known sources. The single test then runs a
// table of drag cases against that window in order.
class DropTargetsTest : public QObject {
    Q_OBJECT

    QtModelHost host;
    // Created in initTestCase and destroyed in cleanupTestCase. Every helper dereferences it, so
    // no helper may run outside that span.
    TCX4AppForm* form = nullptr;

    // Device 0 of the project the window holds. The reference is taken without a check, so the
    // project must already have that device, as it does once initTestCase has started the new
    // project.
    kvr::model::TDevice& Device() { return *form->FProject->Model()->Device(0); }

    // A node of the project tree as a user selects it (text nullptr: the first of that device and
    // level), with the page switch that the change delay runs.
    void Select(int device, int level, const char* text)
    {
        // Scans the tree's nodes in order and takes the first match. A level below zero matches
        // any level and a null text matches any text, so Select(0, -1, "Scripts") takes the first
        // node of device 0 with that text at any level.
        const auto& nodes = form->TreeNodes();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].Device == device && (level < 0 || nodes[i].Level == level) &&
                (!text || nodes[i].Text == text)) {
                // The page switch would otherwise wait for TreeChangeDelay. Stopping the timer and
                // calling ProjectTreeChange directly runs the switch once, right away, and
                // processEvents lets the new page lay itself out before a case measures spots on
                // it.
                form->ProjectTree->setCurrentItem(form->TreeItem(static_cast<int>(i)));
                form->TreeChangeDelay->stop();
                form->ProjectTreeChange();
                QApplication::processEvents();
                return;
            }
        }
        // Reached only when no node matched. QFAIL reports the requested text, or "no such node"
        // when text is null.
        QFAIL(text ? text : "no such node");
    }
    // The ID of the first node of a source tree whose text holds part.
    template <typename Tree>
    static int NodeID(const Tree& tree, const char* part)
    {
        // Group nodes are skipped, and the match is a plain substring search in the node's text,
        // so "Mic" also matches any longer text containing it. The result is -1 when nothing
        // matches.
        for (const SourceNode& node : tree.Nodes())
            if (!node.IsGroup() && node.Text.find(part) != std::string::npos)
                return node.ID;
        return -1;
    }
    // Door and Mic are the GPI and the input written into the card's setup data in initTestCase.
    // Their IDs are looked up afresh on every call, from the trees the resource windows currently
    // hold.
    int Door() { return NodeID(ResWindow->Tree(), "Door"); }
    int Mic() { return NodeID(AudioResWin->Tree(), "Mic"); }
    // The ID is cast to unsigned, so the -1 of a failed lookup would become a large value. The
    // first cases that use Door() and Mic() verify that they are positive before picking them.
    void PickLogic(int id) { ResWindow->SelectLogicSource(static_cast<std::uint32_t>(id)); }
    void PickAudio(int ref) { AudioResWin->SelectAudioSource(static_cast<std::uint32_t>(ref)); }

    // A row chosen with the mouse, as before a drag of it.
    static void Click(Spot spot)
    {
        // A left click with no modifiers. processEvents lets the list's selection handling finish
        // before the case's drag data is built.
        QTest::mouseClick(spot.Widget, Qt::LeftButton, {}, spot.At);
        QApplication::processEvents();
    }

    // A copy of output function 0 of device 0 as stored in the model, read afresh on each call so
    // the Landed checks see what the drop wrote.
    kvr::model::TOutputFunction OutputFunction()
    {
        kvr::model::TOutputFunction out;
        kvr::model::GetOutputFunction(Device(), 0, out);
        return out;
    }
    // Super output function record 0 of device 0, read afresh in the same way.
    kvr::model::TSOFRecord SOF()
    {
        kvr::model::TSOFRecord out;
        kvr::model::GetSOF(Device(), 0, out);
        return out;
    }
    kvr::console::ConsolePage& Console() { return *form->ConsolePageWidget; }
    // A slot of the console picture.
    Spot Slot(int position)
    {
        // The picture is split into nine equal columns. Positions 10 and up lie on the upper row,
        // at an eighth of the height; the others lie on the lower row, at three quarters. For a
        // 900 x 400 picture, Slot(12) is (250, 50) and Slot(1) is (150, 300).
        QWidget* picture = Console().ConsoleImg;
        const int column = picture->width() / 9;
        const int y = position >= 10 ? picture->height() / 8 : picture->height() * 3 / 4;
        return {picture, QPoint((position % 10) * column + column / 2, y)};
    }
    // The module type stored at a console position of device 0. The console cases expect 0 there
    // once a module has been moved off that slot.
    int TypeAt(int position) { return kvr::model::ModuleType(kvr::console::ModuleEntryAt(Device(), 0, position)); }

    // One drag is described by the node to show, the setup, the data and actions offered, then up
    // to three spots met in order, and the check made after the drop. Name also serves as the
    // failure message.
    struct Case {
        const char* Name;
        const char* Node;                 // of device 0; "": the device's own; nullptr: the project root
        std::function<void()> Prepare;    // the selections a user makes first, the source picked
        std::function<QMimeData*()> Data; // the drag's data, as its source builds it
        Qt::DropActions Actions;
        std::function<Spot()> Refuses;    // where the drag enters: it may not land there
        std::function<Spot()> Accepts;    // where it moves on to and is dropped
        std::function<bool()> Landed;     // what the drop did
        std::function<Spot()> Via = {};   // passed over on the way, whatever it answers
    };
    // Switches PageControl2 to the tab whose text equals caption exactly, lets it lay out, and
    // returns its page cast to Page. The result is nullptr when no tab has that caption or the
    // page is of another type; Tab<QWidget> is used only for the switch.
    template <typename Page>
    Page* Tab(const char* caption)
    {
        QTabWidget* tabs = form->PageControl2;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == caption) {
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                return dynamic_cast<Page*>(AudioTabPageOf(tabs->widget(i)));
            }
        return nullptr;
    }
    // The frames carry no meta-object of their own: found by name.
    TFaderChannelFrame* FaderFrame()
    {
        return dynamic_cast<TFaderChannelFrame*>(form->findChild<QWidget*>("FaderChannelFrame"));
    }
    TInsertFrame* InsertFrame() { return dynamic_cast<TInsertFrame*>(form->findChild<QWidget*>("InsertFrame")); }
    TSOFFrame* SOFFrame() { return dynamic_cast<TSOFFrame*>(form->findChild<QWidget*>("SOFFrame")); }
    // Makes current each tab whose page contains the widget, so the widget is shown before a drag
    // meets it. When no tab contains it, the current tab stays.
    static void ShowTabOf(QTabWidget* tabs, QWidget* widget)
    {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(widget))
                tabs->setCurrentIndex(i);
        QApplication::processEvents();
    }
    // row must be an existing top-level row of the list.
    static QString Text(QTreeWidget* list, int row, int column) { return list->topLevelItem(row)->text(column); }

private slots:
    // The in-memory settings store, the scripted prompter and the model host are installed before
    // CreateApplicationForms, so the forms are built against them.
    void initTestCase()
    {
        kvr::platform::setSettingsStore(std::make_unique<kvr::platform::MemorySettingsStore>());
        kvr::platform::setPrompter(std::make_unique<kvr::platform::ScriptedPrompter>());
        kvr::model::SetModelHost(&host);
        form = CreateApplicationForms();
        // A window large enough for most pages; a page that is still larger is scrolled in the
        // test loop before each drag.
        form->resize(1400, 900);
        form->show();
        // The drags are dispatched into this window, so it must be exposed before any case runs.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // After New2 and Button50 the project must hold a device 0, because Device() below
        // dereferences it without a check.
        form->Action("New2")->trigger();
        form->Button50->click();
        // An I/O card with an input, an output, a GPI and a GPO; three faders and two fader
        // channels; a program bus.
        using namespace kvr::model::test;
        kvr::model::TDevice& dev = Device();
        // Setup record 0 is card 111, with input Mic, output Out and the logic names Door and
        // Lamp. The cases find these names by text through Door() and Mic().
        dev.SetSetupData(0, CardRec(111,
                                    {{"Mic", static_cast<std::uint16_t>(kvr::model::MakeChannelID(0, 0, 0))},
                                     {"Out", static_cast<std::uint16_t>(kvr::model::MakeChannelID(0, 1, 0x80))}},
                                    {"Door", "Lamp"}));
        // The device header gets three faders and one program bus. The Channel Assignment and
        // Inserts cases use faders 0 and 1, and the Mixing Functions cases use bus 0.
        SetHeaderBytes(dev, {{kvr::model::dh::FaderCount, 3}, {kvr::model::dh::ProgramBusCount, 1}});
        // Two fader channel records, 5 "Host" and 9 "CD". The Channel Assignment cases look for
        // "Host" in the second column of a fader row.
        dev.SetData(kvr::model::stFCH, Concat({FaderRec(5, "Host"), FaderRec(9, "CD")}));
        dev.SetData(kvr::model::stBus, BusRec("PGM", true));
        dev.FLogicSourcesChanged = true;
        dev.FAudioSourcesChanged = true;
    }
    void cleanupTestCase()
    {
        // The forms are destroyed while the model host is still set, the reverse of the order in
        // initTestCase.
        DestroyApplicationForms();
        kvr::model::SetModelHost(nullptr);
        kvr::platform::setPrompter(nullptr);
    }

    // Each case must pass three drag steps and a check. A failed QVERIFY2 here names the case and
    // ends the test, so the later cases, which build on the earlier ones, do not run.
    void everyTargetTakesADragThatEnteredWhereItMayNotLand()
    {
        // These are references to the form's page pointers, not copies, so lambdas run later read
        // whichever page object the form holds once the page's node is shown.
        TOutputFunctionsPage*& outFkt = form->OutputFunctionsPage;
        TFixedProcessingPage*& fixedProcessing = form->FixedProcessingPage;
        // Each call builds fresh drag data, as the resource trees build it for the source picked
        // in the case's Prepare.
        const auto logic = [] { return MakeSourceDrag(SourceDragKind::Logic); };
        const auto audio = [] { return MakeSourceDrag(SourceDragKind::Audio); };
        TChannelAssignmentPage*& assignment = form->AssignmentPage;
        LogicPageWidget*& logicPage = form->LogicPage;
        // Set by a case's Prepare and compared by the same case's Landed.
        QString moved; // a row's text before it moves
        // The cases run in this order and share state. Rows added, selections made and sources
        // placed by one case are what the next case on the same page drags or checks, so
        // reordering or removing a case changes the cases after it.
        const Case cases[] = {
            // Output Functions: conditions from the logic tree, sources from the audio tree, its rows.
            {"GPI onto an output function's condition, across the sources of its row", "Output Functions",
             [&] {
                 // After these clicks, the cases of this page address rows 0 to 2 of ListView15.
                 // Row 1 is selected with the mouse before the GPI is picked.
                 outFkt->Button30->click();
                 outFkt->Button32->click();
                 outFkt->Button32->click();
                 Click(Cell(outFkt->ListView15, 1, 0));
                 QVERIFY(Door() > 0);
                 PickLogic(Door());
             },
             logic, Qt::CopyAction, [&] { return Cell(outFkt->ListView15, 1, 1); },
             [&] { return Cell(outFkt->ListView15, 1, 0); },
             [&] { return int(OutputFunction().Cond.at(1).ConditionID) == Door(); }},
            {"GPI onto a condition, across the empty area below the rows", "Output Functions",
             [&] { PickLogic(Door()); }, logic, Qt::CopyAction, [&] { return Below(outFkt->ListView15); },
             [&] { return Cell(outFkt->ListView15, 2, 0); },
             [&] { return int(OutputFunction().Cond.at(2).ConditionID) == Door(); }},
            {"input onto \"Source 1\", across the condition", "Output Functions",
             [&] {
                 // The audio drag enters row 2 at its condition column, which refuses it, and
                 // lands on column 1. The next case moves this row, with Mic, to row 1, and its
                 // Landed check reads that as Cond[1].Source1.
                 QVERIFY(Mic() > 0);
                 PickAudio(Mic());
             },
             audio, Qt::CopyAction, [&] { return Cell(outFkt->ListView15, 2, 0); },
             [&] { return Cell(outFkt->ListView15, 2, 1); },
             [&] { return int(OutputFunction().Cond.at(2).Source1) == Mic(); }},
            {"a condition row onto another, across the default row", "Output Functions",
             [&] { Click(Cell(outFkt->ListView15, 2, 1)); }, [&] { return MakeRowDrag(outFkt->ListView15); },
             Qt::MoveAction,
             [&] { return Cell(outFkt->ListView15, 0, 1); }, [&] { return Cell(outFkt->ListView15, 1, 1); },
             [&] { return int(OutputFunction().Cond.at(1).Source1) == Mic(); }},

            // Super Output Functions: the same kinds on the source table of an input.
            {"GPI onto an SOF source's condition, across the empty area", "Super Output Functions",
             [&] {
                 // After AddButton and two InsertSource triggers, SourceList has the rows 0 to 2
                 // that this page's three cases use. The third case moves row 2, given Mic by the
                 // second case, to row 1, where Landed reads it as Sources[1].Audio.
                 SOFFrame()->AddButton->click();
                 SOFFrame()->InsertSource->trigger();
                 SOFFrame()->InsertSource->trigger();
                 PickLogic(Door());
             },
             logic, Qt::CopyAction, [&] { return Below(SOFFrame()->SourceList); },
             [&] { return Cell(SOFFrame()->SourceList, 1, 0); },
             [&] { return int(SOF().Inputs[0].Sources[1].Logic) == Door(); }},
            {"input onto an SOF source, across its condition", "Super Output Functions", [&] { PickAudio(Mic()); },
             audio, Qt::CopyAction, [&] { return Cell(SOFFrame()->SourceList, 2, 0); },
             [&] { return Cell(SOFFrame()->SourceList, 2, 1); },
             [&] { return int(SOF().Inputs[0].Sources[2].Audio) == Mic(); }},
            {"an SOF source onto another, across the first", "Super Output Functions",
             [&] { Click(Cell(SOFFrame()->SourceList, 2, 1)); }, [&] { return MakeRowDrag(SOFFrame()->SourceList); },
             Qt::MoveAction,
             [&] { return Cell(SOFFrame()->SourceList, 0, 1); }, [&] { return Cell(SOFFrame()->SourceList, 1, 1); },
             [&] { return int(SOF().Inputs[0].Sources[1].Audio) == Mic(); }},

            // Fixed Processing: the source panel, the chain and the offer lists.
            {"input onto the processing's source panel, from beside it", "Fixed Processing",
             [&] {
                 // Button40 is clicked before the input is picked. The drag then enters over
                 // Edit20, which refuses it, before moving onto Panel16.
                 fixedProcessing->Button40->click();
                 PickAudio(Mic());
             },
             audio, Qt::CopyAction, [&] { return Middle(fixedProcessing->Edit20); },
             [&] { return Middle(fixedProcessing->Panel16); },
             [&] {
                 kvr::model::TFixedProcessing processing;
                 kvr::model::GetFixedProcessing(Device(), 0, processing);
                 // The stored source is compared with Mic() with its lowest bit cleared: a Mic()
                 // of 0x0105 matches a stored 0x0104.
                 return int(processing.Source) == (Mic() & ~1);
             }},
            {"an offered function onto the chain, from the source panel", "Fixed Processing",
             [&] { Click(Cell(fixedProcessing->ListView17, 0, 0)); },
             [&] { return MakeRowDrag(fixedProcessing->ListView17); },
             Qt::MoveAction, [&] { return Middle(fixedProcessing->Panel16); },
             [&] { return Below(fixedProcessing->ListView16); },
             [&] { return fixedProcessing->ListView16->topLevelItemCount() == 1; }},
            {"a chain function onto another, across the empty area", "Fixed Processing",
             [&] {
                 // Offered row 1 is added to the chain with Button38, joining the row dropped by
                 // the previous case. The text of chain row 1 is kept so Landed can find it at row
                 // 0 after the move; the next case drags row 0 back to the offers and expects one
                 // row left.
                 fixedProcessing->ListView17->setCurrentItem(fixedProcessing->ListView17->topLevelItem(1));
                 fixedProcessing->Button38->click();
                 moved = Text(fixedProcessing->ListView16, 1, 0);
                 Click(Cell(fixedProcessing->ListView16, 1, 0));
             },
             [&] { return MakeRowDrag(fixedProcessing->ListView16); }, Qt::MoveAction,
             [&] { return Below(fixedProcessing->ListView16); },
             [&] { return Cell(fixedProcessing->ListView16, 0, 0); },
             [&] { return Text(fixedProcessing->ListView16, 0, 0) == moved; }},
            {"a chain function onto the offers, from the source panel", "Fixed Processing",
             [&] { Click(Cell(fixedProcessing->ListView16, 0, 0)); },
             [&] { return MakeRowDrag(fixedProcessing->ListView16); },
             Qt::MoveAction, [&] { return Middle(fixedProcessing->Panel16); },
             [&] { return Middle(fixedProcessing->ListView17->viewport()); },
             [&] { return fixedProcessing->ListView16->topLevelItemCount() == 1; }},

            // Channel Assignment: channel and fader lines, chain and offered functions.
            {"a defined channel onto a fader, across the empty area", "Channel Assignment",
             [&] { Click(Cell(assignment->ListView7, 1, 0)); }, [&] { return MakeRowDrag(assignment->ListView7); },
             Qt::MoveAction,
             [&] { return Below(assignment->ListView6); }, [&] { return Cell(assignment->ListView6, 0, 0); },
             [&] { return Text(assignment->ListView6, 0, 1).contains("Host"); }},
            {"an offered function onto the fader's chain, from the channels", "Channel Assignment",
             [&] {
                 // Fader 0 is selected before offered function 0, and the drop must leave one row
                 // in ListView9. The next case drags that row back to the offers and expects none
                 // left, after the drag first enters fader row 1, which refuses it.
                 Click(Cell(assignment->ListView6, 0, 0));
                 Click(Cell(assignment->ListView8, 0, 0));
             },
             [&] { return MakeRowDrag(assignment->ListView8); }, Qt::MoveAction,
             [&] { return Middle(assignment->ListView7->viewport()); },
             [&] { return Middle(assignment->ListView9->viewport()); },
             [&] { return assignment->ListView9->topLevelItemCount() == 1; }},
            {"a chain function onto the offers, from the faders", "Channel Assignment",
             [&] { Click(Cell(assignment->ListView9, 0, 0)); }, [&] { return MakeRowDrag(assignment->ListView9); },
             Qt::MoveAction,
             [&] { return Cell(assignment->ListView6, 1, 0); },
             [&] { return Middle(assignment->ListView8->viewport()); },
             [&] { return assignment->ListView9->topLevelItemCount() == 0; }},
            {"a fader onto the channels, from the offered functions", "Channel Assignment",
             [&] { Click(Cell(assignment->ListView6, 0, 0)); }, [&] { return MakeRowDrag(assignment->ListView6); },
             Qt::MoveAction,
             [&] { return Middle(assignment->ListView8->viewport()); },
             [&] { return Middle(assignment->ListView7->viewport()); },
             [&] { return !Text(assignment->ListView6, 0, 1).contains("Host"); }},

            // Fader Channels: the list's own rows, the source and logic panels.
            {"a fader channel onto another, across the empty area", "Fader Channels",
             [&] {
                 // Row 1's text is kept before the drag, and the case passes when row 0 shows that
                 // text afterwards.
                 auto* frame = FaderFrame();
                 moved = Text(frame->FCHList, 1, 0);
                 Click(Cell(frame->FCHList, 1, 0));
             },
             [&] { return MakeRowDrag(FaderFrame()->FCHList); }, Qt::MoveAction,
             [&] { return Below(FaderFrame()->FCHList); },
             [&] { return Cell(FaderFrame()->FCHList, 0, 0); },
             [&] { return Text(FaderFrame()->FCHList, 0, 0) == moved; }},
            {"input onto a fader channel's source, from its list", "Fader Channels",
             [&] {
                 auto* frame = FaderFrame();
                 // Fader channel row 0 is selected first. Panel10 becomes the target, and Landed
                 // reads column 1 of that row.
                 Click(Cell(frame->FCHList, 0, 0));
                 // The frame shows the channel's groups on its refresh timer.
                 QTRY_VERIFY(frame->Panel10->isVisible());
                 PickAudio(Mic());
             },
             audio, Qt::CopyAction,
             [&] { return Below(FaderFrame()->FCHList); },
             [&] { return Middle(FaderFrame()->Panel10); },
             [&] { return Text(FaderFrame()->FCHList, 0, 1).contains("Mic"); }},
            {"input onto a fader channel's monitor source, from its list", "Fader Channels", [&] { PickAudio(Mic()); },
             audio, Qt::CopyAction,
             [&] { return Below(FaderFrame()->FCHList); },
             [&] { return Middle(FaderFrame()->Panel11); },
             [&] {
                 // The panel text is polled with QTest::qWaitFor, up to its default timeout, so
                 // text set by a later refresh still counts.
                 return QTest::qWaitFor([&] { return FaderFrame()->Panel11->text().contains("Mic"); });
             }},
            {"GPI onto a fader channel's lamp source, from its source", "Fader Channels",
             [&] {
                 // LogicPanels[1] is awaited before the pick. The GPI drag then enters over
                 // Panel10, the audio source panel, which must refuse it.
                 QTRY_VERIFY(FaderFrame()->LogicPanels[1]->isVisible());
                 PickLogic(Door());
             },
             logic, Qt::CopyAction, [&] { return Middle(FaderFrame()->Panel10); },
             [&] { return Middle(FaderFrame()->LogicPanels[1]); },
             [&] {
                 return QTest::qWaitFor([&] { return FaderFrame()->LogicPanels[1]->text().contains("Door"); });
             }},

            // Output Routing, and the Audio System's tabs.
            {"input onto an output, from beside the list", "Output Routing", [&] { PickAudio(Mic()); }, audio,
             Qt::CopyAction, [&] { return Middle(form->OutputRoutingPage->Button42); },
             [&] { return Cell(form->OutputRoutingPage->ListView12, 0, 1); },
             [&] { return int(form->OutputRoutingPage->Rules().Rows().at(0).Ref) == Mic(); }},
            {"GPI onto a bus's talk condition, across its label", "Audio System",
             [&] {
                 // The bus list must have a row, which is bus 0 from the program bus written in
                 // initTestCase. The first GPI drag enters its column 0, which refuses it, and
                 // lands on column 1.
                 auto* page = Tab<TMixingFunctionsPage>("Mixing Functions");
                 QVERIFY(page && page->ListView13->topLevelItemCount() > 0);
                 PickLogic(Door());
             },
             logic, Qt::CopyAction,
             [&] { return Cell(Tab<TMixingFunctionsPage>("Mixing Functions")->ListView13, 0, 0); },
             [&] { return Cell(Tab<TMixingFunctionsPage>("Mixing Functions")->ListView13, 0, 1); },
             [&] {
                 // The drop on column 1 must set Logic1 of bus record 0.
                 kvr::model::TBusRecord bus;
                 kvr::model::GetBus(Device(), 0, bus);
                 return int(bus.Logic1) == Door();
             }},
            {"input onto the talkback source, from the bus list", "Audio System",
             [&] {
                 // Tab is called here only for the switch. Each lambda below calls it again to
                 // fetch the page, which also makes that tab current again.
                 Tab<TMixingFunctionsPage>("Mixing Functions");
                 PickAudio(Mic());
             },
             audio, Qt::CopyAction,
             [&] { return Cell(Tab<TMixingFunctionsPage>("Mixing Functions")->ListView13, 0, 1); },
             [&] { return Middle(Tab<TMixingFunctionsPage>("Mixing Functions")->Panel26); },
             [&] { return Tab<TMixingFunctionsPage>("Mixing Functions")->Panel26->text().contains("Mic"); }},
            {"GPI onto a bus's second talk condition, from the talkback source", "Audio System",
             [&] {
                 auto* page = Tab<TMixingFunctionsPage>("Mixing Functions");
                 // Bus row 0 is selected before the pick. The drag enters over Panel26, the
                 // talkback source, which refuses a GPI, and lands on Panel29; Landed reads the
                 // result as Logic2.
                 Click(Cell(page->ListView13, 0, 0));
                 PickLogic(Door());
             },
             logic, Qt::CopyAction, [&] { return Middle(Tab<TMixingFunctionsPage>("Mixing Functions")->Panel26); },
             [&] { return Middle(Tab<TMixingFunctionsPage>("Mixing Functions")->Panel29); },
             [&] {
                 kvr::model::TBusRecord bus;
                 kvr::model::GetBus(Device(), 0, bus);
                 return int(bus.Logic2) == Door();
             }},
            {"input onto a monitor bus, from beside the list", "Audio System",
             [&] {
                 // The audio drag enters over Button3, then lands on row 0, column 1 of
                 // ListView18. The source of monitor bus 0 is then read back with
                 // GetMonitorBusSource.
                 Tab<TMonitorFunctionsPage>("Monitor Functions");
                 PickAudio(Mic());
             },
             audio, Qt::CopyAction, [&] { return Middle(Tab<TMonitorFunctionsPage>("Monitor Functions")->Button3); },
             [&] { return Cell(Tab<TMonitorFunctionsPage>("Monitor Functions")->ListView18, 0, 1); },
             [&] { return int(kvr::model::GetMonitorBusSource(Device(), 0)) == Mic(); }},
            {"input onto a selector entry's left source, across the empty area", "Audio System",
             [&] {
                 // Item 0 of ListBox6 is selected and Button53 clicked. After the drop, Landed
                 // expects source list 0 to hold exactly one entry whose left source, column 2 of
                 // ListView20, is Mic.
                 auto* page = Tab<TSourceListsPage>("Selector Source Lists");
                 Click({page->ListBox6->viewport(), page->ListBox6->visualItemRect(page->ListBox6->item(0)).center()});
                 page->Button53->click();
                 PickAudio(Mic());
             },
             audio, Qt::CopyAction, [&] { return Below(Tab<TSourceListsPage>("Selector Source Lists")->ListView20); },
             [&] { return Cell(Tab<TSourceListsPage>("Selector Source Lists")->ListView20, 0, 2); },
             [&] {
                 kvr::model::TSourceList list;
                 kvr::model::GetSourceList(Device(), 0, list);
                 return list.Count == 1 && int(list.Entries[0].Left) == Mic();
             }},
            {"a selector entry onto another list, from the left source panel", "Audio System",
             [&] {
                 // Entry 0 is selected and then dragged onto item 1 of ListBox6, after entering
                 // over Panel31, which refuses it. Landed expects source list 1 to hold one entry.
                 auto* page = Tab<TSourceListsPage>("Selector Source Lists");
                 Click(Cell(page->ListView20, 0, 0));
             },
             [&] { return MakeRowDrag(Tab<TSourceListsPage>("Selector Source Lists")->ListView20); }, Qt::MoveAction,
             [&] { return Middle(Tab<TSourceListsPage>("Selector Source Lists")->Panel31); },
             [&] {
                 QListWidget* lists = Tab<TSourceListsPage>("Selector Source Lists")->ListBox6;
                 // Item rectangles of a list widget are in viewport coordinates, so the spot is
                 // taken on the viewport, as Cell does for trees.
                 return Spot{lists->viewport(), lists->visualItemRect(lists->item(1)).center()};
             },
             [&] {
                 kvr::model::TSourceList list;
                 kvr::model::GetSourceList(Device(), 1, list);
                 return list.Count == 1;
             }},
            {"input onto a selector entry's right source panel, from the lists", "Audio System",
             [&] {
                 // List 0 and its entry 0 are selected before the pick. The drop on Panel32 must
                 // set Entries[0].Right of source list 0.
                 auto* page = Tab<TSourceListsPage>("Selector Source Lists");
                 Click({page->ListBox6->viewport(), page->ListBox6->visualItemRect(page->ListBox6->item(0)).center()});
                 Click(Cell(page->ListView20, 0, 0));
                 PickAudio(Mic());
             },
             audio, Qt::CopyAction,
             [&] { return Middle(Tab<TSourceListsPage>("Selector Source Lists")->ListBox6->viewport()); },
             [&] { return Middle(Tab<TSourceListsPage>("Selector Source Lists")->Panel32); },
             [&] {
                 kvr::model::TSourceList list;
                 kvr::model::GetSourceList(Device(), 0, list);
                 return int(list.Entries[0].Right) == Mic();
             }},
            {"a selector entry onto another, across the empty area", "Audio System",
             [&] {
                 // After another Button53 click, entry 0 is dragged across the empty area onto row
                 // 1. Landed expects list 0 to hold two entries, with Mic as the left source of
                 // entry 1.
                 auto* page = Tab<TSourceListsPage>("Selector Source Lists");
                 page->Button53->click();
                 Click(Cell(page->ListView20, 0, 0));
             },
             [&] { return MakeRowDrag(Tab<TSourceListsPage>("Selector Source Lists")->ListView20); }, Qt::MoveAction,
             [&] { return Below(Tab<TSourceListsPage>("Selector Source Lists")->ListView20); },
             [&] { return Cell(Tab<TSourceListsPage>("Selector Source Lists")->ListView20, 1, 0); },
             [&] {
                 kvr::model::TSourceList list;
                 kvr::model::GetSourceList(Device(), 0, list);
                 return list.Count == 2 && int(list.Entries[1].Left) == Mic();
             }},
            {"input onto a fader's insert source, across the fader", "Audio System",
             [&] {
                 // Tab<QWidget> only switches to the Inserts tab. The insert frame is then found
                 // by name through InsertFrame().
                 Tab<QWidget>("Inserts");
                 PickAudio(Mic());
             },
             audio, Qt::CopyAction, [&] { return Cell(InsertFrame()->FaderList, 0, 0); },
             [&] { return Cell(InsertFrame()->FaderList, 0, 2); },
             [&] {
                 kvr::model::TFixedInsert insert;
                 // GetFixedInsert must succeed, and the stored source must equal Mic() with the
                 // bits outside 0x5FFE cleared: 0x0101 & 0x5FFE = 0x0100.
                 return kvr::model::GetFixedInsert(Device(), 0, insert) && int(insert.Source) == (Mic() & 0x5FFE);
             }},
            {"input onto an insert return, across its send", "Audio System", [&] { PickAudio(Mic()); }, audio,
             Qt::CopyAction, [&] { return Cell(InsertFrame()->SIList, 0, 1); },
             [&] { return Cell(InsertFrame()->SIList, 0, 2); },
             [&] { return Text(InsertFrame()->SIList, 0, 2).contains("Mic"); }},
            {"input onto the selected fader's insert source panel, from the fader column", "Audio System",
             [&] {
                 // Fader row 1 is selected, and Landed reads insert 1. The drag first enters that
                 // same row's fader column, which refuses it, then lands on FixedInsertSource.
                 Click(Cell(InsertFrame()->FaderList, 1, 0));
                 PickAudio(Mic());
             },
             audio, Qt::CopyAction, [&] { return Cell(InsertFrame()->FaderList, 1, 0); },
             [&] { return Middle(InsertFrame()->FixedInsertSource); },
             [&] {
                 kvr::model::TFixedInsert insert;
                 return kvr::model::GetFixedInsert(Device(), 1, insert) && int(insert.Source) == (Mic() & 0x5FFE);
             }},

            // The Logic System: its elements' own rows, their sources and the GPO routing.
            {"a logic function onto another, across the empty area", "Logic Functions",
             [&] {
                 // After two Button10 clicks, row 1 exists. Its text is kept and the row is
                 // dragged to row 0.
                 logicPage->Button10->click();
                 logicPage->Button10->click();
                 // Only the last three characters are compared later: a kept text ending in "abc"
                 // passes when row 0's text ends in "abc", whatever precedes it.
                 moved = Text(logicPage->ListView3, 1, 0);
                 Click(Cell(logicPage->ListView3, 1, 0));
             },
             [&] { return MakeRowDrag(logicPage->ListView3); }, Qt::MoveAction,
             [&] { return Below(logicPage->ListView3); },
             [&] { return Cell(logicPage->ListView3, 0, 0); },
             [&] { return Text(logicPage->ListView3, 0, 0).endsWith(moved.right(3)); }},
            {"GPI onto a logic function's sources, from the functions", "Logic Functions",
             [&] {
                 // Function row 0 is selected, and the drop into the empty area of ListView4 must
                 // leave one row there.
                 Click(Cell(logicPage->ListView3, 0, 0));
                 PickLogic(Door());
             },
             logic, Qt::CopyAction, [&] { return Below(logicPage->ListView3); },
             [&] { return Below(logicPage->ListView4); },
             [&] { return logicPage->ListView4->topLevelItemCount() == 1; }},
            {"GPI onto a logic delay's source, from the delays", "Logic Delay",
             [&] {
                 // Each of the Logic Delay, Scripts and Level Detection cases adds an element with
                 // Button10, selects row 0 and drops onto the panel holding its source. The drag
                 // first enters below the element rows, which refuse it.
                 logicPage->Button10->click();
                 Click(Cell(logicPage->ListView3, 0, 0));
                 PickLogic(Door());
             },
             logic, Qt::CopyAction, [&] { return Below(logicPage->ListView3); },
             [&] { return Middle(logicPage->Panel18); }, [&] { return logicPage->Panel18->text().contains("Door"); }},
            {"GPI onto a script's source, from the scripts", "Scripts",
             [&] {
                 logicPage->Button10->click();
                 Click(Cell(logicPage->ListView3, 0, 0));
                 PickLogic(Door());
             },
             logic, Qt::CopyAction, [&] { return Below(logicPage->ListView3); },
             [&] { return Middle(logicPage->Panel20); }, [&] { return logicPage->Panel20->text().contains("Door"); }},
            {"input onto a level detection's source, from the detections", "Level Detection",
             [&] {
                 logicPage->Button10->click();
                 Click(Cell(logicPage->ListView3, 0, 0));
                 PickAudio(Mic());
             },
             audio, Qt::CopyAction, [&] { return Below(logicPage->ListView3); },
             [&] { return Middle(logicPage->Panel17); }, [&] { return logicPage->Panel17->text().contains("Mic"); }},
            // A drop beside the GPO rows lands (it selects no row and assigns nothing).
            {"GPI onto a GPO, from the list's header", "GPO Routing", [&] { PickLogic(Door()); }, logic,
             Qt::CopyAction, [&] { return Middle(logicPage->ListView14->header()); },
             [&] { return Cell(logicPage->ListView14, 0, 0); },
             [&] { return Text(logicPage->ListView14, 0, 2).contains("Door"); }},

            // The project's global logics and the device page.
            {"GPI onto a global logic, from the name field", nullptr,
             [&] {
                 // The project root shows PageControl1. Its TabSheet12 holds ListView21, and the
                 // GPI must land in column 3 of row 0, after first entering over the name field
                 // Edit30.
                 form->PageControl1->setCurrentWidget(form->PageControl1->TabSheet12);
                 PickLogic(Door());
             },
             logic, Qt::CopyAction, [&] { return Middle(form->PageControl1->Edit30); },
             [&] { return Cell(form->PageControl1->ListView21, 0, 3); },
             [&] { return Text(form->PageControl1->ListView21, 0, 3).contains("Door"); }},
            {"GPI onto the selected global logic's source panel, from the name field", nullptr,
             [&] {
                 form->PageControl1->setCurrentWidget(form->PageControl1->TabSheet12);
                 // Row 1 is selected, so the drop on Panel37 is checked in column 3 of row 1.
                 Click(Cell(form->PageControl1->ListView21, 1, 0));
                 PickLogic(Door());
             },
             logic, Qt::CopyAction, [&] { return Middle(form->PageControl1->Edit30); },
             [&] { return Middle(form->PageControl1->Panel37); },
             [&] { return Text(form->PageControl1->ListView21, 1, 3).contains("Door"); }},
            {"GPI onto a PIN-enable source, from the tabs", "",
             [&] {
                 // The device page's tab that holds Panel25 is made current. The drag enters over
                 // the tab bar, which refuses it, and Landed reads PinLogic1 of the device's user
                 // groups.
                 ShowTabOf(form->FDevicePage->PageControl3, form->findChild<QLabel*>("Panel25"));
                 PickLogic(Door());
             },
             logic, Qt::CopyAction, [&] { return Middle(form->FDevicePage->PageControl3->tabBar()); },
             [&] { return Middle(form->findChild<QLabel*>("Panel25")); },
             [&] {
                 kvr::model::TUserGroups groups;
                 kvr::model::GetUserGroups(Device(), groups);
                 return int(groups.PinLogic1) == Door();
             }},
            {"GPI onto the preparation mode's source, from the tabs", "",
             [&] {
                 ShowTabOf(form->FDevicePage->PageControl3, form->findChild<QLabel*>("PrepModeText"));
                 PickLogic(Door());
             },
             logic, Qt::CopyAction, [&] { return Middle(form->FDevicePage->PageControl3->tabBar()); },
             [&] { return Middle(form->findChild<QLabel*>("PrepModeText")); },
             [&] { return form->findChild<QLabel*>("PrepModeText")->text().contains("Door"); }},

            // The console: palette to picture and back.
            {"a fader module from the palette onto a lower slot, across the upper row", "Console",
             [&] {
                 // With TabControl1 at index 1, StartPaletteDrag is called before data for module
                 // type 20 is offered. Upper slot 12 must refuse it and lower slot 1 must take it.
                 Console().TabControl1->setCurrentIndex(1);
                 QApplication::processEvents();
                 Console().Controller().StartPaletteDrag();
             },
             [] { return kvr::console::MakeModuleDrag(20); }, Qt::CopyAction, [&] { return Slot(12); },
             [&] { return Slot(1); }, [&] { return TypeAt(1) == 20; }},
            {"a placed module onto the palette, across the other row", "Console",
             [&] {
                 // Slot 1 holds the type 20 module from the previous case. It is clicked and
                 // StartPictureDrag called before data for -1 is offered; other-row slot 11 must
                 // refuse it and the palette must take it.
                 Console().TabControl1->setCurrentIndex(1);
                 Click(Slot(1));
                 Console().Controller().StartPictureDrag();
             },
             [] { return kvr::console::MakeModuleDrag(-1); }, Qt::MoveAction, [&] { return Slot(11); },
             [&] { return Middle(Console().ListView2->viewport()); },
             [&] {
                 // EndDrag finishes the controller's drag before the slot is read. Slot 1 must
                 // then be empty, type 0.
                 Console().Controller().EndDrag();
                 return TypeAt(1) == 0;
             }},
            {"a placed module across the palette and back onto the picture", "Console",
             [&] {
                 // A module is placed at slot 2, clicked, and picked up with palette row 1
                 // current. The drag enters slot 12, which refuses it, passes over the palette
                 // whatever that answers, and must land at slot 4, leaving slot 2 empty and type
                 // 12 at slot 4.
                 Console().TabControl1->setCurrentIndex(1);
                 kvr::console::AddConsoleModule(Device(), 0, 2, 10);
                 Click(Slot(2));
                 Console().ListView2->setCurrentRow(1); // "Central Module KX730-012"
                 Console().Controller().StartPictureDrag();
             },
             [] { return kvr::console::MakeModuleDrag(-1); }, Qt::MoveAction, [&] { return Slot(12); },
             [&] { return Slot(4); },
             [&] {
                 Console().Controller().EndDrag();
                 return TypeAt(2) == 0 && TypeAt(4) == 12;
             },
             [&] { return Middle(Console().ListView2->viewport()); }},
            {"GPI onto a lamp source of a user-defined key, across the list's header", "Console",
             [&] {
                 Console().TabControl1->setCurrentIndex(0); // "Keys"
                 // A module is placed at position 0, and the placement must return an empty
                 // refusal.
                 QVERIFY(kvr::console::AddConsoleModule(Device(), 0, 0, 10).Refusal.empty());
                 // The key record starts zeroed; the text and bytes 31 and 33 are set before
                 // SetKeyFunction stores it for ModuleSlotID(0, 0).
                 kvr::model::TKeyRecord key{};
                 kvr::console::KeyRecordView(key).SetText("LAMP");
                 key[31] = 4; // "User Defined"
                 key[33] = 0x24;
                 kvr::model::SetKeyFunction(Device(), 0, key, 1, kvr::console::ModuleSlotID(0, 0));
                 // The selection is written directly into the form's console state, and the record
                 // is read back from the model, so Refresh draws the stored key's options.
                 // ListView1 must then be visible for the drop on its column 2.
                 auto& state = form->FConsoleState;
                 state.SelectedSlot = 0;
                 state.SelectedKey = 0;
                 kvr::model::GetKeyFunction(Device(), 0, state.SelectedKeyRecord, kvr::console::ModuleSlotID(0, 0));
                 Console().Refresh();
                 QVERIFY(Console().KeyOptions->ListView1->isVisible());
                 PickLogic(Door());
             },
             logic, Qt::CopyAction, [&] { return Middle(Console().KeyOptions->ListView1->header()); },
             [&] { return Cell(Console().KeyOptions->ListView1, 0, 2); },
             [&] { return Text(Console().KeyOptions->ListView1, 0, 2).contains("Door"); }},
        };
        // The node currently shown. Select runs only when a case names a different node from the
        // case before it.
        std::string shown;
        for (const Case& c : cases) {
            // Cases of one page follow each other on the page as it was left.
            const std::string node = c.Node ? c.Node : "(project)";
            // A null node selects the first level-0 node of device -1, the project root. An empty
            // text selects the first level-1 node of device 0, the device's own node. Any other
            // text selects the first node of device 0 with that text at any level.
            if (node != shown) {
                if (!c.Node)
                    Select(-1, 0, nullptr);
                else
                    Select(0, *c.Node ? -1 : 1, *c.Node ? c.Node : nullptr);
            }
            shown = node;
            // Prepare runs after the page is shown, so its clicks and picks reach the widgets of
            // that page.
            c.Prepare();
            // The page laid out anew; where it is larger than the window, scrolled to the target
            // as a user scrolls it.
            QApplication::processEvents();
            // This step runs only when the window has a scroll area named PageScroll. The Accepts
            // spot is computed here for its widget and computed again after scrolling, so the
            // point used matches the scrolled layout.
            if (auto* scroll = form->findChild<QScrollArea*>("PageScroll")) {
                scroll->ensureWidgetVisible(c.Accepts().Widget);
                QApplication::processEvents();
            }
            // Data is called after Prepare, so a source drag carries the source picked there and a
            // console drag follows the controller call made there.
            WindowDrag drag(c.Data(), c.Actions);
            const Spot refuses = c.Refuses();
            // MoveTo returns whether the target accepted the move. This first move must be
            // refused, or the case would not cover a drag that entered where it may not land.
            QVERIFY2(!drag.MoveTo(refuses.Widget, refuses.At), c.Name);
            // The answer at the Via spot is ignored; only the passing over matters.
            if (c.Via) {
                const Spot via = c.Via();
                drag.MoveTo(via.Widget, via.At);
            }
            const Spot accepts = c.Accepts();
            // The same drag, still in progress, must now be accepted and dropped. Landed then
            // checks the model, or the text the widgets show.
            QVERIFY2(drag.MoveTo(accepts.Widget, accepts.At), c.Name);
            QVERIFY2(drag.Drop(), c.Name);
            QVERIFY2(c.Landed(), c.Name);
        }
    }
};

// KVR_QTEST_MAIN supplies main for this test object. The moc output is included after it because
// the Q_OBJECT class is declared in this .cpp file.
KVR_QTEST_MAIN(DropTargetsTest)
#include "droptargets_qtest.moc"
