// Fixed and switchable insert points.

#include "editors/audio/insertpoints.h"

#include <charconv>

#include "model/device.h"
#include "model/faderaccess.h"
#include "model/project.h"
#include "model/recordtext.h"
#include "model/sourceids.h"
#include "model/sourcenames.h"

namespace kvr::editors {

using namespace kvr::model;

namespace {
// Strips leading and trailing spaces only; "  Mic 1 " gives "Mic 1", and an empty or all-space
// text gives "". Labels and routing text both pass through here.
std::string TrimmedInsertName(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::uint16_t EvenSource(std::uint16_t source)
{
    return static_cast<std::uint16_t>(source & AudioStereoPairMask);
}
} // namespace

InsertPoints::InsertPoints(TProject& Project, int Device)
    : FProject(Project), FDeviceIndex(Device), FDev(*Project.Device(Device))
{
}

// Names both members of a stereo pair whichever member is given. Source 6 and source 7 both give
// the names of 6 and 7 joined by " + ".
std::string InsertPoints::PairText(std::uint16_t Source)
{
    return GetAudioSourceName(FProject, Source & ~1, FDeviceIndex, false) + " + " +
           GetAudioSourceName(FProject, Source | 1, FDeviceIndex, false);
}

// Builds one row per placed fader, numbered from 1 for display. A fader whose channel lookup does
// not return 1 shows "(none)". Ref keeps the stored source so the picker can preselect it.
std::vector<FixedInsertRow> InsertPoints::FixedRows()
{
    std::vector<FixedInsertRow> rows;
    for (const int f : PlacedFaders(FDev)) {
        FixedInsertRow row;
        row.Fader = std::to_string(f + 1);
        TFader fader;
        GetFader(FDev, f, fader);
        TFaderChannel channel;
        row.Channel = GetFaderChannel(FDev, fader.FaderChannel, channel) == 1
                          ? GetFaderChannelName(FDev, fader.FaderChannel)
                          : "(none)";
        TFixedInsert insert;
        GetFixedInsert(FDev, f, insert);
        row.Ref = insert.Source;
        row.Source = PairText(insert.Source);
        rows.push_back(row);
    }
    return rows;
}

// Always returns kSwitchable rows in point order. Routing is stored from 0 and shown from 1, so a
// stored 0 appears as "Routing 1".
std::vector<SwitchableInsertRow> InsertPoints::SwitchableRows()
{
    std::vector<SwitchableInsertRow> rows;
    for (int i = 0; i < kSwitchable; ++i) {
        TSwitchableInsert point;
        GetSwitchableInsert(FDev, i, point);
        SwitchableInsertRow row;
        row.Label = TrimmedInsertName(LabelText(point.Label));
        row.Routing = point.Routing + 1;
        row.Send = "Routing " + std::to_string(row.Routing);
        row.Ref = point.Source;
        row.Return = PairText(point.Source);
        rows.push_back(row);
    }
    return rows;
}

// Out-of-range faders are ignored. The record's own fader byte is rewritten to match its index.
void InsertPoints::SetFixedInsertSource(int Fader, std::uint16_t Source)
{
    if (Fader < 0 || Fader >= PlacedFaderCount(FDev))
        return;
    TFixedInsert insert;
    GetFixedInsert(FDev, Fader, insert);
    insert.Fader = static_cast<std::uint8_t>(Fader);
    insert.Source = EvenSource(Source);
    SetFixedInsert(FDev, Fader, insert);
}

void InsertPoints::SetSwitchableInsertReturn(int Point, std::uint16_t Source)
{
    if (Point < 0 || Point >= kSwitchable)
        return;
    TSwitchableInsert point;
    GetSwitchableInsert(FDev, Point, point);
    point.Source = EvenSource(Source);
    SetSwitchableInsert(FDev, Point, point);
}

// Parses the trimmed text as a whole non-negative decimal. "12" stores 11 and returns 12. Larger
// numbers are clamped to kMaxRoutingValue, and a value too big for long fails in from_chars and
// returns nullopt. The record is read back after storing, so the result is what the model kept.
std::optional<int> InsertPoints::SetRouting(int Point, const std::string& Text)
{
    if (Point < 0 || Point >= kSwitchable)
        return std::nullopt;
    long number = 0;
    const std::string text = TrimmedInsertName(Text);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number < 0)
        return std::nullopt;
    TSwitchableInsert point;
    GetSwitchableInsert(FDev, Point, point);
    // Routing 0 (number 0) wraps to the top selector through the data model's limit.
    point.Routing = number == 0 ? std::uint16_t{0xFFFF}
                                : static_cast<std::uint16_t>(std::min<long>(number - 1, kMaxRoutingValue));
    SetSwitchableInsert(FDev, Point, point);
    GetSwitchableInsert(FDev, Point, point);
    return point.Routing + 1;
}

void InsertPoints::SetLabel(int Point, const std::string& Text)
{
    if (Point < 0 || Point >= kSwitchable)
        return;
    TSwitchableInsert point;
    GetSwitchableInsert(FDev, Point, point);
    model::SetLabel(point.Label, Text.substr(0, point.Label.size()));
    SetSwitchableInsert(FDev, Point, point);
}

// Resets the point's source, label and routing to zero. Out-of-range points are ignored.
void InsertPoints::Clear(int Point)
{
    if (Point < 0 || Point >= kSwitchable)
        return;
    TSwitchableInsert point;
    GetSwitchableInsert(FDev, Point, point);
    point.Source = 0;
    point.Label = {};
    point.Routing = 0;
    SetSwitchableInsert(FDev, Point, point);
}

} // namespace kvr::editors
