/*
 * Shows output functions and passes input on to FPage, which holds their state and rules. Each
 * user action calls one FPage method; FPage's Changed callback calls Show. Show reads lines, rows,
 * texts and enabled states back from FPage and updates only what differs. FShowing stops Show from
 * re-entering when its own updates fire row-choice callbacks into FPage. The row list also takes
 * logic and audio source drags and row drags within itself, each checked and applied by FPage for
 * the row and column under the pointer.
 */
#include "editors/audio/outfktpagewidget.h"

#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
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
#include "editors/sources/rowdrag.h"
#include "editors/sources/sourcedrag.h"
#include "platform/columns.h"
#include "platform/text1252.h"

namespace kvr::editors {

namespace {

// Sets the object name through the code page 1252 conversion and returns the widget, so creating
// and naming fit in one expression.
template <typename W>
W* NamedOutWidget(W* widget, const char* name)
{
    widget->setObjectName(platform::fromCp1252(name));
    return widget;
}

} // namespace

TOutputFunctionsPage::TOutputFunctionsPage(EditorHost& Host, QWidget* Parent) : QWidget(Parent), FPage(Host)
{
    setObjectName("OutputFunctionsPage");
    auto* layout = new platform::ColumnsLayout(this);

    auto* functions = new QGroupBox("Output Functions", this);
    functions->setFixedWidth(220);
    auto* left = new QVBoxLayout(functions);
    ListBox1 = NamedOutWidget(new QListWidget(functions), "ListBox1");
    left->addWidget(ListBox1);
    auto* buttons = new QHBoxLayout;
    Button30 = NamedOutWidget(new QPushButton("Add", functions), "Button30");
    Button31 = NamedOutWidget(new QPushButton("Remove", functions), "Button31");
    buttons->addWidget(Button30);
    buttons->addWidget(Button31);
    left->addLayout(buttons);
    ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The context items press the buttons, so both run the same handler; Show keeps only AddItem's
    // enabled state in step with its button.
    AddItem = new QAction("Add", ListBox1);
    auto* removeItem = new QAction("Remove", ListBox1);
    ListBox1->addActions({AddItem, removeItem});
    connect(AddItem, &QAction::triggered, Button30, &QPushButton::click);
    connect(removeItem, &QAction::triggered, Button31, &QPushButton::click);
    // The list keeps its place at the left while the editor beside it is hidden.
    layout->addWidget(functions, 0, Qt::AlignLeft);

    GroupBox30 = NamedOutWidget(new QGroupBox("Edit Output Function", this), "GroupBox30");
    auto* grid = new QGridLayout(GroupBox30);
    grid->addWidget(new QLabel("Label", GroupBox30), 0, 0);
    Edit6 = NamedOutWidget(new QLineEdit(GroupBox30), "Edit6");
    // Labels hold at most 10 characters.
    Edit6->setMaxLength(10);
    platform::RefuseBeyondCp1252(Edit6);
    Edit6->setMaximumWidth(120);
    grid->addWidget(Edit6, 0, 1, 1, 1, Qt::AlignLeft);
    ListView15 = NamedOutWidget(new QTreeWidget(GroupBox30), "ListView15");
    ListView15->setHeaderLabels({"Condition", "Source 1", "Level 1", "Source 2", "Level 2"});
    controls::fitColumns(*ListView15, {100, 100, 100, 100, 100});
    ListView15->setRootIsDecorated(false);
    ListView15->setAcceptDrops(true);
    ListView15->viewport()->setAcceptDrops(true);
    // The list itself is filtered for the Delete key, and its viewport for drags and mouse
    // presses.
    ListView15->viewport()->installEventFilter(this);
    ListView15->installEventFilter(this);
    // The popup is opened by hand so its level items can be enabled and captioned just before it
    // shows.
    ListView15->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->addWidget(ListView15, 1, 0, 1, 6);
    Button32 = NamedOutWidget(new QPushButton("Insert Source", GroupBox30), "Button32");
    Button33 = NamedOutWidget(new QPushButton("Condition ...", GroupBox30), "Button33");
    Button35 = NamedOutWidget(new QPushButton("Source &1 ...", GroupBox30), "Button35");
    Button34 = NamedOutWidget(new QPushButton("Source &2 ...", GroupBox30), "Button34");
    Button36 = NamedOutWidget(new QPushButton("Remove Source", GroupBox30), "Button36");
    // One row of buttons, or two where the page is narrow.
    auto* buttonRows = new platform::ColumnsLayout;
    buttonRows->setContentsMargins(0, 0, 0, 0);
    buttonRows->AddRow({Button32, Button33, Button35});
    buttonRows->AddRow({Button34, Button36});
    grid->addLayout(buttonRows, 2, 0, 1, 5, Qt::AlignLeft);
    lblOutfktCond = NamedOutWidget(new QLabel(GroupBox30), "lblOutfktCond");
    lblOutfktSrcL = NamedOutWidget(new QLabel(GroupBox30), "lblOutfktSrcL");
    lblOutfktPotL = NamedOutWidget(new QLabel(GroupBox30), "lblOutfktPotL");
    lblOutfktSrcR = NamedOutWidget(new QLabel(GroupBox30), "lblOutfktSrcR");
    lblOutfktPotR = NamedOutWidget(new QLabel(GroupBox30), "lblOutfktPotR");
    Label80 = NamedOutWidget(new QLabel(GroupBox30), "Label80");
    Label79 = NamedOutWidget(new QLabel(GroupBox30), "Label79");
    // The selected row's texts, each with the room of one column.
    auto* texts = new QGridLayout;
    int at = 0;
    for (QLabel* label : {lblOutfktCond, lblOutfktSrcL, lblOutfktPotL, lblOutfktSrcR, lblOutfktPotR}) {
        texts->addWidget(label, 0, at);
        texts->setColumnStretch(at++, 1);
    }
    // The phase texts sit under the Source 1 and Source 2 columns.
    texts->addWidget(Label80, 1, 1);
    texts->addWidget(Label79, 1, 3);
    grid->addLayout(texts, 3, 0, 1, 6);
    layout->addWidget(GroupBox30, 1);
    // "Add" at the limit and "Insert Source" with the sources full leave the keys on their lists,
    // not on "Remove" or "Remove Source".
    controls::handFocusOnDisable(*Button30, *ListBox1);
    controls::handFocusOnDisable(*Button32, *ListView15);

    PopupMenu18 = new QMenu(ListView15);
    InsertItem = PopupMenu18->addAction("Insert Source");
    ConditionItem = PopupMenu18->addAction("Select Condition ...");
    Source1Item = PopupMenu18->addAction("Source 1...");
    Source2Item = PopupMenu18->addAction("Source 2...");
    PopupMenu18->addSeparator();
    SetLevel1 = PopupMenu18->addAction("Set Level 1");
    SetLevel2 = PopupMenu18->addAction("Set Level 2");
    PopupMenu18->addSeparator();
    RemoveSourceItem = PopupMenu18->addAction("Remove Source");

    // Every change FPage reports redraws the page.
    FPage.Changed = [this] { Show(); };
    controls::followShownRow(ListBox1, [this](int Row) { FPage.SelectFunction(Row); });
    connect(Button30, &QPushButton::clicked, this, [this] { FPage.Add(); });
    connect(Button31, &QPushButton::clicked, this, [this] { FPage.Remove(); });
    connect(Edit6, &QLineEdit::textEdited, this,
            [this](const QString& text) { FPage.SetLabel(platform::toCp1252(text)); });
    controls::followShownRow(ListView15, [this](int Row) { FPage.SelectRow(Row); });
    // Chooses the clicked row before passing the column, so FPage acts on that row.
    connect(ListView15, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        FPage.SelectRow(ListView15->indexOfTopLevelItem(item));
        FPage.DoubleClick(column);
    });
    // The double click's editor depends on the column: Left and Right choose it.
    controls::editOnKeys(ListView15, true);
    connect(Button32, &QPushButton::clicked, this, [this] { FPage.InsertSource(); });
    connect(InsertItem, &QAction::triggered, this, [this] { FPage.InsertSource(); });
    connect(Button33, &QPushButton::clicked, this, [this] { FPage.PickCondition(); });
    connect(ConditionItem, &QAction::triggered, this, [this] { FPage.PickCondition(); });
    connect(Button35, &QPushButton::clicked, this, [this] { FPage.PickSource(1); });
    connect(Source1Item, &QAction::triggered, this, [this] { FPage.PickSource(1); });
    connect(Button34, &QPushButton::clicked, this, [this] { FPage.PickSource(2); });
    connect(Source2Item, &QAction::triggered, this, [this] { FPage.PickSource(2); });
    connect(Button36, &QPushButton::clicked, this, [this] { FPage.RemoveSource(); });
    connect(RemoveSourceItem, &QAction::triggered, this, [this] { FPage.RemoveSource(); });
    connect(SetLevel1, &QAction::triggered, this, [this] { FPage.ToggleLevel(1); });
    connect(SetLevel2, &QAction::triggered, this, [this] { FPage.ToggleLevel(2); });
    // A right click on a row chooses it first, then the level items are updated and the menu opens
    // at the pointer.
    connect(ListView15, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QTreeWidgetItem* item = ListView15->itemAt(at))
            controls::chooseRow(ListView15, ListView15->indexOfTopLevelItem(item));
        PopupMenu18Popup();
        PopupMenu18->popup(ListView15->viewport()->mapToGlobal(at));
    });
    ListBox1->installEventFilter(this);
    Show();
}

// Reloads FPage's function list first, then its editor state.
void TOutputFunctionsPage::FillOutputFunctions()
{
    FPage.FillOutputFunctions();
    FPage.RefreshOutputFunctionEditor();
}

void TOutputFunctionsPage::Show()
{
    // Returns at once when called from within itself: showRow below can report a row choice to
    // FPage, which may call Changed again.
    if (FShowing)
        return;
    FShowing = true;
    // The function list is rebuilt only when its lines differ, so an unchanged list keeps its
    // items.
    if (FShownLines != FPage.Lines()) {
        FShownLines = FPage.Lines();
        ListBox1->clear();
        for (const std::string& line : FShownLines)
            ListBox1->addItem(platform::fromCp1252(line));
    }
    controls::showRow(ListBox1, FPage.Selected());
    Button30->setEnabled(FPage.AddEnabled());
    AddItem->setEnabled(FPage.AddEnabled());
    Button31->setEnabled(FPage.RemoveEnabled());
    GroupBox30->setVisible(FPage.EditorVisible());
    // Text is replaced only when it differs, so the cursor does not jump while typing; setText
    // does not emit textEdited, so nothing is written back.
    if (Edit6->text() != platform::fromCp1252(FPage.Label()))
        Edit6->setText(platform::fromCp1252(FPage.Label()));
    Button32->setEnabled(FPage.InsertEnabled());
    InsertItem->setEnabled(FPage.InsertEnabled());
    ShowRows();
    FShowing = false;
}

void TOutputFunctionsPage::ShowRows()
{
    // Rows are rebuilt when they differ from the last shown or when the list's item count no
    // longer matches them.
    if (FShownRows != FPage.Rows() || ListView15->topLevelItemCount() != static_cast<int>(FPage.Rows().size())) {
        FShownRows = FPage.Rows();
        controls::refillList(ListView15, FShownRows, [](const OutFktRowView& row) {
            return new QTreeWidgetItem({platform::fromCp1252(row.Condition), platform::fromCp1252(row.Source1), platform::fromCp1252(row.Level1),
                                        platform::fromCp1252(row.Source2), platform::fromCp1252(row.Level2)});
        });
    }
    controls::showRow(ListView15, FPage.SelectedRow());
    const std::vector<std::string>& texts = FPage.RowTexts();
    QLabel* labels[] = {lblOutfktCond, lblOutfktSrcL, lblOutfktPotL, lblOutfktSrcR, lblOutfktPotR};
    // The five labels take the row texts in order and any left over are cleared, so with three
    // texts the last two labels are blank.
    for (std::size_t i = 0; i < 5; ++i)
        labels[i]->setText(i < texts.size() ? platform::fromCp1252(texts[i]) : QString());
    Label80->setText(platform::fromCp1252(FPage.PhaseText(1)));
    Label79->setText(platform::fromCp1252(FPage.PhaseText(2)));
    Button33->setEnabled(FPage.ConditionEnabled());
    Button35->setEnabled(FPage.SourcesEnabled());
    Button34->setEnabled(FPage.SourcesEnabled());
    Source1Item->setEnabled(FPage.SourcesEnabled());
    Source2Item->setEnabled(FPage.SourcesEnabled());
    Button36->setEnabled(FPage.RemoveSourceEnabled());
    // The popup's Remove Source and Condition items follow PopupRowEnabled, not the states of the
    // matching buttons.
    RemoveSourceItem->setEnabled(FPage.PopupRowEnabled());
    ConditionItem->setEnabled(FPage.PopupRowEnabled());
}

void TOutputFunctionsPage::PopupMenu18Popup()
{
    // An empty caption disables the level item and leaves its last text; otherwise the caption
    // becomes its text.
    for (auto [action, n] : {std::pair{SetLevel1, 1}, std::pair{SetLevel2, 2}}) {
        const std::string caption = FPage.LevelCaption(n);
        action->setEnabled(!caption.empty());
        if (!caption.empty())
            action->setText(platform::fromCp1252(caption));
    }
}

bool TOutputFunctionsPage::Takes(const QMimeData* Data) const
{
    // Takes logic and audio source drags, and row drags only when they started in this list.
    return IsSourceDrag(Data, SourceDragKind::Logic) || IsSourceDrag(Data, SourceDragKind::Audio) ||
           IsRowDragFrom(Data, ListView15);
}

// A logic source lands on a row's condition, an audio source on its sources and levels, a row of
// the list on another row.
bool TOutputFunctionsPage::LandsAt(const QDropEvent& Event)
{
    const QPoint at = Event.position().toPoint();
    const int row = RowAt(ListView15, at);
    const int column = ColumnAt(ListView15, at);
    const QMimeData* data = Event.mimeData();
    // Logic is tested before audio, and anything else taken is a row move.
    if (IsSourceDrag(data, SourceDragKind::Logic))
        return FPage.AcceptsLogic(row, column);
    if (IsSourceDrag(data, SourceDragKind::Audio))
        return FPage.AcceptsAudio(row, column);
    return FPage.AcceptsRowMove(row);
}

// Applies a drop with the same order of tests as LandsAt.
void TOutputFunctionsPage::Drop(QDropEvent* Event)
{
    const QPoint at = Event->position().toPoint();
    const int row = RowAt(ListView15, at);
    const int column = ColumnAt(ListView15, at);
    const QMimeData* data = Event->mimeData();
    if (IsSourceDrag(data, SourceDragKind::Logic))
        FPage.DropLogic(row, column);
    else if (IsSourceDrag(data, SourceDragKind::Audio))
        FPage.DropAudio(row, column);
    else if (IsRowDragFrom(data, ListView15))
        FPage.MoveRow(row);
}

bool TOutputFunctionsPage::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == ListBox1) {
        // Delete on the function list removes the chosen function on key release and still passes
        // the event on.
        if (Event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete)
            FPage.Remove();
        return QWidget::eventFilter(Watched, Event);
    }
    if (Watched == ListView15) {
        // Delete on the row list removes the source and is consumed, so the list's own key
        // handling never sees it.
        if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
            FPage.RemoveSource();
            return true;
        }
        return QWidget::eventFilter(Watched, Event);
    }
    if (Watched != ListView15->viewport())
        return QWidget::eventFilter(Watched, Event);
    // Drag events are answered first; the mouse cases below only feed the row drag.
    if (controls::answerDragEvent(Event, {.Takes = [this](const QMimeData* Data) { return Takes(Data); },
                                          .LandsAt = [this](const QDropEvent& Drag) { return LandsAt(Drag); },
                                          .Dropped = [this](QDropEvent& Dropped) { Drop(&Dropped); }}))
        return true;
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        const int row = RowAt(ListView15, mouse->position().toPoint());
        // Arms a row drag only for the left button over a row above 0, so row 0 and empty space
        // never start one; returning false lets the list still handle the press.
        FRowDrag.Arm(mouse->button() == Qt::LeftButton && row > 0, mouse->position().toPoint());
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        // Starts the drag once the pointer has moved far enough with the left button held, and
        // consumes the move when it does.
        return (mouse->buttons() & Qt::LeftButton) &&
               FRowDrag.StartIfFar(ListView15, mouse->position().toPoint(), [this] { return MakeRowDrag(ListView15); },
                                   Qt::MoveAction);
    }
    // Release disarms the drag, so a later move cannot start one.
    case QEvent::MouseButtonRelease: FRowDrag.Cancel(); return false;
    default: return QWidget::eventFilter(Watched, Event);
    }
}

} // namespace kvr::editors
