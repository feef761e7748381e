/*
 * Implements byte streams over memory and over C stdio files behind one interface. Read, Write and
 * Seek differ per kind, while GetSize, the throwing ReadBuffer and WriteBuffer, and CopyFrom are
 * built once on top of them. TMemoryStream keeps its bytes in a vector with an index as position;
 * TFileStream owns a FILE handle opened in the constructor and closed in the destructor. Loading
 * and saving a memory stream go through a file stream.
 */
#include "kvrdata/stream.h"

#include "diagnostics/fileaccess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace Kvrdata_ns {

// Finds the size by seeking to the end, then returns to the saved position, so callers see no
// move; a TFileStream whose seek fails reports -1.
std::int64_t TStream::GetSize()
{
    const std::int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

// Unlike Read, a short read is an error here: asking for 10 bytes with 4 left throws.
void TStream::ReadBuffer(void* Buffer, int Count)
{
    if (Count != 0 && Read(Buffer, Count) != Count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int Count)
{
    if (Count != 0 && Write(Buffer, Count) != Count)
        throw EWriteError("Stream write error");
}

// Count 0 rewinds Source and copies all of it; any other count copies from Source's current
// position, and ReadBuffer throws if Source ends early. Data moves in chunks of at most 64 KiB.
std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count)
{
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.GetSize();
    }
    std::int64_t copied = 0;
    std::uint8_t buffer[65536];
    while (copied < Count) {
        const int chunk = static_cast<int>(std::min<std::int64_t>(Count - copied, sizeof buffer));
        Source.ReadBuffer(buffer, chunk);
        WriteBuffer(buffer, chunk);
        copied += chunk;
    }
    return copied;
}

// Reading at or past the end gives 0, which callers take as the end of the stream.
int TMemoryStream::Read(void* Buffer, int Count)
{
    if (Count <= 0 || FPosition >= FData.size())
        return 0;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(Count), FData.size() - FPosition);
    std::memcpy(Buffer, FData.data() + FPosition, n);
    FPosition += n;
    return static_cast<int>(n);
}

// Writing past the end grows the vector; a gap left by an earlier seek past the end becomes zero
// bytes, because resize value-initializes them.
int TMemoryStream::Write(const void* Buffer, int Count)
{
    if (Count <= 0)
        return 0;
    const std::size_t end = FPosition + static_cast<std::size_t>(Count);
    if (end > FData.size())
        FData.resize(end);
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
    FPosition = end;
    return Count;
}

// With 10 bytes, Seek(-3, soEnd) gives 7, and Seek(-20, soCurrent) from position 5 gives 0.
std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
    std::int64_t base = 0;
    switch (Origin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = static_cast<std::int64_t>(FPosition); break;
    case TSeekOrigin::soEnd: base = static_cast<std::int64_t>(FData.size()); break;
    }
    const std::int64_t target = base + Offset;
    // A position past the end is allowed (a later write fills the gap); before the start it is not.
    FPosition = target < 0 ? 0 : static_cast<std::size_t>(target);
    return static_cast<std::int64_t>(FPosition);
}

// The position is pulled back to the new end when it lies beyond it.
void TMemoryStream::SetSize(std::int64_t NewSize)
{
    FData.resize(NewSize < 0 ? 0 : static_cast<std::size_t>(NewSize));
    FPosition = std::min(FPosition, FData.size());
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

// The file opens before Clear, so a failed open throws with the old content intact; CopyFrom with
// count 0 reads the whole file, and the rewind lets reading start at the first byte.
void TMemoryStream::LoadFromFile(const std::string& FileName)
{
    TFileStream file(FileName, TFileStream::fmOpenRead);
    Clear();
    CopyFrom(file, 0);
    FPosition = 0;
}

// fmCreate creates or truncates the file; Flush turns a buffered write error into an exception
// here instead of leaving it to the close.
void TMemoryStream::SaveToFile(const std::string& FileName)
{
    TFileStream file(FileName, TFileStream::fmCreate);
    file.WriteBuffer(FData.data(), static_cast<int>(FData.size()));
    file.Flush();
}

TFileStream::TFileStream(const std::string& FileName, TMode Mode) : FFileName(FileName)
{
    // fmOpenRead maps to "rb", fmOpenReadWrite to "r+b", which needs an existing file, and any
    // other mode to "w+b".
    const char* mode = Mode == fmOpenRead ? "rb" : Mode == fmOpenReadWrite ? "r+b" : "w+b";
    FFile = kvr::diag::OpenFile(FileName, mode);
    if (!FFile) {
        // errno is saved at once, before the calls that build the message can change it.
        const int error = errno;
        // For reads, a cause specific to the path is tried first; when it is empty, or for other
        // modes, the general cause of the error number is used.
        const std::string cause = Mode == fmOpenRead ? kvr::diag::CannotReadCause(FileName, kvr::diag::KindOf(FileName), error) : std::string();
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + (cause.empty() ? kvr::diag::FileErrorCause(error, FileName) : cause));
    }
}

TFileStream::~TFileStream()
{
    if (FFile)
        std::fclose(FFile);
}

// Gives fewer bytes than asked at end of file or on error; callers can tell this only from the
// count.
int TFileStream::Read(void* Buffer, int Count)
{
    if (Count <= 0)
        return 0;
    return static_cast<int>(std::fread(Buffer, 1, static_cast<std::size_t>(Count), FFile));
}

int TFileStream::Write(const void* Buffer, int Count)
{
    if (Count <= 0)
        return 0;
    return static_cast<int>(std::fwrite(Buffer, 1, static_cast<std::size_t>(Count), FFile));
}

// fseeko and ftello take off_t, so offsets beyond 2 GiB work where off_t is 64-bit.
std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
    const int whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET : Origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    if (fseeko(FFile, static_cast<off_t>(Offset), whence) != 0)
        return -1;
    return static_cast<std::int64_t>(ftello(FFile));
}

void TFileStream::SetSize(std::int64_t NewSize)
{
    // Buffered writes are flushed first so they reach the descriptor before it is truncated.
    std::fflush(FFile);
    if (ftruncate(fileno(FFile), static_cast<off_t>(NewSize)) != 0)
        throw EWriteError("Cannot set the size of \"" + FFileName + "\"");
}

void TFileStream::Flush()
{
    if (std::fflush(FFile) != 0)
        throw EWriteError("Cannot write \"" + FFileName + "\"");
}

} // namespace Kvrdata_ns
