/*
 * Wraps the system calls the diagnostics need. printf-style formatting runs under a per-thread C
 * locale held by CNumbers for the length of one call. Dates pass between broken-down parts and day
 * numbers counted from DateEpoch. Thread and process ids, debugger presence and folders are read
 * from /proc and the environment. File stamps are built from one stat record, whether it comes by
 * path, by descriptor or by folder descriptor.
 */
#include "diagnostics/platform.h"

#include "diagnostics/fileaccess.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <locale.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace kvr::diag {

namespace {

// The C locale for this thread while it lives: a fraction is written with a point whatever the
// user's locale, as files, fields and protocols expect.
class CNumbers {
public:
    // uselocale changes only the calling thread. If newlocale failed, nothing is switched and
    // FPrevious stays null, so the destructor restores nothing.
    CNumbers() : FPrevious(CLocale() ? ::uselocale(CLocale()) : nullptr) {}
    ~CNumbers()
    {
        if (FPrevious)
            ::uselocale(FPrevious);
    }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    static locale_t CLocale()
    {
        // The locale is made once, on first use, and shared by every thread and every later call.
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return c;
    }
    locale_t FPrevious;
};

} // namespace

bool VFormatTo(std::string& Out, const char* Fmt, va_list Args)
{
    if (Fmt == nullptr)
        return false;
    // Declared before both vsnprintf calls so that both format under the C locale.
    const CNumbers cNumbers;
    char small[512];
    va_list copy;
    // vsnprintf uses up the va_list it is given, so each pass works on a fresh copy of Args, and
    // the second pass starts again from the first argument.
    va_copy(copy, Args);
    const int n = std::vsnprintf(small, sizeof small, Fmt, copy);
    va_end(copy);
    if (n < 0)
        return false;
    // n counts the characters without the terminating zero. A 600-character result gives n = 600,
    // which does not fit in 512, so the second pass gets a buffer of 601.
    if (static_cast<std::size_t>(n) < sizeof small) {
        Out.assign(small, static_cast<std::size_t>(n));
        return true;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    va_copy(copy, Args);
    const int m = std::vsnprintf(big.data(), big.size(), Fmt, copy);
    va_end(copy);
    if (m < 0)
        return false;
    // Drops the terminating zero that vsnprintf wrote into the last byte.
    big.resize(static_cast<std::size_t>(m));
    Out = std::move(big);
    return true;
}

std::string Format(const char* Fmt, ...)
{
    std::string out;
    va_list args;
    va_start(args, Fmt);
    // The result is ignored, so a format that fails gives an empty string.
    VFormatTo(out, Fmt, args);
    va_end(args);
    return out;
}

namespace {

constexpr std::chrono::sys_days DateEpoch = std::chrono::sys_days(std::chrono::year(1899) / 12 / 30);

} // namespace

std::int64_t LocalDateTime::DayNumber() const
{
    using namespace std::chrono;
    const sys_days d = sys_days(year(Year) / month(static_cast<unsigned>(Month)) / day(static_cast<unsigned>(Day)));
    // For example, 1 January 1900 is 2 days after 30 December 1899, so it gives 2.
    return (d - DateEpoch).count();
}

namespace {

LocalDateTime ToLocalOrUtc(std::chrono::system_clock::time_point Time, bool Utc)
{
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(Time.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(us / 1000000);
    long micro = static_cast<long>(us % 1000000);
    // Rounds down for times before 1970. -1.5 s is -1500000 µs, which first gives secs -1 and
    // micro -500000 and then secs -2 and micro 500000.
    if (micro < 0) {
        micro += 1000000;
        --secs;
    }
    std::tm tm{};
    if (Utc)
        gmtime_r(&secs, &tm);
    else
        localtime_r(&secs, &tm);
    LocalDateTime r;
    r.Year = tm.tm_year + 1900;
    r.Month = tm.tm_mon + 1;
    r.Day = tm.tm_mday;
    r.Hour = tm.tm_hour;
    r.Minute = tm.tm_min;
    r.Second = tm.tm_sec;
    r.Micro = static_cast<int>(micro);
    return r;
}

} // namespace

LocalDateTime ToLocal(std::chrono::system_clock::time_point Time)
{
    return ToLocalOrUtc(Time, false);
}

LocalDateTime LocalNow()
{
    return ToLocal(std::chrono::system_clock::now());
}

LocalDateTime FromDayNumber(std::int64_t Day)
{
    using namespace std::chrono;
    // Any day count, negative ones included, maps to a calendar date; Day 2 gives 1900-01-01.
    const year_month_day ymd(DateEpoch + days(Day));
    LocalDateTime r;
    r.Year = static_cast<int>(ymd.year());
    r.Month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    r.Day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    return r;
}

LocalDateTime AddDays(const LocalDateTime& Date, int Days)
{
    // FromDayNumber gives midnight, so the time of day is copied back from Date.
    LocalDateTime r = FromDayNumber(Date.DayNumber() + Days);
    r.Hour = Date.Hour;
    r.Minute = Date.Minute;
    r.Second = Date.Second;
    r.Micro = Date.Micro;
    return r;
}

LocalDateTime FromSeconds(std::int64_t Seconds, bool Utc)
{
    return ToLocalOrUtc(std::chrono::system_clock::time_point(std::chrono::seconds(Seconds)), Utc);
}

std::string CTimeText(const LocalDateTime& Time)
{
    static const char* const Days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const Months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Day 0 (30 December 1899) was a Saturday.
    const auto weekday = static_cast<int>(((Time.DayNumber() + 6) % 7 + 7) % 7);
    // Wraps the month into 0..11 so that any Month indexes the table: 13 gives Jan and 0 gives
    // Dec.
    const int month = ((Time.Month - 1) % 12 + 12) % 12;
    // %3d pads the day to three characters, so the day number has a space before it when it is one
    // digit.
    return Format("%.3s %.3s%3d %.2d:%.2d:%.2d %d", Days[weekday], Months[month], Time.Day, Time.Hour, Time.Minute,
                  Time.Second, Time.Year);
}

std::string NumericDateTimeText(const LocalDateTime& Time)
{
    return Format("%04d-%02d-%02d %02d:%02d:%02d", Time.Year, Time.Month, Time.Day, Time.Hour, Time.Minute, Time.Second);
}

std::string NumericDateText(const LocalDateTime& Time)
{
    return Format("%04d-%02d-%02d", Time.Year, Time.Month, Time.Day);
}

std::uint32_t CurrentThreadId()
{
    // thread_local makes one syscall per thread; the kernel thread id is cached after that.
    thread_local const std::uint32_t id = static_cast<std::uint32_t>(::syscall(SYS_gettid));
    return id;
}

std::uint32_t CurrentProcessId()
{
    return static_cast<std::uint32_t>(::getpid());
}

bool DebuggerPresent()
{
    // A nonzero TracerPid means some process is tracing this one. An unreadable file, or one
    // without that line, gives false.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        constexpr std::string_view key = "TracerPid:";
        if (line.starts_with(key))
            return std::strtol(line.c_str() + key.size(), nullptr, 10) != 0;
    }
    return false;
}

std::string ProgramFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path())
        return "./";
    std::string folder = exe.parent_path().string();
    // A parent path of "/" already ends in '/' and gets no second one.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool FolderWritable(const std::string& Folder)
{
    // Creating an entry in a folder needs both write and search permission on it; access checks
    // them with the real user and group ids.
    return !Folder.empty() && ::access(Folder.c_str(), W_OK | X_OK) == 0;
}

bool RegularFileOrNone(const std::string& Path)
{
    struct stat Info {};
    if (::stat(Path.c_str(), &Info) != 0)
        return errno == ENOENT;
    return S_ISREG(Info.st_mode);
}

namespace {

FileStamp StampOfInfo(const struct stat& Info)
{
    return FileStamp{true,
                     static_cast<unsigned long long>(Info.st_dev),
                     static_cast<unsigned long long>(Info.st_ino),
                     static_cast<unsigned long long>(Info.st_size),
                     static_cast<long long>(Info.st_mtim.tv_sec),
                     static_cast<long long>(Info.st_mtim.tv_nsec),
                     static_cast<unsigned>(Info.st_mode),
                     static_cast<long long>(Info.st_ctim.tv_sec),
                     static_cast<long long>(Info.st_ctim.tv_nsec)};
}

} // namespace

FileStamp StampOf(const std::string& Path)
{
    struct stat Info {};
    // A failed stat gives the default stamp with Exists false, so any two missing files have equal
    // stamps.
    return ::stat(Path.c_str(), &Info) == 0 ? StampOfInfo(Info) : FileStamp{};
}

FileStamp StampOfOpenFile(int Descriptor)
{
    struct stat Info {};
    return ::fstat(Descriptor, &Info) == 0 ? StampOfInfo(Info) : FileStamp{};
}

FileStamp StampOfAt(int DirFd, const std::string& Name)
{
    struct stat Info {};
    // A flags value of 0 follows a final symbolic link.
    return ::fstatat(DirFd, Name.c_str(), &Info, 0) == 0 ? StampOfInfo(Info) : FileStamp{};
}

bool CharacterDevice(const std::string& Path)
{
    // A zero byte would cut the name that the system sees short of the one given.
    struct stat Info {};
    return Path.find('\0') == std::string::npos && ::stat(Path.c_str(), &Info) == 0 && S_ISCHR(Info.st_mode);
}

std::string UserLogFolder(std::string* Refusal)
{
    std::string base;
    // A variable that is set but empty counts as unset.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        base = state;
    else if (const std::string home = HomeFolder(); !home.empty())
        base = PathIn(home, ".local/state");
    // Never the temporary folder all users share: anyone could make the folder there first.
    if (base.empty()) {
        if (Refusal)
            *Refusal = "No folder for log files: neither XDG_STATE_HOME nor a home folder is known.";
        return {};
    }
    const std::string folder = base + "/kvrconfig/log";
    // The folder counts only when made is open, and Refusal gets made.Refusal() either way.
    const PrivateFolder made(folder);
    if (Refusal)
        *Refusal = made.Refusal();
    return made.IsOpen() ? folder + '/' : std::string();
}

std::string HomeFolder()
{
    // An empty HOME counts as unset, as XDG_STATE_HOME does.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // Started without a login environment: the account's own.
    passwd account {};
    passwd* found = nullptr;
    std::vector<char> room(16384);
    // The buffer is fixed. If the entry does not fit, getpwuid_r returns ERANGE and the result is
    // empty; a user with no entry leaves found null.
    if (::getpwuid_r(::geteuid(), &account, room.data(), room.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string PathIn(std::string Folder, const std::string& Name)
{
    if (Folder.empty())
        Folder = "/";
    // Trailing '/' are dropped, but one is kept for the root: "home//" and "b" make "home/b".
    while (Folder.size() > 1 && Folder.back() == '/')
        Folder.pop_back();
    // After the loop, Folder ends in '/' only when it is "/" itself.
    return Folder.back() == '/' ? Folder + Name : Folder + '/' + Name;
}

void WriteDebugOutput(const std::string& Text)
{
    std::fwrite(Text.data(), 1, Text.size(), stderr);
    // An empty text still writes one empty line.
    if (Text.empty() || Text.back() != '\n')
        std::fputc('\n', stderr);
    // Flushes so that the text shows at once, even when stderr is buffered.
    std::fflush(stderr);
}

} // namespace kvr::diag
