/*
 * Holds one received UDP datagram and decodes it lazily into a device, a routing table or a plain
 * control block. TUDPMsgV6 keeps the raw bytes in a block stream; the first query for type,
 * device, routing or block runs Decode once, and the result is cached until new data is read
 * through Describe or the cache is discarded. Types with all bits of V6ExtendedMask set are parsed
 * from the bytes after the type word in wire order, while older records are first reversed to host
 * order field by field, in place. TBCDevice, TBCRouting and its TBCCrosspoint elements hand their
 * fields to a block filter, which reads or writes them.
 */
#include "kvrdata/udpmsgv6.h"

#include "kvrdata/blockstream.h"
#include "kvrdata/blockfilter.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/deviceaddr.h"
#include "kvrdata/initfilter.h"

#include <algorithm>
#include <span>
#include <vector>

namespace Kvrdata_ns {

namespace {

// Older-style status record, offsets from the type.
constexpr std::size_t StatusMAC = 4;
constexpr std::size_t StatusDID = 8;
constexpr std::size_t StatusPID = 12;
constexpr std::size_t StatusTS = 16;
constexpr std::size_t V6StatusName = 20;
constexpr std::size_t V6StatusNameSize = 10;
constexpr std::size_t V6StatusCount = 30;
constexpr std::size_t V6StatusEntries = 32;
constexpr std::size_t StatusMaxEntries = 32;
// The type given to every device decoded from an older-style status record.
constexpr std::uint8_t StatusDeviceType = 42;

// Other records below the extended types: a 32-bit value at 4 and the control-block ID at 10.
constexpr std::size_t RecordValue = 4;
constexpr std::size_t RecordID = 10;

// Routing record, offsets after the type.
constexpr std::size_t RoutingHeader = 6;
constexpr std::size_t RoutingPairSize = 8;

constexpr unsigned FirmwareAlias = 0x02041B00;
constexpr unsigned FirmwareAliasFor = 0x05630000;

// A FromBuffer result at or above this value counts as a failed decode.
constexpr short FatalStatus = 999;
// A value read that ends with a status above "end of block reached" did not deliver its bytes.
constexpr short LastGoodReadStatus = 2;

// Count is compared with the room left after Offset, so Offset + Count is never formed and cannot
// overflow.
bool fits(std::span<const std::uint8_t> Data, std::size_t Offset, std::size_t Count)
{
    return Offset <= Data.size() && Count <= Data.size() - Offset;
}

// Reverses a field to host order, only when it lies wholly inside the data.
void reverseField(std::span<std::uint8_t> Data, std::size_t Offset, std::size_t Count)
{
    if (fits(Data, Offset, Count))
        std::reverse(Data.begin() + static_cast<std::ptrdiff_t>(Offset),
                     Data.begin() + static_cast<std::ptrdiff_t>(Offset + Count));
}

// A 32-bit field in host order after conversion; 0 when it is not wholly present.
unsigned hostField(std::span<const std::uint8_t> Data, std::size_t Offset)
{
    return fits(Data, Offset, 4) ? kvr::readLE32(Data, Offset) : 0;
}

// Only the type word and the fixed 32-bit fields are reversed, plus, in a status, the 16-bit count
// and the first 16-bit half of each entry.
void convertToHostOrder(std::span<std::uint8_t> Data, std::uint32_t Type)
{
    reverseField(Data, 0, 4);
    if (Type != UDPMagicDeviceStatus) {
        reverseField(Data, RecordValue, 4);
        reverseField(Data, RecordID, 4);
        return;
    }
    for (std::size_t offset : {StatusMAC, StatusDID, StatusPID, StatusTS})
        reverseField(Data, offset, 4);
    if (!fits(Data, V6StatusCount, 2))
        return;
    // The count is read big-endian before its own bytes are reversed, and at most 32 entries are
    // converted; entries past the end of the data are skipped by reverseField.
    const std::size_t count = std::min<std::size_t>(kvr::readBE16(Data, V6StatusCount), StatusMaxEntries);
    reverseField(Data, V6StatusCount, 2);
    for (std::size_t i = 0; i < count; ++i)
        reverseField(Data, V6StatusEntries + 4 * i, 2);
}

// 20 bytes give Len 20 and 20 copied bytes; 256 or more give Len 0 and no data, since Len is a
// single byte.
std::unique_ptr<TKVRCANBlock> controlBlockCopy(std::uint32_t ID, std::span<const std::uint8_t> Bytes)
{
    auto block = std::make_unique<TKVRCANBlock>();
    block->ID = ID;
    // A record that does not fit the data bytes is kept as an empty block.
    block->Len = Bytes.size() < CANBlockDataSize ? static_cast<std::uint8_t>(Bytes.size()) : 0;
    std::copy_n(Bytes.begin(), block->Len, block->Data.begin());
    return block;
}

void fillFromStatus(TBCDevice& Device, std::span<const std::uint8_t> Data)
{
    // Init clears everything first, so fields the status does not set, such as HardwareName, keep
    // their initial values; fields cut off by a short record read as 0 through hostField.
    Device.Init();
    Device.MAC = hostField(Data, StatusMAC);
    // Only the low byte of the DID field is kept.
    Device.DID = static_cast<std::uint8_t>(hostField(Data, StatusDID));
    Device.PID = hostField(Data, StatusPID);
    Device.TS = hostField(Data, StatusTS);
    if (fits(Data, V6StatusName, V6StatusNameSize))
        Device.DeviceName.AssignChars(reinterpret_cast<const char*>(Data.data() + V6StatusName), V6StatusNameSize);
    Device.FirmwareVersion = 0;
    Device.DeviceType = StatusDeviceType;
}

// Extended records are not converted, so the PID and the address pairs are read big-endian; each
// field is read only when it is present.
void fillRouting(TBCRouting& Routing, std::span<const std::uint8_t> Data)
{
    if (fits(Data, 0, 4))
        Routing.PID = kvr::readBE32(Data, 0);
    if (fits(Data, 4, 1))
        Routing.DID = Data[4];
    std::size_t count = 0;
    if (fits(Data, 5, 1))
        count = std::min<std::size_t>(Data[5], (Data.size() - RoutingHeader) / RoutingPairSize);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = RoutingHeader + RoutingPairSize * i;
        Routing.AddCrosspoint(kvr::readBE32(Data, at), kvr::readBE32(Data, at + 4));
    }
    // CPCount is set to the number of pairs actually added, not to the claimed count.
    Routing.CPCount = static_cast<std::uint8_t>(count);
}

} // namespace

// ---- TBCModule, TBCCrosspoint -------------------------------------------------------------

TBCModule::TBCModule(TBlockObject* Parent)
    : TBlockObject(Parent, 0, false, false)
{
    Init();
}

void TBCModule::Describe(TBlockFilter* Filter)
{
    Filter->Transfer("MacOrPN", &MacOrPN);
    Filter->Transfer("Type", &Type);
}

TBCCrosspoint::TBCCrosspoint(TBlockObject* Parent)
    : TBlockObject(Parent, 0, false, false)
{
    Init();
}

void TBCCrosspoint::Describe(TBlockFilter* Filter)
{
    Filter->Transfer("OutputAddr", &OutputAddr);
    Filter->Transfer("InputAddr", &InputAddr);
}

// ---- TBCDevice ----------------------------------------------------------------------------

TBCDevice::TBCDevice(TBlockObject* Parent)
    : TBlockObject(Parent, 0, false, false)
    , Elem(this, 0, "Elem")
{
    Init();
}

// The firmware mapping runs after EndValues, so it applies whether the filter read or wrote.
void TBCDevice::Describe(TBlockFilter* Filter)
{
    BeginValues(Filter, false);
    Filter->Transfer("MAC", &MAC);
    Filter->Transfer("DID", &DID);
    Filter->Transfer("PID", &PID);
    Filter->Transfer("TS", &TS);
    Filter->Transfer("HardwareName", &HardwareName);
    Filter->Transfer("DeviceName", &DeviceName);
    Filter->Transfer("FirmwareVersion", &FirmwareVersion);
    Filter->Transfer("DeviceType", &DeviceType);
    EndValues(Filter);
    // Devices of one firmware line report an older number for the same release.
    if (FirmwareVersion == FirmwareAlias)
        FirmwareVersion = FirmwareAliasFor;
}

std::string TBCDevice::GetPIDStr() const
{
    return PIDToStr(PID);
}

// ---- TBCRouting ---------------------------------------------------------------------------

TBCRouting::TBCRouting(TBlockObject* Parent)
    : TBlockObject(Parent, 0, false, false)
    , Elem(this, 0, "Elem")
{
    Init();
}

// The element comes from Elem's own factory and is inserted and given AfterInsert before the
// addresses are set.
TBCCrosspoint* TBCRouting::AddCrosspoint(unsigned OutputAddr, unsigned InputAddr)
{
    auto* crosspoint = static_cast<TBCCrosspoint*>(Elem.CreateElement());
    Elem.Insert(crosspoint);
    crosspoint->AfterInsert();
    crosspoint->OutputAddr = OutputAddr;
    crosspoint->InputAddr = InputAddr;
    return crosspoint;
}

void TBCRouting::Describe(TBlockFilter* Filter)
{
    BeginValues(Filter, false);
    Filter->Transfer("PID", &PID);
    Filter->Transfer("DID", &DID);
    if (Filter->IsWriting()) {
        // The count says how many pairs follow, so it counts what is written.
        std::vector<TBCCrosspoint*> written;
        // At most CPCount elements are taken and null ones are skipped, so the written count can
        // be lower than CPCount.
        for (int i = 0; i < Elem.Size() && written.size() < CPCount; ++i)
            if (auto* crosspoint = Elem.Element(i))
                written.push_back(crosspoint);
        auto count = static_cast<std::uint8_t>(written.size());
        Filter->Transfer("CPCount", &count);
        for (TBCCrosspoint* crosspoint : written) {
            Filter->Transfer("CP->OutputAddr", &crosspoint->OutputAddr);
            Filter->Transfer("CP->InputAddr", &crosspoint->InputAddr);
        }
    } else {
        // Old crosspoints are removed first, so a read replaces the list instead of adding to it.
        Elem.RemoveAll();
        std::uint8_t count = CPCount;
        Filter->Transfer("CPCount", &count);
        // Initialising and clearing leave no crosspoints; only a data read brings pairs.
        if (!dynamic_cast<TInitFilter*>(Filter)) {
            for (std::uint8_t i = 0; i < count; ++i) {
                unsigned out = 0;
                unsigned in = 0;
                // A status above 2 means the value bytes were not delivered; the loop stops and
                // keeps only whole pairs, for example 3 of a claimed 5 when the data ends after
                // the third.
                if (Filter->Transfer("OutAddr", &out) > LastGoodReadStatus ||
                    Filter->Transfer("InAddr", &in) > LastGoodReadStatus)
                    break;
                AddCrosspoint(out, in);
            }
        }
        // After any read, CPCount matches the list.
        CPCount = static_cast<std::uint8_t>(Elem.Size());
    }
    EndValues(Filter);
}

// ---- TUDPMsgV6 ----------------------------------------------------------------------------

TUDPMsgV6::TUDPMsgV6(TBlockObject* Parent)
    : TBlockObject(Parent, 0, false, false)
    , Data(std::make_unique<TBlockStream>(this))
{
    Init();
}

TUDPMsgV6::~TUDPMsgV6()
{
    DiscardDecoded();
}

// FromIP and FromPort go as values, and the raw bytes follow as a nested object.
void TUDPMsgV6::Describe(TBlockFilter* Filter)
{
    BeginValues(Filter, false);
    Filter->Transfer("FromIP", &FromIP);
    Filter->Transfer("FromPort", &FromPort);
    EndValues(Filter);
    Filter->TransferObject("&Data", Data.get());
    if (!Filter->IsWriting())
        DiscardDecoded(); // new data decode afresh
}

// Resetting MsgType makes the next query decode again.
void TUDPMsgV6::DiscardDecoded()
{
    Device.reset();
    Routing.reset();
    CANBlock.reset();
    MsgType = V6NotDecoded;
}

// The getters decode on first use; the objects they point to are owned by this message and are
// destroyed when new data is read or the decoding is discarded.
int TUDPMsgV6::GetMsgType()
{
    Decode();
    return MsgType;
}

TBCDevice* TUDPMsgV6::GetDevice()
{
    Decode();
    return Device.get();
}

TBCRouting* TUDPMsgV6::GetRouting()
{
    Decode();
    return Routing.get();
}

TKVRCANBlock* TUDPMsgV6::GetCANBlock()
{
    Decode();
    return CANBlock.get();
}

void TUDPMsgV6::Decode()
{
    // Any other value, including V6TooShort, means decoding has already run, so its result is
    // reused.
    if (MsgType != V6NotDecoded)
        return;
    // Set before the length check, so data under 4 bytes is not examined again on each query.
    MsgType = V6TooShort;
    TMemoryStream& stream = *Data->GetStream();
    // The span views the stream's own memory, so the conversion below changes those bytes in
    // place.
    const std::span<std::uint8_t> data(stream.Memory(), static_cast<std::size_t>(stream.GetSize()));
    if (data.size() < 4)
        return;
    // The type word is big-endian on the wire.
    const std::uint32_t type = kvr::readBE32(data, 0);
    MsgType = static_cast<int>(type);

    if ((type & V6ExtendedMask) == V6ExtendedMask) {
        const auto body = data.subspan(4);
        if (type == V6TypeDevice) {
            Device.reset();
            Device = std::make_unique<TBCDevice>(this);
            // FromBuffer gets the bytes after the type word; its status stays in DecodeResult even
            // when the device is discarded.
            const short result = Device->FromBuffer(body.data(), static_cast<int>(body.size()));
            DecodeResult = static_cast<std::uint16_t>(result);
            if (result >= FatalStatus)
                DiscardDecoded(); // the next query tries again
        } else if (type >= V6TypeRoutingFirst && type <= V6TypeRoutingLast) {
            Routing.reset();
            Routing = std::make_unique<TBCRouting>(this);
            fillRouting(*Routing, body);
        } else {
            // Any other extended type becomes a control block whose ID is the type.
            CANBlock = controlBlockCopy(type, body);
        }
        return;
    }

    // Older-style records arrive in wire order; they are kept in host order from now on.
    convertToHostOrder(data, type);
    // Only the device status yields a device; every other older record becomes a control block
    // whose ID is the type and whose data include the type word.
    if (type == UDPMagicDeviceStatus) {
        Device.reset();
        Device = std::make_unique<TBCDevice>(this);
        fillFromStatus(*Device, data);
    } else {
        CANBlock = controlBlockCopy(type, data);
    }
}

} // namespace Kvrdata_ns
