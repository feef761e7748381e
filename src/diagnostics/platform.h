#pragma once
// What the diagnostics need from the operating system: formatting, the local date and time,
// thread and process numbers, debugger presence, the program's folder and a writable log folder.

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <string>

namespace kvr::diag {

// printf into a string, numbers in the C locale's form whatever the user's locale (a point before
// a fraction); false when the format cannot be formatted.
bool VFormatTo(std::string& Out, const char* Fmt, va_list Args);
std::string Format(const char* Fmt, ...) __attribute__((format(printf, 1, 2)));

// A local date and time broken into its parts.
struct LocalDateTime {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0;
    int Micro = 0; // 0..999,999

    // Whole days since 30 December 1899 (day 0 of the date values the system stores).
    std::int64_t DayNumber() const;
    std::int64_t MsOfDay() const { return ((Hour * 60 + Minute) * 60 + Second) * 1000LL + Micro / 1000; }
};

LocalDateTime ToLocal(std::chrono::system_clock::time_point Time);
LocalDateTime LocalNow();
// The date of day number Day (days since 30 December 1899), midnight.
LocalDateTime FromDayNumber(std::int64_t Day);
// Adds whole days to a date (the time of day is kept).
LocalDateTime AddDays(const LocalDateTime& Date, int Days);
// Seconds since 1970 as local time, or as UTC with Utc.
LocalDateTime FromSeconds(std::int64_t Seconds, bool Utc = false);

// Times as the program writes and shows them, the same in every locale. The C library's
// 24-character form with English day and month names, "Mon Oct 22 14:35:12 2007":
std::string CTimeText(const LocalDateTime& Time);
// and the numeric forms "2007-10-22 14:35:12" and "2007-10-22".
std::string NumericDateTimeText(const LocalDateTime& Time);
std::string NumericDateText(const LocalDateTime& Time);

std::uint32_t CurrentThreadId();
std::uint32_t CurrentProcessId();
bool DebuggerPresent();

// Folder of the running executable, with a trailing '/'; "./" when it cannot be found.
std::string ProgramFolder();
// True when files can be created in Folder.
bool FolderWritable(const std::string& Folder);
// True when Path names a regular file (a symbolic link counts as what it points to) or
// nothing yet. Files of settings are read only then: opening a pipe or a device blocks.
bool RegularFileOrNone(const std::string& Path);
// What a file's entry says of it, read without opening it: two equal stamps mean the file was
// not replaced, resized or written in between (as far as its times tell). The change time is in
// it too: a file rewritten in place to the same size and given its old modification time back
// (or rewritten within one tick of the clock that stamps it, then touched) differs in that.
struct FileStamp {
    bool Exists = false;
    unsigned long long Device = 0, Inode = 0, Size = 0;
    long long Seconds = 0, Nanoseconds = 0;
    unsigned Mode = 0;
    long long ChangeSeconds = 0, ChangeNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& Path);
// The same of a file open at Descriptor.
FileStamp StampOfOpenFile(int Descriptor);
// The same of the file Name of the folder open at DirFd (AT_FDCWD: Name is a path), links followed.
FileStamp StampOfAt(int DirFd, const std::string& Name);

// True when Path names an existing character device (a link counts as what it points to) and
// holds no zero byte.
bool CharacterDevice(const std::string& Path);
// A per-user folder for log files when the program's folder takes none, with a trailing '/':
// $XDG_STATE_HOME/kvrconfig/log (~/.local/state without that variable), made as the program's own
// folders are (PrivateFolder). Empty when the folder rule refuses it, with why in Refusal.
std::string UserLogFolder(std::string* Refusal = nullptr);
// The user's home folder: $HOME, else his account's.
std::string HomeFolder();
// Name in Folder, one '/' between them however many Folder ends with ("/" and ".config" make
// "/.config"); the root's for no folder.
std::string PathIn(std::string Folder, const std::string& Name);

// Stand-in for the debugger output: one text to stderr, a line feed added when missing.
void WriteDebugOutput(const std::string& Text);

} // namespace kvr::diag
