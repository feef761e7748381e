#pragma once
// Windows open within the screen's available area. A stored rectangle may hold any numbers, and a
// default size or a minimum made for a large screen (or grown by display scaling) would put a
// window's buttons out of reach on a small one.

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

// Cuts the window's minimum size to Area (less its frame, once the frame is known), then places
// the window at the rectangle given, fitted into Area. An empty Area leaves the window as it is.
void FitWindow(QWidget& Window, std::int64_t Left, std::int64_t Top, std::int64_t Width, std::int64_t Height,
               const QRect& Area);
// The same with the window's own geometry, on its screen.
void FitWindow(QWidget& Window);

} // namespace kvr::platform
