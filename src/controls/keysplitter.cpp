/*
 * Gives every handle this splitter creates keyboard control. The handle takes focus from Tab,
 * fills itself with the highlight colour while focused, and moves along its splitter's axis with
 * the arrow keys. Other keys and modifiers go to QSplitterHandle.
 */
#include "controls/keysplitter.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace kvr::controls {

namespace {

class KeySplitterHandle : public QSplitterHandle {
public:
    KeySplitterHandle(Qt::Orientation Orientation, QSplitter* Parent) : QSplitterHandle(Orientation, Parent)
    {
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* Event) override
    {
        const bool across = orientation() == Qt::Horizontal;
        int direction = 0;
        switch (Event->key()) {
        // A handle of a horizontal splitter answers only Left and Right, and one of a vertical
        // splitter only Up and Down. The other arrows leave direction at 0 and fall through to the
        // base class.
        case Qt::Key_Left: direction = across ? -1 : 0; break;
        case Qt::Key_Right: direction = across ? 1 : 0; break;
        case Qt::Key_Up: direction = across ? 0 : -1; break;
        case Qt::Key_Down: direction = across ? 0 : 1; break;
        default: break;
        }
        // Keypad arrows carry KeypadModifier, so it is masked off to let them count as plain or
        // Ctrl presses.
        const Qt::KeyboardModifiers modifiers = Event->modifiers() & ~Qt::KeypadModifier;
        if (direction == 0 || (modifiers != Qt::NoModifier && modifiers != Qt::ControlModifier)) {
            QSplitterHandle::keyPressEvent(Event);
            return;
        }
        // A step of about a character, five with Ctrl.
        const int step = fontMetrics().averageCharWidth() * (modifiers == Qt::ControlModifier ? 5 : 1);
        const int at = across ? pos().x() : pos().y();
        // With an average width of 7 at position 100, Ctrl+Right asks for 135, and
        // closestLegalPosition pulls that back to what the neighbours' minimum sizes allow.
        // std::max keeps the step at least 1 pixel when the font reports a zero width.
        moveSplitter(closestLegalPosition(at + direction * std::max(step, 1)));
        Event->accept();
    }
    void focusInEvent(QFocusEvent* Event) override
    {
        QSplitterHandle::focusInEvent(Event);
        update();
    }
    void focusOutEvent(QFocusEvent* Event) override
    {
        QSplitterHandle::focusOutEvent(Event);
        update();
    }
    void paintEvent(QPaintEvent* Event) override
    {
        QSplitterHandle::paintEvent(Event);
        // The fill is drawn over the base painting, and the update calls in focusInEvent and
        // focusOutEvent make it appear and vanish.
        if (hasFocus()) {
            QPainter painter(this);
            painter.fillRect(rect(), palette().highlight());
        }
    }
};

} // namespace

QSplitterHandle* KeySplitter::createHandle()
{
    return new KeySplitterHandle(orientation(), this);
}

} // namespace kvr::controls
