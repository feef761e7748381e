/*
 * A small modal tool window that shows the link tree for one end of a link and returns the picked
 * node as a LinkChoice. Choose stores the mode and preset, rebuilds the tree through
 * frameio::BuildLinkTree, sets the direction buttons and runs exec. Select passes the highlighted
 * channel node and the radio state to TakeLinkNode. That call either fills FChoice and lets the
 * window accept, or answers a message that keeps it open. Tree items hold indexes into FNodes, so
 * FNodes must stay unchanged while the window is open.
 */
#include "app/frameio/linkselectform.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/shownrow.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/text1252.h"

namespace kvr::app::frameio {

TLinkSelectForm::TLinkSelectForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("LinkSelectForm");
    setWindowTitle("Create device link");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setModal(true);
    setMinimumWidth(150);
    setMaximumWidth(250);
    auto* layout = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox("Select Channel", this);
    auto* groupLayout = new QVBoxLayout(GroupBox1);
    TreeView1 = new QTreeWidget(GroupBox1);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(19);
    groupLayout->addWidget(TreeView1);
    // Why the tree offers nothing to pick, shown only then.
    NothingLabel = new QLabel(GroupBox1);
    NothingLabel->setObjectName("NothingLabel");
    NothingLabel->setWordWrap(true);
    NothingLabel->hide();
    groupLayout->addWidget(NothingLabel);
    layout->addWidget(GroupBox1, 1);
    RadioGroup1 = new QGroupBox("link direction", this);
    // Two columns in the narrow tool window: tight margins keep both captions whole.
    layout->setContentsMargins(4, 4, 4, 4);
    auto* radios = new QHBoxLayout(RadioGroup1);
    radios->setContentsMargins(2, 2, 2, 2);
    radios->setSpacing(2);
    Uni = new QRadioButton("Uni-directional", RadioGroup1);
    Bi = new QRadioButton("Bi-directional", RadioGroup1);
    // Each caption takes its own width rather than half the row: the longer one stays whole.
    for (QRadioButton* radio : {Uni, Bi}) {
        radio->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        radios->addWidget(radio);
    }
    Uni->setChecked(true);
    layout->addWidget(RadioGroup1);
    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton("Select", this);
    Button2 = new QPushButton("Cancel", this);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    // Grows past the usual width only where the fonts ask for it, and never past the maximum.
    resize(std::clamp(minimumSizeHint().width(), 228, maximumWidth()), 376);
    // "Select" takes the node shown highlighted, and is offered for a channel or port only.
    controls::followShownRow(TreeView1, [this](int) {
        const QTreeWidgetItem* item = controls::shownItem(TreeView1);
        Button1->setEnabled(item && item->data(0, Qt::UserRole).toInt() >= 0);
    });
    // A double-click takes the same path as Select, including its checks and messages.
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { Button1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects as well
}

// Answers -1 when neither button is checked, which TakeLinkNode refuses for a destination.
int TLinkSelectForm::Direction() const { return Uni->isChecked() ? 0 : Bi->isChecked() ? 1 : -1; }

void TLinkSelectForm::BuildLinkTree()
{
    TreeView1->clear();
    FNodes = Project ? frameio::BuildLinkTree(*Project, FMode, FChoice.DeviceIndex, FChoice.LinkType) : std::vector<LinkTreeNode>{};
    // Holds the latest device item and slot item. Nodes arrive in tree order, so each child
    // attaches to the last parent above it; a child with no such parent is dropped.
    QTreeWidgetItem* parents[2] = {nullptr, nullptr};
    for (std::size_t i = 0; i < FNodes.size(); ++i) {
        const LinkTreeNode& n = FNodes[i];
        QTreeWidgetItem* item = n.Level == 0 ? new QTreeWidgetItem(TreeView1) : parents[n.Level - 1] ? new QTreeWidgetItem(parents[n.Level - 1]) : nullptr;
        if (!item)
            continue;
        item->setText(0, platform::fromCp1252(n.Text));
        // Channel items keep their index into FNodes; all others keep -1.
        item->setData(0, Qt::UserRole, n.Level == 2 ? static_cast<int>(i) : -1);
        if (n.Level < 2)
            parents[n.Level] = item;
    }
    TreeView1->expandAll();
    // Nothing is highlighted after a rebuild, so Select starts disabled.
    Button1->setEnabled(false);
    const std::string nothing =
        Project ? NothingToLinkReason(*Project, FMode, FChoice.DeviceIndex, FChoice.LinkType, FNodes) : std::string();
    NothingLabel->setText(platform::fromCp1252(nothing));
    NothingLabel->setVisible(!nothing.empty());
}

bool TLinkSelectForm::Choose(int Mode, LinkChoice& Choice)
{
    FMode = Mode;
    // The preset's DeviceIndex and LinkType decide what the tree offers, so FChoice must be set
    // before BuildLinkTree runs.
    FChoice = Choice;
    BuildLinkTree();
    (FChoice.LinkType > 1 ? Bi : Uni)->setChecked(true);
    const bool destination = Mode == lsDestination;
    GroupBox1->setTitle(destination ? "Select destination" : "Select source");
    RadioGroup1->setVisible(destination);
    // The direction can only be changed for a MADI destination; the source pass hides the group.
    RadioGroup1->setEnabled(destination && FChoice.LinkType == 2);
    if (exec() != QDialog::Accepted)
        return false;
    // Choice is written back only on accept; on cancel the caller's preset stays as it was.
    Choice = FChoice;
    return true;
}

void TLinkSelectForm::Button1Click()
{
    QTreeWidgetItem* item = controls::shownItem(TreeView1);
    if (!item) {
        // Select with no highlighted item closes the window as cancelled.
        reject();
        return;
    }
    const int index = item->data(0, Qt::UserRole).toInt();
    if (index < 0 || !Project)
        return;
    const std::string message = TakeLinkNode(*Project, FMode, FNodes[static_cast<std::size_t>(index)], Direction(), FChoice);
    if (!message.empty()) {
        // The message is shown and the window stays open for another pick.
        platform::prompter().showMessage(platform::fromCp1252(message));
        return;
    }
    accept();
}

} // namespace kvr::app::frameio
