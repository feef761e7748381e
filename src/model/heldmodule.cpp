#include "model/heldmodule.h"

#include "kvrdata/byteorder.h"
#include "model/adaptation.h"
#include "model/device.h"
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

// How a structure is split into the records that a move brings back one by one: a record comes
// back where the user left it as the cut left it. Lists, which the user adds to, moves in and
// removes from without a pass, are matched by content: a record at its old place first, else the
// one record that stands as it did. Fixed places (pot names, monitor sources) are matched by their
// place. Structures of no known layout come back whole, where they stand as the cut left them.
struct RecordGrain {
    std::vector<RecordSpan> (*Split)(std::span<const std::uint8_t>) = nullptr;
    bool ByContent = false;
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
        return {[](P p) { return LogicFunctionRecords(p); }, true};
    case stScript:
        return {[](P p) { return ScriptRecords(p); }, true};
    case stLogicDelay:
        return {[](P p) { return Spans(kLogicDelayList, p); }, true};
    case stLevelDetect:
        return {[](P p) { return Spans(LevelDetectList(p), p); }, true};
    case stFCH:
        return {[](P p) { return Spans(kFaderChannelList, p); }, true};
    case stOutFkt:
        return {[](P p) { return WalkOutputFunctions(p); }, true};
    case stProc:
        return {[](P p) { return WalkFixedProcessings(p, std::numeric_limits<int>::max()); }, true};
    case stSOF:
        return {[](P p) { return WalkSOFs(p); }, true};
    case stSourceList:
        return {[](P p) { return SourceListSpans(p); }, true};
    case stGLAssign:
        return {[](P p) { return Spans(FixedList{2, 4}, p); }, true};
    case stPots:
        return {[](P p) { return Spans(FixedList{0, kPotNameWidth}, p); }, false};
    case stMonitorBus: case stUserGroups:
        return {[](P p) { return Spans(FixedList{0, 2}, p); }, false};
    default:
        return {};
    }
}

bool SameBytes(std::span<const std::uint8_t> a, const RecordSpan& ra, std::span<const std::uint8_t> b, const RecordSpan& rb)
{
    return ra.length == rb.length && std::equal(a.begin() + static_cast<std::ptrdiff_t>(ra.offset),
                                                a.begin() + static_cast<std::ptrdiff_t>(ra.offset + ra.length),
                                                b.begin() + static_cast<std::ptrdiff_t>(rb.offset));
}

// The structure as it stands, with each record that the move changed (from was to now) brought
// back where it still stands as was; nullopt when nothing comes back.
std::optional<std::vector<std::uint8_t>> MergeRecords(int type, const std::vector<std::uint8_t>& was,
                                                      const std::vector<std::uint8_t>& now,
                                                      const std::vector<std::uint8_t>& current)
{
    const RecordGrain grain = GrainOf(type);
    const auto split = [&grain](std::span<const std::uint8_t> p) {
        return grain.Split ? grain.Split(p) : std::vector<RecordSpan>{};
    };
    const auto wasRecords = split(was);
    const auto nowRecords = split(now);
    const auto currentRecords = split(current);
    if (!grain.Split || wasRecords.size() != nowRecords.size() ||
        !std::equal(was.begin() + static_cast<std::ptrdiff_t>(RecordsEnd(wasRecords)), was.end(),
                    now.begin() + static_cast<std::ptrdiff_t>(RecordsEnd(nowRecords)), now.end())) {
        // No records to go by: the whole structure, where it stands as the cut left it.
        if (current != was)
            return std::nullopt;
        return now;
    }
    struct Replacement {
        RecordSpan at;
        RecordSpan from;
    };
    std::vector<Replacement> replacements;
    std::vector<bool> taken(currentRecords.size(), false);
    for (std::size_t i = 0; i < wasRecords.size(); ++i) {
        if (SameBytes(was, wasRecords[i], now, nowRecords[i]))
            continue;
        std::optional<std::size_t> into;
        if (i < currentRecords.size() && !taken[i] && SameBytes(current, currentRecords[i], was, wasRecords[i]))
            into = i;
        else if (grain.ByContent) {
            // The one record that stands as this one did: another like it leaves the choice open.
            int candidates = 0;
            for (std::size_t j = 0; j < currentRecords.size(); ++j)
                if (!taken[j] && SameBytes(current, currentRecords[j], was, wasRecords[i])) {
                    ++candidates;
                    into = j;
                }
            if (candidates != 1)
                into.reset();
        }
        if (!into)
            continue;
        taken[*into] = true;
        replacements.push_back({currentRecords[*into], nowRecords[i]});
    }
    if (replacements.empty())
        return std::nullopt;
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.at.offset > b.at.offset; });
    std::vector<std::uint8_t> merged = current;
    for (const Replacement& r : replacements) {
        const auto at = merged.begin() + static_cast<std::ptrdiff_t>(r.at.offset);
        merged.erase(at, at + static_cast<std::ptrdiff_t>(r.at.length));
        merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(r.at.offset),
                      now.begin() + static_cast<std::ptrdiff_t>(r.from.offset),
                      now.begin() + static_cast<std::ptrdiff_t>(r.from.offset + r.from.length));
    }
    return merged;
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
            // The one record of this key, of this module, that stands as the cut left it.
            std::vector<std::uint8_t> found;
            std::uint8_t into = 0;
            std::size_t at = 0;
            int candidates = 0;
            for (const std::uint8_t target : module ? moduleSlots : std::vector<std::uint8_t>{slot}) {
                auto current = device.GetSetupData(target);
                const auto offset = KeyRecordOffset(current, record[0]);
                if ((module && !SameModule(current, was)) || !offset ||
                    !std::equal(before->begin(), before->end(), current.begin() + static_cast<std::ptrdiff_t>(*offset)))
                    continue;
                ++candidates;
                found = std::move(current);
                into = target;
                at = *offset;
            }
            if (candidates != 1)
                continue;
            std::copy(record.begin(), record.end(), found.begin() + static_cast<std::ptrdiff_t>(at));
            device.SetSetupData(into, found);
            changed = true;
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
                            const KeyModuleRelease& release)
{
    HeldModule held;
    const auto entry = device.GetSetupData(slot);
    held.FOwn = device.CopyAside();
    held.FSlot = slot;
    held.FAbove = above;
    held.FConfiguration = device.ConfigurationID();
    const bool fader = IsFaderModule(ModuleType(entry)) && entry.size() > 4 && entry[4] < kMaxFaderModules;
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
    FNamed.reset();
    FRelease = {};
    RenumberFaderRecords(*FOwn, follow);
    if (module >= 0)
        PutFaderModuleRecords(device, module, TakeFaderModuleRecords(*FOwn, kParkedFaderModule));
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
    const ModuleEntryView module(entry);
    const int id = module.ModuleNumber();
    if (id != FCutModuleID) {
        // Another module took its ID meanwhile: what named its keys names them under the new one.
        std::vector<std::pair<int, int>> moved;
        for (std::size_t i = 0; i < module.KeyRecords(); ++i) {
            const int key = module.KeyRecord(i)[kf::Key];
            moved.emplace_back(KeyLogicID(FCutModuleID, key), KeyLogicID(id, key));
        }
        MapLogicReferences(*FNamed, [&moved](int r) {
            for (const auto& [from, to] : moved)
                if (r == from)
                    return to;
            return r;
        });
    }
    // The device as the cut left it, had nothing else changed.
    const auto left = FNamed->CopyAside();
    FRelease(*left, entry);
    if (id != FCutModuleID) {
        // Its pots were named anew with the ID.
        const auto pots = left->GetData(stPots);
        FNamed->SetData(stPots, pots);
    }
    BringBack(device, *left, *FNamed);
}

} // namespace kvr::model
