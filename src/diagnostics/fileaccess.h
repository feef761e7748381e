#pragma once
// Files named by the user or by a path from outside. Every reader and writer of the program goes
// through here for three rules: only a regular file is opened, so a named pipe, a device or a
// folder under a file's name is refused at once instead of blocking the program; a read never
// takes more than its caller's format allows; and a failed write names its true cause.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "diagnostics/platform.h"
#include "diagnostics/whomaywrite.h"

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
// not a file."), a read the system does not permit, a loop of symbolic links, a name that does
// not exist, a symbolic link to nothing, a folder that is not there. Path is the name as the
// system was given it (ShownPath when empty), looked at for what it names. Empty for any other
// cause: the caller says its own general text then.
std::string CannotReadCause(const std::string& ShownPath, FileKind Kind, int Error, const std::string& Path = {});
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
    // Calls Line with each line from where reading stands on, its line feed included (the last
    // may have none), and where it begins in the file. The file is read in pieces, never held
    // whole, and ends at MaxBytes; false when it is longer or a read failed.
    bool ForEachLine(long long MaxBytes, const std::function<void(std::string_view Line, long long Offset)>& Line);

    // The open file's descriptor, for copies the system makes (see FilePiece).
    int Descriptor() const { return Fd; }

private:
    int Fd = -1;
    int Err = 0;
    int ReadError = 0;
    FileKind FKind = FileKind::None;
    long long FSize = 0;
};

// Empty when Path names a regular file of at most MaxBytes that this user may read, or nothing yet;
// else why it is not read: "... is a named pipe, not a file.", "... may not be read by this
// user." or "... is larger than ...". Only the file's entry is looked at: it costs no read and
// never blocks.
std::string UnreadableFileReason(const std::string& Path, long long MaxBytes);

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

// A piece of a file written whole: Text, or Length bytes of the open file From from Offset on
// (copied by the system, without passing through the program's memory where it can).
struct FilePiece {
    std::string_view Text;
    const ReadOnlyFile* From = nullptr;
    long long Offset = 0;
    long long Length = 0;
};

// Puts Pieces, one after another, in place of the file Path names (a link's target): they are
// written to a temporary file beside it, synced and renamed over it, so the name holds the old
// file or the new one whenever the program stops. A replaced file keeps its permissions unless
// Mode gives them (a new file gets the usual ones). The temporary file's name is the system's, so
// two writers of one name at once each write their own and the name holds one whole file. 0, or
// the error number of the step that failed. A link whose target is not there yet is written
// through too: the target is made in its folder (ENOENT when that folder is not there); the link
// is never replaced. Placed, when given, gets the stamp of the file put in place as its name shows
// it right after (none when the name led elsewhere by then).
int ReplaceFile(const std::string& Path, const std::vector<FilePiece>& Pieces, int Mode = -1, FileStamp* Placed = nullptr);

// The one rule for a folder that the program keeps files of its own in, closed to others (the
// server's socket, lock and log, the installed server program, the settings, log files, reports,
// support requests): the folder is this user's, not a link, this user may read, write and search
// it, nobody else may write in it (another user could put a socket, a program or a link of his own
// there), and the way to it is judged as a program's is (UntrustedProgramReason): a folder anyone
// else could rename would let him put another in its place. A free name is taken when it can be
// made (the nearest folder above it may be written). PrivateFolderRefusal looks at the entries
// only (nothing is made, opened or waited for) and answers empty when the rule takes Folder, else
// why not, as a sentence that names it: "\"x\" is a file, not a folder.", "... is a symbolic link,
// not a folder.", "... belongs to another user, bob (user number 1002).", "... may not be written
// by this user.", "... may be written by other users; its owner is ...", "\"x\" cannot be made:
// \"y\" ...".
std::string PrivateFolderRefusal(const std::string& Folder);

// Empty when Path names a program that only this user or the administrator can change: a
// regular file of one of them that nobody else may write, reached through folders of one of them
// that nobody else may write either (a shared folder with the sticky bit counts as closed: nobody
// removes or renames there what is not his). Every name on the way counts: each folder of the path
// as written, each symbolic link met (its owner, and the folder it lies in), and each name of what
// the link points to. Who may write an entry is what the system says (OtherWriters): its mode,
// and its access list where it has one. Else why not, as a sentence that names the file, the link
// or the folder: "\"x\" may be written by other users; its owner is ...", "\"x\" belongs to
// another user, bob (user number 1002).", "\"x\" is not a file.". A name that leads to nothing is
// the starter's to report.
std::string UntrustedProgramReason(const std::string& Path);

// The folder a write of Path puts its file in (its links followed), with its owner and mode, as a
// sentence for a write that was refused: "Its folder \"x\" belongs to alice (user number 1001),
// mode 0555."; empty when that folder is not there.
std::string FolderOwnerText(const std::string& Path);

// Empty when a file written at Path (its links followed) lies where nobody but this user (or the
// administrator) can put another file in its place or change it: the way to it is judged as a
// program's is (UntrustedProgramReason), and the folder it lies in is this user's and closed to
// everybody else, shared (sticky) or not. Else why not, as a sentence that names the folder, the
// link or the file and its owner: "\"x\" may be written by other users; its owner is root (user
// number 0).", "\"x\" belongs to another user, bob (user number 1002).", and the group where its
// mode lets the group write: "...; its owner is alice (user number 1001) and its group staff
// (group number 50) may write it.". A file that others may
// write in a place that is this user's is not refused: the write closes it. A name that leads
// nowhere is the write's to report. Self, when not -1, is the user taken as this one (for tests:
// the user the test runs as then stands for the administrator on the way).
std::string UnsafeFilePlaceReason(const std::string& Path, long long Self = -1);
// As UnsafeFilePlaceReason, and where it takes the way, the folders missing on it are made, each
// closed to everybody else (mode 0700) whatever the umask, in the folder the walk opened and never
// through a link: nothing is made on a way it refuses. The one maker of the user's folders, with
// PrivateFolder. Error: 0, or the error number of a folder that could not be made.
std::string MakeSafeFilePlace(const std::string& Path, int& Error, long long Self = -1);

// Called with each folder the program makes for the user right after it is made, before anything
// else is done with it (for tests: what a folder is like at that moment). Empty: nothing is.
void SetFolderMadeHook(std::function<void(const std::string& Folder)> Hook);


// What the user can do about a place the rules above refused, to follow the refusal's sentences:
// make the folder they name his own and closed to other users, or set Variable to another.
std::string PlaceAdvice(const std::string& Variable);

// A program opened to be started, judged as it was opened: each name of its way is looked up in
// the folder opened before it, never by the whole name again, and judged as UntrustedProgramReason
// says; the file opened at its end is the file judged and the one Start starts, whatever the name
// leads to meanwhile. Only a program the rule takes is kept open.
class ProgramFile {
public:
    // DescriptorNames: the folder in which the system names this process's open files by their
    // numbers ("/dev/fd/5"); a script started from its descriptor is read by its interpreter
    // through that name.
    explicit ProgramFile(const std::string& Path, std::string DescriptorNames = "/dev/fd");
    ~ProgramFile();
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;

    bool IsOpen() const { return Fd >= 0; }
    // Why it is not opened when someone else could change it (UntrustedProgramReason's sentence).
    const std::string& Refusal() const { return FRefusal; }
    // Why it is not open otherwise: the system's error number (ENOENT, EACCES, ELOOP, ...).
    int Error() const { return Err; }
    // The file judged (opened O_PATH, -1 when none), for a look at what was judged: its mode, or
    // whether a file opened otherwise is this one.
    int Descriptor() const { return Fd; }

    // Starts the file opened, Words its arguments (the first the name the program sees itself
    // called by), in a session of its own, with the signals a new program has: standard input from
    // nowhere, standard output and standard error to Output (ours when -1), and no other
    // descriptor of ours; a script's interpreter alone gets the descriptor it reads the script
    // through. Its process number, or 0 with Error set: the error opening it, or why it could not
    // be run (EACCES, ENOEXEC, ...). A script is not tried when the interpreter its first line
    // names is not there (ENOENT) or when the name of its descriptor in DescriptorNames does not
    // lead to it (ENOSYS: no /proc), which its interpreter would then not find.
    pid_t Start(const std::vector<std::string>& Words, int Output, int& Error) const;
    // Why Start failed with Error, as one sentence for a message: FileErrorCause's for the file
    // as named, and for a file that was opened what the error means there: a script's missing
    // interpreter by its name ("Its first line names the interpreter \"x\", which does not
    // exist!"), or one that is a folder or not executable, a script that its interpreter could not
    // read, a file the program needs to run.
    std::string StartFailure(int Error) const;

private:
    std::string FPath;
    std::string FDescriptorNames;
    std::string FRefusal;
    // A script's first line from "#!" on (the interpreter and its argument); empty for anything else.
    std::string FScriptLine;
    int Fd = -1;
    int Err = 0;
};

// A folder the rule takes, made when missing (mode 0700, with the folders above it, as
// MakeSafeFilePlace makes them) and opened through the walk that judged its way, without following
// a link; what else may read or enter it is closed (mode 0700). Its files are
// opened relative to the folder opened, never through a link of their name: neither the folder nor
// a file in it can be swapped for a link between the look and the use.
class PrivateFolder {
public:
    // Make: a free name is made (and an open folder closed); Existing: only a folder that is
    // there is opened, as it is ("\"x\" is not there." otherwise).
    enum class Opening { Make, Existing };
    explicit PrivateFolder(const std::string& Folder, Opening How = Opening::Make);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool IsOpen() const { return Fd >= 0; }
    // Why it is not open: the rule's sentence, or "\"x\" cannot be made. " and the cause.
    const std::string& Refusal() const { return FRefusal; }
    const std::string& Path() const { return FPath; }
    int Descriptor() const { return Fd; }
    // A name of the file Name of the folder opened that leads through the folder opened (the
    // system's name of its descriptor) while it is open, for what takes a name only (binding or
    // connecting a local socket): the folder's own name may since lead elsewhere. Path()/Name
    // where the system has no such names.
    std::string EntryPath(const std::string& Name) const;

    // The file Name (no separator in it) of the folder, opened with Flags (O_CREAT and O_EXCL as
    // open takes them) and Mode for a new one; a link of that name is refused (ELOOP). -1 with
    // errno set.
    int OpenFile(const std::string& Name, int Flags, int Mode = 0600) const;
    // A new file only this user may read, opened for writing ("wb"); an existing name is never
    // taken. Null, with errno set (EEXIST for a name that is there).
    std::FILE* CreateFile(const std::string& Name) const;
    // As ReplaceFile, for the file Name of the folder: a link of that name is replaced, not
    // written through. 0, or the error number.
    int ReplaceFile(const std::string& Name, const std::vector<FilePiece>& Pieces, int Mode = -1) const;

private:
    std::string FPath;
    std::string FRefusal;
    int Fd = -1;
};

// The first of Candidates that the folder rule takes, with the sentences of those it refused
// before it (all of them when it takes none; Folder is the first candidate then).
struct FolderChoice {
    std::string Folder;
    bool Found = false;
    std::vector<std::string> Refused;
};
FolderChoice FirstUsableFolder(const std::vector<std::string>& Candidates,
                               const std::function<std::string(const std::string&)>& MoreRefusal = {});

// A lock file that processes take in turn: the settings file's "settings.ini.lock" for the time a
// write of the file takes, the server's "rurez.lock" for as long as it serves. Its holder keeps an advisory lock (flock) on it
// for as long as it holds it, and its record names the holder: process number, program and
// machine, one a line, as Qt's lock files have it. Only the advisory lock counts: a lock file
// whose advisory lock is free is stale whatever its record says (a writer killed at any moment
// leaves one, and its process number may since belong to another program) and is taken over at
// once. A taker checks that the file it locked still bears the name, so two takers that meet at
// a new or a stale lock file never both hold it.
class FileLock {
public:
    explicit FileLock(std::string Path);
    // The lock file Name of a private folder, taken relative to the folder opened.
    FileLock(const PrivateFolder& Folder, std::string Name);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock, waiting at most Wait while a live process holds it. False when it was not
    // taken: Error() is EWOULDBLOCK when a live process held it all along, else the system's error
    // number (EACCES for a folder this user may not write, ...).
    bool Take(std::chrono::milliseconds Wait);
    // Lets the lock go; its file goes with it.
    void Release();
    int Error() const { return Err; }

private:
    int DirFd;        // the folder Path is relative to: AT_FDCWD, or our own copy of a folder's
    std::string Path; // a lock file's name (never followed when it is a link)
    int Fd = -1;
    int Err = 0;
};

// The process number in the record of a lock file that a live process holds; 0 while none does.
long long LockHolder(const std::string& LockFile);
long long LockHolder(const PrivateFolder& Folder, const std::string& Name);

} // namespace kvr::diag
