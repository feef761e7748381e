/*
 * Renumbers a device across the project. Every device holding oldId takes newId, each device's
 * records go through ChangeDeviceIDInRecords, and matching IDs in the project information block
 * are rewritten.
 */
#include "kvrdata/byteorder.h"
#include "model/project.h"
#include "model/projectinfo.h"

#include <vector>

namespace kvr::model {

void TProject::ChangeDeviceID(std::uint32_t oldId, std::uint32_t newId)
{
    for (const auto& device : FDevices)
        if (device->GetDeviceID() == oldId)
            device->WriteDeviceID(newId);
    ForEachDevice([&](TDevice& device) { ChangeDeviceIDInRecords(device, oldId, newId); });

    // The project information names devices in little-endian numbers.
    std::vector<std::uint8_t> info;
    if (!GetProjData(pstProjectInfo, info) || info.size() < 12)
        return;
    bool changed = false;
    if (readLE32(info, 0) == oldId) {
        writeLE32(info, 0, newId);
        changed = true;
    }
    // Byte 8 holds the entry count. Entries are 8 bytes each from offset 12 and start with a
    // device ID. The loop stops early if the block is shorter than the count claims; for example,
    // 3 entries need 36 bytes.
    const std::size_t entries = readLE32(info, 8);
    for (std::size_t k = 0; k < entries && 12 + 8 * k + 8 <= info.size(); ++k) {
        if (readLE32(info, 12 + 8 * k) == oldId) {
            writeLE32(info, 12 + 8 * k, newId);
            changed = true;
        }
    }
    // The block is written back only when some ID matched.
    if (changed)
        SetProjData(pstProjectInfo, info);
}

} // namespace kvr::model
