#pragma once
// A right-click as the window system delivers it, with an item chosen from the popup it opens.
// The press goes to the shown top-level window through QWindowSystemInterface, so the widget
// under the pointer gets the press and then the context-menu event, as for a user; the popup's
// item is chosen with the keyboard inside the popup's own loop.

#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;

namespace kvr::testsupport {

// Right-clicks at a point of widget (in its coordinates) and chooses the popup's item with the
// caption. True when a popup opened and held an enabled item of that caption; a popup without
// it is closed unchosen.
bool ChooseFromPopup(QWidget* widget, const QPoint& at, const QString& caption);

// The captions of the popup a right-click at the point opens (the popup is closed again);
// empty when none opens.
QStringList PopupCaptions(QWidget* widget, const QPoint& at);

} // namespace kvr::testsupport
