#include "devemu/deviceoptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <iterator>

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
// What the device holds of a name: its image 35 characters; the newer device record 10 of a
// hardware name.
constexpr std::size_t NameMax = 35;
constexpr std::size_t HardwareNameMax = 10;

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

    // Text typed in a UTF-8 terminal as the device holds it, in its code page: one to Max
    // characters, into Out; false with the refusal in error.
    bool text(std::string_view Name, const std::string& Text, std::size_t Max, std::string& Out)
    {
        const std::string stored = diag::StoredTextOf(Text);
        if (stored.empty() || stored.size() > Max) {
            error = std::string(Name) + " holds " + std::to_string(stored.size()) + " characters, not 1 to " + std::to_string(Max);
            return false;
        }
        Out = stored;
        return true;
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
    // Every character a hex digit: the decoder skips any other.
    const QByteArray hex = parts[2].toUtf8();
    const bool digits = std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    if (!digits || hex.isEmpty() || hex.size() > 16 || hex.size() % 2 != 0) {
        in.error = "HEX \"" + parts[2].toStdString() + "\" is not 1 to 8 pairs of hex digits";
        return false;
    }
    const QByteArray data = QByteArray::fromHex(hex);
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

// A key that is a switch stands alone; any other takes a value after "=".
constexpr bool Switch = true;

struct KeyEntry {
    DeviceKey key;
    KeyRule rule;
    bool isSwitch = false;
};

// Every key the option takes. The help text and the protocol notes name each (a test holds them to it).
constexpr KeyEntry KeyTable[] = {
    {{"ip", KeyKind::Device},
     [](KeyInput& in, const std::string& v) {
         if (in.d.address.setAddress(QString::fromStdString(v)))
             return true;
         in.error = "ip \"" + v + "\" is not an address";
         return false;
     }},
    {{"port", KeyKind::Device}, [](KeyInput& in, const std::string& v) { return in.number("port", v, Word, in.d.port); }},
    {{"pid", KeyKind::Device},
     [](KeyInput& in, const std::string& v) {
         const bool letters = std::all_of(v.begin(), v.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
         if (v.empty() || v.size() > 4 || !letters) {
             in.error = "pid \"" + v + "\" is not one to four letters";
             return false;
         }
         in.d.identity.projectId = 0;
         for (std::size_t i = 0; i < 4; ++i)
             in.d.identity.projectId = in.d.identity.projectId << 8 | (i < v.size() ? static_cast<std::uint8_t>(v[i]) : 0);
         return true;
     }},
    {{"did", KeyKind::Device}, [](KeyInput& in, const std::string& v) { return in.number("did", v, Bits32, in.d.identity.deviceId); }},
    // Typed in a UTF-8 terminal; a device holds its name in its code page.
    {{"name", KeyKind::Device}, [](KeyInput& in, const std::string& v) { return in.text("name", v, NameMax, in.d.identity.name); }},
    {{"stamp", KeyKind::Device},
     [](KeyInput& in, const std::string& v) { return in.number("stamp", v, Bits32, in.d.identity.configStamp); }},
    {{"image", KeyKind::Device}, readImage},
    {{"serial", KeyKind::Device},
     [](KeyInput& in, const std::string& v) { return in.serialGiven = in.number("serial", v, Bits32, in.d.identity.serial); }},
    {{"firmware", KeyKind::Device},
     [](KeyInput& in, const std::string& v) { return in.number("firmware", v, Bits32, in.d.identity.firmware); }},
    {{"hardware", KeyKind::Device},
     [](KeyInput& in, const std::string& v) { return in.text("hardware", v, HardwareNameMax, in.d.identity.hardwareName); }},
    {{"pty", KeyKind::Device}, [](KeyInput& in, const std::string&) { return in.d.serialLine = true; }, Switch},
    {{"quiet", KeyKind::Device}, [](KeyInput& in, const std::string&) { return in.d.quiet = true; }, Switch},
    {{"broadcasts", KeyKind::Device},
     [](KeyInput& in, const std::string& v) {
         if (v != "older" && v != "newer" && v != "both") {
             in.error = "broadcasts \"" + v + "\" is not older, newer or both";
             return false;
         }
         in.d.generation = v == "older" ? 1 : v == "newer" ? 2 : 0;
         return true;
     }},
    {{"modules", KeyKind::Device}, [](KeyInput& in, const std::string& v) { return parseModuleList(v, in.d.modules, in.error); }},
    {{"pages", KeyKind::Device}, [](KeyInput& in, const std::string& v) { return in.number("pages", v, 254, in.d.identity.statusPages); }},
    {{"page", KeyKind::Device}, readPage},
    {{"status", KeyKind::Device}, readStatusFile},
    {{"cards", KeyKind::Device}, readCards},
    {{"older-firmware", KeyKind::Knob}, [](KeyInput& in, const std::string&) { return in.d.knobs.olderFirmware = true; }, Switch},
    {{"silent", KeyKind::Knob},
     [](KeyInput& in, const std::string& v) { return in.modules(v, in.d.knobs.silentModules); }},
    {{"burn-fail", KeyKind::Knob},
     [](KeyInput& in, const std::string& v) { return in.modules(v, in.d.knobs.burnFailModules); }},
    {{"burn-silent", KeyKind::Knob},
     [](KeyInput& in, const std::string& v) { return in.modules(v, in.d.knobs.burnSilentModules); }},
    {{"burn-stranger", KeyKind::Knob},
     [](KeyInput& in, const std::string& v) { return in.number("burn-stranger", v, Word, in.d.knobs.burnStranger, 1); }},
    {{"flash-burn", KeyKind::Knob}, [](KeyInput& in, const std::string&) { return in.d.knobs.flashBurn = true; }, Switch},
    {{"delay", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return in.number("delay", v, LongestMs, in.d.knobs.delayMs); }},
    {{"drop", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return in.number("drop", v, Bits32, in.d.knobs.dropEvery); }},
    {{"dup", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return in.number("dup", v, Bits32, in.d.knobs.duplicateEvery); }},
    {{"late", KeyKind::Knob}, readLate},
    {{"cut-after", KeyKind::Knob}, [](KeyInput& in, const std::string& v) { return in.number("cut-after", v, Bits32, in.d.knobs.cutAfter); }},
    {{"corrupt-crc", KeyKind::Knob}, [](KeyInput& in, const std::string&) { return in.d.knobs.corruptCrc = true; }, Switch},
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
    KeyInput in{d, error};
    // Every item is read, an empty one too: "", "ip=...,", ",ip=..." and "a,,b" each hold one.
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        const auto entry = std::find_if(std::begin(KeyTable), std::end(KeyTable), [&](const KeyEntry& e) { return e.key.name == key; });
        error.clear();
        if (item.empty()) {
            error = "an empty device item in \"" + text + "\"";
            return false;
        }
        if (entry == std::end(KeyTable))
            error = "no key " + key + "; devemu --help lists the keys";
        else if (entry->isSwitch && eq != std::string::npos)
            error = key + " takes no value";
        else if (!entry->isSwitch && eq == std::string::npos)
            error = key + " needs a value: " + key + "=...";
        if (!error.empty() || !entry->rule(in, value)) {
            error = "bad device item " + item + (error.empty() ? "" : ": " + error);
            return false;
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (!in.serialGiven)
        d.identity.serial = defaultSerial(d.address, d.identity.deviceId);
    return true;
}

} // namespace kvr::devemu
