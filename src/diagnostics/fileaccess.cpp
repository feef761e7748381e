#include "diagnostics/fileaccess.h"

#include "diagnostics/codepage.h"
#include "diagnostics/platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// The target a symbolic link at Path ends in when that is missing: the links of a chain are
// followed to the first name that is not there. Empty when Path is no link.
std::string MissingLinkTarget(const std::string& Path)
{
    std::string name = Path;
    for (int step = 0; step < 40; ++step) {
        struct stat entry {};
        if (::lstat(name.c_str(), &entry) != 0)
            return step == 0 ? std::string() : name;
        if (!S_ISLNK(entry.st_mode))
            return {};
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
        if (length <= 0)
            return {};
        target.resize(static_cast<std::size_t>(length));
        name = target.front() == '/' || name.find('/') == std::string::npos ? target : FolderOf(name) + "/" + target;
    }
    return {};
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

std::string CannotReadCause(const std::string& ShownPath, FileKind Kind, int Error, const std::string& Path)
{
    if (Kind != FileKind::None && Kind != FileKind::Regular)
        return NotAFileText(ShownPath, Kind);
    const std::string& name = Path.empty() ? ShownPath : Path;
    switch (Error) {
    case EACCES:
    case EPERM: return "\"" + ShownPath + "\" may not be read by this user (permission denied).";
    case ELOOP: return "\"" + ShownPath + "\" cannot be followed: too many levels of symbolic links.";
    case ENOENT: {
        // The name itself may be there, as a link whose target (at the end of a chain of links)
        // is gone.
        if (const std::string missing = MissingLinkTarget(name); !missing.empty())
            return "\"" + ShownPath + "\" is a symbolic link to \"" + PathText(missing) + "\", which does not exist.";
        if (KindOf(FolderOf(name)) != FileKind::Folder)
            return "The folder of \"" + ShownPath + "\" does not exist.";
        return "\"" + ShownPath + "\" does not exist.";
    }
    case ENOTDIR: return "\"" + ShownPath + "\" cannot be reached: a part of its folder is a file, not a folder.";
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
    case ENOTDIR:
        if (const std::string missing = Path.empty() ? std::string() : MissingLinkTarget(Path); !missing.empty())
            return "It is a symbolic link to \"" + PathText(missing) + "\", whose folder does not exist!";
        return Path.empty() || KindOf(FolderOf(Path)) != FileKind::Folder ? "The folder does not exist!" : "The file does not exist!";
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

bool ReadOnlyFile::ForEachLine(long long MaxBytes, const std::function<void(std::string_view Line, long long Offset)>& Line)
{
    // One piece's room, reused: a large file costs reads, not memory.
    std::vector<char> piece(1 << 20);
    std::size_t held = 0;   // bytes of a line begun in the piece before, at the front
    long long start = 0;    // where the first held byte stands in the file
    for (;;) {
        if (held == piece.size())
            piece.resize(piece.size() * 2); // a line longer than a piece
        const std::size_t n = Read({reinterpret_cast<std::uint8_t*>(piece.data()) + held, piece.size() - held});
        if (Failed() || start + static_cast<long long>(held + n) > MaxBytes)
            return false;
        const std::string_view text(piece.data(), held + n);
        std::size_t from = 0;
        for (std::size_t end; (end = text.find('\n', from)) != std::string_view::npos; from = end + 1)
            Line(text.substr(from, end + 1 - from), start + static_cast<long long>(from));
        if (n == 0) {
            if (from < text.size())
                Line(text.substr(from), start + static_cast<long long>(from));
            return true;
        }
        held = text.size() - from;
        std::memmove(piece.data(), piece.data() + from, held);
        start += static_cast<long long>(from);
    }
}

std::string UnreadableFileReason(const std::string& Path, long long MaxBytes)
{
    const auto cannotRead = [&](int Error) {
        return Error == EACCES || Error == EPERM ? "\"" + Path + "\" may not be read by this user."
                                                 : "\"" + Path + "\" cannot be read. " + FileErrorCause(Error, Path);
    };
    struct stat info {};
    if (::stat(Path.c_str(), &info) != 0)
        return errno == ENOENT ? std::string() : cannotRead(errno);
    if (!S_ISREG(info.st_mode))
        return NotAFileText(Path, KindOfMode(info.st_mode));
    if (static_cast<long long>(info.st_size) > MaxBytes)
        return "\"" + Path + "\" is larger than " + std::to_string(MaxBytes >> 20) + " MB.";
    // One this user may not read is told as a pipe is: a program that went on without its
    // contents would lose them at its first write.
    if (::faccessat(AT_FDCWD, Path.c_str(), R_OK, AT_EACCESS) != 0)
        return cannotRead(errno);
    return {};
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

namespace {

// Writes Length bytes of the file From from Offset on to Fd: by the system where it can copy
// between the files itself, else through a piece of memory. 0 or the error number.
int CopyRange(int Fd, const ReadOnlyFile& From, long long Offset, long long Length)
{
    off64_t at = Offset;
    while (Length > 0) {
        const ssize_t n = ::copy_file_range(From.Descriptor(), &at, Fd, nullptr, static_cast<std::size_t>(Length), 0);
        if (n > 0) {
            Length -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return EIO; // the file is shorter than it was
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
        break; // this system or these file systems do not copy: the bytes pass through here
    }
    std::vector<char> piece(256 * 1024);
    while (Length > 0) {
        const ssize_t n = ::pread(From.Descriptor(), piece.data(), static_cast<std::size_t>(std::min<long long>(Length, static_cast<long long>(piece.size()))), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 ? EIO : errno;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(Fd, piece.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno != EINTR)
                return errno;
            done += w > 0 ? w : 0;
        }
        at += n;
        Length -= n;
    }
    return 0;
}

int WriteText(int Fd, std::string_view Text)
{
    for (std::size_t done = 0; done < Text.size();) {
        const ssize_t n = ::write(Fd, Text.data() + done, Text.size() - done);
        if (n < 0 && errno != EINTR)
            return errno;
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return 0;
}

} // namespace

namespace {

// Writes Pieces to a new file beside the file Name of the folder DirFd (AT_FDCWD: Name is a path),
// syncs it and renames it over Name (a link of that name is replaced, not followed). The new
// file's name is made at random and taken only when it is free.
int WriteAndRename(int DirFd, const std::string& Name, const std::vector<FilePiece>& Pieces, int Mode, FileStamp* Placed = nullptr)
{
    if (Placed)
        *Placed = {};
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 Random{std::random_device{}()};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = Name + ".";
        for (int i = 0; i < 6; ++i)
            temporary += Letters[Random() % (sizeof Letters - 1)];
        fd = ::openat(DirFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    int error = 0;
    for (const FilePiece& piece : Pieces)
        if (error == 0)
            error = piece.From ? CopyRange(fd, *piece.From, piece.Offset, piece.Length) : WriteText(fd, piece.Text);
    struct stat existing {};
    mode_t mode = 0;
    if (Mode >= 0) {
        mode = static_cast<mode_t>(Mode) & 07777;
    } else if (::fstatat(DirFd, Name.c_str(), &existing, 0) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        mode = ::umask(0);
        ::umask(mode);
        mode = 0666 & ~mode;
    }
    if (error == 0 && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0))
        error = errno;
    struct stat written {};
    if (error == 0 && ::fstat(fd, &written) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::renameat(DirFd, temporary.c_str(), DirFd, Name.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(DirFd, temporary.c_str(), 0);
        return error;
    }
    // The stamp of the file written as the name now shows it (the rename changed its change time),
    // only while the name leads to it still.
    if (Placed) {
        const FileStamp now = StampOfAt(DirFd, Name);
        if (now.Device == static_cast<unsigned long long>(written.st_dev) && now.Inode == static_cast<unsigned long long>(written.st_ino))
            *Placed = now;
    }
    return 0;
}

} // namespace

namespace {

// The name a write of Path puts its file at: the file a link leads to, also when that is not there
// yet (at the end of a chain of links; its folder must be there); Path itself when it names no
// link. Empty, with Error set, when it cannot be told.
std::string WrittenName(const std::string& Path, int& Error)
{
    char resolved[PATH_MAX];
    if (::realpath(Path.c_str(), resolved))
        return resolved;
    if (errno != ENOENT) {
        Error = errno;
        return {};
    }
    const std::string missing = MissingLinkTarget(Path);
    if (missing.empty())
        return Path; // a new file
    // The link's target is made, never the link replaced by a file of its own.
    const std::string folder = FolderOf(missing);
    const std::string name = missing.substr(missing.rfind('/') + 1);
    if (name.empty() || name == "." || name == ".." || !::realpath(folder.c_str(), resolved)) {
        Error = ENOENT;
        return {};
    }
    const std::string resolvedFolder = resolved;
    return (resolvedFolder == "/" ? "" : resolvedFolder) + "/" + name;
}

} // namespace

int ReplaceFile(const std::string& Path, const std::vector<FilePiece>& Pieces, int Mode, FileStamp* Placed)
{
    // A link is written through, as the program's other saves do.
    int error = 0;
    const std::string target = WrittenName(Path, error);
    if (target.empty())
        return error;
    if (const int refused = ReplaceError(target); refused != 0)
        return refused;
    // The rename would replace a file whatever its own permissions say.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return errno;
    return WriteAndRename(AT_FDCWD, target, Pieces, Mode, Placed);
}

namespace {

std::string Quoted(const std::string& Path) { return "\"" + Path + "\""; }

// What a name that is there but no folder is, for the folder rule's sentences.
std::string NoFolderText(const std::string& Path, mode_t Mode)
{
    if (S_ISLNK(Mode))
        return Quoted(Path) + " is a symbolic link, not a folder.";
    const char* what = "not a folder";
    switch (KindOfMode(Mode)) {
    case FileKind::Regular: what = "a file"; break;
    case FileKind::Pipe: what = "a named pipe"; break;
    case FileKind::Device: what = "a device"; break;
    case FileKind::Socket: what = "a socket"; break;
    default: break;
    }
    return Quoted(Path) + " is " + what + ", not a folder.";
}

// Why nothing can be made at Path, a free name: the nearest name above it that is there decides.
std::string CannotMakeReason(const std::string& Path)
{
    for (std::string above = FolderOf(Path);; above = FolderOf(above)) {
        struct stat info {};
        if (::stat(above.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return Quoted(Path) + " cannot be made: " + NoFolderText(above, info.st_mode);
            if (::faccessat(AT_FDCWD, above.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
                return Quoted(Path) + " cannot be made: " + Quoted(above) + " may not be written by this user.";
            return {};
        }
        if (errno != ENOENT && errno != ENOTDIR)
            return Quoted(Path) + " cannot be made: " + Quoted(above) + " cannot be reached. " + FileErrorCause(errno, above);
        if (above == "/" || above == ".")
            return Quoted(Path) + " cannot be made: no folder above it is there.";
    }
}

// Folder without its trailing separators, so that a link is looked at, not what it names; empty
// for no usable name.
std::string FolderName(const std::string& Folder)
{
    if (Folder.empty() || Folder.find('\0') != std::string::npos)
        return {};
    std::string path = Folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The names of Path, one a step ("" and "." left out).
void PushNames(std::vector<std::string>& Stack, const std::string& Path)
{
    // The stack's top is the next name: a path's names go on in reverse.
    std::size_t end = Path.size();
    while (end > 0) {
        const std::size_t slash = Path.rfind('/', end - 1);
        const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
        const std::string name = Path.substr(begin, end - begin);
        if (!name.empty() && name != ".")
            Stack.push_back(name);
        if (slash == std::string::npos)
            break;
        end = slash;
    }
}

std::string Joined(const std::vector<std::string>& Folders, const std::string& Name = {})
{
    std::string path;
    for (const std::string& folder : Folders)
        path += "/" + folder;
    if (!Name.empty())
        path += "/" + Name;
    return path.empty() ? std::string("/") : path;
}

// An entry met on a path's way, as its judge sees it.
struct WayEntry {
    std::string Shown;      // its name from the root
    struct stat Info {};    // the entry itself (a link's own, not what it names)
    int Fd = -1;            // the entry opened without following it (O_PATH): its access list is read through it
    bool Last = false;      // the walk ends at it
    bool Given = false;     // the path's own last name, as given (a link there not yet followed)
};

// A path gone name by name as the system goes it, each name looked up in the folder opened before
// it (never by the whole name again) and judged before the walk goes on: a symbolic link met is
// followed from its own folder, or from the root, name by name as well. Judge says why an entry
// met is refused (empty when it is not). The walk stops at the first refusal, at the first name
// that cannot be gone (Error), or at its end.
class NamesWalk {
public:
    using Judge = std::function<std::string(const WayEntry& Entry)>;

    NamesWalk(const std::string& Path, const Judge& Judged)
    {
        if (Path.empty() || Path.find('\0') != std::string::npos) {
            Error = Path.empty() ? ENOENT : EINVAL;
            return;
        }
        std::string whole = Path;
        if (whole.front() != '/') {
            char here[PATH_MAX];
            if (::getcwd(here, sizeof here) == nullptr) {
                Error = errno;
                return;
            }
            whole = std::string(here) + "/" + whole;
        }
        // The names still to be gone, the next on top.
        std::vector<std::string> names;
        PushNames(names, whole);
        // How many of them, at the stack's bottom, are Path's own (the rest a link's).
        std::size_t ofPath = names.size();
        bool fromRoot = true;
        int links = 0;
        while (Entry < 0 && Error == 0 && Refusal.empty()) {
            WayEntry met;
            if (fromRoot) {
                fromRoot = false;
                At.clear();
                if (Folder >= 0)
                    ::close(Folder);
                Folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (Folder < 0 || ::fstat(Folder, &met.Info) != 0) {
                    Error = errno;
                } else {
                    met.Shown = "/";
                    met.Fd = Folder;
                    met.Last = met.Given = names.empty();
                    Refusal = Judged(met);
                }
                continue;
            }
            if (names.empty()) {
                EndsAtFolder = true;
                break;
            }
            const std::string name = names.back();
            const bool named = names.size() <= ofPath;
            names.pop_back();
            ofPath = std::min(ofPath, names.size());
            const int entry = ::openat(Folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (entry < 0 || ::fstat(entry, &met.Info) != 0) {
                Error = errno;
                Free = Error == ENOENT && names.empty();
                Missing = name;
                MissingOfPath = named;
                if (entry >= 0)
                    ::close(entry);
                break;
            }
            if (name == ".." && !At.empty())
                At.pop_back();
            const bool link = S_ISLNK(met.Info.st_mode);
            met.Shown = name == ".." ? Joined(At) : Joined(At, name);
            met.Fd = entry;
            met.Last = names.empty() && !link;
            met.Given = names.empty() && named;
            Refusal = Judged(met);
            if (!Refusal.empty()) {
                ::close(entry);
            } else if (link) {
                // What it points to is gone name by name as well, from its own folder or the root.
                std::string target(PATH_MAX, '\0');
                const ssize_t length = ::readlinkat(entry, "", target.data(), target.size());
                Error = length < 0 ? errno : length == 0 ? ENOENT : ++links > 40 ? ELOOP : 0;
                ::close(entry);
                target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
                PushNames(names, target);
                fromRoot = !target.empty() && target.front() == '/';
            } else if (S_ISDIR(met.Info.st_mode)) {
                ::close(Folder);
                Folder = entry;
                if (name != "..")
                    At.push_back(name);
            } else if (!names.empty()) {
                ::close(entry);
                Error = ENOTDIR;
            } else {
                Entry = entry;
                LastName = name;
            }
        }
    }
    ~NamesWalk()
    {
        for (const int fd : {Entry, Folder})
            if (fd >= 0)
                ::close(fd);
    }
    NamesWalk(const NamesWalk&) = delete;
    NamesWalk& operator=(const NamesWalk&) = delete;

    // The entry the walk ended at, no folder (opened O_PATH); the caller's to close from now on.
    int TakeEntry() { return std::exchange(Entry, -1); }

    std::string Refusal;
    int Error = 0;
    bool Free = false;          // the last name is not there (Error is ENOENT): a file may be made there
    bool EndsAtFolder = false;  // the names ended at a folder (a link that leads to a folder)
    int Folder = -1;            // the folder the walk stands in at its end (opened O_PATH)
    std::vector<std::string> At; // that folder's names from the root
    std::string LastName;       // the entry's name in that folder
    std::string Missing;        // the name that cannot be gone, in that folder
    bool MissingOfPath = false; // ... one of Path's own names, not of a link's target

private:
    int Entry = -1;
};

// What a place's way ends at: a program to start, a file to write, a folder of the program's own.
enum class WayEnd { Program, File, Folder };

std::string OthersUserText(const WayEntry& Entry)
{
    return Quoted(Entry.Shown) + " belongs to another user, " + UserText(Entry.Info.st_uid) + ".";
}

// Why others may write Entry (empty when nobody but Self and the administrator may), with its owner,
// whose to close it is.
std::string WriteRefusal(const WayEntry& Entry, uid_t Self)
{
    const std::optional<std::string> how = OtherWriters(Entry.Info, Entry.Fd, Entry.Shown, Self);
    if (!how)
        return {};
    // Where its group's bits let others in, the group is whom to ask as well as the owner.
    const bool byGroup = how->empty() && (Entry.Info.st_mode & S_IWOTH) == 0 && (Entry.Info.st_mode & S_IWGRP) != 0;
    return Quoted(Entry.Shown) + " may be written by other users" + *how + "; its owner is " + UserText(Entry.Info.st_uid) +
           (byGroup ? " and its group " + GroupText(Entry.Info.st_gid) + " may write it" : std::string()) + ".";
}

// The folder at the end of a way, or the one a file is written into: this user's and closed to
// everybody else, shared (sticky) or not, since anyone who may put a file there could put his own
// under its name first. Kept: a folder of the program's own is also one this user may use.
std::string OwnFolderRefusal(const WayEntry& Entry, uid_t Self, bool Kept)
{
    if (!S_ISDIR(Entry.Info.st_mode))
        return NoFolderText(Entry.Shown, Entry.Info.st_mode);
    if (Entry.Info.st_uid != Self)
        return OthersUserText(Entry);
    // Judged by the entry itself, not by its name again: the owner's permissions are this user's.
    if (Kept && Self != 0 && (Entry.Info.st_mode & S_IRWXU) != S_IRWXU)
        return Quoted(Entry.Shown) + " may not be written by this user.";
    return WriteRefusal(Entry, Self);
}

// The one rule for every entry on the way to a place: it is this user's or the administrator's
// (or, for a test that plays another user, the user the test runs as); a link counts by its owner
// alone (only he, and who may write its folder, put another in its place); every folder on the
// way that is not shared (sticky: nobody removes or renames there what is not his) is closed to
// everybody else. At the end: a program is a file closed to others; a file that others may write
// is closed by the write; a folder of the program's own is this user's and closed (its last name
// no link).
std::string WayRefusal(const WayEntry& Entry, WayEnd End, uid_t Self)
{
    const uid_t owner = Entry.Info.st_uid;
    if (owner != Self && owner != 0 && owner != ::geteuid())
        return OthersUserText(Entry);
    if (S_ISLNK(Entry.Info.st_mode))
        return End == WayEnd::Folder && Entry.Given ? NoFolderText(Entry.Shown, Entry.Info.st_mode) : std::string();
    if (Entry.Last) {
        switch (End) {
        case WayEnd::File: return {};
        case WayEnd::Folder: return OwnFolderRefusal(Entry, Self, true);
        case WayEnd::Program:
            if (!S_ISREG(Entry.Info.st_mode))
                return Quoted(Entry.Shown) + " is not a file.";
            break;
        }
    } else if (S_ISDIR(Entry.Info.st_mode) && (Entry.Info.st_mode & S_ISVTX) != 0) {
        return {};
    }
    return WriteRefusal(Entry, Self);
}

std::mutex FolderMadeLock;

std::function<void(const std::string&)>& FolderMadeHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Makes the folder Name in the folder open at Parent, closed to everybody else at every moment
// whatever the umask: made 0700, and given 0700 again should the umask have taken its owner's own
// rights; never through a link. 0, or the error number. One that someone else made meanwhile is
// left for the next walk to judge.
int MakeClosedFolder(int Parent, const std::string& Name, const std::string& Shown)
{
    if (::mkdirat(Parent, Name.c_str(), 0700) != 0)
        return errno == EEXIST ? 0 : errno;
    std::function<void(const std::string&)> hook;
    {
        const std::lock_guard<std::mutex> hold(FolderMadeLock);
        hook = FolderMadeHook();
    }
    if (hook)
        hook(Shown);
    if (::fchmodat(Parent, Name.c_str(), 0700, AT_SYMLINK_NOFOLLOW) == 0)
        return 0;
    if (errno != EOPNOTSUPP)
        return errno;
    // Where the system cannot change a name's mode without following it (no /proc), through the
    // folder opened, which the owner may open unless the umask took that too.
    const int made = ::openat(Parent, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = made < 0 || ::fchmod(made, 0700) != 0 ? errno : 0;
    if (made >= 0)
        ::close(made);
    return error;
}

// The way to a place judged by the one rule, and with Make the folders missing on it made, each
// closed to everybody else, once the way to them is taken: nothing is made on a way the rule
// refuses. Only folders the path names are made (a link to nothing stays one), and a file's own
// name is its write's. Walk is the last walk, for what the caller does at its end.
struct JudgedWay {
    std::string Refusal;
    int MakeError = 0;
    std::string Unmade; // the folder that could not be made
    std::unique_ptr<NamesWalk> Walk;
};

JudgedWay JudgeWay(const std::string& Path, WayEnd End, uid_t Self, bool Make)
{
    JudgedWay judged;
    const NamesWalk::Judge rule = [End, Self](const WayEntry& Entry) { return WayRefusal(Entry, End, Self); };
    // Each folder made is gone again from the root: the next is made in what that walk took.
    for (int made = 0;; ++made) {
        judged.Walk = std::make_unique<NamesWalk>(Path, rule);
        const NamesWalk& walk = *judged.Walk;
        judged.Refusal = walk.Refusal;
        const bool folderMissing = walk.Error == ENOENT && walk.MissingOfPath && (End == WayEnd::Folder || !walk.Free);
        if (!judged.Refusal.empty() || !Make || !folderMissing || made >= 256)
            return judged;
        judged.Unmade = Joined(walk.At, walk.Missing);
        if ((judged.MakeError = MakeClosedFolder(walk.Folder, walk.Missing, judged.Unmade)) != 0)
            return judged;
    }
}

// UnsafeFilePlaceReason, and with Make the folders missing on the way made once the way to them
// is taken; Error is the error number of one that could not be made.
std::string FilePlaceRefusal(const std::string& Path, long long Self, bool Make, int& Error)
{
    const uid_t self = Self >= 0 ? static_cast<uid_t>(Self) : ::geteuid();
    const JudgedWay judged = JudgeWay(Path, WayEnd::File, self, Make);
    Error = judged.MakeError;
    const NamesWalk& walk = *judged.Walk;
    // A name that leads nowhere is the write's to report.
    WayEntry folder;
    if (!judged.Refusal.empty() || Error != 0 || (walk.Error != 0 && !walk.Free) || walk.EndsAtFolder ||
        ::fstat(walk.Folder, &folder.Info) != 0)
        return judged.Refusal;
    folder.Shown = Joined(walk.At);
    folder.Fd = walk.Folder;
    return OwnFolderRefusal(folder, self, false);
}

// The folder rule's judgement of Path (a name FolderName gave), with Make the folders missing on
// its way and the folder itself made; Existing: a folder that is not there is refused. The walk
// ends at the folder when the rule takes it (Refusal empty, Walk->EndsAtFolder), or at the free
// name that a look without Make takes.
JudgedWay JudgeFolder(const std::string& Path, bool Make, bool Existing)
{
    JudgedWay judged = JudgeWay(Path, WayEnd::Folder, ::geteuid(), Make);
    if (!judged.Refusal.empty())
        return judged;
    const NamesWalk& walk = *judged.Walk;
    if (judged.MakeError != 0) {
        judged.Refusal = CannotMakeReason(judged.Unmade);
        if (judged.Refusal.empty())
            judged.Refusal = Quoted(judged.Unmade) + " cannot be made. " + FileErrorCause(judged.MakeError, judged.Unmade);
    } else if (walk.Error == ENOENT && walk.MissingOfPath && Existing) {
        judged.Refusal = Quoted(Path) + " is not there.";
    } else if (walk.Error == ENOENT && walk.MissingOfPath && !Make) {
        // A free name is taken when it can be made: the nearest folder above it that is there decides.
        judged.Refusal = CannotMakeReason(Path);
    } else if (walk.Error != 0) {
        judged.Refusal = CannotMakeReason(Path);
        if (judged.Refusal.empty())
            judged.Refusal = Quoted(Path) + " cannot be reached. " + FileErrorCause(walk.Error, Path);
    } else if (!walk.EndsAtFolder) {
        judged.Refusal = Quoted(Path) + " is not a folder.";
    }
    return judged;
}

} // namespace

std::string PlaceAdvice(const std::string& Variable)
{
    return "To use it, make the folder named this user's own and closed to other users (its mode and its access "
           "list), or set " + Variable + " to a folder that is.";
}

void SetFolderMadeHook(std::function<void(const std::string& Folder)> Hook)
{
    const std::lock_guard<std::mutex> hold(FolderMadeLock);
    FolderMadeHook() = std::move(Hook);
}

std::string PrivateFolderRefusal(const std::string& Folder)
{
    const std::string path = FolderName(Folder);
    if (path.empty())
        return Quoted(Folder) + " is no folder name.";
    return JudgeFolder(path, false, false).Refusal;
}

PrivateFolder::PrivateFolder(const std::string& Folder, Opening How)
    : FPath(FolderName(Folder))
{
    const auto slash = FPath.rfind('/');
    const std::string name = slash == std::string::npos ? FPath : FPath.substr(slash + 1);
    if (FPath.empty() || name.empty() || name == "." || name == "..") {
        FRefusal = Quoted(Folder) + " is no folder name.";
        return;
    }
    // The whole way is judged before anything is made, and the folder is opened through the walk
    // that judged it: nothing put in a name's place between the look and the use is taken.
    const JudgedWay judged = JudgeFolder(FPath, How == Opening::Make, How == Opening::Existing);
    FRefusal = judged.Refusal;
    if (!FRefusal.empty())
        return;
    Fd = ::openat(judged.Walk->Folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (Fd < 0 || ::fstat(Fd, &info) != 0)
        FRefusal = Quoted(FPath) + " cannot be opened. " + FileErrorCause(errno, FPath);
    // What else may read or enter it is closed as well.
    else if (How == Opening::Make && (info.st_mode & 07777) != 0700 && ::fchmod(Fd, 0700) != 0)
        FRefusal = Quoted(FPath) + " cannot be closed to other users. " + FileErrorCause(errno, FPath);
    if (!FRefusal.empty() && Fd >= 0) {
        ::close(Fd);
        Fd = -1;
    }
}
PrivateFolder::~PrivateFolder()
{
    if (Fd >= 0)
        ::close(Fd);
}

std::string PrivateFolder::EntryPath(const std::string& Name) const
{
    // The system's name of the folder opened, while it is the very folder.
    const std::string opened = "/proc/self/fd/" + std::to_string(Fd);
    struct stat viaName {};
    struct stat viaFd {};
    if (Fd >= 0 && ::stat(opened.c_str(), &viaName) == 0 && ::fstat(Fd, &viaFd) == 0 && viaName.st_dev == viaFd.st_dev &&
        viaName.st_ino == viaFd.st_ino)
        return opened + "/" + Name;
    return FPath + "/" + Name;
}

int PrivateFolder::OpenFile(const std::string& Name, int Flags, int Mode) const
{
    if (Fd < 0 || Name.empty() || Name.find('/') != std::string::npos || Name.find('\0') != std::string::npos) {
        errno = Fd < 0 ? EBADF : EINVAL;
        return -1;
    }
    int fd;
    do
        fd = ::openat(Fd, Name.c_str(), Flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(Mode));
    while (fd < 0 && errno == EINTR);
    return fd;
}

std::FILE* PrivateFolder::CreateFile(const std::string& Name) const
{
    const int fd = OpenFile(Name, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return file;
}

int PrivateFolder::ReplaceFile(const std::string& Name, const std::vector<FilePiece>& Pieces, int Mode) const
{
    if (Fd < 0)
        return EBADF;
    if (Name.empty() || Name.find('/') != std::string::npos || Name.find('\0') != std::string::npos)
        return EINVAL;
    // Only a file, or nothing yet, is replaced; what a link of the name points to is left alone.
    struct stat entry {};
    if (::fstatat(Fd, Name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode))
        return ErrorOfKind(KindOfMode(entry.st_mode));
    return WriteAndRename(Fd, Name, Pieces, Mode);
}

namespace {

// A descriptor above the standard three (its copy when it was one of them), or -1.
int AboveStandard(int Fd)
{
    if (Fd < 0 || Fd > 2)
        return Fd;
    const int copy = ::fcntl(Fd, F_DUPFD_CLOEXEC, 3);
    ::close(Fd);
    return copy;
}

// A script's first line from "#!" on, as far as the system reads it to find the interpreter;
// empty for any other file. Name, in Folder, is read only when it is still the entry Judged.
std::string ScriptLineOf(int Folder, const std::string& Name, const struct stat& Judged)
{
    const int fd = ::openat(Folder, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    struct stat info {};
    std::string head(256, '\0');
    const ssize_t got = ::fstat(fd, &info) == 0 && info.st_dev == Judged.st_dev && info.st_ino == Judged.st_ino
                            ? ::pread(fd, head.data(), head.size(), 0)
                            : -1;
    ::close(fd);
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (!head.starts_with("#!"))
        return {};
    return head.substr(0, head.find('\n'));
}

// The interpreter a script's first line names: its first word after "#!".
std::string InterpreterOf(const std::string& ScriptLine)
{
    const std::size_t begin = ScriptLine.find_first_not_of(" \t", 2);
    if (begin == std::string::npos)
        return {};
    return ScriptLine.substr(begin, ScriptLine.find_first_of(" \t", begin) - begin);
}

// Why the script open at Program, whose first line is ScriptLine, cannot be started, known before
// it is tried: ENOENT when the interpreter it names is not there, ENOSYS when the name in
// DescriptorNames that the interpreter would be given to read it by does not lead to it. 0 when
// neither, and for anything else than a script.
int ScriptStartError(const std::string& ScriptLine, const std::string& DescriptorNames, int Program)
{
    if (ScriptLine.empty())
        return 0;
    if (const std::string interpreter = InterpreterOf(ScriptLine); !interpreter.empty() && KindOf(interpreter) == FileKind::None)
        return ENOENT;
    struct stat named {};
    struct stat open {};
    const std::string name = DescriptorNames + "/" + std::to_string(Program);
    if (::stat(name.c_str(), &named) == 0 && ::fstat(Program, &open) == 0 && named.st_dev == open.st_dev &&
        named.st_ino == open.st_ino)
        return 0;
    return ENOSYS;
}

// The started process up to the program: only calls a forked copy of a threaded program may make.
// What fails is written to Report as an error number, and the process ends.
[[noreturn]] void RunStarted(int Program, int Nothing, int Output, int Report, char* const* Argv, int Limit)
{
    // No handler of ours runs here (a quit on a signal would quit the program, not this copy): the
    // signals the program catches, and a broken pipe, have their usual effect, and all are
    // blocked until then.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_DFL ||
            (action.sa_handler == SIG_IGN && signal != SIGPIPE))
            continue;
        action.sa_handler = SIG_DFL;
        action.sa_flags = 0;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
    int error = 0;
    if (::setsid() < 0 || (Output >= 0 && (::dup2(Output, 1) != 1 || ::dup2(Output, 2) != 2)) || ::dup2(Nothing, 0) != 0)
        error = errno;
    // Every other descriptor goes at the start, these among them.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = 3; fd < Limit; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    sigset_t none;
    ::sigemptyset(&none);
    if (error == 0 && ::sigprocmask(SIG_SETMASK, &none, nullptr) != 0)
        error = errno;
    if (error == 0) {
        ::fexecve(Program, Argv, environ);
        // A script: its interpreter reads it by the descriptor's name, which it needs open.
        if (errno == ENOENT && ::fcntl(Program, F_SETFD, 0) == 0)
            ::fexecve(Program, Argv, environ);
        error = errno;
    }
    [[maybe_unused]] const ssize_t written = ::write(Report, &error, sizeof error);
    ::_exit(127);
}

} // namespace

ProgramFile::ProgramFile(const std::string& Path, std::string DescriptorNames)
    : FPath(Path), FDescriptorNames(std::move(DescriptorNames))
{
    const JudgedWay judged = JudgeWay(Path, WayEnd::Program, ::geteuid(), false);
    NamesWalk& walk = *judged.Walk;
    FRefusal = judged.Refusal;
    Err = FRefusal.empty() ? walk.Error : 0;
    if (!FRefusal.empty() || Err != 0)
        return;
    if (walk.EndsAtFolder) {
        FRefusal = Quoted(Joined(walk.At)) + " is not a file."; // a link that leads to the folder it lies in
        return;
    }
    Fd = walk.TakeEntry();
    struct stat info {};
    if (::fstat(Fd, &info) == 0)
        FScriptLine = ScriptLineOf(walk.Folder, walk.LastName, info);
}

ProgramFile::~ProgramFile()
{
    if (Fd >= 0)
        ::close(Fd);
}

pid_t ProgramFile::Start(const std::vector<std::string>& Words, int Output, int& Error) const
{
    if (Fd < 0) {
        Error = Err != 0 ? Err : EPERM;
        return 0;
    }
    std::vector<std::string> words = Words;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    const int limit = openMax > 0 && openMax < INT_MAX ? static_cast<int>(openMax) : 1024;
    // Its own copies, above the standard three that the started program's are put at: an output
    // that is one of them (the first file a program opens when its own standard output was
    // closed) would else be put at its own number, where it stays closed on exec.
    const int program = ::fcntl(Fd, F_DUPFD_CLOEXEC, 3);
    const int output = Output >= 0 ? ::fcntl(Output, F_DUPFD_CLOEXEC, 3) : -1;
    const int nothing = AboveStandard(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) == 0) {
        report[0] = AboveStandard(report[0]);
        report[1] = AboveStandard(report[1]);
    }
    pid_t pid = -1;
    Error = 0;
    if (program < 0 || (Output >= 0 && output < 0) || nothing < 0 || report[0] < 0 || report[1] < 0) {
        Error = errno;
    } else if (const int script = ScriptStartError(FScriptLine, FDescriptorNames, program); script != 0) {
        Error = script;
    } else {
        // Signals wait until the copy has let go of this program's handlers.
        sigset_t all;
        sigset_t before;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &before);
        pid = ::fork();
        if (pid == 0)
            RunStarted(program, nothing, output, report[1], argv.data(), limit);
        Error = pid < 0 ? errno : 0;
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    for (const int fd : {program, output, nothing, report[1]})
        if (fd >= 0)
            ::close(fd);
    if (pid > 0) {
        // Nothing comes through the pipe once the program runs: it closed with the start.
        int failed = 0;
        ssize_t got;
        do
            got = ::read(report[0], &failed, sizeof failed);
        while (got < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof failed)) {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            Error = failed != 0 ? failed : EPERM;
            pid = -1;
        }
    }
    if (report[0] >= 0)
        ::close(report[0]);
    return pid > 0 ? pid : 0;
}

std::string ProgramFile::StartFailure(int Error) const
{
    if (Fd >= 0 && Error == ENOSYS && !FScriptLine.empty())
        return "A script is read by its interpreter through " + Quoted(FDescriptorNames) +
               ", which does not lead to the open files here: is /proc mounted?";
    const std::string interpreter = Fd >= 0 ? InterpreterOf(FScriptLine) : std::string();
    // A script refused its start by an interpreter that is no program: the interpreter is named,
    // not the script's rights.
    if (Error == EACCES && !interpreter.empty()) {
        const FileKind kind = KindOf(interpreter);
        if (kind == FileKind::Folder)
            return "Its first line names the interpreter " + Quoted(PathText(interpreter)) + ", which is a folder, not a program!";
        if (kind == FileKind::Regular && ::access(interpreter.c_str(), X_OK) != 0)
            return "Its first line names the interpreter " + Quoted(PathText(interpreter)) + ", which is not executable!";
    }
    // A file refused its start for itself: not marked as a program, or on a file system that
    // runs none.
    if (Error == EACCES && Fd >= 0) {
        struct stat info {};
        if (::fstat(Fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) == 0)
            return "It is not executable!";
        struct statvfs system {};
        if (::fstatvfs(Fd, &system) == 0 && (system.f_flag & ST_NOEXEC) != 0)
            return "Its file system does not let programs run from it!";
    }
    if (Fd < 0 || Error != ENOENT)
        return FileErrorCause(Error, FPath);
    // A file that was opened is there: what is missing is something it needs to run.
    if (!interpreter.empty())
        return KindOf(interpreter) == FileKind::None
                   ? "Its first line names the interpreter " + Quoted(PathText(interpreter)) + ", which does not exist!"
                   : "Its interpreter " + Quoted(PathText(interpreter)) + " cannot be run: a file it needs does not exist!";
    return "A file it needs to run does not exist!";
}

std::string UntrustedProgramReason(const std::string& Path) { return ProgramFile(Path).Refusal(); }

std::string FolderOwnerText(const std::string& Path)
{
    int error = 0;
    std::string written = WrittenName(Path, error);
    if (written.empty())
        written = Path;
    const std::string folder = FolderOf(written);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return "Its folder " + Quoted(folder) + " belongs to " + UserText(info.st_uid) + ", mode " + mode + ".";
}

std::string UnsafeFilePlaceReason(const std::string& Path, long long Self)
{
    int error = 0;
    return FilePlaceRefusal(Path, Self, false, error);
}

std::string MakeSafeFilePlace(const std::string& Path, int& Error, long long Self)
{
    return FilePlaceRefusal(Path, Self, true, Error);
}

FolderChoice FirstUsableFolder(const std::vector<std::string>& Candidates,
                               const std::function<std::string(const std::string&)>& MoreRefusal)
{
    FolderChoice choice;
    for (const std::string& candidate : Candidates) {
        std::string refusal = PrivateFolderRefusal(candidate);
        if (refusal.empty() && MoreRefusal)
            refusal = MoreRefusal(candidate);
        if (refusal.empty()) {
            choice.Folder = candidate;
            choice.Found = true;
            return choice;
        }
        choice.Refused.push_back(refusal);
    }
    if (!Candidates.empty())
        choice.Folder = Candidates.front();
    return choice;
}

namespace {

// What a lock's holder writes into it, as Qt's lock files have it: process number, program name
// and machine, one a line.
std::string LockRecord()
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return std::to_string(::getpid()) + '\n' + program_invocation_short_name + '\n' + host + '\n';
}

// Whether the open file Fd still bears the name Name of the folder DirFd.
bool SameFile(int Fd, int DirFd, const std::string& Name)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(Fd, &open) == 0 && ::fstatat(DirFd, Name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A lock file opened for a look, without waiting and never through a link.
int OpenLockFile(int DirFd, const std::string& Name, int Flags)
{
    return ::openat(DirFd, Name.c_str(), Flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
}

// A new lock file Name, held, with our record in it. -1 with errno set when none can be made;
// EEXIST when one is there (or another taker found this one before it was held, took it for a
// stale one and removed it: the caller looks again).
int CreateHeldLock(int DirFd, const std::string& Name)
{
    const int fd = OpenLockFile(DirFd, Name, O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0)
        return -1;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !SameFile(fd, DirFd, Name)) {
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    const std::string record = LockRecord();
    [[maybe_unused]] const ssize_t written = ::write(fd, record.data(), record.size());
    return fd;
}

long long HolderOf(int DirFd, const std::string& Name)
{
    const int fd = OpenLockFile(DirFd, Name, O_RDONLY);
    if (fd < 0)
        return 0;
    long long pid = 0;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        char text[32] = {};
        if (::pread(fd, text, sizeof text - 1, 0) > 0)
            pid = std::strtoll(text, nullptr, 10);
    }
    ::close(fd);
    return pid > 0 ? pid : 0;
}

} // namespace

FileLock::FileLock(std::string Path) : DirFd(AT_FDCWD), Path(std::move(Path)) {}

FileLock::FileLock(const PrivateFolder& Folder, std::string Name)
    : DirFd(Folder.IsOpen() ? ::fcntl(Folder.Descriptor(), F_DUPFD_CLOEXEC, 0) : -1), Path(std::move(Name))
{
}

FileLock::~FileLock()
{
    Release();
    if (DirFd >= 0)
        ::close(DirFd);
}

bool FileLock::Take(std::chrono::milliseconds Wait)
{
    Release();
    if (DirFd != AT_FDCWD && DirFd < 0) {
        Err = EBADF;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + Wait;
    for (;;) {
        Fd = CreateHeldLock(DirFd, Path);
        if (Fd >= 0) {
            Err = 0;
            return true;
        }
        if (errno != EEXIST) {
            Err = errno;
            return false;
        }
        const int fd = OpenLockFile(DirFd, Path, O_RDONLY);
        if (fd < 0 && errno == ENOENT)
            continue; // let go meanwhile
        if (fd < 0) {
            Err = errno;
            return false;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            Err = NotAFileError;
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: stale, whatever its record says. Gone only while it bears the name;
            // one that cannot be removed (someone else's in a shared folder) cannot be taken over.
            const int removed =
                !SameFile(fd, DirFd, Path) || ::unlinkat(DirFd, Path.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
            ::close(fd);
            if (removed != 0) {
                Err = removed;
                return false;
            }
            continue;
        }
        const int error = errno;
        ::close(fd);
        const auto now = std::chrono::steady_clock::now();
        if (error != EWOULDBLOCK || now >= deadline) {
            Err = error;
            return false;
        }
        // A live writer holds it for the moment a write takes.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(20), deadline - now));
    }
}

void FileLock::Release()
{
    if (Fd < 0)
        return;
    if (SameFile(Fd, DirFd, Path))
        ::unlinkat(DirFd, Path.c_str(), 0);
    ::close(Fd);
    Fd = -1;
}

long long LockHolder(const std::string& LockFile) { return HolderOf(AT_FDCWD, LockFile); }

long long LockHolder(const PrivateFolder& Folder, const std::string& Name)
{
    return Folder.IsOpen() ? HolderOf(Folder.Descriptor(), Name) : 0;
}

} // namespace kvr::diag
