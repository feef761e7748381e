/*
 * Implements the poll timer: a precise, repeating QTimer owned by this object calls DoTimer, which
 * runs OnTimer. SetEnabled and SetInterval start or stop it, and Rest and Wake reshape it. DoTimer
 * puts the normal period back on the first tick after a rest or wake.
 */
#include "client/highrestimer.h"

#include <QTimer>

#include <algorithm>
#include <exception>

#include "diagnostics/kvrinfoformat.h"

// When Designing is true, SetEnabled never starts the timer.
THighResTimer::THighResTimer(QObject* Owner, bool ODS, bool Designing)
    : QObject(Owner)
    , ODS(ODS)
    , FDesigning(Designing)
{
    Timer = new QTimer(this);
    Timer->setTimerType(Qt::PreciseTimer);
    Timer->setSingleShot(false);
    QObject::connect(Timer, &QTimer::timeout, this, [this] { DoTimer(); });
}

THighResTimer::~THighResTimer()
{
    TKVRFI fi("THighResTimer::~THighResTimer");
    StopTimer();
    FEnabled = false;
    OnTimer = nullptr;
}

bool THighResTimer::GetRunning() const
{
    return Timer->isActive();
}

void THighResTimer::SetInterval(unsigned Value)
{
    // For example, 0 becomes 1 and 2000000 becomes 1000000.
    Value = std::clamp(Value, MinInterval, MaxInterval);
    if (Value == FInterval)
        return;
    FInterval = Value;
    if (FEnabled) {
        StopTimer();
        StartTimer();
    }
}

void THighResTimer::SetEnabled(bool Value)
{
    if (FDesigning || Value == FEnabled)
        return;
    FEnabled = Value;
    if (Value)
        StartTimer();
    else
        StopTimer();
}

void THighResTimer::StartTimer()
{
    FResting = false;
    Timer->start(static_cast<int>(FInterval));
}

void THighResTimer::Rest(std::optional<unsigned> WakeAfterMs)
{
    if (!FEnabled)
        return;
    FResting = true;
    // The timer stays repeating with the shorter delay. FResting makes the next DoTimer restart it
    // at FInterval.
    if (WakeAfterMs)
        Timer->start(static_cast<int>(std::min(*WakeAfterMs, MaxInterval)));
    else
        Timer->stop();
}

void THighResTimer::Wake()
{
    if (!FResting)
        return;
    FResting = false;
    // A zero delay ticks on the next event loop pass. DoTimer then sees an interval of 0, not
    // FInterval, and restores the period.
    if (FEnabled)
        Timer->start(0);
}

void THighResTimer::StopTimer()
{
    Timer->stop();
}

void THighResTimer::DoTimer()
{
    // The tick that ends a rest (or a wake) starts the period again.
    if (FEnabled && (FResting || Timer->interval() != static_cast<int>(FInterval)))
        StartTimer();
    if (!FEnabled || FWorking || !OnTimer)
        return;
    // If OnTimer pumps events and a nested tick arrives, FWorking makes that tick return at once.
    struct WorkingScope {
        bool& Flag;
        explicit WorkingScope(bool& F) : Flag(F) { Flag = true; }
        ~WorkingScope() { Flag = false; }
    } working(FWorking);
    // A fault inside one tick must not stop the poll for good.
    try {
        OnTimer(this);
    } catch (const std::exception& e) {
        InfoFormatter->Trace(0x8000, "THighResTimer::DoTimer: tick ended by an exception: %s", e.what());
    } catch (...) {
        InfoFormatter->Trace(0x8000, "THighResTimer::DoTimer: tick ended by an unknown exception");
    }
}
