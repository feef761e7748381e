/*
 * Lays out the numbered-message dialog as pure arithmetic over widths that the caller's
 * MsgTextMetrics supplies, with no widget involved. ParseMsgButtons turns a letter string into
 * buttons and the link flag. LayoutMsgForm then fixes the text's tab columns once with MsgTabStops
 * and measures every line through MsgLineWidth with those stops. It wraps the text with
 * WrapMsgText only when it is wider than half the screen. From the resulting label it sizes the
 * client area, centres the buttons in it and centres the window on the screen.
 */
#include "platform/msgformlayout.h"

#include <algorithm>
#include <cstdio>

namespace kvr::platform {

namespace {

// The label's left edge; the wrap limit is half the screen minus this, so a wrapped label ends
// near the screen's middle.
constexpr int LabelLeft = 68;
constexpr int ButtonWidth = 65;
constexpr int ButtonHeight = 23;
constexpr int ButtonPitch = 70;

// An unknown letter returns false and leaves button unchanged, so the caller skips it.
bool ButtonFor(char letter, MsgButton& button)
{
    switch (letter) {
    case 'A': button = {"&Abort", msgAbort, false}; return true;
    case 'C': button = {"&Cancel", msgCancel, false}; return true;
    case 'N': button = {"&No", msgNo, false}; return true;
    case 'O': button = {"&OK", msgOk, false}; return true;
    case 'R': button = {"&Retry", msgRetry, false}; return true;
    case 'Y': button = {"&Yes", msgYes, false}; return true;
    default: return false;
    }
}

// The pieces of text between the separators.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Always yields at least one piece: "" gives {""}, "a\t" gives {"a", ""}, and n separators
    // give n+1 pieces.
    while (true) {
        const auto end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

std::vector<std::string> SplitLines(const std::string& text) { return Split(text, '\n'); }
std::vector<std::string> SplitCells(const std::string& line) { return Split(line, '\t'); }

int WidestLine(const std::string& text, const MsgTextMetrics& m)
{
    int widest = 0;
    for (const auto& line : SplitLines(text))
        widest = std::max(widest, m.Width(line));
    return widest;
}

int LineCount(const std::string& text)
{
    // Counts breaks plus one, so empty text is one line and a trailing '\n' adds an empty last
    // line.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

} // namespace

std::vector<int> MsgTabStops(const std::string& Text, const MsgTextMetrics& Metrics)
{
    std::vector<int> widest; // of the cells before each tab
    for (const std::string& line : SplitLines(Text)) {
        const std::vector<std::string> cells = SplitCells(line);
        // Only cells followed by a tab are measured; the last cell of each line never widens a
        // column.
        for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
            if (widest.size() <= i)
                widest.push_back(0);
            widest[i] = std::max(widest[i], Metrics.Width(cells[i]));
        }
    }
    std::vector<int> stops;
    const int gap = Metrics.Width(" ");
    for (std::size_t i = 0; i < widest.size(); ++i)
        stops.push_back((i == 0 ? 0 : stops.back()) + widest[i] + gap);
    return stops;
}

int MsgLineWidth(const std::string& Line, const std::vector<int>& Stops, const MsgTextMetrics& Metrics)
{
    const std::vector<std::string> cells = SplitCells(Line);
    if (cells.size() == 1)
        return Metrics.Width(Line);
    // A tab beyond the known stops moves no further than its cell.
    const std::size_t tabs = cells.size() - 1;
    int start = 0;
    for (std::size_t i = 0; i < tabs; ++i)
        start = i < Stops.size() ? std::max(Stops[i], start + Metrics.Width(cells[i])) : start + Metrics.Width(cells[i]);
    return start + Metrics.Width(cells.back());
}

MsgButtons ParseMsgButtons(const std::string& Letters)
{
    MsgButtons result;
    // No letters means one OK button.
    std::string letters = Letters.empty() ? std::string("O") : Letters;
    // Only the first 'M' is taken out; any later 'M' falls through ButtonFor as an unknown letter.
    if (const auto m = letters.find('M'); m != std::string::npos) {
        result.ShowLink = true;
        letters.erase(m, 1);
    }
    bool nextDefault = false;
    for (const char c : letters) {
        // The flag is cleared only by a recognised letter, so in "!xY" Y becomes the default; a
        // trailing '!' has no effect, and "!O!C" marks two defaults.
        if (c == '!') {
            nextDefault = true;
            continue;
        }
        MsgButton button;
        if (!ButtonFor(c, button))
            continue;
        button.Default = nextDefault;
        nextDefault = false;
        result.Buttons.push_back(button);
    }
    return result;
}

std::string MsgKindCaption(int Kind)
{
    // Kinds other than 1, 3, 4 and 5 get an empty caption.
    switch (Kind) {
    case 1: return "Warning";
    case 3: return "Confirmation";
    case 4: return "Information";
    case 5: return "Error";
    default: return {};
    }
}

WrappedText WrapMsgText(const std::string& Text, int Limit, const MsgTextMetrics& Metrics)
{
    std::string text = Text;
    std::size_t lineStart = 0;
    std::size_t candidate = std::string::npos;
    // Runs to text.size() inclusive so the last word is measured too. Widths are measured only at
    // blanks, line breaks and the end, from lineStart up to that point.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool atEnd = i == text.size();
        const bool lineBreak = !atEnd && text[i] == '\n';
        if (!atEnd && !lineBreak && text[i] != ' ')
            continue;
        const int width = Metrics.Width(text.substr(lineStart, i - lineStart));
        // candidate is the last blank on the current line. With a limit of 60 and 6-pixel
        // characters, "aaaa bbbb cccc" measures 84 at the end and breaks at blank 9, giving "aaaa
        // bbbb\ncccc". A single word wider than the limit has no candidate and stays whole.
        if (width > Limit && candidate != std::string::npos) {
            // What a line after a tab goes on with stays in that tab's column, behind as many
            // blanks as its text there begins with.
            const std::string cut = text.substr(lineStart, candidate - lineStart);
            std::string indent;
            if (const auto tab = cut.rfind('\t'); tab != std::string::npos) {
                // For a cut "Name\t  long" this yields one tab and two blanks, so the indent is
                // "\t  ".
                const auto words = std::min(cut.find_first_not_of(' ', tab + 1), cut.size());
                indent = std::string(static_cast<std::size_t>(std::count(cut.begin(), cut.end(), '\t')), '\t') +
                         std::string(words - tab - 1, ' ');
            }
            text[candidate] = '\n';
            text.insert(candidate + 1, indent);
            // Keeps i on the same character after the indent is inserted before it; the indent
            // counts toward the new line's width.
            i += indent.size();
            lineStart = candidate + 1;
        }
        if (lineBreak) {
            lineStart = i + 1;
            candidate = std::string::npos;
        } else {
            candidate = atEnd ? std::string::npos : i;
        }
    }
    // The width is measured again over the final lines.
    return WrappedText{text, WidestLine(text, Metrics)};
}

MsgLayout LayoutMsgForm(const std::string& Text, const MsgButtons& Buttons, const MsgTextMetrics& Metrics,
                        int ScreenWidth, int ScreenHeight, int ImageSize, int FrameWidth, int FrameHeight)
{
    MsgLayout l;
    // For a 1024-pixel screen, half is 512 and the wrap limit is 444.
    const int half = ScreenWidth / 2;
    const int limit = half - LabelLeft;

    // Centres the square image on x = 34; a 41-pixel image gets left 14.
    l.Image = MsgRect{34 - ImageSize / 2, 10, ImageSize, ImageSize};

    // Lines are measured with their tabs at the text's columns.
    l.TabStops = MsgTabStops(Text, Metrics);
    const MsgTextMetrics columns{[&](const std::string& line) { return MsgLineWidth(line, l.TabStops, Metrics); },
                                 Metrics.LineHeight};
    l.LabelText = Text;
    int labelWidth = WidestLine(Text, columns);
    // The decision uses the plain width of the whole text; the lines themselves are wrapped with
    // the column-aware measure.
    if (Metrics.Width(Text) > half) {
        const WrappedText wrapped = WrapMsgText(Text, limit, columns);
        l.LabelText = wrapped.Text;
        labelWidth = wrapped.Width;
    }
    l.Label = MsgRect{LabelLeft, 10, labelWidth, LineCount(l.LabelText) * Metrics.LineHeight};

    const int n = static_cast<int>(Buttons.Buttons.size());
    // Each button takes 70 pixels plus a 65-pixel margin, for example 205 for two buttons. The
    // label's right edge plus 10 can widen this.
    int width = n * ButtonPitch + 65;
    width = std::max(width, l.Label.Left + l.Label.Width + 10);

    l.LinkVisible = Buttons.ShowLink;
    if (l.LinkVisible) {
        const std::string link = MsgLinkText;
        // MsgLinkText begins with '\n', so the link is two lines high and its first line is blank.
        l.Link = MsgRect{l.Label.Left, l.Label.Top + l.Label.Height, WidestLine(link, Metrics),
                         LineCount(link) * Metrics.LineHeight};
        l.ClientHeight = std::max(l.Image.Height, l.Label.Height + l.Link.Height) + 60;
        width = std::max(width, l.Link.Left + l.Link.Width + 10);
    } else {
        l.ClientHeight = std::max(l.Image.Height, l.Label.Height) + 60;
    }
    l.ClientWidth = width;

    for (int i = 0; i < n; ++i) {
        // The row spans n·70−5 pixels and is centred. With ClientWidth 205 and two buttons, the
        // lefts are 35 and 105, and the buttons sit 10 pixels above the bottom.
        l.ButtonRects.push_back(MsgRect{l.ClientWidth / 2 + i * ButtonPitch - (n * ButtonPitch - 5) / 2,
                                        l.ClientHeight - ButtonHeight - 10, ButtonWidth, ButtonHeight});
    }

    // The window, frame included, is centred on the screen.
    l.Left = ScreenWidth / 2 - (l.ClientWidth + FrameWidth) / 2;
    l.Top = ScreenHeight / 2 - (l.ClientHeight + FrameHeight) / 2;
    return l;
}

std::string MsgCodeText(unsigned Code)
{
    char text[16];
    // Zero-padded upper-case hex, for example 255 gives "000000FF"; snprintf never writes past the
    // 16-byte buffer.
    std::snprintf(text, sizeof text, "%08X", Code);
    return text;
}

} // namespace kvr::platform
