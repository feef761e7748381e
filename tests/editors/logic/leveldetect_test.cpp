/*
 * Tests the level detection editor and its knob texts. LevelKnobText is checked under each
 * installed locale. The fixture stores two detect records, selects the first and hands the page to
 * the editor. The tests then read the records back with GetLevelDetect after stereo and knob
 * changes.
 */
#include <gtest/gtest.h>

#include "editors/logic/leveldetecteditor.h"
#include "logicfixture.h"
#include "../../support/userlocale.h"

namespace kvr::editors::test {
namespace {

TEST(LevelKnobText, ShowsEachKnobInItsUnitInEveryLocale)
{
    // Hold positions are tenths of a second, release positions hundredths, and correlation
    // positions tenths. Level position 0 is -40 dB and 50 is 10 dB, one dB per step.
    const std::tuple<int, int, const char*> cases[] = {
        {lkLevel, 0, "-40 dB int"}, {lkLevel, 50, "10 dB int"}, {lkHold, 15, "1.5 s"}, {lkHold, 1000, "100.0 s"},
        {lkCorrelation, -10, "-1.0"}, {lkCorrelation, 3, "0.3"}, {lkAttack, 12, "12 ms"}, {lkRelease, 250, "2.5 s"},
    };
    const bool all = testsupport::UnderEachLocale([&](const char* Locale) {
        for (const auto& [knob, position, text] : cases)
            EXPECT_EQ(LevelKnobText(knob, position), text) << knob << " " << position << " " << Locale;
    });
    if (!all)
        GTEST_SKIP() << "de_DE.UTF-8 or fr_FR.UTF-8 is not installed: checked under the others only";
}

class LevelDetectTest : public LogicPageTest {
public:
    LevelDetectTest()
    {
        dev->FDSPCardCount = 1;
        // The first detect uses source 0x0105, whose stereo pair starts at 0x0104.
        dev->SetData(stLevelDetect, LevelBlock({{"Mic", 0x0105}, {"Line", 0x0200}}));
        ShowAndSelect(lkLevelDetection, 0);
    }
    TLevelDetect Detect(int index)
    {
        TLevelDetect l;
        EXPECT_EQ(GetLevelDetect(*dev, index, l), 1);
        return l;
    }
    LevelDetectEditor editor{page};
};

TEST_F(LevelDetectTest, StereoTakesThePairByItsEvenChannel)
{
    page.RefreshLogicEditor([&] { editor.Fill(); });
    EXPECT_EQ(editor.SourceText, GetAudioSourceName(project, 0x0105, 0, false));
    editor.SetStereo(true);
    // Stereo moves the source down to the pair's even channel, and clearing stereo leaves it
    // there.
    EXPECT_EQ(Detect(0).Source, 0x0104);
    EXPECT_EQ(Detect(0).Stereo, 1);
    EXPECT_TRUE(editor.Stereo);
    EXPECT_EQ(editor.SourceText, GetAudioSourceName(project, 0x0104, 0, false) + " + " +
                                     GetAudioSourceName(project, 0x0105, 0, false));
    editor.SetStereo(false);
    EXPECT_EQ(Detect(0).Stereo, 0);
    EXPECT_EQ(Detect(0).Source, 0x0104);
}

TEST_F(LevelDetectTest, KnobsStoreEveryRealChangeAlsoWhileFilling)
{
    editor.SetKnob(lkHold, 30);
    editor.SetKnob(lkLevel, 99); // limited to the knob's range
    EXPECT_EQ(Detect(0).HoldTime, 30);
    EXPECT_EQ(Detect(0).Level, 50);
    EXPECT_EQ(editor.KnobTexts[lkLevel], "10 dB int");

    // The second detect holds 0 everywhere: the hold knob moves from 30 to its minimum 1 and
    // stores it; the level knob moves to 0 and stores that.
    ASSERT_TRUE(page.Select(1));
    page.RefreshLogicEditor([&] { editor.Fill(); });
    EXPECT_EQ(Detect(1).HoldTime, 1);
    EXPECT_EQ(editor.KnobTexts[lkHold], "0.1 s");
    EXPECT_EQ(Detect(0).HoldTime, 30);

    // Without a selected element the knobs only move their displays.
    page.Show(lkLevelDetection);
    ASSERT_EQ(page.Selected(), 1);
    // Show kept row 1 selected, so Select(-1) is needed to leave the page with no element.
    ASSERT_TRUE(page.Select(-1));
    editor.SetKnob(lkAttack, 200);
    EXPECT_EQ(editor.KnobTexts[lkAttack], "200 ms");
    EXPECT_EQ(Detect(1).Attack, 0);
}

} // namespace
} // namespace kvr::editors::test
