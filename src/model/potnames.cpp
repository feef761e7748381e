/*
 * Reads and edits the raw payloads of several device and project records. These are the
 * fixed-width name tables (pot names in 10-byte slots, global pot names in 16-byte fields, global
 * logic names in 8-byte fields), source-list records of varying length found by walking the
 * payload, the 152-byte network settings, and a counted list of 4-byte global logic records. The
 * name readers return generated default text when the block is too short or a field starts with a
 * zero byte. Writers take the owning vector and grow or rewrite it in place. The functions share
 * no state.
 */
#include "model/potnames.h"

#include "kvrdata/byteorder.h"
#include "model/recordlist.h"
#include "model/recordtext.h"

#include <algorithm>
#include <cstdio>

namespace kvr::model {

namespace {

// A source-list record starts with 16 label bytes, the list number and the stored entry count,
// followed by 12-byte entries (two big-endian 16-bit values and 8 text bytes).
constexpr std::size_t kSourceListHead = 18;
constexpr std::size_t kSourceListEntrySize = 12;
// The global logic list as the code below reads it: a 2-byte head, then 4-byte records of logic
// byte, zero byte and big-endian source.
constexpr FixedList kGLList{2, 4};

std::vector<RecordSpan> SourceListRecords(std::span<const std::uint8_t> payload)
{
    // Each record's length comes from its own count byte, unclamped, so a record storing more than
    // 50 entries is still skipped whole; for example, a count of 3 gives 18 + 36 = 54 bytes.
    return WalkRecords(payload, kSourceListHead, [](std::span<const std::uint8_t> p, std::size_t at) {
        return kSourceListHead + kSourceListEntrySize * p[at + 17];
    });
}

std::string Formatted(const char* format, int value)
{
    // Output longer than 31 characters is cut off by snprintf, which always leaves room for the
    // terminator.
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::size_t GLCount(std::span<const std::uint8_t> payload)
{
    // The count byte is trusted only as far as whole records fit in the payload, so later loops
    // never read past its end.
    return payload.empty() ? 0 : std::min<std::size_t>(payload[0], kGLList.count(payload.size()));
}

std::string Trimmed(std::string text)
{
    // Spaces and zero bytes both count as padding; "Mix" stored as 'M','i','x',' ',' ',0,0,0 comes
    // back as "Mix".
    const auto blank = [](char c) { return c == ' ' || c == '\0'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && blank(text[first]))
        ++first;
    return text.substr(first);
}

} // namespace

int PotSlot(int potID)
{
    // IDs 1 to 121 map to slots 0 to 120. 122 maps to slot 120 as well, and every other ID,
    // including 123 and 124, maps to slot 122. ID 0 gives slot -1, which ReadPotName refuses.
    if (potID <= 121)
        return potID - 1;
    return potID == 122 ? 120 : 122;
}

int ReadPotName(std::span<const std::uint8_t> payload, int potID, std::string& out)
{
    const int slot = PotSlot(potID);
    const std::size_t at = static_cast<std::size_t>(slot) * kPotNameWidth;
    // A stored name is used only when the slot is valid, its whole 10-byte field lies in the
    // payload and its first byte is non-zero. For pot 5 this is bytes 40 to 49.
    if (slot >= 0 && at + kPotNameWidth <= payload.size() && payload[at] != 0) {
        out = FieldText(payload.subspan(at, kPotNameWidth));
        return 1;
    }
    if (slot == 120)
        out = "Balance 1";
    else if (slot == 122)
        out = "Balance 2";
    else
        out = Formatted("Pot. %d", slot + 1);
    return 0;
}

void PutPotName(std::vector<std::uint8_t>& payload, int potID, std::span<const std::uint8_t, kPotNameWidth> name)
{
    // The block is padded with zeros to its full size, and a longer block keeps its extra bytes.
    // Pots sharing a slot share the written name.
    if (payload.size() < kPotNamesSize)
        payload.resize(kPotNamesSize, 0);
    const std::size_t at = static_cast<std::size_t>(PotSlot(potID)) * kPotNameWidth;
    std::copy(name.begin(), name.end(), payload.begin() + static_cast<std::ptrdiff_t>(at));
}

int ReadGlobalPotName(std::span<const std::uint8_t> payload, int pot, std::string& out)
{
    const std::size_t at = static_cast<std::size_t>(pot - 1) * 16;
    // The whole 320-byte table must be present; pot 3, for example, reads bytes 32 to 47. The
    // offset is computed before the range check but is used only after it passes.
    if (pot >= 1 && pot <= kGlobalPotCount && payload.size() >= kGlobalPotNamesSize && payload[at] != 0) {
        out = FieldText(payload.subspan(at, 16));
        return 1;
    }
    out = Formatted("Global Pot. %d", pot);
    return 0;
}

void PutGlobalPotName(std::vector<std::uint8_t>& payload, int pot, std::string_view name)
{
    // Pot numbers outside 1 to 20 are ignored, and the payload is left untouched.
    if (pot < 1 || pot > kGlobalPotCount)
        return;
    if (payload.size() < kGlobalPotNamesSize)
        payload.resize(kGlobalPotNamesSize, 0);
    SetFieldText(std::span(payload).subspan(static_cast<std::size_t>(pot - 1) * 16, 16), name);
}

std::optional<TSourceList> FindSourceList(std::span<const std::uint8_t> payload, int list)
{
    for (const auto& r : SourceListRecords(payload)) {
        // Byte 16 of a record holds its list number, and the first match wins.
        if (payload[r.offset + 16] != list)
            continue;
        TSourceList s;
        ByteReader reader(payload.subspan(r.offset, r.length));
        ReadLabel(s.Label, reader.bytes(16));
        s.List = reader.u8();
        const std::uint8_t stored = reader.u8();
        // Only the first 50 entries are read into memory, and any further stored entries are
        // ignored.
        s.Count = static_cast<std::uint8_t>(std::min<std::size_t>(stored, kSourceListMaxEntries));
        for (std::size_t k = 0; k < s.Count; ++k) {
            s.Entries[k].Left = reader.be16();
            s.Entries[k].Right = reader.be16();
            ReadLabel(s.Entries[k].Text, reader.bytes(8));
        }
        return s;
    }
    return std::nullopt;
}

TSourceList DefaultSourceList(int list)
{
    TSourceList s;
    // The label shows the list number plus one, so list 0 becomes "Source List 1". Count 0 leaves
    // every entry zeroed.
    SetLabel(s.Label, Formatted("Source List %d", list + 1));
    s.List = static_cast<std::uint8_t>(list);
    return s;
}

void PutSourceList(std::vector<std::uint8_t>& payload, int list, const TSourceList& record)
{
    const std::size_t count = std::min<std::size_t>(record.Count, kSourceListMaxEntries);
    std::vector<std::uint8_t> bytes;
    ByteWriter w(bytes);
    for (char c : record.Label)
        w.u8(static_cast<std::uint8_t>(c));
    w.u8(record.List);
    // The record is encoded with the clamped count, so it is 18 + 12 × count bytes long; two
    // entries give 42 bytes.
    w.u8(static_cast<std::uint8_t>(count));
    for (std::size_t k = 0; k < count; ++k) {
        w.be16(record.Entries[k].Left);
        w.be16(record.Entries[k].Right);
        for (char c : record.Entries[k].Text)
            w.u8(static_cast<std::uint8_t>(c));
    }
    const auto records = SourceListRecords(payload);
    for (const auto& r : records) {
        if (payload[r.offset + 16] != list)
            continue;
        EraseBytes(payload, r.offset, r.length);
        // An existing record is replaced in place. When the new record has no entries and an empty
        // label, the old one is only erased.
        if (count != 0 || record.Label[0] != 0)
            InsertBytes(payload, r.offset, bytes);
        return;
    }
    // With no record for this list, the new bytes go after the last record the walk found.
    InsertBytes(payload, RecordsEnd(records), bytes);
}

void ReadNetworkSettings(std::span<const std::uint8_t> payload, TNetworkSettings& inout)
{
    // The layout is five big-endian 32-bit addresses (20 bytes), 128 sender bytes and 4 flag
    // bytes, 152 in all.
    if (payload.size() >= kNetworkSettingsSize) {
        ByteReader r(payload);
        inout.IP = r.be32();
        inout.Mask = r.be32();
        inout.DNS = r.be32();
        inout.Gateway = r.be32();
        inout.MailServer = r.be32();
        ReadLabel(inout.Sender, r.bytes(128));
        inout.Flags = r.be32();
    } else {
        inout.IP = 0;
        // The default mask is 255.255.255.0. Flags keep the caller's value here, and the zero IP
        // below then sets the DHCP bit.
        inout.Mask = 0xFFFFFF00u;
        inout.DNS = 0;
        inout.Gateway = 0;
        inout.MailServer = 0;
        SetLabel(inout.Sender, "Enter email account addres here");
    }
    if (inout.IP == 0)
        inout.Flags |= kNetworkDHCP;
}

std::vector<std::uint8_t> EncodeNetworkSettings(TNetworkSettings& settings)
{
    if (settings.IP == 0)
        settings.Flags |= kNetworkDHCP;
    // The DHCP bit is the only flag kept, and the caller's struct is changed as well as the
    // output.
    settings.Flags &= kNetworkDHCP;
    std::vector<std::uint8_t> out;
    ByteWriter w(out);
    w.be32(settings.IP);
    w.be32(settings.Mask);
    w.be32(settings.DNS);
    w.be32(settings.Gateway);
    w.be32(settings.MailServer);
    for (char c : settings.Sender)
        w.u8(static_cast<std::uint8_t>(c));
    w.be32(settings.Flags);
    return out;
}

std::string ReadGlobalLogicName(std::span<const std::uint8_t> payload, int logic)
{
    // Logic numbers outside 0 to 199 give an empty string rather than a default.
    if (logic < 0 || logic >= kGlobalLogicCount)
        return {};
    const std::size_t at = static_cast<std::size_t>(logic) * 8;
    std::string text;
    // The 8 bytes are taken raw and trimmed below, so padding with spaces or zeros gives the same
    // name.
    if (payload.size() >= kGlobalLogicNamesSize && payload[at] != 0)
        text.assign(reinterpret_cast<const char*>(payload.data() + at), 8);
    else
        text = Formatted("GL %d", logic + 1);
    return Trimmed(text);
}

void PutGlobalLogicName(std::vector<std::uint8_t>& payload, int logic, std::string_view name)
{
    if (logic < 0 || logic >= kGlobalLogicCount)
        return;
    if (payload.size() < kGlobalLogicNamesSize)
        payload.assign(kGlobalLogicNamesSize, 0);
    SetFieldText(std::span(payload).subspan(static_cast<std::size_t>(logic) * 8, 8), name);
}

std::uint16_t ReadGLSource(std::span<const std::uint8_t> payload, int logic)
{
    for (std::size_t i = 0; i < GLCount(payload); ++i) {
        const std::size_t at = kGLList.offset(i);
        // The first record for the logic wins, and a logic number outside 0 to 255 never matches a
        // byte.
        if (payload[at] == logic)
            return readBE16(payload, at + 2);
    }
    return 0;
}

std::vector<std::uint8_t> RemoveGLSource(std::span<const std::uint8_t> payload, int logic)
{
    // The result is rebuilt from an empty head, so records past the trusted count and any trailing
    // bytes are dropped. The second head byte is always 0.
    std::vector<std::uint8_t> out{0, 0};
    for (std::size_t i = 0; i < GLCount(payload); ++i) {
        const std::size_t at = kGLList.offset(i);
        if (payload[at] == logic)
            continue;
        out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
                   payload.begin() + static_cast<std::ptrdiff_t>(at + 4));
        ++out[0];
    }
    return out;
}

bool MapGLSources(std::vector<std::uint8_t>& payload, const std::function<std::uint16_t(int logic, std::uint16_t source)>& map)
{
    std::vector<std::uint8_t> out{0, 0};
    bool changed = false;
    for (std::size_t i = 0; i < GLCount(payload); ++i) {
        const std::size_t at = kGLList.offset(i);
        const std::uint16_t source = readBE16(payload, at + 2);
        // A source of 0 is kept as it stands without asking map.
        const std::uint16_t now = source == 0 ? source : map(payload[at], source);
        if (now == source) {
            out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
                       payload.begin() + static_cast<std::ptrdiff_t>(at + 4));
            ++out[0];
            continue;
        }
        changed = true;
        // A mapped source of 0 drops the record. For example, records (5, 0x0102) and (7, 0x0300)
        // with map giving 0 for logic 5 become {1, 0, 7, 0, 3, 0}, and the function returns true.
        if (now == 0)
            continue;
        out.insert(out.end(), {payload[at], payload[at + 1], static_cast<std::uint8_t>(now >> 8),
                               static_cast<std::uint8_t>(now & 0xFF)});
        ++out[0];
    }
    // An unchanged list is left byte for byte, including its count byte and any trailing bytes.
    if (changed)
        payload = std::move(out);
    return changed;
}

void AppendGLSource(std::vector<std::uint8_t>& payload, int logic, std::uint16_t source)
{
    if (payload.size() < 2)
        payload = {0, 0};
    // The record is not appended when the count byte is already 255.
    if (payload[0] == 255)
        return; // the count byte is full
    const std::size_t count = GLCount(payload);
    // The payload is cut to the counted records before the append, so stray bytes after them are
    // dropped. No check is made for an existing record of the same logic, and ReadGLSource returns
    // the first one.
    payload.resize(kGLList.offset(count));
    payload.insert(payload.end(), {static_cast<std::uint8_t>(logic), 0, static_cast<std::uint8_t>(source >> 8),
                                   static_cast<std::uint8_t>(source & 0xFF)});
    payload[0] = static_cast<std::uint8_t>(count + 1);
    payload[1] = 0;
}

} // namespace kvr::model
