#pragma once
// Names around a project file: its rotating backups, the name proposed for a copy, and whether
// the file system can take a name at all.

#include <cstdint>
#include <functional>
#include <string>

namespace kvr::app {

// The project file name up to and including the last "." of its file part; the whole name when
// the file part has none (a dot in a folder name is not an extension).
std::string BackupBase(const std::string& ProjectFileName);
// Backup of level 1 (newest) to 9 (oldest): base + "kv" + level.
std::string BackupName(const std::string& ProjectFileName, int Level);

// Puts a new project file in place and shifts the backups one level down: with Levels kept,
// level L-1 becomes L, ..., the old project file becomes level 1. CompleteFile is the new
// project, completely written and on disk, in the project file's folder. The log lines name
// the moves as a plain rotation would ("Removing ...", "Renaming:... to ...", "Renaming
// failed!"); a level that cannot be kept stops the save with nothing changed. Levels 0 keeps
// no backup.
// Whenever the program is stopped, the project file holds the old or the new project and every
// backup level is there; a save stopped after its new file was committed is completed by the
// next open or save of the project (FinishInterruptedSave), one stopped before leaves the old
// project and its backups as they were. Returns 0 when the new file is in place, else the error
// number, with nothing changed. A level that cannot take its version once the new file is in
// place (something changed under the save) keeps that version beside it, and Tell says where.
// Proceed, for tests, is asked before each step that changes a name; false stops the save
// there, as a kill would.
int ReplaceWithBackups(const std::string& CompleteFile, const std::string& ProjectFileName, int Levels,
                       const std::function<void(const std::string&)>& Log, const std::function<bool()>& Proceed = {},
                       const std::function<void(const std::string&)>& Tell = {});
// Empty when every backup level a save with Levels changes can be kept: its name may be
// replaced (not a folder, not someone else's file in a shared folder) and the version it takes
// can be read. Else the message naming the level. A save checks this first, so that no version
// is lost to a level that cannot be kept.
std::string BackupProblem(const std::string& ProjectFileName, int Levels);

// A file as this program last read or wrote it: size, time and the CRC-32 of its bytes.
struct FileStamp {
    bool Exists = false;
    std::uintmax_t Size = 0;
    std::int64_t Time = 0; // nanoseconds
    std::uint32_t Hash = 0;
    bool operator==(const FileStamp&) const = default;
};
// What the file's entry says (no byte is read); Hash stays 0.
FileStamp EntryStampOf(const std::string& FileName);
// Whether the file still holds what Stamp describes: equal size and time say so at once, another
// size says no; a file of the same size but another time is read, its size and no more, and its
// CRC-32 compared. Two missing files are the same.
bool StillHolds(const std::string& FileName, const FileStamp& Stamp);

// Completes a save with backups that was stopped after it had committed its new file, or
// removes what a save stopped before that point left behind.
void FinishInterruptedSave(const std::string& ProjectFileName, const std::function<void(const std::string&)>& Log);

// Whether two names reach the same file (through links, or as one name spelt two ways).
bool SameFile(const std::string& A, const std::string& B);

// Save copy as: the part of the name before the first ".kv" (empty when none) + "_copy.kvp".
std::string CopyProposal(const std::string& ProjectFileName);

// Where a project's save dialog opens and the name it offers. A proposal with a folder opens in
// that folder; a bare name (a project never saved) opens in the folder last used for a project,
// else in the user's documents folder: the program's own folder is rarely writable.
struct SaveDialogStart {
    std::string Folder;
    std::string Name;
};
SaveDialogStart ProjectSaveDialogStart(const std::string& Proposal, const std::string& LastProjectFolder,
                                       const std::string& DocumentsFolder);

// The name a save dialog starts with: a proposal with a wildcard ("*.kvf") is only the dialog's
// filter here, so the field starts empty instead of offering a file literally named "*.kvf".
std::string SaveDialogProposal(const std::string& Proposal);

// The name as the recent list and the window keep it: absolute, so that an entry made from a
// relative name on the command line opens from any folder. Otherwise as given.
std::string AbsoluteFileName(const std::string& FileName);

// Empty when the file system can take the name (and the backup names made from it); else the
// message telling why not.
std::string UnusableFileNameReason(const std::string& FileName);

} // namespace kvr::app
