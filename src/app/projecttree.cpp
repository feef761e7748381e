/*
 * Describes the project tree as a flat list of node specs in display order, and maps a selected
 * index back to a page route. ProjectTreeNodes walks the devices through ProjectAccess. For each
 * device it adds the device node and, unless the device is fixed-model, a frame I/O node, one node
 * per DSP slot whose sub-type byte is 2 or 3, and the fixed page nodes from PageNodesAfterSlots.
 * RouteNode depends only on node levels and order. The command helpers turn button flags and a
 * route into enable states.
 */
#include "app/projecttree.h"

#include <cstring>

#include "app/projectaccess.h"
#include "kvrdata/byteorder.h"
#include "model/cardtypetable.h"
#include "model/device.h"

namespace kvr::app {

namespace {

// The card type is read big-endian from offset 0 of a slot's setup data, and the sub-type from
// byte 5.
constexpr int DSPCardType = 848;
constexpr std::size_t DSPSubTypeByte = 5;

struct SubNode {
    const char* Text;
    int ImageIndex;
};
// AudioPanelFor maps these same audio image indices to panels, so changing an index here needs the
// same change there.
constexpr SubNode AudioSubNodes[] = {{"Fader Channels", 91},   {"Channel Assignment", 92}, {"Output Functions", 94},
                                     {"Super Output Functions", 97}, {"Fixed Processing", 95}, {"Output Routing", 96}};
constexpr SubNode LogicSubNodes[] = {
    {"Logic Functions", 103}, {"Level Detection", 101}, {"Logic Delay", 102}, {"Scripts", 104}, {"GPO Routing", 105}};

// A frame type beyond the table gives zero slots, so no slot nodes are added.
int SlotCount(std::uint8_t FrameType)
{
    return FrameType < model::FrameTypeTable.size() ? model::FrameTypeTable[FrameType].SlotCount : 0;
}

const char* AudioPanelFor(int ImageIndex)
{
    switch (ImageIndex) {
    case 91: return "FaderChannelPanel";
    case 92: return "AssiPanel";
    case 94: return "OutFktPanel";
    case 97: return "SOFPanel";
    case 95: return "FixFunctionPanel";
    case 96: return "OutputRoutePanel";
    default: return "AudioPanel";
    }
}

} // namespace

std::vector<TreeNodeSpec> ProjectTreeNodes(const ProjectAccess& Project)
{
    std::vector<TreeNodeSpec> nodes;
    nodes.push_back({0, ProjectName(Project), DefaultImage, -1});
    for (int d = 0; d < Project.DeviceCount(); ++d) {
        const auto header = Project.DeviceHeader(d);
        // A fixed-model device gets only its own node. The flag on that node sends every route
        // under it to the dummy device page.
        const bool fixedModel = Project.IsDummy(d);
        nodes.push_back({1, Project.DeviceName(d), DefaultImage, d, fixedModel});
        if (fixedModel)
            continue;
        nodes.push_back({2, FrameIONodeText, 10, d});
        for (int j = 0; j < SlotCount(header[model::dh::FrameType]); ++j) {
            const std::vector<std::uint8_t> card = Project.SetupData(d, static_cast<std::uint8_t>(j));
            // A record too short to hold byte 5 is skipped before that byte is read. For example,
            // a 4-byte record is skipped.
            if (card.size() <= DSPSubTypeByte || readBE16(card, 0) != DSPCardType)
                continue;
            if (card[DSPSubTypeByte] != 2 && card[DSPSubTypeByte] != 3)
                continue;
            // The text shows j + 1, while the image index keeps the zero-based slot. For example,
            // slot j = 2 gives "Slot 3: …" with image 10002, and RouteNode subtracts SlotImageBase
            // to get 2 back.
            nodes.push_back({3, "Slot " + std::to_string(j + 1) + ": " + model::GetCardTypeText(DSPCardType, 0),
                             SlotImageBase + j, d});
        }
        // PageNodesAfterSlots returns its nodes with no device, so the device index is filled in
        // here.
        for (TreeNodeSpec& page : PageNodesAfterSlots()) {
            page.Device = d;
            nodes.push_back(std::move(page));
        }
    }
    return nodes;
}

std::vector<TreeNodeSpec> PageNodesAfterSlots()
{
    std::vector<TreeNodeSpec> nodes;
    nodes.push_back({2, ConsoleNodeText, DefaultImage});
    nodes.push_back({2, AudioNodeText, 90});
    for (const SubNode& sub : AudioSubNodes)
        nodes.push_back({3, sub.Text, sub.ImageIndex});
    nodes.push_back({2, LogicNodeText, 100});
    for (const SubNode& sub : LogicSubNodes)
        nodes.push_back({3, sub.Text, sub.ImageIndex});
    return nodes;
}

DeviceButtons DeviceButtonStates(const ProjectAccess& Project)
{
    const int count = Project.CountDevices();
    // With 19 devices both buttons are enabled, with 20 Add is disabled, and with 0 Remove is
    // disabled.
    return DeviceButtons{count < 20, count != 0};
}

PageRoute RouteNode(const std::vector<TreeNodeSpec>& Nodes, int Selected)
{
    PageRoute route;
    // An index out of range leaves the default route: page None and device -1.
    if (Selected < 0 || Selected >= static_cast<int>(Nodes.size()))
        return route;
    const TreeNodeSpec& node = Nodes[static_cast<std::size_t>(Selected)];
    route.ImageIndex = node.ImageIndex;
    if (node.Level == 0) {
        route.Page = TreePage::Project;
        route.Panel = "ProjectPanel";
        return route;
    }
    // The device is the position of the device node among the level-1 nodes.
    bool fixedModel = false;
    // CurDevice starts at -1, so the first device node gives 0. For example, with the nodes root,
    // A, A's pages, B, B's page, selecting B's page counts two device nodes, so CurDevice is 1.
    // fixedModel ends as that of the selected node's own device.
    for (int i = 0; i <= Selected; ++i) {
        if (Nodes[static_cast<std::size_t>(i)].Level == 1) {
            ++route.CurDevice;
            fixedModel = Nodes[static_cast<std::size_t>(i)].FixedModel;
        }
    }
    if (fixedModel) {
        route.Page = TreePage::DummyDevice;
        route.Panel = "DummyDevPanel";
        return route;
    }
    if (node.Level == 1) {
        route.Page = TreePage::Device;
        route.Panel = "DevicePanel";
        return route;
    }
    std::string page = node.Text;
    if (node.Level == 3) {
        // Sub-page and slot nodes always follow their level-2 parent, so walking back finds it.
        // Index 0 only bounds the walk.
        int parent = Selected;
        while (parent > 0 && Nodes[static_cast<std::size_t>(parent)].Level != 2)
            --parent;
        page = Nodes[static_cast<std::size_t>(parent)].Text;
    }
    if (page == FrameIONodeText) {
        route.Page = TreePage::FrameIO;
        // A slot node gives its zero-based slot; the frame I/O node itself gives 255 for the whole
        // frame.
        route.CurSlot = node.Level == 3 ? node.ImageIndex - SlotImageBase : 255;
        route.Panel = "SlotPanel";
    } else if (page == ConsoleNodeText && node.Level == 2) {
        route.Page = TreePage::Console;
        route.Panel = "ConsolePanel";
    } else if (page == AudioNodeText) {
        route.Page = TreePage::Audio;
        // Audio sub-pages choose a panel by image index. The audio node itself (90) falls to the
        // default, "AudioPanel".
        route.Panel = AudioPanelFor(node.ImageIndex);
    } else if (page == LogicNodeText) {
        route.Page = TreePage::Logic;
        route.Panel = "LogicPanel";
    }
    return route;
}

TreeNodeKey KeyOf(const TreeNodeSpec& Node)
{
    // Root and device nodes leave their text out of the key, so a renamed device still matches its
    // earlier node after a rebuild.
    return {Node.Device, Node.Level, Node.ImageIndex, Node.Level >= 2 ? Node.Text : std::string()};
}

std::vector<CommandState> BuiltTreeCommands(const DeviceButtons& Buttons)
{
    return {{MainCommand::RemoveDevice1, Buttons.RemoveEnabled}, {MainCommand::AddSystem1, Buttons.AddEnabled}};
}

std::vector<CommandState> NodeCommands(const PageRoute* Route)
{
    // With no selection, only Remove Device is listed, and it is disabled; every other command
    // keeps its state.
    if (!Route)
        return {{MainCommand::RemoveDevice1, false}};
    const bool device = Route->CurDevice >= 0;
    const bool frame = device && Route->Page != TreePage::DummyDevice;
    std::vector<CommandState> states{{MainCommand::Fittingreport1, device}};
    for (const MainCommand command : {MainCommand::LoadexistingDevice1, MainCommand::ExtractMPJ1, MainCommand::ExportFrameIOasCSV1,
                                      MainCommand::RemoveDevice1, MainCommand::LoadtoDevice1, MainCommand::LoadFromDevice1})
        states.push_back({command, frame});
    return states;
}

} // namespace kvr::app
