#include "platform/screenfit.h"

#include "platform/application.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QPointer>
#include <QWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kvr::platform {

namespace {

// The property a fitted window carries: its minimum before a screen cut it.
constexpr const char* OwnMinimumProperty = "kvrOwnMinimumSize";

// The frame of the last window the window system framed: the best guess for a window not yet
// framed.
QMargins LastFrame;

// One extent fitted between its minimum and the area's, then its start moved into the area.
// In 64 bits: stored numbers may be anything.
void FitSpan(std::int64_t& Start, std::int64_t& Extent, std::int64_t Minimum, std::int64_t AreaStart,
             std::int64_t AreaExtent)
{
    Extent = std::clamp<std::int64_t>(Extent, std::min<std::int64_t>(std::max<std::int64_t>(Minimum, 0), AreaExtent),
                                      AreaExtent);
    Start = std::clamp<std::int64_t>(Start, AreaStart, AreaStart + AreaExtent - Extent);
}

// The frame the window system reports for the window now; none until it has framed it. Asked of
// the native window, which reads it again whenever the window manager tells it anew: the widget
// copies it only as the window moves or resizes, so where the window manager tells its frame
// after the window's last move (on a busy machine, a guess taken before it framed the window
// stays there) the widget's frame geometry keeps the old one. A side below zero is a reading
// taken while the window manager was framing the window: no frame yet.
QMargins ReportedFrame(const QWidget& Window)
{
    const QWindow* native = Window.windowHandle();
    const QMargins frame = native != nullptr ? native->frameMargins() : QMargins();
    return std::min({frame.left(), frame.top(), frame.right(), frame.bottom()}) < 0 ? QMargins() : frame;
}

// The windows the screen fit places: framed windows and dialogs, not menus, tool tips or the
// desktop.
bool Placed(const QWidget& Window)
{
    if (!Window.isWindow())
        return false;
    switch (Window.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool: return true;
    default: return false;
    }
}

// The room a client rectangle has in the window's available area. On a screen scaled by a
// fraction the frame's device pixels round either way: a pixel is kept spare.
QRect ClientRoom(const QWidget& Window)
{
    const QRect area = AvailableArea(Window);
    if (area.isEmpty())
        return {};
    const qreal ratio = Window.devicePixelRatioF();
    const int spare = ratio != std::floor(ratio) ? 1 : 0;
    return area.marginsRemoved(WindowFrame(Window) + QMargins(0, 0, spare, spare));
}

// Fits every window as it is shown, once its own show handling (which may size it, as a message
// box does) has run. A window system that frames a window only after it is shown (a window
// manager of X11) tells the frame by the time the window is first exposed or moved, and may tell
// another one later (the final decoration after a first guess): the window is fitted again
// whenever the frame it reports differs from the one it was last fitted with. It may also answer
// the fit late with the size the window had when it was shown (its placement of the window, told
// after the fit on a busy machine): a window given that size back while it is larger than the
// screen's room is fitted again, a few times at most, so a window system that insists is not
// fought for ever. Moves and sizes of the user's or the program's own are left alone.
class ScreenFitFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        switch (Event->type()) {
        case QEvent::ShowToParent:
            if (QWidget* window = PlacedWindow(Watched)) {
                const QSize shownSize = window->size();
                FitWindow(*window);
                if (!(window->windowFlags() & Qt::FramelessWindowHint))
                    Track(window, shownSize);
            }
            break;
        case QEvent::Hide:
            if (QWidget* window = PlacedWindow(Watched))
                FShown.removeIf([window](const Shown& S) { return S.Window == window; });
            break;
        case QEvent::Expose:
        case QEvent::Move:
        case QEvent::Resize:
            if (!FShown.isEmpty())
                FitFramed(Watched);
            break;
        default: break;
        }
        return false;
    }

private:
    // A shown window, the frame it was last fitted with (none while it had none), its size when
    // shown and how often the window system gave that size back.
    struct Shown {
        QPointer<QWidget> Window;
        QMargins Frame;
        QSize ShownSize;
        int Refits = 0;
    };

    // Fits for the size at showing given back, per showing.
    static constexpr int MaxRefits = 3;

    static QWidget* PlacedWindow(QObject* Watched)
    {
        auto* widget = Watched->isWidgetType() ? static_cast<QWidget*>(Watched) : nullptr;
        return widget != nullptr && Placed(*widget) ? widget : nullptr;
    }

    void Track(QWidget* Window, QSize ShownSize)
    {
        const Shown tracked{Window, ReportedFrame(*Window), ShownSize};
        for (Shown& shown : FShown)
            if (shown.Window == Window) {
                shown = tracked;
                return;
            }
        FShown.push_back(tracked);
    }

    // The shown window the event is for (its own or its native window's), fitted again when its
    // frame is another than before or the window system gave it back its size at showing, which
    // is larger than the room.
    void FitFramed(QObject* Watched)
    {
        FShown.removeIf([](const Shown& S) { return S.Window.isNull(); });
        for (Shown& shown : FShown) {
            QWidget* window = shown.Window;
            if (window != Watched && window->windowHandle() != Watched)
                continue;
            if (!window->isVisible())
                return;
            const QMargins frame = ReportedFrame(*window);
            if (!frame.isNull() && frame != shown.Frame) {
                shown.Frame = frame;
                FitWindow(*window);
            } else if (shown.Refits < MaxRefits && window->size() == shown.ShownSize && LargerThanRoom(*window)) {
                ++shown.Refits;
                FitWindow(*window);
            }
            return;
        }
    }

    static bool LargerThanRoom(const QWidget& Window)
    {
        const QRect room = ClientRoom(Window);
        return !room.isEmpty() && (Window.width() > room.width() || Window.height() > room.height());
    }

    QList<Shown> FShown;
};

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

QRect FramedGeometry(const QWidget& Window)
{
    return Window.geometry().marginsAdded(ReportedFrame(Window));
}

QMargins WindowFrame(const QWidget& Window)
{
    if (Window.windowFlags() & Qt::FramelessWindowHint)
        return {};
    const QMargins reported = ReportedFrame(Window);
    if (reported.isNull())
        return LastFrame;
    LastFrame = reported;
    return reported;
}

QSize OwnMinimumSize(const QWidget& Window)
{
    const QVariant kept = Window.property(OwnMinimumProperty);
    if (kept.isValid())
        return kept.toSize();
    // A minimum the program set stands before the layout's.
    QSize minimum = Window.minimumSize();
    const QSize hint = Window.minimumSizeHint();
    if (minimum.width() <= 0)
        minimum.setWidth(std::max(hint.width(), 0));
    if (minimum.height() <= 0)
        minimum.setHeight(std::max(hint.height(), 0));
    return minimum;
}

bool RestoreWindowRect(QWidget& Window, std::int64_t Left, std::int64_t Top, std::int64_t Width, std::int64_t Height)
{
    const QRect room = ClientRoom(Window);
    const QSize minimum = OwnMinimumSize(Window);
    if (room.isEmpty() || Width < minimum.width() || Height < minimum.height() || Width > room.width() ||
        Height > room.height())
        return false;
    Window.setGeometry(FitIntoArea(Left, Top, Width, Height, minimum, room));
    return true;
}

void FillAvailableArea(QWidget& Window)
{
    if (const QRect room = ClientRoom(Window); !room.isEmpty())
        Window.setGeometry(room);
}

QRect PlaceClearOf(const QRect& Window, const QRect& Keep, const QRect& Area, int MinimumHeight)
{
    if (!Window.intersects(Keep) || Area.isEmpty())
        return Window;
    const auto along = [](int Start, int Extent, int AreaStart, int AreaExtent) {
        return std::clamp(Start, AreaStart, std::max(AreaStart, AreaStart + AreaExtent - Extent));
    };
    const int y = along(Window.top(), Window.height(), Area.top(), Area.height());
    const int x = along(Window.left(), Window.width(), Area.left(), Area.width());
    // Below and above, a window may give up height down to its minimum.
    const int below = std::clamp(Area.bottom() - Keep.bottom(), std::min(MinimumHeight, Window.height()), Window.height());
    const int above = std::clamp(Keep.top() - Area.top(), std::min(MinimumHeight, Window.height()), Window.height());
    const QRect places[] = {
        QRect(QPoint(Keep.right() + 1, y), Window.size()),
        QRect(QPoint(Keep.left() - Window.width(), y), Window.size()),
        QRect(x, Keep.bottom() + 1, Window.width(), below),
        QRect(x, Keep.top() - above, Window.width(), above),
    };
    for (const QRect& place : places)
        if (Area.contains(place) && !place.intersects(Keep))
            return place;
    return Window;
}

void MoveClearOf(QWidget& Window, const QWidget& Opener)
{
    if (!Window.isVisible() || !Opener.isVisible() || Opener.window() == &Window)
        return;
    const QRect framed = FramedGeometry(Window);
    const QRect area = AvailableArea(Window);
    const QMargins frame(Window.geometry().left() - framed.left(), Window.geometry().top() - framed.top(),
                         framed.right() - Window.geometry().right(), framed.bottom() - Window.geometry().bottom());
    // A screen scaled by a fraction rounds the frame's pixels either way: a pixel or two spare.
    const QMargins spare(2, 2, 2, 2);
    std::vector<QRect> keep{QRect(Opener.mapToGlobal(QPoint(0, 0)), Opener.size()) + spare};
    if (const auto* list = qobject_cast<const QAbstractItemView*>(&Opener); list != nullptr && list->currentIndex().isValid()) {
        const QRect cell = list->visualRect(list->currentIndex());
        const QRect row(QPoint(0, cell.top()), QSize(list->viewport()->width(), cell.height()));
        keep.push_back(QRect(list->viewport()->mapToGlobal(row.topLeft()), row.size()) + spare);
    }
    const int minimum = OwnMinimumSize(Window).height() + frame.top() + frame.bottom();
    for (const QRect& rect : keep) {
        const QRect place = PlaceClearOf(framed, rect, area, minimum);
        if (place == framed && framed.intersects(rect))
            continue;
        if (place.size() != framed.size())
            Window.resize(place.size().shrunkBy(frame));
        if (place.topLeft() != framed.topLeft())
            Window.move(Window.pos() + (place.topLeft() - framed.topLeft()));
        return;
    }
}

void FitWindow(QWidget& Window)
{
    if (Window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QRect room = ClientRoom(Window);
    if (room.isEmpty())
        return;
    const QSize own = OwnMinimumSize(Window);
    Window.setProperty(OwnMinimumProperty, own);
    const QSize minimum = own.boundedTo(room.size());
    if (Window.minimumSize() != minimum)
        Window.setMinimumSize(minimum);
    const QRect client = Window.geometry();
    if (room.contains(client))
        return;
    QRect fitted = FitIntoArea(client.left(), client.top(), client.width(), client.height(), minimum, room);
    // A window the program did not place opens in the middle of the room.
    if (!Window.testAttribute(Qt::WA_Moved))
        fitted.moveCenter(room.center());
    Window.setGeometry(fitted);
}

void FitWindowsToScreen()
{
    InstallApplicationFilter("kvrScreenFit", [](QApplication& App) { return new ScreenFitFilter(&App); });
}

int TitleBarWidth(const QWidget& Window)
{
    QFont bold = Window.font();
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (QFontMetrics(desktop).height() > QFontMetrics(bold).height())
        bold = desktop;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Room for the text, the bar's icon and buttons, and the margins between them.
    return metrics.horizontalAdvance(Window.windowTitle()) + 8 * metrics.height() + 16;
}

} // namespace kvr::platform
