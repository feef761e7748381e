// Datagram queue reads when the server tells what is queued: one trip takes a burst, and the
// entries it brought answer the next reads in the order the server gave them.

#include <gtest/gtest.h>

#include <deque>

#include "commserver/rpcclient.h"

namespace {

using namespace kvr::commserver;

constexpr std::int32_t H = 3;

// A transport with one scripted reply per call, recording how many calls each trip carried.
class ScriptedTransport : public RpcClientBase {
public:
    explicit ScriptedTransport(bool told) { trustNotices(told); }
    std::deque<RpcReply> replies;
    std::vector<std::size_t> trips;

protected:
    RpcReply transact(RpcMethod, RpcValues, std::int32_t) override { return take(1).front(); }
    std::vector<RpcReply> transactRepeated(RpcMethod, const RpcValues&, std::size_t count) override { return take(count); }

private:
    std::vector<RpcReply> take(std::size_t count)
    {
        trips.push_back(count);
        std::vector<RpcReply> out;
        for (std::size_t i = 0; i < count; ++i) {
            RpcReply r = RpcReply{HrOk, {Bytes{}, ResultNothingQueued}};
            if (!replies.empty()) {
                r = replies.front();
                replies.pop_front();
            }
            out.push_back(r);
            if (r.hresult < 0)
                break; // the exchange ends with its failure
        }
        // The last reply left the queue empty, and the server says so with it.
        if (replies.empty())
            queueNotice(H, 0);
        return out;
    }
};

RpcReply entry(std::uint8_t b) { return RpcReply{HrOk, {Bytes{b}, ResultOk}}; }
const RpcReply Empty{HrOk, {Bytes{}, ResultNothingQueued}};
const RpcReply Gone{HrServerUnavailable, {}};

std::vector<RpcReply> Entries(int Count)
{
    std::vector<RpcReply> script;
    for (int i = 1; i <= Count; ++i)
        script.push_back(entry(static_cast<std::uint8_t>(i)));
    return script;
}

std::vector<std::uint8_t> Numbers(int Count)
{
    std::vector<std::uint8_t> numbers;
    for (int i = 1; i <= Count; ++i)
        numbers.push_back(static_cast<std::uint8_t>(i));
    return numbers;
}

TEST(DatagramReads, ABurstTakesOneTripAndEveryEntryIsReadInOrder)
{
    struct Case {
        const char* what;
        bool told; // the server tells what is queued
        std::vector<RpcReply> script;
        std::vector<std::uint8_t> read; // what the reads give until one finds nothing
        std::size_t trips;
    };
    const Case cases[] = {
        {"three queued", true, {entry(1), entry(2), entry(3)}, {1, 2, 3}, 2},
        // The queue was empty for the first call and a datagram came before the next.
        {"arrived behind an empty answer", true, {Empty, entry(7), entry(8)}, {7, 8}, 2},
        {"nothing queued", true, {}, {}, 1},
        {"server gone after two", true, {entry(1), entry(2), Gone}, {1, 2}, 2},
        // Without notices every read is one call, as before.
        {"not told", false, {entry(1), entry(2)}, {1, 2}, 3},
        // A queue that grew while the server answered late: each full burst is followed by one
        // twice its size (8, 16, then 32 for the last 6), and the read that finds it empty.
        {"a long queue", true, Entries(30), Numbers(30), 4},
    };
    for (const Case& c : cases) {
        for (const RpcMethod method : {RpcMethod::ReadUDPBlock, RpcMethod::ReadUDPBlockV6}) {
            SCOPED_TRACE(c.what);
            ScriptedTransport server(c.told);
            server.replies.assign(c.script.begin(), c.script.end());
            const QueueKind kind = method == RpcMethod::ReadUDPBlock ? QueueUdp : QueueUdpV6;
            const auto readOne = [&](std::int32_t handle, Bytes& b, std::int32_t& result) {
                return method == RpcMethod::ReadUDPBlock ? server.ReadUDPBlock(handle, b, result)
                                                         : server.ReadUDPBlockV6(handle, b, result);
            };
            std::vector<std::uint8_t> read;
            while (true) {
                Bytes b;
                std::int32_t result = -1;
                if (readOne(H, b, result) < 0 || result != ResultOk)
                    break;
                ASSERT_EQ(b.size(), 1U);
                read.push_back(b[0]);
                // What a trip brought beyond this read is still to be read, whatever the server said.
                if (read.size() < c.read.size()) {
                    EXPECT_TRUE(server.QueueMayHold(H, kind));
                }
            }
            EXPECT_EQ(read, c.read);
            EXPECT_EQ(server.trips.size(), c.trips);
            EXPECT_EQ(server.QueueMayHold(H, kind), !c.told) << "all read, and the server said so";
            // Entries taken for one handle are not another handle's.
            Bytes b;
            std::int32_t result = -1;
            readOne(H + 1, b, result);
            EXPECT_EQ(result, ResultNothingQueued);
        }
    }
}

} // namespace
