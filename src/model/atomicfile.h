#pragma once
// Writes a file through a temporary file in the same folder that replaces the target only once
// it is completely written and on disk, so the target's path always holds either the old or the
// new file, whenever the program is stopped. Temporary files that earlier, interrupted writes of
// the same target left behind are removed by the next one. A target that is a symbolic link is
// written into the file the link names; a folder or a write-protected file is not replaced.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kvr::model {

// The file a path names once its symbolic links are followed (the path itself when it is no
// link, and the name a dangling link points at). Folders above the file are left as given.
std::string ResolveLinks(const std::string& path);
// The path with a suffix added to its file name, the file name shortened (and made unique by a
// hash of the whole name) where the suffix would make it longer than a file system takes.
std::string NameWithSuffix(const std::string& path, const std::string& suffix);
// An existing file the user may not write: no write permission for us, or no write bit at all
// (read-only the way the desktop marks a file, which holds even for an administrator).
bool IsWriteProtected(const std::string& path);

class AtomicFileWriter {
public:
    // The target's links are followed here, once.
    explicit AtomicFileWriter(std::string target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file; false when that fails, or when the target is a folder or a
    // write-protected file (Error then says which: EISDIR, EACCES).
    bool Open();
    int Error() const { return error_; }
    bool TargetIsFolder() const { return error_ == EISDIR; }
    // The file that is written: the target with its links followed.
    const std::string& Target() const { return target_; }
    // False when fewer bytes were written.
    bool Write(std::span<const std::uint8_t> bytes);
    // Flushes and syncs the file, then puts it in place of the target: renames over the target
    // and syncs the folder, or hands the complete file's name to place, which puts it there
    // itself (with the backups of the old file) and says whether it did. False when any of that
    // fails; the temporary file is gone then.
    bool Commit(const std::function<bool(const std::string& completeFile)>& place = {});

private:
    void Discard();
    void RemoveStaleTemporaries() const;

    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    int error_ = 0;
};

// Writes a whole file at once through an AtomicFileWriter; false when any step fails.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

} // namespace kvr::model
