/*
 * Edits a device's logic blocks: logic functions, logic delays, scripts, mute logic names and
 * level detects. Each block is read from the device, changed, and written back whole. On a dummy
 * device every public call returns at once. Deletions and moves run through RunReferencePass, so
 * the device and the copies it holds aside change together, and AdaptLogics is then told of the
 * removed or moved ID. Most adds, sets and deletes set FLogicSourcesChanged, and level-detect
 * changes rerun the DSP resource check.
 */
#include "model/logicaccess.h"

#include "model/device.h"
#include "model/recordhooks.h"
#include "model/sourceids.h"

namespace kvr::model {

namespace {

void RerunFitting(TDevice& device)
{
    // Reruns the DSP resource check with the device's own fit options; level-detect adds, sets and
    // deletes call it after storing.
    device.CheckDSPResources(device.FFitOptions);
}

} // namespace

int AddLogicFunction(TDevice& device)
{
    if (device.IsDummy())
        return 0;
    auto payload = device.GetData(stLogicFkt);
    AppendLogicFunction(payload);
    device.SetData(stLogicFkt, payload);
    device.FLogicSourcesChanged = true;
    // Returns 0 whether or not anything was added.
    return 0;
}

int GetLogicFunction(TDevice& device, int index, TLogicFunction& out)
{
    // A dummy device answers 9, unlike the 0 of an index out of range and the 1 of a record read.
    if (device.IsDummy())
        return 9;
    const auto payload = device.GetData(stLogicFkt);
    const auto records = LogicFunctionRecords(payload);
    if (index < 0 || static_cast<std::size_t>(index) >= records.size())
        return 0;
    const auto& r = records[static_cast<std::size_t>(index)];
    // The decode gets the offset and length that LogicFunctionRecords found for this record.
    out = DecodeLogicFunction(std::span(payload).subspan(r.offset, r.length));
    return 1;
}

void SetLogicFunction(TDevice& device, int index, const TLogicFunction* record)
{
    if (device.IsDummy() || index < 0)
        return;
    auto payload = device.GetData(stLogicFkt);
    // Only an existing index is replaced; SetLogicFunction never appends.
    if (static_cast<std::size_t>(index) >= LogicFunctionRecords(payload).size())
        return;
    ReplaceLogicFunction(payload, static_cast<std::size_t>(index), record);
    device.SetData(stLogicFkt, payload);
    device.FLogicSourcesChanged = true;
}

void DeleteLogicFunction(TDevice& device, int index)
{
    if (device.IsDummy() || index < 0 || static_cast<std::size_t>(index) >= LogicFunctionRecords(device.GetData(stLogicFkt)).size())
        return;
    // The copies held aside lose the record with the device, so that their records stand where
    // the device's do.
    device.RunReferencePass([index](TDevice& d) {
        auto payload = d.GetData(stLogicFkt);
        const auto records = LogicFunctionRecords(payload);
        // A copy aside without this index keeps its block unchanged, but still gets the flag and
        // the reference adaptation below.
        if (static_cast<std::size_t>(index) < records.size()) {
            EraseRecord(payload, records, static_cast<std::size_t>(index));
            d.SetData(stLogicFkt, payload);
        }
        d.FLogicSourcesChanged = true;
        // References to kLogicFunctionFirstID + index are handed to AdaptLogics for deletion;
        // index 3 gives kLogicFunctionFirstID + 3.
        AdaptLogics(d, kLogicFunctionFirstID + index, 0, amDelete);
    });
}

void MoveLogicFunction(TDevice& device, int from, int to)
{
    if (device.IsDummy() || from == to || from < 0 || to < 0)
        return;
    const std::size_t count = LogicFunctionRecords(device.GetData(stLogicFkt)).size();
    // Both ends must be existing positions in the device's own list; count is also what each copy
    // is padded to.
    if (static_cast<std::size_t>(from) >= count || static_cast<std::size_t>(to) >= count)
        return;
    device.RunReferencePass([from, to, count](TDevice& d) {
        auto payload = d.GetData(stLogicFkt);
        // A copy held aside lacks the functions added since it was taken: blank ones keep its
        // records where the device's stand.
        while (LogicFunctionRecords(payload).size() < count)
            AppendLogicFunction(payload);
        // The payload bytes move first; the reference passes below then carry the functions' IDs
        // along.
        MoveRecord(payload, LogicFunctionRecords(payload), static_cast<std::size_t>(from), static_cast<std::size_t>(to));
        d.SetData(stLogicFkt, payload);
        // Parking the references with a swap first keeps their conditions; the removal then only
        // renumbers the functions behind the old place.
        AdaptLogics(d, kLogicFunctionFirstID + from, MovePlaceholderID, amSwap);
        AdaptLogics(d, kLogicFunctionFirstID + from, 0, amRemoveForMove);
        // With from 2 and to 5, the references parked at the placeholder land on
        // kLogicFunctionFirstID + 5, after the insert there and the final swap.
        AdaptLogics(d, kLogicFunctionFirstID + to, 0, amInsert);
        AdaptLogics(d, MovePlaceholderID, kLogicFunctionFirstID + to, amSwap);
    });
}

void AddLogicDelay(TDevice& device)
{
    if (device.IsDummy())
        return;
    auto payload = device.GetData(stLogicDelay);
    AppendLogicDelay(payload);
    device.SetData(stLogicDelay, payload);
    device.FLogicSourcesChanged = true;
}

int GetLogicDelay(TDevice& device, int index, TLogicDelay& out)
{
    if (device.IsDummy() || index < 0)
        return 0;
    const auto payload = device.GetData(stLogicDelay);
    // Delays are fixed-size records; an index beyond the whole records in the block reads nothing.
    if (static_cast<std::size_t>(index) >= kLogicDelayList.count(payload.size()))
        return 0;
    out = DecodeLogicDelay(std::span(payload).subspan(kLogicDelayList.offset(static_cast<std::size_t>(index)),
                                                      kLogicDelaySize));
    return 1;
}

void SetLogicDelay(TDevice& device, int index, const TLogicDelay& record)
{
    if (device.IsDummy() || index < 0)
        return;
    auto payload = device.GetData(stLogicDelay);
    if (static_cast<std::size_t>(index) >= kLogicDelayList.count(payload.size()))
        return;
    const auto bytes = EncodeLogicDelay(record);
    std::copy(bytes.begin(), bytes.end(),
              payload.begin() + static_cast<std::ptrdiff_t>(kLogicDelayList.offset(static_cast<std::size_t>(index))));
    // After the in-place copy, the block is resized to kLogicDelayList.end of its current size,
    // the same trim DeleteLogicDelay applies after an erase.
    payload.resize(kLogicDelayList.end(payload.size()));
    device.SetData(stLogicDelay, payload);
    device.FLogicSourcesChanged = true;
}

void DeleteLogicDelay(TDevice& device, int index)
{
    if (device.IsDummy() || index < 0 ||
        static_cast<std::size_t>(index) >= kLogicDelayList.count(device.GetData(stLogicDelay).size()))
        return;
    device.RunReferencePass([index](TDevice& d) {
        auto payload = d.GetData(stLogicDelay);
        if (static_cast<std::size_t>(index) < kLogicDelayList.count(payload.size())) {
            // Erasing shifts the later delays down one place, and AdaptLogics below is told of
            // this through the deleted ID.
            EraseBytes(payload, kLogicDelayList.offset(static_cast<std::size_t>(index)), kLogicDelaySize);
            payload.resize(kLogicDelayList.end(payload.size()));
            d.SetData(stLogicDelay, payload);
        }
        d.FLogicSourcesChanged = true;
        AdaptLogics(d, kLogicDelayFirstID + index, 0, amDelete);
    });
}

void AddScript(TDevice& device)
{
    if (device.IsDummy())
        return;
    auto payload = device.GetData(stScript);
    AppendScript(payload);
    // Unlike the other adds, a new script does not set FLogicSourcesChanged.
    device.SetData(stScript, payload);
}

int GetScript(TDevice& device, int index, TScript& out)
{
    if (device.IsDummy() || index < 0)
        return 0;
    const auto payload = device.GetData(stScript);
    const auto records = ScriptRecords(payload);
    if (static_cast<std::size_t>(index) >= records.size())
        return 0;
    const auto& r = records[static_cast<std::size_t>(index)];
    out = DecodeScript(std::span(payload).subspan(r.offset, r.length));
    return 1;
}

void SetScript(TDevice& device, int index, const TScript& record)
{
    if (device.IsDummy() || index < 0)
        return;
    auto payload = device.GetData(stScript);
    if (static_cast<std::size_t>(index) >= ScriptRecords(payload).size())
        return;
    ReplaceScript(payload, static_cast<std::size_t>(index), record);
    device.SetData(stScript, payload);
    device.FLogicSourcesChanged = true;
}

void DeleteScript(TDevice& device, int index)
{
    if (device.IsDummy() || index < 0 || static_cast<std::size_t>(index) >= ScriptRecords(device.GetData(stScript)).size())
        return;
    // Deleting a script adapts no logic references and leaves FLogicSourcesChanged as it is; a
    // copy aside without this index is left unchanged.
    device.RunReferencePass([index](TDevice& d) {
        auto payload = d.GetData(stScript);
        const auto records = ScriptRecords(payload);
        if (static_cast<std::size_t>(index) >= records.size())
            return;
        EraseRecord(payload, records, static_cast<std::size_t>(index));
        d.SetData(stScript, payload);
    });
}

int CheckScriptSteps(TDevice& device)
{
    if (device.IsDummy())
        return 0;
    const int total = ScriptCommandTotal(device.GetData(stScript));
    // A total equal to kMaxScriptCommandTotal is still within the limit and clears the bit; only
    // the kLimitScriptCommands bit is touched.
    if (total > kMaxScriptCommandTotal)
        device.FLimitExceeded |= kLimitScriptCommands;
    else
        device.FLimitExceeded &= ~kLimitScriptCommands;
    return total;
}

void SetMuteLogicName(TDevice& device, int index, std::span<const std::uint8_t, 16> name)
{
    // There are five names, indices 0-4; any other index is ignored.
    if (device.IsDummy() || index < 0 || index >= 5)
        return;
    auto payload = device.GetData(stMuteLogic);
    PutMuteLogicName(payload, index, name);
    device.SetData(stMuteLogic, payload);
}

std::string GetMuteLogicName(TDevice& device, int index)
{
    if (device.IsDummy())
        return {};
    // There is no index check here: ReadMuteLogicName gets the index as passed.
    return ReadMuteLogicName(device.GetData(stMuteLogic), index);
}

void AddLevelDetect(TDevice& device)
{
    if (device.IsDummy())
        return;
    auto payload = device.GetData(stLevelDetect);
    // When AppendLevelDetect refuses, nothing is stored, flagged or refitted.
    if (!AppendLevelDetect(payload))
        return;
    device.SetData(stLevelDetect, payload);
    device.FLogicSourcesChanged = true;
    RerunFitting(device);
}

int GetLevelDetect(TDevice& device, int index, TLevelDetect& out)
{
    if (device.IsDummy())
        return 0;
    const auto payload = device.GetData(stLevelDetect);
    // The list layout, stride included, is taken from the block itself.
    const FixedList list = LevelDetectList(payload);
    if (index < 0 || static_cast<std::size_t>(index) >= list.count(payload.size())) {
        // An index out of range clears only out.Source; the other fields keep what the caller had.
        out.Source = 0;
        return 0;
    }
    out = DecodeLevelDetect(std::span(payload).subspan(list.offset(static_cast<std::size_t>(index)), list.stride));
    return 1;
}

void SetLevelDetect(TDevice& device, int index, const TLevelDetect& record)
{
    if (device.IsDummy() || index < 0)
        return;
    auto payload = device.GetData(stLevelDetect);
    const FixedList list = LevelDetectList(payload);
    if (static_cast<std::size_t>(index) >= list.count(payload.size()))
        return;
    // In place and never past the record's own size, so a short record's neighbour stays intact.
    EncodeLevelDetect(record, std::span(payload).subspan(list.offset(static_cast<std::size_t>(index)), list.stride));
    device.SetData(stLevelDetect, payload);
    device.FLogicSourcesChanged = true;
    RerunFitting(device);
}

void DeleteLevelDetect(TDevice& device, int index)
{
    if (device.IsDummy() || index < 0)
        return;
    {
        const auto payload = device.GetData(stLevelDetect);
        // The index is checked against the device's own block before the pass, and each copy aside
        // is checked again inside it.
        if (static_cast<std::size_t>(index) >= LevelDetectList(payload).count(payload.size()))
            return;
    }
    device.RunReferencePass([index](TDevice& d) {
        auto payload = d.GetData(stLevelDetect);
        const FixedList list = LevelDetectList(payload);
        if (static_cast<std::size_t>(index) < list.count(payload.size())) {
            EraseBytes(payload, list.offset(static_cast<std::size_t>(index)), list.stride);
            payload.resize(list.end(payload.size()));
            d.SetData(stLevelDetect, payload);
        }
        // The same index is deleted from both ID ranges: index 2 clears kLevelDetectFirstID + 2
        // and kCorrelationDetectFirstID + 2.
        AdaptLogics(d, kLevelDetectFirstID + index, 0, amDelete);
        AdaptLogics(d, kCorrelationDetectFirstID + index, 0, amDelete);
        // Refitting runs for each device the pass hands in, the copies aside included.
        RerunFitting(d);
    });
}

void FixLevelDetects(TDevice& device)
{
    if (device.IsDummy())
        return;
    std::vector<std::uint8_t> old;
    // An old-format block takes precedence: it is converted, stored and then emptied, and the
    // widening below is not tried in that call.
    if (device.GetData(stOldLevelDetect, old)) {
        device.SetData(stLevelDetect, ConvertOldLevelDetects(old));
        device.SetData(stOldLevelDetect, {});
        return;
    }
    const auto block = device.GetData(stLevelDetect);
    // When WidenLevelDetects returns no value, the block is left as it is.
    if (auto widened = WidenLevelDetects(block))
        device.SetData(stLevelDetect, *widened);
}

} // namespace kvr::model
