#include "app/filecommands.h"

#include <algorithm>
#include <filesystem>

#include <QDir>
#include <QStandardPaths>

#include "app/projectfiles.h"
#include "app/recent.h"
#include "diagnostics/codepage.h"
#include "diagnostics/fileaccess.h"
#include "model/atomicfile.h"
#include "model/modelhost.h"
#include "platform/application.h"
#include "platform/currentprompter.h"
#include "platform/settingsstore.h"

namespace kvr::app {

namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

platform::Prompter& Ask() { return platform::prompter(); }

std::optional<std::string> ChooseSave(const QString& Filter, const QString& Ext, const std::string& InitialDir,
                                      const std::string& Proposal)
{
    platform::FileChoice choice;
    choice.filter = Filter;
    choice.defaultExt = Ext;
    if (!InitialDir.empty())
        choice.initialDir = platform::FromNativePath(InitialDir);
    choice.fileName = platform::FromNativePath(SaveDialogProposal(Proposal));
    const std::optional<QString> chosen = Ask().saveFileName(choice);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    return platform::ToNativePath(*chosen);
}

// Opens where the project's other files are (the document folder).
std::optional<std::string> ChooseOpen(const QString& Filter, const QString& Ext)
{
    platform::FileChoice choice;
    choice.filter = Filter;
    choice.defaultExt = Ext;
    const std::optional<QString> chosen = Ask().openFileName(choice);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    return platform::ToNativePath(*chosen);
}

// The folder of the project last opened or saved: the newest entry of the recent list.
std::string LastProjectFolder()
{
    const std::vector<TRecent::Entry> entries = TRecent(platform::settingsStore(), RecentKey).MenuEntries();
    if (entries.empty())
        return {};
    const std::filesystem::path folder = std::filesystem::path(entries.front().Name).parent_path();
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error) ? folder.string() : std::string();
}

std::string DocumentsFolder()
{
    return platform::ToNativePath(platform::existingStandardFolder(QStandardPaths::DocumentsLocation));
}

// The save dialog of a project, opened where the proposal belongs.
std::optional<std::string> ChooseProjectSave(const std::string& Proposal)
{
    const SaveDialogStart start = ProjectSaveDialogStart(Proposal, LastProjectFolder(), DocumentsFolder());
    return ChooseSave(ProjectFilter, "kvp", start.Folder, start.Name);
}

} // namespace

ProjectFileCommands::ProjectFileCommands(ProjectFields Fields, FileCommandHost& Host, Factory CreateProject)
    : F(Fields), Host(Host), CreateProject(std::move(CreateProject))
{
    // Every file dialog of the program opens where the project is.
    platform::setDocumentFolderSource([this] { return platform::FromNativePath(DocumentFolder()); });
}

ProjectFileCommands::~ProjectFileCommands() { platform::setDocumentFolderSource({}); }

std::string ProjectFileCommands::DocumentFolder() const
{
    return ProjectSaveDialogStart(F.ProjectFileName, LastProjectFolder(), DocumentsFolder()).Folder;
}

bool ProjectFileCommands::CloseProject()
{
    if (Host.IsProcessing()) {
        Ask().refuse("Unable to create, open or close a project while processing!");
        return false;
    }
    Host.CommitPageEditors();
    if (!F.Project)
        return true;
    Host.StopTimers();
    bool closing = true;
    if (F.Project->IsChanged()) {
        switch (Ask().messageBox("Save changes to disk?", "Close file", Buttons::YesNoCancel, Icon::Question)) {
        case Answer::Yes: closing = SaveProject() == 1; break;
        case Answer::No: break;
        default: closing = false; break;
        }
    }
    if (!closing) {
        Host.StartTimers();
        return false;
    }
    Host.CloseTransferConnection();
    F.Project.reset();
    Host.ProjectClosed();
    return true;
}

void ProjectFileCommands::TakeProject(std::unique_ptr<ProjectAccess> Project, const std::string& FileName)
{
    F.Project = std::move(Project);
    F.Project->SetFitOptions(F.Prefs.FitOptions());
    FSaved = false;
    F.CurDevice = -1;
    F.ProjectFileName = FileName;
    Host.BuildProjectTree();
    Host.SelectRoot();
    Host.UpdateCaption();
    Host.StartTimers();
}

bool ProjectFileCommands::NewProject()
{
    if (!CloseProject())
        return false;
    std::unique_ptr<ProjectAccess> project = CreateProject ? CreateProject() : nullptr;
    if (!project) {
        model::ShowError("Application", "Show", "Not enough memory!");
        return false;
    }
    TakeProject(std::move(project), {});
    return true;
}

void ProjectFileCommands::New2Click()
{
    NewProject(); // sets the fitting options, builds the tree and updates the caption
}

int ProjectFileCommands::SaveProject()
{
    F.AutoSaveSeconds = 0;
    if (!F.Project)
        return 0;
    // Every road to the file meets the limits: a device beyond them is never written.
    if (!MaySave())
        return 0;
    if (F.ProjectFileName.empty()) {
        const std::optional<std::string> chosen = ChooseProjectSave({});
        if (!chosen || !UsableName(*chosen))
            return 0;
        F.ProjectFileName = *chosen;
    }
    if (!UsableName(F.ProjectFileName))
        return 0;
    // A project opened through a link is saved into the file the link names, its backups beside it.
    const std::string target = model::ResolveLinks(F.ProjectFileName);
    const int levels = std::min(F.Prefs.BackupLevels(), 9);
    if (!MayReplace(target, levels))
        return 0;
    // The new file is complete on disk before any backup moves, and the project file and every
    // backup level stay whole whenever the program is stopped.
    std::vector<std::string> notes;
    const int result = F.Project->SaveToDisk(target, [&](const std::string& CompleteFile) {
        return ReplaceWithBackups(
            CompleteFile, target, levels, [this](const std::string& line) { LogPathLine(line); }, {},
            [&notes](const std::string& note) { notes.push_back(note); });
    });
    if (result == 1) {
        Remember(target);
        // A failed save keeps the date of the last one that succeeded.
        Host.ShowFileDate(F.Project->GetFileDate());
    }
    FSaved = FSaved || result != 0;
    Host.UpdateCaption();
    for (const std::string& note : notes)
        Ask().messageBox(platform::FromNativePath(note), "Warning", Buttons::Ok, Icon::Exclamation);
    // A save that never created its file leaves the recent list alone.
    if (diag::KindOf(target) == diag::FileKind::Regular)
        RecordRecent(F.ProjectFileName);
    return result;
}

void ProjectFileCommands::Remember(const std::string& Target)
{
    FStampedFile = Target;
    FStamp = EntryStampOf(Target);
    FStamp.Hash = F.Project->FileCrc();
}

bool ProjectFileCommands::MayReplace(const std::string& Target, int Levels)
{
    if (const std::string problem = BackupProblem(Target, Levels); !problem.empty()) {
        Ask().messageBox(platform::FromNativePath(problem), "Warning", Buttons::Ok, Icon::Exclamation);
        return false;
    }
    // Another program (or a second instance) may have saved the file since this one read it.
    if (Target != FStampedFile || !EntryStampOf(Target).Exists || StillHolds(Target, FStamp))
        return true;
    return Ask().messageBox(platform::FromNativePath("The file " + F.ProjectFileName +
                                                     " was changed by another program since it was opened. Overwrite it?"),
                            "Warning", Buttons::YesNo, Icon::Exclamation) == Answer::Yes;
}

bool ProjectFileCommands::MaySave()
{
    // What is being typed belongs to what is saved, and may change the limits.
    Host.CommitPageEditors();
    if (OverLimit())
        return false;
    Host.ShowStatusNote({});
    return true;
}

int ProjectFileCommands::AutoSave()
{
    if (!F.Project)
        return 0;
    Host.CommitPageEditors();
    // No window pops up behind the user's back; the note stays until a save is made.
    if (F.Project->CountDevicesOverLimit() > 0) {
        Host.ShowStatusNote(AutoSaveSkippedNote);
        return 0;
    }
    return SaveProject();
}

bool ProjectFileCommands::OverLimit()
{
    if (!F.Project || F.Project->CountDevicesOverLimit() <= 0)
        return false;
    Host.ShowCheckList();
    return true;
}

bool ProjectFileCommands::UsableName(const std::string& FileName)
{
    const std::string reason = UnusableFileNameReason(FileName);
    if (reason.empty())
        return true;
    Ask().messageBox(platform::FromNativePath(reason), "Warning", Buttons::Ok, Icon::Exclamation);
    return false;
}

void ProjectFileCommands::LogPathLine(const std::string& Line)
{
    Host.Log(diag::PathText(Line));
}

void ProjectFileCommands::RecordRecent(const std::string& FileName)
{
    TRecent(platform::settingsStore(), RecentKey).Add(FileName);
    Host.RecentListChanged();
}

void ProjectFileCommands::FileNotSaved()
{
    Ask().messageBox("File not saved!", "Warning", Buttons::Ok, Icon::Exclamation);
    Host.UpdateCaption();
}

void ProjectFileCommands::Save1Click()
{
    if (!F.Project || !MaySave())
        return;
    if (SaveProject() == 0)
        FileNotSaved();
    else
        Host.UpdateCaption();
}

void ProjectFileCommands::SaveAs1Click()
{
    if (!F.Project || !MaySave())
        return;
    const std::optional<std::string> chosen = ChooseProjectSave(F.ProjectFileName);
    if (!chosen || !UsableName(*chosen))
        return;
    F.ProjectFileName = *chosen; // the project carries the new name even when the save fails
    if (SaveProject() == 0)
        FileNotSaved();
    else
        Host.UpdateCaption();
}

void ProjectFileCommands::Savecopyas1Click()
{
    if (!F.Project || !MaySave())
        return;
    const std::optional<std::string> chosen = ChooseProjectSave(CopyProposal(F.ProjectFileName));
    if (!chosen || !UsableName(*chosen))
        return;
    // A copy onto the project's own file is the project saved: with its backups, and known as
    // this program's own save afterwards.
    if (!F.ProjectFileName.empty() && SameFile(*chosen, F.ProjectFileName)) {
        if (SaveProject() == 0)
            FileNotSaved();
        else
            Host.UpdateCaption();
        return;
    }
    F.Project->SaveCopyToDisk(*chosen);
}

bool ProjectFileCommands::OpenFile(const std::string& GivenName, bool StopTimersWhileLoading)
{
    const std::string FileName = AbsoluteFileName(GivenName);
    if (Host.IsProcessing()) {
        Ask().refuse("Unable to create, open or close a project while processing!");
        return false;
    }
    std::unique_ptr<ProjectAccess> loaded = CreateProject ? CreateProject() : nullptr;
    if (!loaded) {
        model::ShowError("Application", "Show", "Not enough memory!");
        return false;
    }
    loaded->SetFitOptions(F.Prefs.FitOptions());
    // A save of this project that was stopped midway is completed (or cleared) first.
    const std::string target = model::ResolveLinks(FileName);
    FinishInterruptedSave(target, [this](const std::string& line) { LogPathLine(line); });
    // So does the temporary file of a save killed while it wrote.
    model::RemoveStaleTemporaries(target);
    // Taken before reading: a file changed meanwhile counts as changed by another program.
    FileStamp stamp = EntryStampOf(target);
    if (StopTimersWhileLoading && F.Project)
        Host.StopTimers();
    const bool ok = loaded->LoadFromDisk(FileName);
    if (StopTimersWhileLoading && F.Project)
        Host.StartTimers();
    if (!ok)
        return false; // the data model has said why
    if (!CloseProject())
        return false;
    // The CRC of the bytes the load read: the file is not read again for it.
    stamp.Hash = loaded->FileCrc();
    TakeProject(std::move(loaded), FileName);
    FStampedFile = target;
    FStamp = stamp;
    RecordRecent(FileName);
    return true;
}

bool ProjectFileCommands::OpenProject()
{
    const std::optional<std::string> chosen = ChooseOpen(ProjectFilter, "kvp");
    if (!chosen)
        return false;
    return OpenFile(*chosen, true);
}

void ProjectFileCommands::New1Click()
{
    OpenProject(); // builds the tree, selects the root and updates the caption
}

bool ProjectFileCommands::OpenRecent(const std::string& FileName)
{
    return OpenFile(FileName, false);
}

void ProjectFileCommands::AddDevice()
{
    if (!F.Project)
        return;
    F.Project->AddDevice();
    Host.BuildProjectTree();
}

void ProjectFileCommands::CopyDevice2Click() { CopyDevice(F.CurDevice); }

void ProjectFileCommands::CopyDevice(int Device)
{
    if (!F.Project || Device < 0 || Device >= F.Project->DeviceCount())
        return;
    if (F.Project->IsDummy(Device)) {
        Ask().showMessage("Cannot copy a device of a type which is not KX7300!");
        return;
    }
    F.Project->CopyDevice(Device);
    Host.BuildProjectTree();
}

void ProjectFileCommands::RemoveDevice1Click() { RemoveDevice(F.CurDevice); }

void ProjectFileCommands::RemoveDevice(int Device)
{
    if (!F.Project)
        return;
    if (Device < 0 || Device >= F.Project->DeviceCount()) {
        Ask().showMessage("Please select a device first!");
        return;
    }
    if (Ask().messageBox("Are you sure to delete this device?", "Confirm", Buttons::OkCancel, Icon::Question) != Answer::Ok)
        return;
    F.Project->DeleteDevice(Device);
    // The selection goes with it, also where another device was selected since: its index moved.
    Host.DeviceRemoved();
    F.CurDevice = -1;
    Host.BuildProjectTree();
}

void ProjectFileCommands::ExtractMPJ1Click() { ExtractDevice(F.CurDevice); }

void ProjectFileCommands::ExtractDevice(int Device)
{
    if (!F.Project || Device < 0 || Device >= F.Project->DeviceCount() || !MaySave())
        return;
    const std::optional<std::string> chosen = ChooseSave(DeviceFilter, "kvf", {}, "*.kvf");
    if (!chosen || !UsableName(*chosen))
        return;
    F.Project->SaveDevice(Device, *chosen);
}

void ProjectFileCommands::LoadexistingDevice1Click() { ReplaceDeviceFromFile(F.CurDevice); }

void ProjectFileCommands::ReplaceDeviceFromFile(int Device)
{
    if (!F.Project || Device < 0 || Device >= F.Project->DeviceCount())
        return;
    if (Ask().messageBox("Do you really want to overwrite the selected device with data from file?", "Warning",
                         Buttons::YesNo, Icon::Question) != Answer::Yes)
        return;
    const std::optional<std::string> chosen = ChooseOpen(DeviceFilter, "kvf");
    if (!chosen)
        return;
    if (!F.Project->ReplaceDevice(Device, *chosen))
        model::ShowError("CX4AppForm", "Import Device", "An error occured. Unable to import data!");
    Host.BuildProjectTree();
}

} // namespace kvr::app
