// Configuration transfers on the fake server: order of blocks, retries, filters and refusals.

#include <gtest/gtest.h>

#include <set>

#include <cstring>
#include <map>
#include <memory>

#include "client/configtransfer.h"
#include "kvrdata/blockstream.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/udpmsgv6.h"
#include "transferfixture.h"

namespace {

using namespace transfertest;
using kvr::client::ConfigTransfer;
using Kvrdata_ns::TMemoryStream;

// Fills byte i with the low 8 bits of i * 7 + 3, so i = 40 gives 283 & 0xFF = 27. From 200 bytes
// up it also writes a header: the four magic bytes, the total size as big-endian 16 bits at 58,
// Size - 200 at 54 and zero at 56. Smaller images are the bare pattern.
std::vector<std::uint8_t> MakeImage(std::size_t Size)
{
    std::vector<std::uint8_t> Image(Size);
    for (std::size_t i = 0; i < Size; ++i)
        Image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    if (Size >= 200) {
        std::memcpy(Image.data(), "MPJ2", 4);
        kvr::writeBE16(Image, 58, static_cast<std::uint16_t>(Size));
        kvr::writeBE16(Image, 54, static_cast<std::uint16_t>(Size - 200)); // all of it setup entries
        kvr::writeBE16(Image, 56, 0);
    }
    return Image;
}

// Drives config-image transfers against a scripted device. The device keeps Image for reads and
// Written for writes, and DropRead or DropWrite can silence chosen blocks.
class ImageTest : public TransferTest {
protected:
    // A device holding Image: it answers reads with 8 bytes and confirms writes.
    void ImageDevice()
    {
        // The top 16 bits of the ID pick the command: 0x1A00 reads and 0x1B00 writes. The low 16
        // bits are the block number N, counted from 1. Block 0 and every other ID get no answer.
        Device = [this](const KVRCANBlock& CB) -> Answers {
            const unsigned N = CB.ID & 0xFFFF;
            if ((CB.ID >> 16) == 0x1A00 && N > 0) {
                if (DropRead(N))
                    return {};
                // Read block N carries image bytes (N - 1) * 8 to (N - 1) * 8 + 7. Positions past
                // the image's end keep whatever Block() put there. For a 300-byte image, block 38
                // covers 296 to 303, and only 296 to 299 are copied.
                KVRCANBlock A = Block(CB.ID, 8);
                for (std::size_t i = 0; i < 8 && (N - 1) * 8 + i < Image.size(); ++i)
                    A.Data[i] = Image[(N - 1) * 8 + i];
                return {A};
            }
            if ((CB.ID >> 16) == 0x1B00 && N > 0) {
                if (DropWrite(N))
                    return {};
                // Keyed by block number, so walking the ordered map from low to high rebuilds the
                // image whatever order the chunks came in.
                Written[N] = std::vector<std::uint8_t>(CB.Data.begin(), CB.Data.begin() + CB.Len);
                // The confirmation reuses the request's ID with no data.
                return {Block(CB.ID, 0)};
            }
            return {};
        };
    }

    // Only the read path uses Image. The write path stores into Written and never touches Image.
    std::vector<std::uint8_t> Image;
    std::map<unsigned, std::vector<std::uint8_t>> Written;
    // By default nothing is dropped. Tests swap these predicates at any point, because the device
    // lambda reads them through this on each request.
    std::function<bool(unsigned)> DropRead = [](unsigned) { return false; };
    std::function<bool(unsigned)> DropWrite = [](unsigned) { return false; };
};

// After block 0 the chunks go from the highest number down, and the first chunk sent holds the
// remainder. For 17 bytes that is three chunks of 8, 8 and 1, sent as 3, 2, 1, so the first has
// length 1. For 16 bytes the last chunk is full, with length 8. For 0 bytes only block 0 is sent.
TEST_F(ImageTest, WriteGoesFromTheLastChunkToTheFirst)
{
    struct Case {
        int Size;
        std::vector<std::uint32_t> IDs;
        std::uint8_t FirstLen;
    };
    const Case Cases[] = {
        {16, {0x1B000000, 0x1B000002, 0x1B000001}, 8},
        {17, {0x1B000000, 0x1B000003, 0x1B000002, 0x1B000001}, 1},
        {20, {0x1B000000, 0x1B000003, 0x1B000002, 0x1B000001}, 4},
        {0, {0x1B000000}, 0},
    };
    for (const Case& C : Cases) {
        TearDown();
        SetUp();
        // Written is a member of ImageTest, not TransferTest, so SetUp does not reset it and it is
        // cleared here for each case.
        Written.clear();
        auto& Client = Start();
        ImageDevice();
        // Exactly Size bytes: a read past the image's end is caught by the sanitizer.
        const auto Source = MakeImage(200);
        std::vector<std::uint8_t> Exact(Source.begin(), Source.begin() + C.Size);
        EXPECT_TRUE(ConfigTransfer(Client).LoadToTarget(Exact.data(), C.Size));
        EXPECT_EQ(SentIDs(), C.IDs) << C.Size;
        // With size 0 there is no chunk whose length or contents could be checked.
        if (C.IDs.size() > 1) {
            EXPECT_EQ(Sent()[1].Len, C.FirstLen);
            std::vector<std::uint8_t> Joined;
            for (const auto& [N, Bytes] : Written)
                Joined.insert(Joined.end(), Bytes.begin(), Bytes.end());
            EXPECT_EQ(Joined, Exact);
        }
    }
}

TEST_F(ImageTest, WriteRefusesSizesNoImageHas)
{
    auto& Client = Start();
    ImageDevice();
    const auto Source = MakeImage(200);
    // The size is refused before anything is sent. Big holds 64008 bytes, so 64001 is refused for
    // its value, not because the buffer is short.
    EXPECT_FALSE(ConfigTransfer(Client).LoadToTarget(Source.data(), -8));
    std::vector<std::uint8_t> Big(64008, 1);
    EXPECT_FALSE(ConfigTransfer(Client).LoadToTarget(Big.data(), 64001));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ImageTest, WriteTriesEachChunkFourTimesOfRetriesAttempts)
{
    auto& Client = Start();
    ImageDevice();
    int Block1 = 0;
    // Block 1 is confirmed on its seventh send: the second try's second attempt.
    DropWrite = [&](unsigned N) { return N == 1 && ++Block1 < 7; };
    const auto Source = MakeImage(16);
    EXPECT_TRUE(ConfigTransfer(Client).LoadToTarget(Source.data(), 16));
    // Six drops plus the send that gets confirmed.
    EXPECT_EQ(SentCount(0x1B000001), 7u);
    // The retry setting reads 5 again once the write returns.
    EXPECT_EQ(Client.Retries, 5u);

    TearDown();
    SetUp();
    auto& Again = Start();
    ImageDevice();
    DropWrite = [](unsigned N) { return N == 2; };
    EXPECT_FALSE(ConfigTransfer(Again).LoadToTarget(Source.data(), 16));
    // A chunk that never answers is sent four tries of five attempts, 20 times in all, before the
    // write gives up.
    EXPECT_EQ(SentCount(0x1B000002), 4u * 5u);
    // Block 1 would come after block 2 in the descending order, so it is never reached.
    EXPECT_EQ(SentCount(0x1B000001), 0u) << "a chunk that never answers ends the write";
}

// A device that answers each block only after its request was repeated is slow, not gone: each
// block costs one missed wait, and the whole image goes through in either direction.
TEST_F(ImageTest, ADeviceAnsweringOnlyAfterRepeatsCompletesTheTransfer)
{
    for (const bool Write : {false, true}) {
        TearDown();
        SetUp();
        auto& Client = Start();
        Image = MakeImage(400);
        ImageDevice();
        std::set<unsigned> Seen;
        // The first request for every block goes unanswered.
        (Write ? DropWrite : DropRead) = [&](unsigned N) { return Seen.insert(N).second; };
        const std::uint64_t Began = Clock.T;
        bool Completed = false;
        if (Write) {
            Completed = ConfigTransfer(Client).LoadToTarget(Image.data(), 400);
        } else {
            std::vector<std::uint8_t> Buffer(64000);
            Completed = ConfigTransfer(Client).LoadFromTarget(Buffer.data()) == 400;
            EXPECT_TRUE(std::equal(Image.begin(), Image.end(), Buffer.begin())) << Write;
        }
        EXPECT_TRUE(Completed) << Write;
        // 400 bytes make 50 blocks of 8, and each had its first request dropped.
        EXPECT_EQ(Seen.size(), 400u / 8) << Write;
        // The bound allows each of the 50 blocks at most two read waits on the fake clock.
        EXPECT_LE(Clock.T - Began, 400u / 8 * 2 * Client.TicksRead) << Write;
    }
}

TEST_F(ImageTest, LateDuplicateAnswerDoesNotConfirmTheNextBlock)
{
    auto& Client = Start();
    ImageDevice();
    // Block 3 is answered twice, block 2 never: the second answer to block 3 arrives while the
    // client waits for block 2, and 0x1B000003 carries every bit of 0x1B000002.
    auto Inner = Device;
    Device = [&](const KVRCANBlock& CB) {
        auto A = Inner(CB);
        if (CB.ID == 0x1B000003)
            A.push_back(A.front());
        if (CB.ID == 0x1B000002)
            A.clear();
        return A;
    };
    std::vector<KVRCANBlock> Unasked;
    Client.OnCANBlockReceived = [&](TKVRCommunicationClient*, KVRCANBlock CB) { Unasked.push_back(CB); };
    const auto Source = MakeImage(24);
    // 24 bytes give chunks 3, 2, 1. The write fails at block 2, so block 1 is never sent.
    EXPECT_FALSE(ConfigTransfer(Client).LoadToTarget(Source.data(), 24));
    EXPECT_EQ(SentCount(0x1B000002), 20u);
    // The duplicate is not consumed as block 2's confirmation. It surfaces once as an unrequested
    // block.
    ASSERT_EQ(Unasked.size(), 1u);
    EXPECT_EQ(Unasked[0].ID, 0x1B000003u);
}

TEST_F(ImageTest, LateWriteConfirmationIsNoImageData)
{
    auto& Client = Start();
    Image = MakeImage(200);
    ImageDevice();
    // The confirmation of the last written block comes a second time, after the write is over.
    Deliver(Block(0x1B000001, 0));
    std::vector<std::uint8_t> Buffer(64000, 0);
    EXPECT_EQ(ConfigTransfer(Client).LoadFromTarget(Buffer.data()), 200);
    EXPECT_TRUE(std::equal(Image.begin(), Image.end(), Buffer.begin()));
}

TEST_F(ImageTest, ReadReturnsTheHeaderSizeAndWholeBlocks)
{
    auto& Client = Start();
    Image = MakeImage(300);
    ImageDevice();
    unsigned RetriesSeen = 0;
    auto Inner = Device;
    Device = [&](const KVRCANBlock& CB) {
        // Records the retry setting while the read is under way. It reads 20 there and 5 again
        // once the read returns.
        RetriesSeen = Client.Retries;
        return Inner(CB);
    };
    std::vector<std::uint8_t> Buffer(64000, 0xEE);
    EXPECT_EQ(ConfigTransfer(Client).LoadFromTarget(Buffer.data()), 300);
    EXPECT_TRUE(std::equal(Image.begin(), Image.end(), Buffer.begin()));
    // 38 blocks: the last one carries 4 bytes past the image (zeros from this device).
    EXPECT_EQ(SentIDs().back(), 0x1A000026u);
    EXPECT_EQ(SentIDs().size(), 38u);
    // The read stores whole blocks, 38 * 8 = 304 bytes. Byte 303 holds the device's padding and
    // byte 304 is left alone.
    EXPECT_EQ(Buffer[303], 0);
    EXPECT_EQ(Buffer[304], 0xEE);
    EXPECT_EQ(RetriesSeen, 20u);
    EXPECT_EQ(Client.Retries, 5u);
}

TEST_F(ImageTest, ReadRefusesBadHeadersAndKeepsTheCallersImageOnFailure)
{
    struct Case {
        const char* Name;
        std::function<void(std::vector<std::uint8_t>&)> Shape;
        // The && in the DropRead predicate makes 0 mean that no block is dropped.
        unsigned DropFrom; // 0: no drop
        // A 200-byte header is 25 blocks. The silent cases count the answered blocks plus 20 sends
        // of the block that never answers, for example 9 + 20 when block 10 is the silent one.
        std::size_t Requests;
    };
    const Case Cases[] = {
        {"too large", [](auto& I) { kvr::writeBE16(I, 58, 64001); }, 0, 25},
        {"largest 16-bit", [](auto& I) { kvr::writeBE16(I, 58, 65535); }, 0, 25},
        {"too small", [](auto& I) { kvr::writeBE16(I, 58, 199); }, 0, 25},
        {"no magic", [](auto& I) { I[3] = '1'; }, 0, 25},
        {"header sizes inverted on the way",
         [](auto& I) { std::transform(I.begin() + 48, I.begin() + 56, I.begin() + 48, [](std::uint8_t B) { return ~B; }); }, 0,
         25},
        {"silent in the header", [](auto&) {}, 10, 9 + 20},
        {"silent after the header", [](auto&) {}, 30, 29 + 20},
    };
    for (const Case& C : Cases) {
        TearDown();
        SetUp();
        auto& Client = Start();
        Image = MakeImage(400);
        C.Shape(Image);
        DropRead = [&](unsigned N) { return C.DropFrom && N >= C.DropFrom; };
        ImageDevice();
        std::vector<std::uint8_t> Buffer(64000, 0xAB);
        EXPECT_EQ(ConfigTransfer(Client).LoadFromTarget(Buffer.data()), 0) << C.Name;
        EXPECT_EQ(SentIDs().size(), C.Requests) << C.Name;
        // On every failure the caller's buffer keeps its 0xAB filler, so nothing read is copied
        // into it.
        EXPECT_TRUE(std::all_of(Buffer.begin(), Buffer.end(), [](std::uint8_t B) { return B == 0xAB; })) << C.Name;
        EXPECT_EQ(Client.Retries, 5u);
    }
}

TEST_F(ImageTest, ReadEndsWhenTheConnectionIsLost)
{
    auto& Client = Start();
    Image = MakeImage(400);
    ImageDevice();
    auto Inner = Device;
    Device = [&](const KVRCANBlock& CB) {
        auto A = Inner(CB);
        // The request for block 0x30 (48) scripts the server's following SendBlock results as {9}.
        // The read then ends with 0, and the client is left dcsNotConnected.
        if (CB.ID == 0x1A000030)
            Server->scriptResults(kvr::commserver::RpcMethod::SendBlock, {9});
        return A;
    };
    std::vector<std::uint8_t> Buffer(64000, 0xAB);
    EXPECT_EQ(ConfigTransfer(Client).LoadFromTarget(Buffer.data()), 0);
    EXPECT_EQ(Client.GetStatus(), dcsNotConnected);
    EXPECT_EQ(Buffer[0], 0xAB);
}

TEST_F(ImageTest, ConfigTimeIsTheHeadersChangeTime)
{
    auto& Client = Start();
    Image = MakeImage(200);
    // The 32-bit write at 54 also covers the size fields at 54 to 57.
    kvr::writeBE32(Image, 54, 0x01020304);
    // The time at 62 to 65 straddles block 8 (bytes 56 to 63) and block 9 (bytes 64 to 71), which
    // is why exactly those two blocks are requested.
    kvr::writeBE32(Image, 62, 0x5F3E2D1C);
    ImageDevice();
    EXPECT_EQ(ConfigTransfer(Client).GetConfigTime(), 0x5F3E2D1Cu);
    EXPECT_EQ(SentIDs(), (std::vector<std::uint32_t>{0x1A000008, 0x1A000009}));
    DropRead = [](unsigned N) { return N == 9; };
    // Without block 9 the time cannot be assembled, and 0 comes back.
    EXPECT_EQ(ConfigTransfer(Client).GetConfigTime(), 0u);
}

// Drives configuration-stream transfers. The stream index of Streams is chosen by bit 15 of the
// ID.
class StreamTest : public TransferTest {
protected:
    void StreamDevice()
    {
        Device = [this](const KVRCANBlock& CB) -> Answers {
            // The low 15 bits are the block index, counted from 0. The value 0x7FFF is the end
            // marker, which this device leaves unanswered.
            const bool Alt = (CB.ID & 0x8000) != 0;
            const unsigned I = CB.ID & 0x7FFF;
            auto& S = Streams[Alt];
            // Notes, for every request, whether the client has its transfer flag set and its poll
            // timer stopped.
            Active.push_back(Client->GetTransferActive() && !Client->GetTimer().GetEnabled());
            if ((CB.ID >> 16) == 0x1E21) {
                KVRCANBlock A = Block(CB.ID, 8);
                for (std::size_t k = 0; k < 8 && I * 8 + k < S.size(); ++k)
                    A.Data[k] = S[I * 8 + k];
                return {A};
            }
            if ((CB.ID >> 16) == 0x1E11 && I != 0x7FFF) {
                // Grows the stream just enough for this block. A 9-byte send grows it to 8 and
                // then to 9.
                if (S.size() < I * 8 + CB.Len)
                    S.resize(I * 8 + CB.Len);
                std::copy_n(CB.Data.begin(), CB.Len, S.begin() + I * 8);
                return {Block(CB.ID, 0)};
            }
            return {};
        };
    }
    std::vector<std::uint8_t> Streams[2];
    std::vector<bool> Active;
};

TEST_F(StreamTest, SendOrderAndEndMarker)
{
    struct Case {
        std::size_t Size;
        bool Alternate;
        std::vector<std::uint32_t> IDs;
    };
    const Case Cases[] = {
        {0, false, {0x1E117FFF}},
        {9, false, {0x1E110000, 0x1E110001, 0x1E117FFF}},
        {9, true, {0x1E118000, 0x1E118001, 0x1E11FFFF}},
        {16, false, {0x1E110000, 0x1E110001, 0x1E117FFF}},
    };
    for (const Case& C : Cases) {
        TearDown();
        SetUp();
        Streams[0].clear();
        Streams[1].clear();
        auto& Client = Start();
        StreamDevice();
        std::vector<std::uint8_t> Bytes(C.Size);
        for (std::size_t i = 0; i < C.Size; ++i)
            Bytes[i] = static_cast<std::uint8_t>(i + 1);
        TMemoryStream S(Bytes);
        EXPECT_EQ(ConfigTransfer(Client).SendConfig(S, C.Alternate), 0);
        EXPECT_EQ(SentIDs(), C.IDs) << C.Size;
        EXPECT_EQ(Streams[C.Alternate], Bytes);
        if (C.Size == 9) {
            // Block 1 of a 9-byte stream carries the ninth byte only.
            EXPECT_EQ(Sent()[1].Len, 1);
        }
        // After sending, the transfer flag is cleared and the poll timer runs again.
        EXPECT_FALSE(Client.GetTransferActive());
        EXPECT_TRUE(Client.GetTimer().GetEnabled());
    }
}

TEST_F(StreamTest, SendRefusesAStreamPastTheEndMarker)
{
    auto& Client = Start();
    // The device never answers, so the largest accepted stream stops after its first block.
    TMemoryStream Largest(std::vector<std::uint8_t>(262136, 1));
    EXPECT_EQ(ConfigTransfer(Client).SendConfig(Largest, false), -1);
    // With no device, the first block is sent five times and the send gives up.
    EXPECT_EQ(SentCount(0x1E110000), 5u);
    TMemoryStream TooLarge(std::vector<std::uint8_t>(262137, 1));
    const std::size_t Before = Sent().size();
    EXPECT_EQ(ConfigTransfer(Client).SendConfig(TooLarge, true), -1);
    EXPECT_EQ(Sent().size(), Before);
    EXPECT_FALSE(Client.GetTransferActive());
}

TEST_F(StreamTest, ReadTakesTheSizeWordAndAPartialLastBlock)
{
    auto& Client = Start();
    StreamDevice();
    Streams[1] = std::vector<std::uint8_t>(30, 0x11);
    // The word at 14 to 15 is the size minus 20. Here 0 means 20 bytes, and 40 in the next test
    // means 60.
    kvr::writeBE16(Streams[1], 14, 0); // 20 bytes
    TMemoryStream S;
    EXPECT_EQ(ConfigTransfer(Client).ReadConfigSize(true), 20);
    EXPECT_EQ(ConfigTransfer(Client).ReadConfig(S, true), 0);
    // The size word sits in block 1 (bytes 8 to 15), so block 1 is read once for ReadConfigSize
    // and again at the start of ReadConfig. Then blocks 0 to 2 follow, and block 2 supplies bytes
    // 16 to 19 only.
    EXPECT_EQ(SentIDs(), (std::vector<std::uint32_t>{0x1E218001, 0x1E218001, 0x1E218000, 0x1E218001, 0x1E218002}));
    EXPECT_EQ(S.Bytes(), std::vector<std::uint8_t>(Streams[1].begin(), Streams[1].begin() + 20));
    // Skips the first entry, which came from ReadConfigSize.
    EXPECT_TRUE(std::all_of(Active.begin() + 1, Active.end(), [](bool B) { return B; }))
        << "transfer flag set and poll stopped while reading";
    EXPECT_FALSE(Client.GetTransferActive());

    // A silent device: -1.
    Device = nullptr;
    TMemoryStream Silent;
    EXPECT_EQ(ConfigTransfer(Client).ReadConfig(Silent, false), -1);
    EXPECT_EQ(ConfigTransfer(Client).ReadConfigSize(false), -1);
}

// Answers that come twice, late or for another block are matched to the block they answer: the
// read gives the device's bytes or fails, never other bytes, and a failed read leaves the
// caller's stream as it was.
TEST_F(StreamTest, ReadTakesEachBlockOnlyFromItsOwnAnswer)
{
    struct Case {
        const char* What;
        // The answers of the device to a read of block I, given its honest answer A and the
        // answer it gave before.
        std::function<Answers(unsigned I, const KVRCANBlock& A, const KVRCANBlock& Before)> Device;
        bool Completes;
    };
    const Case Cases[] = {
        {"every answer twice", [](unsigned, const KVRCANBlock& A, const KVRCANBlock&) { return Answers{A, A}; }, true},
        {"the previous answer again first",
         [](unsigned, const KVRCANBlock& A, const KVRCANBlock& Before) { return Answers{Before, A}; }, true},
        {"a block one byte longer first",
         [](unsigned, const KVRCANBlock& A, const KVRCANBlock&) {
             KVRCANBlock Longer = A;
             Longer.Len = 9;
             // A length of 9 is more than one block holds, and the flipped first byte would show
             // if this answer were taken.
             Longer.Data[0] ^= 0xFF;
             return Answers{Longer, A};
         },
         true},
        {"block 1 inverted when read as stream bytes",
         [](unsigned I, const KVRCANBlock& A, const KVRCANBlock&) {
             KVRCANBlock Inverted = A;
             // Only block 1 is changed, and only after the honest read of the size word. The
             // stream bytes then disagree with the size seen earlier, and the read is expected to
             // fail.
             for (std::size_t i = 0; I == 1 && i < Inverted.Len; ++i)
                 Inverted.Data[i] = static_cast<std::uint8_t>(~Inverted.Data[i]);
             return Answers{Inverted};
         },
         false},
        {"only stale answers from block 3 on",
         [](unsigned I, const KVRCANBlock& A, const KVRCANBlock& Before) { return I >= 3 ? Answers{Before} : Answers{A}; },
         false},
    };
    for (const Case& C : Cases) {
        TearDown();
        SetUp();
        auto& Client = Start();
        StreamDevice();
        Streams[0].resize(60);
        for (std::size_t i = 0; i < Streams[0].size(); ++i)
            Streams[0][i] = static_cast<std::uint8_t>(i * 7 + 3);
        kvr::writeBE16(Streams[0], 14, 40); // 60 bytes
        auto Honest = Device;
        bool SizeRead = false;
        Device = [&, Honest](const KVRCANBlock& CB) -> Answers {
            const Answers A = Honest(CB);
            // std::exchange returns the old flag, so the first answered read request, the size
            // word, passes through honestly and sets the flag.
            if ((CB.ID >> 16) != 0x1E21 || A.empty() || !std::exchange(SizeRead, true))
                return A;
            const unsigned I = CB.ID & 0x7FFF;
            KVRCANBlock Previous = CB;
            Previous.ID = CB.ID - (I > 0 ? 1 : 0);
            return C.Device(I, A.front(), Honest(Previous).front());
        };
        // On success these three bytes are replaced, not appended to. On failure they stay as they
        // were.
        TMemoryStream S(std::vector<std::uint8_t>{9, 9, 9});
        const int Result = ConfigTransfer(Client).ReadConfig(S, false);
        if (C.Completes) {
            EXPECT_EQ(Result, 0) << C.What;
            EXPECT_EQ(S.Bytes(), Streams[0]) << C.What;
        } else {
            EXPECT_EQ(Result, -1) << C.What;
            EXPECT_EQ(S.Bytes(), (std::vector<std::uint8_t>{9, 9, 9})) << C.What;
        }
    }
}

TEST_F(TransferTest, StatusPagesByNumberUntilPage255)
{
    auto& Client = Start();
    Device = [](const KVRCANBlock& CB) -> Answers {
        if (CB.ID != 0x05000042)
            return {};
        // Bits 16 to 23 hold the page number and the low byte the module. Page 0xC8 (200) would
        // land at byte 1600 of a 32-byte buffer. Page 0xFF ends the status, so the page 1 after it
        // is not stored.
        return {Block(0x05030042, 8, {3, 3, 3, 3, 3, 3, 3, 3}), Block(0x05000042, 8, {1, 2, 3, 4, 5, 6, 7, 8}),
                Block(0x05000043, 8, {9, 9}), // another module
                Block(0x05C80042, 8, {7}),    // beyond the caller's buffer
                Block(0x05FF0042, 8), Block(0x05010042, 8, {5})};
    };
    std::vector<KVRCANBlock> Events;
    Client.OnCANBlockReceived = [&](TKVRCommunicationClient*, KVRCANBlock CB) { Events.push_back(CB); };
    std::vector<std::uint8_t> Buffer(32, 0xEE);
    EXPECT_TRUE(ConfigTransfer(Client).LoadStatusInfo(0x42, Buffer));
    EXPECT_EQ(std::vector<std::uint8_t>(Buffer.begin(), Buffer.begin() + 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Page 1 arrived after the end page, so byte 8 keeps its filler.
    EXPECT_EQ(Buffer[8], 0xEE) << "page 1 came after the end";
    EXPECT_EQ(std::vector<std::uint8_t>(Buffer.begin() + 24, Buffer.end()), std::vector<std::uint8_t>(8, 3));
    std::vector<std::uint32_t> IDs;
    for (const auto& CB : Events)
        IDs.push_back(CB.ID);
    // Every answer before the end page is raised as an event, stored pages included. The end page
    // and anything after it are not.
    EXPECT_EQ(IDs, (std::vector<std::uint32_t>{0x05030042, 0x05000042, 0x05000043, 0x05C80042}));
    EXPECT_TRUE(Client.GetTimer().GetEnabled());

    // Sending the request is scripted to fail, and the status load then fails.
    Server->scriptResults(kvr::commserver::RpcMethod::SendBlock, {9});
    EXPECT_FALSE(ConfigTransfer(Client).LoadStatusInfo(0x42, Buffer));
}

// A module that does not answer, or stops before its end page, gives no status: the buffer's
// filler must not be shown as read.
TEST_F(TransferTest, StatusPagesWithoutTheirEndAreNoAnswer)
{
    struct Case {
        const char* What;
        Answers Sent;
    } const Cases[] = {
        {"nothing", {}},
        {"pages, no end", {Block(0x05000042, 8, {1, 2, 3, 4, 5, 6, 7, 8}), Block(0x05010042, 8, {5})}},
        {"another module's end", {Block(0x05FF0043, 8)}},
    };
    for (const Case& C : Cases) {
        TearDown();
        SetUp();
        auto& Client = Start();
        Device = [&C](const KVRCANBlock& CB) -> Answers { return CB.ID == 0x05000042 ? C.Sent : Answers{}; };
        std::vector<std::uint8_t> Buffer(16, 0xFF);
        EXPECT_FALSE(ConfigTransfer(Client).LoadStatusInfo(0x42, Buffer)) << C.What;
        // The poll timer runs again whether the load succeeds or fails.
        EXPECT_TRUE(Client.GetTimer().GetEnabled()) << C.What;
    }
}

TEST_F(TransferTest, ConfigTimeFromBroadcasts)
{
    auto& Client = Start();
    // Builds an older-generation status datagram. DID, PID and the stamp sit little-endian at 8,
    // 12 and 16.
    auto Record = [](unsigned DID, unsigned PID, unsigned Stamp) {
        Kvrdata_ns::TUDPMsg M;
        M.Address = 0x7F000002;
        kvr::writeLE32(M.Payload, 0, 0x06061999);
        kvr::writeLE32(M.Payload, 8, DID);
        kvr::writeLE32(M.Payload, 12, PID);
        kvr::writeLE32(M.Payload, 16, Stamp);
        M.Length = 30;
        return Kvrdata_ns::UDPMsgToBytes(M);
    };
    clienttest::Bytes Collection{0, 177, 0, 0};
    for (const auto& R : {Record(1, 0x41424344, 111), Record(2, 0x41424344, 222), Record(2, 0x41424344, 333)})
        Collection.insert(Collection.end(), R.begin(), R.end());
    Server->setBroadcasts(Collection);
    // Device 2 has two records. The first one found, with stamp 222, is the one taken.
    EXPECT_EQ(ConfigTransfer(Client).GetConfigTimeUDP(0x41424344, 2).Value(), 222u);
    EXPECT_EQ(ConfigTransfer(Client).GetConfigTimeUDP(0x41424344, 3).Value(), 0u);

    // Newer-generation device records: the device ID is compared as one byte.
    Kvrdata_ns::TUDPMsgsV6 Msgs;
    for (unsigned DID : {2u, 3u}) {
        Kvrdata_ns::TBCDevice Device;
        Device.DID = static_cast<std::uint8_t>(DID);
        Device.PID = 0x41424344;
        // Gives the stamps 1002 and 1003.
        Device.TS = 1000 + DID;
        clienttest::Bytes Datagram(4);
        // A big-endian type word at 0, followed by the device record.
        kvr::writeBE32(Datagram, 0, Kvrdata_ns::V6TypeDevice);
        clienttest::Bytes Record;
        Device.ToVariant(Record);
        Datagram.insert(Datagram.end(), Record.begin(), Record.end());
        auto* M = static_cast<Kvrdata_ns::TUDPMsgV6*>(Msgs.CreateElement());
        Msgs.Insert(M);
        M->GetData()->GetStream()->Write(Datagram.data(), static_cast<int>(Datagram.size()));
    }
    clienttest::Bytes V6;
    Msgs.ToVariant(V6);
    Server->setBroadcastsV6(V6);
    // The older-generation record still wins over the newer device record with stamp 1002.
    EXPECT_EQ(ConfigTransfer(Client).GetConfigTimeUDP(0x41424344, 2).Value(), 222u) << "the older generation first";
    // The newer records keep the device ID as one byte, so 0x103 matches device 3.
    EXPECT_EQ(ConfigTransfer(Client).GetConfigTimeUDP(0x41424344, 0x103).Value(), 1003u);
    // No record has this PID, so the result is 0.
    EXPECT_EQ(ConfigTransfer(Client).GetConfigTimeUDP(0x41424345, 3).Value(), 0u);
}

} // namespace
