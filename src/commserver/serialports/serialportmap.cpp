/*
 * Builds the table that maps COM numbers to serial device paths. split breaks a device path into
 * its name prefix and trailing number. defaultSerialPortMap numbers the /dev/ttyS ports by that
 * number and places the USB adapters after them. serialPortMap lays the entries read from the
 * settings store over that default. StoredSerialPorts keeps the stored entries and reads them
 * again only when the settings file's stamp differs from the last one seen.
 */
#include "commserver/serialports/serialportmap.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <cctype>
#include <optional>

#include "commserver/serverregistration.h"
#include "diagnostics/platform.h"

namespace kvr::commserver {

namespace {

struct DeviceName {
    std::string prefix;
    int number = -1;
    std::string path;
};

// "/dev/ttyUSB10" -> {"/dev/ttyUSB", 10}; a name without a trailing number gets -1.
DeviceName split(const std::string& path)
{
    // Walks back over the trailing digits, so digits ends as the index of the first of them, or as
    // path.size() when there are none.
    std::size_t digits = path.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(path[digits - 1])))
        --digits;
    DeviceName d{path.substr(0, digits), -1, path};
    // Only one to five digits are converted, so stoi cannot overflow; "/dev/ttyUSB123456" keeps -1
    // as its number.
    if (digits < path.size() && path.size() - digits < 6)
        d.number = std::stoi(path.substr(digits));
    return d;
}

// A bare "/dev/ttyS" has number -1 and so is not a fixed port.
bool isFixedPort(const DeviceName& d) { return d.prefix == "/dev/ttyS" && d.number >= 0; }

bool isAdapter(const DeviceName& d)
{
    return d.prefix == "/dev/ttyUSB" || d.prefix == "/dev/ttyACM";
}

std::optional<int> portNumber(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Accepts "com" followed by one to three characters in any case. "COM7" gives 7, while
    // "COM256" passes the digit loop and then fails the range check.
    if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "com") != 0)
        return std::nullopt;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return std::nullopt;
        n = n * 10 + (name[i] - '0');
    }
    if (n < 1 || n > HighestCOMPort)
        return std::nullopt;
    return n;
}

} // namespace

std::map<int, std::string> defaultSerialPortMap(const std::vector<std::string>& devices)
{
    std::map<int, std::string> map;
    std::vector<DeviceName> adapters;
    int highest = 0;
    for (const std::string& path : devices) {
        const DeviceName d = split(path);
        // ttySk becomes COM k+1, so ttyS0 is COM1 and ttyS3 is COM4; ttyS255 and above would pass
        // HighestCOMPort and are dropped.
        if (isFixedPort(d) && d.number + 1 <= HighestCOMPort) {
            map[d.number + 1] = path;
            highest = std::max(highest, d.number + 1);
        } else if (isAdapter(d)) {
            adapters.push_back(d);
        }
    }
    // Descending prefix order puts "/dev/ttyUSB" before "/dev/ttyACM". Within a prefix the numbers
    // ascend, so ttyUSB2 comes before ttyUSB10, which a plain string sort would reverse; an
    // adapter with no number (-1) comes first.
    std::sort(adapters.begin(), adapters.end(), [](const DeviceName& a, const DeviceName& b) {
        return a.prefix != b.prefix ? a.prefix > b.prefix : a.number < b.number; // ttyUSB before ttyACM
    });
    // With ttyS0 and ttyS1 present, highest is 2 and the first adapter becomes COM3; with no ttyS
    // port, it becomes COM1.
    int next = highest + 1;
    for (const DeviceName& d : adapters) {
        if (next > HighestCOMPort)
            break;
        map[next++] = d.path;
    }
    return map;
}

std::vector<std::string> machineSerialDevices()
{
    std::vector<std::string> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices.push_back(info.systemLocation().toStdString());
    return devices;
}

std::map<int, std::string> storedSerialPortMap()
{
    std::map<int, std::string> map;
    for (const auto& [name, path] : readStoredValues(SerialPortsKey)) {
        if (const auto n = portNumber(name); n && !path.empty())
            map[*n] = path;
    }
    return map;
}

std::map<int, std::string> serialPortMap() { return serialPortMap(storedSerialPortMap()); }

std::map<int, std::string> serialPortMap(const std::map<int, std::string>& stored)
{
    std::map<int, std::string> map = defaultSerialPortMap(machineSerialDevices());
    // For the same number a stored entry replaces the default one; stored numbers that the default
    // lacks are added.
    for (const auto& [n, path] : stored)
        map[n] = path;
    return map;
}

const std::map<int, std::string>& StoredSerialPorts::current()
{
    // Looking at the file's entry costs no read, and never blocks, whatever the file is.
    const diag::FileStamp now = diag::StampOf(settingsFileName());
    // seen_ starts empty, so the first call always reads; after that map_ is reused for as long as
    // the stamp stays the same.
    if (seen_ == now)
        return map_;
    // The stamp is recorded before the usability check, so an unusable file is reported once and
    // not again until its stamp changes.
    seen_ = now;
    std::string problem;
    if (!settingsFileUsable(&problem)) {
        map_.clear();
        if (onNotice)
            onNotice(problem);
        return map_;
    }
    map_ = storedSerialPortMap();
    return map_;
}

bool serialDeviceExists(const std::string& path)
{
    return diag::CharacterDevice(path);
}

} // namespace kvr::commserver
