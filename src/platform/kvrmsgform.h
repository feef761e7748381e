#pragma once
// The dialog of numbered messages: icon and caption by kind, the text wrapped to half the
// screen, a centred row of buttons from a string of button letters, the code as the icon's
// tooltip. One dialog per message.

#include <QDialog>
#include <QList>

#include <string>

#include <QLabel>

#include <vector>

class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace kvr::platform {

struct MsgButtons;
struct MsgLayout;

// A plain-text label whose tabs stop at given columns, so that the values of a text set out in
// columns stand one under another (the toolkit's own stops every 80 pixels would put a value
// after a long word one stop further than those above it).
class TabStopLabel : public QLabel {
public:
    using QLabel::QLabel;
    void SetTabStops(std::vector<int> Stops);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    std::vector<int> FStops;
};

class TKVRMsgForm : public QDialog {
    Q_OBJECT
public:
    explicit TKVRMsgForm(QWidget* Owner = nullptr);

    // Lays the dialog out, shows it modally and returns the modal result of the button pressed
    // (2 after Escape). Text is Windows-1252.
    int Execute(int Kind, const std::string& Text, unsigned Code, const std::string& Buttons);
    // Lays the dialog out and shows it without waiting; it goes when its button is pressed.
    void ShowWithoutWaiting(int Kind, const std::string& Text, unsigned Code, const std::string& Buttons);
    // Whether the buttons are OK alone: the message only tells something.
    static bool OnlyTells(const std::string& Buttons);

    QLabel* Image = nullptr;
    TabStopLabel* Label = nullptr;
    QLabel* IDLabel = nullptr;
    QLineEdit* Edit1 = nullptr;
    QList<QPushButton*> ButtonList;
    int Answer = 0;

signals:
    // Emitted when the dialog is laid out and about to run; tests answer it from here.
    void Shown();

protected:
    void keyPressEvent(QKeyEvent* Event) override; // FormKeyDown
    void showEvent(QShowEvent* Event) override;    // FormShow
    void changeEvent(QEvent* Event) override;      // FormDeactivate

private slots:
    void ButtonClick();

private:
    void Prepare(int Kind, const std::string& Text, unsigned Code, const std::string& Buttons);
    void SetKind(int Kind);
    void CreateButtons(const MsgButtons& Buttons, const MsgLayout& Layout);
    void Finish(int Result);
};

// The button whose underlined letter the key is, pressed without Alt, Ctrl or Meta (as the
// toolkit's message boxes take it); none for another key.
QPushButton* PlainMnemonicButton(const QList<QPushButton*>& Buttons, const QKeyEvent& Event);

// The presenter of numbered messages: one dialog, run and destroyed; while a long operation runs,
// one that only tells something is shown without waiting (longoperation.h). Throws when no
// application runs, so that the caller can report that the dialog could not be shown.
int ShowKVRMessage(int Kind, const std::string& Text, unsigned Code, const std::string& Buttons);

} // namespace kvr::platform
