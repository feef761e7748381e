#pragma once
// The application object: an exception that escapes an event handler is shown in the standard
// exception box and the event loop goes on.

#include <QApplication>
#include <QFontMetrics>

#include <functional>
#include <string>

namespace kvr::platform {

class TKVRApplication : public QApplication {
    Q_OBJECT
public:
    TKVRApplication(int& Argc, char** Argv);

    bool notify(QObject* Receiver, QEvent* Event) override;

    // The standard exception box: the message with the error icon, captioned with the
    // application's title.
    static void ShowException(const QString& Message);
    // Replaces the box (tests record instead); an empty function restores it.
    static void SetExceptionPresenter(std::function<void(const QString&)> Presenter);
};

// Makes the system font of the windows the application's font; the program and the widget tests
// call it at start, before any window exists.
void UseSystemFont();

// Gives every tab bar the application makes a focus the Tab key reaches on any desktop, so a
// keyboard user can change tabs with the arrow keys, and makes every row of a list or tree tall
// enough for the marks of capital umlauts (RowHeightForCapitals); the program and the widget
// tests call it at start, before any window exists.
void UseKeyboardReachableTabs();
// Makes every window draw the focus of its controls from the moment it shows, not only after
// the Tab key moved it; the program and the widget tests call it at start.
void ShowKeyboardFocus();
// The least height of a row of text in a list or tree of the font, marks of "ÄÖÜ" included.
int RowHeightForCapitals(const QFontMetrics& Metrics);

// Installs the event filter Make returns on the application, once: a filter of that object name
// already there stays alone. Nothing without a widget application.
void InstallApplicationFilter(const char* Name, const std::function<QObject*(QApplication& App)>& Make);

// Shows the window in front of the others with the keyboard's focus in it, as a window a key or
// a button opens: one already open behind another comes forward, and Focus (when given) takes
// the keys. The control that had the keys gets them back when the window hides with the keys in
// it; a tool window moves off that control (the list it edits, the button that opened it) where
// the screen has room beside it.
void ShowForKeyboard(QWidget& Window, QWidget* Focus = nullptr);
// A window a command opens and waits for, already open (its key pressed twice in quick
// succession, the second press reaching the program before the window took the keys): it comes
// forward with the keys, and true tells the command not to open it again.
bool RaiseIfOpen(QWidget& Window);

// Shows an assertion report in a plain box with an OK button.
void ShowAssertionReport(const std::string& Report);

// Folder of the program file, with a trailing separator.
std::string ProgramFolder();
// File names cross to and from the data model as the file system's own bytes.
std::string ToNativePath(const QString& Path);
QString FromNativePath(const std::string& Path);

} // namespace kvr::platform
