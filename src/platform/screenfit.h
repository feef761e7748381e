#pragma once
// Windows open within the screen's available area, their frames (title bar and borders) counted.
// A stored rectangle may hold any numbers, and a default size or a minimum made for a large
// screen (or grown by display scaling) would put a window's title bar or buttons out of reach on
// a small one.

#include <QMargins>
#include <QRect>
#include <QSize>

#include <cstdint>

class QWidget;

namespace kvr::platform {

// A window's rectangle (left, top, width, height; any 32-bit values) fitted into Area: the size
// at least Minimum and at most Area's size (a minimum larger than Area is cut to it), then moved
// so that the whole rectangle lies in Area.
QRect FitIntoArea(std::int64_t Left, std::int64_t Top, std::int64_t Width, std::int64_t Height, QSize Minimum,
                  const QRect& Area);

// The available area (without task bars and docks) of the window's screen, or of the primary
// screen while the window has none; empty without any screen.
QRect AvailableArea(const QWidget& Window);

// The window's rectangle with the frame the window system reports for it now (none before it
// framed the window). QWidget::frameGeometry() may still hold the frame of the window's last move
// or resize.
QRect FramedGeometry(const QWidget& Window);

// The frame the window system gives the window on each side; until it has given this window
// one, the frame it gave the last framed window (none before any). A frameless window has none.
QMargins WindowFrame(const QWidget& Window);

// The window's own minimum size, as it was before a small screen cut it.
QSize OwnMinimumSize(const QWidget& Window);

// Puts the window at a stored client rectangle (any 32-bit values) when its size, with the
// window's frame, fits the available area and is not below the window's own minimum: moved
// into the area where it lies partly outside. Returns false and leaves the window as it is
// otherwise.
bool RestoreWindowRect(QWidget& Window, std::int64_t Left, std::int64_t Top, std::int64_t Width, std::int64_t Height);

// Gives the window, frame and all, the whole available area of its screen (a window that opens
// without a stored place uses the screen instead of a size made for a smaller one).
void FillAvailableArea(QWidget& Window);

// Fits the window, frame and all, into the available area of its screen: its minimum size cut to
// the room the area leaves, its rectangle fitted where it does not lie within. A maximized,
// full-screen or minimized window is left to the window system.
void FitWindow(QWidget& Window);

// Where a window of the framed rectangle Window goes so that it leaves Keep uncovered, at its
// own height or width where it can: beside Keep on its right, on its left, below it or above it
// (there as low as MinimumHeight where its height does not fit), the first of those that lies
// in Area. Window itself where it covers nothing of Keep, or where no side of Keep has room.
QRect PlaceClearOf(const QRect& Window, const QRect& Keep, const QRect& Area, int MinimumHeight);

// Moves the shown window, frame and all, off the control Opener: off the whole control where the
// screen has room beside it, else off a list's current row.
void MoveClearOf(QWidget& Window, const QWidget& Opener);

// The width a window needs to show its caption whole in a window manager's title bar: the text
// in a bold face (the desktop's, where that is larger than the window's own) beside the bar's
// icon and buttons.
int TitleBarWidth(const QWidget& Window);

// Every top-level window and dialog of the application is fitted as it opens, and again once the
// window system has given it its frame. The program and the widget tests call it at start.
void FitWindowsToScreen();

} // namespace kvr::platform
