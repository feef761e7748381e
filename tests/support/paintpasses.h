#pragma once
// The paints a change causes, as the window system sees them, and the event loop run until the
// change is over. A pass is one paint of a top-level window: Qt delivers the window an update
// request (or an expose) and paints every widget that needs it into the window's backing store,
// which it then flushes to the screen. A page that shows in one pass shows as it stays in one
// frame; a second pass (a scroll bar that appears once the list has laid out its rows, a deferred
// resize) paints it again a moment later.

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>

namespace kvr::testsupport {

class PaintPasses : public QObject {
public:
    PaintPasses() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintPasses() override { QCoreApplication::instance()->removeEventFilter(this); }
    PaintPasses(const PaintPasses&) = delete;
    PaintPasses& operator=(const PaintPasses&) = delete;

    // The passes of the top-level window since the last Reset.
    int Of(const QWidget* Window) const
    {
        const auto found = FPasses.find(Window);
        return found == FPasses.end() ? 0 : found->second;
    }
    // The most passes any one window made since the last Reset.
    int Most() const
    {
        int most = 0;
        for (const auto& [window, passes] : FPasses)
            most = std::max(most, passes);
        return most;
    }
    void Reset() { FPasses.clear(); }

    // Runs the event loop until a round of it delivers no event at all: nothing posted (no update
    // or layout request queued), no timer due and nothing from the window system.
    void RunUntilIdle()
    {
        for (;;) {
            const long before = FDelivered;
            QCoreApplication::processEvents();
            if (FDelivered == before)
                return;
        }
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        ++FDelivered;
        switch (Event->type()) {
        case QEvent::UpdateRequest:
        case QEvent::Expose:
            if (const QWidget* window = WindowOf(Watched))
                FSyncing[window] = true;
            break;
        case QEvent::Paint:
            // The first widget painted after the window's request begins the pass; a widget
            // drawn into a picture of its own (QWidget::render) begins none.
            if (Watched->isWidgetType())
                if (const QWidget* window = static_cast<QWidget*>(Watched)->window(); FSyncing[window]) {
                    FSyncing[window] = false;
                    ++FPasses[window];
                }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The top-level widget an update request or expose is for: the widget itself, or the one
    // whose window it is.
    static const QWidget* WindowOf(QObject* Object)
    {
        if (Object->isWidgetType())
            return static_cast<QWidget*>(Object)->isWindow() ? static_cast<QWidget*>(Object) : nullptr;
        if (auto* window = qobject_cast<QWindow*>(Object))
            for (const QWidget* top : QApplication::topLevelWidgets())
                if (top->windowHandle() == window)
                    return top;
        return nullptr;
    }

    std::map<const QWidget*, int> FPasses;
    std::map<const QWidget*, bool> FSyncing;
    long FDelivered = 0;
};

} // namespace kvr::testsupport
