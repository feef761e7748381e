#include "devemu/deviceoptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "devemu/devicemodel.h"
#include "diagnostics/codepage.h"
#include "diagnostics/fileaccess.h"
#include "kvrdata/byteorder.h"

namespace kvr::devemu {

namespace {

bool parseNumber(const std::string& text, std::uint32_t& out)
{
    bool ok = false;
    const qulonglong v = QString::fromStdString(text).toULongLong(&ok, 0);
    if (!ok || v > 0xFFFFFFFFull)
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// "N/N/...", each a module number.
bool parseModuleNumbers(const std::string& text, std::vector<std::uint16_t>& out)
{
    std::stringstream numbers(text);
    std::string number;
    std::uint32_t n = 0;
    while (std::getline(numbers, number, '/')) {
        if (!parseNumber(number, n) || n > 0xFFFF)
            return false;
        out.push_back(static_cast<std::uint16_t>(n));
    }
    return true;
}

} // namespace

std::uint32_t defaultSerial(const QHostAddress& address, std::uint32_t deviceId)
{
    const std::uint32_t serial = (address.toIPv4Address() & 0xFFFF) << 8 | (deviceId & 0xFF);
    // 1-254 would read as a device on that COM port.
    return serial > 254 ? serial : 0xFF0000 | serial;
}

namespace {

// One key being read: the device so far, why it is refused, and whether a serial number was given.
struct KeyInput {
    DeviceOptions& d;
    std::string& error;
    bool serialGiven = false;
};

// A key's rule: false refuses the item (with error set, or the plain "bad device item").
using KeyRule = bool (*)(KeyInput& in, const std::string& value);

bool setModules(KeyInput& in, const std::string& key, const std::string& value, std::vector<std::uint16_t>& list)
{
    if (parseModuleNumbers(value, list))
        return true;
    in.error = "bad " + key + "=" + value;
    return false;
}

bool readImage(KeyInput& in, const std::string& value)
{
    const auto bytes = kvr::diag::ReadWholeFile(value, DeviceModel::ImageMax + 1, &in.error);
    if (!bytes)
        return false;
    Bytes& image = in.d.image;
    image = *bytes;
    // A device file holds the image as it stands, its header giving its length.
    if (image.size() < DeviceModel::ImageHeaderSize || image.size() > DeviceModel::ImageMax ||
        std::string(image.begin(), image.begin() + 4) != "MPJ2" || kvr::readBE16(image, 58) != image.size()) {
        in.error = value + " is not a device file";
        return false;
    }
    return true;
}

// MODULE:PAGE:HEX
bool readPage(KeyInput& in, const std::string& value)
{
    const QStringList parts = QString::fromStdString(value).split(':');
    std::uint32_t module = 0;
    std::uint32_t page = 0;
    const QByteArray data = parts.size() == 3 ? QByteArray::fromHex(parts[2].toUtf8()) : QByteArray();
    if (parts.size() != 3 || !parseNumber(parts[0].toStdString(), module) || module > 0xFFFF ||
        !parseNumber(parts[1].toStdString(), page) || page > 254 || data.size() > 8 || data.size() * 2 != parts[2].size()) {
        in.error = "bad page=" + value;
        return false;
    }
    auto& pages = in.d.pages[static_cast<std::uint16_t>(module)];
    if (pages.size() <= page)
        pages.resize(page + 1, Bytes(8, 0));
    pages[page].assign(data.begin(), data.end());
    pages[page].resize(8, 0);
    return true;
}

// MODULE:FILE; the file name may hold colons of its own.
bool readStatusFile(KeyInput& in, const std::string& value)
{
    const auto colon = value.find(':');
    std::uint32_t module = 0;
    if (colon == std::string::npos || !parseNumber(value.substr(0, colon), module) || module > 0xFFFF) {
        in.error = "bad status=" + value;
        return false;
    }
    const auto bytes = kvr::diag::ReadWholeFile(value.substr(colon + 1), 255 * 8 + 1, &in.error);
    if (!bytes)
        return false;
    const auto pages = statusPagesFromImage(Bytes(bytes->begin(), bytes->end()));
    if (pages.empty() || bytes->size() > 255 * 8) {
        in.error = value.substr(colon + 1) + " is no status page (1 to 2040 bytes)";
        return false;
    }
    in.d.pages[static_cast<std::uint16_t>(module)] = pages;
    return true;
}

bool readCards(KeyInput& in, const std::string& value)
{
    std::stringstream list(value);
    std::string one;
    CardSpec card;
    while (std::getline(list, one, '/')) {
        if (!parseCardSpec(one, card)) {
            in.error = "bad cards=" + value;
            return false;
        }
        in.d.cards.push_back(card);
    }
    return true;
}

bool readLate(KeyInput& in, const std::string& value)
{
    const auto colon = value.find(':');
    std::uint32_t every = 0;
    std::uint32_t ms = 0;
    if (colon == std::string::npos || !parseNumber(value.substr(0, colon), every) || !parseNumber(value.substr(colon + 1), ms)) {
        in.error = "bad late=" + value;
        return false;
    }
    in.d.knobs.lateEvery = every;
    in.d.knobs.lateMs = static_cast<int>(ms);
    return true;
}

struct KeyEntry {
    DeviceKey key;
    KeyRule rule;
};

// Every key the option takes. The help text and the protocol notes name each (a test holds them to it).
constexpr KeyEntry KeyTable[] = {
    {{"ip", KeyKind::Device}, [](KeyInput& in, const std::string& v) { return in.d.address.setAddress(QString::fromStdString(v)); }},
    {{"port", KeyKind::Device},
     [](KeyInput& in, const std::string& v) {
         std::uint32_t n = 0;
         if (!parseNumber(v, n) || n > 65535)
             return false;
         in.d.port = static_cast<quint16>(n);
         return true;
     }},
    {{"pid", KeyKind::Device},
     [](KeyInput& in, const std::string& v) {
         if (v.size() > 4)
             return false;
         in.d.identity.projectId = 0;
         for (std::size_t i = 0; i < 4; ++i)
             in.d.identity.projectId = in.d.identity.projectId << 8 | (i < v.size() ? static_cast<std::uint8_t>(v[i]) : 0);
         return true;
     }},
    {{"did", KeyKind::Device}, [](KeyInput& in, const std::string& v) { return parseNumber(v, in.d.identity.deviceId); }},
    // Typed in a UTF-8 terminal; a device holds its name in its code page.
    {{"name", KeyKind::Device},
     [](KeyInput& in, const std::string& v) {
         in.d.identity.name = diag::StoredTextOf(v);
         return true;
     }},
    {{"stamp", KeyKind::Device}, [](KeyInput& in, const std::string& v) { return parseNumber(v, in.d.identity.configStamp); }},
    {{"image", KeyKind::Device}, readImage},
    {{"serial", KeyKind::Device},
     [](KeyInput& in, const std::string& v) { return in.serialGiven = parseNumber(v, in.d.identity.serial); }},
    {{"firmware", KeyKind::Device}, [](KeyInput& in, const std::string& v) { return parseNumber(v, in.d.identity.firmware); }},
    {{"hardware", KeyKind::Device},
     [](KeyInput& in, const std::string& v) {
         in.d.identity.hardwareName = diag::StoredTextOf(v);
         return true;
     }},
    {{"pty", KeyKind::Device}, [](KeyInput& in, const std::string&) { return in.d.serialLine = true; }},
    {{"quiet", KeyKind::Device}, [](KeyInput& in, const std::string&) { return in.d.quiet = true; }},
    {{"broadcasts", KeyKind::Device},
     [](KeyInput& in, const std::string& v) {
         if (v != "older" && v != "newer" && v != "both")
             return false;
         in.d.generation = v == "older" ? 1 : v == "newer" ? 2 : 0;
         return true;
     }},
    {{"modules", KeyKind::Device},
     [](KeyInput& in, const std::string& v) {
         if (parseModuleList(v, in.d.modules))
             return true;
         in.error = "bad modules=" + v;
         return false;
     }},
    {{"pages", KeyKind::Device},
     [](KeyInput& in, const std::string& v) {
         std::uint32_t n = 0;
         if (!parseNumber(v, n) || n >= 255)
             return false;
         in.d.identity.statusPages = n;
         return true;
     }},
    {{"page", KeyKind::Device}, readPage},
    {{"status", KeyKind::Device}, readStatusFile},
    {{"cards", KeyKind::Device}, readCards},
    {{"older-firmware", KeyKind::Knob}, [](KeyInput& in, const std::string&) { return in.d.knobs.olderFirmware = true; }},
    {{"silent", KeyKind::Knob},
     [](KeyInput& in, const std::string& v) { return setModules(in, "silent", v, in.d.knobs.silentModules); }},
    {{"burn-fail", KeyKind::Knob},
     [](KeyInput& in, const std::string& v) { return setModules(in, "burn-fail", v, in.d.knobs.burnFailModules); }},
    {{"burn-silent", KeyKind::Knob},
     [](KeyInput& in, const std::string& v) { return setModules(in, "burn-silent", v, in.d.knobs.burnSilentModules); }},
    {{"burn-stranger", KeyKind::Knob},
     [](KeyInput& in, const std::string& v) {
         std::uint32_t n = 0;
         if (!parseNumber(v, n) || n == 0 || n > 0xFFFF)
             return false;
         in.d.knobs.burnStranger = static_cast<std::uint16_t>(n);
         return true;
     }},
    {{"flash-burn", KeyKind::Knob}, [](KeyInput& in, const std::string&) { return in.d.knobs.flashBurn = true; }},
    {{"delay", KeyKind::Knob},
     [](KeyInput& in, const std::string& v) {
         std::uint32_t n = 0;
         if (!parseNumber(v, n))
             return false;
         in.d.knobs.delayMs = static_cast<int>(n);
         return true;
     }},
    {{"drop", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return parseNumber(v, in.d.knobs.dropEvery); }},
    {{"dup", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return parseNumber(v, in.d.knobs.duplicateEvery); }},
    {{"late", KeyKind::Knob}, readLate},
    {{"cut-after", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return parseNumber(v, in.d.knobs.cutAfter); }},
    {{"corrupt-crc", KeyKind::Knob}, [](KeyInput& in, const std::string&) { return in.d.knobs.corruptCrc = true; }},
    {{"bad-id", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return parseNumber(v, in.d.knobs.wrongIdEvery); }},
    {{"bad-len", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return parseNumber(v, in.d.knobs.wrongLengthEvery); }},
    {{"flip", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return parseNumber(v, in.d.knobs.flipDataEvery); }},
};

} // namespace

std::vector<DeviceKey> deviceKeys()
{
    std::vector<DeviceKey> keys;
    for (const KeyEntry& entry : KeyTable)
        keys.push_back(entry.key);
    return keys;
}

bool parseDevice(const std::string& text, DeviceOptions& d, std::string& error)
{
    std::stringstream items(text);
    std::string item;
    KeyInput in{d, error};
    while (std::getline(items, item, ',')) {
        const auto eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        const auto entry = std::find_if(std::begin(KeyTable), std::end(KeyTable), [&](const KeyEntry& e) { return e.key.name == key; });
        if (entry == std::end(KeyTable) || !entry->rule(in, value)) {
            if (error.empty())
                error = "bad device item " + item;
            return false;
        }
    }
    if (!in.serialGiven)
        d.identity.serial = defaultSerial(d.address, d.identity.deviceId);
    return true;
}

} // namespace kvr::devemu
