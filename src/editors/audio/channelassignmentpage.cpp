/*
 * Widget side of the Channel Assignment page. The top part lists the fader strips and the channels
 * that are still free. Below it, for the chosen fader, it shows the DSP chain, the functions that
 * can be added and the global potentiometer. Every action (button, double click, Delete key or
 * dropped line) goes through a fresh ChannelAssignment over the host's current device and then
 * refills the lists from the device, so the widgets hold nothing beyond their shown rows.
 * FillChannelAssignment rebuilds the upper lists and ListView6SelectItem the lower part, and
 * FFillingAssignment stops actions and refills from running during a refill.
 */
#include "editors/audio/channelassignmentpage.h"

#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

#include "controls/cellkeys.h"
#include "controls/dragtarget.h"
#include "controls/focushandover.h"
#include "controls/listrows.h"
#include "controls/shownrow.h"
#include "controls/wholeheadings.h"
#include "editors/audio/channelassignment.h"
#include "editors/dsp/dspicons.h"
#include "editors/common/editorhost.h"
#include "editors/sources/rowdrag.h"
#include "editors/common/sourcenode.h"
#include "model/potaccess.h"
#include "model/device.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/text1252.h"

namespace kvr::editors {

namespace {

// Lines are dragged between the page's lists; each list's viewport decides what it takes.
QTreeWidget* List(QWidget* parent, const char* name, QStringList columns)
{
    auto* list = new RowDragList(parent);
    list->setObjectName(name);
    list->setHeaderLabels(columns);
    return list;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFixedWidth(40);
    return button;
}

void FillChainFunctions(QTreeWidget* list, const std::vector<ChainFunction>& functions)
{
    controls::refillList(list, functions, [](const ChainFunction& f) {
        // Column 1 shows the DSP cycles as the resource figure, and the type kept in user data is
        // what AddFunctionClick reads back.
        auto* item = new QTreeWidgetItem({platform::fromCp1252(f.Name), QString::number(f.Resource)});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, Qt::UserRole, f.Type);
        item->setIcon(0, DSPIcon(f.Icon));
        return item;
    });
}

} // namespace

TChannelAssignmentPage::TChannelAssignmentPage(EditorHost& Host, QWidget* Parent) : QWidget(Parent), FHost(Host)
{
    setObjectName("ChannelAssignmentPage");
    auto* layout = new QVBoxLayout(this);
    auto* assignment = new QGroupBox("Fader assignment", this);
    auto* top = new QHBoxLayout(assignment);
    // ListView6 lists the faders and ListView7 the channels no fader holds; "<<" assigns the shown
    // channel and ">>" unassigns the shown fader.
    ListView6 = List(assignment, "ListView6", {"Fader", "Assigned channel"});
    ListView7 = List(assignment, "ListView7", {"Defined Channels"});
    auto* middle = new QVBoxLayout;
    Button26 = Button(assignment, "Button26", "<<");
    Button27 = Button(assignment, "Button27", ">>");
    middle->addStretch();
    middle->addWidget(Button26);
    middle->addWidget(Button27);
    middle->addStretch();
    top->addWidget(ListView6, 2);
    top->addLayout(middle);
    top->addWidget(ListView7, 1);
    layout->addWidget(assignment, 3);

    GroupBox22 = new QGroupBox("Fader configuration", this);
    GroupBox22->setObjectName("GroupBox22");
    auto* bottom = new QHBoxLayout(GroupBox22);
    auto* selected = new QVBoxLayout;
    selected->addWidget(new QLabel("Selected DSP-Functions", GroupBox22));
    // ListView9 is the chosen fader's chain and ListView8 the functions that can be added; "<<"
    // adds and ">>" removes.
    ListView9 = List(GroupBox22, "ListView9", {"Typ", "Resource"});
    selected->addWidget(ListView9);
    auto* buttons = new QVBoxLayout;
    Button28 = Button(GroupBox22, "Button28", "<<");
    Button29 = Button(GroupBox22, "Button29", ">>");
    buttons->addStretch();
    buttons->addWidget(Button28);
    buttons->addWidget(Button29);
    buttons->addStretch();
    auto* available = new QVBoxLayout;
    available->addWidget(new QLabel("Available DSP-Functions", GroupBox22));
    ListView8 = List(GroupBox22, "ListView8", {"Typ", "Resource"});
    available->addWidget(ListView8);
    // "<<" with the chain full leaves the keys on the functions offered, not on ">>".
    controls::handFocusOnDisable(*Button28, *ListView8);
    available->addWidget(new QLabel("Global Potentiometer", GroupBox22));
    ComboBox8 = new QComboBox(GroupBox22);
    ComboBox8->setObjectName("ComboBox8");
    available->addWidget(ComboBox8);
    bottom->addLayout(selected, 1);
    bottom->addLayout(buttons);
    bottom->addLayout(available, 1);
    layout->addWidget(GroupBox22, 2);
    // The configuration stays hidden until a fader is chosen, when ListView6SelectItem shows it.
    GroupBox22->hide();
    // However far the tree's edge is moved, the lists keep their headings whole: the fader's
    // number and a function's figure take no more room than their headings, the channel's and
    // the function's names the rest.
    controls::keepHeadingsWhole(*ListView6, 1);
    controls::keepHeadingsWhole(*ListView7, 0);
    for (QTreeWidget* functions : {ListView9, ListView8})
        controls::keepHeadingsWhole(*functions, 0);

    // Each change of the shown fader rebuilds the configuration part for that fader.
    controls::followShownRow(ListView6, [this](int) { ListView6SelectItem(); });
    controls::followShownRow(ListView7);
    controls::followShownRow(ListView8);
    // ">>" removes the chain's function shown chosen, and only then is it offered.
    controls::followShownRow(ListView9, [this](int Row) { Button29->setEnabled(Row >= 0); });
    connect(Button26, &QPushButton::clicked, this, [this] { AssignClick(); });
    // A double click first makes its line the shown one, because AssignClick works on the shown
    // channel row.
    connect(ListView7, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        controls::showRow(ListView7, ListView7->indexOfTopLevelItem(item));
        AssignClick();
    });
    connect(Button27, &QPushButton::clicked, this, [this] { UnassignClick(); });
    connect(Button28, &QPushButton::clicked, this, [this] { AddFunctionClick(); });
    connect(ListView8, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // A double click appends.
        controls::showRow(ListView8, ListView8->indexOfTopLevelItem(item));
        controls::showRow(ListView9, -1);
        AddFunctionClick();
    });
    connect(Button29, &QPushButton::clicked, this, [this] { RemoveFunctionClick(); });
    connect(ListView9, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        controls::showRow(ListView9, ListView9->indexOfTopLevelItem(item));
        RemoveFunctionClick();
    });
    // The filter on the list itself receives its key presses, while the filters on the viewports
    // receive the drag events.
    ListView9->installEventFilter(this);
    for (QTreeWidget* list : {ListView7, ListView8, ListView9})
        controls::editOnKeys(list);
    for (QTreeWidget* list : {ListView6, ListView7, ListView8, ListView9})
        list->viewport()->installEventFilter(this);
    // QComboBox::activated fires only on user choices, so setCurrentIndex in ListView6SelectItem
    // does not write back. The index is the pot number, with 0 for "None".
    connect(ComboBox8, &QComboBox::activated, this, [this](int index) {
        if (auto rules = Rules(); rules && SelectedFader() >= 0) {
            rules->SetGlobalPot(SelectedFader(), index);
            ListView6SelectItem();
        }
    });
}

bool TChannelAssignmentPage::eventFilter(QObject* Watched, QEvent* Event)
{
    // The Delete key removes the selected function of the chain.
    if (Watched == ListView9 && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        RemoveFunctionClick();
        return true;
    }
    // Drag events arrive at the viewports, so the list is found from the viewport it belongs to.
    QTreeWidget* target = nullptr;
    for (QTreeWidget* list : {ListView6, ListView7, ListView8, ListView9})
        if (Watched == list->viewport())
            target = list;
    if (!target)
        return QWidget::eventFilter(Watched, Event);
    // Takes accepts only a source list allowed for this target, LandsAt checks the position, and
    // Dropped carries out the action; events not taken go on to QWidget's filter.
    if (controls::answerDragEvent(
            Event, {.Takes = [this, target](const QMimeData* Data) { return DragSource(target, Data) != nullptr; },
                    .LandsAt = [this, target](const QDropEvent& Drag) { return LandsAt(target, Drag); },
                    .Dropped =
                        [this, target](QDropEvent& Dropped) {
                            Dropped.setDropAction(Qt::IgnoreAction); // the page refills; the views keep their items
                            Drop(target, DragSource(target, Dropped.mimeData()),
                                 target->itemAt(Dropped.position().toPoint()));
                        }}))
        return true;
    return QWidget::eventFilter(Watched, Event);
}

QTreeWidget* TChannelAssignmentPage::DragSource(QTreeWidget* Target, const QMimeData* Data) const
{
    // Allowed pairs: a channel onto a fader (assign) or a fader onto a fader (swap); a fader onto
    // the channels (unassign); a chain line onto the offer (remove); an offered function onto the
    // chain (add) or a chain line onto the chain (move). Any other pair gives null, and the drag
    // is refused.
    const auto from = [Data](QTreeWidget* list) { return IsRowDragFrom(Data, list) ? list : nullptr; };
    if (Target == ListView6)
        return from(ListView7) ? ListView7 : from(ListView6);
    if (Target == ListView7)
        return from(ListView6);
    if (Target == ListView8)
        return from(ListView9);
    if (Target == ListView9)
        return from(ListView9) ? ListView9 : from(ListView8);
    return nullptr;
}

// A line lands on a fader's line and a moved function on a function; an added function lands
// anywhere on the chain while no limit is exceeded; the offer lists take lines anywhere.
bool TChannelAssignmentPage::LandsAt(QTreeWidget* Target, const QDropEvent& Drag) const
{
    const bool overRow = RowAt(Target, Drag.position().toPoint()) >= 0;
    if (Target == ListView6)
        return overRow;
    if (Target != ListView9)
        return true;
    if (DragSource(Target, Drag.mimeData()) == ListView9)
        return overRow;
    model::TProject* project = FHost.Project();
    const model::TDevice* dev = project ? project->Device(FHost.CurrentDevice()) : nullptr;
    // 0x14 is bits 0x04 and 0x10, which ChannelAssignment also tests before adding; without a
    // device, nothing lands.
    return dev && (dev->FLimitExceeded & 0x14) == 0;
}

void TChannelAssignmentPage::Drop(QTreeWidget* Target, QTreeWidget* From, QTreeWidgetItem* Under)
{
    // Under is null over empty space, which gives -1; on the chain that makes an added function
    // append.
    const int under = Under ? Target->indexOfTopLevelItem(Under) : -1;
    if (Target == ListView6 && From == ListView7) {
        // The fader under the drop becomes the one that receives the channel.
        controls::showRow(ListView6, under);
        AssignClick();
    } else if (Target == ListView6) {
        // Fader A dragged onto fader B.
        const int a = SelectedFader();
        auto rules = Rules();
        // The dragged fader is the shown one; nothing happens during a refill or without a fader
        // under the drop.
        if (!rules || a < 0 || under < 0 || FFillingAssignment)
            return;
        rules->Swap(a, under);
        // The selection follows the fader that now holds the dragged channel and chain.
        controls::showRow(ListView6, under);
        FillChannelAssignment();
        ListView6SelectItem();
    } else if (Target == ListView7) {
        // The dragged fader line is the shown one, so unassigning it frees its channel.
        UnassignClick();
    } else if (Target == ListView8) {
        // A chain line dropped on the offer list removes the shown chain function.
        RemoveFunctionClick();
    } else if (From == ListView8) {
        // The added function goes before the function under the drop, or at the end when there is
        // none.
        controls::showRow(ListView9, under);
        AddFunctionClick();
    } else {
        // The remaining case is a chain line moved within the chain, from the shown row to the row
        // under the drop.
        const int a = controls::shownRow(ListView9);
        auto rules = Rules();
        if (!rules || SelectedFader() < 0 || a < 0 || under < 0)
            return;
        rules->MoveFunction(SelectedFader(), a, under);
        ListView6SelectItem();
    }
}

// A new object is made for each action over the device that is current then; it is null without a
// project or device, and every caller then does nothing.
std::unique_ptr<ChannelAssignment> TChannelAssignmentPage::Rules()
{
    model::TProject* project = FHost.Project();
    model::TDevice* dev = project ? project->Device(FHost.CurrentDevice()) : nullptr;
    return dev ? std::make_unique<ChannelAssignment>(*dev) : nullptr;
}

int TChannelAssignmentPage::SelectedFader() const
{
    return controls::shownRow(ListView6);
}

void TChannelAssignmentPage::SelectFader(int Fader)
{
    controls::showRow(ListView6, Fader);
    ListView6SelectItem();
}

void TChannelAssignmentPage::FillChannelAssignment()
{
    auto rules = Rules();
    // The flag blocks re-entry while the refills change the shown rows, whose handlers can call
    // back into the page.
    if (FFillingAssignment || !rules)
        return;
    FFillingAssignment = true;
    const int fader = SelectedFader();
    const int channel = controls::shownRow(ListView7);
    // ListView6's user data is the channel number (-1 without one); ListView7's is the number that
    // Assign takes.
    controls::refillList(ListView6, rules->FaderLines(), [](const FaderLine& line) {
        auto* item = new QTreeWidgetItem({QString::fromStdString(line.Fader), platform::fromCp1252(line.Channel)});
        item->setData(0, Qt::UserRole, line.ChannelNumber);
        return item;
    });
    controls::refillList(ListView7, rules->DefinedChannels(), [](const DefinedChannel& c) {
        auto* item = new QTreeWidgetItem({platform::fromCp1252(c.Text)});
        item->setData(0, Qt::UserRole, c.Number);
        return item;
    });
    // Selections survive a refill while their index is still valid.
    controls::showRow(ListView6, KeepIndex(fader, ListView6->topLevelItemCount(), -1));
    controls::showRow(ListView7, KeepIndex(channel, ListView7->topLevelItemCount(), -1));
    FHost.UpdateResourceGauges();
    FFillingAssignment = false;
}

void TChannelAssignmentPage::ListView6SelectItem()
{
    const int fader = SelectedFader();
    auto rules = Rules();
    // Without a fader or a device, the configuration part is scheduled to hide instead of being
    // filled.
    if (fader < 0 || !rules) {
        FHost.ScheduleFaderConfigurationHide(true);
        return;
    }
    FHost.ScheduleFaderConfigurationHide(false);
    GroupBox22->show();
    const int row = controls::shownRow(ListView9);
    const int availableRow = controls::shownRow(ListView8);
    // Both function lists are rebuilt, keeping each shown row where its index still exists.
    FillChainFunctions(ListView8, ChannelAssignment::AvailableFunctions());
    controls::showRow(ListView8, KeepIndex(availableRow, ListView8->topLevelItemCount(), -1));
    const auto chain = rules->Chain(fader);
    FillChainFunctions(ListView9, chain);
    controls::showRow(ListView9, KeepIndex(row, ListView9->topLevelItemCount(), -1));
    ComboBox8->clear();
    ComboBox8->addItem("None");
    model::TProject* project = FHost.Project();
    // A project exists here because Rules() returned an object; entries 1 to 20 carry the pot
    // names, so the combo index equals the stored pot number.
    for (int pot = 1; pot <= 20; ++pot) {
        std::string name;
        model::GetGlobalPotName(*project, pot, name);
        ComboBox8->addItem(platform::fromCp1252(name));
    }
    ComboBox8->setCurrentIndex(rules->GlobalPot(fader));
    // ">>" needs a chosen chain line; "<<" follows CanAddFunction and is off, for example, once
    // the chain holds 18 functions.
    Button29->setEnabled(!chain.empty() && controls::shownRow(ListView9) >= 0);
    Button28->setEnabled(rules->CanAddFunction(fader));
    FHost.UpdateResourceGauges();
}

void TChannelAssignmentPage::AssignClick()
{
    auto rules = Rules();
    const int line = controls::shownRow(ListView7);
    // Nothing happens during a refill, without a device or a chosen channel, or when there are no
    // fader lines.
    if (FFillingAssignment || !rules || line < 0 || ListView6->topLevelItemCount() == 0)
        return;
    // Without a chosen fader, the first fader receives the channel.
    if (SelectedFader() < 0)
        controls::showRow(ListView6, 0);
    const int fader = SelectedFader();
    rules->Assign(fader, ListView7->topLevelItem(line)->data(0, Qt::UserRole).toInt());
    FillChannelAssignment();
    // The selection moves on to the next fader and stops at the last: assigning to index 2 shows
    // index 3 next, so repeated clicks fill successive faders. The channel list keeps its row
    // index, clamped to its new last line.
    SelectFader(std::min(fader + 1, ListView6->topLevelItemCount() - 1));
    controls::showRow(ListView7, std::min(line, ListView7->topLevelItemCount() - 1));
}

void TChannelAssignmentPage::UnassignClick()
{
    auto rules = Rules();
    const int fader = SelectedFader();
    if (FFillingAssignment || !rules || fader < 0)
        return;
    rules->Unassign(fader);
    FillChannelAssignment();
    // As with assigning, the next fader becomes the chosen one.
    SelectFader(std::min(fader + 1, ListView6->topLevelItemCount() - 1));
}

void TChannelAssignmentPage::AddFunctionClick()
{
    auto rules = Rules();
    const int fader = SelectedFader();
    const QTreeWidgetItem* item = controls::shownItem(ListView8);
    if (!rules || fader < 0 || !item)
        return;
    // The insert position is the shown chain row, and -1 appends.
    const std::string refusal = rules->AddFunction(fader, item->data(0, Qt::UserRole).toInt(), controls::shownRow(ListView9));
    if (!refusal.empty())
        platform::prompter().messageBox(QString::fromStdString(refusal), "Error", platform::Buttons::Ok,
                                        platform::Icon::Error);
    // The page also refreshes after a refused add, which leaves the chain unchanged.
    ListView6SelectItem();
}

void TChannelAssignmentPage::RemoveFunctionClick()
{
    auto rules = Rules();
    const int fader = SelectedFader();
    const int row = controls::shownRow(ListView9);
    if (!rules || fader < 0 || row < 0)
        return;
    rules->RemoveFunction(fader, row);
    ListView6SelectItem();
    FHost.UpdateResourceGauges();
}

} // namespace kvr::editors
