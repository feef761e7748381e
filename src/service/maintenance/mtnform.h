#pragma once
// TMtnForm, the maintenance window: a thin view over MaintenanceFrame. The tree, the menus and
// the popup are filled from the frame and its tables; user actions go back to it.

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "service/maintenance/maintenanceframe.h"
#include "service/maintenance/mtnactions.h"
#include "service/maintenance/serviceactions.h"
#include "service/firmware/firmwareupdate.h"
#include "service/moduleinfo/moduleinformation.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace kvr::service {

class TModuleInfoForm;
class TCBSendForm;

class TMtnForm : public QDialog {
    Q_OBJECT
public:
    explicit TMtnForm(QWidget* Parent = nullptr);
    ~TMtnForm() override;

    // Gives the window its client and starts collecting broadcasts. Until then the window is
    // empty: a start that ends at once talks to no device.
    void SetCommunicationClient(std::unique_ptr<TKVRCommunicationClient> Client, TMaintenanceServices Services);
    MaintenanceFrame* Frame() { return FFrame.get(); }
    ServiceActions* Actions() { return FActions.get(); }
    ModuleInformation* Information() { return FInfo.get(); }
    FirmwareUpdate* Update() { return FUpdate.get(); }
    // The information window, created on first use.
    TModuleInfoForm* ModuleInfoForm();

    QTreeWidget* ModuleVST = nullptr;
    QPlainTextEdit* MaintenanceMemo = nullptr;
    QMenuBar* ModulesMainMenu = nullptr;
    QMenu* ModulesPopUp = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QTimer* ModulRefreshTimer = nullptr;
    QTimer* MemoLogUpdate = nullptr;
    std::vector<QLabel*> StatusPanels;

    // The action of a component name (the first of its entries), null when none.
    QAction* Action(const std::string& Name) const;
    // The action of a command (every command has one).
    QAction* Action(MtnCommand Command) const;

    // Shows the frame's state now (normally queued after every change).
    void SyncView();
    // The tree item of a node, null when it is not shown.
    QTreeWidgetItem* ItemOf(const TModuleNode* Node) const;
    // MemoLogUpdateTimer: moves the pending lines into the memo in one update.
    void MemoLogUpdateTimer();

protected:
    // The device list and the memo follow the broadcasts only while the window is shown.
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void RunTimersWhileShown();
    struct Bound {
        QAction* Action;
        std::string Own;    // the entry's own state key ("" none)
        std::string Target; // the action's (or submenu's) state key
    };
    void BuildMenus();
    void AddEntries(QMenu* Menu, const std::vector<TMtnMenuEntry>& Entries);
    QAction* MakeAction(const std::string& Name);
    void Run(const TMtnActionSpec& Spec);
    void RunNow(const TMtnActionSpec& Spec);
    // The one dispatch of the window's commands that work with the server or a device: after the
    // program's own background waits (client::DispatchCommand), after the focus has moved to the
    // device clicked last, and refused, in words, while another command of the window works.
    // OnFocusedDevice: bound to the device clicked last when it is given, and not carried out,
    // in words, when that device has gone or another was clicked by the time it runs.
    void RunWorking(const void* Key, std::function<void()> Command, bool OnFocusedDevice);
    void Dispatch(const void* Key, std::function<void()> Command, kvr::client::TCommandSubject Subject);
    int FCommandsWorking = 0;
    void RebuildTree();
    void AddItems(QTreeWidgetItem* Parent, TModuleNode& Node);
    void ApplyStates();
    void ScheduleSync();

    std::unique_ptr<MaintenanceFrame> FFrame;
    std::unique_ptr<ServiceActions> FActions;
    std::unique_ptr<ModuleInformation> FInfo;
    std::unique_ptr<FirmwareUpdate> FUpdate;
    TModuleInfoForm* FInfoForm = nullptr;
    TCBSendForm* FSender = nullptr;
    std::vector<Bound> FBound;
    std::map<std::string, QAction*> FActionsByName;
    unsigned FShownGeneration = ~0u;
    bool FSyncQueued = false;
    bool FSyncing = false;
};

} // namespace kvr::service
