#pragma once
// Files named by the user or by a path from outside. Every reader and writer of the program goes
// through here for three rules: only a regular file is opened, so a named pipe, a device or a
// folder under a file's name is refused at once instead of blocking the program; a read never
// takes more than its caller's format allows; and a failed write names its true cause.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvr::diag {

// What a path names; a symbolic link counts as what it points to.
enum class FileKind { None, Regular, Folder, Pipe, Device, Socket, Other };
FileKind KindOf(const std::string& Path);

// The error number of a path that names something other than a regular file (a pipe, a device,
// a socket); a folder gives EISDIR. Above every number the system uses.
inline constexpr int NotAFileError = 0x10000;

// The message for a path that is not a regular file: "\"x\" is a named pipe, not a file."
std::string NotAFileText(const std::string& Path, FileKind Kind);
// The one rule for naming why a file could not be opened for reading, as a sentence about the
// name shown (ShownPath): what the name belongs to when that is no file ("\"x\" is a named pipe,
// not a file."), a read the system does not permit, or a loop of symbolic links. Empty for any
// other cause: the caller says its own general text then.
std::string CannotReadCause(const std::string& ShownPath, FileKind Kind, int Error);
// The cause of a failed open, read or write, as one sentence for a message ("Disk full?",
// "Please check write protection!", "Disk quota exceeded!", ...). Path names the file, for the
// causes that depend on what it is.
std::string FileErrorCause(int Error, const std::string& Path = {});

// A regular file opened for reading. Opening never waits: a pipe or a device is looked at, not
// opened for good, and refused.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& Path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool IsOpen() const { return Fd >= 0; }
    // Why the file is not open: an errno value, EISDIR or NotAFileError.
    int Error() const { return Err; }
    // What the path names (a regular file when open).
    FileKind Kind() const { return FKind; }
    // Its size when it was opened.
    long long Size() const { return FSize; }
    // Reads up to Bytes.size() bytes; fewer only at the end of the file or when reading fails.
    std::size_t Read(std::span<std::uint8_t> Bytes);
    // True once a read failed (not merely reached the end).
    bool Failed() const { return ReadError != 0; }
    int ReadErrorNumber() const { return ReadError; }
    // True when reading on finds nothing more (it reads one byte to know).
    bool AtEnd();

private:
    int Fd = -1;
    int Err = 0;
    int ReadError = 0;
    FileKind FKind = FileKind::None;
    long long FSize = 0;
};

// A settings file larger than this is no settings file: it is neither parsed nor rewritten.
inline constexpr long long MaxSettingsFileSize = 128LL << 20;
// Empty when Path names a regular file of at most MaxBytes, or nothing yet; else why it is not
// read: "... is a named pipe, not a file." or "... is larger than ...". Only the file's entry is looked
// at: it costs no read and never blocks.
std::string UnreadableFileReason(const std::string& Path, long long MaxBytes);

// The lines of a settings file that hold this program's own values (the keys under Software\KVR
// and CLSID) with the section headers they stand under: all that a parse of the program's values
// needs, however large the file has grown with values of others. The file is read once for every
// change of it (its entry tells), by every caller in the process together; empty when it is
// missing or not readable as a settings file.
std::string OwnSettingsLines(const std::string& Path);

// The whole file when it is a regular file of at most MaxBytes; else nothing, and Problem says
// why in words ("... is a named pipe, not a file.", "... is larger than ... bytes.").
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& Path, std::size_t MaxBytes,
                                                       std::string* Problem = nullptr);

// As fopen with the modes "rb", "r+b", "wb", "w+b" and "ab", but only a regular file (or a new one) is
// opened: a log or a report never waits for a pipe to be read. Null, with errno set (EISDIR,
// NotAFileError, or the system's), when it cannot be opened.
std::FILE* OpenFile(const std::string& Path, const char* Mode);

// Zero when this process may put a new file in place of Path (or remove it): Path names a
// regular file or nothing, its folder may be written, and in a shared folder (sticky bit) the
// file is ours or the folder is. Else the error number: EISDIR, NotAFileError, EACCES, EPERM
// (someone else's file in a shared folder), EROFS, ENOENT (no such folder).
int ReplaceError(const std::string& Path);
// Whether a file of ours beside Path can be given a second name that we could remove again: not
// so for someone else's file in a shared folder, which would leave a name only its owner removes.
bool MayLinkInFolder(const std::string& Path);

// Removes a lock file that no running process holds: one left empty or half-written by a
// process killed while it took the lock, or one whose process is gone. A lock that a live
// process holds (it keeps an advisory lock on the file) is left alone. True when one was removed.
bool RemoveStaleLockFile(const std::string& LockFile);

} // namespace kvr::diag
