#pragma once
// Menus a keyboard user reaches: every menu and menu item has an access key that no other item
// of its menu shares (Alt and the key in a menu bar, the key alone in an open menu), shown
// underlined in its caption, which otherwise stays as it is; F10 opens a window's first menu, and
// Shift+F10 the popup of the widget that has the keyboard.

#include <QList>
#include <QSet>
#include <QString>

class QAction;
class QMenu;

namespace kvr::platform {

// The caption's access key in lower case ('&' before it; "&&" is a plain ampersand); a null
// character when it has none.
QChar AccessKeyOf(const QString& Caption);

// The caption as drawn: without the access key's mark, "&&" as one ampersand.
QString PlainCaption(const QString& Caption);

// The caption with an access key that Taken does not hold, added to Taken: the first letter or
// digit of a word, else any other letter or digit. A caption with a key of its own, or with no
// free letter, is returned as it is.
QString WithAccessKey(const QString& Caption, QSet<QChar>& Taken);

// Gives each of the items of one menu (or menu bar) without an access key one that none of the
// others has.
void GiveAccessKeys(const QList<QAction*>& Items);

// Leaves the captions of Menu's items as they are set, without access keys added: a menu that
// lists stored texts (file names) shows each exactly as stored.
void KeepCaptions(QMenu* Menu);
// Whether Menu keeps its captions so: its items are reached by the arrow keys, not by keys of their own.
bool KeepsCaptions(const QMenu* Menu);

// Every menu bar and menu of the application gets its access keys as it is shown (but those
// that keep their captions), F10 opens
// the first menu of the window it is pressed in, and Shift+F10 the popup of the widget that has
// the keyboard. The program and the widget tests call it at start.
void UseKeyboardMenus();

} // namespace kvr::platform
