// The texts of the emulator's command line and commands: module lists, card specs, status pages
// from a file and the last blocks received.

#include "devemu/devicemodel.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "devemu/devicewire.h"
#include "diagnostics/numbertext.h"

namespace kvr::devemu {

namespace {

// A field of a key's value: the one rule of a typed number.
bool parseField(std::string_view name, const std::string& text, std::uint32_t max, std::uint32_t& out, std::string& why)
{
    // The number is read by diag::ReadNumber with 0 as its least value, so text below 0 or above
    // max is refused with the reason in why. Out changes only when the read succeeds.
    const auto value = diag::ReadNumber(name, text, 0, max, why);
    if (value)
        out = static_cast<std::uint32_t>(*value);
    return value.has_value();
}

// Gives two upper-case hex digits per byte, high nibble first, so {0x0A, 0xFF} gives "0AFF". An
// empty span gives "-" so the line still has a field there.
std::string hexText(std::span<const std::uint8_t> bytes)
{
    static const char Digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += Digits[b >> 4];
        out += Digits[b & 15];
    }
    return out.empty() ? "-" : out;
}

} // namespace

// Each '/'-separated item must be NUMBER:TYPE:INDEX, for example "3:4:0/5:4:1". Because the loop
// runs while start <= size, empty text, a leading or trailing slash, or "//" each give an empty
// item, and an empty item is refused. Modules is replaced only after the whole list reads; on any
// refusal it is left as it was.
bool parseModuleList(const std::string& text, std::vector<ModuleEntry>& modules, std::string& why)
{
    std::vector<ModuleEntry> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string item = text.substr(start, end - start);
        const std::size_t a = item.find(':');
        // The second colon is searched for only after the first, so an item with no colon or only
        // one leaves b at npos and is refused before any field is read.
        const std::size_t b = a == std::string::npos ? a : item.find(':', a + 1);
        std::uint32_t number = 0, type = 0, index = 0;
        if (b == std::string::npos) {
            why = "\"" + item + "\" is not NUMBER:TYPE:INDEX";
            return false;
        }
        if (!parseField("NUMBER", item.substr(0, a), 0xFFFF, number, why) ||
            !parseField("TYPE", item.substr(a + 1, b - a - 1), 0xFF, type, why) || !parseField("INDEX", item.substr(b + 1), 0xFF, index, why))
            return false;
        out.push_back({static_cast<std::uint16_t>(number), static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(index)});
        // The count is checked after the push, so exactly ModulesMax entries pass and the next one
        // is refused.
        if (out.size() > ModulesMax) {
            why = "more than " + std::to_string(ModulesMax) + " modules";
            return false;
        }
        start = end + 1;
    }
    modules = std::move(out);
    return true;
}

// Splits on every ':' and keeps empty fields, so "1:2:3:4:5" has five fields and "1:2:3:4:5:" has
// six, the last of them empty. FA is optional: with five fields v[5] keeps its 0. Card is assigned
// only after every field has read.
bool parseCardSpec(const std::string& text, CardSpec& card, std::string& why)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(':', start), text.size());
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::uint32_t v[6] = {0, 0, 0, 0, 0, 0};
    constexpr std::string_view names[6] = {"MODULE", "SLOT", "CODE", "SERIAL", "REV", "FA"};
    // Each limit pairs with the field name at the same index; for example SLOT accepts only 0 to
    // 9.
    const std::uint32_t max[6] = {0xFFFF, 9, 0xFF, 0xFFFFFFFF, 0xFF, 0xFFFF};
    if (fields.size() < 5 || fields.size() > 6) {
        why = "\"" + text + "\" is not MODULE:SLOT:CODE:SERIAL:REV[:FA]";
        return false;
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!parseField(names[i], fields[i], max[i], v[i], why))
            return false;
    card = {static_cast<std::uint16_t>(v[0]), static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2]), v[3],
            static_cast<std::uint8_t>(v[4]), static_cast<std::uint16_t>(v[5])};
    return true;
}

// Cuts the bytes into 8-byte pages and pads the last one with zeros. A 20-byte image gives three
// pages, the third being four bytes and then four zeros. Pages stop at 255, which covers 2040
// bytes, and an empty image gives no pages.
std::vector<Bytes> statusPagesFromImage(const Bytes& image)
{
    std::vector<Bytes> pages;
    for (std::size_t at = 0; at < image.size() && pages.size() < 255; at += 8) {
        Bytes page(image.begin() + static_cast<std::ptrdiff_t>(at),
                   image.begin() + static_cast<std::ptrdiff_t>(std::min(at + 8, image.size())));
        page.resize(8, 0);
        pages.push_back(std::move(page));
    }
    return pages;
}

// Lists up to count of the latest blocks, then up to count of the latest datagrams, each oldest
// first. A count of 0 gives nothing, and a count above what is held gives everything held.
std::vector<std::string> lastReceived(const DeviceModel& model, std::size_t count)
{
    std::vector<std::string> lines;
    const auto& blocks = model.received();
    for (std::size_t i = blocks.size() - std::min(count, blocks.size()); i < blocks.size(); ++i) {
        char head[32];
        // The widest form, "block 0x" plus eight hex digits, a space, a length of at most ten
        // digits and a space, fits in 32 bytes.
        std::snprintf(head, sizeof head, "block 0x%08X %u ", blocks[i].id, static_cast<unsigned>(blocks[i].len));
        lines.push_back(head + hexText(blocks[i].payload()));
    }
    const auto& datagrams = model.receivedDatagrams();
    for (std::size_t i = datagrams.size() - std::min(count, datagrams.size()); i < datagrams.size(); ++i)
        lines.push_back("datagram " + hexText(datagrams[i]));
    return lines;
}

} // namespace kvr::devemu
