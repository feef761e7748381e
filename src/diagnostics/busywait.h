#pragma once
// The program's one busy state: every wait that lets events through (a transfer's pauses, the
// waits for a server, for a device's answer or for a service tool) stands in it for its length.
// While it stands, no command may replace, close or remove what the waiting code holds (a
// project, a device, a window, a row): the commands that would ask Busy() first and refuse, and
// the deletions the windows ask for are held back until the wait is over.
//
// A wait is the person's or the program's own. The program's own periodic work (a window's read
// every half second, a client's receive poll, a list's refresh) marks itself (TBackgroundWork),
// and a wait begun inside it is a background wait; every other wait is the person's (a command,
// a click, a transfer). A step of the person's that holds nothing up for long marks itself too
// (TBriefStep): a command given during its waits waits for them, as for the program's own, where
// during the person's long operation it is refused. What a wait lets through is nobody's until it
// marks itself.
//
// A request to end the program made during a wait makes every wait give up at its next look
// (QuitRequested), so that the program ends at once instead of after the waits.

#include <functional>

namespace kvr::diag {

// A wait in the busy state for the length of a scope; waits nest. GUI thread only.
class TBusyWait {
public:
    TBusyWait();
    ~TBusyWait();
    TBusyWait(const TBusyWait&) = delete;
    TBusyWait& operator=(const TBusyWait&) = delete;

private:
    bool FBackground;
    bool FBrief;
};

// Whether a wait stands (GUI thread).
bool Busy();
// Whether a wait of the person's stands: a command's, a transfer's, a click's.
bool PersonsWaitStands();
// Whether the waits that stand are the program's own background waits only (some stand).
bool OnlyBackgroundWaits();
// Whether waits stand and none is of a long operation of the person's: the program's own and the
// person's brief steps only. A command given now waits for them to end.
bool CommandsWaitForTheWaits();

// The program's own periodic work for the length of a scope (GUI thread).
class TBackgroundWork {
public:
    TBackgroundWork();
    ~TBackgroundWork();
    TBackgroundWork(const TBackgroundWork&) = delete;
    TBackgroundWork& operator=(const TBackgroundWork&) = delete;

private:
    bool FSaved;
};
// Whether the code running now is the program's own periodic work.
bool InBackgroundWork();

// A step of the person's that holds nothing up for long (a client reaching its server) for the
// length of a scope: its waits are the person's, so the
// program's own reads give way to them, but a command given meanwhile waits for them to end.
class TBriefStep {
public:
    TBriefStep();
    ~TBriefStep();
    TBriefStep(const TBriefStep&) = delete;
    TBriefStep& operator=(const TBriefStep&) = delete;

private:
    bool FSaved;
};

// For the length of a scope, what runs is nobody's until it marks itself: a modal box's own loop,
// which the program's own work may have opened (a server that does not respond), lets the
// person's commands through as the person's.
class TEventsOfTheirOwn {
public:
    TEventsOfTheirOwn();
    ~TEventsOfTheirOwn();
    TEventsOfTheirOwn(const TEventsOfTheirOwn&) = delete;
    TEventsOfTheirOwn& operator=(const TEventsOfTheirOwn&) = delete;

private:
    bool FSaved;
    bool FSavedBrief;
};

// Called whenever the last wait that stood is over (GUI thread); empty: nothing.
void SetWaitsOverHook(std::function<void()> Hook);

// The program is to end: the waits give up, whatever they wait for. Any thread may look.
void RequestQuit();
bool QuitRequested();
// The waits are over and the program ends by its own way now (or goes on): waits wait again,
// and what the request held goes on as when the last wait is over (GUI thread).
void ClearQuitRequest();

} // namespace kvr::diag
