/*
 * Turns the status broadcasts the server collected into the rows of the connection dialog, holds
 * the user's choice (a selected row, a typed IP address or a COM port), and runs the dialog around
 * a client. The older generation's rows are read from raw broadcast images at fixed offsets, and
 * the newer generation's rows come from decoded device records. Both refresh paths rebuild every
 * row and then look for the previously selected serial again. SetAddress presets the choice from a
 * device address, and GetAddress and CanConnect read it back. ConnectionDialog fills COMPorts and
 * refreshes before presetting, because SetAddress searches both.
 */
#include "app/connectionlist.h"

#include <algorithm>
#include <cstdio>

#include "commserver/serialports/serialportmap.h"

#include "kvrdata/byteorder.h"
#include "kvrdata/kvrstruct.h"
#include "kvrdata/udpmsgv6.h"

namespace kvr::app {

namespace {

using Kvrdata_ns::TUDPMsg;

// Offsets in the image of an older status broadcast (address 0-3, payload from 8).
constexpr std::size_t OffSerial = 12;
constexpr std::size_t OffDeviceID = 16;
constexpr std::size_t OffProjectID = 20;
constexpr std::size_t OffName = 28;
constexpr std::size_t NameChars = 10;
constexpr std::size_t OffEntryCount = 38;
// A serial value up to this is the number of the COM port the device hangs on.
constexpr unsigned HighestCOMPort = 254;
constexpr unsigned SerialMask = 0xFFFFFF;

// Offset 0 stands for the sender address, which the message keeps outside its payload. Any other
// offset counts from the start of the broadcast image, so the payload offset is subtracted before
// a little-endian 32-bit read.
std::uint32_t Value32(const TUDPMsg& M, std::size_t Offset)
{
    if (Offset == 0)
        return M.Address;
    return kvr::readLE32(M.Payload, Offset - Kvrdata_ns::UDPPayloadOffset);
}

// Zero-padded upper-case hex of exactly Digits digits, for example Hex(0x1A2B, 6) gives "001A2B".
// snprintf cuts off anything beyond the 15 characters the buffer holds.
std::string Hex(unsigned Value, int Digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", Digits, Value);
    return text;
}

std::string DottedIP(unsigned IP)
{
    std::string text;
    Kvrdata_ns::IPToStr(IP, text);
    return text;
}

// Takes at most NameChars bytes and stops at the first zero byte. A name that fills all ten bytes
// has no terminator and is taken whole.
std::string OlderName(const TUDPMsg& M)
{
    std::string name;
    for (std::size_t i = 0; i < NameChars; ++i) {
        const std::uint8_t c = M.Payload[OffName - Kvrdata_ns::UDPPayloadOffset + i];
        if (c == 0)
            break;
        name.push_back(static_cast<char>(c));
    }
    return name;
}

// The serial decides the row's kind. A serial of 3 shows "COM3" with an empty serial column. A
// serial of 0x01ABCDEF is above HighestCOMPort, so the row shows the sender's dotted IP and
// "ABCDEF" (low 24 bits only). The key and MAC keep the full serial.
ConnectionRow OlderRow(const TUDPMsg& M)
{
    ConnectionRow row;
    const unsigned serial = Value32(M, OffSerial);
    const unsigned did = Value32(M, OffDeviceID);
    const unsigned pid = Value32(M, OffProjectID);
    const std::string name = OlderName(M);
    const bool network = serial > HighestCOMPort;
    row.Texts = {Kvrdata_ns::PIDToStr(pid), Hex(did, 8), name,
                 network ? DottedIP(Value32(M, 0)) : "COM" + std::to_string(serial),
                 network ? Hex(serial & SerialMask, 6) : std::string()};
    row.Key = serial;
    row.Addr.CK = Kvrdata_ns::dckBroadcast;
    row.Addr.PID = pid;
    row.Addr.DID = did;
    row.Addr.IP = Value32(M, 0);
    row.Addr.MAC = serial;
    row.Addr.Name = name;
    return row;
}

} // namespace

// The newer generation adds a "Hardware Name" column and a separate IP column. The title counts (6
// and 5) must match the Texts each Refresh overload builds.
std::vector<std::string> ConnectionList::ColumnTitles() const
{
    if (Newer())
        return {"Project ID", "Device ID", "Hardware Name", "Device Name", "IP Addr", "Serial No"};
    return {"Project ID", "Device ID", "Device Name", "IP Addr/COM Port", "Serial No"};
}

// Widths pair with ColumnTitles by index, so both lists must keep the same length for each
// generation.
std::vector<int> ConnectionList::ColumnWidths() const
{
    if (Newer())
        return {60, 60, 90, 90, 90, 60};
    return {70, 70, 85, 110, 80};
}

// Without an earlier selection the loop does not run, so a key of 0 never selects a row. A device
// that disappeared leaves nothing selected unless ChooseDefaultRow then picks row 0.
void ConnectionList::KeepSelection(unsigned Key, bool HadSelection)
{
    FSelected = -1;
    // Every row with the key is selected in turn; the last one stays.
    for (std::size_t i = 0; HadSelection && i < FRows.size(); ++i)
        if (FRows[i].Key == Key)
            FSelected = static_cast<int>(i);
    ChooseDefaultRow();
}

void ConnectionList::ChooseFirstRowByDefault()
{
    FFirstRowByDefault = true;
    ChooseDefaultRow();
}

// Picks row 0 only when ChooseFirstRowByDefault was called, "Select:" is the choice, nothing is
// selected and there is at least one row.
void ConnectionList::ChooseDefaultRow()
{
    if (FFirstRowByDefault && Choice == ConnectionChoice::Selection && FSelected < 0 && !FRows.empty())
        FSelected = 0;
}

void ConnectionList::Refresh(const Kvrdata_ns::TUDPMsgVector& Msgs)
{
    const bool had = FSelected >= 0;
    // The key is read before the rows are cleared. After the clear, FSelected would index a row
    // that no longer exists.
    const unsigned key = had ? FRows[static_cast<std::size_t>(FSelected)].Key : 0;
    FRows.clear();
    for (const TUDPMsg& M : Msgs)
        if (kvr::readLE16(M.Payload, OffEntryCount - Kvrdata_ns::UDPPayloadOffset) != 0)
            FRows.push_back(OlderRow(M));
    KeepSelection(key, had);
}

void ConnectionList::Refresh(Kvrdata_ns::TUDPMsgsV6& Msgs)
{
    const bool had = FSelected >= 0;
    const unsigned key = had ? FRows[static_cast<std::size_t>(FSelected)].Key : 0;
    FRows.clear();
    for (int i = 0; i < Msgs.Size(); ++i) {
        Kvrdata_ns::TUDPMsgV6* M = Msgs.Element(i);
        const Kvrdata_ns::TBCDevice* D = M ? M->GetDevice() : nullptr;
        if (!D)
            continue; // routing records and undecodable datagrams are no devices
        ConnectionRow row;
        row.Texts = {D->GetPIDStr(), std::to_string(D->DID), D->HardwareName.c_str(), D->DeviceName.c_str(),
                     DottedIP(M->FromIP), Hex(D->MAC & SerialMask, 6)};
        // Only the low 24 bits of the MAC form the key, which is why SetAddress masks both sides
        // before comparing.
        row.Key = D->MAC & SerialMask;
        row.Addr = TDeviceAddr(*M, "");
        FRows.push_back(std::move(row));
    }
    KeepSelection(key, had);
}

void ConnectionList::RefreshFrom(TKVRCommunicationClient& Client)
{
    // A read that waits its turn behind a late server's answer leaves the rows and the choice;
    // one that failed (no server) lists no device.
    if (Newer()) {
        Kvrdata_ns::TUDPMsgsV6 msgs;
        if (Client.ReadStatusRecordsV6(msgs) != client::TReadTurn::Waited)
            Refresh(msgs);
    } else {
        Kvrdata_ns::TUDPMsgVector msgs;
        if (Client.ReadStatusRecords(msgs) != client::TReadTurn::Waited)
            Refresh(msgs);
    }
}

// Typing an address makes the fixed IP the choice and drops the row selection, so GetAddress uses
// the IP text.
void ConnectionList::IPEditChange(const std::string& Text)
{
    IPText = Text;
    Choice = ConnectionChoice::FixedIP;
    FSelected = -1;
}

// The newer generation offers no COM-port choice, so a click there only drops the row selection.
void ConnectionList::COMPortComboClick(int Index)
{
    if (!Newer()) {
        Choice = ConnectionChoice::COMPort;
        COMPortIndex = Index;
    }
    FSelected = -1;
}

void ConnectionList::FormShow()
{
    if (Choice != ConnectionChoice::Selection)
        FSelected = -1;
    ChooseDefaultRow();
}

// For a broadcast address the first row with the same PID and DID is selected. A MAC of 0 matches
// any serial; otherwise the low 24 bits must match the row's key. With no match the choice is
// still "Select:" but no row is selected, and the result is false. A COM port that is not in
// COMPorts gives index -1 but still returns true.
bool ConnectionList::SetAddress(const TDeviceAddr& Addr)
{
    switch (Addr.CK) {
    case Kvrdata_ns::dckBroadcast:
        Choice = ConnectionChoice::Selection;
        for (std::size_t i = 0; i < FRows.size(); ++i) {
            const TDeviceAddr& R = FRows[i].Addr;
            if (R.PID == Addr.PID && R.DID == Addr.DID &&
                (Addr.MAC == 0 || (Addr.MAC & SerialMask) == (FRows[i].Key & SerialMask))) {
                FSelected = static_cast<int>(i);
                return true;
            }
        }
        FSelected = -1;
        return false;
    case Kvrdata_ns::dckFixedIP:
        Choice = ConnectionChoice::FixedIP;
        IPText = DottedIP(Addr.IP);
        return true;
    case Kvrdata_ns::dckCOMPort: {
        if (Newer())
            return false;
        Choice = ConnectionChoice::COMPort;
        const auto port = std::find(COMPorts.begin(), COMPorts.end(), Addr.GetCOMPort());
        COMPortIndex = port == COMPorts.end() ? -1 : static_cast<int>(port - COMPorts.begin());
        return true;
    }
    default:
        return false;
    }
}

// The newer generation copies the whole row address. The older one sets only the six fields below,
// so the rest of the caller's Addr keeps its value. The result of StrToIP is not checked here;
// CanConnect checks the IP text.
bool ConnectionList::GetAddress(TDeviceAddr& Addr) const
{
    switch (Choice) {
    case ConnectionChoice::Selection: {
        if (FSelected < 0 || FSelected >= static_cast<int>(FRows.size()))
            return false;
        const TDeviceAddr& R = FRows[static_cast<std::size_t>(FSelected)].Addr;
        if (Newer()) {
            Addr = R;
            return true;
        }
        Addr.CK = R.CK;
        Addr.PID = R.PID;
        Addr.DID = R.DID;
        Addr.IP = R.IP;
        Addr.MAC = R.MAC;
        Addr.Name = R.Name;
        return true;
    }
    case ConnectionChoice::FixedIP:
        Addr.CK = Kvrdata_ns::dckFixedIP;
        Kvrdata_ns::StrToIP(Addr.IP, IPText);
        return true;
    case ConnectionChoice::COMPort:
        // The index is checked against COMPorts because SetAddress may have left it at -1.
        if (Newer() || COMPortIndex < 0 || COMPortIndex >= static_cast<int>(COMPorts.size()))
            return false;
        Addr.CK = Kvrdata_ns::dckCOMPort;
        Addr.SetCOMPort(static_cast<std::uint8_t>(COMPorts[static_cast<std::size_t>(COMPortIndex)]));
        return true;
    default:
        return false;
    }
}

// A fixed IP counts only when it parses and is non-zero. For the other choices GetAddress is tried
// on a scratch address, so nothing of the caller's changes.
bool ConnectionList::CanConnect() const
{
    if (Choice == ConnectionChoice::FixedIP) {
        unsigned ip = 0;
        return Kvrdata_ns::StrToIP(ip, IPText) && ip != 0;
    }
    TDeviceAddr probe;
    return GetAddress(probe);
}

// Lists the numbers in the map's own order, keeping only those whose device path exists.
std::vector<int> ExistingCOMPorts()
{
    std::vector<int> ports;
    for (const auto& [number, path] : kvr::commserver::serialPortMap())
        if (kvr::commserver::serialDeviceExists(path))
            ports.push_back(number);
    return ports;
}

// The order matters: the COM ports are filled and the rows refreshed before presetting, because
// SetAddress searches both. The passed Addr is tried first, and the client's last address is used
// only when Addr matches nothing and UseLast is set.
int ConnectionDialog(TKVRCommunicationClient& Client, TDeviceAddr& Addr, bool UseLast, const ShowConnectionDialogFn& Show)
{
    // Without a server the dialog could list nothing and open nothing: the command says why
    // instead (a server that went, or could not be had at the start, is tried again first).
    if (!Client.ReachServer()) {
        Client.TellServerFailure();
        return ConnectResultFailed;
    }
    ConnectionList list(Client.DeviceGeneration);
    list.COMPorts = ExistingCOMPorts();
    list.RefreshFrom(Client);
    if (!list.SetAddress(Addr) && UseLast)
        list.SetAddress(Client.LastDeviceAddr);
    int result = Show(list);
    if (result == ConnectResultOK) {
        // OK without a complete choice becomes Cancel, and neither Addr nor the last address
        // changes.
        if (!list.GetAddress(Addr))
            return ConnectResultCancel;
        Client.LastDeviceAddr = Addr;
    }
    return result;
}

// Any open connection is closed before the chosen one is opened. When the open fails the result
// becomes ConnectResultFailed, even though the dialog itself ended with OK.
int ConnectionDialog(TKVRCommunicationClient& Client, bool UseLast, const ShowConnectionDialogFn& Show)
{
    TDeviceAddr addr;
    int result = ConnectionDialog(Client, addr, UseLast, Show);
    if (result == ConnectResultOK) {
        Client.CloseConnection();
        Client.LastDeviceAddr = addr;
        if (!Client.OpenConnection(addr))
            result = ConnectResultFailed;
    }
    return result;
}

// The client may fall back to the local server, which leaves an empty machine name; that is
// reported as false.
bool ConnectRemoteServer(TKVRCommunicationClient& Client, const std::string& Machine)
{
    Client.SetServerMachine(Machine);
    return !Client.GetServerMachine().empty();
}

} // namespace kvr::app
