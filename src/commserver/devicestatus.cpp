/*
 * Writes a device status record as its datagram: five big-endian words, a 10-byte name, a 16-bit
 * module count and four bytes per module.
 */
#include "commserver/devicestatus.h"

#include <algorithm>

#include "kvrdata/byteorder.h"
#include "kvrdata/kvrstruct.h"

namespace kvr::commserver {

Bytes deviceStatusDatagram(const DeviceStatusRecord& record)
{
    Bytes out;
    ByteWriter w(out);
    w.be32(Kvrdata_ns::UDPMagicDeviceStatus);
    w.be32(record.serial & 0xFFFFFF);
    w.be32(record.deviceId);
    w.be32(record.projectId);
    w.be32(record.configStamp);
    Bytes name(10, 0);
    // Names over 10 bytes are cut; shorter ones leave the rest zero.
    std::copy_n(record.name.begin(), std::min(record.name.size(), name.size()), name.begin());
    w.bytes(name);
    // Modules past the 32nd are dropped, so the count fits its field.
    const std::size_t count = std::min(record.modules.size(), DeviceStatusModulesMax);
    w.be16(static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        w.be16(record.modules[i].number);
        w.u8(record.modules[i].type);
        w.u8(record.modules[i].index);
    }
    return out;
}

} // namespace kvr::commserver
