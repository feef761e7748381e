#include "model/dspfitdevice.h"

#include "diagnostics/codepage.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/platform.h"
#include "kvrdata/byteorder.h"
#include "model/atomicfile.h"
#include "model/device.h"
#include "model/dspfunctioncatalogue.h"
#include "model/faderaccess.h"
#include "model/faderchannels.h"
#include "model/modelhost.h"
#include "model/modelutil.h"
#include "model/outputfunctions.h"
#include "model/project.h"
#include "model/superoutputs.h"

#include <algorithm>

namespace kvr::model {

namespace {

constexpr std::uint16_t kDSPCardType = 848;

// Level detects of structure 34: a 2-byte head whose byte 0 is the record size.
int CountLevelDetects(std::span<const std::uint8_t> payload)
{
    if (payload.size() < 2 || payload[0] == 0)
        return 0;
    return static_cast<int>((payload.size() - 2) / payload[0]);
}

// The device whose run is writing its capacity byte through the header (that write reruns the
// fitting, which then has nothing to do).
const TDevice* deviceInRun = nullptr;

// Name of the last report that could not be written by an automatic run: the box is shown once,
// not after every edit.
std::string lastFailedReport;

std::string WriteReport(TDevice& dev, const FittingInput& in, const FittingResult& r, bool alwaysReportFailure)
{
    const std::string name = ReadFixedText(dev.Header(), dh::Name, dh::NameWidth);
    const ReportPlace place = Host().ReportFolder();
    const std::string file = place.Folder + FittingReportFileName(name);
    const std::string time = diag::CTimeText(diag::FromSeconds(Host().CurrentTime()));
    // A report for people: UTF-8, names converted from the device's code page.
    const std::string cause = !place.Refusal.empty()
                                  ? place.Refusal
                                  : WriteWholeFile(file, diag::TextForPeople(FittingReportText(in, r, FitCatalogue(), name, time)));
    if (cause.empty()) {
        lastFailedReport.clear();
        return file;
    }
    if (alwaysReportFailure || lastFailedReport != file)
        Host().ShowErrorBox("The report file \"" + diag::PathText(file) + "\" could not be created! " + cause);
    lastFailedReport = file;
    return {};
}

// Devices whose fitting is deferred, with the runs asked for meanwhile.
struct Deferral {
    const TDevice* dev = nullptr;
    int depth = 0;
    bool pending = false;
    int options = 0; // of the last run asked for
};
std::vector<Deferral> deferrals;

Deferral* DeferralOf(const TDevice& dev)
{
    for (Deferral& d : deferrals)
        if (d.dev == &dev)
            return &d;
    return nullptr;
}

std::string Run(TDevice& dev, int options, bool explicitReport)
{
    if (dev.IsDummy() || dev.IsAside() || deviceInRun == &dev)
        return {};
    if (Deferral* d = DeferralOf(dev); d != nullptr && !explicitReport) {
        d->pending = true;
        d->options = options;
        return {};
    }
    const FittingInput in = GatherFittingInput(dev);
    const FittingResult r = RunFitting(in, FitCatalogue());

    dev.FBusLimit = r.BusLimit;
    dev.FBusCount = r.BusCount;
    dev.FOutFktLimit = r.OutFktLimit;
    dev.FOutFktCount = r.OutFktCount;
    dev.FDSPCycles = r.DSPCycles;
    dev.FDSPCyclesUsed = r.DSPCyclesUsed;
    dev.FSOFLimit = r.SOFLimit;
    dev.FSOFCount = r.SOFCount;
    if (r.DSPCardCountSet)
        dev.FDSPCardCount = r.DSPCardCount;
    dev.FLimitExceeded = (dev.FLimitExceeded & ~kFittingExceededBits) | r.Exceeded;
    dev.FLimitReached = r.Reached;

    WriteBusCapacity(dev, r.BusCapacity);

    if (r.Stopped)
        return {};
    if (r.AllPlaced && (options & kFitNoDSPAssign) == 0)
        dev.SetData(stDSPAssign, r.DSPAssign);
    if ((options & kFitWriteReport) == 0)
        return {};
    return WriteReport(dev, in, r, explicitReport);
}

} // namespace

std::vector<std::uint8_t> DSPCardVariants(const TDevice& dev)
{
    std::vector<std::uint8_t> variants;
    std::vector<std::uint8_t> record;
    for (int slot = 0; slot < dev.GetSlotCount(); ++slot) {
        dev.GetSetupData(static_cast<std::uint8_t>(slot), record);
        if (record.size() >= 2 && readBE16(record, 0) == kDSPCardType)
            variants.push_back(record.size() > 5 ? record[5] : 0);
    }
    return variants;
}

void WriteBusCapacity(TDevice& dev, int capacity)
{
    if (dev.IsDummy() || HeaderByte(dev, dh::BusCapacity) == capacity)
        return;
    // Derived data: no change stamp, and the device keeps its changed state. The header write
    // reruns the fitting, which has nothing to do meanwhile.
    const bool changed = dev.IsChanged();
    auto header = dev.GetHeader();
    header[dh::BusCapacity] = static_cast<std::uint8_t>(capacity);
    const TDevice* outer = deviceInRun;
    deviceInRun = &dev;
    dev.SetHeader(header, false);
    deviceInRun = outer;
    dev.SetChangedFlag(changed);
}

FittingInput GatherFittingInput(const TDevice& dev)
{
    // The fitting judges the device as Delete Module would leave it, as a save or a send takes it.
    if (dev.Waits())
        return GatherFittingInput(*dev.CopyReleased());
    FittingInput in;
    std::vector<std::uint8_t> buffer;
    in.DSPCardVariants = DSPCardVariants(dev);
    in.BusCount = HeaderByte(dev, dh::AuxBusCount) + HeaderByte(dev, dh::ProgramBusCount) +
                  HeaderByte(dev, dh::CleanFeedCount);

    dev.GetData(stOutFkt, buffer);
    in.OutFktCount = static_cast<int>(WalkOutputFunctions(buffer).size());
    dev.GetData(stSOF, buffer);
    in.SOFCount = static_cast<int>(WalkSOFs(buffer).size());
    dev.GetData(stLevelDetect, buffer);
    in.LevelDetectCount = CountLevelDetects(buffer);

    dev.GetData(stProc, buffer);
    for (const RecordSpan& r : WalkFixedProcessings(buffer, HeaderByte(dev, dh::FixedProcCount)))
        in.FixedProcs.push_back(FixedProcessingCodes(std::span(buffer).subspan(r.offset, r.length)));

    // The chains of the faders the model's walk names, by fader number: [fader channel][pot]
    // [fader][n][n chain codes]; the first record of a fader counts.
    const std::vector<int> faders = EditedFaders(dev);
    const std::size_t size = faders.empty() ? 0 : static_cast<std::size_t>(*std::max_element(faders.begin(), faders.end())) + 1;
    in.FaderChains.assign(size, {});
    in.FaderHasRecord.assign(size, false);
    std::vector<bool> walked(size, false);
    for (const int f : faders)
        walked[static_cast<std::size_t>(f)] = true;
    dev.GetData(stChannelAssign, buffer);
    for (const RecordSpan& r : FaderRecords(buffer)) {
        const std::size_t fader = buffer[r.offset + 2];
        if (fader >= size || !walked[fader] || in.FaderHasRecord[fader])
            continue;
        in.FaderHasRecord[fader] = true;
        in.FaderChains[fader].assign(buffer.begin() + static_cast<std::ptrdiff_t>(r.offset + 4),
                                     buffer.begin() + static_cast<std::ptrdiff_t>(r.offset + r.length));
    }
    return in;
}

std::string RunDSPFitting(TDevice& dev, int options) { return Run(dev, options, false); }

DeferredFitting::DeferredFitting(TDevice& dev) : dev_(dev)
{
    if (Deferral* d = DeferralOf(dev))
        ++d->depth;
    else
        deferrals.push_back({&dev, 1});
}

DeferredFitting::~DeferredFitting()
{
    Deferral* d = DeferralOf(dev_);
    if (d == nullptr || --d->depth > 0)
        return;
    const Deferral done = *d;
    std::erase_if(deferrals, [this](const Deferral& x) { return x.dev == &dev_; });
    if (done.pending)
        Run(dev_, done.options, false);
}

FittingAtEnd::~FittingAtEnd() { dev_.CheckDSPResources(dev_.FFitOptions); }

std::string WriteFittingReport(TDevice& dev) { return Run(dev, kFitWriteReport, true); }

int CountUnknownDSPFunctions(TDevice& dev)
{
    if (dev.IsDummy())
        return 0;
    const int count = CountUnknownFunctions(GatherFittingInput(dev), FitCatalogue());
    if (count > 0)
        dev.FLimitExceeded |= kLimitUnknownFunction;
    else
        dev.FLimitExceeded &= ~kLimitUnknownFunction;
    return count;
}

void SetLimitExceeded(TDevice& dev, std::uint32_t bits) { dev.FLimitExceeded |= bits; }
void ClearLimitExceeded(TDevice& dev, std::uint32_t bits) { dev.FLimitExceeded &= ~bits; }

std::uint32_t IsLimitReached(const TDevice& dev, std::uint32_t mask)
{
    return dev.IsDummy() ? 0 : (dev.FLimitReached & mask);
}

std::uint32_t GetLimitExceeded(const TDevice& dev) { return dev.IsDummy() ? 0 : dev.FLimitExceeded; }

std::vector<TConfigViolation> GetConfigViolations(const TDevice& dev, int capacity)
{
    if (dev.IsDummy())
        return {};
    return ConfigViolations(dev.FLimitExceeded, GatherFittingInput(dev), FitCatalogue(), capacity);
}

int CountDevicesOverLimit(TProject& project)
{
    int count = 0;
    for (int i = 0; i < project.DeviceCount(); ++i)
        if (const TDevice* dev = project.Device(i); dev != nullptr && GetLimitExceeded(*dev) != 0)
            ++count;
    return count;
}

} // namespace kvr::model
