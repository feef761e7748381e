#include "platform/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kvr::platform {

namespace {

// One extent fitted between its minimum and the area's, then its start moved into the area.
// In 64 bits: stored numbers may be anything.
void FitSpan(std::int64_t& Start, std::int64_t& Extent, std::int64_t Minimum, std::int64_t AreaStart,
             std::int64_t AreaExtent)
{
    Extent = std::clamp<std::int64_t>(Extent, std::min<std::int64_t>(std::max<std::int64_t>(Minimum, 0), AreaExtent),
                                      AreaExtent);
    Start = std::clamp<std::int64_t>(Start, AreaStart, AreaStart + AreaExtent - Extent);
}

} // namespace

QRect FitIntoArea(std::int64_t Left, std::int64_t Top, std::int64_t Width, std::int64_t Height, QSize Minimum,
                  const QRect& Area)
{
    FitSpan(Left, Width, Minimum.width(), Area.left(), std::max(Area.width(), 0));
    FitSpan(Top, Height, Minimum.height(), Area.top(), std::max(Area.height(), 0));
    return QRect(static_cast<int>(Left), static_cast<int>(Top), static_cast<int>(Width), static_cast<int>(Height));
}

QRect AvailableArea(const QWidget& Window)
{
    const QScreen* screen = Window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

namespace {

// Cuts the window's minimum size to Area and returns the rectangle fitted into it.
QRect FitMinimumAndRect(QWidget& Window, std::int64_t Left, std::int64_t Top, std::int64_t Width,
                        std::int64_t Height, const QRect& Area)
{
    // The frame is known once the window system has decorated the window; the client area
    // fits in what the area leaves beside it.
    const QRect frame = Window.frameGeometry();
    const QRect client = Window.geometry();
    const QRect inner = Area.adjusted(client.left() - frame.left(), client.top() - frame.top(),
                                      client.right() - frame.right(), client.bottom() - frame.bottom());
    // A minimum the program set stands before the layout's.
    QSize minimum = Window.minimumSize();
    const QSize hint = Window.minimumSizeHint();
    if (minimum.width() <= 0)
        minimum.setWidth(std::max(hint.width(), 0));
    if (minimum.height() <= 0)
        minimum.setHeight(std::max(hint.height(), 0));
    minimum = minimum.boundedTo(inner.size());
    Window.setMinimumSize(minimum);
    return FitIntoArea(Left, Top, Width, Height, minimum, inner);
}

} // namespace

void FitWindow(QWidget& Window, std::int64_t Left, std::int64_t Top, std::int64_t Width, std::int64_t Height,
               const QRect& Area)
{
    if (!Area.isEmpty())
        Window.setGeometry(FitMinimumAndRect(Window, Left, Top, Width, Height, Area));
}

void FitWindow(QWidget& Window)
{
    // A window made now knows its frame, so that the frame fits too.
    if (Window.isWindow() && !Window.testAttribute(Qt::WA_WState_Created))
        Window.winId();
    const QRect area = AvailableArea(Window);
    const QRect own = Window.geometry();
    if (area.isEmpty())
        return;
    const QRect fitted = FitMinimumAndRect(Window, own.left(), own.top(), own.width(), own.height(), area);
    // A window the program never placed keeps the place the window system gives it.
    if (!Window.isVisible() && !Window.testAttribute(Qt::WA_Moved))
        Window.resize(fitted.size());
    else
        Window.setGeometry(fitted);
}

} // namespace kvr::platform
