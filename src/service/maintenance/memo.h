#pragma once
// The read-only text windows of the maintenance tools: "Courier New", no word wrap, and no undo
// history (a log window would otherwise keep every line it ever showed).

#include <QPlainTextEdit>

namespace kvr::service {

inline QPlainTextEdit* NewCourierMemo(QWidget* Parent, const char* Name)
{
    auto* memo = new QPlainTextEdit(Parent);
    memo->setObjectName(Name);
    memo->setReadOnly(true);
    memo->setUndoRedoEnabled(false);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono("Courier New");
    mono.setStyleHint(QFont::Monospace);
    memo->setFont(mono);
    return memo;
}

// Appends a batch of lines to the message window and cuts its oldest characters once it is past
// the message log's limit.
void AppendToMessageMemo(QPlainTextEdit& Memo, const QString& Lines);

} // namespace kvr::service
