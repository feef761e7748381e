#pragma once
// A right-click as the window system delivers it, with an item chosen from the popup it opens.
// The press goes to the shown top-level window through QWindowSystemInterface, so the widget
// under the pointer gets the press and then the context-menu event, as for a user; the button is
// let go while the popup is open, which gets the release as it does a user's, and the popup's
// item is then chosen with the keyboard inside the popup's own loop. The popup a keyboard user
// opens (Shift+F10 in the focused window) is met the same way.

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QMenu;
class QWidget;

namespace kvr::testsupport {

// Right-clicks at a point of widget (in its coordinates); Inside runs with the popup that
// opened, from within its loop, and the popup is closed after it unless Inside chose an item.
// False when no popup opened.
bool WithPopup(QWidget* widget, const QPoint& at, const std::function<void(QMenu&)>& Inside);

// Presses Shift+F10 in the window that has the keyboard focus, as WithPopup.
bool WithKeyPopup(const std::function<void(QMenu&)>& Inside);

// Chooses the popup's enabled item with the caption; false when it has none.
bool ChooseItem(QMenu& menu, const QString& caption);

// The captions of the popup's items.
QStringList Captions(const QMenu& menu);

// Right-clicks at a point of widget (in its coordinates) and chooses the popup's item with the
// caption. True when a popup opened and held an enabled item of that caption; a popup without
// it is closed unchosen.
bool ChooseFromPopup(QWidget* widget, const QPoint& at, const QString& caption);

// The captions of the popup a right-click at the point opens (the popup is closed again);
// empty when none opens.
QStringList PopupCaptions(QWidget* widget, const QPoint& at);

} // namespace kvr::testsupport
