// Switches, the mask filter, trace line formats and the call stacks of trace scopes.
#include <latch>
#include <stdexcept>
#include <thread>

#include "formatter_fixture.h"

using namespace kvrtest;

namespace {

// One row of the switch table: the arguments after the program path, then the mask, call stack
// depth and file prefix the formatter must hold after parsing them. Every row expects a depth of
// 50 unless a -csdepth is taken.
struct SwitchCase {
    std::vector<std::string> Args;
    unsigned Mask;
    unsigned MaxDepth;
    std::string Prefix;
    std::string Refusal = {}; // why the program refuses the switches; a refused value changes nothing
};

class SwitchTest : public FormatterTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchTest, Parses)
{
    const SwitchCase& c = GetParam();
    TKVRInfoFormatter& f = Make(c.Args);
    EXPECT_EQ(f.Mask(), c.Mask);
    EXPECT_EQ(f.MaxDepth(), c.MaxDepth);
    EXPECT_EQ(f.FilePrefix(), c.Prefix);
    // argv[0] is the program path, which ParseSwitches skips (see ProgramPathIsNotASwitch), so the
    // switches start at index 1 as on a real command line.
    std::vector<const char*> argv = {"/opt/kvr/kvrconfig"};
    for (const std::string& a : c.Args)
        argv.push_back(a.c_str());
    // SwitchRefusal is static and judges the same argv without a formatter; an empty string means
    // every switch was taken.
    EXPECT_EQ(TKVRInfoFormatter::SwitchRefusal(static_cast<int>(argv.size()), argv.data()), c.Refusal);
}

// -debug reads hex after 0x, 0X, x or $ and decimal otherwise, and -1 wraps to 0xFFFFFFFF. A later
// -debug replaces an earlier one unless it is refused. -file adds 0x100 in either order (0x8005
// becomes 0x8105) and turns ':', '\\', '.', ' ' and '/' into '_', so "c:\\logs\\x.y" gives
// "c__logs_x_y". -csdepth:$10 is hex, giving 16.
INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchTest,
    ::testing::Values(SwitchCase{{}, 0, 50, ""}, SwitchCase{{"-debug:0x8005"}, 0x8005, 50, ""},
                      SwitchCase{{"-debug:$8005"}, 0x8005, 50, ""}, SwitchCase{{"-debug:x1F"}, 0x1F, 50, ""},
                      SwitchCase{{"-debug:0XFFFFFFFF"}, 0xFFFFFFFF, 50, ""},
                      SwitchCase{{"-debug:33285"}, 33285, 50, ""}, SwitchCase{{"-debug:-1"}, 0xFFFFFFFF, 50, ""},
                      SwitchCase{{"-debug:12ab"}, 0, 50, "", "-debug: \"12ab\" is not a number"},
                      SwitchCase{{"-debug:"}, 0, 50, "", "-debug: \"\" is not a number"},
                      SwitchCase{{"-debug:0x1FFFFFFFF"}, 0, 50, "", "-debug: 0x1FFFFFFFF is out of its range, from -2147483648 to 4294967295"},
                      SwitchCase{{"-debug:0x8005", "-debug:0x205"}, 0x205, 50, ""},
                      SwitchCase{{"-debug:0x8005", "-debug:+5"}, 0x8005, 50, "", "-debug: \"+5\" is not a number"},
                      // the value stands at a fixed position, so a switch inside a word reads ":5"
                      SwitchCase{{"x-debug:5"}, 0, 50, "", "-debug: \":5\" is not a number"},
                      SwitchCase{{"-file:run"}, 0x100, 50, "run"},
                      SwitchCase{{"-debug:0x8005", "-file:run"}, 0x8105, 50, "run"},
                      SwitchCase{{"-file:run", "-debug:0x8005"}, 0x8105, 50, "run"},
                      SwitchCase{{"-file:c:\\logs\\x.y"}, 0x100, 50, "c__logs_x_y"},
                      SwitchCase{{"-file:a b/c~$!#"}, 0x100, 50, "a_b_c~$!#"},
                      // a name that makes no log file is refused, and no file is written
                      SwitchCase{{"-file:"}, 0, 50, "", "-file: without its NAME (-file:NAME)"},
                      SwitchCase{{"-debug:0x8005", "-file:"}, 0x8005, 50, "", "-file: without its NAME (-file:NAME)"},
                      SwitchCase{{"-file:" + std::string(200, 'n')}, 0x100, 50, std::string(200, 'n')},
                      SwitchCase{{"-file:" + std::string(201, 'n')}, 0, 50, "",
                                 "-file: NAME of 201 characters, more than the 200 a log file's name leaves it"},
                      SwitchCase{{"-csdepth:255"}, 0, 255, ""}, SwitchCase{{"-csdepth:0"}, 0, 0, ""},
                      SwitchCase{{"-csdepth:300"}, 0, 50, "", "-csdepth: 300 is out of its range, from 0 to 255"},
                      SwitchCase{{"-csdepth:-1"}, 0, 50, "", "-csdepth: -1 is out of its range, from 0 to 255"},
                      SwitchCase{{"-csdepth:$10", "-debug:0x200"}, 0x200, 16, ""}));

TEST_F(FormatterTest, ProgramPathIsNotASwitch)
{
    // Built by hand rather than through Make, so that argv[0] itself can carry a switch.
    F = std::make_unique<TKVRInfoFormatter>(MakeSetup());
    const char* argv[] = {"-debug:0x8005", "-csdepth:3"};
    F->ParseSwitches(2, argv);
    // The -debug at index 0 is ignored, so the mask stays 0, while -csdepth:3 at index 1 is
    // applied.
    EXPECT_EQ(F->Mask(), 0u);
    EXPECT_EQ(F->MaxDepth(), 3u);
}

struct FilterCase {
    unsigned Mask;
    unsigned Level;
    bool Passes;
};

class FilterTest : public FormatterTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTest, LevelAgainstMask)
{
    const FilterCase& c = GetParam();
    TKVRInfoFormatter& f = Make({kvr::diag::Format("-debug:0x%x", c.Mask)});
    // Passes and Trace agree: a line reaches the debug output exactly when Passes accepts its
    // level.
    EXPECT_EQ(f.Passes(c.Level), c.Passes);
    f.Trace(c.Level, "line");
    EXPECT_EQ(DebugLines().size(), c.Passes ? 1u : 0u);
}

// Every case fits one rule: a level passes when it shares a bit above the low byte with the mask
// and its low byte is at most the mask's. So 0x8000 passes 0x8005 (0x8000 shared, 0 ≤ 5), 0x8006
// fails (6 > 5), and 0x0001 fails, having no upper bit.
INSTANTIATE_TEST_SUITE_P(Mask, FilterTest,
                         ::testing::Values(FilterCase{0x8005, 0x8005, true}, FilterCase{0x8005, 0x8006, false},
                                           FilterCase{0x8005, 0x8000, true}, FilterCase{0x8005, 0x4001, false},
                                           FilterCase{0x8005, 0x0001, false}, FilterCase{0xC005, 0x4005, true},
                                           FilterCase{0x0, 0x100, false}, FilterCase{0x100, 0x101, false},
                                           FilterCase{0x1FF, 0x8000, false}, FilterCase{0x81FF, 0x80FF, true},
                                           FilterCase{0x2002, 0x2002, true}, FilterCase{0x2002, 0x2005, false}));

TEST_F(FormatterTest, LineFormatsWithoutScopes)
{
    TKVRInfoFormatter& f = Make({"-debug:0x80FF"});
    const std::string tag = ThreadTag();
    // A line is the thread tag, a space, then a level name padded to six characters; COMMON fills
    // all six, so its text follows with no gap. The low byte picks the name: 0 COMMON, 1 CRIT, 2
    // ERROR, 3 WARN, 4 INFO, 7 DEBUG.
    f.Trace(0x8004, "hello %d", 5);
    f.Trace(0x8000, "common");
    f.Trace(0x8001, "crit");
    f.Trace(0x8002, "error");
    f.Trace(0x8003, "warn");
    f.Trace(0x8007, "debug");
    // TraceText writes its text unformatted, so "%d" stays in the line.
    f.TraceText(0x8004, "ready %d");
    // Both texts have '+' or '-' at index 13, where a stack line's first marker sits, and both
    // come out with no tag or level. The second is still formatted with its argument.
    f.Trace(0x8004, "0123456789abc+ no prefix");
    f.Trace(0x8004, "0123456789abc- none %s", "either");
    EXPECT_EQ(DebugLines(), (std::vector<std::string>{
                                tag + " INFO  hello 5", tag + " COMMONcommon", tag + " CRIT  crit", tag + " ERROR error",
                                tag + " WARN  warn", tag + " DEBUG debug", tag + " INFO  ready %d",
                                "0123456789abc+ no prefix", "0123456789abc- none either"}));
    // FormatPrefix gives the tag and name alone, with no trailing space or markers.
    EXPECT_EQ(f.FormatPrefix('+', "STACK"), tag + " STACK");
}

TEST_F(FormatterTest, StackLinesAndIndentation)
{
    // 0x200 turns scopes on, and with low byte 5 each scope also writes an opening and a closing
    // line.
    TKVRInfoFormatter& f = Make({"-debug:0x8205"});
    const std::string tag = ThreadTag();
    {
        TKVRFI a(f, "TProject::LoadFromDisk");
        TKVRFI b(f, "TDevice::SetAllData");
        f.Trace(0x8004, "inside");
        f.Trace(0x8000, "common");
    }
    const auto lines = DebugLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], tag + " STACK + TProject::LoadFromDisk");
    EXPECT_EQ(lines[1], tag + " STACK ++ TDevice::SetAllData");
    // The tag is six characters, so " STACK " ends at index 12 and the first '+' lands at 13.
    EXPECT_EQ(lines[1][13], '+');
    // After the six-character name, a line inside two scopes takes three columns before its text,
    // the same as "++ " on a stack line, so the text lines up with the scope names.
    EXPECT_EQ(lines[2], tag + " INFO     inside");
    EXPECT_EQ(lines[3], tag + " COMMON   common");
    // Closing lines come in reverse order with '-' markers and end with a time in milliseconds in
    // parentheses, as HeadThenMs checks.
    EXPECT_TRUE(HeadThenMs(lines[4], tag + " STACK -- TDevice::SetAllData  (")) << lines[4];
    EXPECT_TRUE(HeadThenMs(lines[5], tag + " STACK - TProject::LoadFromDisk  (")) << lines[5];
    EXPECT_EQ(f.StackItemCount(), 0u);
}

TEST_F(FormatterTest, LowLevelKeepsStacksWithoutStackLines)
{
    // Low byte 4 writes no stack lines, yet both scopes still count, so "x" is indented by three
    // columns.
    TKVRInfoFormatter& f = Make({"-debug:0x8204"});
    TKVRFI a(f, "A::A");
    TKVRFI b(f, "B::B");
    f.Trace(0x8004, "x");
    EXPECT_EQ(DebugLines(), std::vector<std::string>{ThreadTag() + " INFO     x"});
}

TEST_F(FormatterTest, ScopesBeyondMaxDepthAreCountedOnly)
{
    // With -csdepth:2, three scopes are kept as items (the depth plus one); deeper scopes only
    // raise StackDepth.
    TKVRInfoFormatter& f = Make({"-debug:0x205", "-csdepth:2"});
    const std::string tag = ThreadTag();
    f.PushFunction("L1");
    f.PushFunction("L2");
    f.PushFunction("L3");
    f.PushFunction("L4");
    EXPECT_EQ(f.StackItemCount(), 3u);
    EXPECT_EQ(f.StackDepth(), 4u);
    // L4 had no item, so this pop leaves the item count unchanged.
    f.PopFunction(); // the fourth recorded nothing
    EXPECT_EQ(f.StackItemCount(), 3u);
    f.PopFunction();
    EXPECT_EQ(f.StackItemCount(), 2u);
    auto lines = DebugLines();
    // L4 wrote no line, so the lines are L1 and L2 opening, then L3 opening and closing.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], tag + " STACK +++ L3");
    EXPECT_TRUE(HeadThenMs(lines[3], tag + " STACK --- L3  (")) << lines[3];
    f.PopFunction();
    f.PopFunction();
    EXPECT_EQ(f.StackDepth(), 0u);
    EXPECT_EQ(f.StackItemCount(), 0u);
}

TEST_F(FormatterTest, DepthZeroRecordsOnlyTheOutermostScope)
{
    // Depth 0 still keeps one item, the outermost scope, as the depth-plus-one rule gives.
    TKVRInfoFormatter& f = Make({"-debug:0x200", "-csdepth:0"});
    TKVRFI a(f, "A");
    TKVRFI b(f, "B");
    TKVRFI c(f, "C");
    EXPECT_EQ(f.StackItemCount(), 1u);
    EXPECT_EQ(f.StackDepth(), 3u);
}

TEST_F(FormatterTest, ScopesOffCostNothing)
{
    // Without 0x200 a scope neither counts nor writes, even though low byte 5 would show stack
    // lines.
    TKVRInfoFormatter& f = Make({"-debug:0x8005"});
    TKVRFI a(f, "A");
    EXPECT_EQ(f.StackDepth(), 0u);
    EXPECT_TRUE(DebugLines().empty());
}

TEST_F(FormatterTest, ExceptionStillPops)
{
    TKVRInfoFormatter& f = Make({"-debug:0x200"});
    try {
        // Unwinding runs the destructors of Inner, then Outer, popping both.
        TKVRFI a(f, "Outer");
        TKVRFI b(f, "Inner");
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(f.StackItemCount(), 0u);
    EXPECT_EQ(f.StackDepth(), 0u);
}

TEST_F(FormatterTest, ThreadsKeepTheirOwnDepth)
{
    TKVRInfoFormatter& f = Make({"-debug:0x8204"});
    // The latch holds each thread until both have opened their scopes and read their tags, so each
    // traces while the other's scopes are still open.
    std::latch opened(2);
    std::string tags[2];
    auto body = [&](int Index, int Depth) {
        std::vector<std::unique_ptr<TKVRFI>> scopes;
        for (int i = 0; i < Depth; ++i)
            scopes.push_back(std::make_unique<TKVRFI>(f, "Scope"));
        tags[Index] = ThreadTag();
        opened.arrive_and_wait();
        // Depth 1 adds two columns after the name and depth 3 adds four, so each line shows only
        // its own thread's depth.
        f.Trace(0x8004, "line");
    };
    std::thread a(body, 0, 1);
    std::thread b(body, 1, 3);
    a.join();
    b.join();
    auto lines = DebugLines();
    ASSERT_EQ(lines.size(), 2u);
    // The threads write in no fixed order, so both vectors are sorted before comparing.
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected{tags[0] + " INFO    line", tags[1] + " INFO      line"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

TEST_F(FormatterTest, DumpListsOpenScopes)
{
    // Low byte 1 writes the CRIT dump but no stack lines, so the open scope only indents the dump.
    TKVRInfoFormatter& f = Make({"-debug:0x8301"});
    TKVRFI a(f, "TKVRCommunicationClient::SendFile");
    f.DumpThreadStacks();
    const auto lines = DebugLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], ThreadTag() + " CRIT    current thread states:");
    // The second line names the thread by the tag's characters 1 to 4, then each open scope,
    // ending with a time in milliseconds and "->".
    const std::string head = ThreadTag() + " CRIT    ThreadID: " + ThreadTag().substr(1, 4) +
                             " - TKVRCommunicationClient::SendFile(";
    EXPECT_TRUE(lines[1].starts_with(head) && lines[1].ends_with("ms) ->")) << lines[1];
}

} // namespace
