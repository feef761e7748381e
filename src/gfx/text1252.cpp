#include "gfx/text1252.h"

#include <algorithm>

#include "diagnostics/codepage.h"

namespace kvr::gfx {

QString fromCp1252(std::string_view text)
{
    // The code page is Latin-1 but for bytes 0x80-0x9F: Qt's own conversion, then those bytes
    // from the table. Trees and lists convert thousands of names a fill.
    const auto notLatin1 = [](char c) { return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F; };
    QString result = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (std::any_of(text.begin(), text.end(), notLatin1)) {
        QChar* out = result.data();
        for (std::size_t i = 0; i < text.size(); ++i)
            if (notLatin1(text[i]))
                out[i] = QChar(diag::Cp1252CodePoint(static_cast<unsigned char>(text[i])));
    }
    return result;
}

std::string toCp1252(const QString& text)
{
    std::string result;
    result.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // A character beyond the 16-bit plane is one character, and so one '?'.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        const int byte = diag::Cp1252Byte(ch.unicode());
        result.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    }
    return result;
}

bool holdsInCp1252(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar ch) { return diag::Cp1252Byte(ch.unicode()) >= 0; });
}

} // namespace kvr::gfx
