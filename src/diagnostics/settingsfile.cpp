#include "diagnostics/settingsfile.h"

#include "diagnostics/fileaccess.h"
#include "diagnostics/platform.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr::diag {

namespace {

std::string environment(const char* Name)
{
    const char* value = std::getenv(Name);
    return value ? value : "";
}

// The folder without doubled '/', "." parts and the parts that a ".." after them undoes.
std::string cleanFolder(const std::string& Path)
{
    const bool absolute = Path.front() == '/';
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= Path.size()) {
        const std::size_t to = std::min(Path.find('/', from), Path.size());
        const std::string part = Path.substr(from, to - from);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        from = to + 1;
    }
    std::string clean = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i)
        clean += (i == 0 ? "" : "/") + parts[i];
    return clean.empty() ? "." : clean;
}

std::string lower(std::string Text)
{
    std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return Text;
}

} // namespace

std::string SettingsFileName()
{
    if (const std::string folder = environment("KVR_CONFIG_DIR"); !folder.empty())
        return PathIn(folder, "settings.ini");
    std::string base = environment("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::string home = environment("HOME");
        base = PathIn(home.empty() ? std::string("/") : cleanFolder(home), ".config");
    }
    return PathIn(base, "kvrconfig/settings.ini");
}

std::string SettingsValuePath(const std::string& Key, const std::string& Name)
{
    std::string path;
    std::string part;
    const auto flush = [&] {
        if (!part.empty()) {
            if (!path.empty())
                path += '/';
            path += lower(part);
            part.clear();
        }
    };
    for (const char c : Key) {
        if (c == '\\' || c == '/')
            flush();
        else
            part += c;
    }
    flush();
    return path + '/' + lower(Name.empty() ? std::string("(default)") : Name);
}

namespace {

char Lower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

bool StartsWithNoCase(std::string_view Text, std::string_view Prefix)
{
    if (Text.size() < Prefix.size())
        return false;
    for (std::size_t i = 0; i < Prefix.size(); ++i) {
        const char c = Text[i] == '\\' ? '/' : Lower(Text[i]);
        if (c != Prefix[i])
            return false;
    }
    return true;
}

// A settings file's lines, given one after another, split into the program's own (with every
// section header) and those of others, which are kept as ranges of the file, not copied. A
// header goes to the others only with a line of theirs under it, so that sections left empty by
// the program's values do not pile up at every write.
class SettingsLines {
public:
    struct Range {
        long long Offset = 0;
        long long Length = 0;
    };

    explicit SettingsLines(bool WithOthers) : WithOthers(WithOthers) {}

    void Add(std::string_view Line, long long Offset)
    {
        std::string_view body = Line;
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
            body.remove_suffix(1);
        const bool isHeader = !Continued && !body.empty() && body.front() == '[';
        if (isHeader) {
            InSection = StartsWithNoCase(body, "[software]") ? Section::Software
                        : StartsWithNoCase(body, "[clsid]")  ? Section::Clsid
                                                             : Section::Other;
            Keeping = true; // headers cost nothing and keep every key in its section
        } else if (!Continued) {
            Keeping = InSection == Section::Clsid || (InSection == Section::Software && StartsWithNoCase(body, "kvr/"));
        }
        std::size_t slashes = 0;
        while (slashes < body.size() && body[body.size() - 1 - slashes] == '\\')
            ++slashes;
        Continued = slashes % 2 == 1;
        if (Keeping)
            Own.append(Line);
        if (!WithOthers)
            return;
        const Range line{Offset, static_cast<long long>(Line.size())};
        if (isHeader) {
            Header = line;
        } else if (!Keeping) {
            if (body.empty() && Header.Length > 0) {
                Header.Length += line.Length; // blank lines under a header go with it
                return;
            }
            AddOthers(Header);
            Header = {};
            AddOthers(line);
            OthersContinued = Continued;
            OthersEndInLineFeed = Line.back() == '\n';
        }
    }

    std::string Own;
    std::vector<Range> Others;
    bool OthersContinued = false;    // their last line goes on in the next one (it ends in a backslash)
    bool OthersEndInLineFeed = true;

private:
    enum class Section { Other, Software, Clsid };

    void AddOthers(Range R)
    {
        if (R.Length == 0)
            return;
        if (!Others.empty() && Others.back().Offset + Others.back().Length == R.Offset)
            Others.back().Length += R.Length;
        else
            Others.push_back(R);
    }

    const bool WithOthers;
    Range Header;            // the header of the section at hand, and blank lines after it, not yet the others'
    Section InSection = Section::Other;
    bool Continued = false;  // the line before ends in a backslash: this one is part of its value
    bool Keeping = false;    // the value at hand is the program's own
};

// What the last read or write of a settings file found in it: the program's own lines, and where
// the lines of others stand, so that a write made while the file is as it was then copies them
// without reading the file again.
struct FileLayout {
    std::string Own;
    std::vector<SettingsLines::Range> Others;
    bool OthersContinued = false;
    bool OthersEndInLineFeed = true;
};

struct OwnLinesCache {
    std::mutex Lock;
    std::string Path;
    FileStamp Stamp;
    FileLayout Layout;
    bool Whole = false; // the layout is the whole file's: a write may copy the others' lines by it
};

OwnLinesCache& Cache()
{
    static OwnLinesCache cache;
    return cache;
}

void Remember(const std::string& Path, const FileStamp& Stamp, FileLayout Layout, bool Whole)
{
    OwnLinesCache& cache = Cache();
    std::lock_guard guard(cache.Lock);
    cache.Path = Path;
    cache.Stamp = Stamp;
    cache.Layout = std::move(Layout);
    cache.Whole = Whole;
}

// Nothing is known of any file: the next look reads it.
void Forget()
{
    OwnLinesCache& cache = Cache();
    std::lock_guard guard(cache.Lock);
    cache.Path.clear();
    cache.Stamp = {};
    cache.Layout = {};
    cache.Whole = false;
}

std::function<void()>& ReadHook()
{
    static std::function<void()> hook;
    return hook;
}

// The layout remembered for the file at Path as Stamp shows it, if any.
std::optional<FileLayout> Remembered(const std::string& Path, const FileStamp& Stamp)
{
    OwnLinesCache& cache = Cache();
    std::lock_guard guard(cache.Lock);
    if (!cache.Whole || !Stamp.Exists || Path != cache.Path || Stamp != cache.Stamp)
        return std::nullopt;
    return cache.Layout;
}

FileLayout LayoutOf(SettingsLines&& Lines)
{
    return FileLayout{std::move(Lines.Own), std::move(Lines.Others), Lines.OthersContinued, Lines.OthersEndInLineFeed};
}

// The stamp of an open file, as StampOf gives it for its name.
FileStamp StampOfOpen(const ReadOnlyFile& File)
{
    return File.IsOpen() ? StampOfOpenFile(File.Descriptor()) : FileStamp{};
}

// The permissions of the file written in place of File: a new one is this user's alone (it holds
// what the program acts on, the access code among it); one that is there keeps its own, except
// that nobody else may write it any more. An access list is not carried over, and its mask, which
// the mode shows in the group's place, is not the group's: the group keeps what its own entry gave.
int ClosedMode(const ReadOnlyFile& File, const std::string& Path)
{
    struct stat info {};
    if (!File.IsOpen() || ::fstat(File.Descriptor(), &info) != 0)
        return 0600;
    return static_cast<int>(PermissionsWithoutAccessList(info, File.Descriptor(), Path) & 0777 &
                            ~static_cast<mode_t>(S_IWGRP | S_IWOTH));
}

std::atomic<long> Scans{0};
std::atomic<long> Writes{0};

// The times that settings copies in memory bear, one a copy (seconds since 1970).
std::atomic<long long> CopyTimes{0};

bool WriteAll(int Fd, const std::string& Text)
{
    std::size_t done = 0;
    while (done < Text.size()) {
        const ssize_t wrote = ::write(Fd, Text.data() + done, Text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

SettingsCopy::SettingsCopy(const std::string& Lines)
{
    Fd = ::memfd_create("kvr-settings", MFD_CLOEXEC);
    if (Fd < 0)
        return;
    const long long time = ++CopyTimes;
    const struct timespec times[2] = {{static_cast<time_t>(time), 0}, {static_cast<time_t>(time), 0}};
    // The name must lead to this very file: where the system names no descriptors, no copy.
    const std::string name = "/proc/self/fd/" + std::to_string(Fd);
    struct stat named {};
    struct stat open {};
    if (!WriteAll(Fd, Lines) || ::futimens(Fd, times) != 0 || ::stat(name.c_str(), &named) != 0 ||
        ::fstat(Fd, &open) != 0 || named.st_dev != open.st_dev || named.st_ino != open.st_ino)
        return;
    FName = name;
}

SettingsCopy::SettingsCopy(const std::string& Lines, const std::string& SettingsPath) : Beside(true)
{
    std::string pattern = SettingsPath + ".copy-XXXXXX";
    Fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (Fd < 0)
        return;
    FName = pattern;
    if (!WriteAll(Fd, Lines)) {
        ::unlink(FName.c_str());
        FName.clear();
    }
}

SettingsCopy::SettingsCopy(SettingsCopy&& Other) noexcept
    : Fd(std::exchange(Other.Fd, -1)), Beside(Other.Beside), FName(std::exchange(Other.FName, {}))
{
}

SettingsCopy::~SettingsCopy()
{
    if (Beside && !FName.empty())
        ::unlink(FName.c_str());
    if (Fd >= 0)
        ::close(Fd);
}

std::optional<std::string> SettingsCopy::Lines() const
{
    if (FName.empty())
        return std::nullopt;
    const auto bytes = ReadWholeFile(FName, static_cast<std::size_t>(MaxSettingsFileSize));
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

SettingsFileAccess SettingsFileAccessCount()
{
    return {Scans.load(), Writes.load()};
}

std::string OwnSettingsLines(const std::string& Path)
{
    const FileStamp now = StampOf(Path);
    {
        OwnLinesCache& cache = Cache();
        std::lock_guard guard(cache.Lock);
        if (Path == cache.Path && now == cache.Stamp)
            return cache.Layout.Own;
    }
    // The others' lines are looked at all the same; where they stand is kept for the next write,
    // but only when the file read is provably the one its stamp names: it is stamped through the
    // descriptor read before and after the read, and a file that changed in between (another
    // program's lines appended while it was read, or right after) is read again when next needed.
    if (!UnreadableFileReason(Path, MaxSettingsFileSize).empty()) {
        Remember(Path, now, {}, false);
        return {};
    }
    ReadOnlyFile file(Path);
    if (!file.IsOpen()) {
        if (file.Error() == ENOENT)
            Remember(Path, now, {}, false);
        else
            Forget();
        return {};
    }
    ++Scans;
    const FileStamp before = StampOfOpen(file);
    SettingsLines lines(true);
    const bool read = file.ForEachLine(MaxSettingsFileSize, [&](std::string_view Line, long long Offset) { lines.Add(Line, Offset); });
    if (ReadHook())
        ReadHook()();
    if (!read) {
        Forget();
        return {};
    }
    FileLayout layout = LayoutOf(std::move(lines));
    std::string own = layout.Own;
    if (before.Exists && StampOfOpen(file) == before)
        Remember(Path, before, std::move(layout), true);
    else
        Forget();
    return own;
}

void SetSettingsReadHook(std::function<void()> Hook) { ReadHook() = std::move(Hook); }

SettingsWrite WriteOwnSettings(const std::string& Path, const OwnSettingsChange& Change, std::chrono::milliseconds LockWait)
{
    const auto refused = [](int Error, std::string Problem, std::string UnsafePlace = {}) {
        SettingsWrite write;
        write.Error = Error;
        write.Problem = std::move(Problem);
        write.UnsafePlace = std::move(UnsafePlace);
        return write;
    };
    // About: the file the error is of (the file itself, or its lock).
    const auto notWritten = [&](int Error, const std::string& About) {
        std::string problem = "\"" + Path + "\" could not be written. " + FileErrorCause(Error, About);
        // Whose folder it is tells the user whom to ask, or what to change.
        if (Error == EACCES || Error == EPERM || Error == EROFS)
            if (const std::string folder = FolderOwnerText(Path); !folder.empty())
                problem += " " + folder;
        return refused(Error, problem);
    };
    if (const std::string reason = UnreadableFileReason(Path, MaxSettingsFileSize); !reason.empty())
        return refused(KindOf(Path) == FileKind::Regular ? EACCES : NotAFileError, reason);
    // Its folders are made here, once the way to them is judged, and closed to others.
    int folderError = 0;
    if (std::string unsafe = MakeSafeFilePlace(Path, folderError); !unsafe.empty())
        return refused(EPERM, "\"" + Path + "\" is not written: another user could replace it there. " + unsafe, unsafe);
    if (folderError != 0)
        return notWritten(folderError, Path);
    const std::string lockFile = Path + ".lock";
    FileLock lock(lockFile);
    if (!lock.Take(LockWait)) {
        if (lock.Error() != EWOULDBLOCK)
            return notWritten(lock.Error(), lockFile);
        const long long holder = LockHolder(lockFile);
        return refused(EWOULDBLOCK, "Another program" + (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
                                        " holds the lock of \"" + Path + "\" (\"" + lockFile + "\").");
    }
    // Looked at under the lock, so a change another program wrote meanwhile is kept. A file as it
    // was when this process last read or wrote it is not read again: where the values of others
    // stand is known, and they are copied as they stand.
    ReadOnlyFile file(Path);
    if (!file.IsOpen() && file.Error() != ENOENT)
        return notWritten(file.Error(), Path);
    const FileStamp opened = StampOfOpen(file);
    std::optional<FileLayout> layout = file.IsOpen() ? Remembered(Path, opened) : std::nullopt;
    if (!layout) {
        SettingsLines lines(true);
        if (file.IsOpen()) {
            ++Scans;
            if (!file.ForEachLine(MaxSettingsFileSize, [&](std::string_view Line, long long Offset) { lines.Add(Line, Offset); }))
                return notWritten(file.Failed() ? file.ReadErrorNumber() : EFBIG, Path);
        }
        layout = LayoutOf(std::move(lines));
    }
    const std::optional<std::string> own = Change(layout->Own);
    if (!own)
        return notWritten(EIO, Path);
    if (*own == layout->Own) {
        SettingsWrite stood;
        stood.Own = *own;
        stood.Stamp = opened; // as it was before it was read
        return stood;
    }
    // The program's values follow the others' on lines of their own.
    std::string gap;
    if (!layout->Others.empty() && !layout->OthersEndInLineFeed)
        gap += '\n';
    if (layout->OthersContinued)
        gap += '\n';
    std::vector<FilePiece> pieces;
    long long others = 0;
    for (const SettingsLines::Range& range : layout->Others) {
        pieces.push_back(FilePiece{{}, &file, range.Offset, range.Length});
        others += range.Length;
    }
    pieces.push_back(FilePiece{gap});
    pieces.push_back(FilePiece{*own});
    FileStamp placed;
    if (const int error = ReplaceFile(Path, pieces, ClosedMode(file, Path), &placed); error != 0)
        return notWritten(error, Path);
    ++Writes;
    // What was written is what the next read finds, and the next write: the others' lines stand
    // together at the start, whole lines now.
    const long long before = others + static_cast<long long>(gap.size());
    FileLayout written{*own, {}, false, true};
    if (before > 0)
        written.Others.push_back({0, before});
    // Only the file just written, by its own stamp: one that took its place since is read when
    // next looked at.
    SettingsWrite done;
    done.Own = *own;
    if (placed.Exists && placed.Size == static_cast<unsigned long long>(before) + own->size()) {
        done.Stamp = placed;
        Remember(Path, placed, std::move(written), true);
    } else {
        Forget();
    }
    return done;
}

} // namespace kvr::diag
