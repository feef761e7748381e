// The code page crossing: stored text to UTF-8 and back, text of an unstated code decided by its
// bytes, and names made into file names.
#include <gtest/gtest.h>

#include "diagnostics/codepage.h"

namespace {

using namespace kvr::diag;

// "Prüf€ß1 Ü" as stored and as UTF-8.
const std::string Stored = "Pr\xFC" "f\x80\xDF" "1 \xDC";
const std::string Utf8 = "Pr\xC3\xBC" "f\xE2\x82\xAC\xC3\x9F" "1 \xC3\x9C";

TEST(CodePage, EveryByteSurvivesTheWayThereAndBack)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_TRUE(IsUtf8(Cp1252ToUtf8(all)));
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(Cp1252ToUtf8(Stored), Utf8);
}

TEST(CodePage, TextOfAnUnstatedCodeIsDecidedByItsBytes)
{
    const struct {
        const char* What;
        std::string Bytes;
        std::string Stored;
    } cases[] = {
        {"UTF-8", Utf8, Stored},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + Utf8, Stored},
        {"the code page", Stored, Stored},
        {"plain ASCII", "Studio 1", "Studio 1"},
        // Only the byte-order mark at the start counts; a lone mark is no text.
        {"a mark alone", "\xEF\xBB\xBF", ""},
        // A character the code page cannot hold, from UTF-8.
        {"beyond the code page", "a\xCE\xA9z", "a?z"},
        // Broken sequences are no UTF-8: the bytes are the code page's.
        {"cut sequence", "Pr\xC3", "Pr\xC3"},
        {"overlong slash", "\xC0\xAF", "\xC0\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoredTextOf(c.Bytes), c.Stored) << c.What;
}

TEST(CodePage, BrokenUtf8GivenAsUtf8BecomesQuestionMarks)
{
    EXPECT_EQ(Utf8ToCp1252("a\xC3z\xF0\x9F\x98\x80"), "a?z?");
}

TEST(CodePage, FilesForPeopleAndFileNames)
{
    EXPECT_EQ(TextForPeople(Stored), "\xEF\xBB\xBF" + Utf8);
    EXPECT_EQ(LinesForPeople(Stored, true), "\xEF\xBB\xBF" + Utf8);
    EXPECT_EQ(LinesForPeople(Stored, false), Utf8);
    EXPECT_EQ(FileNamePart("A/B\\C\nD\x7F" + Stored), "A_B_C_D_" + Utf8);
    EXPECT_EQ(PathText("/home/j\xC3\xBCrgen/a.kvp"), "/home/j\xFCrgen/a.kvp");
}

} // namespace
