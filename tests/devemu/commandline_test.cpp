// The emulator's command lines: what each does with its arguments, and every line it cannot take
// refused with why, instead of done in part or passed over without a word.

#include <gtest/gtest.h>

#include "devemu/commandline.h"

namespace {

using kvr::devemu::Command;
using kvr::devemu::readCommandLine;

// Each case reads one line with two devices known and checks the command, the device number and
// the numbers read. An optional argument left out still takes a place in Numbers as 0, as P2 does
// in "error 2 7 4660 5", so an error line always yields four numbers. A number may be hex, so
// "0x43E" gives 1086. Spaces around the words and a trailing carriage return are passed over, and
// "quit" names no device, so its Device stays 0.
TEST(CommandLine, TakesEachCommandWithItsArguments)
{
    struct Case {
        const char* Line;
        Command What;
        std::size_t Device;
        std::vector<std::uint32_t> Numbers;
    };
    const Case Cases[] = {
        {"error 1 1001 1957 7 9", Command::Error, 1, {1001, 1957, 7, 9}},
        {"error 2 7 4660 5", Command::Error, 2, {7, 4660, 5, 0}}, // P2 left out
        {"logic 1 199 1", Command::Logic, 1, {199, 1}},
        {"state 2 16383 255", Command::State, 2, {16383, 255}},
        {"state 1 0x43E 1", Command::State, 1, {1086, 1}},
        {"  cut   2  ", Command::Cut, 2, {}},
        {"resume 1", Command::Resume, 1, {}},
        {"received 1\r", Command::Received, 1, {}},
        {"quiet 1", Command::Quiet, 1, {}},
        {"talk 1", Command::Talk, 1, {}},
        {"last 1 0", Command::Last, 1, {0}},
        {"quit", Command::Quit, 0, {}},
    };
    for (const Case& C : Cases) {
        // The second argument is the count of devices, so only device numbers from 1 to 2 are
        // taken here, as the refusals of "cut 0" and "cut 3" below show.
        const auto read = readCommandLine(C.Line, 2);
        // ASSERT stops at the first line not read, so the later checks never touch an empty Line,
        // and the refusal is printed to show why.
        ASSERT_TRUE(read.Line) << C.Line << ": " << read.Refusal;
        EXPECT_EQ(read.Refusal, "") << C.Line;
        EXPECT_EQ(read.Line->What, C.What) << C.Line;
        EXPECT_EQ(read.Line->Device, C.Device) << C.Line;
        EXPECT_EQ(read.Line->Numbers, C.Numbers) << C.Line;
    }
    // A line of only spaces yields neither a command nor a refusal, so a caller can pass it over
    // without telling the user anything.
    const auto blank = readCommandLine("   ", 1);
    EXPECT_FALSE(blank.Line);
    EXPECT_EQ(blank.Refusal, "") << "a blank line is no command";
}

// The ID may be decimal or hex (287440896 is 0x11220000), and the data is pairs of hex digits; "-"
// or no data at all gives an empty frame. A bad ID or bad data refuses the whole line rather than
// sending part of it.
TEST(CommandLine, SendTakesAnIdAndHexData)
{
    struct Case {
        const char* Arguments;
        bool Ok;
        std::uint32_t Id;
        std::vector<std::uint8_t> Data;
    };
    const Case Cases[] = {
        {"0x112A0000 0500416263", true, 0x112A0000, {5, 0, 'A', 'b', 'c'}},
        {"287440896 ff", true, 0x11220000, {0xFF}},
        {"0x9A000004 -", true, 0x9A000004, {}},
        {"0x9A000004", true, 0x9A000004, {}},
        {"0x1234 abc", false, 0, {}},       // odd number of digits
        {"0x1234 zz", false, 0, {}},        // no hex digits
        {"0x1FFFFFFFF 00", false, 0, {}},   // more than 32 bits
        {"12x 00", false, 0, {}},
        {"", false, 0, {}},
    };
    for (const Case& C : Cases) {
        const std::string Line = std::string("send 1 ") + C.Arguments;
        const auto Read = readCommandLine(Line, 1);
        // A line is read exactly when it has no refusal, so both are checked against Ok.
        ASSERT_EQ(Read.Line.has_value(), C.Ok) << Line << ": " << Read.Refusal;
        EXPECT_EQ(Read.Refusal.empty(), C.Ok) << Line;
        if (!Read.Line)
            continue;
        const auto& Frame = Read.Line->Frame;
        EXPECT_EQ(Frame.id, C.Id) << Line;
        // Only the first len bytes of data belong to the frame, so the comparison stops there.
        EXPECT_EQ(std::vector<std::uint8_t>(Frame.data.begin(), Frame.data.begin() + Frame.len), C.Data) << Line;
    }
    // 510 hex digits make 255 bytes, the largest len taken here; 512 digits would make 256 and the
    // line is refused, not cut to fit.
    EXPECT_FALSE(readCommandLine("send 1 0x1 " + std::string(512, 'a'), 1).Line);
    EXPECT_EQ(readCommandLine("send 1 0x1 " + std::string(510, 'a'), 1).Line->Frame.len, 255);
}

// Command names match case by case, so "Cut" is unknown. Each range is checked before anything is
// done: ID from 1 to 16383, VALUE from 0 to 255, logic NUMBER from 0 to 199, STATE 0 or 1, MODULE
// from 0 to 65535. A negative ID is reported as out of range, not as "not a number". A missing
// argument is named with the usage line.
TEST(CommandLine, RefusesWhatItCannotTakeWithWhy)
{
    struct Case {
        std::string Line;
        const char* Told;
    };
    const Case Cases[] = {
        {"frob 1", "refused frob 1: unknown command \"frob\"; devemu --help lists the commands"},
        {"Cut 1", "refused Cut 1: unknown command \"Cut\"; devemu --help lists the commands"},
        {"cut", "refused cut: the device number N is missing: cut N"},
        {"cut 3", "refused cut 3: there is no device 3 (devices 1 to 2)"},
        {"cut 0", "refused cut 0: there is no device 0 (devices 1 to 2)"},
        {"talk one", "refused talk one: the device number \"one\" is not a number"},
        {"cut 1 2", "refused cut 1 2: too many arguments: cut N"},
        {"quit now", "refused quit now: too many arguments: quit"},
        {"send 1 zz 00", "refused send 1 zz 00: ID \"zz\" is not a number"},
        {"send 1 0x10 zz", "refused send 1 0x10 zz: HEX \"zz\" is not pairs of hex digits"},
        {"send 1 0x10 00 11", "refused send 1 0x10 00 11: too many arguments: send N ID [HEX]"},
        {"send 1", "refused send 1: ID is missing: send N ID [HEX]"},
        {"state 1 16384 1", "refused state 1 16384 1: ID 16384 is out of its range, from 1 to 16383"},
        {"state 1 0 1", "refused state 1 0 1: ID 0 is out of its range, from 1 to 16383"},
        {"state 1 1086 256", "refused state 1 1086 256: VALUE 256 is out of its range, from 0 to 255"},
        {"state 1 1086", "refused state 1 1086: VALUE is missing: state N ID VALUE"},
        {"state 1 -5 1", "refused state 1 -5 1: ID -5 is out of its range, from 1 to 16383"},
        {"logic 1 200 1", "refused logic 1 200 1: NUMBER 200 is out of its range, from 0 to 199"},
        {"logic 1 5 2", "refused logic 1 5 2: STATE 2 is out of its range, from 0 to 1"},
        {"error 1 1001 5", "refused error 1 1001 5: P1 is missing: error N MODULE CODE P1 [P2]"},
        {"error 1 70000 5 7", "refused error 1 70000 5 7: MODULE 70000 is out of its range, from 0 to 65535"},
        {"error 1 1001 5 7 9 9", "refused error 1 1001 5 7 9 9: too many arguments: error N MODULE CODE P1 [P2]"},
        {"last 1", "refused last 1: K is missing: last N K"},
        {"received 1 x", "refused received 1 x: too many arguments: received N"},
        {std::string(kvr::devemu::MaxCommandLine + 1, 'x'),
         "refused xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...: a line of more than 4096 characters"},
    };
    for (const Case& C : Cases) {
        const auto Read = readCommandLine(C.Line, 2);
        EXPECT_FALSE(Read.Line) << C.Line;
        // refusedLine joins the line as typed with the refusal into the message the user sees; an
        // overlong line is shown cut short and ending in "...".
        EXPECT_EQ(kvr::devemu::refusedLine(C.Line, Read.Refusal), C.Told);
    }
}

} // namespace
