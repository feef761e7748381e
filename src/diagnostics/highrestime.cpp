/*
 * Provides one millisecond clock for the process and a protocol file that stamps with it.
 * HighResClock::Now counts by the tick and, under its mutex, anchors TickBase to the wall clock's
 * time of day whenever the date changes or the tick falls below its anchor. It then adds whole
 * days at 86400000 ms each. HighResTimeToStr splits such a count back into date and time.
 * TKVRLogFileStream opens through OpenFile, appends at the end, and writes stamped start and stop
 * lines.
 */
#include "diagnostics/highrestime.h"

#include "diagnostics/fileaccess.h"

#include <chrono>

#include "diagnostics/codepage.h"

namespace kvr::diag {

std::uint32_t TickCount()
{
    using namespace std::chrono;
    // Cut to 32 bits, so it wraps about every 49.7 days; Now anchors again when it does.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

HighResClock::HighResClock(TickSource T, WallSource W)
    : Tick(T ? std::move(T) : TickSource(TickCount))
    , Wall(W ? std::move(W) : WallSource(LocalNow))
{
}

std::uint64_t HighResClock::Now()
{
    std::lock_guard lock(Lock);
    const std::int64_t t = Tick();
    const LocalDateTime now = Wall();
    const std::int64_t today = now.DayNumber();
    // Anchor again at a new day, and when the tick wrapped or went back.
    if (today != SyncDay || t < SyncTick) {
        SyncDay = today;
        // Example: at 14:00, MsOfDay is 50400000; a tick of 60000000 gives TickBase 9600000, so
        // Now returns 50400000 plus the day's milliseconds.
        TickBase = t - now.MsOfDay();
        SyncTick = t;
    }
    // Between anchors only the tick advances, so a wall clock set within the same date does not
    // move the result.
    return static_cast<std::uint64_t>((t - TickBase) + SyncDay * 86400000LL);
}

} // namespace kvr::diag

std::uint64_t HighResNow()
{
    static kvr::diag::HighResClock clock;
    return clock.Now();
}

std::string HighResTimeToStr(std::uint64_t Ms)
{
    const auto day = static_cast<std::int64_t>(Ms / 86400000ULL);
    const auto ms = static_cast<int>(Ms % 86400000ULL);
    const kvr::diag::LocalDateTime d = kvr::diag::FromDayNumber(day);
    return kvr::diag::Format("%04d-%02d-%02d %02d:%02d:%02d.%03d", d.Year, d.Month, d.Day, ms / 3600000,
                             ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

std::string HighResTimeStamp()
{
    return HighResTimeToStr(HighResNow());
}

TKVRLogFileStream::TKVRLogFileStream(const std::string& FileName, unsigned short Mode)
    : Name(FileName)
{
    // fmCreate empties the file; low bits 0 read only; any other mode reads and writes an existing
    // file.
    const char* how = Mode == fmCreate ? "wb" : (Mode & 3) == fmOpenRead ? "rb" : "r+b";
    File = kvr::diag::OpenFile(FileName, how);
    if (File == nullptr)
        throw EFileStreamError("Cannot open file \"" + FileName + "\"");
    // WriteLine adds the UTF-8 mark only at position 0, so an appended file gets none.
    std::fseek(File, 0, SEEK_END);
    try {
        WriteLine(HighResTimeStamp() + " Logging started.");
    } catch (...) {
        // A throwing constructor runs no destructor, so the file is closed here.
        std::fclose(File);
        throw;
    }
}

TKVRLogFileStream::~TKVRLogFileStream()
{
    try {
        WriteLine(HighResTimeStamp() + " Logging stopped.");
    } catch (const EFileStreamError&) {
        // Nothing left to tell at the end of the protocol.
    }
    std::fclose(File);
}

void TKVRLogFileStream::Write(const std::string& Bytes)
{
    // Flushed each time so a line is in the file before the next is written.
    if (std::fwrite(Bytes.data(), 1, Bytes.size(), File) != Bytes.size() || std::fflush(File) != 0)
        throw EFileStreamError("Stream write error on \"" + Name + "\"");
}

void TKVRLogFileStream::WriteLine(const std::string& Text)
{
    // A protocol for people: UTF-8, the mark at the start of the file.
    const long at = std::ftell(File);
    Write(kvr::diag::LinesForPeople(Text + "\r\n", at == 0));
}

long TKVRLogFileStream::Seek(long Offset, int Origin)
{
    if (std::fseek(File, Offset, Origin) != 0)
        return -1;
    return std::ftell(File);
}
