#include "kvrdata/crc32.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KVR_CRC_FOLDING 1
#endif

namespace Kvrdata_ns {

namespace {

// Eight tables: table[k][b] is the CRC of byte b followed by k zero bytes, so that eight bytes
// are taken in one step (a whole project file is checked on every save and open).
constexpr std::array<std::array<std::uint32_t, 256>, 8> makeTables()
{
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ ((c & 1U) ? 0xEDB88320U : 0U);
        tables[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::uint32_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFFU];
    return tables;
}

// Built once at compile time; the tables never change, so concurrent use needs no lock.
constexpr std::array<std::array<std::uint32_t, 256>, 8> crcTables = makeTables();

std::uint32_t updateByTables(std::uint32_t crc, std::span<const std::uint8_t> data)
{
    const auto& t = crcTables;
    std::size_t i = 0;
    for (; i + 8 <= data.size(); i += 8) {
        const std::uint32_t low = crc ^ (std::uint32_t{data[i]} | std::uint32_t{data[i + 1]} << 8 |
                                         std::uint32_t{data[i + 2]} << 16 | std::uint32_t{data[i + 3]} << 24);
        crc = t[7][low & 0xFFU] ^ t[6][(low >> 8) & 0xFFU] ^ t[5][(low >> 16) & 0xFFU] ^ t[4][low >> 24] ^
              t[3][data[i + 4]] ^ t[2][data[i + 5]] ^ t[1][data[i + 6]] ^ t[0][data[i + 7]];
    }
    for (; i < data.size(); ++i)
        crc = (crc >> 8) ^ t[0][(crc ^ data[i]) & 0xFFU];
    return crc;
}

#ifdef KVR_CRC_FOLDING
// Long runs by carry-less multiplication: four 128-bit lanes are folded forward 512 bits at a
// time, then into one lane, which is reduced to 32 bits (Barrett). The constants are powers of x
// modulo the bit-reflected polynomial: x^(512+32), x^(512-32) for the four lanes; x^(128+32),
// x^(128-32) for one; x^64 and the quotient for the last steps. Takes a multiple of 16 bytes,
// at least 64, and the running (not yet inverted) CRC.
#define KVR_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

KVR_FOLDING_TARGET inline __m128i load(const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// a's low half times k's low half plus a's high half times k's high half, added to next.
KVR_FOLDING_TARGET inline __m128i fold(__m128i a, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)), next);
}

KVR_FOLDING_TARGET std::uint32_t updateByFolding(std::uint32_t crc, const std::uint8_t* p, std::size_t n)
{
    const __m128i fold4 = _mm_set_epi64x(0x01c6e41596LL, 0x0154442bd4LL);
    const __m128i fold1 = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
    const __m128i toLow64 = _mm_set_epi64x(0, 0x0163cd6124LL);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641LL, 0x01db710641LL);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x1 = fold(x1, fold4, load(p));
        x2 = fold(x2, fold4, load(p + 16));
        x3 = fold(x3, fold4, load(p + 32));
        x4 = fold(x4, fold4, load(p + 48));
    }
    x1 = fold(x1, fold1, x2);
    x1 = fold(x1, fold1, x3);
    x1 = fold(x1, fold1, x4);
    for (; n >= 16; p += 16, n -= 16)
        x1 = fold(x1, fold1, load(p));

    // 128 bits to 64, then to 32 by Barrett reduction.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, fold1, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), toLow64, 0x00));
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, q), 1));
}

bool foldingAvailable()
{
    static const bool available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return available;
}
#endif

// Whole project files are checked on every save and open: long runs take the folding path
// where the processor has it, the rest the tables. Both give the same CRC.
std::uint32_t update(std::uint32_t crc, std::span<const std::uint8_t> data)
{
#ifdef KVR_CRC_FOLDING
    constexpr std::size_t FoldingFrom = 256;
    if (data.size() >= FoldingFrom && foldingAvailable()) {
        const std::size_t folded = data.size() & ~std::size_t{15};
        crc = updateByFolding(crc, data.data(), folded);
        data = data.subspan(folded);
    }
#endif
    return updateByTables(crc, data);
}

} // namespace

void BuildCRC32Table()
{
    // The table is a compile-time constant; kept as an entry point for callers that expect it.
}

std::uint32_t CalcCRC32(std::span<const std::uint8_t> Data)
{
    return update(0xFFFFFFFFU, Data) ^ 0xFFFFFFFFU;
}

std::uint32_t ContinueCRC32(std::uint32_t Previous, std::span<const std::uint8_t> Data)
{
    return update(Previous ^ 0xFFFFFFFFU, Data) ^ 0xFFFFFFFFU;
}

namespace {

// The CRC of the next count bytes of the stream, stopping early at its end.
std::uint32_t crcOfNext(TStream* Stream, std::int64_t left)
{
    std::uint32_t crc = 0xFFFFFFFFU;
    std::uint8_t buffer[4096];
    while (left > 0) {
        const int want = static_cast<int>(left < static_cast<std::int64_t>(sizeof buffer) ? left : sizeof buffer);
        const int got = Stream->Read(buffer, want);
        if (got <= 0)
            break; // end of stream: stop rather than repeat the last byte
        crc = update(crc, std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)));
        left -= got;
    }
    return crc ^ 0xFFFFFFFFU;
}

} // namespace

std::uint32_t CalcCRC32(TStream* Stream, int Count)
{
    return crcOfNext(Stream, Count > 0 ? Count : Stream->GetSize() - Stream->GetPosition());
}

std::uint32_t AppendCRC32(TStream* Stream)
{
    const std::uint32_t c = CalcCRC32(Stream, 0);
    const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(c >> 24), static_cast<std::uint8_t>(c >> 16),
                                     static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)};
    Stream->WriteBuffer(trailer, 4);
    return c;
}

bool CheckCRC32(TStream* Stream, int Count)
{
    const std::int64_t count = Count > 0 ? Count : Stream->GetSize() - Stream->GetPosition() - 4;
    if (count < 0)
        return false;
    const std::uint32_t c = crcOfNext(Stream, count);
    std::uint8_t trailer[4];
    if (Stream->Read(trailer, 4) != 4)
        return false;
    const std::uint32_t stored = (std::uint32_t{trailer[0]} << 24) | (std::uint32_t{trailer[1]} << 16) |
                                 (std::uint32_t{trailer[2]} << 8) | trailer[3];
    return stored == c;
}

} // namespace Kvrdata_ns
