#pragma once
// The program's one busy state: every wait that lets events through (a transfer's pauses, the
// waits for a server, for a device's answer or for a service tool) stands in it for its length.
// While it stands, no command may replace, close or remove what the waiting code holds (a
// project, a device, a window, a row): the commands that would ask Busy() first and refuse, and
// the deletions the windows ask for are held back until the wait is over.
//
// A request to end the program made during a wait makes every wait give up at its next look
// (QuitRequested), so that the program ends at once instead of after the waits.

namespace kvr::diag {

// A wait in the busy state for the length of a scope; waits nest. GUI thread only.
class TBusyWait {
public:
    TBusyWait();
    ~TBusyWait();
    TBusyWait(const TBusyWait&) = delete;
    TBusyWait& operator=(const TBusyWait&) = delete;
};

// Whether a wait stands (GUI thread).
bool Busy();

// The program is to end: the waits give up, whatever they wait for. Any thread may look.
void RequestQuit();
bool QuitRequested();
// The waits are over and the program ends by its own way now (or goes on): waits wait again.
void ClearQuitRequest();

} // namespace kvr::diag
