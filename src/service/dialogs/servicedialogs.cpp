/*
 * Implements the service dialogs' rules without widgets: text parsing for control blocks, IP
 * messages and filter values, the contrast block, log-file naming, and the InternalCANMonitor. The
 * monitor owns its client, sets it to the local host with fixed ports, and opens a connection for
 * its copy of the device address. From then on, each received block goes into Lines, an optional
 * log file and the Changed callback. Status changes reach ConnectionChanged only when the
 * connected state actually flips. The destructor clears both client callbacks before closing, so
 * the close cannot call back into the monitor.
 */
#include "service/dialogs/servicedialogs.h"

#include <cstdio>

#include "diagnostics/codepage.h"
#include "kvrdata/wireids.h"
#include "service/maintenance/messagelog.h"

namespace kvr::service {

namespace {
// Fields that do not parse stay 0.
void ParseFields(const std::string& Text, const char* Format, unsigned (&Out)[4])
{
    // sscanf stops at the first field that does not match and leaves the rest untouched, so the
    // caller's zeroed array supplies 0; for example, "AB-CD" gives {0xAB, 0xCD, 0, 0}.
    std::sscanf(Text.c_str(), Format, &Out[0], &Out[1], &Out[2], &Out[3]);
}
} // namespace

KVRCANBlock ParseControlBlockText(const std::string& Text)
{
    unsigned f[10] = {};
    // Example: "123 , 2, 1, FF" gives ID 0x123, Len 2 and Data {0x01, 0xFF, 0, 0, 0, 0, 0, 0}.
    std::sscanf(Text.c_str(), "%x , %u, %x, %x, %x, %x, %x, %x, %x, %x", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7],
                &f[8], &f[9]);
    KVRCANBlock cb;
    cb.ID = f[0];
    // Len keeps only its low 8 bits and is not compared with the eight data bytes.
    cb.Len = static_cast<std::uint8_t>(f[1]);
    for (int i = 0; i < 8; ++i)
        cb.Data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(f[2 + i]);
    return cb;
}

TUDPMsg SetDeviceIPMessage(const std::string& MAC, const std::string& IP, const std::string& Mask, bool DHCP)
{
    unsigned mac[4] = {}, ip[4] = {}, mask[4] = {};
    ParseFields(MAC, "%x-%x-%x", mac);
    ParseFields(IP, "%u.%u.%u.%u", ip);
    ParseFields(Mask, "%u.%u.%u.%u", mask);
    auto word = [](const unsigned (&f)[4]) {
        return (f[0] & 0xFF) << 24 | (f[1] & 0xFF) << 16 | (f[2] & 0xFF) << 8 | (f[3] & 0xFF);
    };
    const std::array<std::uint8_t, 3> m{static_cast<std::uint8_t>(mac[0]), static_cast<std::uint8_t>(mac[1]),
                                        static_cast<std::uint8_t>(mac[2])};
    return Kvrdata_ns::MakeSetDeviceIPMsg(DHCP, m, word(ip), word(mask));
}

KVRCANBlock ContrastBlock(bool Increase)
{
    KVRCANBlock cb;
    cb.ID = wire::ContrastID;
    cb.Len = 2;
    cb.Data[0] = 1;
    cb.Data[1] = Increase ? 1 : 0;
    return cb;
}

bool MonitorRefused(const TDeviceAddr& Device)
{
    // Only a serial connection type is refused; every other type is monitored.
    return Device.GetConnectionType() == Kvrdata_ns::dctCOM;
}

std::string MonitorLogFileName(const std::string& Description)
{
    std::string name = Description;
    for (char& c : name)
        if (c == ':' || c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    // A name of dots alone would point at a folder.
    if (name.find_first_not_of(". ") == std::string::npos)
        name = "monitor";
    return diag::FileNamePart(name) + ".log";
}

std::int64_t TextToIntDef0(const std::string& Text)
{
    std::string t = Text;
    while (!t.empty() && t.front() == ' ')
        t.erase(t.begin());
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    int base = 10;
    std::size_t at = 0;
    bool negative = false;
    if (at < t.size() && (t[at] == '-' || t[at] == '+'))
        negative = t[at++] == '-';
    if (at < t.size() && t[at] == '$') {
        base = 16;
        ++at;
    } else if (at + 1 < t.size() && t[at] == '0' && (t[at + 1] == 'x' || t[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    // A sign or prefix with nothing after it ("-", "$", "0x") gives 0; "0" alone is read as
    // decimal, because "0x" needs a second character.
    if (at >= t.size())
        return 0;
    std::int64_t v = 0;
    for (; at < t.size(); ++at) {
        const char c = t[at];
        int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // Once the value so far exceeds 0xFFFFFFFF, any further digit returns 0, so the 64-bit
        // value cannot overflow.
        if (d < 0 || v > 0xFFFFFFFFll)
            return 0;
        v = v * base + d;
    }
    return negative ? -v : v;
}

InternalCANMonitor::InternalCANMonitor(std::unique_ptr<TKVRCommunicationClient> Client, const TDeviceAddr& Device, std::string Folder)
    : FClient(std::move(Client)), FAddr(Device)
{
    FClient->ShortClient = "ICP";
    FClient->COMPort = 1;
    FClient->UDPPort = 2009;
    FClient->TCPPort = 2008;
    FClient->SetHostname("127.0.0.1");
    // The description is read before the copy's COM port is changed, so the log file name and its
    // heading use the address exactly as passed in.
    const std::string description = FAddr.GetDescription();
    FAddr.SetCOMPort(255);
    FClient->OnCANBlockReceived = [this](TKVRCommunicationClient*, KVRCANBlock CB) { BlockReceived(CB); };
    FClient->OnStatusChanged = [this](QObject*) {
        const bool connected = FClient->GetStatus() == dcsConnected;
        // Repeated status reports with the same connected state are swallowed, so
        // ConnectionChanged fires only on a real change.
        if (connected == FConnected)
            return;
        FConnected = connected;
        if (ConnectionChanged)
            ConnectionChanged();
    };
    // When this fails, no log file is opened, so HasLog() is false and LogPath() stays empty.
    FConnected = FClient->OpenConnection(FAddr);
    if (!FConnected) {
        // A device that does not answer is told by the status panel; a server that is gone is named.
        FClient->TellServerFailure();
        return;
    }
    // An empty Folder means the current directory.
    FLogPath = (Folder.empty() ? std::string(".") : Folder) + "/" + MonitorLogFileName(description);
    try {
        FLog = std::make_unique<TKVRLogFileStream>(FLogPath, TKVRLogFileStream::fmCreate);
        FLog->WriteLine("Internal CAN Protocol: " + description);
    } catch (const std::exception&) {
        FLog.reset(); // no log file and no message
    }
}

InternalCANMonitor::~InternalCANMonitor()
{
    FClient->OnCANBlockReceived = nullptr;
    FClient->OnStatusChanged = nullptr;
    FClient->CloseConnection();
    FLog.reset();
}

void InternalCANMonitor::MaskChange(const std::string& Text)
{
    // Examples: "$7F0" sets 0x7F0, "-1" wraps to 0xFFFFFFFF, and text that does not parse sets 0.
    FClient->SetFilterMask(static_cast<unsigned>(TextToIntDef0(Text)));
}

void InternalCANMonitor::IDChange(const std::string& Text)
{
    FClient->SetFilter(static_cast<unsigned>(TextToIntDef0(Text)));
}

void InternalCANMonitor::BlockReceived(const KVRCANBlock& Block)
{
    // While Activate is off, blocks are dropped completely, not buffered.
    if (!Activate)
        return;
    const std::string line = HighResTimeStamp() + " " + std::to_string(Block.Reserved) + " : " + CANBlockToText(Block);
    Lines.push_back(line);
    if (FLog) {
        try {
            FLog->WriteLine(line);
        } catch (const std::exception&) {
            // A failed write drops the log for the rest of the monitor's life; lines still reach
            // Lines and Changed.
            FLog.reset();
        }
    }
    if (Changed)
        Changed();
}

} // namespace kvr::service
