/*
 * Reads a number a person typed: one leading minus sign is taken off, then at most one hexadecimal
 * prefix, and DigitsValue turns what is left into an unsigned magnitude. The signed value is then
 * checked against Min..Max. A text with no digits, a wrong character or a value out of range fills
 * Why and gives no value.
 */
#include "diagnostics/numbertext.h"

#include <limits>

namespace kvr::diag {

namespace {

// The digits' value, held at the largest 64-bit value once it passes it; none when a character is
// no digit of the base.
std::optional<std::uint64_t> DigitsValue(std::string_view Digits, unsigned Base)
{
    // Nothing left after the sign or the prefix, as in "-" or "0x", is not a number either.
    if (Digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : Digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (Base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (Base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        constexpr std::uint64_t Largest = std::numeric_limits<std::uint64_t>::max();
        // The test keeps value * Base + digit within 64 bits. For example, in base 10 with value
        // 1844674407370955161 and digit 6, (Largest - 6) / 10 is 1844674407370955160, which is
        // smaller, so the value stays at Largest.
        value = value > (Largest - digit) / Base ? Largest : value * Base + digit;
    }
    return value;
}

} // namespace

std::optional<std::int64_t> ReadNumber(std::string_view Name, std::string_view Text, std::int64_t Min, std::int64_t Max,
                                       std::string& Why)
{
    std::string_view digits = Text;
    const bool negative = digits.starts_with('-');
    if (negative)
        digits.remove_prefix(1);
    unsigned base = 10;
    // The prefix is looked for after the sign, so "-0x10" reads as -16, while "0x-10" fails on the
    // '-' digit.
    for (const std::string_view prefix : {"0x", "0X", "x", "X", "$"})
        if (digits.starts_with(prefix)) {
            digits.remove_prefix(prefix.size());
            base = 16;
            break;
        }
    const std::optional<std::uint64_t> magnitude = DigitsValue(digits, base);
    if (!magnitude) {
        Why = std::string(Name) + " \"" + std::string(Text) + "\" is not a number";
        return std::nullopt;
    }
    // Beyond 63 bits is beyond every range.
    constexpr auto Widest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const bool fits = *magnitude <= Widest;
    // Only magnitudes up to Widest are negated, which keeps the negation defined.
    const std::int64_t value = fits ? (negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude)) : 0;
    // A magnitude too large for 63 bits gets the range message, not the "not a number" one.
    if (!fits || value < Min || value > Max) {
        Why = std::string(Name) + " " + std::string(Text) + " is out of its range, from " + std::to_string(Min) + " to " + std::to_string(Max);
        return std::nullopt;
    }
    return value;
}

} // namespace kvr::diag
