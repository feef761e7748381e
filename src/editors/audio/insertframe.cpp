/*
 * Builds the inserts editor for one device: a fixed-insert list with a source panel and Select
 * button, and a switchable-insert list with a source panel, label edit, routing selector and clear
 * button. Every read and write goes through a short-lived InsertPoints built on the host's project
 * and the frame's device index. After a change, the affected list is refilled so its rows show
 * what the model actually stored. Sources arrive three ways. Select buttons and double clicks open
 * the host's audio-source picker. Drops call the picker's Assign. The picker then calls Take with
 * the row that Selection reported. FInLabel and FInRouting stop the label and routing handlers
 * from reacting to the frame's own setText and SetPosition calls.
 */
#include "editors/audio/insertframe.h"

#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/cellkeys.h"
#include "controls/dragtarget.h"
#include "controls/listrows.h"
#include "controls/shownrow.h"
#include "controls/updown.h"
#include "controls/wholeheadings.h"
#include "editors/audio/audiotabpage.h"
#include "editors/common/editorhost.h"
#include "editors/audio/insertpoints.h"
#include "editors/common/sourceassign.h"
#include "editors/sources/sourcedrag.h"
#include "model/device.h"
#include "model/project.h"
#include "platform/columns.h"
#include "platform/storedfield.h"
#include "platform/text1252.h"

namespace kvr::editors {

namespace {
// Makes a flat, single-selection list. Drops arrive at the viewport rather than the tree, so the
// viewport must accept drops as well, and the frame's event filter is installed on the viewport.
QTreeWidget* InsertList(QWidget* Parent, const char* Name, const QStringList& Columns)
{
    auto* list = new QTreeWidget(Parent);
    list->setObjectName(Name);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(Columns);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    return list;
}

// Makes the sunken label that shows the current source. It accepts drops so that a source can be
// dragged straight onto it.
QLabel* InsertSourcePanel(QWidget* Parent, const char* Name)
{
    auto* panel = new QLabel(Parent);
    panel->setObjectName(Name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setMinimumWidth(220);
    panel->setAcceptDrops(true);
    return panel;
}

// Decodes the model's byte strings with fromCp1252 for display. Edited text goes back through
// toCp1252 before it is stored.
QString InsertText(const std::string& InsertText) { return platform::fromCp1252(InsertText); }
} // namespace

// FHost is held by reference and used again in the destructor, so the host must outlive this
// frame.
TInsertFrame::TInsertFrame(EditorHost& Host, QWidget* Owner, int DeviceIndex)
    : QWidget(Owner), FHost(Host), FDeviceIndex(DeviceIndex)
{
    setObjectName("InsertFrame");
    auto* layout = new QVBoxLayout(this);
    auto* fixed = new QGroupBox("Fixed Insert Points", this);
    // Each list beside its editor, or above it where the page is narrow.
    auto* fixedLayout = new platform::ColumnsLayout(fixed);
    FaderList = InsertList(fixed, "FaderList", {"Fader", "Assigned Channel", "Prefader Source"});
    controls::fitColumns(*FaderList, {40, 130});
    fixedLayout->addWidget(FaderList, 1);
    auto* fixedEdit = new QGridLayout;
    fixedLayout->addLayout(fixedEdit);
    FixedInsertSource = InsertSourcePanel(fixed, "FixedInsertSource");
    Button1 = new QPushButton("Select ...", fixed);
    Button1->setObjectName("Button1");
    fixedEdit->addWidget(new QLabel("Source", fixed), 0, 0);
    fixedEdit->addWidget(FixedInsertSource, 0, 1);
    fixedEdit->addWidget(Button1, 1, 1);
    fixedEdit->setRowStretch(2, 1);
    layout->addWidget(fixed, 1);

    auto* switchable = new QGroupBox("Switchable Insert Points", this);
    auto* switchLayout = new platform::ColumnsLayout(switchable);
    SIList = InsertList(switchable, "SIList", {"Insert Point Label", "Insert Send", "Insert Return"});
    controls::fitColumns(*SIList, {130, 95});
    // The Insert Send column is centred both in the header here and in every item that
    // FillSwitchableInserts builds.
    SIList->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    switchLayout->addWidget(SIList, 1);
    auto* switchEdit = new QGridLayout;
    switchLayout->addLayout(switchEdit);
    SISource = InsertSourcePanel(switchable, "SISource");
    Button2 = new QPushButton("Select ...", switchable);
    Button2->setObjectName("Button2");
    SILabel = new QLineEdit(switchable);
    SILabel->setObjectName("SILabel");
    // The label edit holds at most 16 characters, and InsertPoints::SetLabel cuts the text again
    // to the model label's size.
    SILabel->setMaxLength(16);
    platform::RefuseBeyondCp1252(SILabel);
    // A plain edit with an up-down beside it: any number may be typed (0 and anything above
    // the top end on the top selector), the arrows step between 1 and 768.
    SISelEdit = new QLineEdit(switchable);
    SISelEdit->setObjectName("SISelEdit");
    // The range applies only to the arrows. InsertPoints::SetRouting still takes any non-negative
    // typed number and clamps it.
    SISelector = new controls::TUpDown(SISelEdit, 1, 768, switchable);
    SISelector->setObjectName("SISelector");
    // Focusing the up-down passes focus to the edit, so keyboard input lands in the text.
    SISelector->setFocusProxy(SISelEdit);
    auto* routing = new QHBoxLayout;
    routing->setSpacing(0);
    routing->addWidget(SISelEdit);
    routing->addWidget(SISelector);
    SIClear = new QPushButton("Clear Insert", switchable);
    SIClear->setObjectName("SIClear");
    switchEdit->addWidget(new QLabel("Source", switchable), 0, 0);
    switchEdit->addWidget(SISource, 0, 1);
    switchEdit->addWidget(Button2, 1, 1);
    switchEdit->addWidget(new QLabel("Label", switchable), 2, 0);
    switchEdit->addWidget(SILabel, 2, 1);
    switchEdit->addWidget(new QLabel("Routing Selector", switchable), 3, 0);
    switchEdit->addLayout(routing, 3, 1);
    switchEdit->addWidget(SIClear, 4, 1);
    switchEdit->setRowStretch(5, 1);
    layout->addWidget(switchable, 1);

    // The frame filters drag-and-drop on the two list viewports and the two source panels.
    // eventFilter tells them apart by pointer.
    for (QWidget* target : std::initializer_list<QWidget*>{FaderList->viewport(), SIList->viewport(), FixedInsertSource,
                                                           SISource})
        target->installEventFilter(this);

    // The row argument is ignored because both handlers read shownRow again themselves.
    controls::followShownRow(FaderList, [this](int) { FixedSelected(); });
    controls::followShownRow(SIList, [this](int) { SwitchableSelected(); });
    connect(FaderList, &QTreeWidget::itemDoubleClicked, this, [this] { SelectSource(atFixedInsert); });
    connect(SIList, &QTreeWidget::itemDoubleClicked, this, [this] { SelectSource(atSwitchableInsert); });
    controls::editOnKeys(FaderList);
    controls::editOnKeys(SIList);
    connect(Button1, &QPushButton::clicked, this, [this] { SelectSource(atFixedInsert); });
    connect(Button2, &QPushButton::clicked, this, [this] { SelectSource(atSwitchableInsert); });
    // Typed or stepped by the arrows alike.
    connect(SISelEdit, &QLineEdit::textChanged, this, [this](const QString& InsertText) { RoutingEdited(InsertText); });
    // A text that stores nothing (not a number, below 0) gives way to the stored routing when left.
    platform::ShowStoredOnLeave(SISelEdit, [this] {
        // With no valid row shown, the current text is returned, so leaving the edit then changes
        // nothing.
        const int row = controls::shownRow(SIList);
        const auto rows = InsertPoints(*FHost.Project(), FDeviceIndex).SwitchableRows();
        return row >= 0 && row < static_cast<int>(rows.size())
                   ? QString::number(rows[static_cast<std::size_t>(row)].Routing)
                   : SISelEdit->text();
    });
    // textEdited fires only on user edits, not on setText, so each keystroke stores a non-empty
    // label. editingFinished handles the emptied label (see LabelEdited).
    connect(SILabel, &QLineEdit::textEdited, this, [this] { LabelEdited(false); });
    connect(SILabel, &QLineEdit::editingFinished, this, [this] { LabelEdited(true); });
    // Clear resets the point's source, label and routing. The refill then reloads the list and the
    // editors from the model.
    connect(SIClear, &QPushButton::clicked, this, [this] {
        const int row = controls::shownRow(SIList);
        if (row < 0)
            return;
        InsertPoints(*FHost.Project(), FDeviceIndex).Clear(row);
        FillSwitchableInserts();
    });

    // Registers this frame as the picker's target for both kinds so the picker can call Selection
    // and Take. The destructor removes both registrations.
    if (AudioSourcePicker* audio = FHost.AudioSources()) {
        audio->SetTarget(atFixedInsert, this);
        audio->SetTarget(atSwitchableInsert, this);
    }
    // Each fill ends by running its *Selected handler, which disables the edit controls while no
    // row is shown.
    FillFixedInserts();
    FillSwitchableInserts();
    setVisible(true);
}

TInsertFrame::~TInsertFrame()
{
    if (AudioSourcePicker* audio = FHost.AudioSources()) {
        audio->SetTarget(atFixedInsert, nullptr);
        audio->SetTarget(atSwitchableInsert, nullptr);
    }
}

// Keeps the shown row index across the rebuild so an edit does not lose the user's place.
// FixedSelected then reloads the source panel for that row.
void TInsertFrame::FillFixedInserts()
{
    const int row = controls::shownRow(FaderList);
    controls::refillList(FaderList, InsertPoints(*FHost.Project(), FDeviceIndex).FixedRows(), [](const FixedInsertRow& r) {
        return new QTreeWidgetItem({InsertText(r.Fader), InsertText(r.Channel), InsertText(r.Source)});
    });
    controls::showRow(FaderList, row);
    FixedSelected();
}

void TInsertFrame::FillSwitchableInserts()
{
    const int row = controls::shownRow(SIList);
    // Items are built from SwitchableRows, one per point in point order, so a list row index is
    // also the point index.
    controls::refillList(SIList, InsertPoints(*FHost.Project(), FDeviceIndex).SwitchableRows(), [](const SwitchableInsertRow& r) {
        auto* item = new QTreeWidgetItem({InsertText(r.Label), InsertText(r.Send), InsertText(r.Return)});
        item->setTextAlignment(1, Qt::AlignCenter);
        return item;
    });
    controls::showRow(SIList, row);
    SwitchableSelected();
}

// Only the Select button follows the selection. The source panel is not disabled here.
void TInsertFrame::EnableFixedInsertEdit(bool Enable)
{
    Button1->setEnabled(Enable);
}

void TInsertFrame::EnableSwitchableInsertEdit(bool Enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{SILabel, SISelEdit, SISelector, Button2, SIClear})
        w->setEnabled(Enable);
}

// Loads the source panel for the shown row. The size check covers a shown row beyond the rows the
// model now reports.
void TInsertFrame::FixedSelected()
{
    const int row = controls::shownRow(FaderList);
    EnableFixedInsertEdit(row >= 0);
    if (row < 0)
        return;
    InsertPoints points(*FHost.Project(), FDeviceIndex);
    const auto rows = points.FixedRows();
    if (row < static_cast<int>(rows.size()))
        FixedInsertSource->setText(InsertText(rows[static_cast<std::size_t>(row)].Source));
}

void TInsertFrame::SwitchableSelected()
{
    const int row = controls::shownRow(SIList);
    EnableSwitchableInsertEdit(row >= 0);
    if (row < 0)
        return;
    const auto rows = InsertPoints(*FHost.Project(), FDeviceIndex).SwitchableRows();
    if (row >= static_cast<int>(rows.size()))
        return;
    const SwitchableInsertRow& r = rows[static_cast<std::size_t>(row)];
    // Both guards stay raised while the editors load. Without them, the text change caused by
    // SetPosition, or a label signal, would write the loaded values straight back to the model.
    FInLabel = FInRouting = true;
    SILabel->setText(InsertText(r.Label));
    SISelector->SetPosition(r.Routing);
    // The panel shows the return pair, the same text as the Insert Return column.
    SISource->setText(InsertText(r.Return));
    FInLabel = FInRouting = false;
}

// Typing "Mic" stores the label on every keystroke. Deleting it to empty stores nothing while
// typing. When editing ends, the empty label is stored, but only if the model still holds a
// non-empty one.
void TInsertFrame::LabelEdited(bool EditingEnded)
{
    const int row = controls::shownRow(SIList);
    if (FInLabel || row < 0 || !SILabel->isEnabled())
        return;
    const QString text = SILabel->text();
    // An emptied label is stored only once editing ends, so that a label typed anew goes straight
    // over the old one; the point keeps its routing either way.
    if (text.isEmpty() != EditingEnded)
        return;
    InsertPoints points(*FHost.Project(), FDeviceIndex);
    // An already-empty model label needs no clearing, so both the store and the refill are
    // skipped.
    if (EditingEnded) {
        const auto rows = points.SwitchableRows();
        if (row >= static_cast<int>(rows.size()) || rows[static_cast<std::size_t>(row)].Label.empty())
            return;
    }
    FInLabel = true;
    points.SetLabel(row, platform::toCp1252(text));
    FInLabel = false;
    if (EditingEnded)
        FillSwitchableInserts(); // the point as now stored, a default one when it went
    else
        SIList->topLevelItem(row)->setText(0, text);
}

// SetRouting returns the routing number it kept, or nullopt for text that stores nothing. For
// example, typing "007" stores 7; the text then differs from "7", so the selector is set to 7.
// Typing "abc" leaves the list and the edit untouched.
void TInsertFrame::RoutingEdited(const QString& Typed)
{
    const int row = controls::shownRow(SIList);
    if (FInRouting || row < 0)
        return;
    // The guard stays raised across SetPosition, whose own text change would otherwise re-enter
    // this handler.
    FInRouting = true;
    if (const auto shown = InsertPoints(*FHost.Project(), FDeviceIndex).SetRouting(row, platform::toCp1252(Typed))) {
        SIList->topLevelItem(row)->setText(1, QString::number(*shown));
        if (SISelector->Position() != *shown || SISelEdit->text() != QString::number(*shown))
            SISelector->SetPosition(*shown);
    }
    FInRouting = false;
}

// Collects the source refs of every row of the chosen kind and preselects the shown row's ref in
// the picker. It then sets the picker's kind and device before showing it. The chosen source comes
// back through Take.
void TInsertFrame::SelectSource(int Kind)
{
    QTreeWidget* list = Kind == atFixedInsert ? FaderList : SIList;
    const int row = controls::shownRow(list);
    AudioSourcePicker* audio = FHost.AudioSources();
    if (row < 0 || !audio)
        return;
    InsertPoints points(*FHost.Project(), FDeviceIndex);
    std::vector<std::uint16_t> refs;
    if (Kind == atFixedInsert)
        for (const FixedInsertRow& r : points.FixedRows())
            refs.push_back(r.Ref);
    else
        for (const SwitchableInsertRow& r : points.SwitchableRows())
            refs.push_back(r.Ref);
    if (row >= static_cast<int>(refs.size()))
        return;
    const std::uint16_t shown = refs[static_cast<std::size_t>(row)];
    audio->SelectAudioSource(shown);
    audio->SetTargetKind(Kind);
    audio->SetDeviceIndex(FDeviceIndex);
    audio->ShowPicker();
}

// Sets only Element: the row shown in the list of the given kind. Take passes it to InsertPoints,
// whose range checks drop rows below 0 or past the end.
TargetSelection TInsertFrame::Selection(int Kind)
{
    TargetSelection sel;
    sel.Element = controls::shownRow(Kind == atFixedInsert ? FaderList : SIList);
    return sel;
}

// Kinds other than the two insert kinds are ignored. The list of the kind that changed is refilled
// from the model.
void TInsertFrame::Take(int Kind, const PickedSource& Source, const TargetSelection& Selection)
{
    InsertPoints points(*FHost.Project(), FDeviceIndex);
    if (Kind == atFixedInsert) {
        points.SetFixedInsertSource(Selection.Element, Source.Ref);
        FillFixedInserts();
    } else if (Kind == atSwitchableInsert) {
        points.SetSwitchableInsertReturn(Selection.Element, Source.Ref);
        FillSwitchableInserts();
    }
}

// Events on other objects go straight to the base class. For the four drop targets, list stays
// null on a panel. answerDragEvent returning true means it handled the event, and filtering stops
// there.
bool TInsertFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    const bool fixedList = Watched == FaderList->viewport();
    const bool switchList = Watched == SIList->viewport();
    const bool panel = Watched == FixedInsertSource || Watched == SISource;
    if (!fixedList && !switchList && !panel)
        return QWidget::eventFilter(Watched, Event);
    QTreeWidget* list = fixedList ? FaderList : switchList ? SIList : nullptr;
    if (controls::answerDragEvent(
            Event, {.Takes = TakesSourceDrag(SourceDragKind::Audio),
                    .LandsAt = [this, list](const QDropEvent& Drag) { return SourceLandsAt(list, Drag); },
                    .Dropped = [this, Watched, list](QDropEvent& Drop) { SourceDropped(Watched, list, Drop); }}))
        return true;
    return QWidget::eventFilter(Watched, Event);
}

// Over a list only the source column takes an audio source.
bool TInsertFrame::SourceLandsAt(QTreeWidget* InsertList, const QDropEvent& Drag) const
{
    // A null list means a source panel, where a drop lands anywhere.
    return !InsertList || ColumnAt(InsertList, Drag.position().toPoint()) == InsertPoints::kSourceColumn;
}

// Over a list, the row under the cursor is chosen first, so the picker's call to Selection sees
// the row dropped on. A drop between rows chooses no row and stops. Assign is then called with the
// kind set by the list or panel the drop hit.
void TInsertFrame::SourceDropped(QObject* Watched, QTreeWidget* InsertList, QDropEvent& Drop)
{
    if (InsertList) {
        QTreeWidgetItem* item = InsertList->itemAt(Drop.position().toPoint());
        controls::chooseRow(InsertList, item ? InsertList->indexOfTopLevelItem(item) : -1);
        if (!item)
            return;
    }
    if (AudioSourcePicker* audio = FHost.AudioSources()) {
        audio->SetTargetKind(InsertList == FaderList || Watched == FixedInsertSource ? atFixedInsert : atSwitchableInsert);
        audio->Assign();
    }
}

} // namespace kvr::editors
