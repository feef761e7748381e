#include "platform/settledpaint.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QList>
#include <QTimerEvent>
#include <QWidget>

#include <functional>

namespace kvr::platform {

namespace {

// The timers of no delay the object has registered: the work Qt put off to the next turn of the
// event loop.
QList<QAbstractEventDispatcher::TimerInfo> DueTimers(QObject& Object)
{
    QList<QAbstractEventDispatcher::TimerInfo> due;
    if (const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(&Object))
            if (timer.interval == 0)
                due.append(timer);
    return due;
}

// The rest of a list's change that it left for later, run now. The layout of its rows that a
// fill or a resize put off (which the list would run at its paint all the same, and repaint),
// by the list's own public layout, which ends the wait for it; a list waits for it on a timer of
// no delay. What remains are the timers of no delay by which a header lays out its sections
// after a resize and a tree repaints the columns a resize changed: Qt has no public call that
// does their work and ends their wait. Done any other way, the timer still fires after the paint
// and paints again; killed from outside, it leaves the view believing it still waits, so that
// it never repaints its columns again. Those are fired now as the event loop would fire them,
// and their handlers end them.
void RunDeferredListWork(QAbstractItemView& View)
{
    if (DueTimers(View).isEmpty())
        return;
    View.doItemsLayout();
    for (const QAbstractEventDispatcher::TimerInfo& timer : DueTimers(View)) {
        QTimerEvent due(timer.timerId);
        QCoreApplication::sendEvent(&View, &due);
    }
}

// The scroll bars a change of range shows or hides, decided now: the area queues a call to
// itself for every change of range, which lays out its bars and viewport; it is delivered now, so
// that the paint shows the bars as they stay. Qt has no public call that ends that wait: a policy
// set anew lays the bars out, but the queued call still comes after the paint and lays them out
// again, raising each bar it shows, which paints them a second time; and a layout at every paint
// of an area with both bars shown asked for the next paint each time, without end. Nothing of the
// program's own is queued to a scroll area (its work that is to come after a paint is queued to
// other objects), so only the area's own calls are delivered here.
void ShowOrHideScrollBars(QAbstractScrollArea& Area)
{
    QCoreApplication::sendPostedEvents(&Area, QEvent::MetaCall);
}

// The deferred work of the shown scroll areas under Widget: their scroll bars, and the lists'
// own (above).
void RunDeferredWork(QWidget& Widget)
{
    for (QObject* child : Widget.children()) {
        if (!child->isWidgetType())
            continue;
        auto& widget = *static_cast<QWidget*>(child);
        if (widget.isHidden() || widget.isWindow())
            continue;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(&widget))
            ShowOrHideScrollBars(*area);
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
