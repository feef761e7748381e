/*
 * Moves everything that refers to a fader by its number when fader modules are renumbered. A
 * fader's number is kFaderStripsPerModule times its module plus its strip. FaderRenumbering maps
 * each old number to a new one or to kGone, one whole module at a time. RenumberFaderRecords
 * applies such a map in one reference pass to the assignments, the fixed and switchable insert
 * points, the audio and logic references, and the channel-setup keys of other modules.
 * TakeFaderModuleRecords and PutFaderModuleRecords carry one module's assignments and insert
 * points over to another module number.
 */
#include "model/fadernumbers.h"

#include "kvrdata/byteorder.h"
#include "model/adaptation.h"
#include "model/device.h"
#include "model/dspfitdevice.h"
#include "model/faderaccess.h"
#include "model/faderchannels.h"
#include "model/keyfunctions.h"
#include "model/recordsupport.h"
#include "model/sourceids.h"
#include "model/sourcewalks.h"

#include <algorithm>
#include <numeric>

namespace kvr::model {

namespace {

// Channel byte of a fader that has no channel; PutFaderModuleRecords writes it when the channel it
// held no longer exists.
constexpr std::uint8_t kNoChannel = 0xFF;
// "Load Channel Setup to ..." of "Load/Save Functions": the fader number 1-40 in bytes 36-37.
constexpr std::uint8_t kLoadSaveFunctions = 5;
constexpr std::uint8_t kLoadChannelSetupTo = 5;

// Module 2, strip 1 is fader 2 * kFaderStripsPerModule + 1.
int Strip(int module, int strip) { return kFaderStripsPerModule * module + strip; }

// The logic sources of fader i: fader start, PFL and fader function.
int FaderLogicTo(const FaderRenumbering& renumbering, int id)
{
    // In each of the three categories, an id's offset from the category start is the fader number.
    // With To(3) = 7, first + 3 becomes first + 7. It becomes 0 when To gives a negative value or
    // the new id would leave the category. Ids in no category pass unchanged.
    for (const int category : {lsFaderStartFader, lsPFLFader, lsFaderFunctionFader}) {
        const int first = LogicSourceRanges[static_cast<std::size_t>(category)];
        const int end = LogicSourceRanges[static_cast<std::size_t>(category) + 1];
        if (id < first || id >= end)
            continue;
        const int to = renumbering.To(id - first);
        return to < 0 || first + to >= end ? 0 : first + to;
    }
    return id;
}

// The pre-fader points of fader i: the pair 18944 + 2i, 18944 + 2i + 1. The flags stay.
TAudioRef PreFaderTo(const FaderRenumbering& renumbering, TAudioRef ref)
{
    // Each fader owns two ids, so (id - first) / 2 is the fader and the parity picks the half of
    // the pair. id first + 7 is fader 3's second point, and with To(3) = 5 it becomes first + 11.
    // A gone fader, or a pair past the range end, gives 0.
    const int id = ref & AudioSourceMask;
    const int first = AudioSourceRanges[asPreFader];
    const int end = AudioSourceRanges[asPreFader + 1];
    if (id < first || id >= end)
        return ref;
    const int to = renumbering.To((id - first) / 2);
    if (to < 0 || first + 2 * to + 1 >= end)
        return 0;
    return static_cast<TAudioRef>((ref & ~AudioSourceMask) | (first + 2 * to + (id - first) % 2));
}

// The fader assignments with their processing chains; true when any moved.
bool MoveFaderAssignments(TDevice& device, const FaderRenumbering& renumbering)
{
    // The records are rebuilt in their order. Unmoved ones are copied as they are, records of gone
    // faders are dropped, and moved ones are copied with byte 2 set to the new number. The data is
    // written back only when some record changed.
    std::vector<std::uint8_t> payload;
    if (!device.GetData(stChannelAssign, payload))
        return false;
    const auto records = FaderRecords(payload);
    std::vector<std::uint8_t> out;
    out.reserve(payload.size());
    bool changed = false;
    for (const RecordSpan& r : records) {
        const int to = renumbering.To(payload[r.offset + 2]);
        if (to == payload[r.offset + 2]) {
            out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(r.offset),
                       payload.begin() + static_cast<std::ptrdiff_t>(r.offset + r.length));
            continue;
        }
        changed = true;
        if (to == FaderRenumbering::kGone)
            continue;
        const std::size_t at = out.size();
        out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(r.offset),
                   payload.begin() + static_cast<std::ptrdiff_t>(r.offset + r.length));
        out[at + 2] = static_cast<std::uint8_t>(to);
    }
    if (!changed)
        return false;
    // A damaged tail behind the whole records stays as it was.
    out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(RecordsEnd(records)), payload.end());
    device.SetData(stChannelAssign, out);
    return true;
}

void MoveChannelSetupKeys(TDevice& device, const FaderRenumbering& renumbering)
{
    // Only modules without a shared key table are searched. In each key record, bytes 31-32 pick
    // the function, and bytes 36-37 hold a fader numbered from 1, where 0 means none and is kept.
    // A stored 6 is fader 5; with To(5) = 9, 10 is written. A gone fader becomes 0. A module is
    // written back only when one of its keys changed.
    for (const std::uint8_t slot : ConsoleModuleSlots()) {
        std::vector<std::uint8_t> entry;
        // Fader-type modules offer no such key.
        if (!device.GetSetupData(slot, entry) || entry.size() < kModuleHead || SharedKeyTableOf(ModuleType(entry)))
            continue;
        bool changed = false;
        for (std::size_t n = 0; n < KeyRecordCount(entry); ++n) {
            const std::size_t at = kModuleHead + kKeyRecordSize * n;
            if (entry[at + 31] != kLoadSaveFunctions || entry[at + 32] != kLoadChannelSetupTo)
                continue;
            const int fader = readLE16(entry, at + 36);
            if (fader == 0)
                continue;
            const int to = renumbering.To(fader - 1);
            const int now = to == FaderRenumbering::kGone ? 0 : to + 1;
            if (now != fader) {
                writeLE16(entry, at + 36, static_cast<std::uint16_t>(now));
                changed = true;
            }
        }
        if (changed)
            device.SetSetupData(slot, entry);
    }
}

} // namespace

FaderRenumbering::FaderRenumbering()
{
    // Every number starts mapped to itself, so numbers no module touches keep their data.
    std::iota(to_.begin(), to_.end(), 0);
}

// Module counts are clamped to kFaderModuleSpace, and carried pairs outside that range are
// ignored. Every fader of an old module starts as gone, and each carried pair (old module, new
// module) then maps its strips one to one. Example: with 2 old modules, 3 new ones and pairs (1,0)
// and (0,2), module 1 moves to 0 and module 0 moves to 2. Module 2's old numbers were held by no
// module, so what lay under them is dropped. Numbers at or above the first fader of newModules
// that no old module held keep their identity.
FaderRenumbering FaderRenumbering::OfModules(int oldModules, int newModules,
                                             const std::vector<std::pair<int, int>>& carried)
{
    oldModules = std::clamp(oldModules, 0, kFaderModuleSpace);
    newModules = std::clamp(newModules, 0, kFaderModuleSpace);
    FaderRenumbering r;
    std::array<bool, 256> held{};
    for (int m = 0; m < oldModules; ++m)
        for (int s = 0; s < kFaderStripsPerModule; ++s) {
            r.to_[static_cast<std::size_t>(Strip(m, s))] = kGone;
            held[static_cast<std::size_t>(Strip(m, s))] = true;
        }
    for (const auto& [from, to] : carried) {
        if (from < 0 || from >= kFaderModuleSpace || to < 0 || to >= kFaderModuleSpace)
            continue;
        for (int s = 0; s < kFaderStripsPerModule; ++s) {
            r.to_[static_cast<std::size_t>(Strip(from, s))] = Strip(to, s);
            held[static_cast<std::size_t>(Strip(from, s))] = true;
        }
    }
    // What lies under a number no module held comes with none of them.
    for (int x = 0; x < Strip(newModules, 0); ++x)
        if (!held[static_cast<std::size_t>(x)])
            r.to_[static_cast<std::size_t>(x)] = kGone;
    return r;
}

// Numbers outside the table, negative ones included, map to themselves.
int FaderRenumbering::To(int fader) const
{
    return fader >= 0 && fader < static_cast<int>(to_.size()) ? to_[static_cast<std::size_t>(fader)] : fader;
}

// A copy in which one module's faders point to the same strips of module to, or become gone when
// to is negative.
FaderRenumbering FaderRenumbering::With(int from, int to) const
{
    FaderRenumbering r = *this;
    for (int s = 0; s < kFaderStripsPerModule; ++s) {
        const int fader = Strip(from, s);
        if (fader >= 0 && fader < static_cast<int>(r.to_.size()))
            r.to_[static_cast<std::size_t>(fader)] = to < 0 ? kGone : Strip(to, s);
    }
    return r;
}

// True only when every number maps to itself; RenumberFaderRecords then does nothing.
bool FaderRenumbering::Identity() const
{
    for (std::size_t x = 0; x < to_.size(); ++x)
        if (to_[x] != static_cast<int>(x))
            return false;
    return true;
}

// Dummy devices and identity maps are skipped. Assignments move first, because their result
// decides whether the DSP resources are checked again at the end. Both source-changed flags are
// set on every pass, moved or not.
void RenumberFaderRecords(TDevice& device, const FaderRenumbering& renumbering)
{
    if (device.IsDummy() || renumbering.Identity())
        return;
    device.RunReferencePass([&renumbering](TDevice& d) {
        const bool assignments = MoveFaderAssignments(d, renumbering);
        const auto preFader = [&renumbering](TAudioRef ref) { return PreFaderTo(renumbering, ref); };
        MoveFixedInsertPoints(d, [&renumbering](int fader) { return renumbering.To(fader); }, preFader);
        MapSwitchableInsertSources(d, preFader);
        MapAudioReferences(d, preFader);
        MapLogicReferences(d, [&renumbering](int id) { return FaderLogicTo(renumbering, id); });
        MoveChannelSetupKeys(d, renumbering);
        d.FLogicSourcesChanged = true;
        d.FAudioSourcesChanged = true;
        // The chains sit on other faders now: the DSPs they take follow.
        if (assignments)
            d.CheckDSPResources(d.FFitOptions);
    });
}

// Only reads the device. It copies, per strip of the module, the first assignment record found and
// the fixed insert point, if any. A dummy device or an out-of-range module returns the record
// without Module set.
FaderModuleRecords TakeFaderModuleRecords(TDevice& device, int module)
{
    FaderModuleRecords held;
    if (device.IsDummy() || module < 0 || module >= kFaderModuleSpace)
        return held;
    held.Module = module;
    const auto payload = device.GetData(stChannelAssign);
    for (const RecordSpan& r : FaderRecords(payload)) {
        // The offset from the module's first fader; records of other faders fall outside 0 to
        // kFaderStripsPerModule - 1 and are passed over.
        const int strip = payload[r.offset + 2] - Strip(module, 0);
        if (strip < 0 || strip >= kFaderStripsPerModule || !held.Assignments[static_cast<std::size_t>(strip)].empty())
            continue;
        held.Assignments[static_cast<std::size_t>(strip)].assign(
            payload.begin() + static_cast<std::ptrdiff_t>(r.offset),
            payload.begin() + static_cast<std::ptrdiff_t>(r.offset + r.length));
    }
    for (int s = 0; s < kFaderStripsPerModule; ++s) {
        TFixedInsert point;
        if (GetFixedInsert(device, Strip(module, s), point))
            held.Inserts[static_cast<std::size_t>(s)] = point;
    }
    return held;
}

// Puts a held module's records under module. A strip whose stored record is shorter than 4 bytes
// (none was found) keeps the device's current assignment. A held channel number of 0 or 0xFF is
// kept unchecked; any other number whose channel no longer exists is cleared to kNoChannel, with
// no pot and an empty chain. The chain copy is bounded by the stored bytes.
void PutFaderModuleRecords(TDevice& device, int module, const FaderModuleRecords& records)
{
    if (device.IsDummy() || module < 0 || module >= kFaderModuleSpace || records.Module < 0)
        return;
    // One fitting run for the four faders.
    FittingAtEnd fitting(device);
    for (int s = 0; s < kFaderStripsPerModule; ++s) {
        const int strip = Strip(module, s);
        const auto& stored = records.Assignments[static_cast<std::size_t>(s)];
        if (stored.size() >= 4) {
            TFader fader;
            fader.FaderChannel = stored[0];
            fader.GlobalPot = stored[1];
            fader.Count = static_cast<std::uint8_t>(std::min<std::size_t>(stored[3], kMaxFaderChain));
            std::copy_n(stored.begin() + 4, std::min<std::size_t>(fader.Count, stored.size() - 4), fader.Chain.begin());
            TFaderChannel channel;
            if (fader.FaderChannel != kNoChannel && fader.FaderChannel != 0 &&
                GetFaderChannel(device, fader.FaderChannel, channel) == 0) {
                fader.FaderChannel = kNoChannel;
                fader.GlobalPot = 0;
                fader.Count = 0;
            }
            SetFader(device, strip, fader);
        }
        // The point is moved to the new strip. A source on a pre-fader pair of the held module's
        // own faders moves by 2 ids per fader of distance, so held module 1 put at module 3 points
        // at the pair of the same strip in module 3; other sources stay.
        if (auto point = records.Inserts[static_cast<std::size_t>(s)]) {
            const int from = Strip(records.Module, 0);
            point->Fader = static_cast<std::uint8_t>(strip);
            const int pair = ((point->Source & AudioSourceMask) - AudioSourceRanges[asPreFader]) / 2;
            if ((point->Source & AudioSourceMask) >= AudioSourceRanges[asPreFader] && pair >= from &&
                pair < from + kFaderStripsPerModule)
                point->Source = static_cast<TAudioRef>(point->Source + 2 * (Strip(module, 0) - from));
            SetFixedInsert(device, strip, *point);
        }
    }
}

} // namespace kvr::model
