#include "app/projectfiles.h"

#include "diagnostics/fileaccess.h"
#include "diagnostics/platform.h"
#include "model/atomicfile.h"
#include "model/fileio.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <cstdio>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kvr::app {

namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& name)
{
    std::error_code ec;
    return fs::exists(fs::path(name), ec);
}

} // namespace

std::string BackupBase(const std::string& ProjectFileName)
{
    const std::size_t slash = ProjectFileName.find_last_of('/');
    const std::size_t dot = ProjectFileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return ProjectFileName;
    return ProjectFileName.substr(0, dot + 1);
}

std::string BackupName(const std::string& ProjectFileName, int Level)
{
    return BackupBase(ProjectFileName) + "kv" + std::to_string(Level);
}

namespace {

// A save with backups works on names of its own beside the project file, and changes the names
// people see only once its new file is committed:
//   1. each level's new content is linked (or copied) to "<project>.kvN.next"; a level that is
//      vacated and gets nothing gets a mark "<project>.kvN.gone";
//   2. the complete new file is renamed to "<project>.new": from here on the save counts as
//      made, and "<project>.new" marks it until every name is in place;
//   3. the project file is replaced (a link of the new file renamed over it), then levels
//      1, 2, ... take their ".next" file (or go, for a ".gone" mark), then "<project>.new" goes.
// Every rename replaces a name in one step, so no level is ever missing, and at any moment only
// the level about to be renamed is held under its ".next" name. A save stopped in step 3 is
// finished by FinishInterruptedSave, which repeats step 3 (each part of it may run twice); one
// stopped before step 2 leaves only names the next save or open removes. A level that cannot
// take its ".next" file in step 3 (something changed under the save) keeps that version under
// "<project>.kvN.kept", and the user is told.
constexpr int MaxLevels = 9;

// Names that fit wherever the project's own name does.
std::string NewName(const std::string& Project) { return model::NameWithSuffix(Project, ".new"); }
std::string LinkName(const std::string& Project) { return model::NameWithSuffix(Project, ".new.tmp"); }
std::string LevelName(const std::string& Project, int Level, const char* Suffix)
{
    return model::NameWithSuffix(Project, ".kv" + std::to_string(Level) + Suffix);
}
std::string NextName(const std::string& Project, int Level) { return LevelName(Project, Level, ".next"); }
std::string GoneName(const std::string& Project, int Level) { return LevelName(Project, Level, ".gone"); }
std::string KeptName(const std::string& Project, int Level) { return LevelName(Project, Level, ".kept"); }

// Thrown when the test hook stops a save.
struct SaveStopped {};
// Thrown when a level cannot be kept: the save stops before it has changed any name.
struct LevelNotKept {
    int Error;
};

// What a save with Levels does to each level whose name changes: it takes the content of the
// level above it (the project file for level 1), or it goes, vacated by its own move.
struct LevelChange {
    int Level;
    std::string From; // empty: the level goes
};

std::vector<LevelChange> PlanRotation(const std::string& Project, int Levels)
{
    std::vector<LevelChange> changes;
    std::vector<bool> vacated(MaxLevels + 2, false);
    for (int i = std::min(Levels, MaxLevels) - 1; i >= 0; --i) {
        const std::string from = i == 0 ? Project : BackupName(Project, i);
        const std::string to = BackupName(Project, i + 1);
        // A project opened from a backup file keeps that level itself.
        if (to == Project || !Exists(from))
            continue;
        changes.push_back({i + 1, from});
        vacated[static_cast<std::size_t>(i)] = i > 0;
    }
    for (int level = 1; level < MaxLevels; ++level) {
        const bool takesContent = std::any_of(changes.begin(), changes.end(), [&](const LevelChange& c) { return c.Level == level; });
        if (vacated[static_cast<std::size_t>(level)] && !takesContent)
            changes.push_back({level, {}});
    }
    return changes;
}

bool IsFolder(const std::string& name)
{
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(fs::path(name), ec));
}

void Remove(const std::string& name)
{
    std::error_code ec;
    fs::remove(fs::path(name), ec);
}

// Gives From's content a second name; a copy, synced, where the file system has no links or
// where a link would be a name the user could not remove again (someone else's file in a
// shared folder). 0, or the error number.
int LinkOrCopy(const std::string& From, const std::string& To)
{
    Remove(To);
    std::error_code ec;
    if (diag::MayLinkInFolder(From)) {
        fs::create_hard_link(fs::path(From), fs::path(To), ec);
        if (!ec)
            return 0;
        ec.clear();
    }
    if (!fs::copy_file(fs::path(From), fs::path(To), fs::copy_options::overwrite_existing, ec) || ec) {
        Remove(To);
        return ec ? ec.value() : EIO;
    }
    const int fd = ::open(To.c_str(), O_RDONLY | O_CLOEXEC);
    const int error = fd < 0 || ::fsync(fd) != 0 ? errno : 0;
    if (fd >= 0)
        ::close(fd);
    return error;
}

int RenameOver(const std::string& From, const std::string& To)
{
    std::error_code ec;
    fs::rename(fs::path(From), fs::path(To), ec);
    return ec.value();
}

class BackupSave {
public:
    BackupSave(const std::string& Project, const std::function<void(const std::string&)>& Log,
               const std::function<bool()>& Proceed, const std::function<void(const std::string&)>& Tell)
        : Project(Project), Log(Log), Proceed(Proceed), Tell(Tell)
    {
    }

    void Stage(int Levels);
    int Commit(const std::string& CompleteFile);
    int PlaceAll(bool Finishing);
    void RemoveStaging() const;

private:
    void Step() const
    {
        if (Proceed && !Proceed())
            throw SaveStopped{};
    }
    void SyncFolder() const;

    const std::string& Project;
    const std::function<void(const std::string&)>& Log;
    const std::function<bool()>& Proceed;
    const std::function<void(const std::string&)>& Tell;
};

void BackupSave::SyncFolder() const
{
    const fs::path folder = fs::path(Project).has_parent_path() ? fs::path(Project).parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void BackupSave::Stage(int Levels)
{
    const std::vector<LevelChange> changes = PlanRotation(Project, Levels);
    for (const LevelChange& change : changes) {
        if (change.From.empty())
            continue;
        const std::string to = BackupName(Project, change.Level);
        // A level that moves up itself is replaced, not removed.
        const bool movesUp = std::any_of(changes.begin(), changes.end(), [&](const LevelChange& c) { return c.From == to; });
        if (Exists(to) && !movesUp)
            Log("Removing " + to);
        Log("Renaming:" + change.From + " to " + to);
        Step();
        // A level that cannot be kept stops the save before any version is lost.
        int error = IsFolder(to) ? EISDIR : diag::ReplaceError(to);
        if (error == 0)
            error = LinkOrCopy(change.From, NextName(Project, change.Level));
        if (error != 0) {
            Log("Renaming failed!");
            throw LevelNotKept{error};
        }
    }
    for (const LevelChange& change : changes) {
        if (!change.From.empty())
            continue;
        Step();
        if (const int error = diag::ReplaceError(BackupName(Project, change.Level)); error != 0)
            throw LevelNotKept{error};
        if (std::FILE* mark = diag::OpenFile(GoneName(Project, change.Level), "wb"))
            std::fclose(mark);
    }
    // The folder is synced once, at the commit: the names made here reach the disk with it.
}

int BackupSave::Commit(const std::string& CompleteFile)
{
    Step();
    if (const int error = RenameOver(CompleteFile, NewName(Project)); error != 0) {
        RemoveStaging();
        return error;
    }
    SyncFolder();
    return 0;
}

int BackupSave::PlaceAll(bool Finishing)
{
    const std::string newFile = NewName(Project);
    Step();
    int error = LinkOrCopy(newFile, LinkName(Project));
    if (error == 0)
        error = RenameOver(LinkName(Project), Project);
    // A rename between two names of one file does nothing: so it is when this runs again.
    Remove(LinkName(Project));
    if (error != 0) {
        if (Finishing) {
            Log("Unable to complete the interrupted save of " + Project);
            return error;
        }
        // Nothing people see has changed yet: the save did not happen.
        Remove(newFile);
        RemoveStaging();
        return error;
    }
    for (int level = 1; level <= MaxLevels; ++level) {
        const std::string backup = BackupName(Project, level);
        if (Exists(NextName(Project, level))) {
            Step();
            if (const int failed = RenameOver(NextName(Project, level), backup); failed != 0) {
                // The version this level was to hold is kept beside it, and the user is told.
                Log("Renaming failed!");
                const std::string kept = KeptName(Project, level);
                const bool keptAside = RenameOver(NextName(Project, level), kept) == 0;
                if (Tell)
                    Tell("Backup level " + std::to_string(level) + " (" + backup + ") could not be replaced. " +
                         diag::FileErrorCause(failed, backup) + " The version it was to hold is kept as " +
                         (keptAside ? kept : NextName(Project, level)) + ".");
            }
        } else if (Exists(GoneName(Project, level))) {
            Step();
            Remove(backup);
            Remove(GoneName(Project, level));
        }
    }
    Step();
    // Not synced: names lost here by a power failure are put in place again by the next open,
    // from "<project>.new", which the commit made durable.
    Remove(newFile);
    return 0;
}

void BackupSave::RemoveStaging() const
{
    Remove(LinkName(Project));
    for (int level = 1; level <= MaxLevels; ++level) {
        Remove(NextName(Project, level));
        Remove(GoneName(Project, level));
    }
}

} // namespace

int ReplaceWithBackups(const std::string& CompleteFile, const std::string& ProjectFileName, int Levels,
                       const std::function<void(const std::string&)>& Log, const std::function<bool()>& Proceed,
                       const std::function<void(const std::string&)>& Tell)
{
    FinishInterruptedSave(ProjectFileName, Log);
    BackupSave save(ProjectFileName, Log, Proceed, Tell);
    try {
        save.Stage(Levels);
        if (const int error = save.Commit(CompleteFile); error != 0)
            return error;
        return save.PlaceAll(false);
    } catch (const SaveStopped&) {
        return EINTR;
    } catch (const LevelNotKept& notKept) {
        save.RemoveStaging();
        return notKept.Error;
    }
}

std::string BackupProblem(const std::string& ProjectFileName, int Levels)
{
    for (const LevelChange& change : PlanRotation(ProjectFileName, Levels)) {
        const std::string level = BackupName(ProjectFileName, change.Level);
        // The level's name is replaced (or removed) by the save ...
        int error = Exists(level) || IsFolder(level) ? diag::ReplaceError(level) : 0;
        // ... and the version it takes must be read where it cannot be linked.
        if (error == 0 && !change.From.empty() && change.From != ProjectFileName && !diag::MayLinkInFolder(change.From) &&
            ::faccessat(AT_FDCWD, change.From.c_str(), R_OK, AT_EACCESS) != 0)
            error = errno;
        if (error == 0)
            continue;
        if (error == EISDIR)
            return "Unable to keep the backup levels of the project: " + level + " is a folder! Please rename or remove it.";
        return "The project was not saved: backup level " + std::to_string(change.Level) + " (" + level +
               ") cannot be kept. " + diag::FileErrorCause(error, level) +
               " Please remove the file or choose fewer backup levels.";
    }
    return {};
}

FileStamp EntryStampOf(const std::string& FileName)
{
    FileStamp stamp;
    const diag::FileStamp entry = diag::StampOf(FileName);
    if (!entry.Exists || !S_ISREG(entry.Mode))
        return stamp;
    stamp.Exists = true;
    stamp.Size = entry.Size;
    stamp.Time = entry.Seconds * 1000000000LL + entry.Nanoseconds;
    return stamp;
}

bool StillHolds(const std::string& FileName, const FileStamp& Stamp)
{
    const FileStamp now = EntryStampOf(FileName);
    if (!now.Exists || !Stamp.Exists || now.Size != Stamp.Size)
        return now.Exists == Stamp.Exists && !now.Exists;
    if (now.Time == Stamp.Time)
        return true;
    // Touched but perhaps not changed: its bytes say, and no more of them are read than it had.
    model::InputFile file(FileName);
    std::vector<std::uint8_t> piece(64 * 1024);
    std::uintmax_t left = Stamp.Size;
    while (left > 0 && file.IsOpen()) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uintmax_t>(left, piece.size()));
        const std::size_t got = file.Read({piece.data(), want});
        left -= got;
        if (got < want)
            return false;
    }
    return file.IsOpen() && file.Remaining() == 0 && file.Crc() == Stamp.Hash;
}

void FinishInterruptedSave(const std::string& ProjectFileName, const std::function<void(const std::string&)>& Log)
{
    const std::function<bool()> always;
    const std::function<void(const std::string&)> quiet;
    BackupSave save(ProjectFileName, Log, always, quiet);
    if (!Exists(NewName(ProjectFileName))) {
        save.RemoveStaging();
        return;
    }
    Log("Completing the interrupted save of " + ProjectFileName);
    save.PlaceAll(true);
}

bool SameFile(const std::string& A, const std::string& B)
{
    const diag::FileStamp a = diag::StampOf(A);
    const diag::FileStamp b = diag::StampOf(B);
    if (a.Exists && b.Exists)
        return a.Device == b.Device && a.Inode == b.Inode;
    return !a.Exists && !b.Exists && AbsoluteFileName(model::ResolveLinks(A)) == AbsoluteFileName(model::ResolveLinks(B));
}

std::string CopyProposal(const std::string& ProjectFileName)
{
    const std::size_t at = ProjectFileName.find(".kv");
    return (at == std::string::npos ? std::string() : ProjectFileName.substr(0, at)) + "_copy.kvp";
}

std::string UnusableFileNameReason(const std::string& FileName)
{
    if (FileName.empty())
        return "No file name given!";
    if (FileName.find('\0') != std::string::npos)
        return "The file name contains a character the file system cannot take!";
    // The longest backup name is what must fit.
    const std::string longest = BackupName(FileName, 9).size() > FileName.size() ? BackupName(FileName, 9) : FileName;
    if (longest.size() >= PATH_MAX)
        return "The file name is too long for the file system (" + std::to_string(FileName.size()) + " characters)!";
    std::size_t start = 0;
    while (start <= longest.size()) {
        std::size_t end = longest.find('/', start);
        if (end == std::string::npos)
            end = longest.size();
        if (end - start > NAME_MAX)
            return "A part of the file name is too long for the file system (more than " + std::to_string(NAME_MAX) +
                   " characters)!";
        start = end + 1;
    }
    return {};
}

SaveDialogStart ProjectSaveDialogStart(const std::string& Proposal, const std::string& LastProjectFolder,
                                       const std::string& DocumentsFolder)
{
    const std::filesystem::path proposal(Proposal);
    if (proposal.has_parent_path())
        return {proposal.parent_path().string(), proposal.filename().string()};
    return {LastProjectFolder.empty() ? DocumentsFolder : LastProjectFolder, Proposal};
}

std::string SaveDialogProposal(const std::string& Proposal)
{
    return Proposal.find_first_of("*?") == std::string::npos ? Proposal : std::string();
}

std::string AbsoluteFileName(const std::string& FileName)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(FileName, error);
    return error || FileName.empty() ? FileName : absolute.string();
}

} // namespace kvr::app
