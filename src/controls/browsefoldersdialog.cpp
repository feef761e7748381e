/*
 * Turns the dialog's root and flag settings into a platform folder prompt and records what the
 * user picks. Execute fills a FolderChoice from Title, the last chosen folder, the root folder and
 * the option bits, then asks the current prompter. If the prompt is cancelled, the folder and
 * display name stay as they were.
 */
#include "controls/browsefoldersdialog.h"

#include "platform/currentprompter.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kvr::controls {

QString rootFolder(tagTBrowseFoldersRoot root)
{
    switch (root) {
    case bfrDesktop:
    case bfrDesktopDir:
        return platform::existingStandardFolder(QStandardPaths::DesktopLocation);
    case bfrPersonal:
        return platform::existingStandardFolder(QStandardPaths::DocumentsLocation);
    case bfrFonts:
        return platform::existingStandardFolder(QStandardPaths::FontsLocation);
    case bfrPrograms:
    case bfrStartMenu:
        return platform::existingStandardFolder(QStandardPaths::ApplicationsLocation);
    case bfrDrives:
        return QDir::rootPath();
    // Any root not listed above starts from the user's home folder.
    default:
        return QDir::homePath();
    }
}

unsigned folderOptions(const TBrowseFoldersFlags& flags)
{
    unsigned options = 0;
    // Each flag ORs in one bit, so a repeated flag adds nothing.
    for (const tagTBrowseFoldersFlag flag : flags) {
        switch (flag) {
        case bffBrowseForComputer: options |= platform::FolderComputers; break;
        case bffBrowseForPrinter: options |= platform::FolderPrinters; break;
        case bffDontGoBelowDomain: options |= platform::FolderStayInDomain; break;
        case bffReturnsAncestors: options |= platform::FolderAncestors; break;
        case bffReturnOnlyDirs: options |= platform::FolderDirsOnly; break;
        case bffEditBox: options |= platform::FolderEditBox; break;
        case bffStatusText: options |= platform::FolderStatusText; break;
        case bffNewDialogStyle: options |= platform::FolderNewFolder; break;
        }
    }
    return options;
}

bool TBrowseFoldersDialog::Execute()
{
    platform::FolderChoice choice;
    choice.caption = Title;
    choice.initialDir = folder_;
    choice.rootDir = rootFolder(Root);
    choice.options = folderOptions(Options);
    const std::optional<QString> chosen = platform::prompter().chooseFolder(choice);
    if (!chosen)
        return false;
    // For example, "/data/docs/" cleans to "/data/docs" and shows "docs". A root such as "/" has
    // an empty dirName, so the full path is shown instead.
    const QString name = QDir(QDir::cleanPath(*chosen)).dirName();
    displayName_ = name.isEmpty() ? *chosen : name;
    folder_ = *chosen;
    return true;
}

bool TBrowseFoldersDialog::Execute(QWidget*)
{
    return Execute();
}

} // namespace kvr::controls
