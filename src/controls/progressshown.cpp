#include "controls/progressshown.h"

#include <QProgressBar>

#include <chrono>

namespace kvr::controls {

namespace {
constexpr qint64 FrameMs = 16;
// When the bar last painted a value at once (ms of the steady clock), kept on the bar.
constexpr const char* PaintedAt = "kvrProgressPaintedAt";

qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

void ShowProgress(QProgressBar& Bar, int Minimum, int Maximum, int Value)
{
    const qint64 now = NowMs();
    const QVariant painted = Bar.property(PaintedAt);
    const bool atOnce = !painted.isValid() || now - painted.toLongLong() >= FrameMs;
    if (atOnce)
        Bar.setProperty(PaintedAt, now);
    else
        Bar.setUpdatesEnabled(false);
    Bar.setRange(Minimum, Maximum);
    Bar.setValue(Value);
    if (!atOnce)
        Bar.setUpdatesEnabled(true);
}

} // namespace kvr::controls
