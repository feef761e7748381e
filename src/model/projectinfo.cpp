/*
 * Reads and writes the project information record and rewrites one device's references from an old
 * device ID to a new one. The information record is held to 172 bytes both ways: reading cuts a
 * longer stored record, and writing cuts the entry count to what the given bytes and the limit
 * allow. The ID change touches device-key records, the global resources and the global pool
 * header, and writes each structure back only when it changed.
 */
#include "model/projectinfo.h"

#include <algorithm>

#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/globalresources.h"
#include "model/keyrecords.h"
#include "model/project.h"
#include "model/recordhooks.h"

namespace kvr::model {

bool GetProjectInfo(const TProject& project, std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> info;
    if (!project.GetProjData(pstProjectInfo, info))
        return false;
    // A stored record longer than the limit is cut, not refused.
    info.resize(std::min(info.size(), kProjectInfoMaxSize));
    out = std::move(info);
    return true;
}

void SetProjectInfo(TProject& project, std::span<const std::uint8_t> record)
{
    if (record.size() < 12)
        return;
    const std::size_t available = std::min(record.size(), kProjectInfoMaxSize);
    // For example, 60 bytes that claim 20 entries give min(20, (60 - 12) / 8) = 6 entries; 300
    // bytes that claim 30 are first held to 172, which gives 20.
    const std::size_t entries = std::min<std::size_t>(readLE32(record, 8), (available - 12) / 8);
    std::vector<std::uint8_t> info(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(12 + 8 * entries));
    // The stored count is rewritten so that it always matches the bytes that were kept.
    writeLE32(info, 8, static_cast<std::uint32_t>(entries));
    project.SetProjData(pstProjectInfo, info);
    MarkProjectModified(project);
}

void ChangeDeviceIDInRecords(TDevice& dev, std::uint32_t oldId, std::uint32_t newId)
{
    EditKeyRecords(dev, KeyRecordsOf::OwnKeyTypes, [&](std::span<std::uint8_t> record) {
        if (record[kr::Kind] != kr::KindDeviceKey || readBE32(record, kr::DeviceID) != oldId)
            return false;
        writeBE32(record, kr::DeviceID, newId);
        return true;
    });
    if (dev.IsDummy())
        return;
    // Global resources, rewritten in their stored order and layout.
    std::vector<std::uint8_t> resources;
    if (dev.GetData(stGlobalRes, resources) && resources.size() >= 2) {
        bool changed = false;
        // Byte 0 is the header length of each resource record and byte 1 is the size of one
        // subscriber entry; a field is renamed only if the header or entry is long enough to hold
        // its 4 bytes.
        const std::size_t head = resources[0];
        const std::size_t entry = resources[1];
        const auto rename = [&](std::size_t at) {
            // The bounds check means a field reaching past the end of the data is left as it is.
            if (at + 4 <= resources.size() && readBE32(resources, at) == oldId) {
                writeBE32(resources, at, newId);
                changed = true;
            }
        };
        for (const RecordSpan& r : WalkGlobalResources(resources)) {
            if (head >= 10)
                rename(r.offset + 6); // master
            if (head >= 14)
                rename(r.offset + 10); // default owner
            if (entry >= 4)
                for (std::size_t k = 0; k < resources[r.offset + 2]; ++k)
                    rename(r.offset + head + k * entry);
        }
        if (changed) {
            dev.SetData(stGlobalRes, resources);
            dev.FLogicSourcesChanged = true;
        }
    }
    // The pool still comes from the same device: no pool references are cleared.
    std::vector<std::uint8_t> pool;
    // Bytes 4-7 of the pool hold the source device ID; a pool shorter than 8 bytes is not touched.
    if (dev.GetData(stGlobalPool, pool) && pool.size() >= 8 && readBE32(pool, 4) == oldId) {
        writeBE32(pool, 4, newId);
        dev.SetData(stGlobalPool, pool);
    }
}

} // namespace kvr::model
