/*
 * Builds the logic-source window's bottom panel (condition radio buttons, Assign, Close) and
 * connects it to a LogicSourceTree, which holds the nodes, the selection and the condition. A
 * rebuild asks the tree to build for the shown or current device, and ShowTree refills the widget
 * only when the tree reports that its node list was replaced. Selection flows from the widget to
 * the tree in TreeView1Change and back in ShowTree. FFilling keeps these two paths from feeding
 * each other. Assign composes a PickedSource from the selected node and the chosen condition and
 * passes it to AssignLogicSource.
 */
#include "editors/sources/reswindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/cellkeys.h"
#include "controls/shownrow.h"
#include "editors/common/editorhost.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/text1252.h"

namespace kvr::editors {

TResWindow::TResWindow(EditorHost& Host, QWidget* Parent)
    : SourceWindow(Host, SourceDragKind::Logic, "ResWindow", "Logic Sources", 250, Parent)
{
    QWidget* panel = BottomPanel();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    RadioGroup1 = new QGroupBox("is ", panel);
    RadioGroup1->setObjectName("RadioGroup1");
    auto* grid = new QGridLayout(RadioGroup1);
    grid->setContentsMargins(4, 0, 4, 0);
    grid->setVerticalSpacing(0);
    // Index i goes to row i/2, column i%2, so index 2 sits at row 1, column 0. A click sets only
    // the tree's condition, using the button's position as the index.
    for (std::size_t i = 0; i < Conditions.size(); ++i) {
        Conditions[i] = new QRadioButton(LogicConditionTexts[i], RadioGroup1);
        grid->addWidget(Conditions[i], static_cast<int>(i) / 2, static_cast<int>(i) % 2);
        connect(Conditions[i], &QRadioButton::clicked, this, [this, i] { FTree.SetConditionIndex(static_cast<int>(i)); });
    }
    // Matches the tree's initial condition index of 0.
    Conditions[0]->setChecked(true);
    layout->addWidget(RadioGroup1);
    auto* buttons = new QHBoxLayout;
    Button2 = new QPushButton("Assign", panel);
    Button2->setObjectName("Button2");
    Button2->setEnabled(false);
    Button1 = new QPushButton("Close", panel);
    Button1->setObjectName("Button1");
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    layout->addLayout(buttons);
    connect(Button2, &QPushButton::clicked, this, [this] { Assign(AssignSender::Button); });
    connect(Button1, &QPushButton::clicked, this, &QWidget::hide);
    // The press that began the double-click may have started a drag, so it is cancelled before
    // assigning.
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] {
        TreeView1->CancelDrag();
        Assign(AssignSender::Button);
    });
    controls::editOnKeys(TreeView1);
    // A drag starts with the left button from any node but a group.
    TreeView1->CanDrag = [this](Qt::MouseButtons buttons) {
        const SourceNode* node = FTree.SelectedNode();
        return (buttons & Qt::LeftButton) && node != nullptr && !node->IsGroup();
    };
    // The window keeps its width, but never one that cuts a condition's text in its column.
    KeepWidthAtLeast(minimumSizeHint().width());
    // The group is hidden only after the width is taken, because a layout leaves hidden widgets
    // out of its size hint.
    SetConditionVisible(false);
}

void TResWindow::SetConditionVisible(bool Visible)
{
    RadioGroup1->setVisible(Visible);
    // The panel is 84 high with the conditions shown and 30 with only the buttons.
    BottomPanel()->setFixedHeight(Visible ? 84 : 30);
}

void TResWindow::SetConditionIndex(int Index)
{
    // Out-of-range indexes are ignored, so Conditions is never indexed past its four entries.
    if (Index < 0 || Index >= static_cast<int>(Conditions.size()))
        return;
    FTree.SetConditionIndex(Index);
    Conditions[static_cast<std::size_t>(Index)]->setChecked(true);
}

void TResWindow::BuildSourceTree()
{
    // A device set through ShowSourcesOf overrides the host's current device.
    const bool refill = FTree.BuildSourceTree(FHost.Project(), FShownDevice.value_or(FHost.CurrentDevice()), FHost.HideUnnamedSources(),
                                              [this] { FHost.PumpMessages(); });
    ShowTree(refill);
}

void TResWindow::ShowTree(bool Refill)
{
    setWindowTitle(platform::fromCp1252(FTree.Caption()));
    // When FillNow declines, only the title has changed.
    if (!FillNow(Refill))
        return;
    // While Fill and SelectNode move the widget's current item, TreeView1Change must not copy
    // those moves back into the tree's selection.
    FFilling = true;
    if (Refill)
        TreeView1->Fill(FTree.Nodes(), FTree.Branches());
    TreeView1->SelectNode(FTree.Selected());
    Conditions[static_cast<std::size_t>(FTree.ConditionIndex())]->setChecked(true);
    FFilling = false;
    Button2->setEnabled(FTree.AssignEnabled());
}

void TResWindow::TreeView1Change()
{
    // Changes made during a tree build are ignored as well.
    if (FFilling || FTree.FBuilding)
        return;
    FTree.Select(SourceTreeWidget::NodeOf(controls::shownItem(TreeView1)));
    Button2->setEnabled(FTree.AssignEnabled());
}

void TResWindow::SelectLogicSource(std::uint32_t Ref)
{
    // The widget updates only on a match, and then without a refill: only the selection and the
    // condition are shown again.
    if (FTree.SelectLogicSource(Ref))
        ShowTree(false);
}

void TResWindow::SelectLogicSourceAt(std::uint32_t Ref, int DeviceIndex)
{
    if (FTree.SelectLogicSource(Ref, DeviceIndex))
        ShowTree(false);
}

std::int64_t TResWindow::GetDeviceID() const
{
    model::TProject* project = FHost.Project();
    // Uses the device the tree was last built for, not the host's current one; the result is -1
    // without a project or that device.
    const model::TDevice* dev = project ? project->Device(FTree.FBuiltDevice) : nullptr;
    return dev ? static_cast<std::int64_t>(dev->GetDeviceID()) : -1;
}

void TResWindow::Assign(AssignSender Sender)
{
    const SourceNode* node = FTree.SelectedNode();
    model::TProject* project = FHost.Project();
    if (node == nullptr || !FTree.AssignEnabled() || project == nullptr)
        return;
    // The kind also depends on whether the owner form is this window's parent.
    const int kind = ResolveLogicKind(FTargetKind, Sender, FOwnerForm != nullptr && FOwnerForm == parentWidget(), FTargets);
    PickedSource source;
    source.Ref = FTree.ComposedRef();
    source.DeviceIndex = node->Device;
    source.Overlay = node->Overlay;
    source.Text = node->Text;
    // The composed reference is kept whatever the outcome of the assignment.
    FSourceRef = source.Ref;
    const AssignOutcome outcome = AssignLogicSource(*project, FHost.CurrentDevice(), kind, source, FTargets, GetDeviceID());
    // An empty message means the outcome needs no prompt.
    if (!outcome.Message.empty())
        platform::prompter().showMessage(platform::fromCp1252(outcome.Message));
}

} // namespace kvr::editors
