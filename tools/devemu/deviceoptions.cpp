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
#include "diagnostics/numbertext.h"
#include "kvrdata/byteorder.h"

namespace kvr::devemu {

std::uint32_t defaultSerial(const QHostAddress& address, std::uint32_t deviceId)
{
    const std::uint32_t serial = (address.toIPv4Address() & 0xFFFF) << 8 | (deviceId & 0xFF);
    // 1-254 would read as a device on that COM port.
    return serial > 254 ? serial : 0xFF0000 | serial;
}

namespace {

constexpr std::int64_t Bits32 = 0xFFFFFFFF;
constexpr std::int64_t Word = 0xFFFF;
constexpr std::int64_t LongestMs = 0x7FFFFFFF; // what a timer takes

// One key being read: the device so far, why it is refused, and whether a serial number was given.
struct KeyInput {
    DeviceOptions& d;
    std::string& error;
    bool serialGiven = false;

    // Text as the number called Name in Min..Max, by the one rule of a typed number, into Out;
    // false with the refusal in error.
    template <typename T>
    bool number(std::string_view Name, const std::string& Text, std::int64_t Max, T& Out, std::int64_t Min = 0)
    {
        const auto value = diag::ReadNumber(Name, Text, Min, Max, error);
        if (value)
            Out = static_cast<T>(*value);
        return value.has_value();
    }

    // "N/N/...", each a module number.
    bool modules(const std::string& Text, std::vector<std::uint16_t>& Out)
    {
        std::uint16_t n = 0;
        for (const std::string& one : slashPieces(Text)) {
            if (!number("NUMBER", one, Word, n))
                return false;
            Out.push_back(n);
        }
        return true;
    }

    // The pieces of "A/B/..." with the empty ones among them: an empty list, or an empty piece
    // before, between or after the others, is a piece that its reader refuses with why.
    static std::vector<std::string> slashPieces(const std::string& Text)
    {
        std::vector<std::string> pieces;
        for (std::size_t start = 0;;) {
            const std::size_t slash = Text.find('/', start);
            pieces.push_back(Text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos)
                return pieces;
            start = slash + 1;
        }
    }
};

// A key's rule: false refuses the item (with why in error, or without when the item says it).
using KeyRule = bool (*)(KeyInput& in, const std::string& value);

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
    if (parts.size() != 3) {
        in.error = "\"" + value + "\" is not MODULE:PAGE:HEX";
        return false;
    }
    std::uint16_t module = 0;
    std::uint32_t page = 0;
    if (!in.number("MODULE", parts[0].toStdString(), Word, module) || !in.number("PAGE", parts[1].toStdString(), 254, page))
        return false;
    const QByteArray data = QByteArray::fromHex(parts[2].toUtf8());
    if (data.size() > 8 || data.size() * 2 != parts[2].size()) {
        in.error = "HEX \"" + parts[2].toStdString() + "\" is not up to 8 pairs of hex digits";
        return false;
    }
    auto& pages = in.d.pages[module];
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
    std::uint16_t module = 0;
    if (colon == std::string::npos) {
        in.error = "\"" + value + "\" is not MODULE:FILE";
        return false;
    }
    if (!in.number("MODULE", value.substr(0, colon), Word, module))
        return false;
    const auto bytes = kvr::diag::ReadWholeFile(value.substr(colon + 1), 255 * 8 + 1, &in.error);
    if (!bytes)
        return false;
    const auto pages = statusPagesFromImage(Bytes(bytes->begin(), bytes->end()));
    if (pages.empty() || bytes->size() > 255 * 8) {
        in.error = value.substr(colon + 1) + " is no status page (1 to 2040 bytes)";
        return false;
    }
    in.d.pages[module] = pages;
    return true;
}

bool readCards(KeyInput& in, const std::string& value)
{
    CardSpec card;
    for (const std::string& one : KeyInput::slashPieces(value)) {
        if (!parseCardSpec(one, card, in.error))
            return false;
        in.d.cards.push_back(card);
    }
    return true;
}

// N:MS
bool readLate(KeyInput& in, const std::string& value)
{
    const auto colon = value.find(':');
    if (colon == std::string::npos) {
        in.error = "\"" + value + "\" is not N:MS";
        return false;
    }
    return in.number("N", value.substr(0, colon), Bits32, in.d.knobs.lateEvery) &&
           in.number("MS", value.substr(colon + 1), LongestMs, in.d.knobs.lateMs);
}

struct KeyEntry {
    DeviceKey key;
    KeyRule rule;
};

// Every key the option takes. The help text and the protocol notes name each (a test holds them to it).
constexpr KeyEntry KeyTable[] = {
    {{"ip", KeyKind::Device}, [](KeyInput& in, const std::string& v) { return in.d.address.setAddress(QString::fromStdString(v)); }},
    {{"port", KeyKind::Device}, [](KeyInput& in, const std::string& v) { return in.number("port", v, Word, in.d.port); }},
    {{"pid", KeyKind::Device},
     [](KeyInput& in, const std::string& v) {
         if (v.size() > 4)
             return false;
         in.d.identity.projectId = 0;
         for (std::size_t i = 0; i < 4; ++i)
             in.d.identity.projectId = in.d.identity.projectId << 8 | (i < v.size() ? static_cast<std::uint8_t>(v[i]) : 0);
         return true;
     }},
    {{"did", KeyKind::Device}, [](KeyInput& in, const std::string& v) { return in.number("did", v, Bits32, in.d.identity.deviceId); }},
    // Typed in a UTF-8 terminal; a device holds its name in its code page.
    {{"name", KeyKind::Device},
     [](KeyInput& in, const std::string& v) {
         in.d.identity.name = diag::StoredTextOf(v);
         return true;
     }},
    {{"stamp", KeyKind::Device},
     [](KeyInput& in, const std::string& v) { return in.number("stamp", v, Bits32, in.d.identity.configStamp); }},
    {{"image", KeyKind::Device}, readImage},
    {{"serial", KeyKind::Device},
     [](KeyInput& in, const std::string& v) { return in.serialGiven = in.number("serial", v, Bits32, in.d.identity.serial); }},
    {{"firmware", KeyKind::Device},
     [](KeyInput& in, const std::string& v) { return in.number("firmware", v, Bits32, in.d.identity.firmware); }},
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
    {{"modules", KeyKind::Device}, [](KeyInput& in, const std::string& v) { return parseModuleList(v, in.d.modules, in.error); }},
    {{"pages", KeyKind::Device}, [](KeyInput& in, const std::string& v) { return in.number("pages", v, 254, in.d.identity.statusPages); }},
    {{"page", KeyKind::Device}, readPage},
    {{"status", KeyKind::Device}, readStatusFile},
    {{"cards", KeyKind::Device}, readCards},
    {{"older-firmware", KeyKind::Knob}, [](KeyInput& in, const std::string&) { return in.d.knobs.olderFirmware = true; }},
    {{"silent", KeyKind::Knob},
     [](KeyInput& in, const std::string& v) { return in.modules(v, in.d.knobs.silentModules); }},
    {{"burn-fail", KeyKind::Knob},
     [](KeyInput& in, const std::string& v) { return in.modules(v, in.d.knobs.burnFailModules); }},
    {{"burn-silent", KeyKind::Knob},
     [](KeyInput& in, const std::string& v) { return in.modules(v, in.d.knobs.burnSilentModules); }},
    {{"burn-stranger", KeyKind::Knob},
     [](KeyInput& in, const std::string& v) { return in.number("burn-stranger", v, Word, in.d.knobs.burnStranger, 1); }},
    {{"flash-burn", KeyKind::Knob}, [](KeyInput& in, const std::string&) { return in.d.knobs.flashBurn = true; }},
    {{"delay", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return in.number("delay", v, LongestMs, in.d.knobs.delayMs); }},
    {{"drop", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return in.number("drop", v, Bits32, in.d.knobs.dropEvery); }},
    {{"dup", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return in.number("dup", v, Bits32, in.d.knobs.duplicateEvery); }},
    {{"late", KeyKind::Knob}, readLate},
    {{"cut-after", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return in.number("cut-after", v, Bits32, in.d.knobs.cutAfter); }},
    {{"corrupt-crc", KeyKind::Knob}, [](KeyInput& in, const std::string&) { return in.d.knobs.corruptCrc = true; }},
    {{"bad-id", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return in.number("bad-id", v, Bits32, in.d.knobs.wrongIdEvery); }},
    {{"bad-len", KeyKind::Knob},
     [](KeyInput& in, const std::string& v) { return in.number("bad-len", v, Bits32, in.d.knobs.wrongLengthEvery); }},
    {{"flip", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return in.number("flip", v, Bits32, in.d.knobs.flipDataEvery); }},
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
            error = "bad device item " + item + (error.empty() ? "" : ": " + error);
            return false;
        }
    }
    if (!in.serialGiven)
        d.identity.serial = defaultSerial(d.address, d.identity.deviceId);
    return true;
}

} // namespace kvr::devemu
