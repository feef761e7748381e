// The server core in-process with devices on slow lines (a reading thread on loopback): what a
// link holds, when it counts as lost, and what a link given up still delivers.

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "commserver/deviceframe.h"
#include "commserver/server/commservercore.h"
#include "commserver/server/devicelink.h"
#include "commserver/server/localcommserver.h"
#include "qtenvironment.h"
#include "support/slowline.h"

namespace {

using namespace kvr::commserver;

constexpr int Handle = 1;
constexpr int DeviceBuffer = 8192; // the device's kernel takes little, as a small device does

class SlowDevice : public ::testing::Test {
protected:
    void start(int stallMs, int silenceMs = LinkTimings{}.silenceTimeoutMs)
    {
        ServerConfig config;
        config.udpBind = {"127.0.0.1", 0};
        config.link.stallTimeoutMs = stallMs;
        config.link.silenceTimeoutMs = silenceMs;
        config.link.retryIntervalMs = 50;
        config.link.reconnectWindowMs = 5000;
        core_ = std::make_unique<CommServerCore>(config);
        ASSERT_TRUE(core_->start(nullptr));
        server_ = std::make_unique<LocalCommServer>(*core_);
    }

    void open(const SlowLine& device)
    {
        std::int32_t result = -1;
        ASSERT_EQ(server_->OpenTCPConnection(Handle, "127.0.0.1", device.port(), result), HrOk);
        ASSERT_EQ(result, ResultOk);
    }

    struct Streamed {
        std::size_t acceptedBeforeBusy = 0; // bytes, up to the first 12
        std::uint64_t takenAtBusy = 0;      // what the device had read by then
        std::size_t accepted = 0;
        std::set<std::int32_t> results;
    };

    // Sends blocks back to back for ms (or until the link is reported lost), as a client writing
    // a file does: a send answered 12 is tried again a moment later.
    // Sends for ms, or only until the link first says it is busy (however long the machine
    // takes to get there, within ms).
    Streamed stream(const SlowLine& device, int ms, bool untilBusy = false)
    {
        const Bytes block = clientBlockFromFrame(makeDeviceFrame(0x98000000, Bytes(255, 0x5A)));
        const std::size_t frameSize = encodeDeviceFrame(makeDeviceFrame(0x98000000, Bytes(255, 0x5A))).size();
        Streamed s;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            std::int32_t result = -1;
            EXPECT_EQ(server_->SendBlock(Handle, block, result), HrOk);
            s.results.insert(result);
            if (result == ResultOk) {
                s.accepted += frameSize;
                if (!s.results.contains(ResultLinkBusy))
                    s.acceptedBeforeBusy = s.accepted;
                continue;
            }
            if (result == ResultLinkBusy && s.takenAtBusy == 0)
                s.takenAtBusy = device.bytesTaken();
            if (result == ResultLinkBusy && untilBusy)
                break;
            if (result != ResultLinkBusy)
                break;
            spin(2);
        }
        return s;
    }

    std::unique_ptr<CommServerCore> core_;
    std::unique_ptr<LocalCommServer> server_;
};

// A device that reads slowly but steadily keeps its link however long the client streams, and
// what the server holds for it (its kernel's share included) stays within the link's bound: the
// sends are paced by the 12s.
TEST_F(SlowDevice, ASlowButMovingLinkIsPacedAndKept)
{
    const LinkTimings defaults;
    for (const int rate : {48 * 1024, 400 * 1024}) {
        SCOPED_TRACE(rate);
        start(600);
        SlowLine device(rate, DeviceBuffer);
        open(device);
        const Streamed s = stream(device, 2500);
        EXPECT_EQ(s.results, (std::set<std::int32_t>{ResultOk, ResultLinkBusy})) << "never lost, and paced";
        // Up to the first 12: the link's bound, what the device's kernel took and what it read.
        EXPECT_LE(s.acceptedBeforeBusy, defaults.unsentLimit + static_cast<std::size_t>(device.receiveBuffer()) + s.takenAtBusy)
            << "accepted " << s.acceptedBeforeBusy;
        EXPECT_GT(device.bytesTaken(), s.accepted / 2) << "the device got what was accepted as it read";
        server_.reset();
        core_.reset();
    }
}

// What a link holds that its device has not taken is there to be asked for, by the handle's own
// caller: it falls as a slow device reads, and a handle without a link answers 9.
TEST_F(SlowDevice, TheLinkTellsWhatItsDeviceHasNotTaken)
{
    start(5000);
    SlowLine device(32 * 1024, DeviceBuffer);
    open(device);
    std::int32_t held = -1;
    std::int32_t result = -1;
    ASSERT_EQ(server_->GetLinkBacklog(Handle + 1, held, result), HrOk);
    EXPECT_EQ(result, ResultNotConnected);
    EXPECT_EQ(held, 0);

    const Streamed s = stream(device, 60000, true);
    ASSERT_TRUE(s.results.contains(ResultLinkBusy));
    ASSERT_EQ(server_->GetLinkBacklog(Handle, held, result), HrOk);
    EXPECT_EQ(result, ResultOk);
    EXPECT_GT(held, 0);
    EXPECT_LE(static_cast<std::size_t>(held), LinkTimings{}.unsentLimit);

    const std::int32_t before = held;
    spin(800);
    ASSERT_EQ(server_->GetLinkBacklog(Handle, held, result), HrOk);
    EXPECT_LT(held, before) << "the device took some as it read";
}

// A device that stops reading: the link is given up after the stall time, and aborted, so the
// bytes it held never reach the device; the device sees its connection reset.
TEST_F(SlowDevice, ALinkGivenUpIsAborted)
{
    start(300);
    SlowLine device(0, DeviceBuffer);
    open(device);
    const Streamed s = stream(device, 3000);
    ASSERT_TRUE(s.results.contains(ResultLinkBusy));
    EXPECT_TRUE(s.results.contains(ResultReconnecting)) << "the link was given up";

    device.setRate(1 << 30); // now it reads all there is
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000 && (device.endings().empty() || device.endings().front() == SlowLine::Ending::Open))
        spin(10);
    ASSERT_FALSE(device.endings().empty());
    EXPECT_EQ(device.endings().front(), SlowLine::Ending::Reset);
    EXPECT_LT(device.bytesTaken(), s.accepted) << "what the link held was dropped";
}

// A device whose kernel takes nothing for a while but answers the server's kernel (its window
// shut while its program is busy) is not out of reach: it keeps its link past the silence time,
// and gets what the link held once it reads again.
TEST_F(SlowDevice, ADeviceThatAnswersButTakesNothingKeepsItsLinkPastTheSilenceTime)
{
    start(20000, 1500);
    SlowLine device(0, DeviceBuffer);
    open(device);
    const Streamed s = stream(device, 7000);
    EXPECT_EQ(s.results, (std::set<std::int32_t>{ResultOk, ResultLinkBusy}));

    device.setRate(1 << 30);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000 && device.bytesTaken() < s.accepted)
        spin(10);
    EXPECT_EQ(device.bytesTaken(), s.accepted);
    EXPECT_EQ(device.endings(), std::vector<SlowLine::Ending>{SlowLine::Ending::Open});
}

// A link whose transport can tell how long its device has answered nothing: a device that answers
// but takes nothing is given the stall time, one that answers nothing only the silence time.
class WatchedLink : public DeviceLink {
public:
    WatchedLink(LinkTimings timings, bool answering) : DeviceLink(timings), answering_(answering) { clock_.start(); }
    std::size_t unsentBytes() const override { return held_; }
    int aborted() const { return aborted_; }

protected:
    void startAttempt() override { attemptSucceeded(); }
    void closeTransport() override { held_ = 0; }
    void abortTransport() override
    {
        ++aborted_;
        closeTransport();
    }
    bool writeBytes(const Bytes& bytes) override
    {
        held_ += bytes.size();
        return true;
    }
    void consume(std::span<const std::uint8_t>) override {}
    std::uint64_t bytesPassedOn() const override { return 0; }
    std::chrono::milliseconds deviceSilence() const override
    {
        return std::chrono::milliseconds(answering_ ? 0 : clock_.elapsed());
    }

private:
    bool answering_;
    QElapsedTimer clock_;
    std::size_t held_ = 0;
    int aborted_ = 0;
};

TEST(LinkWatch, TheSilenceTimeIsForADeviceThatAnswersNothing)
{
    // The two times far apart, so that a busy machine's late timers cannot make one look like
    // the other: a link lost for its silence goes long before the stall time.
    LinkTimings timings;
    timings.stallTimeoutMs = 6000;
    timings.silenceTimeoutMs = 300;
    timings.retryIntervalMs = 60000;
    const struct {
        bool answering;
        qint64 lostFrom, lostBy; // ms after the first send
    } cases[] = {{true, 5900, 30000}, {false, 250, 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answering);
        WatchedLink link(timings, c.answering);
        link.open();
        ASSERT_EQ(link.state(), DeviceLink::State::Connected);
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(link.send(makeDeviceFrame(0x98000000, Bytes(255, 0x5A))), DeviceLink::SendOutcome::Sent);
        while (link.aborted() == 0 && clock.elapsed() < 30000)
            spin(10);
        EXPECT_EQ(link.aborted(), 1);
        EXPECT_GE(clock.elapsed(), c.lostFrom);
        EXPECT_LE(clock.elapsed(), c.lostBy);
    }
}

} // namespace
