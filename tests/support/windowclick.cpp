#include "support/windowclick.h"

#include <QApplication>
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
    const QPoint point = widget->mapTo(top, at);
    QTest::mouseMove(window, point);
    QTest::mousePress(window, button, modifiers, point);
    QTest::mouseRelease(window, button, modifiers, point);
    QCoreApplication::processEvents();
    return true;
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
