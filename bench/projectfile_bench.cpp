// Saving and opening a full project: 20 devices, each image close to the 64000-byte limit; and
// the save as the Save command makes it (five backup levels, the check for another program's
// change, the stamp of what was written) against its floor, a write and sync of the same bytes.
#include "app/filecommands.h"
#include "model/modelhost.h"
#include "model/project.h"
#include "platform/settingsstore.h"

#include <benchmark/benchmark.h>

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
    std::string ReportFolder() override { return {}; }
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

void BM_SaveProjectWithBackups(benchmark::State& state)
{
    kvr::model::SetModelHost(&host);
    kvr::platform::setSettingsStore(std::make_unique<kvr::platform::MemorySettingsStore>());
    const std::string folder = benchFolder();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::unique_ptr<kvr::app::ProjectAccess> project = kvr::app::NewProject();
    fillProject(*project->Model());
    std::string fileName = folder + "/studio.kvp";
    int device = -1;
    int autoSave = 0;
    const kvr::app::TPreferences prefs = kvr::app::TPreferences::Defaults(); // five backup levels
    SilentWindow window;
    kvr::app::ProjectFileCommands commands{{project, fileName, device, prefs, autoSave}, window, {}};
    for (int level = 0; level <= 5; ++level)
        commands.SaveProject(); // the backups stand, as after a day's work
    for (auto _ : state) {
        if (commands.SaveProject() != 1)
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 20 * 64000);
    std::filesystem::remove_all(folder);
    kvr::platform::setSettingsStore(nullptr);
}
BENCHMARK(BM_SaveProjectWithBackups)->Unit(benchmark::kMillisecond);

// The floor: the saved project's bytes written to a new file and synced, in the same folder.
void BM_WriteAndSyncFloor(benchmark::State& state)
{
    kvr::model::SetModelHost(&host);
    const std::string folder = benchFolder() + "-floor";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::vector<char> bytes;
    {
        kvr::model::TProject project;
        fillProject(project);
        project.SaveToDisk(folder + "/source.kvp", true);
        std::ifstream in(folder + "/source.kvp", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string file = folder + "/floor.kvp";
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                             ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!written)
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteAndSyncFloor)->Unit(benchmark::kMillisecond);

} // namespace
