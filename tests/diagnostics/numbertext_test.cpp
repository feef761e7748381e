// The one rule of a typed number: decimal, or hexadecimal after 0x, x or $; a minus sign where the
// range goes below 0; anything else refused with the words of the refusal, never read as 0.

#include <gtest/gtest.h>

#include "diagnostics/numbertext.h"

namespace {

// Table-driven test: each row gives ReadNumber a text and an inclusive range, then checks both the
// value it returns and the refusal it writes.
TEST(ReadNumber, TakesANumberInItsRangeAndRefusesAnythingElse)
{
    // The largest std::int64_t. Rows at this value and one past it show that a number too big to
    // hold is refused as out of range, not as "not a number".
    constexpr std::int64_t Big = 0x7FFFFFFFFFFFFFFFLL;
    // One row per input: the text, its range Min to Max, the value expected (std::nullopt when
    // refused) and the refusal expected (empty when accepted).
    const struct {
        const char* Text;
        std::int64_t Min, Max;
        std::optional<std::int64_t> Value;
        // The refusal always begins with the name given, "N" here, then quotes the text when it is
        // no number, or repeats the number and range when it is out of range.
        const char* Why;
    } cases[] = {
        {"1000", 0, 65535, 1000, ""},
        {"010", 0, 65535, 10, ""}, // decimal, never octal
        {"0x1F", 0, 65535, 31, ""},
        {"0XfF", 0, 65535, 255, ""},
        {"x10", 0, 65535, 16, ""},
        {"$10", 0, 65535, 16, ""},
        {"0", 0, 0, 0, ""},
        {"-5", -10, 10, -5, ""},
        {"-0x10", -16, 0, -16, ""},
        {"9223372036854775807", 0, Big, Big, ""},
        {"x", 0, 65535, std::nullopt, "N \"x\" is not a number"},
        {"", 0, 65535, std::nullopt, "N \"\" is not a number"},
        {"0x", 0, 65535, std::nullopt, "N \"0x\" is not a number"},
        {"-", -5, 5, std::nullopt, "N \"-\" is not a number"},
        {"+5", 0, 65535, std::nullopt, "N \"+5\" is not a number"},
        {" 5", 0, 65535, std::nullopt, "N \" 5\" is not a number"},
        {"5 ", 0, 65535, std::nullopt, "N \"5 \" is not a number"},
        {"5ms", 0, 65535, std::nullopt, "N \"5ms\" is not a number"},
        {"1e3", 0, 65535, std::nullopt, "N \"1e3\" is not a number"},
        {"12ab", 0, 65535, std::nullopt, "N \"12ab\" is not a number"},
        {"0x1G", 0, 65535, std::nullopt, "N \"0x1G\" is not a number"},
        {"--5", -10, 10, std::nullopt, "N \"--5\" is not a number"},
        {"-5", 0, 65535, std::nullopt, "N -5 is out of its range, from 0 to 65535"},
        {"65536", 0, 65535, std::nullopt, "N 65536 is out of its range, from 0 to 65535"},
        {"0", 1, 65535, std::nullopt, "N 0 is out of its range, from 1 to 65535"},
        {"9223372036854775808", 0, Big, std::nullopt, "N 9223372036854775808 is out of its range, from 0 to 9223372036854775807"},
        {"99999999999999999999999", 0, 65535, std::nullopt, "N 99999999999999999999999 is out of its range, from 0 to 65535"},
        {"-99999999999999999999999", -5, 5, std::nullopt, "N -99999999999999999999999 is out of its range, from -5 to 5"},
    };
    for (const auto& c : cases) {
        // A fresh string for each row, so a refusal left from an earlier row cannot make this one
        // pass.
        std::string why;
        // The text is quoted in the failure message so that rows such as "" or " 5" can be told
        // apart.
        EXPECT_EQ(kvr::diag::ReadNumber("N", c.Text, c.Min, c.Max, why), c.Value) << '"' << c.Text << '"';
        // An accepted number must leave the refusal empty.
        EXPECT_EQ(why, c.Why) << '"' << c.Text << '"';
    }
}

} // namespace
