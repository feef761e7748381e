#include "app/mainform.h"

#include <QAction>

#include <algorithm>
#include <array>
#include <chrono>
#include <set>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/aboutform.h"
#include "app/appforms.h"
#include "app/watchwindow.h"
#include "service/watch/watchform.h"
#include "app/cfglockform.h"
#include "app/cgauge.h"
#include "app/frameio/channelsettings.h"
#include "app/frameio/slotpanel.h"
#include "app/frameio/sourcewindows.h"
#include "app/mainactions.h"
#include "app/optionform.h"
#include "app/qtmodelhost.h"
#include "app/plainforms.h"
#include "app/printform.h"
#include "app/processform.h"
#include "app/projectpages/projectpanel.h"
#include "app/importwin.h"
#include "app/recent.h"
#include "app/startup.h"
#include "client/commanddispatch.h"
#include "client/eventpump.h"
#include "client/kvrcommunicationclient.h"
#include "diagnostics/busywait.h"
#include "service/summary/ibform.h"
#include "console/consolehost.h"
#include "model/project.h"
#include "console/pages/consolepage.h"
#include "editors/sources/audioreswin.h"
#include "editors/sources/reswindow.h"
#include "model/modelhost.h"
#include "gfx/hidpi.h"
#include "controls/focushandover.h"
#include "controls/keysplitter.h"
#include "controls/shownrow.h"
#include "platform/application.h"
#include "platform/closerequests.h"
#include "platform/currentprompter.h"
#include "platform/keyboardmenus.h"
#include "platform/screenfit.h"
#include "platform/settingsstore.h"
#include "platform/tabrows.h"
#include "platform/text1252.h"
#include "service/maintenance/mtnform.h"

namespace kvr::app {

namespace {

constexpr const char* PagePanelNames[] = {
    "SlotPanel",  "AudioPanel",  "LogicPanel",       "SOFPanel",         "ConsolePanel",     "ProjectPanel",      "DevicePanel",
    "DummyDevPanel", "AssiPanel", "OutFktPanel", "FixFunctionPanel", "OutputRoutePanel", "FaderChannelPanel",
};

QString Q(std::string_view text)
{
    return platform::fromCp1252(text);
}

TRect ToRect(const QRect& r)
{
    return TRect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// A stored rectangle may hold any numbers: it is restored only where it fits the screen.
bool RestoreStoredRect(QWidget& Window, const TRect& R)
{
    return platform::RestoreWindowRect(Window, R.Left, R.Top, std::int64_t{R.Right} - R.Left,
                                       std::int64_t{R.Bottom} - R.Top);
}

// Tool-bar pictures: simple drawings where the style has none.
QIcon DeviceIcon(bool ToDevice)
{
    return gfx::DrawnIcon(QSize(16, 16), [ToDevice](QImage& Image, qreal Ratio) {
        QPainter p(&Image);
        p.scale(Ratio, Ratio);
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(QColor(0xC0, 0xC0, 0xC0));
        p.drawRect(1, 9, 13, 5);
        p.setBrush(QColor(0x00, 0x80, 0x00));
        p.setPen(Qt::NoPen);
        const QPolygon arrow = ToDevice ? QPolygon({QPoint(8, 8), QPoint(3, 3), QPoint(13, 3)})
                                        : QPolygon({QPoint(8, 1), QPoint(3, 7), QPoint(13, 7)});
        p.drawPolygon(arrow);
    });
}

QIcon ToolIcon(QStyle* Style, int ImageIndex)
{
    switch (ImageIndex) {
    case 0: return Style->standardIcon(QStyle::SP_FileIcon);
    case 1: return Style->standardIcon(QStyle::SP_DialogOpenButton);
    case 2: return Style->standardIcon(QStyle::SP_DialogSaveButton);
    case 5: return QIcon::fromTheme("document-print", Style->standardIcon(QStyle::SP_FileDialogDetailedView));
    case 10: return DeviceIcon(true);
    case 9: return DeviceIcon(false);
    default: return {};
    }
}

// The source windows fill their trees once for a page switch, with what the new page leaves them:
// the pages set the trees' filters on the way there and back.
class HeldSourceFills {
public:
    HeldSourceFills() : FWindows{ResWindow, AudioResWin}
    {
        for (editors::SourceWindow* window : FWindows)
            if (window)
                window->HoldFills();
    }
    ~HeldSourceFills()
    {
        for (editors::SourceWindow* window : FWindows)
            if (window)
                window->ReleaseFills();
    }
    HeldSourceFills(const HeldSourceFills&) = delete;
    HeldSourceFills& operator=(const HeldSourceFills&) = delete;

private:
    const std::array<editors::SourceWindow*, 2> FWindows;
};

// The view of the pages beside the tree: never narrower than the page it shows needs, so that
// the tree's edge stops where the page would no longer fit, and a page that needs more when it
// shows moves the edge back; but never wider than MostWidth leaves it (the room beside the
// tree at its width as the program opens), so that the tree keeps that width in a small window,
// where a wide page scrolls sideways instead.
class PageView : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    std::function<int()> MostWidth;

    QSize minimumSizeHint() const override
    {
        QSize hint = QScrollArea::minimumSizeHint();
        if (const QWidget* page = widget()) {
            const QScrollBar* bar = verticalScrollBar();
            int needed = page->minimumSizeHint().width() + 2 * frameWidth() + (bar->isVisibleTo(this) ? bar->sizeHint().width() : 0);
            if (MostWidth)
                needed = std::min(needed, MostWidth());
            hint.setWidth(std::max(hint.width(), needed));
        }
        return hint;
    }

protected:
    bool event(QEvent* Event) override
    {
        // The page's layout changed (another page, a group shown): the splitter asks again.
        if (Event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::event(Event);
    }
};

} // namespace

TCX4AppForm::TCX4AppForm(QWidget* Parent) : QMainWindow(Parent)
{
    setObjectName("CX4AppForm");
    setWindowTitle(platform::fromCp1252(InitialCaption));
    resize(952, 676);
    setMinimumSize(635, 537);
    FProjectFactory = [] { return NewProject(); };
    FFileCommands = std::make_unique<ProjectFileCommands>(
        ProjectFields{FProject, FProjectFileName, FCurDevice, FPrefs, FAutoSaveSeconds}, *this,
        [this] { return FProjectFactory(); });

    // The close button during a wait under a modal dialog (the project summary's reads) ends the
    // waits as it does under none (closeEvent), where the toolkit alone would drop it.
    platform::TakeCloseRequests(*this, [] { return diag::Busy(); });

    BuildMenus();
    BuildToolBar();
    BuildPanels();
    BuildProjectPage();
    BuildDevicePage();
    BuildConsolePage();
    BuildAudioSystemPage();
    BuildLogicPage();
    // The pages scroll in one view beside the tree: each as wide as the tab it shows.
    for (platform::TabPages* tabs : findChild<QWidget*>("PageArea")->findChildren<platform::TabPages*>())
        tabs->SizeByCurrentTab();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    const int widths[3] = {100, 200, 50};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[static_cast<std::size_t>(i)] = new QLabel(StatusBar1);
        StatusPanels[static_cast<std::size_t>(i)]->setObjectName(QString("StatusPanel%1").arg(i));
        if (i < 2)
            StatusPanels[static_cast<std::size_t>(i)]->setFixedWidth(widths[i]);
        else
            StatusPanels[static_cast<std::size_t>(i)]->setMinimumWidth(widths[i]);
        // The last panel reaches to the bar's right end.
        StatusBar1->addWidget(StatusPanels[static_cast<std::size_t>(i)], i == 2 ? 1 : 0);
    }
    setStatusBar(StatusBar1);

    const auto timer = [this](const char* name, int interval) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(interval);
        return t;
    };
    OnlineTimer = timer("OnlineTimer", 1000);
    ReadUDP = timer("ReadUDP", 500);
    Timer2 = timer("Timer2", 50);
    Timer1 = timer("Timer1", 50);
    COMTimer = timer("COMTimer", 30);
    connect(Timer2, &QTimer::timeout, this, &TCX4AppForm::Timer2Timer);
    TreeChangeDelay = timer("TreeChangeDelay", 50);
    TreeChangeDelay->setSingleShot(true);
    connect(TreeChangeDelay, &QTimer::timeout, this, &TCX4AppForm::ProjectTreeChange);
    // A further change within the delay restarts it: only the last selection is handled.
    connect(ProjectTree, &QTreeWidget::currentItemChanged, TreeChangeDelay, qOverload<>(&QTimer::start));
    WireOnlineState();

    KVRLog.FSetFileName("CX4Debug-");
    FormCreate();
}

TCX4AppForm::~TCX4AppForm()
{
    // The console page works on members that go before the window's children.
    delete ConsolePageWidget;
    model::TraceCallback = nullptr;
    // The pages hidden while the children go must not call back into this window.
    ReleasePages();
}

void TCX4AppForm::MainTraceHook(std::string Text)
{
    KVRLog.Message(Text, 0);
}

void TCX4AppForm::BuildMenus()
{
    for (const MenuSpec& menuSpec : MainMenus()) {
        QMenu* menu = menuBar()->addMenu(Q(menuSpec.Caption));
        menu->setObjectName(Q(menuSpec.Name));
        menu->menuAction()->setObjectName(Q(menuSpec.Name));
        menu->menuAction()->setVisible(ItemVisibleAt(menuSpec.Visibility, 0));
        for (const MenuItemSpec& item : MainMenuItems()) {
            if (item.Menu != menuSpec.Name)
                continue;
            QAction* action = nullptr;
            if (item.IsSeparator()) {
                action = menu->addSeparator();
            } else if (item.Name == "RecentMenu") {
                RecentMenu = menu->addMenu(Q(item.Caption));
                RecentMenu->setObjectName("RecentMenu");
                // The file names stand as stored, with no access keys of their own.
                platform::KeepCaptions(RecentMenu);
                action = RecentMenu->menuAction();
            } else {
                action = menu->addAction(Q(item.Caption));
                if (!item.ShortCut.empty())
                    action->setShortcut(QKeySequence(Q(item.ShortCut)));
            }
            action->setObjectName(Q(item.Name));
            action->setVisible(ItemVisibleAt(item.Visibility, 0));
            if (item.Command)
                FCommands[static_cast<std::size_t>(*item.Command)] = action;
        }
    }
    // The stored form's placeholder until the list is built.
    RecentMenu->addAction("No files")->setObjectName("Nofiles1");

    // The tree's context menus.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName("PopupMenu3");
    for (const MenuItemSpec& item : MainPopupItems()) {
        QAction* action = (item.Menu == "PopupMenu1" ? PopupMenu1 : PopupMenu3)->addAction(Q(item.Caption));
        action->setObjectName(Q(item.Name));
        action->setVisible(ItemVisibleAt(item.Visibility, 0));
        if (item.Command)
            FCommands[static_cast<std::size_t>(*item.Command)] = action;
    }

    using C = MainCommand;
    const auto bind = [this](MainCommand command, void (TCX4AppForm::*slot)()) { Command(command, [this, slot] { (this->*slot)(); }); };
    bind(C::About1, &TCX4AppForm::About1Click);
    bind(C::Exit1, &TCX4AppForm::Exit1Click);
    bind(C::Console1, &TCX4AppForm::Console1Click);
    bind(C::MaintenanceCX451, &TCX4AppForm::MaintenanceCX451Click);
    bind(C::AudioTree1, &TCX4AppForm::AudioTree1Click);
    bind(C::ResourceWindow1, &TCX4AppForm::ResourceWindow1Click);
    bind(C::Watches1, &TCX4AppForm::Watches1Click);
    bind(C::ProjSum, &TCX4AppForm::ProjSumClick);
    bind(C::Info1, &TCX4AppForm::Info1Click);
    bind(C::Configuration2, &TCX4AppForm::Configuration2Click);
    bind(C::ImportSlotConfig1, &TCX4AppForm::ImportSlotConfig1Click);
    bind(C::checkslotchannels1, &TCX4AppForm::checkslotchannels1Click);

    const auto command = [this](MainCommand command, void (ProjectFileCommands::*handler)()) {
        Command(command, [this, handler] { (FFileCommands.get()->*handler)(); });
    };
    command(C::New2, &ProjectFileCommands::New2Click);
    command(C::New1, &ProjectFileCommands::New1Click);
    command(C::Save1, &ProjectFileCommands::Save1Click);
    command(C::SaveAs1, &ProjectFileCommands::SaveAs1Click);
    command(C::Savecopyas1, &ProjectFileCommands::Savecopyas1Click);
    command(C::AddSystem1, &ProjectFileCommands::AddDevice);

    const auto onDevice = [this](MainCommand command, void (ProjectFileCommands::*handler)(int)) {
        DeviceCommand(command, [this, handler](int Device) { (FFileCommands.get()->*handler)(Device); });
    };
    onDevice(C::LoadexistingDevice1, &ProjectFileCommands::ReplaceDeviceFromFile);
    onDevice(C::ExtractMPJ1, &ProjectFileCommands::ExtractDevice);
    onDevice(C::CopyDevice2, &ProjectFileCommands::CopyDevice);
    onDevice(C::RemoveDevice1, &ProjectFileCommands::RemoveDevice);
    DeviceCommand(C::ExportFrameIOasCSV1, [this](int Device) { ExportFrameIOasCSV(Device); });
    DeviceCommand(C::Fittingreport1, [this](int Device) { FittingReport(Device); });
}

void TCX4AppForm::Command(MainCommand Which, std::function<void()> Run)
{
    QAction* Item = Action(Which);
    connect(Item, &QAction::triggered, this, [this, Item, Run = std::move(Run)] { RunCommand(Item, [Run](int) { Run(); }, false); });
}

void TCX4AppForm::DeviceCommand(MainCommand Which, std::function<void(int Device)> Run)
{
    QAction* Item = Action(Which);
    connect(Item, &QAction::triggered, this, [this, Item, Run = std::move(Run)] { RunCommand(Item, Run, true); });
}

void TCX4AppForm::RunCommand(QAction* Item, std::function<void(int Device)> Run, bool OnDevice)
{
    const QString name = Item->objectName();
    // What the command acts on is taken now: the project open and the device selected, each by
    // an identity that no other project or device takes, so that one gone is known as gone.
    const bool onProject = FProject && CommandWhileProcessing(name.toStdString()) != WhileProcessing::RefusedProject;
    const std::uint64_t project = onProject ? FProject->Identity() : 0;
    const int selected = FCurDevice;
    const bool deviceGiven = OnDevice && onProject && selected >= 0 && selected < FProject->DeviceCount();
    const std::uint64_t device = deviceGiven ? FProject->DeviceIdentity(selected) : 0;
    std::optional<std::string> deviceName;
    if (deviceGiven)
        deviceName = FProject->DeviceName(selected);

    client::TCommandSubject subject;
    subject.Identity = project * 1000003u + device;
    if (onProject)
        subject.Gone = [this, caption = platform::toCp1252(QString(Item->text()).remove('&')), project, device, deviceName] {
            if (!FProject || FProject->Identity() != project)
                return NotCarriedOut(caption, std::nullopt);
            if (device != 0 && FProject->DeviceIndex(device) < 0)
                return NotCarriedOut(caption, deviceName);
            return std::string();
        };
    subject.Tell = [](const std::string& Words) { platform::prompter().showMessage(platform::fromCp1252(Words)); };
    const auto go = [this, name, device, selected, Run = std::move(Run)] {
        if (RefusedWhileProcessing(name))
            return;
        // The device it was given for, wherever the selection went meanwhile; a project that
        // tells no identities (a stand-in) by its index.
        Run(device != 0 && FProject ? FProject->DeviceIndex(device) : selected);
    };
    const bool besideWaits = RefusalWhileProcessing(name.toStdString()).empty() || name == Action(MainCommand::Exit1)->objectName();
    if (besideWaits) {
        // Its boxes are a command's too: the commands that wait keep out of them.
        const client::TCommandScope running;
        go();
    } else {
        client::DispatchCommand(Item, go, std::move(subject));
    }
}

bool TCX4AppForm::RefusedWhileProcessing(const QString& Command)
{
    if (!IsProcessing())
        return false;
    // Exit ends the waits other than a transfer's (closeEvent).
    if (Command == Action(MainCommand::Exit1)->objectName() && !TransferProcessing())
        return false;
    const std::string_view refusal = RefusalWhileProcessing(Command.toStdString());
    if (refusal.empty())
        return false;
    platform::prompter().refuse(Q(refusal));
    return true;
}

void TCX4AppForm::BuildToolBar()
{
    ToolBar1 = addToolBar("ToolBar1");
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    for (const ToolButtonSpec& spec : MainToolButtons()) {
        if (spec.Name.empty()) {
            ToolBar1->addSeparator();
            continue;
        }
        auto* button = new QToolButton(ToolBar1);
        button->setObjectName(Q(spec.Name));
        button->setAutoRaise(true);
        button->setIcon(ToolIcon(style(), spec.ImageIndex));
        button->setToolTip(Q(spec.Hint));
        if (QAction* command = spec.Handler ? Action(*spec.Handler) : nullptr) {
            // Queued, as a menu's choice runs after its menu closed: a command that waits (a
            // transfer, a server start) then runs with the button's click fully delivered, so the
            // window takes the pointer meanwhile as it does when the command came from the menu.
            connect(button, &QToolButton::clicked, command, &QAction::trigger, Qt::QueuedConnection);
            FCommandButtons[static_cast<std::size_t>(*spec.Handler)].push_back(button);
        }
        ToolBar1->addWidget(button);
    }
}

void TCX4AppForm::BuildPanels()
{
    auto* panel1 = new QWidget(this);
    panel1->setObjectName("Panel1");
    auto* layout = new QHBoxLayout(panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The tree's panel and the pages beside it, parted by an edge the user moves to widen the
    // tree; the pages take what the window gains.
    Splitter1 = new controls::KeySplitter(Qt::Horizontal, panel1);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1);
    auto* leftPanel = new QWidget(Splitter1);
    LeftPanel = leftPanel;
    leftPanel->setObjectName("LeftPanel");
    auto* leftLayout = new QVBoxLayout(leftPanel);
    leftLayout->setContentsMargins(2, 2, 2, 2);
    auto* projectGroup = new QGroupBox("Project", leftPanel);
    projectGroup->setObjectName("GroupBox1");
    auto* groupLayout = new QVBoxLayout(projectGroup);
    groupLayout->setContentsMargins(4, 4, 4, 4);
    ProjectTree = new QTreeWidget(projectGroup);
    ProjectTree->setObjectName("ProjectTree");
    ProjectTree->setHeaderHidden(true);
    ProjectTree->setIndentation(16);
    ProjectTree->setSelectionMode(QAbstractItemView::SingleSelection);
    ProjectTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ProjectTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The node shown highlighted is the one whose page shows and whose device the commands act on.
    controls::keepCurrentRowShown(ProjectTree);
    connect(ProjectTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ProjectTreeContextPopup(pos); });
    groupLayout->addWidget(ProjectTree, 1);

    ProjectInfoPanel = new QWidget(projectGroup);
    ProjectInfoPanel->setObjectName("ProjectInfoPanel");
    // 113 pixels high, or what its buttons and gauges need in a larger font.
    ProjectInfoPanel->setMinimumHeight(113);
    ProjectInfoPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* info = new QGridLayout(ProjectInfoPanel);
    info->setContentsMargins(2, 2, 2, 2);
    info->setVerticalSpacing(2);
    Button50 = new QPushButton("Add Device", ProjectInfoPanel);
    Button50->setObjectName("Button50");
    Button51 = new QPushButton("Remove Device", ProjectInfoPanel);
    Button51->setObjectName("Button51");
    // The buttons run the popups' commands.
    connect(Button50, &QPushButton::clicked, Action(MainCommand::AddSystem1), &QAction::trigger);
    connect(Button51, &QPushButton::clicked, Action(MainCommand::RemoveDevice1), &QAction::trigger);
    FCommandButtons[static_cast<std::size_t>(MainCommand::AddSystem1)].push_back(Button50);
    FCommandButtons[static_cast<std::size_t>(MainCommand::RemoveDevice1)].push_back(Button51);
    // "Add Device" at the last device leaves the keys on the tree, not on "Remove Device".
    controls::handFocusOnDisable(*Button50, *ProjectTree);
    info->addWidget(Button50, 0, 0);
    info->addWidget(Button51, 0, 1);
    const auto gauge = [&](int row, const char* caption, const char* labelName, const char* gaugeName, QLabel*& label,
                           TCGauge*& bar) {
        label = new QLabel(caption, ProjectInfoPanel);
        label->setObjectName(labelName);
        bar = new TCGauge(ProjectInfoPanel);
        bar->setObjectName(gaugeName);
        info->addWidget(label, row, 0, 1, 2);
        info->addWidget(bar, row + 1, 0, 1, 2);
    };
    gauge(1, "Summing Buses", "Label51", "CGauge1", Label51, CGauge1);
    gauge(3, "Output Functions", "Label52", "CGauge2", Label52, CGauge2);
    gauge(5, "DSP Processing", "Label55", "CGauge3", Label55, CGauge3);
    groupLayout->addWidget(ProjectInfoPanel);
    leftLayout->addWidget(projectGroup);
    Splitter1->addWidget(leftPanel);

    auto* pages = new QWidget(panel1);
    pages->setObjectName("PageArea");
    auto* pageLayout = new QGridLayout(pages);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    for (const char* name : PagePanelNames) {
        QWidget* page = std::string_view(name) == "SlotPanel" ? new frameio::TSlotPanel(pages) : new QWidget(pages);
        page->setObjectName(name);
        page->setVisible(false);
        pageLayout->addWidget(page, 0, 0); // all over each other, filling the client area
        PagePanels.push_back(page);
    }
    FSlotPanel = pages->findChild<frameio::TSlotPanel*>();
    if (auto* slotPanel = FSlotPanel) {
        slotPanel->RefreshTimeChecked = [] { return OptionForm && OptionForm->RefreshTimeBox->isChecked(); };
        slotPanel->LogMessage = [this](const std::string& Text, int Level) { KVRLog.Message(Text, Level); };
        slotPanel->UpdateCaption = [this] { UpdateCaption(); };
        slotPanel->ServiceLevel = [this] { return FServiceLevel; };
        slotPanel->FitOptions = [this] { return static_cast<int>(FPrefs.FitOptions()); };
        slotPanel->BuildProjectTree = [this] { BuildProjectTree(); };
        slotPanel->UpdateResourceGauges = [this] { UpdateResourceGauges(); };
        FFrameSources = std::make_unique<frameio::PickerSourceWindows>(frameio::PickerSourceWindows::Links{
            [this] { return LogicSources(); }, [this] { return AudioSources(); }, [slotPanel] { slotPanel->DrawSlotView(); }});
        slotPanel->Sources = FFrameSources.get();
    }
    // A page larger than the room the window leaves it is laid out at its own minimum size and
    // scrolls, instead of having its groups squeezed over each other.
    auto* pageScroll = new PageView(panel1);
    pageScroll->MostWidth = [this, treeWidth = DefaultTreePanelWidth()] {
        return Splitter1->width() - Splitter1->handleWidth() - treeWidth;
    };
    pageScroll->setObjectName("PageScroll");
    pageScroll->setFrameShape(QFrame::NoFrame);
    // A frameless area shows no focus: the keys pass over it to the pages' controls, which it
    // scrolls into view as they take the keys.
    pageScroll->setFocusPolicy(Qt::NoFocus);
    pageScroll->setWidgetResizable(true);
    pageScroll->setWidget(pages);
    Splitter1->addWidget(pageScroll);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    SetTreePanelWidth(DefaultTreePanelWidth());
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { FTreePanelMoved = true; });
    // The edge takes the keys after the tree's panel, before the page.
    QWidget::setTabOrder(Button51, Splitter1->handle(1));
    setCentralWidget(panel1);
}

int TCX4AppForm::DefaultTreePanelWidth() const
{
    // A node's text begins one indentation further in per level, the root's level included
    // (its branch mark), and stands within the item's text margins; the tree's frame and its
    // scroll bar, which a long tree or a small screen shows, and the panel's and group's margins
    // lie around it.
    const QStyle* style = ProjectTree->style();
    const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ProjectTree) + 1;
    const auto marginsOf = [](const QWidget* W) {
        const QMargins own = W->contentsMargins();
        const QMargins laid = W->layout() ? W->layout()->contentsMargins() : QMargins();
        return own.left() + own.right() + laid.left() + laid.right();
    };
    const int around = 2 * ProjectTree->frameWidth() + style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ProjectTree) +
                       marginsOf(ProjectTree->parentWidget()) + marginsOf(LeftPanel);
    int width = 217;
    for (const TreeNodeSpec& node : PageNodesAfterSlots()) {
        const int levels = node.Level + (ProjectTree->rootIsDecorated() ? 1 : 0);
        width = std::max(width, around + levels * ProjectTree->indentation() +
                                    ProjectTree->fontMetrics().horizontalAdvance(Q(node.Text)) + 2 * textMargin);
    }
    return width;
}

void TCX4AppForm::SetTreePanelWidth(int Width)
{
    const int total = std::max(Splitter1->width(), Width + 1);
    Splitter1->setSizes({Width, total - Width});
}

QAction* TCX4AppForm::Action(const QString& Name) const
{
    // A page switch sets a dozen commands: each is searched for among the window's thousands of
    // children once, and kept while it lives under that name.
    if (const auto kept = FNamedActions.constFind(Name); kept != FNamedActions.cend() && *kept && (*kept)->objectName() == Name)
        return *kept;
    const auto actions = findChildren<QAction*>(Name);
    QAction* action = actions.isEmpty() ? nullptr : actions.front();
    if (action)
        FNamedActions.insert(Name, action);
    return action;
}

void TCX4AppForm::FormCreate()
{
    QCoreApplication::setApplicationName(platform::fromCp1252(ApplicationTitle));
    Action(MainCommand::REPAIR1)->setVisible(false);
    Action(MainCommand::N11)->setVisible(false);
    model::TraceCallback = [this](std::string Text) { MainTraceHook(std::move(Text)); };
}

void TCX4AppForm::showEvent(QShowEvent* Event)
{
    if (!FShown) {
        FShown = true;
        FormShow();
    }
    QMainWindow::showEvent(Event);
}

void TCX4AppForm::FormShow()
{
    FProgramDir = platform::ProgramFolder();

    // The version that goes into projects and images must keep them readable.
    const std::uint32_t ms = AboutForm ? AboutForm->FFileVersionMS : TAboutForm::DefaultMS();
    const std::uint32_t ls = AboutForm ? AboutForm->FFileVersionLS : TAboutForm::DefaultLS();
    model::ProgramVersion = EffectiveProgramVersion({ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF});

    // A rectangle without area was never stored, and one that does not fit this screen is not
    // restored: without a place of its own, the window opens on the whole room the screen has.
    bool placed = false;
    if (LoadPreferences()) {
        FPrefsLoaded = 1;
        const TRect r = FPrefs.MainWindowRect();
        placed = !r.IsEmpty() && RestoreStoredRect(*this, r);
        if (FPrefs.WindowState() == wsMaximized)
            setWindowState(windowState() | Qt::WindowMaximized);
        else if (FPrefs.WindowState() == wsMinimized)
            setWindowState(windowState() | Qt::WindowMinimized);
    } else {
        FPrefsLoaded = 0;
    }
    if (!placed)
        platform::FillAvailableArea(*this);
    if (const std::optional<int> width = ReadTreePanelWidth(platform::settingsStore()))
        SetTreePanelWidth(*width);
    FCurSlot = 255;
    // An empty project exists from here on; it builds the tree and starts the timers.
    FFileCommands->NewProject();

    const StartCommand command = ParseStartCommand(FStartWords);
    if (!command.ProjectFile.empty()) {
        // A file that cannot be read leaves the new project without a name or recent entry.
        FFileCommands->OpenRecent(command.ProjectFile);
    } else if (command.ServiceLevel >= 0) {
        FServiceLevel = command.ServiceLevel;
    }

    BuildRecentMenu();
    for (QWidget* window : {static_cast<QWidget*>(ResWindow), static_cast<QWidget*>(AudioResWin)})
        if (window)
            window->installEventFilter(this);
    if (FProject)
        FProject->SetFitOptions(FPrefs.FitOptions());
    KVRLog.Enabled = false;
    KVRLog.Destination = TKVRLogDestinations{0};
    ApplyServiceLevel();
    UpdateResourceGauges();
    HideLogicPage();
}

void TCX4AppForm::ApplyServiceLevel()
{
    if (FServiceLevel == 2) {
        KVRLog.Enabled = true;
        KVRLog.Destination = TKVRLogDestinations::Of({dldFile});
    }
    for (const MenuItemSpec& item : MainMenuItems()) {
        if (item.Name.empty())
            continue;
        if (QAction* action = Action(Q(item.Name)))
            action->setVisible(ItemVisibleAt(item.Visibility, FServiceLevel));
    }
    ApplyDeviceServiceLevel();
}

void TCX4AppForm::FormActivate()
{
    // The logic-source window serves the main window whenever it is activated, with the
    // sources of the main window's device.
    if (ResWindow) {
        ResWindow->SetOwnerForm(this);
        ResWindow->ShowSourcesOf(std::nullopt);
        ResWindow->BuildSourceTree();
    }
}

bool TCX4AppForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // The source windows keep their bounds in the preferences: restored when shown, stored when
    // hidden. A rectangle without area was never stored and leaves the window where it is.
    const bool logic = Watched == ResWindow;
    const bool audio = Watched == AudioResWin;
    if ((logic || audio) && FPrefsLoaded == 1) {
        auto* window = static_cast<QWidget*>(Watched);
        if (Event->type() == QEvent::Show) {
            const TRect r = logic ? FPrefs.LogicSourceWindowRect() : FPrefs.AudioSourceWindowRect();
            if (!r.IsEmpty())
                RestoreStoredRect(*window, r);
        } else if (Event->type() == QEvent::Hide) {
            if (logic)
                FPrefs.SetLogicSourceWindowRect(ToRect(window->geometry()));
            else
                FPrefs.SetAudioSourceWindowRect(ToRect(window->geometry()));
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TCX4AppForm::changeEvent(QEvent* Event)
{
    QMainWindow::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

bool TCX4AppForm::LoadPreferences()
{
    const PreferencesLoad result = ReadPreferences(platform::settingsStore(), FPrefs);
    FServiceLevel = ReadServiceLevel(platform::settingsStore());
    if (FServiceLevel == 1)
        StatusPanels[0]->setText("KVR");
    if (FProject)
        FProject->SetFitOptions(FPrefs.FitOptions());
    if (FPrefs.LogAge() != 0) {
        KVRLog.LimitBy = dltDays;
        KVRLog.LimitValue = FPrefs.LogAge();
    } else {
        KVRLog.LimitBy = dltNone;
    }
    const std::string folder = FPrefs.LogFolder();
    KVRLog.FSetFileName(folder.empty() ? std::string("CorDex4-") : folder + "/CorDex4-");
    return result != PreferencesLoad::Unusable;
}

bool TCX4AppForm::SavePreferences()
{
    const Qt::WindowStates state = windowState();
    const TWindowState stored = state & Qt::WindowMaximized   ? wsMaximized
                                : state & Qt::WindowMinimized ? wsMinimized
                                                              : wsNormal;
    StoreMainWindow(FPrefs, stored, ToRect(normalGeometry().isValid() ? normalGeometry() : geometry()));
    if (MtnForm)
        FPrefs.SetMaintenanceWindowRect(ToRect(MtnForm->geometry()));
    // A source window not shown in this session leaves its stored rectangle as it was.
    if (ResWindow && ResWindow->ShownInSession())
        FPrefs.SetLogicSourceWindowRect(ToRect(ResWindow->geometry()));
    if (AudioResWin && AudioResWin->ShownInSession())
        FPrefs.SetAudioSourceWindowRect(ToRect(AudioResWin->geometry()));
    if (FProject)
        FProject->SetFitOptions(FPrefs.FitOptions());
    // The tree's width as the user left it, once the user moved its edge.
    if (FTreePanelMoved)
        WriteTreePanelWidth(platform::settingsStore(), LeftPanel->width());
    return WritePreferences(platform::settingsStore(), FPrefs);
}

void TCX4AppForm::BuildRecentMenu()
{
    for (QAction* action : RecentMenu->actions()) {
        RecentMenu->removeAction(action);
        delete action;
    }
    for (const TRecent::Entry& entry : TRecent(platform::settingsStore(), RecentKey).MenuEntries()) {
        const QString name = platform::FromNativePath(entry.Name);
        // Shown exactly as stored: an ampersand is no accelerator.
        QAction* item = RecentMenu->addAction(QString(name).replace('&', "&&"));
        item->setObjectName(QString::fromStdString(TRecent::ValueName(entry.Index)));
        // The name's bytes, not its shown text: a name in another code than UTF-8 is opened as it is.
        item->setData(QByteArray::fromStdString(entry.Name));
        connect(item, &QAction::triggered, this, &TCX4AppForm::RecentFileClick);
    }
}

void TCX4AppForm::UpdateCaption()
{
    if (!FProject)
        return;
    StatusPanels[2]->setText(platform::fromCp1252(FileStateText(FProject->IsChanged(), FFileCommands->SavedSinceOpened())));
    setWindowTitle(platform::FromNativePath(MainCaption(FProjectFileName)));
}

void TCX4AppForm::UpdateResourceGauges()
{
    const std::optional<DeviceResources> device =
        FProject ? SelectedDeviceResources(*FProject, FCurDevice) : std::nullopt;
    FGauges = UpdateGauges(FGauges, device);
    const std::array<TCGauge*, 3> bars{CGauge1, CGauge2, CGauge3};
    const std::array<QLabel*, 3> labels{Label51, Label52, Label55};
    for (std::size_t i = 0; i < 3; ++i) {
        bars[i]->SetForeColor(FGauges[i].ForeColor);
        bars[i]->SetBackColor(FGauges[i].BackColor);
        bars[i]->SetMaxValue(FGauges[i].MaxValue);
        bars[i]->SetProgress(FGauges[i].Progress);
        labels[i]->setEnabled(FGauges[i].LabelEnabled);
    }
}

bool TCX4AppForm::FormCloseQuery()
{
    SavePreferences();
    return CloseProject();
}

void TCX4AppForm::FormClose()
{
    // The program closes: what still waits its turn goes with it.
    client::DropWaitingCommands();
    HideLogicPage();
    OnlineTimer->stop();
    FTerminating = true; // broadcasts that still arrive change nothing
}

void TCX4AppForm::closeEvent(QCloseEvent* Event)
{
    // A wait other than a transfer holds what the close would take away: the waits give up at
    // once, and the window closes when they are over.
    if (diag::Busy() && !TransferProcessing()) {
        Event->ignore();
        CloseAfterWaits();
        return;
    }
    bool mayClose = false;
    {
        // The close's question is a command's box: the commands that wait keep out of it, and run
        // after it when the window stays.
        const client::TCommandScope closing;
        mayClose = FormCloseQuery();
    }
    if (!mayClose) {
        Event->ignore();
        return;
    }
    FormClose();
    Event->accept();
}

void TCX4AppForm::About1Click()
{
    if (AboutForm && !platform::RaiseIfOpen(*AboutForm))
        AboutForm->exec();
}

void TCX4AppForm::Exit1Click()
{
    close();
}

void TCX4AppForm::Console1Click()
{
    if (!PrintForm || platform::RaiseIfOpen(*PrintForm))
        return;
    PrintForm->SetModuleOnly(false);
    PrintForm->exec();
}

void TCX4AppForm::MaintenanceCX451Click()
{
    if (MtnForm)
        platform::ShowForKeyboard(*MtnForm);
}

void TCX4AppForm::AudioTree1Click()
{
    if (AudioResWin)
        platform::ShowForKeyboard(*AudioResWin, AudioResWin->TreeView1);
}

void TCX4AppForm::ResourceWindow1Click()
{
    if (ResWindow)
        platform::ShowForKeyboard(*ResWindow, ResWindow->TreeView1);
}

void TCX4AppForm::Watches1Click()
{
    // A new watch window at every use; the last one is the global one.
    platform::ShowForKeyboard(*OpenWatchWindow(this, [this] { return Project(); }, [this] { return FProjectFileName; }));
}

void TCX4AppForm::ProjSumClick()
{
    model::TProject* project = Project();
    if (!project)
        return;
    service::TSummaryServices services;
    services.Now = [] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    };
    services.ProcessMessages = [] { client::LetEventsThrough(); };
    // Making the client may wait for the server: the project is the one there after that wait.
    auto summaryClient = std::make_unique<TKVRCommunicationClient>(nullptr, client::SystemServices());
    if (Project() != project || diag::QuitRequested())
        return;
    service::TIBForm summary(*project, std::move(summaryClient), services, this);
    summary.setFont(font());
    summary.exec();
}

void TCX4AppForm::Fittingreport1Click() { FittingReport(FCurDevice); }

void TCX4AppForm::FittingReport(int Device)
{
    if (!FProject || Device < 0 || Device >= FProject->DeviceCount())
        return;
    const std::string report = FProject->WriteFittingReport(Device);
    if (!report.empty())
        ShowReportFile(report, [](const QUrl& Url) { return QDesktopServices::openUrl(Url); });
}

void TCX4AppForm::Info1Click()
{
    if (!FProject)
        return;
    const auto header = FProject->GetHeader();
    platform::prompter().showMessage(platform::fromCp1252(FileInfoText(HeaderVersion(header.data()))));
}

void TCX4AppForm::checkslotchannels1Click()
{
    model::TDevice* device = FProject && FCurDevice >= 0 ? FProject->Model()->Device(FCurDevice) : nullptr;
    if (device != nullptr)
        frameio::CheckSlotChannels(*device);
}

void TCX4AppForm::Configuration2Click()
{
    if (!OptionForm || platform::RaiseIfOpen(*OptionForm))
        return;
    OptionForm->FPrefs = FPrefs;
    OptionForm->FProgramDir = FProgramDir;
    OptionForm->exec();
    // The source windows rebuild their trees when anything changed; both are plain here.
    FPrefs = OptionForm->FPrefs; // whichever button closed the dialog
    // Options that are not stored would silently come back changed at the next start.
    if (!SavePreferences())
        platform::prompter().showMessage(
            "Unable to save the configuration! The changed options hold only until the program ends.");
    if (FProject)
        FProject->SetFitOptions(FPrefs.FitOptions());
}

void TCX4AppForm::RecentFileClick()
{
    auto* item = qobject_cast<QAction*>(sender());
    if (!item)
        return;
    const std::string file = item->data().toByteArray().toStdString();
    client::DispatchCommand(item, [this, file] {
        if (!RefusedWhileProcessing("RecentMenu"))
            FFileCommands->OpenRecent(file);
    });
}

void TCX4AppForm::ImportSlotConfig1Click()
{
    if (!ImportWin || platform::RaiseIfOpen(*ImportWin))
        return;
    if (!FProject || FCurDevice < 0) {
        platform::prompter().showMessage("Please select a device first!");
        return;
    }
    ImportWin->FProject = FProject.get();
    ImportWin->FDeviceIndex = FCurDevice;
    ImportWin->exec();
}

bool TCX4AppForm::TransferProcessing() const
{
    // A transfer's project and device stay while it runs, also before its progress shows.
    return (ProcessForm && ProcessForm->isVisible()) || FTransferRunning;
}

bool TCX4AppForm::IsProcessing()
{
    // What any wait holds stays while it lets the commands' events through. A command given while
    // only the program's own background waits stand waits for their end (RunCommand), so it meets
    // only the person's waits here.
    return TransferProcessing() || diag::Busy();
}

void TCX4AppForm::CloseAfterWaits()
{
    client::EndWaits();
    if (!FCloseAfterWaits) {
        FCloseAfterWaits = new QTimer(this);
        FCloseAfterWaits->setInterval(10);
        connect(FCloseAfterWaits, &QTimer::timeout, this, [this] {
            // Back in the application's own loop, where nothing waits any more.
            if (diag::Busy())
                return;
            // A dialog the waits ran under closes by its own rule first (a close asked for under
            // the project summary's reads).
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                dialog->close();
                return;
            }
            if (QThread::currentThread()->loopLevel() > 1)
                return;
            FCloseAfterWaits->stop();
            diag::ClearQuitRequest();
            close();
        });
    }
    FCloseAfterWaits->start();
}

void TCX4AppForm::StopTimers()
{
    OnlineTimer->stop();
    Timer2->stop();
}

void TCX4AppForm::StartTimers()
{
    OnlineTimer->start();
    Timer2->start();
}

void TCX4AppForm::ProjectClosed()
{
    HideConsolePage();
    ConsoleProjectClosed();
    // The audio frames edit the project that is gone: a refresh they had pending would read it.
    FAudioPages->HideAudioSystemPages();
    for (const char* name : {"ProjectPanel", "DevicePanel", "SlotPanel", "ConsolePanel", "LogicPanel"})
        if (auto* panel = findChild<QWidget*>(name))
            panel->hide();
    HideLogicPage();
    // The nodes stand for devices of the project that is gone.
    TreeChangeDelay->stop();
    const QSignalBlocker blocker(ProjectTree);
    ProjectTree->clear();
    FTreeNodes.clear();
    FTreeItems.clear();
    FTreeRoot = nullptr;
    FCurDevice = -1;
}

void TCX4AppForm::ShowCheckList()
{
    if (!CFGLockForm || platform::RaiseIfOpen(*CFGLockForm))
        return;
    CFGLockForm->RowSource = [this] { return FProject ? CollectCheckListRows(*FProject) : std::vector<CheckListRow>{}; };
    CFGLockForm->exec();
}

void TCX4AppForm::CommitPageEditors()
{
    // The pages store a field's text when the field is left: leaving it now finishes the edit,
    // and a field that is still there takes the focus back.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != this)
        return;
    focused->clearFocus();
    if (focused->isVisible() && focused->isEnabled())
        focused->setFocus(Qt::OtherFocusReason);
}

void TCX4AppForm::ShowFileDate(const std::string& Date)
{
    // The project page shows the stamp the save wrote.
    model::TProject* project = FProject ? FProject->Model() : nullptr;
    if (!PageControl1 || !project)
        return;
    PageControl1->Edit11->setText(platform::fromCp1252(project->GetUserName()));
    PageControl1->Edit12->setText(platform::fromCp1252(Date));
}

void TCX4AppForm::ShowStatusNote(const std::string& Text)
{
    StatusPanels[1]->setText(platform::fromCp1252(Text));
}

void TCX4AppForm::DeviceRemoved()
{
    ProjectTree->setCurrentItem(nullptr);
    if (auto* panel = findChild<QWidget*>("DevicePanel"))
        panel->hide();
}

void TCX4AppForm::SetCommands(const std::vector<CommandState>& States)
{
    for (const CommandState& state : States) {
        if (QAction* action = Action(state.Command))
            action->setEnabled(state.Enabled);
        for (QWidget* button : FCommandButtons[static_cast<std::size_t>(state.Command)])
            button->setEnabled(state.Enabled);
    }
}

QWidget* TCX4AppForm::PagePanel(const char* Name) const
{
    const auto page = std::find_if(PagePanels.begin(), PagePanels.end(),
                                   [Name](const QWidget* p) { return p->objectName() == QLatin1String(Name); });
    return page == PagePanels.end() ? nullptr : *page;
}

QTreeWidgetItem* TCX4AppForm::TreeItem(int AbsoluteIndex) const
{
    if (AbsoluteIndex < 0 || AbsoluteIndex >= static_cast<int>(FTreeItems.size()))
        return nullptr;
    return FTreeItems[static_cast<std::size_t>(AbsoluteIndex)];
}

QWidget* TCX4AppForm::VisiblePage() const
{
    for (QWidget* page : PagePanels)
        if (!page->isHidden())
            return page;
    return nullptr;
}

void TCX4AppForm::BuildProjectTree()
{
    if (!FProject)
        return;
    const auto current = std::find(FTreeItems.begin(), FTreeItems.end(), ProjectTree->currentItem());
    const int selected = current == FTreeItems.end() ? -1 : static_cast<int>(current - FTreeItems.begin());
    // A rebuild keeps the branches the user opened, and the frame table where it was scrolled.
    std::set<TreeNodeKey> expanded;
    for (std::size_t i = 0; i < FTreeItems.size() && i < FTreeNodes.size(); ++i)
        if (FTreeItems[i]->isExpanded())
            expanded.insert(KeyOf(FTreeNodes[i]));
    FKeptSlotScroll.reset();
    if (auto* slotPanel = FSlotPanel; slotPanel && slotPanel->isVisible())
        FKeptSlotScroll = KeptScroll{FCurDevice, FCurSlot, slotPanel->ScrollPosition()};

    SetCommands(BuiltTreeCommands(DeviceButtonStates(*FProject)));

    {
        // Clearing and refilling never switches pages; only the selection at the end does.
        const QSignalBlocker blocker(ProjectTree);
        ProjectTree->setUpdatesEnabled(false);
        ProjectTree->clear();
        FTreeItems.clear();
        FTreeRoot = nullptr;
        struct Resume {
            QTreeWidget* tree;
            ~Resume() { tree->setUpdatesEnabled(true); }
        } resume{ProjectTree};
        FTreeNodes = ProjectTreeNodes(*FProject);
        std::vector<QTreeWidgetItem*> parents;
        for (const TreeNodeSpec& node : FTreeNodes) {
            parents.resize(static_cast<std::size_t>(node.Level));
            auto* item = parents.empty() ? new QTreeWidgetItem(ProjectTree) : new QTreeWidgetItem(parents.back());
            item->setText(0, platform::fromCp1252(node.Text));
            item->setData(0, Qt::UserRole, node.ImageIndex);
            FTreeItems.push_back(item);
            parents.push_back(item);
            if (expanded.contains(KeyOf(node)))
                item->setExpanded(true);
            if (node.Level == 0)
                FTreeRoot = item;
            else if (node.Level == 1)
                FProject->SetDeviceTreeNode(node.Device, item);
        }
    }
    if (QTreeWidgetItem* item = TreeItem(selected))
        ProjectTree->setCurrentItem(item);
    else if (selected >= 0)
        TreeChangeDelay->start(); // the new tree has no node at that position: the page goes with it
    if (FTreeRoot)
        FTreeRoot->setExpanded(true);
    UpdateCaption();
}

void TCX4AppForm::SelectRoot()
{
    ShowProjectOptionsFirst();
    if (FTreeRoot)
        ProjectTree->setCurrentItem(FTreeRoot);
    // A project opened or made new starts where the user starts: the tree takes the keys, also
    // when the field that had them went with the old project's pages.
    ProjectTree->setFocus(Qt::OtherFocusReason);
}

void TCX4AppForm::ProjectTreeChange()
{
    const auto current = std::find(FTreeItems.begin(), FTreeItems.end(), ProjectTree->currentItem());
    const HeldSourceFills held;
    HideConsolePage();
    // The audio pages act on the device whose page was shown.
    FAudioPages->HideAudioSystemPages();
    for (QWidget* page : PagePanels)
        page->hide();
    HideLogicPage();
    if (!FProject || current == FTreeItems.end()) {
        // No node, no page: a page left shown would edit a device that is gone, or another one.
        FCurDevice = -1;
        SetCommands(NodeCommands(nullptr));
        UpdateResourceGauges(); // no device: nothing of the one that was selected stays shown
        return;
    }
    const PageRoute route = RouteNode(FTreeNodes, static_cast<int>(current - FTreeItems.begin()));
    FCurDevice = route.CurDevice;
    const bool device = FCurDevice >= 0;
    SetCommands(NodeCommands(&route));
    FProject->SetFitOptions(FPrefs.FitOptions());
    if (device)
        FDevHeader = FProject->DeviceHeader(FCurDevice);
    SourceWindowsFollowDevice();
    UpdateResourceGauges();

    if (route.CurSlot >= 0)
        FCurSlot = route.CurSlot;
    if (auto* slotPanel = FSlotPanel; slotPanel && route.Page == TreePage::FrameIO)
        slotPanel->ShowSlotPanel(FProject->Model(), FCurDevice, FCurSlot);
    if (route.Page == TreePage::Console)
        ShowConsolePage();
    if (route.Page == TreePage::Device)
        FillDevicePage();
    if (auto* panel = PagePanel(route.Panel); panel && *route.Panel)
        panel->show();
    if (auto* slotPanel = FSlotPanel; slotPanel && route.Page == TreePage::FrameIO && FKeptSlotScroll &&
        FKeptSlotScroll->Device == FCurDevice && FKeptSlotScroll->Slot == FCurSlot)
        slotPanel->SetScrollPosition(FKeptSlotScroll->Position);
    FKeptSlotScroll.reset();
    if (route.Page == TreePage::Audio)
        FAudioPages->ShowAudioSystemPage(route.ImageIndex);
    if (route.Page == TreePage::Logic)
        ShowLogicPage(route.ImageIndex);
    if (route.Page != TreePage::DummyDevice) {
        UpdateCaption();
        RebuildSourceWindows();
    }
}

QMenu* TCX4AppForm::ProjectTreeContextPopup(const QPoint& MousePos)
{
    QTreeWidgetItem* item = ProjectTree->itemAt(MousePos);
    if (!item)
        return nullptr;
    ProjectTree->setFocus();
    ProjectTree->setCurrentItem(item);
    // The popup's commands act on the node's device: its page is shown before the popup opens,
    // not after the tree's change delay, which a quick choice would beat.
    if (TreeChangeDelay->isActive()) {
        TreeChangeDelay->stop();
        ProjectTreeChange();
    }
    const auto found = std::find(FTreeItems.begin(), FTreeItems.end(), item);
    if (found == FTreeItems.end())
        return nullptr;
    const int level = FTreeNodes[static_cast<std::size_t>(found - FTreeItems.begin())].Level;
    QMenu* menu = level == 0 ? PopupMenu1 : level == 1 ? PopupMenu3 : nullptr;
    if (menu)
        menu->popup(ProjectTree->viewport()->mapToGlobal(MousePos));
    return menu;
}

void TCX4AppForm::Timer2Timer()
{
    if (auto* group = findChild<QWidget*>("GroupBox22"))
        group->hide();
    Timer2->stop();
}

void TCX4AppForm::StructInfo1Click()
{
    platform::prompter().showMessage("42");
}

} // namespace kvr::app
