/*
 * Paints a frame's slot table onto a Canvas: a header with column captions and, for each slot, a
 * block of 16-pixel rows whose look depends on the card kind. PaintBand walks the view's slots and
 * lets FrameIOView place each one. It paints those whose block meets the band being redrawn, then
 * paints the header last. PaintSlot dispatches to the one-row, I/O, GPIO or DSP painters. These
 * take their rows from the view's SlotRecord and their cell shapes from CellsAt. DrawDropDownCell
 * and DrawEditCell draw the raised and sunken cell frames and restore pen and brush afterwards.
 */
#include "app/frameio/slotpainter.h"

#include <cstdio>
#include <limits>
#include <vector>

#include "diagnostics/platform.h"
#include "gfx/canvas.h"
#include "kvrdata/byteorder.h"
#include "model/cardtypetable.h"
#include "model/channelname.h"
#include "model/device.h"
#include "model/slottablecolumns.h"
#include "model/sourcenames.h"

namespace kvr::app::frameio {

using namespace model;
using gfx::Canvas;

namespace {

constexpr gfx::Color kGrey = 0x808080;
constexpr gfx::Color kLight = 0xC0C0C0;
constexpr gfx::Color kWhite = 0xFFFFFF;
constexpr gfx::Color kBlack = 0x000000;
constexpr const char* kFontName = "MS Sans Serif";

// The x of a column's left edge, taken from the shared column table.
int PaintX(int column) { return SlotColumnX(column); }

// A text "at column c" of a row.
void At(Canvas& C, int Column, int RowTop, const std::string& Text) { C.TextOut(PaintX(Column) + 5, RowTop + 2, Text); }

void Line(Canvas& C, int X0, int Y0, int X1, int Y1)
{
    C.MoveTo(X0, Y0);
    C.LineTo(X1, Y1);
}

void SetFont(Canvas& C, bool Bold)
{
    C.font().name = kFontName;
    C.setFontSize(8);
    C.font().bold = Bold;
}

// The slot number goes in bold at the row's left edge; the font returns to regular because the
// row's later texts assume it.
void SlotNumber(Canvas& C, int Slot, int Top)
{
    SetFont(C, true);
    C.TextOut(1, Top + 1, std::to_string(Slot + 1));
    SetFont(C, false);
}

// Slots alternate colours, with even slots in FSlotColorEven.
gfx::Color SlotColor(int Slot) { return Slot % 2 == 0 ? FSlotColorEven : FSlotColorOdd; }

// The rows of the picture a paint has to show, in image coordinates. A slot is painted when its
// block reaches into them, a row of it with one row to spare either side: a row's cell frames
// reach a pixel into the row below.
struct Band {
    // The defaults cover every row, so Band{} paints the whole picture.
    int Top = std::numeric_limits<int>::min();
    int Bottom = std::numeric_limits<int>::max();
    // A block meets the band when it ends below the band's top and starts above its bottom.
    bool Meets(int BlockTop, int BlockBottom) const { return BlockBottom > Top && BlockTop < Bottom; }
    // A row counts as spanning from one row above it to two rows below its top. So a row next to
    // the band, whose frame lines cross into it, is repainted as well.
    bool HoldsRow(int RowTop) const { return Meets(RowTop - kRowHeight, RowTop + 2 * kRowHeight); }
};

void GridLines(Canvas& C, int Top, int Bottom)
{
    C.pen().color = kGrey;
    // A vertical grey line at each column edge, from the number column through the pull-up column.
    for (int col = scNumber; col <= scGPIPullUp; ++col)
        Line(C, PaintX(col), Top, PaintX(col), Bottom);
    C.pen().color = kBlack;
}

void DrawCells(Canvas& C, const RowCells& Cells, int Top)
{
    for (const DropDownCell& d : Cells.DropDowns)
        DrawDropDownCell(C, d.Arrow ? d.First : -d.First, d.End, Top + d.TopOffset);
    if (Cells.EditColumn >= 0)
        DrawEditCell(C, Cells.EditColumn, Top);
}

// A label in a white box, clipped to its rectangle.
void PaintLabel(Canvas& C, const gfx::Rect& Clip, int RowTop, const std::string& Label)
{
    // The label sits on a white box; the caller's brush is restored for the rest of the row.
    const gfx::Color back = C.brush().color;
    C.brush().color = kWhite;
    C.TextRect(Clip, PaintX(scLabel) + 5, RowTop + 2, Label);
    C.brush().color = back;
}

std::string Signed(int Value) { return std::to_string(Value); }

// Empty and unknown slots: one row with the text in the Type column.
int PaintOneRowSlot(Canvas& C, FrameIOView& View, int Slot, int Top, const std::string& Text, gfx::Color Back)
{
    const int bottom = Top + 16;
    C.brush().color = Back;
    C.pen().color = kBlack;
    SetFont(C, false);
    C.Rectangle(0, Top, kImageWidth, bottom);
    At(C, scType, Top, Text);
    // Controller positions get no editable cells.
    if (!IsControllerPosition(Slot))
        DrawCells(C, View.CellsAt(Slot, kRowEmptySlot, 0), Top);
    SlotNumber(C, Slot, Top);
    GridLines(C, Top, bottom);
    return bottom;
}

// Lines below the slot's block would land on the next slot; they are left out.
void CardTypeLines(Canvas& C, int Type, int Top, int Bottom)
{
    SetFont(C, false);
    At(C, scType, Top, GetCardTypeText(Type, 3));
    C.font().color = kGrey;
    // Grey lines go at 16-pixel steps from Top+18. A one-row block (bottom Top+16) gets none; a
    // three-row block (bottom Top+48) gets two.
    for (int line = 0; line < 3 && Top + 18 + 16 * line < Bottom; ++line)
        C.TextOut(25, Top + 18 + 16 * line, GetCardTypeText(Type, line));
    C.font().color = kBlack;
}

void PaintIOChannel(Canvas& C, const FrameIOView& View, int Slot, int Row, int Y)
{
    const SlotRecord& r = View.Record(Slot);
    const auto entry = r.Entry(Row);
    const int id = entry ? entry->ID : 0;
    const int type = r.CardType();
    DrawCells(C, View.CellsAt(Slot, Row, 0, false), Y);
    // A separator across the top of the row, from the input address column to the right edge.
    Line(C, PaintX(scInputAddress), Y, kImageWidth, Y);
    PaintLabel(C, {PaintX(scLabel), Y + 2, PaintX(scLevelAdjust), Y + 16}, Y, entry ? entry->Label : std::string());
    At(C, scMonoStereo, Y, "Mono");
    if (!entry)
        return; // a missing entry paints empty
    const int level = entry->Level;
    const int option = entry->Option;
    const bool output = (id & 0x80) != 0;
    const std::string name = GetChannelName(id, type, false);
    const int address = output ? scOutputAddress : scInputAddress;
    if (type == kCardDigitalIO) {
        // Output option bits: 0x10 selects Consumer or Pro, the low two bits the dither, and 0x80
        // the S/PDIF format. Inputs take the format from 0x04 and the SRC item from bits 5–6.
        if (output) {
            At(C, scLevelAdjust, Y, "0 dBint = " + Signed(level) + " dBFS");
            At(C, scOutputMode, Y, (option & 0x10) ? "Consumer" : "Pro");
            static const char* const dither[] = {"none", "16 bit", "20 bit", "24 bit"};
            At(C, scOutputDither, Y, dither[option & 3]);
            At(C, scMode, Y, (option & 0x80) ? "SP/DIF" : "AES3/EBU");
        } else {
            At(C, scMode, Y, (option & 0x04) ? "SP/DIF" : "AES3/EBU");
            At(C, scLevelAdjust, Y, Signed(level) + " dBFS =0 dBint");
            At(C, scSRC, Y, SRCItemText(option));
        }
    } else {
        // Analog dBu is the dBFS level plus 24 on type 223 and plus 18 on other types. An output
        // at level -10 on type 122 reads "0dBint=-10dBFS=8dBu".
        const int k = type == 223 ? 24 : 18;
        if (output)
            At(C, scLevelAdjust, Y, "0dBint=" + Signed(level) + "dBFS=" + Signed(level + k) + "dBu");
        else
            At(C, scLevelAdjust, Y, Signed(level + k) + "dBu=" + Signed(level) + "dBFS=0dBint");
    }
    // The name goes in the input or output address column, by the output bit 0x80.
    At(C, address, Y, name);
    if (id & 0x2000)
        At(C, scMonoStereo, Y, "Stereo");
}

int PaintIOCard(Canvas& C, FrameIOView& View, int Slot, int Top, const Band& B)
{
    const SlotRecord& r = View.Record(Slot);
    const int channels = r.ChannelByte();
    // GPIO rows count only when the view shows them; they follow the channel rows in the same
    // block.
    const int gpios = View.ShowGPIOs() ? r.GPIOByte() : 0;
    const int bottom = Top + 16 * (channels + gpios);
    C.brush().color = SlotColor(Slot);
    C.Rectangle(0, Top, kImageWidth, bottom);
    DrawDropDownCell(C, scType, scInputAddress, Top);
    CardTypeLines(C, r.CardType(), Top, bottom);
    int y = Top;
    // Only the channel rows the band holds are repainted; the block fill and type text are painted
    // whole each time.
    for (int i = 0; i < channels; ++i, y += 16)
        if (B.HoldsRow(y))
            PaintIOChannel(C, View, Slot, i, y);
    SlotNumber(C, Slot, Top);
    if (View.ShowGPIOs()) {
        // A line one pixel below the last channel row marks where the GPIO rows begin.
        Line(C, PaintX(scInputAddress), Top + 16 * channels + 1, kImageWidth, Top + 16 * channels + 1);
        for (int g = 0; g < gpios; ++g, y += 16) {
            if (!B.HoldsRow(y))
                continue;
            // Even GPIO rows are inputs (0x40) and odd ones outputs (0xC0). Their cells are looked
            // up after the channel rows, at row channels + g.
            const int id = MakeChannelID(Slot, g, g % 2 == 0 ? 0x40 : 0xC0);
            Line(C, PaintX(scInputAddress), y, kImageWidth, y);
            PaintLabel(C, {PaintX(scLabel), y + 1, PaintX(scLevelAdjust) - 1, y + 15}, y, r.GPIOLabel(g));
            At(C, g % 2 == 0 ? scInputAddress : scOutputAddress, y, GetChannelName(id, r.CardType(), false));
            DrawCells(C, View.CellsAt(Slot, channels + g, 0, false), y);
        }
    }
    return bottom;
}

int PaintGPIOCard(Canvas& C, FrameIOView& View, int Slot, int Top, const Band& B)
{
    const SlotRecord& r = View.Record(Slot);
    const int rows = r.GPIOByte();
    const int bottom = Top + 16 * rows;
    const gfx::Color back = SlotColor(Slot);
    C.brush().color = back;
    C.Rectangle(0, Top, kImageWidth, bottom);
    DrawDropDownCell(C, scType, scInputAddress, Top);
    CardTypeLines(C, r.CardType(), Top, bottom);
    SlotNumber(C, Slot, Top);
    int y = Top;
    for (int n = 0; n < rows; ++n, y += 16) {
        if (!B.HoldsRow(y))
            continue;
        // Every fourth row from row 0 is an input, and its pull-up flag is bit n/4 of PullUps. Row
        // 8 reads bit 2; rows from 32 on always show Off.
        const bool gpi = n % 4 == 0;
        const int id = MakeChannelID(Slot, n, gpi ? 0x40 : 0xC0);
        Line(C, PaintX(scInputAddress), y, kImageWidth, y);
        PaintLabel(C, {PaintX(scLabel), y + 1, PaintX(scLevelAdjust) - 1, y + 15}, y, r.GPIOLabel(n));
        if (gpi) {
            At(C, scInputAddress, y, GetChannelName(id, r.CardType(), false));
            const int bit = n / 4;
            const bool on = bit < 8 && (r.PullUps() & (1 << bit)) != 0;
            C.brush().color = back;
            C.TextRect({PaintX(scGPIPullUp), y + 1, PaintX(scEnd) - 1, y + 15}, PaintX(scGPIPullUp) + 5, y + 2, on ? "On" : "Off");
        } else {
            At(C, scOutputAddress, y, GetChannelName(id, r.CardType(), false));
        }
        DrawCells(C, View.CellsAt(Slot, n, 0, false), y);
    }
    return bottom;
}

struct DSPModel {
    const char* Lines[3];
};

DSPModel DSPModelLines(const SlotRecord& r)
{
    switch (r.SubType()) {
    case 0: return {{"KX730-848L", "DSP", ""}};
    case 1: return {{"KX730-848M", "DSP", ""}};
    case 2:
        return r.Redundant() ? DSPModel{{"KX730-848M+422", "DSP + MADI", "Redundant"}}
                             : DSPModel{{"KX730-848M+421", "DSP + MADI", ""}};
    case 3: return {{"KX730-848M+422", "DSP + 2x MADI", ""}};
    case 4: return {{"KX730-848M+424", "DSP + Delay", ""}};
    default: return {{"KX730-848", "DSP", ""}}; // a kind the editors never write
    }
}

std::string PortName(const PaintSources& Sources, int Slot)
{
    if (Sources.Project == nullptr || !IsDSPSlot(Slot))
        return {};
    // One big-endian 16-bit logic reference per group of ten slots: slot 23 reads the value at
    // DSPCardLogics + 4.
    const int ref = readBE16(Sources.Header, dh::DSPCardLogics + 2 * static_cast<std::size_t>(Slot / 10));
    return GetLogicSourceName(*Sources.Project, ref, Sources.Device);
}

void PaintMadiPortLines(Canvas& C, FrameIOView& View, int Slot, int Top, const PaintSources& Sources)
{
    const SlotRecord& r = View.Record(Slot);
    const int ports = r.SubType() == 3 ? 2 : 1;
    for (int p = 0; p < ports; ++p) {
        const int flags = r.PortFlags(p);
        const int y = Top + 38 + 30 * p;
        SetFont(C, false);
        C.brush().color = SlotColor(Slot);
        C.TextOut(PaintX(scInputAddress) + 5, y,
                  (flags & 0x10) ? "KX7500 Stagebox" : (flags & 0x40) ? "64 Channels" : "56 Channels");
        if (flags & 0x80) {
            C.TextOut(PaintX(scLabel) + 5, y, "32Bit Float");
        } else {
            C.TextOut(PaintX(scLabel) + 5, y, "AES10 MADI");
            if (const auto first = r.FirstPortEntry(p))
                C.TextOut(PaintX(scLevelAdjust) + 5, y, Signed(first->Level) + " dBFS =0 dBint");
        }
        if (flags & 0x20)
            C.TextOut(PaintX(scSRC) + 15, y, PortName(Sources, Slot) + " ...");
        // The cells of a port line hang 2 pixels above its text.
        DrawCells(C, View.CellsAt(Slot, 2 * p, p), y);
    }
}

void PaintMadiChannels(Canvas& C, FrameIOView& View, int Slot, int Top, const Band& B)
{
    const SlotRecord& r = View.Record(Slot);
    SetFont(C, false);
    C.brush().color = SlotColor(Slot);
    int y = Top;
    for (int i = 0; i < r.MadiCount(); ++i, y += 16) {
        if (!B.HoldsRow(y))
            continue;
        const auto entry = r.Entry(i);
        const int id = entry ? entry->ID : 0;
        // A channel belongs to the second port when its ID has bit 0x40; a float port shows no
        // level for it.
        const bool floatPort = (r.PortFlags((id & 0x40) ? 1 : 0) & 0x80) != 0;
        Line(C, PaintX(scInputAddress), y, kImageWidth, y);
        PaintLabel(C, {PaintX(scLabel), y + 2, PaintX(scLevelAdjust) - 1, y + 15}, y, entry ? entry->Label : std::string());
        At(C, scMonoStereo, y, "Mono");
        DrawCells(C, View.CellsAt(Slot, i, 0), y);
        if (!entry)
            continue;
        const std::string name = GetChannelName(id, kCardDSP, false);
        if (id & 0x80) {
            if (!floatPort)
                At(C, scLevelAdjust, y, "0 dbint = " + Signed(entry->Level) + " dbFS");
            At(C, scOutputAddress, y, name);
        } else {
            if (!floatPort)
                At(C, scLevelAdjust, y, Signed(entry->Level) + " dBFS =0 dBint");
            At(C, scInputAddress, y, name);
        }
        if (id & 0x2000)
            At(C, scMonoStereo, y, "Stereo");
    }
}

int PaintDSPCard(Canvas& C, FrameIOView& View, int Slot, int Top, const PaintSources& Sources, const Band& B)
{
    const SlotRecord& r = View.Record(Slot);
    const int s = r.SubType();
    const bool whole = View.WholeFrame();
    // The block height comes from the view's SlotRows, not from the record alone.
    const int bottom = Top + 16 * View.SlotRows(Slot);
    C.brush().color = SlotColor(Slot);
    C.pen().color = kBlack;
    C.Rectangle(0, Top, kImageWidth, bottom);
    // Only the whole-frame view gets the type drop-down cell.
    if (whole)
        DrawDropDownCell(C, scType, scInputAddress, Top);
    SlotNumber(C, Slot, Top);
    // A line below a one-row block is painted over by the next slot; only a line that would fall
    // off the picture is left out.
    const DSPModel model = DSPModelLines(r);
    for (int line = 0; line < 3; ++line)
        if (*model.Lines[line] != '\0' && Top + 2 + 16 * line < View.ImageHeight())
            C.TextOut(25, Top + 2 + 16 * line, model.Lines[line]);

    // A two-row white header box with column captions, for MADI kinds in the whole-frame view and
    // for the delay kind in any view.
    if (((s == 2 || s == 3) && whole) || s == 4) {
        SetFont(C, true);
        C.brush().color = kWhite;
        C.Rectangle(PaintX(scInputAddress), Top, kImageWidth, Top + 32);
        At(C, scInputAddress, Top, "Number of Channels");
        At(C, scLabel, Top, s == 4 ? "Delay time" : "Digitalformat");
        if (s != 4)
            At(C, scLevelAdjust, Top, "Level Adjust");
        if (s == 2 && r.Redundant())
            At(C, scSRC, Top, "Use MADI Port 2 condition:");
    }
    if (s == 4) {
        const int y = Top + 38;
        // Only the low five bits of the delay code are used, by both text helpers.
        const int code = r.DelayCode() & 0x1F;
        SetFont(C, false);
        C.brush().color = FSlotColorOdd;
        C.TextOut(PaintX(scInputAddress) + 5, y, DelayChannelsText(code));
        C.TextOut(PaintX(scLabel) + 5, y, DelayTimeText(code));
        DrawCells(C, View.CellsAt(Slot, 0, 0), y);
    } else if ((s == 2 || s == 3) && whole) {
        PaintMadiPortLines(C, View, Slot, Top, Sources);
    } else if ((s == 2 || s == 3) && !whole) {
        PaintMadiChannels(C, View, Slot, Top, B);
    }

    C.pen().color = kGrey;
    // Column lines chosen by kind: the DSP block draws its own lines instead of the caller drawing
    // GridLines.
    std::vector<int> lines{scType, scInputAddress};
    if (s > 1 && !whole)
        lines.insert(lines.end(), {scOutputAddress, scMonoStereo});
    if (s > 1)
        lines.insert(lines.end(), {scLabel, scLevelAdjust, scSRC});
    for (int col : lines)
        Line(C, PaintX(col), Top, PaintX(col), bottom);
    C.pen().color = kBlack;
    return bottom;
}

} // namespace

std::string SRCItemText(int Option)
{
    // Only "In" and "Off" exist; the other two codes have no item and show no text.
    switch ((Option >> 5) & 3) {
    case 0: return "In";
    case 1: return "Off";
    default: return "";
    }
}

std::string DelayChannelsText(int Code)
{
    // The channel count is 2 to the power of the code: code 3 gives "8 Channels". The mask keeps
    // the shift below 32.
    const unsigned long long n = 1ULL << (Code & 0x1F);
    return std::to_string(n) + " Channels";
}

std::string DelayTimeText(int Code)
{
    const unsigned long long n = 1ULL << (Code & 0x1F);
    // The constant is divided by the channel count: code 0 gives "   43.7 sec" and code 3 gives "
    // 5.5 sec".
    const float t = static_cast<float>(43.690666666666665 / static_cast<double>(n));
    return diag::Format("  %5.1f sec", static_cast<double>(t));
}

void DrawDropDownCell(Canvas& C, int First, int End, int Top)
{
    // A negative First draws a plain frame that starts 5 pixels into column -First and has no
    // arrow.
    const bool arrow = First >= 0;
    const int x0 = arrow ? PaintX(First) + 1 : PaintX(-First) + 5;
    const int x1 = PaintX(End);
    const gfx::Pen pen = C.pen();
    const gfx::Brush brush = C.brush();
    // Raised look: white, then light, along top and left; grey along bottom and right.
    C.pen().color = kWhite;
    C.MoveTo(x0, Top + 16);
    C.LineTo(x0, Top + 1);
    C.LineTo(x1, Top + 1);
    C.pen().color = kLight;
    C.MoveTo(x0 + 1, Top + 16);
    C.LineTo(x0 + 1, Top + 2);
    C.LineTo(x1 - 1, Top + 2);
    C.pen().color = kGrey;
    C.MoveTo(x0, Top + 15);
    C.LineTo(x1 - 1, Top + 15);
    C.LineTo(x1 - 1, Top + 1);
    if (arrow) {
        C.brush().color = kGrey;
        // The arrow is a small grey stem above a triangle of four lines, 8, 6, 4 and 2 pixels
        // wide, narrowing downward.
        C.Rectangle(x1 - 7, Top + 4, x1 - 3, Top + 9);
        for (int i = 0; i < 4; ++i)
            Line(C, x1 - 9 + i, Top + 9 + i, x1 - 1 - i, Top + 9 + i);
    }
    C.pen() = pen;
    C.brush() = brush;
}

void DrawEditCell(Canvas& C, int Column, int Top)
{
    const int x = PaintX(Column);
    const int next = PaintX(Column + 1);
    const gfx::Pen pen = C.pen();
    const gfx::Brush brush = C.brush();
    // Sunken look: grey along top and left, light along bottom and right.
    C.pen().color = kGrey;
    C.MoveTo(x + 1, Top + 16);
    C.LineTo(x + 1, Top + 1);
    C.LineTo(next, Top + 1);
    C.pen().color = kLight;
    C.MoveTo(x + 1, Top + 16);
    C.LineTo(next, Top + 16);
    C.LineTo(next, Top + 1);
    C.pen() = pen;
    C.brush() = brush;
}

namespace {

void PaintSlot(Canvas& C, FrameIOView& View, int Slot, const PaintSources& Sources, const Band& B)
{
    // PlaceSlot gives the slot's top in image coordinates.
    const int top = View.PlaceSlot(Slot);
    const SlotRecord& r = View.Record(Slot);
    C.pen().color = kBlack;
    switch (r.Kind()) {
    case CardKind::None:
    case CardKind::Unknown: {
        const bool unknown = r.Kind() == CardKind::Unknown;
        // An empty controller position shows the card text only when the next slot holds a card.
        const bool nextHasCard = View.Record(Slot + 1).Found();
        std::string text = unknown ? "Unknown" : "Empty";
        // DSP positions and controller positions get the light background, the other empty slots
        // white.
        gfx::Color back = IsDSPSlot(Slot) ? kLight : kWhite;
        if (IsControllerPosition(Slot)) {
            back = kLight;
            if (!nextHasCard)
                text = unknown ? "Unkown" : "Empty";
            else if (!unknown)
                text = GetCardTypeText(851, 3);
        }
        PaintOneRowSlot(C, View, Slot, top, text, back);
        return;
    }
    case CardKind::IO:
        // The card painters return the block's bottom, so the grid lines cover exactly the block.
        GridLines(C, top, PaintIOCard(C, View, Slot, top, B));
        return;
    case CardKind::GPIO:
        GridLines(C, top, PaintGPIOCard(C, View, Slot, top, B));
        return;
    case CardKind::DSP:
        PaintDSPCard(C, View, Slot, top, Sources, B);
        return;
    }
}

void PaintBand(Canvas& C, FrameIOView& View, const PaintSources& Sources, const Band& B)
{
    // Each band starts from a default pen, a solid info-background brush and the regular font.
    C.pen() = gfx::Pen{};
    C.brush().color = gfx::clInfoBk;
    C.brush().style = gfx::BrushStyle::Solid;
    SetFont(C, false);
    for (int slot = View.FirstSlot(); slot < View.EndSlot(); ++slot) {
        // Every slot is placed, painted or not, before its top and bottom are tested.
        View.PlaceSlot(slot);
        if (B.Meets(View.SlotTop(slot), View.SlotBottom(slot)))
            PaintSlot(C, View, slot, Sources, B);
    }
    // The header is painted after the slots, over anything painted in its area.
    DrawSlotHeader(C, View, View.ImageHeight());
}

} // namespace

void PaintSlotRows(Canvas& C, FrameIOView& View, int Slot, const PaintSources& Sources)
{
    // One slot is painted in full: the empty Band holds every row.
    PaintSlot(C, View, Slot, Sources, Band{});
}

void DrawSlotHeader(Canvas& C, const FrameIOView& View, int ImageHeight)
{
    const bool whole = View.WholeFrame();
    SetFont(C, true);
    C.pen().color = kGrey;
    Line(C, 0, 0, 0, ImageHeight);
    C.brush().color = kWhite;
    C.Rectangle(0, 0, kImageWidth, kHeaderHeight);
    C.font().color = kBlack;
    for (int col = scNumber; col <= scGPIPullUp; ++col) {
        const int x = PaintX(col);
        // The whole-frame view shows every column edge; the other view shows edges only up to SRC
        // and captions only up to Level Adjust.
        if (whole || col <= scSRC) {
            C.pen().color = kGrey;
            Line(C, x, 0, x, kHeaderHeight);
        }
        if (!whole && col > scLevelAdjust)
            continue;
        const std::string_view caption = SlotTableColumns[static_cast<std::size_t>(col)].Caption;
        // A caption with '_' splits into two lines at y 3 and y 15: "A_B" prints "A" above "B".
        const std::size_t split = caption.find('_');
        if (split == std::string_view::npos) {
            C.TextOut(x + 5, 3, caption);
        } else {
            C.TextOut(x + 5, 3, caption.substr(0, split));
            C.TextOut(x + 5, 15, caption.substr(split + 1));
        }
    }
    // The Set All rows exist only in the whole-frame view.
    if (!whole)
        return;
    SetFont(C, false);
    C.TextOut(PaintX(scLevelAdjust) + 5, 20, "Set All Digital Level");
    C.TextOut(PaintX(scLevelAdjust) + 5, 36, "Set All Analog Level");
    for (int col = scSRC; col <= scGPIPullUp; ++col)
        C.TextOut(PaintX(col) + 5, 36, "Set All");
    // The cell frames of the two Set All rows, at y 17 and y 33.
    DrawCells(C, CellsOf({RowKind::SetAllUpper}), 17);
    DrawCells(C, CellsOf({RowKind::SetAllLower}), 33);
    C.pen().color = kGrey;
    Line(C, PaintX(scLevelAdjust), 33, kImageWidth, 33);
    C.pen().color = kBlack;
}

void DrawSlotView(Canvas& C, FrameIOView& View, const PaintSources& Sources) { PaintBand(C, View, Sources, Band{}); }

void DrawSlotBand(Canvas& C, FrameIOView& View, const PaintSources& Sources, int Top, int Bottom)
{
    // Only slots and rows meeting Top..Bottom are repainted; the header is still painted in full.
    PaintBand(C, View, Sources, Band{Top, Bottom});
}

} // namespace kvr::app::frameio
