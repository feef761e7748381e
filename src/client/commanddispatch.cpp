#include "client/commanddispatch.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <optional>

#include "diagnostics/busywait.h"
#include "diagnostics/waitcursor.h"

namespace kvr::client {
namespace {

struct TWaitingCommand {
    const void* Key;
    std::function<void()> Command;
    TCommandSubject Subject;
    // Where it was given: the commands running then and the event loop it came from. It runs
    // inside neither a command begun since nor a loop opened since (a box's).
    int Depth;
    int LoopLevel;
};

struct TDispatch {
    std::deque<TWaitingCommand> Waiting;
    bool RunPosted = false;
    bool LookAgainTimed = false;
    bool HookSet = false;
    // The person's commands running now, each with whatever box it has open.
    int Running = 0;
    // The hourglass shows that a command was taken and waits its turn.
    std::optional<TWaitCursor> Hourglass;
};

TDispatch& Dispatch()
{
    // For the whole run: a command given as the program ends may still wait when the statics go,
    // its hourglass among them.
    static TDispatch* const D = new TDispatch;
    return *D;
}

int LoopLevel() { return QThread::currentThread()->loopLevel(); }

void RunWaiting();

// Back in the event loop, once the waits are over.
void PostRun()
{
    TDispatch& D = Dispatch();
    if (D.RunPosted || D.Waiting.empty() || QCoreApplication::instance() == nullptr)
        return;
    D.RunPosted = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            Dispatch().RunPosted = false;
            RunWaiting();
        },
        Qt::QueuedConnection);
}

// A box or a loop opened since the first command was given: nothing tells when it closes, so the
// dispatch looks again a little later.
void LookAgainLater()
{
    TDispatch& D = Dispatch();
    if (D.LookAgainTimed || QCoreApplication::instance() == nullptr)
        return;
    D.LookAgainTimed = true;
    QTimer::singleShot(50, QCoreApplication::instance(), [] {
        Dispatch().LookAgainTimed = false;
        PostRun();
    });
}

void RunBound(const std::function<void()>& Command, const TCommandSubject& Subject)
{
    const TCommandScope running;
    if (Subject.Gone) {
        const std::string words = Subject.Gone();
        if (!words.empty()) {
            if (Subject.Tell)
                Subject.Tell(words);
            return;
        }
    }
    Command();
}

void RunWaiting()
{
    TDispatch& D = Dispatch();
    while (!D.Waiting.empty()) {
        // A request to end the program holds them: if the program does not end, they run.
        // A wait that began since: they wait for its end.
        if (diag::QuitRequested() || diag::Busy())
            return;
        const TWaitingCommand& first = D.Waiting.front();
        // Inside a command begun since: its end looks again.
        if (D.Running > first.Depth)
            return;
        if (LoopLevel() > first.LoopLevel) {
            LookAgainLater();
            return;
        }
        TWaitingCommand next = std::move(D.Waiting.front());
        D.Waiting.pop_front();
        if (D.Waiting.empty())
            D.Hourglass.reset();
        RunBound(next.Command, next.Subject);
    }
    D.Hourglass.reset();
}

} // namespace

TCommandScope::TCommandScope() { ++Dispatch().Running; }

TCommandScope::~TCommandScope()
{
    --Dispatch().Running;
    // The commands that waited for its end.
    if (!diag::Busy())
        PostRun();
}

void DispatchCommand(const void* Key, std::function<void()> Command, TCommandSubject Subject)
{
    TDispatch& D = Dispatch();
    if (!D.HookSet) {
        D.HookSet = true;
        diag::SetWaitsOverHook([] { PostRun(); });
    }
    if (!diag::CommandsWaitForTheWaits() && D.Waiting.empty()) {
        RunBound(Command, Subject);
        return;
    }
    const std::uint64_t identity = Subject.Identity;
    const bool given = std::any_of(D.Waiting.begin(), D.Waiting.end(), [Key, identity](const TWaitingCommand& C) {
        return C.Key == Key && C.Subject.Identity == identity;
    });
    if (given && Key != nullptr)
        return;
    D.Waiting.push_back({Key, std::move(Command), std::move(Subject), D.Running, LoopLevel()});
    if (!D.Hourglass)
        D.Hourglass.emplace();
    // Whatever holds the commands that wait before it (a wait, a command, a box, an exit asked
    // for) posts their run when it ends, and this one goes after them.
}

bool CommandsWaiting() { return !Dispatch().Waiting.empty(); }

void DropWaitingCommands()
{
    TDispatch& D = Dispatch();
    D.Waiting.clear();
    D.Hourglass.reset();
}

} // namespace kvr::client
