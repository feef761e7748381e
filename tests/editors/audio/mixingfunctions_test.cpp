/*
 * Tests MixingFunctionsTab on a device with two program buses, one AUX bus and two clean feeds
 * owned by fader channels 5 and 41. Rows list the buses first and then the clean feeds, and each
 * row index picks which record an edit goes to. Other tests cover bus counts against the summing
 * bus capacity and its exceeded bit, output selector lists, knob texts, talk conditions assigned
 * through AssignLogicSource, and deleting a clean feed while keeping the fader channels'
 * references in line. Since tab() builds a fresh tab each time, every check reads the device
 * records again.
 */
#include <gtest/gtest.h>

#include "editors/audio/mixingfunctions.h"
#include "editors/common/sourceassign.h"
#include "faketarget.h"
#include "model/device.h"
#include "model/dspfitdevice.h"
#include "model/summingbuses.h"
#include "model/faderaccess.h"
#include "model/inserts.h"
#include "model/potaccess.h"
#include "model/project.h"
#include "model/recordtext.h"
#include "model/smallrecordaccess.h"
#include "model/sourcenames.h"
#include "recordinghost.h"
#include "sourcebuilder.h"

namespace kvr::editors::test {
namespace {

using namespace kvr::model;
using namespace kvr::model::test;

// A device with two program buses, one AUX bus and two clean feeds on channels 5 and 41.
class Mixing : public ::testing::Test {
public:
    // The header counts must match the records: stBus holds the program buses first, then the AUX
    // bus, and clean feeds live in their own data block.
    Mixing()
    {
        project.AddDevice();
        dev = project.Device(0);
        SetHeaderBytes(*dev, {{dh::ProgramBusCount, 2}, {dh::AuxBusCount, 1}, {dh::CleanFeedCount, 2}});
        dev->SetData(stBus, Concat({BusRec("Main", true), BusRec("Sub", true), BusRec("Aux1", false)}));
        // Puts the owning fader channel into byte 19 of a bus record; clean feed rows later report
        // it as FaderChannel.
        auto cf = [](const char* label, int channel) {
            Bytes b = BusRec(label, true);
            b[19] = static_cast<std::uint8_t>(channel);
            return b;
        };
        dev->SetData(stCleanFeed, Concat({cf("CFa", 5), cf("CFb", 41)}));
        // Channel 5's source 0x2300 is what row 3 shows. Byte 18 marks both channels as clean feed
        // owners.
        Bytes mic = FaderRec(5, "Mic", 0x2300);
        Bytes far = FaderRec(41, "Far");
        mic[18] = far[18] = kFCHCleanFeed;
        dev->SetData(stFCH, Concat({mic, far}));
    }
    MixingFunctionsTab tab() { return MixingFunctionsTab(project, 0); }
    TBusRecord cleanFeed(int i)
    {
        TBusRecord r;
        EXPECT_EQ(GetCleanFeed(*dev, i, r), 1);
        return r;
    }
    TBusRecord bus(int i)
    {
        TBusRecord r;
        EXPECT_EQ(GetBus(*dev, i, r), 1);
        return r;
    }
    int header(std::size_t at) { return dev->GetHeader()[at]; }

    RecordingHost host;
    TProject project;
    TDevice* dev = nullptr;
};

TEST_F(Mixing, RowsListBusesThenCleanFeeds)
{
    // Bus rows report CleanFeed -1 and a Source naming the bus kind and number. Clean feed rows
    // report their index and their owning channel.
    const auto rows = tab().Rows();
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Main", "Program 1"}, {"Sub", "Program 2"}, {"Aux1", "Aux 1"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rows[i].Caption, expected[i].first);
        EXPECT_EQ(rows[i].Source, expected[i].second);
        EXPECT_EQ(rows[i].CleanFeed, -1);
    }
    EXPECT_EQ(rows[3].Caption, "CFa");
    EXPECT_EQ(rows[3].CleanFeed, 0);
    EXPECT_EQ(rows[3].FaderChannel, 5);
    EXPECT_EQ(rows[3].Source, GetAudioSourceName(project, 0x2300, 0, false));
    EXPECT_EQ(rows[4].CleanFeed, 1);
    EXPECT_EQ(rows[4].FaderChannel, 41);
}

TEST_F(Mixing, BusCountsDeleteTheLastBusesAndAddOnlyWithCapacity)
{
    SetHeaderBytes(*dev, {{dh::ProgramBusCount, 4}});
    dev->SetData(stBus, Concat({BusRec("P1", true), BusRec("P2", true), BusRec("P3", true), BusRec("P4", true),
                                BusRec("Aux1", false)}));
    auto t = tab();
    // Going from 4 down to 2 deletes the last buses, P3 and P4, so Aux1 directly follows P2.
    t.SetProgramBuses(2);
    EXPECT_EQ(header(dh::ProgramBusCount), 2);
    const auto rows = t.Rows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].Caption, "P1");
    EXPECT_EQ(rows[1].Caption, "P2");
    EXPECT_EQ(rows[2].Caption, "Aux1");

    // Without a DSP card there is no summing capacity; the frame's own card gives some.
    const auto dspCard = dev->GetSetupData(9);
    // dsp says whether slot 9 holds the card; program and aux are the counts expected after asking
    // for 5 and 3. Without the card the counts stay at 2 and 1.
    struct Case {
        bool dsp;
        int program;
        int aux;
    };
    for (const Case c : {Case{false, 2, 1}, Case{true, 5, 3}}) {
        // Zero bytes of the same size remove the card. CalcBusLimit then recomputes the capacity
        // header that the tab checks.
        dev->SetSetupData(9, c.dsp ? dspCard : std::vector<std::uint8_t>(dspCard.size(), 0));
        CalcBusLimit(*dev);
        EXPECT_EQ(header(dh::BusCapacity) != 0, c.dsp);
        t.SetProgramBuses(5);
        t.SetAuxBuses(3);
        EXPECT_EQ(header(dh::ProgramBusCount), c.program) << c.dsp;
        EXPECT_EQ(header(dh::AuxBusCount), c.aux) << c.dsp;
    }
}

TEST_F(Mixing, AddingEndsWhenTheDataModelRefuses)
{
    // The summing buses end the count long before the data model's 48; a device of another
    // model, whose every bus the data model refuses, shows that a refused step ends it too.
    SetHeaderBytes(*dev, {{dh::DummyDevModel, 27}});
    ASSERT_TRUE(dev->IsDummy());
    auto t = tab();
    // Asking for 60 leaves 2, because the first bus the data model refuses ends the raising.
    t.SetProgramBuses(60);
    EXPECT_EQ(header(dh::ProgramBusCount), 2);
}

// A count typed beyond what the summing buses hold ends at the most they hold: one bus more
// would exceed the limit. Program and AUX buses alike; lowering is never held back.
TEST_F(Mixing, ATypedCountEndsAtTheMostTheSummingBusesHold)
{
    auto t = tab();
    ASSERT_EQ(GetLimitExceeded(*dev) & 0x01, 0u);
    t.SetProgramBuses(47);
    const int programs = header(dh::ProgramBusCount);
    EXPECT_GT(programs, 2);
    EXPECT_LT(programs, 47);
    EXPECT_EQ(GetLimitExceeded(*dev) & 0x01, 0u);
    // Dropping one program bus frees capacity for the AUX buses. AddAuxBus skips the tab's check,
    // so one more bus sets bit 0x01 and proves the typed count stopped at the most allowed.
    t.SetProgramBuses(programs - 1);
    t.SetAuxBuses(47);
    const int aux = header(dh::AuxBusCount);
    EXPECT_GE(aux, 1);
    EXPECT_LT(aux, 47);
    EXPECT_EQ(header(dh::ProgramBusCount), programs - 1);
    EXPECT_EQ(GetLimitExceeded(*dev) & 0x01, 0u);
    AddAuxBus(*dev);
    EXPECT_NE(GetLimitExceeded(*dev) & 0x01, 0u) << "one more exceeds the limit";
    t.SetAuxBuses(1);
    EXPECT_EQ(header(dh::AuxBusCount), 1);
}

TEST_F(Mixing, RaisingIsRefusedWhileTheSummingBusLimitIsExceeded)
{
    EXPECT_TRUE(tab().MayRaiseBusCount());
    // Only bit 0x01 blocks raising; bit 0x02 does not.
    SetLimitExceeded(*dev, 0x02);
    EXPECT_TRUE(tab().MayRaiseBusCount());
    SetLimitExceeded(*dev, 0x01);
    EXPECT_FALSE(tab().MayRaiseBusCount());
}

TEST_F(Mixing, OutputSelectorListsLeaveOutPoolFedLists)
{
    // Selector 3 uses list 2 and takes it from a pool line; selector 4 uses list 5 without one.
    SetRotSelSourceList(*dev, 3, 2);
    SetRotSelSourceList(*dev, 4, 5);
    // The pool line's flag and reserve mark selector 3 as pool fed, so its list 2 is left out of
    // the offered items.
    TGlobalPoolRecord pool;
    pool.SourceDevice = 77;
    pool.Count = 1;
    pool.Lines[0].Flags = 0x02;
    pool.Lines[0].Reserve = 4 << 4;
    SetGlobalPoolLines(*dev, pool);
    auto t = tab();
    const auto items = t.OutputSelectorItems();
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0].Text, "None");
    // Values count lists from one. Value 3 is list 2, which is not offered, and value 6 is list 5,
    // whose label row 3 shows below.
    EXPECT_EQ(MixingFunctionsTab::ItemOfValue(items, 3), -1);
    EXPECT_GE(MixingFunctionsTab::ItemOfValue(items, 6), 0);

    // A clean feed shows its list's label; a list not offered shows nothing and selects nothing.
    ASSERT_TRUE(t.SetOutputSelector(3, 6));
    EXPECT_EQ(cleanFeed(0).SourceList, 6);
    TSourceList list;
    GetSourceList(*dev, 5, list);
    EXPECT_EQ(t.Rows()[3].OutputSelector, LabelText(list.Label));
    // A value that is not offered is still stored, but the row shows no label.
    ASSERT_TRUE(t.SetOutputSelector(3, 3));
    EXPECT_EQ(t.Rows()[3].OutputSelector, "");
    EXPECT_EQ(cleanFeed(0).SourceList, 3);
    // Bus rows have no output selector.
    EXPECT_FALSE(t.SetOutputSelector(0, 2));
}

TEST_F(Mixing, RowEditsStoreIntoBusOrCleanFeed)
{
    auto t = tab();
    ASSERT_TRUE(t.SetLabel(1, "A very long bus label"));
    EXPECT_EQ(LabelText(bus(1).Label), "A very long bus ");
    // Row 4 is clean feed 1, and stereo off clears its 0x80 flag.
    ASSERT_TRUE(t.SetStereo(4, false));
    EXPECT_EQ(cleanFeed(1).Flags & 0x80, 0);
    ASSERT_TRUE(t.SetRelease(2, 20));
    ASSERT_TRUE(t.SetLimiter(2, true));
    EXPECT_EQ(bus(2).Flags & 0x40, 0x40);
    EXPECT_EQ(bus(2).LimiterRelease, 20);
    ASSERT_TRUE(t.SetLimiter(2, false));
    EXPECT_EQ(bus(2).Flags & 0x40, 0);
    // Row 3 maps to clean feed 0, the first row after the three buses.
    ASSERT_TRUE(t.SetThreshold(3, 50));
    EXPECT_EQ(cleanFeed(0).LimiterThreshold, 50);

    // "CFOut Gain Disabled" only on clean feeds.
    const auto before = dev->GetData(stBus);
    // Bus rows refuse, and the snapshot proves nothing in the bus data changed.
    EXPECT_FALSE(t.SetCFOutDisabled(0, true));
    EXPECT_EQ(dev->GetData(stBus), before);
    ASSERT_TRUE(t.SetCFOutDisabled(3, true));
    EXPECT_EQ(cleanFeed(0).Flags & 0x20, 0x20);
    // Rows past the end store nothing.
    EXPECT_FALSE(t.SetLabel(5, "x"));
    EXPECT_FALSE(t.SetLabel(-1, "x"));
}

TEST_F(Mixing, KnobTexts)
{
    // The cases fit threshold = position − 30 dBint and attenuation = position − 100 dB, with
    // position 0 shown as "Off".
    struct Case {
        int position;
        const char* threshold;
        const char* attenuation;
    };
    for (const Case c : {Case{0, "-30 dBint", "Off"}, Case{1, "-29 dBint", "-99 dB"}, Case{50, "20 dBint", "-50 dB"},
                         Case{100, "70 dBint", "0 dB"}}) {
        EXPECT_EQ(MixingFunctionsTab::ThresholdText(c.position), c.threshold);
        EXPECT_EQ(MixingFunctionsTab::AttenuationText(c.position), c.attenuation);
    }
    EXPECT_EQ(MixingFunctionsTab::ReleaseText(6), "6 dB/s");
    tab().SetTalkAttenuation(1);
    EXPECT_EQ(header(dh::TalkAttenuation), 1);
}

TEST_F(Mixing, TalkConditionsGoToTheRowsRecordAndOnlyFromTheirColumns)
{
    // One FakeTarget serves both talk condition targets. Before each assignment its selection is
    // set from the row's ConditionSelection.
    FakeTarget target;
    SourceTargets targets;
    targets.Set(ltTalkCondition1, &target);
    targets.Set(ltTalkCondition2, &target);
    PickedSource picked;
    picked.Ref = 0x03E9;
    auto t = tab();
    for (const int row : {1, 4}) {
        target.sel = t.ConditionSelection(row);
        // Column 1 gives condition 1 and column 2 gives condition 2. So bus row 1 gets Logic1,
        // while clean feed row 4 gets Logic2 and keeps Logic1 at 0.
        const int kind = MixingFunctionsTab::ConditionKindOfColumn(row == 1 ? 1 : 2);
        ASSERT_TRUE(AssignLogicSource(project, 0, kind, picked, targets, -1).Written) << row;
    }
    EXPECT_EQ(bus(1).Logic1, 0x03E9);
    EXPECT_EQ(cleanFeed(1).Logic2, 0x03E9);
    EXPECT_EQ(cleanFeed(1).Logic1, 0);
    for (const int column : {0, 3, 4, -1})
        EXPECT_EQ(MixingFunctionsTab::ConditionKindOfColumn(column), 0) << column;
    // Row 7 is past the five rows, so no element is selected.
    EXPECT_EQ(t.ConditionSelection(7).Element, -1);
}

TEST_F(Mixing, DeletingACleanFeedKeepsTheChannelsAdaptedReferences)
{
    // Channel 5 owns clean feed 0 and listens to clean feed 1; the delete moves that source down.
    TFaderChannel mic;
    // Channel 5's source points at clean feed 1. After clean feed 0 is deleted it must drop to
    // kCleanFeedSourceBase, and channel 5 loses its clean feed flag because its feed is gone.
    ASSERT_EQ(GetFaderChannel(*dev, 5, mic), 1);
    mic.Source = kCleanFeedSourceBase + 2;
    SetFaderChannel(*dev, 5, mic);

    auto t = tab();
    ASSERT_TRUE(t.DeleteCleanFeed(3));
    EXPECT_EQ(header(dh::CleanFeedCount), 1);
    // Channel 41's feed moves down to index 0.
    EXPECT_EQ(cleanFeed(0).FaderChannel, 41);
    ASSERT_EQ(GetFaderChannel(*dev, 5, mic), 1);
    EXPECT_EQ(mic.PoolFlags & kFCHCleanFeed, 0);
    EXPECT_EQ(mic.Source, kCleanFeedSourceBase);
    // Bus rows are not clean feeds.
    EXPECT_FALSE(t.DeleteCleanFeed(0));
    EXPECT_EQ(header(dh::CleanFeedCount), 1);
}

} // namespace
} // namespace kvr::editors::test
