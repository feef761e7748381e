#pragma once
// A tab bar's popup acts on the tab it was opened on, as a list's popup acts on the row it was
// opened on: a right press on a tab makes that tab the current one, so the bar's page follows it
// as it follows a left press, before the popup opens. A right press beside the tabs, or the
// popup opened from the keyboard (the Menu key, Shift+F10), opens it for the current tab, on it.
// A bar whose tabs wrap into rows finds them in their rows.

#include <functional>

class QMenu;
class QTabBar;

namespace kvr::controls {

// Opens Popup on Bar's context-menu requests, after Opening (which sets the items' states).
void popupOnTab(QTabBar* Bar, QMenu* Popup, std::function<void()> Opening = {});

} // namespace kvr::controls
