#pragma once
// Small pieces shared by the project and device file operations.

#include <cstdint>
#include <span>
#include <string>

#include "diagnostics/fileaccess.h"

namespace kvr::model {

// A project or device file opened for reading: only a regular file is opened (a pipe or a device
// under the name is refused at once), and the CRC-32 of every byte read is kept.
class InputFile {
public:
    explicit InputFile(const std::string& fileName) : file_(fileName) {}

    bool IsOpen() const { return file_.IsOpen(); }
    // Number of bytes read into bytes (fewer at the end of the file).
    std::size_t Read(std::span<std::uint8_t> bytes);
    // True when a read came short because the file ended, not because reading failed.
    bool Ended() const { return file_.IsOpen() && !file_.Failed(); }
    // Size in bytes when it was opened.
    long long Size() const { return file_.Size(); }
    // Bytes left after what was read so far, once reading is done (it reads on to find out, at
    // most one byte); 1 when any is left.
    long long Remaining();
    // CRC-32 of the bytes read so far.
    std::uint32_t Crc() const { return crc_; }
    const diag::ReadOnlyFile& File() const { return file_; }

private:
    diag::ReadOnlyFile file_;
    std::uint32_t crc_ = 0;
    long long position_ = 0;
};

// The plain message shown when a file cannot be opened for reading; a name that belongs to a
// folder, a pipe or a device is told as such.
void ShowCannotOpen(const InputFile& file, const std::string& fileName);

} // namespace kvr::model
