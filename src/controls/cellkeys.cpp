#include "controls/cellkeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kvr::controls {

namespace {

// Without the keypad's mark, which the arrows and Enter of the number block carry.
Qt::KeyboardModifiers Plain(Qt::KeyboardModifiers Modifiers) { return Modifiers & ~Qt::KeypadModifier; }

bool InLine(const QRect& Cell, int Y) { return Cell.top() <= Y && Y <= Cell.bottom(); }

// The cell of the line through Y nearest to AnchorX: the one holding it, else the closest.
int AtAnchor(const std::vector<QRect>& Cells, int Y, int AnchorX)
{
    int best = -1;
    int distance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < Cells.size(); ++i) {
        const QRect& r = Cells[i];
        if (!InLine(r, Y))
            continue;
        const int d = r.left() <= AnchorX && AnchorX <= r.right() ? 0 : std::abs(r.center().x() - AnchorX);
        if (d < distance) {
            best = static_cast<int>(i);
            distance = d;
        }
    }
    return best;
}

// The scroll position along one axis that shows the cell from Start, Length long, in a view
// View long that stands at Value: the least move that shows it whole with a little room around
// it as far as the view has room, centred where it is larger than the view. Showing it again
// leaves the view where it stands, also for a cell about as large as the view.
int Showing(int Value, int Start, int Length, int View)
{
    if (Length > View)
        return Start + Length / 2 - View / 2;
    const int room = std::min(2, (View - Length) / 2);
    if (Start - room < Value)
        return Start - room;
    if (Start + Length + room > Value + View)
        return Start + Length + room - View;
    return Value;
}

// The focus frame over the current cell: a child covering the cell area, drawn above the
// table's own picture and letting the pointer through.
class FocusFrame : public QWidget {
public:
    FocusFrame(CellKeys& Keys, QWidget* Area) : QWidget(Area), FKeys(Keys)
    {
        setObjectName("CellFocusFrame");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(Area->rect());
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!FKeys.KeyWidget()->hasFocus())
            return;
        const QRect cell = FKeys.FrameRect();
        if (cell.isEmpty())
            return;
        QPainter painter(this);
        const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
        painter.setPen(QPen(highlight, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell.adjusted(1, 1, -1, -1));
    }

private:
    CellKeys& FKeys;
};

} // namespace

CellMove CellMoveOf(int Key, Qt::KeyboardModifiers Modifiers)
{
    const Qt::KeyboardModifiers mods = Plain(Modifiers);
    if (mods == Qt::ControlModifier) {
        if (Key == Qt::Key_Home)
            return CellMove::First;
        if (Key == Qt::Key_End)
            return CellMove::Last;
        return CellMove::None;
    }
    if (mods != Qt::NoModifier)
        return CellMove::None;
    switch (Key) {
    case Qt::Key_Left: return CellMove::Left;
    case Qt::Key_Right: return CellMove::Right;
    case Qt::Key_Up: return CellMove::Up;
    case Qt::Key_Down: return CellMove::Down;
    case Qt::Key_Home: return CellMove::LineStart;
    case Qt::Key_End: return CellMove::LineEnd;
    case Qt::Key_PageUp: return CellMove::PageUp;
    case Qt::Key_PageDown: return CellMove::PageDown;
    default: return CellMove::None;
    }
}

int MoveCell(const std::vector<QRect>& Cells, int Current, CellMove Move, int AnchorX, int Page)
{
    const int count = static_cast<int>(Cells.size());
    if (count == 0)
        return -1;
    if (Current < 0 || Current >= count)
        return Move == CellMove::None ? -1 : Move == CellMove::Last ? count - 1 : 0;
    const QRect now = Cells[static_cast<std::size_t>(Current)];
    const int y = now.center().y();
    // The cell of the line that Better picks among the cells For accepts.
    const auto pick = [&](const auto& For, const auto& Better) {
        int best = -1;
        for (int i = 0; i < count; ++i)
            if (i != Current && For(Cells[static_cast<std::size_t>(i)]) &&
                (best < 0 || Better(Cells[static_cast<std::size_t>(i)], Cells[static_cast<std::size_t>(best)])))
                best = i;
        return best;
    };
    int to = -1;
    switch (Move) {
    case CellMove::None: return Current;
    case CellMove::First: return 0;
    case CellMove::Last: return count - 1;
    case CellMove::Left:
        to = pick([&](const QRect& r) { return InLine(r, y) && r.center().x() < now.left(); },
                  [](const QRect& a, const QRect& b) { return a.center().x() > b.center().x(); });
        break;
    case CellMove::Right:
        to = pick([&](const QRect& r) { return InLine(r, y) && r.center().x() > now.right(); },
                  [](const QRect& a, const QRect& b) { return a.center().x() < b.center().x(); });
        break;
    case CellMove::LineStart:
        to = pick([&](const QRect& r) { return InLine(r, y) && r.center().x() < now.center().x(); },
                  [](const QRect& a, const QRect& b) { return a.center().x() < b.center().x(); });
        break;
    case CellMove::LineEnd:
        to = pick([&](const QRect& r) { return InLine(r, y) && r.center().x() > now.center().x(); },
                  [](const QRect& a, const QRect& b) { return a.center().x() > b.center().x(); });
        break;
    case CellMove::Up:
    case CellMove::PageUp: {
        const int reach = Move == CellMove::Up ? 0 : now.center().y() - Page;
        // The farthest line within reach, at least the next one.
        int line = pick([&](const QRect& r) { return r.center().y() < now.top() && r.center().y() >= reach; },
                        [](const QRect& a, const QRect& b) { return a.center().y() < b.center().y(); });
        if (Move == CellMove::Up || line < 0)
            line = pick([&](const QRect& r) { return r.center().y() < now.top(); },
                        [](const QRect& a, const QRect& b) { return a.center().y() > b.center().y(); });
        if (line >= 0)
            to = AtAnchor(Cells, Cells[static_cast<std::size_t>(line)].center().y(), AnchorX);
        break;
    }
    case CellMove::Down:
    case CellMove::PageDown: {
        const int reach = Move == CellMove::Down ? 0 : now.center().y() + Page;
        int line = pick([&](const QRect& r) { return r.center().y() > now.bottom() && r.center().y() <= reach; },
                        [](const QRect& a, const QRect& b) { return a.center().y() > b.center().y(); });
        if (Move == CellMove::Down || line < 0)
            line = pick([&](const QRect& r) { return r.center().y() > now.bottom(); },
                        [](const QRect& a, const QRect& b) { return a.center().y() < b.center().y(); });
        if (line >= 0)
            to = AtAnchor(Cells, Cells[static_cast<std::size_t>(line)].center().y(), AnchorX);
        break;
    }
    }
    return to >= 0 ? to : Current;
}

bool IsEditKey(const QKeyEvent& Key)
{
    if (Plain(Key.modifiers()) != Qt::NoModifier)
        return false;
    switch (Key.key()) {
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: return true;
    default: return false;
    }
}

QString TypedText(const QKeyEvent& Key)
{
    const Qt::KeyboardModifiers mods = Plain(Key.modifiers());
    if ((mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0)
        return {};
    const QString text = Key.text();
    if (text.isEmpty() || !text.at(0).isPrint() || text.at(0).isSpace())
        return {};
    return text;
}

CellKeys::CellKeys(QWidget* KeyWidget, QWidget* Area, Hooks Hooks)
    : QObject(KeyWidget), FKeys(KeyWidget), FArea(Area), FHooks(std::move(Hooks))
{
    setObjectName("CellKeys");
    if (FKeys->focusPolicy() == Qt::NoFocus)
        FKeys->setFocusPolicy(Qt::StrongFocus);
    FFrame = new FocusFrame(*this, FArea);
    FKeys->installEventFilter(this);
    if (FArea != FKeys)
        FArea->installEventFilter(this);
}

CellKeys* CellKeys::Of(const QWidget* KeyWidget)
{
    return KeyWidget != nullptr ? KeyWidget->findChild<CellKeys*>("CellKeys", Qt::FindDirectChildrenOnly) : nullptr;
}

int CellKeys::Current() const
{
    const std::vector<QRect> cells = FHooks.Cells ? FHooks.Cells() : std::vector<QRect>{};
    if (FHooks.Selected) {
        const int selected = FHooks.Selected();
        if (selected >= 0 && selected < static_cast<int>(cells.size()))
            return selected;
    }
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i].contains(FAt))
            return static_cast<int>(i);
    return -1;
}

QRect CellKeys::CurrentRect() const
{
    const int cell = Current();
    return cell >= 0 ? FHooks.Cells()[static_cast<std::size_t>(cell)] : QRect();
}

void CellKeys::SetCurrentAt(const QPoint& At)
{
    FAt = At;
    FAnchorX = At.x();
    Refresh();
}

void CellKeys::Refresh()
{
    // The frame covers the area, which may have grown or shrunk with its cells.
    if (FFrame->geometry() != FArea->rect())
        FFrame->setGeometry(FArea->rect());
    FFrame->raise();
    const QRect now = CurrentRect();
    if (now != FShown) {
        FFrame->update(FShown.adjusted(-1, -1, 1, 1));
        FShown = now;
    }
    FFrame->update(FShown.adjusted(-1, -1, 1, 1));
}

void CellKeys::MoveTo(int Cell, bool Anchor)
{
    const std::vector<QRect> cells = FHooks.Cells ? FHooks.Cells() : std::vector<QRect>{};
    if (Cell < 0 || Cell >= static_cast<int>(cells.size()))
        return;
    const int before = Current();
    FAt = cells[static_cast<std::size_t>(Cell)].center();
    if (Anchor)
        FAnchorX = FAt.x();
    // A widget that shows a cell chosen chooses it; it may refuse, and its choice stays current.
    if (FHooks.Moved && (FHooks.Selected ? FHooks.Selected() != Cell : before != Cell))
        FHooks.Moved(Cell);
    ShowCurrent();
}

void CellKeys::ShowCurrent()
{
    const QRect cell = CurrentRect();
    // Every scroll area the cells lie in, the innermost first: the page a table stands on may
    // scroll too.
    for (QWidget* w = FArea->parentWidget(); w != nullptr && !cell.isEmpty(); w = w->isWindow() ? nullptr : w->parentWidget()) {
        auto* scroll = qobject_cast<QScrollArea*>(w);
        if (scroll == nullptr || scroll->widget() == nullptr ||
            (scroll->widget() != FArea && !scroll->widget()->isAncestorOf(FArea)))
            continue;
        const QRect at(FArea->mapTo(scroll->widget(), cell.topLeft()), cell.size());
        QScrollBar* across = scroll->horizontalScrollBar();
        QScrollBar* down = scroll->verticalScrollBar();
        across->setValue(Showing(across->value(), at.left(), at.width(), scroll->viewport()->width()));
        down->setValue(Showing(down->value(), at.top(), at.height(), scroll->viewport()->height()));
    }
    Refresh();
}

bool CellKeys::KeyPress(QKeyEvent& Key)
{
    const std::vector<QRect> cells = FHooks.Cells ? FHooks.Cells() : std::vector<QRect>{};
    if (cells.empty())
        return false;
    const int current = Current();
    if (const CellMove move = CellMoveOf(Key.key(), Key.modifiers()); move != CellMove::None) {
        // Up and Down keep to the column they started from; the other moves set it anew.
        const bool vertical =
            move == CellMove::Up || move == CellMove::Down || move == CellMove::PageUp || move == CellMove::PageDown;
        // A page is the part of the area in sight.
        const int page = std::max(FArea->visibleRegion().boundingRect().height(), 16);
        MoveTo(MoveCell(cells, current, move, FAnchorX, page), !vertical || current < 0);
        return true;
    }
    if (current < 0) {
        // A first key shows where the keys start.
        if (IsEditKey(Key) || !TypedText(Key).isEmpty()) {
            MoveTo(0, true);
            return true;
        }
        return false;
    }
    if (IsEditKey(Key)) {
        if (FHooks.Edit)
            FHooks.Edit(current, QString());
        return true;
    }
    if (const QString typed = TypedText(Key); !typed.isEmpty() && FHooks.Edit) {
        FHooks.Edit(current, typed);
        return true;
    }
    if (Key.key() == Qt::Key_Escape && Plain(Key.modifiers()) == Qt::NoModifier && FHooks.Cancel)
        return FHooks.Cancel();
    return false;
}

bool CellKeys::EditorKey(const QKeyEvent& Key)
{
    const Qt::KeyboardModifiers mods = Plain(Key.modifiers());
    if ((Key.key() == Qt::Key_Up || Key.key() == Qt::Key_Down) && mods == Qt::NoModifier) {
        if (FHooks.EditorStep)
            FHooks.EditorStep(Key.key() == Qt::Key_Up ? -1 : 1);
        return true;
    }
    if (Key.key() == Qt::Key_Escape && mods == Qt::NoModifier && FHooks.EditorCancel) {
        FHooks.EditorCancel();
        return true;
    }
    // Return, Enter and Tab that the editor left unused belong to the window (its default
    // button, the next control); any other key stops here instead of scrolling the table.
    return Key.key() != Qt::Key_Return && Key.key() != Qt::Key_Enter && Key.key() != Qt::Key_Tab &&
           Key.key() != Qt::Key_Backtab && Key.key() != Qt::Key_Escape;
}

bool CellKeys::eventFilter(QObject* Watched, QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::KeyPress: {
        auto& key = *static_cast<QKeyEvent*>(Event);
        if (FKeys->hasFocus())
            return Watched == FKeys && KeyPress(key);
        // A key an open editor in the area left unused comes up through the area.
        QWidget* focus = QApplication::focusWidget();
        if (Watched == FArea && focus != nullptr && focus != FArea && FArea->isAncestorOf(focus))
            return EditorKey(key);
        return false;
    }
    case QEvent::ContextMenu: {
        auto& request = *static_cast<QContextMenuEvent*>(Event);
        if (Watched != FKeys || request.reason() != QContextMenuEvent::Keyboard || !FHooks.Popup)
            return false;
        const int current = Current();
        if (current >= 0) {
            ShowCurrent();
            FHooks.Popup(current, FArea->mapToGlobal(CurrentRect().center()));
        }
        return true;
    }
    case QEvent::MouseButtonPress:
        if (Watched == FArea && !FHooks.Selected)
            SetCurrentAt(static_cast<QMouseEvent*>(Event)->position().toPoint());
        return false;
    case QEvent::FocusIn:
        if (Watched == FKeys) {
            // Nothing current or chosen: the keys start at the start cell (the first one without
            // a start of the widget's own), chosen or not.
            bool started = false;
            if (Current() < 0) {
                const std::vector<QRect> cells = FHooks.Cells ? FHooks.Cells() : std::vector<QRect>{};
                const int start = FHooks.Start ? FHooks.Start() : 0;
                started = start >= 0 && start < static_cast<int>(cells.size());
                if (started)
                    SetCurrentAt(cells[static_cast<std::size_t>(start)].center());
            }
            Refresh();
            // Keys that come here find their cell in view. A scroll area the keys passed through
            // shows the widget that took them as a whole after this (centred where it is larger
            // than the view, which may leave the cell outside): the cell is shown after that. A
            // click chooses its own cell right after, and a window or popup given back the
            // activation keeps its view as the user left it.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(Event)->reason();
            if (reason != Qt::MouseFocusReason &&
                (started || (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason))) {
                ShowCurrent();
                QMetaObject::invokeMethod(this, [this] {
                    if (FKeys->hasFocus())
                        ShowCurrent();
                }, Qt::QueuedConnection);
            }
        }
        return false;
    case QEvent::FocusOut:
        // The frame goes where it was; the cells are not asked for (the window may be closing).
        if (Watched == FKeys)
            FFrame->update(FShown.adjusted(-1, -1, 1, 1));
        return false;
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        if (Watched == FKeys || Watched == FArea)
            Refresh();
        return false;
    default: return false;
    }
}

namespace {

// Opens the double click's editor on the current cell by keys.
class EditKeys : public QObject {
public:
    EditKeys(QAbstractItemView* View, bool Columns) : QObject(View), FView(View), FColumns(Columns)
    {
        setObjectName("CellEditKeys");
        View->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        // Only its own keys: not those an editor in it left unused.
        if (Event->type() != QEvent::KeyPress || !FView->hasFocus())
            return false;
        const auto& key = *static_cast<QKeyEvent*>(Event);
        const QModelIndex current = FView->currentIndex();
        if (!current.isValid())
            return false;
        // Space stays the list's own: it chooses the row.
        if (IsEditKey(key) && key.key() != Qt::Key_Space) {
            emit FView->doubleClicked(current);
            return true;
        }
        if (FColumns && Plain(key.modifiers()) == Qt::NoModifier &&
            (key.key() == Qt::Key_Left || key.key() == Qt::Key_Right)) {
            const int step = key.key() == Qt::Key_Left ? -1 : 1;
            const auto* tree = qobject_cast<QTreeView*>(FView);
            for (int column = current.column() + step;
                 column >= 0 && column < FView->model()->columnCount(current.parent()); column += step) {
                if (tree != nullptr && tree->isColumnHidden(column))
                    continue;
                // The cell moves; the row shown chosen stays.
                FView->selectionModel()->setCurrentIndex(current.siblingAtColumn(column), QItemSelectionModel::NoUpdate);
                FView->scrollTo(FView->currentIndex());
                break;
            }
            return true;
        }
        return false;
    }

private:
    QAbstractItemView* FView;
    bool FColumns;
};

} // namespace

void editOnKeys(QAbstractItemView* View, bool Columns)
{
    new EditKeys(View, Columns);
}

} // namespace kvr::controls
