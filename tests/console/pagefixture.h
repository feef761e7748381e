#pragma once
// The console page's controller on a device of the console fixture, with a host that records
// what the page asks of the main window and a prompter that answers from a script.

#include "console/consolehost.h"
#include "console/consolepagecontroller.h"
#include "console/moduleclipboard.h"
#include "consolefixture.h"
#include "gfx/recordingcanvas.h"
#include "platform/currentprompter.h"

#include <memory>
#include <utility>
#include <vector>

namespace kvr::console::test {

class RecordingConsoleHost : public ConsoleHost {
public:
    explicit RecordingConsoleHost(model::TDevice* device) : device(device) {}
    model::TDevice* CurrentDevice() override { return device; }
    model::TProject* CurrentProject() override { return nullptr; }
    int CurrentDeviceIndex() override { return -1; }
    void UpdateResourceGauges() override { ++gauges; }
    void RebuildSourceWindows() override { ++sourceWindows; }
    void PrintModuleLayout(int slotID) override { printed.push_back(slotID); }
    void ShowModule() override { ++modulePanel; }
    void FollowAudioSources(const std::vector<AudioSourceStep>&) override {}
    TKVRLog* Log() override { return nullptr; }

    model::TDevice* device;
    int gauges = 0;
    int sourceWindows = 0;
    int modulePanel = 0;
    std::vector<int> printed;
};

class ConsolePage : public ConsoleTest {
protected:
    ConsolePage() : host(&device), page(state, clipboard, host)
    {
        auto script = std::make_unique<platform::ScriptedPrompter>();
        prompter = script.get();
        platform::setPrompter(std::move(script));
    }
    ~ConsolePage() override { platform::setPrompter(nullptr); }

    // Shows the page and draws it at 900 x 510: columns of 100, the upper row 125 high.
    void Open()
    {
        page.Show();
        page.Draw(canvas, 900, 510);
    }
    // A point in the middle of a slot position.
    static std::pair<int, int> At(int position)
    {
        return {(position % 10) * 100 + 50, position >= 10 ? 60 : 300};
    }
    bool Press(int position, bool left = true)
    {
        const auto [x, y] = At(position);
        page.PointerMove(x, y);
        bool drag = false;
        const bool taken = page.Press(x, y, left, drag);
        lastDragAllowed = drag;
        return taken;
    }
    std::vector<QString> Shown() const
    {
        std::vector<QString> texts;
        for (const auto& r : prompter->records())
            texts.push_back(r.text);
        return texts;
    }

    ConsoleEditorState state;
    ModuleClipboard clipboard;
    RecordingConsoleHost host;
    ConsolePageController page;
    gfx::RecordingCanvas canvas;
    platform::ScriptedPrompter* prompter = nullptr;
    bool lastDragAllowed = false;
};

} // namespace kvr::console::test
