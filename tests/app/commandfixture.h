/*
 * Sets up each test of the project file commands with a fresh temporary folder, a scripted
 * prompter that also keeps what the save dialogs propose, an in-memory settings store, a model
 * host and a window that records every call. SetUp installs the prompter, the store and the model
 * host as the process-wide ones. TearDown clears the model host and the prompter and deletes the
 * folder. The ProjectFileCommands member is built from the fixture's project, file name, device
 * index, preferences and auto-save fields, the recording window, and a lambda returning
 * NewProject().
 */
#pragma once
// The file commands on the data model in a temporary folder: scripted answers, settings in
// memory, and a main window that records what it is asked to do.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include "../support/tempfolder.h"

#include "app/filecommands.h"
#include "app/qtmodelhost.h"
#include "app/recent.h"
#include "model/device.h"
#include "model/modelhost.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/settingsstore.h"

namespace apptest {

// Keeps the names proposed by the save dialogs and the folders they open in.
class Prompts : public kvr::platform::ScriptedPrompter {
public:
    std::vector<QString> proposals;
    std::vector<QString> folders;
    // Records the proposed name and starting folder before asking the script, so they are kept
    // whatever answer the script gives, including a cancel.
    std::optional<QString> saveFileName(const kvr::platform::FileChoice& choice) override
    {
        proposals.push_back(choice.fileName);
        folders.push_back(choice.initialDir);
        return ScriptedPrompter::saveFileName(choice);
    }
    // Only message-box and message records count; every other record kind is skipped, and the
    // texts keep the order in which they were shown.
    std::vector<QString> Texts() const
    {
        std::vector<QString> texts;
        for (const auto& r : records())
            if (r.kind == Record::MessageBox || r.kind == Record::Message)
                texts.push_back(r.text);
        return texts;
    }
};

// Each notification appends its own name to calls; status notes, file dates and log lines go to
// their own vectors, and IsProcessing returns whatever a test sets in processing.
class RecordingWindow : public kvr::app::FileCommandHost {
public:
    std::vector<std::string> calls;
    std::vector<std::string> log;
    bool processing = false;

    bool IsProcessing() override { return processing; }
    void StopTimers() override { calls.push_back("StopTimers"); }
    void StartTimers() override { calls.push_back("StartTimers"); }
    void ProjectClosed() override { calls.push_back("ProjectClosed"); }
    void BuildProjectTree() override { calls.push_back("BuildProjectTree"); }
    void SelectRoot() override { calls.push_back("SelectRoot"); }
    void UpdateCaption() override { calls.push_back("UpdateCaption"); }
    void RecentListChanged() override { calls.push_back("RecentListChanged"); }
    void ShowCheckList() override { calls.push_back("ShowCheckList"); }
    void DeviceRemoved() override { calls.push_back("DeviceRemoved"); }
    void ShowStatusNote(const std::string& text) override { notes.push_back(text); }
    void ShowFileDate(const std::string& date) override { dates.push_back(date); }
    std::vector<std::string> dates;
    std::vector<std::string> notes;
    void Log(const std::string& line) override { log.push_back(line); }
    // Checks only that the call happened at least once, not its order or how often.
    bool Called(const std::string& name) const { return std::find(calls.begin(), calls.end(), name) != calls.end(); }
};

class CommandFixture : public ::testing::Test {
protected:
    std::filesystem::path dir;
    Prompts* prompts = nullptr;
    kvr::platform::MemorySettingsStore* store = nullptr;
    kvr::app::QtModelHost modelHost;
    RecordingWindow window;

    std::unique_ptr<kvr::app::ProjectAccess> project;
    std::string fileName;
    int curDevice = -1;
    kvr::app::TPreferences prefs = kvr::app::TPreferences::Defaults();
    int autoSave = 7;
    // Members are initialised in declaration order, so commands must stay below project, fileName,
    // curDevice, prefs and autoSave, which it is given.
    kvr::app::ProjectFileCommands commands{kvr::app::ProjectFields{project, fileName, curDevice, prefs, autoSave}, window,
                                           [] { return kvr::app::NewProject(); }};

    void SetUp() override
    {
        // An empty path makes the assertion fail, and SetUp stops before it installs the prompter,
        // the store or the model host.
        dir = kvr::testsupport::NewTempFolder("kvr_app");
        ASSERT_FALSE(dir.empty());
        auto script = std::make_unique<Prompts>();
        // The raw pointer is taken before ownership moves to the platform, so tests can still
        // reach the prompter afterwards; the store below is kept the same way.
        prompts = script.get();
        kvr::platform::setPrompter(std::move(script));
        auto settings = std::make_unique<kvr::platform::MemorySettingsStore>();
        store = settings.get();
        kvr::platform::setSettingsStore(std::move(settings));
        kvr::model::SetModelHost(&modelHost);
    }
    void TearDown() override
    {
        kvr::model::SetModelHost(nullptr);
        kvr::platform::setPrompter(nullptr);
        std::filesystem::remove_all(dir);
    }

    std::string P(const std::string& name) const { return (dir / name).string(); }
    // Only valid once a command has created or opened a project; project starts out null.
    kvr::model::TProject& Model() { return *project->Model(); }
    std::vector<std::string> Recent() const
    {
        std::vector<std::string> names;
        // A fresh TRecent over the same in-memory store and key reads back whatever the commands
        // stored.
        for (const auto& e : kvr::app::TRecent(*store, kvr::app::RecentKey).MenuEntries())
            names.push_back(e.Name);
        return names;
    }
    // A saved project of the given devices, written by the data model itself.
    std::string SavedProject(const std::string& name, const std::vector<std::string>& devices)
    {
        kvr::model::TProject saved;
        saved.SetName("Fixture");
        for (const std::string& device : devices)
            saved.Device(saved.AddDevice())->SetName(device);
        // EXPECT rather than ASSERT: a failed save is reported, but the path is still returned to
        // the test.
        EXPECT_EQ(saved.SaveToDisk(P(name), true), 1);
        return P(name);
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file in binary mode; a missing file gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

} // namespace apptest
