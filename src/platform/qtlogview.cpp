/*
 * Feeds a log's lines, read as Windows-1252, into a text widget held by a guarded pointer, so that
 * once the widget is destroyed the view appends nothing and reports itself dead. Each line shown
 * has its arrows joined by a word joiner, and a copy from the widget turns them back into plain
 * arrows.
 */
#include "platform/qtlogview.h"

#include <QMimeData>
#include <QStringList>

#include "platform/text1252.h"

namespace kvr::platform {

namespace {

// A hyphen may end a wrapped line; joined to the ">" after it, an arrow stays whole.
const QString Arrow = QStringLiteral("->");
const QString JoinedArrow = QStringLiteral("-\u2060>");

} // namespace

QString LogMemo::Shown(const QString& Line)
{
    return QString(Line).replace(Arrow, JoinedArrow);
}

QString LogMemo::Logged(const QString& Text)
{
    // Only joined arrows are turned back.
    return QString(Text).replace(JoinedArrow, Arrow);
}

QMimeData* LogMemo::createMimeDataFromSelection() const
{
    QMimeData* data = QPlainTextEdit::createMimeDataFromSelection();
    if (data != nullptr)
        data->setText(Logged(data->text()));
    return data;
}

QtLogView::QtLogView(QPlainTextEdit* Memo) : Memo(Memo) {}

void QtLogView::AppendLine(const std::string& Line)
{
    if (Memo)
        Memo->appendPlainText(LogMemo::Shown(fromCp1252(Line)));
}

void QtLogView::SetLines(const std::vector<std::string>& Lines)
{
    if (!Memo)
        return;
    QStringList text;
    text.reserve(static_cast<qsizetype>(Lines.size()));
    for (const std::string& line : Lines)
        text.push_back(LogMemo::Shown(fromCp1252(line)));
    // The whole text is replaced: lines shown before are dropped, not kept.
    Memo->setPlainText(text.join('\n'));
}

bool QtLogView::IsAlive() const
{
    return !Memo.isNull();
}

} // namespace kvr::platform
