#include "diagnostics/fileaccess.h"

#include "diagnostics/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr::diag {

namespace {

FileKind KindOfMode(mode_t Mode)
{
    if (S_ISREG(Mode))
        return FileKind::Regular;
    if (S_ISDIR(Mode))
        return FileKind::Folder;
    if (S_ISFIFO(Mode))
        return FileKind::Pipe;
    if (S_ISCHR(Mode) || S_ISBLK(Mode))
        return FileKind::Device;
    if (S_ISSOCK(Mode))
        return FileKind::Socket;
    return FileKind::Other;
}

int ErrorOfKind(FileKind Kind) { return Kind == FileKind::Folder ? EISDIR : NotAFileError; }

std::string FolderOf(const std::string& Path)
{
    const auto slash = Path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : Path.substr(0, slash);
}

// Opens Path without waiting (a pipe without a writer, a device) and keeps it only when it is a
// regular file; Kind tells what it is otherwise. Blocking mode is restored for what is kept.
int OpenRegular(const std::string& Path, int Flags, int& Error, FileKind& Kind, long long* Size = nullptr)
{
    Kind = FileKind::None;
    if (Path.find('\0') != std::string::npos) {
        Error = EINVAL;
        return -1;
    }
    // A look first: a device is not even opened (opening some has effects of its own).
    struct stat info {};
    if (::stat(Path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        Kind = KindOfMode(info.st_mode);
        Error = ErrorOfKind(Kind);
        return -1;
    }
    int fd;
    do
        fd = ::open(Path.c_str(), Flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Error = errno;
        return -1;
    }
    // What was opened is what counts: the name may have been given to something else meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Kind = KindOfMode(info.st_mode);
        Error = ErrorOfKind(Kind);
        ::close(fd);
        return -1;
    }
    Kind = FileKind::Regular;
    if (Size)
        *Size = static_cast<long long>(info.st_size);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Error = 0;
    return fd;
}

std::FILE* OpenStream(const std::string& Path, int Flags, const char* Mode)
{
    int error = 0;
    FileKind kind = FileKind::None;
    const int fd = OpenRegular(Path, Flags, error, kind);
    if (fd < 0) {
        errno = error;
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, Mode);
    if (file == nullptr) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return file;
}

bool ProcessAlive(long long Pid)
{
    if (Pid <= 0 || Pid > 0x7FFFFFFF)
        return false;
    return ::kill(static_cast<pid_t>(Pid), 0) == 0 || errno == EPERM;
}

} // namespace

FileKind KindOf(const std::string& Path)
{
    struct stat info {};
    if (Path.find('\0') != std::string::npos || ::stat(Path.c_str(), &info) != 0)
        return FileKind::None;
    return KindOfMode(info.st_mode);
}

std::string NotAFileText(const std::string& Path, FileKind Kind)
{
    const char* what = "not a file";
    switch (Kind) {
    case FileKind::Folder: what = "a folder"; break;
    case FileKind::Pipe: what = "a named pipe"; break;
    case FileKind::Device: what = "a device"; break;
    case FileKind::Socket: what = "a socket"; break;
    default: break;
    }
    return "\"" + Path + "\" is " + what + ", not a file.";
}

std::string CannotReadCause(const std::string& ShownPath, FileKind Kind, int Error)
{
    if (Kind != FileKind::None && Kind != FileKind::Regular)
        return NotAFileText(ShownPath, Kind);
    switch (Error) {
    case EACCES:
    case EPERM: return "\"" + ShownPath + "\" may not be read by this user (permission denied).";
    case ELOOP: return "\"" + ShownPath + "\" cannot be followed: too many levels of symbolic links.";
    default: return {};
    }
}

std::string FileErrorCause(int Error, const std::string& Path)
{
    switch (Error) {
    case 0: return {};
    case ENOSPC: return "Disk full?";
    case EDQUOT: return "Disk quota exceeded!";
    case EACCES: return "Please check write protection!";
    case EPERM:
        return "Please check write protection! In a shared folder only the owner of a file may replace or remove it.";
    case EROFS: return "The file system is read-only!";
    case EISDIR: return "A folder has this name!";
    case ENOENT:
    case ENOTDIR: return Path.empty() || KindOf(FolderOf(Path)) != FileKind::Folder ? "The folder does not exist!" : "The file does not exist!";
    case ENAMETOOLONG: return "The file name is too long for the file system!";
    case EFBIG: return "The file is too large for the file system!";
    case EIO: return "Disk error?";
    case EMFILE:
    case ENFILE: return "Too many files are open!";
    case NotAFileError: {
        const FileKind kind = KindOf(Path);
        const char* what = kind == FileKind::Pipe ? "a named pipe" : kind == FileKind::Device ? "a device"
                                                                : kind == FileKind::Socket   ? "a socket"
                                                                                              : "something else";
        return std::string("The name belongs to ") + what + ", not a file!";
    }
    default: return std::string(std::strerror(Error)) + "!";
    }
}

ReadOnlyFile::ReadOnlyFile(const std::string& Path) { Fd = OpenRegular(Path, O_RDONLY, Err, FKind, &FSize); }

ReadOnlyFile::~ReadOnlyFile()
{
    if (Fd >= 0)
        ::close(Fd);
}

std::size_t ReadOnlyFile::Read(std::span<std::uint8_t> Bytes)
{
    std::size_t done = 0;
    while (Fd >= 0 && done < Bytes.size()) {
        const ssize_t n = ::read(Fd, Bytes.data() + done, Bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ReadError = errno;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool ReadOnlyFile::AtEnd()
{
    std::uint8_t one = 0;
    return Read({&one, 1}) == 0 && !Failed();
}

std::string UnreadableFileReason(const std::string& Path, long long MaxBytes)
{
    struct stat info {};
    if (::stat(Path.c_str(), &info) != 0)
        return errno == ENOENT ? std::string() : "\"" + Path + "\" cannot be read. " + FileErrorCause(errno, Path);
    if (!S_ISREG(info.st_mode))
        return NotAFileText(Path, KindOfMode(info.st_mode));
    if (static_cast<long long>(info.st_size) > MaxBytes)
        return "\"" + Path + "\" is larger than " + std::to_string(MaxBytes >> 20) + " MB.";
    return {};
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

std::string OwnLines(std::string_view Text)
{
    enum class Section { Other, Software, Clsid };
    std::string own;
    Section section = Section::Other;
    bool continued = false; // the line before ends in a backslash: this one is part of its value
    bool keeping = false;   // the value at hand is kept
    std::size_t start = 0;
    while (start < Text.size()) {
        std::size_t end = Text.find('\n', start);
        end = end == std::string_view::npos ? Text.size() : end + 1;
        const std::string_view line = Text.substr(start, end - start);
        start = end;
        std::string_view body = line;
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
            body.remove_suffix(1);
        if (!continued) {
            if (!body.empty() && body.front() == '[') {
                section = StartsWithNoCase(body, "[software]") ? Section::Software
                          : StartsWithNoCase(body, "[clsid]")  ? Section::Clsid
                                                               : Section::Other;
                keeping = true; // headers cost nothing and keep every key in its section
            } else {
                keeping = section == Section::Clsid || (section == Section::Software && StartsWithNoCase(body, "kvr/"));
            }
        }
        std::size_t slashes = 0;
        while (slashes < body.size() && body[body.size() - 1 - slashes] == '\\')
            ++slashes;
        continued = slashes % 2 == 1;
        if (keeping)
            own.append(line);
    }
    return own;
}

} // namespace

std::string OwnSettingsLines(const std::string& Path)
{
    static std::mutex lock;
    static std::string cachedPath;
    static FileStamp cachedStamp;
    static std::string cachedLines;
    const FileStamp now = StampOf(Path);
    std::lock_guard guard(lock);
    if (Path == cachedPath && now == cachedStamp)
        return cachedLines;
    std::string lines;
    if (UnreadableFileReason(Path, MaxSettingsFileSize).empty())
        if (const auto bytes = ReadWholeFile(Path, static_cast<std::size_t>(MaxSettingsFileSize)))
            lines = OwnLines(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    cachedPath = Path;
    cachedStamp = now;
    cachedLines = lines;
    return lines;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& Path, std::size_t MaxBytes, std::string* Problem)
{
    const auto fail = [&](const std::string& Why) -> std::optional<std::vector<std::uint8_t>> {
        if (Problem)
            *Problem = Why;
        return std::nullopt;
    };
    ReadOnlyFile file(Path);
    if (!file.IsOpen()) {
        const std::string cause = CannotReadCause(Path, file.Kind(), file.Error());
        return fail(cause.empty() ? "\"" + Path + "\" could not be opened: " + FileErrorCause(file.Error(), Path) : cause);
    }
    const auto tooLarge = [&] {
        return fail("\"" + Path + "\" is larger than " + std::to_string(MaxBytes) + " bytes, more than such a file holds.");
    };
    if (file.Size() > static_cast<long long>(MaxBytes))
        return tooLarge();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
    bytes.resize(file.Read(bytes));
    if (file.Failed())
        return fail("\"" + Path + "\" could not be read: " + FileErrorCause(file.ReadErrorNumber(), Path));
    // A file that grew while it was read is read on, up to the bound.
    std::uint8_t more[4096];
    while (!file.Failed()) {
        const std::size_t n = file.Read(more);
        if (n == 0)
            break;
        if (bytes.size() + n > MaxBytes)
            return tooLarge();
        bytes.insert(bytes.end(), more, more + n);
    }
    if (file.Failed())
        return fail("\"" + Path + "\" could not be read: " + FileErrorCause(file.ReadErrorNumber(), Path));
    return bytes;
}

std::FILE* OpenFile(const std::string& Path, const char* Mode)
{
    const std::string mode = Mode;
    if (mode == "rb")
        return OpenStream(Path, O_RDONLY, "rb");
    if (mode == "r+b")
        return OpenStream(Path, O_RDWR, "r+b");
    if (mode == "wb")
        return OpenStream(Path, O_WRONLY | O_CREAT | O_TRUNC, "wb");
    if (mode == "w+b")
        return OpenStream(Path, O_RDWR | O_CREAT | O_TRUNC, "w+b");
    if (mode == "ab")
        return OpenStream(Path, O_WRONLY | O_CREAT | O_APPEND, "ab");
    errno = EINVAL;
    return nullptr;
}

int ReplaceError(const std::string& Path)
{
    struct stat file {};
    const bool exists = ::stat(Path.c_str(), &file) == 0;
    if (exists && !S_ISREG(file.st_mode))
        return ErrorOfKind(KindOfMode(file.st_mode));
    const std::string folder = FolderOf(Path);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ENOENT : errno;
    if (!S_ISDIR(dir.st_mode))
        return ENOENT;
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    // A name in a shared folder is replaced (or removed) only by its owner, the folder's owner or
    // an administrator; the link the entry names counts, not the file it points to.
    struct stat entry {};
    if (exists && (dir.st_mode & S_ISVTX) != 0 && ::lstat(Path.c_str(), &entry) == 0) {
        const uid_t me = ::geteuid();
        if (me != 0 && entry.st_uid != me && dir.st_uid != me)
            return EPERM;
    }
    return 0;
}

bool MayLinkInFolder(const std::string& Path)
{
    struct stat file {};
    struct stat dir {};
    if (::stat(Path.c_str(), &file) != 0 || ::stat(FolderOf(Path).c_str(), &dir) != 0)
        return false;
    const uid_t me = ::geteuid();
    return (dir.st_mode & S_ISVTX) == 0 || me == 0 || file.st_uid == me || dir.st_uid == me;
}

bool RemoveStaleLockFile(const std::string& LockFile)
{
    int error = 0;
    FileKind kind = FileKind::None;
    const int fd = OpenRegular(LockFile, O_RDWR, error, kind);
    if (fd < 0)
        return false;
    bool removed = false;
    // A live holder keeps its advisory lock on the file for as long as it holds it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The holder's process number, program name and machine, one a line; an empty or
        // half-written file names none.
        char text[512] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        const std::string content(text, n > 0 ? static_cast<std::size_t>(n) : 0);
        const long long pid = std::strtoll(content.c_str(), nullptr, 10);
        std::string host;
        if (const auto first = content.find('\n'); first != std::string::npos)
            if (const auto second = content.find('\n', first + 1); second != std::string::npos)
                host = content.substr(second + 1, content.find('\n', second + 1) - second - 1);
        char ours[256] = {};
        ::gethostname(ours, sizeof ours - 1);
        // Whether a process of another machine is alive cannot be told from here.
        const bool otherMachine = pid > 0 && !host.empty() && host != ours;
        if (!otherMachine && !ProcessAlive(pid))
            removed = ::unlink(LockFile.c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

} // namespace kvr::diag
