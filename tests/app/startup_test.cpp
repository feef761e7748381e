/*
 * Checks the start-up helpers that turn the program's words into a project file and a service
 * level, and that name each word they refuse and why. It also checks how a four-part program
 * version is packed into 64 bits, with a fallback when the parts don't fit the layout, and the
 * window caption, save state and file-header version texts. Most tests are tables of inputs with
 * expected outputs.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

using namespace kvr::app;

TEST(StartCommand, OnlyTheFirstWordCounts)
{
    // Only a first word ending in lower-case ".kvp" is a project, and a path with further parts
    // after ".kvp" is not. A first word of exactly "vux" gives service level 2; the case must
    // match.
    struct Case {
        std::vector<std::string> words;
        std::string project;
        int level;
    } const cases[] = {
        {{}, "", -1},
        {{"x.kvp"}, "x.kvp", -1},
        {{"/home/u/Studio A.kvp", "vux"}, "/home/u/Studio A.kvp", -1},
        {{"vux"}, "", 2},
        {{"x.KVP"}, "", -1},
        {{"VUX"}, "", -1},
        {{"x.kv1"}, "", -1},
        {{"-debug:0x8005", "vux"}, "", -1},
        {{"other", "vux"}, "", -1},
        {{"dir.kvp/file"}, "", -1},
        {{".kvp"}, ".kvp", -1},
    };
    for (const auto& c : cases) {
        const StartCommand command = ParseStartCommand(c.words);
        const std::string first = c.words.empty() ? "(none)" : c.words.front();
        // The first word labels a failing case.
        EXPECT_EQ(command.ProjectFile, c.project) << first;
        EXPECT_EQ(command.ServiceLevel, c.level) << first;
    }
}

// Every word the program does not take is named with why; the switches are taken wherever they
// stand, the project file and the service word only first.
TEST(StartCommand, NamesTheWordsNotTaken)
{
    struct Case {
        std::vector<std::string> words;
        // The expected messages come in the order of the words.
        std::vector<std::string> notTaken;
    } const cases[] = {
        {{}, {}},
        {{"x.kvp", "-debug:0x8005", "-file:run", "-csdepth:9"}, {}},
        {{"vux", "-debughelp"}, {}},
        {{"-debug"}, {"\"-debug\" is not taken: the switch takes its value after a colon: -debug:N."}},
        {{"x.kvp", "-file"}, {"\"-file\" is not taken: the switch takes its value after a colon: -file:NAME."}},
        {{"-bogus", "-csdepth:3"}, {"\"-bogus\" is not taken: there is no such switch."}},
        {{"other"}, {"\"other\" is not taken: it is neither a project file (.kvp) nor the service word."}},
        {{"a.kvp", "b.kvp", "vux"},
         {"\"b.kvp\" is not taken: only the first word names a project file or the service word.",
          "\"vux\" is not taken: only the first word names a project file or the service word."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordsNotTaken(c.words), c.notTaken) << (c.words.empty() ? "(none)" : c.words.front());
}

TEST(ProgramVersion, KeepsFilesReadable)
{
    struct Case {
        ProgramVersionParts parts;
        std::uint64_t expected;
    } const cases[] = {
        {{5, 1, 9, 409}, FallbackProgramVersion},
        {{0, 0, 0, 0}, FallbackProgramVersion},
        {{5, 1, 10, 3}, 0x0005'0001'000A'0003},
        {{5, 2, 0, 0}, 0x0005'0002'0000'0000},
        {{6, 0, 0, 1}, 0x0006'0000'0000'0001},
        {{5, 1, 8, 999}, FallbackProgramVersion},  // older layout
        {{4, 9, 9, 1}, FallbackProgramVersion},
        {{16, 0, 0, 0}, FallbackProgramVersion},   // read back as a very old file
        {{5, 16, 0, 0}, FallbackProgramVersion},
        {{5, 1, 16, 0}, FallbackProgramVersion},
        {{5, 1, 9, 65535}, 0x0005'0001'0009'FFFF},
        {{5, 1, 9, 65536}, FallbackProgramVersion},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EffectiveProgramVersion(c.parts), c.expected)
            << c.parts.Major << "." << c.parts.Minor << "." << c.parts.Release << "." << c.parts.Build;
    // The fallback unpacks as 5.1.9 with build 0x199, which is 409, as the About text below shows.
    EXPECT_EQ(FallbackProgramVersion, (0x50001ull << 32) | 0x90199ull);
}

TEST(MainTexts, CaptionStatusAndInfo)
{
    // The prefix stays even with no project path.
    EXPECT_EQ(MainCaption(""), "Cordex4 - ");
    EXPECT_EQ(MainCaption("/p/Studio.kvp"), "Cordex4 - /p/Studio.kvp");
    // A modified file reads as modified whether or not it was saved before.
    EXPECT_EQ(FileStateText(true, false), "File modified");
    EXPECT_EQ(FileStateText(true, true), "File modified");
    EXPECT_EQ(FileStateText(false, true), "File saved");
    EXPECT_EQ(FileStateText(false, false), "") << "opened or created, nothing saved yet";

    std::uint8_t header[100] = {};
    header[5] = 4;
    header[7] = 5;
    header[9] = 2;
    header[11] = 17;
    EXPECT_EQ(FileInfoText(HeaderVersion(header)), "Created with CorDex4:    4.5.2 build 17");
    // The build is read big-endian from bytes 10 and 11: 0x01 and 17 give 256 + 17 = 273.
    header[10] = 0x01; // build 273: big-endian
    EXPECT_EQ(HeaderVersion(header).Build, 273u);

    EXPECT_EQ(AboutVersionText(SplitVersion(FallbackProgramVersion)), "Version 5.1.9 Build 409");
}
