#include "app/devicetransfer.h"

#include <optional>
#include <vector>

#include "client/configtransfer.h"
#include "diagnostics/waitcursor.h"
#include "kvrdata/byteorder.h"
#include "model/dspfitdevice.h"
#include "model/globalresources.h"
#include "model/project.h"
#include "model/repairchain.h"
#include "model/smallrecordaccess.h"
#include "platform/currentprompter.h"
#include "platform/longoperation.h"
#include "platform/text1252.h"

namespace kvr::app {

namespace {

constexpr std::size_t ImageBufferSize = 64000;
constexpr std::size_t HeaderProjectID = 12;
constexpr std::size_t HeaderDeviceID = 78;

void PlainMessage(const char* Text)
{
    platform::prompter().showMessage(platform::fromCp1252(Text));
}

// What a transfer says when another long operation keeps it from starting.
void RefuseWhileProcessing(bool ToDevice)
{
    platform::prompter().refuse(platform::fromCp1252(ToDevice ? "Cannot load configuration to device while processing!"
                                                              : "Cannot load configuration from device while processing!"));
}

// Marks a transfer command as running for as long as it lasts. Until its waits for the device are
// over, a box shown meanwhile does not hold it up.
class RunningScope {
public:
    RunningScope(bool* Flag, std::optional<TDeviceAddr>* Device)
        : Flag(Flag)
        , Device(Device)
    {
        if (Flag)
            *Flag = true;
        Waiting.emplace();
    }
    // The waits are over: a box waits for its OK again.
    void WaitsOver() { Waiting.reset(); }
    ~RunningScope()
    {
        if (Flag)
            *Flag = false;
        if (Device)
            Device->reset();
    }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    bool* Flag;
    std::optional<TDeviceAddr>* Device;
    std::optional<platform::LongOperationScope> Waiting;
};

void TransferFailed()
{
    platform::prompter().messageBox("Transfer not successful! Please try again!", "Error", platform::Buttons::Ok,
                                    platform::Icon::Error);
}

class ClientTransferLink : public TransferLink {
public:
    ClientTransferLink(TKVRCommunicationClient& Client, ShowConnectionDialogFn Show)
        : Client(Client)
        , Show(std::move(Show))
    {
    }
    bool ConnectionDialog(TDeviceAddr& Addr) override
    {
        return app::ConnectionDialog(Client, Addr, false, Show) == ConnectResultOK;
    }
    bool Connected() override { return Client.GetStatus() == dcsConnected; }
    bool OpenConnection(TDeviceAddr& Addr) override { return Client.OpenConnection(Addr); }
    bool TellServerFailure() override { return Client.TellServerFailure(); }
    void CloseConnection() override { Client.CloseConnection(); }
    bool GetDeviceInfos(unsigned& PID, unsigned& DID) override
    {
        std::string text;
        std::string name;
        return Client.GetDeviceInfos(text, name, PID, DID);
    }
    int LoadFromTarget(unsigned char* Image) override { return kvr::client::ConfigTransfer(Client).LoadFromTarget(Image); }
    bool LoadToTarget(const unsigned char* Image, int Size) override
    {
        return kvr::client::ConfigTransfer(Client).LoadToTarget(Image, Size);
    }

private:
    TKVRCommunicationClient& Client;
    ShowConnectionDialogFn Show;
};

} // namespace

std::unique_ptr<TransferLink> MakeClientTransferLink(TKVRCommunicationClient& Client, ShowConnectionDialogFn Show)
{
    return std::make_unique<ClientTransferLink>(Client, std::move(Show));
}

bool DeviceTransfer::ShowTransferConnectionDialog(model::TProject* Project, TDeviceAddr& Addr)
{
    if ((Host.Terminating && Host.Terminating()) || !Project || Processing())
        return false;
    return Link.ConnectionDialog(Addr);
}

bool DeviceTransfer::OpenTransferConnection(TDeviceAddr& Addr)
{
    if (Processing())
        return false;
    if (Link.Connected())
        Link.CloseConnection();
    return Link.OpenConnection(Addr);
}

void DeviceTransfer::CloseTransferConnection()
{
    if (!Processing())
        Link.CloseConnection();
}

TransferOutcome DeviceTransfer::Connect(model::TProject& Project, int CurDevice, bool ToDevice, unsigned& DID,
                                        unsigned& PID, bool& Identified)
{
    model::FixGLSources(Project);
    model::TDevice* const target = Project.Device(CurDevice);
    TDeviceAddr addr = model::GetDeviceAddr(*target);
    if (!ShowTransferConnectionDialog(&Project, addr))
        return TransferOutcome::Cancelled;
    // The chosen device may be in the middle of a service window's command (a firmware update, a
    // run of deletes): the transfer keeps out of it as out of any other long operation.
    if (Host.DeviceClaimed && Host.DeviceClaimed(addr)) {
        RefuseWhileProcessing(ToDevice);
        return TransferOutcome::Busy;
    }
    // From here on the device is the transfer's: no service window's command may reach it.
    if (Host.Device)
        *Host.Device = addr;
    {
        // The transfer runs from the choice on: the connection and the device's identity take
        // their time before the progress shows.
        const TWaitCursor hourglass;
        if (!OpenTransferConnection(addr)) {
            // Both directions say so: a read that ends without a word looks like nothing happened.
            // Without a server the device is not to blame: the message names the server.
            if (!Link.TellServerFailure())
                PlainMessage("Could not connect to device!");
            // Nor is it opened for the transfer on the next server, once there is one.
            CloseTransferConnection();
            return TransferOutcome::NoConnection;
        }
        PID = 0;
        DID = 0;
        Identified = Link.GetDeviceInfos(PID, DID);
        if (!Identified) {
            PID = 0;
            DID = 0;
            // Not the device's silence: a server that does not answer is named, and nothing is sent.
            if (Link.TellServerFailure()) {
                CloseTransferConnection();
                return TransferOutcome::NoConnection;
            }
        }
    }
    // The wait let the menus through: the device may have gone meanwhile.
    if (Project.Device(CurDevice) != target) {
        TransferFailed();
        return TransferOutcome::Failed;
    }
    const bool same = target->GetDeviceID() == DID &&
                      static_cast<std::uint32_t>(Project.GetProjectID()) == PID;
    if (!Identified) {
        // A device that did not answer in time is not known to be another one.
        if (platform::prompter().messageBox("The device did not report its identity in time. Continue transfer?",
                                            "Warning", platform::Buttons::YesNo,
                                            platform::Icon::Exclamation) != platform::Answer::Yes)
            return TransferOutcome::Declined;
    } else if (!same) {
        const char* question = ToDevice ? "You are trying to send data of another device. Continue transfer?"
                                        : "You are trying to download data of another device. Continue transfer?";
        // No leaves the connection open; the next transfer closes it first.
        if (platform::prompter().messageBox(question, "Warning", platform::Buttons::YesNo, platform::Icon::Exclamation) !=
            platform::Answer::Yes)
            return TransferOutcome::Declined;
    }
    return TransferOutcome::Done;
}

TransferOutcome DeviceTransfer::LoadToDevice(model::TProject* Project, int CurDevice)
{
    if (!Project || CurDevice < 0 || CurDevice >= Project->DeviceCount())
        return TransferOutcome::Nothing;
    if (model::CountDevicesOverLimit(*Project) > 0) {
        if (Host.ShowCheckList)
            Host.ShowCheckList();
        return TransferOutcome::OverLimit;
    }
    if (Processing() || Running()) {
        RefuseWhileProcessing(true);
        return TransferOutcome::Busy;
    }
    RunningScope running(Host.Running, Host.Device);
    unsigned did = 0;
    unsigned pid = 0;
    bool identified = false;
    if (const TransferOutcome o = Connect(*Project, CurDevice, true, did, pid, identified); o != TransferOutcome::Done)
        return o;
    model::TDevice& device = *Project->Device(CurDevice);
    device.PrepareLoadToDevice();
    const std::vector<std::uint8_t> image = device.GetAllData();
    const bool ok = Link.LoadToTarget(image.data(), static_cast<int>(image.size()));
    running.WaitsOver();
    TransferEnded();
    if (!ok)
        TransferFailed();
    CloseTransferConnection();
    if (Host.RebuildTree)
        Host.RebuildTree();
    return ok ? TransferOutcome::Done : TransferOutcome::Failed;
}

TransferOutcome DeviceTransfer::LoadFromDevice(model::TProject* Project, int CurDevice)
{
    if (!Project || CurDevice < 0 || CurDevice >= Project->DeviceCount())
        return TransferOutcome::Nothing;
    if (Processing() || Running()) {
        RefuseWhileProcessing(false);
        return TransferOutcome::Busy;
    }
    RunningScope running(Host.Running, Host.Device);
    unsigned did = 0;
    unsigned pid = 0;
    bool identified = false;
    if (const TransferOutcome o = Connect(*Project, CurDevice, false, did, pid, identified); o != TransferOutcome::Done)
        return o;
    model::TDevice* const target = Project->Device(CurDevice);
    std::vector<std::uint8_t> buffer(ImageBufferSize);
    const int length = Link.LoadFromTarget(buffer.data());
    running.WaitsOver();
    TransferEnded();
    CloseTransferConnection();
    // A device removed while the read let the menus through takes nothing.
    if (length <= 0 || static_cast<std::size_t>(length) > buffer.size() || Project->Device(CurDevice) != target) {
        TransferFailed();
        return TransferOutcome::Failed;
    }
    model::TDevice& device = *target;
    // An unreadable identity gives no device ID to take: the device keeps its own.
    if (!identified)
        did = device.GetDeviceID();
    // A damaged image is refused by the data model with its own message; the device stays as it was.
    if (!device.SetAllData(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(length))))
        return TransferOutcome::Failed;
    auto header = device.GetHeader();
    kvr::writeBE32(header, HeaderProjectID, static_cast<std::uint32_t>(Project->GetProjectID()));
    kvr::writeBE32(header, HeaderDeviceID, did);
    device.SetHeader(header, true);
    if (Host.RebuildTree)
        Host.RebuildTree();
    Project->FixDuplicateDeviceIDs(CurDevice);
    model::FixGLSources(*Project);
    if (pid != static_cast<std::uint32_t>(Project->GetProjectID()))
        model::ClearGlobalResourceRefs(*Project, CurDevice);
    return TransferOutcome::Done;
}

ProgressStep DCCProgressStep(int Bytes, int BytesTotal, bool Visible, bool TransferRuns)
{
    ProgressStep step;
    step.Maximum = BytesTotal;
    step.Position = Bytes;
    // A read reports its header and then the rest, each up to its own end: the window stays until
    // the transfer is over (TransferEnded), so that it never stands without its progress.
    if (Bytes >= BytesTotal)
        step.Hide = !TransferRuns;
    else
        step.Show = !Visible;
    return step;
}

} // namespace kvr::app
