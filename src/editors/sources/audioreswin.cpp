/*
 * Builds the audio picker's bottom panel (pot selector, level knob, phase box, Assign and Close)
 * under the tree that SourceWindow supplies, and keeps all selection state in the AudioSourceTree
 * FTree. ShowTree copies that state into the widgets with FFilling set, so the tree's change
 * handler does not write it back, while user actions flow the other way into FTree. Assign turns
 * the selected node, level, pot and phase into a PickedSource and hands it to AssignAudioSource
 * with the targets registered through SetTarget.
 */
#include "editors/sources/audioreswin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/kvrpoti3.h"
#include "controls/cellkeys.h"
#include "controls/shownrow.h"
#include "editors/common/editorhost.h"
#include "model/project.h"
#include "platform/text1252.h"

namespace kvr::editors {

TAudioResWin::TAudioResWin(EditorHost& Host, QWidget* Parent)
    : SourceWindow(Host, SourceDragKind::Audio, "AudioResWin", "Audio Sources", 234, Parent)
{
    QWidget* panel = BottomPanel();
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    Panel2 = new QWidget(panel);
    Panel2->setObjectName("Panel2");
    // The 106 here is repeated in SetOptionPanelVisible as 106 + 30, so both must change together.
    Panel2->setFixedHeight(106);
    auto* options = new QHBoxLayout(Panel2);
    options->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    ComboBox1 = new QComboBox(Panel2);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setMaxVisibleItems(12);
    CheckBox1 = new QCheckBox("Phase Reverse", Panel2);
    CheckBox1->setObjectName("CheckBox1");
    Panel3 = new QLabel("0 dB", Panel2);
    Panel3->setObjectName("Panel3");
    Panel3->setAlignment(Qt::AlignCenter);
    Panel3->setFrameShape(QFrame::StyledPanel);
    left->addWidget(ComboBox1);
    left->addWidget(Panel3);
    left->addWidget(CheckBox1);
    options->addLayout(left, 1);
    Poti1 = new controls::TKVRPoti3(Panel2);
    Poti1->setObjectName("Poti1");
    // The knob spans -100 to 20, and Poti1Change shows -100 as "Off".
    Poti1->SetMin(-100);
    Poti1->SetMax(20);
    Poti1->SetPosition(0);
    Poti1->setFixedSize(80, 80);
    // SetLevel only moves the knob, so a level set from outside reaches FLevel and the label
    // through this handler.
    Poti1->OnChange = [this](controls::TKVRPoti3*) { Poti1Change(); };
    options->addWidget(Poti1);
    layout->addWidget(Panel2);
    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton("Assign", panel);
    Button1->setObjectName("Button1");
    Button1->setEnabled(false);
    Button2 = new QPushButton("Close", panel);
    Button2->setObjectName("Button2");
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, [this] { Assign(); });
    connect(Button2, &QPushButton::clicked, this, &QWidget::hide);
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) { FTree.SetPhaseReverse(on); });
    // Qt emits activated only on a user choice, not on the setCurrentIndex calls of ShowPots and
    // SelectPot, so those never feed back into FTree.
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) { FTree.SetPotIndex(index); });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] {
        TreeView1->CancelDrag();
        Assign();
    });
    controls::editOnKeys(TreeView1);
    // Items drag with the left button; "None" with any button.
    TreeView1->CanDrag = [this](Qt::MouseButtons buttons) {
        const SourceNode* node = FTree.SelectedNode();
        if (node == nullptr)
            return false;
        // At the root, groups never drag and only the non-group node with ID 0, the "None" node
        // added first, does; below the root only the left button starts a drag.
        if (node->Parent < 0)
            return !node->IsGroup() && node->ID == 0;
        return (buttons & Qt::LeftButton) != 0;
    };
    // Hidden until a page asks for level, pot and phase through the picker interface.
    SetOptionPanelVisible(false);
}

void TAudioResWin::SetOptionPanelVisible(bool Visible)
{
    Panel2->setVisible(Visible);
    BottomPanel()->setFixedHeight(Visible ? 106 + 30 : 30);
}

void TAudioResWin::SetDeviceIndex(int DeviceIndex)
{
    if (DeviceIndex != FTree.FDeviceIndex) {
        FTree.FDeviceIndex = DeviceIndex;
        BuildSourceTree();
    }
    update();
}

void TAudioResWin::BuildSourceTree()
{
    ShowTree(FTree.BuildSourceTree(FHost.Project(), FHost.HideUnnamedSources()));
}

void TAudioResWin::ShowTree(bool Refill)
{
    setWindowTitle(platform::fromCp1252(FTree.Caption()));
    // When FillNow declines, only the title changes and the widgets keep their old contents.
    if (!FillNow(Refill))
        return;
    // FFilling makes TreeView1Change ignore the selection changes that Fill and SelectNode cause.
    FFilling = true;
    if (Refill)
        TreeView1->Fill(FTree.Nodes());
    TreeView1->SelectNode(FTree.Selected());
    CheckBox1->setChecked(FTree.PhaseReverse());
    FFilling = false;
    ShowPots();
    Button1->setEnabled(FTree.AssignEnabled());
}

void TAudioResWin::ShowPots()
{
    // Every build of the tree gives the pots again; the selector is refilled only when they
    // differ from what it lists.
    QStringList texts;
    for (const PotEntry& pot : FTree.Pots())
        texts.push_back(platform::fromCp1252(pot.Text));
    bool same = ComboBox1->count() == texts.size();
    for (int i = 0; same && i < texts.size(); ++i)
        same = ComboBox1->itemText(i) == texts[i];
    if (!same) {
        ComboBox1->clear();
        ComboBox1->addItems(texts);
    }
    ComboBox1->setCurrentIndex(FTree.PotIndex());
}

void TAudioResWin::TreeView1Change()
{
    // Changes made while the widget is being filled, or while FTree is rebuilding, are not user
    // selections.
    if (FFilling || FTree.FBuilding)
        return;
    FTree.Select(SourceTreeWidget::NodeOf(controls::shownItem(TreeView1)));
    Button1->setEnabled(FTree.AssignEnabled());
}

void TAudioResWin::Poti1Change()
{
    FLevel = Poti1->Position();
    // Position -100 reads "Off" and -6 reads "-6 dB"; FLevel keeps the raw number either way.
    Panel3->setText(FLevel == -100 ? QStringLiteral("Off") : QStringLiteral("%1 dB").arg(FLevel));
}

void TAudioResWin::SelectAudioSource(std::uint32_t Ref)
{
    // ShowTree(false) moves the shown selection without refilling; an unknown Ref leaves window
    // and tree unchanged.
    if (FTree.SelectAudioSource(Ref))
        ShowTree(false);
}

void TAudioResWin::SetLevel(int Level)
{
    Poti1->SetPosition(Level);
}

void TAudioResWin::SelectPot(int Pot)
{
    FTree.SelectPot(Pot);
    // When no entry carries Pot, the selector falls back to the first entry, "None".
    ComboBox1->setCurrentIndex(FTree.PotIndex());
}

void TAudioResWin::SelectNextSibling()
{
    FTree.SelectNextSibling();
    TreeView1->SelectNode(FTree.Selected());
    Button1->setEnabled(FTree.AssignEnabled());
}

void TAudioResWin::Assign()
{
    const SourceNode* node = FTree.SelectedNode();
    model::TProject* project = FHost.Project();
    if (node == nullptr || !FTree.AssignEnabled() || project == nullptr)
        return;
    PickedSource source;
    // The phase bit goes in only while Panel2 is shown; with it hidden the ref is the node ID
    // alone.
    source.Ref = FTree.ComposedRef(!Panel2->isHidden());
    source.Level = FLevel;
    const int pot = FTree.PotIndex();
    // An index outside the pot list gives pot 0 instead of reading past the list.
    source.Pot = pot >= 0 && pot < static_cast<int>(FTree.Pots().size()) ? FTree.Pots()[static_cast<std::size_t>(pot)].Pot : 0;
    source.Text = node->Text;
    FSourceRef = source.Ref;
    // The current device of the main window, which may differ from the device shown.
    AssignAudioSource(*project, FHost.CurrentDevice(), FTargetKind, source, FTargets);
}

} // namespace kvr::editors
