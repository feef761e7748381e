#include "diagnostics/kvrlog.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "diagnostics/codepage.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/platform.h"

namespace {

// Keep a flush or limit check from starting again while one runs (a view update may let the
// program process messages that log).
bool Flushing = false;
bool Checking = false;

struct Guard {
    explicit Guard(bool& F)
        : Flag(F)
    {
        Flag = true;
    }
    ~Guard() { Flag = false; }
    bool& Flag;
};

// Replaces Name by its last Keep bytes: written beside it under a temporary name, then renamed
// over it, so the log is never lost half way.
void KeepTail(const std::string& Name, std::uintmax_t Size, std::uintmax_t Keep)
{
    const std::string temp = Name + ".tmp";
    std::ifstream in(Name, std::ios::binary);
    if (!in)
        return;
    const std::uintmax_t start = Size > Keep ? Size - Keep : 0;
    in.seekg(static_cast<std::streamoff>(start));
    std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The lines are UTF-8: the tail starts with a whole character, not the rest of one.
    std::size_t partial = 0;
    while (start > 0 && partial < tail.size() && partial < 3 && (static_cast<unsigned char>(tail[partial]) & 0xC0) == 0x80)
        ++partial;
    tail.erase(0, partial);
    std::error_code ec;
    std::FILE* out = kvr::diag::OpenFile(temp, "wb");
    if (out == nullptr)
        return;
    const bool written = std::fwrite(tail.data(), 1, tail.size(), out) == tail.size();
    if (std::fclose(out) != 0 || !written) {
        std::filesystem::remove(temp, ec);
        return;
    }
    std::filesystem::rename(temp, Name, ec);
    if (ec)
        std::filesystem::remove(temp, ec);
}

} // namespace

TKVRLog::TKVRLog()
    : FNow([] { return std::chrono::system_clock::now(); })
{
}

TKVRLog::~TKVRLog()
{
    FMemo.reset();
    Flush(0, 0);
}

std::int64_t TKVRLog::Today() const
{
    return kvr::diag::ToLocal(FNow()).DayNumber();
}

void TKVRLog::FSetFileName(const std::string& Value)
{
    // Only the final extension of the file part goes; dots in folders and earlier parts stay.
    const std::size_t slash = Value.rfind('/');
    const std::size_t dot = Value.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    FFileName = hasExtension ? Value.substr(0, dot) : Value;
}

void TKVRLog::FSetMemo(std::shared_ptr<TKVRLogView> Value)
{
    FMemo = Value;
    if (Value)
        UpdateStrings();
}

std::string TKVRLog::GenerateFileName(std::int64_t Day) const
{
    if (Day != 0 && DailyLog) {
        const kvr::diag::LocalDateTime d = kvr::diag::FromDayNumber(Day);
        return FFileName + kvr::diag::Format("%04d-%02d-%02d", d.Year, d.Month, d.Day) + ".log";
    }
    return FFileName + ".log";
}

std::string TKVRLog::GetActualFileName()
{
    return GenerateFileName(Today());
}

void TKVRLog::Message(const std::string& Text, int Level)
{
    if (!Enabled || Level > LogLevel)
        return;
    const std::string line = kvr::diag::CTimeText(kvr::diag::ToLocal(FNow())) + " " + Text;
    FLines.push_back(line);
    {
        std::lock_guard lock(MemoLock);
        if (auto memo = FMemo.lock(); memo && Destination.Contains(dldMemo))
            memo->AppendLine(line);
    }
    if (static_cast<long long>(FLines.size()) > FlushLimit)
        Flush(FlushLimit, FlushLeft);
}

void TKVRLog::Flush(int Limit, int Left)
{
    if (!Enabled || Flushing)
        return;
    Guard guard(Flushing);
    const std::string name = GetActualFileName();
    if (static_cast<long long>(FLines.size()) <= Limit)
        return;
    std::FILE* file = nullptr;
    if (Destination.Contains(dldFile))
        file = kvr::diag::OpenFile(name, "ab"); // a file that cannot be opened loses the lines
    std::string lines;
    while (static_cast<long long>(FLines.size()) > Left) {
        lines += FLines.front() + "\r\n";
        FLines.pop_front();
    }
    UpdateStrings();
    if (file) {
        // A log for people: UTF-8, the mark at the start of a new file.
        const bool fresh = std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == 0;
        const std::string bytes = kvr::diag::LinesForPeople(lines, fresh);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    CheckLimit();
}

void TKVRLog::CheckLimit()
{
    if (!Enabled || Checking)
        return;
    Guard guard(Checking);
    const std::int64_t today = Today();
    if (LimitBy == dltSize) {
        const std::string name = GenerateFileName(today);
        std::error_code ec;
        const auto size = std::filesystem::file_size(name, ec);
        if (!ec && size > static_cast<std::uintmax_t>(LimitValue < 0 ? 0 : LimitValue))
            KeepTail(name, size, 1024);
    } else if (LimitBy == dltDays && DailyLog) {
        std::error_code ec;
        std::filesystem::remove(GenerateFileName(today - LimitValue), ec);
    }
}

void TKVRLog::UpdateStrings()
{
    auto memo = FMemo.lock();
    if (!memo)
        return;
    if (!memo->IsAlive()) {
        FMemo.reset();
        return;
    }
    std::lock_guard lock(MemoLock);
    memo->SetLines(std::vector<std::string>(FLines.begin(), FLines.end()));
}
