// The server under hostile load on loopback: a flood on its UDP port, devices that send without
// pause on many links. Each case is bounded to a few seconds.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "support/loopbackprograms.h"
#include "commserver/commserverproxy.h"
#include "commserver/server/commservercore.h"
#include "commserver/server/rpcserver.h"
#include "commserver/rpcframe.h"
#include "commserver/server/udphub.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/wireids.h"

namespace {

using namespace kvr::commserver;
using Clock = std::chrono::steady_clock;

// A UDP socket of this test bound to a loopback address; closed at the end of the scope.
struct Sender {
    explicit Sender(std::uint32_t ip)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(ip);
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0;
    }
    ~Sender() { ::close(fd); }
    void send(const Bytes& datagram, std::uint16_t port) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    int fd = -1;
    bool bound = false;
};

Bytes status(std::uint32_t serial)
{
    Bytes d(40, 0);
    kvr::writeBE32(d, 0, Kvrdata_ns::UDPMagicDeviceStatus);
    kvr::writeBE32(d, 4, serial);
    kvr::writeBE32(d, 8, 1);
    kvr::writeBE32(d, 12, 0x41424344);
    return d;
}

// One loopback sender floods the UDP port with 100,000 datagrams a second while a device
// broadcasts: a local client (a program polling, with a handle whose queues every datagram
// reaches) is answered throughout, and the device is in the collection at every read. (The
// bounds allow for a busy machine; unbounded, three calls went through in twenty seconds.)
TEST(ServerUnderLoad, AUdpFloodNeitherStarvesCallsNorBuriesADevice)
{
    QTemporaryDir dir;
    ServerConfig config;
    config.udpBind = {"127.0.0.1", 0};
    config.ownerUid = ::getuid();
    CommServerCore core(config);
    ASSERT_TRUE(core.start(nullptr));
    RpcServer server(core);
    const std::string path = (dir.path() + "/rurez.sock").toStdString();
    ASSERT_TRUE(server.listen(path, nullptr));
    const std::uint16_t port = core.udpPort();

    std::atomic<bool> stop{false};
    std::thread device([&] {
        const Sender s(0x7F000005);
        while (!stop) {
            s.send(status(0x1234), port);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::atomic<long> flooded{0};
    std::thread flood([&] {
        const Sender s(0x7F000009);
        const Bytes d = status(0x999);
        const auto start = Clock::now();
        long n = 0;
        for (; !stop; ++n) {
            s.send(d, port);
            if (n % 100 == 99)
                std::this_thread::sleep_until(start + std::chrono::microseconds(n * 10));
        }
        flooded = n;
    });

    std::atomic<bool> done{false};
    double slowestMs = 0;
    int calls = 0, failed = 0, reads = 0, missing = 0;
    std::thread client([&] {
        CommServerProxy proxy(ProxyEndpoint{path, {}, 0});
        std::int32_t result = -1;
        proxy.SetFilter(77, 0, 0, result);
        const auto deviceListed = [&](Bytes& collection) {
            const HResult hr = proxy.ReadUDPBroadCasts(0, collection, result);
            bool listed = false;
            for (std::size_t at = 4; at + OlderUdpRecordSize <= collection.size(); at += OlderUdpRecordSize)
                listed = listed || kvr::readLE32(collection, at) == 0x7F000005u;
            return std::pair{hr, listed};
        };
        const auto start = Clock::now();
        for (Bytes collection; !deviceListed(collection).second && Clock::now() - start < std::chrono::seconds(5);)
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // its first broadcast is in
        while (calls < 60 && Clock::now() - start < std::chrono::seconds(20)) {
            const auto before = Clock::now();
            Bytes collection;
            std::int32_t version = 0;
            const bool read = calls % 2 == 0;
            const auto [hr, listed] = read ? deviceListed(collection) : std::pair{proxy.GetVersion(version), true};
            slowestMs = std::max(slowestMs, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            ++calls;
            failed += hr != HrOk;
            reads += read;
            missing += !listed;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    stop = true;
    client.join();
    flood.join();
    device.join();
    RecordProperty("Flooded", static_cast<int>(flooded));
    RecordProperty("SlowestCallMs", static_cast<int>(slowestMs));
    EXPECT_GT(flooded, 20000) << "the flood ran";
    EXPECT_EQ(calls, 60);
    EXPECT_EQ(failed, 0);
    // A call the flood starved would fail or wait out the flood; a busy machine's own delays
    // stay far below this.
    EXPECT_LT(slowestMs, 5000) << "of " << calls << " calls";
    EXPECT_EQ(missing, 0) << "of " << reads << " reads";
}

// Devices on loopback that send frames without pause on every link they have accepted, once
// told to begin.
class FloodingDevices {
public:
    FloodingDevices()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 512) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        for (std::uint32_t k = 0; k < 64; ++k) {
            const std::size_t at = frames_.size();
            frames_.resize(at + 6 + 255, 0xAA);
            frames_[at] = 255;
            frames_[at + 1] = 0;
            kvr::writeBE32(frames_, at + 2, 0x1A000001 + k);
        }
        thread_ = std::thread([this] { run(); });
    }
    ~FloodingDevices()
    {
        stop();
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }
    void begin() { sending_ = true; }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    void run()
    {
        std::vector<int> links;
        while (!stop_) {
            const int link = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK);
            if (link >= 0)
                links.push_back(link);
            if (!sending_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            std::vector<pollfd> ready;
            for (const int l : links)
                ready.push_back({l, POLLOUT, 0});
            ::poll(ready.data(), ready.size(), 1);
            for (const pollfd& p : ready)
                if (p.revents & POLLOUT)
                    ::send(p.fd, frames_.data(), frames_.size(), MSG_NOSIGNAL);
        }
        for (const int l : links)
            ::close(l);
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    Bytes frames_;
    std::atomic<bool> sending_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// 64 connections, each holding four links to devices that send without pause, never read what
// is queued for them: the server program stays within its memory bound, and once the
// connections are gone it is back near its size at rest (the checker's quarantine aside).
// Unbounded, this held 775 MB and kept it.
TEST(ServerUnderLoad, FloodingLinksStayWithinTheMemoryBoundAndGiveItBack)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/run";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The leak checker's quarantine holds freed memory back; kept small.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":quarantine_size_mb=16");
    Program server(KVR_RUREZ_PATH, {"--dir", folder, "--udp-bind", "127.0.0.1:0", "--idle-exit-ms", "0"}, env);
    ASSERT_TRUE(server.waitForLine("rurez ready")) << server.errors().toStdString();
    const std::string path = serverSocketPath(folder.toStdString());
    FloodingDevices devices;
    ASSERT_NE(devices.port(), 0);
    std::vector<std::unique_ptr<CommServerProxy>> connections;
    {
        CommServerProxy first(ProxyEndpoint{path, {}, 0});
        std::int32_t version = 0;
        ASSERT_EQ(first.GetVersion(version), HrOk);
    }
    QThread::msleep(200);
    const long rest = residentKiB(server.pid());
    ASSERT_GT(rest, 0);

    long peak = rest;
    int links = 0;
    for (int c = 0; c < 64; ++c) {
        connections.push_back(std::make_unique<CommServerProxy>(ProxyEndpoint{path, {}, 0}));
        for (int k = 0; k < 4; ++k) {
            std::int32_t result = -1;
            if (connections.back()->OpenTCPConnection(1000 + c * 4 + k, "127.0.0.1", devices.port(), result) == HrOk && result == ResultOk)
                ++links;
        }
        peak = std::max(peak, residentKiB(server.pid()));
    }
    EXPECT_EQ(links, 256);
    devices.begin();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
        peak = std::max(peak, residentKiB(server.pid()));
        QThread::msleep(20);
    }
    CommServerProxy polite(ProxyEndpoint{path, {}, 0});
    std::int32_t version = 0;
    EXPECT_EQ(polite.GetVersion(version), HrOk) << "another client is served meanwhile";

    devices.stop();
    connections.clear();
    long after = 0;
    for (clock.restart(); clock.elapsed() < 10000; QThread::msleep(100)) {
        after = residentKiB(server.pid());
        if (after - rest < 32 * 1024)
            break;
    }
    RecordProperty("RestKiB", static_cast<int>(rest));
    RecordProperty("PeakKiB", static_cast<int>(peak));
    RecordProperty("AfterKiB", static_cast<int>(after));
    EXPECT_LT(peak - rest, 128 * 1024) << "rest " << rest << " KiB, peak " << peak << " KiB";
    // What stays is the checker's own: its quarantine and the shadow of what was used.
    EXPECT_LT(after - rest, 32 * 1024) << "rest " << rest << " KiB, after " << after << " KiB";
    EXPECT_EQ(server.stopAndCheck().toStdString(), "");
}

// A client of the server program made by hand: one connect that is not tried again, and a
// GetVersion call written whole or in part.
class RawClient {
public:
    // Connects without waiting: false when the server's queue of connects to accept refused it.
    explicit RawClient(const std::string& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    // Writes the first bytes of the call (all of them by default).
    bool call(std::size_t bytes = SIZE_MAX)
    {
        RpcFrame frame;
        frame.method = RpcMethod::GetVersion;
        frame.callNumber = 7;
        const Bytes whole = encodeRpcFrame(frame);
        const std::size_t n = std::min(bytes, whole.size());
        return ::send(fd_, whole.data(), n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
    }
    // Whether the reply to the call came, whole and successful, before the deadline.
    bool answered(Clock::time_point deadline)
    {
        RpcFrameReader reader;
        while (Clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1)
                continue;
            std::uint8_t buffer[512];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            reader.append({buffer, static_cast<std::size_t>(n)});
            RpcFrame reply;
            if (reader.next(reply) == RpcFrameReader::Status::Frame)
                return reply.kind == RpcKind::Reply && reply.callNumber == 7 && rpcInt(reply.values, 0) == HrOk &&
                       rpcInt(reply.values, 1) >= kvr::wire::ServerVersion;
        }
        return false;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Clients that come all at once, more than the server keeps connections for (64): eighty
// connects made while the server is held (so that every one waits in its queue of connects) are
// all taken, and every call among them answered; eighty clients that send half a call and fall
// silent keep no later client out. With a queue of 50 connects, the held server refused 29.
TEST(ServerUnderLoad, EightyClientsAtOnceAreAllServed)
{
    struct Case {
        const char* what;
        bool held;
        std::size_t bytes; // of each client's call
    };
    const Case cases[] = {
        {"whole calls, the server held while they connect", true, SIZE_MAX},
        {"half calls, never finished", false, RpcHeaderSize / 2},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/run";
        Program server(KVR_RUREZ_PATH, {"--dir", folder, "--udp-bind", "127.0.0.1:0", "--idle-exit-ms", "0"});
        ASSERT_TRUE(server.waitForLine("rurez ready")) << server.errors().toStdString();
        const std::string path = serverSocketPath(folder.toStdString());
        if (c.held) {
            ASSERT_EQ(::kill(static_cast<pid_t>(server.pid()), SIGSTOP), 0);
        }
        std::vector<std::unique_ptr<RawClient>> clients;
        int refused = 0;
        for (int k = 0; k < 80; ++k) {
            clients.push_back(std::make_unique<RawClient>(path));
            refused += !clients.back()->connected() || !clients.back()->call(c.bytes);
        }
        if (c.held)
            ::kill(static_cast<pid_t>(server.pid()), SIGCONT);
        EXPECT_EQ(refused, 0) << c.what;
        if (c.bytes == SIZE_MAX) {
            const auto deadline = Clock::now() + std::chrono::seconds(20);
            int answered = 0;
            for (auto& client : clients)
                answered += client->answered(deadline);
            EXPECT_EQ(answered, 80) << c.what;
        }
        RawClient later(path);
        ASSERT_TRUE(later.connected()) << c.what;
        ASSERT_TRUE(later.call()) << c.what;
        EXPECT_TRUE(later.answered(Clock::now() + std::chrono::seconds(10))) << c.what;
        EXPECT_EQ(server.stopAndCheck().toStdString(), "") << c.what;
    }
}

} // namespace
