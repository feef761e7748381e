/*
 * Waits, while events keep being processed, until a condition holds, a quit is requested or Ms
 * milliseconds have passed. Wake quits every loop running inside an Until, so each waiter checks
 * its condition again at once. FLoops holds the loops of nested Until calls.
 */
#include "service/eventwait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

#include "client/eventpump.h"
#include "diagnostics/busywait.h"

namespace kvr::service {

void EventWait::Until(const std::function<bool()>& Done, unsigned Ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!Done() && !diag::QuitRequested()) {
        // The remaining time is measured from the first start on each pass, so repeated wakes
        // never stretch the total wait beyond Ms.
        const qint64 left = static_cast<qint64>(Ms) - clock.elapsed();
        if (left <= 0)
            return;
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(static_cast<int>(left));
        FLoops.push_back(&loop);
        client::RunWaitLoop(loop, [&] { return Done() || clock.elapsed() >= static_cast<qint64>(Ms); });
        // The loop is removed by its address rather than from the back, after any nested Until has
        // added and removed its own loop.
        FLoops.erase(std::find(FLoops.begin(), FLoops.end(), &loop));
    }
}

void EventWait::Wake()
{
    for (QEventLoop* loop : FLoops)
        loop->quit();
}

} // namespace kvr::service
