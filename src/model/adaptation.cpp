/*
 * Rewrites the logic and audio references held in a device's structures, setup entries and header
 * after a source is deleted, inserted, swapped, moved or remapped, or after an audio pair changes
 * between mono and stereo. LogicAdapter and LogicMapping turn one 16-bit logic reference into its
 * new value; the logic walk feeds each reference field to a rule, and the audio walk does the same
 * with a plain function. EditStructure, EditSetupEntry and EditHeaderWords read a block, let a
 * pass edit it, and write it back once, only when a word changed. The public entry points skip
 * dummy devices and run the walk through RunReferencePass, building a fresh rule for each device
 * it visits.
 */
#include "model/adaptation.h"

#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "diagnostics/kvrinfoformat.h"
#include "diagnostics/platform.h"
#include "kvrdata/byteorder.h"
#include "model/adaptationhooks.h"
#include "model/device.h"
#include "model/fadermoduletypes.h"
#include "model/keyfunctions.h"
#include "model/keyrecordview.h"
#include "model/logicrecords.h"
#include "model/modelhost.h"
#include "model/outputfunctions.h"
#include "model/potaccess.h"
#include "model/recordhooks.h"
#include "model/sourceids.h"
#include "model/sourcewalks.h"
#include "model/summingbuses.h"
#include "model/superoutputs.h"

namespace kvr::model {

namespace {

// Bytes per record in the clean-feed and bus structures; both share the layout with logic words at
// 24 and 26.
constexpr std::size_t kBusSize = 32;
// Bytes per fader-channel record, walked in the fader-channel structure for both logic and audio
// fields.
constexpr std::size_t kFaderSize = 28;
// Bytes per output-routing entry; its audio source word sits at offset 2.
constexpr std::size_t kOptionSize = 6;
// The GPO routing structure opens with kGPOWords logic words (192 bytes), followed by card records
// of kGPOCardRecord bytes, each holding 8 logic words from byte 1.
constexpr std::size_t kGPOCardRecord = 17;
constexpr std::size_t kGPOWords = 96;

// Reads a structure, lets edit change it, writes it back once when it did.
void EditStructure(TDevice& dev, std::uint8_t type, const std::function<bool(std::vector<std::uint8_t>&)>& edit)
{
    // When GetData fails, edit never runs and nothing is written. When edit returns false, the
    // device keeps its bytes untouched, so a pass that found nothing to change costs no write.
    std::vector<std::uint8_t> payload;
    if (!dev.GetData(type, payload))
        return;
    if (edit(payload))
        dev.SetData(type, payload);
}

// Works like EditStructure, but on the setup entry with this id, using GetSetupData and
// SetSetupData.
void EditSetupEntry(TDevice& dev, std::uint8_t id, const std::function<bool(std::vector<std::uint8_t>&)>& edit)
{
    std::vector<std::uint8_t> entry;
    if (!dev.GetSetupData(id, entry))
        return;
    if (edit(entry))
        dev.SetSetupData(id, entry);
}

// Applies fn to the big-endian word at; true when it changed.
template <typename Fn>
bool EditWord(std::vector<std::uint8_t>& bytes, std::size_t at, Fn&& fn)
{
    // A word that would reach past the end counts as unchanged and is left alone, so a short
    // payload loses only its missing tail fields.
    if (at + 2 > bytes.size())
        return false;
    const std::uint16_t old = readBE16(bytes, at);
    const std::uint16_t now = fn(old);
    // Every pass ORs these results into one flag, and that flag alone decides the write-back, so
    // an unchanged word must report false.
    if (now == old)
        return false;
    writeBE16(bytes, at, now);
    return true;
}

void EditHeaderWords(TDevice& dev, std::span<const std::size_t> offsets,
                     const std::function<std::uint16_t(std::size_t, std::uint16_t)>& fn)
{
    // The header has no bounds check per offset. All changed words are written back in a single
    // SetHeader call, with true as its second argument.
    auto header = dev.GetHeader();
    bool changed = false;
    for (const std::size_t at : offsets) {
        const std::uint16_t old = readBE16(header, at);
        const std::uint16_t now = fn(at, old);
        if (now != old) {
            writeBE16(header, at, now);
            changed = true;
        }
    }
    if (changed)
        dev.SetHeader(header, true);
}

// Module types whose kind-1 key records take part in the stereo pass; AdaptStereoSources passes
// this as its module filter.
bool IsLogicKeyModule(int type)
{
    return type == 10 || type == 11 || type == 12 || type == 13 || type == 25 || type == 26;
}

// ---- logic references --------------------------------------------------------------------

// A rule for the logic references the passes below visit.
class LogicRule {
public:
    virtual ~LogicRule() = default;
    // The reference after the rule. inLogicFkt: a source list of a logic function, where the
    // parking keeps the condition and the swaps are told apart.
    std::uint16_t Apply(std::uint16_t r, const char* place, int index, bool inLogicFkt = false) const
    {
        return Rule(r, place, index, inLogicFkt);
    }
    // True when a logic function drops the reference from its source list instead.
    virtual bool Removes(std::uint16_t r) const = 0;
    // True when a changed global logic source stays where it stands in the device's list instead of
    // being set anew (which puts it at the end).
    virtual bool KeepsPlaces() const { return false; }

    // The copies that follow a device take its passes without a trace of their own.
    void SetTraced(bool traced) { FTraced = traced; }
    // Emits nothing unless tracing is on for this rule and a TraceCallback is set. The message
    // joins the place, the index, the reference before the change as four hex digits, and the
    // action.
    void Trace(const char* place, int index, std::uint16_t before, const char* action) const
    {
        if (FTraced && TraceCallback)
            TraceCallback(std::string("TDevice::AdaptLogics:") + place + diag::Format(" %d = 0x%04x  ", index, before) +
                          action);
    }

protected:
    virtual std::uint16_t Rule(std::uint16_t r, const char* place, int index, bool inLogicFkt) const = 0;

private:
    // On by default; the entry points turn it off for devices that report IsAside.
    bool FTraced = true;
};

class LogicAdapter : public LogicRule {
public:
    // FLast is one below the first ID of the next category's range: with FA in a category whose
    // successor begins at 20, FLast is 19. Renumbering happens only for a delete or insert (FB 0)
    // in the logic-function category or the categories from correlation detect to rotary select.
    // When the category is unknown or is the last one, FLast stays 0, so no ID can fall in the
    // renumber range.
    LogicAdapter(int a, int b, int mode)
        : FA(a & LogicIDMask)
        , FB(b & LogicIDMask)
        , FMode(mode)
    {
        const int category = GetLogicCategory(static_cast<std::uint32_t>(FA));
        if (category >= 0 && category + 1 < static_cast<int>(LogicSourceRanges.size()))
            FLast = LogicSourceRanges[static_cast<std::size_t>(category) + 1] - 1;
        FRenumber = FB == 0 && (category == lsLogicFunction || (category >= lsCorrelationDetect && category <= lsRotarySelect));
    }

    // Only a delete of FA (FB 0) removes the reference; a move leaves a placeholder and a swap
    // rewrites it.
    bool Removes(std::uint16_t r) const override { return FB == 0 && FMode == amDelete && (r & LogicIDMask) == FA; }

protected:
    std::uint16_t Rule(std::uint16_t r, const char* place, int index, bool inLogicFkt) const override
    {
        // A match on FA or FB compares ID bits only. A swap keeps the reference's condition bits,
        // while a delete clears the whole word, condition included.
        std::uint16_t v = r;
        if ((v & LogicIDMask) == FA) {
            if (FB != 0) {
                Trace(place, index, v, inLogicFkt ? "SWAPPED1" : "SWAPPED");
                v = static_cast<std::uint16_t>((v & LogicConditionMask) | FB);
            } else if (FMode == amDelete) {
                Trace(place, index, v, "CLEARED");
                v = 0;
            } else if (FMode == amRemoveForMove) {
                Trace(place, index, v, "SWAPPED");
                v = inLogicFkt ? static_cast<std::uint16_t>((v & LogicConditionMask) | MovePlaceholderID) : MovePlaceholderID;
            }
        } else if (FB != 0 && (v & LogicIDMask) == FB) {
            Trace(place, index, v, inLogicFkt ? "SWAPPED2" : "SWAPPED");
            v = static_cast<std::uint16_t>((v & LogicConditionMask) | FA);
        }
        // Runs after the swap or clear, so a cleared word (ID 0) is never shifted. Example with FA
        // 5 and FLast 19: a delete turns 6..18 into 5..17, and an insert turns 5..18 into 6..19 to
        // open a gap at 5. Because the decrement works on the whole word, condition bits stay
        // intact.
        if (FRenumber) {
            const int id = v & LogicIDMask;
            if ((FMode == amDelete || FMode == amRemoveForMove) && FA < id && id < FLast) {
                Trace(place, index, v, "DECREASED");
                --v;
            } else if (FMode == amInsert && FA <= id && id < FLast) {
                Trace(place, index, v, "INCREASED");
                ++v;
            }
        }
        return v;
    }

private:
    int FA;
    int FB;
    int FMode;
    int FLast = 0;
    bool FRenumber = false;
};

// Moves each source to the ID a map gives it; 0 clears the reference as a delete does.
class LogicMapping : public LogicRule {
public:
    // Holds only a reference to map, so the function object passed in must outlive the rule.
    explicit LogicMapping(const std::function<int(int)>& map) : FMap(map) {}

    // Any nonzero ID that the map sends to 0 is dropped from logic-function source lists instead
    // of being cleared in place.
    bool Removes(std::uint16_t r) const override { return (r & LogicIDMask) != 0 && To(r) == 0; }
    // Sources that follow their faders to new numbers keep their meaning, so a global logic keeps
    // its place: a renumbering and its way back leave the list as it was.
    bool KeepsPlaces() const override { return true; }

protected:
    // ID 0 stays as it is and the map is never asked about it. A map result of 0 clears the whole
    // word, condition bits included; any other result keeps the condition bits and takes the new
    // ID's low bits.
    std::uint16_t Rule(std::uint16_t r, const char* place, int index, bool) const override
    {
        const int id = r & LogicIDMask;
        if (id == 0)
            return r;
        const int to = To(r);
        if (to == id)
            return r;
        if (to == 0) {
            Trace(place, index, r, "CLEARED");
            return 0;
        }
        Trace(place, index, r, "MOVED");
        return static_cast<std::uint16_t>((r & LogicConditionMask) | (to & LogicIDMask));
    }

private:
    int To(std::uint16_t r) const { return FMap(r & LogicIDMask); }

    const std::function<int(int)>& FMap;
};

bool AdaptBusLogics(std::vector<std::uint8_t>& payload, const LogicRule& rule)
{
    bool changed = false;
    // A trailing partial record (size not a multiple of 32) is skipped.
    for (std::size_t i = 0; i < payload.size() / kBusSize; ++i) {
        const int index = static_cast<int>(i);
        changed |= EditWord(payload, kBusSize * i + 24, [&](std::uint16_t r) { return rule.Apply(r, "Bus.Logic1", index); });
        changed |= EditWord(payload, kBusSize * i + 26, [&](std::uint16_t r) { return rule.Apply(r, "Bus.Logic2", index); });
    }
    return changed;
}

bool AdaptOutFktLogics(std::vector<std::uint8_t>& payload, const LogicRule& rule)
{
    bool changed = false;
    const auto records = WalkOutputFunctions(payload);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const RecordSpan r = records[i];
        // Within each output-function record, condition entries are 10 bytes apart from offset 12.
        // Their first word holds the logic condition, and an entry that would pass the record's
        // end is skipped.
        for (std::size_t at = r.offset + 12; at + 10 <= r.offset + r.length; at += 10)
            changed |= EditWord(payload, at, [&](std::uint16_t v) {
                return rule.Apply(v, "OutFkt.Cond[j].ConditionID", static_cast<int>(i));
            });
    }
    return changed;
}

bool AdaptGPOLogics(std::vector<std::uint8_t>& payload, const LogicRule& rule)
{
    bool changed = false;
    // position counts on across both parts only for the trace: 0..95 for the leading words, then
    // 96, 97 and so on for the card words. The first word of the second card record, for example,
    // sits at byte 210 and is traced as 104.
    int position = 0;
    for (std::size_t w = 0; w < kGPOWords; ++w, ++position)
        changed |= EditWord(payload, 2 * w, [&](std::uint16_t r) { return rule.Apply(r, "TmpCheck", position); });
    for (std::size_t at = 2 * kGPOWords; at + kGPOCardRecord <= payload.size(); at += kGPOCardRecord)
        for (std::size_t e = 0; e < 8; ++e, ++position)
            changed |= EditWord(payload, at + 1 + 2 * e, [&](std::uint16_t r) { return rule.Apply(r, "TmpCheck", position); });
    return changed;
}

bool AdaptFaderChannelLogics(std::vector<std::uint8_t>& payload, const LogicRule& rule)
{
    static constexpr std::pair<std::size_t, const char*> fields[] = {
        {10, "FCH.LampSource"}, {14, "FCH.MuteCondition"}, {12, "FCH.ReadySignal"}, {22, "FCH.LampSource2"},
        {26, "FCH.ChannelTimer"}};
    bool changed = false;
    for (std::size_t at = 0; at + kFaderSize <= payload.size(); at += kFaderSize) {
        // The channel number stored at byte 20 of each record becomes the trace index, not the
        // record's position.
        const int number = payload[at + 20];
        for (const auto& field : fields) {
            const char* place = field.second;
            changed |= EditWord(payload, at + field.first, [&](std::uint16_t r) { return rule.Apply(r, place, number); });
        }
    }
    return changed;
}

// Key-function words hold bare IDs: only their ID bits take part.
bool AdaptKeyWord(std::vector<std::uint8_t>& entry, std::size_t at, int index, const LogicRule& rule)
{
    // The rule sees the word with its condition bits masked off. Only the ID bits of its result
    // are kept, and the word's own condition bits are merged back in, so a delete yields ID 0 with
    // the condition left standing.
    return EditWord(entry, at, [&](std::uint16_t w) {
        const std::uint16_t id = rule.Apply(w & LogicIDMask, "TmpCheck", index) & LogicIDMask;
        return static_cast<std::uint16_t>((w & LogicConditionMask) | id);
    });
}

bool AdaptKeyLogics(std::vector<std::uint8_t>& entry, const LogicRule& rule)
{
    const int type = ModuleType(entry);
    const int keys = ModuleKeyCount(type);
    bool changed = false;
    // Callers ensure the entry holds at least kModuleHead bytes before this walk starts.
    const std::size_t count = KeyRecordCount(entry);
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t at = kModuleHead + kKeyRecordSize * n;
        const auto record = std::span(entry).subspan(at).first<kKeyRecordSize>();
        if (KeyRecordHoldsNothing(record))
            continue;
        // Records holding lamp sources carry three logic words at 36, 38 and 40, traced as 0..2.
        // In a type-13 module, a record whose first byte is at or above the module's key count
        // carries a single word at 36.
        if (HoldsLampSources(record)) {
            for (int w = 0; w < 3; ++w)
                changed |= AdaptKeyWord(entry, at + 36 + 2 * static_cast<std::size_t>(w), w, rule);
        } else if (type == 13 && entry[at] >= keys) {
            changed |= AdaptKeyWord(entry, at + 36, 0, rule);
        }
    }
    return changed;
}

bool AdaptSourceWords(std::vector<std::uint8_t>& payload, FixedList list, std::size_t offset, const char* place,
                      const LogicRule& rule)
{
    bool changed = false;
    for (std::size_t i = 0; i < list.count(payload.size()); ++i)
        changed |= EditWord(payload, list.offset(i) + offset,
                            [&](std::uint16_t r) { return rule.Apply(r, place, static_cast<int>(i)); });
    return changed;
}

bool AdaptScriptLogics(std::vector<std::uint8_t>& payload, const LogicRule& rule)
{
    bool changed = false;
    const auto records = ScriptRecords(payload);
    for (std::size_t i = 0; i < records.size(); ++i)
        changed |= EditWord(payload, records[i].offset + 12,
                            [&](std::uint16_t r) { return rule.Apply(r, "Script.Source", static_cast<int>(i)); });
    return changed;
}

// Source lists of logic functions. A delete removes the source from the list; the source that
// moves into its place is tested again, so a function naming the deleted one twice keeps no
// stale reference.
bool AdaptLogicFunctionLists(std::vector<std::uint8_t>& payload, const LogicRule& rule)
{
    const auto records = LogicFunctionRecords(payload);
    bool changed = false;
    std::vector<std::uint8_t> out;
    out.reserve(payload.size());
    for (const RecordSpan& r : records) {
        std::vector<std::uint16_t> sources;
        // The low 6 bits of the first byte give the source count, and the top 2 bits are flags
        // carried over unchanged. Sources start at byte 12.
        const std::size_t n = payload[r.offset] & 0x3F;
        for (std::size_t j = 0; j < n; ++j)
            sources.push_back(readBE16(payload, r.offset + 12 + 2 * j));
        // Example with sources [5, 7, 5] and a delete of 5: the first 5 is erased and j stays 0, 7
        // is then adapted and j becomes 1, and the second 5 is erased too. One source remains.
        for (std::size_t j = 0; j < sources.size();) {
            const int index = static_cast<int>(j);
            if (rule.Removes(sources[j])) {
                rule.Trace("LogicFkt.Source[j]", index, sources[j], "REMOVED");
                sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(j));
                changed = true;
                continue;
            }
            const std::uint16_t now = rule.Apply(sources[j], "LogicFkt.Source[j]", index, true);
            changed |= now != sources[j];
            sources[j] = now;
            ++j;
        }
        // The count byte is rebuilt from the surviving sources, so a flag byte of 0x80 with 3
        // sources reduced to 1 gives 0x81. Bytes 1..11 of the record are copied verbatim.
        out.push_back(static_cast<std::uint8_t>((payload[r.offset] & 0xC0) | sources.size()));
        out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(r.offset + 1),
                   payload.begin() + static_cast<std::ptrdiff_t>(r.offset + 12));
        for (const std::uint16_t s : sources) {
            out.push_back(static_cast<std::uint8_t>(s >> 8));
            out.push_back(static_cast<std::uint8_t>(s));
        }
    }
    // The rebuilt copy is thrown away when no source changed. Removals shorten records, so every
    // record after them shifts down in the new payload.
    if (!changed)
        return false;
    // A damaged tail behind the whole records stays as it was.
    out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(RecordsEnd(records)), payload.end());
    payload = std::move(out);
    return true;
}

void AdaptGlobalLogicSources(TDevice& dev, const LogicRule& rule)
{
    // A mapping rewrites the senders inside the assignment structure in place, through
    // MapGLSources, without calling SetGLSource.
    if (rule.KeepsPlaces()) {
        EditStructure(dev, stGLAssign, [&rule](std::vector<std::uint8_t>& payload) {
            return MapGLSources(payload, [&rule](int logic, std::uint16_t source) { return rule.Apply(source, "TmpCheck", logic); });
        });
        return;
    }
    const auto payload = dev.GetData(stGLAssign);
    if (payload.size() < 2)
        return;
    // By global logic number, not by place in the list: a changed sender goes to the end of the
    // list, so the list's order after a pass depends only on which senders changed.
    std::vector<std::pair<int, std::uint16_t>> changes;
    // Global logics without a sender (source 0) are skipped. The scan reads the copy taken before
    // the loop, and all SetGLSource calls come only after it, so no write can affect a later read.
    for (int logic = 0; logic < kGlobalLogicCount; ++logic) {
        const std::uint16_t source = ReadGLSource(payload, logic);
        if (source == 0)
            continue;
        const std::uint16_t now = rule.Apply(source, "TmpCheck", logic);
        if (now != source)
            changes.emplace_back(logic, now);
    }
    for (const auto& [logic, source] : changes)
        SetGLSource(dev, logic, source);
}

bool AdaptSOFLogics(std::vector<std::uint8_t>& payload, const LogicRule& rule)
{
    bool changed = false;
    for (const RecordSpan& sof : WalkSOFs(payload))
        for (const SOFSourceEntry& e : SOFSourceEntries(payload, sof))
            changed |= EditWord(payload, e.at + 4, [&](std::uint16_t r) {
                return rule.Apply(r, "SOF.Inputs[j].Sources[k].LSource", e.source);
            });
    return changed;
}

// ---- audio references --------------------------------------------------------------------

using AudioRule = std::function<std::uint16_t(std::uint16_t)>;

bool AdaptWords(std::vector<std::uint8_t>& bytes, std::initializer_list<std::size_t> offsets, std::size_t base,
                const AudioRule& rule)
{
    bool changed = false;
    for (const std::size_t at : offsets)
        changed |= EditWord(bytes, base + at, rule);
    return changed;
}

void AdaptOutFktAudio(TDevice& dev, const AudioRule& rule)
{
    EditStructure(dev, stOutFkt, [&](std::vector<std::uint8_t>& payload) {
        bool changed = false;
        for (const RecordSpan& r : WalkOutputFunctions(payload))
            for (std::size_t at = r.offset + 12; at + 10 <= r.offset + r.length; at += 10)
                changed |= AdaptWords(payload, {2, 4}, at, rule);
        return changed;
    });
}

void AdaptSOFAudio(TDevice& dev, const AudioRule& rule)
{
    EditStructure(dev, stSOF, [&](std::vector<std::uint8_t>& payload) {
        bool changed = false;
        for (const RecordSpan& sof : WalkSOFs(payload))
            for (const SOFSourceEntry& e : SOFSourceEntries(payload, sof))
                changed |= EditWord(payload, e.at, rule);
        return changed;
    });
}

void AdaptFixedProcAudio(TDevice& dev, const AudioRule& rule)
{
    EditStructure(dev, stProc, [&](std::vector<std::uint8_t>& payload) {
        bool changed = false;
        for (const RecordSpan& r : WalkFixedProcessings(payload, std::numeric_limits<int>::max()))
            changed |= EditWord(payload, r.offset + 10, rule);
        return changed;
    });
}

void AdaptLevelDetectAudio(TDevice& dev, const AudioRule& rule)
{
    EditStructure(dev, stLevelDetect, [&](std::vector<std::uint8_t>& payload) {
        const FixedList list = LevelDetectList(payload);
        // Each entry needs at least 12 bytes to hold the audio word at offset 10; a narrower
        // layout is left untouched.
        if (list.stride < 12)
            return false;
        bool changed = false;
        for (std::size_t i = 0; i < list.count(payload.size()); ++i)
            changed |= EditWord(payload, list.offset(i) + 10, rule);
        return changed;
    });
}

void AdaptMonitorAudio(TDevice& dev, const AudioRule& rule)
{
    EditStructure(dev, stMonitorBus, [&](std::vector<std::uint8_t>& payload) {
        bool changed = false;
        // Only the first 12 words hold monitor sources; a shorter payload simply has fewer edited.
        for (std::size_t w = 0; w < 12; ++w)
            changed |= EditWord(payload, 2 * w, rule);
        return changed;
    });
}

void AdaptSourceListAudio(TDevice& dev, const AudioRule& rule)
{
    EditStructure(dev, stSourceList, [&](std::vector<std::uint8_t>& payload) {
        bool changed = false;
        for (const RecordSpan& r : SourceListSpans(payload))
            for (std::size_t at = r.offset + kSourceListEntriesAt; at + kSourceListEntryStride <= r.offset + r.length;
                 at += kSourceListEntryStride)
                changed |= AdaptWords(payload, {0, 2}, at, rule);
        return changed;
    });
}

// Key records of kind 1 hold audio sources at 38 and 40.
void AdaptKeyAudio(TDevice& dev, const std::function<bool(int)>& moduleTaken, const AudioRule& rule)
{
    for (const std::uint8_t slot : ConsoleModuleSlots()) {
        EditSetupEntry(dev, slot, [&](std::vector<std::uint8_t>& entry) {
            if (entry.size() < kModuleHead || !moduleTaken(ModuleType(entry)))
                return false;
            bool changed = false;
            const std::size_t count = KeyRecordCount(entry);
            for (std::size_t n = 0; n < count; ++n) {
                const std::size_t at = kModuleHead + kKeyRecordSize * n;
                // Only non-empty key records whose byte 31 equals 1 take part. moduleTaken filters
                // by module type: non-fader modules in the general walk, logic-key modules in the
                // stereo pass.
                if (entry[at + 31] == 1 && !KeyRecordHoldsNothing(std::span(entry).subspan(at).first<kKeyRecordSize>()))
                    changed |= AdaptWords(entry, {38, 40}, at, rule);
            }
            return changed;
        });
    }
}

// Every routing entry, also those of outputs whose card has gone.
void AdaptRoutingAudio(TDevice& dev, const AudioRule& rule)
{
    EditStructure(dev, stOutputRouting, [&](std::vector<std::uint8_t>& payload) {
        bool changed = false;
        // Entries are edited even when the card behind the output is gone; the walk checks nothing
        // but the payload length.
        for (std::size_t at = 0; at + kOptionSize <= payload.size(); at += kOptionSize)
            changed |= EditWord(payload, at + 2, rule);
        return changed;
    });
}

// Source and monitor sources of every fader channel. With pair given, a channel whose source
// now names the pair takes the pair's stereo setting in its flag byte.
void AdaptFaderChannelAudio(TDevice& dev, const AudioRule& rule, const std::uint16_t* pair)
{
    EditStructure(dev, stFCH, [&](std::vector<std::uint8_t>& payload) {
        bool changed = false;
        for (std::size_t at = 0; at + kFaderSize <= payload.size(); at += kFaderSize) {
            changed |= AdaptWords(payload, {4, 6, 8}, at, rule);
            // The stereo check looks at the source word after the rule has changed it. Example: a
            // pair carrying arStereo sets bit 0x20 of byte 18, and a pair without it clears that
            // bit.
            if (pair == nullptr || readBE16(payload, at + 4) != *pair)
                continue;
            const std::uint8_t flags = (*pair & arStereo) ? (payload[at + 18] | 0x20) : (payload[at + 18] & ~0x20);
            changed |= flags != payload[at + 18];
            payload[at + 18] = flags;
        }
        return changed;
    });
}

void AdaptHeaderTalk(TDevice& dev, const AudioRule& rule)
{
    EditHeaderWords(dev, HeaderAudioReferences, [&](std::size_t, std::uint16_t r) { return rule(r); });
}

// Every place of the image that holds a logic reference, in the order of the passes.
void WalkLogicReferences(TDevice& dev, const LogicRule& rule)
{
    using Pass = bool (*)(std::vector<std::uint8_t>&, const LogicRule&);
    // Wraps a plain pass function into the callback shape that EditStructure expects, binding the
    // rule by reference.
    const auto adapt = [&rule](Pass pass) { return [&rule, pass](std::vector<std::uint8_t>& p) { return pass(p, rule); }; };

    // Clean feeds and buses share the bus record layout and are adapted by the same pass.
    EditStructure(dev, stCleanFeed, adapt(AdaptBusLogics));
    EditStructure(dev, stBus, adapt(AdaptBusLogics));
    EditStructure(dev, stOutFkt, adapt(AdaptOutFktLogics));
    EditStructure(dev, stGPORouting, adapt(AdaptGPOLogics));
    EditStructure(dev, stFCH, adapt(AdaptFaderChannelLogics));
    for (const std::uint8_t slot : ConsoleModuleSlots())
        EditSetupEntry(dev, slot, [&](std::vector<std::uint8_t>& entry) {
            return entry.size() >= kModuleHead && AdaptKeyLogics(entry, rule);
        });
    // The shared key tables of fader-type modules hold key records of their own.
    for (const std::uint8_t table : {96, 97, 98, 99})
        EditSetupEntry(dev, table, [&](std::vector<std::uint8_t>& entry) {
            return entry.size() >= kModuleHead && AdaptKeyLogics(entry, rule);
        });
    // Logic-delay entries keep their logic source at offset 14 within each fixed-size entry.
    EditStructure(dev, stLogicDelay, [&](std::vector<std::uint8_t>& p) {
        return AdaptSourceWords(p, kLogicDelayList, 14, "TmpCheck", rule);
    });
    EditStructure(dev, stScript, adapt(AdaptScriptLogics));
    EditStructure(dev, stLogicFkt, adapt(AdaptLogicFunctionLists));
    AdaptGlobalLogicSources(dev, rule);
    EditStructure(dev, stSOF, adapt(AdaptSOFLogics));
    // The user-group structure carries two logic sources at bytes 0 and 2, traced with indices 1
    // and 2.
    EditStructure(dev, stUserGroups, [&](std::vector<std::uint8_t>& p) {
        bool changed = EditWord(p, 0, [&](std::uint16_t r) { return rule.Apply(r, "AD.Source1", 1); });
        changed |= EditWord(p, 2, [&](std::uint16_t r) { return rule.Apply(r, "AD.Source2", 2); });
        return changed;
    });
    EditHeaderWords(dev, HeaderLogicReferences, [&](std::size_t at, std::uint16_t r) {
        // The preparation logic is traced as 0. The DSP card logic words are traced as 10, 20, 30
        // and so on by their position, so the word 4 bytes past DSPCardLogics appears as 30.
        const int index = at == dh::PreparationLogic ? 0 : 10 * static_cast<int>((at - dh::DSPCardLogics) / 2 + 1);
        return rule.Apply(r, "TmpCheck", index);
    });
}

// Every place of the image that holds an audio reference, in the order of the passes.
void WalkAudioReferences(TDevice& dev, const AudioRule& rule)
{
    // A single rule is applied to the header talk words, output functions, routing, fixed
    // processing, level detects, fader channels, monitor, source lists, non-fader key records and
    // SOFs.
    AdaptHeaderTalk(dev, rule);
    AdaptOutFktAudio(dev, rule);
    AdaptRoutingAudio(dev, rule);
    AdaptFixedProcAudio(dev, rule);
    AdaptLevelDetectAudio(dev, rule);
    AdaptFaderChannelAudio(dev, rule, nullptr);
    AdaptMonitorAudio(dev, rule);
    AdaptSourceListAudio(dev, rule);
    AdaptKeyAudio(dev, [](int type) { return !IsFaderFamily(type); }, rule);
    AdaptSOFAudio(dev, rule);
}

} // namespace

void AdaptLogicReferences(TDevice& dev, int a, int b, int mode)
{
    // Dummy devices are never adapted. RunReferencePass calls the lambda with each device to
    // adapt, and the rule is built anew for each one, so copies marked as aside run the same rule
    // without tracing.
    if (dev.IsDummy())
        return;
    TKVRFI trace("TDevice::AdaptLogics");
    dev.RunReferencePass([&](TDevice& d) {
        LogicAdapter rule(a, b, mode);
        rule.SetTraced(!d.IsAside());
        WalkLogicReferences(d, rule);
    });
}

void MapLogicReferences(TDevice& dev, const std::function<int(int)>& map)
{
    if (dev.IsDummy())
        return;
    TKVRFI trace("TDevice::MapLogicReferences");
    dev.RunReferencePass([&](TDevice& d) {
        LogicMapping rule(map);
        rule.SetTraced(!d.IsAside());
        WalkLogicReferences(d, rule);
    });
}

void MapAudioReferences(TDevice& dev, const std::function<std::uint16_t(std::uint16_t)>& rule)
{
    if (dev.IsDummy())
        return;
    TKVRFI trace("TDevice::MapAudioReferences");
    // The caller's function is applied as it stands to every audio reference; unlike
    // AdaptAudioSources, no renumbering is added.
    dev.RunReferencePass([&](TDevice& d) { WalkAudioReferences(d, rule); });
}

void AdaptAudioSources(TDevice& dev, int a, int b)
{
    if (dev.IsDummy())
        return;
    TKVRFI trace("TDevice::AdaptAudioSources");
    // last is one below the next audio category's first ID; for an unknown category, or the last
    // one, it stays 0 and nothing is shifted.
    const int category = GetAudioCategory(static_cast<std::uint32_t>(a & 0xFFFF));
    int last = 0;
    if (category >= 0 && category + 1 < static_cast<int>(AudioSourceRanges.size()))
        last = AudioSourceRanges[static_cast<std::size_t>(category) + 1] - 1;
    // kind 1 shifts single IDs down by 1, and kind 2 shifts stereo pairs down by 2. kind 3 clears
    // by pair but never shifts, and kind 0 matches single IDs only. For output functions the
    // stereo bit is cleared from a, and for buses and clean feeds it is set.
    int kind = 0;
    switch (category) {
    case asOutFkt:
        kind = 1;
        a &= ~arStereo;
        break;
    case asProgramBus: case asAuxBus: case asCleanFeed:
        kind = 2;
        a |= arStereo;
        break;
    case asFixedProc:
        kind = 2;
        break;
    case asSlotChannel:
        kind = 3;
        break;
    // Masters and super output functions are positional too: the ones behind a deleted one move
    // down with it.
    case asSOF: case asProgramMaster: case asAuxMaster:
        kind = 1;
        break;
    default:
        break;
    }
    // A swap (b nonzero) never renumbers, and it matches exact source IDs instead of pairs.
    if (b != 0)
        kind = 0;
    const std::uint16_t mask = (kind == 2 || kind == 3) ? AudioStereoPairMask : AudioSourceMask;
    const std::uint16_t ua = static_cast<std::uint16_t>(a);
    const std::uint16_t ub = static_cast<std::uint16_t>(b);

    // For a delete, a matching reference is cleared first, and its value of 0 keeps it out of any
    // shift. Example, kind 2: if a's pair bits are 40 and last is 60, IDs 42..59 become 40..57.
    const AudioRule rule = [&](std::uint16_t r) -> std::uint16_t {
        if (b == 0) {
            if ((r & mask) == (ua & mask))
                r = 0;
            const int v = r & AudioSourceMask;
            if (kind == 1 && (ua & AudioSourceMask) < v && v < last)
                return static_cast<std::uint16_t>(r - 1);
            if (kind == 2 && (ua & AudioStereoPairMask) + 1 < v && v < last)
                return static_cast<std::uint16_t>(r - 2);
            return r;
        }
        // A swap returns the other value whole, so the reference also takes on that value's flag
        // bits rather than keeping its own.
        if ((r & AudioSourceMask) == (ua & AudioSourceMask))
            return ub;
        if ((r & AudioSourceMask) == (ub & AudioSourceMask))
            return ua;
        return r;
    };

    dev.RunReferencePass([&](TDevice& d) { WalkAudioReferences(d, rule); });
}

void AdaptStereoSources(TDevice& dev, int a)
{
    if (dev.IsDummy())
        return;
    TKVRFI trace("TDevice::AdaptStereoSources");
    // ua is a with bit 0 cleared, the even member of the pair. Every reference whose pair bits
    // equal it collapses to ua and takes on ua's stereo flag.
    dev.FAudioSourcesChanged = true;
    const std::uint16_t ua = static_cast<std::uint16_t>(a & 0xFFFE);
    const int category = GetAudioCategory(ua);
    const AudioRule rule = [&](std::uint16_t r) -> std::uint16_t {
        return (r & AudioStereoPairMask) == (ua & AudioSourceMask) ? ua : r;
    };

    dev.RunReferencePass([&](TDevice& d) {
        AdaptHeaderTalk(d, rule);
        AdaptOutFktAudio(d, rule);
        AdaptSOFAudio(d, rule);
        // Only slot-channel IDs with bit 0x80 set are rekeyed by this branch; every other source
        // has its routing words rewritten by the rule.
        if (category == asSlotChannel && (ua & 0x80) != 0) {
            // A card output pair changes the keying of its routing entries.
            const std::uint16_t even = ua & static_cast<std::uint16_t>(~(arStereo | arPhaseReverse));
            const std::uint16_t stereo = even | arStereo;
            const bool toStereo = (ua & arStereo) != 0;
            // The routing option is read under its old key: the even ID when going stereo, the
            // stereo-flagged ID when going mono. Both old entries (key and key+1) are blanked, and
            // the read source and mute logics are written under both new keys. Example, going
            // stereo: even and even+1 are emptied, then stereo and stereo+1 are filled.
            TChannelOption read;
            read.OutputID = toStereo ? even : stereo;
            GetChannelOption(d, read);
            const std::uint16_t from = toStereo ? even : stereo;
            const std::uint16_t to = toStereo ? stereo : even;
            for (const std::uint16_t id : {from, static_cast<std::uint16_t>(from + 1)})
                SetChannelOption(d, TChannelOption{id, 0, 0, 0});
            for (const std::uint16_t id : {to, static_cast<std::uint16_t>(to + 1)})
                SetChannelOption(d, TChannelOption{id, read.Source, read.MuteLogics, 0});
        } else {
            AdaptRoutingAudio(d, rule);
        }
        AdaptFixedProcAudio(d, rule);
        AdaptLevelDetectAudio(d, rule);
        // Passing &ua makes fader channels that now name the pair take on its stereo bit in their
        // flag byte.
        AdaptFaderChannelAudio(d, rule, &ua);
        AdaptMonitorAudio(d, rule);
        AdaptSourceListAudio(d, rule);
        // Unlike the general audio walk, this pass skips SOF sources after the routing step and
        // limits key records to the logic-key module types.
        AdaptKeyAudio(d, IsLogicKeyModule, rule);
    });
}

void InstallAdaptation()
{
    // Registers the logic adapter and the two audio adapters in their hook tables; until this
    // runs, those hooks point elsewhere.
    Hooks().AdaptLogics = AdaptLogicReferences;
    Adaptation().AdaptAudioSources = AdaptAudioSources;
    Adaptation().AdaptStereoSources = AdaptStereoSources;
}

} // namespace kvr::model
