/*
 * Walks the key records of every console module slot for the device-ID bookkeeping, filtered by
 * module type, and writes back only the entries a change callback altered.
 */
#include "model/keyrecords.h"

#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/keyfunctions.h"

#include <vector>

namespace kvr::model {

void ForEachModuleSlot(const std::function<void(std::uint8_t)>& visit)
{
    // Row 3, position 4 is setup ID 134; positions stop at 8, so IDs ending in 9 are never
    // visited.
    for (int row = 0; row < 12; ++row) {
        for (int position = 0; position < 9; ++position)
            visit(static_cast<std::uint8_t>(100 + 10 * row + position));
    }
}

bool HasOwnKeyRecords(int moduleType)
{
    switch (moduleType) {
    case 10: case 11: case 12: case 13: case 25: case 26:
        return true;
    default:
        return false;
    }
}

namespace {

void UpdateKeyRecords(TDevice& device, std::uint8_t slotId, bool (*takes)(int),
                      const KeyRecordChange& change)
{
    std::vector<std::uint8_t> entry;
    // Absent entries, and entries without a full 6-byte head, are skipped.
    if (!device.GetSetupData(slotId, entry) || entry.size() < kr::FirstRecord)
        return;
    if (!takes(readLE16(entry, kr::ModuleType)))
        return;
    bool changed = false;
    const std::size_t count = entry[kr::RecordCount];
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = kr::FirstRecord + k * kr::RecordSize;
        // A count byte larger than the entry's records stops the loop at the last whole record.
        if (at + kr::RecordSize > entry.size())
            break;
        // change is called first, so every record is handed over even after an earlier one
        // reported a change.
        changed = change(std::span<std::uint8_t>(entry.data() + at, kr::RecordSize)) || changed;
    }
    if (changed)
        device.SetSetupData(slotId, entry);
}

bool HasNoSharedTable(int moduleType) { return !SharedKeyTableOf(moduleType).has_value(); }

} // namespace

void EditKeyRecords(TDevice& device, KeyRecordsOf modules, const KeyRecordChange& change)
{
    const auto takes = modules == KeyRecordsOf::OwnKeyTypes ? HasOwnKeyRecords : HasNoSharedTable;
    device.RunReferencePass([&](TDevice& d) {
        ForEachModuleSlot([&](std::uint8_t slot) { UpdateKeyRecords(d, slot, takes, change); });
    });
}

} // namespace kvr::model
