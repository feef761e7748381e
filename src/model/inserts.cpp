/*
 * Reads, writes and repairs three stored structures of a device: fixed insert points per fader,
 * switchable insert points, and the global pool record. Both insert structures are blocks of a
 * head followed by fixed-size entries: EntryBlock yields a block whose head and entry sizes can be
 * relied on, the edits change entries in place or append them, and StoreEntryBlock writes the
 * result back or drops it when no entry is left. Pool records are unpacked by ReadPool and
 * repacked by PackPool, keeping a stored layout that is at least the current one. The remaining
 * functions clear references when a pool's source device changes, when a device link is deleted,
 * or when a slot's card goes.
 */
#include "model/inserts.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kvrdata/byteorder.h"
#include "model/adaptationhooks.h"
#include "model/device.h"
#include "model/dspfitdevice.h"
#include "model/faderaccess.h"
#include "model/faderchannels.h"
#include "model/heldmodule.h"
#include "model/keyfunctions.h"
#include "model/keyrecords.h"
#include "model/linkaccess.h"
#include "model/potaccess.h"
#include "model/project.h"
#include "model/recordhooks.h"
#include "model/recordsupport.h"
#include "model/smallrecordaccess.h"

namespace kvr::model {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Head and entry sizes of a fresh block in the current layout. A stored block with larger sizes
// keeps them, so entries are always stepped by payload[1] and never by these constants.
constexpr std::uint8_t kFixedHead = 2;
constexpr std::uint8_t kFixedEntry = 4;
constexpr std::uint8_t kSwitchHead = 2;
constexpr std::uint8_t kSwitchEntry = 22;
constexpr std::uint8_t kPoolHead = 8;
constexpr std::uint8_t kPoolLine = 6;
// Card type, read big-endian from bytes 0-1 of a slot's setup data, whose channel table
// SlotChannels reads in the DSP layout.
constexpr std::uint16_t kDSPCard = 848;

// A stored block of [head size][entry size] entries, or a fresh one when the stored sizes
// cannot hold an entry of the current layout.
Bytes EntryBlock(const TDevice& dev, std::uint8_t type, std::uint8_t head, std::uint8_t entry, bool& present)
{
    // Past the checks, payload[0] lies within the payload and payload[1] is at least the current
    // entry size, so no entry loop reads past the end and none steps by zero. present tells
    // whether the structure was stored at all, even when it was replaced here.
    Bytes payload;
    present = dev.GetData(type, payload);
    if (payload.size() < 2 || payload[0] < 2 || payload[0] > payload.size() || payload[1] < entry)
        payload = {head, entry};
    return payload;
}

void StoreEntryBlock(TDevice& dev, std::uint8_t type, const Bytes& payload, bool present)
{
    // Only a head and no entry: the structure is removed if it was stored, and nothing is written
    // if it never was.
    if (payload.size() > payload[0])
        dev.SetData(type, payload);
    else if (present)
        dev.SetData(type, {});
}

// Channel IDs of the card in a slot: I/O cards count in byte 2 with entries from byte 4, the DSP
// card a 9-bit little-endian count with entries from byte 8; entries of 24 bytes, ID at 16.
std::vector<std::uint16_t> SlotChannels(std::span<const std::uint8_t> card, bool dsp)
{
    std::vector<std::uint16_t> ids;
    if (card.size() < 4)
        return ids;
    // Example for the DSP card: bytes 2-3 of 0x05 0x02 read as 0x0205, masked to 0x005, so 5
    // entries at bytes 8, 32, 56, 80 and 104, with their IDs at 24, 48 and so on.
    const std::size_t count = dsp ? (readLE16(card, 2) & 0x1FF) : card[2];
    const std::size_t first = dsp ? 8 : 4;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = first + 24 * k;
        // A table shorter than its count yields only its whole entries.
        if (at + 24 > card.size())
            break;
        ids.push_back(readBE16(card, at + 16));
    }
    return ids;
}

// Fader channels (1-149) fed from the pool whose pool source matches get source and pool source 0.
void ReleasePoolFedChannels(TDevice& dev, const std::function<bool(std::uint16_t)>& matches)
{
    // Byte 20 of each entry is the channel's own number. A channel is pool-fed when its source at
    // byte 4 equals kPoolFedSource plus that number, and the pool source at byte 24 is what
    // matches is asked about.
    const Bytes channels = dev.GetData(stFCH);
    std::vector<int> numbers;
    for (std::size_t i = 0; i < kFaderChannelList.count(channels.size()); ++i) {
        const std::size_t at = kFaderChannelList.offset(i);
        const int number = channels[at + 20];
        if (readBE16(channels, at + 4) == kPoolFedSource + number && matches(readBE16(channels, at + 24)))
            numbers.push_back(number);
    }
    // Each number is collected from one read of the list first, then every channel is read and
    // rewritten on its own through Get/SetFaderChannel.
    for (const int number : numbers) {
        TFaderChannel channel;
        if (GetFaderChannel(dev, number, channel) != 0) {
            channel.Source = 0;
            channel.PoolSource = 0;
            SetFaderChannel(dev, number, channel);
        }
    }
}

Bytes PackPool(const TGlobalPoolRecord& pool, std::size_t head, std::size_t line)
{
    Bytes out;
    // Room for the whole record first: growing it field by field makes GCC warn of a read from
    // an empty buffer that never happens.
    out.reserve(head + pool.Count * line);
    // head must be at least kPoolHead and line at least kPoolLine, or the zero padding below would
    // underflow. SetGlobalPoolLines and FixGlobalPoolLines only pass such sizes.
    ByteWriter w(out);
    w.u8(static_cast<std::uint8_t>(head));
    w.u8(static_cast<std::uint8_t>(line));
    w.u8(pool.Count);
    w.u8(pool.Spare);
    w.be32(pool.SourceDevice);
    w.zeros(head - kPoolHead);
    // Only the first Count lines are written; lines beyond it are not stored.
    for (std::size_t i = 0; i < pool.Count; ++i) {
        const TGlobalPoolLine& l = pool.Lines[i];
        w.be16(l.LocalInput);
        w.be16(l.RemoteOutput);
        w.u8(l.Flags);
        w.u8(l.Reserve);
        w.zeros(line - kPoolLine);
    }
    return out;
}

TGlobalPoolRecord ReadPool(std::span<const std::uint8_t> payload)
{
    TGlobalPoolRecord pool;
    // A payload shorter than the head reads as zeros for the missing head bytes, so an empty
    // payload gives a pool with no lines.
    std::array<std::uint8_t, kPoolHead> head{};
    std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), kPoolHead), head.begin());
    pool.Spare = head[3];
    pool.SourceDevice = readBE32(head, 4);
    const std::size_t headSize = head[0];
    const std::size_t lineSize = head[1];
    // The stored count is cut to 10, then cut again at the first line the payload cannot hold
    // whole. Count reports the lines actually read.
    const std::size_t count = std::min<std::size_t>(head[2], kMaxPoolLines);
    std::size_t i = 0;
    for (; i < count; ++i) {
        const std::size_t at = headSize + lineSize * i;
        if (at + kPoolLine > payload.size())
            break;
        pool.Lines[i] = {readBE16(payload, at), readBE16(payload, at + 2), payload[at + 4], payload[at + 5]};
    }
    pool.Count = static_cast<std::uint8_t>(i);
    return pool;
}

// Runs while this file's statics are initialized and puts both functions into the shared hooks,
// through which other code reaches them.
const bool hooksInstalled = [] {
    Hooks().TrimFixedInserts = TrimFixedInsertPoints;
    Hooks().RemovePoolLinesOfLink = RemovePoolLinesOfDeviceLink;
    return true;
}();

} // namespace

// Fixed insert points.

void SetFixedInsert(TDevice& dev, int fader, TFixedInsert& record)
{
    if (dev.IsDummy() || fader < 0)
        return;
    // The fader's own pre-fader source is the default that GetFixedInsert answers, so it is stored
    // as no entry. Example: fader 3 gives 18944 + 6 = 18950.
    if (record.Source == kPreFaderSourceBase + 2 * fader)
        record.Source = 0;
    bool present = false;
    Bytes payload = EntryBlock(dev, stFixedInsert, kFixedHead, kFixedEntry, present);
    const std::size_t entry = payload[1];
    bool found = false;
    // With a source, the first matching entry is overwritten. With none, every entry of this fader
    // is erased, since the loop goes on after each erase.
    for (std::size_t at = payload[0]; payload.size() - at >= entry;) {
        if (payload[at] != fader) {
            at += entry;
            continue;
        }
        found = true;
        if (record.Source != 0) {
            payload[at + 1] = record.Option;
            writeBE16(payload, at + 2, record.Source);
            break;
        }
        EraseBytes(payload, at, entry);
    }
    if (!found && record.Source != 0) {
        Bytes bytes(entry, 0);
        bytes[0] = static_cast<std::uint8_t>(fader);
        bytes[1] = record.Option;
        writeBE16(bytes, 2, record.Source);
        // The new entry goes after the last whole entry, before any trailing bytes too short for
        // one. Example: head 2, entry 4, 11 bytes give end 2 + 4 * 2 = 10.
        const std::size_t end = payload[0] + entry * ((payload.size() - payload[0]) / entry);
        InsertBytes(payload, end, bytes);
    }
    StoreEntryBlock(dev, stFixedInsert, payload, present);
}

bool GetFixedInsert(const TDevice& dev, int fader, TFixedInsert& out)
{
    // A dummy device, a negative fader or a fader without an entry answers false with the default:
    // option 0 and the fader's own pre-fader source.
    if (!dev.IsDummy() && fader >= 0) {
        bool present = false;
        const Bytes payload = EntryBlock(dev, stFixedInsert, kFixedHead, kFixedEntry, present);
        for (std::size_t at = payload[0]; payload.size() - at >= payload[1]; at += payload[1]) {
            if (payload[at] == fader) {
                out.Option = payload[at + 1];
                out.Source = readBE16(payload, at + 2);
                return true;
            }
        }
    }
    out.Fader = static_cast<std::uint8_t>(fader);
    out.Option = 0;
    out.Source = static_cast<TAudioRef>(kPreFaderSourceBase + 2 * fader);
    return false;
}

namespace {

// The fixed insert points of the faders an edit reaches: those of every other fader dropped.
// True when one was.
bool KeepEditedFadersPoints(const TDevice& dev, Bytes& payload)
{
    // A cut module's faders wait for its paste.
    const std::vector<int> edited = EditedFaders(dev);
    const std::size_t entry = payload[1];
    bool dropped = false;
    for (std::size_t at = payload[0]; payload.size() - at >= entry;) {
        // Entries hold the fader number in their first byte. Each entry whose fader EditedFaders
        // does not list is erased in place, so the position is not advanced.
        if (std::find(edited.begin(), edited.end(), payload[at]) == edited.end()) {
            EraseBytes(payload, at, entry);
            dropped = true;
        } else {
            at += entry;
        }
    }
    return dropped;
}

} // namespace

void TrimFixedInsertPoints(TDevice& dev)
{
    if (dev.IsDummy())
        return;
    bool present = false;
    Bytes payload = EntryBlock(dev, stFixedInsert, kFixedHead, kFixedEntry, present);
    KeepEditedFadersPoints(dev, payload);
    // Written whether or not anything was dropped, and also when only the head is left.
    dev.SetData(stFixedInsert, payload);
}

void DropFixedInsertPointsOfGoneFaders(TDevice& dev)
{
    if (dev.IsDummy())
        return;
    bool present = false;
    Bytes payload = EntryBlock(dev, stFixedInsert, kFixedHead, kFixedEntry, present);
    // Written only when the structure existed and at least one entry was erased.
    if (present && KeepEditedFadersPoints(dev, payload))
        dev.SetData(stFixedInsert, payload);
}

void MoveFixedInsertPoints(TDevice& dev, const std::function<int(int)>& faderTo,
                           const std::function<TAudioRef(TAudioRef)>& source)
{
    if (dev.IsDummy())
        return;
    bool present = false;
    Bytes payload = EntryBlock(dev, stFixedInsert, kFixedHead, kFixedEntry, present);
    if (!present)
        return;
    const std::size_t entry = payload[1];
    bool changed = false;
    for (std::size_t at = payload[0]; payload.size() - at >= entry;) {
        // A gone fader (-1) gets source 0, so its entry falls under the erase below. The option
        // byte of a kept entry is left as it was.
        const int to = faderTo(payload[at]);
        const TAudioRef was = readBE16(payload, at + 2);
        const TAudioRef now = to < 0 ? 0 : source(was);
        if (to == payload[at] && now == was) {
            at += entry;
            continue;
        }
        changed = true;
        // As SetFixedInsert stores it: no entry for no source or the fader's own pre-fader source.
        if (to < 0 || now == 0 || now == kPreFaderSourceBase + 2 * to) {
            EraseBytes(payload, at, entry);
            continue;
        }
        payload[at] = static_cast<std::uint8_t>(to);
        writeBE16(payload, at + 2, now);
        at += entry;
    }
    if (changed)
        StoreEntryBlock(dev, stFixedInsert, payload, present);
}

// Switchable insert points.

void SetSwitchableInsert(TDevice& dev, int number, TSwitchableInsert& record)
{
    if (dev.IsDummy() || number < 0)
        return;
    // The clamp is made in the caller's record, so the caller sees the stored value.
    record.Routing = std::min(record.Routing, kMaxRoutingValue);
    // A point is dropped only when nothing of it is left: an emptied label on the way to a new one
    // must not take the routing with it.
    const bool empty = record.Source == 0 && record.Label[0] == '\0' && record.Routing == 0;
    bool present = false;
    Bytes payload = EntryBlock(dev, stInsert, kSwitchHead, kSwitchEntry, present);
    const std::size_t entry = payload[1];
    bool found = false;
    const auto write = [&](std::span<std::uint8_t> e) {
        e[1] = record.Option;
        writeBE16(e, 2, record.Routing);
        writeBE16(e, 4, record.Source);
        // All 16 label bytes are copied as they are; a label that fills them has no terminating
        // zero.
        for (std::size_t i = 0; i < 16; ++i)
            e[6 + i] = static_cast<std::uint8_t>(record.Label[i]);
    };
    for (std::size_t at = payload[0]; payload.size() - at >= entry;) {
        if (payload[at] != number) {
            at += entry;
            continue;
        }
        found = true;
        if (!empty) {
            write(std::span(payload).subspan(at, entry));
            break;
        }
        EraseBytes(payload, at, entry);
    }
    if (!found && !empty) {
        Bytes bytes(entry, 0);
        bytes[0] = static_cast<std::uint8_t>(number);
        write(bytes);
        const std::size_t end = payload[0] + entry * ((payload.size() - payload[0]) / entry);
        InsertBytes(payload, end, bytes);
    }
    StoreEntryBlock(dev, stInsert, payload, present);
}

bool GetSwitchableInsert(const TDevice& dev, int number, TSwitchableInsert& out)
{
    if (!dev.IsDummy() && number >= 0) {
        bool present = false;
        const Bytes payload = EntryBlock(dev, stInsert, kSwitchHead, kSwitchEntry, present);
        for (std::size_t at = payload[0]; payload.size() - at >= payload[1]; at += payload[1]) {
            if (payload[at] == number) {
                out.Option = payload[at + 1];
                out.Routing = readBE16(payload, at + 2);
                out.Source = readBE16(payload, at + 4);
                for (std::size_t i = 0; i < 16; ++i)
                    out.Label[i] = static_cast<char>(payload[at + 6 + i]);
                return true;
            }
        }
    }
    // The default point: everything zero except its number and a label counting from 1. Example:
    // number 0 gives "Insert 1", zero-padded.
    out = TSwitchableInsert{};
    out.Number = static_cast<std::uint8_t>(number);
    const std::string label = "Insert " + std::to_string(number + 1);
    std::copy_n(label.begin(), std::min(label.size(), out.Label.size()), out.Label.begin());
    return false;
}

void MapSwitchableInsertSources(TDevice& dev, const std::function<TAudioRef(TAudioRef)>& source)
{
    if (dev.IsDummy())
        return;
    bool present = false;
    Bytes payload = EntryBlock(dev, stInsert, kSwitchHead, kSwitchEntry, present);
    if (!present)
        return;
    bool changed = false;
    for (std::size_t at = payload[0]; payload.size() - at >= payload[1]; at += payload[1]) {
        const TAudioRef was = readBE16(payload, at + 4);
        const TAudioRef now = source(was);
        if (now != was) {
            writeBE16(payload, at + 4, now);
            changed = true;
        }
    }
    // Written as it was read, in the stored layout; no entry is added or removed.
    if (changed)
        dev.SetData(stInsert, payload);
}

// Global pool.

TGlobalPoolRecord& InitGlobalPoolLine(TGlobalPoolRecord& record)
{
    // Resets the whole record, every line included, not a single line.
    record = TGlobalPoolRecord{};
    return record;
}

int GetGlobalPoolLines(const TDevice& dev, TGlobalPoolRecord& out)
{
    if (dev.IsDummy())
        return 0;
    Bytes payload;
    if (!dev.GetData(stGlobalPool, payload))
        return 0;
    out = ReadPool(payload);
    return 1;
}

void SetGlobalPoolLines(TDevice& dev, TGlobalPoolRecord& pool)
{
    if (dev.IsDummy())
        return;
    Bytes payload;
    // A missing record counts as source device 0, so setting a first source also clears pool
    // references.
    const bool present = dev.GetData(stGlobalPool, payload);
    const std::uint32_t oldSource = present ? ReadPool(payload).SourceDevice : 0;
    // Any change of source device releases every reference to pool lines first, before the new
    // lines are written.
    if (pool.SourceDevice != oldSource)
        ClearPoolSourceRefs(dev);
    if (pool.SourceDevice == 0) {
        if (present)
            dev.SetData(stGlobalPool, {});
        return;
    }
    pool.Count = std::min<std::uint8_t>(pool.Count, kMaxPoolLines);
    std::size_t head = kPoolHead;
    std::size_t line = kPoolLine;
    // A stored head and line size at least as large as the current ones are kept; anything else is
    // written in the current layout.
    if (payload.size() >= 2 && payload[0] >= kPoolHead && payload[1] >= kPoolLine) {
        head = payload[0];
        line = payload[1];
    }
    dev.SetData(stGlobalPool, PackPool(pool, head, line));
}

bool FixGlobalPoolLines(TDevice& dev)
{
    Bytes payload;
    // Nothing is done when there is no record or its sizes already match the current layout
    // exactly.
    if (!dev.GetData(stGlobalPool, payload) || (payload.size() >= 2 && payload[0] == kPoolHead && payload[1] == kPoolLine))
        return false;
    TGlobalPoolRecord pool = ReadPool(payload);
    // Flags and Reserve are zeroed on all ten lines, so no line of the rewritten record feeds a
    // monitor bus or a rotary selector.
    for (TGlobalPoolLine& line : pool.Lines) {
        line.Flags = 0;
        line.Reserve = 0;
    }
    dev.SetData(stGlobalPool, PackPool(pool, kPoolHead, kPoolLine));
    return true;
}

void DeletePoolLine(TGlobalPoolRecord& pool, int index)
{
    const int count = std::min<int>(pool.Count, kMaxPoolLines);
    if (index < 0 || index >= count)
        return;
    std::copy(pool.Lines.begin() + index + 1, pool.Lines.begin() + count, pool.Lines.begin() + index);
    pool.Lines[static_cast<std::size_t>(count - 1)] = {};
    pool.Count = static_cast<std::uint8_t>(count - 1);
}

void AddPoolLine(TGlobalPoolRecord& pool)
{
    const int count = std::min<int>(pool.Count, kMaxPoolLines);
    if (count >= kMaxPoolLines)
        return;
    pool.Lines[static_cast<std::size_t>(count)] = {};
    pool.Count = static_cast<std::uint8_t>(count + 1);
}

bool PoolUsesLocalInput(const TGlobalPoolRecord& pool, std::uint16_t input)
{
    // The count is cut to 10 so that a larger stored count never reads past Lines; the same holds
    // for every search below.
    const int count = std::min<int>(pool.Count, kMaxPoolLines);
    return std::any_of(pool.Lines.begin(), pool.Lines.begin() + count,
                       [input](const TGlobalPoolLine& l) { return l.LocalInput == input; });
}

bool PoolUsesRemoteOutput(const TGlobalPoolRecord& pool, std::uint16_t output)
{
    const int count = std::min<int>(pool.Count, kMaxPoolLines);
    return std::any_of(pool.Lines.begin(), pool.Lines.begin() + count,
                       [output](const TGlobalPoolLine& l) { return l.RemoteOutput == output; });
}

bool DeletePoolLineOfInput(TGlobalPoolRecord& pool, std::uint16_t input)
{
    const int count = std::min<int>(pool.Count, kMaxPoolLines);
    for (int i = 0; i < count; ++i) {
        // Only the first line with this local input is deleted.
        if (pool.Lines[static_cast<std::size_t>(i)].LocalInput == input) {
            DeletePoolLine(pool, i);
            return true;
        }
    }
    return false;
}

void RemovePoolLinesOfDeviceLink(TDevice& dev, const TDeviceLinkRecord& record)
{
    const TDeviceLink link = DecodeDeviceLink(record);
    std::vector<std::uint16_t> inputs;
    // Type 1 names a single port; type 2 takes every channel of the card in the target slot, read
    // in the DSP layout. Any other type removes nothing.
    if (link.Type == 1)
        inputs.push_back(link.TPort);
    else if (link.Type == 2)
        inputs = SlotChannels(dev.GetSetupData(link.TSlot), true);
    for (const std::uint16_t input : inputs) {
        TGlobalPoolRecord pool;
        Bytes payload;
        // The pool is read again for each input because SetGlobalPoolLines may have rewritten it.
        // Once no pool is stored, nothing more is removed.
        if (!dev.GetData(stGlobalPool, payload))
            return;
        pool = ReadPool(payload);
        if (DeletePoolLineOfInput(pool, input))
            SetGlobalPoolLines(dev, pool);
    }
}

void ClearPoolSourceRefs(TDevice& dev)
{
    ReleasePoolFedChannels(dev, [](std::uint16_t) { return true; });
    // Source lists 0 to 9: each entry whose left or right value has bit 15 set loses both values,
    // and a list is written only when one changed.
    for (int l = 0; l < 10; ++l) {
        TSourceList list;
        if (GetSourceList(dev, l, list) == 0)
            continue;
        bool changed = false;
        for (std::size_t k = 0; k < std::min<std::size_t>(list.Count, list.Entries.size()); ++k) {
            TSourceListEntry& e = list.Entries[k];
            if (((e.Left | e.Right) & 0x8000) != 0) {
                e.Left = 0;
                e.Right = 0;
                changed = true;
            }
        }
        if (changed)
            SetSourceList(dev, l, list);
    }
    // Key records of kind 1 whose words at bytes 38 or 40 have bit 15 set lose both words and bit
    // 0 of byte 34. Records holding nothing are skipped.
    EditKeyRecords(dev, KeyRecordsOf::Unshared, [](std::span<std::uint8_t> key) {
        if (KeyRecordHoldsNothing(key.first<kKeyRecordSize>()) || key[kr::Kind] != 1 ||
            ((readBE16(key, 38) | readBE16(key, 40)) & 0x8000) == 0)
            return false;
        writeBE16(key, 38, 0);
        writeBE16(key, 40, 0);
        key[34] &= 0xFE;
        return true;
    });
}

bool IsRotarySelectorOnGlobalPool(const TGlobalPoolRecord& pool, int position)
{
    const int count = std::min<int>(pool.Count, kMaxPoolLines);
    return std::any_of(pool.Lines.begin(), pool.Lines.begin() + count, [position](const TGlobalPoolLine& l) {
        // Bit 1 of Flags marks the line, and the high nibble of Reserve holds the position plus
        // one. Example: position 2 matches a high nibble of 3.
        return (l.Flags & 0x02) != 0 && (l.Reserve >> 4) == position + 1;
    });
}

bool GlobalPoolUsesBus(const TGlobalPoolRecord& pool, int bus)
{
    const int count = std::min<int>(pool.Count, kMaxPoolLines);
    return std::any_of(pool.Lines.begin(), pool.Lines.begin() + count, [bus](const TGlobalPoolLine& l) {
        // Bit 0 of Flags marks the line, and the low nibble of Reserve holds the bus plus one.
        // Example: bus 0 matches a low nibble of 1.
        return (l.Flags & 0x01) != 0 && (l.Reserve & 0x0F) == bus + 1;
    });
}

int IsSourceListOnGlobalPool(TDevice& dev, int list)
{
    Bytes payload;
    if (!dev.GetData(stGlobalPool, payload))
        return 0;
    const TGlobalPoolRecord pool = ReadPool(payload);
    // Rotary selector positions 0 to 29 are checked; answers 1 as soon as a position uses this
    // list and the pool holds a line on it.
    for (int position = 0; position < 30; ++position)
        if (GetRotSelSourceList(dev, position) == list && IsRotarySelectorOnGlobalPool(pool, position))
            return 1;
    return 0;
}

int GetCardTypeOfChannel(const TDevice& dev, std::uint16_t channel)
{
    // Bits 8-12 of the channel hold its slot plus one. Example: 0x0305 gives 3, so slot 2. A zero
    // there answers 0, as does setup data shorter than two bytes.
    const int slot = ((channel >> 8) & 0x1F) - 1;
    if (slot < 0)
        return 0;
    const Bytes card = dev.GetSetupData(static_cast<std::uint8_t>(slot));
    return card.size() >= 2 ? readBE16(card, 0) : 0;
}

void ClearSlotReferences(TProject& project, std::uint32_t deviceId, int slot, int mask, int value)
{
    const int index = project.IndexOfDevice(deviceId);
    if (index < 0 || slot < 0 || slot > 255)
        return;
    TDevice& dev = *project.Device(index);
    // Held for the whole function, across every edit below.
    DeferredFitting deferred(dev);
    const Bytes card = dev.GetSetupData(static_cast<std::uint8_t>(slot));
    const int type = card.size() >= 2 ? readBE16(card, 0) : 0;
    std::vector<std::uint16_t> channels;
    switch (type) {
    case 111: case 122: case 123: case 222: case 223: {
        const Bytes links = project.GetProjData(pstDeviceLinks);
        std::vector<int> ids;
        // The IDs are all collected from one copy of the links before any is deleted. A link
        // matches when this device index and slot are its source or its target.
        for (std::size_t at = 0; at + kDeviceLinkSize <= links.size(); at += kDeviceLinkSize) {
            const TDeviceLink l = DecodeDeviceLink(std::span<const std::uint8_t, kDeviceLinkSize>(links.data() + at, kDeviceLinkSize));
            if ((l.SDev == index && l.SSlot == slot) || (l.TDev == index && l.TSlot == slot))
                ids.push_back(l.ID);
        }
        for (const int id : ids)
            DeleteDeviceLink(project, id);
        channels = SlotChannels(card, false);
        break;
    }
    case kDSPCard:
        channels = SlotChannels(card, true);
        break;
    // Cards of any other type leave the device as it is.
    default:
        return;
    }
    for (const std::uint16_t c : channels) {
        // Only channels matching value under mask have their audio sources adapted. Every channel,
        // matched or not, is released in each device whose pool takes its lines from this device.
        if ((c & mask) == (value & mask))
            CallAdaptAudioSources(dev, c, 0);
        project.ForEachDevice([&](TDevice& other) {
            TGlobalPoolRecord pool;
            if (GetGlobalPoolLines(other, pool) != 0 && pool.SourceDevice == deviceId)
                ReleasePoolFedChannels(other, [c](std::uint16_t poolSource) { return poolSource == c; });
        });
    }
}

} // namespace kvr::model
