#include "model/atomicfile.h"

#include "diagnostics/fileaccess.h"
#include "kvrdata/crc32.h"

#include <climits>
#include <sys/file.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kvr::model {

namespace {

constexpr char kTempSuffix[] = ".tmpXXXXXX";

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A rename is on disk only once its folder is.
void SyncFolder(const std::string& path)
{
    const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// An unnamed file in folder, where the system has them and can name them later; -1 if not.
int OpenUnnamed(const std::string& folder)
{
#ifdef O_TMPFILE
    if (access("/proc/self/fd", X_OK) == 0)
        return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#endif
    (void)folder;
    return -1;
}

// Gives the unnamed file fd a free name after pattern, whose last six characters are replaced.
int NameUnnamed(int fd, const std::string& pattern, std::string& name)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::uint64_t counter = 0;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Apart between processes by the process number, within one by the counter; a name left
        // by an earlier process is passed over.
        std::uint64_t mix = (static_cast<std::uint64_t>(getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15ULL);
        name = pattern;
        for (std::size_t i = name.size() - 6; i < name.size(); ++i, mix /= 62)
            name[i] = Letters[mix % 62];
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

std::uint32_t NameHash(const std::string& text)
{
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

} // namespace

std::string ResolveLinks(const std::string& path)
{
    std::string current = path;
    // A loop of links ends like the system's own lookup would.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const ssize_t length = readlink(current.c_str(), buffer.data(), buffer.size());
        if (length < 0 || static_cast<std::size_t>(length) >= buffer.size())
            return current;
        const std::string link(buffer.data(), static_cast<std::size_t>(length));
        const auto slash = current.rfind('/');
        current = link.starts_with('/') || slash == std::string::npos ? link : current.substr(0, slash + 1) + link;
    }
    return current;
}

std::string NameWithSuffix(const std::string& path, const std::string& suffix)
{
    const auto slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = path.substr(start);
    if (name.size() + suffix.size() <= NAME_MAX)
        return path + suffix;
    char mark[10];
    std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(NameHash(name)));
    std::size_t keep = NAME_MAX > suffix.size() + 9 ? NAME_MAX - suffix.size() - 9 : 0;
    // Cut between characters, not inside one.
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return path.substr(0, start) + name.substr(0, keep) + mark + suffix;
}

bool IsWriteProtected(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 || (info.st_mode & 0222) == 0;
}

void RemoveStaleTemporaries(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const std::string pattern = NameWithSuffix(target, kTempSuffix);
    const auto slash = pattern.rfind('/');
    const std::string tempName = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    // Names of our own temporaries of this target: the pattern with its six X replaced.
    const std::string prefix = tempName.substr(0, tempName.size() - 6);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != tempName.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = folder + "/" + name;
        // A write in progress holds a lock on its temporary file; a killed one held none.
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(path.c_str());
        close(fd);
    }
    closedir(dir);
}

AtomicFileWriter::AtomicFileWriter(std::string target) : target_(ResolveLinks(target)) {}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

bool AtomicFileWriter::Fail(int error)
{
    error_ = error != 0 ? error : EIO;
    Discard();
    return false;
}

std::string AtomicFileWriter::Cause() const { return diag::FileErrorCause(error_, target_); }

bool AtomicFileWriter::Open()
{
    Discard();
    error_ = 0;
    written_ = {};
    if (const int refused = diag::ReplaceError(target_); refused != 0)
        return Fail(refused);
    // The rename would replace a file whatever its own permissions say.
    if (IsWriteProtected(target_))
        return Fail(EACCES);
    RemoveStaleTemporaries(target_);
    // Unnamed where it can be: named only once written and synced, its sync does not sync the
    // folder as well (as a new name's does on some file systems), and a write cut short leaves
    // nothing behind.
    int fd = OpenUnnamed(FolderOf(target_));
    unnamed_ = fd >= 0;
    if (!unnamed_) {
        const std::string pattern = NameWithSuffix(target_, kTempSuffix);
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return Fail(errno);
        temp_.assign(name.data());
    }
    // Held while the file is written, so that another write's clean-up leaves it alone.
    flock(fd, LOCK_EX | LOCK_NB);
    // A new file gets the permissions a plain create would have given it; a replaced one keeps its own.
    struct stat existing {};
    if (stat(target_.c_str(), &existing) == 0) {
        fchmod(fd, existing.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int error = errno;
        close(fd);
        return Fail(error);
    }
    // Large pieces reach the system in few writes.
    constexpr std::size_t BufferSize = 256 * 1024;
    buffer_.reset(new char[BufferSize]);
    setvbuf(file_, buffer_.get(), _IOFBF, BufferSize);
    return true;
}

bool AtomicFileWriter::Write(std::span<const std::uint8_t> bytes)
{
    if (file_ == nullptr)
        return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        return Fail(errno);
    written_.Size += bytes.size();
    written_.Crc = Kvrdata_ns::ContinueCRC32(written_.Crc, bytes);
    return true;
}

bool AtomicFileWriter::Commit(const Placer& place)
{
    if (file_ == nullptr)
        return false;
    // Each step's own error is the cause: a full disk shows at the flush, a broken one at the sync.
    if (std::fflush(file_) != 0 || fsync(fileno(file_)) != 0)
        return Fail(errno);
    if (unnamed_) {
        if (const int error = NameUnnamed(fileno(file_), NameWithSuffix(target_, kTempSuffix), temp_); error != 0) {
            temp_.clear();
            return Fail(error);
        }
        unnamed_ = false;
    }
    // The file stays open, and so locked against other writes' clean-up, until it is in place.
    int error = 0;
    if (place)
        error = place(temp_);
    else if (std::rename(temp_.c_str(), target_.c_str()) != 0)
        error = errno;
    if (error != 0)
        return Fail(error);
    temp_.clear();
    std::fclose(file_);
    file_ = nullptr;
    if (!place)
        SyncFolder(target_);
    return true;
}

void AtomicFileWriter::Discard()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
}

std::string WriteWholeFile(const std::string& target, std::span<const std::uint8_t> bytes)
{
    AtomicFileWriter file(target);
    if (file.Open() && file.Write(bytes) && file.Commit())
        return {};
    return file.Cause();
}

std::string WriteWholeFile(const std::string& target, const std::string& text)
{
    return WriteWholeFile(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace kvr::model
