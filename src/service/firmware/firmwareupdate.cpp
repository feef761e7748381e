#include "service/firmware/firmwareupdate.h"

#include <algorithm>

#include "client/highrestimer.h"
#include "diagnostics/codepage.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/kvrinfoformat.h"
#include "diagnostics/waitcursor.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/wireids.h"
#include "service/maintenance/maintenanceframe.h"
#include "service/maintenance/mtnmessages.h"

namespace kvr::service {

namespace {
constexpr unsigned BurnFirstWaitMs = 60000;
constexpr unsigned BurnNextWaitMs = 20000;
constexpr unsigned BurnSettleMs = 1000;
constexpr unsigned DevicePauseMs = 20;
constexpr unsigned RestartPauseMs = 80;

void ClearFilter(TKVRCommunicationClient& C)
{
    C.SetFilterMask(0);
    C.SetFilter(0);
}
} // namespace

FirmwareUpdate::FirmwareUpdate(MaintenanceFrame& Frame) : F(Frame)
{
    ReadFile = [](const std::string& Path, std::string& Problem) {
        // Far more than the firmware of any module; a larger file is not an update file.
        constexpr std::size_t MaxUpdateFileSize = 64 << 20;
        return diag::ReadWholeFile(Path, MaxUpdateFileSize, &Problem);
    };
}

void FirmwareUpdate::Execute()
{
    TKVRFI fi("TMaintenanceFrame::UpdateActnExecute");
    TModuleNode* node = F.Focused();
    if (!node) {
        InfoFormatter->ShowMessage(mmSelectDevice, "");
        return;
    }
    MaintenanceFrame::BusyScope busy(F);
    if (!busy.Taken)
        return;
    TModuleNode* deviceNode = node->DeviceNode();
    F.SetFocus(deviceNode);
    // The device is the update's from here to its restart: a transfer to it does not start.
    const auto claim = F.ClaimDevice();
    if (!claim)
        return;
    const TDeviceInfo_cza* device = deviceNode->Rec.Device;
    const std::optional<std::string> path = ChooseFile ? ChooseFile() : std::nullopt;
    if (!path || !device)
        return;
    TKVRCommunicationClient& c = F.KVRCC();
    if (!F.Connected()) {
        c.TellFailure(mmUpdateNoConnection);
        ClearFilter(c);
        return;
    }
    const auto entries = device->Status.Entries;

    std::vector<std::uint32_t> versions;
    for (const auto& e : entries) {
        KVRCANBlock request;
        request.ID = wire::ModuleInfoClass | e.Value;
        KVRCANBlock reply = request;
        // A module that does not answer keeps the version of the one before it; a read not made
        // tells nothing of the module, and no update goes out on a guess.
        const client::TBlockRead read = F.RequestLoggedBlock(request, reply, request.ID, 0, 0);
        if (!read.WasMade()) {
            c.TellFailure(mmUpdateNoConnection);
            ClearFilter(c);
            return;
        }
        if (read.Value())
            versions.push_back(kvr::readBE32(std::span<const std::uint8_t>(reply.Data.data(), 8), 4));
        else
            versions.push_back(versions.empty() ? 0 : versions.back());
    }
    const std::string versionText = ModuleVersionText(versions);
    const int deviceKind = entries.empty() ? ukUnknown : DeviceKindOfModuleType(entries.front().B1);

    TUpdateFile file;
    if (deviceKind == ukUnknown) {
        if (InfoFormatter->ShowMessage(mmChecksumSkipped, "OA") == mrAbort) {
            InfoFormatter->ShowMessage(mmUpdateCanceled, "");
            return;
        }
    } else {
        std::string problem;
        const auto bytes = ReadFile ? ReadFile(*path, problem) : std::nullopt;
        if (!bytes && !problem.empty()) {
            InfoFormatter->ShowMessage(mmText, "", problem.c_str());
            return;
        }
        auto parsed = bytes ? ParseUpdateFile(*bytes) : std::nullopt;
        if (!parsed) {
            InfoFormatter->ShowMessage(mmCorruptFile, "", diag::PathText(*path).c_str());
            return;
        }
        file = std::move(*parsed);
    }

    std::string question = UpdateInfoText(deviceKind, versionText, file.Kind, file.Version);
    if (deviceKind == file.Kind) {
        question += "Do you want to update the device " + device->Status.Name.substr(0, 10) + " with file " + *path + "?";
        if (InfoFormatter->ShowMessage(mmText, "YN", question.c_str()) != mrYes)
            return;
    } else {
        question += "Current device and selected update file are not compatible!";
        InfoFormatter->ShowMessage(mmText, "C", question.c_str());
        return;
    }

    // The file is loaded again, as the update always has: it must still be there. What goes out is
    // what was checked and asked about; only a file that was not checked goes out as it is now.
    std::string problem;
    const auto bytes = ReadFile ? ReadFile(*path, problem) : std::nullopt;
    if (!bytes) {
        if (problem.empty())
            InfoFormatter->ShowMessage(mmFileNotOpened, "");
        else
            InfoFormatter->ShowMessage(mmText, "", problem.c_str());
        ClearFilter(c);
        return;
    }
    if (deviceKind == ukUnknown) {
        // Unchecked: every record as it stands.
        for (std::size_t at = 0; at + UpdateRecordSize <= bytes->size(); at += UpdateRecordSize) {
            KVRCANBlock cb;
            cb.ID = kvr::readLE32(*bytes, at) | wire::FirmwareRecordClass;
            cb.Len = (*bytes)[at + 4];
            std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(at + 5), 8, cb.Data.begin());
            file.Blocks.push_back(cb);
        }
    }

    TWaitCursor cursor;
    if (EnableTree)
        EnableTree(false);
    MaintenanceFrame::RefreshHold hold(F);
    if (Progress.Show)
        Progress.Show(static_cast<int>(file.Blocks.size()));
    ClearFilter(c);
    const unsigned savedTicksSend = c.TicksSend;
    c.TicksSend = SendInterval;
    const bool sent = Transfer(file, deviceKind);
    c.TicksSend = savedTicksSend;
    if (sent) {
        std::size_t ok = 0, failed = 0;
        if (Burn(ok, failed)) {
            if (InfoFormatter->ShowMessage(mmRestartSystem, "YN") == mrYes && !F.RefusedWhileTransfer()) {
                for (unsigned attempt = 0; attempt < c.Retries; ++attempt) {
                    KVRCANBlock reset;
                    reset.ID = wire::ResetClass | wire::AllModules;
                    const bool done = F.SendLoggedBlock(reset);
                    F.Wait(RestartPauseMs);
                    if (done) {
                        // The device restarts: its connection is over until a click or a
                        // focus change opens it again.
                        F.CloseAfterRestart();
                        break;
                    }
                }
            }
        } else if (!FRefusedBurn) {
            F.KVRCC().TellFailure(mmModuleUpdateFailed);
        }
    }
    CleanUp();
}

bool FirmwareUpdate::Transfer(const TUpdateFile& File, int DeviceKind)
{
    for (std::size_t r = 0; r < File.Blocks.size() && !BurnOnly; ++r) {
        F.Wait(0);
        // Each record lets the windows through. The claim keeps the main window's transfers to
        // the device out; one that runs to the device all the same ends the update as a cancel.
        if (F.RefusedWhileTransfer())
            return false;
        if (Progress.Position)
            Progress.Position(static_cast<int>(r + 1));
        KVRCANBlock request = File.Blocks[r];
        KVRCANBlock ack;
        ack.ID = request.ID;
        if (!client::Answered(F.RequestLoggedBlock(request, ack, 0xFFFFFFFF, 0xFF, 0))) {
            F.KVRCC().TellFailure(mmUpdateIncomplete);
            SendInterval *= 2;
            return false;
        }
        if (Progress.CancelRequested && Progress.CancelRequested()) {
            if (InfoFormatter->ShowMessage(mmCancelUpdate, "YN") == mrYes)
                return false;
            if (Progress.ClearCancel)
                Progress.ClearCancel();
        }
        if (DeviceKind == ukDevice)
            F.Wait(DevicePauseMs);
    }
    return true;
}

bool FirmwareUpdate::Burn(std::size_t& Successes, std::size_t& Failures)
{
    TKVRCommunicationClient& c = F.KVRCC();
    Reported.clear();
    Successes = Failures = 0;
    FRefusedBurn = false;
    TModuleNode* node = F.Focused();
    const TDeviceInfo_cza* device = node ? node->DeviceNode()->Rec.Device : nullptr;
    const auto entries = device ? device->Status.Entries : std::vector<Kvrdata_ns::TUDPStatusEntry>{};
    F.Log().MemoLog("Update data transmitted.", c.GetConnectionType(), ldSent, F.CurrentDevice());
    c.SetFilterMask(wire::ClassMask);
    c.SetFilter(wire::ErrorReportClass);
    F.Wait(BurnSettleMs);
    FRefusedBurn = F.RefusedWhileTransfer();
    if (FRefusedBurn)
        return false;
    F.Log().MemoLog("Burning flash.", c.GetConnectionType(), ldSent, F.CurrentDevice());
    {
        TDisableTimerTempl<THighResTimer> noPoll(c.GetTimer());
        KVRCANBlock burn;
        burn.ID = wire::BurnID;
        F.SendLoggedBlock(burn);
        const unsigned savedTicksRead = c.TicksRead;
        c.TicksRead = BurnFirstWaitMs;
        while (Successes + Failures < entries.size()) {
            KVRCANBlock report;
            report.ID = wire::ErrorReportClass;
            // A read not made ends the wait as silence does: what was not reported is not counted.
            if (!client::Answered(c.ReadBlockFiltered(report, wire::ClassMask, 0, 0, -1)))
                break;
            c.TicksRead = BurnNextWaitMs;
            F.Wait(0);
            const std::uint16_t module = report.ID & 0xFFFF;
            // Only the device's own modules count, each by its first report.
            const bool listed = std::any_of(entries.begin(), entries.end(), [module](const auto& e) { return e.Value == module; });
            if (!listed || Reported.count(module))
                continue;
            const std::uint16_t code = static_cast<std::uint16_t>(report.Data[0] << 8 | report.Data[1]);
            if (code == BurnSucceeded)
                ++Successes;
            else if (code == BurnFailed)
                ++Failures;
            else
                continue;
            Reported[module] = true;
        }
        c.TicksRead = savedTicksRead;
    }
    return Failures == 0 && Successes == entries.size() && !entries.empty();
}

void FirmwareUpdate::CleanUp()
{
    if (Progress.Hide)
        Progress.Hide();
    ClearFilter(F.KVRCC());
    if (EnableTree)
        EnableTree(true);
    F.NotifyChanged();
}

} // namespace kvr::service
