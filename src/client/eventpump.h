#pragma once
// The program's waits that let events through, all in the one busy state (diag::TBusyWait):
// while one stands, the deletions the windows ask for (deleteLater) are held back until it is
// over, as what waits may be one of those objects or belong to one, and the commands that would
// replace, close or remove what it holds refuse (diag::Busy). A wait that needs no input takes
// none: the events of the pointer and the keys stay queued until it is over.

#include <functional>

class QEventLoop;

namespace kvr::client {

enum class WaitInput {
    Taken, // the wait lets the user work meanwhile (a button of its own, the other windows)
    Held,  // the wait only lets the windows paint and the timers run
};

// Lets the events that are there through once; nothing while a TNoEvents stands. Every way of
// waiting below keeps to the same rule.
void LetEventsThrough(WaitInput Input = WaitInput::Taken);

// For the length of a scope, the waits let no events through (as in a destructor: what the events
// would reach may be what is being taken down).
class TNoEvents {
public:
    TNoEvents();
    ~TNoEvents();
    TNoEvents(const TNoEvents&) = delete;
    TNoEvents& operator=(const TNoEvents&) = delete;
};

// Runs Loop until it is told to quit, or until EndWaits. Where a wait lets nothing through (a
// TNoEvents, another thread) the loop does not run: the thread sleeps until Over holds, which
// tells what would have ended the loop, or until the program is to end.
void RunWaitLoop(QEventLoop& Loop, const std::function<bool()>& Over);

// Runs Work, which may wait for a server to start or to end, on a thread of its own while the
// windows' events go on: no such wait holds up the windows. Work that waits gives up when the
// program is to end (diag::QuitRequested). Off the application's thread, or without an
// application, Work runs here.
void RunAside(const std::function<void()>& Work);

// The program is to end: every wait gives up (diag::RequestQuit), and the running wait loops end.
void EndWaits();

// A look for waits that poll: lets the events through on the application's thread; false when
// the wait is to give up because the program ends. Off that thread it only looks.
bool GoOnWaiting(WaitInput Input = WaitInput::Taken);

// GoOnWaiting for a call that waits for the server's answer: what the events run meanwhile sees
// AnswerAwaited (true also in a wait nested in theirs).
bool GoOnAwaitingAnswer();
bool AnswerAwaited();

} // namespace kvr::client
