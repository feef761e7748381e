// The lists of the windows beside the editing pages, as a user meets them: the maintenance window
// over an emulated device and its modules, the project summary, the print window, a watch window
// and the logic- and audio-source windows a page opened. In each list a row is chosen with a
// click and its highlight taken off again with a Ctrl+click, both through the window system. The
// window then offers the commands it offers when the program itself leaves no row chosen after
// the same click (for the maintenance window, its "no node" state), and every command it offers
// (buttons, boxes, fields, drop-down lists, menu and popup items, Delete and Space on the list)
// does what it does then: nothing to the row that went. Nothing that acts on the row (a popup
// entry, a field of the row, a button for it) is offered with no row chosen, and with the row
// chosen it is offered as the window's rules say for that row. A move key after the highlight
// went goes on from the row the user was on, as it does from that row highlighted.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/printform.h"
#include "app/watchwindow.h"
#include "client/loopbackclient.h"
#include "controls/shownrow.h"
#include "diagnostics/kvrinfoformat.h"
#include "editors/logic/logicpagewidget.h"
#include "editors/audio/outputroutingwidget.h"
#include "editors/sources/audioreswin.h"
#include "editors/sources/reswindow.h"
#include "kvrdata/deviceaddr.h"
#include "listsample.h"
#include "platform/recordingprinter.h"
#include "service/maintenance/mtnform.h"
#include "service/summary/ibform.h"
#include "service/watch/watchform.h"
#include "support/loopbackprograms.h"
#include "support/qtestmain.h"
#include "support/windowclick.h"

using namespace kvr::app;
using kvr::testsupport::ClickThroughWindow;
using kvr::testsupport::KeyThroughWindow;

namespace {

// One window of the sweep.
struct ListWindowCase {
    QString Name;
    // Opens the window afresh, shown, and returns it.
    std::function<QWidget*()> Open;
    // What the window's commands changed, to compare.
    std::function<QString(QWidget*)> Effect;
    // The rows chosen in turn, each by its place in the list ("1", "0.1").
    QStringList Rows;
    // A click on a row also ticks it (and a Ctrl+click clears it again).
    bool ClickTicks = false;
    // Runs once the window is set up, before a command.
    std::function<void()> Ready = [] {};
    // The commands the window's rule turns off with no row chosen, by name.
    QStringList OffWithNoRow = {};
    // The fields and buttons that act on the chosen row, by name; the window's popup entries are
    // found by themselves.
    QStringList RowControls = {};
    // Of those and the popup entries, the ones offered with the row at a place chosen.
    std::map<QString, QStringList> OnWithRow = {};
};

// How a row is left before a command: chosen by a click, its highlight taken off with a
// Ctrl+click after the click, or the program's own choice of no row after the click.
enum class RowState { Chosen, TakenOff, NoneChosen };

// One thing the user does in the window.
struct WindowCommand {
    // The first three as test::ControlAct.
    enum Kind { Click, Type, Step, Trigger, Key } What;
    QString Path; // the widget's place in the window, or the action's name
    Qt::Key KeyCode = Qt::Key_unknown;
    QString Name;
};

// What an emulated device has received so far.
struct Received {
    int Blocks = -1;
    int Datagrams = -1;
    bool operator==(const Received&) const = default;
};

// The lists a user sees in the window, by place.
QStringList WindowLists(QWidget* Window)
{
    QStringList out;
    for (QAbstractItemView* view : test::VisibleLists(Window))
        out << test::FieldPath(view);
    return out;
}

QModelIndex IndexAt(QAbstractItemView* View, const QString& Place)
{
    QModelIndex index = View->rootIndex();
    for (const QString& part : Place.split('.'))
        index = View->model()->index(part.toInt(), 0, index);
    return index;
}

void Settle()
{
    QTest::qWait(30);
}

// A click on the row, as a user's.
void ClickRow(QAbstractItemView* View, const QModelIndex& Index, Qt::KeyboardModifiers Modifiers = {})
{
    if (auto* tree = qobject_cast<QTreeView*>(View))
        for (QModelIndex p = Index.parent(); p.isValid(); p = p.parent())
            tree->expand(p);
    View->scrollTo(Index);
    const QRect rect = View->visualRect(Index);
    ClickThroughWindow(View->viewport(), QPoint(rect.left() + std::min(20, rect.width() / 2), rect.center().y()), Modifiers);
    Settle();
}

QAction* ActionNamed(QWidget* Window, const QString& Name)
{
    for (QAction* action : Window->findChildren<QAction*>())
        if (action->objectName() == Name)
            return action;
    return nullptr;
}

// What the window offers: each named action and each button, box, field and drop-down list, on
// or off.
QStringList Offers(QWidget* Window)
{
    QStringList out;
    for (QAction* action : Window->findChildren<QAction*>())
        if (!action->objectName().isEmpty() && !action->isSeparator())
            out << action->objectName() + (action->isEnabled() && action->isVisible() ? " on" : " off");
    for (QWidget* w : Window->findChildren<QWidget*>())
        if (w->isVisible() && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)))
            out << test::FieldPath(w) + (w->isEnabled() ? " on" : " off");
    out.sort();
    return out;
}

// The entries of the window's popup menus (menus of no menu bar), each on when it can be chosen
// there: enabled and shown, in a submenu that is on.
std::map<QString, bool> PopupEntries(QWidget* Window)
{
    std::map<QString, bool> out;
    const std::function<void(const QMenu*, bool)> walk = [&](const QMenu* Menu, bool On) {
        for (QAction* action : Menu->actions()) {
            if (action->isSeparator() || action->objectName().isEmpty())
                continue;
            const bool on = On && action->isEnabled() && action->isVisible();
            out[action->objectName()] = on;
            if (action->menu() != nullptr)
                walk(action->menu(), on);
        }
    };
    for (QMenu* menu : Window->findChildren<QMenu*>()) {
        bool popup = qobject_cast<QMenu*>(menu->parent()) == nullptr;
        for (QObject* p = menu->parent(); p != nullptr; p = p->parent())
            popup = popup && qobject_cast<QMenuBar*>(p) == nullptr;
        if (popup)
            walk(menu, true);
    }
    return out;
}

// What acts on the row that is offered: popup entries and the row's controls (a field read-only
// is not offered).
QStringList RowOffers(QWidget* Window, const QStringList& RowControls)
{
    QStringList out;
    for (const auto& [name, on] : PopupEntries(Window))
        if (on)
            out << name;
    for (const QString& name : RowControls) {
        auto* w = Window->findChild<QWidget*>(name);
        const auto* edit = qobject_cast<QLineEdit*>(w);
        if (w != nullptr && w->isVisible() && w->isEnabled() && (edit == nullptr || !edit->isReadOnly()))
            out << name;
    }
    out.sort();
    return out;
}

// The place of an index in its list ("1", "0.1"), "none" for no index.
QString PlaceOf(const QModelIndex& Index)
{
    QStringList parts;
    for (QModelIndex i = Index; i.isValid(); i = i.parent())
        parts.prepend(QString::number(i.row()));
    return parts.isEmpty() ? QString("none") : parts.join('.');
}

std::vector<WindowCommand> Commands(QWidget* Window, const QString& List)
{
    std::vector<WindowCommand> out;
    for (const test::ControlCommand& c : test::ControlCommands(Window))
        out.push_back({static_cast<WindowCommand::Kind>(c.What), c.Path, {}, c.Name});
    for (QAction* action : Window->findChildren<QAction*>())
        if (!action->objectName().isEmpty() && !action->isSeparator() && action->menu() == nullptr && action->isEnabled() &&
            action->isVisible())
            out.push_back({WindowCommand::Trigger, action->objectName(), {}, action->objectName()});
    out.push_back({WindowCommand::Key, List, Qt::Key_Delete, "Delete"});
    out.push_back({WindowCommand::Key, List, Qt::Key_Space, "Space"});
    return out;
}

void Do(QWidget* Window, const WindowCommand& C)
{
    Window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), Window);
    if (C.What == WindowCommand::Trigger) {
        if (QAction* action = ActionNamed(Window, C.Path); action != nullptr && action->isEnabled())
            action->trigger();
        Settle();
        return;
    }
    QWidget* w = test::FieldAt(Window, C.Path);
    if (w == nullptr || !w->isVisible() || !w->isEnabled())
        return;
    if (C.What == WindowCommand::Key) {
        w->setFocus();
        KeyThroughWindow(C.KeyCode);
    } else {
        test::DoControlCommand(w, static_cast<test::ControlAct>(C.What));
    }
    Settle();
}

QString TreeRows(const QTreeWidget* Tree)
{
    QStringList rows;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(Tree)); *it != nullptr; ++it) {
        QStringList cells;
        for (int c = 0; c < Tree->columnCount(); ++c)
            cells << (*it)->text(c);
        rows << cells.join(" | ");
    }
    return rows.join('\n');
}

QString Hex(const test::Bytes& B)
{
    return QByteArray(reinterpret_cast<const char*>(B.data()), qsizetype(B.size())).toHex();
}

// Prints nowhere: the print dialog is cancelled.
class CancelledPrint : public kvr::platform::PrintService {
public:
    kvr::platform::Printer* CurrentPrinter() override { return &Printer; }
    bool ExecuteDialog() override { return false; }
    kvr::platform::RecordingPrinter Printer;
};

} // namespace

class WindowListsSweepTest : public QObject {
    Q_OBJECT

    test::StillClock clock;
    test::SweepWindow sweep;
    TCX4AppForm* form = nullptr;
    QString base; // the sample as opened, to open again
    test::Bytes baseBytes;
    QTemporaryDir folder; // the working folder: the watch list is kept there
    QString working;
    // The window open now with what it holds, freed by CloseWindow.
    QPointer<QWidget> window;
    std::unique_ptr<kvr::platform::MemorySettingsStore> store;
    // The maintenance window's server and devices: an emulated frame and panel with their
    // modules, and what each had received when the window was last set up.
    QTemporaryDir serverFolder;
    LoopbackPrograms programs;
    std::vector<Received> marks;
    QStringList faults, table;

    void CloseWindow()
    {
        QWidget* open = window.data();
        if (open != nullptr && open != static_cast<QWidget*>(ResWindow) && open != static_cast<QWidget*>(AudioResWin))
            delete open;
        for (QWidget* w : {static_cast<QWidget*>(ResWindow), static_cast<QWidget*>(AudioResWin)})
            w->hide();
        window = nullptr;
        Settle();
    }

    // The sample as opened, when a command changed it.
    void SampleAsOpened()
    {
        if (test::ProjectBytes(*form) == baseBytes)
            return;
        test::ReopenSample(sweep, static_cast<test::GoAheadPrompter&>(kvr::platform::prompter()), base);
    }

    QWidget* Shown(QWidget* W)
    {
        window = W;
        W->show();
        W->activateWindow();
        if (!QTest::qWaitForWindowActive(W))
            qWarning() << "not active:" << W->objectName();
        Settle();
        return W;
    }

    QWidget* OpenMaintenance()
    {
        store = std::make_unique<kvr::platform::MemorySettingsStore>();
        kvr::service::TMaintenanceServices services;
        services.Settings = store.get();
        services.LogStamp = [] { return std::string("2026-01-02 03:04:05.678"); };
        services.DateTimeText = [] { return std::string("02.01.2026 03:04"); };
        services.ConnectionDialog = [](TDeviceAddr&) { return 0; };
        services.OpenFile = [](const std::string&) { return true; };
        services.ServerLogFile = [] { return std::string(); };
        auto* mtn = new kvr::service::TMtnForm;
        mtn->SetCommunicationClient(std::make_unique<TKVRCommunicationClient>(nullptr, loopback::ServerServices(serverFolder.path())),
                                    services);
        // No pacing between blocks: the commands that clear hundreds of setups send the same, sooner.
        mtn->Frame()->KVRCC().TicksSend = 0;
        Shown(mtn);
        // Both devices with their modules, as the server heard them.
        const auto listed = [mtn] {
            const QTreeWidget* tree = mtn->ModuleVST;
            return tree->topLevelItemCount() == 2 && tree->topLevelItem(0)->childCount() == 3 && tree->topLevelItem(1)->childCount() == 1;
        };
        if (!QTest::qWaitFor(listed, WaitMs))
            qWarning().noquote() << "the maintenance window lists:\n" + TreeRows(mtn->ModuleVST);
        return mtn;
    }

    // What the device numbered Device (from 1) has received so far; -1 when it does not tell.
    Received ReceivedBy(int Device)
    {
        programs.emulator->send(QString("received %1").arg(Device));
        const auto line = programs.emulator->waitForLine(QString("received %1 ").arg(Device));
        if (!line)
            return {};
        return {wordValue(*line, "blocks").toInt(), wordValue(*line, "datagrams").toInt()};
    }

    // What both devices have received, once the blocks on their way arrived: their counts stood
    // still for a while.
    std::vector<Received> Arrived()
    {
        std::vector<Received> now{ReceivedBy(1), ReceivedBy(2)};
        for (int round = 0; round < 100; ++round) {
            QTest::qWait(30);
            std::vector<Received> later{ReceivedBy(1), ReceivedBy(2)};
            if (later == now)
                break;
            now = later;
        }
        return now;
    }

    // The blocks and datagrams the devices received since the window was set up, in order.
    QString DeviceTraffic()
    {
        const std::vector<Received> now = Arrived();
        QStringList out;
        for (int device = 1; device <= 2; ++device) {
            const int blocks = now[device - 1].Blocks - marks[device - 1].Blocks;
            const int datagrams = now[device - 1].Datagrams - marks[device - 1].Datagrams;
            if (blocks <= 0 && datagrams <= 0)
                continue;
            programs.emulator->send(QString("last %1 %2").arg(device).arg(std::max(blocks, datagrams)));
            QStringList blockLines, datagramLines;
            const QString prefix = QString("last %1 ").arg(device);
            while (const auto line = programs.emulator->waitForLine("")) {
                if (line->startsWith("ok last"))
                    break;
                if (line->startsWith(prefix + "block"))
                    blockLines << *line;
                else if (line->startsWith(prefix + "datagram"))
                    datagramLines << *line;
            }
            out += blockLines.mid(blockLines.size() - std::max(blocks, 0));
            out += datagramLines.mid(datagramLines.size() - std::max(datagrams, 0));
        }
        return out.join('\n');
    }

    QWidget* OpenSummary()
    {
        kvr::service::TSummaryServices services;
        auto clock = std::make_shared<std::uint64_t>(1000);
        services.Now = [clock] { return *clock += 25; };
        services.ProcessMessages = [] {};
        services.Wait = [clock](const std::function<bool()>&, unsigned Ms) { *clock += Ms; };
        auto* summary = new kvr::service::TIBForm(*form->Project(),
                                                  std::make_unique<TKVRCommunicationClient>(nullptr, test::FrameAndPanelServices()), services);
        Shown(summary);
        // The rows come with the window's first tick.
        if (!QTest::qWaitFor([summary] { return summary->DevList->topLevelItemCount() > 1; }))
            qWarning() << "the summary lists no devices";
        return summary;
    }

    QWidget* OpenPrint()
    {
        auto* print = new TPrintForm(*form, nullptr, std::make_unique<CancelledPrint>());
        Shown(print);
        // The devices are ticked one by one.
        ClickThroughWindow(print->RadioButton2, test::PressPoint(print->RadioButton2));
        Settle();
        return print;
    }

    // Chooses the source of the text in the source window and assigns it.
    static void AssignInWindow(kvr::editors::SourceWindow& Window, QTreeWidgetItem* Node)
    {
        Window.TreeView1->scrollToItem(Node);
        ClickThroughWindow(Window.TreeView1->viewport(), Window.TreeView1->visualItemRect(Node).center());
        for (QPushButton* button : Window.findChildren<QPushButton*>())
            if (button->text() == "Assign")
                ClickThroughWindow(button, button->rect().center());
        Settle();
    }

    // A watch window with two watches.
    QWidget* OpenWatch()
    {
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        const std::string project = folder.filePath("sample.kvp").toStdString();
        const std::uint32_t watched = form->Project()->Device(0)->GetDeviceID();
        kvr::service::TWatchForm* watch = OpenWatchWindow(
            form, [this] { return form->Project(); }, [project] { return project; }, test::FrameAndPanelServices(),
            [watched](Kvrdata_ns::TDeviceAddr& Addr) {
                Addr.CK = Kvrdata_ns::dckFixedIP;
                Addr.IP = 0x7F5A0001;
                Addr.DID = watched;
                return 1;
            });
        Shown(watch);
        for (int n = 0; n < 2; ++n) {
            ClickThroughWindow(watch->AddButton, watch->AddButton->rect().center());
            Settle();
            ResWindow->TreeView1->expandAll();
            QTreeWidgetItemIterator leaf(ResWindow->TreeView1, QTreeWidgetItemIterator::NoChildren);
            while (*leaf != nullptr && (*leaf)->parent() == nullptr)
                ++leaf;
            for (int i = 0; i < n && *leaf != nullptr; ++i)
                ++leaf;
            if (*leaf != nullptr)
                AssignInWindow(*ResWindow, *leaf);
        }
        ResWindow->hide();
        if (!QTest::qWaitFor([watch] { return watch->WatchView->topLevelItemCount() == 2; }))
            qWarning() << "the watch window has" << watch->WatchView->topLevelItemCount() << "watches";
        return Shown(watch);
    }

    // The source window a page's button opened for the row of the page's list.
    QWidget* OpenSourceWindow(const QStringList& Node, QAbstractItemView* List, QWidget* Button, QWidget* Window)
    {
        SampleAsOpened();
        test::ShowNode(*form, Node);
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form))
            qWarning("the main window did not become active");
        ClickRow(List, List->model()->index(1, 0));
        ClickThroughWindow(Button, Button->rect().center());
        test::Settle(*form);
        window = Window;
        return Shown(Window);
    }

    std::vector<ListWindowCase> Cases()
    {
        const auto traffic = [this](QWidget*) { return DeviceTraffic(); };
        const auto project = [this](QWidget*) { return Hex(test::ProjectBytes(*form)); };
        return {
            {"maintenance window",
             [this] { return OpenMaintenance(); },
             traffic,
             {"0", "0.1", "1"},
             false,
             [this] { marks = Arrived(); },
             {"ModulesMnu", "UpdateMnu", "ModuleInfoActn", "AllModuleInfoActn", "ResetDeviceActn", "SaveSetup0Actn",
              "SaveSetup1_6Actn", "ClearParamMemActn", "SerialNumbersActn", "FactoryTestActn", "ResetHourMeterActn",
              "XMLModuleList", "CloseDeviceActn", "ResetModuleActn", "GetCardsActn", "SetModuleIDActn", "LampTestActn",
              "LampTestOn", "LampTestOff", "AdjustContrastActn", "UpdateFirmwareActn"},
             {},
             // A device gets only the reset of all its modules; module 1001 (type 2) every entry of a
             // module but the contrast, with module IDs 1 to 10.
             {{"0", {"ModuleResetPopUp"}},
              {"0.1", {"InformationPopUp", "ModuleResetPopUp", "TestmodePopUp", "LampTestOn", "LampTestOff", "SetModuleID1",
                       "ID_1", "ID_2", "ID_3", "ID_4", "ID_5", "ID_6", "ID_7", "ID_8", "ID_9", "ID_10"}},
              {"1", {"ModuleResetPopUp"}}}},
            {"project summary",
             [this] { return OpenSummary(); },
             [](QWidget* W) {
                 auto* summary = static_cast<kvr::service::TIBForm*>(W);
                 return TreeRows(summary->DevList) + "\n" + summary->Out->toPlainText();
             },
             {"1"},
             false,
             [] {},
             {},
             {"txtFrameSN", "txtPowerSN"},
             {{"1", {"txtFrameSN"}}}},
            {"print window",
             [this] { return OpenPrint(); },
             [](QWidget* W) {
                 const kvr::reports::PrintRun& run = static_cast<TPrintForm*>(W)->Run();
                 QString out = run.AllChecked ? "all" : "selected";
                 for (const auto& item : run.Items)
                     out += QString(" %1").arg(item.Checked);
                 for (const bool box : run.BoxChecked)
                     out += QString(" %1").arg(box);
                 return out;
             },
             {"1"},
             true},
            {"watch window",
             [this] { return OpenWatch(); },
             [](QWidget* W) { return TreeRows(static_cast<kvr::service::TWatchForm*>(W)->WatchView); },
             {"1"},
             false,
             [] {},
             {},
             {"DelButton"},
             {{"1", {"DelButton"}}}},
            {"logic-source window",
             [this] {
                 auto* page = form->LogicPage;
                 return OpenSourceWindow({"Frame 1", "Logic System", "Logic Delay"}, page->ListView3, page->Button17, ResWindow);
             },
             project,
             {"0", "1.0"}},
            {"audio-source window",
             [this] {
                 auto* page = form->OutputRoutingPage;
                 return OpenSourceWindow({"Frame 1", "Audio System", "Output Routing"}, page->ListView12, page->Button42,
                                         AudioResWin);
             },
             project,
             {"0", "1.0"}},
        };
    }

    // The window opened with the row at the place chosen by a click, then its highlight taken off
    // with a Ctrl+click, or left to the program's own choice of no row; null when the list has no
    // row there.
    QWidget* Setup(const ListWindowCase& Case, const QString& List, const QString& Place, RowState State)
    {
        CloseWindow();
        QWidget* w = Case.Open();
        auto* view = qobject_cast<QAbstractItemView*>(test::FieldAt(w, List));
        const QModelIndex index = view != nullptr ? IndexAt(view, Place) : QModelIndex();
        if (!index.isValid())
            return nullptr;
        ClickRow(view, index);
        if (State == RowState::TakenOff) {
            ClickRow(view, IndexAt(view, Place), Qt::ControlModifier);
        } else if (State == RowState::NoneChosen) {
            if (Case.ClickTicks)
                ClickRow(view, IndexAt(view, Place));
            kvr::controls::chooseRow(view, -1);
        }
        Settle();
        Case.Ready();
        return w;
    }

    // The row the list shows after Down, with the row chosen or after its highlight went.
    QString ShownAfterDown(const ListWindowCase& Case, const QString& List, const QString& Place, RowState State)
    {
        QWidget* w = Setup(Case, List, Place, State);
        Do(w, {WindowCommand::Key, List, Qt::Key_Down, "Down"});
        auto* view = qobject_cast<QAbstractItemView*>(test::FieldAt(window, List));
        return view != nullptr ? PlaceOf(kvr::controls::shownIndex(view)) : QString("no list");
    }

    // What acts on the row: offered as the window's rules say with the row chosen, and not at all
    // once it is not; a move key goes on from the user's row.
    void SweepRowOffers(const ListWindowCase& Case, const QString& List, const QString& Place, const QStringList& Taken,
                        const QStringList& None)
    {
        const QString where = Case.Name + " | " + List + " | row " + Place;
        for (const QString& offer : Taken)
            faults << where + ": offers " + offer + ", which acts on the row, after the highlight went";
        for (const QString& offer : None)
            if (!Taken.contains(offer))
                faults << where + ": offers " + offer + ", which acts on the row, with no row chosen";
        QWidget* w = Setup(Case, List, Place, RowState::Chosen);
        if (const auto expected = Case.OnWithRow.find(Place); expected != Case.OnWithRow.end()) {
            QStringList want = expected->second;
            want.sort();
            const QStringList got = RowOffers(w, Case.RowControls);
            if (got != want)
                faults << where + ": with the row chosen offers " + got.join(", ") + " instead of " + want.join(", ");
        }
        // Down from the row chosen; when it finds no row below, none after the highlight went.
        const QString fromChosen = ShownAfterDown(Case, List, Place, RowState::Chosen);
        const QString expected = fromChosen == Place ? QString("none") : fromChosen;
        const QString fromTakenOff = ShownAfterDown(Case, List, Place, RowState::TakenOff);
        if (fromTakenOff != expected)
            faults << where + ": Down after the highlight went shows row " + fromTakenOff + " instead of " + expected;
    }

    void SweepList(const ListWindowCase& Case, const QString& List, const QString& Place)
    {
        const QString where = Case.Name + " | " + List + " | row " + Place;
        QWidget* w = Setup(Case, List, Place, RowState::TakenOff);
        if (w == nullptr) {
            table << where + " | no such row";
            return;
        }
        auto* view = qobject_cast<QAbstractItemView*>(test::FieldAt(w, List));
        if (kvr::controls::shownIndex(view).isValid())
            faults << where + ": the Ctrl+click left the row highlighted";
        const QStringList taken = Offers(w);
        const QStringList rowTaken = RowOffers(w, Case.RowControls);
        for (const QString& name : Case.OffWithNoRow)
            if (taken.contains(name + " on") || !taken.contains(name + " off"))
                faults << where + ": offers " + name + " after the highlight went, as its rule does not with no row chosen";
        const std::vector<WindowCommand> commands = Commands(w, List);
        Setup(Case, List, Place, RowState::NoneChosen);
        const QStringList none = Offers(window);
        const QStringList rowNone = RowOffers(window, Case.RowControls);
        for (const QString& offer : taken)
            if (!none.contains(offer))
                faults << where + ": offers " + offer + " after the highlight went, as it does not with no row chosen";
        SweepRowOffers(Case, List, Place, rowTaken, rowNone);
        QStringList tried, acted;
        for (const WindowCommand& c : commands) {
            tried << c.Name;
            w = Setup(Case, List, Place, RowState::TakenOff);
            const QString before = Case.Effect(w);
            Do(w, c);
            const QString after = window != nullptr ? Case.Effect(window) : QString();
            if (after == before)
                continue;
            w = Setup(Case, List, Place, RowState::NoneChosen);
            const QString beforeNone = Case.Effect(w);
            Do(w, c);
            const QString afterNone = window != nullptr ? Case.Effect(window) : QString();
            if (beforeNone != before)
                faults << where + ": the window could not be set up alike for " + c.Name;
            else if (afterNone != after)
                faults << where + ": " + c.Name + " acted on the row after its highlight went";
            else
                acted << c.Name;
        }
        CloseWindow();
        table << where + " | changes with no row: " + (acted.isEmpty() ? QString("none") : acted.join(", ")) +
                     " | tried: " + tried.join(", ");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        working = QDir::currentPath();
        test::OpenSample(sweep, clock);
        form = sweep.Form;
        kvr::platform::setPrompter(std::make_unique<test::GoAheadPrompter>());
        base = QString::fromStdString(sweep.File) + ".sample";
        QVERIFY(QFile::copy(QString::fromStdString(sweep.File), base));
        baseBytes = test::ProjectBytes(*form);
        // A user who goes ahead with every question of the service windows but going online.
        InfoFormatter->SetMessagePresenter([](int, const std::string&, unsigned Code, const std::string& Buttons) {
            if (Code == 0x21070028)
                return static_cast<int>(mrNo);
            if (Buttons.find('Y') != std::string::npos)
                return static_cast<int>(mrYes);
            return Buttons.find('O') != std::string::npos ? static_cast<int>(mrOk) : DefaultModalResult(Buttons);
        });
        QVERIFY(QDir::setCurrent(folder.path()));

        QVERIFY(serverFolder.isValid());
        const std::string error = programs.startWithDevicePort(
            KVR_RUREZ_PATH, serverFolder.path(), {}, KVR_DEVEMU_PATH,
            [](int port) {
                return QStringList{
                    QString("ip=127.0.90.2,port=%1,serial=0x5A0002,name=FRAME,pid=ABCD,did=1,modules=1001:2:0/1002:3:1/1003:31:0").arg(port),
                    QString("ip=127.0.90.3,port=%1,serial=0x5A0003,name=PANEL,pid=ABCD,did=2,modules=7:4:0").arg(port)};
            },
            200);
        QVERIFY2(error.empty(), error.c_str());
    }
    void cleanupTestCase()
    {
        CloseWindow();
        QCOMPARE(programs.stopAndCheck(), std::string());
        InfoFormatter->SetMessagePresenter(nullptr);
        QDir::setCurrent(working);
        sweep.Close();
    }

    void everyCommandActsOnNoRowOnceTheHighlightWent()
    {
        // A window that asks in a modal pass of its own is answered by closing it.
        QTimer modals;
        connect(&modals, &QTimer::timeout, this, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        modals.start(50);
        const QString only = qEnvironmentVariable("SWEEP_ONLY");
        int lists = 0;
        for (const ListWindowCase& c : Cases()) {
            if (!only.isEmpty() && !c.Name.startsWith(only))
                continue;
            CloseWindow();
            const QStringList paths = WindowLists(c.Open());
            QVERIFY2(!paths.isEmpty(), qPrintable(c.Name));
            for (const QString& path : paths)
                for (const QString& place : c.Rows) {
                    SweepList(c, path, place);
                    ++lists;
                }
        }
        for (const QString& line : table)
            qInfo().noquote() << line;
        for (const QString& fault : faults)
            qWarning().noquote() << fault;
        QVERIFY(lists >= 6 || !only.isEmpty());
        QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + " faults"));
    }
};

KVR_QTEST_MAIN(WindowListsSweepTest)
#include "windowlists_sweep_qtest.moc"
