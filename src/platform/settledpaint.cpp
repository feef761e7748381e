#include "platform/settledpaint.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>

#include <functional>

namespace kvr::platform {

namespace {

// Reaches the list's protected run of its pending layout of the rows.
class ItemsLayout : public QAbstractItemView {
public:
    static void RunPending(QAbstractItemView& View) { (View.*&ItemsLayout::executeDelayedItemsLayout)(); }
};

// The rest of a list's change that it left for later, run now: the layout of its rows that a
// fill or a resize put off (which the list would run at its paint all the same, and repaint), and
// the timers of no delay by which a header lays out its sections after a resize and a tree
// repaints the columns a resize changed.
void RunDeferredListWork(QAbstractItemView& View)
{
    ItemsLayout::RunPending(View);
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr)
        return;
    for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(&View))
        if (timer.interval == 0) {
            QTimerEvent due(timer.timerId);
            QCoreApplication::sendEvent(&View, &due);
        }
}

// The deferred work of the shown scroll areas under Widget: the scroll bars a change of range
// shows or hides (a call the area queues to itself), and the lists' own (above). Work of the
// program's own that is to come after a paint is queued to other objects.
void RunDeferredWork(QWidget& Widget)
{
    for (QObject* child : Widget.children()) {
        if (!child->isWidgetType())
            continue;
        auto& widget = *static_cast<QWidget*>(child);
        if (widget.isHidden() || widget.isWindow())
            continue;
        if (qobject_cast<QAbstractScrollArea*>(&widget) != nullptr)
            QCoreApplication::sendPostedEvents(&widget, QEvent::MetaCall);
        if (auto* view = qobject_cast<QAbstractItemView*>(&widget))
            RunDeferredListWork(*view);
        RunDeferredWork(widget);
    }
}

// A window that the window system resized is painted at its new size at once, with no update
// request of its own; its filters see the resize after its layout has placed the children anew
// (a layout takes the resize before the object's filters), so that is where it settles.
class AfterResize : public QObject {
public:
    AfterResize(QObject& Owner, std::function<void(QWidget&)> Settle) : QObject(&Owner), FSettle(std::move(Settle)) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Resize && Watched->isWidgetType()) {
            auto& window = *static_cast<QWidget*>(Watched);
            if (window.isWindow() && window.isVisible())
                FSettle(window);
        }
        return false;
    }

private:
    std::function<void(QWidget&)> FSettle;
};

class SettleBeforePaint : public QObject {
public:
    explicit SettleBeforePaint(QObject& Owner)
        : QObject(&Owner), FAfterResize(new AfterResize(*this, [this](QWidget& Window) {
              if (!FSettling)
                  Settle(Window);
          }))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (FSettling) {
            ++FDelivered;
            return false;
        }
        const bool window = Watched->isWidgetType() && static_cast<QWidget*>(Watched)->isWindow();
        if (Event->type() == QEvent::UpdateRequest && window)
            Settle(*static_cast<QWidget*>(Watched));
        else if (Event->type() == QEvent::Show && window)
            Watched->installEventFilter(FAfterResize);
        return false;
    }

private:
    // Each round runs the deferred work and lets the layouts answer the requests posted so far,
    // which may post the next level's, resize a list again or queue its scroll bars, until a
    // round after the first finds nothing to do; a layout that never comes to rest (two sizes
    // that keep asking for each other) is painted as it stands after a few rounds.
    void Settle(QWidget& Window)
    {
        FSettling = true;
        for (int round = 0; round < kMostRounds; ++round) {
            const long before = FDelivered;
            RunDeferredWork(Window);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (round > 0 && FDelivered == before)
                break;
        }
        // The updates that widgets shown meanwhile (a scroll bar that came) left for later join
        // this paint.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        FSettling = false;
    }

    static constexpr int kMostRounds = 16;
    AfterResize* FAfterResize;
    long FDelivered = 0;
    bool FSettling = false;
};

} // namespace

void SettleLayoutsBeforePaint(QObject& Owner)
{
    new SettleBeforePaint(Owner);
}

} // namespace kvr::platform
