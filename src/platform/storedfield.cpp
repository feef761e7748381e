/*
 * Makes a line edit show its stored value again once the user leaves it. A filter owned by the
 * edit sees each focus loss and queues a check for a later turn of the event loop. The check then
 * puts Stored's text back if the edit's text differs.
 */
#include "platform/storedfield.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>

namespace kvr::platform {

namespace {

class StoredOnLeave : public QObject {
public:
    StoredOnLeave(QLineEdit* Edit, std::function<QString()> Stored) : QObject(Edit), FStored(std::move(Stored)) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // A popup such as a context menu takes focus without the user leaving the field, so it
        // triggers no reset.
        if (Event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(Event)->reason() != Qt::PopupFocusReason) {
            // After the field's own leaving (editingFinished) has stored what it takes.
            QPointer<QLineEdit> edit = qobject_cast<QLineEdit*>(Watched);
            QMetaObject::invokeMethod(
                this,
                [this, edit] {
                    // The QPointer is null if the edit was destroyed before the queued call ran.
                    // Regained focus means the user came back, and their text stays.
                    if (!edit || edit->hasFocus())
                        return;
                    const QString stored = FStored();
                    if (edit->text() != stored)
                        edit->setText(stored);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<QString()> FStored;
};

} // namespace

void ShowStoredOnLeave(QLineEdit* Edit, std::function<QString()> Stored)
{
    if (Edit != nullptr)
        Edit->installEventFilter(new StoredOnLeave(Edit, std::move(Stored)));
}

} // namespace kvr::platform
