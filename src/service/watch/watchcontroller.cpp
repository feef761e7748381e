/*
 * Keeps the logic sources watched on one device, the states it reports for them, the graph's
 * samples and the device's watch-list file. Open opens the link, asks who the device is and,
 * through SetDevice and RefreshWatchList, loads the file, rebuilds the rows and asks for every
 * state. Blocks, and the UDP messages DrainUDP reads, pass through BlockReceived and UpdateStates
 * to TakeState, which sets watch states and row texts and reports changes to OnLogLine. A link
 * that goes marks the states stale, and Relink asks again once it is back. Changes are written by
 * SaveChange, and FUnreadable and FUnsaved keep a file from being overwritten or reloaded.
 */
#include "service/watch/watchcontroller.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "client/kvrcommunicationclient.h"
#include "diagnostics/codepage.h"
#include "diagnostics/fileaccess.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/wireids.h"
#include "model/atomicfile.h"
#include "model/fileio.h"
#include "model/globalresources.h"
#include "model/project.h"
#include "model/sourceids.h"
#include "model/sourcenames.h"
#include "service/watch/watchlistfile.h"

namespace kvr::service {

using Kvrdata_ns::KVRCANBlock;

void TWatch::AppendHistory(bool Bit, unsigned Limit)
{
    // Without the clamp, a Limit of 0 would make the erase below take History.size() + 1 elements,
    // past the end. With the clamp, a Limit of 1 erases the sample just appended and leaves
    // History empty.
    Limit = std::max(Limit, 1u);
    // Example with Limit 3: two samples plus this one make 3, so 3 - 3 + 1 = 1 sample, the oldest,
    // is dropped and 2 remain.
    History.push_back(Bit);
    // One erase instead of one per dropped sample.
    if (History.size() >= Limit)
        History.erase(History.begin(), History.begin() + static_cast<std::ptrdiff_t>(History.size() - Limit + 1));
    // HistoryLength mirrors the vector's size, and GetHistoryBit checks indices against it.
    HistoryLength = static_cast<int>(History.size());
}

void TWatch::ClearHistory()
{
    History.clear();
    HistoryLength = 0;
}

bool TWatch::GetHistoryBit(int Index) const
{
    // Any index outside 0 to HistoryLength - 1, negative ones included, reads as false instead of
    // reading past the vector.
    return Index >= 0 && Index < HistoryLength && History[static_cast<std::size_t>(Index)];
}

// Each listed category c is taken as the half-open range from LogicSourceRanges[c] up to
// LogicSourceRanges[c + 1]. The table must therefore hold the start of the following entry after
// each of these categories. IDs and bounds are compared as unsigned, so a negative LogicID counts
// as a large value.
bool IsMonitorableLogic(std::int32_t LogicID)
{
    using namespace model;
    static constexpr std::array<int, 17> Categories = {lsKey,
                                                       lsGPI,
                                                       lsFaderStartChannel,
                                                       lsFaderFunctionChannel,
                                                       lsLogicFunction,
                                                       lsGlobalLogic,
                                                       lsSystem,
                                                       lsCorrelationDetect,
                                                       lsLogicDelay,
                                                       lsLevelDetect,
                                                       lsRotarySelect,
                                                       lsFaderStartFader,
                                                       lsTalkbackTS,
                                                       lsTalkbackTD,
                                                       lsGlobalResource,
                                                       lsFaderFunction2Channel,
                                                       lsFaderFunctionFader};
    const auto id = static_cast<std::uint32_t>(LogicID);
    return std::any_of(Categories.begin(), Categories.end(), [id](int c) {
        return static_cast<std::uint32_t>(LogicSourceRanges[static_cast<std::size_t>(c)]) <= id &&
               id < static_cast<std::uint32_t>(LogicSourceRanges[static_cast<std::size_t>(c) + 1]);
    });
}

WatchController::WatchController(TKVRCommunicationClient& Client, TWatchServices Services)
    : FClient(Client), FServices(std::move(Services))
{
    // The window drains the UDP messages itself (DrainUDP); the client's own poll would take
    // them first and drop the global logic states.
    FClient.PeriodicReadBroadcasts = false;
}

// FAnswered is cleared before the link opens and is then set from GetDeviceInfos alone, which also
// fixes FIdentified for WatchedDeviceID. FStale is decided before RefreshWatchList, so new rows
// show an empty text rather than 0 when the link did not open.
void WatchController::Open(const Kvrdata_ns::TDeviceAddr& Addr)
{
    FAddress = Addr;
    FAnswered = false;
    OpenLink();
    // A link that did not open shows no states; they are asked for once it is connected.
    FStale = FClient.GetStatus() != dcsConnected;
    std::string pidText, name;
    unsigned pid = 0, did = 0;
    FAnswered = FIdentified = FClient.GetDeviceInfos(pidText, name, pid, did);
    SetDevice(pidText, name, did, pid);
    RefreshWatchList();
}

void WatchController::SetDevice(const std::string& ProjectIDText, const std::string& Name, unsigned DeviceID,
                                unsigned DeviceProjectID)
{
    // Strips spaces, tabs and line ends at both ends. An all-blank text has no last non-blank
    // character, so npos + 1 wraps to 0 and the whole text is erased.
    const auto trimmed = [](std::string s) {
        s.erase(s.find_last_not_of(" \t\r\n") + 1);
        s.erase(0, s.find_first_not_of(" \t\r\n"));
        return s;
    };
    const std::string pid = trimmed(ProjectIDText.substr(0, 4));
    // Example: ProjectIDText "12  ..." gives "12" from its first four characters, and with Name
    // "Desk" the device name is "12-Desk". Only when both are empty is it "default". The file
    // flags are reset because they belonged to the previous device's file.
    FDeviceName = pid.empty() && Name.empty() ? "default" : pid + "-" + Name;
    FUnsaved = false;
    FUnreadable = false;
    FDeviceID = DeviceID;
    FDeviceProjectID = DeviceProjectID;
}

void WatchController::Reconnect()
{
    // MarkStale comes before OpenLink, so a later status change to connected finds FStale set and
    // Relink asks the device again.
    FClient.CloseConnection();
    FAnswered = false;
    // The states of the old link are not the device's now; the new one asks for them.
    MarkStale();
    OpenLink();
}

void WatchController::StatusChanged()
{
    // When connected, Relink asks again only if the states went stale. Any other status clears the
    // states, and dcsNotConnected also closes the client's connection.
    if (FClient.GetStatus() == dcsConnected) {
        Relink();
        return;
    }
    MarkStale();
    if (FClient.GetStatus() == dcsNotConnected)
        FClient.CloseConnection();
}

void WatchController::MarkStale()
{
    FStale = true;
    for (TWatchRow& row : FRows)
        row.State.clear();
}

void WatchController::Relink()
{
    // There is nothing to ask when the states are current or no device was chosen. FRelinking
    // keeps a StatusChanged reached while GetDeviceInfos waits from starting a second loop inside
    // this one.
    if (!FStale || FRelinking || FDeviceName.empty())
        return;
    kvr::client::TFlagScope relinking(FRelinking, true);
    // A link that goes again while the device is asked is asked again once it is back.
    while (FStale && FClient.GetStatus() == dcsConnected) {
        // FStale is cleared before asking, so only a MarkStale during the request can set it again
        // and repeat the loop.
        FStale = false;
        FAnswered = false;
        std::string pidText, name;
        unsigned pid = 0, did = 0;
        // A block that came meanwhile counts as an answer too.
        const bool told = FClient.GetDeviceInfos(pidText, name, pid, did);
        FAnswered = told || FAnswered;
        RequestStates();
    }
}

void WatchController::OpenLink()
{
    // A device that does not answer leaves its states at 0; a server that is gone is named.
    if (!FClient.OpenConnection(FAddress))
        FClient.TellServerFailure();
}

void WatchController::CloseConnection() { FClient.CloseConnection(); }

std::string WatchController::LogFileName() const
{
    return "Watch-" + WatchListFile::SafeName(FDeviceName);
}

std::string WatchController::WatchListPath(bool Former) const
{
    const std::string name = Former ? WatchListFile::FormerFileName(FDeviceName) : WatchListFile::FileName(FDeviceName);
    // An empty Folder leaves the bare file name, relative to the current directory.
    return FServices.Folder.empty() ? name : FServices.Folder + "/" + name;
}

std::string WatchController::GetWatchName(std::int32_t LogicID, unsigned DeviceID) const
{
    const model::TProject* project = Project();
    if (project == nullptr)
        return "unknown";
    // FDeviceProjectID is whatever SetDevice last received, 0 when the device did not report. A
    // project whose ID differs from it marks every name.
    const std::string prefix =
        static_cast<std::uint32_t>(project->GetProjectID()) != FDeviceProjectID ? "(wrong project) " : "";
    // The device is looked up in the project by DeviceID; a device the project does not hold gives
    // "unknown" after the prefix.
    const int index = project->IndexOfDevice(DeviceID);
    if (index < 0)
        return prefix + "unknown";
    return prefix + model::GetLogicSourceName(*project, LogicID, index);
}

void WatchController::RefreshWatchList()
{
    // FSelected -1 starts from row 0, and the loop pulls the selection down to the last row. For
    // example, 5 with three rows gives 2, and anything with no rows gives -1.
    int selected = std::max(FSelected, 0);
    // A list the file could not take is not undone by the older file.
    if (!FUnsaved)
        LoadWatchList();
    FRows.clear();
    FRows.reserve(FWatches.size());
    // New watches show 0 until the device answers, but nothing while the link is gone.
    for (const TWatch& w : FWatches)
        FRows.push_back({GetWatchName(w.LogicID, FDeviceID), FStale ? "" : "0", w.LogicID});
    while (selected >= static_cast<int>(FRows.size()))
        --selected;
    FSelected = selected;
    RequestStates();
}

void WatchController::RequestStates()
{
    // Sends one two-byte request per watch: LogicID's high byte, then its low byte, so 0x0123 goes
    // as 0x01, 0x23. Bits above the low 16 are not sent.
    KVRCANBlock block;
    block.ID = wire::LogicStateID;
    block.Len = 2;
    for (const TWatch& w : FWatches) {
        block.Data[0] = static_cast<std::uint8_t>(w.LogicID >> 8);
        block.Data[1] = static_cast<std::uint8_t>(w.LogicID);
        FClient.SendBlock(block);
    }
}

bool WatchController::AddWatch(std::int32_t LogicID, std::int32_t SecondaryIndex)
{
    // show returns false, so a refusal both tells the person, when ShowMessage is set, and is the
    // method's answer.
    const auto show = [this](const char* text) {
        if (FServices.ShowMessage)
            FServices.ShowMessage(text);
        return false;
    };
    if (!IsMonitorableLogic(LogicID))
        return show("This logic can not be monitored");
    if (std::any_of(FWatches.begin(), FWatches.end(), [LogicID](const TWatch& w) { return w.LogicID == LogicID; }))
        return show("This logic is already monitored!");
    TWatch w;
    w.LogicID = LogicID;
    w.SecondaryIndex = SecondaryIndex;
    FWatches.push_back(std::move(w));
    // Saving comes before RefreshWatchList because the refresh reloads FWatches from the file
    // unless FUnsaved is set. A write that failed sets FUnsaved, so the reload does not undo the
    // addition. Histories are cleared so the graph starts again with the new list.
    SaveChange();
    RefreshWatchList();
    ClearHistories();
    return true;
}

bool WatchController::RemoveSelected()
{
    // FSelected indexes FWatches directly, because RefreshWatchList builds one row per watch in
    // the same order.
    if (FSelected < 0 || FSelected >= static_cast<int>(FWatches.size()))
        return false;
    FWatches.erase(FWatches.begin() + FSelected);
    SaveChange();
    RefreshWatchList();
    ClearHistories();
    return true;
}

bool WatchController::WritesWatchList() const
{
    // The ProjectFileName service may be empty; then, as with a project that has no file, nothing
    // is written.
    return !FDeviceName.empty() && FServices.ProjectFileName && !FServices.ProjectFileName().empty();
}

void WatchController::SaveChange()
{
    if (!WritesWatchList())
        return;
    // A file that was there but could not be read is not written over; the change only marks the
    // list unsaved.
    if (FUnreadable) {
        FUnsaved = true;
        return;
    }
    std::string cause;
    if (SaveWatchList(&cause)) {
        FUnsaved = false;
        return;
    }
    // Said once; the window keeps the list until a write succeeds again.
    if (!FUnsaved && FServices.ShowMessage)
        FServices.ShowMessage("Unable to write the watch list " + diag::PathText(WatchListPath()) + "! " + cause +
                              " The change is kept only while this window is open.");
    FUnsaved = true;
}

bool WatchController::SaveWatchList(std::string* Cause) const
{
    if (!WritesWatchList())
        return false;
    std::vector<WatchRecord> records;
    records.reserve(FWatches.size());
    for (const TWatch& w : FWatches)
        records.push_back({w.LogicID, w.State, w.SecondaryIndex});
    const std::vector<std::uint8_t> bytes = WatchListFile::Encode(records);
    // WriteWholeFile returns an empty text on success and the cause otherwise.
    const std::string cause = model::WriteWholeFile(WatchListPath(), bytes);
    if (Cause)
        *Cause = cause;
    return cause.empty();
}

bool WatchController::LoadWatchList()
{
    if (FDeviceName.empty())
        return false;
    // A watch-list file is a few hundred bytes; anything far larger is not one.
    // A list saved by an earlier version under the name in the device's code page is read as well.
    constexpr std::size_t MaxFileSize = 1 << 20;
    const auto there = [](const std::string& Path) {
        std::error_code none;
        return std::filesystem::symlink_status(Path, none).type() != std::filesystem::file_type::not_found;
    };
    // The current name is used when anything is there under it, including a dangling link, because
    // symlink_status does not follow links; otherwise the former name is used. The error_code form
    // keeps a missing file from throwing.
    const std::string path = there(WatchListPath()) ? WatchListPath() : WatchListPath(true);
    std::string problem;
    const auto data = diag::ReadWholeFile(path, MaxFileSize, &problem);
    // When neither file exists, nothing is said, FUnreadable ends false and FWatches keeps what it
    // held.
    if (!data) {
        // A list that is there but cannot be read is said once, with its cause, and not written over.
        if (there(path) && !FUnreadable && FServices.ShowMessage)
            FServices.ShowMessage("Unable to read the watch list " + diag::PathText(path) + "! " + diag::StoredTextOf(problem) +
                                  " Changes are kept only while this window is open.");
        FUnreadable = there(path);
        return false;
    }
    FUnreadable = false;
    const auto records = WatchListFile::Decode(*data);
    // Bytes that do not decode leave FWatches as it was, and because FUnreadable is false, a later
    // change writes over that file.
    if (!records)
        return false;
    // Loaded watches start with State 0 and no history; only their IDs come from the file.
    FWatches.clear();
    for (const WatchRecord& r : *records) {
        TWatch w;
        w.LogicID = r.LogicID;
        w.SecondaryIndex = r.SecondaryIndex;
        FWatches.push_back(std::move(w));
    }
    return true;
}

bool WatchController::BlockReceived(const KVRCANBlock& Block)
{
    // Only the class part of the ID picks the case, so a block of these classes from any module is
    // handled. The return is UpdateStates' shown flag, not whether a state changed.
    switch (Block.ID & wire::ClassMask) {
    case wire::LogicStateID:
    case Kvrdata_ns::GlobalLogicBlockID:
    case wire::GlobalLogicStateClass:
    case wire::ResourceOwnerClass: return UpdateStates(Block);
    default: return false;
    }
}

bool WatchController::TakeState(std::size_t Index, std::int32_t NewState, bool& Shown)
{
    // Index must lie within FWatches, and callers take it from FWatches itself. FRows can be
    // shorter, and then only the watch is updated.
    TWatch& w = FWatches[Index];
    const bool changed = w.State != NewState;
    w.State = NewState;
    if (Index >= FRows.size())
        return changed;
    // A row whose state was unknown shows it again, also when it is the one it had.
    const std::string text = NewState != 0 ? "1" : "0";
    // Example: after MarkStale, a row shows "". A 0 arriving for a watch whose State is already 0
    // changes nothing in the watch, so no log line is written, but the text becomes "0" and Shown
    // is set.
    Shown = Shown || FRows[Index].State != text;
    FRows[Index].State = text;
    if (changed && OnLogLine)
        OnLogLine(FRows[Index].Name + " -> " + text);
    return changed;
}

bool WatchController::UpdateStates(const KVRCANBlock& Block)
{
    bool changed = false;
    bool shown = false;
    if ((Block.ID & wire::ClassMask) == wire::ResourceOwnerClass) {
        // The owner of a global resource: every subscriber watch of it follows.
        const std::uint32_t owner = kvr::readBE32(Block.Data, 0);
        const int resource = Block.Data[4];
        model::TGlobalResource record;
        const model::TProject* project = Project();
        if (project == nullptr || model::GetGlobalResource(*project, resource, record) == 0)
            return false;
        std::int32_t subscriberLogic = 0;
        // Among the first Count subscribers, bounded by the array's size, the last one whose
        // device is the owner gives the logic that is now on.
        for (std::size_t i = 0; i < std::min<std::size_t>(record.Count, record.Subscribers.size()); ++i)
            if (record.Subscribers[i].DeviceID == owner)
                subscriberLogic = record.Subscribers[i].LogicID;
        // Example: owner 5 with subscribers (device 3, logic 100) and (device 5, logic 200). A
        // watch of this resource with logic 200 becomes 1, and one with logic 100 becomes 0. Owner
        // 0 sets every such watch to 0.
        for (std::size_t i = 0; i < FWatches.size(); ++i)
            if (FWatches[i].SecondaryIndex == resource)
                changed |= TakeState(i, FWatches[i].LogicID == subscriberLogic && owner != 0 ? 1 : 0, shown);
    } else {
        // Bytes 0 and 1 hold the logic number, high byte first, and byte 2 holds its state.
        std::int32_t id = Block.Data[0] * 256 + Block.Data[1];
        // The global logic blocks carry the global logic's number.
        if (Block.ID == Kvrdata_ns::GlobalLogicBlockID || Block.ID == (wire::GlobalLogicStateClass | wire::AllModules))
            id += model::LogicSourceRanges[model::lsGlobalLogic];
        const auto it =
            std::find_if(FWatches.begin(), FWatches.end(), [id](const TWatch& w) { return w.LogicID == id; });
        // Only the first watch with this ID takes the state.
        if (it != FWatches.end())
            changed = TakeState(static_cast<std::size_t>(it - FWatches.begin()), Block.Data[2], shown);
    }
    // Per-event scrolling samples every watch on each change; otherwise the timer samples. The
    // return is shown, so ShowStates runs only when a row's text changed.
    if (changed && ScrollPerEvent) {
        Sample();
        if (OnGraphChanged)
            OnGraphChanged();
    }
    return shown;
}

bool WatchController::DrainUDP()
{
    bool changed = false;
    Kvrdata_ns::TUDPMsg msg;
    while (FClient.ReadUDPBlock(msg)) {
        Kvrdata_ns::TUDPGlobalLogic logic;
        const model::TProject* project = Project();
        // Messages that do not decode as global logic, belong to another project or carry another
        // ID are skipped. With no project open, every message is dropped.
        if (project == nullptr || !Kvrdata_ns::DecodeGlobalLogic(msg, logic) ||
            logic.ProjectID != static_cast<std::uint32_t>(project->GetProjectID()) ||
            logic.ID != Kvrdata_ns::GlobalLogicBlockID)
            continue;
        // The embedded block gets GlobalLogicBlockID, so UpdateStates adds the global logic offset
        // to its number.
        KVRCANBlock block = Kvrdata_ns::GetEmbeddedCANBlock(msg);
        block.ID = Kvrdata_ns::GlobalLogicBlockID;
        changed |= BlockReceived(block);
    }
    return changed;
}

// Example: a graph 300 wide gives 100, so 99 samples stay per watch. A width of 0 gives 1, which
// keeps none.
unsigned WatchController::HistoryLimit() const { return static_cast<unsigned>(std::max(GraphWidth / 3, 1)); }

void WatchController::Sample()
{
    // No sample is taken while stale, so unknown states are not drawn as off.
    if (FStale)
        return;
    const unsigned limit = HistoryLimit();
    for (TWatch& w : FWatches)
        w.AppendHistory(w.State != 0, limit);
}

void WatchController::ClearHistories()
{
    for (TWatch& w : FWatches)
        w.ClearHistory();
}

} // namespace kvr::service
