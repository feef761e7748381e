// Saving and opening a full project: 20 devices, each image close to the 64000-byte limit; and
// the save of the largest project (bench/largestproject.h) as the Save command makes it (five
// backup levels, the check for another program's change, the stamp of what was written)
// against its floor, the file's own bytes written to a new file and synced, the two in turn
// within each pair, the order turning from pair to pair; "save_vs_floor" is the save's time over
// the floor's.
#include "app/filecommands.h"
#include "largestproject.h"
#include "model/modelhost.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/settingsstore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class QuietHost final : public kvr::model::ModelHost {
public:
    void ShowErrorBox(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void ShowMessage(const std::string& text, const std::string&) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void ShowWarning(const std::string&) override {}
    void SetProgress(int) override {}
    std::uint32_t CurrentTime() override { return 1700000000; }
    std::string UserName() override { return "bench"; }
    kvr::model::ReportPlace ReportFolder() override { return {}; }
    void SetTreeNodeText(void*, const std::string&) override {}
};

QuietHost host;

std::string benchFile() { return "/tmp/kvr-bench-projectfile-" + std::to_string(::getpid()) + ".kvp"; }

// Fills every device with structures of 1000 bytes until the next one would not fit.
void fillProject(kvr::model::TProject& project)
{
    for (int d = 0; d < kvr::model::TProject::MaxDevices; ++d) {
        kvr::model::TDevice* device = project.Device(project.AddDevice());
        std::vector<std::uint8_t> payload(1000, static_cast<std::uint8_t>(d));
        std::uint8_t type = 40;
        while (device->GetAllData().size() + payload.size() + 4 < kvr::model::TDevice::ImageSize)
            device->SetData(type++, payload);
        const std::size_t rest = kvr::model::TDevice::ImageSize - 1 - device->GetAllData().size() - 4;
        device->SetData(type, std::vector<std::uint8_t>(rest, 1));
    }
}

void BM_SaveProject(benchmark::State& state)
{
    kvr::model::SetModelHost(&host);
    kvr::model::TProject project;
    fillProject(project);
    const std::string file = benchFile();
    for (auto _ : state) {
        if (project.SaveToDisk(file, true) != 1)
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 20 * 64000);
    std::remove(file.c_str());
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

void BM_OpenProject(benchmark::State& state)
{
    kvr::model::SetModelHost(&host);
    const std::string file = benchFile();
    {
        kvr::model::TProject project;
        fillProject(project);
        project.SaveToDisk(file, true);
    }
    for (auto _ : state) {
        kvr::model::TProject project;
        if (project.LoadFromDisk(file, true) != 1 || project.DeviceCount() != 20)
            state.SkipWithError("open failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 20 * 64000);
    std::remove(file.c_str());
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond);

// The main window, for the Save command: nothing to bring up to date.
class SilentWindow final : public kvr::app::FileCommandHost {
public:
    bool IsProcessing() override { return false; }
    void StopTimers() override {}
    void StartTimers() override {}
    void ProjectClosed() override {}
    void BuildProjectTree() override {}
    void SelectRoot() override {}
    void UpdateCaption() override {}
    void RecentListChanged() override {}
    void ShowCheckList() override {}
    void DeviceRemoved() override {}
    void Log(const std::string&) override {}
};

std::string benchFolder() { return "/tmp/kvr-bench-save-" + std::to_string(::getpid()); }

// The bytes written to a new file and synced; false when that failed.
bool WriteAndSync(const std::string& File, const std::vector<char>& Bytes)
{
    const int fd = ::open(File.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool written =
        fd >= 0 && ::write(fd, Bytes.data(), Bytes.size()) == static_cast<ssize_t>(Bytes.size()) && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return written;
}

void BM_SaveProjectWithBackups(benchmark::State& state)
{
    kvr::model::SetModelHost(&host);
    kvr::platform::setSettingsStore(std::make_unique<kvr::platform::MemorySettingsStore>());
    kvr::platform::setPrompter(std::make_unique<kvr::platform::ScriptedPrompter>());
    const std::string folder = benchFolder();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::string fileName = folder + "/studio.kvp";
    std::unique_ptr<kvr::app::ProjectAccess> project = kvr::app::NewProject();
    if (!kvr::bench::BuildLargestProject(fileName) || !project->LoadFromDisk(fileName)) {
        state.SkipWithError("no largest project");
        return;
    }
    int device = -1;
    int autoSave = 0;
    const kvr::app::TPreferences prefs = kvr::app::TPreferences::Defaults(); // five backup levels
    SilentWindow window;
    kvr::app::ProjectFileCommands commands{{project, fileName, device, prefs, autoSave}, window, {}};
    for (int level = 0; level <= 5; ++level)
        commands.SaveProject(); // the backups stand, as after a day's work
    // The floor writes what the save writes.
    std::vector<char> bytes;
    {
        std::ifstream in(fileName, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string floorFile = folder + "/floor.kvp";
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration D) { return std::chrono::duration<double>(D).count(); };
    double saveSeconds = 0, floorSeconds = 0;
    std::int64_t pair = 0;
    for (auto _ : state) {
        double save = 0, floor = 0;
        bool ok = true;
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = Clock::now();
            if ((turn == 0) == (pair % 2 == 0)) {
                ok = ok && commands.SaveProject() == 1;
                save = seconds(Clock::now() - start);
            } else {
                ok = ok && WriteAndSync(floorFile, bytes);
                floor = seconds(Clock::now() - start);
            }
        }
        ++pair;
        if (!ok)
            state.SkipWithError("the save or its floor failed");
        saveSeconds += save;
        floorSeconds += floor;
        state.SetIterationTime(save);
    }
    state.counters["floor_ms"] = benchmark::Counter(1000 * floorSeconds / static_cast<double>(state.iterations()));
    state.counters["save_vs_floor"] = saveSeconds / floorSeconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
    std::filesystem::remove_all(folder);
    kvr::platform::setSettingsStore(nullptr);
    kvr::platform::setPrompter(nullptr);
}
BENCHMARK(BM_SaveProjectWithBackups)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
