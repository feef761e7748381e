#pragma once
// The emulator's commands on standard input, one a line. Each line is taken apart and checked
// against its command's arguments and their ranges before anything is done: a line the emulator
// cannot take is answered with why, never done in part or dropped without a word.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commserver/deviceframe.h"
#include "devemu/usage.h"

namespace kvr::devemu {

struct CommandLine {
    Command What = Command::Quit;
    std::size_t Device = 0;              // from 1; 0 for quit
    std::vector<std::uint32_t> Numbers;  // the numbers after the device, in order; one left out is 0
    commserver::DeviceFrame Frame;       // send: the block
};

struct ReadCommand {
    std::optional<CommandLine> Line; // what to do; none for a blank line and for a refused one
    std::string Refusal;             // why the line is not done; empty when it is (or is blank)
};

// A line longer than this is refused whole.
inline constexpr std::size_t MaxCommandLine = 4096;

// Reads one line (without its line feed) for an emulator serving Devices devices.
ReadCommand readCommandLine(std::string_view Text, std::size_t Devices);

// What the emulator prints for a refused line: "refused LINE: WHY".
std::string refusedLine(std::string_view Text, const std::string& Why);

// The block of "send N ID HEX" from its ID and HEX words (HEX "-" or empty for no data bytes);
// none, with why, when they do not make one.
std::optional<commserver::DeviceFrame> sendFrame(const std::string& Id, const std::string& Hex, std::string& Why);

} // namespace kvr::devemu
