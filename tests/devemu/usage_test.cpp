// Every device key, fault knob and command the emulator takes is told in its --help and named in
// the README's list of command lines: the lists come from the tables the emulator reads its input
// by.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "devemu/deviceoptions.h"
#include "devemu/usage.h"

namespace {

using kvr::devemu::KeyKind;

std::string ReadText(const std::string& Path)
{
    std::ifstream in(Path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Section(const std::string& Text, const std::string& From, const std::string& To)
{
    const auto begin = Text.find(From);
    const auto end = begin == std::string::npos ? begin : Text.find(To, begin + From.size());
    return begin == std::string::npos ? std::string() : Text.substr(begin, end - begin);
}

// A key as the help lists it: at the start of a line or after ", ", ended by "=", "," or a blank.
bool HelpNamesKey(const std::string& Help, std::string_view Key)
{
    for (const char* before : {"\n  ", ", "})
        for (const char* after : {"=", ",", " ", "\n"})
            if (Help.find(before + std::string(Key) + after) != std::string::npos)
                return true;
    return false;
}

// An item of a Markdown list as one line.
std::string Joined(std::string Text)
{
    for (std::size_t at; (at = Text.find("\n  ")) != std::string::npos;)
        Text.replace(at, 3, " ");
    return Text;
}

// A key as the README's list names it: in code type, with its value or alone.
bool DocNamesKey(const std::string& Doc, std::string_view Key)
{
    return Doc.find("`" + std::string(Key) + "=") != std::string::npos || Doc.find("`" + std::string(Key) + "`") != std::string::npos;
}

class Usage : public ::testing::Test {
protected:
    const std::string Help = kvr::devemu::HelpText;
    const std::string Readme = ReadText(KVR_SOURCE_DIR "/README.md");
    // The emulator's item of the list, its lines joined: the device keys, the fault knobs, the
    // commands.
    const std::string DocEmulator = Joined(Section(Section(Readme, "\n## Command lines", "\n## "), "\n- `devemu`", "\n- `"));
};

TEST_F(Usage, EveryKeyAndKnobIsNamedInItsPlace)
{
    ASSERT_FALSE(DocEmulator.empty());
    const std::string keys = Section(Help, "Device keys", "Fault knobs");
    const std::string knobs = Section(Help, "Fault knobs", "Once listening");
    const std::string docKeys = Section(DocEmulator, "device keys", "fault knobs");
    const std::string docKnobs = Section(DocEmulator, "fault knobs", "commands");
    for (const auto& key : kvr::devemu::deviceKeys()) {
        const bool knob = key.kind == KeyKind::Knob;
        EXPECT_TRUE(HelpNamesKey(knob ? knobs : keys, key.name)) << key.name << (knob ? " among the help's fault knobs" : " among the help's device keys");
        EXPECT_TRUE(DocNamesKey(knob ? docKnobs : docKeys, key.name)) << key.name << " in the README's list";
    }
}

TEST_F(Usage, EveryCommandIsNamed)
{
    const std::string commands = Help.substr(Help.find("Commands on standard input"));
    for (const auto& [name, command] : kvr::devemu::Commands) {
        const std::string word(name);
        EXPECT_TRUE(commands.find("\n  " + word + " ") != std::string::npos || commands.find("\n  " + word + "\n") != std::string::npos)
            << word << " in --help";
        EXPECT_TRUE(Section(DocEmulator, "commands", "lines").find("`" + word + "`") != std::string::npos)
            << word << " in the README's list";
    }
    // A logic-source ID has 14 bits; the state command takes every one of them.
    const std::string state = Section(commands, "\n  state ", "\n  cut ");
    EXPECT_NE(state.find("16383"), std::string::npos) << state;
}

} // namespace
