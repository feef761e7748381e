// A progress bar fed reports faster than a person can see them paints at most once a frame, and
// shows the last report once its frame is over.
#include "controls/progressshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>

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

TEST(ProgressShown, ReportsWithinAFramePaintOnceAtItsEnd)
{
    QProgressBar bar;
    bar.setRange(0, 100);
    bar.resize(300, 20);
    bar.show();
    QApplication::processEvents();
    PaintCount count;
    bar.installEventFilter(&count);

    // A hundred reports, the window's events let through after each, as a transfer does.
    QElapsedTimer clock;
    clock.start();
    for (int value = 1; value <= 100; ++value) {
        ShowProgress(bar, 0, 100, value);
        QApplication::processEvents();
    }
    const qint64 took = clock.elapsed();
    EXPECT_EQ(bar.value(), 100); // each report's value is the bar's at once
    // The first report paints at once, then one paint a frame at most: the longer the reports
    // took, the more frames went by.
    EXPECT_LE(count.Paints, 2 + took / 16) << count.Paints << " paints in " << took << " ms";

    // The last report is painted once its frame is over.
    count.Paints = 0;
    QElapsedTimer wait;
    wait.start();
    while (!bar.updatesEnabled() && wait.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents();
    EXPECT_TRUE(bar.updatesEnabled());
    EXPECT_GE(count.Paints, 1);
    bar.removeEventFilter(&count);
}

} // namespace
