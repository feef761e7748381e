#include "support/windowpopup.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

#include "platform/keyboardmenus.h"

namespace kvr::testsupport {

namespace {

// Presses and releases the right button at the point; Inside runs with the popup that opened
// (from within its loop), or never when none opened.
void RightClick(QWidget* widget, const QPoint& at, const std::function<void(QMenu&)>& Inside)
{
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    if (!window || !top->isVisible())
        return;
    // Looks for the popup until it is met: the press may run the event loop before it opens it.
    bool met = false;
    const auto meet = [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (met || !menu || !menu->isVisible())
            return;
        met = true;
        Inside(*menu);
        if (menu->isVisible())
            menu->close();
    };
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, meet);
    look.start();
    const QPoint point = widget->mapTo(top, at);
    QTest::mouseMove(window, point);
    QTest::mousePress(window, Qt::RightButton, {}, point);
    QTest::mouseRelease(window, Qt::RightButton, {}, point);
    // A popup that opens without a loop of its own is met here.
    meet();
    look.stop();
    QCoreApplication::processEvents();
}

} // namespace

bool ChooseFromPopup(QWidget* widget, const QPoint& at, const QString& caption)
{
    bool chosen = false;
    RightClick(widget, at, [&](QMenu& menu) {
        for (QAction* action : menu.actions()) {
            if (platform::PlainCaption(action->text()) != caption || !action->isEnabled())
                continue;
            menu.setActiveAction(action);
            QTest::keyClick(&menu, Qt::Key_Return);
            chosen = true;
            return;
        }
    });
    return chosen;
}

QStringList PopupCaptions(QWidget* widget, const QPoint& at)
{
    QStringList captions;
    RightClick(widget, at, [&](QMenu& menu) {
        for (QAction* action : menu.actions())
            if (!action->isSeparator())
                captions << platform::PlainCaption(action->text());
    });
    return captions;
}

} // namespace kvr::testsupport
