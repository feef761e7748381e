#include "diagnostics/busywait.h"

#include <atomic>
#include <utility>

namespace kvr::diag {
namespace {

// GUI thread only, like the waits themselves.
int Nesting = 0;
int PersonsWaits = 0;
int LongWaits = 0; // the person's waits outside brief steps
bool Background = false;
bool Brief = false;
std::function<void()>& WaitsOverHook()
{
    static std::function<void()> Hook;
    return Hook;
}
std::atomic<bool> Quitting{false};

} // namespace

TBusyWait::TBusyWait() : FBackground(Background), FBrief(Brief)
{
    ++Nesting;
    if (!FBackground)
        ++PersonsWaits;
    if (!FBackground && !FBrief)
        ++LongWaits;
    // What the wait lets through is its own work, not the waiting one's.
    Background = false;
    Brief = false;
}

TBusyWait::~TBusyWait()
{
    Background = FBackground;
    Brief = FBrief;
    if (!FBackground)
        --PersonsWaits;
    if (!FBackground && !FBrief)
        --LongWaits;
    if (--Nesting == 0 && WaitsOverHook())
        WaitsOverHook()();
}

bool Busy() { return Nesting > 0; }

bool PersonsWaitStands() { return PersonsWaits > 0; }

bool OnlyBackgroundWaits() { return Nesting > 0 && PersonsWaits == 0; }

bool CommandsWaitForTheWaits() { return Nesting > 0 && LongWaits == 0; }

TBackgroundWork::TBackgroundWork() : FSaved(std::exchange(Background, true)) {}

TBackgroundWork::~TBackgroundWork() { Background = FSaved; }

bool InBackgroundWork() { return Background; }

TBriefStep::TBriefStep() : FSaved(std::exchange(Brief, true)) {}

TBriefStep::~TBriefStep() { Brief = FSaved; }

TEventsOfTheirOwn::TEventsOfTheirOwn() : FSaved(std::exchange(Background, false)), FSavedBrief(std::exchange(Brief, false)) {}

TEventsOfTheirOwn::~TEventsOfTheirOwn()
{
    Background = FSaved;
    Brief = FSavedBrief;
}

void SetWaitsOverHook(std::function<void()> Hook) { WaitsOverHook() = std::move(Hook); }

void RequestQuit() { Quitting = true; }

bool QuitRequested() { return Quitting; }

void ClearQuitRequest()
{
    Quitting = false;
    // What the request held (the commands that wait their turn) goes on, as after the waits.
    if (Nesting == 0 && WaitsOverHook())
        WaitsOverHook()();
}

} // namespace kvr::diag
