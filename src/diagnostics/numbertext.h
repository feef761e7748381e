#pragma once
// The one rule by which the programs read a number that a person typed: an option or a switch on
// a command line, a key of the emulator's devices, an argument of its commands. A number is
// decimal digits, or hexadecimal digits after "0x", "x" or "$" (either case), with a minus sign in
// front where the range holds negative values; nothing else: no blank, no plus sign, no octal. A
// text that is not one, or one out of its range, is refused with words that say which and why,
// never taken as 0 or as some other value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvr::diag {

// Text read as the number called Name, which must lie in Min..Max. None when it cannot be, with
// Why set to the refusal: NAME "TEXT" is not a number, or NAME TEXT is out of its range, from MIN to MAX.
std::optional<std::int64_t> ReadNumber(std::string_view Name, std::string_view Text, std::int64_t Min, std::int64_t Max,
                                       std::string& Why);

} // namespace kvr::diag
