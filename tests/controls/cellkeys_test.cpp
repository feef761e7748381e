// The keys' moves over the cells of a drawn table: lines of cells of different widths, a line
// with fewer cells, and the column that Up and Down keep.
#include "controls/cellkeys.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

using namespace kvr::controls;

namespace {

// Three lines 16 high: a line of four 20-wide cells, a line whose second cell spans two columns,
// and a line of one cell at the right.
const std::vector<QRect> kCells{
    {0, 0, 20, 16}, {20, 0, 20, 16}, {40, 0, 20, 16}, {60, 0, 20, 16}, // 0-3
    {0, 16, 20, 16}, {20, 16, 40, 16}, {60, 16, 20, 16},                // 4-6
    {60, 32, 20, 16},                                                    // 7
};

// Each case moves from one cell by one key and expects a cell index into kCells. For example,
// "Down into the wide cell" starts at cell 2 (x 40 to 60) with anchorX 50. The line below has cell
// 5 spanning x 20 to 60, which holds 50, so the move gives 5.
TEST(CellMoves, KeysReachTheCellsAsATableDoes)
{
    struct Case {
        const char* name;
        // A from of -1 stands for no current cell, and the move then starts at the first cell or
        // reaches the last.
        int from;
        int key;
        Qt::KeyboardModifiers mods;
        // The x that Up and Down keep across lines. From cell 5, which spans two columns, anchorX
        // 50 picks cell 2 above rather than cell 1.
        int anchorX;
        int page;
        int to;
    };
    const Case cases[] = {
        {"Right", 0, Qt::Key_Right, {}, 10, 16, 1},
        {"Right at the line's end stays", 3, Qt::Key_Right, {}, 70, 16, 3},
        {"Left over a wide cell", 6, Qt::Key_Left, {}, 70, 16, 5},
        {"Left at the line's start stays", 4, Qt::Key_Left, {}, 10, 16, 4},
        {"Down into the wide cell under its column", 2, Qt::Key_Down, {}, 50, 16, 5},
        {"Up out of the wide cell keeps the column it came from", 5, Qt::Key_Up, {}, 50, 16, 2},
        {"Down to a line without that column takes the nearest cell", 4, Qt::Key_Down, {}, 10, 16, 7},
        {"Down at the last line stays", 7, Qt::Key_Down, {}, 70, 16, 7},
        {"Up at the first line stays", 1, Qt::Key_Up, {}, 30, 16, 1},
        {"Home", 2, Qt::Key_Home, {}, 50, 16, 0},
        {"End", 4, Qt::Key_End, {}, 10, 16, 6},
        {"Ctrl+Home", 7, Qt::Key_Home, Qt::ControlModifier, 70, 16, 0},
        {"Ctrl+End", 0, Qt::Key_End, Qt::ControlModifier, 10, 16, 7},
        {"Page Down goes a page", 3, Qt::Key_PageDown, {}, 70, 40, 7},
        {"Page Down shorter than a line goes one line", 3, Qt::Key_PageDown, {}, 70, 5, 6},
        {"Page Up goes a page", 7, Qt::Key_PageUp, {}, 70, 40, 3},
        {"keypad arrows move as well", 0, Qt::Key_Right, Qt::KeypadModifier, 10, 16, 1},
        {"Shift+Right is no move", 0, Qt::Key_Right, Qt::ShiftModifier, 10, 16, 0},
        {"without a current cell a move starts at the first", -1, Qt::Key_Down, {}, 0, 16, 0},
        {"without a current cell Ctrl+End reaches the last", -1, Qt::Key_End, Qt::ControlModifier, 0, 16, 7},
    };
    // The case name is streamed into each failure so a failing row can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(MoveCell(kCells, c.from, CellMoveOf(c.key, c.mods), c.anchorX, c.page), c.to) << c.name;
    // On an empty table every move gives -1, even from index 0.
    EXPECT_EQ(MoveCell({}, 0, CellMove::Down, 0, 16), -1);
}

TEST(CellMoves, EditAndTypingKeys)
{
    // Builds a key press with optional modifiers and the text the key would type.
    const auto key = [](int k, Qt::KeyboardModifiers m = {}, const QString& text = {}) {
        return QKeyEvent(QEvent::KeyPress, k, m, text);
    };
    for (const int k : {Qt::Key_F2, Qt::Key_Return, Qt::Key_Space})
        EXPECT_TRUE(IsEditKey(key(k))) << k;
    // Keypad Enter comes with the keypad modifier and still counts as an edit key.
    EXPECT_TRUE(IsEditKey(key(Qt::Key_Enter, Qt::KeypadModifier)));
    // A modifier such as Alt takes Return out of the edit keys.
    EXPECT_FALSE(IsEditKey(key(Qt::Key_Return, Qt::AltModifier)));
    EXPECT_FALSE(IsEditKey(key(Qt::Key_A, {}, "a")));
    EXPECT_EQ(TypedText(key(Qt::Key_A, {}, "a")), "a");
    EXPECT_EQ(TypedText(key(Qt::Key_A, Qt::ShiftModifier, "A")), "A");
    // Ctrl+S carries a control character as its text, and TypedText gives nothing for it.
    EXPECT_EQ(TypedText(key(Qt::Key_S, Qt::ControlModifier, "\x13")), "");
    // Space gives no typed text, since it is an edit key instead.
    EXPECT_EQ(TypedText(key(Qt::Key_Space, {}, " ")), "");
    EXPECT_EQ(TypedText(key(Qt::Key_Escape, {}, "\x1b")), "");
}

} // namespace
