#pragma once
// A click as the window system delivers it: the press and release go to the shown top-level
// window through QWindowSystemInterface with the held modifier keys, so the widget under the
// pointer gets them by Qt's own routing, as for a user (a Ctrl+click on a list's highlighted row
// takes the highlight off it).

#include <QPoint>

class QWidget;

namespace kvr::testsupport {

// Clicks at a point of widget (in its coordinates) with the button and modifiers. False when the
// widget's window is not shown.
bool ClickThroughWindow(QWidget* widget, const QPoint& at, Qt::KeyboardModifiers modifiers = {},
                        Qt::MouseButton button = Qt::LeftButton);

// The window of widget made active as the user's click on it makes it, and waited for until it is
// the active window with the keyboard: asked of the window system once every shown window is
// framed, and again while another has the keyboard, since a window manager acts in its own time
// and gives the keyboard to a window it frames after the request was made. False when the window
// is not shown or did not become active within 30 s.
bool ActivateAsAClick(QWidget* widget);

// A key pressed and released in the window that has the keyboard focus, as the window system
// delivers it; the focus widget gets it. False when no window is active.
bool KeyThroughWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = {});

} // namespace kvr::testsupport
