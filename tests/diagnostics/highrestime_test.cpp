// The millisecond clock and the protocol file stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "diagnostics/highrestime.h"
#include "../support/tempfolder.h"

namespace {

using kvr::diag::LocalDateTime;

// Both lambdas capture this object by reference, so a test changes Tick or Wall between calls to
// Now.
struct FakeSources {
    std::uint32_t Tick = 5000;
    LocalDateTime Wall{2007, 10, 22, 14, 35, 12, 345000};
};

std::int64_t Day(int Y, int M, int D)
{
    return LocalDateTime{Y, M, D, 0, 0, 0, 0}.DayNumber();
}

TEST(HighResTime, FirstCallAnchorsToTheWallClock)
{
    FakeSources s;
    kvr::diag::HighResClock clock([&] { return s.Tick; }, [&] { return s.Wall; });
    // The day number times milliseconds per day, plus the milliseconds of the day. 345000
    // microseconds becomes 345, so anything below a millisecond is dropped.
    const std::uint64_t expected = Day(2007, 10, 22) * 86400000ULL + (14 * 3600 + 35 * 60 + 12) * 1000ULL + 345;
    EXPECT_EQ(clock.Now(), expected);
    EXPECT_EQ(HighResTimeToStr(expected), "2007-10-22 14:35:12.345");
}

TEST(HighResTime, FollowsTheTickWithinADay)
{
    FakeSources s;
    kvr::diag::HighResClock clock([&] { return s.Tick; }, [&] { return s.Wall; });
    const std::uint64_t first = clock.Now();
    s.Tick += 250;
    s.Wall.Hour = 9; // the system clock was set back meanwhile
    // Within one day the clock adds the tick difference (250) to its anchor and ignores the wall
    // clock having moved to 9 o'clock.
    EXPECT_EQ(clock.Now(), first + 250);
}

TEST(HighResTime, NewDayAndWrappedTickSynchroniseAgain)
{
    FakeSources s;
    kvr::diag::HighResClock clock([&] { return s.Tick; }, [&] { return s.Wall; });
    clock.Now();
    s.Tick += 1000;
    s.Wall = {2007, 10, 23, 0, 0, 0, 500000};
    // The date changed, so the clock takes the wall time again: 0:00:00 with 500000 microseconds
    // gives 500 ms into the new day.
    EXPECT_EQ(clock.Now(), Day(2007, 10, 23) * 86400000ULL + 500);
    s.Tick = 10; // wrapped after 2^32 ms
    s.Wall = {2007, 10, 23, 0, 0, 2, 0};
    // The tick fell below its last value, so the clock anchors to the wall time again, 2 s into
    // the day, which is 2000 ms.
    EXPECT_EQ(clock.Now(), Day(2007, 10, 23) * 86400000ULL + 2000);
    s.Tick += 40;
    EXPECT_EQ(clock.Now(), Day(2007, 10, 23) * 86400000ULL + 2040);
}

TEST(HighResTime, TextOfZeroIsTheDateEpoch)
{
    EXPECT_EQ(HighResTimeToStr(0), "1899-12-30 00:00:00.000");
    EXPECT_EQ(Day(1899, 12, 30), 0);
    // Day numbers count from 1899-12-30 as day 0, so 1970-01-01 is day 25569.
    EXPECT_EQ(Day(1970, 1, 1), 25569);
}

TEST(LogFileStream, StartAndStopLinesWithCrLf)
{
    const std::filesystem::path folder = kvr::testsupport::NewTempFolder("kvr_logfilestream");
    const auto path = folder / "log.txt";
    {
        TKVRLogFileStream stream(path.string(), TKVRLogFileStream::fmCreate);
        // The stream closes at the end of this block and writes its stop line before the file is
        // read.
        stream.WriteLine("CAN 0F10000C 01 10");
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    // A protocol for people: UTF-8, marked as such at its start.
    ASSERT_EQ(lines[0].substr(0, 3), "\xEF\xBB\xBF");
    lines[0].erase(0, 3);
    // The start and stop lines begin with a 23-character stamp "YYYY-MM-DD HH:MM:SS.mmm", so its
    // separators sit at 4, 10 and 19.
    for (const auto& line : {lines[0], lines[2]}) {
        ASSERT_GT(line.size(), 24u);
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[10], ' ');
        EXPECT_EQ(line[19], '.');
    }
    EXPECT_EQ(lines[0].substr(23), " Logging started.\r");
    EXPECT_EQ(lines[1], "CAN 0F10000C 01 10\r");
    EXPECT_EQ(lines[2].substr(23), " Logging stopped.\r");
    std::filesystem::remove_all(folder);
}

TEST(LogFileStream, MissingFileForOpenModeThrows)
{
    // Open mode needs an existing file; a path in a missing folder throws EFileStreamError.
    EXPECT_THROW(TKVRLogFileStream("/nonexistent/folder/x.log", TKVRLogFileStream::fmOpenReadWrite), EFileStreamError);
}

} // namespace
