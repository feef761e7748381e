#pragma once
// A right press on a list selects the row under the pointer before the list's popup opens, as a
// left click does: the popup then acts on the row the user sees highlighted.

#include <functional>

class QAbstractItemView;

namespace kvr::controls {

// Watches the view's viewport: a right press on a row makes that row current and selected and
// then runs Selected with its row, before the press reaches the view and opens its popup. A
// press beside the rows changes nothing.
void selectRowOnRightPress(QAbstractItemView* View, std::function<void(int Row)> Selected);

} // namespace kvr::controls
