#include "client/commanddispatch.h"

#include <QCoreApplication>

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
};

struct TDispatch {
    std::deque<TWaitingCommand> Waiting;
    bool RunPosted = false;
    bool HookSet = false;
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

void RunWaiting()
{
    TDispatch& D = Dispatch();
    while (!D.Waiting.empty()) {
        if (diag::QuitRequested()) {
            D.Waiting.clear();
            break;
        }
        // A wait that began since: the commands wait for its end.
        if (diag::CommandsWaitForTheWaits())
            return;
        TWaitingCommand next = std::move(D.Waiting.front());
        D.Waiting.pop_front();
        if (D.Waiting.empty())
            D.Hourglass.reset();
        next.Command();
    }
    D.Hourglass.reset();
}

} // namespace

void DispatchCommand(const void* Key, std::function<void()> Command)
{
    TDispatch& D = Dispatch();
    if (!D.HookSet) {
        D.HookSet = true;
        diag::SetWaitsOverHook([] { PostRun(); });
    }
    if (!diag::CommandsWaitForTheWaits() && D.Waiting.empty()) {
        Command();
        return;
    }
    const bool given = std::any_of(D.Waiting.begin(), D.Waiting.end(), [Key](const TWaitingCommand& C) { return C.Key == Key; });
    if (given && Key != nullptr)
        return;
    D.Waiting.push_back({Key, std::move(Command)});
    if (!D.Hourglass)
        D.Hourglass.emplace();
    // Given outside any wait behind commands that wait: those go first, from the event loop.
    if (!diag::Busy())
        PostRun();
}

bool CommandsWaiting() { return !Dispatch().Waiting.empty(); }

} // namespace kvr::client
