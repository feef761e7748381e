// What one control block's round trip costs through our own path, against the floor set by the
// two hops it travels: a local socket to the server, then TCP to the device. Each repetition is
// one pair of figure and floor, run interleaved slice by slice so that what else the machine
// does falls on both alike, on the same bytes:
// - pingpong: the floor, a bare two-hop ping-pong (local socket -> relay -> TCP device) of the
//   very request the server sends the device, answered with the very answer the emulated device
//   gives, the relay and the device in processes of their own as the server and the device are
//   (pingpong_threads: the same with both as threads of the benchmark, for comparison;
//   pingpong_polled: the relay and the device wait in ppoll before each read, as an event loop),
// - roundtrips: the same number of requests through the proxy, rurez and devemu, each one call
//   that sends the block and waits for its answer (SendBlockThenRead), as the client makes them,
// - server_echo and relay_device: where the difference lies, each with one end bare: the proxy
//   and rurez in front of the bare device, then the bare relay in front of devemu,
// - image: a full 64000-byte image write through the client (one block per 8 bytes), against
//   writes: the same blocks of the same image sent the cheapest honest way, each one
//   SendBlockThenRead of the proxy, as the client pipelines them; the floor runs slice by slice
//   in the pauses the write makes at its progress reports.
// The counters "rt_vs_pingpong" and "image_vs_rt" are the two ratios, each taken within its pair
// ("rt_vs_pingpong_threads" against the floor of threads; "server_vs_pingpong" and
// "device_vs_pingpong" for the two ends, "polled_vs_pingpong" for what waiting in an event loop
// alone costs). Run it with --benchmark_repetitions=N for N pairs.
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
#include "loopbackclient.h"
#include "endcores.h"
#include "transferfloor.h"

namespace {

using Clock = std::chrono::steady_clock;
using kvr::bench::End;
using kvr::bench::EndCores;
using kvr::client::transfer::ImageBlockSize;
using kvr::client::transfer::ImageLengthOffset;
using kvr::client::transfer::ImageMaxSize;

constexpr std::size_t Blocks = ImageMaxSize / ImageBlockSize; // 8000 round trips a measurement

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

// Reads device frames from one socket, each whole. Bytes of the next frame that come with one
// are kept for it. In a strict ping-pong on loopback each frame takes one read; with pollFirst it
// is waited for in ppoll first, as an event loop waits.
class FrameReader {
public:
    explicit FrameReader(int fd, bool pollFirst = false) : fd_(fd), pollFirst_(pollFirst) {}

    // The next frame; empty when the peer closed.
    std::span<const std::uint8_t> next()
    {
        if (taken_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + taken_, have_ - taken_);
            have_ -= taken_;
            taken_ = 0;
        }
        for (;;) {
            const std::size_t size = frameSize();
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
    std::size_t frameSize() const
    {
        return have_ >= kvr::commserver::DeviceFrameHeaderSize ? kvr::commserver::DeviceFrameHeaderSize + buffer_[0] : 0;
    }

    int fd_;
    bool pollFirst_;
    std::array<std::uint8_t, 2 * kvr::commserver::DeviceFrameMaxSize> buffer_{};
    std::size_t have_ = 0;
    std::size_t taken_ = 0;
};

bool writeBlock(int fd, std::span<const std::uint8_t> block)
{
    return !block.empty() && writeFull(fd, block.data(), block.size());
}

// Forwards frames from one socket to the other and back until the first one closes.
void relay(int from, int to, bool pollFirst)
{
    FrameReader fromReader(from, pollFirst);
    FrameReader toReader(to, pollFirst);
    while (writeBlock(to, fromReader.next()) && writeBlock(from, toReader.next())) {
    }
    ::close(to);
}

// A bare device: answers each frame with Answer, or with the frame itself when Answer is empty.
void answer(int fd, std::span<const std::uint8_t> Answer, bool pollFirst)
{
    FrameReader reader(fd, pollFirst);
    for (;;) {
        const std::span<const std::uint8_t> frame = reader.next();
        if (frame.empty() || !writeBlock(fd, Answer.empty() ? frame : Answer))
            break;
    }
    ::close(fd);
}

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

// A bare device on loopback that answers each frame (see answer), in a process of its own or a
// thread.
class BareDevice {
public:
    BareDevice(bool ownProcess, const EndCores& cores, std::span<const std::uint8_t> answerFrame, bool pollFirst = false)
        : answer_(answerFrame.begin(), answerFrame.end())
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
        end_.emplace(ownProcess, cores, End::Device, [this, listener, pollFirst] {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            answer(fd, answer_, pollFirst);
        });
    }
    // Waits for the device to see its peer close; one never connected to stops waiting for it.
    ~BareDevice()
    {
        ::shutdown(listener_, SHUT_RDWR);
        end_->join();
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }

private:
    std::vector<std::uint8_t> answer_;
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
// crosses three processes (client, server, device); with ownProcesses the relay and the device do
// as well, otherwise they are threads of the benchmark. Given a device port, the relay talks to
// that device instead of a bare one. With pollFirst the relay and the device wait in ppoll before
// each read, as the least event loop would.
class TwoHopPingPong {
public:
    TwoHopPingPong(bool ownProcesses, const EndCores& cores, std::span<const std::uint8_t> request,
                   std::span<const std::uint8_t> answerFrame, std::uint16_t devicePort = 0, bool pollFirst = false)
        : ownProcesses_(ownProcesses), request_(request.begin(), request.end())
    {
        int upstream = -1;
        if (devicePort == 0) {
            device_.emplace(ownProcesses, cores, answerFrame, pollFirst);
            upstream = connectTcp(INADDR_LOOPBACK, device_->port());
        } else {
            upstream = connectTcp(0x7F000002, devicePort); // the emulated devices answer on 127.0.0.2
        }

        int pair[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
        client_ = pair[0];
        relayEnd_ = pair[1];
        answers_.emplace(client_);
        server_.emplace(ownProcesses, cores, End::Server, [this, upstream, pollFirst] {
            if (ownProcesses_)
                ::close(client_); // so the relay sees the client's end close
            relay(relayEnd_, upstream, pollFirst);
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
        device_.reset();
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
    int client_ = -1;
    int relayEnd_ = -1;
    std::optional<FrameReader> answers_;
    std::optional<BareDevice> device_;
    std::optional<PingPongEnd> server_;
};

// One path of a pair: Run makes that many round trips and gives the seconds they took (negative
// when one went wrong); Seconds sums the slices of the pair.
struct PairedPath {
    std::function<double(std::size_t)> Run;
    double Seconds = 0;
};

// Runs the paths in turn, Slice round trips each, until each has made Blocks, the order turning
// by one every round, after a warm-up slice of each: a path that has sat idle wakes up slower
// for a while on a virtual machine. False when a round trip went wrong.
bool RunInterleaved(std::vector<PairedPath*> Paths, std::size_t Blocks, std::size_t Slice)
{
    for (PairedPath* path : Paths) {
        path->Seconds = 0;
        if (path->Run(Slice) < 0)
            return false;
    }
    for (std::size_t done = 0, round = 0; done < Blocks; done += Slice, ++round) {
        const std::size_t n = std::min(Slice, Blocks - done);
        for (std::size_t k = 0; k < Paths.size(); ++k) {
            PairedPath& path = *Paths[(k + round) % Paths.size()];
            const double seconds = path.Run(n);
            if (seconds < 0)
                return false;
            path.Seconds += seconds;
        }
    }
    return true;
}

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
    const auto RequestFrame = kvr::commserver::makeDeviceFrame(kvr::client::transfer::ImageReadID(1), {});
    const auto Request = kvr::commserver::clientBlockFromFrame(RequestFrame);
    kvr::bench::TransferFloor Bare(Proxy, H);
    // The floor's bytes are ours: the request as the server sends it on to the device, the
    // answer as the emulated device gives it.
    kvr::commserver::Bytes First;
    const std::optional<kvr::commserver::DeviceFrame> AnswerFrame =
        Bare.Call(Request, First) ? kvr::commserver::frameFromClientBlock(First) : std::nullopt;
    if (!AnswerFrame) {
        state.SkipWithError("no answer of the emulated device");
        return;
    }
    const auto Frame = kvr::commserver::encodeDeviceFrame(RequestFrame);
    const auto Answer = kvr::commserver::encodeDeviceFrame(*AnswerFrame);
    // The project's round trips of one slice through a handle; negative when one went wrong.
    const auto RoundTripSeconds = [&](kvr::bench::TransferFloor& Handle, std::size_t blocks) {
        kvr::commserver::Bytes Back;
        const auto Start = Clock::now();
        for (std::size_t i = 0; i < blocks; ++i)
            if (!Handle.Call(Request, Back))
                return -1.0;
        return std::chrono::duration<double>(Clock::now() - Start).count();
    };

    std::vector<std::uint8_t> Image(ImageMaxSize);
    for (std::size_t i = 0; i < Image.size(); ++i)
        Image[i] = static_cast<std::uint8_t>(i * 31);
    std::memcpy(Image.data(), "MPJ2", 4);
    kvr::writeBE16(Image, ImageLengthOffset, static_cast<std::uint16_t>(ImageMaxSize));
    const kvr::commserver::Bytes WriteStart = kvr::bench::ClientBlock(kvr::client::transfer::ImageWriteID(0));
    const kvr::bench::Blocks Writes = kvr::bench::ImageWriteBlocks(Image);

    TwoHopPingPong Processes(true, Cores, Frame, Answer);
    TwoHopPingPong Threads(false, Cores, Frame, Answer);
    TwoHopPingPong Polled(true, Cores, Frame, Answer, 0, true);
    TwoHopPingPong ToDevice(true, Cores, Frame, {}, static_cast<std::uint16_t>(Loop.DevicePort));
    constexpr std::int32_t BareH = 2;
    BareDevice BareEnd(true, Cores, Answer);
    if (Proxy.OpenTCPConnection(BareH, "127.0.0.1", BareEnd.port(), Result) != 0 || Result != 0) {
        state.SkipWithError("no connection to the bare device");
        return;
    }
    kvr::bench::TransferFloor ToBare(Proxy, BareH);
    PairedPath PingPong{[&](std::size_t n) { return Processes.secondsFor(n); }};
    PairedPath PingPongThreads{[&](std::size_t n) { return Threads.secondsFor(n); }};
    PairedPath PingPongPolled{[&](std::size_t n) { return Polled.secondsFor(n); }};
    PairedPath RelayDevice{[&](std::size_t n) { return ToDevice.secondsFor(n); }};
    PairedPath RoundTrips{[&](std::size_t n) { return RoundTripSeconds(Bare, n); }};
    PairedPath ServerBare{[&](std::size_t n) { return RoundTripSeconds(ToBare, n); }};

    // Slices of a few tens of milliseconds: short enough that a burst of other work falls on
    // the figure and its floor alike.
    constexpr std::size_t Slice = 250;
    double ImageWrite = 0, Floor = 0;
    // The bare device ends only once the server has closed its connection to it: closed on every
    // way out, or the bare device's end waits for it for good.
    const auto Fail = [&](const char* Why) {
        Proxy.CloseConnection(BareH, Result);
        state.SkipWithError(Why);
    };
    for (auto _ : state) {
        if (!RunInterleaved({&PingPong, &RoundTrips, &PingPongThreads, &PingPongPolled, &ServerBare, &RelayDevice}, Blocks, Slice)) {
            Fail("a round trip went wrong");
            return;
        }
        const auto Write = [&] {
            return kvr::client::ConfigTransfer(*Loop.Client).LoadToTarget(Image.data(), static_cast<int>(Image.size()));
        };
        if (!Bare.Pair(*Loop.Client, Write, WriteStart, Writes, Slice, ImageWrite, Floor)) {
            Fail("the image write or its floor failed");
            return;
        }
        state.SetIterationTime(RoundTrips.Seconds);
    }
    Proxy.CloseConnection(BareH, Result);
    state.counters["pingpong_ms"] = 1000 * PingPong.Seconds;
    state.counters["pingpong_threads_ms"] = 1000 * PingPongThreads.Seconds;
    state.counters["pingpong_polled_ms"] = 1000 * PingPongPolled.Seconds;
    state.counters["roundtrips_ms"] = 1000 * RoundTrips.Seconds;
    state.counters["server_echo_ms"] = 1000 * ServerBare.Seconds;
    state.counters["relay_device_ms"] = 1000 * RelayDevice.Seconds;
    state.counters["image_ms"] = 1000 * ImageWrite;
    state.counters["writes_ms"] = 1000 * Floor;
    state.counters["rt_vs_pingpong"] = RoundTrips.Seconds / PingPong.Seconds;
    state.counters["rt_vs_pingpong_threads"] = RoundTrips.Seconds / PingPongThreads.Seconds;
    state.counters["polled_vs_pingpong"] = PingPongPolled.Seconds / PingPong.Seconds;
    state.counters["server_vs_pingpong"] = ServerBare.Seconds / PingPong.Seconds;
    state.counters["device_vs_pingpong"] = RelayDevice.Seconds / PingPong.Seconds;
    state.counters["image_vs_rt"] = ImageWrite / Floor;
    state.counters["cores_each"] = Cores.each() ? 1 : 0;
}

} // namespace

// One pair a repetition: --benchmark_repetitions=N gives N pairs, each a row of its own.
BENCHMARK(BM_RpcPath)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
