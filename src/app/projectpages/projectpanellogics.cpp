// The "Global Logics" tab of the project page.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <initializer_list>

#include "app/projectpages/projectpanel.h"
#include "controls/cellkeys.h"
#include "controls/dragtarget.h"
#include "controls/shownrow.h"
#include "controls/wholeheadings.h"
#include "platform/columns.h"
#include "platform/text1252.h"

namespace kvr::app {

// Builds the list of global logics with a name edit, a source panel and buttons. The list's
// viewport and the source panel both send their drag events to eventFilter.
void ProjectPanel::BuildLogicsTab()
{
    TabSheet12 = new QWidget(this);
    TabSheet12->setObjectName("TabSheet12");
    auto* outer = new QGridLayout(TabSheet12);
    auto* panel = new QWidget(TabSheet12);
    panel->setObjectName("Panel36");
    auto* layout = new platform::ColumnsLayout(panel);
    layout->SetSideBySideMinimum(610);

    ListView21 = new QTreeWidget(panel);
    ListView21->setObjectName("ListView21");
    ListView21->setRootIsDecorated(false);
    ListView21->setHeaderLabels({"Nr", "Name", "Device", "Source"});
    ListView21->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView21->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView21->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Headers can't be clicked, so rows keep the controller's order and a row's position is its
    // index in FLogics->Rows().
    ListView21->header()->setSectionsClickable(false);
    controls::fitColumns(*ListView21, {30, 80, 120, 75});
    ListView21->setAcceptDrops(true);
    // Drops arrive at the viewport, not the tree, so the filter watches the viewport and keeps it
    // to tell it apart from Panel37.
    FLogicListViewport = ListView21->viewport();
    FLogicListViewport->setAcceptDrops(true);
    FLogicListViewport->installEventFilter(this);

    auto* nameLabel = new QLabel("Label", panel);
    nameLabel->setObjectName("Label71");
    Edit30 = new QLineEdit(panel);
    Edit30->setObjectName("Edit30");
    Edit30->setMaxLength(GlobalLogicNameMaxLength);
    platform::RefuseBeyondCp1252(Edit30);
    auto* sourceLabel = new QLabel("Source", panel);
    sourceLabel->setObjectName("Label72");
    Panel37 = new QLabel("None", panel);
    Panel37->setObjectName("Panel37");
    Panel37->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel37->setAlignment(Qt::AlignCenter);
    Panel37->setMinimumHeight(24);
    // A sender dropped on this panel goes to the selected global logic.
    Panel37->setAcceptDrops(true);
    Panel37->installEventFilter(this);
    Button57 = new QPushButton("Select ...", panel);
    Button57->setObjectName("Button57");
    // Enabled by ShowLogicSelection once a global logic is selected.
    Button57->setEnabled(false);
    btnGLDecode = new QPushButton("Strip to maintenance->protocoll (KVR only)", panel);
    btnGLDecode->setObjectName("btnGLDecode");
    // ShowProjectPage shows it only at service level 2.
    btnGLDecode->setVisible(false);

    // The list beside its fields (the panel at least 610 wide then), or above them where the
    // window leaves less.
    auto* fields = new QWidget(panel);
    fields->setMinimumWidth(160);
    auto* fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{nameLabel, Edit30, sourceLabel, Panel37, Button57})
        fieldsLayout->addWidget(w);
    fieldsLayout->addStretch(1);
    fieldsLayout->addWidget(btnGLDecode);
    layout->addWidget(ListView21, 1);
    layout->addWidget(fields);
    outer->addWidget(panel, 0, 0);
    addTab(TabSheet12, "Global Logics");

    // Choosing a row selects it in the controller and refreshes the name and source fields.
    controls::followShownRow(ListView21, [this](int Row) {
        if (!FLogics)
            return;
        FLogics->Select(Row);
        ShowLogicSelection();
    });
    // A double click picks a sender, the same as Button57.
    connect(ListView21, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (FLogics)
            FLogics->PickSender();
    });
    controls::editOnKeys(ListView21);
    connect(Button57, &QPushButton::clicked, this, [this] {
        if (FLogics)
            FLogics->PickSender();
    });
    connect(Edit30, &QLineEdit::textEdited, this, [this](const QString& text) {
        // With no selection nothing is written. Otherwise the name goes to the selected global
        // logic and its row is redrawn, so the list follows each keystroke.
        if (!FLogics || FLogics->Selected() < 0)
            return;
        FLogics->SetName(platform::toCp1252(text));
        ShowLogicRow(FLogics->Selected());
    });
    connect(btnGLDecode, &QPushButton::clicked, this, [this] {
        // TakeProject runs first, so Decode works on the project open now.
        if (TakeProject())
            FLogics->Decode();
    });
}

void ProjectPanel::ShowLogicRow(int Row)
{
    QTreeWidgetItem* item = ListView21->topLevelItem(Row);
    // Rows missing from the tree or the controller are skipped; a negative Row, for example, gives
    // no item.
    if (!FLogics || !item || Row >= static_cast<int>(FLogics->Rows().size()))
        return;
    // Nr is taken as it is; the other columns are Windows-1252 text.
    const GlobalLogicRow& row = FLogics->Rows()[static_cast<std::size_t>(Row)];
    item->setText(0, QString::fromStdString(row.Nr));
    item->setText(1, platform::fromCp1252(row.Name));
    item->setText(2, platform::fromCp1252(row.Device));
    item->setText(3, platform::fromCp1252(row.Source));
}

void ProjectPanel::ShowLogicSelection()
{
    // With no controller, nothing counts as selected.
    const int selected = FLogics ? FLogics->Selected() : -1;
    Button57->setEnabled(selected >= 0);
    // The name edits the global logic shown chosen; with none it waits.
    Edit30->setEnabled(selected >= 0);
    if (selected < 0)
        return;
    // The fields copy the row's texts, so ShowLogicRow must run first for a row that changed.
    // setText raises no textEdited, so nothing is written back.
    Panel37->setText(ListView21->topLevelItem(selected)->text(3));
    Edit30->setText(ListView21->topLevelItem(selected)->text(1));
}

void ProjectPanel::TabSheet12Show()
{
    if (!TakeProject())
        return;
    // The controller refreshes its rows before the tree is resized to match them.
    FLogics->Show();
    const QSignalBlocker blocker(ListView21);
    const int rows = static_cast<int>(FLogics->Rows().size());
    // Extra items are removed from the top and missing ones added at the end. Every row is
    // rewritten afterwards, so it doesn't matter which items go.
    while (ListView21->topLevelItemCount() > rows)
        delete ListView21->takeTopLevelItem(0);
    while (ListView21->topLevelItemCount() < rows)
        ListView21->addTopLevelItem(new QTreeWidgetItem);
    for (int row = 0; row < rows; ++row)
        ShowLogicRow(row);
    // The selection stays where it was.
    controls::showRow(ListView21, FLogics->Selected());
    ShowLogicSelection();
}

void ProjectPanel::AssignGlobalLogicSender(std::uint16_t Source, int Device, const std::string& NodeText)
{
    if (!TakeProject())
        return;
    // The controller writes the sender into the selected global logic; its row and the fields are
    // then redrawn from it.
    FLogics->AssignSender(Source, Device, NodeText);
    ShowLogicRow(FLogics->Selected());
    ShowLogicSelection();
}

void ProjectPanel::RefreshGlobalLogicRow()
{
    if (!TakeProject())
        return;
    // The window has already written the sender; the controller rereads the selected global logic
    // before the row is redrawn.
    FLogics->RefreshSelected();
    ShowLogicRow(FLogics->Selected());
    ShowLogicSelection();
}

bool ProjectPanel::AcceptsDrag(const QMimeData* Data) const
{
    // Without the host's test, no drag is taken.
    return FHost.IsLogicSourceDrag && FHost.IsLogicSourceDrag(Data);
}

void ProjectPanel::SenderDropped(bool OnList, const QPoint& At)
{
    // On the list, the row under the drop is selected first and then gets the sender. LandsAt has
    // already required a controller, so FLogics is set here.
    if (OnList) {
        QTreeWidgetItem* item = ListView21->itemAt(At);
        const int row = item ? ListView21->indexOfTopLevelItem(item) : -1;
        controls::showRow(ListView21, row);
        FLogics->DropOnRow(row);
    } else {
        FLogics->DropOnSource();
    }
    ShowLogicSelection();
}

bool ProjectPanel::eventFilter(QObject* Watched, QEvent* Event)
{
    const bool list = Watched == FLogicListViewport;
    // Only the list's viewport and Panel37 are handled; any other watched object goes to the base
    // filter.
    if (!list && Watched != Panel37)
        return QTabWidget::eventFilter(Watched, Event);
    // A sender lands on a global logic's row, or on the source panel of the selected one.
    if (controls::answerDragEvent(
            Event, {.Takes = [this](const QMimeData* Data) { return AcceptsDrag(Data); },
                    .LandsAt =
                        [this, list](const QDropEvent& Drag) {
                            // A drop lands only when there is a controller and, on the list, only
                            // over an item.
                            return FLogics && (!list || ListView21->itemAt(Drag.position().toPoint()));
                        },
                    .Dropped = [this, list](QDropEvent& Drop) { SenderDropped(list, Drop.position().toPoint()); }}))
        return true;
    // Events that answerDragEvent does not take go to the base filter.
    return QTabWidget::eventFilter(Watched, Event);
}

} // namespace kvr::app
