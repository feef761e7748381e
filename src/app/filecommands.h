#pragma once
// The project file commands: New, Close, Open, open a recent file, Save, Save As, Save copy as,
// and the device commands Add, Copy, Remove, Extract and Replace. They choose files and ask
// through the prompter, call the project in a fixed order and tell the main window what to
// bring up to date. The window's fields are held by reference, so the commands run the same on
// the window and in a test.

#include <functional>
#include <memory>
#include <string>

#include "app/preferences.h"
#include "app/projectaccess.h"
#include "app/projectfiles.h"

namespace kvr::app {

// The recent-file key as the main window writes it; keys compare without case.
inline constexpr const char* RecentKey = "Software\\KVR\\Kx7300\\Definition";
inline constexpr const char* ProjectFilter = "KVR KX7300 Project|*.kvp";
inline constexpr const char* DeviceFilter = "Device Data|*.kvf";
inline constexpr const char* AutoSaveSkippedNote = "Not autosaved: limit exceeded";

// What the commands need of the main window.
class FileCommandHost {
public:
    virtual ~FileCommandHost() = default;
    // The progress window is shown: a long operation runs.
    virtual bool IsProcessing() = 0;
    // Commits or hides the in-place editors of the pages before a project goes.
    virtual void CommitPageEditors() {}
    virtual void StopTimers() = 0;
    virtual void StartTimers() = 0;
    virtual void CloseTransferConnection() {}
    // The project is gone: hide its pages, forget page selections.
    virtual void ProjectClosed() = 0;
    virtual void BuildProjectTree() = 0;
    virtual void SelectRoot() = 0;
    virtual void UpdateCaption() = 0;
    virtual void ShowFileDate(const std::string& /*Date*/) {}
    // A short note in the status bar; empty clears it.
    virtual void ShowStatusNote(const std::string& /*Text*/) {}
    virtual void RecentListChanged() = 0;
    // A device exceeds a limit: show the configuration check list instead.
    virtual void ShowCheckList() = 0;
    // The selected device was removed: clear the tree's selection and hide the device page.
    virtual void DeviceRemoved() = 0;
    // The protocol, level 2.
    virtual void Log(const std::string& Line) = 0;
};

// The main window's fields the commands work on.
struct ProjectFields {
    std::unique_ptr<ProjectAccess>& Project;
    std::string& ProjectFileName;
    int& CurDevice;
    const TPreferences& Prefs;
    int& AutoSaveSeconds;
};

class ProjectFileCommands {
public:
    using Factory = std::function<std::unique_ptr<ProjectAccess>()>;

    // Installs the folder every file dialog opens in (DocumentFolder) for as long as it lives.
    ProjectFileCommands(ProjectFields Fields, FileCommandHost& Host, Factory CreateProject);
    ~ProjectFileCommands();
    ProjectFileCommands(const ProjectFileCommands&) = delete;
    ProjectFileCommands& operator=(const ProjectFileCommands&) = delete;

    // The project's folder; for a project never saved the folder of the last project, else the
    // user's documents folder.
    std::string DocumentFolder() const;

    bool NewProject();
    bool CloseProject();
    // 1 saved, 0 not saved.
    int SaveProject();
    // The timed save: while a device exceeds a limit it is skipped, and the status bar says so.
    int AutoSave();
    // Loads into a new project first: a file that cannot be read leaves the open project, the
    // file name and the recent list as they were.
    bool OpenProject();
    bool OpenRecent(const std::string& FileName);
    // True once the project has been saved (or a copy of it) since it was created or opened.
    bool SavedSinceOpened() const { return FSaved; }

    // The menu commands.
    void New2Click();
    void New1Click();
    void Save1Click();
    void SaveAs1Click();
    void Savecopyas1Click();
    void AddDevice();
    void CopyDevice2Click();
    void RemoveDevice1Click();
    void ExtractMPJ1Click();
    void LoadexistingDevice1Click();
    // The device commands on the device they were given for (the Click ones: the selected one).
    void CopyDevice(int Device);
    void RemoveDevice(int Device);
    void ExtractDevice(int Device);
    void ReplaceDeviceFromFile(int Device);

private:
    // Loads the file into a new project and, once the open one is closed, puts it in its place.
    bool OpenFile(const std::string& FileName, bool StopTimersWhileLoading);
    // Puts a project in place of none (NewProject's steps after the close).
    void TakeProject(std::unique_ptr<ProjectAccess> Project, const std::string& FileName);
    // Finishes the edit in progress; false (the check list shown) while a device exceeds a limit.
    bool MaySave();
    bool OverLimit();
    // Shows why the file system cannot take the name; true when it can.
    bool UsableName(const std::string& FileName);
    void RecordRecent(const std::string& FileName);
    void FileNotSaved();
    // Whether a save may go on to replace Target: every backup level can be kept, and a file
    // changed on disk since this program read or wrote it is overwritten only when the user says so.
    bool MayReplace(const std::string& Target, int Levels);
    void Remember(const std::string& Target);
    // A line of the backup steps, which names files by their paths, to the log (stored text).
    void LogPathLine(const std::string& Line);

    ProjectFields F;
    FileCommandHost& Host;
    Factory CreateProject;
    // The project file as this program last read or wrote it.
    std::string FStampedFile;
    FileStamp FStamp;
    bool FSaved = false;
};

} // namespace kvr::app
