#include "service/summary/projectsummary.h"

#include <algorithm>

#include "diagnostics/kvrinfoformat.h"
#include "diagnostics/waitcursor.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/wireids.h"
#include "model/device.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "service/moduleinfo/moduletexts.h"

namespace kvr::service {

namespace {

constexpr unsigned TraceLevelSummary = 2048;
// The answers to the module scan are told by the bits of their class.
constexpr std::uint32_t ScanMask = wire::ModuleInfoClass;

} // namespace

ProjectSummary::ProjectSummary(std::unique_ptr<TKVRCommunicationClient> Client, const model::TProject& Project,
                               TSummaryServices Services)
    : FClient(std::move(Client)), FProject(Project), S(std::move(Services))
{
    // A wait for the connection ends as soon as the status changes.
    FClient->OnStatusChanged = [this](QObject*) { FWait.Wake(); };
}

ProjectSummary::~ProjectSummary() { FClient->OnStatusChanged = nullptr; }

platform::Prompter& ProjectSummary::Ask() { return S.Ask ? *S.Ask : platform::prompter(); }

std::string ProjectSummary::ProjectName() const { return FProject.GetName(); }

void ProjectSummary::Show()
{
    const auto pid = static_cast<std::uint32_t>(FProject.GetProjectID());
    FPID.clear();
    for (int shift = 24; shift >= 0; shift -= 8)
        FPID += static_cast<char>((pid >> shift) & 0xFF);
    CreateList();
    FProjectText = FProject.GetName() + " (" + FPID + ")";
}

void ProjectSummary::CreateList()
{
    FEntries.clear();
    const auto pid = static_cast<unsigned>(FProject.GetProjectID());
    for (int i = 0; i < FProject.DeviceCount(); ++i) {
        const model::TDevice* device = FProject.Device(i);
        if (!device)
            continue;
        TDeviceDesc d;
        const auto header = device->GetHeader();
        std::copy_n(header.begin(), std::min(header.size(), d.Header.size()), d.Header.begin());
        d.Addr.PID = pid;
        d.Addr.DID = kvr::readBE32(d.Header, model::dh::DeviceID);
        FEntries.push_back(std::move(d));
    }
    InfoFormatter->Trace(TraceLevelSummary, "Devices found in project: %d", static_cast<int>(FEntries.size()));
}

void ProjectSummary::ReadOnlineStates()
{
    for (TDeviceDesc& d : FEntries) {
        const client::TDeviceRead<int> seen = FClient->GetDA(d.Addr.PID, d.Addr.DID, 1, d.Addr);
        switch (seen.Turn()) {
        case client::TReadTurn::Made: d.Online = seen.Value() > 0 ? 1 : 0; break;
        // No server: no device can be seen, nor scanned.
        case client::TReadTurn::Failed: d.Online = 0; break;
        // Its own scan waits for an answer, say: the read tells nothing, the entry stays as it was.
        case client::TReadTurn::Waited: break;
        }
    }
}

std::vector<TSummaryRow> ProjectSummary::ShowList()
{
    InfoFormatter->Trace(TraceLevelSummary, "Number of devices for project summary: %d", static_cast<int>(FEntries.size()));
    ReadOnlineStates();
    std::vector<TSummaryRow> rows;
    for (const TDeviceDesc& d : FEntries)
        rows.push_back(SummaryRow(d));
    return rows;
}

TSerialEdits ProjectSummary::Select(int Row) const
{
    TSerialEdits e;
    if (Row < 0 || Row >= static_cast<int>(FEntries.size()))
        return e;
    const TDeviceDesc& d = FEntries[static_cast<std::size_t>(Row)];
    if (!d.IsFrame())
        return e;
    e.FrameEnabled = true;
    e.FrameText = d.FrameSN;
    e.PowerEnabled = d.HasPowerFrame();
    e.PowerText = e.PowerEnabled ? d.PowerSN : "not used";
    return e;
}

void ProjectSummary::FrameSNChanged(int Row, const std::string& Text)
{
    if (Select(Row).FrameEnabled)
        FEntries[static_cast<std::size_t>(Row)].FrameSN = Text;
}

void ProjectSummary::PowerSNChanged(int Row, const std::string& Text)
{
    if (Select(Row).PowerEnabled)
        FEntries[static_cast<std::size_t>(Row)].PowerSN = Text;
}

void ProjectSummary::SetProgress(int Value)
{
    Progress = Value;
    if (Changed)
        Changed();
}

void ProjectSummary::SetProgressText(std::string Text)
{
    ProgressText = std::move(Text);
    if (Changed)
        Changed();
}

void ProjectSummary::Wait(const std::function<bool()>& Done, unsigned Ms)
{
    if (S.Wait)
        S.Wait(Done, Ms);
    else
        FWait.Until(Done, Ms);
}

void ProjectSummary::Stop()
{
    if (!FRunning)
        return;
    FStop = true;
    FWait.Wake();
}

bool ProjectSummary::Generate(const std::string& Order, const std::string& Customer)
{
    if (FRunning)
        return false;
    // Who is there is read by the command itself: the list's reads may all have waited their turn
    // (behind a late server's answers, or for the command, which they give way to), and a device
    // never read is no absent one.
    ReadOnlineStates();
    const bool offline = std::any_of(FEntries.begin(), FEntries.end(), [](const TDeviceDesc& d) { return !d.Online; });
    // Without a server no device can be seen nor scanned: the server is named, not the devices.
    if (offline && FClient->TellServerFailure())
        return false;
    if (offline &&
        Ask().messageBox("Not all devices are available.\nDo you want to ignore devices that are not present?", "",
                         platform::Buttons::YesCancel, platform::Icon::Exclamation) != platform::Answer::Yes)
        return false;

    FRunning = true;
    FStop = false;
    TWaitCursor hourglass;
    ProgressMax = static_cast<int>(SummaryModulesMax * FEntries.size());
    SetProgress(0);
    const std::size_t count = FEntries.size();
    // A device whose turn a stop cut short, or never came, is named as not scanned.
    std::vector<bool> notScanned(count, true);
    for (std::size_t k = 0; k < count && k < FEntries.size() && !FStop; ++k) {
        SetProgressText("Device " + std::to_string(k + 1) + " of " + std::to_string(count) + ": " + FEntries[k].Name());
        // The entry may change meanwhile (the rows are refreshed while the scan waits): the scan
        // works on a copy and only its results go back.
        TDeviceDesc copy = FEntries[k];
        const bool read = ScanDevice(copy);
        if (FStop)
            break; // half a scan is not taken: the entry keeps what an earlier run found
        notScanned[k] = false;
        if (read && k < FEntries.size()) {
            FEntries[k].ModuleCount = copy.ModuleCount;
            FEntries[k].Modules = copy.Modules;
            FEntries[k].CardPages = copy.CardPages;
        }
        SetProgress(static_cast<int>(SummaryModulesMax * (k + 1)));
    }
    notScanned.resize(FEntries.size(), true);
    LastRun = SummaryText({FProjectText, Order, Customer}, FEntries, FStop ? notScanned : std::vector<bool>{});
    Output.insert(Output.end(), LastRun.begin(), LastRun.end());
    const bool stopped = FStop;
    FRunning = false;
    FStop = false;
    if (stopped) {
        SetProgressText("Stopped.");
        return true;
    }
    SetProgress(ProgressMax);
    SetProgressText({});
    Ask().messageBox("Done.", "", platform::Buttons::Ok, platform::Icon::Information);
    return true;
}

bool ProjectSummary::ScanDevice(TDeviceDesc& Entry)
{
    const int base = Progress;
    TDeviceAddr addr = Entry.Addr;
    FClient->OpenConnection(addr);
    Wait([this] { return FClient->GetStatus() == dcsConnected || FStop; }, ConnectWaitMs);
    if (FClient->GetStatus() != dcsConnected || FStop) {
        FClient->CloseConnection();
        return false; // the entry keeps what an earlier run found
    }
    Entry.ClearScan();

    KVRCANBlock scan;
    scan.ID = wire::ModuleListID;
    scan.Len = 0;
    FClient->SendBlock(scan);
    const std::uint64_t sent = S.Now();
    KVRCANBlock pattern = scan;
    client::TBlockRead read = FClient->ReadBlockFiltered(pattern, ScanMask, 0, 0, -1);
    for (; client::Answered(read); read = FClient->ReadBlockFiltered(pattern, ScanMask, 0, 0, -1)) {
        if (S.Now() - sent >= SummaryWaitMs)
            break; // too late: not kept
        if (Entry.ModuleCount < static_cast<std::int32_t>(SummaryModulesMax)) {
            TScannedModule& m = Entry.Modules[static_cast<std::size_t>(Entry.ModuleCount++)];
            m.Address = static_cast<std::int32_t>(pattern.ID & 0xFFFF);
            m.Position = pattern.Data[1];
            m.Version = {pattern.Data[4], pattern.Data[5], pattern.Data[6], pattern.Data[7]};
            m.Kind = pattern.Data[0];
        }
    }
    // The list ends where the device fell silent; a read not made heard nothing of the rest, and
    // a card read not made no empty slot: the scan is not taken (the entry keeps what an earlier
    // run found).
    bool whole = read.WasMade();
    SortModules(Entry);
    for (std::size_t i = 0; i < static_cast<std::size_t>(Entry.ModuleCount) && !FStop && whole; ++i) {
        whole = ReadCards(Entry, i);
        SetProgress(base + static_cast<int>(i));
    }
    FClient->CloseConnection();
    return whole;
}

bool ProjectSummary::ReadCards(TDeviceDesc& Entry, std::size_t Index)
{
    const TScannedModule& m = Entry.Modules[Index];
    if (m.Kind != 4 || m.Position < 0 || m.Position >= static_cast<std::int32_t>(SummaryCarriersMax))
        return true;
    auto& page = Entry.CardPages[static_cast<std::size_t>(m.Position)];
    for (std::size_t slot = 0; slot < SummarySlots; ++slot) {
        // A slot without a card costs the client's retries: the user may stop in between.
        if (S.ProcessMessages)
            S.ProcessMessages();
        if (FStop)
            return true;
        page[slot] = {};
        KVRCANBlock request =
            Kvrdata_ns::CardPageRequest(static_cast<std::uint16_t>(m.Address), static_cast<std::uint8_t>(slot), 0);
        KVRCANBlock answer;
        answer.ID = request.ID;
        const client::TBlockRead read = FClient->RequestBlockFiltered(request, answer, request.ID, 0, 0, -1);
        if (!read.WasMade())
            return false;
        if (!read.Value())
            continue; // no card there
        const TCardHeader card = DecodeCardHeader(answer.Data);
        TScannedCard& c = page[slot];
        c.CardType = card.TypeCode;
        c.Revision = card.Revision;
        c.FA = card.FA;
        if (card.TypeCode != 0xFF)
            c.SerialNumber = static_cast<std::int32_t>(card.Serial);
    }
    return true;
}

} // namespace kvr::service
