/*
 * Gives menu captions access keys, and adds F10 and Shift+F10 through an application-wide event
 * filter. MarkAt finds a caption's existing mark, and WithAccessKey picks a free letter for one
 * caption. GiveAccessKeys runs WithAccessKey over one menu's items after first collecting the keys
 * they already hold, so no key is handed out twice. The filter calls GiveAccessKeys when a menu
 * bar is shown or gains an action, and when a menu without the keep-captions property is shown. A
 * key press is tried as F10 before Shift+F10.
 */
#include "platform/keyboardmenus.h"

#include "platform/application.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace kvr::platform {

namespace {

// This is the dynamic property name that KeepCaptions sets and that the filter and KeepsCaptions
// read.
constexpr const char* KeepCaptionsProperty = "kvrKeepCaptions";

// The position of the caption's access key mark, -1 for none.
qsizetype MarkAt(const QString& Caption)
{
    // The loop stops one short of the end, so a trailing '&' is no mark. For example, "A&&B&c"
    // skips the pair at 1 and returns 4.
    for (qsizetype i = 0; i + 1 < Caption.size(); ++i) {
        if (Caption[i] != '&')
            continue;
        if (Caption[i + 1] != '&')
            return i;
        ++i; // a plain ampersand
    }
    return -1;
}

bool KeyChar(QChar C)
{
    return C.isLetterOrNumber();
}

class KeyboardMenuFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        switch (Event->type()) {
        case QEvent::Show:
        case QEvent::ActionAdded:
            // Menu bars are served on show and on each added action, menus only on show, so a
            // menu's item added while it is hidden gets its key when the menu next opens.
            if (qobject_cast<QMenuBar*>(Watched) != nullptr ||
                (Event->type() == QEvent::Show && qobject_cast<QMenu*>(Watched) != nullptr &&
                 !Watched->property(KeepCaptionsProperty).toBool()))
                GiveAccessKeys(static_cast<QWidget*>(Watched)->actions());
            // Returning false lets the watched widget handle the event as usual.
            return false;
        case QEvent::KeyPress:
            // The || stops early: Shift+F10 is only tried when plain F10 was not taken.
            return OpenFirstMenu(Watched, *static_cast<QKeyEvent*>(Event)) || OpenPopup(Watched, *static_cast<QKeyEvent*>(Event));
        default: return false;
        }
    }

private:
    // Shift+F10 asks the widget that has the keyboard for its popup, as the Menu key does.
    static bool OpenPopup(QObject* Watched, const QKeyEvent& Key)
    {
        if (Key.key() != Qt::Key_F10 || Key.modifiers() != Qt::ShiftModifier || !Watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(Watched);
        if (!Key.isAutoRepeat() && widget->isEnabled()) {
            // The popup is asked for at the centre of the cursor rectangle the widget reports, in
            // both widget and global coordinates.
            const QPoint at = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent request(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at), Key.modifiers());
            QApplication::sendEvent(widget, &request);
        }
        // Shift+F10 is consumed even when auto-repeated or when the widget is disabled, so it
        // never reaches the widget as an ordinary key.
        return true;
    }

    static bool OpenFirstMenu(QObject* Watched, const QKeyEvent& Key)
    {
        if (Key.key() != Qt::Key_F10 || Key.modifiers() != Qt::NoModifier || !Watched->isWidgetType())
            return false;
        QWidget* window = static_cast<QWidget*>(Watched)->window();
        // findChildren also returns menu bars of child windows, so bars belonging to another
        // window are skipped, as are hidden ones.
        for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
            if (bar->window() != window || !bar->isVisible())
                continue;
            for (QAction* menu : bar->actions()) {
                if (menu->isVisible() && menu->isEnabled() && !menu->isSeparator()) {
                    // The first visible, enabled, non-separator entry of the first visible bar
                    // becomes active. When no bar has one, F10 is passed on.
                    bar->setActiveAction(menu);
                    return true;
                }
            }
        }
        return false;
    }
};

} // namespace

QChar AccessKeyOf(const QString& Caption)
{
    const qsizetype at = MarkAt(Caption);
    // The key is lowered so that "&File" and "&file" count as one key in a Taken set.
    return at < 0 ? QChar() : Caption[at + 1].toLower();
}

QString PlainCaption(const QString& Caption)
{
    QString plain;
    plain.reserve(Caption.size());
    for (qsizetype i = 0; i < Caption.size(); ++i) {
        // The '&' is dropped and the character after it kept, so "&&" gives one '&' and "&F" gives
        // "F". A trailing '&' stays.
        if (Caption[i] == '&' && i + 1 < Caption.size())
            ++i;
        plain += Caption[i];
    }
    return plain;
}

QString WithAccessKey(const QString& Caption, QSet<QChar>& Taken)
{
    // An existing key is kept, and GiveAccessKeys has already put it into Taken.
    if (MarkAt(Caption) >= 0)
        return Caption;
    // Word starts first, then the other letters and digits; "&&" is no letter.
    qsizetype chosen = -1;
    // Pass 0 accepts only word starts and pass 1 any letter or digit. With 's' and 'a' taken,
    // "Save As" fails pass 0 and becomes "Sa&ve As" on pass 1.
    for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
        bool wordStart = true;
        for (qsizetype i = 0; i < Caption.size(); ++i) {
            if (Caption[i] == '&') {
                // With no mark found, any '&' here begins "&&", so the pair is skipped and the
                // next character counts as a word start.
                ++i;
                wordStart = true;
                continue;
            }
            const bool key = KeyChar(Caption[i]);
            if (key && (pass == 1 || wordStart) && !Taken.contains(Caption[i].toLower())) {
                chosen = i;
                break;
            }
            wordStart = !key;
        }
    }
    if (chosen < 0)
        return Caption;
    Taken.insert(Caption[chosen].toLower());
    return QString(Caption).insert(chosen, '&');
}

void GiveAccessKeys(const QList<QAction*>& Items)
{
    // Marked keys are collected first, so an earlier item is not given a key that a later item
    // already owns.
    QSet<QChar> taken;
    for (const QAction* item : Items)
        if (!item->isSeparator())
            if (const QChar key = AccessKeyOf(item->text()); !key.isNull())
                taken.insert(key);
    for (QAction* item : Items) {
        if (item->isSeparator() || item->text().isEmpty())
            continue;
        const QString text = WithAccessKey(item->text(), taken);
        // Only captions that gained a key are set again.
        if (text != item->text())
            item->setText(text);
    }
}

void KeepCaptions(QMenu* Menu)
{
    Menu->setProperty(KeepCaptionsProperty, true);
}

bool KeepsCaptions(const QMenu* Menu)
{
    return Menu->property(KeepCaptionsProperty).toBool();
}

void UseKeyboardMenus()
{
    // The filter is made with the application as its parent, so the application owns it.
    InstallApplicationFilter("kvrKeyboardMenus", [](QApplication& App) { return new KeyboardMenuFilter(&App); });
}

} // namespace kvr::platform
