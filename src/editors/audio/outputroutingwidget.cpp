/*
 * Builds the Qt widgets of the Output Routing page and wires them to an OutputRoutingPage that
 * holds the rows and rules. User actions such as row changes, double-clicks, buttons, popup items,
 * check boxes and drops of audio source drags call into the page. The page's Changed callback runs
 * Show, which copies the rows, selection, captions and visibility flags back into the widgets. The
 * widget itself never writes to the device.
 */
#include "editors/audio/outputroutingwidget.h"

#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/cellkeys.h"
#include "controls/dragtarget.h"
#include "controls/shownrow.h"
#include "controls/wholeheadings.h"
#include "editors/sources/sourcedrag.h"
#include "platform/text1252.h"

namespace kvr::editors {

TOutputRoutingPage::TOutputRoutingPage(EditorHost& Host, QWidget* Parent) : QWidget(Parent), FPage(Host)
{
    setObjectName("OutputRoutingPage");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Output Routing", this);
    auto* inner = new QVBoxLayout(group);
    ListView12 = new QTreeWidget(group);
    ListView12->setObjectName("ListView12");
    ListView12->setHeaderLabels({"Output name", "Output address", "Source", "Mute logics", "CS-Routing"});
    controls::fitColumns(*ListView12, {130, 100, 100, 190, 80});
    ListView12->setRootIsDecorated(false);
    ListView12->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView12->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView12->setAcceptDrops(true);
    // Drops arrive at the tree's viewport, so it must accept them too, and its events go through
    // eventFilter.
    ListView12->viewport()->setAcceptDrops(true);
    ListView12->viewport()->installEventFilter(this);
    // ActionsContextMenu shows the actions added to the tree as its popup menu.
    ListView12->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* assignItem = new QAction("Assign ...", ListView12);
    auto* clearItem = new QAction("Clear", ListView12);
    ListView12->addActions({assignItem, clearItem});
    // RowCommands keeps both popup items so Show can enable them together with the Assign button.
    RowCommands = {assignItem, clearItem};
    inner->addWidget(ListView12, 1);

    auto* bottom = new QHBoxLayout;
    auto* buttons = new QVBoxLayout;
    Button42 = new QPushButton("Assign", group);
    Button42->setObjectName("Button42");
    Button43 = new QPushButton("Clear All", group);
    Button43->setObjectName("Button43");
    buttons->addWidget(Button42);
    buttons->addWidget(Button43);
    buttons->addStretch();
    bottom->addLayout(buttons);
    GroupBox36 = new QGroupBox("Mute Logic", group);
    GroupBox36->setObjectName("GroupBox36");
    auto* mutes = new QVBoxLayout(GroupBox36);
    for (int i = 0; i < kRoutingMuteLogics; ++i) {
        auto* box = new QCheckBox(GroupBox36);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(21 + i));
        mutes->addWidget(box);
        MuteBoxes[static_cast<std::size_t>(i)] = box;
        // Each box passes its own index i, the mute bit it controls.
        connect(box, &QCheckBox::clicked, this, [this, i](bool on) { FPage.SetMuteLogic(i, on); });
    }
    bottom->addWidget(GroupBox36);
    GroupBox37 = new QGroupBox("CS-Routing", group);
    GroupBox37->setObjectName("GroupBox37");
    auto* cs = new QVBoxLayout(GroupBox37);
    CheckBox26 = new QCheckBox("Enable", GroupBox37);
    CheckBox26->setObjectName("CheckBox26");
    cs->addWidget(CheckBox26);
    cs->addStretch();
    bottom->addWidget(GroupBox37);
    bottom->addStretch();
    inner->addLayout(bottom);
    layout->addWidget(group);

    // Every Notify of the page now redraws the widget, so the page's methods need not touch Qt.
    FPage.Changed = [this] { Show(); };
    // Moving the current row selects it in the page, which recomputes the visibility flags and
    // notifies back.
    controls::followShownRow(ListView12, [this](int Row) { FPage.Select(Row); });
    connect(ListView12, &QTreeWidget::itemDoubleClicked, this, [this] { FPage.PickSource(); });
    controls::editOnKeys(ListView12);
    connect(Button42, &QPushButton::clicked, this, [this] { FPage.PickSource(); });
    connect(assignItem, &QAction::triggered, this, [this] { FPage.PickSource(); });
    connect(clearItem, &QAction::triggered, this, [this] { FPage.Clear(); });
    connect(Button43, &QPushButton::clicked, this, [this] { FPage.ClearAll(); });
    connect(CheckBox26, &QCheckBox::clicked, this, [this](bool on) { FPage.SetCSRouting(on); });
    Show();
}

void TOutputRoutingPage::Show()
{
    const std::vector<RoutingRow>& rows = FPage.Rows();
    // Item texts are rewritten only when the rows differ from the last shown copy or the item
    // count is off, so notifies that change only selection or flags skip the list.
    if (FShownRows != rows || ListView12->topLevelItemCount() != static_cast<int>(rows.size())) {
        // Rows are reused in place.
        while (ListView12->topLevelItemCount() > static_cast<int>(rows.size()))
            delete ListView12->takeTopLevelItem(ListView12->topLevelItemCount() - 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QTreeWidgetItem* item = static_cast<int>(i) < ListView12->topLevelItemCount()
                                        ? ListView12->topLevelItem(static_cast<int>(i))
                                        : new QTreeWidgetItem(ListView12);
            const RoutingRow& row = rows[i];
            int column = 0;
            for (const std::string* text : {&row.Name, &row.Address, &row.Source, &row.Mutes, &row.CSRouting})
                item->setText(column++, platform::fromCp1252(*text));
        }
        FShownRows = rows;
    }
    const int selected = FPage.Selected();
    // The shown row is set only when it differs, because changing it can reach Select through
    // followShownRow and run Show again.
    if (controls::shownRow(ListView12) != selected)
        controls::showRow(ListView12, selected);
    if (selected >= 0)
        ListView12->scrollToItem(ListView12->topLevelItem(selected));
    // The Assign button and both popup items share one enabled state.
    Button42->setEnabled(FPage.AssignEnabled());
    for (QAction* command : RowCommands)
        command->setEnabled(FPage.AssignEnabled());
    GroupBox37->setVisible(FPage.CSRoutingVisible());
    CheckBox26->setChecked(FPage.CSRoutingBox());
    GroupBox36->setVisible(FPage.MuteLogicVisible());
    for (int i = 0; i < kRoutingMuteLogics; ++i) {
        QCheckBox* box = MuteBoxes[static_cast<std::size_t>(i)];
        // Captions are set on every Show since a refill can load new mute logic names from the
        // device.
        box->setText(platform::fromCp1252(FPage.MuteLogicCaptions()[static_cast<std::size_t>(i)]));
        box->setChecked(FPage.MuteLogicBox(i));
    }
}

bool TOutputRoutingPage::eventFilter(QObject* Watched, QEvent* Event)
{
    // Drag events on the viewport are consumed when answerDragEvent handles them; everything else
    // goes to the base filter.
    if (Watched == ListView12->viewport() &&
        controls::answerDragEvent(Event, {.Takes = TakesSourceDrag(SourceDragKind::Audio),
                                          .Dropped = [this](QDropEvent& Drop) {
                                              // The drop selects the row under the pointer and
                                              // assigns to it through DropOn.
                                              FPage.DropOn(RowAt(ListView12, Drop.position().toPoint()));
                                          }}))
        return true;
    return QWidget::eventFilter(Watched, Event);
}

} // namespace kvr::editors
