/*
 * Implements the widgetless frame I/O table: Load picks the slots shown and reads their records,
 * SlotRows and RowCount size each slot, and PlaceSlot stores each slot's top and bottom in
 * FSlotTop and FSlotBottom. The hit tests, KeyCells and ImageHeight read those stored extents, so
 * PlaceAllSlots has to run after Load and before any of them; until then every extent reads 0.
 * PointerMove records the slot, row, MADI port and position under the pointer. Cursor reads those
 * recorded values together with the device links of the project.
 */
#include "app/frameio/frameview.h"

#include <algorithm>

#include "model/device.h"
#include "model/linkaccess.h"
#include "model/project.h"
#include "model/slottablecolumns.h"

namespace kvr::app::frameio {

using namespace model;

// Only a word with both bit 0x2000 and bit 0 set is refused: 0x2001 gives false, while 0x2000 and
// 0x0001 both give true.
bool IsEditableChannel(int ChannelID) { return !((ChannelID & 0x2000) != 0 && (ChannelID & 1) != 0); }

// Moves by kWheelStep and stops exactly at 0 or Maximum. Going up from 30 gives 0, and from 100
// gives 52. Going down from 170 with Maximum 200 gives 200, since 30 is at most 48.
std::optional<int> WheelScroll(bool Active, int Position, int Maximum, bool Up)
{
    if (!Active)
        return std::nullopt;
    if (Up) {
        if (Position <= 0)
            return std::nullopt;
        return Position <= kWheelStep ? 0 : Position - kWheelStep;
    }
    if (Position >= Maximum)
        return std::nullopt;
    return Maximum - Position <= kWheelStep ? Maximum : Position + kWheelStep;
}

void FrameIOView::Load(const TDevice& Device, int CurSlot, bool ShowGPIOs)
{
    // Any slot outside 0 to kSlotCountMax-1 is turned into kWholeFrame, so WholeFrame (above 254)
    // holds for it; -1 becomes 255.
    FCurSlot = CurSlot < 0 || CurSlot >= kSlotCountMax ? kWholeFrame : CurSlot;
    FShowGPIOs = ShowGPIOs;
    // Clamped so that every loop bounded by FSlotCount indexes FRecords inside the array.
    FSlotCount = std::clamp(Device.GetSlotCount(), 0, kSlotCountMax);
    for (int slot = 0; slot < kSlotCountMax; ++slot) {
        const bool shown = WholeFrame() ? slot < FSlotCount : slot == FCurSlot;
        // Slots that are not shown get an empty record, so a record read by an earlier Load does
        // not stay behind.
        FRecords[static_cast<std::size_t>(slot)] = shown ? ReadSlotRecord(Device, slot) : SlotRecord{};
    }
}

void FrameIOView::SetRecord(int Slot, SlotRecord Record)
{
    if (ValidSlot(Slot))
        FRecords[static_cast<std::size_t>(Slot)] = std::move(Record);
}

const SlotRecord& FrameIOView::Record(int Slot) const
{
    // A slot outside the array gets one shared default-built record instead of an index past the
    // end.
    static const SlotRecord none;
    return ValidSlot(Slot) ? FRecords[static_cast<std::size_t>(Slot)] : none;
}

int FrameIOView::SlotRows(int Slot) const
{
    const SlotRecord& r = Record(Slot);
    // In the single-slot view only a DSP card takes rows: one row below subtype 2, otherwise one
    // row per MADI entry.
    if (!WholeFrame()) {
        if (r.Kind() != CardKind::DSP)
            return 0;
        return r.SubType() < 2 ? 1 : r.MadiCount();
    }
    switch (r.Kind()) {
    case CardKind::None:
    case CardKind::Unknown:
        return 1;
    case CardKind::IO:
        return r.ChannelByte() + (FShowGPIOs ? r.GPIOByte() : 0);
    case CardKind::GPIO:
        return r.GPIOByte();
    case CardKind::DSP:
        // In the whole frame a DSP card takes 1 row below subtype 2, 6 rows for subtype 3 and 4
        // rows for any other subtype.
        return r.SubType() < 2 ? 1 : r.SubType() == 3 ? 6 : 4;
    }
    return 1;
}

int FrameIOView::RowCount() const
{
    int rows = 0;
    for (int slot = FirstSlot(); slot < EndSlot(); ++slot)
        rows += SlotRows(slot);
    return rows;
}

int FrameIOView::PlaceSlot(int Slot)
{
    if (!ValidSlot(Slot))
        return kHeaderHeight;
    // Each top is the previous slot's stored bottom, so slots must be placed in ascending order,
    // as PlaceAllSlots does. An IO slot 0 with 8 channel rows and no GPIO rows spans 50 to 178, so
    // slot 1 starts at 178.
    const int top = Slot == 0 || !WholeFrame() ? kHeaderHeight : FSlotBottom[static_cast<std::size_t>(Slot - 1)];
    FSlotTop[static_cast<std::size_t>(Slot)] = top;
    FSlotBottom[static_cast<std::size_t>(Slot)] = top + kRowHeight * SlotRows(Slot);
    return top;
}

void FrameIOView::PlaceAllSlots()
{
    for (int slot = FirstSlot(); slot < EndSlot(); ++slot)
        PlaceSlot(slot);
}

int FrameIOView::SlotAtPointer(int Y) const
{
    if (!WholeFrame())
        return FCurSlot;
    // Y from 31 to 49 is the header's Set All band. Slot bounds are inclusive at both ends, so a y
    // on the border of two slots goes to the earlier slot.
    if (30 < Y && Y < kHeaderHeight)
        return kSlotHeaderBand;
    for (int slot = 0; slot < FSlotCount; ++slot)
        if (SlotTop(slot) <= Y && Y <= SlotBottom(slot))
            return slot;
    return -1;
}

int FrameIOView::RowAtPointer(int Slot, int Y, int* Port) const
{
    const SlotRecord& r = Record(Slot);
    int top = SlotTop(Slot);
    int rows = 0;
    switch (r.Kind()) {
    case CardKind::None:
    case CardKind::Unknown:
        return kRowEmptySlot;
    case CardKind::IO:
        rows = r.ChannelByte() + (FShowGPIOs ? r.GPIOByte() : 0);
        break;
    case CardKind::GPIO:
        rows = r.GPIOByte();
        break;
    case CardKind::DSP:
        // In the whole frame a DSP block starts with two 16-pixel title bands, and its rows begin
        // 32 pixels below the slot's top.
        if (WholeFrame()) {
            if (top <= Y && Y < top + 16)
                return kRowDSPTitle1;
            if (top + 16 <= Y && Y < top + 32)
                return kRowDSPTitle2;
            top += 32;
        }
        // Subtype 4 has two rows here; every other subtype has one row per MADI entry.
        rows = r.SubType() == 4 ? 2 : r.MadiCount();
        break;
    }
    for (int i = 0; i < rows; ++i) {
        // Both comparisons are strict, so a y lying exactly on a row border hits no row and the
        // result is kRowNone.
        if (top + kRowHeight * i < Y && Y < top + kRowHeight * (i + 1)) {
            if (r.Kind() == CardKind::DSP && Port != nullptr)
                *Port = WholeFrame() ? i / 2 : (r.EntryID(i) & 0x40) != 0 ? 1 : 0;
            return i;
        }
    }
    return kRowNone;
}

RowCells FrameIOView::CellsAt(int Slot, int Row, int Port, bool WithTitle) const
{
    const SlotRecord& r = Record(Slot);
    RowCells cells;
    // Appends the drop-downs of each fact set; a later non-negative edit column replaces an
    // earlier one, so a channel row's edit column wins over its title's.
    auto add = [&cells](const RowFacts& facts) {
        RowCells more = CellsOf(facts);
        cells.DropDowns.insert(cells.DropDowns.end(), more.DropDowns.begin(), more.DropDowns.end());
        if (more.EditColumn >= 0)
            cells.EditColumn = more.EditColumn;
    };
    switch (r.Kind()) {
    case CardKind::None:
    case CardKind::Unknown:
        if (Row == kRowEmptySlot && !IsControllerPosition(Slot))
            add({RowKind::SlotTitle});
        break;
    case CardKind::IO: {
        if (Row == 0 && WithTitle)
            add({RowKind::SlotTitle});
        // Rows past the channel count are the GPIO rows that follow the channels.
        if (Row >= 0 && Row < r.ChannelByte())
            add({RowKind::IOChannel, r.CardType(), (r.EntryID(Row) & 0x80) != 0});
        else if (Row >= 0)
            add({RowKind::IOGPIO, r.CardType()});
        break;
    }
    case CardKind::GPIO:
        if (Row == 0 && WithTitle)
            add({RowKind::SlotTitle});
        if (Row >= 0)
            add({Row % 4 == 0 ? RowKind::GPI : RowKind::GPO, r.CardType()});
        break;
    case CardKind::DSP: {
        const int s = r.SubType();
        if (WholeFrame()) {
            if (Row == kRowDSPTitle1 || Row == kRowDSPTitle2)
                add({RowKind::DSPTitle, kCardDSP});
            else if (Row >= 0 && (s == 2 || s == 3))
                add({RowKind::MadiPortLine, kCardDSP, false, (r.PortFlags(Port) & 0x80) != 0,
                     (r.PortFlags(Port) & 0x20) != 0});
            else if (Row >= 0 && s == 4)
                add({RowKind::DelayLine, kCardDSP});
        } else if (Row >= 0 && s >= 2) {
            const int id = r.EntryID(Row);
            // The port whose flags are read is chosen by the entry's 0x40 bit, as in RowAtPointer.
            add({RowKind::MadiChannel, kCardDSP, (id & 0x80) != 0, (r.PortFlags((id & 0x40) ? 1 : 0) & 0x80) != 0});
        }
        break;
    }
    }
    return cells;
}

std::vector<KeyCell> FrameIOView::KeyCells() const
{
    std::vector<KeyCell> cells;
    // The single-slot view shows no SRC and digital-output columns.
    const int columns = WholeFrame() ? scEnd : scSRC;
    // One line: its columns, a drop-down cell's columns as one; a click hits the first column.
    const auto line = [&](int Top, int PointerY, const RowCells& Row) {
        for (int column = 0; column < columns;) {
            int end = column + 1;
            // A drop-down that starts at this column swallows the columns up to its End, clipped
            // to the shown columns. With First 3 and End 5, one cell spans from x(3) to x(5) and
            // is clicked at the middle of column 3.
            for (const DropDownCell& d : Row.DropDowns)
                if (d.First == column)
                    end = std::min(d.End, columns);
            const int x = SlotColumnX(column);
            cells.push_back({x, Top, SlotColumnX(end) - x, kRowHeight, (x + SlotColumnX(column + 1)) / 2, PointerY});
            column = end;
        }
    };
    if (WholeFrame()) {
        // The two Set All rows of the header: the hit test's bands 18-30 and 30-50.
        line(17, 24, CellsOf({RowKind::SetAllUpper}));
        line(33, 40, CellsOf({RowKind::SetAllLower}));
    }
    for (int slot = FirstSlot(); slot < EndSlot(); ++slot) {
        const SlotRecord& r = Record(slot);
        const int top = SlotTop(slot);
        if (r.Kind() == CardKind::DSP && WholeFrame()) {
            line(top, top + 8, CellsAt(slot, kRowDSPTitle1, 0));
            // A MADI port line or the delay line hangs 2 pixels above its text, 30 pixels apart;
            // the hit test finds its port by row pairs.
            const int s = r.SubType();
            // Subtype 3 has two port lines, subtypes 2 and 4 have one, and other subtypes have
            // none; row 2*p is passed because the hit test maps row pairs to ports.
            const int ports = s == 3 ? 2 : s == 2 || s == 4 ? 1 : 0;
            for (int p = 0; p < ports; ++p)
                line(top + 36 + 30 * p, top + 44 + 30 * p, CellsAt(slot, 2 * p, p));
            continue;
        }
        const int rows = SlotRows(slot);
        for (int row = 0; row < rows; ++row) {
            // An empty or unknown slot is asked for with kRowEmptySlot, so CellsAt yields its
            // title cell.
            const int at = r.Kind() == CardKind::None || r.Kind() == CardKind::Unknown ? kRowEmptySlot : row;
            line(top + kRowHeight * row, top + kRowHeight * row + 8, CellsAt(slot, at, 0));
        }
    }
    return cells;
}

void FrameIOView::PointerMove(int X, int Y)
{
    FPointerX = X;
    FPointerY = Y;
    FPointerSlot = SlotAtPointer(Y);
    if (FPointerSlot < 0) {
        // Anywhere but the Set All band is no row, so a click there opens nothing.
        FPointerRow = kRowNone;
        // Y from 31 to 49 is the lower Set All row and 19 to 29 the upper one; y of 30 or of 18
        // and below gets neither.
        if (WholeFrame() && 30 < Y && Y < kHeaderHeight)
            FPointerRow = kRowSetAllLower;
        else if (WholeFrame() && 18 < Y && Y < 30)
            FPointerRow = kRowSetAllUpper;
        return;
    }
    // FPointerPort changes only over a DSP row, and otherwise keeps its last value.
    FPointerRow = RowAtPointer(FPointerSlot, Y, &FPointerPort);
}

CursorKind FrameIOView::Cursor(TProject& Project, int Device) const
{
    const int slot = FPointerSlot;
    const int row = FPointerRow;
    const int x = FPointerX;
    if (slot < 0 || IsControllerPosition(slot))
        return CursorKind::Default;
    const SlotRecord& r = Record(slot);
    const int n = r.ChannelRowCount();
    // -1 for no row, the entry's word for a channel row, and 0 for rows past the channels, such as
    // GPIO rows.
    const int id = row < 0 ? -1 : row < n ? r.EntryID(row) : 0;
    const bool channel = row >= 0 && row < n;
    auto linkTarget = [&](int word) {
        return FindDeviceLink(Project, word, Device, nullptr, lkTargetSide) != 0;
    };

    const bool dspSlot = IsDSPSlot(slot);
    // Forbidden when either half of the pair, the even word or the odd word, is the target side of
    // a link; this needs a non-DSP slot and a pointer right of the output address column.
    if (!dspSlot && x > SlotColumnX(scOutputAddress) && id > 0 && (linkTarget(id & ~1) || linkTarget(id | 1)))
        return CursorKind::Forbidden;

    const RowCells cells = CellsAt(slot, row, FPointerPort);
    // The I-beam needs an edit cell under x, a real row, an editable channel and a found record;
    // it and the hand are checked before the MADI link test below, so they win over it.
    if (InEditCell(cells, x) && row >= 0 && IsEditableChannel(id) && r.Found())
        return CursorKind::IBeam;
    // The port-2 condition frame has no arrow and no hand.
    if (const DropDownCell* cell = DropDownAt(cells, x); cell != nullptr && cell->Arrow)
        return CursorKind::Hand;

    // A MADI input fed through a link is edited at the link's source.
    if (dspSlot && !WholeFrame() && channel && x > SlotColumnX(scOutputAddress) && (id & 0x80) == 0 &&
        linkTarget((slot + 1) * 256 + ((id & 0x40) != 0 ? 1 : 0)))
        return CursorKind::Forbidden;
    return CursorKind::Default;
}

} // namespace kvr::app::frameio
