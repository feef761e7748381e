/*
 * Turns one line of emulator input into a checked command or a reason for refusing it. The line is
 * split on whitespace, the first word names the command, and that command's entry in the spec
 * table gives the device rule, the argument names, their ranges and how many are required. Each
 * number is read in order, and optional ones left out become 0. "send" skips the table's
 * arguments: sendFrame builds its block from the ID and hex words. refusedLine formats any refusal
 * for printing.
 */
#include "devemu/commandline.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "diagnostics/numbertext.h"

namespace kvr::devemu {

namespace {

// One numeric argument: Name appears in error messages, and Min and Max are the inclusive range
// handed to diag::ReadNumber.
struct Argument {
    std::string_view Name;
    std::uint32_t Min;
    std::uint32_t Max;
};

// What each command takes after its device number: its arguments in order, the first Required
// of them needed, with the ranges the devices' records hold.
struct CommandSpec {
    Command What;
    std::string_view Usage;
    bool Device;
    std::vector<Argument> Arguments;
    // Required must not exceed Arguments.size(), because a short line reports Arguments[given] as
    // missing. For "error", 3 of its 4 arguments are required, so P2 may be left out.
    std::size_t Required;
};

// The upper bound of each 16-bit field.
constexpr std::uint32_t Word = 0xFFFF;

// Built once, on first use. Every Command that commandNamed returns needs an entry here, because
// readCommandLine dereferences the search result without checking. Send lists no arguments because
// its words are read separately.
const std::vector<CommandSpec>& Specs()
{
    static const std::vector<CommandSpec> specs = {
        {Command::Error, "error N MODULE CODE P1 [P2]", true, {{"MODULE", 0, Word}, {"CODE", 0, Word}, {"P1", 0, Word}, {"P2", 0, Word}}, 3},
        {Command::Logic, "logic N NUMBER STATE", true, {{"NUMBER", 0, 199}, {"STATE", 0, 1}}, 2},
        {Command::State, "state N ID VALUE", true, {{"ID", 1, 16383}, {"VALUE", 0, 255}}, 2},
        {Command::Cut, "cut N", true, {}, 0},
        {Command::Resume, "resume N", true, {}, 0},
        {Command::Received, "received N", true, {}, 0},
        {Command::Send, "send N ID [HEX]", true, {}, 0},
        {Command::Quiet, "quiet N", true, {}, 0},
        {Command::Talk, "talk N", true, {}, 0},
        {Command::Last, "last N K", true, {{"K", 0, 0xFFFFFFFFu}}, 1},
        {Command::Quit, "quit", false, {}, 0},
    };
    return specs;
}

// The bytes of a run of hex digit pairs; none when it is anything else.
std::optional<std::vector<std::uint8_t>> BytesOf(const std::string& Hex)
{
    // An odd count of digits is refused before any parsing. For example, "0aFF" gives {0x0A,
    // 0xFF}, and "abc" is refused.
    if (Hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < Hex.size(); i += 2) {
        std::uint8_t byte = 0;
        const char* pair = Hex.data() + i;
        // Each pair must parse as exactly two base-16 digits. A sign is refused outright, and a
        // pair like "g1" fails because ptr stops short of pair + 2.
        if (pair[0] == '+' || pair[0] == '-' || std::from_chars(pair, pair + 2, byte, 16).ptr != pair + 2)
            return std::nullopt;
        bytes.push_back(byte);
    }
    return bytes;
}

std::string Quoted(const std::string& Word) { return "\"" + Word + "\""; }

} // namespace

std::optional<commserver::DeviceFrame> sendFrame(const std::string& Id, const std::string& Hex, std::string& Why)
{
    const std::optional<std::int64_t> id = diag::ReadNumber("ID", Id, 0, 0xFFFFFFFF, Why);
    if (!id)
        return std::nullopt;
    // "-" and a left-out HEX word both mean a block with no data bytes.
    const std::optional<std::vector<std::uint8_t>> data = BytesOf(Hex == "-" ? std::string() : Hex);
    if (!data) {
        Why = "HEX " + Quoted(Hex) + " is not pairs of hex digits";
        return std::nullopt;
    }
    if (data->size() > 255) {
        Why = "HEX holds " + std::to_string(data->size()) + " bytes, more than the 255 of a block";
        return std::nullopt;
    }
    // ReadNumber already held the ID within 0 to 0xFFFFFFFF, so the cast keeps its value.
    return commserver::makeDeviceFrame(static_cast<std::uint32_t>(*id), *data);
}

ReadCommand readCommandLine(std::string_view Text, std::size_t Devices)
{
    // The length is checked before splitting, so an overlong line is refused whole rather than in
    // part.
    if (Text.size() > MaxCommandLine)
        return {std::nullopt, "a line of more than " + std::to_string(MaxCommandLine) + " characters"};
    std::istringstream in{std::string(Text)};
    std::vector<std::string> words;
    // Runs of spaces or tabs count as one separator, and leading or trailing whitespace is
    // ignored.
    for (std::string word; in >> word;)
        words.push_back(word);
    // A blank line yields a ReadCommand with no Line and an empty Refusal.
    if (words.empty())
        return {};
    const auto refuse = [](std::string Why) { return ReadCommand{std::nullopt, std::move(Why)}; };
    const auto command = commandNamed(words[0]);
    if (!command)
        return refuse("unknown command " + Quoted(words[0]) + "; devemu --help lists the commands");
    const CommandSpec& spec = *std::find_if(Specs().begin(), Specs().end(), [&](const CommandSpec& s) { return s.What == *command; });
    const std::string usage(spec.Usage);

    CommandLine line;
    line.What = *command;
    std::size_t next = 1;
    if (spec.Device) {
        if (words.size() < 2)
            return refuse("the device number N is missing: " + usage);
        std::string why;
        // The device number is read with a wide range so that 0 or a number above Devices gets the
        // message below. For example, "cut 4" with 3 devices gives "there is no device 4 (devices
        // 1 to 3)".
        const std::optional<std::int64_t> device = diag::ReadNumber("the device number", words[1], 0, 0x7FFFFFFFFFFFFFFF, why);
        if (!device)
            return refuse(why);
        if (*device < 1 || static_cast<std::uint64_t>(*device) > Devices)
            return refuse("there is no device " + words[1] + " (devices 1 to " + std::to_string(Devices) + ")");
        line.Device = static_cast<std::size_t>(*device);
        next = 2;
    }
    // Send takes exactly an ID and an optional HEX word, so the line must have 3 or 4 words.
    if (line.What == Command::Send) {
        if (words.size() < 3)
            return refuse("ID is missing: " + usage);
        if (words.size() > 4)
            return refuse("too many arguments: " + usage);
        std::string why;
        const auto frame = sendFrame(words[2], words.size() > 3 ? words[3] : std::string(), why);
        if (!frame)
            return refuse(why);
        line.Frame = *frame;
        return {line, {}};
    }
    // given counts the words after the command and the device. For example, "error 1 5 7" has
    // given 2, which is below Required 3, so the reply is "P1 is missing: …".
    const std::size_t given = words.size() - next;
    if (given < spec.Required)
        return refuse(std::string(spec.Arguments[given].Name) + " is missing: " + usage);
    if (given > spec.Arguments.size())
        return refuse("too many arguments: " + usage);
    for (std::size_t i = 0; i < spec.Arguments.size(); ++i) {
        const Argument& a = spec.Arguments[i];
        // Numbers always holds one entry per spec argument, so an omitted P2 becomes 0.
        if (i >= given) {
            line.Numbers.push_back(0);
            continue;
        }
        std::string why;
        const std::optional<std::int64_t> value = diag::ReadNumber(a.Name, words[next + i], a.Min, a.Max, why);
        if (!value)
            return refuse(why);
        // Every range in the table fits in 32 bits, with K reaching up to 0xFFFFFFFF.
        line.Numbers.push_back(static_cast<std::uint32_t>(*value));
    }
    return {line, {}};
}

std::string refusedLine(std::string_view Text, const std::string& Why)
{
    // A line cut short where it is long: the reason is what matters.
    constexpr std::size_t Shown = 80;
    // Only the first 80 characters are shown, and "..." marks where the line was cut.
    std::string shown(Text.substr(0, Shown));
    if (Text.size() > Shown)
        shown += "...";
    return "refused " + shown + ": " + Why;
}

} // namespace kvr::devemu
