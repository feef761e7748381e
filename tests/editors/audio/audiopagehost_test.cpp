/*
 * Drives AudioPageHost with a recording view, fake source pickers and logging editor frames, the
 * way the project tree does when its node changes. Each select hides the pages on the old device,
 * sets the host's device and shows the page for a node image. The tests then check which panels
 * are visible and filled, the filters, device index and option panel set on the picker windows,
 * and that pending assignment kinds are reset. Frames are built through per-kind factories and
 * exist only while their page or tab shows, and hiding repairs group logic and writes back output
 * routing.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "editors/audio/audiopagehost.h"
#include "fakehost.h"
#include "editors/common/sourceassign.h"
#include "model/superoutputs.h"
#include "sourcefixture.h"

namespace kvr::editors::test {
namespace {

// Logic picker that keeps the target kind and group filter it is given and counts tree builds; its
// other calls do nothing.
struct FakeLogic : LogicSourcePicker {
    int kind = 0, filter = 0, builds = 0;
    void SetTarget(int, SourceTarget*) override {}
    void SetTargetKind(int k) override { kind = k; }
    int TargetKind() const override { return kind; }
    void SetGroupFilter(int f) override { filter = f; }
    int GroupFilter() const override { return filter; }
    void SetConditionVisible(bool) override {}
    void BuildSourceTree() override { ++builds; }
    void SelectLogicSource(std::uint32_t) override {}
    void SelectLogicSourceAt(std::uint32_t, int) override {}
    std::int64_t GetDeviceID() const override { return -1; }
    void ShowPicker() override {}
    void Assign(AssignSender) override {}
};

// Audio picker that also keeps the device index and whether its option panel is visible.
struct FakeAudio : AudioSourcePicker {
    int kind = 0, filter = 0, device = -1, builds = 0;
    bool options = false;
    void SetTarget(int, SourceTarget*) override {}
    void SetTargetKind(int k) override { kind = k; }
    int TargetKind() const override { return kind; }
    void SetGroupFilter(int f) override { filter = f; }
    int GroupFilter() const override { return filter; }
    void SetDeviceIndex(int d) override { device = d; }
    void BuildSourceTree() override { ++builds; }
    void SelectAudioSource(std::uint32_t) override {}
    void SetOptionPanelVisible(bool v) override { options = v; }
    void SetLevel(int) override {}
    void SelectPot(int) override {}
    void ShowPicker() override {}
    void Assign() override {}
};

struct Host : FakeHost {
    FakeLogic logicWindow;
    FakeAudio audioWindow;
    // Points the fake host's picker pointers at these two fakes, so tests can read what the pages
    // set.
    Host()
    {
        logic = &logicWindow;
        audio = &audioWindow;
    }
};

struct View : AudioPageView {
    std::set<std::string> shown;
    // Fills are kept in order with repeats, since one page is filled twice.
    std::vector<std::string> fills;
    int routingWrites = 0;
    int tabShows = 0;
    void ShowPanel(const char* panel, bool visible) override
    {
        if (visible)
            shown.insert(panel);
        else
            shown.erase(panel);
    }
    bool PanelVisible(const char* panel) const override { return shown.count(panel) != 0; }
    void ShowActiveAudioTab() override { ++tabShows; }
    void FillPage(const char* panel) override { fills.push_back(panel); }
    void WriteBackOutputRouting() override { ++routingWrites; }
};

// A frame that records the device it was built for and when it goes.
struct Frame : EditorFrame {
    // Logs "+" with name and device when built and "-" with name when destroyed, writing through a
    // reference to the fixture's log.
    Frame(int device, std::vector<std::string>& log, std::string name) : log(log), name(std::move(name))
    {
        log.push_back("+" + this->name + std::to_string(device));
    }
    ~Frame() override { log.push_back("-" + name); }
    std::vector<std::string>& log;
    std::string name;
};

class AudioPages : public SourceProject {
public:
    // pages is declared after host and view, so both exist when it is constructed with them.
    AudioPages() : pages(host, view)
    {
        host.project = &project;
        project.AddDevice();
        FillStudio(*project.Device(1), "Studio B");
        // Each of the four frame kinds gets a factory that builds a logging Frame under a short
        // name.
        for (const auto& [frame, name] : {std::pair{AudioFrame::FaderChannel, "FC"}, std::pair{AudioFrame::SOF, "SOF"},
                                          std::pair{AudioFrame::Insert, "INS"}, std::pair{AudioFrame::GlobalPool, "GP"}})
            pages.SetFrameFactory(frame, [this, n = std::string(name)](int device) {
                return std::make_unique<Frame>(device, log, n);
            });
    }
    // The tree's page switch: hide on the old device, then show on the new one.
    void Select(int device, int image)
    {
        pages.HideAudioSystemPages();
        // The device changes between hide and show, so the hide acts on the device shown before.
        host.device = device;
        pages.ShowAudioSystemPage(image);
    }

    std::vector<std::string> log; // outlives the frames
    Host host;
    View view;
    AudioPageHost pages;
};

// Expected outcome of selecting one node image on device 0.
struct PageCase {
    int image;
    std::set<std::string> panels;
    int audioFilter;
    bool options;
    int logicFilter;
    std::vector<std::string> frames; // frames alive after the show
    std::vector<std::string> fills;  // pages filled; a hidden page is filled when it shows
};

TEST_F(AudioPages, EachNodeShowsItsPanelAndSetsTheSourceWindows)
{
    // For example, image 91 shows FaderChannelPanel, sets audio filter 0xC1 and logic filter 1,
    // fills nothing and leaves the FC frame alive.
    const PageCase cases[] = {
        {90, {"AudioPanel"}, 0, false, 0, {}, {}},
        {91, {"FaderChannelPanel"}, 0xC1, false, 1, {"FC"}, {}},
        {92, {"AssiPanel"}, 0, false, 0, {}, {"AssiPanel", "AssiPanel"}},
        {94, {"OutFktPanel"}, 0x27, true, 0, {}, {"OutFktPanel"}},
        {97, {"SOFPanel"}, 0x27, true, 0, {"SOF"}, {}},
        {95, {"FixFunctionPanel"}, 1, false, 0, {}, {"FixFunctionPanel"}},
        {96, {"OutputRoutePanel"}, 0x27, false, 0, {}, {"OutputRoutePanel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        // Nonzero kinds are set before each select, so the zeros checked below come from the page
        // switch; the audio filter starts each case at 0.
        host.logicWindow.kind = ltLogicDelay;
        host.audioWindow.kind = atTalk1;
        host.audioWindow.filter = 0;
        view.fills.clear();
        Select(0, c.image);
        EXPECT_EQ(view.shown, c.panels);
        EXPECT_EQ(view.fills, c.fills);
        EXPECT_EQ(host.audioWindow.filter, c.audioFilter);
        EXPECT_EQ(host.audioWindow.device, 0);
        EXPECT_EQ(host.audioWindow.options, c.options);
        EXPECT_EQ(host.logicWindow.filter, c.logicFilter);
        // A new page starts without a pending assignment.
        EXPECT_EQ(host.logicWindow.kind, 0);
        EXPECT_EQ(host.audioWindow.kind, 0);
        std::vector<std::string> alive;
        for (const auto& [frame, name] : {std::pair{AudioFrame::FaderChannel, "FC"}, std::pair{AudioFrame::SOF, "SOF"}})
            if (pages.Frame(frame))
                alive.push_back(name);
        EXPECT_EQ(alive, c.frames);
    }
    // Over all seven selects, the active audio tab is shown once.
    EXPECT_EQ(view.tabShows, 1);
}

TEST_F(AudioPages, FramesLiveExactlyWhileTheirPageShows)
{
    Select(0, 91);
    Select(1, 91); // another device's node: a new frame for that device
    Select(1, 97);
    Select(1, 97); // the same node again builds anew
    Select(1, 92);
    // Each select destroys the shown frame before building the next: FC0, then FC1 on device 1,
    // then SOF1 twice for the repeated image 97, and image 92 builds none.
    EXPECT_EQ(log, (std::vector<std::string>{"+FC0", "-FC", "+FC1", "-FC", "+SOF1", "-SOF", "+SOF1", "-SOF"}));
    EXPECT_EQ(pages.Frame(AudioFrame::FaderChannel), nullptr);
    EXPECT_EQ(pages.Frame(AudioFrame::SOF), nullptr);

    log.clear();
    pages.TabShow(AudioFrame::Insert);
    // A second TabShow of the same tab destroys and rebuilds its frame, and TabHide destroys it.
    pages.TabShow(AudioFrame::Insert);
    pages.TabHide(AudioFrame::Insert);
    pages.TabShow(AudioFrame::GlobalPool);
    EXPECT_NE(pages.Frame(AudioFrame::GlobalPool), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"+INS1", "-INS", "+INS1", "-INS", "+GP1"}));

    // Any other node frees the tab's frame.
    Select(1, 91);
    EXPECT_EQ(pages.Frame(AudioFrame::GlobalPool), nullptr);

    // A frame that cannot be built leaves its pointer null.
    pages.SetFrameFactory(AudioFrame::Insert, [](int) { return std::unique_ptr<EditorFrame>(); });
    pages.TabShow(AudioFrame::Insert);
    EXPECT_EQ(pages.Frame(AudioFrame::Insert), nullptr);
}

TEST_F(AudioPages, LeavingCancelsOnlyAPendingWatch)
{
    // Image 94 opens the option panel; hiding clears the audio kind and closes the panel but keeps
    // a logic kind other than ltWatch.
    Select(0, 94);
    host.logicWindow.kind = ltScript;
    host.audioWindow.kind = atOutFktSource1;
    pages.HideAudioSystemPages();
    EXPECT_EQ(host.logicWindow.kind, ltScript);
    EXPECT_EQ(host.audioWindow.kind, 0);
    EXPECT_FALSE(host.audioWindow.options);
    host.logicWindow.kind = ltWatch;
    pages.HideAudioSystemPages();
    EXPECT_EQ(host.logicWindow.kind, 0);
}

TEST_F(AudioPages, HidingRepairsGroupLogicAndWritesBackTheRoutingOfTheDeviceShown)
{
    // A group with a bus but without its fader channel.
    project.Device(1)->SetData(stGroupLogic, Bytes{3, 0, 0, 0, 0, 0, 0, 0});
    // Routing is written back when the page of image 96 on device 1 hides, and afterwards group
    // 0's first byte reads 0 instead of 3.
    Select(1, 96);
    EXPECT_EQ(view.routingWrites, 0);
    Select(0, 95);
    EXPECT_EQ(view.routingWrites, 1);
    EXPECT_EQ(GetGroupLogic(*project.Device(1))[0], 0);
    // Without a current device nothing is written.
    Select(-1, 96);
    pages.HideAudioSystemPages();
    EXPECT_EQ(view.routingWrites, 1);
}

} // namespace
} // namespace kvr::editors::test
