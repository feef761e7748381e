/*
 * Edits the selected logic function: its label, the AND and interlock flags in the top two bits of
 * Head, the interlock bus, and its source list. Each change to the record goes through Change,
 * which reads, edits and stores the function selected on the page. Fill rebuilds the editor's
 * fields and source rows from that record. Removing a source closes the gap in the source array
 * and writes the lowered count into Head's low six bits.
 */
#include "editors/logic/logicfunctioneditor.h"

#include <algorithm>
#include <cctype>

#include "editors/logic/logicpage.h"
#include "model/device.h"
#include "model/logicaccess.h"
#include "model/recordtext.h"
#include "model/sourcenames.h"

namespace kvr::editors {

using namespace kvr::model;

namespace {

inline constexpr std::uint8_t kAndFlag = 0x80;
inline constexpr std::uint8_t kInterlockFlag = 0x40;

// Reads, edits and stores the selected function; false without one.
template <typename Edit>
bool Change(LogicPage& page, Edit edit)
{
    // Wraps SetLogicFunction, which takes the record by address, in the signature ChangeSelected
    // calls.
    const auto set = [](TDevice& dev, int index, const TLogicFunction& f) { SetLogicFunction(dev, index, &f); };
    return ChangeSelected<TLogicFunction>(page, GetLogicFunction, set, edit);
}

} // namespace

void LogicFunctionEditor::Fill()
{
    TLogicFunction f;
    if (!ReadSelected(FPage, GetLogicFunction, f)) {
        Sources.clear();
        SelectedSource = -1;
        return;
    }
    Label = LabelText(f.Label);
    And = (f.Head & kAndFlag) != 0;
    Interlock = (f.Head & kInterlockFlag) != 0;
    // The bus is kept within 1..kMaxInterlockBus when interlocked, and shows 1 otherwise.
    BusPosition = Interlock ? std::clamp<int>(f.InterlockBus, 1, kMaxInterlockBus) : 1;
    const int count = std::min<int>(f.SourceCount(), static_cast<int>(f.Source.size()));
    Sources.clear();
    for (int i = 0; i < count; ++i) {
        const std::uint16_t ref = f.Source[static_cast<std::size_t>(i)];
        // Each row keeps the reference's top two bits as a separate value beside the full
        // reference.
        Sources.push_back({GetLogicSourceName(*FPage.Project(), ref, FPage.DeviceIndex()), ref >> 14, ref});
    }
    if (SelectedSource >= count)
        SelectedSource = -1;
    // The list shows the kept row chosen again: it is the row an Assign replaces.
    FPage.FSourceRow = SelectedSource;
}

void LogicFunctionEditor::SetLabel(const std::string& Text)
{
    if (FPage.FEditGuard)
        return;
    Label = Text.substr(0, 10);
    Change(FPage, [&](TLogicFunction& f) { model::SetLabel(f.Label, Label); });
}

void LogicFunctionEditor::SetAnd(bool IsAnd)
{
    // The And field changes only when the record was stored.
    if (Change(FPage, [&](TLogicFunction& f) {
            f.Head = static_cast<std::uint8_t>(IsAnd ? (f.Head | kAndFlag) : (f.Head & ~kAndFlag));
        }))
        And = IsAnd;
}

void LogicFunctionEditor::SetInterlock(bool Ticked)
{
    if (FPage.FEditGuard)
        return;
    if (Change(FPage, [&](TLogicFunction& f) {
            if (Ticked) {
                f.Head |= kInterlockFlag;
                // Ticking interlock stores the bus position the editor currently shows.
                f.InterlockBus = static_cast<std::uint8_t>(BusPosition);
            } else {
                f.Head = static_cast<std::uint8_t>(f.Head & ~kInterlockFlag);
                f.InterlockBus = 0;
            }
        }))
        Interlock = Ticked;
}

void LogicFunctionEditor::TypeBus(const std::string& Text)
{
    // Leading digits only; anything else reads as 0, which the up-down lifts to its minimum.
    long value = 0;
    std::size_t i = 0;
    while (i < Text.size() && Text[i] == ' ')
        ++i;
    // Reading stops once value passes kMaxInterlockBus, so a long digit run cannot overflow and
    // still clamps to the maximum.
    for (; i < Text.size() && std::isdigit(static_cast<unsigned char>(Text[i])) && value <= kMaxInterlockBus; ++i)
        value = value * 10 + (Text[i] - '0');
    // Only the shown position changes; the record takes it on StepBus or when interlock is ticked.
    BusPosition = static_cast<int>(std::clamp<long>(value, 1, kMaxInterlockBus));
}

void LogicFunctionEditor::StepBus(int Position)
{
    // The shown position always follows; it reaches the record only for an interlocked function
    // outside the edit guard.
    BusPosition = std::clamp(Position, 1, kMaxInterlockBus);
    if (FPage.FEditGuard || !Interlock)
        return;
    Change(FPage, [&](TLogicFunction& f) { f.InterlockBus = static_cast<std::uint8_t>(BusPosition); });
}

void LogicFunctionEditor::SelectSource(int Row)
{
    // An invalid row becomes -1, and the page's source row follows it.
    SelectedSource = Row >= 0 && Row < static_cast<int>(Sources.size()) ? Row : -1;
    FPage.FSourceRow = SelectedSource;
}

// Example: with count 3 and row 0, sources 1 and 2 move to slots 0 and 1, slot 2 is zeroed, and
// Head keeps its flag bits with count 2. Fill runs after a stored removal and drops a selection
// now past the end.
void LogicFunctionEditor::RemoveSource()
{
    if (SelectedSource < 0)
        return;
    const auto row = static_cast<std::size_t>(SelectedSource);
    const bool removed = Change(FPage, [&](TLogicFunction& f) {
        const int count = f.SourceCount();
        if (static_cast<int>(row) >= count)
            return;
        std::copy(f.Source.begin() + static_cast<std::ptrdiff_t>(row) + 1, f.Source.begin() + count,
                  f.Source.begin() + static_cast<std::ptrdiff_t>(row));
        f.Source[static_cast<std::size_t>(count - 1)] = 0;
        f.Head = static_cast<std::uint8_t>((f.Head & 0xC0) | (count - 1));
    });
    if (removed)
        Fill();
}

} // namespace kvr::editors
