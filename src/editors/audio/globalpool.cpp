// Global pool lines and their reservations.

#include "editors/audio/globalpool.h"

#include <algorithm>

#include "model/cardrecords.h"
#include "model/channelname.h"
#include "model/device.h"
#include "model/keyfunctions.h"
#include "model/keyrecords.h"
#include "model/keyrecordview.h"
#include "model/linkaccess.h"
#include "model/potaccess.h"
#include "model/project.h"
#include "model/smallrecordaccess.h"
#include "model/sourcenames.h"
#include "model/summingbuses.h"

namespace kvr::editors {

using namespace kvr::model;

namespace {
// Bits of a line's Flags byte. The reserve codes put Flags in their high byte, so 0x1xx means
// monitor, 0x2xx rotary selector and 0x3xx both, and SetReserve undoes each bit that is set on its
// own.
constexpr std::uint8_t kMonitorFlag = 0x01;
constexpr std::uint8_t kSelectorFlag = 0x02;
// Source words that have this bit set are counted as pool sources, and they are cleared when a
// reservation is dropped.
constexpr std::uint16_t kPoolMark = 0x8000;
constexpr std::uint16_t kStereoChannel = 0x2000;
// Bits of a channel ID that Inputs tests: the stereo bit, and the bit that marks the right half of
// a stereo pair.
constexpr std::uint16_t kRightHalf = 0x40;

// Flags goes in the high byte and Reserve in the low byte, the same layout as the ReserveOptions
// codes; e.g. Flags 0x03 with Reserve 0x22 gives 0x322, "Monitor 2 + Rotary Selector 2".
int LineCodeOf(const TGlobalPoolLine& line)
{
    return line.Flags << 8 | line.Reserve;
}

std::string ChannelText(const TDevice& dev, std::uint16_t channel)
{
    return GetChannelName(channel, GetCardTypeOfChannel(dev, channel), false);
}

// A line other than Line uses the local input or the remote output.
bool OtherLineUses(const TGlobalPoolRecord& pool, int Line, std::uint16_t local, std::uint16_t remote)
{
    // The stored count is limited to kMaxPoolLines so that indexing never runs past Lines.
    const int count = std::min<int>(pool.Count, kMaxPoolLines);
    for (int i = 0; i < count; ++i) {
        const TGlobalPoolLine& l = pool.Lines[static_cast<std::size_t>(i)];
        // Line itself is skipped, so the line being edited does not block its own ports.
        if (i != Line && (l.LocalInput == local || l.RemoteOutput == remote))
            return true;
    }
    return false;
}
} // namespace

GlobalPoolEditor::GlobalPoolEditor(TProject& Project, int Device)
    : FProject(Project), FDeviceIndex(Device), FDev(*Project.Device(Device))
{
}

// Each call reads the device into a freshly initialised record and caches nothing. Every editor
// method works on such a copy, and the changing ones write it back with SetGlobalPoolLines.
TGlobalPoolRecord GlobalPoolEditor::Pool() const
{
    TGlobalPoolRecord pool;
    InitGlobalPoolLine(pool);
    GetGlobalPoolLines(FDev, pool);
    return pool;
}

int GlobalPoolEditor::SourceDeviceIndex() const
{
    const TGlobalPoolRecord pool = Pool();
    // A SourceDevice of 0 means no source and maps to -1, which Lines, Inputs, SetInput and
    // SetReserve treat as having no source.
    return pool.SourceDevice == 0 ? -1 : FProject.IndexOfDevice(pool.SourceDevice);
}

std::vector<PoolDeviceItem> GlobalPoolEditor::SourceDevices(int& Selected) const
{
    const TGlobalPoolRecord pool = Pool();
    // Item 0 is "None" with ID 0. Selected stays 0 when no source is set or no listed device has
    // the stored ID. This device and dummy devices are left out.
    std::vector<PoolDeviceItem> items{{"None", 0}};
    Selected = 0;
    for (int i = 0; i < FProject.DeviceCount(); ++i) {
        const TDevice* dev = FProject.Device(i);
        if (i == FDeviceIndex || !dev || dev->IsDummy())
            continue;
        if (dev->GetDeviceID() == pool.SourceDevice && pool.SourceDevice != 0)
            Selected = static_cast<int>(items.size());
        items.push_back({dev->GetName(), dev->GetDeviceID()});
    }
    return items;
}

bool GlobalPoolEditor::MayChangeSourceDevice() const
{
    // Lines store remote outputs of the source device, so the source may change only while there
    // are no lines.
    return Pool().Count == 0;
}

bool GlobalPoolEditor::MayAddLine() const
{
    const TGlobalPoolRecord pool = Pool();
    return pool.SourceDevice != 0 && pool.Count < kMaxPoolLines;
}

const std::vector<ReserveOption>& GlobalPoolEditor::ReserveOptions()
{
    // Built once, on the first call: 28 entries. Monitor k is 0x100+k, with the monitor number in
    // Reserve's low nibble. Selector j is 0x200+16j, with j in the high nibble. Both k is
    // 0x300+17k, so both nibbles hold k; e.g. k=3 gives 0x333.
    static const std::vector<ReserveOption> options = [] {
        std::vector<ReserveOption> out{{"None", 0}};
        for (int k = 1; k <= 6; ++k)
            out.push_back({"Monitor " + std::to_string(k), 0x100 + k});
        for (int j = 1; j <= 15; ++j)
            out.push_back({"Rotary Selector " + std::to_string(j), 0x200 + 16 * j});
        for (int k = 1; k <= 6; ++k)
            out.push_back({"Monitor " + std::to_string(k) + " + Rotary Selector " + std::to_string(k), 0x300 + 17 * k});
        return out;
    }();
    return options;
}

// A code that is not in the list, such as 0x352 (monitor 2 with selector 5), falls back to index
// 0, "None".
int GlobalPoolEditor::ReserveItem(int Code)
{
    const auto& options = ReserveOptions();
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].Code == Code)
            return static_cast<int>(i);
    return 0;
}

std::vector<PoolLineRow> GlobalPoolEditor::Lines() const
{
    std::vector<PoolLineRow> rows;
    // With no source device no rows are returned, because remote outputs are named through the
    // source device.
    const int source = SourceDeviceIndex();
    if (source < 0)
        return rows;
    const TDevice& sourceDev = *FProject.Device(source);
    const TGlobalPoolRecord pool = Pool();
    for (int p = 0; p < std::min<int>(pool.Count, kMaxPoolLines); ++p) {
        const TGlobalPoolLine& line = pool.Lines[static_cast<std::size_t>(p)];
        PoolLineRow row;
        row.Number = std::to_string(p + 1);
        row.Line = GetPoolSourceName(FProject, line.LocalInput, FDeviceIndex);
        row.LocalInput = ChannelText(FDev, line.LocalInput);
        row.RemoteOutput = ChannelText(sourceDev, line.RemoteOutput);
        row.Code = LineCodeOf(line);
        // ReservedFor stays empty when Flags is 0 or when the code has no listed option.
        if (line.Flags != 0)
            for (const ReserveOption& option : ReserveOptions())
                if (option.Code == row.Code && option.Code != 0)
                    row.ReservedFor = option.Text;
        rows.push_back(row);
    }
    return rows;
}

// Lists the free links from the source device into this device as choices for one line. Each Value
// packs the local input in its high 16 bits and the remote output in its low 16 bits, which is the
// form SetInput unpacks.
std::vector<PoolInputItem> GlobalPoolEditor::Inputs(int Line, int& Selected) const
{
    Selected = 0;
    std::vector<PoolInputItem> items;
    const int source = SourceDeviceIndex();
    const TGlobalPoolRecord pool = Pool();
    // A bad line index gives an empty list, with Selected left at 0.
    if (source < 0 || Line < 0 || Line >= std::min<int>(pool.Count, kMaxPoolLines))
        return items;
    const TGlobalPoolLine& own = pool.Lines[static_cast<std::size_t>(Line)];
    items.push_back({"None", 0});
    for (int id = 0; id < kMaxDeviceLinks; ++id) {
        TDeviceLink link;
        // Only links for which GetDeviceLink returns 1, and which run from the source device to
        // this device, are used.
        if (GetDeviceLink(FProject, id, link) != 1 || link.SDev != source || link.TDev != FDeviceIndex)
            continue;
        if (link.Type == 1) {
            const std::uint16_t local = link.TPort;
            const std::uint16_t remote = link.SPort;
            // A pair is hidden if any line already uses either of its ports, unless its local
            // input is this line's own, so the current choice stays listed.
            if (local != own.LocalInput && (PoolUsesLocalInput(pool, local) || PoolUsesRemoteOutput(pool, remote)))
                continue;
            items.push_back({GetPoolSourceName(FProject, local, FDeviceIndex), std::uint32_t(local) << 16 | remote});
        } else if (link.Type == 2) {
            TCardRecord card;
            if (!GetCardRecord(FDev, link.TSlot, card))
                continue;
            for (const TChannelEntry& entry : card.Channels) {
                const std::uint16_t c = entry.ID;
                // Channels with bit 0x80 set and channels without the stereo bit are skipped.
                if ((c & 0x80) != 0 || (c & kStereoChannel) == 0)
                    continue;
                // TPort 1 keeps only right-half channels and TPort 0 only left-half ones; any
                // other TPort keeps both.
                if ((link.TPort == 1 && (c & kRightHalf) == 0) || (link.TPort == 0 && (c & kRightHalf) != 0))
                    continue;
                // The remote output is the channel's low 6 bits, plus SSlot+1 from bit 8 up, plus
                // 0x2080; e.g. c=0x2005 with SSlot 0 gives 0x2185, and SPort 1 then adds 0x40 to
                // give 0x21C5.
                std::uint16_t remote = static_cast<std::uint16_t>((c & 0x3F) | ((link.SSlot + 1) << 8) | 0x2080);
                if (link.SPort == 1)
                    remote = static_cast<std::uint16_t>(remote + kRightHalf);
                // The computed remote output is what another line may already take.
                if (OtherLineUses(pool, Line, c, remote))
                    continue;
                items.push_back({GetPoolSourceName(FProject, c, FDeviceIndex), std::uint32_t(c) << 16 | remote});
            }
        }
    }
    // The match uses only the remote output word, and when nothing matches Selected stays on
    // "None".
    for (std::size_t i = 0; i < items.size(); ++i)
        if ((items[i].Value & 0xFFFF) == own.RemoteOutput) {
            Selected = static_cast<int>(i);
            break;
        }
    return items;
}

bool GlobalPoolEditor::SetSourceDevice(std::uint32_t DeviceID)
{
    TGlobalPoolRecord pool = Pool();
    // Refused once any line exists, which agrees with MayChangeSourceDevice.
    if (pool.Count != 0)
        return false;
    pool.SourceDevice = DeviceID;
    SetGlobalPoolLines(FDev, pool);
    return true;
}

int GlobalPoolEditor::AddLine()
{
    TGlobalPoolRecord pool = Pool();
    if (pool.SourceDevice == 0 || pool.Count >= kMaxPoolLines)
        return -1;
    AddPoolLine(pool);
    SetGlobalPoolLines(FDev, pool);
    // The new line is the last one, so its index is the new Count minus 1.
    return pool.Count - 1;
}

bool GlobalPoolEditor::RemoveLine(int Line)
{
    TGlobalPoolRecord pool = Pool();
    if (Line < 0 || Line >= pool.Count)
        return false;
    DeletePoolLine(pool, Line);
    SetGlobalPoolLines(FDev, pool);
    return true;
}

bool GlobalPoolEditor::SetInput(int Line, std::uint32_t Value)
{
    TGlobalPoolRecord pool = Pool();
    if (SourceDeviceIndex() < 0 || Line < 0 || Line >= pool.Count)
        return false;
    TGlobalPoolLine& line = pool.Lines[static_cast<std::size_t>(Line)];
    // The "None" item, with value 0, clears both ports.
    line.LocalInput = static_cast<std::uint16_t>(Value >> 16);
    line.RemoteOutput = static_cast<std::uint16_t>(Value & 0xFFFF);
    SetGlobalPoolLines(FDev, pool);
    return true;
}

// Before the new code is stored, the monitor and selector set-ups of the old reservation are
// undone. Code's high byte then goes to Flags and its low byte to Reserve, so Code 0 releases the
// line.
bool GlobalPoolEditor::SetReserve(int Line, int Code)
{
    TGlobalPoolRecord pool = Pool();
    if (SourceDeviceIndex() < 0 || Line < 0 || Line >= pool.Count)
        return false;
    TGlobalPoolLine& line = pool.Lines[static_cast<std::size_t>(Line)];
    if ((line.Flags & kMonitorFlag) != 0) {
        // The monitor number is the low nibble of Reserve. For monitors 1 to 6 the pair of monitor
        // bus sources 2(k-1) and 2(k-1)+1 is cleared; e.g. monitor 3 clears buses 4 and 5.
        const int k = line.Reserve & 0x0F;
        if (k >= 1 && k <= 6) {
            SetMonitorBusSource(FDev, 2 * (k - 1), 0);
            SetMonitorBusSource(FDev, 2 * (k - 1) + 1, 0);
        }
        // In unshared key records, keys with function 1 and Param1 equal to k lose option bit 0,
        // and any pool-marked sources in Param2 or Param3 are zeroed. The lambda returns false for
        // the keys it leaves alone.
        EditKeyRecords(FDev, KeyRecordsOf::Unshared, [k](std::span<std::uint8_t> record) {
            KeyRecordView key(record.first<kKeyRecordSize>());
            if (KeyRecordHoldsNothing(record.first<kKeyRecordSize>()) || key.Function() != 1 ||
                key.Byte(kf::Param1) != k)
                return false;
            key.Options() &= 0xFE;
            for (const std::size_t at : {kf::Param2, kf::Param3})
                if ((key.Source(at) & kPoolMark) != 0)
                    key.SetSource(at, 0);
            return true;
        });
    }
    if ((line.Flags & kSelectorFlag) != 0) {
        // The selector's own source list loses its pool sources.
        const int selector = (line.Reserve >> 4) - 1;
        const int list = selector >= 0 ? GetRotSelSourceList(FDev, selector) : -1;
        TSourceList record;
        if (list >= 0 && GetSourceList(FDev, list, record) == 1) {
            bool changed = false;
            // The loop is bounded both by the record's Count and by the size of Entries.
            for (int e = 0; e < record.Count && e < static_cast<int>(record.Entries.size()); ++e)
                for (std::uint16_t* word : {&record.Entries[static_cast<std::size_t>(e)].Left,
                                            &record.Entries[static_cast<std::size_t>(e)].Right})
                    if ((*word & kPoolMark) != 0) {
                        *word = 0;
                        changed = true;
                    }
            // The list is written back only when at least one word was cleared.
            if (changed)
                SetSourceList(FDev, list, record);
        }
    }
    line.Flags = static_cast<std::uint8_t>(Code >> 8);
    line.Reserve = static_cast<std::uint8_t>(Code & 0xFF);
    SetGlobalPoolLines(FDev, pool);
    return true;
}

} // namespace kvr::editors
