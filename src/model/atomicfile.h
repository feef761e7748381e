#pragma once
// Writes a file through a temporary file in the same folder that replaces the target only once
// it is completely written and on disk, so the target's path always holds either the old or the
// new file, whenever the program is stopped. Temporary files that earlier, interrupted writes of
// the same target left behind are removed by the next one. A target that is a symbolic link is
// written into the file the link names; only a regular file is replaced, and only one the user
// may replace.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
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
// Removes the temporary files that writes of target stopped midway (a kill) left beside it; one
// that a write in progress holds (in this or another program) stays.
void RemoveStaleTemporaries(const std::string& target);

// What was written, known without reading the file back.
struct WrittenFile {
    std::uint64_t Size = 0;
    std::uint32_t Crc = 0; // CRC-32 of the bytes
};

class AtomicFileWriter {
public:
    // Puts the complete file in place itself; 0 when it did, else the error number.
    using Placer = std::function<int(const std::string& completeFile)>;

    // The target's links are followed here, once.
    explicit AtomicFileWriter(std::string target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file; false when that fails, or when the target may not be replaced:
    // a folder, a pipe or a device, a write-protected file, someone else's file in a shared folder.
    bool Open();
    // The error number of the step that failed (Open, Write or Commit).
    int Error() const { return error_; }
    // That failure as a sentence for a message ("Disk full?", "Please check write protection!").
    std::string Cause() const;
    // The file that is written: the target with its links followed.
    const std::string& Target() const { return target_; }
    // False when fewer bytes were written.
    bool Write(std::span<const std::uint8_t> bytes);
    // Flushes and syncs the file, then puts it in place of the target: renames over the target
    // and syncs the folder, or hands the complete file's name to place, which puts it there
    // itself (with the backups of the old file) and says whether it did. False when any of that
    // fails; the temporary file is gone then.
    bool Commit(const Placer& place = {});
    // Size and CRC of every byte written so far.
    const WrittenFile& Written() const { return written_; }

private:
    void Discard();
    bool Fail(int error);

    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_; // the stream's buffer, kept until it is closed
    bool unnamed_ = false; // the file has no name yet (temp_ is empty)
    int error_ = 0;
    WrittenFile written_;
};

// Writes bytes as the whole new content of target, as AtomicFileWriter does; empty when the
// file is in place, else why not, as a sentence for a message.
std::string WriteWholeFile(const std::string& target, std::span<const std::uint8_t> bytes);
std::string WriteWholeFile(const std::string& target, const std::string& text);

} // namespace kvr::model
