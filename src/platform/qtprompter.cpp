#include "platform/prompter.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include "diagnostics/busywait.h"
#include "platform/longoperation.h"
#include "platform/screenfit.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kvr::platform {

namespace {

QMessageBox::StandardButtons standardButtons(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return QMessageBox::Ok;
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case Buttons::YesCancel: return QMessageBox::Yes | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon boxIcon(Icon icon)
{
    switch (icon) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

Answer answerOf(int button)
{
    switch (button) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Ignore: return Answer::Ignore;
    default: return Answer::Cancel;
    }
}

std::optional<QString> chosen(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

// The folder itself when it is there, else the nearest folder above it that is: the dialog
// would take the name of a missing folder for the name of a file to choose.
QString existingFolder(const QString& Folder)
{
    if (Folder.isEmpty())
        return Folder;
    QString folder = QDir::cleanPath(Folder);
    while (!QFileInfo(folder).isDir()) {
        const QString above = QFileInfo(folder).path();
        if (above == folder)
            return QDir::homePath();
        folder = above;
    }
    return folder;
}

QString initialPath(const FileChoice& choice)
{
    const QString folder = existingFolder(choice.initialDir);
    if (choice.fileName.isEmpty())
        return folder;
    if (folder.isEmpty())
        return choice.fileName;
    return folder + QLatin1Char('/') + choice.fileName;
}

// The box's text set a line apart as high as its letters reach: the desktop font's own line
// height may be less than its capitals' marks above and an underscore below take, and a box's
// wrapped lines would be drawn over each other and its last one cut. The room is added between
// the lines: a fixed line height would set each line's baseline at four fifths of it, and on a
// screen scaled by a fraction the last line's underscores and descenders would fall below the
// text's end, where the box cuts them.
void SetWholeLines(QMessageBox& Box, const QString& Text)
{
    const QFontMetrics metrics(Box.font());
    const QRect letters = metrics.tightBoundingRect(QString::fromUtf8("ÄÖÜÉ_gjpq|") + QString(Text).replace('\n', ' '));
    const int room = std::max(0, letters.height() + 1 - metrics.lineSpacing());
    Box.setTextFormat(Qt::RichText);
    Box.setText(QString("<p style=\"white-space:pre-wrap; line-height:%1px; -qt-line-height-type:line-distance\">%2</p>")
                    .arg(room)
                    .arg(Text.toHtmlEscaped().replace('\n', "<br>")));
}

// A box as wide as its title needs in a window manager's title bar, however short its text
// ("Done."): Qt sizes a box by its text and leaves the title bar little room.
class TitledBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* Event) override
    {
        QMessageBox::showEvent(Event);
        Widen();
    }
    void resizeEvent(QResizeEvent* Event) override
    {
        QMessageBox::resizeEvent(Event);
        Widen();
    }

private:
    void Widen()
    {
        if (const int title = TitleBarWidth(*this); isVisible() && width() < title)
            setFixedSize(title, height());
    }
};

// A box for the text with the buttons, over the window the user works in. A box asked for
// without a caption ("Done.", a question) is titled with the program's name, as a plain message
// is: a title bar says whose box it is.
std::unique_ptr<QMessageBox> NewBox(QMessageBox::Icon Icon, const QString& Caption, const QString& Text,
                                    QMessageBox::StandardButtons Buttons)
{
    const QString title = Caption.isEmpty() ? QApplication::applicationName() : Caption;
    auto box = std::make_unique<TitledBox>(Icon, title, QString(), Buttons, DialogParent());
    SetWholeLines(*box, Text);
    return box;
}

enum class Activation { Take, Leave };

// A box with an OK button shown without waiting for it; it goes when it is closed. Left, the
// activation stays with the window that has it.
QMessageBox* ShowOpen(QMessageBox::Icon Icon, const QString& Caption, const QString& Text, Activation Keys = Activation::Take)
{
    QMessageBox* box = NewBox(Icon, Caption, Text, QMessageBox::Ok).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating, Keys == Activation::Leave);
    box->setWindowModality(Qt::NonModal);
    box->show();
    return box;
}

// The toolkit's open dialog calls a name it cannot follow "not found": a symbolic link to
// nothing, a loop of links. Such a name is handed on, so that its reader says why it cannot be
// opened, as for any other file that cannot be read; a name that is not there at all is still
// refused in the dialog, where it can be typed again.
class OpenFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && !QFileInfo::exists(files.front()) && QFileInfo(files.front()).isSymLink()) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

// What a box shown without waiting says, its caption and text as given.
constexpr const char* SaidProperty = "kvrSaid";

// The window of the DialogOwnerScope that lives, if any.
QPointer<QWidget>& ScopedOwner()
{
    static QPointer<QWidget> owner;
    return owner;
}

// Whether Window belongs to Owner: opened over it, or over a window of its own.
bool OpenedOver(const QWidget& Window, const QWidget& Owner)
{
    for (const QWidget* w = &Window; w->parentWidget() != nullptr;) {
        w = w->parentWidget()->window();
        if (w == &Owner)
            return true;
    }
    return false;
}

} // namespace

DialogOwnerScope::DialogOwnerScope(QWidget* Owner) : Previous(ScopedOwner())
{
    ScopedOwner() = Owner != nullptr ? Owner->window() : nullptr;
}

DialogOwnerScope::~DialogOwnerScope() { ScopedOwner() = Previous; }

QWidget* DialogParent()
{
    if (QWidget* owner = ScopedOwner(); owner != nullptr && owner->isVisible()) {
        // A window the owner opened over itself (a dialog of its command) keeps the boxes of
        // its own work while it has the activation.
        QWidget* active = QApplication::activeWindow();
        return active != nullptr && active->isVisible() && OpenedOver(*active, *owner) ? active : owner;
    }
    for (QWidget* w = QApplication::activeWindow(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w->isVisible())
            return w;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<QMainWindow*>(top))
            return top;
    return nullptr;
}

Answer QtPrompter::messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon)
{
    // The program ends: what its waits say as they give up is not shown.
    if (diag::QuitRequested())
        return buttons == Buttons::Ok                 ? Answer::Ok
               : buttons == Buttons::YesNo            ? Answer::No
               : buttons == Buttons::AbortRetryIgnore ? Answer::Abort
                                                      : Answer::Cancel;
    if (buttons == Buttons::Ok && LongOperationRunning()) {
        showWithoutWaiting(boxIcon(icon), caption, text);
        return Answer::Ok;
    }
    const diag::TEventsOfTheirOwn boxLoop;
    return answerOf(NewBox(boxIcon(icon), caption, text, standardButtons(buttons))->exec());
}

void QtPrompter::showMessage(const QString& text)
{
    if (diag::QuitRequested())
        return;
    if (LongOperationRunning()) {
        showWithoutWaiting(QMessageBox::NoIcon, QApplication::applicationName(), text);
        return;
    }
    const diag::TEventsOfTheirOwn boxLoop;
    NewBox(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok)->exec();
}

void QtPrompter::refuse(const QString& text)
{
    if (diag::QuitRequested())
        return;
    if (!LongOperationRunning()) {
        showMessage(text);
        return;
    }
    // One box for every refusal of the operation: a command refused anew says its reason in it.
    // The keyboard stays in the window the command was chosen in, so that the user's next keys
    // (another command's) reach that window and not the box.
    static QPointer<QMessageBox> refusal;
    QWidget* working = QApplication::activeWindow();
    if (refusal != nullptr && refusal->isVisible()) {
        SetWholeLines(*refusal, text);
        refusal->raise();
    } else {
        refusal = ShowOpen(QMessageBox::NoIcon, QApplication::applicationName(), text, Activation::Leave);
    }
    if (working != nullptr && working != refusal)
        working->activateWindow();
}

void QtPrompter::showWithoutWaiting(QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    // A box says a thing once: while it is shown, the same thing said again raises it instead of
    // stacking another box on it.
    static std::vector<QPointer<QMessageBox>> shown;
    std::erase_if(shown, [](const QPointer<QMessageBox>& box) { return box == nullptr || !box->isVisible(); });
    const QString said = caption + '\n' + text;
    for (const QPointer<QMessageBox>& box : shown)
        if (box->icon() == icon && box->property(SaidProperty).toString() == said) {
            box->raise();
            box->activateWindow();
            return;
        }
    QMessageBox* box = ShowOpen(icon, caption, text);
    box->setProperty(SaidProperty, said);
    shown.emplace_back(box);
}

std::optional<QString> QtPrompter::inputQuery(const QString& caption, const QString& prompt, const QString& value)
{
    bool ok = false;
    const QString text = QInputDialog::getText(DialogParent(), caption, prompt, QLineEdit::Normal, value, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> QtPrompter::openFileName(const FileChoice& choice)
{
    OpenFileDialog dialog(DialogParent(), choice.title, initialPath(choice), qtFileFilter(choice.filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return chosen(dialog.selectedFiles().constFirst());
}

std::optional<QString> QtPrompter::saveFileName(const FileChoice& choice)
{
    QFileDialog dialog(DialogParent(), choice.title, initialPath(choice), qtFileFilter(choice.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(choice.defaultExt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtPrompter::selectFolder(const QString& caption, const QString& initialDir)
{
    return chosen(QFileDialog::getExistingDirectory(DialogParent(), caption, existingFolder(initialDir)));
}

std::optional<QString> QtPrompter::chooseFolder(const FolderChoice& choice)
{
    QFileDialog dialog(DialogParent(), choice.caption,
                       existingFolder(choice.initialDir.isEmpty() ? choice.rootDir : choice.initialDir));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(qtFolderOptions(choice.options));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace kvr::platform
