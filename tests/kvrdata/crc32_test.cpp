/*
 * Checks the CRC-32 helpers against the standard reflected CRC-32, with polynomial 0xEDB88320 and
 * a start value and final XOR of all ones. The CRC is taken over a byte span, over a stream from
 * its current position, appended as a trailer and checked again, and continued piece by piece. The
 * stream forms advance the position by what they read.
 */
#include "kvrdata/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>

using namespace Kvrdata_ns;

namespace {

// Wraps the text's bytes in a memory stream whose position starts at 0.
TMemoryStream streamOf(const std::string& text)
{
    return TMemoryStream(std::vector<std::uint8_t>(text.begin(), text.end()));
}

} // namespace

TEST(Crc32, CheckValueAndEmptyRange)
{
    // No bytes leave the start value untouched, and the final XOR turns 0xFFFFFFFF back into 0.
    EXPECT_EQ(CalcCRC32(std::span<const std::uint8_t>()), 0U);
    auto stream = streamOf("123456789");
    // A count of 0 means up to the end of the stream; 0xCBF43926 is the standard CRC-32 check
    // value of these nine digits.
    EXPECT_EQ(CalcCRC32(&stream, 0), 0xCBF43926U);
    EXPECT_EQ(stream.GetPosition(), 9);
    EXPECT_EQ(CalcCRC32(&stream, 0), 0U) << "nothing left after the position";
}

TEST(Crc32, CountPastTheEndStopsAtTheEnd)
{
    auto stream = streamOf("123456789");
    // A count of 100 against nine remaining bytes reads the nine and no more.
    EXPECT_EQ(CalcCRC32(&stream, 100), 0xCBF43926U);
    EXPECT_EQ(stream.GetPosition(), 9);
}

TEST(Crc32, AppendThenCheckAndDetectChange)
{
    auto stream = streamOf("123456789");
    EXPECT_EQ(AppendCRC32(&stream), 0xCBF43926U);
    const std::vector<std::uint8_t> tail(stream.Bytes().end() - 4, stream.Bytes().end());
    // The trailer is the CRC with its most significant byte first.
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{0xCB, 0xF4, 0x39, 0x26}));

    // The check reads from the current position, so rewind to cover data and trailer: 9 + 4 = 13
    // bytes consumed.
    stream.SetPosition(0);
    EXPECT_TRUE(CheckCRC32(&stream, 0));
    EXPECT_EQ(stream.GetPosition(), 13);

    // Flipping any one bit, in the data or in the trailer, must fail the check; each copy starts
    // again at position 0.
    for (std::size_t i = 0; i < stream.Bytes().size(); ++i) {
        TMemoryStream changed(stream.Bytes());
        changed.Memory()[i] ^= 0x01;
        EXPECT_FALSE(CheckCRC32(&changed, 0)) << "byte " << i;
    }
}

TEST(Crc32, CheckOnAStreamShorterThanItsTrailer)
{
    auto stream = streamOf("ab");
    EXPECT_FALSE(CheckCRC32(&stream, 0));
}

// Lengths on both sides of the eight-byte steps, whole and taken in uneven pieces.
TEST(Crc32, KnownValuesWholeAndInPieces)
{
    struct Case {
        std::string text;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {"a", 0xE8B7BE43U},
        {"abc", 0x352441C2U},
        {"message digest", 0x20159D7FU},
        {"abcdefghijklmnopqrstuvwxyz", 0x4C2750BDU},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339U},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", 0x7CA94A72U},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size());
        EXPECT_EQ(CalcCRC32(bytes), c.crc);
        for (std::size_t piece : {1U, 3U, 7U, 9U}) {
            std::uint32_t crc = 0;
            // Start from 0, the CRC of nothing, and feed the pieces in order to match the whole;
            // the last piece is what remains, e.g. 26 letters in sevens go 7, 7, 7, 5.
            for (std::size_t at = 0; at < bytes.size(); at += piece)
                crc = ContinueCRC32(crc, bytes.subspan(at, std::min(piece, bytes.size() - at)));
            EXPECT_EQ(crc, c.crc) << "pieces of " << piece;
        }
    }
}

// Long runs take another path than short ones where the processor allows: every length around
// its steps (16-byte lanes, 64-byte blocks, where it starts), at every alignment and continued
// from a CRC taken in two pieces, must give what a bit at a time gives.
TEST(Crc32, LongRunsGiveWhatABitAtATimeGives)
{
    const auto bitwise = [](std::span<const std::uint8_t> data) {
        std::uint32_t crc = 0xFFFFFFFFU;
        for (std::uint8_t byte : data) {
            crc ^= byte;
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ ((crc & 1U) ? 0xEDB88320U : 0U);
        }
        return crc ^ 0xFFFFFFFFU;
    };
    // 70016 bytes hold the longest run, 69999, at the largest offset, 15.
    std::vector<std::uint8_t> bytes(70016);
    std::uint32_t seed = 12345;
    for (auto& b : bytes) {
        // A fixed linear congruential sequence keeps any failure repeatable.
        seed = seed * 1103515245U + 12345U;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    const std::span<const std::uint8_t> all(bytes);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 600; ++n)
        lengths.push_back(n);
    for (std::size_t n : {1023U, 1024U, 1025U, 4095U, 4096U, 65535U, 65536U, 69999U})
        lengths.push_back(n);
    for (std::size_t n : lengths) {
        for (std::size_t offset : {0U, 1U, 7U, 15U}) {
            const auto data = all.subspan(offset, n);
            const std::uint32_t expected = bitwise(data);
            ASSERT_EQ(CalcCRC32(data), expected) << n << " bytes at " << offset;
            // For n below 3 the first piece is empty; n = 100 splits 33 + 67.
            const std::size_t split = n / 3;
            ASSERT_EQ(ContinueCRC32(CalcCRC32(data.first(split)), data.subspan(split)), expected) << n << " bytes split at " << split;
        }
    }
}
