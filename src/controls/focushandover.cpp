#include "controls/focushandover.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace kvr::controls {

namespace {

class FocusHandover : public QObject {
public:
    FocusHandover(QWidget& Button, QWidget& Keeper) : QObject(&Button), FButton(Button), FKeeper(&Keeper)
    {
        FHolds = Button.hasFocus();
        Button.installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* Old, QWidget* Now) { FocusChanged(Old, Now); });
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        // Qt has moved the keyboard on by the time it tells the button it is off.
        if (Event->type() == QEvent::EnabledChange && !FButton.isEnabled()) {
            if (FTurnedOff || (FHolds && FButton.window()->focusWidget() != &FButton))
                HandOver();
            FTurnedOff = false;
            FHolds = false;
        }
        return false;
    }

private:
    void FocusChanged(QWidget* Old, QWidget* Now)
    {
        // The keyboard left the button as it turned off, to the next control or to nobody.
        if (Old == &FButton && !FButton.isEnabled())
            FTurnedOff = true;
        // Whether the button is its window's focus widget, which it stays while another window
        // has the keyboard: a press that opens a window may turn the button off behind it, and Qt
        // then moves its window's focus on without a word.
        if (Now != nullptr && Now->window() == FButton.window())
            FHolds = Now == &FButton;
    }

    void HandOver()
    {
        QWidget* window = FButton.window();
        if (FKeeper && FKeeper->isEnabled() && FKeeper->isVisible() && FKeeper->window() == window) {
            FKeeper->setFocus(Qt::OtherFocusReason);
            return;
        }
        // Nothing safe to take it: nobody does.
        if (QWidget* next = window->focusWidget())
            next->clearFocus();
    }

    QWidget& FButton;
    QPointer<QWidget> FKeeper;
    bool FHolds = false;
    bool FTurnedOff = false;
};

} // namespace

void handFocusOnDisable(QWidget& Button, QWidget& Keeper)
{
    new FocusHandover(Button, Keeper);
}

} // namespace kvr::controls
