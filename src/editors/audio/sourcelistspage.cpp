/*
 * Builds and runs the tab for editing source lists, and keeps its widgets in step with the
 * device's data. The tab has three columns: the list box of lists with a label editor, a table of
 * the chosen list's entries with buttons and a popup menu, and an editor for the chosen entry with
 * left and right source panels, display text and a pool check box. Every handler builds a fresh
 * SelectorSourceLists through Lists(), changes it, and then calls FillSelectorSourceList to
 * repaint the table, which in turn calls RefreshSourceListEntry to repaint the entry editor.
 * FSourceListFilling is raised while the page writes into its own widgets, so the row-follow and
 * edit handlers can tell those writes from the user's. The page registers itself with the
 * audio-source window as the target for both sides; that window asks Selection for the list and
 * row, and calls Refresh after it writes.
 */
#include "editors/audio/sourcelistspage.h"

#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/cellkeys.h"
#include "controls/dragtarget.h"
#include "controls/focushandover.h"
#include "controls/listrows.h"
#include "controls/shownrow.h"
#include "controls/wholeheadings.h"
#include "editors/sources/audiosourcetree.h"
#include "editors/common/editorhost.h"
#include "editors/sources/rowdrag.h"
#include "editors/common/sourceassign.h"
#include "editors/sources/sourcedrag.h"
#include "editors/audio/sourcelists.h"
#include "model/project.h"
#include "model/sourcenames.h"
#include "platform/columns.h"
#include "platform/text1252.h"

namespace kvr::editors {

namespace {
// Table columns that hold the left and right source: 2 and 3 in the header "Pos., Text, Left,
// Right, Info". Double-clicks and drops use them to choose the side.
constexpr int kLeftColumn = 2;
constexpr int kRightColumn = 3;

// Sets the object name and hands back the same pointer, so each widget is created, named and
// stored in one expression. It serves buttons, labels and edits as well as lists, since it only
// needs setObjectName.
template <class W>
W* NamedListWidget(W* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}
} // namespace

TSourceListsPage::TSourceListsPage(EditorHost& Host, QWidget* Parent) : AudioTabPage(Host, Parent)
{
    setObjectName("SelectorSourceListsPage");
    auto* layout = new platform::ColumnsLayout(this);

    auto* lists = new QGroupBox("Select Source List", this);
    auto* listsLayout = new QVBoxLayout(lists);
    // Drag events reach the list's viewport, not the list itself, so both accept drops and the
    // viewport is filtered. eventFilter tests for exactly that viewport.
    ListBox6 = NamedListWidget(new QListWidget(lists), "ListBox6");
    ListBox6->setAcceptDrops(true);
    ListBox6->viewport()->setAcceptDrops(true);
    ListBox6->viewport()->installEventFilter(this);
    listsLayout->addWidget(ListBox6);
    listsLayout->addWidget(new QLabel("Source List Label", lists));
    Edit27 = NamedListWidget(new QLineEdit(lists), "Edit27");
    // The label is stored through toCp1252 in the Edit27 handler, so it is cut to 16 characters
    // here.
    Edit27->setMaxLength(16);
    platform::RefuseBeyondCp1252(Edit27);
    listsLayout->addWidget(Edit27);
    lists->setFixedWidth(190);
    layout->addWidget(lists);

    auto* sources = new QGroupBox("Sources", this);
    auto* sourcesLayout = new QVBoxLayout(sources);
    ListView20 = NamedListWidget(new RowDragList(sources), "ListView20");
    ListView20->setHeaderLabels({"Pos.", "Text", "Left ", "Right", "Info"});
    ListView20->header()->setSectionsClickable(false);
    controls::fitColumns(*ListView20, {33, 68, 90, 90});
    // The actions added to the table further down become its right-click menu.
    ListView20->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The viewport filter receives drag events and the widget filter receives the Delete key;
    // eventFilter tells them apart by the watched object.
    ListView20->viewport()->installEventFilter(this);
    ListView20->installEventFilter(this);
    sourcesLayout->addWidget(ListView20);
    // The buttons in two rows, the count below them: in one row they would widen the page
    // beyond what a small window leaves beside the tree.
    auto* buttons = new QGridLayout;
    Button53 = NamedListWidget(new QPushButton("Add", sources), "Button53");
    Button55 = NamedListWidget(new QPushButton("Insert", sources), "Button55");
    Button54 = NamedListWidget(new QPushButton("Remove", sources), "Button54");
    Button56 = NamedListWidget(new QPushButton("Clear List", sources), "Button56");
    Label103 = NamedListWidget(new QLabel(sources), "Label103");
    buttons->addWidget(Button53, 0, 0);
    buttons->addWidget(Button55, 0, 1);
    buttons->addWidget(Button54, 1, 0);
    buttons->addWidget(Button56, 1, 1);
    // The count spans all three grid columns in the third row, and stretching the empty column 2
    // keeps the four buttons at their natural width on the left.
    buttons->addWidget(Label103, 2, 0, 1, 3);
    buttons->setColumnStretch(2, 1);
    sourcesLayout->addLayout(buttons);
    layout->addWidget(sources, 1);
    // "Add" and "Insert" at the last free entry, and "Remove" at the last entry, leave the keys on
    // the list, not on "Remove" or "Clear List".
    for (QPushButton* button : {Button53, Button55, Button54})
        controls::handFocusOnDisable(*button, *ListView20);

    auto* entry = new QGroupBox("Entry", this);
    auto* grid = new QGridLayout(entry);
    grid->addWidget(new QLabel("Source Left", entry), 0, 0);
    Panel31 = NamedListWidget(new QLabel(entry), "Panel31");
    Button12 = NamedListWidget(new QPushButton("Select ...", entry), "Button12");
    grid->addWidget(Panel31, 1, 0);
    grid->addWidget(Button12, 1, 1);
    grid->addWidget(new QLabel("Source Right", entry), 2, 0);
    Panel32 = NamedListWidget(new QLabel(entry), "Panel32");
    Button52 = NamedListWidget(new QPushButton("Select ...", entry), "Button52");
    grid->addWidget(Panel32, 3, 0);
    grid->addWidget(Button52, 3, 1);
    // Both panels accept audio-source drops. The filter treats them the same way, and Dropped
    // picks the side by which panel was hit.
    for (QLabel* panel : {Panel31, Panel32}) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setMinimumWidth(120);
        panel->setAcceptDrops(true);
        panel->installEventFilter(this);
    }
    grid->addWidget(new QLabel("Display Text", entry), 4, 0);
    Edit28 = NamedListWidget(new QLineEdit(entry), "Edit28");
    Edit28->setMaxLength(8);
    platform::RefuseBeyondCp1252(Edit28);
    grid->addWidget(Edit28, 5, 0);
    RSGlobalPoolSource = NamedListWidget(new QCheckBox("Global Pool", entry), "RSGlobalPoolSource");
    grid->addWidget(RSGlobalPoolSource, 6, 0);
    grid->setRowStretch(7, 1);
    layout->addWidget(entry);

    // The popup offers the buttons' actions.
    const auto popup = [this](const char* caption, QPushButton* button) {
        auto* action = new QAction(caption, ListView20);
        ListView20->addAction(action);
        connect(action, &QAction::triggered, button, &QPushButton::click);
        return action;
    };
    popup("Add", Button53);
    popup("Insert", Button55);
    auto* separator = new QAction(ListView20);
    separator->setSeparator(true);
    ListView20->addAction(separator);
    popup("Remove", Button54);

    // Picking another list refills the table and the entry editor.
    controls::followShownRow(ListBox6, [this](int) { FillSelectorSourceList(); });
    // A typed label goes straight into the model and into the chosen list's line, without
    // refilling the table. The handler does nothing while the page is filling or when no list is
    // chosen.
    connect(Edit27, &QLineEdit::textEdited, this, [this](const QString& text) {
        auto lists = Lists();
        if (FSourceListFilling || !lists || SelectedList() < 0)
            return;
        lists->SetLabel(SelectedList(), platform::toCp1252(text));
        ListBox6->item(SelectedList())->setText(text);
    });
    // A typed display text changes only the chosen entry in the model and column 1 of its row.
    connect(Edit28, &QLineEdit::textEdited, this, [this](const QString& text) {
        auto lists = Lists();
        if (FSourceListFilling || !lists || SelectedList() < 0 || SelectedEntry() < 0)
            return;
        lists->SetText(SelectedList(), SelectedEntry(), platform::toCp1252(text));
        ListView20->topLevelItem(SelectedEntry())->setText(1, text);
    });
    connect(Button53, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(Button55, &QPushButton::clicked, this, [this] { InsertClick(); });
    connect(Button54, &QPushButton::clicked, this, [this] { RemoveClick(); });
    connect(Button56, &QPushButton::clicked, this, [this] { ClearListClick(); });
    connect(Button12, &QPushButton::clicked, this, [this] { SelectSource(atSourceListLeft); });
    connect(Button52, &QPushButton::clicked, this, [this] { SelectSource(atSourceListRight); });
    // Toggling the box writes the chosen entry, refills everything from the model, and then points
    // the picker at the row's device again.
    connect(RSGlobalPoolSource, &QCheckBox::clicked, this, [this](bool checked) {
        auto lists = Lists();
        if (!lists || SelectedList() < 0 || SelectedEntry() < 0)
            return;
        lists->SetGlobalPool(SelectedList(), SelectedEntry(), checked);
        FillSelectorSourceList();
        PickerToRowDevice();
    });
    // Changes of the shown row that come from the page's own refill are ignored; only real
    // selection changes refresh the entry editor.
    controls::followShownRow(ListView20, [this](int) {
        if (!FSourceListFilling)
            RefreshSourceListEntry();
    });
    // Only double-clicks on the Left or Right column open the picker, each for its own side; the
    // other columns do nothing.
    connect(ListView20, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int column) {
        if (column == kLeftColumn)
            SelectSource(atSourceListLeft);
        else if (column == kRightColumn)
            SelectSource(atSourceListRight);
    });
    controls::editOnKeys(ListView20, true);
}

// The main window outlives its pages' registrations only while it is not being destroyed; the
// windows never assign during that.
TSourceListsPage::~TSourceListsPage() = default;

// Each call makes a new wrapper over the project for the current DeviceIndex, owned by the caller
// and dropped at the end of the handler. It is null without a device, and every caller tests for
// that before going on.
std::unique_ptr<SelectorSourceLists> TSourceListsPage::Lists()
{
    return Device() ? std::make_unique<SelectorSourceLists>(*Project(), DeviceIndex()) : nullptr;
}

// A negative result means that no row is shown; every caller tests for < 0.
int TSourceListsPage::SelectedEntry() const
{
    return controls::shownRow(ListView20);
}

int TSourceListsPage::SelectedList() const
{
    return controls::shownRow(ListBox6);
}

// The same target serves both sides. Nothing happens when the host has no audio-source window.
void TSourceListsPage::Register(SourceTarget* Target)
{
    if (AudioSourcePicker* audio = FHost.AudioSources()) {
        audio->SetTarget(atSourceListLeft, Target);
        audio->SetTarget(atSourceListRight, Target);
    }
}

// Rebuilds the list lines from the model labels and shows the list that was chosen before. The
// filling flag is saved and restored rather than reset, so a caller that is already filling keeps
// its state.
void TSourceListsPage::ListLabels()
{
    auto lists = Lists();
    if (!lists)
        return;
    const bool filling = FSourceListFilling;
    FSourceListFilling = true;
    const int selected = SelectedList();
    ListBox6->clear();
    for (const std::string& label : lists->ListLabels())
        ListBox6->addItem(platform::fromCp1252(label));
    controls::showRow(ListBox6, selected);
    FSourceListFilling = filling;
}

// Registration comes first and happens even without a device. When the tab appears it always
// starts at list 0, whatever was chosen earlier, and then fills the table once. After that, the
// audio-source window is set to afPFL, given this device, and its tree is rebuilt.
void TSourceListsPage::TabShow()
{
    Register(this);
    if (!Lists())
        return;
    ListLabels();
    FSourceListFilling = true;
    controls::showRow(ListBox6, 0);
    FSourceListFilling = false;
    FillSelectorSourceList();
    if (AudioSourcePicker* audio = FHost.AudioSources()) {
        audio->SetGroupFilter(afPFL);
        audio->SetDeviceIndex(DeviceIndex());
        audio->BuildSourceTree();
    }
}

// Add controls both "Add" and "Insert". The menu actions are matched by their caption text and
// follow the same states as the buttons.
void TSourceListsPage::EnableEdits(bool Add, bool Remove)
{
    Button53->setEnabled(Add);
    Button55->setEnabled(Add);
    Button54->setEnabled(Remove);
    const auto actions = ListView20->actions();
    for (QAction* action : actions) {
        if (action->text() == "Add" || action->text() == "Insert")
            action->setEnabled(Add);
        else if (action->text() == "Remove")
            action->setEnabled(Remove);
    }
}

// Repaints the chosen list: its label, the entries table, the count of free entries and the button
// states. The table row that was shown before the refill is shown again afterwards.
void TSourceListsPage::FillSelectorSourceList()
{
    auto lists = Lists();
    const int list = SelectedList();
    if (!lists)
        return;
    // With no list chosen there is nothing to show or edit. The buttons take their states once,
    // when the list is filled: a button turned off meanwhile would lose the keyboard.
    Button56->setEnabled(list >= 0);
    Edit27->setEnabled(list >= 0);
    if (list < 0) {
        EnableEdits(false, false);
        const bool filling = FSourceListFilling;
        FSourceListFilling = true;
        Edit27->clear();
        ListView20->clear();
        FSourceListFilling = filling;
        RefreshSourceListEntry();
        return;
    }
    // Taken before the refill, because refillList replaces every row.
    const int selected = SelectedEntry();
    FSourceListFilling = true;
    Label103->setText(QString::fromStdString(lists->AvailableText()));
    // Adding needs room in the overall total below kMaxEntries and the chosen list's own CanAdd;
    // either one can block it.
    const bool canAdd = lists->Total() < SelectorSourceLists::kMaxEntries;
    Edit27->setText(platform::fromCp1252(lists->Label(list)));
    const auto rows = lists->Rows(list);
    // Each item keeps the row's LogicID in column 0 and its device in column 1 under UserRole.
    // PickerToRowDevice reads the device back from column 1.
    controls::refillList(ListView20, rows, [](const SourceListRow& row) {
        auto* item = new QTreeWidgetItem({QString::fromStdString(row.Pos), platform::fromCp1252(row.Text), platform::fromCp1252(row.Left),
                                          platform::fromCp1252(row.Right), QString::fromStdString(row.Info)});
        item->setData(0, Qt::UserRole, row.LogicID);
        item->setData(1, Qt::UserRole, row.Device);
        return item;
    });
    FSourceListFilling = false;
    controls::showRow(ListView20, selected);
    // Remove is offered only when the list has rows and a row is still shown after the refill.
    EnableEdits(canAdd && lists->CanAdd(list), !rows.empty() && SelectedEntry() >= 0);
    RefreshSourceListEntry();
}

// Resets the pool box first, then either blanks and disables the whole editor (no device, list or
// row) or loads it from the model row.
void TSourceListsPage::RefreshSourceListEntry()
{
    auto lists = Lists();
    const int row = SelectedEntry();
    const bool filling = FSourceListFilling;
    FSourceListFilling = true;
    RSGlobalPoolSource->setChecked(false);
    RSGlobalPoolSource->setEnabled(false);
    if (!lists || row < 0 || SelectedList() < 0) {
        Button12->setEnabled(false);
        Button52->setEnabled(false);
        Edit28->clear();
        Edit28->setEnabled(false);
        Button54->setEnabled(false);
        Panel31->clear();
        Panel32->clear();
        FSourceListFilling = filling;
        return;
    }
    const auto rows = lists->Rows(SelectedList());
    // The table and the model can disagree; when the row is past the model's rows, the editor
    // keeps its old content except for the pool box, which was already cleared.
    if (row >= static_cast<int>(rows.size())) {
        FSourceListFilling = filling;
        return;
    }
    const SourceListRow& r = rows[static_cast<std::size_t>(row)];
    // The box is checked when either side's reference carries the 0x8000 bit, and it can be
    // changed only where PoolSelectable allows.
    RSGlobalPoolSource->setEnabled(lists->PoolSelectable());
    RSGlobalPoolSource->setChecked(((r.LeftRef | r.RightRef) & 0x8000) != 0);
    ListView20->scrollToItem(ListView20->topLevelItem(row));
    Button12->setEnabled(true);
    Button52->setEnabled(true);
    Edit28->setEnabled(true);
    Panel31->setText(platform::fromCp1252(r.Left));
    Panel32->setText(platform::fromCp1252(r.Right));
    Edit28->setText(platform::fromCp1252(r.Text));
    // Columns 1 to 3 of the row are rewritten from the model, so the table matches after a source
    // is assigned without a full refill.
    QTreeWidgetItem* item = ListView20->topLevelItem(row);
    item->setText(1, platform::fromCp1252(r.Text));
    item->setText(kLeftColumn, platform::fromCp1252(r.Left));
    item->setText(kRightColumn, platform::fromCp1252(r.Right));
    Button54->setEnabled(true);
    FSourceListFilling = filling;
    // Runs after the flag is restored, so the picker follows each newly shown row.
    PickerToRowDevice();
}

void TSourceListsPage::PickerToRowDevice()
{
    const int row = SelectedEntry();
    AudioSourcePicker* audio = FHost.AudioSources();
    if (!audio || row < 0)
        return;
    // The device comes from the column-1 UserRole stored by FillSelectorSourceList, not from the
    // page's own device.
    audio->SetDeviceIndex(ListView20->topLevelItem(row)->data(1, Qt::UserRole).toInt());
}

// Add returns the new row, or a negative value when nothing was added. The new row is shown and
// edited, the picker's target is set to the left side, and the picker is opened at the page's
// device only when it is not already visible (or is not a widget).
void TSourceListsPage::AddClick()
{
    auto lists = Lists();
    if (!lists || SelectedList() < 0)
        return;
    const int row = lists->Add(SelectedList());
    if (row < 0)
        return;
    FillSelectorSourceList();
    controls::showRow(ListView20, row);
    RefreshSourceListEntry();
    if (AudioSourcePicker* audio = FHost.AudioSources()) {
        audio->SetTargetKind(atSourceListLeft);
        auto* window = dynamic_cast<QWidget*>(audio);
        if (!window || !window->isVisible()) {
            audio->SetDeviceIndex(DeviceIndex());
            audio->ShowPicker();
        }
    }
}

// Inserts at the shown row, so a row must be chosen; the table is refilled only when the insert
// succeeds.
void TSourceListsPage::InsertClick()
{
    auto lists = Lists();
    if (lists && SelectedList() >= 0 && SelectedEntry() >= 0 && lists->Insert(SelectedList(), SelectedEntry()))
        FillSelectorSourceList();
}

void TSourceListsPage::RemoveClick()
{
    auto lists = Lists();
    if (!lists || SelectedList() < 0 || SelectedEntry() < 0)
        return;
    lists->Remove(SelectedList(), SelectedEntry());
    FillSelectorSourceList();
}

// After clearing, the list's line reads "Source List n", where n is the index plus one (list 0
// shows "Source List 1"); the refill then sets Edit27 from the model's label.
void TSourceListsPage::ClearListClick()
{
    auto lists = Lists();
    const int list = SelectedList();
    if (!lists || list < 0)
        return;
    lists->Clear(list);
    ListBox6->item(list)->setText("Source List " + QString::number(list + 1));
    FillSelectorSourceList();
}

// Opens the picker for one side of the shown row, with that side's current reference preselected
// and the row's own device chosen.
void TSourceListsPage::SelectSource(int Kind)
{
    const int row = SelectedEntry();
    AudioSourcePicker* audio = FHost.AudioSources();
    if (!audio || row < 0 || !Lists())
        return;
    const auto rows = Lists()->Rows(SelectedList());
    if (row >= static_cast<int>(rows.size()))
        return;
    const SourceListRow& r = rows[static_cast<std::size_t>(row)];
    audio->SetTargetKind(Kind);
    audio->SelectAudioSource(Kind == atSourceListLeft ? r.LeftRef : r.RightRef);
    audio->SetDeviceIndex(r.Device);
    audio->ShowPicker();
}

// From and To are rows within the chosen list; the refill shows the model's new order.
void TSourceListsPage::MoveEntry(int From, int To)
{
    auto lists = Lists();
    if (!lists || SelectedList() < 0)
        return;
    lists->Move(SelectedList(), From, To);
    FillSelectorSourceList();
}

// Copies a row of the chosen list into list List. The table keeps showing the chosen list, and it
// is refilled only when the copy succeeds.
void TSourceListsPage::CopyEntry(int Row, int List)
{
    auto lists = Lists();
    if (!lists || SelectedList() < 0 || !lists->Copy(SelectedList(), Row, List))
        return;
    FillSelectorSourceList();
}

// Element is the list and Row the entry, and both are set only when both are chosen. Otherwise the
// default selection is returned. The kind is ignored because both sides use the same list and row.
TargetSelection TSourceListsPage::Selection(int)
{
    TargetSelection sel;
    if (SelectedList() >= 0 && SelectedEntry() >= 0) {
        sel.Element = SelectedList();
        sel.Row = SelectedEntry();
    }
    return sel;
}

// Whatever was picked, the page repaints everything from the model.
void TSourceListsPage::Refresh(int, const PickedSource&)
{
    FillSelectorSourceList();
}

// Delete on the table removes the shown entry and is always consumed, even when nothing is chosen.
// Other events are handled only for the three drop sites.
bool TSourceListsPage::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == ListView20 && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        RemoveClick();
        return true;
    }
    const bool table = Watched == ListView20->viewport();
    const bool listBox = Watched == ListBox6->viewport();
    const bool panel = Watched == Panel31 || Watched == Panel32;
    if (!table && !listBox && !panel)
        return QWidget::eventFilter(Watched, Event);
    // The table takes its own rows and audio sources over a row, the list box a table row on one of
    // its lines, the panels audio sources.
    controls::DropRules rules{.Takes =
                                  [this, table, listBox](const QMimeData* Data) {
                                      const bool fromTable = IsRowDragFrom(Data, ListView20);
                                      const bool fromTree = IsSourceDrag(Data, SourceDragKind::Audio);
                                      return table ? fromTable || fromTree : listBox ? fromTable : fromTree;
                                  },
                              .Dropped = [this, Watched](QDropEvent& Drop) { Dropped(Watched, Drop); }};
    // The table and the list box also require a row or line under the pointer; the panels accept a
    // drop anywhere on them.
    if (table)
        rules.LandsAt = [this](const QDropEvent& Drag) { return RowAt(ListView20, Drag.position().toPoint()) >= 0; };
    else if (listBox)
        rules.LandsAt = [this](const QDropEvent& Drag) { return ListBox6->itemAt(Drag.position().toPoint()); };
    if (controls::answerDragEvent(Event, rules))
        return true;
    return QWidget::eventFilter(Watched, Event);
}

// The table reorders its own rows and takes audio sources in its left and right columns; the
// list box takes a copy of a table row; the panels take audio sources for the selected entry.
void TSourceListsPage::Dropped(QObject* Watched, QDropEvent& Drop)
{
    const bool table = Watched == ListView20->viewport();
    const bool listBox = Watched == ListBox6->viewport();
    const bool panel = Watched == Panel31 || Watched == Panel32;
    const QPoint at = Drop.position().toPoint();
    Drop.setDropAction(Qt::IgnoreAction); // the page moves and copies; the views keep their items
    AudioSourcePicker* audio = FHost.AudioSources();
    // A table row dropped on another row moves the shown entry to that row's index; a drop that
    // misses the rows does nothing.
    if (table && IsRowDragFrom(Drop.mimeData(), ListView20)) {
        if (QTreeWidgetItem* item = ListView20->itemAt(at))
            MoveEntry(SelectedEntry(), ListView20->indexOfTopLevelItem(item));
    } else if (table && audio) {
        QTreeWidgetItem* item = ListView20->itemAt(at);
        const int column = ColumnAt(ListView20, at);
        if (item && (column == kLeftColumn || column == kRightColumn)) {
            controls::chooseRow(ListView20, ListView20->indexOfTopLevelItem(item));
            audio->SetTargetKind(column == kLeftColumn ? atSourceListLeft : atSourceListRight);
            audio->Assign();
        }
    } else if (listBox) {
        // Copies the shown entry into the list under the pointer.
        if (QListWidgetItem* line = ListBox6->itemAt(at); line && SelectedEntry() >= 0)
            CopyEntry(SelectedEntry(), ListBox6->row(line));
    } else if (panel && audio && SelectedEntry() >= 0) {
        audio->SetTargetKind(Watched == Panel31 ? atSourceListLeft : atSourceListRight);
        audio->Assign();
    }
}

} // namespace kvr::editors
