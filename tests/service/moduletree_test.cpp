// Node texts, the comparator and the rebuilding of a device's modules.

#include <gtest/gtest.h>

#include "service/maintenance/moduletree.h"
#include "service/maintenance/mtntypes.h"
#include "service/statusmsg.h"

namespace {

using namespace kvr::service;
using servicetest::Status;
using servicetest::StatusMsg;

// Each case gives type, index, number and the expected text; the index shows one-based, so 11
// becomes #C12, and unknown types show their number.
TEST(ModuleTree, ModuleTexts)
{
    struct Case {
        std::uint8_t type, index;
        std::uint16_t number;
        const char* text;
    } const cases[] = {
        {2, 0, 1234, "KX730-020  #F1  PN: 1234"},
        {3, 11, 7, "KX730-010  #C12  PN: 7"},
        {31, 5, 77, "KX730-027   PN: 77"},
        {30, 0, 5, "KX730-079    1  PN: 5"},
        {0, 0, 1, "None1  PN: 1"},
        {12, 0, 1, "unknown module - type 12"},
        {255, 0, 1, "unknown module - type 255"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModuleNodeText(c.type, c.index, c.number), c.text) << int(c.type);
}

TEST(ModuleTree, DeviceTexts)
{
    struct Case {
        std::uint32_t serial;
        bool modules;
        const char* text;
    } const cases[] = {
        {0x1234, true, "ABCD - EMU1 - 001234"},
        {0xAB001234, true, "ABCD - EMU1 - 001234"}, // six digits of the low 24 bits
        {3, true, "COM3: ABCD - EMU1"},
        {3, false, "COM3"},
        {0x1234, false, "127.0.0.2"}, // no modules: where it is reached
    };
    // Each case uses a fresh list that holds one device status, with or without a module.
    for (const Case& c : cases) {
        DeviceList list;
        Status s;
        s.Serial = c.serial;
        if (c.modules)
            s.Modules = {{1, 2, 0}};
        list.Take({StatusMsg(s)}, 1);
        TModuleNodeRec rec;
        rec.Device = list.Entries().at(0).get();
        EXPECT_EQ(DeviceNodeText(rec), c.text) << c.serial;
    }
    // A device added by its address keeps the text already in its record.
    TDeviceInfo_cza added; // registered by address, not found by broadcast
    added.CK = Kvrdata_ns::dckFixedIP;
    TModuleNodeRec rec;
    rec.Device = &added;
    rec.Text = "Fixed";
    EXPECT_EQ(DeviceNodeText(rec), "Fixed");
}

TEST(ModuleTree, SiblingsSortByCharacterCodes)
{
    // Returns 1 when the first text sorts after the second by character code; 'a' is 97 and 'B' is
    // 66.
    EXPECT_EQ(CompareNodeTexts("a", "B"), 1) << "upper case sorts before lower case";
    EXPECT_EQ(CompareNodeTexts("B", "a"), 0);
    EXPECT_EQ(CompareNodeTexts("x", "x"), 0);
    // Comparison goes character by character, so "#F10" sorts before "#F2" because '1' is less
    // than '2'.
    EXPECT_EQ(CompareNodeTexts("KX730-020  #F10", "KX730-020  #F2"), 0);
    EXPECT_EQ(CompareNodeTexts("\xE9", "z"), 1) << "characters above 127 sort after ASCII";
}

TEST(ModuleTree, RebuildKeepsExpansionAndFollowsTheModules)
{
    DeviceList list;
    Status s;
    s.Modules = {{1003, 4, 0}, {1001, 2, 0}, {1002, 3, 0}};
    list.Take({StatusMsg(s)}, 1);
    ModuleTree tree;
    // AddDevice makes one child for each module in the order of the list; the device node itself
    // has Address 0xFFFF and Type 255.
    TModuleNode* device = tree.AddDevice(list.Entries().at(0).get());
    ASSERT_EQ(device->Children.size(), 3u);
    EXPECT_EQ(device->Rec.Address, 0xFFFF);
    EXPECT_EQ(device->Rec.Type, 255);
    const TModuleNode* first = device->Children[0].get();
    EXPECT_EQ(first->Rec.Address, 1003);
    EXPECT_EQ(first->Rec.Type, 4);
    EXPECT_EQ(first->Level(), 1);

    // Sorted orders by node text, so type 3 (KX730-010) comes first and type 4 (KX730-851) last.
    const auto sorted = ModuleTree::Sorted(device->Children, tree);
    EXPECT_EQ(tree.NodeText(*sorted[0]), "KX730-010  #C1  PN: 1002");
    EXPECT_EQ(tree.NodeText(*sorted[2]), "KX730-851  #B1  PN: 1003");

    // A changed list keeps the nodes of the modules still listed (with their cards), in the
    // list's order; a module gone or listed with another type is a node gone.
    device->Expanded = true;
    const TModuleNode* second = device->Children[1].get();
    const TModuleNode* third = device->Children[2].get();
    // A card under the first module checks that a kept node keeps its children.
    tree.AddTreeNode(device->Children[0].get(), 1003, 1, 0, device->Rec.Device, 1, "card");
    // Module 1002 changes type from 3 to 6, so its node goes and a new one is made; 1001 and 1003
    // stay but swap places.
    s.Modules = {{1001, 2, 0}, {1003, 4, 0}, {1002, 6, 0}};
    list.Take({StatusMsg(s)}, 2);
    // StaysOnRebuild is asked after the list has changed and before the rebuild.
    EXPECT_TRUE(ModuleTree::StaysOnRebuild(first->Children[0].get()));
    EXPECT_FALSE(ModuleTree::StaysOnRebuild(third));
    tree.RebuildChildren(device);
    EXPECT_TRUE(device->Expanded);
    ASSERT_EQ(device->Children.size(), 3u);
    EXPECT_EQ(device->Children[0].get(), second);
    EXPECT_EQ(device->Children[1].get(), first);
    // Module 1003 is second in the new list, so its index becomes 1.
    EXPECT_EQ(first->Rec.Index, 1);
    EXPECT_EQ(first->Children.size(), 1u);
    EXPECT_FALSE(tree.Contains(third));
    EXPECT_EQ(device->Children[2]->Rec.Type, 6);
}

} // namespace
