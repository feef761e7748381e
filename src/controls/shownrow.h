#pragma once
// The row a list's buttons, keys, popup, drops and source windows act on is the row the list
// shows highlighted. A Ctrl+click (or Ctrl+Space) that takes the highlight off a row leaves the
// list with no chosen row, as if none had been chosen, though Qt keeps its current row there; a
// right press chooses the row under the pointer before the popup opens, as a left click does.

#include <functional>

class QAbstractItemView;
class QModelIndex;
class QTreeWidget;
class QTreeWidgetItem;

namespace kvr::controls {

// The index the view shows highlighted (the current one when it is, else the first highlighted);
// invalid when none is.
QModelIndex shownIndex(const QAbstractItemView* View);
// The top-level row the view shows highlighted, -1 for none.
int shownRow(const QAbstractItemView* View);
// The item the tree shows highlighted, null for none.
QTreeWidgetItem* shownItem(const QTreeWidget* View);

// Makes Row the current and highlighted row; a row outside the list leaves none chosen.
void showRow(QAbstractItemView* View, int Row);

// Holds the view to the rule: when the highlight leaves the rows the current row goes with it,
// and a right press highlights the row under the pointer. Chosen runs with the shown row after
// every choice the user makes in the view: a press on a row (a click, a Ctrl+click, a right
// press, before its popup opens) and a key that changed the highlight. Rows the program chooses
// (showRow, refills) do not run it.
void followShownRow(QAbstractItemView* View, std::function<void(int Row)> Chosen = {});

// Holds a view whose current row is always what the window shows (a tree whose node is the page
// shown) to the rule the other way round: a Ctrl+click or Ctrl+Space cannot take the highlight
// off its current row, so the row shown chosen is the one the commands act on.
void keepCurrentRowShown(QAbstractItemView* View);

// Chooses Row, or none, as the user's choice does: shows it and runs the view's Chosen (a drop
// on a row chooses it before it acts).
void chooseRow(QAbstractItemView* View, int Row);

} // namespace kvr::controls
