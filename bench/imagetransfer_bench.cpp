// A full 64000-byte device image written to and read back from an emulated device through the
// server on loopback, beside its floor: the very blocks of the write and the read, each one call
// of the proxy as the client pipelines them, run in the transfers' own pauses (bench/
// transferfloor.h). One pair an iteration; "ratio" is the transfers' time over the floor's.
// Starts rurez and devemu itself and stops them.

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "client/configtransfer.h"
#include "client/transferblocks.h"
#include "commserver/deviceframe.h"
#include "kvrdata/byteorder.h"
#include "briefrun.h"
#include "loopbackclient.h"
#include "transferfloor.h"

namespace {

using namespace kvr::client::transfer;
using Clock = std::chrono::steady_clock;

void BM_FullImageWriteAndRead(benchmark::State& state)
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
    TKVRCommunicationClient& Client = *Loop.Client;

    std::vector<std::uint8_t> Image(ImageMaxSize);
    for (std::size_t i = 0; i < Image.size(); ++i)
        Image[i] = static_cast<std::uint8_t>(i * 31);
    std::memcpy(Image.data(), "MPJ2", 4);
    kvr::writeBE16(Image, ImageLengthOffset, static_cast<std::uint16_t>(ImageMaxSize));
    // Sizes that add up, as a reader checks: no setup records, the rest in structures.
    kvr::writeBE16(Image, ImageSetupSizeOffset, 0);
    kvr::writeBE16(Image, ImageStructSizeOffset, static_cast<std::uint16_t>(ImageMaxSize - ImageHeaderSize));
    std::vector<std::uint8_t> Back(ImageMaxSize);

    // The floor: a second handle of the same server, straight through the proxy.
    kvr::commserver::CommServerProxy Proxy(kvr::commserver::ProxyEndpoint{Loop.SocketPath, {}, 0});
    constexpr std::int32_t H = 1;
    std::int32_t Result = -1;
    if (Proxy.OpenTCPConnection(H, "127.0.0.2", Loop.DevicePort, Result) != 0 || Result != 0) {
        state.SkipWithError("no bare connection to the emulated device");
        return;
    }
    kvr::bench::TransferFloor Floor(Proxy, H);
    const kvr::bench::Blocks Writes = kvr::bench::ImageWriteBlocks(Image);
    const kvr::bench::Blocks Reads = kvr::bench::ImageReadBlocks(Image.size());
    const kvr::commserver::Bytes WriteStart = kvr::bench::ClientBlock(ImageWriteID(0));
    constexpr std::size_t Slice = 250;

    double TransferSeconds = 0;
    double FloorSeconds = 0;
    for (auto _ : state) {
        int Read = 0;
        double Write = 0, WriteFloor = 0, ReadBack = 0, ReadFloor = 0;
        const bool Paired =
            Floor.Pair(Client, [&] { return kvr::client::ConfigTransfer(Client).LoadToTarget(Image.data(), static_cast<int>(Image.size())); },
                       WriteStart, Writes, Slice, Write, WriteFloor) &&
            Floor.Pair(Client, [&] { return (Read = kvr::client::ConfigTransfer(Client).LoadFromTarget(Back.data())) > 0; }, {}, Reads,
                       Slice, ReadBack, ReadFloor);
        if (!Paired || Read != static_cast<int>(ImageMaxSize) || Back != Image) {
            state.SkipWithError("the image did not come back");
            return;
        }
        TransferSeconds += Write + ReadBack;
        FloorSeconds += WriteFloor + ReadFloor;
        state.SetIterationTime(Write + ReadBack);
    }
    const double Iterations = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = benchmark::Counter(1000 * FloorSeconds / Iterations);
    state.counters["ratio"] = benchmark::Counter(TransferSeconds / FloorSeconds);
    state.counters["round_trips"] = benchmark::Counter(static_cast<double>(Writes.size() + Reads.size()));
}

} // namespace

BENCHMARK(BM_FullImageWriteAndRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kvr::bench::BriefRun() ? 1 : 3);
