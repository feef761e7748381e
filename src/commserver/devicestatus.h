#pragma once
// The status record a device broadcasts (type 0x06061999), as it stands on the wire: big-endian
// words, then the name in 10 bytes and the module list. The server lists devices it reaches by
// address with the same record, and the emulator broadcasts it; both write it here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commserver/icommserver.h"

namespace kvr::commserver {

struct DeviceStatusModule {
    std::uint16_t number = 0; // addresses the module in block IDs; its serial number too
    std::uint8_t type = 0;
    std::uint8_t index = 0;
    bool operator==(const DeviceStatusModule&) const = default;
};

// A record lists at most this many modules; more are left out.
inline constexpr std::size_t DeviceStatusModulesMax = 32;

struct DeviceStatusRecord {
    std::uint32_t serial = 0; // low 24 bits; 1-254 is a COM port
    std::uint32_t deviceId = 0;
    std::uint32_t projectId = 0;
    std::uint32_t configStamp = 0;
    std::string name; // up to 10 bytes, the rest zero
    std::vector<DeviceStatusModule> modules;
};

Bytes deviceStatusDatagram(const DeviceStatusRecord& record);

} // namespace kvr::commserver
