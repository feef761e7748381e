#include "diagnostics/busywait.h"

#include <atomic>
#include <utility>

namespace kvr::diag {
namespace {

// GUI thread only, like the waits themselves.
int Nesting = 0;
int PersonsWaits = 0;
bool Background = false;
std::function<void()>& WaitsOverHook()
{
    static std::function<void()> Hook;
    return Hook;
}
std::atomic<bool> Quitting{false};

} // namespace

TBusyWait::TBusyWait() : FBackground(Background)
{
    ++Nesting;
    if (!FBackground)
        ++PersonsWaits;
    // What the wait lets through is its own work, not the waiting one's.
    Background = false;
}

TBusyWait::~TBusyWait()
{
    Background = FBackground;
    if (!FBackground)
        --PersonsWaits;
    if (--Nesting == 0 && WaitsOverHook())
        WaitsOverHook()();
}

bool Busy() { return Nesting > 0; }

bool PersonsWaitStands() { return PersonsWaits > 0; }

bool OnlyBackgroundWaits() { return Nesting > 0 && PersonsWaits == 0; }

TBackgroundWork::TBackgroundWork() : FSaved(std::exchange(Background, true)) {}

TBackgroundWork::~TBackgroundWork() { Background = FSaved; }

bool InBackgroundWork() { return Background; }

TEventsOfTheirOwn::TEventsOfTheirOwn() : FSaved(std::exchange(Background, false)) {}

TEventsOfTheirOwn::~TEventsOfTheirOwn() { Background = FSaved; }

void SetWaitsOverHook(std::function<void()> Hook) { WaitsOverHook() = std::move(Hook); }

void RequestQuit() { Quitting = true; }

bool QuitRequested() { return Quitting; }

void ClearQuitRequest() { Quitting = false; }

} // namespace kvr::diag
