#pragma once
// The logic watch without widgets: the watches of one running device, their states as the device
// reports them, the protocol lines of every change, the samples of the graph and the device's
// watch-list file.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kvrdata/deviceaddr.h"
#include "kvrdata/kvrstruct.h"

class TKVRCommunicationClient;

namespace kvr::model {
class TProject;
}

namespace kvr::service {

// One watched logic source.
class TWatch {
public:
    std::vector<bool> History; // samples of the graph, oldest first
    int HistoryLength = 0;
    std::int32_t LogicID = 0;
    std::int32_t State = 0;           // 0 off, anything else on
    std::int32_t SecondaryIndex = -1; // global resource of a subscriber ID, else -1

    // Appends a sample and drops the oldest while Limit or more remain (Limit below 1 counts as
    // 1, so the loop always ends): at most Limit - 1 samples stay.
    void AppendHistory(bool Bit, unsigned Limit);
    void ClearHistory();
    bool GetHistoryBit(int Index) const;
};

// Whether a logic source's state can be followed: the 17 categories a device reports.
bool IsMonitorableLogic(std::int32_t LogicID);


struct TWatchServices {
    std::function<model::TProject*()> Project;          // the open project, asked each time
    std::function<std::string()> ProjectFileName;       // "" while the project has no file
    std::function<void(const std::string& Text)> ShowMessage;
    std::string Folder;                                  // of the watch-list files; "" = current
};

struct TWatchRow {
    std::string Name;
    std::string State = "0";
    std::int32_t LogicID = 0;
};

class WatchController {
public:
    WatchController(TKVRCommunicationClient& Client, TWatchServices Services);

    // After the connection dialog's OK: opens the connection, asks the device who it is, and
    // builds the list from the device's file.
    void Open(const Kvrdata_ns::TDeviceAddr& Addr);
    // The device's identity texts and numbers as the device reported them.
    void SetDevice(const std::string& ProjectIDText, const std::string& Name, unsigned DeviceID,
                   unsigned DeviceProjectID);
    // Closes the connection and opens it again; the device is asked who it is and for every
    // state, as on a link that came back by itself.
    void Reconnect();
    void CloseConnection();
    // The client's status changed: the states are live only while it is connected. A link that
    // went (the device's, or the server's with it) leaves them unknown, and one that is connected
    // again asks for them anew; a link that is gone is closed.
    void StatusChanged();
    // The link is gone: the states shown before are not known to be the device's now, and their
    // texts are empty until a state comes again.
    bool Stale() const { return FStale; }
    // The device has answered on this connection: its identity, or any block since.
    bool Answered() const { return FAnswered; }
    void Heard() { FAnswered = true; }

    const std::string& DeviceName() const { return FDeviceName; }
    std::string Caption() const { return "Watching device " + FDeviceName; }
    // The log's file name; the device name is made safe for a file name first.
    std::string LogFileName() const;
    const Kvrdata_ns::TDeviceAddr& Address() const { return FAddress; }
    unsigned DeviceID() const { return FDeviceID; }
    // The ID of the watched device: the one it reported, else (it has not told) the address's,
    // which a device chosen by its IP address or port does not carry.
    unsigned WatchedDeviceID() const { return FIdentified ? FDeviceID : FAddress.DID; }

    const std::vector<TWatch>& Watches() const { return FWatches; }
    const std::vector<TWatchRow>& Rows() const { return FRows; }
    int Selected() const { return FSelected; }
    void Select(int Row) { FSelected = Row >= 0 && Row < static_cast<int>(FRows.size()) ? Row : -1; }

    void RefreshWatchList();
    void RequestStates();
    std::string GetWatchName(std::int32_t LogicID, unsigned DeviceID) const;
    // False with a message when the ID can't be watched or is watched already.
    bool AddWatch(std::int32_t LogicID, std::int32_t SecondaryIndex);
    // False when no row is selected.
    bool RemoveSelected();
    // False when the file could not be written; Cause then says why.
    bool SaveWatchList(std::string* Cause = nullptr) const;
    bool LoadWatchList();
    // The watch-list file's path; with Former, the name earlier versions gave it.
    std::string WatchListPath(bool Former = false) const;

    // A received control block; true when a row's state text changed.
    bool BlockReceived(const Kvrdata_ns::KVRCANBlock& Block);
    bool UpdateStates(const Kvrdata_ns::KVRCANBlock& Block);
    // Reads every UDP message the client holds; the project's global logic states go through
    // BlockReceived. True when a row's state text changed.
    bool DrainUDP();

    // Graph sampling: the limit is the graph's width divided by 3, at least 1. No sample is
    // taken while the states are unknown.
    bool ScrollPerEvent = true;
    int GraphWidth = 0;
    unsigned HistoryLimit() const;
    void Sample();
    void ClearHistories();

    std::function<void(const std::string& Line)> OnLogLine; // a change of state
    std::function<void()> OnGraphChanged;                   // samples were taken by an event

private:
    model::TProject* Project() const { return FServices.Project ? FServices.Project() : nullptr; }
    // A state the device reported; true when the watch's state changed. Shown tells whether its
    // row's text changed (also a state that was unknown and is the same again).
    bool TakeState(std::size_t Index, std::int32_t NewState, bool& Shown);
    void MarkStale();
    // On a link that is connected again: who the device is, and every state.
    void Relink();
    // Opens the connection to the kept address; only a failure of the server is told.
    void OpenLink();
    // Whether the list is kept in a file at all (a device, and a project that has a file).
    bool WritesWatchList() const;
    // Writes the list after an addition or removal; a write that fails is said.
    void SaveChange();

    TKVRCommunicationClient& FClient;
    TWatchServices FServices;
    std::vector<TWatch> FWatches;
    std::vector<TWatchRow> FRows;
    int FSelected = -1;
    std::string FDeviceName; // empty until a device was chosen
    bool FUnsaved = false;   // the list holds a change its file could not take
    bool FUnreadable = false; // the device's file is there but could not be read: it is not written over
    unsigned FDeviceID = 0;
    unsigned FDeviceProjectID = 0;
    bool FAnswered = false;
    bool FIdentified = false; // the device reported its identity when the window opened
    bool FStale = false;
    bool FRelinking = false;
    Kvrdata_ns::TDeviceAddr FAddress;
};

} // namespace kvr::service
