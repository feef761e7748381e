// Every table, grid and drawn list that a pointer edits is used by keys alone, as a Qt table is:
// Tab reaches it and it shows a current cell, the arrow keys move that cell, F2 or Return opens
// the cell's editor, Escape closes it unchanged, typing edits the cell, and the menu key and
// Shift+F10 open the cell's popup. The lists whose double click opens an editor take F2 and
// Return as that double click. And every cell editor of the frame I/O table stays over the cell
// it edits: the table scrolling under it moves it along, and the arrow keys in the label editor
// store the label and go on to the label above or below instead of scrolling the table away.
// The keys go to the focused widget of the shown window; what shows is read from its pictures.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include "app/frameio/frameeditor.h"
#include "app/projectpages/gllamp.h"
#include "app/projectpages/glprotoform.h"
#include "console/consoleeditorstate.h"
#include "console/moduleplacement.h"
#include "console/moduletypes.h"
#include "console/pages/consolepage.h"
#include "console/pages/consolewidgets.h"
#include "console/pages/keyoptionspanel.h"
#include "editors/sources/audioreswin.h"
#include "editors/sources/reswindow.h"
#include "model/keyrecordview.h"
#include "model/slottablecolumns.h"
#include "support/qtestmain.h"
#include "support/windowpopup.h"
#include "sweep.h"

using namespace kvr::app;
using kvr::app::frameio::CellEditor;
using kvr::app::frameio::TSlotPanel;

namespace {

// Which lists a double click edits: a signal's receivers, read as a widget's own code reads them.
class Receivers : public QObject {
public:
    static int Of(const QObject* Object, const char* Signal) { return (Object->*(&Receivers::receivers))(Signal); }
};

// A key pressed and let go in the widget that has the keyboard.
void Key(int K, Qt::KeyboardModifiers Modifiers = {})
{
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus != nullptr, "no widget has the keyboard");
    QTest::keyClick(focus, static_cast<Qt::Key>(K), Modifiers);
    QApplication::processEvents();
}

// Text typed key by key, each key into the widget that has the keyboard then.
void Type(const QString& Text)
{
    for (const QChar c : Text) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus != nullptr, "no widget has the keyboard");
        QTest::keyClick(focus, c.toLatin1());
        QApplication::processEvents();
    }
}

// Presses Tab from Start until Target has the keyboard; false when the chain comes back round.
bool TabTo(QWidget* Start, QWidget* Target)
{
    Start->setFocus(Qt::TabFocusReason);
    for (int press = 0; press < 600; ++press) {
        QWidget* now = QApplication::focusWidget();
        if (now == Target)
            return true;
        if (now == nullptr || (press > 0 && now == Start))
            return false;
        QTest::keyClick(now, Qt::Key_Tab);
        QApplication::processEvents();
    }
    return false;
}

// Where the widget with the keyboard shows its current cell on Area: the part of Area's picture
// that the keyboard's focus changes. Empty when the focus shows nothing there.
QRect FocusMark(QWidget* Keys, QWidget* Area)
{
    const QRect seen = Area->visibleRegion().boundingRect();
    const QImage focused = Area->grab(seen).toImage();
    Keys->clearFocus();
    QApplication::processEvents();
    const QImage unfocused = Area->grab(seen).toImage();
    Keys->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    QRect mark;
    if (focused.size() != unfocused.size())
        return mark;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y))
                mark |= QRect(x, y, 1, 1);
    return mark.translated(seen.topLeft());
}

QTreeWidgetItem* NodeStartingWith(TCX4AppForm& Form, const QStringList& Texts)
{
    Form.ProjectTree->expandAll();
    QTreeWidgetItem* item = Form.ProjectTree->topLevelItem(0);
    for (const QString& text : Texts) {
        QTreeWidgetItem* found = nullptr;
        for (QTreeWidgetItemIterator it(item); *it != nullptr && found == nullptr; ++it)
            if ((*it)->text(0).startsWith(text) && *it != item)
                found = *it;
        item = found;
        if (item == nullptr)
            return nullptr;
    }
    return item;
}

void ShowNode(TCX4AppForm& Form, const QStringList& Texts)
{
    QTreeWidgetItem* item = NodeStartingWith(Form, Texts);
    QVERIFY2(item != nullptr, qPrintable(Texts.join(" > ")));
    Form.ProjectTree->setCurrentItem(item);
    test::Settle(Form);
}

// Every failure on a line of its own (a test's message is cut short), then the verdict.
void Verdict(const QStringList& Failures)
{
    for (const QString& failure : Failures)
        qWarning().noquote() << failure;
    QVERIFY2(Failures.isEmpty(), qPrintable(QString("%1 failures, listed above").arg(Failures.size())));
}

std::string LabelOf(TSlotPanel& Panel, int Slot, int Row)
{
    const auto entry = Panel.View.Record(Slot).Entry(Row);
    return entry ? entry->Label : std::string("(none)");
}

} // namespace

class CellKeysSweepTest : public QObject {
    Q_OBJECT

    test::SweepWindow sweep;
    TCX4AppForm* form = nullptr;

    TSlotPanel* Panel() { return form->findChild<TSlotPanel*>(); }
    kvr::console::ConsolePage* Console() { return form->ConsolePageWidget; }
    kvr::console::ConsoleEditorState& State() { return form->FConsoleState; }
    kvr::model::TDevice& Device() { return *form->FProject->Model()->Device(0); }

    // A table, grid or drawn list: how a user comes to it, the widget that takes its keys, the
    // picture it shows its cells on, and the edit of a cell, made and checked by keys.
    struct Walk {
        const char* Name;
        std::function<QWidget*()> Reach; // shows it and Tabs to it; null when Tab never got there
        std::function<QWidget*()> Area;
        std::function<void(QStringList& Failures)> Edit;
    };

    std::vector<Walk> Walks()
    {
        return {
            {"DSP Frame I/O, whole frame",
             [this]() -> QWidget* {
                 ShowNode(*form, {"Frame 1", "DSP Frame I/O"});
                 return TabTo(form->ProjectTree, Panel()->SlotScrollBox) ? Panel()->SlotScrollBox : nullptr;
             },
             [this] { return Panel()->SlotImage; },
             [this](QStringList& Failures) { EditFrameTable(Failures, 0); }},
            {"DSP Frame I/O, MADI channels of slot 10",
             [this]() -> QWidget* {
                 ShowNode(*form, {"Frame 1", "DSP Frame I/O", "Slot 10"});
                 return TabTo(form->ProjectTree, Panel()->SlotScrollBox) ? Panel()->SlotScrollBox : nullptr;
             },
             [this] { return Panel()->SlotImage; },
             [this](QStringList& Failures) { EditFrameTable(Failures, 9); }},
            {"console picture, \"Console\"",
             [this]() -> QWidget* {
                 ShowNode(*form, {"Frame 1", "Console"});
                 Console()->TabControl1->setCurrentIndex(kvr::console::pmConsole);
                 test::Settle(*form);
                 return TabTo(form->ProjectTree, Console()->ConsoleImg) ? Console()->ConsoleImg : nullptr;
             },
             [this] { return Console()->ConsoleImg; },
             [this](QStringList& Failures) { EditConsolePicture(Failures); }},
            {"selected module's keys",
             [this]() -> QWidget* {
                 Console()->TabControl1->setCurrentIndex(kvr::console::pmKeys);
                 test::Settle(*form);
                 if (!TabTo(form->ProjectTree, Console()->ConsoleImg))
                     return nullptr;
                 // Return on the picture's slot goes on to its module's keys.
                 Key(Qt::Key_Return);
                 return QApplication::focusWidget() == Console()->ModuleImg ? Console()->ModuleImg : nullptr;
             },
             [this] { return Console()->ModuleImg; },
             [this](QStringList& Failures) { EditModuleKeys(Failures); }},
            {"key colour fields",
             [this]() -> QWidget* {
                 QWidget* fields = Console()->KeyOptions->ColourFields[0]->parentWidget();
                 return TabTo(Console()->KeyOptions->Edit8, fields) ? fields : nullptr;
             },
             [this] { return Console()->KeyOptions->ColourFields[0]->parentWidget(); },
             [this](QStringList& Failures) { EditColours(Failures); }},
            {"global logic monitor's lamps",
             [this]() -> QWidget* {
                 GLProtoForm->Open([this] { return form->FProject->Model(); },
                                   [this](Kvrdata_ns::TUDPMsg&) { ++sent; });
                 if (!QTest::qWaitFor([] { return QApplication::activeWindow() == GLProtoForm; }, 5000))
                     return nullptr;
                 QWidget* lamps = GLProtoForm->Lamp(0)->parentWidget();
                 return TabTo(GLProtoForm->Reset, lamps) ? lamps : nullptr;
             },
             [] { return GLProtoForm->Lamp(0)->parentWidget(); },
             [this](QStringList& Failures) { EditLamps(Failures); }},
        };
    }
    int sent = 0;

    // The frame table: a label typed over, a level chosen in its list, the list left by Escape.
    void EditFrameTable(QStringList& Failures, int Slot)
    {
        TSlotPanel& panel = *Panel();
        const QRect first = FocusMark(panel.SlotScrollBox, panel.SlotImage);
        // From the table's first cell down to the slot's first row, then right to its label.
        Key(Qt::Key_Home, Qt::ControlModifier);
        while (FocusMark(panel.SlotScrollBox, panel.SlotImage).top() < panel.View.SlotTop(Slot) - 1) {
            const int before = FocusMark(panel.SlotScrollBox, panel.SlotImage).top();
            Key(Qt::Key_Down);
            if (FocusMark(panel.SlotScrollBox, panel.SlotImage).top() <= before) {
                Failures << "Down does not reach the slot's first row";
                return;
            }
        }
        Q_UNUSED(first);
        for (int right = 0; right < 12 && FocusMark(panel.SlotScrollBox, panel.SlotImage).center().x() < 330; ++right)
            Key(Qt::Key_Right);
        const QRect label = FocusMark(panel.SlotScrollBox, panel.SlotImage);
        if (label.center().x() <= 330 || label.center().x() >= 450) {
            Failures << "Right does not reach the label column";
            return;
        }
        const std::string before = LabelOf(panel, Slot, 0);
        Key(Qt::Key_F2);
        if (!panel.LabelEdit->isVisible() || QApplication::focusWidget() != panel.LabelEdit)
            Failures << "F2 on the label does not open its editor";
        else if (!InPicture(panel.LabelEdit).intersects(label))
            Failures << "the label editor opens away from its cell";
        Key(Qt::Key_Escape);
        if (panel.LabelEdit->isVisible() || QApplication::focusWidget() != panel.SlotScrollBox ||
            LabelOf(panel, Slot, 0) != before)
            Failures << "Escape does not close the label editor unchanged, back in the table";
        Type("YY");
        Key(Qt::Key_Return);
        if (LabelOf(panel, Slot, 0) != "YY")
            Failures << QString("typing YY and Return leave the label %1").arg(QString::fromStdString(LabelOf(panel, Slot, 0)));
        // The editor went on to the next label; Escape leaves it there, Up goes back.
        if (panel.LabelEdit->isVisible())
            Key(Qt::Key_Escape);
        Key(Qt::Key_Up);

        // The level: its list drops down, Escape leaves it unchanged, Down and Return choose.
        Key(Qt::Key_Right);
        const int level = panel.View.Record(Slot).Entry(0)->Level;
        Key(Qt::Key_Return);
        if (!panel.HeadRoomBox->isVisible() || !panel.HeadRoomBox->view()->isVisible()) {
            Failures << "Return on the level does not drop its list down";
            return;
        }
        Key(Qt::Key_Escape);
        if (!QTest::qWaitFor([&] { return !panel.HeadRoomBox->isVisible(); }, 2000) || QApplication::focusWidget() != panel.SlotScrollBox)
            Failures << "Escape in the level's list does not close it, back in the table";
        // The list runs from -30 to 0: from the top level the way is up.
        const int step = level < 0 ? 1 : -1;
        Key(Qt::Key_Return);
        Key(step > 0 ? Qt::Key_Down : Qt::Key_Up);
        Key(Qt::Key_Return);
        if (panel.View.Record(Slot).Entry(0)->Level != level + step)
            Failures << "the arrows and Return in the level's list do not choose the next level";
        if (QApplication::focusWidget() != panel.SlotScrollBox)
            Failures << "after a choice the keys are not back in the table";
    }

    // The console picture: the palette's module put into a slot by Return, the popup by keys.
    void EditConsolePicture(QStringList& Failures)
    {
        kvr::console::ConsolePage& page = *Console();
        // "40 Pushbutton KX730-025", chosen in the palette.
        for (int row = 0; row < page.ListView2->count(); ++row)
            if (page.ListView2->item(row)->data(Qt::UserRole).toInt() == 25)
                page.ListView2->setCurrentRow(row);
        page.ConsoleImg->setFocus(Qt::TabFocusReason);
        Key(Qt::Key_Home, Qt::ControlModifier);
        Key(Qt::Key_Return);
        if (kvr::model::ModuleType(kvr::console::ModuleEntryAt(Device(), 0, 10)) != 25)
            Failures << "Return does not put the palette's module into the first slot";
        if (State().SelectedSlot != 10)
            Failures << "the module put in by keys is not the slot chosen";
        QStringList captions;
        const bool opened = kvr::testsupport::WithKeyPopup([&](QMenu& Menu) { captions = kvr::testsupport::Captions(Menu); });
        if (!opened || !captions.contains("Delete Module"))
            Failures << "Shift+F10 does not open the slot's popup";
        if (!MenuKeyOpensPopup(page.ConsoleImg))
            Failures << "the menu key does not open the slot's popup";
    }

    // The menu key as the window system delivers it: a context-menu request for the window with
    // the keyboard, then the key itself.
    bool MenuKeyOpensPopup(QWidget* Keys)
    {
        QWindow* window = Keys->window()->windowHandle();
        const QPoint global = QCursor::pos();
        QWindowSystemInterface::handleContextMenuEvent(window, false, window->mapFromGlobal(global), global, {});
        QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyPress, Qt::Key_Menu, {});
        QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_Menu, {});
        QApplication::processEvents();
        QWidget* popup = QApplication::activePopupWidget();
        const bool opened = qobject_cast<QMenu*>(popup) != nullptr;
        if (popup != nullptr)
            popup->close();
        QApplication::processEvents();
        return opened;
    }

    // The module's keys: the arrows choose a key, Return goes on to its label, Escape back.
    void EditModuleKeys(QStringList& Failures)
    {
        kvr::console::ConsolePage& page = *Console();
        Key(Qt::Key_Home, Qt::ControlModifier);
        const int first = State().SelectedKey;
        Key(Qt::Key_Right);
        if (State().SelectedKey == first || State().SelectedKey < 0)
            Failures << "Right does not choose the next key";
        if (QApplication::focusWidget() != page.ModuleImg)
            Failures << "choosing a key by the arrows takes the keys away from the module";
        Key(Qt::Key_Return);
        if (QApplication::focusWidget() != page.KeyOptions->Edit8) {
            Failures << "Return on a key does not go on to its label";
            return;
        }
        page.KeyOptions->Edit8->selectAll();
        Type("AB");
        kvr::model::KeyRecordView key(State().SelectedKeyRecord);
        if (key.Text() != "AB")
            Failures << "the label typed is not the key's";
        page.ModuleImg->setFocus(Qt::TabFocusReason);
        Key(Qt::Key_Escape);
        if (QApplication::focusWidget() != page.ConsoleImg)
            Failures << "Escape on the module's keys does not go back to the console picture";
    }

    // The colour fields: Return on a field is a click on it.
    void EditColours(QStringList& Failures)
    {
        kvr::model::KeyRecordView key(State().SelectedKeyRecord);
        Key(Qt::Key_Home, Qt::ControlModifier);
        const int before = key.Colours();
        Key(Qt::Key_Right);
        Key(Qt::Key_Return);
        if (kvr::model::KeyRecordView(State().SelectedKeyRecord).Colours() == before)
            Failures << "Return on a colour field does not choose its colour";
        // The fields keep the keys: an OFF colour of the row below (yellow, where ON is red) is
        // chosen next without a Tab back.
        QWidget* fields = Console()->KeyOptions->ColourFields[0]->parentWidget();
        if (QApplication::focusWidget() != fields) {
            Failures << "choosing a colour by Return takes the keys away from the colour fields";
            return;
        }
        const int on = kvr::model::KeyRecordView(State().SelectedKeyRecord).Colours();
        Key(Qt::Key_Down);
        Key(Qt::Key_Left);
        Key(Qt::Key_Return);
        if (kvr::model::KeyRecordView(State().SelectedKeyRecord).Colours() == on)
            Failures << "Return on an OFF colour field does not choose its colour";
    }

    // The lamps: Return as a left click sets the global logic, the popup keys switch its
    // monitoring as a right click does; Escape still closes the window.
    void EditLamps(QStringList& Failures)
    {
        Key(Qt::Key_Home, Qt::ControlModifier);
        Key(Qt::Key_Right);
        const int before = sent;
        Key(Qt::Key_Return);
        if (sent != before + 1 || GLProtoForm->Lamp(1)->Color() != GLLampColor::Red)
            Failures << "Return on the second lamp does not set its global logic";
        Key(Qt::Key_F10, Qt::ShiftModifier);
        if (GLProtoForm->Lamp(1)->Color() != GLLampColor::Black)
            Failures << "Shift+F10 on the lamp does not switch its monitoring";
        Key(Qt::Key_Escape);
        if (GLProtoForm->isVisible())
            Failures << "Escape does not close the window";
    }

    // Every cell a click on the frame table opens an editor on, one per editor, in the order of
    // the table, as a fresh editor decides it: the slot, the cell's pointer point.
    struct EditorCell {
        CellEditor Editor;
        int Slot;
        QPoint At;
    };
    std::vector<EditorCell> EditorCells()
    {
        TSlotPanel& panel = *Panel();
        kvr::app::frameio::FrameIOView view = panel.View;
        kvr::platform::ScriptedPrompter quiet;
        kvr::app::frameio::FrameEditor probe(*form->FProject->Model(), 0, quiet);
        std::vector<EditorCell> cells;
        for (int y = 1; y < view.ImageHeight(); y += 4) {
            for (int column = 0; column < 12; ++column) {
                const int x = kvr::model::SlotColumnX(column) + 8;
                view.PointerMove(x, y);
                const CellEditor editor = probe.Click(view, 0, 0).Editor;
                if (editor == CellEditor::None || editor == CellEditor::LogicSourceWindow)
                    continue;
                if (std::none_of(cells.begin(), cells.end(), [&](const EditorCell& c) { return c.Editor == editor; }))
                    cells.push_back({editor, view.FPointerSlot, {x, y}});
            }
        }
        return cells;
    }

    QWidget* EditorOf(CellEditor Editor)
    {
        TSlotPanel& panel = *Panel();
        const std::pair<CellEditor, QWidget*> editors[] = {
            {CellEditor::SlotTypeSelector, panel.SlotTypeSelector}, {CellEditor::DSPTypeSelector, panel.DSPTypeSelector},
            {CellEditor::StereoBox, panel.StereoBox},               {CellEditor::LabelEdit, panel.LabelEdit},
            {CellEditor::HeadRoomBox, panel.HeadRoomBox},           {CellEditor::DitherBox, panel.DitherBox},
            {CellEditor::SRCBox, panel.SRCBox},                     {CellEditor::DigiModeBox, panel.DigiModeBox},
            {CellEditor::ChModeBox, panel.ChModeBox},               {CellEditor::PullUpBox, panel.PullUpBox},
            {CellEditor::MADIChannels, panel.MADIChannels},         {CellEditor::FloatBox, panel.FloatBox},
            {CellEditor::DelayAnzBox, panel.DelayAnzBox}};
        for (const auto& [editor, widget] : editors)
            if (editor == Editor)
                return widget;
        return nullptr;
    }

    // Where an editor stands in the table's picture.
    QRect InPicture(QWidget* Editor)
    {
        return QRect(Editor->mapToGlobal(QPoint(0, 0)) - Panel()->SlotImage->mapToGlobal(QPoint(0, 0)), Editor->size());
    }

    // A click on the cell with the table scrolled to put the cell at the viewport's top.
    void ClickCell(const EditorCell& Cell)
    {
        TSlotPanel& panel = *Panel();
        panel.SlotScrollBox->setFocus(Qt::MouseFocusReason);
        panel.SlotScrollBox->verticalScrollBar()->setValue(std::max(0, Cell.At.y() - 120));
        QApplication::processEvents();
        QTest::mouseMove(panel.SlotImage, Cell.At);
        QTest::mouseClick(panel.SlotImage, Qt::LeftButton, {}, Cell.At);
        QApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        sweep.Open();
        form = sweep.Form;
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    void cleanupTestCase() { sweep.Close(); }

    void everyTableWalksByKeysAndEditsACell()
    {
        form->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == form);
        QStringList failures;
        for (const Walk& walk : Walks()) {
            QStringList mine;
            QWidget* keys = walk.Reach();
            if (keys == nullptr) {
                failures << QString("%1: Tab never reaches it").arg(walk.Name);
                continue;
            }
            QWidget* area = walk.Area();
            // A current cell shows, and the arrow keys move it.
            Key(Qt::Key_Home, Qt::ControlModifier);
            const QRect first = FocusMark(keys, area);
            if (first.isEmpty()) {
                failures << QString("%1: the keyboard's current cell does not show").arg(walk.Name);
                continue;
            }
            Key(Qt::Key_Down);
            const QRect below = FocusMark(keys, area);
            Key(Qt::Key_Home, Qt::ControlModifier);
            Key(Qt::Key_Right);
            const QRect right = FocusMark(keys, area);
            if (below.isEmpty() || below.center().y() <= first.center().y())
                mine << "Down does not move the current cell down";
            if (right.isEmpty() || right.center().x() <= first.center().x())
                mine << "Right does not move the current cell right";
            walk.Edit(mine);
            for (const QString& f : mine)
                failures << QString("%1: %2").arg(walk.Name, f);
            form->activateWindow();
            QTRY_VERIFY(QApplication::activeWindow() == form);
        }
        Verdict(failures);
    }

    // Every list of every page whose double click opens something: F2 and Return on its current
    // cell are that double click (any window it opens is closed again).
    void everyListTakesReturnAsItsDoubleClick()
    {
        QStringList failures;
        QSet<QAbstractItemView*> lists;
        const auto check = [&](const QString& Page, QAbstractItemView* View) {
            const bool items = qobject_cast<QTreeWidget*>(View) != nullptr || qobject_cast<QListWidget*>(View) != nullptr;
            // An item list's own item signal takes one receiver of its double click.
            const int receivers = Receivers::Of(View, SIGNAL(doubleClicked(QModelIndex))) - (items ? 1 : 0) +
                                  (qobject_cast<QTreeWidget*>(View) != nullptr
                                       ? Receivers::Of(View, SIGNAL(itemDoubleClicked(QTreeWidgetItem*, int)))
                                   : qobject_cast<QListWidget*>(View) != nullptr
                                       ? Receivers::Of(View, SIGNAL(itemDoubleClicked(QListWidgetItem*)))
                                       : 0);
            if (receivers <= 0 || !View->isVisible() || View->model()->rowCount(View->rootIndex()) == 0)
                return;
            lists.insert(View);
            for (const int key : {Qt::Key_Return, Qt::Key_F2}) {
                // The list's window has the keyboard again, and the list in it.
                View->window()->activateWindow();
                View->setFocus(Qt::TabFocusReason);
                if (!QTest::qWaitFor([View] { return View->hasFocus(); }, 5000)) {
                    failures << QString("%1 / %2: takes no keyboard").arg(Page, test::FieldPath(View));
                    return;
                }
                QTest::keyClick(View, Qt::Key_Home);
                const QModelIndex current = View->currentIndex();
                // The first double click may have taken the list's last row.
                if (!current.isValid())
                    return;
                const int row = current.row();
                const int column = current.column();
                QSignalSpy clicks(View, &QAbstractItemView::doubleClicked);
                // A dialog the double click opens is closed again.
                QTimer closer;
                QObject::connect(&closer, &QTimer::timeout, [] {
                    if (QWidget* modal = QApplication::activeModalWidget())
                        modal->close();
                });
                closer.start(20);
                QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
                closer.stop();
                const QModelIndex clicked = clicks.isEmpty() ? QModelIndex() : clicks.front().front().value<QModelIndex>();
                if (clicks.size() != 1 || clicked.row() != row || clicked.column() != column)
                    failures << QString("%1 / %2: %3 is not its double click").arg(Page, test::FieldPath(View),
                                                                                   key == Qt::Key_F2 ? "F2" : "Return");
                for (kvr::editors::SourceWindow* window : {static_cast<kvr::editors::SourceWindow*>(ResWindow),
                                                           static_cast<kvr::editors::SourceWindow*>(AudioResWin)})
                    window->hide();
                test::Settle(*form);
                if (!View->isVisible())
                    return;
            }
        };
        test::ForEachPage(*form, [&](const QString& Page) {
            test::ChooseFirstRows(*form);
            for (QAbstractItemView* view : form->centralWidget()->findChildren<QAbstractItemView*>())
                if (view != form->ProjectTree && qobject_cast<QComboBox*>(view->parentWidget()) == nullptr)
                    check(Page, view);
        });
        // The source windows' trees.
        for (kvr::editors::SourceWindow* window : {static_cast<kvr::editors::SourceWindow*>(ResWindow),
                                                   static_cast<kvr::editors::SourceWindow*>(AudioResWin)}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            check(window->windowTitle(), window->TreeView1);
            window->hide();
        }
        Verdict(failures);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(lists.size() >= 12);
    }

    // Every editor of the frame table over the cell it edits while the table scrolls, and the
    // label editor's arrow keys: the road, a click on a label, Down, "YY", Return.
    void everyCellEditorStaysOverItsCell()
    {
        form->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == form);
        ShowNode(*form, {"Frame 1", "DSP Frame I/O"});
        TSlotPanel& panel = *Panel();
        QScrollBar* bar = panel.SlotScrollBox->verticalScrollBar();
        QStringList failures;
        const std::vector<EditorCell> cells = EditorCells();
        QCOMPARE(cells.size(), 13u);
        for (const EditorCell& cell : cells) {
            QWidget* editor = EditorOf(cell.Editor);
            const QString name = editor->objectName();
            ClickCell(cell);
            if (!editor->isVisible()) {
                failures << name + ": a click on its cell does not open it";
                continue;
            }
            const QRect opened = InPicture(editor);
            // The table scrolls under the open editor, as by its scroll bar.
            for (const int by : {48, -48}) {
                bar->setValue(bar->value() + by);
                QApplication::processEvents();
                if (editor->isVisible() && InPicture(editor) != opened)
                    failures << QString("%1: scrolled by %2 it no longer stands over its cell").arg(name).arg(by);
            }
            // The arrow keys in the drop-down list choose there; the table stays.
            if (auto* box = qobject_cast<QComboBox*>(editor); box != nullptr && box->view()->isVisible()) {
                const int at = bar->value();
                Key(Qt::Key_Down);
                if (bar->value() != at || InPicture(editor) != opened)
                    failures << name + ": Down in its list moves the table";
                Key(Qt::Key_Escape);
                if (!QTest::qWaitFor([&] { return !editor->isVisible(); }, 2000))
                    failures << name + ": Escape in its list leaves it open";
            }
            if (editor->isVisible())
                panel.HideCellEditors(true);
            panel.SlotScrollBox->setFocus(Qt::OtherFocusReason);
            QApplication::processEvents();
        }

        // The label editor: Down stores the label and goes on to the next one; what is typed
        // then goes into the label the editor stands over.
        const auto label = std::find_if(cells.begin(), cells.end(), [](const EditorCell& c) { return c.Editor == CellEditor::LabelEdit; });
        QVERIFY(label != cells.end());
        const int slot = label->Slot;
        const int row = panel.View.RowAtPointer(slot, label->At.y(), nullptr);
        // The other keys that move: within the text, or nowhere; the table stays where it is.
        ClickCell(*label);
        QVERIFY(panel.LabelEdit->isVisible());
        const QRect opened = InPicture(panel.LabelEdit);
        const int at = bar->value();
        const std::pair<Qt::Key, const char*> moves[] = {
            {Qt::Key_Left, "Left"}, {Qt::Key_Right, "Right"},         {Qt::Key_Home, "Home"},
            {Qt::Key_End, "End"},   {Qt::Key_PageDown, "Page Down"}, {Qt::Key_PageUp, "Page Up"}};
        for (const auto& [key, name] : moves) {
            Key(key);
            if (!panel.LabelEdit->isVisible() || InPicture(panel.LabelEdit) != opened || bar->value() != at)
                failures << QString("LabelEdit: %1 moves the table or the editor").arg(name);
        }
        if (panel.LabelEdit->isVisible())
            Key(Qt::Key_Escape);
        for (const int step : {1, -1}) {
            ClickCell(*label);
            QVERIFY(panel.LabelEdit->isVisible());
            if (step < 0) {
                Key(Qt::Key_Down);
                QVERIFY(panel.LabelEdit->isVisible());
            }
            const std::string here = LabelOf(panel, slot, step < 0 ? row + 1 : row);
            const int to = step < 0 ? row : row + 1;
            Key(step < 0 ? Qt::Key_Up : Qt::Key_Down);
            const QRect expected(kvr::model::SlotColumnX(kvr::model::scLabel) + 1, panel.View.SlotTop(slot) + 16 * to + 2,
                                 panel.LabelEdit->width(), panel.LabelEdit->height());
            if (!panel.LabelEdit->isVisible() || InPicture(panel.LabelEdit) != expected)
                failures << QString("LabelEdit: %1 does not take it to the label %2").arg(step > 0 ? "Down" : "Up").arg(step > 0 ? "below" : "above");
            if (LabelOf(panel, slot, step < 0 ? row + 1 : row) != here)
                failures << QString("LabelEdit: %1 changes the label it leaves").arg(step > 0 ? "Down" : "Up");
            Type(step > 0 ? "YY" : "ZZ");
            Key(Qt::Key_Return);
            if (LabelOf(panel, slot, to) != (step > 0 ? "YY" : "ZZ"))
                failures << QString("LabelEdit: after %1 the text typed is not written into the label it stands over (%2)")
                                .arg(step > 0 ? "Down" : "Up", QString::fromStdString(LabelOf(panel, slot, to)));
            if (panel.LabelEdit->isVisible())
                Key(Qt::Key_Escape);
        }
        Verdict(failures);
    }
};

KVR_QTEST_MAIN(CellKeysSweepTest)
#include "cellkeys_sweep_qtest.moc"
