// The device image and the two configuration streams: fresh ones, and their reads and writes.

#include "devemu/devicemodel.h"

#include <algorithm>
#include <string>
#include <utility>

#include "devemu/devicewire.h"

namespace kvr::devemu {

Bytes DeviceModel::defaultConfigStream(const DeviceIdentity& identity)
{
    // Blocks 1-4 are bytes 8-39: device ID at 12, name at 20-35, project ID at 36-39; the size
    // word at 14-15 counts the stream without its first 20 bytes.
    Bytes stream(40, 0);
    writeBE16(stream, 14, static_cast<std::uint16_t>(stream.size() - 20));
    stream[12] = static_cast<std::uint8_t>(identity.deviceId);
    putText(stream, 20, identity.name.substr(0, 16), 16);
    writeBE32(stream, 36, identity.projectId);
    return stream;
}

namespace {

// Header fields of an image (all counts one byte, sizes 16 bits).
constexpr std::size_t FrameTypeAt = 52;
constexpr std::size_t SetupCountAt = 53;
constexpr std::size_t SetupSizeAt = 54;
constexpr std::size_t StructSizeAt = 56;
constexpr std::size_t TotalSizeAt = 58;
constexpr std::size_t StructCountAt = 60;
constexpr std::size_t ChangeTimeAt = 62;
constexpr std::size_t ProgramBusesAt = 71;
constexpr std::size_t AnalogLevelAt = 73;
constexpr std::size_t DigitalLevelAt = 77;
constexpr std::size_t DeviceIdAt = 78;
constexpr std::size_t PowerSuppliesAt = 96;
constexpr std::size_t ChipCardAt = 110;

// An entry of either list: its ID or type, a zero byte, the payload's length, the payload.
void appendEntry(Bytes& image, std::uint8_t id, const Bytes& payload)
{
    image.push_back(id);
    image.push_back(0);
    image.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    image.push_back(static_cast<std::uint8_t>(payload.size()));
    image.insert(image.end(), payload.begin(), payload.end());
}

} // namespace

Bytes DeviceModel::defaultImage(const DeviceIdentity& identity)
{
    // A frame as it leaves the factory, holding what the configuration tool gives a new device: the
    // 30-slot frame with its DSP card in slot 10, two stereo program buses, the monitor buses'
    // sources and pool 1's name. Its DSPs carry the configuration, so it can be read, saved and
    // sent back as it is.
    Bytes image(ImageHeaderSize, 0);
    putText(image, 0, "MPJ2", 4);
    writeBE16(image, 4, 5);
    writeBE16(image, 6, 1);
    writeBE16(image, 8, 9);
    writeBE16(image, 10, 409);
    writeBE32(image, 12, identity.projectId);
    putText(image, 16, identity.name.substr(0, 35), 36);
    putText(image, ChipCardAt, identity.name.substr(0, 10), 10);
    writeBE32(image, ChangeTimeAt, identity.configStamp);
    writeBE32(image, DeviceIdAt, identity.deviceId);
    image[FrameTypeAt] = 1;
    image[ProgramBusesAt] = 2;
    image[AnalogLevelAt] = 18;
    image[DigitalLevelAt] = 21;
    image[PowerSuppliesAt] = 0x10; // one 5 V supply

    // Setup entries: the DSP card (type 848) in slot index 9.
    appendEntry(image, 9, {0x03, 0x50, 0, 0xFE, 0, 0, 0, 0});
    const std::size_t setupSize = image.size() - ImageHeaderSize;

    // Structures: pool names (24), monitor bus sources (15), summing buses (19).
    Bytes pools(11, 0);
    putText(pools, 1, "Pool 1", 10);
    appendEntry(image, 24, pools);
    Bytes monitor(24, 0);
    for (std::size_t i = 0; i < 12; ++i)
        writeBE16(monitor, 2 * i, i % 2 == 0 ? 0x6002 : 0x6003);
    appendEntry(image, 15, monitor);
    Bytes buses(64, 0);
    for (std::size_t b = 0; b < 2; ++b) {
        putText(buses, 32 * b, "Program Bus " + std::to_string(b + 1), 16);
        buses[32 * b + 16] = 0x80; // stereo
        buses[32 * b + 17] = 39;   // limiter threshold
        buses[32 * b + 18] = 6;    // limiter release
    }
    appendEntry(image, 19, buses);

    image[SetupCountAt] = 1;
    writeBE16(image, SetupSizeAt, static_cast<std::uint16_t>(setupSize));
    image[StructCountAt] = 3;
    writeBE16(image, StructSizeAt, static_cast<std::uint16_t>(image.size() - ImageHeaderSize - setupSize));
    writeBE16(image, TotalSizeAt, static_cast<std::uint16_t>(image.size()));
    return image;
}

void DeviceModel::readImage(std::vector<Answer>& out, const DeviceFrame& in, std::uint32_t n)
{
    if (n == 0)
        return;
    Bytes chunk(8, 0);
    const std::size_t at = static_cast<std::size_t>(n - 1) * 8;
    for (std::size_t i = 0; i < 8 && at + i < image_.size(); ++i)
        chunk[i] = image_[at + i];
    answer(out, in.id, chunk);
}

void DeviceModel::writeImage(std::vector<Answer>& out, const DeviceFrame& in, std::uint32_t n)
{
    if (n == 0 || !writing_) {
        // A write starts from the image the device holds; blocks it does not send stay as they are.
        stagedImage_ = image_;
        writing_ = true;
        if (n == 0)
            return; // the start of a write: nothing to answer
    }
    const std::size_t at = static_cast<std::size_t>(n - 1) * 8;
    const std::size_t len = std::min<std::size_t>(in.len, 8);
    if (at + len > ImageMax)
        return;
    if (stagedImage_.size() < at + len)
        stagedImage_.resize(at + len, 0);
    std::copy_n(in.data.begin(), len, stagedImage_.begin() + static_cast<std::ptrdiff_t>(at));
    if (n == 1) {
        image_ = std::exchange(stagedImage_, {}); // the block that ends the write
        writing_ = false;
    }
    answer(out, in.id, {});
}

void DeviceModel::configStreamRead(std::vector<Answer>& out, const DeviceFrame& in)
{
    const bool alternate = (in.id & 0x8000) != 0;
    const std::size_t block = in.id & 0x7FFF;
    const Bytes& stream = streams_[alternate ? 1 : 0];
    Bytes chunk(8, 0);
    for (std::size_t i = 0; i < 8 && block * 8 + i < stream.size(); ++i)
        chunk[i] = stream[block * 8 + i];
    answer(out, in.id, chunk);
}

void DeviceModel::configStreamWrite(std::vector<Answer>& out, const DeviceFrame& in)
{
    const bool alternate = (in.id & 0x8000) != 0;
    const std::size_t block = in.id & 0x7FFF;
    Bytes& pending = pendingStreams_[alternate ? 1 : 0];
    if (block == StreamBlocksMax) {
        // The end marker: the written stream replaces the stored one.
        streams_[alternate ? 1 : 0] = std::exchange(pending, {});
        return;
    }
    const std::size_t len = std::min<std::size_t>(in.len, 8);
    if (pending.size() < block * 8 + len)
        pending.resize(block * 8 + len, 0);
    std::copy_n(in.data.begin(), len, pending.begin() + static_cast<std::ptrdiff_t>(block * 8));
    answer(out, in.id, {});
}

std::uint32_t DeviceModel::configStamp() const
{
    // The running configuration's change time, as a loaded image carries it in its header.
    return image_.size() >= ChangeTimeAt + 4 ? readBE32(image_, ChangeTimeAt) : identity_.configStamp;
}

} // namespace kvr::devemu
