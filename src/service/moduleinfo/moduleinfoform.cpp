/*
 * Builds the information dialog: a memo that fills the window above a row of Save, Send As Mail
 * and Close buttons. SetLines replaces the memo's text. The Save button writes that text to a
 * chosen file through SaveTextFile, and the mail button hands it to sendSupportMail through Mail.
 * F11 and F3 go to ForwardKey when one is set.
 */
#include "service/moduleinfo/moduleinfoform.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/atomicfile.h"
#include "platform/application.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/text1252.h"
#include "service/maintenance/memo.h"

namespace kvr::service {

// The path is made native and the text passes through TextForPeople before WriteWholeFile.
// WriteWholeFile's string is returned as it is: empty on success, otherwise the cause.
std::string SaveTextFile(const QString& Path, const QString& Text)
{
    return model::WriteWholeFile(platform::ToNativePath(Path), platform::TextForPeople(Text));
}

TModuleInfoForm::TModuleInfoForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName("ModuleInfoForm");
    setWindowTitle("Information");
    resize(802, 480);
    auto* layout = new QVBoxLayout(this);
    ModuleInfoMemo = NewCourierMemo(this, "ModuleInfoMemo");
    layout->addWidget(ModuleInfoMemo, 1);
    auto* buttons = new QHBoxLayout;
    SaveBtn = new QPushButton("Save To File", this);
    SendMailBtn = new QPushButton("Send As Mail", this);
    CloseBtn = new QPushButton("Close", this);
    // Pressing Enter in the dialog presses Close.
    CloseBtn->setDefault(true);
    buttons->addWidget(SaveBtn);
    buttons->addWidget(SendMailBtn);
    buttons->addStretch(1);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
    connect(SaveBtn, &QPushButton::clicked, this, &TModuleInfoForm::SaveBtnClick);
    connect(SendMailBtn, &QPushButton::clicked, this, &TModuleInfoForm::SendMailBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
}

// Each line is decoded from Windows-1252 and the lines are joined with '\n'. The result replaces
// the memo's earlier text, and an empty vector leaves the memo empty.
void TModuleInfoForm::SetLines(const std::vector<std::string>& Lines)
{
    QStringList text;
    for (const std::string& line : Lines)
        text << platform::fromCp1252(line);
    ModuleInfoMemo->setPlainText(text.join('\n'));
}

void TModuleInfoForm::SaveBtnClick()
{
    platform::FileChoice choice;
    choice.defaultExt = "txt";
    choice.filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
    const auto path = platform::prompter().saveFileName(choice);
    // Cancelling the file dialog writes nothing.
    if (!path)
        return;
    // The trailing newline makes the file end with a line break. On failure the box names both the
    // path and the cause.
    if (const std::string cause = SaveTextFile(*path, ModuleInfoMemo->toPlainText() + "\n"); !cause.empty())
        platform::prompter().showMessage("The file " + *path + " could not be written. " + QString::fromStdString(cause));
}

void TModuleInfoForm::SendMailBtnClick()
{
    // The answer belongs over this window, wherever the desktop's mail handler left the focus.
    const platform::DialogOwnerScope over(this);
    const platform::SupportMailResult sent =
        platform::sendSupportMail("Support request", ModuleInfoMemo->toPlainText(), Mail);
    if (sent)
        return;
    // One box, with what the user needs: the mail was not sent, where the information was
    // written and where to send it.
    platform::prompter().showMessage(platform::supportMailNotOpenedText(sent));
}

void TModuleInfoForm::keyPressEvent(QKeyEvent* Event)
{
    // This applies only when ForwardKey is set; without it these keys get the dialog's default
    // handling.
    if ((Event->key() == Qt::Key_F11 || Event->key() == Qt::Key_F3) && ForwardKey) {
        // With its modifiers: Ctrl+F11 is another command than F11.
        ForwardKey(Event->keyCombination().toCombined());
        return;
    }
    QDialog::keyPressEvent(Event); // Escape closes
}

} // namespace kvr::service
