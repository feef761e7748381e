/*
 * Edits fader channels, faders, pool names and fader module numbering in a device's stored
 * records. Fader channels are fixed-size records in the stFCH list, with labels kept apart.
 * Adding, inserting or deleting one keeps the header's fader channel count, the labels and the
 * logic and audio source flags in step. Deleting also cascades through group logic, clean feeds,
 * logics, fader assignments and keys. Faders live in stChannelAssign, and each fader write reruns
 * the DSP resource check. Module removal and renumbering walk the lower-row slots to number fader
 * modules consecutively and move fader records with them.
 */
#include "model/dspfitdevice.h"
#include "model/faderaccess.h"

#include "model/cardrecords.h"
#include "model/device.h"
#include "model/faderchannels.h"
#include "model/fadernumbers.h"
#include "model/heldmodule.h"
#include "model/keyaccess.h"
#include "model/keyrecords.h"
#include "model/recordhooks.h"
#include "model/recordtext.h"
#include "model/smallrecordaccess.h"

#include <algorithm>
#include <array>
#include <set>

namespace kvr::model {

namespace {

// The lower-row slots of the six consoles, nine each, in the order fader modules are numbered.
constexpr auto kLowerRowSlots = [] {
    // Slot numbers are 100 + 20 * console + position, so console 2, position 3 is slot 143.
    std::array<std::uint8_t, 6 * 9> slots{};
    std::size_t i = 0;
    for (int console = 0; console < 6; ++console)
        for (int position = 0; position < 9; ++position)
            slots[i++] = static_cast<std::uint8_t>(100 + 20 * console + position);
    return slots;
}();

// Group logic holds a byte pair per group, the second byte naming a fader channel. Only the first
// four pairs are looked at.
constexpr std::size_t kGroupLogicGroups = 4;

void SetBothFlags(TDevice& device)
{
    device.FLogicSourcesChanged = true;
    device.FAudioSourcesChanged = true;
}

void ChangeFaderChannelCount(TDevice& device, int delta)
{
    // The new count is clamped to 0..255, so removing at 0 or adding at 255 does not wrap the
    // header byte.
    const int count = device.Header()[dh::FaderChannelCount] + delta;
    device.WriteHeaderCount(dh::FaderChannelCount, static_cast<std::uint8_t>(std::clamp(count, 0, 255)));
}

void RemoveOldPoolNames(TDevice& device)
{
    std::vector<std::uint8_t> old;
    // An old pool name block that is present is emptied, and an absent one is left alone.
    if (device.GetData(stOldPoolNames, old))
        device.SetData(stOldPoolNames, {});
}

std::vector<RecordSpan> FaderChannelSpans(std::size_t payloadSize)
{
    std::vector<RecordSpan> spans;
    // Each span is one whole record of kFaderChannelSize bytes, in list order, as MoveRecord
    // expects.
    for (std::size_t i = 0; i < kFaderChannelList.count(payloadSize); ++i)
        spans.push_back({kFaderChannelList.offset(i), kFaderChannelSize});
    return spans;
}

void StoreNewLabel(TDevice& device, int number)
{
    TFaderChannelLabel label;
    label.Number = static_cast<std::uint8_t>(number);
    // Every new channel gets the label New under its number.
    SetLabel(label.Label, "New");
    SetFaderChannelLabel(device, number, label);
}

// A key record that selects fader channel N (byte 36), by the module's kind of keys.
bool KeySelectsChannel(const TKeyRecord& r, int moduleType, int number)
{
    // Byte 36 must name the channel. Modules with a shared key table then need byte 31 at 31, and
    // others need byte 31 at 15 and byte 32 at 31.
    if (r[36] != number)
        return false;
    if (SharedKeyTableOf(moduleType))
        return r[31] == 31;
    return r[31] == 15 && r[32] == 31;
}

void RedirectChannelKeys(TDevice& device, int number, int replacement)
{
    ForEachModuleSlot([&](std::uint8_t slot) {
        std::vector<std::uint8_t> entry;
        if (!device.GetSetupData(slot, entry))
            return;
        const int type = ModuleType(entry);
        // Keys are checked up to the module's key count, plus 5 for type 13, or up to the shared
        // table's reserved key if that is higher. Each matching key is written back pointing at
        // replacement.
        int last = ModuleKeyCount(type) + (type == 13 ? 5 : 0);
        if (const auto table = SharedKeyTableOf(type))
            last = std::max(last, table->ReservedKey);
        for (int key = 0; key <= last; ++key) {
            TKeyRecord r;
            const int own = GetKeyFunction(device, key, r, slot);
            if (!KeySelectsChannel(r, type, number))
                continue;
            r[36] = static_cast<std::uint8_t>(replacement);
            SetKeyFunction(device, key, r, own, slot);
        }
    });
}

} // namespace


int GetFreeFaderChannelNumber(TDevice& device)
{
    // kNoFaderChannelNumber comes back both for a dummy device and when no number is free.
    if (device.IsDummy())
        return kNoFaderChannelNumber;
    return FreeFaderChannelNumber(device.GetData(stFCH));
}

int AddFaderChannel(TDevice& device)
{
    // A dummy device gives 0. Otherwise the result is the new number, or kNoFaderChannelNumber if
    // no number is free or the grown list is refused.
    if (device.IsDummy())
        return 0;
    auto payload = device.GetData(stFCH);
    const int number = FreeFaderChannelNumber(payload);
    if (number == kNoFaderChannelNumber)
        return kNoFaderChannelNumber;
    // The new record is told whether any pool names exist.
    const auto record = EncodeFaderChannel(NewFaderChannel(number, !device.GetData(stPoolNames).empty()));
    // The record goes right after the last whole record of the list.
    InsertBytes(payload, kFaderChannelList.end(payload.size()), record);
    if (!device.SetData(stFCH, payload))
        return kNoFaderChannelNumber; // refused by the size limit: nothing was added
    // The count and label change only after the list is stored.
    ChangeFaderChannelCount(device, +1);
    StoreNewLabel(device, number);
    SetBothFlags(device);
    return number;
}

void InsertFaderChannel(TDevice& device, int position)
{
    if (device.IsDummy())
        return;
    auto payload = device.GetData(stFCH);
    const int number = FreeFaderChannelNumber(payload);
    if (number == kNoFaderChannelNumber)
        return;
    const auto record = EncodeFaderChannel(NewFaderChannel(number, !device.GetData(stPoolNames).empty()));
    // The label is stored before the position check and before the list write, so it stays
    // whatever path follows.
    StoreNewLabel(device, number);
    // A negative position, or one at or past the record count, appends through AddFaderChannel
    // instead.
    if (position < 0 || static_cast<std::size_t>(position) >= kFaderChannelList.count(payload.size())) {
        AddFaderChannel(device);
        return;
    }
    InsertBytes(payload, kFaderChannelList.offset(static_cast<std::size_t>(position)), record);
    // The list is cut back to whole records after the insertion.
    payload.resize(kFaderChannelList.end(payload.size()));
    SetBothFlags(device);
    if (device.SetData(stFCH, payload))
        ChangeFaderChannelCount(device, +1);
}

int GetFaderChannel(TDevice& device, int number, TFaderChannel& out)
{
    if (!device.IsDummy()) {
        const auto payload = device.GetData(stFCH);
        if (const auto at = FindFaderChannel(payload, number)) {
            out = DecodeFaderChannel(std::span(payload).subspan(*at, kFaderChannelSize));
            return 1;
        }
    }
    // On a miss or for a dummy device, only out.Number is reset to 0. The other fields keep what
    // the caller passed.
    out.Number = 0;
    return 0;
}

int GetFaderChannelByIndex(TDevice& device, int position, TFaderChannel& out)
{
    if (!device.IsDummy() && position >= 0) {
        const auto payload = device.GetData(stFCH);
        if (static_cast<std::size_t>(position) < kFaderChannelList.count(payload.size())) {
            out = DecodeFaderChannel(std::span(payload).subspan(
                kFaderChannelList.offset(static_cast<std::size_t>(position)), kFaderChannelSize));
            return 1;
        }
    }
    out.Number = 0;
    return 0;
}

void SetFaderChannel(TDevice& device, int number, const TFaderChannel& record)
{
    if (device.IsDummy())
        return;
    auto payload = device.GetData(stFCH);
    // Only an existing channel is overwritten in place, and an unknown number changes nothing.
    const auto at = FindFaderChannel(payload, number);
    if (!at)
        return;
    const auto bytes = EncodeFaderChannel(record);
    std::copy(bytes.begin(), bytes.end(), payload.begin() + static_cast<std::ptrdiff_t>(*at));
    device.SetData(stFCH, payload);
    SetBothFlags(device);
}

namespace {

void DeleteFaderChannelOf(TDevice& device, int number)
{
    // The cascade touches many records; the fitting runs once, when it is done.
    FittingAtEnd fitting(device);
    // Group logic: every group tied to the channel lets go of it.
    std::vector<std::uint8_t> groups;
    if (device.GetData(stGroupLogic, groups)) {
        // The loop stops after four groups or at the block's end, whichever comes first.
        for (std::size_t g = 0; g < kGroupLogicGroups && 2 * g + 1 < groups.size(); ++g)
            if (groups[2 * g + 1] == number)
                groups[2 * g + 1] = 0;
        device.SetData(stGroupLogic, groups);
    }

    auto payload = device.GetData(stFCH);
    if (const auto at = FindFaderChannel(payload, number)) {
        // The clean feed flag is read before the record is erased.
        const bool cleanFeed = (payload[*at + 18] & kFCHCleanFeed) != 0;
        EraseBytes(payload, *at, kFaderChannelSize);
        SetBothFlags(device);
        if (device.SetData(stFCH, payload))
            ChangeFaderChannelCount(device, -1);
        if (cleanFeed)
            DeleteCleanFeed(device, number);
        AdaptLogics(device, kFaderStartChannelBase + number, 0, amDelete);
        AdaptLogics(device, kFaderFunctionChannelBase + number, 0, amDelete);
        AdaptLogics(device, kPFLChannelBase + number, 0, amDelete);
        // Talkback logics are adapted only for channels 1 to 40.
        if (number >= 1 && number <= 40)
            AdaptLogics(device, kTalkbackChannelBase + number, 0, amDelete);
    }

    // The label is cleared even when no channel record was found.
    SetFaderChannelLabel(device, number, TFaderChannelLabel{});

    // Every fader that holds an assignment, also one of a cut module waiting for its paste.
    std::set<int> assigned;
    // Faders are taken from the assignment records, not the placed count, so a fader of a held
    // module is released too.
    const auto assignments = device.GetData(stChannelAssign);
    for (const RecordSpan& r : FaderRecords(assignments))
        assigned.insert(assignments[r.offset + 2]);
    for (const int f : assigned) {
        TFader fader;
        if (GetFader(device, f, fader) == 0 || fader.FaderChannel != number)
            continue;
        // The fader keeps its record but names no channel, with no global pot and no chain
        // entries.
        fader.FaderChannel = 0xFF;
        fader.GlobalPot = 0;
        fader.Count = 0;
        SetFader(device, f, fader);
    }

    const auto remaining = device.GetData(stFCH);
    // Byte 20 of the first remaining record is that record's channel number. Keys that selected
    // the deleted channel go to it, or to 0 when the list is empty.
    const int first = kFaderChannelList.count(remaining.size()) > 0 ? remaining[20] : 0;
    RedirectChannelKeys(device, number, first);
}

} // namespace

void DeleteFaderChannel(TDevice& device, int number)
{
    if (device.IsDummy())
        return;
    // What is held aside from the device names the channel no more either.
    device.RunReferencePass([number](TDevice& d) { DeleteFaderChannelOf(d, number); });
}

void MoveFaderChannel(TDevice& device, int from, int to)
{
    if (device.IsDummy() || from < 0 || to < 0)
        return;
    auto payload = device.GetData(stFCH);
    const auto spans = FaderChannelSpans(payload.size());
    // Both indexes must lie within the record count, or nothing moves.
    if (static_cast<std::size_t>(from) >= spans.size() || static_cast<std::size_t>(to) >= spans.size())
        return;
    MoveRecord(payload, spans, static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    // Only the audio sources flag is set, since a move changes no channel's content.
    device.FAudioSourcesChanged = true;
    device.SetData(stFCH, payload);
}

int PlacedFaderCount(const TDevice& device)
{
    // The count is read straight from a header byte, so it is at most 255.
    return device.Header()[dh::FaderCount];
}

std::vector<int> PlacedFaders(const TDevice& device)
{
    // The placed faders are numbered 0 to count - 1 with no gaps.
    std::vector<int> faders(static_cast<std::size_t>(PlacedFaderCount(device)));
    for (std::size_t f = 0; f < faders.size(); ++f)
        faders[f] = static_cast<int>(f);
    return faders;
}

std::vector<int> EditedFaders(const TDevice& device)
{
    std::vector<int> faders;
    if (device.IsAside()) {
        // A copy aside keeps only the held module's records.
        const auto assignments = device.GetData(stChannelAssign);
        std::set<int> held;
        for (const RecordSpan& r : FaderRecords(assignments))
            held.insert(assignments[r.offset + 2]);
        return {held.begin(), held.end()};
    }
    // Without a held cut module the list is simply 0 to placed - 1. With one, the list is the
    // faders before the held slot, then the held strips under kMovingFaderModule, then the rest.
    // For example, with kFaderStripsPerModule of 4, 12 placed faders and one module before it,
    // that is 0-3, the four moving strips, then 4-11.
    const int placed = PlacedFaderCount(device);
    int before = placed;
    const HeldReferences* held = device.Held();
    if (held && held->Faders) {
        // The fader modules of the slots in front of the cut one keep the numbers in front of it.
        before = 0;
        for (const std::uint8_t slot : kLowerRowSlots)
            if (slot < held->Slot && IsFaderModule(ModuleType(device.GetSetupData(slot))))
                before += kFaderStripsPerModule;
        // This keeps the count within the placed faders.
        before = std::min(before, placed);
    }
    for (int f = 0; f < before; ++f)
        faders.push_back(f);
    if (held && held->Faders)
        for (int s = 0; s < kFaderStripsPerModule; ++s)
            faders.push_back(kFaderStripsPerModule * kMovingFaderModule + s);
    for (int f = before; f < placed; ++f)
        faders.push_back(f);
    return faders;
}

bool IsEditedFader(const TDevice& device, int fader)
{
    const auto faders = EditedFaders(device);
    return std::find(faders.begin(), faders.end(), fader) != faders.end();
}

void EditFaders(TDevice& device, const std::function<bool(TFader&)>& edit)
{
    if (device.IsDummy())
        return;
    // The pass runs on the device and on what it holds aside. Each fader is read, passed to edit,
    // and written back only if edit returns true.
    device.RunReferencePass([&edit](TDevice& d) {
        for (const int f : EditedFaders(d)) {
            TFader fader;
            // The result is ignored, so a fader with no record reaches edit as an empty record
            // carrying its number.
            GetFader(d, f, fader);
            if (edit(fader))
                SetFader(d, f, fader);
        }
    });
}

int GetFader(TDevice& device, int fader, TFader& out)
{
    if (!device.IsDummy()) {
        if (const auto f = FindFader(device.GetData(stChannelAssign), fader)) {
            out = *f;
            return 1;
        }
    }
    // On a miss, out becomes an empty fader with only its number set.
    out = TFader{};
    out.Fader = static_cast<std::uint8_t>(fader);
    return 0;
}

void SetFader(TDevice& device, int fader, const TFader& record)
{
    if (device.IsDummy())
        return;
    auto payload = device.GetData(stChannelAssign);
    PutFader(payload, fader, record);
    device.SetData(stChannelAssign, payload);
    // Each fader write reruns the check with the device's fit options, so a loop over faders runs
    // it once per write.
    device.CheckDSPResources(device.FFitOptions);
}

void MoveFaderFunction(TDevice& device, int fader, int from, int to)
{
    if (device.IsDummy())
        return;
    auto payload = device.GetData(stChannelAssign);
    // The list is stored only if the entry moved.
    if (MoveChainEntry(payload, fader, from, to))
        device.SetData(stChannelAssign, payload);
}

void SetPoolName(TDevice& device, int pool, std::string_view name)
{
    if (device.IsDummy())
        return;
    // The old block is removed before the range check, so even a pool index outside the range
    // clears it.
    RemoveOldPoolNames(device);
    if (pool < 0 || pool >= kPoolCount)
        return;
    auto payload = device.GetData(stPoolNames);
    const bool removed = PutPoolName(payload, pool, name);
    device.SetData(stPoolNames, payload);
    if (!removed)
        return;
    // Channels of the removed pool lose their pool; the flag bits stay.
    const int nibble = (pool & 15) + 1;
    for (int n = 1; n <= kMaxFaderChannelNumber; ++n) {
        TFaderChannel c;
        if (GetFaderChannel(device, n, c) == 0 || (c.PoolFlags & kFCHPoolMask) != nibble)
            continue;
        c.PoolFlags = static_cast<std::uint8_t>(c.PoolFlags & ~kFCHPoolMask);
        SetFaderChannel(device, n, c);
    }
}

int GetPoolName(TDevice& device, int pool, std::string& out)
{
    out.clear();
    if (device.IsDummy())
        return 0;
    RemoveOldPoolNames(device);
    const auto payload = device.GetData(stPoolNames);
    const auto at = FindPoolName(payload, pool);
    if (!at)
        return 0;
    // Seven bytes after the pool's index byte go through FieldText.
    out = FieldText(std::span(payload).subspan(*at + 1, 7));
    return 1;
}

int GetPoolNameStr(TDevice& device, int pool, std::string& out)
{
    out.clear();
    if (device.IsDummy())
        return 0;
    RemoveOldPoolNames(device);
    const auto payload = device.GetData(stPoolNames);
    const auto at = FindPoolName(payload, pool);
    if (!at)
        return 0;
    // Ten raw bytes after the index byte are taken, with trailing spaces and NULs stripped.
    out.assign(reinterpret_cast<const char*>(payload.data() + *at + 1), 10);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\0'))
        out.pop_back();
    return 1;
}

void RemoveFaderModule(TDevice& device, int moduleSlot)
{
    // Slot numbers outside a byte are ignored.
    if (moduleSlot < 0 || moduleSlot > 255)
        return;
    const auto slot = static_cast<std::uint8_t>(moduleSlot);
    const auto entry = device.GetSetupData(slot);
    // A fader module's overbridge sits ten slots above it and is removed with it.
    if (IsFaderModule(ModuleType(entry)) && moduleSlot + 10 <= 255) {
        const auto above = static_cast<std::uint8_t>(moduleSlot + 10);
        std::vector<std::uint8_t> bridge;
        if (device.GetSetupData(above, bridge) && IsFaderOverbridge(ModuleType(bridge)))
            device.SetSetupData(above, {});
    }
    device.SetSetupData(slot, {});
    // The modules are renumbered before the fixed inserts are trimmed, so the trim sees the new
    // fader count.
    RenumberFaderModules(device);
    // Delete Module leaves the fixed insert points written, also when none was dropped.
    TrimFixedInserts(device);
    SetBothFlags(device);
}

FaderRenumbering RenumberFaderModules(TDevice& device, std::optional<int> cut)
{
    // The numbers the modules held so far tell where their faders' records go.
    const int oldModules = (PlacedFaderCount(device) + kFaderStripsPerModule - 1) / kFaderStripsPerModule;
    std::vector<std::pair<int, int>> carried;
    std::array<bool, kMaxFaderModules> claimed{};
    // A cut module's old number is claimed first and carried to kMovingFaderModule, so no placed
    // module takes its records.
    if (cut && *cut >= 0 && *cut < kMaxFaderModules) {
        claimed[static_cast<std::size_t>(*cut)] = true;
        carried.emplace_back(*cut, kMovingFaderModule);
    }
    int k = 0;
    for (const std::uint8_t slot : kLowerRowSlots) {
        auto entry = device.GetSetupData(slot);
        if (!IsFaderModule(ModuleType(entry)))
            continue;
        // A number two modules hold stays with the first; the other comes without records.
        const int old = entry.size() > 4 ? entry[4] : kUnnumberedFaderModule;
        if (old < kMaxFaderModules && !claimed[static_cast<std::size_t>(old)]) {
            claimed[static_cast<std::size_t>(old)] = true;
            carried.emplace_back(old, k);
        }
        KeepSharedKeyTable(device, ModuleType(entry));
        // Entries are written only when their number changes, so an unchanged console
        // does not stamp the device.
        if (entry.size() > 4 && entry[4] != k) {
            entry[4] = static_cast<std::uint8_t>(k);
            device.SetSetupData(slot, entry);
        }
        auto bridge = device.GetSetupData(static_cast<std::uint8_t>(slot + 10));
        if (IsFaderOverbridge(ModuleType(bridge)))
            KeepSharedKeyTable(device, ModuleType(bridge));
        if (bridge.size() > 4 && IsFaderOverbridge(ModuleType(bridge)) && bridge[4] != k) {
            bridge[4] = static_cast<std::uint8_t>(k);
            device.SetSetupData(static_cast<std::uint8_t>(slot + 10), bridge);
        }
        // k counts the fader modules in slot order and becomes each module's new number.
        ++k;
    }
    // The count is four faders per module, capped at 255 to fit the header byte.
    device.WriteHeaderCount(dh::FaderCount, static_cast<std::uint8_t>(std::min(4 * k, 255)));
    // The old module count, the new count k and the carried old-to-new pairs tell
    // RenumberFaderRecords where each module's records move.
    const FaderRenumbering renumbering = FaderRenumbering::OfModules(oldModules, k, carried);
    RenumberFaderRecords(device, renumbering);
    // A placed module took the numbers the faders of a cut waited under, and what named them went
    // with the renumbering as it goes for a module deleted.
    if (const HeldReferences* held = device.Held();
        held && held->Faders && k > kMovingFaderModule && !claimed[static_cast<std::size_t>(kMovingFaderModule)])
        device.EndHeldFaders();
    // The fader count is written here only: the fixed insert points of faders that are no more
    // go with it, whichever command placed, moved or removed a module.
    DropFixedInsertPointsOfGoneFaders(device);
    return renumbering;
}

namespace {

// The name of a channel record given the channel and label lists.
std::string ChannelDisplayName(std::span<const std::uint8_t> channels, std::span<const std::uint8_t> labels, int number)
{
    const auto at = FindFaderChannel(channels, number);
    if (!at)
        return {};
    TFaderChannelLabel label;
    // A stored label wins over the record's short name. The result is cut to 16 characters and
    // loses its trailing spaces.
    std::string name = FindFaderChannelLabel(labels, number, label)
                           ? LabelText(label.Label)
                           : LabelText(DecodeFaderChannel(channels.subspan(*at, kFaderChannelSize)).ShortName);
    if (name.size() > 16)
        name.resize(16);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

} // namespace

std::string GetFaderChannelName(TDevice& device, int number)
{
    if (device.IsDummy())
        return {};
    return ChannelDisplayName(device.GetData(stFCH), device.GetData(stFCHLabels), number);
}

FaderChannelNameTable FaderChannelNames(TDevice& device)
{
    FaderChannelNameTable names;
    if (device.IsDummy())
        return names;
    const auto channels = device.GetData(stFCH);
    const auto labels = device.GetData(stFCHLabels);
    for (std::size_t i = 0; i < kFaderChannelList.count(channels.size()); ++i) {
        // Byte 20 of each record is its channel number, which indexes the table.
        const int number = channels[kFaderChannelList.offset(i) + 20];
        names[static_cast<std::size_t>(number)] = ChannelDisplayName(channels, labels, number);
    }
    return names;
}

void SetFaderChannelName(TDevice& device, int number, std::string_view name)
{
    TFaderChannel channel;
    if (device.IsDummy() || GetFaderChannel(device, number, channel) == 0)
        return;
    // The record's short name takes the first 4 characters. The long label takes up to 16, but
    // only if a label already exists.
    SetLabel(channel.ShortName, name.substr(0, 4));
    SetFaderChannel(device, number, channel);
    TFaderChannelLabel label;
    if (GetFaderChannelLabel(device, number, label) != 0) {
        SetLabel(label.Label, name.substr(0, 16));
        SetFaderChannelLabel(device, number, label);
    }
}

} // namespace kvr::model
