/*
 * Builds, for each test, a TKVRInfoFormatter whose surroundings are recorders. It gets a fresh
 * temporary folder as its program folder, and its clock reads the Clock field. Debugger output is
 * appended to Debug, and each message dialog is appended to Shown and answered with Answer. All
 * three callbacks take Lock, and so does DebugLines when it copies the output. Make parses the
 * switches with a program path put in front, then clears Debug so that tests see only output that
 * comes after setup. The free helpers check the shape of output lines: time-stamped lines and pop
 * lines that end in milliseconds.
 */
#pragma once
// A formatter of its own for each test: a temporary program folder, a fixed clock, the
// debugger output and the message dialogs recorded.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/kvrinfoformat.h"
#include "diagnostics/platform.h"
#include "../support/tempfolder.h"

namespace kvrtest {

// One call of the Presenter, with its four arguments kept in the order they were passed.
struct ShownMessage {
    int Kind;
    std::string Text;
    unsigned Code;
    std::string Buttons;
};

// The calendar fields are read as local time by mktime, and tm_isdst = -1 lets it choose daylight
// saving, so the result depends on the machine's time zone. Micro is added afterwards because
// time_t holds whole seconds only; (2007,10,22,14,35,12,345678) gives that local second plus
// 345678 microseconds.
inline std::chrono::system_clock::time_point LocalTime(int Year, int Month, int Day, int Hour, int Minute, int Second,
                                                       int Micro = 0)
{
    std::tm tm{};
    tm.tm_year = Year - 1900;
    tm.tm_mon = Month - 1;
    tm.tm_mday = Day;
    tm.tm_hour = Hour;
    tm.tm_min = Minute;
    tm.tm_sec = Second;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::microseconds(Micro);
}

inline std::string ReadFile(const std::filesystem::path& Path)
{
    // Opened in binary mode so that "\r\n" line ends reach the test unchanged.
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> SplitLines(const std::string& Text)
{
    std::vector<std::string> lines;
    std::istringstream in(Text);
    // getline splits only at '\n', so a '\r' stays at the end of each line, and a final newline
    // adds no empty line.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// An empty folder of the running test's own.
inline std::filesystem::path FreshTestDir(const std::string& Prefix)
{
    return kvr::testsupport::NewTempFolder(Prefix);
}

inline bool AllDigits(const std::string& Text)
{
    // An empty string does not count as a number.
    return !Text.empty() && Text.find_first_not_of("0123456789") == std::string::npos;
}

// Line is Head, a number of milliseconds and "ms)" (the end of a pop line).
inline bool HeadThenMs(const std::string& Line, const std::string& Head)
{
    // Example: Head "x (" and Line "x (12ms)" give size 8 > 6, and substr(3, 8 - 3 - 3) is "12".
    // The size check makes sure at least one digit is there.
    return Line.starts_with(Head) && Line.ends_with("ms)") && Line.size() > Head.size() + 3 &&
           AllDigits(Line.substr(Head.size(), Line.size() - Head.size() - 3));
}

// Line is Stamp (such as "20071022-143512."), six digits of microseconds, a blank and Body.
inline bool Stamped(const std::string& Line, const std::string& Stamp, const std::string& Body)
{
    // Example: a 16-character Stamp and Body "Hi" need a line of 16 + 7 + 2 = 25 characters, with
    // digits at 16 to 21, a blank at 22 and the body from 23.
    return Line.size() == Stamp.size() + 7 + Body.size() && Line.starts_with(Stamp) &&
           AllDigits(Line.substr(Stamp.size(), 6)) && Line[Stamp.size() + 6] == ' ' &&
           Line.substr(Stamp.size() + 7) == Body;
}

// "<xxxx>" of the calling thread.
inline std::string ThreadTag()
{
    // Only the low 16 bits of the id are kept, as four zero-padded hex digits; for example 0x12345
    // gives "<2345>".
    return kvr::diag::Format("<%04x>", kvr::diag::CurrentThreadId() & 0xFFFF);
}

class FormatterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = FreshTestDir("kvrdiag");
        // Now returns this moment until a test assigns Clock, so every stamp the formatter writes
        // is predictable.
        Clock = LocalTime(2007, 10, 22, 14, 35, 12, 345678);
    }
    void TearDown() override
    {
        // The formatter is destroyed first, while its folder still exists.
        F.reset();
        std::filesystem::remove_all(Dir);
    }

    TKVRFormatterSetup MakeSetup(bool WithWatchDog = false)
    {
        TKVRFormatterSetup s;
        s.ProgramFolder = Dir.string() + "/";
        s.ProcessId = 0x12345; // shows as 9029 in file names
        // With a watchdog requested, the setup reports that no debugger is present.
        s.DebuggerPresent = !WithWatchDog;
        s.WatchdogPeriod = std::chrono::seconds(60);
        s.DebugOutput = [this](const std::string& Text) {
            std::lock_guard lock(Lock);
            Debug.push_back(Text);
        };
        s.Now = [this] {
            std::lock_guard lock(Lock);
            return Clock;
        };
        s.Presenter = [this](int Kind, const std::string& Text, unsigned Code, const std::string& Buttons) {
            std::lock_guard lock(Lock);
            Shown.push_back({Kind, Text, Code, Buttons});
            // Tests choose the button that was "pressed" by setting Answer before the call; it
            // defaults to mrOk.
            return Answer;
        };
        return s;
    }

    TKVRInfoFormatter& Make(std::vector<std::string> Args, bool WithWatchDog = false)
    {
        return Make(MakeSetup(WithWatchDog), std::move(Args));
    }

    TKVRInfoFormatter& Make(TKVRFormatterSetup S, std::vector<std::string> Args)
    {
        F = std::make_unique<TKVRInfoFormatter>(std::move(S));
        // The program path becomes argv[0], so callers pass only the switches. The pointers in
        // argv refer to Args, which lives until ParseSwitches returns.
        Args.insert(Args.begin(), "/opt/kvr/kvrconfig");
        std::vector<const char*> argv;
        for (const auto& a : Args)
            argv.push_back(a.c_str());
        F->ParseSwitches(static_cast<int>(argv.size()), argv.data());
        std::lock_guard lock(Lock);
        // Drops the output written during construction and parsing.
        Debug.clear();
        return *F;
    }

    std::vector<std::string> DebugLines()
    {
        std::lock_guard lock(Lock);
        // Returns a copy made under the lock, so the caller can read it while the formatter goes
        // on writing.
        return Debug;
    }

    std::filesystem::path LogPath(const std::string& Name) const { return Dir / Name; }

    std::filesystem::path Dir;
    std::mutex Lock;
    std::vector<std::string> Debug;
    std::vector<ShownMessage> Shown;
    int Answer = mrOk;
    std::chrono::system_clock::time_point Clock;
    std::unique_ptr<TKVRInfoFormatter> F;
};

} // namespace kvrtest
