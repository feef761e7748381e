#pragma once
// A log component's lines shown in a text widget; the view drops out when the widget is gone.

#include <QPlainTextEdit>
#include <QPointer>

#include "diagnostics/kvrlog.h"

namespace kvr::platform {

// The text widget of a log: a line that wraps breaks between its words, never inside an arrow
// ("->"), and a copy takes the lines as the log holds them.
class LogMemo : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

    // The line as the widget holds it, and back.
    static QString Shown(const QString& Line);
    static QString Logged(const QString& Text);

protected:
    QMimeData* createMimeDataFromSelection() const override;
};

class QtLogView : public TKVRLogView {
public:
    explicit QtLogView(QPlainTextEdit* Memo);
    void AppendLine(const std::string& Line) override;
    void SetLines(const std::vector<std::string>& Lines) override;
    bool IsAlive() const override;

private:
    QPointer<QPlainTextEdit> Memo;
};

} // namespace kvr::platform
