#pragma once
// The main window: menus, tool bar, status bar, the project panel with its three resource
// gauges, and the page panels on the right. What it does on start, show and close.

#include <QHash>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/filecommands.h"
#include "app/gauges.h"
#include "app/preferences.h"
#include "app/projectaccess.h"
#include "app/projecttree.h"
#include "console/consoleeditorstate.h"
#include "console/moduleclipboard.h"
#include "diagnostics/kvrlog.h"
#include "kvrdata/deviceaddr.h"
#include "reports/printhost.h"
#include "editors/audio/audiopagehost.h"
#include "editors/common/editorhost.h"
#include "editors/common/sourcepicker.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TKVRCommunicationClient;
namespace Kvrdata_ns {
struct KVRCANBlock;
struct TUDPMsg;
}

namespace kvr::console {
class ConsoleHost;
class ConsolePage;
}

namespace kvr::editors {
class TChannelAssignmentPage;
class TOutputFunctionsPage;
class TOutputRoutingPage;
class TFixedProcessingPage;
class LogicPageWidget;
}

namespace kvr::app::frameio {
class PickerSourceWindows;
class TSlotPanel;
}

namespace kvr::app {

class TCGauge;
class ProjectPanel;
class DevicePanel;

class TCX4AppForm : public QMainWindow,
                    public FileCommandHost,
                    public reports::PrintHost,
                    public editors::EditorHost,
                    public editors::AudioPageView {
    Q_OBJECT
public:
    explicit TCX4AppForm(QWidget* Parent = nullptr);
    ~TCX4AppForm() override;

    // The command line after the program's path; only the first word is read.
    void SetStartWords(std::vector<std::string> Words) { FStartWords = std::move(Words); }
    // Where a new project comes from (the data model; tests give their own).
    void SetProjectFactory(std::function<std::unique_ptr<ProjectAccess>()> Factory) { FProjectFactory = std::move(Factory); }

    // Main-window state shared by the pages.
    std::unique_ptr<ProjectAccess> FProject;
    int FCurDevice = -1;
    std::array<std::uint8_t, 200> FDevHeader{};
    int FCurSlot = 255;
    int FServiceLevel = 0;
    TPreferences FPrefs = TPreferences::Defaults();
    std::uint8_t FPrefsLoaded = 0;
    std::string FProgramDir;
    std::string FProjectFileName;
    QTreeWidgetItem* FTreeRoot = nullptr;
    int FAutoSaveSeconds = 0;
    bool FStatusRead = false; // the status broadcasts were read since the online timer's last tick

    // The protocol of user and device actions; the data model's trace lines go here.
    TKVRLog KVRLog;
    void MainTraceHook(std::string Text);

    // Controls.
    QToolBar* ToolBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 3> StatusPanels{};
    QMenu* RecentMenu = nullptr;
    QTreeWidget* ProjectTree = nullptr;
    // The project tree's panel on the left, and the edge between it and the pages that the user
    // moves to widen it.
    QWidget* LeftPanel = nullptr;
    QSplitter* Splitter1 = nullptr;
    // The panel's width before the user moved the edge: the design width, or what the widest
    // page node of a device needs whole.
    int DefaultTreePanelWidth() const;
    void SetTreePanelWidth(int Width);
    QWidget* ProjectInfoPanel = nullptr;
    QPushButton* Button50 = nullptr;
    QPushButton* Button51 = nullptr;
    QLabel* Label51 = nullptr;
    QLabel* Label52 = nullptr;
    QLabel* Label55 = nullptr;
    TCGauge* CGauge1 = nullptr;
    TCGauge* CGauge2 = nullptr;
    TCGauge* CGauge3 = nullptr;
    std::vector<QWidget*> PagePanels;
    QTimer* OnlineTimer = nullptr;
    QTimer* ReadUDP = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* COMTimer = nullptr;
    // The tree reports a change of selection this long after it happens.
    QTimer* TreeChangeDelay = nullptr;
    QMenu* PopupMenu1 = nullptr; // root node: Add Device
    QMenu* PopupMenu3 = nullptr; // device node: device commands
    // The project root's page, on the page panel "ProjectPanel" (mainformproject.cpp).
    ProjectPanel* PageControl1 = nullptr;
    // The Logic System page, on the page panel "LogicPanel" (mainformlogic.cpp).
    editors::LogicPageWidget* LogicPage = nullptr;
    void ShowLogicPage(int Kind);
    void HideLogicPage();
    DevicePanel* FDevicePage = nullptr;

    // The console editor's selection and module clipboard, kept for the whole run, and its page
    // on "ConsolePanel" (mainformconsole.cpp).
    console::ConsoleEditorState FConsoleState;
    console::ModuleClipboard FModuleClipboard;
    console::ConsolePage* ConsolePageWidget = nullptr;
    void ShowConsolePage();
    void HideConsolePage();

    // The menu item or tool button command by its field name; null when there is none.
    QAction* Action(const QString& Name) const;
    QAction* Action(MainCommand Command) const { return FCommands[static_cast<std::size_t>(Command)]; }

    void FormCreate();
    // Runs once, when the window is first shown.
    void FormShow();
    void FormActivate();
    // Stores the preferences, then asks whether the project may be closed.
    bool FormCloseQuery();
    void FormClose();

    void UpdateCaption() override;
    void UpdateResourceGauges() override;
    const Gauges& GaugeStates() const { return FGauges; }
    bool LoadPreferences();
    bool SavePreferences();
    // Closes the open project, asking to save a changed one.
    bool CloseProject() { return FFileCommands->CloseProject(); }
    ProjectFileCommands& FileCommands() { return *FFileCommands; }
    // The communication client DCC of the transfers and the online state (none: both idle).
    void SetCommunicationClient(std::unique_ptr<TKVRCommunicationClient> Client);
    TKVRCommunicationClient* DCC() const { return FDCC.get(); }
    // Online state and transfers (mainformonline.cpp).
    void DCCProgress(int Bytes, int BytesSum, int BytesTotal);
    bool FTerminating = false;
    // A Load to Device or Load from Device command runs (its waits let the menus through).
    bool FTransferRunning = false;
    // The device the running transfer goes to; none while none runs.
    std::optional<Kvrdata_ns::TDeviceAddr> FTransferDevice;
    // Rebuilds the "Recent files" menu from the settings.
    void BuildRecentMenu();

    // The project tree: rebuilt from the project, the selection kept by its absolute index.
    void BuildProjectTree() override;
    // Selects the root node of a project just created or opened, its page on "Project Options".
    void SelectRoot() override;
    void ShowProjectOptionsFirst();
    // The page switch, run by the change delay.
    void ProjectTreeChange();
    // The node's menu at a position of the tree; null where no menu opens.
    QMenu* ProjectTreeContextPopup(const QPoint& MousePos);
    void RefreshTree1Click() { BuildProjectTree(); }
    const std::vector<TreeNodeSpec>& TreeNodes() const { return FTreeNodes; }
    QTreeWidgetItem* TreeItem(int AbsoluteIndex) const;
    // The page panel shown now; null when none.
    QWidget* VisiblePage() const;

    // What the printed documentation reads of the main window (mainformprint.cpp).
    // The open project's model, or null: printed documentation and editors alike read it.
    model::TProject* Project() override;
    int CurDevice() const override { return FCurDevice; }
    void SetCurDevice(int Device) override { FCurDevice = Device; }
    std::string ProjectFileName() const override;
    bool PrinterDebug() const override;
    reports::ModuleSelection ConsoleSelection() const override;
    std::string Today() const override;
    // The editors' host (mainformeditors.cpp); Project() above serves it too.
    int CurrentDevice() const override { return FCurDevice; }
    bool HideUnnamedSources() const override { return FPrefs.HideUnnamedSources(); }
    bool SelectNextRoutingAfterAssign() const override;
    void ShowProgress(int Minimum, int Maximum, int Position) override;
    void HideProgress() override;
    void Log(const std::string& Line, int Level) override { KVRLog.Message(Line, Level); }
    void PumpMessages() override;
    editors::LogicSourcePicker* LogicSources() override;
    editors::AudioSourcePicker* AudioSources() override;
    // The source windows follow a new selection of the project tree: the device (with or without
    // one), then, after the page is shown, both trees.
    void SourceWindowsFollowDevice();
    void RebuildSourceWindows();
    // The Audio System pages (mainformeditors.cpp).
    void ShowPanel(const char* Panel, bool Visible) override;
    bool PanelVisible(const char* Panel) const override;
    void ShowActiveAudioTab() override;
    void FillPage(const char* Panel) override;
    void WriteBackOutputRouting() override;
    void ScheduleFaderConfigurationHide(bool Start) override;
    void ShowAudioTab(int Tab);
    editors::AudioPageHost& AudioPages() { return *FAudioPages; }
    QTabWidget* PageControl2 = nullptr;
    editors::TChannelAssignmentPage* AssignmentPage = nullptr;
    editors::TOutputFunctionsPage* OutputFunctionsPage = nullptr;
    editors::TOutputRoutingPage* OutputRoutingPage = nullptr;
    editors::TFixedProcessingPage* FixedProcessingPage = nullptr;

public slots:
    void About1Click();
    void Exit1Click();
    void Console1Click();
    // The console editor's "Print module layout".
    void PrintSelectedModule();
    void ExportFrameIOasCSV1Click();
    void ExportFrameIOasCSV(int Device);
    void MaintenanceCX451Click();
    void AudioTree1Click();
    void ResourceWindow1Click();
    void Watches1Click();
    void ProjSumClick();
    void Fittingreport1Click();
    void FittingReport(int Device);
    void Info1Click();
    void checkslotchannels1Click();
    void Configuration2Click();
    void RecentFileClick();
    void ImportSlotConfig1Click();
    void Timer2Timer();
    void StructInfo1Click();
    void LoadtoDevice1Click();
    void LoadFromDevice1Click();
    // The transfers of the device at that index.
    void LoadToDevice(int Device);
    void LoadFromDevice(int Device);
    void ReadUDPTimer();
    void OnlineTimerTimer();
    void GlobalLogicStates1Click();
    // What the client receives; global logic states go to the monitor.
    void DCCBroadcastReceived(const Kvrdata_ns::TUDPMsg& Msg);
    void DCCCANBlockReceived(const Kvrdata_ns::KVRCANBlock& Block);

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The host side of the file commands: a transfer runs, or another wait stands (diag::Busy).
    bool IsProcessing() override;
    bool TransferProcessing() const;
    // The window closes once the waits that stand have given up (a close asked for in a wait).
    void CloseAfterWaits();
    QTimer* FCloseAfterWaits = nullptr;
    void StopTimers() override;
    void StartTimers() override;
    void CloseTransferConnection() override;
    void ProjectClosed() override;
    void RecentListChanged() override { BuildRecentMenu(); }
    void ShowCheckList() override;
    void DeviceRemoved() override;
    void CommitPageEditors() override;
    void ShowFileDate(const std::string& Date) override;
    void ShowStatusNote(const std::string& Text) override;
    // The log serves the file commands and the printed documentation alike.
    void Log(const std::string& Line) override { KVRLog.Message(Line, 2); }
    // Runs Run when the command is chosen from its menu, key, tool button or button, unless a
    // transfer runs and the command refuses meanwhile (mainactions.h).
    void Command(MainCommand Which, std::function<void()> Run);
    // The same for a command that acts on the device selected when it is given: Run gets that
    // device's index when it runs, wherever the selection went meanwhile.
    void DeviceCommand(MainCommand Which, std::function<void(int Device)> Run);
    // The one dispatch of the commands of the menus, keys, tool bar and popups: a command given
    // while only the program's own background waits stand runs once they are over; one that only
    // shows a window, and Exit, which ends the waits, run at once. The command is bound to the
    // open project (unless it replaces or closes it) and, OnDevice, to the selected device when
    // it is given; if that is gone when it runs, the person is told and nothing is done.
    void RunCommand(QAction* Item, std::function<void(int Device)> Run, bool OnDevice);
    // True, after the refusal's box, when a transfer runs and the command refuses meanwhile.
    bool RefusedWhileProcessing(const QString& Command);
    // Enables or disables each command, and the buttons that run it, as the tree decides.
    void SetCommands(const std::vector<CommandState>& States);
    // The page panel of that name; null when there is none.
    QWidget* PagePanel(const char* Name) const;
    // Commands and controls found by name, kept while they live under it.
    mutable QHash<QString, QPointer<QAction>> FNamedActions;
    // The commands the code wires, looked up once the menus are built, and the buttons that run them.
    std::array<QAction*, MainCommandCount> FCommands{};
    std::array<std::vector<QWidget*>, MainCommandCount> FCommandButtons;

    void BuildMenus();
    void BuildAudioSystemPage();
    std::unique_ptr<editors::AudioPageHost> FAudioPages;
    int FAudioTab = -1; // the tab whose show handler ran last
    void BuildToolBar();
    void BuildPanels();
    void BuildProjectPage();
    // The device page, the fixed-model notice and the device popup's service entries.
    void BuildDevicePage();
    void FillDevicePage();
    void ApplyDeviceServiceLevel();
    void BuildConsolePage();
    void ConsoleProjectClosed();
    void ReleasePages();
    void BuildLogicPage();
    void DestroyLogicPage();
    // The logic-source window with the Global Logics tab registered as its kind-13 target.
    editors::LogicSourcePicker* GlobalLogicPicker();
    void ApplyServiceLevel();

    // Set once the user moved the tree panel's edge in this session: its width is then stored.
    bool FTreePanelMoved = false;
    std::vector<std::string> FStartWords;
    std::function<std::unique_ptr<ProjectAccess>()> FProjectFactory;
    Gauges FGauges;
    std::unique_ptr<ProjectFileCommands> FFileCommands;
    std::vector<TreeNodeSpec> FTreeNodes;
    std::vector<QTreeWidgetItem*> FTreeItems;
    // The frame table's scroll position at a rebuild of the tree, put back when the page switch
    // that follows shows the same frame again.
    struct KeptScroll {
        int Device = -1;
        int Slot = 255;
        QPoint Position;
    };
    std::optional<KeptScroll> FKeptSlotScroll;
    bool FShown = false;
    std::unique_ptr<TKVRCommunicationClient> FDCC;
    std::unique_ptr<console::ConsoleHost> FConsoleHost;
    std::unique_ptr<editors::SourceTarget> FGlobalLogicTarget;
    // The frame I/O page's link to the two source windows.
    std::unique_ptr<frameio::PickerSourceWindows> FFrameSources;
    frameio::TSlotPanel* FSlotPanel = nullptr;
    void WireOnlineState();
    bool Processing() const;
};

} // namespace kvr::app
