/*
 * Tests TMemoryStream reading, writing, seeking and resizing, and a file round trip through
 * SaveToFile and LoadFromFile in a fresh temporary folder.
 */
#include "kvrdata/stream.h"
#include "../support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Kvrdata_ns;

TEST(Stream, MemoryReadWriteSeek)
{
    TMemoryStream s;
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.GetSize(), 6);
    s.SetPosition(2);
    char buf[8] = {};
    // Read returns what is there, 4 of the 8 asked from position 2; ReadBuffer below throws
    // instead.
    EXPECT_EQ(s.Read(buf, 8), 4);
    EXPECT_STREQ(buf, "cdef");
    EXPECT_EQ(s.Read(buf, 1), 0);
    s.SetPosition(0);
    EXPECT_THROW(s.ReadBuffer(buf, 7), EReadError);
    // Seeking before the start stops at 0.
    EXPECT_EQ(s.Seek(-100, TSeekOrigin::soCurrent), 0);
    s.SetSize(3);
    EXPECT_EQ(s.GetSize(), 3);
}

TEST(Stream, FileRoundTripAndCopy)
{
    const std::filesystem::path folder = kvr::testsupport::NewTempFolder("kvr_stream_test");
    const auto path = (folder / "stream.bin").string();
    {
        TMemoryStream s(std::vector<std::uint8_t>{1, 2, 3, 4});
        s.SaveToFile(path);
    }
    TMemoryStream back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Bytes(), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    std::filesystem::remove(path);
    // With the file gone, opening it for read throws.
    EXPECT_THROW(TFileStream(path, TFileStream::fmOpenRead), EFOpenError);
    std::filesystem::remove_all(folder);
}
