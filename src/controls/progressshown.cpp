#include "controls/progressshown.h"

#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace kvr::controls {

namespace {
constexpr qint64 FrameMs = 16;
// When the bar last painted a value (ms of the bar's clock), kept on the bar.
constexpr const char* PaintedAt = "kvrProgressPaintedAt";

class SteadyClock : public FrameClock {
public:
    qint64 NowMs() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void After(qint64 Ms, QObject& Context, std::function<void()> Run) override
    {
        QTimer::singleShot(static_cast<int>(Ms), &Context, std::move(Run));
    }
};
} // namespace

FrameClock& SteadyFrameClock()
{
    static SteadyClock clock;
    return clock;
}

void ShowProgress(QProgressBar& Bar, int Minimum, int Maximum, int Value, FrameClock& Clock)
{
    const qint64 now = Clock.NowMs();
    const QVariant painted = Bar.property(PaintedAt);
    const qint64 since = painted.isValid() ? now - painted.toLongLong() : FrameMs;
    // Within a frame of the last paint the bar takes the value without a paint, and paints once
    // at the frame's end whatever came meanwhile: a bar whose updates come back on is updated,
    // so each report in between would otherwise paint at the window's next turn.
    if (since < FrameMs && Bar.updatesEnabled()) {
        Bar.setUpdatesEnabled(false);
        // The bar is the timer's context: a bar that goes takes the timer with it.
        Clock.After(std::max<qint64>(FrameMs - since, 1), Bar, [&Bar, &Clock] {
            Bar.setProperty(PaintedAt, Clock.NowMs());
            Bar.setUpdatesEnabled(true);
        });
    }
    if (Bar.updatesEnabled())
        Bar.setProperty(PaintedAt, now);
    Bar.setRange(Minimum, Maximum);
    Bar.setValue(Value);
}

} // namespace kvr::controls
