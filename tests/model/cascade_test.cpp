// Deletes, inserts and moves of positional sources through the record accessors, with the
// reference adaptation behind their call points.
#include <gtest/gtest.h>

#include "model/adaptation.h"
#include "model/adaptationhooks.h"
#include "model/faderaccess.h"
#include "model/gpoaccess.h"
#include "model/keyaccess.h"
#include "model/logicaccess.h"
#include "model/outputfunctions.h"
#include "model/recordhooks.h"
#include "model/summingbuses.h"
#include "model/superoutputs.h"
#include "recordinghost.h"
#include "sourcebuilder.h"

namespace kvr::model {
namespace {

using namespace test;

class Cascades : public ::testing::Test {
protected:
    // Hooks() and Adaptation() are assigned through, so all tests share them; copying both in the
    // initializer list, before InstallAdaptation changes them, lets the destructor put back what
    // the next test expects.
    Cascades()
        : savedHooks(Hooks())
        , savedAdaptation(model::Adaptation())
    {
        InstallAdaptation();
        // The clean-feed case below relies on this hook when deleting fader channel 4 must also
        // remove the feed tied to it.
        Hooks().DeleteCleanFeed = DeleteCleanFeedOfChannel;
    }
    ~Cascades() override
    {
        Hooks() = savedHooks;
        model::Adaptation() = savedAdaptation;
    }

    // GPO words 0.. hold the given references; the rest keep the default.
    void RouteGPOs(std::initializer_list<std::uint16_t> refs)
    {
        // Ids count from 0, so the k-th reference lands in GPO word k and later words are not
        // touched.
        int id = 0;
        for (const auto r : refs)
            SetGPORouting(dev, id++, r);
    }
    std::vector<std::uint16_t> GPOs(int count)
    {
        std::vector<std::uint16_t> out;
        for (int id = 0; id < count; ++id)
            out.push_back(GetGPORouting(dev, id));
        return out;
    }
    // Talk sources of the header and the monitor words hold audio references.
    void PutAudioRefs(std::initializer_list<std::uint16_t> refs)
    {
        // The 24 zero bytes are twelve 16-bit words; word i sits at byte 2 * i, so unset words
        // read back as 0.
        Bytes monitor(24, 0);
        std::size_t at = 0;
        for (const auto r : refs)
            PutWord(monitor, 2 * at++, r);
        dev.SetData(stMonitorBus, monitor);
    }
    std::vector<std::uint16_t> AudioRefs(int count)
    {
        const auto monitor = dev.GetData(stMonitorBus);
        std::vector<std::uint16_t> out;
        for (int i = 0; i < count; ++i)
            out.push_back(readBE16(monitor, 2 * static_cast<std::size_t>(i)));
        return out;
    }

    RecordingHost host;
    RecordHooks savedHooks;
    AdaptationHooks savedAdaptation;
    TDevice dev;
};

using Words16 = std::vector<std::uint16_t>;

TEST_F(Cascades, DeletingALogicFunction)
{
    dev.SetData(stLogicFkt, Concat({LogicRec("A", {}), LogicRec("B", {}), LogicRec("C", {}), LogicRec("D", {}),
                                    LogicRec("E", {0xC000 | 934, 0x8000 | 935})}));
    // Here D, at index 3, is named as 934 and E as 935 in the low bits, with flags in the top
    // bits; deleting D clears word 0 whole, flags included, turns 0x4000|935 into 0x4000|934, and
    // keeps 933 below the deleted entry and 1080 outside the range.
    RouteGPOs({0xC000 | 934, 0x4000 | 935, 933, 1080});
    DeleteLogicFunction(dev, 3);
    EXPECT_EQ((Words16{0, 0x4000 | 934, 933, 1080}), GPOs(4));
    TLogicFunction e;
    // E moves to index 3 and loses its source that named D, leaving the shifted 0x8000|934.
    ASSERT_EQ(1, GetLogicFunction(dev, 3, e));
    EXPECT_EQ(1, e.SourceCount());
    EXPECT_EQ(0x8000 | 934, e.Source[0]);
}

TEST_F(Cascades, MovingALogicFunctionKeepsTheConditions)
{
    dev.SetData(stLogicFkt, Concat({LogicRec("A", {}), LogicRec("B", {}), LogicRec("C", {0x4000 | 931, 932})}));
    // Moving index 0 to 2 gives the order B, C, A, so with index i named as 931 + i, 931 becomes
    // 933, 932 becomes 931 and 933 becomes 932, flags kept; 934 lies outside the three and stays.
    RouteGPOs({0xC000 | 931, 0x4000 | 932, 0x8000 | 933, 934});
    MoveLogicFunction(dev, 0, 2);
    EXPECT_EQ((Words16{0xC000 | 933, 0x4000 | 931, 0x8000 | 932, 934}), GPOs(4));
    TLogicFunction c;
    ASSERT_EQ(1, GetLogicFunction(dev, 1, c));
    EXPECT_EQ("C", std::string(c.Label.data()));
    EXPECT_EQ(0x4000 | 933, c.Source[0]);
    EXPECT_EQ(931, c.Source[1]);
}

TEST_F(Cascades, DeletingALevelDetectAndALogicDelay)
{
    dev.SetData(stLevelDetect, LevelBlock({{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}}));
    dev.SetData(stLogicDelay, Concat({DelayRec("x"), DelayRec("y"), DelayRec("z")}));
    // Deleting level detect 2 clears 1403 and pulls 1404 down to it, leaving 1402; deleting delay
    // 1 clears both 1368 and 1382 and pulls 1369 and 1383 down, so each delay is named in two
    // ranges.
    RouteGPOs({1403, 1368, 1404, 1369, 1402, 1382, 1383});
    DeleteLevelDetect(dev, 2);
    DeleteLogicDelay(dev, 1);
    EXPECT_EQ((Words16{0, 0, 1403, 1368, 1402, 0, 1382}), GPOs(7));
}

TEST_F(Cascades, DeletingFaderChannel149ClearsItsLogics)
{
    dev.SetData(stFCH, Concat({FaderRec(1, "one"), FaderRec(149, "last")}));
    // Channel n is named at 481 + n, 631 + n and 781 + n; the three words for 149 clear, while 482
    // of channel 1 neither clears nor moves.
    RouteGPOs({481 + 149, 631 + 149, 781 + 149, 481 + 1});
    DeleteFaderChannel(dev, 149);
    EXPECT_EQ((Words16{0, 0, 0, 482}), GPOs(4));
}

TEST_F(Cascades, DeletingACleanFeedChannelShiftsTheLaterCleanFeeds)
{
    Bytes four = FaderRec(4, "four");
    four[18] = 0x10;
    Bytes nine = FaderRec(9, "nine");
    nine[18] = 0x10;
    dev.SetData(stFCH, Concat({four, nine}));
    Bytes first = BusRec("CF four", true);
    first[19] = 4;
    Bytes second = BusRec("CF nine", true);
    second[19] = 9;
    dev.SetData(stCleanFeed, Concat({first, second}));
    SetHeaderBytes(dev, {{dh::CleanFeedCount, 2}, {dh::FaderChannelCount, 2}});
    // The first clean feed is named as 1416, 1446 and 1506 and the second one above each, so
    // removing the first clears 1416 and moves 0x4000|1417, 1447 and 1507 down by one.
    RouteGPOs({1416, 0x4000 | 1417, 1447, 1507});
    // In the audio references each feed takes two words, 17408 and 17409 for the first, so 17408
    // clears and 17410 and 0x2000|17411 drop by two.
    PutAudioRefs({17408, 0x2000 | 17411, 17410});
    DeleteFaderChannel(dev, 4);
    EXPECT_EQ((Words16{0, 0x4000 | 1416, 1446, 1506}), GPOs(4));
    EXPECT_EQ((Words16{0, 0x2000 | 17409, 17408}), AudioRefs(3));
    // One 32-byte bus record is left of the two.
    EXPECT_EQ(32u, dev.GetData(stCleanFeed).size());
}

TEST_F(Cascades, EmptyingAKeyOfALogicKeyModuleClearsItsSource)
{
    dev.SetSetupData(100, ModuleRec(10, 2, {KeyRec(5, "Talk", 4)}));
    RouteGPOs({0xC000 | (1 + 64 + 5), 1 + 64 + 6});
    // Writing key 5 of the module in setup slot 100 as a record holding only its number clears the
    // word naming that key, flags included; the word for key 6 stays.
    SetKeyFunction(dev, 5, TKeyRecord{5}, 1, 100);
    EXPECT_EQ((Words16{0, 1 + 64 + 6}), GPOs(2));
}

TEST_F(Cascades, DeletingAnOutputFunction)
{
    SetHeaderBytes(dev, {{dh::OutFktCount, 4}});
    dev.SetData(stOutFkt, Concat({OutFktRec("a", {}), OutFktRec("b", {}), OutFktRec("c", {}), OutFktRec("d", {})}));
    // Output function i is named as 17152 + i here: deleting index 2 clears 17154, 17155 drops to
    // 17154, and 17152 and 17153 below stay.
    PutAudioRefs({17154, 17155, 17152, 17153});
    DeleteOutputFunction(dev, 2);
    EXPECT_EQ((Words16{0, 17154, 17152, 17153}), AudioRefs(4));
}

TEST_F(Cascades, DeletingAProgramBusShiftsBusesAndMasters)
{
    SetHeaderBytes(dev, {{dh::ProgramBusCount, 3}, {dh::AuxBusCount, 1}});
    dev.SetData(stBus, Concat({BusRec("p0", true), BusRec("p1", true), BusRec("p2", true), BusRec("x0", true)}));
    // Program bus k takes the pair 16386 + 2k and 16387 + 2k and the master 18176 + k: deleting
    // bus 1 clears 16388, 0x2000|16389 and 18177, bus 2's 16390 and 18178 drop to 16388 and 18177,
    // and 16512 and 18176 stay.
    PutAudioRefs({16388, 0x2000 | 16389, 16390, 18177, 18178, 16512, 18176});
    DeleteProgramBus(dev, 1);
    EXPECT_EQ((Words16{0, 0, 16388, 0, 18177, 16512, 18176}), AudioRefs(7));
}

TEST_F(Cascades, DeletingASOF)
{
    dev.SetData(stSOF, Concat({Bytes{20, 6}, SOFRec("a", {}), SOFRec("b", {}), SOFRec("c", {})}));
    // SOF i is named as 17664 + i here, so deleting SOF 0 clears 17664 and moves the other two
    // down by one.
    PutAudioRefs({17664, 17665, 17666});
    ASSERT_EQ(1, DeleteSOF(dev, 0));
    EXPECT_EQ((Words16{0, 17664, 17665}), AudioRefs(3));
}

TEST_F(Cascades, WritingABusAsMonoMakesItsReferencesMono)
{
    SetHeaderBytes(dev, {{dh::ProgramBusCount, 1}});
    dev.SetData(stBus, BusRec("p0", true));
    PutAudioRefs({0x2000 | 16386, 16387, 16388});
    TBusRecord bus;
    ASSERT_EQ(1, GetBus(dev, 0, bus));
    // Flags 0 makes the bus mono: its second reference 16387 folds onto 16386 and the 0x2000 bit
    // of the first is dropped, while 16388 lies outside bus 0 and stays.
    bus.Flags = 0;
    SetBus(dev, 0, bus);
    EXPECT_EQ((Words16{16386, 16386, 16388}), AudioRefs(3));
}

} // namespace
} // namespace kvr::model
