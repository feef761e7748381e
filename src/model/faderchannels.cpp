/*
 * Converts fader channel records, fader assignment records and pool name records between their
 * byte form in a device payload and the model structs, and edits them where they lie. Channel
 * records are fixed-size entries of kFaderChannelList, found by the number in byte 20. Fader
 * records vary in length, are walked by FaderRecords and are found by the fader number in byte 2.
 * Pool name records are fixed-size entries of kPoolNameList, keyed by their first byte. Finders
 * return offsets or decoded structs; the Put and Move functions rewrite the payload vector in
 * place, and storing it back is left to the caller.
 */
#include "model/faderchannels.h"

#include "kvrdata/byteorder.h"
#include "model/recordtext.h"

#include <algorithm>

namespace kvr::model {

// Fields are read in record order: a 4-byte short name, six big-endian words (bytes 4-15), then
// six single bytes (16-21), which puts Number at byte 20, the byte FindFaderChannel and
// FreeFaderChannelNumber compare, and then three more words.
TFaderChannel DecodeFaderChannel(std::span<const std::uint8_t> record)
{
    TFaderChannel c;
    ByteReader r(record);
    ReadLabel(c.ShortName, r.bytes(4));
    c.Source = r.be16();
    c.MonitorL = r.be16();
    c.MonitorR = r.be16();
    c.LampSource = r.be16();
    c.ReadySignal = r.be16();
    c.MuteCondition = r.be16();
    c.OutputMute = r.u8();
    c.Options = r.u8();
    c.PoolFlags = r.u8();
    c.FaderStartLevel = r.u8();
    c.Number = r.u8();
    c.GlobalResource = r.u8();
    c.LampSource2 = r.be16();
    c.PoolSource = r.be16();
    c.ChannelTimer = r.be16();
    return c;
}

// Writes in exactly the order DecodeFaderChannel reads, so a decode then encode keeps every
// offset; every byte of ShortName is written as stored.
std::vector<std::uint8_t> EncodeFaderChannel(const TFaderChannel& c)
{
    std::vector<std::uint8_t> out;
    // Room for the whole record first: growing it field by field makes GCC warn of a write
    // into an empty buffer that never happens.
    out.reserve(kFaderChannelSize);
    ByteWriter w(out);
    for (char ch : c.ShortName)
        w.u8(static_cast<std::uint8_t>(ch));
    w.be16(c.Source);
    w.be16(c.MonitorL);
    w.be16(c.MonitorR);
    w.be16(c.LampSource);
    w.be16(c.ReadySignal);
    w.be16(c.MuteCondition);
    w.u8(c.OutputMute);
    w.u8(c.Options);
    w.u8(c.PoolFlags);
    w.u8(c.FaderStartLevel);
    w.u8(c.Number);
    w.u8(c.GlobalResource);
    w.be16(c.LampSource2);
    w.be16(c.PoolSource);
    w.be16(c.ChannelTimer);
    return out;
}

// Only the listed fields differ from a default TFaderChannel; the timer follows the number, so
// channel 3 gets kFaderStartChannelBase + 3, and PoolFlags is 1 only when pool names exist.
TFaderChannel NewFaderChannel(int number, bool poolNamesExist)
{
    TFaderChannel c;
    SetLabel(c.ShortName, "New");
    c.ReadySignal = 0x3FFF;
    c.Number = static_cast<std::uint8_t>(number);
    c.ChannelTimer = static_cast<std::uint16_t>(kFaderStartChannelBase + number);
    c.PoolFlags = poolNamesExist ? 1 : 0;
    return c;
}

// The first record whose byte 20 matches wins; a number outside 0-255 can never match a byte, so
// it returns nothing.
std::optional<std::size_t> FindFaderChannel(std::span<const std::uint8_t> payload, int number)
{
    for (std::size_t i = 0; i < kFaderChannelList.count(payload.size()); ++i) {
        const std::size_t at = kFaderChannelList.offset(i);
        if (payload[at + 20] == number)
            return at;
    }
    return std::nullopt;
}

// Prefers one above the highest number in use, so numbers 1, 2 and 5 give 6. Only when that would
// pass kMaxFaderChannelNumber does it search upward from 1 for the lowest unused number. Numbers
// above the maximum are ignored in that search, and kNoFaderChannelNumber comes back when 1 to the
// maximum are all taken.
int FreeFaderChannelNumber(std::span<const std::uint8_t> payload)
{
    const std::size_t count = kFaderChannelList.count(payload.size());
    int c = 1;
    for (std::size_t i = 0; i < count; ++i) {
        const int number = payload[kFaderChannelList.offset(i) + 20];
        if (number >= c)
            c = number + 1;
    }
    if (c <= kMaxFaderChannelNumber)
        return c;
    std::array<bool, kMaxFaderChannelNumber + 1> used{};
    for (std::size_t i = 0; i < count; ++i) {
        const int number = payload[kFaderChannelList.offset(i) + 20];
        if (number <= kMaxFaderChannelNumber)
            used[static_cast<std::size_t>(number)] = true;
    }
    for (int n = 1; n <= kMaxFaderChannelNumber; ++n)
        if (!used[static_cast<std::size_t>(n)])
            return n;
    return kNoFaderChannelNumber;
}

// A record is 4 header bytes plus the chain length held in byte 3, so a byte 3 of 2 makes a 6-byte
// record.
std::vector<RecordSpan> FaderRecords(std::span<const std::uint8_t> payload)
{
    return WalkRecords(payload, 4, [](std::span<const std::uint8_t> p, std::size_t at) {
        return std::size_t{4} + p[at + 3];
    });
}

// Takes the first record for the fader. A stored 0xFF channel reads back as 0, and the chain is
// cut to kMaxFaderChain, with the bytes beyond the cut left unread.
std::optional<TFader> FindFader(std::span<const std::uint8_t> payload, int fader)
{
    for (const auto& r : FaderRecords(payload)) {
        if (payload[r.offset + 2] != fader)
            continue;
        TFader f;
        f.FaderChannel = payload[r.offset] == 0xFF ? 0 : payload[r.offset];
        f.GlobalPot = payload[r.offset + 1];
        f.Fader = payload[r.offset + 2];
        f.Count = static_cast<std::uint8_t>(std::min<std::size_t>(payload[r.offset + 3], kMaxFaderChain));
        std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(r.offset + 4), f.Count, f.Chain.begin());
        return f;
    }
    return std::nullopt;
}

// The record is rebuilt with its chain cut to kMaxFaderChain and replaces the first record for the
// fader at the same position. Without one, it is inserted after the last whole record
// (RecordsEnd), ahead of any bytes that follow. FaderChannel is written as given; 0 is not turned
// into 0xFF.
void PutFader(std::vector<std::uint8_t>& payload, int fader, const TFader& record)
{
    const std::size_t n = std::min<std::size_t>(record.Count, kMaxFaderChain);
    std::vector<std::uint8_t> bytes{record.FaderChannel, record.GlobalPot, static_cast<std::uint8_t>(fader),
                                    static_cast<std::uint8_t>(n)};
    bytes.insert(bytes.end(), record.Chain.begin(), record.Chain.begin() + static_cast<std::ptrdiff_t>(n));
    const auto records = FaderRecords(payload);
    for (const auto& r : records) {
        if (payload[r.offset + 2] == fader) {
            EraseBytes(payload, r.offset, r.length);
            InsertBytes(payload, r.offset, bytes);
            return;
        }
    }
    InsertBytes(payload, RecordsEnd(records), bytes);
}

// Moves one chain entry and shifts the ones between by one place: chain A B C D with from 0, to 2
// becomes B C A D; from 2, to 0 gives C A B D. The bounds come from the stored length in byte 3.
// It returns false when the fader has no record, an index is outside the chain, or the two are
// equal.
bool MoveChainEntry(std::vector<std::uint8_t>& payload, int fader, int from, int to)
{
    for (const auto& r : FaderRecords(payload)) {
        if (payload[r.offset + 2] != fader)
            continue;
        const int n = payload[r.offset + 3];
        if (from < 0 || to < 0 || from >= n || to >= n || from == to)
            return false;
        auto chain = payload.begin() + static_cast<std::ptrdiff_t>(r.offset + 4);
        if (from < to)
            std::rotate(chain + from, chain + from + 1, chain + to + 1);
        else
            std::rotate(chain + to, chain + from, chain + from + 1);
        return true;
    }
    return false;
}

// Returns the offset of the first record whose first byte is the pool number.
std::optional<std::size_t> FindPoolName(std::span<const std::uint8_t> payload, int pool)
{
    for (std::size_t i = 0; i < kPoolNameList.count(payload.size()); ++i)
        if (payload[kPoolNameList.offset(i)] == pool)
            return kPoolNameList.offset(i);
    return std::nullopt;
}

// With no record, a zero-filled record holding the name in bytes 1-10 is added at the end of the
// list, even for an empty name. An empty name erases an existing record, the only case that
// returns true. Otherwise the name is rewritten. After an erase or rename, the payload is cut to
// the list end that kPoolNameList reports for its size.
bool PutPoolName(std::vector<std::uint8_t>& payload, int pool, std::string_view name)
{
    const auto at = FindPoolName(payload, pool);
    if (!at) {
        std::vector<std::uint8_t> record(kPoolNameRecordSize, 0);
        record[0] = static_cast<std::uint8_t>(pool);
        SetFieldText(std::span(record).subspan(1, 10), name);
        InsertBytes(payload, kPoolNameList.end(payload.size()), record);
        return false;
    }
    if (name.empty()) {
        EraseBytes(payload, *at, kPoolNameRecordSize);
        payload.resize(kPoolNameList.end(payload.size()));
        return true;
    }
    SetFieldText(std::span(payload).subspan(*at + 1, 10), name);
    payload[*at + 8] = 0; // a renamed pool keeps 7 characters
    payload.resize(kPoolNameList.end(payload.size()));
    return false;
}

} // namespace kvr::model
