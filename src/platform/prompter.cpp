/*
 * Provides the prompter's shared helpers and the scripted double used by tests. A replaceable
 * source names the document folder, and a standard-folder lookup falls back to home. Other helpers
 * give the default chooseFolder and convert folder option bits and pipe-separated filters into
 * Qt's forms. ScriptedPrompter records every prompt, answers message boxes from one queue and
 * answers input, file and folder prompts from a second, shared queue in call order. An exhausted
 * queue counts as unexpected and behaves like a cancel.
 */
#include "platform/prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace kvr::platform {

namespace {

std::function<QString()>& documentFolderSource()
{
    // One function-local instance shared by the setter and documentFolder; it stays empty until
    // set, and documentFolder then returns an empty string.
    static std::function<QString()> source;
    return source;
}

} // namespace

QString documentFolder()
{
    const auto& source = documentFolderSource();
    return source ? source() : QString();
}

QString existingStandardFolder(QStandardPaths::StandardLocation Location)
{
    const QString path = QStandardPaths::writableLocation(Location);
    // An empty location or one that is not a directory falls back to the home folder.
    if (!path.isEmpty() && QFileInfo(path).isDir())
        return path;
    return QDir::homePath();
}

void setDocumentFolderSource(std::function<QString()> source) { documentFolderSource() = std::move(source); }

Answer ScriptedPrompter::messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon)
{
    records_.push_back({Record::MessageBox, text, caption, buttons, icon});
    // Running out of answers counts as unexpected and answers Cancel.
    if (answers_.empty()) {
        ++unexpected;
        return Answer::Cancel;
    }
    const Answer a = answers_.front();
    answers_.pop_front();
    return a;
}

void ScriptedPrompter::showMessage(const QString& text)
{
    // Only recorded; it consumes no scripted answer.
    records_.push_back({Record::Message, text, {}, Buttons::Ok, Icon::None});
}

std::optional<QString> ScriptedPrompter::nextText()
{
    // One queue serves input, open, save and folder prompts alike. A scripted nullopt stands for
    // the user cancelling; running out also returns nullopt but counts as unexpected.
    if (texts_.empty()) {
        ++unexpected;
        return std::nullopt;
    }
    // Taken apart, so that no optional is copied (g++ 12 warns wrongly about that copy).
    const bool given = texts_.front().has_value();
    const QString text = given ? *texts_.front() : QString();
    texts_.pop_front();
    if (!given)
        return std::nullopt;
    return text;
}

std::optional<QString> ScriptedPrompter::inputQuery(const QString& caption, const QString& prompt, const QString&)
{
    // The record keeps prompt and caption; the proposed value is not recorded.
    records_.push_back({Record::Input, prompt, caption, Buttons::OkCancel, Icon::None});
    return nextText();
}

std::optional<QString> ScriptedPrompter::openFileName(const FileChoice& choice)
{
    // File dialogs record their filter as text and their title as caption.
    records_.push_back({Record::OpenFile, choice.filter, choice.title, Buttons::OkCancel, Icon::None});
    fileChoices_.push_back(choice);
    return nextText();
}

std::optional<QString> ScriptedPrompter::saveFileName(const FileChoice& choice)
{
    records_.push_back({Record::SaveFile, choice.filter, choice.title, Buttons::OkCancel, Icon::None});
    fileChoices_.push_back(choice);
    return nextText();
}

std::optional<QString> ScriptedPrompter::selectFolder(const QString& caption, const QString&)
{
    records_.push_back({Record::Folder, {}, caption, Buttons::OkCancel, Icon::None});
    return nextText();
}

std::optional<QString> Prompter::chooseFolder(const FolderChoice& choice)
{
    // The default ignores the option bits and the root once an initial folder is given.
    return selectFolder(choice.caption, choice.initialDir.isEmpty() ? choice.rootDir : choice.initialDir);
}

std::optional<QString> ScriptedPrompter::chooseFolder(const FolderChoice& choice)
{
    // Records once and does not go through selectFolder, so folderChoices keeps the whole request.
    records_.push_back({Record::Folder, choice.initialDir, choice.caption, Buttons::OkCancel, Icon::None});
    folderChoices_.push_back(choice);
    return nextText();
}

QFileDialog::Options qtFolderOptions(unsigned options)
{
    QFileDialog::Options result;
    // Status text, computers, printers, domain and ancestor bits have no Qt counterpart and are
    // dropped.
    if ((options & FolderDirsOnly) != 0)
        result |= QFileDialog::ShowDirsOnly;
    // Qt's own dialog always has the line to type a folder into.
    if ((options & FolderEditBox) != 0)
        result |= QFileDialog::DontUseNativeDialog;
    // Without the new-folder option the browser only browses.
    if ((options & FolderNewFolder) == 0)
        result |= QFileDialog::ReadOnly;
    return result;
}

QString qtFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts are read in description/pattern pairs; a trailing description without patterns is
    // dropped, and an empty filter gives an empty string.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return entries.join(QStringLiteral(";;"));
}

} // namespace kvr::platform
