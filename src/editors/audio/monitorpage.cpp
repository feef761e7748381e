/*
 * Edits two monitor tables of a device: the default source of each monitor bus and the source list
 * of each rotary monitor selector. Each action builds a short-lived MonitorFunctions over the
 * project and device index and writes one change. It then calls Fill, which rebuilds both lists
 * and the drop-down and chooses the same rows again. Bus sources are set through the host's audio
 * source picker, with this page as its monitor bus target; the picker reads the chosen bus through
 * Selection and calls Refresh after assigning. FSelectingSelector stops the drop-down and
 * selector-row handlers from acting while the page loads them.
 */
#include "editors/audio/monitorpage.h"

#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/cellkeys.h"
#include "controls/dragtarget.h"
#include "controls/listrows.h"
#include "controls/shownrow.h"
#include "controls/wholeheadings.h"
#include "editors/sources/audiosourcetree.h"
#include "editors/common/editorhost.h"
#include "editors/audio/monitorfunctions.h"
#include "editors/common/sourceassign.h"
#include "editors/sources/sourcedrag.h"
#include "editors/common/sourcenode.h"
#include "model/project.h"
#include "platform/columns.h"
#include "platform/text1252.h"

namespace kvr::editors {

namespace {
// Builds a single-selection list without tree decoration, with the given headers and column
// widths.
QTreeWidget* Table(QWidget* parent, const char* name, const QStringList& columns, std::vector<int> widths)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(columns);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every column shows, "Info" too, beside the vertical scroll bar.
    controls::fitColumns(*list, std::move(widths), -1, controls::Narrowest::Columns);
    return list;
}
} // namespace

TMonitorFunctionsPage::TMonitorFunctionsPage(EditorHost& Host, QWidget* Parent) : AudioTabPage(Host, Parent)
{
    setObjectName("MonitorFunctionsPage");
    // The two lists side by side where the window holds them whole, else one above the other.
    auto* layout = new platform::ColumnsLayout(this);
    auto* buses = new QGroupBox("Default Monitor Bus Source", this);
    auto* busLayout = new QVBoxLayout(buses);
    ListView18 = Table(buses, "ListView18", {"Monitor Bus", "Source", "Info"}, {100, 130, 150});
    // Only the bus list takes drops, answered by eventFilter on its viewport.
    ListView18->setAcceptDrops(true);
    ListView18->viewport()->installEventFilter(this);
    ListView18->setContextMenuPolicy(Qt::ActionsContextMenu);
    busLayout->addWidget(ListView18);
    auto* buttons = new QHBoxLayout;
    Button3 = new QPushButton("Assign ...", buses);
    Button3->setObjectName("Button3");
    Button4 = new QPushButton("Clear All", buses);
    Button4->setObjectName("Button4");
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);
    buttons->addStretch();
    busLayout->addLayout(buttons);
    layout->addWidget(buses, 1);

    auto* selectors = new QGroupBox("Rotary Monitor Selector", this);
    auto* selectorLayout = new QVBoxLayout(selectors);
    ListView22 = Table(selectors, "ListView22", {"Rotary Monitor Selector", "Source List", "Info"}, {140, 100, 150});
    selectorLayout->addWidget(ListView22);
    Label78 = new QLabel("Select Source List", selectors);
    Label78->setObjectName("Label78");
    selectorLayout->addWidget(Label78);
    ComboBox13 = new QComboBox(selectors);
    ComboBox13->setObjectName("ComboBox13");
    selectorLayout->addWidget(ComboBox13);
    layout->addWidget(selectors, 1);

    // Context menu items on the bus list; BusChosen enables them together with the Assign button.
    auto* assign = new QAction("Assign ...", ListView18);
    auto* clear = new QAction("Clear", ListView18);
    ListView18->addAction(assign);
    ListView18->addAction(clear);
    connect(assign, &QAction::triggered, this, [this] { AssignClick(); });
    connect(clear, &QAction::triggered, this, [this] { ClearClick(); });
    connect(Button3, &QPushButton::clicked, this, [this] { AssignClick(); });
    connect(Button4, &QPushButton::clicked, this, [this] { ClearAllClick(); });
    controls::followShownRow(ListView18, [this](int) { BusChosen(); });
    // A double click chooses the bus, then opens the picker on it.
    connect(ListView18, &QTreeWidget::itemDoubleClicked, this, [this] {
        BusChosen();
        AssignClick();
    });
    controls::editOnKeys(ListView18);
    controls::followShownRow(ListView22, [this](int) { SelectorChosen(); });
    // Stores the item's index as the list of the selector row shown chosen, then refills; ignored
    // while the page itself is setting the selector rows.
    connect(ComboBox13, &QComboBox::activated, this, [this](int item) {
        const int row = controls::shownRow(ListView22);
        if (FSelectingSelector || row < 0 || !Device())
            return;
        MonitorFunctions(*Project(), DeviceIndex()).SetSelectorList(row, item);
        Fill();
    });
}

void TMonitorFunctionsPage::TabShow()
{
    // The target is registered even without a device; the rest needs one.
    if (AudioSourcePicker* audio = FHost.AudioSources())
        audio->SetTarget(atMonitorBus, this);
    if (!Device())
        return;
    Fill();
    if (AudioSourcePicker* audio = FHost.AudioSources()) {
        // The picker tree is built with the afPFL group filter for this device.
        audio->SetGroupFilter(afPFL);
        audio->SetDeviceIndex(DeviceIndex());
        audio->BuildSourceTree();
    }
}

void TMonitorFunctionsPage::Fill()
{
    if (!Device())
        return;
    MonitorFunctions tab(*Project(), DeviceIndex());
    // Chosen rows are read before refilling and restored afterwards.
    const int bus = controls::shownRow(ListView18);
    const int selector = controls::shownRow(ListView22);
    // Set for the whole refill, so SelectorChosen ignores the row changes that refilling and
    // restoring cause.
    FSelectingSelector = true;
    controls::refillList(ListView18, tab.BusRows(), [](const MonitorBusRow& row) {
        auto* item = new QTreeWidgetItem({QString::fromStdString(row.Bus), platform::fromCp1252(row.Source), QString::fromStdString(row.Info)});
        // Each bus row keeps its Ref as item data, which AssignClick hands the picker as the
        // current source.
        item->setData(0, Qt::UserRole, row.Ref);
        return item;
    });
    controls::refillList(ListView22, tab.SelectorRows(), [](const RotarySelectorRow& row) {
        auto* item = new QTreeWidgetItem({QString::fromStdString(row.Selector), platform::fromCp1252(row.List), QString::fromStdString(row.Info)});
        // Each selector row keeps its Item as data, the drop-down index that SelectorChosen shows.
        item->setData(0, Qt::UserRole, row.Item);
        return item;
    });
    ComboBox13->clear();
    for (const std::string& text : tab.ListItems())
        ComboBox13->addItem(platform::fromCp1252(text));
    controls::showRow(ListView18, bus);
    controls::showRow(ListView22, selector);
    // The drop-down ends every fill disabled; a later choice of a selector row enables it again.
    ComboBox13->setEnabled(false);
    FSelectingSelector = false;
    BusChosen();
}

// "Assign ..." and the popup items act on the bus shown chosen, and are offered only then.
void TMonitorFunctionsPage::BusChosen()
{
    const bool chosen = controls::shownRow(ListView18) >= 0;
    Button3->setEnabled(chosen);
    for (QAction* item : ListView18->actions())
        item->setEnabled(chosen);
}

void TMonitorFunctionsPage::SelectorChosen()
{
    const int row = controls::shownRow(ListView22);
    if (FSelectingSelector)
        return;
    // The drop-down sets the list of the selector shown chosen, and is offered only then.
    ComboBox13->setEnabled(row >= 0);
    if (row < 0)
        return;
    FSelectingSelector = true;
    ComboBox13->setEnabled(true);
    ComboBox13->setCurrentIndex(ListView22->topLevelItem(row)->data(0, Qt::UserRole).toInt());
    FSelectingSelector = false;
}

// Opens the audio picker on the chosen bus's current source, with the monitor bus kind and this
// device.
void TMonitorFunctionsPage::AssignClick()
{
    const int row = controls::shownRow(ListView18);
    AudioSourcePicker* audio = FHost.AudioSources();
    if (row < 0 || !audio || !Device())
        return;
    audio->SelectAudioSource(ListView18->topLevelItem(row)->data(0, Qt::UserRole).toUInt());
    audio->SetTargetKind(atMonitorBus);
    audio->SetDeviceIndex(DeviceIndex());
    audio->ShowPicker();
}

// Clears the chosen bus's source only, while ClearAllClick clears every bus; both refill the page.
void TMonitorFunctionsPage::ClearClick()
{
    const int row = controls::shownRow(ListView18);
    if (row < 0 || !Device())
        return;
    MonitorFunctions(*Project(), DeviceIndex()).ClearBus(row);
    Fill();
}

void TMonitorFunctionsPage::ClearAllClick()
{
    if (!Device())
        return;
    MonitorFunctions(*Project(), DeviceIndex()).ClearAll();
    Fill();
}

// Ignores the kind and hands the picker the chosen bus row, negative when none.
TargetSelection TMonitorFunctionsPage::Selection(int)
{
    TargetSelection sel;
    sel.Element = controls::shownRow(ListView18);
    return sel;
}

// Called by the picker after assigning, and reloads both lists.
void TMonitorFunctionsPage::Refresh(int, const PickedSource&)
{
    Fill();
}

bool TMonitorFunctionsPage::eventFilter(QObject* Watched, QEvent* Event)
{
    // A drop chooses the row under the pointer first, so the picker's Selection returns that bus,
    // and then assigns the picker's source to it.
    if (Watched == ListView18->viewport() &&
        controls::answerDragEvent(
            Event, {.Takes = TakesSourceDrag(SourceDragKind::Audio), .Dropped = [this](QDropEvent& Drop) {
                AudioSourcePicker* audio = FHost.AudioSources();
                if (!audio)
                    return;
                controls::chooseRow(ListView18, RowAt(ListView18, Drop.position().toPoint()));
                audio->SetTargetKind(atMonitorBus);
                audio->Assign();
            }}))
        return true;
    return QWidget::eventFilter(Watched, Event);
}

} // namespace kvr::editors
