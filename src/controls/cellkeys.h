#pragma once
// The keyboard of every table, grid and drawn list a pointer edits, as a Qt table has it: the
// arrows, Home, End, Page Up and Page Down move a current cell that shows a focus frame, F2,
// Return, Enter and Space open the cell's editor, typing opens it with the text typed, Escape
// cancels, the menu key and Shift+F10 open the cell's popup. An open cell editor keeps its keys:
// Up and Down leave it for the editor of the cell above or below, and no key it leaves unused
// reaches the table under it to scroll it away.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QAbstractItemView;
class QKeyEvent;
class QWidget;

namespace kvr::controls {

enum class CellMove { None, Left, Right, Up, Down, LineStart, LineEnd, First, Last, PageUp, PageDown };

// The move a key asks for; None for any other key.
CellMove CellMoveOf(int Key, Qt::KeyboardModifiers Modifiers);

// The cell a move reaches. Cells are rectangles in reading order; the cells of one line overlap
// its vertical centre. Up and Down go to the nearest line above or below, to its cell at AnchorX
// (or the nearest to it); Page Up and Page Down go at most Page pixels. Without a current cell
// (-1) every move reaches the first cell, Last the last. A move with nowhere to go stays.
int MoveCell(const std::vector<QRect>& Cells, int Current, CellMove Move, int AnchorX, int Page);

// F2, Return, Enter or Space without modifiers: opens the cell's editor.
bool IsEditKey(const QKeyEvent& Key);
// Text typed into a cell (a printable character without Ctrl or Alt), empty for other keys.
QString TypedText(const QKeyEvent& Key);

// The keyboard of a drawn table: KeyWidget takes the keys, Area holds the cells (it may be the
// same widget, or the picture a scroll area scrolls) and the cells' editors as its children.
class CellKeys : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Every cell's rectangle in Area's coordinates, in reading order.
        std::function<std::vector<QRect>()> Cells = {};
        // The cell the widget shows chosen (-1 none); without it the keys keep their own.
        std::function<int()> Selected = {};
        // The cell the keys start at with nothing current or chosen; the first cell without it.
        std::function<int()> Start = {};
        // The keys made another cell current: a widget that shows a cell chosen chooses it.
        std::function<void(int Cell)> Moved = {};
        // Opens the cell's editor; Typed is the text typed into the cell, empty for F2 and the like.
        std::function<void(int Cell, const QString& Typed)> Edit = {};
        // Opens the cell's popup at a global point.
        std::function<void(int Cell, const QPoint& At)> Popup = {};
        // Escape on the table; false leaves the key to the window.
        std::function<bool()> Cancel = {};
        // Up (-1) or Down (+1) in an open editor: stores it and opens the editor of the cell
        // above or below.
        std::function<void(int Step)> EditorStep = {};
        // Escape in an open editor that left the key unused: closes it unchanged.
        std::function<void()> EditorCancel = {};
    };

    CellKeys(QWidget* KeyWidget, QWidget* Area, Hooks Hooks);

    // The keys of the widget, if it has any.
    static CellKeys* Of(const QWidget* KeyWidget);

    QWidget* KeyWidget() const { return FKeys; }
    QWidget* Area() const { return FArea; }
    // The current cell, -1 for none, and its rectangle (empty for none).
    int Current() const;
    QRect CurrentRect() const;
    // Makes the cell at a point of Area current, as a click there does.
    void SetCurrentAt(const QPoint& At);
    // The cells changed (a redraw, a resize, another cell chosen): the focus frame follows.
    void Refresh();
    // Where the focus frame stands: the current cell as of the last move or refresh.
    QRect FrameRect() const { return FShown; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool KeyPress(QKeyEvent& Key);
    bool EditorKey(const QKeyEvent& Key);
    void MoveTo(int Cell, bool Anchor);
    void ShowCurrent();

    QWidget* FKeys;
    QWidget* FArea;
    Hooks FHooks;
    QWidget* FFrame = nullptr;
    QPoint FAt{-1, -1}; // the own current cell: the one holding this point
    int FAnchorX = 0;
    QRect FShown;       // the cell the focus frame shows
};

// The keyboard of a list or tree whose double click opens an editor on a cell (a source window,
// a dialog, a choice): F2, Return and Enter are a double click on the current cell, so they open
// whatever the double click opens. With Columns, Left and Right move the current cell between
// the columns of its row, for a list whose editor depends on the column.
void editOnKeys(QAbstractItemView* View, bool Columns = false);

} // namespace kvr::controls
