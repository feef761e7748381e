#include "platform/msgformlayout.h"

#include <gtest/gtest.h>

using namespace kvr::platform;

namespace {

// Every character 6 pixels wide, lines 13 pixels high.
const MsgTextMetrics Fixed{[](const std::string& line) { return static_cast<int>(line.size()) * 6; }, 13};

// Each button becomes caption, "=", modal result and "!" for the default, followed by a blank, so
// one string comparison checks order, results and default together.
std::string Captions(const MsgButtons& b)
{
    std::string out;
    for (const auto& button : b.Buttons)
        out += button.Caption + "=" + std::to_string(button.ModalResult) + (button.Default ? "!" : "") + " ";
    return out;
}

} // namespace

TEST(MsgButtons, LettersMakeButtons)
{
    // As the cases show, "!" makes the next letter's button the default and M asks for the link
    // without adding a button. An empty string yields one OK button, but M alone yields none; a
    // repeated letter gives one button, and blanks and unknown letters are skipped.
    struct Case {
        const char* letters;
        const char* buttons;
        bool link;
    } const cases[] = {
        {"", "&OK=1 ", false},
        {"O", "&OK=1 ", false},
        {"YN", "&Yes=6 &No=7 ", false},
        {"!YN", "&Yes=6! &No=7 ", false},
        {"Y!N", "&Yes=6 &No=7! ", false},
        {"ARC", "&Abort=3 &Retry=4 &Cancel=2 ", false},
        {"OM", "&OK=1 ", true},
        {"MOM", "&OK=1 ", true},
        {"M", "", true},
        {"Yx N", "&Yes=6 &No=7 ", false},
    };
    for (const auto& c : cases) {
        const MsgButtons b = ParseMsgButtons(c.letters);
        EXPECT_EQ(Captions(b), c.buttons) << c.letters;
        EXPECT_EQ(b.ShowLink, c.link) << c.letters;
    }
}

TEST(MsgButtons, CaptionsByKind)
{
    // The shift by 29 leaves the top three bits of a 32-bit code, which pick the kind; a kind
    // without a caption gives an empty string.
    EXPECT_EQ(MsgKindCaption(0xA1070011u >> 29), "Error");
    EXPECT_EQ(MsgKindCaption(0x6107001Fu >> 29), "Confirmation");
    EXPECT_EQ(MsgKindCaption(1), "Warning");
    EXPECT_EQ(MsgKindCaption(4), "Information");
    EXPECT_EQ(MsgKindCaption(0x43000001u >> 29), "");
    // The whole code is written as eight upper-case hexadecimal digits, padded with zeros.
    EXPECT_EQ(MsgCodeText(0xa1000006u), "A1000006");
    EXPECT_EQ(MsgCodeText(0x42u), "00000042");
}

TEST(MsgLayout, OneOkButtonIsCentred)
{
    const MsgLayout l = LayoutMsgForm("Hello", ParseMsgButtons(""), Fixed, 1024, 768);
    // The width is the larger of the buttons' need, the row plus 35 on either side, and the text's
    // need, 68 + 30 + 10 = 108 here, which loses.
    EXPECT_EQ(l.ClientWidth, 135); // 1 x 70 + 65
    EXPECT_EQ(l.ClientHeight, 101); // image 41 + 60
    ASSERT_EQ(l.ButtonRects.size(), 1u);
    EXPECT_EQ(l.ButtonRects[0], (MsgRect{35, 68, 65, 23}));
    EXPECT_EQ(l.Image, (MsgRect{14, 10, 41, 41}));
    EXPECT_EQ(l.Label, (MsgRect{68, 10, 30, 13}));
    EXPECT_FALSE(l.LinkVisible);
    // Each half is rounded down on its own: 1024/2 - 135/2 = 512 - 67, and 768/2 - 101/2 = 384 -
    // 50.
    EXPECT_EQ(l.Left, 512 - 67);
    EXPECT_EQ(l.Top, 384 - 50);
}

TEST(MsgLayout, ButtonRowIsCentredWithFivePixelsBetween)
{
    const MsgLayout l = LayoutMsgForm(std::string(100, 'x'), ParseMsgButtons("YNC"), Fixed, 1600, 900);
    EXPECT_EQ(l.ClientWidth, 68 + 600 + 10);
    ASSERT_EQ(l.ButtonRects.size(), 3u);
    const int rowLeft = l.ButtonRects[0].Left;
    EXPECT_EQ(l.ButtonRects[1].Left - rowLeft, 70);
    EXPECT_EQ(l.ButtonRects[2].Left + 65 - rowLeft, 205);
    // The row is 3 x 65 + 2 x 5 = 205 wide inside 678, so it starts at 339 - 102 = 237.
    EXPECT_EQ(rowLeft, 678 / 2 - 205 / 2);
    EXPECT_EQ(l.ButtonRects[0].Top, l.ClientHeight - 33);
}

TEST(MsgLayout, LongTextIsWrappedAtBlanksAndExistingBreaksStay)
{
    // Screen 400 wide: half 200, limit 132 pixels = 22 characters.
    const std::string text = "alpha beta gamma delta epsilon\nzeta eta theta iota kappa lambda";
    const MsgLayout l = LayoutMsgForm(text, ParseMsgButtons("O"), Fixed, 400, 300);
    // Each break falls at the last blank that keeps a line within 22 characters; the newline
    // already in the text starts a fresh line and a fresh count.
    EXPECT_EQ(l.LabelText, "alpha beta gamma delta\nepsilon\nzeta eta theta iota\nkappa lambda");
    EXPECT_EQ(l.Label.Width, 22 * 6);
    EXPECT_EQ(l.Label.Height, 4 * 13);
    EXPECT_EQ(l.ClientWidth, 22 * 6 + 78);
    EXPECT_EQ(l.ClientHeight, 52 + 60);
}

TEST(MsgLayout, ShortTextIsNotWrapped)
{
    const WrappedText w = WrapMsgText("one two", 1000, Fixed);
    EXPECT_EQ(w.Text, "one two");
    const MsgLayout l = LayoutMsgForm("a b\nc", ParseMsgButtons("O"), Fixed, 1024, 768);
    EXPECT_EQ(l.LabelText, "a b\nc");
    EXPECT_EQ(l.Label.Height, 26);
}

TEST(MsgLayout, LinkStandsBelowTheText)
{
    const MsgLayout l = LayoutMsgForm("Hi", ParseMsgButtons("OM"), Fixed, 1024, 768);
    EXPECT_TRUE(l.LinkVisible);
    EXPECT_EQ(l.Link.Left, 68);
    EXPECT_EQ(l.Link.Top, 10 + 13);
    const int linkWidth = static_cast<int>(std::string("Click here to learn more about this message").size()) * 6;
    EXPECT_EQ(l.ClientWidth, 68 + linkWidth + 10);
    EXPECT_EQ(l.ClientHeight, 41 + 60); // 13 + 26 is below the image's 41
    ASSERT_EQ(l.ButtonRects.size(), 1u);
}

// Columns set out with tabs share one stop per column, behind the widest cell before it and a
// blank; the label is as wide as its widest line with its tabs at those stops.
TEST(MsgLayout, TabsStopWhereTheirColumnsLineUp)
{
    // For "Longer caption than both:" (25 characters) the stop is 150 + 6 = 156, and the label is
    // 156 + 12 x 6. In the third case the stops come behind "ccc" (18 + 6 = 24) and "bb" (24 + 12
    // + 6 = 42). In the last case the empty first cell leaves "x" to set the stop at 12.
    struct Case {
        const char* text;
        std::vector<int> stops;
        int labelWidth;
    } const cases[] = {
        {"no tab", {}, 36},
        {"Device:\t a\nFirmware version:\t b\n\nLonger caption than both:\t 04.01.00.12", {25 * 6 + 6}, 156 + 12 * 6},
        {"a\tbb\tc\nccc\td\te", {3 * 6 + 6, 24 + 2 * 6 + 6}, 42 + 6},
        {"\t indented\nx\t y", {6 + 6}, 12 + 9 * 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MsgTabStops(c.text, Fixed), c.stops) << c.text;
        const MsgLayout layout = LayoutMsgForm(c.text, ParseMsgButtons(""), Fixed, 1024, 768);
        EXPECT_EQ(layout.TabStops, c.stops) << c.text;
        EXPECT_EQ(layout.Label.Width, c.labelWidth) << c.text;
    }
}

// A line set out in columns that is too long goes on in its column, not at the line's start.
TEST(MsgLayout, ALongLineAfterATabGoesOnInItsColumn)
{
    const std::string text = "<flags>:\t combination of flags and message level\n<depth>:\t max. depth";
    // 180 pixels hold 30 characters, so the break comes after "flags" and the rest starts with a
    // tab. "<flags>:", 8 characters, then sets the stop at 48 + 6.
    const WrappedText wrapped = WrapMsgText(text, 30 * 6, Fixed);
    EXPECT_EQ(wrapped.Text, "<flags>:\t combination of flags\n\t and message level\n<depth>:\t max. depth");
    EXPECT_EQ(MsgTabStops(wrapped.Text, Fixed), std::vector<int>{9 * 6}) << "the line going on has no word before its tab";
}
