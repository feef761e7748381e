#include "service/maintenance/maintenanceframe.h"

#include <algorithm>
#include <QThread>

#include <chrono>
#include <filesystem>

#include "client/commanddispatch.h"
#include "client/eventpump.h"
#include "diagnostics/busywait.h"
#include "diagnostics/codepage.h"
#include "diagnostics/highrestime.h"
#include "diagnostics/kvrinfoformat.h"
#include "diagnostics/platform.h"
#include "diagnostics/waitcursor.h"
#include "platform/settingsstore.h"
#include "service/eventwait.h"
#include "service/maintenance/mtnactions.h"
#include "service/maintenance/mtnmessages.h"

namespace kvr::service {

namespace {

// Items the access code shows.
const char* const ServiceItems[] = {"ResetHourMeterActn", "SetDHCPActn", "ShowInternalCANActn", "SwitchMLCard"};
// Items without a node disables.
const char* const NodeItems[] = {"ModulesMnu",      "UpdateMnu",          "ModuleInfoActn",    "AllModuleInfoActn",
                                 "ResetDeviceActn", "SaveSetup0Actn",     "SaveSetup1_6Actn",  "ClearParamMemActn",
                                 "SerialNumbersActn", "FactoryTestActn",  "ResetHourMeterActn", "XMLModuleList"};
const char* const DeviceOnlyItems[] = {"AllModuleInfoActn", "SaveSetup0Actn",    "SaveSetup1_6Actn",
                                       "SerialNumbersActn", "ClearParamMemActn", "FactoryTestActn"};
const char* const PopupItems[] = {"InformationPopUp", "ModuleResetPopUp", "TestmodePopUp",
                                  "SetModuleID1",     "AdjustContrastPopUp", "SwitchMLPopUp"};

TDeviceInfo_cza* DeviceOf(TModuleNode* Node)
{
    return Node ? Node->DeviceNode()->Rec.Device : nullptr;
}

} // namespace

TMaintenanceServices SystemMaintenanceServices()
{
    TMaintenanceServices s;
    s.Tick = [] { return kvr::diag::TickCount(); };
    s.ProcessMessages = [] {
        client::LetEventsThrough();
        // Loops that poll this; a short sleep keeps them from spinning.
        QThread::msleep(1);
    };
    s.WaitMs = [](unsigned Ms) {
        EventWait wait;
        wait.Until([] { return false; }, Ms);
    };
    s.DateTimeText = [] { return diag::NumericDateTimeText(diag::LocalNow()); };
    s.LogStamp = [] { return HighResTimeStamp(); };
    return s;
}

MaintenanceFrame::MaintenanceFrame(std::unique_ptr<TKVRCommunicationClient> Client, TMaintenanceServices Services)
    : FClient(std::move(Client)), S(std::move(Services)), FLog(S.LogStamp)
{
    if (!S.Tick)
        S.Tick = [] { return kvr::diag::TickCount(); };
    if (!S.ProcessMessages)
        S.ProcessMessages = [] {};
    if (!S.DateTimeText)
        S.DateTimeText = [] { return std::string(); };
    RegisterMaintenanceMessages();

    TKVRCommunicationClient& c = *FClient;
    c.COMPort = 1;
    c.UDPPort = 2009;
    c.TCPPort = 2008;
    c.SetHostname("127.0.0.1");
    c.SetHostIP(0x7F000001);
    c.Retries = 3;
    c.TicksSend = 20;
    c.TicksRead = 1000;
    c.SetTimerInterval(20);
    c.PeriodicReadBroadcasts = true;
    c.ShortClient = "MTN";
    c.Tag = 0;
    c.OnCANBlockReceived = [this](TKVRCommunicationClient*, KVRCANBlock CB) {
        FLog.BlockReceived(CB, ConnectionType(), FCurrentDevice);
    };
    c.OnNoCANBlockReceived = [](QObject*) {};
    c.OnStatusChanged = [this](QObject*) { StatusChanged(); };
    c.OnErrorMsgReceived = [this](TKVRCommunicationClient*, KVRCANBlock CB, TMessageSource MS, unsigned UDP_IP) {
        FLog.ErrorReceived(CB, MS, UDP_IP, FClient->GetHostIP());
    };

    FPanels[spConnection] = "Not Connected";
    {
        RefreshHold hold(*this);
        RefreshDeviceList();
    }
    FFocused = nullptr;

    FServiceFlag = ServiceAccessGranted(Settings());
    for (const char* name : ServiceItems)
        It(name).Visible = FServiceFlag;

    for (const char* name : {"DeleteMixerSetupNamesActn", "DeleteChannelSetupNames", "DeleteChannelSetups"})
        It(name).Enabled = true;
    It("ModulesMnu").Visible = false; // its items are reached by their shortcuts and the popup
    It("BurnOnly").Visible = false;
    It("ModuleInfoActn").Enabled = false;
    It("AllModuleInfoActn").Enabled = false;
    SetNoNodeStates();
    It("XMLModuleList").Visible = false;
}

MaintenanceFrame::~MaintenanceFrame()
{
    OnChanged = nullptr;
    FClient->OnStatusChanged = nullptr;
    FClient->OnCANBlockReceived = nullptr;
    FClient->OnErrorMsgReceived = nullptr;
    FFocused = nullptr;
    FClient->CloseConnection();
    FClient->Tag = 0;
}

platform::SettingsStore& MaintenanceFrame::Settings() const
{
    return S.Settings ? *S.Settings : platform::settingsStore();
}

TItemState MaintenanceFrame::Item(const std::string& Name) const
{
    const auto it = FItems.find(Name);
    TItemState state = it == FItems.end() ? TItemState{} : it->second;
    // A command with no node to act on is offered off, whatever the last node left it at.
    if (!FFocused && NeedsFocusedNode(Name))
        state.Enabled = false;
    return state;
}

void MaintenanceFrame::Changed()
{
    if (OnChanged)
        OnChanged();
}

void MaintenanceFrame::ModulRefreshTimerTimer()
{
    if (FRefreshStops > 0 || FBusy)
        return;
    {
        RefreshHold hold(*this);
        RefreshDeviceList();
    }
    // A click's connection that waited for a command of the window: the click's, not the refresh's.
    if (FWantedConnection)
        client::DispatchCommand(&FWantedConnection, [this] { ConnectWanted(); });
}

void MaintenanceFrame::DropDeviceNode(TModuleNode* DeviceNode, bool ChildrenOnly)
{
    // A focused node that goes takes the focus with it, as the tree moves it to no node.
    if (FFocused && ModuleTree::IsWithin(FFocused, DeviceNode) && (!ChildrenOnly || !ModuleTree::StaysOnRebuild(FFocused)))
        LoseFocus();
    if (ChildrenOnly)
        FTree.RebuildChildren(DeviceNode);
    else
        FTree.DeleteNode(DeviceNode);
}

void MaintenanceFrame::RefreshDeviceList()
{
    // The window's own read, at its start as at every tick: it gives way to the person's commands,
    // and a command given during its wait runs once it is over.
    const diag::TBackgroundWork own;
    FPanels[spTime] = S.DateTimeText();
    Kvrdata_ns::TUDPMsgVector msgs;
    // A read that waits its turn behind a late server's answer tells nothing of the devices: the
    // list waits for the next one before it lets a silent device go. One that failed (no server)
    // sees none.
    const bool Read = FClient->ReadStatusRecords(msgs) != client::TReadTurn::Waited;
    const DeviceList::TChanges changes = FDevices.Take(msgs, S.Tick());
    for (TDeviceInfo_cza* d : changes.Added)
        FTree.AddDevice(d);
    for (TDeviceInfo_cza* d : changes.Changed)
        if (TModuleNode* node = FTree.FindDeviceNode(d))
            DropDeviceNode(node, true);

    if (FFocused) {
        const TDeviceInfo_cza* d = DeviceOf(FFocused);
        if (d && d->CK == Kvrdata_ns::dckBroadcast) {
            std::string ip;
            Kvrdata_ns::IPToStr(d->IP, ip);
            FPanels[spAddress] = d->MAC > 254 ? ip : "COM" + std::to_string(d->MAC);
        }
        FPanels[spNode] = FTree.NodeText(*FFocused);
    }

    if (Read)
        for (auto& gone : FDevices.Expire(S.Tick()))
            if (TModuleNode* node = FTree.FindDeviceNode(gone.get()))
                DropDeviceNode(node, false);
    Changed();
}

void MaintenanceFrame::LoseFocus()
{
    if (!FInFocusChange) {
        SetFocus(nullptr);
        return;
    }
    // Inside a focus change the node goes all the same; the frame must not keep it.
    FFocused = nullptr;
    SetNoNodeStates();
}

bool MaintenanceFrame::SetFocus(TModuleNode* Node)
{
    if (FInFocusChange) {
        // Taken: the focus moves on to it when the running change is over.
        FNextFocus = Node;
        FFocusPending = true;
        Changed();
        return true;
    }
    while (Node != FFocused) {
        {
            kvr::client::TFlagScope scope(FInFocusChange, true);
            FMovingTo = Node;
            // The connection and the cards of a carrier are read while the focus moves.
            RefreshHold hold(*this);
            FocusChanging(FFocused, Node);
            FFocused = Node;
            FocusChanged(Node);
        }
        Changed();
        if (!FFocusPending)
            break;
        // The last click taken meanwhile, unless its node went meanwhile.
        FFocusPending = false;
        Node = FNextFocus == nullptr || FTree.Contains(FNextFocus) ? FNextFocus : FFocused;
        FNextFocus = nullptr;
    }
    RunAfterMove();
    return true;
}

void MaintenanceFrame::AfterMove(std::function<void()> Command)
{
    FAfterMove.push_back(std::move(Command));
    RunAfterMove();
}

client::TCommandSubject MaintenanceFrame::CommandSubject()
{
    client::TCommandSubject subject;
    TModuleNode* node = Destination();
    const TDeviceInfo_cza* device = DeviceOf(node);
    if (!device)
        return subject;
    // By the key of the list, which outlives the entry: a device that left the list is told
    // from one still there, and no entry that took its place is taken for it.
    const std::uint32_t serial = device->SerialField();
    subject.Identity = (std::uint64_t{1} << 32) | serial;
    subject.Gone = [this, serial, text = FTree.NodeText(*node->DeviceNode())]() -> std::string {
        const auto& entries = FDevices.Entries();
        if (std::none_of(entries.begin(), entries.end(), [serial](const auto& e) { return e->SerialField() == serial; }))
            return "The command was not carried out: the device \"" + text + "\" it was given for is no longer in the list.";
        const TDeviceInfo_cza* now = DeviceOf(Destination());
        if (!now || now->SerialField() != serial)
            return "The command was not carried out: it was given for the device \"" + text +
                   "\", and another device was selected since.";
        return {};
    };
    return subject;
}

void MaintenanceFrame::RunAfterMove()
{
    while (!Moving() && !FAfterMove.empty()) {
        std::function<void()> next = std::move(FAfterMove.front());
        FAfterMove.erase(FAfterMove.begin());
        next();
    }
}

void MaintenanceFrame::SetConnected(bool Connected)
{
    FClient->Tag = Connected ? 1 : 0;
    FPanels[spConnection] = Connected ? "Connected" : "Not Connected";
    if (!Connected)
        FPanels[spProgress].clear();
}

void MaintenanceFrame::CloseWithoutNode()
{
    FWantedConnection.reset();
    FClient->CloseConnection();
    SetConnected(false);
}

void MaintenanceFrame::FocusChanging(TModuleNode* Old, TModuleNode* New)
{
    RefreshHold hold(*this);
    TDeviceInfo_cza* newDevice = DeviceOf(New);
    if (Old && New && DeviceOf(Old) != newDevice) {
        ChangeConnection(*newDevice);
    } else if (Old) {
        if (!Connected()) {
            if (New)
                ChangeConnection(*newDevice);
            else
                CloseWithoutNode();
        }
    } else if (New) {
        ChangeConnection(*newDevice);
    } else {
        CloseWithoutNode();
    }
}

void MaintenanceFrame::ChangeConnection(const TDeviceAddr& Addr)
{
    FWantedConnection = Addr; // the entry may be refreshed while messages pass
    // The old connection is not the focused device's any longer.
    if (Connected()) {
        SetConnected(false);
        Changed();
    }
    client::DispatchCommand(&FWantedConnection, [this] { ConnectWanted(); });
}

void MaintenanceFrame::ConnectWanted()
{
    // The connection being made, or the command of the window whose call waits, comes back here
    // when it is over (the refresh tick after a command).
    if (FConnecting || !FWantedConnection || FClient->CallWaits())
        return;
    {
        const kvr::client::TFlagScope connecting(FConnecting, true);
        while (FWantedConnection) {
            const TDeviceAddr addr = *FWantedConnection;
            FWantedConnection.reset();
            Connect(addr);
        }
    }
    RunAfterMove();
}

void MaintenanceFrame::Connect(const TDeviceAddr& Addr)
{
    TKVRFI fi("TMaintenanceFrame::ChangeConnection");
    TWaitCursor cursor;
    TDeviceAddr addr = Addr;
    FClient->CloseConnection();
    FConnectionAddr = addr;
    // What a read of the device before showed there is not about this connection.
    FPanels[spProgress].clear();
    // Connecting reads the device's name, a wait like a command's: the device is claimed meanwhile.
    const DeviceClaim claim(DeviceClaim::Scope::OneDevice, addr);
    S.ProcessMessages();
    if (FClient->OpenConnection(addr)) {
        FCurrentDevice = kvr::client::TrimText(FClient->GetDeviceName(false));
        SetConnected(true);
    } else {
        FCurrentDevice.clear();
        SetConnected(false);
    }
    Changed();
}

void MaintenanceFrame::StatusChanged()
{
    switch (FClient->GetStatus()) {
    case dcsNotConnected:
        SetConnected(false);
        break;
    case dcsConnected:
        SetConnected(true);
        FClient->SetLogging(FLog.Protocol ? 1 : 0);
        break;
    default:
        return;
    }
    Changed();
}

void MaintenanceFrame::SetNoNodeStates()
{
    for (const char* name : NodeItems)
        It(name).Enabled = false;
}

void MaintenanceFrame::ShowModuleIDItems(int First, int Last, bool Visible)
{
    for (int n = First; n <= Last; ++n) {
        It(("ID" + std::to_string(n)).c_str()).Visible = Visible;
        It(("ID_" + std::to_string(n)).c_str()).Visible = Visible;
    }
}

void MaintenanceFrame::FocusChanged(TModuleNode* Node)
{
    if (!Node) {
        SetNoNodeStates();
        return;
    }
    const int level = Node->Level();
    const int type = Node->Rec.Type;
    const bool device = level == 0, module = level == 1, card = level == 2;
    It("UpdateMnu").Enabled = true;
    for (const char* name : {"DeviceMnu", "ResetDeviceActn", "ResetHourMeterActn"})
        It(name).Enabled = true;
    for (const char* name : DeviceOnlyItems)
        It(name).Enabled = device;
    It("ModulesMnu").Enabled = !device;
    for (const char* name : PopupItems)
        It(name).Enabled = !device;
    It("ModuleResetPopUp").Enabled = true;
    It("ModuleInfoActn").Enabled = !device;
    for (const char* name : {"LampTestActn", "TestmodeMnu", "TestmodePopUp", "SetModuleIDActn", "GetCardsActn"}) {
        It(name).Visible = module;
        It(name).Enabled = module;
    }
    if (!device) {
        It("SetModuleIDMnu").Enabled = module;
        It("SetModuleID1").Visible = module;
    }
    const bool contrast = module && (type == 30 || type == 31 || type == 32);
    It("AdjustContrastMnu").Enabled = contrast;
    It("AdjustContrastPopUp").Visible = contrast;
    // Shown on a KX730-848L card node, and only to those with the access code.
    const bool mlCard = card && type == 8 && FServiceFlag;
    It("SwitchMLCard").Visible = mlCard;
    It("SwitchMLPopUp").Visible = mlCard;
    It("ShowInternalCANActn").Enabled = FServiceFlag;

    if (module) {
        It("LampTestActn").Checked = Node->Rec.TestMode == 1;
        const bool cards = type == 4 || type == 30 || type == 31 || type == 32;
        It("GetCardsActn").Visible = cards;
        It("GetCardsActn").Enabled = cards;
        if (type == 4 && OnCardModuleFocused)
            OnCardModuleFocused(*Node);
    }
    if (!device) {
        switch (type) {
        case 2:
        case 13:
            ShowModuleIDItems(1, 10, true);
            ShowModuleIDItems(11, 12, false);
            break;
        case 3:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 14:
            ShowModuleIDItems(1, 12, true);
            break;
        case 4:
            ShowModuleIDItems(1, 3, true);
            ShowModuleIDItems(4, 12, false);
            break;
        case 11:
            It("SetModuleIDMnu").Enabled = false;
            It("SetModuleID1").Visible = false;
            break;
        default:
            break;
        }
    }
    if (device)
        FPanels[spNode] = FTree.NodeText(*Node);
    if (const TDeviceInfo_cza* d = DeviceOf(Node)) {
        const bool com = d->GetConnectionType() == Kvrdata_ns::dctCOM;
        FPanels[spAddress] = com ? "COM" + d->GetAddressText() : d->GetAddressText();
        It("SetDeviceIPActn").Enabled = !com;
    }
}

void MaintenanceFrame::RefreshAllDevices()
{
    RefreshHold hold(*this);
    TModuleNode* start = FFocused ? FFocused->DeviceNode() : nullptr;
    SetFocus(nullptr);
    for (TModuleNode* node : ModuleTree::Sorted(FTree.Roots(), FTree))
        SetFocus(node);
    SetFocus(FTree.Contains(start) ? start : nullptr);
    // A device that does not answer keeps quiet, as at any focus change; a server that cannot be
    // had (and so no device to refresh) is said, as every command says it.
    FClient->TellServerFailure();
}

void MaintenanceFrame::AddDevice()
{
    RefreshHold hold(*this);
    if (!S.ConnectionDialog)
        return;
    TDeviceAddr addr;
    if (S.ConnectionDialog(addr) != mrOk || addr.CK == Kvrdata_ns::dckBroadcast)
        return;
    if (!FClient->AddKnownDevice(addr))
        FClient->TellFailure(mmCouldNotConnect);
}

void MaintenanceFrame::CloseDevice()
{
    if (!FFocused)
        return;
    RefreshHold hold(*this);
    TModuleNode* deviceNode = FFocused->DeviceNode();
    TDeviceInfo_cza* entry = deviceNode->Rec.Device;
    SetFocus(nullptr);
    FTree.DeleteNode(deviceNode);
    FClient->CloseConnection();
    if (entry && !FClient->RemoveKnownDevice(*entry))
        FClient->TellFailure(mmCouldNotRemove);
    SetConnected(false);
    FDevices.Remove(entry);
    Changed();
}

void MaintenanceFrame::CloseAfterDeviceReset()
{
    FClient->CloseConnection();
    SetConnected(false);
    // Clearing the selection is no focus change that reconnects.
    kvr::client::TFlagScope scope(FInFocusChange, true);
    FFocused = nullptr;
    SetNoNodeStates();
    Changed();
}

void MaintenanceFrame::CloseAfterRestart()
{
    FClient->CloseConnection();
    SetConnected(false);
    Changed();
}

void MaintenanceFrame::FocusedNodeClicked()
{
    if (!FFocused || Connected() || FInFocusChange || FBusy)
        return;
    TDeviceInfo_cza* device = DeviceOf(FFocused);
    if (!device)
        return;
    kvr::client::TFlagScope scope(FInFocusChange, true);
    RefreshHold hold(*this);
    ChangeConnection(*device);
}

void MaintenanceFrame::ShowFile()
{
    TKVRFI fi("TMaintenanceFrame::ShowFileActExecute");
    if (!S.ServerLogFile || !S.OpenFile)
        return;
    const std::string path = S.ServerLogFile();
    std::error_code error;
    if (!path.empty() && std::filesystem::is_regular_file(path, error)) {
        if (!S.OpenFile(path))
            InfoFormatter->ShowMessage(mmServerLogNotOpened, "", diag::PathText(path).c_str());
        return;
    }
    // No log yet: a server that cannot be had is the cause to tell.
    if (!FClient->TellServerFailure())
        InfoFormatter->ShowMessage(mmNoServerLog, "", diag::PathText(path).c_str());
}

void MaintenanceFrame::SetProtocol(bool On)
{
    FLog.Protocol = On;
    It("ShowProtocolMM").Checked = On;
    FClient->SetLogging(On ? 1 : 0);
    Changed();
}

void MaintenanceFrame::SetFilterForeignUDP(bool On)
{
    FLog.FilterForeignUDP = On;
    It("FilterUDPErrors").Checked = On;
    Changed();
}

bool MaintenanceFrame::SendLoggedBlock(KVRCANBlock Block)
{
    RefreshHold hold(*this);
    FLog.Logged(Block, ConnectionType(), ldSent, FCurrentDevice);
    return FClient->SendBlock(Block);
}

client::TBlockRead MaintenanceFrame::RequestLoggedBlock(KVRCANBlock Send, KVRCANBlock& Reply, std::uint32_t IDMask,
                                                       std::uint8_t LenMask, std::uint64_t DataMask)
{
    RefreshHold hold(*this);
    FLog.Logged(Send, ConnectionType(), ldSent, FCurrentDevice);
    const client::TBlockRead read = FClient->RequestBlockFiltered(Send, Reply, IDMask, LenMask, DataMask, -1);
    if (client::Answered(read))
        FLog.Logged(Reply, ConnectionType(), ldReceived, FCurrentDevice);
    return read;
}

void MaintenanceFrame::Wait(unsigned Ms)
{
    RefreshHold hold(*this);
    if (Ms > 0 && S.WaitMs) {
        S.WaitMs(Ms);
        return;
    }
    const std::uint32_t start = S.Tick();
    while (static_cast<std::uint32_t>(S.Tick() - start) < Ms && !diag::QuitRequested())
        S.ProcessMessages();
}

std::unique_ptr<DeviceClaim> MaintenanceFrame::ClaimDevice()
{
    if (!Connected())
        return std::make_unique<DeviceClaim>(DeviceClaim::Scope::Nothing);
    return ClaimDeviceAt(&FConnectionAddr);
}

std::unique_ptr<DeviceClaim> MaintenanceFrame::ClaimDeviceAt(const TDeviceAddr* Device)
{
    return ClaimUnlessTransfer(S.TransferDevice, Device);
}

std::unique_ptr<DeviceClaim> MaintenanceFrame::HoldDevice()
{
    return Connected() ? std::make_unique<DeviceClaim>(DeviceClaim::Scope::OneDevice, FConnectionAddr)
                       : std::make_unique<DeviceClaim>(DeviceClaim::Scope::Nothing);
}

bool MaintenanceFrame::RefusedWhileTransfer()
{
    return Connected() && service::RefusedWhileTransfer(S.TransferDevice, &FConnectionAddr);
}

} // namespace kvr::service
