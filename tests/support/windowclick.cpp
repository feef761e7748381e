/*
 * Input and activation go to a widget's top-level QWindow rather than to the widget, so Qt routes
 * them as window-system input. ClickThroughWindow maps the point into that window and moves,
 * presses and releases there. ActivateAsAClick waits for shown windows to be exposed, then asks
 * for activation until the window is both active and focused. KeyThroughWindow sends to the
 * focused window. Each ends with processEvents so the effects are handled before it returns.
 */
#include "support/windowclick.h"

#include <algorithm>

#include <QApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace kvr::testsupport {

bool ClickThroughWindow(QWidget* widget, const QPoint& at, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    if (window == nullptr || !top->isVisible())
        return false;
    // The window takes points in the top-level widget's coordinates: (5,5) in a child placed at
    // (100,40) goes as (105,45).
    const QPoint point = widget->mapTo(top, at);
    QTest::mouseMove(window, point);
    QTest::mousePress(window, button, modifiers, point);
    QTest::mouseRelease(window, button, modifiers, point);
    QCoreApplication::processEvents();
    return true;
}

namespace {

bool HasTheKeyboard(const QWidget* top)
{
    // Both are needed, since Qt's active window and the window system's focus window can differ
    // while the window manager is still acting.
    return QApplication::activeWindow() == top && QGuiApplication::focusWindow() == top->windowHandle();
}

} // namespace

bool ActivateAsAClick(QWidget* widget)
{
    QWidget* top = widget->window();
    if (top->windowHandle() == nullptr || !top->isVisible())
        return false;
    // One deadline bounds both the exposure waits and the activation rounds; std::max keeps a
    // spent deadline's timeout at 1 ms.
    const QDeadlineTimer deadline(30000);
    // A window shown just before is given the keyboard once the window manager has framed it.
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown->isVisible() && shown->windowHandle() != nullptr && !shown->windowHandle()->isExposed())
            (void)QTest::qWaitForWindowExposed(shown, static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
    for (int asked = 0; !HasTheKeyboard(top) && !deadline.hasExpired(); ++asked) {
        if (asked > 0) {
            const QWidget* active = QApplication::activeWindow();
            qInfo().noquote() << "asked again to activate" << top->metaObject()->className() << "while"
                              << (active ? active->metaObject()->className() : "no window") << "has the keyboard";
        }
        top->activateWindow();
        (void)QTest::qWaitFor([top] { return HasTheKeyboard(top); }, 1000);
    }
    // Checked again because the loop also ends when the deadline expires.
    return HasTheKeyboard(top);
}

bool KeyThroughWindow(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWindow* window = QGuiApplication::focusWindow();
    if (window == nullptr)
        return false;
    QTest::keyClick(window, key, modifiers);
    QCoreApplication::processEvents();
    return true;
}

} // namespace kvr::testsupport
