/*
 * Converts text between UTF-8 and a single-byte code page. In that code page, bytes 0x80-0x9F map
 * through a table and all other bytes equal their code points. A strict UTF-8 decoder decides
 * whether incoming bytes are UTF-8 or are kept as stored, and outgoing text gains a byte order
 * mark when it begins a file.
 */
#include "diagnostics/codepage.h"

#include <array>
#include <cstdint>

namespace kvr::diag {

namespace {

// Code points of bytes 0x80-0x9F.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

void AppendUtf8(std::string& Out, char32_t U)
{
    // UTF-8 forms by range; for example 0xE9 is below 0x800, giving 0xC0|(0xE9>>6)=0xC3 and
    // 0x80|(0xE9&0x3F)=0xA9.
    if (U < 0x80) {
        Out.push_back(static_cast<char>(U));
    } else if (U < 0x800) {
        Out.push_back(static_cast<char>(0xC0 | (U >> 6)));
        Out.push_back(static_cast<char>(0x80 | (U & 0x3F)));
    } else if (U < 0x10000) {
        Out.push_back(static_cast<char>(0xE0 | (U >> 12)));
        Out.push_back(static_cast<char>(0x80 | ((U >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (U & 0x3F)));
    } else {
        Out.push_back(static_cast<char>(0xF0 | (U >> 18)));
        Out.push_back(static_cast<char>(0x80 | ((U >> 12) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | ((U >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (U & 0x3F)));
    }
}

// Decodes the UTF-8 sequence at Text[At]: its code point and length, or length 0 when the bytes
// there are no valid sequence (overlong forms and surrogates included).
struct Decoded {
    char32_t CodePoint = 0;
    std::size_t Length = 0;
};

Decoded DecodeAt(std::string_view Text, std::size_t At)
{
    // At must be below Text.size(); a lead byte of 0x80-0xBF or 0xF8 and above matches no branch
    // and is refused.
    const auto lead = static_cast<unsigned char>(Text[At]);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t u = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        u = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        u = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        u = lead & 0x07;
        least = 0x10000;
    } else {
        return {};
    }
    if (At + length > Text.size())
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(Text[At + i]);
        if ((next & 0xC0) != 0x80)
            return {};
        u = (u << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (0xC0 0x80 decodes to 0, below the least 0x80 for two bytes), values
    // past the Unicode range, and surrogates.
    if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
        return {};
    return {u, length};
}

} // namespace

char16_t Cp1252CodePoint(unsigned char Byte)
{
    return Byte >= 0x80 && Byte <= 0x9F ? HighControls[Byte - 0x80] : char16_t{Byte};
}

int Cp1252Byte(char32_t CodePoint)
{
    if (CodePoint < 0x80 || (CodePoint >= 0xA0 && CodePoint <= 0xFF))
        return static_cast<int>(CodePoint);
    for (std::size_t i = 0; i < HighControls.size(); ++i) {
        if (HighControls[i] == CodePoint)
            return static_cast<int>(0x80 + i);
    }
    // A code point that is neither in the direct ranges nor in the table has no byte.
    return -1;
}

std::string Cp1252ToUtf8(std::string_view Text)
{
    std::string out;
    out.reserve(Text.size() + Text.size() / 4);
    for (const char c : Text)
        AppendUtf8(out, Cp1252CodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1252(std::string_view Text)
{
    std::string out;
    out.reserve(Text.size());
    for (std::size_t at = 0; at < Text.size();) {
        const Decoded d = DecodeAt(Text, at);
        // An invalid byte becomes one '?' and decoding resumes at the next byte; a valid sequence
        // whose code point has no byte becomes one '?' for the whole sequence.
        if (d.Length == 0) {
            out.push_back('?');
            ++at;
            continue;
        }
        const int byte = Cp1252Byte(d.CodePoint);
        out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
        at += d.Length;
    }
    return out;
}

bool IsUtf8(std::string_view Bytes)
{
    for (std::size_t at = 0; at < Bytes.size();) {
        const Decoded d = DecodeAt(Bytes, at);
        if (d.Length == 0)
            return false;
        at += d.Length;
    }
    return true;
}

std::string StoredTextOf(std::string_view Bytes)
{
    // Without the mark, bytes are converted only when all of them decode, so 0xE9 alone stays as
    // it is while 0xC3 0xA9 becomes 0xE9.
    if (Bytes.starts_with(ByteOrderMark))
        return Utf8ToCp1252(Bytes.substr(ByteOrderMark.size()));
    return IsUtf8(Bytes) ? Utf8ToCp1252(Bytes) : std::string(Bytes);
}

std::string PathText(std::string_view Path)
{
    return StoredTextOf(Path);
}

std::string TextForPeople(std::string_view Text)
{
    return std::string(ByteOrderMark) + Cp1252ToUtf8(Text);
}

std::string LinesForPeople(std::string_view Lines, bool NewFile)
{
    // Only a new file starts with the mark, so lines appended to an existing file add no second
    // mark.
    return NewFile ? TextForPeople(Lines) : Cp1252ToUtf8(Lines);
}

std::string FileNamePart(std::string_view Name)
{
    std::string safe(Name);
    for (char& c : safe) {
        const auto u = static_cast<unsigned char>(c);
        // Path separators and control bytes become '_' before conversion, so the name stays one
        // path part.
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F)
            c = '_';
    }
    return Cp1252ToUtf8(safe);
}

} // namespace kvr::diag
