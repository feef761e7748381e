/*
 * Reads a project or device file while folding every byte read into a running CRC-32 and byte
 * count, and tells the user through the host why a file could not be opened.
 */
#include "model/fileio.h"

#include "diagnostics/codepage.h"
#include "kvrdata/crc32.h"
#include "model/modelhost.h"

namespace kvr::model {

std::size_t InputFile::Read(std::span<std::uint8_t> bytes)
{
    const std::size_t read = file_.Read(bytes);
    crc_ = Kvrdata_ns::ContinueCRC32(crc_, bytes.first(read));
    position_ += static_cast<long long>(read);
    return read;
}

long long InputFile::Remaining()
{
    // The position from before the probe is kept, since the probe's read advances both it and the
    // CRC; a byte found where the size says none is left reports 1.
    const long long position = position_;
    std::uint8_t one = 0;
    if (Read({&one, 1}) == 0)
        return 0;
    const long long size = file_.Size();
    return size > position ? size - position : 1;
}

void ShowCannotOpen(const InputFile& file, const std::string& fileName)
{
    const std::string shown = kvr::diag::PathText(fileName);
    const std::string cause = diag::CannotReadCause(shown, file.File().Kind(), file.File().Error(), fileName);
    Host().ShowMessage("File \"" + shown + "\" could not be opened.\n" +
                           (cause.empty() ? "Please check if the file is still available and not used by an other program." : cause),
                       "");
}

} // namespace kvr::model
