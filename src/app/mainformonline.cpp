// The main window's side of the online state and the transfers: its timers, its client DCC and
// the Transfer commands. The rules live in onlinestate.* and devicetransfer.*.
#include <QAction>
#include <QPointer>
#include <QProgressBar>
#include <QTreeWidget>
#include <QTimer>

#include <algorithm>

#include "app/appforms.h"
#include "app/cfglockform.h"
#include "app/connectdialog.h"
#include "app/devicetransfer.h"
#include "app/filecommands.h"
#include "app/mainform.h"
#include "app/onlinestate.h"
#include "app/processform.h"
#include "app/projectpages/glprotoform.h"
#include "client/kvrcommunicationclient.h"
#include "controls/progressshown.h"
#include "diagnostics/busywait.h"
#include "model/project.h"
#include "service/transfergate.h"

namespace kvr::app {

void TCX4AppForm::WireOnlineState()
{
    connect(ReadUDP, &QTimer::timeout, this, &TCX4AppForm::ReadUDPTimer);
    connect(OnlineTimer, &QTimer::timeout, this, &TCX4AppForm::OnlineTimerTimer);
    DeviceCommand(MainCommand::LoadtoDevice1, [this](int Device) { LoadToDevice(Device); });
    DeviceCommand(MainCommand::LoadFromDevice1, [this](int Device) { LoadFromDevice(Device); });
    ReadUDP->start();
    OnlineTimer->start();
}

void TCX4AppForm::SetCommunicationClient(std::unique_ptr<TKVRCommunicationClient> Client)
{
    FDCC = std::move(Client);
    if (!FDCC)
        return;
    // As the main window's client is stored: no pacing, a 20 ms poll, broadcasts collected.
    FDCC->COMPort = 1;
    FDCC->UDPPort = 2009;
    FDCC->TCPPort = 2008;
    // The server runs on this machine; control blocks are reported as coming from it.
    FDCC->SetHostIP(0x7F000001);
    FDCC->TicksSend = 0;
    FDCC->SetTimerInterval(20);
    FDCC->PeriodicReadBroadcasts = true;
    FDCC->OnProgress = [this](TKVRCommunicationClient*, int Bytes, int BytesSum, int BytesTotal) {
        DCCProgress(Bytes, BytesSum, BytesTotal);
    };
    FDCC->OnBroadcastReceived = [this](TKVRCommunicationClient*, TUDPMsg Msg) { DCCBroadcastReceived(Msg); };
    FDCC->OnCANBlockReceived = [this](TKVRCommunicationClient*, KVRCANBlock Block) { DCCCANBlockReceived(Block); };
    FDCC->OnServerLost = [this](QObject*) {
        if (GLProtoForm && !FTerminating)
            GLProtoForm->DCCServerLost();
    };
}

bool TCX4AppForm::Processing() const
{
    return ProcessForm && ProcessForm->isVisible();
}

void TCX4AppForm::DCCProgress(int Bytes, int /*BytesSum*/, int BytesTotal)
{
    if (!ProcessForm)
        return;
    const ProgressStep step = DCCProgressStep(Bytes, BytesTotal, ProcessForm->isVisible(), FTransferRunning);
    // The first report of a write may lie below 0: the bar starts empty, not where it was left.
    controls::ShowProgress(*ProcessForm->ProgressBar, ProcessForm->ProgressBar->minimum(), step.Maximum,
                           std::clamp(step.Position, 0, step.Maximum));
    if (step.Hide)
        ProcessForm->hide();
    else if (step.Show)
        ProcessForm->show();
}

void TCX4AppForm::ReadUDPTimer()
{
    const diag::TBackgroundWork periodic;
    if (!FDCC) {
        FStatusRead = true; // no client: no read to wait for
        return;
    }
    Kvrdata_ns::TUDPMsgVector msgs;
    // A read that waited its turn is no news of the devices; one that failed (no server) sees
    // none, so their countdown goes on.
    if (FDCC->ReadStatusRecords(msgs) != client::TReadTurn::Waited)
        FStatusRead = true;
    model::TProject* project = FProject ? FProject->Model() : nullptr;
    for (const Kvrdata_ns::TUDPMsg& msg : msgs)
        app::HandleDeviceStatusBroadcast(project, FTerminating, msg);
}

void TCX4AppForm::OnlineTimerTimer()
{
    const diag::TBackgroundWork periodic;
    model::TProject* project = FProject ? FProject->Model() : nullptr;
    const AutoSaveSettings settings{FPrefs.AutoSave(), FPrefs.AutoSaveInterval()};
    const OnlineTickResult tick = OnlineTick(project, Processing(), FStatusRead, FProjectFileName, settings, FAutoSaveSeconds);
    if (!tick.Ran)
        return;
    FStatusRead = false;
    if (tick.RebuildTree)
        BuildProjectTree();
    UpdateCaption();
    if (tick.Save) {
        OnlineTimer->stop();
        FFileCommands->AutoSave(); // its own messages; the result does not matter here
        OnlineTimer->start();
    }
}

namespace {
DeviceTransfer MakeTransfer(TCX4AppForm& Form, TransferLink& Link)
{
    TransferHost host;
    host.Processing = [] { return ProcessForm && ProcessForm->isVisible(); };
    host.Terminating = [&Form] { return Form.FTerminating; };
    // The window's own check list, which fills its rows from the project at every showing.
    host.ShowCheckList = [&Form] { static_cast<FileCommandHost&>(Form).ShowCheckList(); };
    host.RebuildTree = [&Form] { Form.BuildProjectTree(); };
    host.TransferEnded = [] {
        if (ProcessForm)
            ProcessForm->hide();
    };
    host.Running = &Form.FTransferRunning;
    host.Device = &Form.FTransferDevice;
    host.DeviceClaimed = service::ClaimedByServiceWindow;
    return DeviceTransfer(Link, std::move(host));
}
} // namespace

namespace {
// The keys stay in the main window through a transfer, which rebuilds the tree and the page that
// may hold them: back to the control that had them where it still shows, else to the tree.
class KeysKept {
public:
    explicit KeysKept(TCX4AppForm& Form) : FForm(Form), FHeld(Form.focusWidget()) {}
    ~KeysKept()
    {
        QWidget* now = FForm.focusWidget();
        if (now != nullptr && now == FHeld && now->isVisible())
            return;
        if (FHeld != nullptr && FHeld->isVisible() && FHeld->isEnabled())
            FHeld->setFocus(Qt::OtherFocusReason);
        else if (FForm.ProjectTree != nullptr)
            FForm.ProjectTree->setFocus(Qt::OtherFocusReason);
    }
    KeysKept(const KeysKept&) = delete;
    KeysKept& operator=(const KeysKept&) = delete;

private:
    TCX4AppForm& FForm;
    QPointer<QWidget> FHeld;
};
} // namespace

void TCX4AppForm::CloseTransferConnection()
{
    if (FDCC && !Processing())
        FDCC->CloseConnection();
}

void TCX4AppForm::LoadtoDevice1Click() { LoadToDevice(FCurDevice); }

void TCX4AppForm::LoadToDevice(int Device)
{
    // The window's client is made once the window shows; its first start lets the window's
    // events through meanwhile.
    if (!FDCC) {
        TKVRCommunicationClient::TellServerStarting();
        return;
    }
    const KeysKept keys(*this);
    auto link = MakeClientTransferLink(*FDCC, QtConnectionDialog(*FDCC, this));
    MakeTransfer(*this, *link).LoadToDevice(FProject ? FProject->Model() : nullptr, Device);
}

void TCX4AppForm::LoadFromDevice1Click() { LoadFromDevice(FCurDevice); }

void TCX4AppForm::LoadFromDevice(int Device)
{
    // The window's client is made once the window shows; its first start lets the window's
    // events through meanwhile.
    if (!FDCC) {
        TKVRCommunicationClient::TellServerStarting();
        return;
    }
    const KeysKept keys(*this);
    auto link = MakeClientTransferLink(*FDCC, QtConnectionDialog(*FDCC, this));
    MakeTransfer(*this, *link).LoadFromDevice(FProject ? FProject->Model() : nullptr, Device);
    UpdateCaption();
}

} // namespace kvr::app
