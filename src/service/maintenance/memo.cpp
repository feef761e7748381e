/*
 * Appends lines to a memo, then cuts its oldest characters from the front once the memo passes the
 * limit.
 */
#include "service/maintenance/memo.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "service/maintenance/messagelog.h"

namespace kvr::service {

void AppendToMessageMemo(QPlainTextEdit& Memo, const QString& Lines)
{
    Memo.appendPlainText(Lines);
    QTextDocument* doc = Memo.document();
    // characterCount includes the closing paragraph separator, so one is taken off; the max keeps
    // an empty document at 0.
    const std::size_t length = static_cast<std::size_t>(std::max(doc->characterCount() - 1, 0));
    const std::size_t cut = MemoTrimCount(length);
    if (cut == 0)
        return;
    QTextCursor cursor(doc);
    cursor.setPosition(0);
    cursor.setPosition(static_cast<int>(cut), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

} // namespace kvr::service
