/*
 * Turns control blocks and UDP messages into their fixed byte images and back, and reads or builds
 * the payloads of particular message kinds. Every conversion runs through the two image builders:
 * overlays and the server-array readers write bytes over a current image and read the fields back,
 * so bytes not supplied keep the record's values. Decoders address payload fields by their offset
 * in the whole message image, which payloadAt and payloadLE32 turn into payload indices. Builders
 * start from newSentMsg and write the rest of the payload field by field.
 */
#include "kvrdata/kvrstruct.h"

#include "kvrdata/byteorder.h"
#include "kvrdata/wireids.h"

#include <algorithm>
#include <cstdio>

namespace Kvrdata_ns {

namespace {

// Offsets inside the whole TUDPMsg image.
constexpr std::size_t StatusSerial = 12;
constexpr std::size_t StatusDeviceID = 16;
constexpr std::size_t StatusProjectID = 20;
constexpr std::size_t StatusStamp = 24;
constexpr std::size_t StatusName = 28;
constexpr std::size_t StatusNameSize = 10;
constexpr std::size_t StatusCount = 38;
constexpr std::size_t StatusEntries = 40;
constexpr std::uint32_t StatusMinLengthForEntries = 31; // the count follows the 30 fixed payload bytes

constexpr std::size_t EmbeddedPID = 12;
constexpr std::size_t EmbeddedLen = 16;
constexpr std::size_t EmbeddedID = 18;
constexpr std::size_t EmbeddedData = 22;
constexpr std::size_t EmbeddedDataCount = 8;

// Payload index is the message offset minus 8, so the name at message offset 28 starts at payload
// byte 20; offsets below 8 lie outside the payload.
std::span<const std::uint8_t> payloadAt(const TUDPMsg& Msg, std::size_t messageOffset, std::size_t count)
{
    return std::span<const std::uint8_t>(Msg.Payload).subspan(messageOffset - UDPPayloadOffset, count);
}

// Read little-endian, because numbers in a received payload are already in host order.
std::uint32_t payloadLE32(const TUDPMsg& Msg, std::size_t messageOffset)
{
    return kvr::readLE32(Msg.Payload, messageOffset - UDPPayloadOffset);
}

// Only the address, the magic (little-endian, at payload 0) and Length are set; every other byte
// stays zero, so a builder writes just the fields it needs.
TUDPMsg newSentMsg(std::uint32_t Address, std::uint32_t Magic, std::uint32_t Length)
{
    TUDPMsg msg;
    msg.Address = Address;
    kvr::writeLE32(msg.Payload, 0, Magic);
    msg.Length = Length;
    return msg;
}

} // namespace

// Fields go to fixed offsets one by one; all 256 data bytes are copied whatever Len says.
std::array<std::uint8_t, CANBlockSize> CANBlockToBytes(const KVRCANBlock& CB)
{
    std::array<std::uint8_t, CANBlockSize> image{};
    kvr::writeU8(image, 0, CB.Len);
    kvr::writeU8(image, 1, CB.Reserved);
    kvr::writeLE32(image, 2, CB.ID);
    std::copy(CB.Data.begin(), CB.Data.end(), image.begin() + CANBlockHeaderSize);
    return image;
}

// Starting from the block's own image makes a short input a partial update: 6 bytes replace only
// Len, Reserved and ID, and every data byte stays.
void OverlayCANBlock(KVRCANBlock& CB, std::span<const std::uint8_t> Bytes)
{
    auto image = CANBlockToBytes(CB);
    const std::size_t count = std::min(Bytes.size(), image.size());
    std::copy_n(Bytes.begin(), count, image.begin());
    CB.Len = kvr::readU8(image, 0);
    CB.Reserved = kvr::readU8(image, 1);
    CB.ID = kvr::readLE32(image, 2);
    std::copy(image.begin() + CANBlockHeaderSize, image.end(), CB.Data.begin());
}

// The Carried bytes sit between address and payload; Trailer is the last of the 177 bytes.
std::array<std::uint8_t, UDPMsgSize> UDPMsgToBytes(const TUDPMsg& Msg)
{
    std::array<std::uint8_t, UDPMsgSize> image{};
    kvr::writeLE32(image, 0, Msg.Address);
    std::copy(Msg.Carried.begin(), Msg.Carried.end(), image.begin() + 4);
    std::copy(Msg.Payload.begin(), Msg.Payload.end(), image.begin() + UDPPayloadOffset);
    kvr::writeLE32(image, UDPLengthOffset, Msg.Length);
    kvr::writeU8(image, UDPMsgSize - 1, Msg.Trailer);
    return image;
}

// For example, 12 bytes replace the address, Carried and the first 4 payload bytes (the magic),
// while Length and Trailer keep their values; bytes past 177 are ignored.
void OverlayUDPMsg(TUDPMsg& Msg, std::span<const std::uint8_t> Bytes)
{
    auto image = UDPMsgToBytes(Msg);
    const std::size_t count = std::min(Bytes.size(), image.size());
    std::copy_n(Bytes.begin(), count, image.begin());
    Msg.Address = kvr::readLE32(image, 0);
    std::copy_n(image.begin() + 4, Msg.Carried.size(), Msg.Carried.begin());
    std::copy_n(image.begin() + UDPPayloadOffset, Msg.Payload.size(), Msg.Payload.begin());
    Msg.Length = kvr::readLE32(image, UDPLengthOffset);
    Msg.Trailer = kvr::readU8(image, UDPMsgSize - 1);
}

// Always succeeds: an empty array leaves the block unchanged, and bytes past 262 are dropped.
bool VariantToCANBlock(std::vector<std::uint8_t>& V, KVRCANBlock& CB)
{
    OverlayCANBlock(CB, V);
    V.clear();
    return true;
}

bool CANBlockToVariant(const KVRCANBlock& CB, std::vector<std::uint8_t>& V)
{
    // Header and at least 8 data bytes: short blocks are sent with 8.
    const auto image = CANBlockToBytes(CB);
    // Len 3 gives 6 + 8 = 14 bytes and Len 20 gives 26; the largest Len, 255, gives 261, which is
    // within the 262-byte image.
    const std::size_t count = CANBlockHeaderSize + std::max<std::size_t>(CB.Len, 8);
    V.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(count));
    return true;
}

// Resetting first means that bytes missing from a short array come out as zero, not as the
// record's previous values.
bool VariantToUDPMsg(std::vector<std::uint8_t>& V, TUDPMsg& Msg)
{
    Msg = TUDPMsg{};
    OverlayUDPMsg(Msg, V);
    V.clear();
    return true;
}

// 176 bytes: the image without its Trailer.
bool UDPMsgToVariant(const TUDPMsg& Msg, std::vector<std::uint8_t>& V)
{
    const auto image = UDPMsgToBytes(Msg);
    V.assign(image.begin(), image.begin() + UDPSentSize);
    return true;
}

bool VariantToUDPMsgs(std::vector<std::uint8_t>& V, TUDPMsgVector& Msgs)
{
    // Header: record size (big-endian) and two unread bytes; the records follow.
    constexpr std::size_t header = 4;
    bool ok = false;
    // A zero record size would divide by zero below, so it counts as no data; that case and an
    // array shorter than the header both report false and leave no messages.
    if (V.size() < header || kvr::readBE16(V, 0) == 0) {
        Msgs.clear();
    } else {
        const std::size_t recordSize = kvr::readBE16(V, 0);
        // Only whole records count: 4 + 2 × 176 + 100 bytes with record size 176 give 2 messages,
        // and the 100 trailing bytes are ignored.
        const std::size_t count = (V.size() - header) / recordSize;
        Msgs.resize(count);
        const std::span<const std::uint8_t> bytes(V);
        // Each record overlays at most 177 bytes; elements kept by resize keep any fields beyond a
        // shorter record, while added elements start from defaults.
        for (std::size_t i = 0; i < count; ++i)
            OverlayUDPMsg(Msgs[i], bytes.subspan(header + i * recordSize, std::min(recordSize, UDPMsgSize)));
        ok = true;
    }
    V.clear();
    return ok;
}

// Each step moves the lowest remaining byte of V to the bottom of result, so 0x0102030405060708
// becomes 0x0807060504030201.
std::uint64_t SwapInt64(std::uint64_t V)
{
    std::uint64_t result = 0;
    for (int i = 0; i < 8; ++i) {
        result = (result << 8) | (V & 0xFF);
        V >>= 8;
    }
    return result;
}

// The top byte is printed first; 16 bytes hold the longest text of 15 characters plus its
// terminator.
const char* FormatIP(std::uint32_t IP)
{
    thread_local char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", (IP >> 24) & 0xFF, (IP >> 16) & 0xFF, (IP >> 8) & 0xFF,
                  IP & 0xFF);
    return buffer;
}

std::uint32_t GetUDPMagic(const TUDPMsg& Msg)
{
    return kvr::readLE32(Msg.Payload, 0);
}

bool DecodeDeviceStatus(const TUDPMsg& Msg, TUDPDeviceStatus& Status)
{
    if (GetUDPMagic(Msg) != UDPMagicDeviceStatus)
        return false;
    // Fields go into a local record, so Status changes only on success and a previous name or
    // entry list is replaced, not appended to.
    TUDPDeviceStatus s;
    s.Serial = payloadLE32(Msg, StatusSerial);
    s.DeviceID = payloadLE32(Msg, StatusDeviceID);
    s.ProjectID = payloadLE32(Msg, StatusProjectID);
    s.ConfigStamp = static_cast<std::int32_t>(payloadLE32(Msg, StatusStamp));
    // The name stops at the first zero byte or after 10 bytes; bytes below 0x20 become blanks.
    for (std::uint8_t c : payloadAt(Msg, StatusName, StatusNameSize)) {
        if (c == 0)
            break;
        s.Name.push_back(c < 0x20 ? ' ' : static_cast<char>(c));
    }
    // Shorter payloads carry no count, so Entries stays empty.
    if (Msg.Length >= StatusMinLengthForEntries) {
        // Capping the count at 32 keeps the last entry read, message bytes 164-167, inside the
        // payload.
        const std::size_t count =
            std::min<std::size_t>(kvr::readLE16(Msg.Payload, StatusCount - UDPPayloadOffset), UDPStatusMaxEntries);
        for (std::size_t i = 0; i < count; ++i) {
            const auto entry = payloadAt(Msg, StatusEntries + 4 * i, 4);
            // Each 4-byte entry is a little-endian 16-bit value followed by two single bytes.
            s.Entries.push_back({kvr::readLE16(entry, 0), entry[2], entry[3]});
        }
    }
    Status = std::move(s);
    return true;
}

std::uint32_t GetEmbeddedCANBlockID(const TUDPMsg& Msg)
{
    return payloadLE32(Msg, EmbeddedID);
}

// The ID is the class bits OR'd with the module; the first data byte is the slot index times 16,
// so slot 3 asks for page 48.
KVRCANBlock CardPageRequest(std::uint16_t Module, std::uint8_t SlotIndex, std::uint8_t Offset)
{
    KVRCANBlock request;
    request.ID = kvr::wire::CardReadClass | Module;
    request.Len = 2;
    request.Data[0] = static_cast<std::uint8_t>(SlotIndex * 16);
    request.Data[1] = Offset;
    return request;
}

// Len comes from payload byte 8, the ID from payload 10-13 and the data from payload 14-21; data
// bytes past the eighth stay zero.
KVRCANBlock GetEmbeddedCANBlock(const TUDPMsg& Msg)
{
    KVRCANBlock cb;
    cb.Len = Msg.Payload[EmbeddedLen - UDPPayloadOffset];
    cb.ID = GetEmbeddedCANBlockID(Msg);
    const auto data = payloadAt(Msg, EmbeddedData, EmbeddedDataCount);
    std::copy(data.begin(), data.end(), cb.Data.begin());
    return cb;
}

bool IsErrorReport(const TUDPMsg& Msg)
{
    return kvr::wire::IsErrorReportClass(GetEmbeddedCANBlockID(Msg));
}

// Logic is touched only after the magic matches; ProjectID is read in host order, Number
// big-endian from message bytes 22-23, and State from message byte 24.
bool DecodeGlobalLogic(const TUDPMsg& Msg, TUDPGlobalLogic& Logic)
{
    if (GetUDPMagic(Msg) != UDPMagicGlobalLogic)
        return false;
    Logic.ProjectID = payloadLE32(Msg, EmbeddedPID);
    Logic.ID = GetEmbeddedCANBlockID(Msg);
    Logic.Number = kvr::readBE16(Msg.Payload, EmbeddedData - UDPPayloadOffset);
    Logic.State = Msg.Payload[EmbeddedData + 2 - UDPPayloadOffset];
    return true;
}

// Length 17 covers payload bytes 0-16, and the state byte is the last of them.
TUDPMsg MakeGlobalLogicMsg(std::uint32_t ProjectID, std::uint16_t Number, bool State, std::uint32_t Address)
{
    // Everything after the magic goes out in wire order.
    TUDPMsg msg = newSentMsg(Address, UDPMagicGlobalLogic, 17);
    kvr::writeBE32(msg.Payload, 4, ProjectID);
    // Payload bytes 8-13 follow the layout GetEmbeddedCANBlock reads: byte 8 is Len, 3 for the
    // number and state bytes, byte 9 is zero, and bytes 10-13 hold the ID.
    kvr::writeU8(msg.Payload, 8, 3);
    kvr::writeU8(msg.Payload, 9, 0);
    kvr::writeBE32(msg.Payload, 10, GlobalLogicBlockID);
    kvr::writeBE16(msg.Payload, 14, Number);
    kvr::writeU8(msg.Payload, 16, State ? 1 : 0);
    return msg;
}

// Only the magic is sent, so Length is 4.
TUDPMsg MakeSetDHCPMsg(std::uint32_t Address)
{
    return newSentMsg(Address, UDPMagicSetDHCP, 4);
}

// Length 16: the flag at payload 4, the three MAC bytes at 5-7, then IP and mask big-endian at
// 8-11 and 12-15.
TUDPMsg MakeSetDeviceIPMsg(bool EnableDHCP, const std::array<std::uint8_t, 3>& MAC, std::uint32_t IP,
                           std::uint32_t Mask, std::uint32_t Address)
{
    TUDPMsg msg = newSentMsg(Address, UDPMagicSetDeviceIP, 16);
    kvr::writeU8(msg.Payload, 4, EnableDHCP ? 1 : 0);
    std::copy(MAC.begin(), MAC.end(), msg.Payload.begin() + 5);
    kvr::writeBE32(msg.Payload, 8, IP);
    kvr::writeBE32(msg.Payload, 12, Mask);
    return msg;
}

} // namespace Kvrdata_ns
