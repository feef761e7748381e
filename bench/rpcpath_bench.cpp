// What one control block's round trip costs through our own path, against the floor set by the
// two hops it travels: a local socket to the server, then TCP to the device. In one process and
// one run:
// - pingpong: a bare two-hop ping-pong of a 14-byte block (local socket -> relay -> TCP echo),
//   the relay and the echo in processes of their own as the server and the device are
//   (pingpong_threads: the same with both as threads of the benchmark, for comparison;
//   pingpong_polled: the relay and the echo wait in ppoll before each read, as an event loop),
// - roundtrips: the same number of requests (SendBlock, then the waiting ReadBlockEx2 that goes
//   with it) through the proxy, rurez and devemu,
// - server_echo and relay_device: where the difference lies, each with one end bare: the proxy
//   and rurez in front of the bare echo, then the bare relay in front of devemu,
// - image: a full 64000-byte image write through the client (one block per 8 bytes).
// The counters "rt_vs_pingpong" and "image_vs_rt" are the two ratios; read their medians
// ("rt_vs_pingpong_threads" against the floor of threads; "server_vs_pingpong" and
// "device_vs_pingpong" for the two ends, "polled_vs_pingpong" for what waiting in an event loop
// alone costs).
//
// Given three cores or more (taskset), each end of a path runs on a core of its own, the floor's
// as ours: the client on the first, the server or relay on the second, the device or echo on
// the third, as on machines of their own. Where they share cores, the scheduler's placement of
// each wake-up weighs more on a process that waits in an event loop than on one that waits in
// its read (polled_vs_pingpong shows it). KVR_BENCH_SHARED_CORES set keeps them all on the
// whole set; the counter "cores_each" says which way a run went.

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "client/configtransfer.h"
#include "client/transferblocks.h"
#include "commserver/deviceframe.h"
#include "kvrdata/byteorder.h"
#include "briefrun.h"
#include "loopbackclient.h"

namespace {

using Clock = std::chrono::steady_clock;
using kvr::client::transfer::ImageBlockSize;
using kvr::client::transfer::ImageLengthOffset;
using kvr::client::transfer::ImageMaxSize;

constexpr std::size_t Blocks = ImageMaxSize / ImageBlockSize; // 8000 round trips a measurement
constexpr std::size_t BlockBytes = 14;

bool writeFull(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads blocks from one socket, each whole: fixed-size ones or (sizeOrFrame 0) device frames.
// Bytes of the next block that come with one are kept for it. In a strict ping-pong on loopback
// each block takes one read; with pollFirst it is waited for in ppoll first, as an event loop
// waits.
class BlockReader {
public:
    BlockReader(int fd, std::size_t sizeOrFrame, bool pollFirst = false)
        : fd_(fd), sizeOrFrame_(sizeOrFrame), pollFirst_(pollFirst)
    {
    }

    // The next block; empty when the peer closed.
    std::span<const std::uint8_t> next()
    {
        if (taken_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + taken_, have_ - taken_);
            have_ -= taken_;
            taken_ = 0;
        }
        for (;;) {
            const std::size_t size = blockSize();
            if (size != 0 && have_ >= size) {
                taken_ = size;
                return {buffer_.data(), size};
            }
            pollfd wait{fd_, POLLIN, 0};
            if (pollFirst_ && ::ppoll(&wait, 1, nullptr, nullptr) != 1)
                return {};
            const ssize_t n = ::read(fd_, buffer_.data() + have_, buffer_.size() - have_);
            if (n <= 0)
                return {};
            have_ += static_cast<std::size_t>(n);
        }
    }

private:
    std::size_t blockSize() const
    {
        if (sizeOrFrame_ != 0)
            return sizeOrFrame_;
        return have_ >= kvr::commserver::DeviceFrameHeaderSize ? kvr::commserver::DeviceFrameHeaderSize + buffer_[0] : 0;
    }

    int fd_;
    std::size_t sizeOrFrame_;
    bool pollFirst_;
    std::array<std::uint8_t, 2 * kvr::commserver::DeviceFrameMaxSize> buffer_{};
    std::size_t have_ = 0;
    std::size_t taken_ = 0;
};

bool writeBlock(int fd, std::span<const std::uint8_t> block)
{
    return !block.empty() && writeFull(fd, block.data(), block.size());
}

// Forwards blocks from one socket to the other and back until the first one closes.
void relay(int from, int to, std::size_t sizeOrFrame, bool pollFirst)
{
    BlockReader fromReader(from, sizeOrFrame, pollFirst);
    BlockReader toReader(to, sizeOrFrame, pollFirst);
    while (writeBlock(to, fromReader.next()) && writeBlock(from, toReader.next())) {
    }
    ::close(to);
}

void echo(int fd, std::size_t sizeOrFrame, bool pollFirst)
{
    BlockReader reader(fd, sizeOrFrame, pollFirst);
    while (writeBlock(fd, reader.next())) {
    }
    ::close(fd);
}

// Where each end of a path runs (see the top of this file).
enum class End { Client, Server, Device };

class EndCores {
public:
    // From the cores this process may use; made once, before the benchmark pins itself.
    EndCores()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || std::getenv("KVR_BENCH_SHARED_CORES") != nullptr)
            return;
        for (int cpu = 0; cpu < CPU_SETSIZE && cores_.size() < 3; ++cpu)
            if (CPU_ISSET(cpu, &allowed))
                cores_.push_back(cpu);
        if (cores_.size() < 3)
            cores_.clear();
    }
    bool each() const { return !cores_.empty(); }

    // Puts the calling thread on the end's core.
    void pinCaller(End end) const { pinTask(0, end); }
    // Puts every thread of process pid on the end's core.
    void pinProcess(qint64 pid, End end) const
    {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
            pinTask(static_cast<pid_t>(std::stol(task.path().filename().string())), end);
    }

private:
    void pinTask(pid_t task, End end) const
    {
        if (cores_.empty())
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cores_[static_cast<std::size_t>(end)], &one);
        ::sched_setaffinity(task, sizeof(one), &one);
    }

    std::vector<int> cores_;
};

// Runs one end of the ping-pong in a thread of this process or in a process of its own, on the
// end's core.
class PingPongEnd {
public:
    PingPongEnd(bool ownProcess, const EndCores& cores, End end, std::function<void()> work)
    {
        if (!ownProcess) {
            thread_ = std::thread([&cores, end, work = std::move(work)] {
                cores.pinCaller(end);
                work();
            });
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            cores.pinCaller(end);
            work();
            ::_exit(0);
        }
    }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::thread thread_;
    pid_t pid_ = -1;
};

// A bare device on loopback that echoes each block (fixed-size or, sizeOrFrame 0, device frames:
// the server sends frames of other sizes as well), in a process of its own or a thread.
class EchoDevice {
public:
    EchoDevice(bool ownProcess, const EndCores& cores, std::size_t sizeOrFrame, bool pollFirst = false)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        const int listener = listener_;
        end_.emplace(ownProcess, cores, End::Device, [listener, sizeOrFrame, pollFirst] {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            echo(fd, sizeOrFrame, pollFirst);
        });
    }
    // Waits for the echo to see its peer close; one never connected to stops waiting for it.
    ~EchoDevice()
    {
        ::shutdown(listener_, SHUT_RDWR);
        end_->join();
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::optional<PingPongEnd> end_;
};

int connectTcp(std::uint32_t host, std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The floor: the same two hops, with nothing but a read and a write at each end. Our path
// crosses three processes (client, server, device); with ownProcesses the relay and the echo do
// as well, otherwise they are threads of the benchmark. Given a device port, the relay talks to
// that device instead of the echo, reading device frames. With pollFirst the relay and the echo
// wait in ppoll before each read, as the least event loop would.
class TwoHopPingPong {
public:
    TwoHopPingPong(bool ownProcesses, const EndCores& cores, std::span<const std::uint8_t> request,
                   std::uint16_t devicePort = 0, bool pollFirst = false)
        : ownProcesses_(ownProcesses), request_(request.begin(), request.end()),
          sizeOrFrame_(devicePort == 0 ? BlockBytes : 0)
    {
        int upstream = -1;
        if (devicePort == 0) {
            echo_.emplace(ownProcesses, cores, BlockBytes, pollFirst);
            upstream = connectTcp(INADDR_LOOPBACK, echo_->port());
        } else {
            upstream = connectTcp(0x7F000002, devicePort); // the emulated devices answer on 127.0.0.2
        }

        int pair[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
        client_ = pair[0];
        relayEnd_ = pair[1];
        answers_.emplace(client_, sizeOrFrame_);
        const std::size_t sizeOrFrame = sizeOrFrame_;
        server_.emplace(ownProcesses, cores, End::Server, [this, upstream, sizeOrFrame, pollFirst] {
            if (ownProcesses_)
                ::close(client_); // so the relay sees the client's end close
            relay(relayEnd_, upstream, sizeOrFrame, pollFirst);
        });
        if (ownProcesses) {
            ::close(upstream);
            ::close(relayEnd_);
        }
    }

    ~TwoHopPingPong()
    {
        ::close(client_);
        server_->join();
        echo_.reset();
        if (!ownProcesses_)
            ::close(relayEnd_);
    }

    double secondsFor(std::size_t blocks)
    {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < blocks; ++i) {
            if (!writeFull(client_, request_.data(), request_.size()) || answers_->next().empty())
                return -1;
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    bool ownProcesses_;
    std::vector<std::uint8_t> request_;
    std::size_t sizeOrFrame_;
    int client_ = -1;
    int relayEnd_ = -1;
    std::optional<BlockReader> answers_;
    std::optional<EchoDevice> echo_;
    std::optional<PingPongEnd> server_;
};

void BM_RpcPath(benchmark::State& state)
{
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    loopback::LoopbackClient Loop;
    const std::string Error = Loop.Start(KVR_RUREZ_PATH, KVR_DEVEMU_PATH);
    if (!Error.empty()) {
        state.SkipWithError(Error.c_str());
        return;
    }
    static const EndCores Cores;
    Cores.pinCaller(End::Client);
    Cores.pinProcess(Loop.Programs.server->pid(), End::Server);
    Cores.pinProcess(Loop.Programs.emulator->pid(), End::Device);
    kvr::commserver::CommServerProxy Proxy(kvr::commserver::ProxyEndpoint{Loop.SocketPath, {}, 0});
    constexpr std::int32_t H = 1;
    std::int32_t Result = -1;
    if (Proxy.OpenTCPConnection(H, "127.0.0.2", Loop.DevicePort, Result) != 0 || Result != 0) {
        state.SkipWithError("no bare connection to the emulated device");
        return;
    }
    const auto Request = kvr::commserver::clientBlockFromFrame(
        kvr::commserver::makeDeviceFrame(kvr::client::transfer::ImageReadID(1), {}));
    // The same request as the server sends it on to the device.
    const auto Frame = kvr::commserver::encodeDeviceFrame(
        kvr::commserver::makeDeviceFrame(kvr::client::transfer::ImageReadID(1), std::array<std::uint8_t, 8>{}));
    if (Frame.size() != BlockBytes) {
        state.SkipWithError("a device frame is not the ping-pong's block");
        return;
    }
    // The project's round trips of one slice on connection h; negative when one went wrong.
    const auto RoundTripSeconds = [&](std::int32_t h, std::size_t blocks) {
        kvr::commserver::Bytes Answer;
        const auto Start = Clock::now();
        for (std::size_t i = 0; i < blocks; ++i) {
            std::int32_t Sent = -1;
            kvr::commserver::HResult ReadHr = 0;
            Proxy.SendBlockThenRead(h, Request, Sent, 1000, Answer, Result, ReadHr);
            if (Sent != 0 || ReadHr != 0 || Result != 0)
                return -1.0;
        }
        return std::chrono::duration<double>(Clock::now() - Start).count();
    };

    std::vector<std::uint8_t> Image(ImageMaxSize);
    for (std::size_t i = 0; i < Image.size(); ++i)
        Image[i] = static_cast<std::uint8_t>(i * 31);
    std::memcpy(Image.data(), "MPJ2", 4);
    kvr::writeBE16(Image, ImageLengthOffset, static_cast<std::uint16_t>(ImageMaxSize));

    // Each a whole run of blocks back to back, as a transfer sends them, after a warm-up run of
    // its own: a path that has sat idle wakes up slower for a while on a virtual machine.
    constexpr std::size_t WarmUp = Blocks / 8;
    double PingPong = 0, PingPongThreads = 0, PingPongPolled = 0, RoundTrips = 0, ServerEcho = 0, RelayDevice = 0, ImageWrite = 0;
    for (auto _ : state) {
        {
            TwoHopPingPong Processes(true, Cores, Frame);
            Processes.secondsFor(WarmUp);
            PingPong = Processes.secondsFor(Blocks);
        }
        {
            TwoHopPingPong Threads(false, Cores, Frame);
            Threads.secondsFor(WarmUp);
            PingPongThreads = Threads.secondsFor(Blocks);
        }
        {
            TwoHopPingPong Polled(true, Cores, Frame, 0, true);
            Polled.secondsFor(WarmUp);
            PingPongPolled = Polled.secondsFor(Blocks);
        }
        RoundTripSeconds(H, WarmUp);
        RoundTrips = RoundTripSeconds(H, Blocks);
        {
            constexpr std::int32_t EchoH = 2;
            EchoDevice Echo(true, Cores, 0);
            if (Proxy.OpenTCPConnection(EchoH, "127.0.0.1", Echo.port(), Result) != 0 || Result != 0) {
                state.SkipWithError("no connection to the bare echo");
                return;
            }
            RoundTripSeconds(EchoH, WarmUp);
            ServerEcho = RoundTripSeconds(EchoH, Blocks);
            Proxy.CloseConnection(EchoH, Result);
        }
        {
            TwoHopPingPong ToDevice(true, Cores, Frame, static_cast<std::uint16_t>(Loop.DevicePort));
            ToDevice.secondsFor(WarmUp);
            RelayDevice = ToDevice.secondsFor(Blocks);
        }
        if (PingPong < 0 || PingPongThreads < 0 || PingPongPolled < 0 || RoundTrips < 0 || ServerEcho < 0 || RelayDevice < 0) {
            state.SkipWithError("a round trip went wrong");
            return;
        }
        const auto T1 = Clock::now();
        if (!kvr::client::ConfigTransfer(*Loop.Client).LoadToTarget(Image.data(), static_cast<int>(Image.size()))) {
            state.SkipWithError("the image write failed");
            return;
        }
        ImageWrite = std::chrono::duration<double>(Clock::now() - T1).count();
        state.SetIterationTime(RoundTrips);
    }
    state.counters["pingpong_ms"] = 1000 * PingPong;
    state.counters["pingpong_threads_ms"] = 1000 * PingPongThreads;
    state.counters["pingpong_polled_ms"] = 1000 * PingPongPolled;
    state.counters["roundtrips_ms"] = 1000 * RoundTrips;
    state.counters["server_echo_ms"] = 1000 * ServerEcho;
    state.counters["relay_device_ms"] = 1000 * RelayDevice;
    state.counters["image_ms"] = 1000 * ImageWrite;
    state.counters["rt_vs_pingpong"] = RoundTrips / PingPong;
    state.counters["rt_vs_pingpong_threads"] = RoundTrips / PingPongThreads;
    state.counters["polled_vs_pingpong"] = PingPongPolled / PingPong;
    state.counters["server_vs_pingpong"] = ServerEcho / PingPong;
    state.counters["device_vs_pingpong"] = RelayDevice / PingPong;
    state.counters["image_vs_rt"] = ImageWrite / RoundTrips;
    state.counters["cores_each"] = Cores.each() ? 1 : 0;
}

} // namespace

BENCHMARK(BM_RpcPath)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kvr::bench::BriefRun() ? 1 : 5)
    ->ReportAggregatesOnly(false);
