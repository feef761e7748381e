#include "support/windowpopup.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/keyboardmenus.h"

namespace kvr::testsupport {

namespace {

// Runs Press, which may open a popup, then Release, as the user lets the button or key go: while
// the popup is open, so that the popup gets it (as it gets every input meanwhile), and before
// Inside runs with the popup (from within its loop); or after Press when none opened.
bool MeetPopup(const std::function<void()>& Press, const std::function<void()>& Release,
               const std::function<void(QMenu&)>& Inside)
{
    // Looks for the popup until it is met: the press may run the event loop before it opens it.
    bool met = false;
    const auto meet = [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (met || !menu || !menu->isVisible())
            return;
        met = true;
        Release();
        QCoreApplication::processEvents();
        if (menu->isVisible())
            Inside(*menu);
        if (menu->isVisible())
            menu->close();
    };
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, meet);
    look.start();
    Press();
    // A popup that opens without a loop of its own is met here.
    meet();
    look.stop();
    if (!met)
        Release();
    QCoreApplication::processEvents();
    return met;
}

} // namespace

bool WithPopup(QWidget* widget, const QPoint& at, const std::function<void(QMenu&)>& Inside)
{
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    if (!window || !top->isVisible())
        return false;
    const QPoint point = widget->mapTo(top, at);
    return MeetPopup(
        [&] {
            QTest::mouseMove(window, point);
            QTest::mousePress(window, Qt::RightButton, {}, point);
        },
        [&] { QTest::mouseRelease(window, Qt::RightButton, {}, point); }, Inside);
}

bool WithKeyPopup(const std::function<void(QMenu&)>& Inside)
{
    QWindow* window = QGuiApplication::focusWindow();
    if (!window)
        return false;
    return MeetPopup([&] { QTest::keyPress(window, Qt::Key_F10, Qt::ShiftModifier); },
                     [&] {
                         // To the window that has the keyboard now: the popup's, while it is open.
                         QWindow* focused = QGuiApplication::focusWindow();
                         QTest::keyRelease(focused ? focused : window, Qt::Key_F10, Qt::ShiftModifier);
                     },
                     Inside);
}

bool ChooseItem(QMenu& menu, const QString& caption)
{
    for (QAction* action : menu.actions()) {
        if (platform::PlainCaption(action->text()) != caption || !action->isEnabled())
            continue;
        menu.setActiveAction(action);
        QTest::keyClick(&menu, Qt::Key_Return);
        return true;
    }
    return false;
}

QStringList Captions(const QMenu& menu)
{
    QStringList captions;
    for (QAction* action : menu.actions())
        if (!action->isSeparator())
            captions << platform::PlainCaption(action->text());
    return captions;
}

bool ChooseFromPopup(QWidget* widget, const QPoint& at, const QString& caption)
{
    bool chosen = false;
    WithPopup(widget, at, [&](QMenu& menu) { chosen = ChooseItem(menu, caption); });
    return chosen;
}

QStringList PopupCaptions(QWidget* widget, const QPoint& at)
{
    QStringList captions;
    WithPopup(widget, at, [&](QMenu& menu) { captions = Captions(menu); });
    return captions;
}

} // namespace kvr::testsupport
