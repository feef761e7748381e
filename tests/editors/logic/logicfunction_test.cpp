/*
 * Tests the logic function editor against the records it edits. The fixture stores functions,
 * selects the first and fills the editor. The tests then assign, replace and remove sources,
 * change flags and the label, and check both the stored records and the page's list rows. Assign
 * comes from LogicPageTest and targets the function selected on the page, at the editor's selected
 * source row.
 */
#include <gtest/gtest.h>

#include "editors/logic/logicfunctioneditor.h"
#include "logicfixture.h"

namespace kvr::editors::test {
namespace {

class LogicFunctionTest : public LogicPageTest {
public:
    LogicFunctionTest()
    {
        // The first function has a plain source and two with bits 0x4000 and 0x8000 set; the
        // second has none.
        dev->SetData(stLogicFkt, Concat({LogicRec("Fkt", {931, 0x4000 | 932, 0x8000 | 933}), LogicRec("Plain", {})}));
        ShowAndSelect(lkLogicFunctions, 0);
        editor.Fill();
    }
    LogicFunctionEditor editor{page};
};

TEST_F(LogicFunctionTest, FillShowsSourcesWithTheirConditionImages)
{
    EXPECT_EQ(editor.Label, "Fkt");
    EXPECT_FALSE(editor.And);
    EXPECT_FALSE(editor.Interlock);
    // With interlock off the bus up-down starts at 1.
    EXPECT_EQ(editor.BusPosition, 1);
    ASSERT_EQ(editor.Sources.size(), 3u);
    // Bit 0x4000 shows image 1.
    EXPECT_EQ(editor.Sources[1].ImageIndex, 1);
    // Picked with "Pulse on deactivate".
    EXPECT_EQ(editor.Sources[2].ImageIndex, 2);
    EXPECT_EQ(editor.Sources[2].Ref, 0x8000 | 933);
    EXPECT_EQ(editor.Sources[0].Caption, GetLogicSourceName(project, 931, 0));
}

TEST_F(LogicFunctionTest, DropOnARowReplacesItAndBesideTheRowsAppends)
{
    editor.SelectSource(0); // the drop lands on row 1
    EXPECT_TRUE(Assign(ltLogicFunction, 0xC000 | 1281).Written);
    EXPECT_EQ(SourcesOf(0), (std::vector<std::uint16_t>{0xC000 | 1281, 0x4000 | 932, 0x8000 | 933}));
    editor.SelectSource(-1); // beside the rows
    EXPECT_TRUE(Assign(ltLogicFunction, 931).Written);
    EXPECT_EQ(SourcesOf(0).size(), 4u);
    EXPECT_EQ(SourcesOf(0)[3], 931);
}

TEST_F(LogicFunctionTest, TheSourceRowKeptForAnotherFunctionIsTheOneAssignReplaces)
{
    // The selected source row is kept across functions: row 1 chosen for the first stays chosen
    // when the second is filled. Assign then replaces the second function's row 1, which held 934.
    dev->SetData(stLogicFkt, Concat({LogicRec("Fkt", {931, 932}), LogicRec("Other", {933, 934})}));
    page.FillLogicList();
    editor.Fill();
    editor.SelectSource(1);
    // Another function: its list shows the second row chosen again.
    ASSERT_TRUE(page.Select(1));
    editor.Fill();
    ASSERT_EQ(editor.SelectedSource, 1);
    EXPECT_TRUE(Assign(ltLogicFunction, 0xC000 | 1281).Written);
    EXPECT_EQ(SourcesOf(1), (std::vector<std::uint16_t>{933, 0xC000 | 1281}));
}

TEST_F(LogicFunctionTest, TheTwentyFirstSourceIsRefusedWithoutReplacingTheSelectedOne)
{
    // With no row selected each assign appends: three sources plus seventeen reach the limit of
    // 20.
    for (int i = 3; i < 20; ++i)
        ASSERT_TRUE(Assign(ltLogicFunction, 931).Written);
    editor.Fill();
    editor.SelectSource(0);
    const AssignOutcome outcome = Assign(ltLogicFunction, 934);
    EXPECT_FALSE(outcome.Written);
    EXPECT_EQ(outcome.Message, "Cannot add more logic sources! Maximum number is 20.");
    EXPECT_EQ(SourcesOf(0).size(), 20u);
    EXPECT_EQ(SourcesOf(0)[0], 931);
}

TEST_F(LogicFunctionTest, RemovingSourcesClosesTheGap)
{
    editor.SelectSource(1);
    editor.RemoveSource();
    EXPECT_EQ(SourcesOf(0), (std::vector<std::uint16_t>{931, 0x8000 | 933}));
    EXPECT_EQ(editor.Sources.size(), 2u);

    // The second function has just one source, so removing it empties the list and disables
    // Remove.
    dev->SetData(stLogicFkt, Concat({LogicRec("Fkt", {}), LogicRec("Only", {0x4000 | 931})}));
    page.FillLogicList();
    ASSERT_TRUE(page.Select(1));
    editor.Fill();
    editor.SelectSource(0);
    editor.RemoveSource();
    EXPECT_EQ(Function(1).SourceCount(), 0);
    EXPECT_TRUE(editor.Sources.empty());
    EXPECT_FALSE(editor.RemoveSourceEnabled());
    editor.RemoveSource(); // nothing selected: nothing happens
    EXPECT_EQ(Function(1).SourceCount(), 0);
}

TEST_F(LogicFunctionTest, InterlockBusAndConcatenationFollowInTheList)
{
    editor.SetInterlock(true);
    EXPECT_EQ(Function(0).Head & 0x40, 0x40);
    EXPECT_EQ(Function(0).InterlockBus, 1); // the up-down after a fill without interlock
    editor.StepBus(7);
    EXPECT_EQ(Function(0).InterlockBus, 7);
    EXPECT_EQ(page.Rows()[0].ILBus, "7");
    // Typing moves the up-down only.
    editor.TypeBus("250");
    // Typed values are held to the up-down's range, 250 giving 100, and text that is no number
    // gives 1.
    EXPECT_EQ(editor.BusPosition, 100);
    editor.TypeBus("x");
    EXPECT_EQ(editor.BusPosition, 1);
    EXPECT_EQ(Function(0).InterlockBus, 7);
    editor.SetInterlock(false);
    EXPECT_EQ(Function(0).InterlockBus, 0);
    EXPECT_EQ(Function(0).Head & 0x40, 0);
    EXPECT_EQ(page.Rows()[0].ILBus, "");
    editor.StepBus(9); // the box is clear: nothing stored
    EXPECT_EQ(Function(0).InterlockBus, 0);

    editor.SetAnd(true);
    EXPECT_EQ(Function(0).Head & 0x80, 0x80);
    EXPECT_EQ(page.Rows()[0].Conc, "&");
    editor.SetAnd(false);
    EXPECT_EQ(page.Rows()[0].Conc, "");
    EXPECT_EQ(Function(0).SourceCount(), 3); // flags never touch the count
}

TEST_F(LogicFunctionTest, LabelsAreTenCharactersWithoutTerminatorAndGuardedDuringFill)
{
    editor.SetLabel("Studio On Air");
    const auto stored = dev->GetData(stLogicFkt);
    // Bytes 2 to 11 of the record hold the label cut to ten characters.
    EXPECT_EQ(std::string(stored.begin() + 2, stored.begin() + 12), "Studio On ");
    // The caption puts the function's one-based number, two digits, before the label.
    EXPECT_EQ(page.Rows()[0].Caption, "01 | Studio On ");
    EXPECT_EQ(stored[12], 0x03); // the next byte is the first source, not a terminator
    // Inside RefreshLogicEditor neither the label nor the interlock flag is stored.
    page.RefreshLogicEditor([&] {
        editor.SetLabel("Other");
        editor.SetInterlock(true);
    });
    EXPECT_EQ(LabelText(Function(0).Label), "Studio On ");
    EXPECT_EQ(Function(0).Head & 0x40, 0);
}

} // namespace
} // namespace kvr::editors::test
