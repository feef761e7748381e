/*
 * Prints three slot tables of the frame's device: audio, MADI and GPIO. Each Print function builds
 * a ListKind of callbacks and hands it to RunList. RunList reads every slot and skips the whole
 * section when no slot qualifies. It then walks the slots in groups of ten, starting a page with a
 * header at each printed group or once the row cursor M passes 80. A band callback draws one
 * slot's rows through a ListPainter, advances M and draws the column rules with DrawColumnRules.
 * Rows are one hundredth of the page height, counted below a 100-unit top margin.
 */
#include "reports/cardlists.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "model/cardrecords.h"
#include "model/cardtypetable.h"
#include "model/channelname.h"
#include "model/device.h"
#include "model/project.h"
#include "model/recordtext.h"
#include "reports/channeltexts.h"
#include "reports/pageframe.h"
#include "reports/srcchoices.h"

namespace kvr::reports {

// Each entry is a column's left rule in page units and its header title. An underscore splits a
// title over the header's two rows: "_Slot#" has only a lower part, while "Input_Addresse" gives
// "Input" above and "Addresse" below. The untitled last entry only marks the right edge, which
// CellRightUnits uses for column 11.
const std::array<ListColumn, 13> ListColumns{{
    {200, "_Slot#"},
    {290, "_Type"},
    {470, "Input_Addresse"},
    {620, "Output_Addresse"},
    {770, "Mono_Stereo"},
    {870, "_Label"},
    {1210, "_Level Adjust"},
    {1480, "_SRC"},
    {1550, "Input_Mode"},
    {1680, "Output_Mode"},
    {1820, "Output_Dither"},
    {1910, "Route_Info"},
    {1990, ""},
}};

namespace {

// Slots per page group. Each printed group starts a new page, and the header names its slot range.
constexpr int kGroupSize = 10;
constexpr gfx::Color kRuleGrey = gfx::rgb(192, 192, 192);
// GPIO entries read after an audio card's channels. GPIOLabels stops earlier when the record runs
// out.
constexpr int kAudioCardGPIOs = 8;

// One card slot as the lists read it: the decoded record (counts bounded by what it holds) and
// its head as stored.
struct Slot {
    std::vector<std::uint8_t> Record;
    model::TCardRecord Card;
    // A slot with no setup data is empty, whatever type the decode left in Card.
    bool Empty() const { return Record.empty(); }
    int Type() const { return Card.CardType; }
    model::CardRecordView View() const { return model::CardRecordView(Record); }
    // A DSP card with variant 2 or 3 is MADI. Only these print in the MADI list, and DSPBand gives
    // them three rows instead of two.
    bool IsMADI() const { return Type() == model::kCardDSP && (View().DSPVariant() == 2 || View().DSPVariant() == 3); }
};

Slot ReadSlot(const model::TDevice& Device, int Index)
{
    Slot slot;
    // Slots are read by position 0 to GetSlotCount()-1, and the index is narrowed to the byte
    // GetSetupData takes.
    slot.Record = Device.GetSetupData(static_cast<std::uint8_t>(Index));
    model::DecodeCardRecord(slot.Record, slot.Card);
    return slot;
}

// The labels of the GPIO entries a record holds: eight after the channels of an audio card,
// byte 3 of them from byte 4 on the GPIO card.
std::vector<std::string> GPIOLabels(const Slot& S)
{
    const model::CardRecordView card = S.View();
    int count = 0;
    if (IsAudioCard(S.Type()))
        count = kAudioCardGPIOs; // none when the channels already run past the record
    else if (S.Type() == model::kCardGPIO)
        count = card.GPIOCount();
    std::vector<std::string> labels;
    // The loop stops at the first entry the record cannot supply, so a short record yields fewer
    // labels than count.
    for (int n = 0; n < count; ++n) {
        const auto entry = card.GPIOEntryAt(n);
        if (!entry)
            break;
        labels.push_back(model::FieldText(*entry));
    }
    return labels;
}

// Drawing helpers of one list: the page unit, the row height and the row grid.
class ListPainter {
public:
    // R stays 0 until the caller sets it, and Y, BandY and Label are only meaningful after that.
    explicit ListPainter(PageFrame& Frame) : F(Frame), C(Frame.Printer.Canvas()), u(Frame.FUnit) {}

    // Converts page units to device pixels, truncating.
    int X(double Units) const { return Trunc(Units * u); }
    // A 100-unit top margin plus Row row heights. For example, u = 2 and R = 30 put row 10 at 200
    // + 300 = 500.
    int Y(int Row) const { return Trunc(100 * u + Row * R); }
    // The text position of column c: 5 u right of its rule.
    int Col(int Column) const { return Trunc((ListColumns[static_cast<std::size_t>(Column)].X + 5) * u); }
    // The band's first line sits one pixel below the row's top.
    int BandY(int Row) const { return Trunc(100 * u + Row * R + 1); }

    void Line(int X1, int Y1, int X2, int Y2)
    {
        C.MoveTo(X1, Y1);
        C.LineTo(X2, Y2);
    }
    // Draws a horizontal rule one pixel above the row's top, from the Slot# rule to RightUnits.
    void Rule(int Row, double RightUnits = 1990) { Line(X(200), Y(Row) - 1, X(RightUnits), Y(Row) - 1); }
    // The grey divider starts at the Input address rule, leaving the slot and type columns open
    // across a card's rows. The pen is set back to black afterwards.
    void GreyRowLine(int Row)
    {
        C.pen().color = kRuleGrey;
        Line(X(470), Y(Row), X(1990), Y(Row));
        C.pen().color = gfx::clBlack;
    }
    void Text(int X, int Y, std::string_view S) { C.TextOut(X, Y, S); }
    // The text of column c's cell: it ends before the next column's rule.
    void Cell(int Column, int Y, std::string_view S)
    {
        FitTextOut(C, Col(Column), Y, CellRight(Column), S);
    }
    // Returns the next column's rule minus 2 units. Column may be at most 11, since column 12 has
    // no successor in ListColumns.
    static int CellRightUnits(int Column) { return ListColumns[static_cast<std::size_t>(Column) + 1].X - 2; }
    int CellRight(int Column) const { return X(CellRightUnits(Column)); }
    void SlotNumber(int Index, int Row)
    {
        // Slot numbers use a 40-unit font, and the font height goes back to R afterwards for the
        // row text.
        C.font().height = Trunc(40 * u);
        Text(X(210), BandY(Row), std::to_string(Index + 1));
        C.font().height = R;
    }
    // The label cell, clipped at the Level Adjust rule; the text 5 pixels right of the rule, in a
    // font small enough for the clip to leave it whole.
    void Label(int Row, std::string_view S)
    {
        // The clip runs from one pixel right of the Label rule to one pixel left of the Level
        // Adjust rule. Vertically it spans from the band's first line to one pixel above the next
        // row.
        const gfx::Rect cell{Trunc(870 * u + 1), BandY(Row), Trunc(1210 * u - 1), Trunc(100 * u + (Row + 1) * R - 1)};
        FitTextRect(C, cell, Trunc(870 * u + 5), Y(Row), S);
    }

    PageFrame& F;
    gfx::Canvas& C;
    double u;
    int R = 0;
};

// What the three lists do differently.
struct ListKind {
    // Word is passed to PrepareSection, and Title is drawn in every page frame of the list.
    const char* Word;
    const char* Title;
    ListHeaderKind Header;
    // Right end of the vertical closing line at a page break.
    double CloseRight;
    std::function<bool(const Slot&)> Prints;    // a slot that makes the section print
    // Receives all slots and the first index of a group of ten, and decides whether that group
    // gets a page.
    std::function<bool(const std::vector<Slot>&, int)> GroupPrints;
    // Draws the slot's rows at M and moves M on; the slot's separator is drawn already.
    std::function<void(ListPainter&, const Slot&, int, int&)> Band;
};

void RunList(PageFrame& Frame, const ListKind& Kind)
{
    // With no device, or with no slot meeting Prints, RunList returns before PrepareSection, so no
    // document is begun.
    const model::TDevice* device = Frame.Device();
    if (device == nullptr)
        return;
    std::vector<Slot> cards;
    for (int s = 0; s < device->GetSlotCount(); ++s)
        cards.push_back(ReadSlot(*device, s));
    if (std::none_of(cards.begin(), cards.end(), Kind.Prints))
        return;

    Frame.PrepareSection(platform::PrinterOrientation::Portrait, Kind.Word, Frame.FDevice);
    Frame.Printer.BeginDoc();
    Frame.DrawPageFrame(Kind.Title, Frame.FDevice);
    ListPainter p(Frame);
    // The row height is a hundredth of the page height, so row indices act as percent of the page.
    // The text font takes the same height.
    p.R = Frame.Printer.PageHeight() / 100;
    p.C.font().height = p.R;
    // Rows below 10 are the header's: the title line at row 6 and the column titles at rows 8 and
    // 9.
    int M = 10;
    for (int s = 0; s < static_cast<int>(cards.size()); ++s) {
        // A group whose GroupPrints is false is skipped whole. s jumps to the group's last index,
        // and the loop increment then lands on the next group's first slot (for example 20 becomes
        // 29, then 30).
        if (s % kGroupSize == 0 && !Kind.GroupPrints(cards, s)) {
            s += kGroupSize - 1;
            continue;
        }
        // The break check comes before each band, so a band may run past row 80. The slot after it
        // then opens a new page.
        if (s % kGroupSize == 0 || M > 80) {
            if (M > 80) {
                // Row and height added, as always printed; that end lies above the page, so the
                // lines stop at the page frame's top edge.
                const int bottom = std::max(Trunc(100 * p.u + M + p.R), Trunc(200 * p.u));
                p.Line(p.X(200), p.Y(M), p.X(200), bottom);
                p.Line(p.X(Kind.CloseRight), p.Y(M), p.X(Kind.CloseRight), bottom);
                p.Rule(M, Kind.CloseRight);
            }
            // BeginDoc already opened the first page, so only later groups need NewPage.
            if (s != 0)
                Frame.Printer.NewPage();
            Frame.DrawPageFrame(Kind.Title, Frame.FDevice);
            DrawListHeader(Frame, s, p.R, Kind.Header);
            M = 10;
        }
        const Slot& slot = cards[static_cast<std::size_t>(s)];
        // The separator above a band is two units thick and the one below is one unit. The next
        // slot's thick rule is drawn over the thin one at the same row.
        p.C.pen().width = Trunc(2 * p.u);
        p.Rule(M);
        p.C.pen().width = Trunc(1 * p.u);
        Kind.Band(p, slot, s, M);
        p.Rule(M);
    }
    Frame.Printer.EndDoc();
}

// The audio and GPIO lists both need some slot to hold an audio card. A device with only GPIO or
// DSP cards prints neither list.
bool AnyAudioCard(const Slot& S) { return IsAudioCard(S.Type()); }

// A group prints unless its eight I/O cards are all empty.
bool IOSlotsUsed(const std::vector<Slot>& Slots, int First)
{
    // Only the first eight slots of a group are checked, bounded by the slot count. For example,
    // the group from 10 checks 10 to 17, so slots 18 and 19 never make a group print.
    for (int s = First; s < First + 8 && s < static_cast<int>(Slots.size()); ++s)
        if (!Slots[static_cast<std::size_t>(s)].Empty())
            return true;
    return false;
}

// One blank row with column rules, used for empty slots and for types AudioBand does not draw.
void EmptyRow(ListPainter& P, int& M)
{
    DrawColumnRules(P.F, M, M + 1, P.R);
    M += 1;
}

// The DSP card's rows of the audio and GPIO lists.
void DSPBand(ListPainter& P, const Slot& S, int& M, bool ExtraPage)
{
    // Variants 2 and 3 take three rows and all others two; variant 4 is labelled as the delay DSP.
    // ExtraPage is true only in the audio list, and there it refers the reader to the separate
    // MADI list.
    const int sub = S.View().DSPVariant();
    int rows = 2;
    if (sub == 2 || sub == 3) {
        P.Cell(1, P.BandY(M), "DSP + MADI");
        if (ExtraPage)
            P.Cell(5, P.BandY(M), "See extra Page!");
        rows = 3;
    } else {
        P.Cell(1, P.BandY(M), sub == 4 ? "DSP Delay" : "DSP");
    }
    DrawColumnRules(P.F, M, M + rows, P.R);
    M += rows;
}

void AudioBand(ListPainter& P, const Slot& S, int Index, int& M)
{
    if (S.Empty())
        return EmptyRow(P, M);
    P.SlotNumber(Index, M);
    const int type = S.Type();
    if (IsAudioCard(type)) {
        // The card type text runs from the Type column's left part to its cell end.
        FitTextOut(P.C, P.X(290), P.BandY(M), P.CellRight(1), model::GetCardTypeText(type, 3));
        const int start = M;
        // Each decoded channel gets one row: label, mono/stereo, level, and its name in the input
        // or the output address column according to IsOutput.
        for (const model::TChannelEntry& ch : S.Card.Channels) {
            P.GreyRowLine(M);
            P.Label(M, ChannelLabelText(ch));
            P.Cell(4, P.Y(M), MonoStereoText(ch.ID));
            const bool out = IsOutput(ch.ID);
            const int y = P.Y(M);
            P.Cell(6, y, ListLevelText(type, out, ChannelLevel(ch)));
            P.Cell(out ? 3 : 2, y, model::GetChannelName(ch.ID, type, false));
            // Only type 111 gets the mode, dither, SRC and route cells, all read from the
            // channel's Option flags. The SRC cell stays blank when SRCChoiceText returns nothing.
            if (type == 111) {
                const int flags = ch.Option;
                if (out) {
                    P.Cell(9, y, ChannelStatusText(flags));
                    P.Cell(10, y, WordLengthText(flags));
                    P.Cell(8, y, OutputFormatText(flags));
                    P.Cell(11, y, RouteInfoText(flags));
                } else {
                    P.Cell(8, y, InputFormatText(flags));
                    if (const std::string_view src = SRCChoiceText(flags); !src.empty())
                        P.Cell(7, y, src);
                }
            }
            M += 1;
        }
        // The column rules span all channel rows from start. A card without channels draws
        // zero-length rules and leaves M unchanged.
        DrawColumnRules(P.F, start, M, P.R);
    } else if (type == model::kCardGPIO) {
        FitTextOut(P.C, P.X(290), P.BandY(M), P.CellRight(1), model::GetCardTypeText(type, 3));
        DrawColumnRules(P.F, M, M + 2, P.R);
        M += 2;
    } else if (type == model::kCardDSP || type == 849) {
        DSPBand(P, S, M, true);
    } else {
        EmptyRow(P, M);
    }
}

void MADIBand(ListPainter& P, const Slot& S, int Index, int& M)
{
    // A slot that is not MADI draws nothing and leaves M unchanged, so only its two separator
    // rules appear, one over the other.
    if (!S.IsMADI())
        return;
    P.SlotNumber(Index, M);
    P.Cell(1, P.BandY(M), "DSP + MADI");
    int start = M;
    for (const model::TChannelEntry& ch : S.Card.Channels) {
        // Pending messages are processed once per channel, since a MADI card can span pages.
        P.F.ProcessMessages();
        // Inside a card the break comes at row 90, not RunList's 80. The rules of the part already
        // drawn close the page, and start moves to the new page's first row.
        if (M > 90) {
            // A MADI card breaks inside itself, under a repeated header.
            DrawColumnRules(P.F, start, M, P.R);
            P.Rule(M);
            P.F.Printer.NewPage();
            P.F.DrawPageFrame("MADI configuration", P.F.FDevice);
            DrawListHeader(P.F, Index, P.R, ListHeaderKind::Audio);
            M = 10;
            start = 10;
        }
        P.GreyRowLine(M);
        P.Label(M, ChannelLabelText(ch));
        const int y = P.Y(M);
        P.Cell(4, y, MonoStereoText(ch.ID));
        const bool out = IsOutput(ch.ID);
        P.Cell(6, y, MADILevelText(out, ChannelLevel(ch)));
        // Channel names are resolved as for a DSP card.
        P.Cell(out ? 3 : 2, y, model::GetChannelName(ch.ID, model::kCardDSP, false));
        M += 1;
    }
    DrawColumnRules(P.F, start, M, P.R);
}

void GPIOBand(ListPainter& P, const Slot& S, int Index, int& M)
{
    // Unlike AudioBand, a non-empty slot of an unknown type draws nothing here and leaves M where
    // it was.
    if (S.Empty())
        return EmptyRow(P, M);
    P.SlotNumber(Index, M);
    const int type = S.Type();
    if (IsAudioCard(type) || type == model::kCardGPIO) {
        FitTextOut(P.C, P.X(290), P.BandY(M), P.CellRight(1), model::GetCardTypeText(type, 3));
        const int start = M;
        const std::vector<std::string> labels = GPIOLabels(S);
        for (std::size_t n = 0; n < labels.size(); ++n) {
            // Audio cards alternate inputs and outputs; the GPIO card has one input in four.
            const bool input = type == model::kCardGPIO ? n % 4 == 0 : n % 2 == 0;
            // Inputs are tagged 0x40 and outputs 0xC0 in the channel ID, which is built from the
            // slot and the entry index.
            const int id = model::MakeChannelID(Index, static_cast<int>(n), input ? 0x40 : 0xC0);
            const int y = P.Y(M);
            P.GreyRowLine(M);
            P.Cell(5, y, labels[n]);
            P.Cell(input ? 2 : 3, y, model::GetChannelName(id, type, false));
            if (input && type == model::kCardGPIO) {
                // Only bits 0-7 of byte 2 exist; pull-ups beyond them are off.
                const std::size_t bit = n / 4;
                const bool pullUp = S.View().PullUp(static_cast<int>(bit));
                P.Cell(6, y, pullUp ? "On" : "Off");
            }
            M += 1;
        }
        DrawColumnRules(P.F, start, M, P.R);
    } else if (type == model::kCardDSP || type == 849) {
        DSPBand(P, S, M, false);
    }
}

} // namespace

// Draws a vertical rule at every column from row From to row To, with the same row mapping as
// ListPainter::Y. The first and last rules are black and the inner ones grey, and the pen ends
// black.
void DrawColumnRules(PageFrame& Frame, int From, int To, int RowHeight)
{
    gfx::Canvas& c = Frame.Printer.Canvas();
    const double u = Frame.FUnit;
    for (std::size_t k = 0; k < ListColumns.size(); ++k) {
        c.pen().color = (k == 0 || k + 1 == ListColumns.size()) ? gfx::clBlack : kRuleGrey;
        const int x = Trunc(ListColumns[k].X * u);
        c.MoveTo(x, Trunc(100 * u + From * RowHeight));
        c.LineTo(x, Trunc(100 * u + To * RowHeight));
    }
    c.pen().color = gfx::clBlack;
}

void DrawListHeader(PageFrame& Frame, int FirstSlot, int RowHeight, ListHeaderKind Kind)
{
    ListPainter p(Frame);
    p.R = RowHeight;
    const model::TProject* project = Frame.Project();
    const model::TDevice* device = Frame.Device();
    FitTextOut(p.C, p.X(200), p.Y(6), p.X(598), "Project: " + (project != nullptr ? project->GetName() : std::string()));
    FitTextOut(p.C, p.X(600), p.Y(6), p.X(998), "Device: " + (device != nullptr ? device->GetName() : std::string()));
    // The range runs from FirstSlot + 1 to the end of its group of ten. For example, FirstSlot 13
    // (a MADI card breaking mid-group) gives "14 ... 20".
    const std::string cards = std::to_string(FirstSlot + 1) + " ... " + std::to_string(FirstSlot / 10 * 10 + 10);
    p.Text(p.X(1000), p.Y(6),
           (Kind == ListHeaderKind::Audio ? "Card Configuration (Audio), Slots " : "Card Configuration (Control), Slots ") +
               cards);
    p.Rule(8);
    p.C.font().bold = true;
    for (int c = 0; c < 12; ++c) {
        // The Control header keeps Slot#, Type, both address columns and Label. It writes "GPI"
        // and "Pull Up" into column 6 in place of Level Adjust.
        if (Kind == ListHeaderKind::Control && c != 0 && c != 1 && c != 2 && c != 3 && c != 5) {
            if (c == 6) {
                p.Cell(6, p.Y(8), "GPI");
                p.Cell(6, p.Y(9), "Pull Up");
            }
            continue;
        }
        const std::string_view title = ListColumns[static_cast<std::size_t>(c)].Title;
        // The text before the underscore goes on row 8 and the text after it on row 9. A title
        // without an underscore fills row 8 only.
        const std::size_t split = title.find('_');
        const std::string_view upper = title.substr(0, split);
        const std::string_view lower = split == std::string_view::npos ? std::string_view() : title.substr(split + 1);
        if (!upper.empty())
            p.Cell(c, p.Y(8), upper);
        if (!lower.empty())
            p.Cell(c, p.Y(9), lower);
    }
    p.C.font().bold = false;
    // The header's column rules cover rows 8 to 10, the two title rows.
    DrawColumnRules(Frame, 8, 10, RowHeight);
}

void PrintAudioList(PageFrame& Frame)
{
    RunList(Frame, ListKind{"Audio-List", "Audio configuration", ListHeaderKind::Audio, 1990, AnyAudioCard,
                            IOSlotsUsed, AudioBand});
}

void PrintMADIList(PageFrame& Frame)
{
    // A group prints when any of its ten slots, bounded by the slot count, holds a MADI card.
    auto madiInGroup = [](const std::vector<Slot>& cards, int first) {
        for (int s = first; s < first + 10 && s < static_cast<int>(cards.size()); ++s)
            if (cards[static_cast<std::size_t>(s)].IsMADI())
                return true;
        return false;
    };
    // At a page break the right closing line stops at the Route Info rule, 1910, instead of 1990.
    RunList(Frame, ListKind{"MADI-List", "MADI configuration", ListHeaderKind::Audio, 1910,
                            [](const Slot& s) { return s.IsMADI(); }, madiInGroup, MADIBand});
}

void PrintGPIOList(PageFrame& Frame)
{
    // Same filters as the audio list; only the Control header and GPIOBand differ.
    RunList(Frame, ListKind{"GPIO-List", "GPIO configuration", ListHeaderKind::Control, 1990, AnyAudioCard,
                            IOSlotsUsed, GPIOBand});
}

} // namespace kvr::reports
