#pragma once
// A modal dialog answered as a user answers it: a timer started before the command that opens
// the dialog waits for the dialog to be the active modal window, then acts on it once.

#include <QApplication>
#include <QTimer>

#include <functional>

namespace kvr::testsupport {

template <typename Dialog> void WhenModalShows(QObject* Owner, std::function<void(Dialog&)> Act)
{
    auto* timer = new QTimer(Owner);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, Owner, [timer, Act = std::move(Act)] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        Act(*dialog);
    });
    timer->start();
}

} // namespace kvr::testsupport
