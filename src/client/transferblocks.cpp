/*
 * Builds and decodes the fixed-layout control blocks for image, configuration-stream, status-page,
 * setup, name and file transfers. Each function either packs its arguments into a KVRCANBlock or
 * byte stream, or reads fields back from a received block or buffer. No function keeps state.
 * Every length a peer announces is clamped against both the block's Len and the field's own width
 * before any bytes are copied out.
 */
#include "client/transferblocks.h"

#include <algorithm>
#include <cstring>

#include "kvrdata/byteorder.h"

namespace kvr::client::transfer {

using Kvrdata_ns::CANBlockDataSize;

// Copies at most CANBlockDataSize bytes of Data and leaves the rest of the data array as the block
// was constructed.
KVRCANBlock MakeBlock(std::uint32_t ID, std::span<const std::uint8_t> Data)
{
    KVRCANBlock CB;
    CB.ID = ID;
    const std::size_t N = std::min(Data.size(), CANBlockDataSize);
    std::copy_n(Data.begin(), N, CB.Data.begin());
    CB.Len = static_cast<std::uint8_t>(std::min<std::size_t>(N, 255));
    return CB;
}

// Only the low 16 bits of the block number are kept, so 0x10005 gives the same ID as block 5.
std::uint32_t ImageReadID(unsigned Block) { return ImageReadClass + (Block & 0xFFFFu); }
std::uint32_t ImageWriteID(unsigned Block) { return ImageWriteClass + (Block & 0xFFFFu); }

int ImageSizeFromHeader(std::span<const std::uint8_t> Header)
{
    // Requires the four-byte magic at the start before any length field is read.
    if (Header.size() < ImageHeaderSize || std::memcmp(Header.data(), "MPJ2", 4) != 0)
        return 0;
    const std::size_t Size = kvr::readBE16(Header, ImageLengthOffset);
    if (Size < ImageHeaderSize || Size > ImageMaxSize)
        return 0;
    // For example, setup bytes 1000 and structure bytes 2000 are accepted only with a length field
    // of exactly 3200.
    if (ImageHeaderSize + kvr::readBE16(Header, ImageSetupSizeOffset) + kvr::readBE16(Header, ImageStructSizeOffset) != Size)
        return 0;
    return static_cast<int>(Size);
}

std::uint32_t StreamReadID(unsigned Index, bool Alternate)
{
    // Index 3 of the alternate stream gives the class + 3 + 0x8000. An index above 0x7FFF is
    // masked, so it cannot set the alternate bit.
    return StreamReadClass + (Index & 0x7FFFu) + (Alternate ? StreamAlternateBit : 0);
}

std::uint32_t StreamWriteID(unsigned Index, bool Alternate)
{
    return StreamWriteClass + (Index & 0x7FFFu) + (Alternate ? StreamAlternateBit : 0);
}

std::uint32_t StreamEndID(bool Alternate) { return StreamWriteID(StreamEndIndex, Alternate); }

int StreamSizeFromAnswer(const KVRCANBlock& Answer)
{
    // Reads data bytes 6-7 whatever Len holds. A size word of 0x0100 gives 256 + 20 = 276.
    return static_cast<int>(kvr::readBE16(Answer.Data, 6) + StreamSizeBias);
}

std::uint32_t StatusRequestID(int Module) { return StatusRequestClass + (static_cast<std::uint32_t>(Module) & 0xFFFFu); }

// The page number sits in bits 16-23 of the ID, which StatusAnswerMask does not compare.
unsigned StatusPage(const KVRCANBlock& CB) { return (CB.ID >> 16) & 0xFFu; }

bool StoreStatusPage(const KVRCANBlock& CB, std::span<std::uint8_t> Buffer)
{
    const unsigned Page = StatusPage(CB);
    if (Page == StatusEndPage)
        return false;
    const std::size_t At = std::size_t{Page} * StatusPageSize;
    // Testing At > size first keeps the subtraction from wrapping. With a 32-byte buffer, page 3
    // fills bytes 24-31, and page 4 (At 32, room 0) is refused.
    if (At > Buffer.size() || Buffer.size() - At < StatusPageSize)
        return false;
    std::copy_n(CB.Data.begin(), StatusPageSize, Buffer.begin() + static_cast<std::ptrdiff_t>(At));
    return true;
}

std::uint32_t ConfigTimeFromBlocks(std::span<const std::uint8_t> Bytes)
{
    // Bytes 6-9 of the 16 block bytes are header bytes 62-65.
    return kvr::readBE32(Bytes, ConfigTimeFirstByte);
}

namespace {
// A 32-bit value at an offset of the record's image (address 0-3, carried 4-7, payload from 8),
// in the host order the server delivers.
std::uint32_t StatusRecordValue(const Kvrdata_ns::TUDPMsg& Msg, std::size_t ImageOffset)
{
    // ImageOffset is counted in the record's image, so the payload offset is subtracted to index
    // into Payload.
    return kvr::readLE32(Msg.Payload, ImageOffset - Kvrdata_ns::UDPPayloadOffset);
}
} // namespace

bool StatusRecordMatches(const Kvrdata_ns::TUDPMsg& Msg, unsigned PID, unsigned DID)
{
    return StatusRecordValue(Msg, 16) == DID && StatusRecordValue(Msg, 20) == PID;
}

std::uint32_t StatusRecordStamp(const Kvrdata_ns::TUDPMsg& Msg) { return StatusRecordValue(Msg, 24); }

KVRCANBlock SetupChunkBlock(std::uint16_t Offset, std::span<const std::uint8_t> Bytes)
{
    KVRCANBlock CB;
    CB.ID = SetupChunkClass;
    // Ten input bytes give six taken and Len 8: the two offset bytes plus the chunk.
    const std::size_t N = std::min(Bytes.size(), SetupChunkSize);
    kvr::writeBE16(CB.Data, 0, Offset);
    std::copy_n(Bytes.begin(), N, CB.Data.begin() + 2);
    CB.Len = static_cast<std::uint8_t>(N + 2);
    return CB;
}

KVRCANBlock SetupSizeRequest(std::uint8_t SetupType, std::uint8_t Number)
{
    const std::uint8_t Data[] = {SetupType, Number};
    return MakeBlock(SetupHeaderClass, Data);
}

KVRCANBlock SetupStoreBlock(std::uint8_t SetupType, std::uint8_t Number, std::uint16_t Size)
{
    // The 16-bit size is stored high byte first. A SetupType of 255 wraps to 0 in the cast.
    const std::uint8_t Data[] = {static_cast<std::uint8_t>(SetupType + 1), Number, static_cast<std::uint8_t>(Size >> 8),
                                 static_cast<std::uint8_t>(Size)};
    return MakeBlock(SetupHeaderClass, Data);
}

KVRCANBlock SetupNamePart(std::uint32_t Type, std::uint8_t Number, std::uint8_t Part, const std::string& Name)
{
    KVRCANBlock CB;
    CB.ID = Type;
    CB.Len = 8;
    CB.Data[0] = Number;
    CB.Data[1] = Part;
    const std::size_t From = std::size_t{Part} * SetupNamePartLength;
    // Characters stop at the part's width and at the name's 12-character bound. For a 14-character
    // name, part 1 takes characters 6-11, and part 2 takes none.
    for (std::size_t i = 0; i < SetupNamePartLength && From + i < std::min(Name.size(), SetupNameLength); ++i)
        CB.Data[2 + i] = static_cast<std::uint8_t>(Name[From + i]);
    return CB;
}

KVRCANBlock FaderNamePart(std::uint16_t Channel, std::uint8_t Part, const std::string& Name)
{
    KVRCANBlock CB;
    CB.ID = FaderNameClass;
    CB.Len = 8;
    // Data[3] is not written here; the characters start at byte 4.
    kvr::writeBE16(CB.Data, 0, Channel);
    CB.Data[2] = Part;
    const std::size_t From = std::size_t{Part} * FaderNamePartLength;
    for (std::size_t i = 0; i < FaderNamePartLength && From + i < std::min(Name.size(), FaderNameLength); ++i)
        CB.Data[4 + i] = static_cast<std::uint8_t>(Name[From + i]);
    return CB;
}

KVRCANBlock FaderNameRequest(std::uint16_t Channel, std::uint8_t Part)
{
    const std::uint8_t Data[] = {static_cast<std::uint8_t>(Channel >> 8), static_cast<std::uint8_t>(Channel), Part};
    return MakeBlock(FaderNameClass, Data);
}

std::string NamePartText(const KVRCANBlock& CB, std::size_t From, std::size_t Width)
{
    // With Len 6, From 4 and Width 4, two characters are returned. A Len at or below From gives an
    // empty string.
    const std::size_t Held = CB.Len > From ? std::min<std::size_t>(CB.Len - From, Width) : 0;
    return std::string(reinterpret_cast<const char*>(CB.Data.data() + From), Held);
}

std::vector<std::uint8_t> ConsoleIDStream(unsigned A, std::uint8_t B, std::uint8_t C, std::uint8_t D, bool E)
{
    std::vector<std::uint8_t> Out;
    kvr::ByteWriter W(Out);
    W.be32(E ? 0xFE000004u : 0xFE000003u);
    W.be32(A);
    W.u8(B);
    // C fills the high nibble and D's low nibble the low one: C=2, D=0x13 gives 0x23.
    W.u8(static_cast<std::uint8_t>((C << 4) | (D & 0x0F)));
    return Out;
}

KVRCANBlock FileHeaderRequest(char Mode, std::uint32_t FileSize, const std::string& RemoteFileName)
{
    KVRCANBlock CB;
    CB.ID = FileHeaderID;
    // One byte of the text field is kept free: a 300-character name is cut to 243, giving Len 254.
    const std::size_t N = std::min(RemoteFileName.size(), FileHeaderTextSize - 1);
    CB.Data[5] = static_cast<std::uint8_t>(Mode);
    kvr::writeBE32(CB.Data, 6, FileSize);
    CB.Data[10] = static_cast<std::uint8_t>(N);
    std::copy_n(RemoteFileName.begin(), N, CB.Data.begin() + FileHeaderFixed);
    CB.Len = static_cast<std::uint8_t>(N + FileHeaderFixed);
    return CB;
}

TCBFileTransferHeader DecodeFileHeader(const KVRCANBlock& CB)
{
    TCBFileTransferHeader H;
    H.Result = kvr::readBE32(CB.Data, 0);
    H.Handle = CB.Data[4];
    H.Mode = static_cast<char>(CB.Data[5]);
    H.FileSize = kvr::readBE32(CB.Data, 6);
    const std::size_t Announced = std::min<std::size_t>(CB.Data[10], FileHeaderTextSize);
    const std::size_t Held = CB.Len > FileHeaderFixed ? CB.Len - FileHeaderFixed : 0;
    // Announced 20 with Len 25 leaves 14 held bytes, so 14 characters are taken.
    H.String.assign(reinterpret_cast<const char*>(CB.Data.data() + FileHeaderFixed), std::min(Announced, Held));
    return H;
}

KVRCANBlock FileDataBlock(std::uint32_t Offset, std::uint8_t Handle, std::span<const std::uint8_t> Data)
{
    KVRCANBlock CB;
    CB.ID = FileDataID;
    // At most 250 bytes are copied, so Len stays at or below 255.
    const std::size_t N = std::min(Data.size(), FileChunkSize);
    kvr::writeBE32(CB.Data, 0, Offset);
    CB.Data[4] = Handle;
    std::copy_n(Data.begin(), N, CB.Data.begin() + FileDataPrefix);
    CB.Len = static_cast<std::uint8_t>(N + FileDataPrefix);
    return CB;
}

std::span<const std::uint8_t> FileDataBytes(const KVRCANBlock& CB)
{
    if (CB.Len <= FileDataPrefix)
        return {};
    return std::span<const std::uint8_t>(CB.Data).subspan(FileDataPrefix, CB.Len - FileDataPrefix);
}

KVRCANBlock FileEndBlock(std::uint32_t Result, std::uint8_t Handle, std::uint32_t CRC, std::uint8_t Len)
{
    KVRCANBlock CB;
    CB.ID = FileEndID;
    // Len is the caller's choice and is not derived from the fields written.
    CB.Len = Len;
    kvr::writeBE32(CB.Data, 0, Result);
    CB.Data[4] = Handle;
    kvr::writeBE32(CB.Data, 5, CRC);
    return CB;
}

std::uint32_t FileEndResult(const KVRCANBlock& CB) { return kvr::readBE32(CB.Data, 0); }
std::uint32_t FileEndCRC(const KVRCANBlock& CB) { return kvr::readBE32(CB.Data, 5); }

std::string FileEndText(const KVRCANBlock& CB)
{
    const std::size_t Held = CB.Len > FileEndTextOffset ? CB.Len - FileEndTextOffset : 0;
    // Byte 9, just after the CRC, announces the text length, which is then clamped to the bytes
    // Len holds past offset 10.
    const std::size_t N = std::min<std::size_t>(CB.Data[9], Held);
    return std::string(reinterpret_cast<const char*>(CB.Data.data() + FileEndTextOffset), N);
}

// 100000 bytes give (1 + 1) × 3 = 6 seconds.
unsigned FlashBurnLimit(std::uint64_t Size) { return static_cast<unsigned>((Size / 65535 + 1) * 3); }

} // namespace kvr::client::transfer
