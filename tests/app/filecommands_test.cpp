// The project file commands on the data model, with scripted answers in a temporary folder.
#include "commandfixture.h"

#include "../support/hostilefiles.h"

#include "app/projectfiles.h"
#include "model/dspfitdevice.h"
#include "model/summingbuses.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/wait.h>

using namespace kvr::app;
using apptest::CommandFixture;
using kvr::platform::Answer;

namespace {
namespace fs = std::filesystem;
namespace ts = kvr::testsupport;
}

TEST_F(CommandFixture, NewAddSaveWritesTheFileAndASecondSaveRotatesTheBackups)
{
    ASSERT_TRUE(commands.NewProject());
    EXPECT_TRUE(fileName.empty());
    commands.AddDevice();
    ASSERT_EQ(project->DeviceCount(), 1);
    EXPECT_TRUE(project->IsChanged());

    prompts->file(QString::fromStdString(P("studio.kvp")));
    commands.Save1Click();
    EXPECT_EQ(fileName, P("studio.kvp"));
    EXPECT_TRUE(fs::exists(P("studio.kvp")));
    EXPECT_FALSE(project->IsChanged());
    EXPECT_EQ(autoSave, 0);
    EXPECT_EQ(Recent(), std::vector<std::string>{P("studio.kvp")});
    EXPECT_TRUE(window.log.empty()); // nothing to rotate yet
    EXPECT_TRUE(prompts->Texts().empty()) << prompts->Texts().front().toStdString();

    const std::string first = Read(P("studio.kvp"));
    commands.AddDevice();
    commands.Save1Click();
    EXPECT_EQ(window.log, std::vector<std::string>{"Renaming:" + P("studio.kvp") + " to " + P("studio.kv1")});
    EXPECT_EQ(Read(P("studio.kv1")), first);
    EXPECT_NE(Read(P("studio.kvp")), first);
    commands.Save1Click();
    EXPECT_EQ(window.log, (std::vector<std::string>{"Renaming:" + P("studio.kvp") + " to " + P("studio.kv1"),
                                                    "Renaming:" + P("studio.kv1") + " to " + P("studio.kv2"),
                                                    "Renaming:" + P("studio.kvp") + " to " + P("studio.kv1")}));
    EXPECT_EQ(Read(P("studio.kv2")), first);
    EXPECT_EQ(Recent(), std::vector<std::string>{P("studio.kvp")});
    EXPECT_TRUE(prompts->scriptUsedUp());
}

TEST_F(CommandFixture, CancellingTheSaveDialogOfANewProjectSaysFileNotSaved)
{
    ASSERT_TRUE(commands.NewProject());
    prompts->file(std::nullopt);
    prompts->answer(Answer::Ok);
    commands.Save1Click();
    EXPECT_EQ(prompts->Texts(), std::vector<QString>{"File not saved!"});
    EXPECT_TRUE(fileName.empty());
    EXPECT_TRUE(Recent().empty());
}

TEST_F(CommandFixture, ANameTheFileSystemCannotTakeIsRefusedWithoutTakingIt)
{
    ASSERT_TRUE(commands.NewProject());
    const std::string tooLong = P(std::string(300, 'x') + ".kvp");
    prompts->file(QString::fromStdString(tooLong));
    prompts->answer(Answer::Ok); // the reason
    prompts->answer(Answer::Ok); // File not saved!
    commands.SaveAs1Click();
    EXPECT_TRUE(fileName.empty());
    ASSERT_EQ(prompts->Texts().size(), 1u);
    EXPECT_TRUE(prompts->Texts()[0].contains("too long"));
    EXPECT_TRUE(Recent().empty());

    // A long path whose parts all fit is handed over whole.
    std::string deep = dir.string();
    for (int i = 0; i < 14; ++i)
        deep += "/" + std::string(20, 'd');
    fs::create_directories(deep);
    prompts->file(QString::fromStdString(deep + "/studio.kvp"));
    commands.SaveAs1Click();
    EXPECT_EQ(fileName, deep + "/studio.kvp");
    EXPECT_GT(fileName.size(), 255u);
    EXPECT_TRUE(fs::exists(deep + "/studio.kvp"));
}

TEST_F(CommandFixture, SaveCopyAsProposesACopyNameAndKeepsTheChangedState)
{
    ASSERT_TRUE(commands.NewProject());
    commands.AddDevice();
    prompts->file(QString::fromStdString(P("studio_copy.kvp")));
    commands.Savecopyas1Click();
    EXPECT_EQ(prompts->proposals.back(), QString("_copy.kvp"));

    prompts->file(QString::fromStdString(P("studio.kvp")));
    commands.SaveAs1Click();
    ASSERT_FALSE(project->IsChanged());
    commands.AddDevice();
    Model().SetName("Edited");
    prompts->file(QString::fromStdString(P("other.kvp")));
    commands.Savecopyas1Click();
    EXPECT_EQ(prompts->proposals.back(), QString("studio_copy.kvp"));
    EXPECT_EQ(prompts->folders.back(), QString::fromStdString(dir.string()));
    EXPECT_TRUE(fs::exists(P("other.kvp")));
    EXPECT_EQ(fileName, P("studio.kvp"));
    EXPECT_TRUE(project->IsChanged());
    EXPECT_TRUE(Model().IsModified());
    EXPECT_TRUE(Model().Device(1)->IsChanged());
    EXPECT_EQ(Recent(), std::vector<std::string>{P("studio.kvp")});

    // Closing asks, so the edits are not lost.
    prompts->answer(Answer::Cancel);
    EXPECT_FALSE(commands.CloseProject());
    EXPECT_EQ(prompts->Texts().back(), QString("Save changes to disk?"));
}

// A save dialog opens in the project's own folder with its whole name; a project never saved
// opens where the last project was, else in the documents folder, never in the program's.
TEST_F(CommandFixture, SaveDialogsOpenWhereTheProjectBelongs)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(commands.NewProject());
    prompts->file(std::nullopt);
    prompts->answer(Answer::Ok); // File not saved!
    commands.Save1Click();
    // A documents folder the machine does not have is not offered: the home folder stands in.
    EXPECT_EQ(prompts->folders.back(), QFileInfo(documents).isDir() ? documents : QDir::homePath());
    EXPECT_EQ(prompts->proposals.back(), QString());

    fs::create_directories(dir / "own");
    prompts->file(QString::fromStdString(SavedProject("own/studio.kvp", {"Frame 1"})));
    ASSERT_TRUE(commands.OpenProject());
    const QString own = QString::fromStdString((dir / "own").string());
    struct Case {
        const char* command;
        void (ProjectFileCommands::*click)();
        const char* proposal;
    };
    for (const Case& c : {Case{"Save As", &ProjectFileCommands::SaveAs1Click, "studio.kvp"},
                          Case{"Save copy as", &ProjectFileCommands::Savecopyas1Click, "studio_copy.kvp"}}) {
        prompts->file(std::nullopt);
        (commands.*c.click)();
        EXPECT_EQ(prompts->folders.back(), own) << c.command;
        EXPECT_EQ(prompts->proposals.back(), QString(c.proposal)) << c.command;
    }

    // A new project's first save starts in the folder the last project came from.
    ASSERT_TRUE(commands.NewProject());
    prompts->file(std::nullopt);
    prompts->answer(Answer::Ok);
    commands.Save1Click();
    EXPECT_EQ(prompts->folders.back(), own);
    prompts->file(std::nullopt);
    commands.Savecopyas1Click();
    EXPECT_EQ(prompts->folders.back(), own);
    EXPECT_EQ(prompts->proposals.back(), QString("_copy.kvp"));
    EXPECT_TRUE(prompts->scriptUsedUp());
}

TEST_F(CommandFixture, CloseOfAChangedProject)
{
    ASSERT_TRUE(commands.NewProject());
    commands.AddDevice();
    ProjectAccess* open = project.get();
    window.calls.clear();

    prompts->answer(Answer::Cancel);
    EXPECT_FALSE(commands.CloseProject());
    EXPECT_EQ(project.get(), open);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"StopTimers", "StartTimers"}));
    EXPECT_EQ(prompts->records().back().caption, QString("Close file"));

    // Yes with a cancelled save dialog: the save failed, the project stays.
    prompts->answer(Answer::Yes);
    prompts->file(std::nullopt);
    EXPECT_FALSE(commands.CloseProject());
    EXPECT_EQ(project.get(), open);

    window.calls.clear();
    prompts->answer(Answer::No);
    EXPECT_TRUE(commands.CloseProject());
    EXPECT_EQ(project, nullptr);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"StopTimers", "ProjectClosed"}));
    EXPECT_TRUE(prompts->scriptUsedUp());
}

// A device beyond a limit never reaches the disk, whichever road leads there: the commands and
// the close question show the check list and keep the project open, the timed save is skipped
// with a note in the status bar. The file and its backups stay as they were.
TEST_F(CommandFixture, NoRoadWritesADeviceBeyondALimit)
{
    const std::string other = SavedProject("other.kvp", {"Other"});
    const struct {
        const char* name;
        std::function<void()> take;
        bool checkList;
    } roads[] = {
        {"Save", [this] { commands.Save1Click(); }, true},
        {"New Project, Yes to the close question",
         [this] {
             prompts->answer(Answer::Yes);
             commands.New2Click();
         },
         true},
        {"Open, Yes to the close question",
         [this, other] {
             prompts->file(QString::fromStdString(other));
             prompts->answer(Answer::Yes);
             commands.New1Click();
         },
         true},
        {"a recent file, Yes to the close question",
         [this, other] {
             prompts->answer(Answer::Yes);
             commands.OpenRecent(other);
         },
         true},
        {"closing the window, Yes to the close question",
         [this] {
             prompts->answer(Answer::Yes);
             EXPECT_FALSE(commands.CloseProject());
         },
         true},
        {"autosave", [this] { EXPECT_EQ(commands.AutoSave(), 0); }, false},
    };
    const std::string studio = SavedProject("studio.kvp", {"North"});
    const std::string onDisk = Read(studio);
    for (const auto& road : roads) {
        ASSERT_TRUE(commands.OpenRecent(studio)) << road.name;
        kvr::model::TDevice& device = *Model().Device(0);
        const std::uint8_t dsp[] = {0x03, 0x50, 0, 0, 0, 0, 0, 0}; // an 848L in slot 10
        device.SetSetupData(9, dsp);
        while (device.GetHeader()[kvr::model::dh::ProgramBusCount] < 47)
            kvr::model::AddProgramBus(device);
        ASSERT_GT(kvr::model::CountDevicesOverLimit(Model()), 0) << road.name;
        ProjectAccess* open = project.get();
        window.calls.clear();
        window.notes.clear();

        road.take();

        EXPECT_EQ(Read(studio), onDisk) << road.name;
        EXPECT_FALSE(fs::exists(P("studio.kv1"))) << road.name;
        EXPECT_EQ(project.get(), open) << road.name;
        EXPECT_EQ(fileName, studio) << road.name;
        EXPECT_TRUE(project->IsChanged()) << road.name;
        EXPECT_EQ(window.Called("ShowCheckList"), road.checkList) << road.name;
        EXPECT_EQ(window.notes, road.checkList ? std::vector<std::string>{}
                                               : std::vector<std::string>{AutoSaveSkippedNote})
            << road.name;
        EXPECT_TRUE(prompts->scriptUsedUp()) << road.name;
        EXPECT_EQ(prompts->unexpected, 0) << road.name;
        prompts->answer(Answer::No);
        ASSERT_TRUE(commands.CloseProject()) << road.name;
    }
    // Within the limits again, the timed save writes and clears the note.
    ASSERT_TRUE(commands.OpenRecent(studio));
    commands.AddDevice();
    window.notes.clear();
    EXPECT_EQ(commands.AutoSave(), 1);
    EXPECT_NE(Read(studio), onDisk);
    EXPECT_EQ(window.notes, std::vector<std::string>{""});
}

TEST_F(CommandFixture, OpenTakesTheFileAndRecordsIt)
{
    const std::string file = SavedProject("fixture%1.kvp", {"One", "Two"});
    ASSERT_TRUE(commands.NewProject());
    window.calls.clear();
    prompts->file(QString::fromStdString(file));
    commands.New1Click();
    EXPECT_EQ(fileName, file); // a name with "%" exactly as chosen
    EXPECT_EQ(project->DeviceCount(), 2);
    EXPECT_EQ(project->DeviceName(1), "Two");
    EXPECT_FALSE(project->IsChanged());
    EXPECT_EQ(curDevice, -1);
    EXPECT_EQ(Recent(), std::vector<std::string>{file});
    EXPECT_TRUE(window.Called("BuildProjectTree"));
    EXPECT_TRUE(window.Called("SelectRoot"));
    EXPECT_TRUE(prompts->Texts().empty());
}

TEST_F(CommandFixture, ARelativeNameIsRecordedAbsolute)
{
    SavedProject("relative.kvp", {"One"});
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    const bool opened = commands.OpenRecent("relative.kvp"); // as the command line names it
    fs::current_path(before);
    ASSERT_TRUE(opened);
    EXPECT_EQ(fileName, P("relative.kvp"));
    EXPECT_EQ(Recent(), std::vector<std::string>{P("relative.kvp")});
}

TEST_F(CommandFixture, ADamagedProjectFileLeavesTheOpenProjectUntouched)
{
    const std::string good = SavedProject("good.kvp", {"One", "Two", "Three"});
    std::string bytes = Read(good);
    bytes.resize(bytes.size() - 40); // the last device is cut short
    std::ofstream(P("damaged.kvp"), std::ios::binary) << bytes;

    prompts->file(QString::fromStdString(good));
    commands.New1Click();
    commands.AddDevice(); // an unsaved edit
    ProjectAccess* open = project.get();
    const std::vector<std::string> recent = Recent();
    window.calls.clear();

    prompts->file(QString::fromStdString(P("damaged.kvp")));
    prompts->answer(Answer::Ok); // the data model's error
    EXPECT_FALSE(commands.OpenProject());
    EXPECT_EQ(project.get(), open);
    EXPECT_EQ(project->DeviceCount(), 4);
    EXPECT_TRUE(project->IsChanged());
    EXPECT_EQ(fileName, good);
    EXPECT_EQ(Recent(), recent);
    EXPECT_FALSE(window.Called("BuildProjectTree"));
    ASSERT_EQ(prompts->records().back().caption, QString("Error"));

    // The same from the recent list, and for a file that is gone.
    prompts->answer(Answer::Ok);
    EXPECT_FALSE(commands.OpenRecent(P("damaged.kvp")));
    prompts->answer(Answer::Ok);
    EXPECT_FALSE(commands.OpenRecent(P("missing.kvp")));
    EXPECT_EQ(project.get(), open);
    EXPECT_EQ(fileName, good);
    EXPECT_EQ(Recent(), recent);
}

TEST_F(CommandFixture, OpenRefusesWhileProcessingAfterTheFileWasChosen)
{
    const std::string file = SavedProject("p.kvp", {"One"});
    ASSERT_TRUE(commands.NewProject());
    window.processing = true;
    prompts->file(QString::fromStdString(file));
    EXPECT_FALSE(commands.OpenProject());
    EXPECT_EQ(prompts->Texts(), std::vector<QString>{"Unable to create, open or close a project while processing!"});
    EXPECT_EQ(project->DeviceCount(), 0);
    EXPECT_FALSE(commands.NewProject());
}

TEST_F(CommandFixture, RemoveDeviceAsksAndNeedsADevice)
{
    ASSERT_TRUE(commands.NewProject());
    commands.AddDevice();
    commands.AddDevice();
    commands.RemoveDevice1Click();
    EXPECT_EQ(prompts->Texts(), std::vector<QString>{"Please select a device first!"});

    curDevice = 1;
    prompts->answer(Answer::Cancel);
    commands.RemoveDevice1Click();
    EXPECT_EQ(project->DeviceCount(), 2);
    EXPECT_EQ(curDevice, 1);

    prompts->answer(Answer::Ok);
    window.calls.clear();
    commands.RemoveDevice1Click();
    EXPECT_EQ(project->DeviceCount(), 1);
    EXPECT_EQ(curDevice, -1);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"DeviceRemoved", "BuildProjectTree"}));
    EXPECT_EQ(prompts->records().back().caption, QString("Confirm"));
}

TEST_F(CommandFixture, CopyDeviceCopiesTheSelectedOne)
{
    ASSERT_TRUE(commands.NewProject());
    commands.AddDevice();
    Model().Device(0)->SetName("Main");
    commands.CopyDevice2Click(); // nothing selected
    EXPECT_EQ(project->DeviceCount(), 1);
    curDevice = 0;
    commands.CopyDevice2Click();
    ASSERT_EQ(project->DeviceCount(), 2);
    EXPECT_EQ(project->DeviceName(1), "copy from \"Main\"");

    auto header = Model().Device(1)->GetHeader();
    header[kvr::model::dh::DummyDevModel] = 1;
    Model().Device(1)->SetHeader(header, false);
    curDevice = 1;
    commands.CopyDevice2Click();
    EXPECT_EQ(project->DeviceCount(), 2);
    EXPECT_EQ(prompts->Texts(), std::vector<QString>{"Cannot copy a device of a type which is not KX7300!"});
}

TEST_F(CommandFixture, ExtractAndReplaceRoundTripADevice)
{
    ASSERT_TRUE(commands.NewProject());
    commands.AddDevice();
    commands.AddDevice();
    Model().Device(0)->SetName("Source");
    const std::uint8_t card[] = {0x03, 0x50, 0, 0, 2, 2, 0, 0};
    ASSERT_GE(Model().Device(0)->SetSetupData(9, card), 0);
    const std::uint32_t targetId = Model().Device(1)->GetDeviceID();

    curDevice = 0;
    prompts->file(QString::fromStdString(P("device.kvf")));
    commands.ExtractMPJ1Click();
    ASSERT_TRUE(fs::exists(P("device.kvf")));

    curDevice = 1;
    prompts->answer(Answer::No);
    commands.LoadexistingDevice1Click();
    EXPECT_EQ(project->DeviceName(1), "Device 2");

    prompts->answer(Answer::Yes);
    prompts->file(QString::fromStdString(P("device.kvf")));
    window.calls.clear();
    commands.LoadexistingDevice1Click();
    EXPECT_EQ(project->DeviceName(1), "Source");
    EXPECT_EQ(Model().Device(1)->GetSetupData(9), std::vector<std::uint8_t>(std::begin(card), std::end(card)));
    EXPECT_EQ(Model().Device(1)->GetDeviceID(), targetId);
    EXPECT_EQ(window.calls, std::vector<std::string>{"BuildProjectTree"});

    // A file the data model refuses: its own error, then the command's, and the tree all the same.
    std::ofstream(P("broken.kvf"), std::ios::binary) << "MPJ2 is not enough";
    prompts->answer(Answer::Yes);
    prompts->file(QString::fromStdString(P("broken.kvf")));
    window.calls.clear();
    commands.LoadexistingDevice1Click();
    EXPECT_TRUE(prompts->Texts().back().contains("CX4AppForm->Import Device: An error occured. Unable to import data!"));
    EXPECT_EQ(window.calls, std::vector<std::string>{"BuildProjectTree"});
    EXPECT_EQ(project->DeviceName(1), "Source");
}

namespace {
std::size_t TemporaryFiles(const fs::path& Dir)
{
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(Dir))
        n += entry.path().filename().string().find(".kvp.tmp") != std::string::npos ? 1 : 0;
    return n;
}
} // namespace

// The save killed at random moments, 200 times: the project's path always holds the old or the
// new project, and the temporary files the killed saves left are gone after the next save.
TEST_F(CommandFixture, KilledSavesLeaveTheOldOrTheNewProject)
{
    ASSERT_TRUE(commands.NewProject());
    commands.AddDevice();
    fileName = P("kill.kvp");
    Model().SetName("Alpha");
    ASSERT_EQ(commands.SaveProject(), 1);
    std::mt19937 random(4711);
    // Each child finds the file its predecessor saved: it overwrites it, as asked.
    prompts->answer(Answer::Yes);
    const std::set<std::string> names = {"Alpha", "Beta"};
    int holdingTheFile = 0;
    for (int kill = 0; kill < 200; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (bool beta = true;; beta = !beta) {
                Model().SetName(beta ? "Beta" : "Alpha");
                commands.SaveProject();
            }
        }
        ::usleep(std::uniform_int_distribution<int>(0, 15000)(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        kvr::model::TProject reread;
        if (fs::exists(fileName) && reread.LoadFromDisk(fileName, true) == 1 && names.count(reread.GetName()) == 1)
            ++holdingTheFile;
    }
    EXPECT_EQ(holdingTheFile, 200);
    ASSERT_EQ(commands.SaveProject(), 1);
    EXPECT_EQ(TemporaryFiles(dir), 0u);
}

namespace {
// The number in the name "Save N" that a saved project's header holds (bytes 12-47); -1 for a
// missing file or another name. Whole files are the other kill test's concern.
long SaveNumber(const std::string& File)
{
    std::ifstream in(File, std::ios::binary);
    std::string header(100, '\0');
    if (!in.read(header.data(), 100))
        return -1;
    const std::string name = header.substr(12, 36).c_str();
    return name.rfind("Save ", 0) == 0 ? std::stol(name.substr(5)) : -1;
}
} // namespace

// Saves with five backup levels killed at random moments, 120 times: each time the project file
// and all five levels are there, each holding another save; after the next open has finished
// an interrupted save, they hold six saves from newest to oldest, none twice and none missing.
TEST_F(CommandFixture, KilledSavesKeepEveryBackupLevel)
{
    ASSERT_TRUE(commands.NewProject());
    commands.AddDevice();
    fileName = P("history.kvp");
    ASSERT_EQ(prefs.BackupLevels(), 5);
    for (int n = 1; n <= 6; ++n) {
        Model().SetName("Save " + std::to_string(n));
        ASSERT_EQ(commands.SaveProject(), 1);
    }
    std::vector<std::string> files = {fileName};
    for (int level = 1; level <= 5; ++level)
        files.push_back(BackupName(fileName, level));
    const auto numbers = [&] {
        std::vector<long> held;
        for (const std::string& file : files)
            held.push_back(SaveNumber(file));
        return held;
    };
    std::mt19937 random(4712);
    prompts->answer(Answer::Yes); // each child overwrites what its predecessor saved
    int wholeAtKill = 0;
    int inOrderAfterOpen = 0;
    for (int kill = 0; kill < 120; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (long n = (kill + 1) * 1000000L;; ++n) {
                Model().SetName("Save " + std::to_string(n));
                commands.SaveProject();
            }
        }
        // Long enough for several saves of a child, each of which may be cut anywhere.
        ::usleep(std::uniform_int_distribution<int>(0, 60000)(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::vector<long> atKill = numbers();
        if (std::find(atKill.begin(), atKill.end(), -1) == atKill.end() &&
            std::set<long>(atKill.begin(), atKill.end()).size() == atKill.size())
            ++wholeAtKill;
        FinishInterruptedSave(fileName, [](const std::string&) {});
        // Newest first; within one run of saves (numbers of one million) without a gap.
        const std::vector<long> opened = numbers();
        bool inOrder = opened.back() > 0;
        for (std::size_t i = 1; i < opened.size(); ++i)
            inOrder = inOrder && opened[i] < opened[i - 1] &&
                      (opened[i] / 1000000 != opened[i - 1] / 1000000 || opened[i] == opened[i - 1] - 1);
        inOrderAfterOpen += inOrder ? 1 : 0;
    }
    EXPECT_EQ(wholeAtKill, 120);
    EXPECT_EQ(inOrderAfterOpen, 120);
}

// Two instances of the program on one project: the second save does not silently throw away
// what the first saved.
TEST_F(CommandFixture, ASaveOverAFileChangedByAnotherInstanceAsksFirst)
{
    const std::string file = SavedProject("shared.kvp", {"Frame 1"});
    ASSERT_TRUE(commands.OpenRecent(file));

    std::unique_ptr<ProjectAccess> otherProject;
    std::string otherName;
    int otherDevice = -1;
    int otherAutoSave = 0;
    apptest::RecordingWindow otherWindow;
    ProjectFileCommands other{ProjectFields{otherProject, otherName, otherDevice, prefs, otherAutoSave}, otherWindow,
                              [] { return kvr::app::NewProject(); }};
    ASSERT_TRUE(other.OpenRecent(file));
    otherProject->Model()->SetName("Renamed elsewhere");
    other.Save1Click();
    ASSERT_TRUE(prompts->Texts().empty());
    const std::string othersFile = Read(file);

    commands.AddDevice();
    prompts->answer(Answer::No);
    prompts->answer(Answer::Ok); // File not saved!
    commands.Save1Click();
    EXPECT_EQ(prompts->Texts(),
              (std::vector<QString>{QString::fromStdString("The file " + file +
                                                           " was changed by another program since it was opened. Overwrite it?"),
                                    "File not saved!"}));
    EXPECT_EQ(Read(file), othersFile);
    EXPECT_TRUE(project->IsChanged());

    prompts->answer(Answer::Yes);
    commands.Save1Click();
    EXPECT_FALSE(project->IsChanged());
    EXPECT_EQ(Read(P("shared.kv1")), othersFile);
    // The file is now this instance's own again: the next save asks nothing.
    commands.AddDevice();
    commands.Save1Click();
    EXPECT_EQ(prompts->Texts().size(), 3u);
    EXPECT_TRUE(prompts->scriptUsedUp());
}

TEST_F(CommandFixture, AProjectOpenedThroughALinkIsSavedIntoTheLinkedFile)
{
    fs::create_directories(P("shared"));
    fs::create_directories(P("work"));
    const std::string real = SavedProject("shared/real.kvp", {"Frame 1"});
    fs::create_symlink(real, P("work/link.kvp"));
    const std::string before = Read(real);
    ASSERT_TRUE(commands.OpenRecent(P("work/link.kvp")));
    commands.AddDevice();
    commands.Save1Click();
    EXPECT_TRUE(prompts->Texts().empty());
    EXPECT_TRUE(fs::is_symlink(P("work/link.kvp")));
    EXPECT_NE(Read(real), before);
    EXPECT_EQ(Read(P("shared/real.kv1")), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(P("work")), fs::directory_iterator()), 1);
    EXPECT_EQ(fileName, P("work/link.kvp"));
}

// A save that cannot put its file in place, or cannot keep every backup level, changes nothing
// on disk, says why, and keeps the edits.
TEST_F(CommandFixture, ASaveThatCannotKeepEverythingChangesNothing)
{
    struct Case {
        const char* what;
        std::function<void()> obstruct;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"read-only project file", [&] { fs::permissions(P("studio.kvp"), fs::perms(0444)); },
         "Please check write protection!"},
        {"folder at backup level 1", [&] { fs::create_directory(P("studio.kv1")); }, "studio.kv1 is a folder!"},
        {"folder at backup level 3 below two levels", [&] {
             std::ofstream(P("studio.kv1")) << "one";
             std::ofstream(P("studio.kv2")) << "two";
             fs::create_directories(P("studio.kv3/inside"));
         }, "studio.kv3 is a folder!"},
        {"folder in place of the project file", [&] {
             fs::remove(P("studio.kvp"));
             fs::create_directory(P("studio.kvp"));
         }, "A folder has this name!"},
    };
    const auto snapshot = [&] {
        std::map<std::string, std::string> held;
        for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
            held[it->path().string()] = it->is_directory() ? "(folder)" : Read(it->path().string());
        return held;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(dir))
            fs::remove_all(entry.path());
        SavedProject("studio.kvp", {"Frame 1"});
        ASSERT_TRUE(commands.OpenRecent(P("studio.kvp")));
        commands.AddDevice();
        c.obstruct();
        const auto before = snapshot();
        prompts->answer(Answer::Ok);
        prompts->answer(Answer::Ok);
        const std::size_t shown = prompts->Texts().size();
        commands.Save1Click();
        const std::vector<QString> texts = prompts->Texts();
        ASSERT_EQ(texts.size(), shown + 2);
        EXPECT_TRUE(texts[shown].contains(c.says)) << texts[shown].toStdString();
        EXPECT_EQ(texts[shown + 1], "File not saved!");
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(project->IsChanged());
        ASSERT_TRUE(prompts->scriptUsedUp());
        if (fs::is_regular_file(P("studio.kvp")))
            fs::permissions(P("studio.kvp"), fs::perms(0644));
        prompts->answer(Answer::No); // close without saving
        ASSERT_TRUE(commands.CloseProject());
    }
}

// A shared folder (everyone writes, only owners remove) with the user's project and levels and
// another user's files among them: the save keeps every version or stops before anything is
// lost, says which level or file it cannot replace and why (not a full disk), and leaves no name
// behind that the user could not remove.
TEST_F(CommandFixture, InASharedFolderEveryVersionIsKeptOrTheSaveStopsNamingWhy)
{
    if (const std::string reason = ts::NoOtherUserReason(); !reason.empty())
        GTEST_SKIP() << reason;
    struct Case {
        const char* what;
        std::vector<std::string> othersFiles; // made by the administrator, 0666
        int levels;
        const char* says;
    };
    const Case cases[] = {
        {"another user's backup level 3", {"st.kv3"}, 3, "backup level 3"},
        {"another user's project file", {"st.kvp"}, 5, "only the owner of a file may replace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path shared = ts::MakeSharedFolder("kvr-shared-save");
        const auto at = [&](const std::string& name) { return (shared / name).string(); };
        for (const std::string& name : c.othersFiles) {
            std::ofstream(at(name)) << "others " << name;
            fs::permissions(at(name), fs::perms(0666));
        }
        std::map<std::string, std::string> before;
        int saved = -1;
        std::vector<QString> texts;
        std::set<std::string> names;
        {
            ts::AsOtherUser user;
            ASSERT_TRUE(user.Active);
            for (const char* name : {"st.kvp", "st.kv1", "st.kv2"})
                if (!fs::exists(at(name)))
                    std::ofstream(at(name)) << "mine " << name;
            for (const auto& entry : fs::directory_iterator(shared))
                before[entry.path().filename().string()] = Read(entry.path().string());
            ASSERT_TRUE(commands.NewProject());
            commands.AddDevice();
            fileName = at("st.kvp");
            prefs.SetBackupLevels(static_cast<std::uint8_t>(c.levels));
            prompts->answer(Answer::Ok);
            const std::size_t shown = prompts->Texts().size();
            saved = commands.SaveProject();
            const std::vector<QString> all = prompts->Texts();
            texts.assign(all.begin() + static_cast<std::ptrdiff_t>(shown), all.end());
            for (const auto& entry : fs::directory_iterator(shared))
                names.insert(entry.path().filename().string());
            prompts->answer(Answer::No);
            ASSERT_TRUE(commands.CloseProject());
        }
        EXPECT_EQ(saved, 0);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_TRUE(texts[0].contains(c.says)) << texts[0].toStdString();
        EXPECT_FALSE(texts[0].contains("Disk full")) << texts[0].toStdString();
        std::map<std::string, std::string> after;
        for (const auto& entry : fs::directory_iterator(shared))
            after[entry.path().filename().string()] = Read(entry.path().string());
        EXPECT_EQ(after, before) << "every version as it was, nothing left behind";
        fs::remove_all(shared);
        prefs.SetBackupLevels(5);
    }
}

// A save killed while its file was written leaves a temporary file; the next open of the
// project removes it, as it completes an interrupted save. One that a save in progress holds stays.
TEST_F(CommandFixture, TheNextOpenRemovesWhatAKilledSaveLeft)
{
    const std::string file = SavedProject("studio.kvp", {"Frame 1"});
    std::ofstream(P("studio.kvp.tmpAb12Cd")) << "cut short";
    std::ofstream(P("studio.kvp.tmpXy34Zw")) << "being written";
    const int writer = ::open(P("studio.kvp.tmpXy34Zw").c_str(), O_RDWR);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(commands.OpenRecent(file));
    EXPECT_FALSE(fs::exists(P("studio.kvp.tmpAb12Cd")));
    EXPECT_TRUE(fs::exists(P("studio.kvp.tmpXy34Zw")));
    ::close(writer);
}

// Save copy as onto the project's own file is the project's save: its backups rotate, it counts
// as saved, and the next save does not take it for another program's change.
TEST_F(CommandFixture, SaveCopyAsOntoTheProjectsOwnFileSavesItWithItsBackups)
{
    const std::string file = SavedProject("studio.kvp", {"Frame 1"});
    const std::string before = Read(file);
    ASSERT_TRUE(commands.OpenRecent(file));
    commands.AddDevice();
    prompts->file(QString::fromStdString(file));
    commands.Savecopyas1Click();
    EXPECT_EQ(Read(P("studio.kv1")), before);
    EXPECT_FALSE(project->IsChanged());
    commands.AddDevice();
    commands.Save1Click();
    EXPECT_TRUE(prompts->Texts().empty());
    EXPECT_TRUE(prompts->scriptUsedUp());
}

// The project page's date follows saves that succeeded only.
TEST_F(CommandFixture, AFailedSaveLeavesTheDateOfTheLastOneThatSucceeded)
{
    ASSERT_TRUE(commands.NewProject());
    commands.AddDevice();
    fileName = P("studio.kvp");
    ASSERT_EQ(commands.SaveProject(), 1);
    ASSERT_EQ(window.dates.size(), 1u);
    const std::string date = project->GetFileDate();
    fs::permissions(fileName, fs::perms(0444));
    commands.AddDevice();
    prompts->answer(Answer::Ok);
    EXPECT_EQ(commands.SaveProject(), 0);
    EXPECT_EQ(window.dates.size(), 1u);
    EXPECT_EQ(project->GetFileDate(), date);
    fs::permissions(fileName, fs::perms(0644));
}

// A file of the project's size but another time is read to see whether it changed; one of
// another size is not read at all, however large.
TEST_F(CommandFixture, TheCheckBeforeASaveReadsNoMoreThanItMust)
{
    const std::string file = SavedProject("studio.kvp", {"Frame 1"});
    ASSERT_TRUE(commands.OpenRecent(file));
    const std::string saved = Read(file);
    // Touched, not changed: no question.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    commands.AddDevice();
    commands.Save1Click();
    EXPECT_TRUE(prompts->Texts().empty());
    // Replaced by a huge file: the question comes at once.
    ASSERT_TRUE(ts::MakeSparse(file, ts::HugeFileSize));
    commands.AddDevice();
    prompts->answer(Answer::No);
    prompts->answer(Answer::Ok); // File not saved!
    const auto start = std::chrono::steady_clock::now();
    commands.Save1Click();
    EXPECT_LT(std::chrono::steady_clock::now() - start, ts::AtOnce);
    EXPECT_EQ(prompts->Texts().size(), 2u);
    EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(ts::HugeFileSize));
}

TEST_F(CommandFixture, OnlyAFileThatExistsEntersTheRecentList)
{
    ASSERT_TRUE(commands.NewProject());
    prompts->file(QString::fromStdString(P("missing/studio.kvp")));
    prompts->answer(Answer::Ok); // the data model's error
    prompts->answer(Answer::Ok); // File not saved!
    commands.SaveAs1Click();
    EXPECT_TRUE(Recent().empty());

    // A name as long as the file system takes is saved, with its backups.
    const std::string longest = P(std::string(251, 'n') + ".kvp");
    prompts->file(QString::fromStdString(longest));
    commands.SaveAs1Click();
    commands.AddDevice();
    commands.Save1Click();
    EXPECT_TRUE(fs::exists(longest));
    EXPECT_TRUE(fs::exists(BackupName(longest, 1)));
    EXPECT_EQ(Recent(), std::vector<std::string>{longest});
    EXPECT_TRUE(prompts->scriptUsedUp());
}
