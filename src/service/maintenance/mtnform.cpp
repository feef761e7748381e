/*
 * Shows the maintenance window: a tree of devices and modules beside a memo log, a menu bar and
 * popup, and a status bar of five panels, all driven by a MaintenanceFrame given later through
 * SetCommunicationClient. The menus and actions are built once from the tables of mtnactions.h,
 * and each QAction is recorded in FBound with the state keys that decide whether it is enabled,
 * visible or checked. Tree signals pass the chosen node to the frame. Frame changes come back
 * through ScheduleSync, and SyncView rebuilds or updates the tree and reapplies every item's
 * state. Commands that work with devices go through Dispatch, which allows one at a time.
 */
#include "service/maintenance/mtnform.h"

#include <QAction>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/commanddispatch.h"
#include "controls/progressshown.h"
#include "controls/shownrow.h"
#include "platform/application.h"
#include "platform/currentprompter.h"
#include "platform/longoperation.h"
#include "platform/prompter.h"
#include "platform/text1252.h"
#include "service/maintenance/memo.h"
#include "service/maintenance/mtnactions.h"
#include "diagnostics/kvrinfoformat.h"
#include "service/dialogs/servicedialogforms.h"
#include "service/factorytest/factorytestform.h"
#include "service/factorytest/networkfetcher.h"
#include "service/factorytest/protocolserver.h"
#include "service/firmware/progressform.h"
#include "service/maintenance/mtnmessages.h"
#include "service/moduleinfo/moduleinfoform.h"
#include "service/moduleinfo/smallxml.h"

namespace kvr::service {

namespace {

// The tree items keep their TModuleNode's address in this role as a quintptr, and NodeOf reads it
// back.
constexpr int NodeRole = Qt::UserRole + 1;

// Siblings sort by the frame's comparator of their texts.
class NodeItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The comparator gets the other item's text first and this item's text second. This item sorts
    // before the other when the result is 1.
    bool operator<(const QTreeWidgetItem& Other) const override
    {
        return CompareNodeTexts(platform::toCp1252(Other.text(0)), platform::toCp1252(text(0))) == 1;
    }
};

// A view that gives no node the focus of its own accord: taking the keyboard focus would
// otherwise make the first device current, and connect to it.
class ModuleTreeView : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

    // The node that had the focus when the last press came, before the press moved it.
    QTreeWidgetItem* CurrentAtPress = nullptr;

protected:
    // The press is recorded before the base handler runs, so itemClicked can tell a click on the
    // already-focused node from one that moved the focus.
    void mousePressEvent(QMouseEvent* Event) override
    {
        CurrentAtPress = currentItem();
        QTreeWidget::mousePressEvent(Event);
    }
    // With a current item already set, the base handler runs as usual.
    void focusInEvent(QFocusEvent* Event) override
    {
        if (currentItem()) {
            QTreeWidget::focusInEvent(Event);
            return;
        }
        {
            // The base handler may make an item current. With the view's signals blocked, the
            // form's currentItemChanged handler never sees that, and setting none afterwards
            // undoes it.
            const QSignalBlocker block(this);
            QTreeWidget::focusInEvent(Event);
            setCurrentItem(nullptr);
        }
        // This repaints so no focus mark from the blocked change stays drawn.
        viewport()->update();
    }
};

// A status panel: its stored width, grown where a wider font or text needs it. A narrow window
// takes the room a panel has beyond its text, never the text's own: every panel reads whole.
class StatusPanelLabel : public QLabel {
public:
    StatusPanelLabel(int Width, QWidget* Parent) : QLabel(Parent), Width(Width) {}
    // For example, a panel stored at 120 whose text needs 90 asks for 120, and one whose text
    // needs 140 asks for 140.
    QSize sizeHint() const override
    {
        const QSize hint = QLabel::sizeHint();
        return {std::max(Width, hint.width()), hint.height()};
    }
    // The minimum is the text's own hint, so shrinking stops at the text's width and never goes
    // below the stored width's text.
    QSize minimumSizeHint() const override { return QLabel::sizeHint(); }

private:
    int Width;
};

TModuleNode* NodeOf(const QTreeWidgetItem* Item)
{
    // A null item gives null. The pointer may name a node that has since left the tree, so callers
    // that write through it first check Tree().Contains.
    return Item ? reinterpret_cast<TModuleNode*>(Item->data(0, NodeRole).value<quintptr>()) : nullptr;
}

QString MtnText(const std::string& S)
{
    return platform::fromCp1252(S);
}

} // namespace

// Only the widgets are built here. Nothing in the window acts until SetCommunicationClient
// supplies the frame, and every handler below checks FFrame first.
TMtnForm::TMtnForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("MtnForm");
    setWindowTitle("KVR Maintenance Window");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(1060, 560);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ModulesMainMenu = new QMenuBar(this);
    ModulesMainMenu->setObjectName("ModulesMainMenu");
    layout->setMenuBar(ModulesMainMenu);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName("VertSplitter2");
    ModuleVST = new ModuleTreeView(splitter);
    ModuleVST->setObjectName("ModuleVST");
    ModuleVST->setHeaderHidden(true);
    ModuleVST->setColumnCount(1);
    ModuleVST->setMinimumHeight(251);
    ModuleVST->setMinimumWidth(280);
    ModuleVST->setSortingEnabled(true);
    ModuleVST->sortByColumn(0, Qt::AscendingOrder);
    ModuleVST->setContextMenuPolicy(Qt::CustomContextMenu);
    MaintenanceMemo = NewCourierMemo(splitter, "MaintenanceMemo");
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto* status = new QStatusBar(this);
    status->setObjectName("MaintenanceStatusBar");
    status->setSizeGripEnabled(false);
    // These are the five status panels in order. SyncView fills panel i from the frame's
    // StatusPanels()[i].
    for (int width : {120, 200, 150, 80, 150}) {
        auto* label = new StatusPanelLabel(width, status);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        status->addWidget(label);
        StatusPanels.push_back(label);
    }
    // The progress bar lies inside the spProgress panel and stays hidden until the frame's
    // OnProgress reports a maximum above zero.
    ProgressBar = new QProgressBar(StatusPanels[spProgress]);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setRange(0, 100);
    ProgressBar->setGeometry(0, 0, 150 - 2 - 15, 16);
    ProgressBar->hide();
    layout->addWidget(status);

    ModulRefreshTimer = new QTimer(this);
    // The module refresh ticks every 500 ms and the memo log every 50 ms. Both run only while the
    // window is shown and a frame exists, as RunTimersWhileShown keeps them.
    ModulRefreshTimer->setInterval(500);
    connect(ModulRefreshTimer, &QTimer::timeout, this, [this] {
        if (FFrame)
            FFrame->ModulRefreshTimerTimer();
    });
    MemoLogUpdate = new QTimer(this);
    MemoLogUpdate->setInterval(50);
    connect(MemoLogUpdate, &QTimer::timeout, this, &TMtnForm::MemoLogUpdateTimer);

    ModulesPopUp = new QMenu(this);
    ModulesPopUp->setObjectName("ModulesPopUp");
    // BuildMenus fills ModulesPopUp, so the popup must exist first.
    BuildMenus();

    // The node the commands act on is the node the tree shows highlighted: a Ctrl+click that
    // takes the highlight off takes the focus off the node too, as if none had been chosen.
    controls::followShownRow(ModuleVST);
    // Changes made by SyncView itself are ignored through FSyncing, and its blocker holds the
    // signal back besides, so only the user's choice reaches SetFocus.
    connect(ModuleVST, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Current, QTreeWidgetItem*) {
        if (!FFrame || FSyncing)
            return;
        TModuleNode* node = NodeOf(Current);
        // An item left from before the tree changed under a running command stands for no node.
        if (node && !FFrame->Tree().Contains(node)) {
            ScheduleSync();
            return;
        }
        FFrame->SetFocus(node);
        ScheduleSync();
    });
    // A click on the node that had the focus already is no focus change; with the connection
    // gone (a restart, a lost link) it connects again.
    connect(ModuleVST, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* Item) {
        // ModuleVST is always made as a ModuleTreeView in the constructor. The click counts only
        // when the press did not move the focus and the item is the frame's focused node.
        auto* view = static_cast<ModuleTreeView*>(ModuleVST);
        if (!FFrame || FSyncing || Item != view->CurrentAtPress || NodeOf(Item) != FFrame->Focused())
            return;
        FFrame->FocusedNodeClicked();
        ScheduleSync();
    });
    connect(ModuleVST, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* I) {
        // Each expand or collapse is kept in the node, so RebuildTree can restore it. Items of
        // nodes that left the tree are skipped.
        if (TModuleNode* n = NodeOf(I); n && FFrame && FFrame->Tree().Contains(n))
            n->Expanded = true;
    });
    connect(ModuleVST, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* I) {
        if (TModuleNode* n = NodeOf(I); n && FFrame && FFrame->Tree().Contains(n))
            n->Expanded = false;
    });
    connect(ModuleVST, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        // A right click selects the node under it first.
        if (QTreeWidgetItem* item = ModuleVST->itemAt(At))
            ModuleVST->setCurrentItem(item);
        // Setting the current item only schedules a sync. This direct call applies the new focus's
        // item states before the popup shows its entries.
        SyncView();
        ModulesPopUp->popup(ModuleVST->viewport()->mapToGlobal(At));
    });
}

TMtnForm::~TMtnForm()
{
    // The timers stop first so no tick reaches a frame that is being destroyed. FUpdate, FInfo and
    // FActions were each made with a reference to *FFrame, so they go before it.
    ModulRefreshTimer->stop();
    MemoLogUpdate->stop();
    FUpdate.reset();
    FInfo.reset();
    FActions.reset();
    FFrame.reset();
}

TModuleInfoForm* TMtnForm::ModuleInfoForm()
{
    // The form is made on first use and kept, and later calls return the same one.
    if (!FInfoForm) {
        FInfoForm = new TModuleInfoForm(this);
        FInfoForm->setFont(font());
        FInfoForm->ForwardKey = [this](int Key) {
            const QKeyCombination key = QKeyCombination::fromCombined(Key);
            // F3 maps to Serial Numbers, any other key with Ctrl held to All Module Info, and
            // everything else to Module Info. The action fires only while ApplyStates has it
            // enabled.
            const MtnCommand command = key.key() == Qt::Key_F3                        ? MtnCommand::SerialNumbersActn
                                       : key.keyboardModifiers() & Qt::ControlModifier ? MtnCommand::AllModuleInfoActn
                                                                                       : MtnCommand::ModuleInfoActn;
            if (QAction* a = Action(command); a->isEnabled())
                a->trigger();
        };
    }
    return FInfoForm;
}

QAction* TMtnForm::MakeAction(const std::string& Name)
{
    // Every name of the menu tables is the name of an action of the table of actions.
    const TMtnActionSpec& spec = *FindMaintenanceAction(Name);
    auto* a = new QAction(platform::fromCp1252(spec.Caption), this);
    a->setObjectName(QString::fromStdString(Name));
    // An empty shortcut text leaves the action without a shortcut.
    if (*spec.Shortcut)
        a->setShortcut(QKeySequence(platform::fromCp1252(spec.Shortcut)));
    a->setCheckable(spec.Checkable);
    connect(a, &QAction::triggered, this, [this, &spec] { Run(spec); });
    return a;
}

QAction* TMtnForm::Action(const std::string& Name) const
{
    // Returns null for a name no shared action was registered under yet.
    const auto it = FActionsByName.find(Name);
    return it == FActionsByName.end() ? nullptr : it->second;
}

QAction* TMtnForm::Action(MtnCommand Command) const
{
    // For SetModuleIDItem the command name is empty. Its items are made as entries and not
    // registered by that name.
    return Action(std::string(MtnCommandName(Command)));
}

void TMtnForm::AddEntries(QMenu* Menu, const std::vector<TMtnMenuEntry>& Entries)
{
    for (const TMtnMenuEntry& e : Entries) {
        // Entries are handled in three ways: a "-" separator, a submenu whose entry carries its
        // own name and caption, or an item bound to an action.
        if (std::string(e.Action) == "-") {
            Menu->addSeparator();
            continue;
        }
        if (!e.Items.empty()) {
            QMenu* sub = Menu->addMenu(platform::fromCp1252(e.Action));
            sub->menuAction()->setObjectName(platform::fromCp1252(e.Name));
            // A submenu is bound with the same key as both target and own, so ApplyStates reads
            // only the submenu's own state.
            FBound.push_back({sub->menuAction(), e.Name, e.Name});
            AddEntries(sub, e.Items);
            continue;
        }
        QAction* shared = Action(e.Action);
        // Entries without a name of their own share one action per name, and so do entries whose
        // action has no shared QAction yet. The first such entry makes it and registers it in
        // FActionsByName.
        if (!*e.Name || !shared) {
            // An action shows in every menu that lists it, with its own state.
            if (!shared) {
                shared = MakeAction(e.Action);
                FActionsByName[e.Action] = shared;
                // Added to the form as well, so its shortcut works while no menu that lists it is
                // open.
                addAction(shared); // shortcuts work while its menu is hidden
                FBound.push_back({shared, "", e.Action});
            }
            Menu->addAction(shared);
            continue;
        }
        // An entry with a state of its own needs an action of its own.
        QAction* own = MakeAction(e.Action);
        // The copy drops its shortcut so only the shared action answers that key. It is bound to
        // both keys, and ApplyStates combines the two states.
        own->setShortcut({});
        own->setObjectName(platform::fromCp1252(e.Name));
        Menu->addAction(own);
        FBound.push_back({own, e.Name, e.Action});
    }
}

void TMtnForm::BuildMenus()
{
    // Each main menu is bound by its own name, so the frame can disable or hide a whole menu.
    for (const TMtnMenuSpec& m : MaintenanceMainMenu()) {
        QMenu* menu = ModulesMainMenu->addMenu(platform::fromCp1252(m.Caption));
        menu->menuAction()->setObjectName(platform::fromCp1252(m.Name));
        FBound.push_back({menu->menuAction(), m.Name, m.Name});
        AddEntries(menu, m.Entries);
    }
    AddEntries(ModulesPopUp, MaintenancePopupMenu());
    // Actions in no menu (Refresh Device, F9) are reached by their shortcut.
    for (const TMtnActionSpec& spec : MaintenanceActions()) {
        // Actions already made while filling a menu are skipped. Each remaining table entry gets a
        // shared action, so Action(command) finds one for every command but SetModuleIDItem.
        if (Action(spec.Name))
            continue;
        QAction* a = MakeAction(spec.Name);
        FActionsByName[spec.Name] = a;
        addAction(a);
        FBound.push_back({a, "", spec.Name});
    }
}

void TMtnForm::Run(const TMtnActionSpec& Spec)
{
    // Commands that only touch the window run at once. Device commands go through Dispatch under
    // the spec's address as key, bound to the focused device when ActsOnFocusedDevice says so.
    if (!WorksWithDevices(Spec.Command)) {
        RunNow(Spec);
        return;
    }
    RunWorking(&Spec, [this, &Spec] { RunNow(Spec); }, ActsOnFocusedDevice(Spec.Command));
}

void TMtnForm::RunWorking(const void* Key, std::function<void()> Command, bool OnFocusedDevice)
{
    // Bound now to the device of the node clicked last, also while the focus moves to it.
    kvr::client::TCommandSubject subject;
    // Without a frame, or for commands that reach all devices, the subject stays default and only
    // Tell is set below.
    if (OnFocusedDevice && FFrame)
        subject = FFrame->CommandSubject();
    subject.Tell = [this](const std::string& Words) {
        const platform::DialogOwnerScope over(this);
        platform::prompter().showMessage(platform::fromCp1252(Words));
    };
    Dispatch(Key, std::move(Command), std::move(subject));
}

void TMtnForm::Dispatch(const void* Key, std::function<void()> Command, kvr::client::TCommandSubject Subject)
{
    // The wrapped command runs when DispatchCommand runs it. Then it checks the frame again,
    // because the frame may have been replaced or cleared in the meantime.
    kvr::client::DispatchCommand(Key, [this, Key, Command, Subject] {
        if (!FFrame)
            return;
        // A command given right after a click waits for the connection to the device clicked,
        // and is looked at again then.
        if (FFrame->Moving()) {
            // The same key, command and subject are dispatched again once the move to the clicked
            // device ends, so every check here runs again then.
            FFrame->AfterMove([this, Key, Command, Subject] { Dispatch(Key, Command, Subject); });
            return;
        }
        // For example, while one command waits inside a question box with FCommandsWorking at 1, a
        // second one triggered from the menu is refused here.
        if (FCommandsWorking > 0 || FFrame->Busy()) {
            const platform::DialogOwnerScope over(this);
            platform::prompter().refuse(platform::fromCp1252(platform::NotPossibleWhileProcessing));
            return;
        }
        ++FCommandsWorking;
        // The destructor lowers the count however Command() leaves, so a command that throws does
        // not block later ones.
        struct Done {
            int& Count;
            ~Done() { --Count; }
        } done{FCommandsWorking};
        Command();
    }, Subject);
}

void TMtnForm::RunNow(const TMtnActionSpec& Spec)
{
    // A command runs only while a frame (and its service actions) is there.
    if (!FFrame)
        return;
    // What a command says comes over this window, wherever the activation went meanwhile (a
    // question box that closed before the desktop gave it back).
    const platform::DialogOwnerScope over(this);
    using C = MtnCommand;
    switch (Spec.Command) {
    case C::CloseFormActn: hide(); break;
    case C::AddDeviceActn: FFrame->AddDevice(); break;
    case C::CloseDeviceActn: FFrame->CloseDevice(); break;
    case C::RefreshAllDevicesActn: FFrame->RefreshAllDevices(); break;
    case C::ResetDeviceActn: FActions->ResetDevice(); break;
    case C::ResetModuleActn: FActions->ResetModule(); break;
    case C::LampTestOn: FActions->LampTest(true); break;
    case C::LampTestOff: FActions->LampTest(false); break;
    case C::ClearParamMemActn: FActions->ClearParamMem(); break;
    case C::ResetHourMeterActn: FActions->ResetHourMeter(); break;
    case C::SaveSetup0Actn: FActions->SaveSetup0(); break;
    case C::SaveSetup1_6Actn: FActions->SaveSetup1_6(); break;
    case C::DeleteMixerSetupNamesActn: FActions->DeleteMixerSetupNames(); break;
    case C::DeleteChannelSetupNames: FActions->DeleteChannelSetupNames(); break;
    case C::DeleteChannelSetups: FActions->DeleteChannelSetups(); break;
    case C::SetDHCPActn: FActions->SetDHCP(); break;
    case C::SwitchMLCard: FActions->SwitchMLCard(); break;
    // A checkable QAction has already toggled when triggered fires, so isChecked gives the new
    // setting.
    case C::ShowProtocolMM: FFrame->SetProtocol(Action(C::ShowProtocolMM)->isChecked()); break;
    case C::FilterUDPErrors: FFrame->SetFilterForeignUDP(Action(C::FilterUDPErrors)->isChecked()); break;
    case C::ClearMemoMM: MaintenanceMemo->clear(); break;
    case C::ShowFileAct: FFrame->ShowFile(); break;
    case C::ModuleInfoActn: FInfo->ModuleInfoAction(); break;
    case C::AllModuleInfoActn: FInfo->AllModuleInfoAction(); break;
    case C::SerialNumbersActn: FInfo->SerialNumbersAction(); break;
    case C::GetCardsActn: FInfo->GetCardsAction(); break;
    case C::UpdateFirmwareActn:
        // Burn Only is read from its check mark at the moment the update starts.
        FUpdate->BurnOnly = Action(C::BurnOnly)->isChecked();
        FUpdate->Execute();
        break;
    case C::SendCANBlockActn:
        // The sender form is made once and reused. Each block it sends is dispatched as a device
        // command on the focused device, with a null key.
        if (!FSender)
            FSender = new TCBSendForm(
                [this](const KVRCANBlock& CB) { RunWorking(nullptr, [this, CB] { FActions->SendControlBlock(CB); }, true); }, this);
        platform::ShowForKeyboard(*FSender);
        break;
    case C::SetDeviceIPActn: {
        // The dialog is modal. Its IP setting goes by MAC and not by the focused device, so it is
        // dispatched with OnFocusedDevice false.
        TSetIPForm form(
            [this](const std::string& MAC, const std::string& IP, const std::string& Mask, bool DHCP) {
                RunWorking(nullptr, [this, MAC, IP, Mask, DHCP] { FActions->SetDeviceIP(MAC, IP, Mask, DHCP); }, false);
            },
            this);
        form.exec();
        break;
    }
    case C::AdjustContrastActn: {
        TAdjustmentsForm form([this](bool Increase) { RunWorking(nullptr, [this, Increase] { FActions->AdjustContrast(Increase); }, true); },
                              this);
        form.exec();
        break;
    }
    case C::ShowInternalCANActn: {
        if (!FFrame->Focused() || !FFrame->Focused()->DeviceNode()->Rec.Device)
            break;
        // Making the client may wait for the server, letting the list's events through: the
        // device is the one focused after that wait.
        auto client = std::make_unique<TKVRCommunicationClient>(nullptr, kvr::client::SystemServices());
        TModuleNode* node = FFrame->Focused();
        // The focus is checked again after the client is made, because events handled during that
        // wait may have moved it or removed the device.
        if (!node || !node->DeviceNode()->Rec.Device)
            break;
        const TDeviceInfo_cza& device = *node->DeviceNode()->Rec.Device;
        if (MonitorRefused(device)) {
            InfoFormatter->ShowMessage(mmInternalCANSerial, "");
            break;
        }
        auto* monitor = new TInternalCAN(std::make_unique<InternalCANMonitor>(std::move(client), device), nullptr);
        monitor->setFont(font());
        kvr::platform::ShowForKeyboard(*monitor);
        break;
    }
    case C::FactoryTestActn: {
        TModuleNode* node = FFrame->Focused();
        // Only a top-level node with a device record qualifies, and only after the user answers
        // Yes to the internet question.
        if (!node || node->Level() != 0 || !node->Rec.Device)
            break;
        if (InfoFormatter->ShowMessage(mmInternetQuestion, "YN") != mrYes)
            break;
        TFactoryTestFrm form(*FFrame, *node->Rec.Device, std::make_unique<NetworkFetcher>(), FactoryTestBaseUrl(FFrame->Settings()),
                             nullptr, this);
        form.setFont(font());
        form.exec();
        break;
    }
    // The check mark is written into the frame's item state. Otherwise the next ApplyStates would
    // reset the action from the frame's stored Checked.
    case C::BurnOnly: FFrame->MutableItem(MaintenanceAction(C::BurnOnly).Name).Checked = Action(C::BurnOnly)->isChecked(); break;
    case C::XMLModuleList: {
        if (!FFrame->Focused())
            break;
        std::vector<std::string> lines;
        WriteModuleListXML(lines, FFrame->Focused()->DeviceNode()->Rec.Device, FFrame->Connected());
        for (const std::string& line : lines)
            MaintenanceMemo->appendPlainText(MtnText(line));
        break;
    }
    // The items carry module IDs 1 to 12 and SetModuleID takes them from zero. For example, item
    // ID 3 sends 2.
    case C::SetModuleIDItem: FActions->SetModuleID(Spec.ModuleID - 1); break;
    // No effect of their own: Refresh Device, and the submenus' actions.
    case C::RefreshDeviceActn:
    case C::SetModuleIDActn:
    case C::LampTestActn: break;
    }
    // Every command ends with a sync, so the tree, the item states and the status panels show what
    // it changed.
    SyncView();
}

void TMtnForm::SetCommunicationClient(std::unique_ptr<TKVRCommunicationClient> Client, TMaintenanceServices Services)
{
    FActions.reset();
    // A new frame replaces any earlier one, and the actions, information and update objects are
    // made again around it.
    FFrame = std::make_unique<MaintenanceFrame>(std::move(Client), std::move(Services));
    FActions = std::make_unique<ServiceActions>(*FFrame);
    FInfo = std::make_unique<ModuleInformation>(*FFrame);
    FInfo->Show = [this] {
        ModuleInfoForm()->SetLines({});
        platform::ShowForKeyboard(*ModuleInfoForm());
    };
    FInfo->Changed = [this] { ModuleInfoForm()->SetLines(FInfo->Lines); };
    FFrame->OnCardModuleFocused = [this](TModuleNode& Module) { FInfo->ReadCardSlots(Module); };
    FUpdate = std::make_unique<FirmwareUpdate>(*FFrame);
    FUpdate->ChooseFile = []() -> std::optional<std::string> {
        platform::FileChoice choice;
        choice.filter = "KVR Update Files|*.upd";
        const auto path = platform::prompter().openFileName(choice);
        return path ? std::optional<std::string>(path->toStdString()) : std::nullopt;
    };
    FUpdate->EnableTree = [this](bool Enabled) { ModuleVST->setEnabled(Enabled); };
    // One progress window per update, freed at its end.
    auto progress = std::make_shared<QPointer<TProgressForm>>();
    FUpdate->Progress.Show = [this, progress](int Maximum) {
        *progress = new TProgressForm(this);
        (*progress)->setFont(font());
        (*progress)->ProgressBar->setRange(0, Maximum);
        (*progress)->show();
    };
    FUpdate->Progress.Position = [progress](int Position) {
        if (*progress)
            controls::ShowProgress(*(*progress)->ProgressBar, (*progress)->ProgressBar->minimum(),
                                   (*progress)->ProgressBar->maximum(), Position);
    };
    FUpdate->Progress.CancelRequested = [progress] { return *progress && (*progress)->CancelRequested; };
    FUpdate->Progress.ClearCancel = [progress] {
        if (*progress)
            (*progress)->CancelRequested = false;
    };
    FUpdate->Progress.Hide = [progress] {
        if (*progress) {
            (*progress)->ProgressBar->setValue((*progress)->ProgressBar->maximum());
            (*progress)->hide();
            (*progress)->deleteLater();
        }
        *progress = nullptr;
    };
    FFrame->OnProgress = [this](int Position, int Maximum) {
        // A maximum of zero or less hides the bar. The position is clamped, so Position 120 with
        // Maximum 100 shows 100.
        ProgressBar->setVisible(Maximum > 0);
        if (Maximum > 0) {
            ProgressBar->setRange(0, Maximum);
            ProgressBar->setValue(std::min(Position, Maximum));
        }
    };
    // Frame changes are batched through ScheduleSync and not synced on the spot.
    FFrame->OnChanged = [this] { ScheduleSync(); };
    // This marks the shown tree as belonging to no generation, so the SyncView below rebuilds it,
    // unless the tree's generation is that same value.
    FShownGeneration = ~0u;
    SyncView();
    RunTimersWhileShown();
}

void TMtnForm::RunTimersWhileShown()
{
    // The timers run only while both a frame exists and the window is visible. show and hide
    // events both come here.
    if (!FFrame || !isVisible()) {
        ModulRefreshTimer->stop();
        MemoLogUpdate->stop();
        return;
    }
    if (!ModulRefreshTimer->isActive()) {
        // What came while the window was hidden shows at once.
        FFrame->ModulRefreshTimerTimer();
        MemoLogUpdateTimer();
        ModulRefreshTimer->start();
    }
    if (!MemoLogUpdate->isActive())
        MemoLogUpdate->start();
}

void TMtnForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    RunTimersWhileShown();
}

void TMtnForm::hideEvent(QHideEvent* Event)
{
    QDialog::hideEvent(Event);
    RunTimersWhileShown();
}

void TMtnForm::ScheduleSync()
{
    // Any number of calls before the event loop comes back lead to a single SyncView.
    if (FSyncQueued)
        return;
    FSyncQueued = true;
    QTimer::singleShot(0, this, [this] {
        FSyncQueued = false;
        SyncView();
    });
}

QTreeWidgetItem* TMtnForm::ItemOf(const TModuleNode* Node) const
{
    if (!Node)
        return nullptr;
    // This is a linear walk over every item, and it gives null when no item stands for the node.
    for (QTreeWidgetItemIterator it(ModuleVST); *it; ++it)
        if (NodeOf(*it) == Node)
            return *it;
    return nullptr;
}

void TMtnForm::AddItems(QTreeWidgetItem* Parent, TModuleNode& Node)
{
    auto* item = Parent ? new NodeItem(Parent) : new NodeItem(ModuleVST);
    item->setData(0, NodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&Node)));
    // The node's shown text is refreshed before it is copied into the new item.
    FFrame->Tree().RefreshShownText(Node);
    item->setText(0, MtnText(Node.Rec.ShownText));
    for (auto& child : Node.Children)
        AddItems(item, *child);
    item->setExpanded(Node.Expanded);
}

void TMtnForm::RebuildTree()
{
    // Clearing the view deletes every item, so pointers from ItemOf and NodeOf's items are stale
    // afterwards.
    ModuleVST->clear();
    for (auto& root : FFrame->Tree().Roots())
        AddItems(nullptr, *root);
    // setExpanded before the children exist has no effect; apply it once more.
    for (QTreeWidgetItemIterator it(ModuleVST); *it; ++it)
        if (TModuleNode* n = NodeOf(*it))
            (*it)->setExpanded(n->Expanded);
    // Recording the generation lets SyncView update only the texts until the frame's tree changes
    // again.
    FShownGeneration = FFrame->Tree().Generation();
}

void TMtnForm::SyncView()
{
    if (!FFrame || FSyncing)
        return;
    // The flag guards against reentry and also makes the tree's handlers ignore what this sync
    // does, and the QSignalBlocker keeps the tree's signals from firing meanwhile.
    kvr::client::TFlagScope scope(FSyncing, true);
    const QSignalBlocker block(ModuleVST);
    // Under a running command or request the items stay as they are (the tree's own signals may
    // be on the stack, and its items may stand for nodes that went); the frame's change at its
    // end shows the new tree.
    const bool stale = FShownGeneration != FFrame->Tree().Generation();
    // A stale tree is rebuilt unless refresh is stopped. When it is not stale, only items whose
    // RefreshShownText returns true get new text.
    if (stale && !FFrame->RefreshStopped()) {
        RebuildTree();
    } else if (!stale) {
        for (QTreeWidgetItemIterator it(ModuleVST); *it; ++it)
            if (TModuleNode* n = NodeOf(*it); n && FFrame->Tree().RefreshShownText(*n))
                (*it)->setText(0, MtnText(n->Rec.ShownText));
    }
    // Sorting and focus are applied only when the items match the tree's generation, so a stale
    // tree under a stopped refresh keeps its current item.
    if (FShownGeneration == FFrame->Tree().Generation()) {
        ModuleVST->sortItems(0, Qt::AscendingOrder);
        QTreeWidgetItem* focus = ItemOf(FFrame->ShownFocus());
        if (ModuleVST->currentItem() != focus) {
            ModuleVST->setCurrentItem(focus);
            // With no focus shown, the selection is cleared as well, so no row stays highlighted.
            if (!focus)
                ModuleVST->clearSelection();
        }
    }
    ApplyStates();
    // Panel i takes the frame's i-th status text.
    for (std::size_t i = 0; i < StatusPanels.size(); ++i)
        StatusPanels[i]->setText(MtnText(FFrame->StatusPanels()[i]));
}

void TMtnForm::ApplyStates()
{
    for (const Bound& b : FBound) {
        // The target's state gives the checked mark. Enabled and visible also need the entry's own
        // state, so an enabled action under a disabled entry shows disabled.
        TItemState s = FFrame->Item(b.Target);
        if (!b.Own.empty() && b.Own != b.Target) {
            const TItemState own = FFrame->Item(b.Own);
            s.Enabled = s.Enabled && own.Enabled;
            s.Visible = s.Visible && own.Visible;
        }
        b.Action->setEnabled(s.Enabled);
        b.Action->setVisible(s.Visible);
        // Only checkable actions take the frame's Checked, so a check set by a trigger survives
        // only if the frame's item state holds it.
        if (b.Action->isCheckable())
            b.Action->setChecked(s.Checked);
    }
}

void TMtnForm::MemoLogUpdateTimer()
{
    if (!FFrame || !FFrame->Log().HasPending())
        return;
    QScrollBar* bar = MaintenanceMemo->verticalScrollBar();
    // The memo follows new lines only when it was already within 20 of the bottom. For example,
    // with maximum 500 and page step 30, a value of 455 gives 485, which is at least 480, so it
    // scrolls to the end, while 400 stays where it is.
    const bool atEnd = !bar || bar->value() + bar->pageStep() >= bar->maximum() - 20;
    QStringList lines;
    // All pending lines are taken in one call and appended as one block.
    for (const std::string& line : FFrame->Log().TakePending())
        lines << MtnText(line);
    AppendToMessageMemo(*MaintenanceMemo, lines.join('\n'));
    if (atEnd && bar)
        bar->setValue(bar->maximum());
}

} // namespace kvr::service
