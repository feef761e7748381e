#pragma once
// A progress bar set from a long operation's reports, painted as often as a person can see: a
// bar that was painted less than a frame (1/60 s) ago takes the new value at once and paints it
// at the frame's end, once for whatever came meanwhile, instead of painting at every change of
// its value. A transfer reports each percent, a hundred times in well under a second, and a paint
// of the window for each would cost more than the blocks between them.

#include <QtGlobal>

#include <functional>

class QObject;
class QProgressBar;

namespace kvr::controls {

// The time a bar's frames are measured by: the steady clock and the event loop's timers in the
// program; a test drives its own.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    virtual qint64 NowMs() const = 0;
    // Runs Run once Ms have gone by, unless Context is gone by then.
    virtual void After(qint64 Ms, QObject& Context, std::function<void()> Run) = 0;
};

FrameClock& SteadyFrameClock();

void ShowProgress(QProgressBar& Bar, int Minimum, int Maximum, int Value, FrameClock& Clock = SteadyFrameClock());

} // namespace kvr::controls
