/*
 * A frame edits one device's super output functions: a list of SOFs, sixteen inputs each, and for
 * the chosen input a table of source rows with condition, source and level. Every read and change
 * goes through a fresh SOFEditor on the project and FDeviceIndex. The widgets are refilled
 * afterwards along the chain FillSOFList, SOFListClick, ShowInput, RowSelected. While the frame
 * exists it is registered as the target of the audio and logic pickers, which ask Selection where
 * a pick goes and hand it to Take. Drops from the source trees and row drags inside the table pass
 * through the viewport's event filter, and InstallSOFFrame gives the page host a factory that
 * builds the frame.
 */
#include "editors/audio/sofframe.h"

#include <QAction>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/cellkeys.h"
#include "controls/dragtarget.h"
#include "controls/focushandover.h"
#include "controls/listrows.h"
#include "controls/shownrow.h"
#include "controls/wholeheadings.h"
#include "editors/audio/audiotabpage.h"
#include "editors/common/editorhost.h"
#include "editors/sources/rowdrag.h"
#include "editors/audio/sofeditor.h"
#include "editors/common/sourceassign.h"
#include "editors/sources/sourcedrag.h"
#include "model/device.h"
#include "model/project.h"
#include "platform/columns.h"
#include "platform/text1252.h"

namespace kvr::editors {

namespace {
// Column 0 of SourceList takes logic conditions, by double-click or by drop; every other column
// takes audio sources.
constexpr int kConditionColumn = 0;

QString SofText(const std::string& SofText) { return platform::fromCp1252(SofText); }

// A sunken framed label, used to show the chosen row's condition and source.
QLabel* SofPanel(QWidget* Parent, const char* Name)
{
    auto* panel = new QLabel(Parent);
    panel->setObjectName(Name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setMinimumWidth(180);
    return panel;
}

// The button triggers the action and follows the action's enabled state each time the action
// changes, so disabling the action disables the button too.
QPushButton* ActionButton(QWidget* Parent, QAction* Action)
{
    auto* button = new QPushButton(Action->text(), Parent);
    QObject::connect(button, &QPushButton::clicked, Action, &QAction::trigger);
    QObject::connect(Action, &QAction::changed, button, [button, Action] { button->setEnabled(Action->isEnabled()); });
    return button;
}
} // namespace

// The source actions take their shortcuts only while focus is in SourceList or its children. The
// same actions serve the table's context menu and the buttons built from them.
TSOFFrame::TSOFFrame(EditorHost& Host, QWidget* Owner, int DeviceIndex)
    : QWidget(Owner), FHost(Host), FDeviceIndex(DeviceIndex)
{
    setObjectName("SOFFrame");
    auto* layout = new platform::ColumnsLayout(this);
    auto* sofs = new QGroupBox("Super Output Functions", this);
    auto* sofLayout = new QVBoxLayout(sofs);
    SOFList = new QListWidget(sofs);
    SOFList->setObjectName("SOFList");
    SOFList->installEventFilter(this);
    sofLayout->addWidget(SOFList, 1);
    auto* sofButtons = new QHBoxLayout;
    AddButton = new QPushButton("Add", sofs);
    RemoveButton = new QPushButton("Remove", sofs);
    sofButtons->addWidget(AddButton);
    sofButtons->addWidget(RemoveButton);
    sofLayout->addLayout(sofButtons);
    auto* add = new QAction("Add", SOFList);
    auto* remove = new QAction("Remove", SOFList);
    SOFList->addAction(add);
    SOFList->addAction(remove);
    SOFList->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(sofs);

    auto* edit = new QGroupBox("Edit Super Output Function", this);
    auto* editLayout = new QGridLayout(edit);
    txtSOFName = new QLineEdit(edit);
    txtSOFName->setObjectName("txtSOFName");
    txtSOFName->setMaxLength(16);
    platform::RefuseBeyondCp1252(txtSOFName);
    editLayout->addWidget(new QLabel("Label", edit), 0, 0);
    editLayout->addWidget(txtSOFName, 0, 1, 1, 2);
    InputList = new QListWidget(edit);
    InputList->setObjectName("InputList");
    // The input row number, 0 to 15, is what SOFEditor receives as the input.
    for (int i = 1; i <= 16; ++i)
        InputList->addItem(QString("Input %1").arg(i));
    InputList->setMaximumWidth(100);
    editLayout->addWidget(new QLabel("Inputs", edit), 1, 0);
    editLayout->addWidget(InputList, 2, 0, 6, 1);
    SourceList = new QTreeWidget(edit);
    SourceList->setObjectName("SourceList");
    SourceList->setRootIsDecorated(false);
    SourceList->setHeaderLabels({"Condition", "Source", "Level"});
    // The table fits the room the page leaves it with its headings whole: the condition and the
    // level take the width of their headings, the source the rest.
    controls::keepHeadingsWhole(*SourceList, 1);
    SourceList->setSelectionMode(QAbstractItemView::SingleSelection);
    SourceList->setAcceptDrops(true);
    // Drops arrive at the viewport, so both the viewport and the table accept them, and the
    // viewport's events go to eventFilter.
    SourceList->viewport()->setAcceptDrops(true);
    SourceList->viewport()->installEventFilter(this);
    SourceList->setContextMenuPolicy(Qt::ActionsContextMenu);
    editLayout->addWidget(SourceList, 2, 1, 1, 2);

    InsertSource = new QAction("Insert Source", this);
    InsertSource->setShortcut(QKeySequence("Ctrl+A"));
    SelectCondition = new QAction("Select Condition ...", this);
    SelectSource = new QAction("Select Source ...", this);
    SetLevelOff = new QAction("Set Level Off", this);
    SetLevelOff->setShortcut(QKeySequence("Ctrl+L"));
    RemoveSource = new QAction("Remove Source", this);
    RemoveSource->setShortcut(QKeySequence("Ctrl+D"));
    for (QAction* action : {InsertSource, SelectCondition, SelectSource, SetLevelOff, RemoveSource}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        SourceList->addAction(action);
    }
    Panel1 = SofPanel(edit, "Panel1");
    Panel2 = SofPanel(edit, "Panel2");
    lblPhase = new QLabel(edit);
    lblPhase->setObjectName("lblPhase");
    editLayout->addWidget(new QLabel("Condition", edit), 3, 1);
    editLayout->addWidget(Panel1, 3, 2);
    editLayout->addWidget(new QLabel("Source", edit), 4, 1);
    editLayout->addWidget(Panel2, 4, 2);
    editLayout->addWidget(new QLabel("Phase Reverse", edit), 5, 1);
    editLayout->addWidget(lblPhase, 5, 2);
    // One row of buttons, or two where the page is narrow.
    auto* buttons = new platform::ColumnsLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    QPushButton* insert = ActionButton(edit, InsertSource);
    buttons->AddRow({insert, ActionButton(edit, RemoveSource)});
    buttons->AddRow({ActionButton(edit, SelectCondition), ActionButton(edit, SelectSource)});
    editLayout->addLayout(buttons, 6, 1, 1, 2);
    layout->addWidget(edit, 1);
    // "Add" at the limit and "Insert Source" at five sources leave the keys on their list, not on
    // the "Remove" beside them.
    controls::handFocusOnDisable(*AddButton, *SOFList);
    controls::handFocusOnDisable(*insert, *SourceList);

    connect(AddButton, &QPushButton::clicked, this, [this] { AddSOF(); });
    connect(RemoveButton, &QPushButton::clicked, this, [this] { DelSOF(); });
    connect(add, &QAction::triggered, this, [this] { AddSOF(); });
    connect(remove, &QAction::triggered, this, [this] { DelSOF(); });
    controls::followShownRow(SOFList, [this](int) { SOFListClick(); });
    controls::followShownRow(InputList, [this](int) { ShowInput(); });
    controls::followShownRow(SourceList, [this](int) { RowSelected(); });
    // RowSelected runs first so the panels and actions reflect the double-clicked row before the
    // condition or source picker opens for it.
    connect(SourceList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int Column) {
        RowSelected();
        if (Column == kConditionColumn)
            SelectConditionClick();
        else
            SelectSourceClick();
    });
    controls::editOnKeys(SourceList, true);
    // Each typed change is stored, and the SOF's list line is updated in place so the list keeps
    // its selection.
    connect(txtSOFName, &QLineEdit::textEdited, this, [this](const QString& Typed) {
        const int sof = SelectedSOF();
        if (FUpdating || sof < 0)
            return;
        SOFEditor(*FHost.Project(), FDeviceIndex).SetLabel(sof, platform::toCp1252(Typed));
        SOFList->item(sof)->setText(Typed);
    });
    // InsertSource answers the new row, or a negative number when nothing was inserted. The
    // refilled table then shows the new row.
    connect(InsertSource, &QAction::triggered, this, [this] {
        const int row = SOFEditor(*FHost.Project(), FDeviceIndex).InsertSource(SelectedSOF(), SelectedInput());
        if (row < 0)
            return;
        ShowInput();
        controls::showRow(SourceList, row);
        RowSelected();
    });
    connect(RemoveSource, &QAction::triggered, this, [this] {
        // Remove and level toggling refill the table only when the editor reports a change.
        if (SOFEditor(*FHost.Project(), FDeviceIndex).RemoveSource(SelectedSOF(), SelectedInput(), SelectedRow()))
            ShowInput();
    });
    connect(SetLevelOff, &QAction::triggered, this, [this] {
        if (SOFEditor(*FHost.Project(), FDeviceIndex).ToggleLevelOff(SelectedSOF(), SelectedInput(), SelectedRow()))
            ShowInput();
    });
    connect(SelectSource, &QAction::triggered, this, [this] { SelectSourceClick(); });
    connect(SelectCondition, &QAction::triggered, this, [this] { SelectConditionClick(); });

    // The destructor clears both registrations made here.
    if (AudioSourcePicker* audio = FHost.AudioSources())
        audio->SetTarget(atSOFInput, this);
    if (LogicSourcePicker* logic = FHost.LogicSources())
        logic->SetTarget(ltSOFCondition, this);
    FillSOFList();
    setVisible(true);
}

TSOFFrame::~TSOFFrame()
{
    if (AudioSourcePicker* audio = FHost.AudioSources())
        audio->SetTarget(atSOFInput, nullptr);
    if (LogicSourcePicker* logic = FHost.LogicSources())
        logic->SetTarget(ltSOFCondition, nullptr);
}

// The three selections are the shown rows of their lists, and callers treat a negative value as
// none chosen.
int TSOFFrame::SelectedSOF() const
{
    return controls::shownRow(SOFList);
}

int TSOFFrame::SelectedInput() const
{
    return controls::shownRow(InputList);
}

int TSOFFrame::SelectedRow() const
{
    return controls::shownRow(SourceList);
}

// The SOF shown before is shown again after the refill. Remove follows the selection and Add
// follows MayAdd. The host's resource gauges are refreshed, and SOFListClick carries the selection
// down to the input and the table.
void TSOFFrame::FillSOFList()
{
    SOFEditor editor(*FHost.Project(), FDeviceIndex);
    const int selected = SelectedSOF();
    SOFList->clear();
    for (const std::string& label : editor.Labels())
        SOFList->addItem(SofText(label));
    controls::showRow(SOFList, selected);
    RemoveButton->setEnabled(SelectedSOF() >= 0);
    AddButton->setEnabled(editor.MayAdd());
    if (SOFList->count() == 0)
        RemoveButton->setEnabled(false);
    FHost.UpdateResourceGauges();
    SOFListClick();
}

// Enables the controls that need a SOF, finding the list's Remove context action by its text. With
// a SOF chosen and no input yet, Input 1 is chosen so the table has something to show.
void TSOFFrame::SOFListClick()
{
    const bool selected = SelectedSOF() >= 0;
    for (QAction* action : {InsertSource, RemoveSource, SelectSource, SelectCondition})
        action->setEnabled(selected);
    for (QWidget* w : std::initializer_list<QWidget*>{Panel1, Panel2, txtSOFName, RemoveButton})
        w->setEnabled(selected);
    for (QAction* item : SOFList->actions())
        if (item->text() == "Remove")
            item->setEnabled(selected);
    if (!selected) {
        SourceList->clear();
        return;
    }
    if (SelectedInput() < 0)
        controls::showRow(InputList, 0);
    ShowInput();
}

// The shown source row is kept across the refill and clamped to the new end. With row 3 shown and
// a removal leaving three rows, row 2 is shown. An empty table gives -1, and a negative starting
// row becomes 0. Insert Source stays available while the input has fewer than five rows.
void TSOFFrame::ShowInput()
{
    const int sof = SelectedSOF();
    const int input = SelectedInput();
    if (sof < 0)
        return;
    if (input < 0) {
        // No input chosen: no source row to act on.
        SourceList->clear();
        InsertSource->setEnabled(false);
        RowSelected();
        return;
    }
    SOFEditor editor(*FHost.Project(), FDeviceIndex);
    // FUpdating holds through the refill, so the label handler stores nothing while txtSOFName is
    // being set.
    FUpdating = true;
    int row = std::max(SelectedRow(), 0);
    const auto labels = editor.Labels();
    if (sof < static_cast<int>(labels.size()))
        txtSOFName->setText(SofText(labels[static_cast<std::size_t>(sof)]));
    const auto rows = editor.Input(sof, input);
    controls::refillList(SourceList, rows, [](const SOFSourceRow& r) {
        return new QTreeWidgetItem({SofText(r.Condition), SofText(r.Source), SofText(r.Level)});
    });
    InsertSource->setEnabled(rows.size() < 5);
    if (row >= SourceList->topLevelItemCount())
        row = SourceList->topLevelItemCount() - 1;
    controls::showRow(SourceList, row);
    RowSelected();
    FUpdating = false;
}

// Row 0 keeps its place. It can take a source but has no condition and can't be removed, so Remove
// Source and Select Condition need a row from 1 on. The panels and the level caption come from the
// editor's rows, not from the table text.
void TSOFFrame::RowSelected()
{
    const int row = SelectedRow();
    RemoveSource->setEnabled(row > 0);
    SelectCondition->setEnabled(row > 0);
    SelectSource->setEnabled(row >= 0);
    const int sof = SelectedSOF();
    if (sof < 0 || row < 0)
        return;
    const auto rows = SOFEditor(*FHost.Project(), FDeviceIndex).Input(sof, SelectedInput());
    if (row >= static_cast<int>(rows.size()))
        return;
    const SOFSourceRow& r = rows[static_cast<std::size_t>(row)];
    Panel1->setText(SofText(r.Condition));
    Panel2->setText(SofText(r.Source));
    lblPhase->setText(r.Phase ? "Yes" : "No");
    // The Set Level Off caption follows the row's Off flag.
    SetLevelOff->setText(SofText(SOFEditor::LevelActionCaption(r.Off)));
}

// Add returns the new SOF's index, or a negative number when none was added. After the refill,
// that SOF is shown and the audio picker's tree is rebuilt.
void TSOFFrame::AddSOF()
{
    const int index = SOFEditor(*FHost.Project(), FDeviceIndex).Add();
    if (index < 0)
        return;
    FillSOFList();
    controls::showRow(SOFList, index);
    SOFListClick();
    if (AudioSourcePicker* audio = FHost.AudioSources())
        audio->BuildSourceTree();
}

void TSOFFrame::DelSOF()
{
    const int sof = SelectedSOF();
    if (sof < 0)
        return;
    SOFEditor(*FHost.Project(), FDeviceIndex).Remove(sof);
    FillSOFList();
}

// Preloads the audio picker with the row's current source, level and pot before showing it. The
// pick is applied by Take under atSOFInput.
void TSOFFrame::SelectSourceClick()
{
    const int sof = SelectedSOF();
    const int row = SelectedRow();
    AudioSourcePicker* audio = FHost.AudioSources();
    if (sof < 0 || row < 0 || SelectedInput() < 0 || !audio)
        return;
    const auto rows = SOFEditor(*FHost.Project(), FDeviceIndex).Input(sof, SelectedInput());
    if (row >= static_cast<int>(rows.size()))
        return;
    const SOFSourceRow& r = rows[static_cast<std::size_t>(row)];
    audio->SetTargetKind(atSOFInput);
    audio->SetDeviceIndex(FDeviceIndex);
    audio->SelectAudioSource(r.Audio);
    audio->SetLevel(r.LevelDb);
    audio->SelectPot(r.Pot);
    audio->ShowPicker();
}

// Row 0 has no condition, so the logic picker opens only for rows from 1 on, preset with the row's
// current logic source.
void TSOFFrame::SelectConditionClick()
{
    const int row = SelectedRow();
    LogicSourcePicker* logic = FHost.LogicSources();
    if (row < 1 || SelectedSOF() < 0 || SelectedInput() < 0 || !logic)
        return;
    const auto rows = SOFEditor(*FHost.Project(), FDeviceIndex).Input(SelectedSOF(), SelectedInput());
    if (row >= static_cast<int>(rows.size()))
        return;
    logic->SelectLogicSource(rows[static_cast<std::size_t>(row)].Logic);
    logic->SetTargetKind(ltSOFCondition);
    logic->ShowPicker();
}

// Tells the pickers where a pick goes: Element is the SOF, Row is the source row and Extra is the
// input. Unless all three are chosen, a default selection comes back, and Take ignores any
// selection whose Element is negative.
TargetSelection TSOFFrame::Selection(int)
{
    TargetSelection sel;
    if (SelectedSOF() < 0 || SelectedInput() < 0 || SelectedRow() < 0)
        return sel;
    sel.Element = SelectedSOF();
    sel.Row = SelectedRow();
    sel.Extra = SelectedInput();
    return sel;
}

// Kind decides what is written: atSOFInput sets the row's source, pot and level, and
// ltSOFCondition sets its condition. ShowInput then refills the table.
void TSOFFrame::Take(int Kind, const PickedSource& Source, const TargetSelection& Selection)
{
    if (Selection.Element < 0)
        return;
    SOFEditor editor(*FHost.Project(), FDeviceIndex);
    if (Kind == atSOFInput)
        editor.SetSource(Selection.Element, Selection.Extra, Selection.Row, Source.Pot, Source.Level, Source.Ref);
    else if (Kind == ltSOFCondition)
        editor.SetCondition(Selection.Element, Selection.Extra, Selection.Row, Source.Ref);
    ShowInput();
}

// Delete on the SOF list removes the chosen SOF. On the table's viewport, drag events go first to
// answerDragEvent with the checks below. A left press arms a row drag only while a row from 1 on
// is shown, and a move far enough starts it. The press returns false so the table still handles
// the click.
bool TSOFFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == SOFList && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        DelSOF();
        return true;
    }
    if (!SourceList || Watched != SourceList->viewport())
        return QWidget::eventFilter(Watched, Event);
    if (controls::answerDragEvent(Event, {.Takes =
                                              [this](const QMimeData* Data) {
                                                  return IsRowDragFrom(Data, SourceList) ||
                                                         IsSourceDrag(Data, SourceDragKind::Logic) ||
                                                         IsSourceDrag(Data, SourceDragKind::Audio);
                                              },
                                          .LandsAt = [this](const QDropEvent& Drag) { return SourceLandsAt(Drag); },
                                          .Dropped = [this](QDropEvent& Drop) { SourceDropped(Drop); }}))
        return true;
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(Event);
        FRowDrag.Arm(press->button() == Qt::LeftButton && SelectedRow() > 0, press->position().toPoint());
        return false;
    }
    case QEvent::MouseMove: {
        return FRowDrag.StartIfFar(SourceList, static_cast<QMouseEvent*>(Event)->position().toPoint(),
                                   [this] { return MakeRowDrag(SourceList); }, Qt::MoveAction);
    }
    default: return QWidget::eventFilter(Watched, Event);
    }
}

// The factory declines missing or dummy devices. Each frame is parented to SofPanel and added to
// its layout, which is created with zero margins the first time.
void InstallSOFFrame(EditorHost& Host, AudioPageHost& Pages, QWidget* SofPanel)
{
    Pages.SetFrameFactory(AudioFrame::SOF, [&Host, SofPanel](int Device) -> std::unique_ptr<EditorFrame> {
        model::TProject* project = Host.Project();
        model::TDevice* dev = project ? project->Device(Device) : nullptr;
        if (!dev || dev->IsDummy())
            return nullptr;
        auto frame = std::make_unique<TSOFFrame>(Host, SofPanel, Device);
        if (!SofPanel->layout()) {
            auto* layout = new QVBoxLayout(SofPanel);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        SofPanel->layout()->addWidget(frame.get());
        return frame;
    });
}

// Over the source list a row of its own moves to another source row; from the source trees a
// logic source lands on a row's condition column, an audio source on its other columns.
bool TSOFFrame::SourceLandsAt(const QDropEvent& Drag) const
{
    const QPoint at = Drag.position().toPoint();
    const int row = RowAt(SourceList, at);
    // A row drag can land only on rows from 1 on, so row 0 keeps its place.
    if (IsRowDragFrom(Drag.mimeData(), SourceList))
        return row > 0;
    if (row < 0)
        return false;
    // For example, an audio source over column 2 lands there; a logic source over the same column
    // does not.
    const int column = ColumnAt(SourceList, at);
    return column == kConditionColumn ? IsSourceDrag(Drag.mimeData(), SourceDragKind::Logic)
                                      : column > 0 && IsSourceDrag(Drag.mimeData(), SourceDragKind::Audio);
}

void TSOFFrame::SourceDropped(QDropEvent& Drop)
{
    const QPoint at = Drop.position().toPoint();
    const int target = RowAt(SourceList, at);
    if (IsRowDragFrom(Drop.mimeData(), SourceList)) {
        // The moved row is the shown one. The table is refilled with the target shown only when
        // MoveSource reports a move.
        const int from = SelectedRow();
        if (SOFEditor(*FHost.Project(), FDeviceIndex).MoveSource(SelectedSOF(), SelectedInput(), target, from)) {
            ShowInput();
            controls::showRow(SourceList, target);
            RowSelected();
        }
        return;
    }
    const int column = ColumnAt(SourceList, at);
    // The dropped-on row becomes the shown row first, because Selection reads the shown rows when
    // the picker assigns. A drop beside the rows stops after this.
    controls::showRow(SourceList, target);
    RowSelected();
    if (target < 0)
        return;
    if (column == kConditionColumn && IsSourceDrag(Drop.mimeData(), SourceDragKind::Logic)) {
        if (LogicSourcePicker* logic = FHost.LogicSources()) {
            logic->SetTargetKind(ltSOFCondition);
            logic->Assign(AssignSender::Page);
        }
    } else if (column > 0 && IsSourceDrag(Drop.mimeData(), SourceDragKind::Audio)) {
        if (AudioSourcePicker* audio = FHost.AudioSources()) {
            audio->SetTargetKind(atSOFInput);
            audio->Assign();
        }
    }
}

} // namespace kvr::editors
