// The completion loop behaves as Qt's own for everything else a program runs on it: timers fire
// at their time and not inside their own handler, a loop asleep wakes for events posted from
// another thread and for a quit, notifiers report readiness until it is served, and a socket
// whose read it holds is let go the moment its owner closes it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "commserver/ringdispatcher.h"
#include "commserver/socketstream.h"

namespace {

using kvr::commserver::RingDispatcher;
using kvr::commserver::SocketStream;

class RingLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (RingDispatcher::current() == nullptr)
            GTEST_SKIP() << "the kernel offers no completion ring here";
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        a = fds[0];
        b = fds[1];
    }
    void TearDown() override
    {
        for (int fd : {a, b})
            if (fd >= 0)
                ::close(fd);
    }
    // Runs the loop for ms, or until done.
    static void runFor(int ms, const std::function<bool()>& done = [] { return false; })
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }

    int a = -1;
    int b = -1;
};

TEST_F(RingLoop, TimersFireAtTheirTimeOncePerDueAndNotInsideTheirOwnHandler)
{
    struct Case {
        int intervalMs;
        bool singleShot;
        int handlerSpinsMs; // the first call turns the loop this long itself
        int minFires, maxFires; // within 300 ms
    };
    for (const Case c : {Case{0, true, 0, 1, 1}, Case{50, true, 0, 1, 1}, Case{40, false, 0, 3, 8},
                         Case{20, false, 80, 2, 12}, Case{400, false, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.intervalMs << (c.singleShot ? " once" : " repeating"));
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(c.singleShot);
        timer.setInterval(c.intervalMs);
        int fires = 0;
        int depth = 0;
        int deepest = 0;
        QElapsedTimer clock;
        qint64 firstAt = -1;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (firstAt < 0)
                firstAt = clock.elapsed();
            ++fires;
            deepest = std::max(deepest, ++depth);
            if (fires == 1)
                runFor(c.handlerSpinsMs);
            --depth;
        });
        clock.start();
        timer.start();
        runFor(300);
        EXPECT_GE(fires, c.minFires);
        EXPECT_LE(fires, c.maxFires);
        EXPECT_LE(deepest, 1);
        if (fires > 0) {
            EXPECT_GE(firstAt, c.intervalMs);
        }
    }
}

TEST_F(RingLoop, ATimerStoppedOrRestartedInAHandlerObeys)
{
    QTimer stopper;
    int stops = 0;
    stopper.setInterval(10);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        ++stops;
        stopper.stop();
    });
    QTimer restarted;
    restarted.setSingleShot(true);
    restarted.setInterval(60);
    int restarts = 0;
    QObject::connect(&restarted, &QTimer::timeout, [&] { ++restarts; });
    stopper.start();
    restarted.start();
    EXPECT_GT(restarted.remainingTime(), 0);
    // Restarting before it falls due keeps putting it off.
    for (int i = 0; i < 5; ++i) {
        runFor(30);
        restarted.start();
    }
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(restarts, 0);
    runFor(120);
    EXPECT_EQ(restarts, 1);
}

TEST_F(RingLoop, AnAsleepLoopWakesForEventsPostedFromAnotherThreadAndForAQuit)
{
    QEventLoop loop;
    QObject receiver;
    QTimer guard; // what the loop would otherwise sleep until
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] { loop.exit(2); });
    guard.start(5000);
    QElapsedTimer clock;
    clock.start();
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QMetaObject::invokeMethod(&receiver, [&] { loop.exit(1); }, Qt::QueuedConnection);
    });
    const int how = loop.exec();
    poster.join();
    EXPECT_EQ(how, 1);
    EXPECT_LT(clock.elapsed(), 2000);

    // A quit from another thread, with nothing posted.
    clock.restart();
    std::thread quitter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.exit(3);
    });
    EXPECT_EQ(loop.exec(), 3);
    quitter.join();
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(RingLoop, NotifiersReportReadinessUntilItIsServed)
{
    ::fcntl(a, F_SETFL, ::fcntl(a, F_GETFL) | O_NONBLOCK);
    QSocketNotifier readable(a, QSocketNotifier::Read);
    int reads = 0;
    QObject::connect(&readable, &QSocketNotifier::activated, [&] { ++reads; });
    runFor(30);
    EXPECT_EQ(reads, 0);
    ASSERT_EQ(::write(b, "xy", 2), 2);
    runFor(1000, [&] { return reads >= 3; });
    EXPECT_GE(reads, 3) << "unread bytes keep the notifier firing";
    char buffer[8];
    ASSERT_EQ(::read(a, buffer, sizeof buffer), 2);
    runFor(20);
    const int served = reads;
    runFor(50);
    EXPECT_LE(reads, served + 1);

    // Disabled, it stays quiet; enabled again, it reports what came meanwhile.
    readable.setEnabled(false);
    ASSERT_EQ(::write(b, "z", 1), 1);
    runFor(50);
    EXPECT_LE(reads, served + 1);
    readable.setEnabled(true);
    runFor(1000, [&] { return reads > served + 1; });
    EXPECT_GT(reads, served + 1);

    QSocketNotifier writable(a, QSocketNotifier::Write);
    bool canWrite = false;
    QObject::connect(&writable, &QSocketNotifier::activated, [&] {
        canWrite = true;
        writable.setEnabled(false);
    });
    runFor(1000, [&] { return canWrite; });
    EXPECT_TRUE(canWrite);
}

TEST_F(RingLoop, AStreamsSocketIsLetGoTheMomentItsOwnerClosesIt)
{
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "aborted");
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        auto* stream = new SocketStream(fds[0]);
        std::string got;
        stream->onBytes = [&](std::span<const std::uint8_t> bytes) { got.append(bytes.begin(), bytes.end()); };
        ASSERT_EQ(::write(fds[1], "ping", 4), 4);
        runFor(1000, [&] { return got.size() == 4; });
        EXPECT_EQ(got, "ping");
        if (deleted)
            delete stream;
        else
            stream->abort();
        // Without the loop turning again: the read the loop held must not keep the socket open.
        pollfd peer{fds[1], POLLIN | POLLRDHUP, 0};
        EXPECT_EQ(::poll(&peer, 1, 1000), 1);
        EXPECT_TRUE(peer.revents & (POLLRDHUP | POLLHUP));
        char c;
        EXPECT_EQ(::recv(fds[1], &c, 1, MSG_DONTWAIT), 0);
        ::close(fds[1]);
        if (!deleted)
            delete stream;
        runFor(20);
    }
}

TEST_F(RingLoop, AReceiveCancelledBeforeItCompletesReportsNothing)
{
    RingDispatcher* ring = RingDispatcher::current();
    int calls = 0;
    const auto first = ring->receive(a, [&](long, std::span<const std::uint8_t>) { ++calls; });
    runFor(20);
    ring->cancel(first);
    ASSERT_EQ(::write(b, "late", 4), 4);
    runFor(50);
    EXPECT_EQ(calls, 0);
    // The bytes are still the socket's: the next receive gets them.
    std::string got;
    ring->receive(a, [&](long result, std::span<const std::uint8_t> bytes) {
        EXPECT_EQ(result, 4);
        got.assign(bytes.begin(), bytes.end());
    });
    runFor(1000, [&] { return !got.empty(); });
    EXPECT_EQ(got, "late");
}

} // namespace
