// Summing buses and clean feeds of the Mixing Functions tab.

#include "editors/audio/mixingfunctions.h"

#include <algorithm>

#include "editors/common/sourceassign.h"
#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/dspfitdevice.h"
#include "model/faderaccess.h"
#include "model/inserts.h"
#include "model/potaccess.h"
#include "model/project.h"
#include "model/recordtext.h"
#include "model/smallrecordaccess.h"
#include "model/sourcenames.h"

namespace kvr::editors {

using namespace kvr::model;

namespace {
// Only source lists 0 to 9 are offered. Stored selector values run from 0, meaning none, to 10,
// where value n means list n-1.
constexpr int kOfferedLists = 10;
// Number of rotary selectors searched for the one that uses a list.
constexpr int kRotarySelectors = 30;
// Bits in TBusRecord::Flags that SetStereo, SetLimiter and SetCFOutDisabled switch.
constexpr std::uint8_t kMixStereo = 0x80;
constexpr std::uint8_t kLimiter = 0x40;
constexpr std::uint8_t kCFOutDisabled = 0x20;
constexpr std::uint32_t kSummingBusLimit = 0x01;

// Sets or clears one bit and leaves the other bits unchanged.
void SetFlag(TBusRecord& record, std::uint8_t flag, bool on)
{
    record.Flags = static_cast<std::uint8_t>(on ? record.Flags | flag : record.Flags & ~flag);
}
} // namespace

MixingFunctionsTab::MixingFunctionsTab(TProject& Project, int Device)
    : FProject(Project), FDeviceIndex(Device), FDev(*Project.Device(Device))
{
}

// Counts and talk sources are read straight from the device header. The two talk sources are read
// with readBE16 and named for display.
MixingHeader MixingFunctionsTab::Header() const
{
    const auto header = FDev.GetHeader();
    MixingHeader out;
    out.ProgramBuses = header[dh::ProgramBusCount];
    out.AuxBuses = header[dh::AuxBusCount];
    out.TalkAttenuation = header[dh::TalkAttenuation];
    out.Talk1Source = readBE16(header, dh::Talk1Source);
    out.Talk2Source = readBE16(header, dh::Talk2Source);
    out.Talk1Name = GetAudioSourceName(FProject, out.Talk1Source, FDeviceIndex, false);
    out.Talk2Name = GetAudioSourceName(FProject, out.Talk2Source, FDeviceIndex, false);
    return out;
}

// Reads bus indices from 0 until GetBus stops returning 1. Clean-feed rows are numbered after this
// count.
int MixingFunctionsTab::BusRecordCount()
{
    int count = 0;
    TBusRecord record;
    while (GetBus(FDev, count, record) == 1)
        ++count;
    return count;
}

// Item 0 is always "None" with value 0. Each list not fed by a pool line follows with value
// list+1, and lists that no selector uses are offered too. Once a list is skipped, a combo index
// and a stored value differ, which ItemOfValue resolves.
std::vector<OutputSelectorItem> MixingFunctionsTab::OutputSelectorItems()
{
    TGlobalPoolRecord pool;
    GetGlobalPoolLines(FDev, pool);
    std::vector<OutputSelectorItem> items{{"None", 0}};
    for (int list = 0; list < kOfferedLists; ++list) {
        // The first selector that uses the list decides whether a pool line feeds it.
        bool pooled = false;
        for (int selector = 0; selector < kRotarySelectors; ++selector)
            if (GetRotSelSourceList(FDev, selector) == list) {
                pooled = IsRotarySelectorOnGlobalPool(pool, selector);
                break;
            }
        if (pooled)
            continue;
        TSourceList record;
        GetSourceList(FDev, list, record);
        items.push_back({LabelText(record.Label), list + 1});
    }
    return items;
}

// Returns -1 when no item carries the value.
int MixingFunctionsTab::ItemOfValue(const std::vector<OutputSelectorItem>& Items, int Value)
{
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (Items[i].Value == Value)
            return static_cast<int>(i);
    return -1;
}

// Bus rows come first, then clean feeds, up to the header's count or the first failed read. For
// example, 2 program buses among 3 bus records give "Program 1", "Program 2" and "Aux 1". A clean
// feed whose value is 0, or whose list is no longer offered, shows an empty output selector.
std::vector<MixingRow> MixingFunctionsTab::Rows()
{
    const MixingHeader header = Header();
    std::vector<MixingRow> rows;
    TBusRecord record;
    for (int k = 0; GetBus(FDev, k, record) == 1; ++k) {
        MixingRow row;
        row.Caption = LabelText(record.Label);
        row.Talk1 = GetLogicSourceName(FProject, record.Logic1, FDeviceIndex);
        row.Talk2 = GetLogicSourceName(FProject, record.Logic2, FDeviceIndex);
        row.Source = k < header.ProgramBuses ? "Program " + std::to_string(k + 1)
                                             : "Aux " + std::to_string(k - header.ProgramBuses + 1);
        rows.push_back(row);
    }
    const auto items = OutputSelectorItems();
    const int cleanFeeds = FDev.GetHeader()[dh::CleanFeedCount];
    for (int i = 0; i < cleanFeeds; ++i) {
        if (GetCleanFeed(FDev, i, record) != 1)
            break;
        MixingRow row;
        row.CleanFeed = i;
        row.FaderChannel = record.FaderChannel;
        row.Caption = LabelText(record.Label);
        row.Talk1 = GetLogicSourceName(FProject, record.Logic1, FDeviceIndex);
        row.Talk2 = GetLogicSourceName(FProject, record.Logic2, FDeviceIndex);
        TFaderChannel channel;
        GetFaderChannel(FDev, record.FaderChannel, channel);
        row.Source = GetAudioSourceName(FProject, channel.Source, FDeviceIndex, false);
        if (record.SourceList != 0) {
            const int item = ItemOfValue(items, record.SourceList);
            if (item >= 0)
                row.OutputSelector = items[static_cast<std::size_t>(item)].Text;
        }
        rows.push_back(row);
    }
    return rows;
}

// With 4 bus records and 2 clean feeds, rows 4 and 5 give 0 and 1, while rows 0 to 3 and 6 onward
// give -1.
int MixingFunctionsTab::CleanFeedOfRow(int Row)
{
    if (Row < 0)
        return -1;
    const int buses = BusRecordCount();
    const int cleanFeeds = FDev.GetHeader()[dh::CleanFeedCount];
    return Row >= buses && Row - buses < cleanFeeds ? Row - buses : -1;
}

bool MixingFunctionsTab::IsCleanFeedRow(int Row)
{
    return CleanFeedOfRow(Row) >= 0;
}

// Reads the record behind a table row, from the clean feeds or the buses, using the same numbering
// as Rows.
bool MixingFunctionsTab::Record(int Row, TBusRecord& Out)
{
    if (Row < 0)
        return false;
    const int cleanFeed = CleanFeedOfRow(Row);
    if (cleanFeed >= 0)
        return GetCleanFeed(FDev, cleanFeed, Out) == 1;
    return GetBus(FDev, Row, Out) == 1;
}

// Any row that is not a clean feed is written as a bus with the row as its index. The result is
// always true.
bool MixingFunctionsTab::Store(int Row, const TBusRecord& Record)
{
    const int cleanFeed = CleanFeedOfRow(Row);
    if (cleanFeed >= 0)
        SetCleanFeed(FDev, cleanFeed, Record);
    else
        SetBus(FDev, Row, Record);
    return true;
}

bool MixingFunctionsTab::SetLabel(int Row, const std::string& Text)
{
    TBusRecord record;
    if (!Record(Row, record))
        return false;
    model::SetLabel(record.Label, Text.substr(0, record.Label.size()));
    return Store(Row, record);
}

bool MixingFunctionsTab::SetStereo(int Row, bool On)
{
    TBusRecord record;
    if (!Record(Row, record))
        return false;
    SetFlag(record, kMixStereo, On);
    return Store(Row, record);
}

bool MixingFunctionsTab::SetLimiter(int Row, bool On)
{
    TBusRecord record;
    if (!Record(Row, record))
        return false;
    SetFlag(record, kLimiter, On);
    return Store(Row, record);
}

// Stored from 0 to 50, which ThresholdText shows as -30 to 20 dBint.
bool MixingFunctionsTab::SetThreshold(int Row, int Position)
{
    TBusRecord record;
    if (!Record(Row, record))
        return false;
    record.LimiterThreshold = static_cast<std::uint8_t>(std::clamp(Position, 0, 50));
    return Store(Row, record);
}

// Stored from 3 to 20, shown unchanged in dB/s.
bool MixingFunctionsTab::SetRelease(int Row, int Position)
{
    TBusRecord record;
    if (!Record(Row, record))
        return false;
    record.LimiterRelease = static_cast<std::uint8_t>(std::clamp(Position, 3, 20));
    return Store(Row, record);
}

// Only clean-feed rows have an output selector. The value must be 0 to kOfferedLists, matching the
// values OutputSelectorItems hands out.
bool MixingFunctionsTab::SetOutputSelector(int Row, int Value)
{
    TBusRecord record;
    if (!IsCleanFeedRow(Row) || !Record(Row, record) || Value < 0 || Value > kOfferedLists)
        return false;
    record.SourceList = static_cast<std::uint8_t>(Value);
    return Store(Row, record);
}

bool MixingFunctionsTab::SetCFOutDisabled(int Row, bool On)
{
    TBusRecord record;
    if (!IsCleanFeedRow(Row) || !Record(Row, record))
        return false;
    SetFlag(record, kCFOutDisabled, On);
    return Store(Row, record);
}

// Clamped to 0 to 100 before storing. AttenuationText shows 0 as "Off".
void MixingFunctionsTab::SetTalkAttenuation(int Position)
{
    auto header = FDev.GetHeader();
    header[dh::TalkAttenuation] = static_cast<std::uint8_t>(std::clamp(Position, 0, 100));
    FDev.SetHeader(header, true);
}

// Moves the header count one bus at a time toward Count, deleting the last bus or adding one, and
// rereads the header each step. Adding stops when BusCapacity is 0. For example, asked to go from
// 2 to 5, it adds to 3 and then 4. If the next add raises the summing-bus limit flag, the bus at
// index 4 is deleted again and the count ends at 4.
void MixingFunctionsTab::SetBusCount(std::size_t HeaderByte, int Count)
{
    const bool program = HeaderByte == dh::ProgramBusCount;
    for (;;) {
        const auto header = FDev.GetHeader();
        const int count = header[HeaderByte];
        if (count > Count) {
            if (program)
                DeleteProgramBus(FDev, count - 1);
            else
                DeleteAuxBus(FDev, count - 1);
        } else if (count < Count && header[dh::BusCapacity] != 0) {
            if (program)
                AddProgramBus(FDev);
            else
                AddAuxBus(FDev);
            // A typed count ends at the most the summing buses hold: the bus beyond goes again.
            if ((GetLimitExceeded(FDev) & kSummingBusLimit) != 0) {
                if (FDev.GetHeader()[HeaderByte] > count) {
                    if (program)
                        DeleteProgramBus(FDev, count);
                    else
                        DeleteAuxBus(FDev, count);
                }
                return;
            }
        } else {
            return;
        }
        // A step the data model refused ends the loop.
        if (FDev.GetHeader()[HeaderByte] == count)
            return;
    }
}

void MixingFunctionsTab::SetProgramBuses(int Count)
{
    SetBusCount(dh::ProgramBusCount, Count);
}

void MixingFunctionsTab::SetAuxBuses(int Count)
{
    SetBusCount(dh::AuxBusCount, Count);
}

// False once the summing-bus limit flag is set, matching the point where SetBusCount stops adding.
bool MixingFunctionsTab::MayRaiseBusCount() const
{
    return (GetLimitExceeded(FDev) & kSummingBusLimit) == 0;
}

// Deletes the clean feed through its fader channel, clears that channel's clean-feed pool flag,
// and then calls FixCleanFeed. Rows that are not clean feeds return false.
bool MixingFunctionsTab::DeleteCleanFeed(int Row)
{
    TBusRecord record;
    const int cleanFeed = CleanFeedOfRow(Row);
    if (cleanFeed < 0 || GetCleanFeed(FDev, cleanFeed, record) != 1)
        return false;
    const int number = record.FaderChannel;
    DeleteCleanFeedOfChannel(FDev, number);
    // The delete adapts references in the channel too: read it again before clearing its flag.
    TFaderChannel channel;
    if (GetFaderChannel(FDev, number, channel) == 1) {
        channel.PoolFlags = static_cast<std::uint8_t>(channel.PoolFlags & ~kFCHCleanFeed);
        SetFaderChannel(FDev, number, channel);
    }
    FixCleanFeed(FDev);
    return true;
}

// Element is the table row, and Extra is the clean-feed index, or -1 for a bus. An unreadable row
// returns the default selection.
TargetSelection MixingFunctionsTab::ConditionSelection(int Row)
{
    TargetSelection sel;
    TBusRecord record;
    if (!Record(Row, record))
        return sel;
    sel.Element = Row;
    sel.Extra = CleanFeedOfRow(Row);
    return sel;
}

// Columns 1 and 2 map to the two talk-condition kinds; any other column gives 0.
int MixingFunctionsTab::ConditionKindOfColumn(int Column)
{
    return Column == 1 ? ltTalkCondition1 : Column == 2 ? ltTalkCondition2 : 0;
}

// Position 0 shows "-30 dBint" and 50 shows "20 dBint".
std::string MixingFunctionsTab::ThresholdText(int Position)
{
    return std::to_string(Position - 30) + " dBint";
}

std::string MixingFunctionsTab::ReleaseText(int Position)
{
    return std::to_string(Position) + " dB/s";
}

std::string MixingFunctionsTab::AttenuationText(int Position)
{
    // Position 0 shows "Off". Otherwise the position minus 100 is shown in dB, so 100 gives "0 dB"
    // and 40 gives "-60 dB".
    return Position == 0 ? "Off" : std::to_string(Position - 100) + " dB";
}

} // namespace kvr::editors
