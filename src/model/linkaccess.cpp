/*
 * Adds, reads, rewrites, deletes and scores device links, stored as fixed-size records in the
 * project's pstDeviceLinks block and identified by byte 0. Writes clear the Opt byte before
 * encoding. The two calls that change the number of links also rewrite the count in project header
 * byte 79 through StoreLinks. Adds, gets and sets report their record through the trace callback
 * when one is set.
 */
#include "model/linkaccess.h"

#include "model/modelhost.h"
#include "model/project.h"
#include "model/recordhooks.h"
#include "model/recordlist.h"

namespace kvr::model {

namespace {

constexpr FixedList kAccessLinkList{0, kDeviceLinkSize};

void Trace(const std::string& line)
{
    if (TraceCallback)
        TraceCallback(line);
}

// Stores the links and their count (project header byte 79); the header write marks the
// project changed.
bool StoreLinks(TProject& project, const std::vector<std::uint8_t>& payload)
{
    if (!project.SetProjData(pstDeviceLinks, payload))
        return false;
    auto header = project.GetHeader();
    // The count is capped at 255 because the header keeps it in one byte.
    header[ph::LinkCount] = static_cast<std::uint8_t>(std::min<std::size_t>(kAccessLinkList.count(payload.size()), 255));
    project.SetHeader(header);
    return true;
}

} // namespace

int AddDeviceLink(TProject& project, const TDeviceLink& record)
{
    auto payload = project.GetProjData(pstDeviceLinks);
    // A negative ID means no free ID is left, and nothing is stored.
    const int id = FreeDeviceLinkID(payload);
    if (id < 0)
        return -1;
    // The ADD line is traced before the store, so a failing store still leaves it.
    Trace("ADD:" + DeviceLinkToText(record));
    TDeviceLink stored = record;
    stored.ID = static_cast<std::uint8_t>(id);
    stored.Opt = 0;
    payload.resize(kAccessLinkList.end(payload.size()));
    const auto bytes = EncodeDeviceLink(stored);
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    if (!StoreLinks(project, payload))
        return -1;
    return id;
}

int GetDeviceLink(TProject& project, int id, TDeviceLink& out)
{
    const auto found = FindStoredLink(project.GetProjData(pstDeviceLinks), id);
    if (!found)
        return 0;
    // The caller's Opt byte survives the read; the other fields come from the stored record.
    const std::uint8_t opt = out.Opt;
    out = *found;
    out.Opt = opt;
    Trace("GET:" + DeviceLinkToText(out));
    return 1;
}

void SetDeviceLink(TProject& project, int id, const TDeviceLink& record)
{
    Trace("SET:" + DeviceLinkToText(record));
    if ((record.Opt & kLinkNotWritten) != 0) {
        Trace("Link not written!");
        return;
    }
    auto payload = project.GetProjData(pstDeviceLinks);
    for (std::size_t i = 0; i < kAccessLinkList.count(payload.size()); ++i) {
        const std::size_t at = kAccessLinkList.offset(i);
        // Only the first link with this ID is overwritten. The count does not change, so the
        // header is left alone.
        if (payload[at] != id)
            continue;
        TDeviceLink stored = record;
        stored.Opt = 0;
        const auto bytes = EncodeDeviceLink(stored);
        std::copy(bytes.begin(), bytes.end(), payload.begin() + static_cast<std::ptrdiff_t>(at));
        if (project.SetProjData(pstDeviceLinks, payload))
            MarkProjectModified(project);
        return;
    }
}

void DeleteDeviceLink(TProject& project, int id)
{
    auto payload = project.GetProjData(pstDeviceLinks);
    std::optional<TDeviceLinkRecord> removed;
    for (std::size_t i = 0; i < kAccessLinkList.count(payload.size());) {
        const std::size_t at = kAccessLinkList.offset(i);
        // After an erase, i stays put, since the next record has moved into this place; every
        // record with the ID is removed.
        if (payload[at] != id) {
            ++i;
            continue;
        }
        removed.emplace();
        std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(at), kDeviceLinkSize, removed->begin());
        EraseBytes(payload, at, kDeviceLinkSize);
    }
    if (!removed)
        return;
    StoreLinks(project, payload);
    // Byte 5 of the last removed record selects the device whose pool lines for the link are
    // removed.
    if (TDevice* target = project.Device((*removed)[5]))
        RemovePoolLinesOfLink(*target, *removed);
}

int FindDeviceLink(TProject& project, int channel, int device, int* linkID, int side)
{
    return ScoreDeviceLinks(project.GetProjData(pstDeviceLinks), channel, device, side, linkID);
}

} // namespace kvr::model
