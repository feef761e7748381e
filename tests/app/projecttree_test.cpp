// The project tree's nodes from a project of the data model, and where a selection leads.
#include "app/projecttree.h"

#include <gtest/gtest.h>

#include <map>

#include "../model/recordinghost.h"
#include "app/projectaccess.h"
#include "model/device.h"
#include "model/project.h"

using namespace kvr::app;

namespace {

// Each test gets a fresh empty project. project is declared before model because model's
// initializer dereferences it, and members are initialized in declaration order.
class TreeProject : public ::testing::Test {
protected:
    std::unique_ptr<ProjectAccess> project = NewProject();
    kvr::model::TProject& model = *project->Model();

    kvr::model::TDevice& Add(const std::string& name)
    {
        // Add appends a device to the model, names it and returns a reference to it.
        kvr::model::TDevice& device = *model.Device(model.AddDevice());
        device.SetName(name);
        return device;
    }
    static void DSPCard(kvr::model::TDevice& device, int slot, std::uint8_t subType)
    {
        // This is an 8-byte setup record with the card's sub-type at byte 5, and slot is
        // zero-based. A failing ASSERT in this void helper returns only from the helper; the test
        // records the failure and goes on.
        const std::uint8_t card[] = {0x03, 0x50, 0, 0, 2, subType, 0, 0};
        ASSERT_GE(device.SetSetupData(static_cast<std::uint8_t>(slot), card), 0);
    }
    static void MakeFixedModel(kvr::model::TDevice& device)
    {
        auto header = device.GetHeader();
        // Setting this header byte to 1 marks the device as a fixed model.
        header[kvr::model::dh::DummyDevModel] = 1;
        device.SetHeader(header, false);
    }
    static std::vector<std::string> Texts(const std::vector<TreeNodeSpec>& nodes)
    {
        std::vector<std::string> texts;
        for (const auto& n : nodes)
            texts.push_back(std::string(static_cast<std::size_t>(n.Level), ' ') + n.Text);
        return texts;
    }
    static int IndexOf(const std::vector<TreeNodeSpec>& nodes, int device, const std::string& text)
    {
        // This returns the first node matching both device and text, or -1. The root node uses
        // device -1.
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].Device == device && nodes[i].Text == text)
                return static_cast<int>(i);
        return -1;
    }
};

} // namespace

TEST_F(TreeProject, ADeviceGetsItsPagesAndOnlyItsQualifyingDSPSlots)
{
    model.SetName("Studio");
    kvr::model::TDevice& device = Add("Main");
    DSPCard(device, 9, 1);  // sub-type 1: no node
    DSPCard(device, 19, 2);
    DSPCard(device, 29, 3);
    // The record in slot 2 adds no node of its own to the expected list.
    const std::uint8_t io[] = {0x00, 0x6F, 0, 0};
    device.SetSetupData(2, io);
    const auto nodes = ProjectTreeNodes(*project);
    // Slot indexes 19 and 29 appear as "Slot 20" and "Slot 30", zero-based plus one. Slot 9, with
    // sub-type 1, is missing.
    EXPECT_EQ(Texts(nodes), (std::vector<std::string>{
                                "Studio", " Main", "  DSP Frame I/O", "   Slot 20: DSP", "   Slot 30: DSP", "  Console",
                                "  Audio System", "   Fader Channels", "   Channel Assignment", "   Output Functions",
                                "   Super Output Functions", "   Fixed Processing", "   Output Routing", "  Logic System",
                                "   Logic Functions", "   Level Detection", "   Logic Delay", "   Scripts", "   GPO Routing"}));
    std::vector<int> images;
    for (const auto& n : nodes)
        images.push_back(n.ImageIndex);
    // A slot node's image is 10000 plus its zero-based slot, giving 10019 and 10029. The root,
    // device and Console nodes use DefaultImage.
    EXPECT_EQ(images, (std::vector<int>{DefaultImage, DefaultImage, 10, 10019, 10029, DefaultImage, 90, 91, 92, 94, 97, 95,
                                        96, 100, 103, 101, 102, 104, 105}));
}

TEST_F(TreeProject, TheFrameTypeDecidesWhichSlotsAreWalked)
{
    kvr::model::TDevice& device = Add("Small");
    DSPCard(device, 9, 2);
    DSPCard(device, 19, 2);
    auto header = device.GetHeader();
    header[kvr::model::dh::FrameType] = 0; // ten slots
    device.SetHeader(header, false);
    const auto nodes = ProjectTreeNodes(*project);
    // Slot 9 lies within the ten slots and is listed as "Slot 10". Slot 19 is not walked, although
    // it holds a qualifying card.
    EXPECT_NE(IndexOf(nodes, 0, "Slot 10: DSP"), -1);
    EXPECT_EQ(IndexOf(nodes, 0, "Slot 20: DSP"), -1);
}

TEST_F(TreeProject, AFixedModelDeviceHasNoChildrenAndDoesNotCountForTheButtons)
{
    // An empty project can add but not remove. Adding only a fixed-model device still leaves
    // remove disabled.
    EXPECT_FALSE(DeviceButtonStates(*project).RemoveEnabled);
    EXPECT_TRUE(DeviceButtonStates(*project).AddEnabled);
    MakeFixedModel(Add("Fixed"));
    EXPECT_FALSE(DeviceButtonStates(*project).RemoveEnabled);
    const auto nodes = ProjectTreeNodes(*project);
    // The tree holds just the root and the device, with no page nodes under it.
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_TRUE(nodes[1].FixedModel);
    const PageRoute route = RouteNode(nodes, 1);
    EXPECT_EQ(route.Page, TreePage::DummyDevice);
    EXPECT_EQ(route.CurDevice, 0);
    EXPECT_STREQ(route.Panel, "DummyDevPanel");
}

TEST_F(TreeProject, TwentyDevicesDisableAddDevice)
{
    // Nineteen devices still allow adding, the twentieth disables it, and deleting one enables it
    // again.
    for (int i = 0; i < 19; ++i)
        Add("D" + std::to_string(i));
    EXPECT_TRUE(DeviceButtonStates(*project).AddEnabled);
    Add("Last");
    EXPECT_FALSE(DeviceButtonStates(*project).AddEnabled);
    EXPECT_TRUE(DeviceButtonStates(*project).RemoveEnabled);
    model.DeleteDevice(0);
    EXPECT_TRUE(DeviceButtonStates(*project).AddEnabled);
}

TEST_F(TreeProject, ASelectionLeadsToItsDevicePageAndSlot)
{
    model.SetName("Audio System");
    Add("Console");
    Add("B");
    Add("C");
    DSPCard(Add("D"), 9, 2);
    const auto nodes = ProjectTreeNodes(*project);
    // IndexOf takes the first match, so "Audio System" with device -1 is the root (node 0) and not
    // device 2's page. Likewise "Console" for device 0 is the device node, which comes before its
    // own Console page. The DSP Frame I/O node routes with slot 255, and a slot node with its
    // zero-based slot.
    struct Case {
        int device;
        std::string text;
        TreePage page;
        int curDevice;
        int slot;
        std::string panel;
    } const cases[] = {
        {-1, "Audio System", TreePage::Project, -1, -1, "ProjectPanel"}, // the root, whatever its name
        {0, "Console", TreePage::Device, 0, -1, "DevicePanel"},         // the device, whatever its name
        {3, "D", TreePage::Device, 3, -1, "DevicePanel"},
        {3, "Output Routing", TreePage::Audio, 3, -1, "OutputRoutePanel"},
        {1, "Fader Channels", TreePage::Audio, 1, -1, "FaderChannelPanel"},
        {2, "Audio System", TreePage::Audio, 2, -1, "AudioPanel"},
        {2, "Super Output Functions", TreePage::Audio, 2, -1, "SOFPanel"},
        {2, "Scripts", TreePage::Logic, 2, -1, "LogicPanel"},
        {0, "Console", TreePage::Device, 0, -1, "DevicePanel"},
        {3, "DSP Frame I/O", TreePage::FrameIO, 3, 255, "SlotPanel"},
        {3, "Slot 10: DSP", TreePage::FrameIO, 3, 9, "SlotPanel"},
    };
    for (const Case& c : cases) {
        const int index = IndexOf(nodes, c.device, c.text);
        ASSERT_NE(index, -1) << c.text;
        const PageRoute route = RouteNode(nodes, index);
        EXPECT_EQ(route.Page, c.page) << c.text;
        EXPECT_EQ(route.CurDevice, c.curDevice) << c.text;
        EXPECT_EQ(route.CurSlot, c.slot) << c.text;
        EXPECT_EQ(route.Panel, c.panel) << c.text;
    }
    // The console page of a device is its level-2 node.
    const int console = IndexOf(nodes, 1, "Console");
    EXPECT_EQ(RouteNode(nodes, console).Page, TreePage::Console);
    // Indexes below 0 or at the node count route nowhere.
    EXPECT_EQ(RouteNode(nodes, -1).Page, TreePage::None);
    EXPECT_EQ(RouteNode(nodes, static_cast<int>(nodes.size())).Page, TreePage::None);
}

TEST_F(TreeProject, ANodeEnablesTheDeviceCommandsOfWhatItShows)
{
    model.SetName("Audio System");
    Add("Frame");
    MakeFixedModel(Add("Panel"));
    const auto nodes = ProjectTreeNodes(*project);
    using C = MainCommand;
    // Every command acts on a device of a frame, but the fitting report reads a panel's as well.
    const std::vector<C> frameCommands{C::LoadexistingDevice1, C::ExtractMPJ1, C::ExportFrameIOasCSV1,
                                       C::RemoveDevice1,       C::LoadtoDevice1, C::LoadFromDevice1};
    struct Case {
        int device;
        std::string text; // empty: the device's own node
        bool frame;
        bool report;
    } const cases[] = {
        {-1, "Audio System", false, false},
        {0, "Frame", true, true},
        {0, "DSP Frame I/O", true, true},
        {1, "", false, true},
    };
    for (const Case& c : cases) {
        int index = IndexOf(nodes, c.device, c.text);
        // An empty text picks the device's own level-1 node instead of a named one.
        for (std::size_t i = 0; c.text.empty() && i < nodes.size() && index == -1; ++i)
            if (nodes[i].Device == c.device && nodes[i].Level == 1)
                index = static_cast<int>(i);
        ASSERT_NE(index, -1) << c.text;
        const PageRoute route = RouteNode(nodes, index);
        const auto states = NodeCommands(&route);
        std::map<C, bool> enabled;
        for (const CommandState& s : states)
            EXPECT_TRUE(enabled.emplace(s.Command, s.Enabled).second) << c.text << ": a command set twice";
        // The expected count is the six frame commands plus the fitting report, so seven.
        EXPECT_EQ(enabled.size(), frameCommands.size() + 1) << c.text;
        for (const C command : frameCommands)
            EXPECT_EQ(enabled[command], c.frame) << c.text << ": " << CommandName(command);
        EXPECT_EQ(enabled[C::Fittingreport1], c.report) << c.text;
    }
    // No node: nothing to remove; the other commands keep their state.
    EXPECT_EQ(NodeCommands(nullptr), (std::vector<CommandState>{{C::RemoveDevice1, false}}));
    // The button states map to the remove and add-system commands.
    EXPECT_EQ(BuiltTreeCommands({.AddEnabled = true, .RemoveEnabled = false}),
              (std::vector<CommandState>{{C::RemoveDevice1, false}, {C::AddSystem1, true}}));
}

// The tree is built anew when a device goes offline (and after many edits): the nodes of the
// devices still online show it at once, not only after the next status read, which a late server
// answers seconds later.
TEST_F(TreeProject, ANodeMadeAnewShowsTheOnlineState)
{
    // The recording host collects node texts. It is cleared below so that only texts set by
    // SetDeviceTreeNode count.
    kvr::model::test::RecordingHost host;
    Add("North");
    Add("South");
    kvr::model::TDeviceOnlineRecord record;
    record.ProjectID = static_cast<std::uint32_t>(model.GetProjectID());
    // The record names device 1 (South) of this project, so only South is online.
    record.DeviceID = model.Device(1)->GetDeviceID();
    record.Stamp = 0x80000000u; // no stamp: not modified
    model.UpdateOnlineState(record);
    int north = 0;
    int south = 0;
    host.nodeTexts.clear();
    // The tree-node handles are addresses of local ints, compared only by identity.
    project->SetDeviceTreeNode(0, &north);
    project->SetDeviceTreeNode(1, &south);
    ASSERT_EQ(host.nodeTexts.size(), 1u) << "an offline node keeps the name the tree gave it";
    EXPECT_EQ(host.nodeTexts[0].first, static_cast<void*>(&south));
    EXPECT_EQ(host.nodeTexts[0].second, "South, Online");
}

TEST(MainCommands, EachNamesAnItemOfTheMenusOrPopups)
{
    // Every command value from 0 to MainCommandCount - 1 must have its name somewhere in the menu
    // or popup tables.
    for (std::size_t i = 0; i < MainCommandCount; ++i) {
        const std::string_view name = CommandName(static_cast<MainCommand>(i));
        bool found = false;
        for (const auto& table : {MainMenuItems(), MainPopupItems()})
            for (const MenuItemSpec& item : table)
                found = found || item.Name == name;
        EXPECT_TRUE(found) << name;
    }
    // A tool button has an empty name exactly when it has no handler.
    for (const ToolButtonSpec& button : MainToolButtons())
        EXPECT_EQ(button.Name.empty(), !button.Handler.has_value()) << button.Name;
}
