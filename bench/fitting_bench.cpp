// The fitting after an edit, on the largest device the limits allow (three DSP cards filled to
// their bus, output-function, SOF and channel capacities), and a fader-channel delete that
// cascades through group logic, clean feeds, labels, fader assignments and keys.
#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/dspfitdevice.h"
#include "model/faderaccess.h"
#include "model/logicaccess.h"
#include "model/modelhost.h"
#include "model/outputfunctions.h"
#include "model/summingbuses.h"
#include "model/superoutputs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kvr::model;

// A host that prints errors and messages to standard error, drops warnings, progress and tree
// texts, and returns a fixed time and user name, so every run builds the same bytes.
class QuietHost final : public ModelHost {
public:
    void ShowErrorBox(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void ShowMessage(const std::string& text, const std::string&) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void ShowWarning(const std::string&) override {}
    void SetProgress(int) override {}
    std::uint32_t CurrentTime() override { return 1700000000; }
    std::string UserName() override { return "bench"; }
    kvr::model::ReportPlace ReportFolder() override { return {}; }
    void SetTreeNodeText(void*, const std::string&) override {}
};

QuietHost host;

constexpr int kFaders = 40;
// Channel 1 is named by the group logic, by half the faders and by all 30 keys, so deleting it
// reaches every one of those lists.
constexpr int kDeletedChannel = 1;

void SetHeaderByte(TDevice& dev, std::size_t offset, std::uint8_t value)
{
    // The header is read as a whole copy, one byte changed, and written back whole.
    auto header = dev.GetHeader();
    header[offset] = value;
    dev.SetHeader(header, false);
}

void BuildLargestDevice(TDevice& dev)
{
    DeferredFitting deferred(dev);
    const std::vector<std::uint8_t> dspCard = {0x03, 0x50, 0, 0, 0, 0, 0, 0};
    dev.SetSetupData(19, dspCard);
    dev.SetSetupData(29, dspCard);
    // 20 program buses, 12 AUX buses and 15 clean feeds: the 47 summing buses of three cards.
    for (int i = 2; i < 20; ++i)
        AddProgramBus(dev);
    for (int i = 0; i < 12; ++i)
        AddAuxBus(dev);
    for (int n = 1; n <= 149; ++n)
        AddFaderChannel(dev);
    for (int n = 1; n <= 15; ++n) {
        TFaderChannel channel;
        GetFaderChannel(dev, n, channel);
        // The 0x10 pool flag is set on each of channels 1-15 before its clean feed is added;
        // FillRecordLists sets the same bit on its clean-feed channels.
        channel.PoolFlags |= 0x10;
        SetFaderChannel(dev, n, channel);
        AddCleanFeed(dev, n);
    }
    // Four group-logic pairs, each naming the deleted channel, for the delete to clear.
    dev.SetData(stGroupLogic, std::vector<std::uint8_t>{1, kDeletedChannel, 2, kDeletedChannel, 3, kDeletedChannel, 4, kDeletedChannel});
    for (int i = 0; i < 120; ++i) {
        AddOutputFunction(dev);
        TOutputFunction fkt;
        GetOutputFunction(dev, i, fkt);
        // Each of the 120 output functions gets five conditions, so the fitting has more to weigh
        // per function.
        fkt.Cond.resize(5);
        SetOutputFunction(dev, i, fkt);
    }
    for (int i = 0; i < 18; ++i) {
        int index = 0;
        TSOFRecord sof;
        AddSOF(dev, index, sof);
    }
    for (int i = 0; i < 15; ++i)
        AddLevelDetect(dev);
    for (int i = 0; i < 17; ++i) {
        AddFixedProcessing(dev);
        TFixedProcessing proc;
        GetFixedProcessing(dev, i, proc);
        proc.Functions = {{10, 1, {}}, {12, 1, {}}, {14, 1, {}}};
        SetFixedProcessing(dev, i, proc);
    }
    SetHeaderByte(dev, dh::FaderCount, kFaders);
    for (int f = 0; f < kFaders; ++f) {
        TFader fader;
        // Even faders sit on the deleted channel and odd ones on their own: fader 3 takes channel
        // 4, so 20 of the 40 faders are touched by the delete.
        fader.FaderChannel = static_cast<std::uint8_t>(f % 2 == 0 ? kDeletedChannel : f + 1);
        fader.Fader = static_cast<std::uint8_t>(f);
        fader.Count = 2;
        fader.Chain[0] = 10;
        fader.Chain[1] = 14;
        SetFader(dev, f, fader);
    }
    // A key module whose 30 keys select the deleted channel.
    std::vector<std::uint8_t> module(6, 0);
    kvr::writeLE16(module, 0, 10);
    // Byte 5 holds the key count, 30, matching the 30 key records of 42 bytes appended below.
    module[5] = 30;
    for (int k = 0; k < 30; ++k) {
        std::vector<std::uint8_t> key(42, 0);
        key[0] = static_cast<std::uint8_t>(k);
        key[1] = 1;
        key[31] = 15;
        key[32] = 31;
        // Byte 36 of each key names the channel the key selects.
        key[36] = kDeletedChannel;
        module.insert(module.end(), key.begin(), key.end());
    }
    dev.SetSetupData(100, module);
}

const std::vector<std::uint8_t>& LargestImage()
{
    // Built, fitted and printed once per process; every benchmark then loads these same bytes.
    static const std::vector<std::uint8_t> image = [] {
        TDevice dev;
        BuildLargestDevice(dev);
        RunDSPFitting(dev, 0);
        std::fprintf(stderr, "largest device: %zu bytes, buses %d/%d, output functions %d/%d, SOFs %d/%d, cycles %d/%d, exceeded 0x%02X\n",
                     dev.GetAllData().size(), dev.FBusCount, dev.FBusLimit, dev.FOutFktCount, dev.FOutFktLimit,
                     dev.FSOFCount, dev.FSOFLimit, dev.FDSPCyclesUsed, dev.FDSPCycles, dev.FLimitExceeded);
        return dev.GetAllData();
    }();
    return image;
}

void BM_FittingRun(benchmark::State& state)
{
    TDevice dev;
    // Loaded once, outside the loop: each iteration fits the same device again.
    dev.SetAllData(LargestImage());
    for (auto _ : state) {
        RunDSPFitting(dev, 0);
        // Keeps the fitting's result in use so the call is not optimized away.
        benchmark::DoNotOptimize(dev.FDSPCyclesUsed);
    }
}
BENCHMARK(BM_FittingRun)->Unit(benchmark::kMicrosecond);

void BM_CascadingDelete(benchmark::State& state)
{
    // Argument 0 deletes bare; 1 deletes inside a DeferredFitting scope.
    const bool deferred = state.range(0) != 0;
    TDevice dev;
    for (auto _ : state) {
        // The delete changes the device, so each iteration reloads the full image untimed and
        // starts from the same state.
        state.PauseTiming();
        dev.SetAllData(LargestImage());
        state.ResumeTiming();
        if (deferred) {
            // The scope closes at the brace, so its work at the end is timed with the delete.
            DeferredFitting scope(dev);
            DeleteFaderChannel(dev, kDeletedChannel);
        } else {
            DeleteFaderChannel(dev, kDeletedChannel);
        }
    }
}
BENCHMARK(BM_CascadingDelete)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
