/*
 * Asks for a record's text. Through a prompter other than the Qt one, the answer is only cut to
 * MaxLength. With the Qt prompter, its own input dialog opens over the active window, and its line
 * edit limits what can be typed.
 */
#include "platform/recordtext.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/text1252.h"

namespace kvr::platform {

std::optional<QString> inputRecordText(const QString& Caption, const QString& Prompt, const QString& Value,
                                       int MaxLength)
{
    Prompter& asking = prompter();
    if (dynamic_cast<QtPrompter*>(&asking) == nullptr) {
        std::optional<QString> text = asking.inputQuery(Caption, Prompt, Value);
        if (text)
            text = text->left(MaxLength);
        return text;
    }
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(Caption);
    dialog.setLabelText(Prompt);
    dialog.setTextValue(Value);
    // The line edit is found by its type; without one, only the cut at the end bounds the text.
    if (auto* edit = dialog.findChild<QLineEdit*>()) {
        edit->setMaxLength(MaxLength);
        RefuseBeyondCp1252(edit);
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue().left(MaxLength);
}

} // namespace kvr::platform
