// What the device sends unasked: its status records, error reports, global logic states and
// the states of its logic sources.

#include "devemu/devicemodel.h"

#include "commserver/devicestatus.h"
#include "kvrdata/udpmsgv6.h"

#include "devemu/devicewire.h"

namespace kvr::devemu {

// The block ID puts ClassLogicState in its top 16 bits. The data is the ID high byte, the ID low
// byte, then the state: for example, ID 0x1234 with state 1 gives {0x12, 0x34, 0x01}. An ID never
// stored reports state 0.
DeviceFrame DeviceModel::logicStateBlock(std::uint16_t id) const
{
    const auto it = logicStates_.find(id);
    const std::uint8_t state = it == logicStates_.end() ? 0 : it->second;
    const Bytes data{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), state};
    return commserver::makeDeviceFrame(ClassLogicState << 16, data);
}

DeviceFrame DeviceModel::setLogicState(std::uint16_t id, std::uint8_t state)
{
    // Once the map holds LogicStatesMax IDs, a new ID is not stored and goes on reporting 0, while
    // IDs already held still update. The report block is returned either way.
    if (logicStates_.size() < LogicStatesMax || logicStates_.count(id) != 0)
        logicStates_[id] = state;
    return logicStateBlock(id);
}

Bytes DeviceModel::statusDatagram() const
{
    commserver::DeviceStatusRecord record;
    record.serial = identity_.serial;
    record.deviceId = identity_.deviceId;
    record.projectId = identity_.projectId;
    // configStamp() takes the change time from a loaded image's header, falling back to the
    // identity's value.
    record.configStamp = configStamp();
    record.name = identity_.name;
    // Without modules, one entry: the frame's controller; device lists leave out frames that report none.
    record.modules = modules_.empty() ? std::vector<ModuleEntry>{{1, 0, 0}} : modules_;
    return commserver::deviceStatusDatagram(record);
}

Bytes DeviceModel::deviceRecordDatagram() const
{
    Kvrdata_ns::TBCDevice device;
    // Only the serial's low 24 bits go into MAC, and only the device ID's low byte goes into DID.
    device.MAC = identity_.serial & 0xFFFFFF;
    device.DID = static_cast<std::uint8_t>(identity_.deviceId);
    device.PID = identity_.projectId;
    device.TS = configStamp();
    device.HardwareName = identity_.hardwareName;
    device.DeviceName = identity_.name;
    device.FirmwareVersion = identity_.firmware;
    device.DeviceType = 1;
    Bytes record;
    device.ToVariant(record);
    Bytes out;
    ByteWriter w(out);
    // The record type word comes first, big-endian, followed by the record as TBCDevice::ToVariant
    // encodes it.
    w.be32(DeviceRecordType);
    w.bytes(record);
    return out;
}

DeviceFrame DeviceModel::errorReport(std::uint16_t module, std::uint16_t code, std::uint16_t param1, std::uint16_t param2) const
{
    // The module fills the low 16 bits of the block ID. For example, code 0x0102, param1 3 and
    // param2 4 give the data 01 02 00 00 00 03 00 04.
    return commserver::makeDeviceFrame(0x0F100000u | module, be32Bytes(static_cast<std::uint32_t>(code) << 16,
                                                                       static_cast<std::uint32_t>(param1) << 16 | param2));
}

Bytes DeviceModel::globalLogicDatagram(std::uint16_t number, bool state) const
{
    Bytes out;
    ByteWriter w(out);
    // This builds 17 bytes: the magic word, the project ID, two single bytes, the 0x11500000 word,
    // the number big-endian and the state byte.
    w.be32(0x20081996);
    w.be32(identity_.projectId);
    w.u8(3);
    w.u8(0);
    w.be32(0x11500000);
    w.be16(number);
    w.u8(state ? 1 : 0);
    return out;
}

} // namespace kvr::devemu
