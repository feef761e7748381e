#include "client/eventpump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "diagnostics/busywait.h"

namespace kvr::client {
namespace {

// Holds back the deletions the windows ask for while a wait lets their events through; they go
// once the wait is over (an outer wait holds them on in turn).
class DeletionsHeld : public QObject {
public:
    DeletionsHeld() { QCoreApplication::instance()->installEventFilter(this); }
    ~DeletionsHeld() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (const QPointer<QObject>& Object : Held)
            if (Object)
                QCoreApplication::postEvent(Object, new QDeferredDeleteEvent());
    }
    DeletionsHeld(const DeletionsHeld&) = delete;
    DeletionsHeld& operator=(const DeletionsHeld&) = delete;

protected:
    bool eventFilter(QObject* Target, QEvent* Event) override
    {
        if (Event->type() != QEvent::DeferredDelete)
            return false;
        Held.emplace_back(Target);
        return true;
    }

private:
    std::vector<QPointer<QObject>> Held;
};

// One wait of the busy state.
struct WaitScope {
    diag::TBusyWait Busy;
    DeletionsHeld Held;
};

// The wait loops running now, innermost last (application's thread only).
std::vector<QEventLoop*>& RunningLoops()
{
    static std::vector<QEventLoop*> Loops;
    return Loops;
}

int EventsHeld = 0; // TNoEvents standing (application's thread only)
thread_local int AnswersAwaited = 0; // GoOnAwaitingAnswer looks running on this thread

bool OnApplicationThread()
{
    const QCoreApplication* App = QCoreApplication::instance();
    return App != nullptr && QThread::currentThread() == App->thread();
}

} // namespace

TNoEvents::TNoEvents() { ++EventsHeld; }

TNoEvents::~TNoEvents() { --EventsHeld; }

namespace {

// The one rule of what a wait lets through now, whichever way it waits: nothing off the
// application's thread (its events are the windows') or while a TNoEvents stands; else the
// events, the input only where the wait takes it.
std::optional<QEventLoop::ProcessEventsFlags> Through(WaitInput Input)
{
    if (!OnApplicationThread() || EventsHeld > 0)
        return std::nullopt;
    return Input == WaitInput::Held ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
}

} // namespace

void LetEventsThrough(WaitInput Input)
{
    const std::optional<QEventLoop::ProcessEventsFlags> through = Through(Input);
    if (!through)
        return;
    const WaitScope Wait;
    QCoreApplication::processEvents(*through);
}

void RunWaitLoop(QEventLoop& Loop, const std::function<bool()>& Over)
{
    if (diag::QuitRequested())
        return;
    const std::optional<QEventLoop::ProcessEventsFlags> through = Through(WaitInput::Taken);
    if (!through) {
        // The loop would run the timers and queued calls held back: the thread sleeps instead,
        // looking now and then whether the wait is over.
        while (!Over() && !diag::QuitRequested())
            QThread::msleep(1);
        return;
    }
    const WaitScope Wait;
    RunningLoops().push_back(&Loop);
    Loop.exec(*through);
    auto& Loops = RunningLoops();
    Loops.erase(std::find(Loops.begin(), Loops.end(), &Loop));
}

void RunAside(const std::function<void()>& Work)
{
    if (!OnApplicationThread()) {
        Work();
        return;
    }
    QEventLoop Loop;
    const std::unique_ptr<QThread> Worker(QThread::create([&Work] { Work(); }));
    QObject::connect(Worker.get(), &QThread::finished, &Loop, &QEventLoop::quit, Qt::QueuedConnection);
    Worker->start();
    // Ends early only when the program is to end meanwhile: the work is waited for.
    RunWaitLoop(Loop, [&Worker] { return Worker->isFinished(); });
    Worker->wait();
}

void EndWaits()
{
    diag::RequestQuit();
    for (QEventLoop* Loop : RunningLoops())
        Loop->quit();
}

bool GoOnWaiting(WaitInput Input)
{
    if (diag::QuitRequested())
        return false;
    LetEventsThrough(Input);
    return !diag::QuitRequested();
}

bool GoOnAwaitingAnswer()
{
    struct Looking {
        Looking() { ++AnswersAwaited; }
        ~Looking() { --AnswersAwaited; }
    } looking;
    return GoOnWaiting();
}

bool AnswerAwaited() { return AnswersAwaited > 0; }

} // namespace kvr::client
