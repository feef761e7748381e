#include "diagnostics/settingsfile.h"

#include "diagnostics/fileaccess.h"
#include "diagnostics/platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

namespace kvr::diag {

namespace {

std::string environment(const char* Name)
{
    const char* value = std::getenv(Name);
    return value ? value : "";
}

// A file in a folder: one trailing '/' of the folder goes, and a '/' joins them unless the folder
// ends with one still.
std::string fileIn(std::string Folder, const std::string& File)
{
    if (Folder.size() > 1 && Folder.back() == '/')
        Folder.pop_back();
    return Folder.back() == '/' ? Folder + File : Folder + '/' + File;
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
        return fileIn(folder, "settings.ini");
    std::string base = environment("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::string home = environment("HOME");
        base = (home.empty() ? std::string("/") : cleanFolder(home)) + "/.config";
    }
    return fileIn(base, "kvrconfig/settings.ini");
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

struct OwnLinesCache {
    std::mutex Lock;
    std::string Path;
    FileStamp Stamp;
    std::string Lines;
};

OwnLinesCache& Cache()
{
    static OwnLinesCache cache;
    return cache;
}

void Remember(const std::string& Path, const FileStamp& Stamp, const std::string& Lines)
{
    OwnLinesCache& cache = Cache();
    std::lock_guard guard(cache.Lock);
    cache.Path = Path;
    cache.Stamp = Stamp;
    cache.Lines = Lines;
}

} // namespace

std::string OwnSettingsLines(const std::string& Path)
{
    OwnLinesCache& cache = Cache();
    const FileStamp now = StampOf(Path);
    {
        std::lock_guard guard(cache.Lock);
        if (Path == cache.Path && now == cache.Stamp)
            return cache.Lines;
    }
    SettingsLines lines(false);
    if (UnreadableFileReason(Path, MaxSettingsFileSize).empty()) {
        ReadOnlyFile file(Path);
        if (!file.IsOpen() || !file.ForEachLine(MaxSettingsFileSize, [&](std::string_view Line, long long Offset) { lines.Add(Line, Offset); }))
            lines.Own.clear();
    }
    Remember(Path, now, lines.Own);
    return lines.Own;
}

SettingsWrite WriteOwnSettings(const std::string& Path, const OwnSettingsChange& Change, std::chrono::milliseconds LockWait)
{
    const auto notWritten = [&](int Error) {
        return SettingsWrite{Error, "\"" + Path + "\" could not be written. " + FileErrorCause(Error, Path)};
    };
    if (const std::string reason = UnreadableFileReason(Path, MaxSettingsFileSize); !reason.empty())
        return {KindOf(Path) == FileKind::Regular ? EACCES : NotAFileError, reason};
    const std::string lockFile = Path + ".lock";
    FileLock lock(lockFile);
    if (!lock.Take(LockWait)) {
        if (lock.Error() != EWOULDBLOCK)
            return {lock.Error(), "\"" + Path + "\" could not be written. " + FileErrorCause(lock.Error(), lockFile)};
        const long long holder = LockHolder(lockFile);
        return {EWOULDBLOCK, "Another program" + (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
                                 " holds the lock of \"" + Path + "\" (\"" + lockFile + "\")."};
    }
    // Read under the lock, so a change another program wrote meanwhile is kept; the values of
    // others are looked at line by line and copied as they stand.
    SettingsLines lines(true);
    ReadOnlyFile file(Path);
    if (file.IsOpen() && !file.ForEachLine(MaxSettingsFileSize, [&](std::string_view Line, long long Offset) { lines.Add(Line, Offset); }))
        return notWritten(file.Failed() ? file.ReadErrorNumber() : EFBIG);
    if (!file.IsOpen() && file.Error() != ENOENT)
        return notWritten(file.Error());
    const std::optional<std::string> own = Change(lines.Own);
    if (!own)
        return notWritten(EIO);
    if (*own == lines.Own)
        return {};
    // The program's values follow the others' on lines of their own.
    std::string gap;
    if (!lines.Others.empty() && !lines.OthersEndInLineFeed)
        gap += '\n';
    if (lines.OthersContinued)
        gap += '\n';
    std::vector<FilePiece> pieces;
    for (const SettingsLines::Range& range : lines.Others)
        pieces.push_back(FilePiece{{}, &file, range.Offset, range.Length});
    pieces.push_back(FilePiece{gap});
    pieces.push_back(FilePiece{*own});
    if (const int error = ReplaceFile(Path, pieces); error != 0)
        return notWritten(error);
    // What was written is what the next read finds: it need not read the file again.
    Remember(Path, StampOf(Path), *own);
    return {};
}

} // namespace kvr::diag
