// A progress bar fed reports faster than a person can see them paints at most once a frame, and
// shows the last report once its frame is over.
#include "controls/progressshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QProgressBar>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

using namespace kvr::controls;

namespace {

class PaintCount : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

// The frames' time, moved on by the test alone: what a report paints does not depend on how fast
// the machine runs the reports.
class TestClock : public FrameClock {
public:
    qint64 NowMs() const override { return Now; }
    void After(qint64 Ms, QObject& Context, std::function<void()> Run) override
    {
        Calls.push_back({Now + Ms, &Context, std::move(Run)});
    }
    // Moves the time on by Ms and runs the calls that came due, as the event loop's timers would.
    void Advance(qint64 Ms)
    {
        Now += Ms;
        std::vector<Call> due;
        const auto firstLater = std::stable_partition(Calls.begin(), Calls.end(), [this](const Call& c) { return c.At <= Now; });
        std::move(Calls.begin(), firstLater, std::back_inserter(due));
        Calls.erase(Calls.begin(), firstLater);
        for (Call& call : due)
            if (call.Context != nullptr)
                call.Run();
    }

private:
    struct Call {
        qint64 At;
        QPointer<QObject> Context;
        std::function<void()> Run;
    };
    qint64 Now = 1000;
    std::vector<Call> Calls;
};

// The window's turn after a report: the paints it asked for are delivered.
void LetPaintsThrough()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

TEST(ProgressShown, ReportsWithinAFramePaintOnceAtItsEnd)
{
    TestClock clock;
    QProgressBar bar;
    bar.setRange(0, 100);
    bar.resize(300, 20);
    bar.show();
    LetPaintsThrough();
    PaintCount count;
    bar.installEventFilter(&count);

    // A hundred reports within one frame, the window's events let through after each, as a
    // transfer does: the first paints at once, the others only take their value.
    for (int value = 1; value <= 100; ++value) {
        ShowProgress(bar, 0, 100, value, clock);
        LetPaintsThrough();
        EXPECT_EQ(bar.value(), value); // each report's value is the bar's at once
    }
    EXPECT_EQ(count.Paints, 1);

    // The frame is not over yet: still nothing; at its end the last value is painted, once.
    clock.Advance(15);
    LetPaintsThrough();
    EXPECT_EQ(count.Paints, 1);
    clock.Advance(1);
    LetPaintsThrough();
    EXPECT_TRUE(bar.updatesEnabled());
    EXPECT_EQ(count.Paints, 2);

    // A report more than a frame after the last paint is painted at once, and asks for no
    // paint later.
    clock.Advance(100);
    ShowProgress(bar, 0, 100, 50, clock);
    LetPaintsThrough();
    EXPECT_EQ(count.Paints, 3);
    EXPECT_TRUE(bar.updatesEnabled());
    clock.Advance(100);
    LetPaintsThrough();
    EXPECT_EQ(count.Paints, 3);
    bar.removeEventFilter(&count);
}

} // namespace
