#pragma once
// The emulator's --device option: KEY=VALUE,... into the device it describes.

#include <QHostAddress>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "devemu/devicemodel.h"

namespace kvr::devemu {

struct DeviceOptions {
    QHostAddress address{QStringLiteral("127.0.0.2")};
    quint16 port = 0;
    DeviceIdentity identity;
    FaultKnobs knobs;
    std::vector<ModuleEntry> modules;
    std::map<std::uint16_t, std::vector<Bytes>> pages;
    std::vector<CardSpec> cards;
    Bytes image;
    int generation = 0;
    bool serialLine = false;
    bool quiet = false; // no status broadcasts until the command talk
};

// The serial number of a device given none: the last two bytes of its IP address and its device
// ID (127.0.0.3 with device ID 2: 0x000302), so that devices at other addresses differ.
std::uint32_t defaultSerial(const QHostAddress& address, std::uint32_t deviceId);

// A key of --device: what the device is, or how it fails on purpose.
enum class KeyKind { Device, Knob };
struct DeviceKey {
    std::string_view name;
    KeyKind kind;
};
// Every key parseDevice takes, in its own table's order.
std::vector<DeviceKey> deviceKeys();

// False with error set on a bad key or value; a device given no serial number gets its default.
bool parseDevice(const std::string& text, DeviceOptions& d, std::string& error);

} // namespace kvr::devemu
