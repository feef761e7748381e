#include "model/heldmodule.h"

#include "kvrdata/byteorder.h"
#include "model/adaptation.h"
#include "model/device.h"
#include "model/entrylist.h"
#include "model/faderaccess.h"
#include "model/fadernumbers.h"
#include "model/fadermoduletypes.h"
#include "model/keyfunctions.h"
#include "model/keyrecordview.h"
#include "model/faderchannels.h"
#include "model/logicrecords.h"
#include "model/outputfunctions.h"
#include "model/potnames.h"
#include "model/sourceids.h"
#include "model/sourcewalks.h"
#include "model/superoutputs.h"

#include <algorithm>
#include <limits>
#include <set>

namespace kvr::model {

namespace {

// A cut fader module's faders wait under the numbers of the last module a console can hold, which
// no placed module has while it is out: the logic sources of every fader kind reach that far.
// Should the device fill all its places meanwhile, a placed module takes those numbers and what
// named the cut faders goes as the cut left it.
constexpr int kMovingFaderModule = kMaxFaderModules - 1;
// The records of the held module's own faders wait beyond every placed module, where no
// renumbering reaches.
constexpr int kParkedFaderModule = kMaxFaderModules;
// A fader channel record names its channel in this byte.
constexpr std::size_t kFaderChannelNumberAt = 20;

bool IsFaderFamilyEntry(std::span<const std::uint8_t> entry) { return IsFaderFamily(ModuleType(entry)); }

// A setup entry as the user made it: the number a fader module or overbridge holds in byte 4 is
// the renumbering's, which the copies aside do not take.
std::vector<std::uint8_t> AsMade(std::span<const std::uint8_t> entry)
{
    std::vector<std::uint8_t> made(entry.begin(), entry.end());
    if (made.size() > 4 && IsFaderFamilyEntry(made))
        made[4] = 0;
    return made;
}

bool IsSharedKeyTable(std::uint8_t id)
{
    const auto shared = [id](int type) { return SharedKeyTableOf(type)->SetupID == id; };
    return std::any_of(kFaderModuleTypes.begin(), kFaderModuleTypes.end(), shared) ||
           std::any_of(kFaderOverbridgeTypes.begin(), kFaderOverbridgeTypes.end(), shared);
}

// Where the record of a key stands in a module entry.
std::optional<std::size_t> KeyRecordOffset(std::span<const std::uint8_t> entry, int key)
{
    for (std::size_t n = 0; n < KeyRecordCount(entry); ++n)
        if (entry[kModuleHead + kKeyRecordSize * n] == key)
            return kModuleHead + kKeyRecordSize * n;
    return std::nullopt;
}

// The same module, wherever it stands: a key module by its type and module ID; a fader module or
// overbridge by its kind alone (a save stores type 21 as 20), its number being the renumbering's.
bool SameModule(std::span<const std::uint8_t> entry, std::span<const std::uint8_t> module)
{
    if (entry.size() <= 4 || module.size() <= 4)
        return false;
    if (IsFaderFamilyEntry(module))
        return IsFaderModule(ModuleType(entry)) == IsFaderModule(ModuleType(module)) && IsFaderFamilyEntry(entry);
    return ModuleType(entry) == ModuleType(module) && entry[4] == module[4];
}

// How a structure splits into records, and where the device's record stands that stands in the
// copies' place: lists by their place (the passes that delete or move records run on the copies
// too, so their records stand where the device's do; records added since stand behind them), a
// fader channel by its number, fixed places (pot names, monitor sources) by their place.
struct RecordGrain {
    std::vector<RecordSpan> (*Split)(std::span<const std::uint8_t>) = nullptr;
    std::optional<std::size_t> NumberAt;
    RecordSpan Whole; // a field taken or left whole (a pot name)
};

std::vector<RecordSpan> Spans(const FixedList& list, std::span<const std::uint8_t> payload)
{
    std::vector<RecordSpan> out;
    for (std::size_t i = 0; i < list.count(payload.size()); ++i)
        out.push_back({list.offset(i), list.stride});
    return out;
}

RecordGrain GrainOf(int type)
{
    using P = std::span<const std::uint8_t>;
    switch (type) {
    case stLogicFkt:
        return {[](P p) { return LogicFunctionRecords(p); }};
    case stScript:
        return {[](P p) { return ScriptRecords(p); }};
    case stLogicDelay:
        return {[](P p) { return Spans(kLogicDelayList, p); }};
    case stLevelDetect:
        return {[](P p) { return Spans(LevelDetectList(p), p); }};
    case stFCH:
        return {[](P p) { return Spans(kFaderChannelList, p); }, kFaderChannelNumberAt};
    case stOutFkt:
        return {[](P p) { return WalkOutputFunctions(p); }};
    case stProc:
        return {[](P p) { return WalkFixedProcessings(p, std::numeric_limits<int>::max()); }};
    case stSOF:
        return {[](P p) { return WalkSOFs(p); }};
    case stSourceList:
        return {[](P p) { return SourceListSpans(p); }};
    case stGLAssign:
        return {[](P p) { return Spans(FixedList{2, 4}, p); }};
    case stPots:
        return {[](P p) { return Spans(FixedList{0, kPotNameWidth}, p); }, std::nullopt, {0, kPotNameWidth}};
    case stMonitorBus: case stUserGroups:
        return {[](P p) { return Spans(FixedList{0, 2}, p); }};
    default:
        return {};
    }
}

using Bytes = std::span<const std::uint8_t>;

Bytes Part(Bytes payload, const RecordSpan& r) { return payload.subspan(r.offset, r.length); }

// Puts back into current (a record of the device, or a structure of no known layout, as long as
// left and named) each field that the move took (where left and named differ) and that still
// holds what the cut left there; a field the user wrote meanwhile keeps the user's value. A
// field is a two-byte word from the record's start, or the one span whole, which is taken or
// left as one (the function of a key record). True when anything came back.
bool PutBackFields(Bytes left, Bytes named, std::span<std::uint8_t> current, RecordSpan whole = {})
{
    if (left.size() != named.size() || left.size() != current.size())
        return false;
    bool changed = false;
    for (std::size_t at = 0; at < left.size();) {
        std::size_t end = std::min(at + 2, left.size());
        if (whole.length != 0 && at == whole.offset)
            end = std::min(at + whole.length, left.size());
        else if (whole.length != 0 && at < whole.offset)
            end = std::min(end, whole.offset);
        const auto taken = named.subspan(at, end - at);
        const auto was = left.subspan(at, end - at);
        const auto now = current.subspan(at, end - at);
        if (!std::equal(was.begin(), was.end(), taken.begin()) && std::equal(was.begin(), was.end(), now.begin())) {
            std::copy(taken.begin(), taken.end(), now.begin());
            changed = true;
        }
        at = end;
    }
    return changed;
}

std::vector<std::uint16_t> SourcesOf(const TLogicFunction& f)
{
    return {f.Source.begin(), f.Source.begin() + f.SourceCount()};
}

// A logic function's sources that the move took: those of named that left lacks (a source list
// closes up behind a source that goes), or that it holds otherwise. Each comes back into current
// where the sources in front of it stand as the cut left them; the user's own sources stay.
std::optional<std::vector<std::uint8_t>> PutBackSources(Bytes left, Bytes named, Bytes current)
{
    const auto was = SourcesOf(DecodeLogicFunction(left));
    const auto taken = SourcesOf(DecodeLogicFunction(named));
    TLogicFunction merged = DecodeLogicFunction(current);
    const auto now = SourcesOf(merged);
    std::vector<std::uint16_t> out = now;
    if (was.size() == taken.size()) {
        for (std::size_t j = 0; j < was.size(); ++j)
            if (was[j] != taken[j] && j < now.size() && now[j] == was[j])
                out[j] = taken[j];
    } else if (was.size() < taken.size()) {
        // Where each source the cut took stood: in front of the one it was followed by in left.
        std::vector<std::pair<std::size_t, std::uint16_t>> gone;
        std::size_t kept = 0;
        for (const std::uint16_t source : taken) {
            if (kept < was.size() && source == was[kept])
                ++kept;
            else
                gone.emplace_back(kept, source);
        }
        if (kept != was.size())
            return std::nullopt;
        std::size_t inserted = 0;
        for (const auto& [place, source] : gone) {
            if (place > now.size() || !std::equal(was.begin(), was.begin() + static_cast<std::ptrdiff_t>(place), now.begin()))
                continue;
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(place + inserted), source);
            ++inserted;
        }
    }
    if (out == now || out.size() > merged.Source.size())
        return std::nullopt;
    std::copy(out.begin(), out.end(), merged.Source.begin());
    merged.Head = static_cast<std::uint8_t>((merged.Head & 0xC0) | out.size());
    return EncodeLogicFunction(merged);
}

// The record as it stands in the device (current) with what the move took from it put back;
// nullopt when nothing comes back.
std::optional<std::vector<std::uint8_t>> PutBackRecord(int type, const RecordGrain& grain, Bytes left, Bytes named,
                                                       Bytes current)
{
    if (type == stLogicFkt)
        return PutBackSources(left, named, current);
    std::vector<std::uint8_t> merged(current.begin(), current.end());
    if (left.size() == named.size())
        return PutBackFields(left, named, merged, grain.Whole) ? std::optional(merged) : std::nullopt;
    // A record the move changed in length comes back whole, where it stands as the cut left it.
    if (std::equal(left.begin(), left.end(), current.begin(), current.end()))
        return std::vector<std::uint8_t>(named.begin(), named.end());
    return std::nullopt;
}

// The structure as it stands (current), with what the move took (where left and named differ)
// put back record by record; nullopt when nothing comes back.
std::optional<std::vector<std::uint8_t>> MergeRecords(int type, const std::vector<std::uint8_t>& left,
                                                      const std::vector<std::uint8_t>& named,
                                                      const std::vector<std::uint8_t>& current)
{
    const RecordGrain grain = GrainOf(type);
    const auto split = [&grain](Bytes p) { return grain.Split ? grain.Split(p) : std::vector<RecordSpan>{}; };
    const auto leftRecords = split(left);
    const auto namedRecords = split(named);
    const auto currentRecords = split(current);
    if (!grain.Split || leftRecords.size() != namedRecords.size() ||
        !std::equal(left.begin() + static_cast<std::ptrdiff_t>(RecordsEnd(leftRecords)), left.end(),
                    named.begin() + static_cast<std::ptrdiff_t>(RecordsEnd(namedRecords)), named.end())) {
        // No records to go by: the structure's words by their places, or the structure whole
        // where it stands as the cut left it.
        std::vector<std::uint8_t> merged = current;
        if (PutBackFields(left, named, merged))
            return merged;
        if (current == left && left.size() != named.size())
            return named;
        return std::nullopt;
    }
    struct Replacement {
        RecordSpan at;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Replacement> replacements;
    for (std::size_t i = 0; i < leftRecords.size(); ++i) {
        const Bytes was = Part(left, leftRecords[i]);
        const Bytes taken = Part(named, namedRecords[i]);
        if (std::equal(was.begin(), was.end(), taken.begin(), taken.end()))
            continue;
        std::optional<std::size_t> into;
        if (grain.NumberAt) {
            const std::size_t at = *grain.NumberAt;
            for (std::size_t j = 0; j < currentRecords.size() && at < was.size(); ++j)
                if (at < currentRecords[j].length && current[currentRecords[j].offset + at] == was[at])
                    into = j;
        } else if (i < currentRecords.size()) {
            into = i;
        }
        if (!into)
            continue;
        if (auto merged = PutBackRecord(type, grain, was, taken, Part(current, currentRecords[*into])))
            replacements.push_back({currentRecords[*into], std::move(*merged)});
    }
    if (replacements.empty())
        return std::nullopt;
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.at.offset > b.at.offset; });
    std::vector<std::uint8_t> merged = current;
    for (const Replacement& r : replacements) {
        const auto at = merged.begin() + static_cast<std::ptrdiff_t>(r.at.offset);
        merged.erase(at, at + static_cast<std::ptrdiff_t>(r.at.length));
        merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(r.at.offset), r.bytes.begin(), r.bytes.end());
    }
    return merged;
}

// The fader assignments (structure 6) and the fixed insert points (35) as lists of records, each
// with the fader it belongs to.
struct FaderList {
    std::uint8_t Type;
    std::vector<RecordSpan> (*Split)(Bytes);
    std::size_t FaderAt;
};
constexpr FaderList kFaderLists[] = {
    {stChannelAssign, [](Bytes p) { return FaderRecords(p); }, 2},
    {stFixedInsert, [](Bytes p) { return p.size() < 2 ? std::vector<RecordSpan>{} : Spans(FixedList{p[0], p[1]}, p); }, 0},
};

// Where each fader's record stands in each list, by its place among the records.
std::vector<std::pair<int, std::size_t>> FaderRecordPlaces(const TDevice& device, const FaderList& list, int first)
{
    std::vector<std::pair<int, std::size_t>> places;
    const auto payload = device.GetData(list.Type);
    const auto records = list.Split(payload);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (list.FaderAt >= records[i].length)
            continue;
        const int strip = payload[records[i].offset + list.FaderAt] - first;
        if (strip >= 0 && strip < kFaderStripsPerModule)
            places.emplace_back(strip, i);
    }
    return places;
}

// Puts the records of the faders from first on back to the places they had (in the order of
// the places), so that a module moved back holds its records where it held them.
void KeepFaderRecordPlaces(TDevice& device, const FaderList& list, int first,
                           const std::vector<std::pair<int, std::size_t>>& places)
{
    auto payload = device.GetData(list.Type);
    const auto before = payload;
    for (const auto& [strip, place] : places) {
        const auto records = list.Split(payload);
        for (std::size_t i = 0; i < records.size(); ++i)
            if (list.FaderAt < records[i].length && payload[records[i].offset + list.FaderAt] == first + strip) {
                MoveRecord(payload, records, i, std::min(place, records.size() - 1));
                break;
            }
    }
    if (payload != before)
        device.SetData(list.Type, payload);
}

// The keys of the setup entries and of the structures in the order they stand in the image.
HeldModule::EntryOrder OrderOf(TDevice& device)
{
    HeldModule::EntryOrder order;
    const auto image = device.GetAllData();
    if (image.size() < TDevice::HeaderSize)
        return order;
    const std::size_t setupEnd = TDevice::HeaderSize + readBE16(image, dh::SetupSize);
    const std::size_t structEnd = setupEnd + readBE16(image, dh::StructSize);
    EntryRef entry;
    std::uint8_t key = 0;
    for (EntryWalker walk(image, TDevice::HeaderSize, setupEnd, image[dh::SetupCount]); walk.Next(entry, key);)
        order.Setup.push_back(key);
    for (EntryWalker walk(image, setupEnd, structEnd, image[dh::StructCount]); walk.Next(entry, key);)
        order.Structures.push_back(key);
    return order;
}

// Every write puts its entry in front of the others: the entries that stood in order stand so
// again (those added since stand behind them).
void KeepEntryOrder(TDevice& device, const HeldModule::EntryOrder& order)
{
    if (OrderOf(device) == order)
        return;
    for (auto key = order.Structures.rbegin(); key != order.Structures.rend(); ++key)
        if (const auto payload = device.GetData(*key); !payload.empty())
            device.SetData(*key, payload);
    for (auto key = order.Setup.rbegin(); key != order.Setup.rend(); ++key)
        if (const auto payload = device.GetSetupData(*key); !payload.empty())
            device.SetSetupData(*key, payload);
}

// Brings back into device what the move changed from left to named, record by record wherever
// device stands as left. Key records are merged one by one, found by their key: a key written
// anew since (as a save writes key 0 of every module) stands at the end of its module's records
// by now, and a module may stand in another slot; the other setup entries are taken whole.
void BringBack(TDevice& device, const TDevice& left, const TDevice& named)
{
    bool changed = false;
    for (int type = 1; type < 256; ++type) {
        // The fitting writes the DSP assignment anew.
        if (type == stDSPAssign)
            continue;
        const auto id = static_cast<std::uint8_t>(type);
        const auto was = left.GetData(id);
        const auto now = named.GetData(id);
        if (was == now)
            continue;
        if (const auto merged = MergeRecords(type, was, now, device.GetData(id))) {
            device.SetData(id, *merged);
            changed = true;
        }
    }

    const auto& moduleSlots = ConsoleModuleSlots();
    const auto wasEntries = left.SetupEntries();
    const auto nowEntries = named.SetupEntries();
    for (std::size_t id = 0; id < wasEntries.size(); ++id) {
        const auto was = AsMade(wasEntries[id]);
        auto now = std::vector<std::uint8_t>(nowEntries[id].begin(), nowEntries[id].end());
        if (was == AsMade(now))
            continue;
        const auto slot = static_cast<std::uint8_t>(id);
        const bool module = std::find(moduleSlots.begin(), moduleSlots.end(), slot) != moduleSlots.end();
        if (!module && !IsSharedKeyTable(slot)) {
            const auto current = device.GetSetupData(slot);
            if (AsMade(current) != was)
                continue;
            if (now.size() > 4 && current.size() > 4 && IsFaderFamilyEntry(now))
                now[4] = current[4];
            device.SetSetupData(slot, now);
            changed = true;
            continue;
        }
        for (std::size_t n = 0; n < KeyRecordCount(now); ++n) {
            const auto record = std::span<const std::uint8_t>(now).subspan(kModuleHead + kKeyRecordSize * n, kKeyRecordSize);
            const auto before = FindKeyRecord(was, record[0]);
            if (!before || std::equal(record.begin(), record.end(), before->begin()))
                continue;
            // The record of this key of this module: the module found by its type and ID, a
            // fader module by its kind (its number is the renumbering's).
            std::vector<std::uint8_t> found;
            std::uint8_t into = 0;
            std::size_t at = 0;
            int candidates = 0;
            for (const std::uint8_t target : module ? moduleSlots : std::vector<std::uint8_t>{slot}) {
                auto current = device.GetSetupData(target);
                const auto offset = KeyRecordOffset(current, record[0]);
                if ((module && !SameModule(current, was)) || !offset)
                    continue;
                ++candidates;
                found = std::move(current);
                into = target;
                at = *offset;
            }
            if (candidates != 1)
                continue;
            // The key's function is one field: it comes back whole where the user left it alone.
            if (PutBackFields(*before, record, std::span(found).subspan(at, kKeyRecordSize), {kf::Function, kKeyRecordSize - kf::Function})) {
                device.SetSetupData(into, found);
                changed = true;
            }
        }
    }

    auto header = device.GetHeader();
    bool headerChanged = false;
    for (const auto& words : {std::span<const std::size_t>(HeaderAudioReferences), std::span<const std::size_t>(HeaderLogicReferences)})
        for (const std::size_t at : words) {
            const std::uint16_t was = readBE16(left.Header(), at);
            const std::uint16_t now = readBE16(named.Header(), at);
            if (was != now && readBE16(header, at) == was) {
                writeBE16(header, at, now);
                headerChanged = true;
            }
        }
    if (headerChanged)
        device.SetHeader(header, true);
    if (changed || headerChanged) {
        device.FLogicSourcesChanged = true;
        device.FAudioSourcesChanged = true;
    }
}

} // namespace

HeldModule HeldModule::Take(TDevice& device, std::uint8_t slot, std::optional<std::uint8_t> above, bool cut,
                            const KeyModuleRelease& release, int moduleIDs)
{
    HeldModule held;
    const auto entry = device.GetSetupData(slot);
    held.FOwn = device.CopyAside();
    held.FSlot = slot;
    held.FAbove = above;
    held.FConfiguration = device.ConfigurationID();
    const bool fader = IsFaderModule(ModuleType(entry)) && entry.size() > 4 && entry[4] < kMaxFaderModules;
    if (cut)
        held.FOrder = OrderOf(device);
    if (fader && cut)
        for (std::size_t n = 0; n < std::size(kFaderLists); ++n)
            held.FRecordPlaces[n] = FaderRecordPlaces(device, kFaderLists[n], kFaderStripsPerModule * entry[4]);
    const bool keyModule = !fader && release && entry.size() > 4 && !IsFaderFamilyEntry(entry);
    if ((fader || keyModule) && cut)
        held.FNamed = device.CopyAside();
    if (cut) {
        if (above)
            device.SetSetupData(*above, {});
        device.SetSetupData(slot, {});
    }
    if (keyModule && cut) {
        // The module leaves the device as Delete Module takes it; the copy keeps what named it.
        held.FNamed->SetSetupData(slot, {});
        held.FRelease = release;
        held.FCutModuleID = entry[4];
        held.FModuleIDs = std::max(1, moduleIDs);
        release(device, entry);
    }
    const FaderRenumbering renumbering = RenumberFaderModules(device);
    if (fader) {
        const int module = entry[4];
        // Only the held faders' records stay in the copy, under their parking numbers; the copy
        // counts them among its faders, so that deleting a channel reaches them too.
        TDevice& own = *held.FOwn;
        const FaderModuleRecords records = TakeFaderModuleRecords(own, module);
        own.SetData(stChannelAssign, {});
        own.SetData(stFixedInsert, {});
        own.WriteHeaderCount(dh::FaderCount, kFaderStripsPerModule * (kParkedFaderModule + 1));
        PutFaderModuleRecords(own, kParkedFaderModule, records);
        // The module's own keys name its faders as they go; a copy's stay with the original.
        RenumberFaderRecords(own, cut ? renumbering.With(module, kMovingFaderModule) : renumbering);
    }
    if (held.FNamed && fader) {
        TDevice& named = *held.FNamed;
        // The faders' own records are held above; the module is out.
        named.SetData(stChannelAssign, {});
        for (int s = 0; s < kFaderStripsPerModule; ++s) {
            TFixedInsert none{static_cast<std::uint8_t>(kFaderStripsPerModule * entry[4] + s), 0, 0};
            SetFixedInsert(named, none.Fader, none);
        }
        named.SetSetupData(slot, {});
        if (above)
            named.SetSetupData(*above, {});
        RenumberFaderRecords(named, renumbering.With(entry[4], kMovingFaderModule));
    }
    device.Follow(held.FNamed);
    device.Follow(held.FOwn);
    return held;
}

std::vector<std::uint8_t> HeldModule::Entry() const
{
    return FOwn ? FOwn->GetSetupData(FSlot) : std::vector<std::uint8_t>{};
}

std::optional<std::vector<std::uint8_t>> HeldModule::Overbridge() const
{
    if (!FOwn || !FAbove)
        return std::nullopt;
    return FOwn->GetSetupData(*FAbove);
}

void HeldModule::SetModuleID(std::uint8_t id)
{
    auto entry = Entry();
    if (entry.size() <= 4)
        return;
    entry[4] = id;
    FOwn->SetSetupData(FSlot, entry);
}

bool HeldModule::IsFrom(const TDevice& device) const
{
    return FOwn && device.ConfigurationID() == FConfiguration;
}

void HeldModule::Place(TDevice& device, std::uint8_t slot, bool withOverbridge)
{
    if (!FOwn)
        return;
    const bool home = IsFrom(device);
    if (FNamed && !home) {
        // The cut goes to another device: its faders are out of this one for good.
        RenumberFaderRecords(*FOwn, FaderRenumbering().With(kMovingFaderModule, FaderRenumbering::kGone));
        FNamed.reset();
        FRelease = {};
    }
    // The copies aside take this paste's renumbering below, from the numbers they hold.
    if (home) {
        device.Unfollow(FOwn.get());
        device.Unfollow(FNamed.get());
    }
    auto entry = Entry();
    const bool fader = IsFaderModule(ModuleType(entry));
    if (withOverbridge)
        if (const auto bridge = Overbridge())
            device.SetSetupData(static_cast<std::uint8_t>(slot + 10), *bridge);
    if (fader)
        ModuleEntryWriter(entry).SetModuleNumber(kUnnumberedFaderModule);
    device.SetSetupData(slot, entry);
    const FaderRenumbering placed = RenumberFaderModules(device);
    if (!home)
        return;
    const auto numbered = device.GetSetupData(slot);
    const int module = fader && numbered.size() > 4 ? numbered[4] : -1;
    FaderRenumbering follow = placed;
    if (FNamed && fader) {
        follow = placed.With(kMovingFaderModule, module);
        BringBackFaderNames(device, placed.With(kMovingFaderModule, FaderRenumbering::kGone), follow);
    } else if (FNamed) {
        BringBackKeyNames(device, numbered);
    }
    const bool moved = FNamed != nullptr;
    FNamed.reset();
    FRelease = {};
    RenumberFaderRecords(*FOwn, follow);
    if (module >= 0) {
        PutFaderModuleRecords(device, module, TakeFaderModuleRecords(*FOwn, kParkedFaderModule));
        // A move ends where the module's records stood.
        for (std::size_t n = 0; n < std::size(kFaderLists); ++n)
            KeepFaderRecordPlaces(device, kFaderLists[n], kFaderStripsPerModule * module, FRecordPlaces[n]);
    }
    FRecordPlaces = {};
    // A move ends with the entries where they stood.
    if (moved)
        KeepEntryOrder(device, FOrder);
    FOrder = {};
    device.Follow(FOwn);
}

void HeldModule::BringBackFaderNames(TDevice& device, const FaderRenumbering& without, const FaderRenumbering& with)
{
    // The device as the cut left it, had nothing else changed: the copy with the faders gone.
    const auto left = FNamed->CopyAside();
    RenumberFaderRecords(*left, without);
    RenumberFaderRecords(*FNamed, with);
    BringBack(device, *left, *FNamed);
}

void HeldModule::BringBackKeyNames(TDevice& device, const std::vector<std::uint8_t>& entry)
{
    if (entry.size() <= 4 || !FRelease)
        return;
    const int id = entry[4];
    // The device as the cut left it, had nothing else changed: what named the module under the ID
    // it was cut with let go, as Delete Module lets it go.
    std::vector<std::uint8_t> cutEntry = entry;
    cutEntry[4] = FCutModuleID;
    const auto left = FNamed->CopyAside();
    FRelease(*left, cutEntry);
    if (id != FCutModuleID) {
        // Another module took its ID meanwhile: all that named the module goes to the new one,
        // its keys with records and without, and its pot names.
        const int from = KeyLogicID(FCutModuleID, 0);
        const int to = KeyLogicID(id, 0);
        const int keys = KeyLogicID(FModuleIDs, 0) - KeyLogicID(0, 0);
        MapLogicReferences(*FNamed, [from, to, keys](int r) { return r >= from && r < from + keys ? r - from + to : r; });
        auto named = FNamed->GetData(stPots);
        auto was = left->GetData(stPots);
        const auto now = device.GetData(stPots);
        for (int pot = 1; pot < kPotsPerModuleID; ++pot) {
            const auto place = [](int moduleID, int k) {
                return static_cast<std::size_t>(PotSlot(kPotsPerModuleID * moduleID + k)) * kPotNameWidth;
            };
            const std::size_t old = place(FCutModuleID, pot);
            const std::size_t at = place(id, pot);
            if (std::max(old, at) + kPotNameWidth > std::min({named.size(), was.size(), now.size()}))
                continue;
            // The new place holds what the paste named it; the old one is another module's now.
            std::copy_n(named.begin() + static_cast<std::ptrdiff_t>(old), kPotNameWidth, named.begin() + static_cast<std::ptrdiff_t>(at));
            std::copy_n(was.begin() + static_cast<std::ptrdiff_t>(old), kPotNameWidth, named.begin() + static_cast<std::ptrdiff_t>(old));
            std::copy_n(now.begin() + static_cast<std::ptrdiff_t>(at), kPotNameWidth, was.begin() + static_cast<std::ptrdiff_t>(at));
        }
        FNamed->SetData(stPots, named);
        left->SetData(stPots, was);
    }
    BringBack(device, *left, *FNamed);
}

} // namespace kvr::model
