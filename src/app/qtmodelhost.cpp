/*
 * Serves the data model's host callbacks with the program's windows and the system. Messages go
 * through the current prompter, with the text converted from Windows-1252. Progress goes to the
 * process form's bar when that form exists. Time, user name and report folder come from the
 * system. ShowReportFile opens a written report through the Open callback and, if that fails,
 * shows a message naming the path.
 */
#include "app/qtmodelhost.h"

#include <pwd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTreeWidgetItem>

#include <cstdlib>
#include <ctime>

#include "app/appforms.h"
#include "app/processform.h"
#include "controls/progressshown.h"
#include "diagnostics/fileaccess.h"
#include "platform/application.h"
#include "platform/currentprompter.h"
#include "platform/text1252.h"

namespace kvr::app {

using platform::fromCp1252;

void QtModelHost::ShowErrorBox(const std::string& text)
{
    platform::prompter().messageBox(fromCp1252(text), "Error", platform::Buttons::Ok, platform::Icon::Error);
}

void QtModelHost::ShowMessage(const std::string& text, const std::string& caption)
{
    // With no caption the prompter's plain message is used; with a caption, a box with no icon.
    if (caption.empty())
        platform::prompter().showMessage(fromCp1252(text));
    else
        platform::prompter().messageBox(fromCp1252(text), fromCp1252(caption), platform::Buttons::Ok, platform::Icon::None);
}

void QtModelHost::ShowWarning(const std::string& text)
{
    platform::prompter().messageBox(fromCp1252(text), "Warning", platform::Buttons::Ok, platform::Icon::Exclamation);
}

void QtModelHost::SetProgress(int position)
{
    // With no process form the progress value is dropped. The range comes from the bar's own
    // minimum and maximum.
    if (ProcessForm)
        controls::ShowProgress(*ProcessForm->ProgressBar, ProcessForm->ProgressBar->minimum(),
                               ProcessForm->ProgressBar->maximum(), position);
}

std::uint32_t QtModelHost::CurrentTime()
{
    // Seconds since the epoch, truncated to 32 bits.
    return static_cast<std::uint32_t>(std::time(nullptr));
}

std::string QtModelHost::UserName()
{
    // The first non-empty variable wins; a variable set to an empty string is skipped.
    for (const char* variable : {"USER", "LOGNAME", "USERNAME"}) {
        if (const char* name = std::getenv(variable); name && *name)
            return name;
    }
    // Started without a login environment (a service, a desktop launcher): the account's own name.
    if (const passwd* account = ::getpwuid(::geteuid()); account && account->pw_name)
        return account->pw_name;
    // Empty when neither the environment nor the account database gives a name.
    return {};
}

model::ReportPlace QtModelHost::ReportFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (data.isEmpty())
        return {{}, "The program's data folder is not known (no home folder)."};
    // Made as every folder of the program's own is: closed to others, and only on a way nobody
    // else may change.
    const diag::PrivateFolder folder(platform::ToNativePath(data));
    // The trailing separator lets callers append a file name directly. The folder's Refusal text
    // goes along for the caller to check.
    return {platform::ToNativePath(data + '/'), folder.Refusal()};
}

void ShowReportFile(const std::string& File, const std::function<bool(const QUrl&)>& Open)
{
    const QString path = platform::FromNativePath(File);
    if (Open(QUrl::fromLocalFile(path)))
        return;
    platform::prompter().showMessage("No program to show the report was found. The report was written to\n" + path);
}

void QtModelHost::SetTreeNodeText(void* node, const std::string& text)
{
    // The model passes the tree item as an opaque pointer; a null pointer is ignored.
    if (node)
        static_cast<QTreeWidgetItem*>(node)->setText(0, fromCp1252(text));
}

} // namespace kvr::app
