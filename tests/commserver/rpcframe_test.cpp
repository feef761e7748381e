/*
 * Tests how comm-server RPC frames are encoded to bytes and read back. RpcFrameReader collects
 * appended chunks and gives out one frame per next() call. The tests cover a round trip of every
 * method's call and reply fed in one byte at a time, the exact header bytes, two frames arriving
 * in one chunk, and malformed input that must fail the reader for good.
 */
#include <gtest/gtest.h>

#include "commserver/rpcframe.h"
#include "kvrdata/byteorder.h"

namespace {

using namespace kvr::commserver;

// Gives one value per signature letter: 'i' gives an int32, 's' gives a string, and any other
// letter gives a four-byte array. Each value depends on its position n, so two swapped values
// would show up. For "is" this yields -7, then "host-1".
RpcValues sampleValues(const char* signature)
{
    RpcValues values;
    int n = 0;
    for (const char* s = signature; *s; ++s, ++n) {
        if (*s == 'i')
            values.emplace_back(std::int32_t{-1000 * n - 7});
        else if (*s == 's')
            values.emplace_back(std::string("host-") + std::to_string(n));
        else
            values.emplace_back(Bytes{0xC0, 0x00, static_cast<std::uint8_t>(n), 0xFF});
    }
    return values;
}

TEST(RpcFrame, EveryMethodsCallAndReplySurviveTheRoundTripByteByByte)
{
    for (std::uint8_t m = 1; m <= RpcMethodCount; ++m) {
        const RpcMethodInfo* info = rpcMethodInfo(m);
        ASSERT_NE(info, nullptr);
        for (const RpcKind kind : {RpcKind::Call, RpcKind::Reply}) {
            RpcFrame frame;
            frame.kind = kind;
            frame.method = static_cast<RpcMethod>(m);
            frame.callNumber = 0x01020304u + m;
            // A reply's signature is an extra leading int32 followed by the method's outputs, so
            // "i" goes in front of them.
            frame.values = sampleValues(kind == RpcKind::Call ? info->inputs : (std::string("i") + info->outputs).c_str());
            const Bytes bytes = encodeRpcFrame(frame);

            RpcFrameReader reader;
            RpcFrame out;
            // Each prefix short of the whole frame must answer NeedMore. Only the last byte
            // completes the frame, and after that nothing may stay buffered.
            for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
                reader.append({&bytes[i], 1});
                ASSERT_EQ(reader.next(out), RpcFrameReader::Status::NeedMore) << info->name << " at " << i;
            }
            reader.append({&bytes.back(), 1});
            ASSERT_EQ(reader.next(out), RpcFrameReader::Status::Frame) << info->name;
            EXPECT_EQ(out.kind, kind);
            EXPECT_EQ(out.method, frame.method);
            EXPECT_EQ(out.callNumber, frame.callNumber);
            EXPECT_EQ(out.values, frame.values) << info->name;
            EXPECT_EQ(reader.buffered(), 0u);
        }
    }
}

TEST(RpcFrame, HeaderLayout)
{
    RpcFrame frame;
    frame.kind = RpcKind::Call;
    frame.method = RpcMethod::SendBlock;
    frame.callNumber = 9;
    frame.values = {std::int32_t{0x11223344}, Bytes{0xAA, 0xBB}};
    // The expected bytes are the magic 'K','C', kind 1, method 8, then call number 9 and payload
    // length 10, each as four big-endian bytes. The length 10 is 4 for the int, 4 for the array's
    // length 2, and the 2 array bytes.
    EXPECT_EQ(encodeRpcFrame(frame), (Bytes{'K', 'C', 1, 8, 0, 0, 0, 9, 0, 0, 0, 10, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 2, 0xAA, 0xBB}));
}

TEST(RpcFrame, TwoFramesInOneChunkComeOutInOrder)
{
    RpcFrame a;
    a.method = RpcMethod::GetVersion;
    a.callNumber = 1;
    RpcFrame b;
    b.method = RpcMethod::ReadBlock2;
    b.callNumber = 2;
    b.values = {std::int32_t{5}};
    Bytes both = encodeRpcFrame(a);
    const Bytes second = encodeRpcFrame(b);
    both.insert(both.end(), second.begin(), second.end());
    RpcFrameReader reader;
    reader.append(both);
    RpcFrame out;
    ASSERT_EQ(reader.next(out), RpcFrameReader::Status::Frame);
    EXPECT_EQ(out.callNumber, 1u);
    ASSERT_EQ(reader.next(out), RpcFrameReader::Status::Frame);
    EXPECT_EQ(out.callNumber, 2u);
    // Both frames were taken whole, so no bytes remain and the reader waits for more.
    EXPECT_EQ(reader.next(out), RpcFrameReader::Status::NeedMore);
}

TEST(RpcFrame, GarbageFailsTheReaderForGood)
{
    const std::vector<std::pair<const char*, Bytes>> cases{
        {"wrong magic", {'X'}},
        {"wrong second magic byte", {'K', 'X'}},
        {"unknown kind", {'K', 'C', 4}},
        {"notice of a method that has none", {'K', 'C', 3, 19}},
        {"method 0", {'K', 'C', 1, 0}},
        {"method past the table", {'K', 'C', 1, RpcMethodCount + 1}},
        {"payload beyond the limit", {'K', 'C', 1, 3, 0, 0, 0, 1, 0x00, 0x40, 0x00, 0x01}},
        {"GetVersion with a stray byte", {'K', 'C', 1, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0}},
        {"ReadBlock2 without its handle", {'K', 'C', 1, 19, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0}},
        {"array longer than the payload", {'K', 'C', 1, 8, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 9, 1}},
        {"text longer than allowed", {'K', 'C', 1, 14, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0x10, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& [name, bytes] : cases) {
        RpcFrameReader reader;
        reader.append(bytes);
        RpcFrame out;
        EXPECT_EQ(reader.next(out), RpcFrameReader::Status::Failed) << name;
        EXPECT_TRUE(reader.failed()) << name;
        // After a failure, even a well-formed frame appended later is refused, because nothing
        // resets the reader.
        reader.append(encodeRpcFrame(RpcFrame{}));
        EXPECT_EQ(reader.next(out), RpcFrameReader::Status::Failed) << name;
    }
}

} // namespace
