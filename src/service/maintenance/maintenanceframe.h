#pragma once
// TMaintenanceFrame's rules without widgets: its own client, the device list and module tree
// kept by the refresh tick, one connection that follows the focused node, the state of every
// menu item by the focused node, the status bar texts and the message log.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/commanddispatch.h"
#include "client/kvrcommunicationclient.h"
#include "service/maintenance/accesscode.h"
#include "service/maintenance/devicelist.h"
#include "service/maintenance/messagelog.h"
#include "service/maintenance/moduletree.h"
#include "service/transfergate.h"

namespace kvr::platform {
class SettingsStore;
}

namespace kvr::service {

// What the frame needs from the program; tests pass fakes.
struct TMaintenanceServices {
    std::function<std::uint32_t()> Tick;               // millisecond tick, wraps
    std::function<void()> ProcessMessages;             // lets messages through once
    // Waits Ms milliseconds letting messages through without spinning; empty: ProcessMessages
    // until Tick has moved on by Ms.
    std::function<void(unsigned Ms)> WaitMs = {};
    std::function<std::string()> DateTimeText;         // status panel 0
    std::function<std::string()> LogStamp;             // time stamp of message lines
    std::function<int(TDeviceAddr& Addr)> ConnectionDialog; // Add Device; 1 is OK
    std::function<std::string()> ServerLogFile;        // where the server writes its log, "" when unknown
    std::function<bool(const std::string& Path)> OpenFile; // opens a file with the desktop handler; false when none did
    platform::SettingsStore* Settings = nullptr;       // null: the program's store
    TransferDeviceFn TransferDevice;                   // the device the main window transfers to
};

// The program's services: steady clock, processEvents, local date and time; the dialog, the log
// file and the opener are left to the program.
TMaintenanceServices SystemMaintenanceServices();

struct TItemState {
    bool Enabled = true;
    bool Visible = true;
    bool Checked = false;
    bool operator==(const TItemState&) const = default;
};

enum TStatusPanel { spTime = 0, spNode = 1, spAddress = 2, spConnection = 3, spProgress = 4 };

class MaintenanceFrame {
public:
    MaintenanceFrame(std::unique_ptr<TKVRCommunicationClient> Client, TMaintenanceServices Services);
    ~MaintenanceFrame();
    MaintenanceFrame(const MaintenanceFrame&) = delete;
    MaintenanceFrame& operator=(const MaintenanceFrame&) = delete;

    TKVRCommunicationClient& KVRCC() { return *FClient; }
    DeviceList& Devices() { return FDevices; }
    ModuleTree& Tree() { return FTree; }
    MessageLog& Log() { return FLog; }
    bool ServiceFlag() const { return FServiceFlag; }
    bool Connected() const { return FClient->Tag == 1; }
    const std::string& CurrentDevice() const { return FCurrentDevice; }
    const std::array<std::string, 5>& StatusPanels() const { return FPanels; }

    // Menu items and actions by component name, as offered; a name never set reads enabled and
    // visible. Without a focused node every item that needs one reads disabled.
    TItemState Item(const std::string& Name) const;
    TItemState& MutableItem(const std::string& Name) { return FItems[Name]; }

    // The refresh tick (500 ms); does nothing while a command or a request holds the refresh:
    // the tree and the device list stay as they are under a request that waits (its wait lets
    // timer ticks through), and the next tick after it takes what came meanwhile. A connection the
    // focus asked for while a command of the window waited is opened at the first tick after it.
    void ModulRefreshTimerTimer();
    // One pass: broadcasts in, new and changed devices into the tree, silent ones out.
    void RefreshDeviceList();
    bool RefreshStopped() const { return FRefreshStops > 0; }

    TModuleNode* Focused() const { return FFocused; }
    // Moves the focus (the tree's focus change). A click while a focus change runs (its
    // connection waits for the device) is taken all the same: the focus moves on to that node
    // once the running change is over.
    bool SetFocus(TModuleNode* Node);
    // The node the tree shows focused: the one last clicked, also while the focus moves to it.
    TModuleNode* ShownFocus() const { return FFocusPending ? FNextFocus : FFocused; }
    // Whether the focus moves, or the connection to the focused device is being made: a command
    // given meanwhile is for the device the focus moves to.
    bool Moving() const { return FInFocusChange || FConnecting; }
    // Runs Command once the focus has moved and its connection is made (at once when nothing moves).
    void AfterMove(std::function<void()> Command);
    // The node a command given now is for: the focused one, the one the focus moves to, or the
    // one clicked while it moves.
    TModuleNode* Destination() const { return FFocusPending ? FNextFocus : FInFocusChange ? FMovingTo : FFocused; }
    // A command given now for the device of Destination, bound to it (client::DispatchCommand):
    // when it runs and that device has left the list, or another device was clicked since, it
    // is not carried out and the person is told why. No subject without a node.
    client::TCommandSubject CommandSubject();
    // Opens the connection to Addr, the device the focus moves to. Given while only the program's
    // own background waits stand, it is made once they are over (client::DispatchCommand); while
    // a command of the window waits on the client, or another connection is being made, the
    // device asked for last is connected to once that is over.
    void ChangeConnection(const TDeviceAddr& Addr);
    // Text of a node as the tree shows it.
    std::string NodeText(TModuleNode& Node) const { return FTree.NodeText(Node); }

    void AddDevice();
    void CloseDevice();
    void RefreshAllDevices();
    // Opens the server's log file with the desktop handler. Without a server, without the log
    // (the server writes it only while a client logs) or without a program that opens it, says
    // why.
    void ShowFile();

    // "Enable CAN Protocol" and "Filter Foreign UDP Blocks".
    void SetProtocol(bool On);
    void SetFilterForeignUDP(bool On);

    bool SendLoggedBlock(KVRCANBlock Block);
    // A read not made tells nothing of the device (client::TBlockRead).
    client::TBlockRead RequestLoggedBlock(KVRCANBlock Send, KVRCANBlock& Reply, std::uint32_t IDMask,
                                          std::uint8_t LenMask, std::uint64_t DataMask);
    // Waits Ms milliseconds, letting messages through.
    void Wait(unsigned Ms);

    // The gate of the commands that would change, reset, test or update a device (see
    // transfergate.h): null, with the refusal shown, while a transfer runs to the device the
    // connection reaches; otherwise the command's claim on that device, kept while it works on
    // it. Nothing reaches a device without a connection: the command's own refusal tells that,
    // and the claim then holds nothing.
    std::unique_ptr<DeviceClaim> ClaimDevice();
    // The same for a command to the device at Device, or to every device when null.
    std::unique_ptr<DeviceClaim> ClaimDeviceAt(const TDeviceAddr* Device);
    // A long read's claim on the connected device: never refused, reads go beside a transfer.
    std::unique_ptr<DeviceClaim> HoldDevice();
    // The gate's test alone, for a long command that lets the windows through between its steps.
    bool RefusedWhileTransfer();

    // Keeps the refresh tick out for the length of a command.
    class RefreshHold {
    public:
        explicit RefreshHold(MaintenanceFrame& F) : F(F) { ++F.FRefreshStops; }
        ~RefreshHold() { --F.FRefreshStops; }
        RefreshHold(const RefreshHold&) = delete;
        RefreshHold& operator=(const RefreshHold&) = delete;

    private:
        MaintenanceFrame& F;
    };
    // The one re-entrancy guard of the commands that wait: Busy() is false when another runs.
    class BusyScope {
    public:
        explicit BusyScope(MaintenanceFrame& Frame) : Taken(!Frame.FBusy), F(Frame) { F.FBusy = true; }
        ~BusyScope()
        {
            if (Taken)
                F.FBusy = false;
        }
        bool Taken;
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        MaintenanceFrame& F;
    };
    bool Busy() const { return FBusy; }

    // Tells the view to show the frame again (after changes made from outside).
    void NotifyChanged() { Changed(); }
    // Status panel 4 and the progress a long read shows there (Maximum 0: no bar).
    void SetProgressText(std::string Text) { FPanels[spProgress] = std::move(Text); }
    std::function<void(int Position, int Maximum)> OnProgress;
    platform::SettingsStore& Settings() const;
    std::uint32_t Tick() const { return S.Tick(); }

    // After a reset of the whole device: connection closed, flag cleared, no focus.
    void CloseAfterDeviceReset();
    // After the restart that ends a firmware update: connection closed, flag cleared; the focus
    // stays, and a click on it connects again.
    void CloseAfterRestart();
    // A click on the node that has the focus already: connects again when the connection is
    // gone (no focus change does it then).
    void FocusedNodeClicked();

    // Tells the view that the tree, the focus, the items or the status bar changed.
    std::function<void()> OnChanged;
    // Run when a module of type 4 gets the focus (its cards are read at once).
    std::function<void(TModuleNode& Module)> OnCardModuleFocused;

private:
    void FocusChanging(TModuleNode* Old, TModuleNode* New);
    void FocusChanged(TModuleNode* Node);
    void SetNoNodeStates();
    void LoseFocus();
    // Connects to the device asked for last, unless a connection is being made or a call of the
    // client waits: that one's end comes back here.
    void ConnectWanted();
    void Connect(const TDeviceAddr& Addr);
    void ShowModuleIDItems(int First, int Last, bool Visible);
    void CloseWithoutNode();
    // The connected flag and the status panels that follow it: panel 3 says which, and the
    // progress text of panel 4 belongs to a connection that is gone.
    void SetConnected(bool Connected);
    void StatusChanged();
    void Changed();
    TItemState& It(const char* Name) { return FItems[Name]; }
    void DropDeviceNode(TModuleNode* DeviceNode, bool ChildrenOnly);
    Kvrdata_ns::TConnectionType ConnectionType() const { return FClient->GetConnectionType(); }

    std::unique_ptr<TKVRCommunicationClient> FClient;
    TMaintenanceServices S;
    DeviceList FDevices;
    ModuleTree FTree;
    MessageLog FLog;
    std::map<std::string, TItemState> FItems;
    std::array<std::string, 5> FPanels;
    std::string FCurrentDevice;
    TDeviceAddr FConnectionAddr; // the device the connection was last opened to
    TModuleNode* FFocused = nullptr;
    // A click taken while the focus moved: where the focus goes next.
    TModuleNode* FNextFocus = nullptr;
    bool FFocusPending = false;
    // The node the running focus change moves to.
    TModuleNode* FMovingTo = nullptr;
    bool FServiceFlag = false;
    bool FInFocusChange = false;
    bool FBusy = false;
    // The device the focus asked to be connected to, not connected yet; and a connection being made.
    std::optional<TDeviceAddr> FWantedConnection;
    bool FConnecting = false;
    std::vector<std::function<void()>> FAfterMove;
    void RunAfterMove();
    int FRefreshStops = 0;
};

} // namespace kvr::service
