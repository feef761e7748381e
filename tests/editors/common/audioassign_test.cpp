/*
 * Tests for AssignAudioSource, using a fixture that gives the device one source list and a
 * FakeTarget holding a 42-byte key record. Assign registers that target for one kind, builds a
 * PickedSource with level, pot and a node text, and calls AssignAudioSource for device 0. Some
 * kinds are written straight into device records and refresh the target once. The other kinds are
 * handed to the target through its taken list. An absent selection, an unknown kind or an empty
 * target set writes nothing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "editors/common/sourceassign.h"
#include "faketarget.h"
#include "model/faderaccess.h"
#include "model/keyaccess.h"
#include "model/logicaccess.h"
#include "model/outputfunctions.h"
#include "model/recordtext.h"
#include "model/summingbuses.h"
#include "sourcefixture.h"

namespace kvr::editors::test {
namespace {

class AudioAssign : public SourceProject {
public:
    AudioAssign()
    {
        // Entry 0 has the label "A"; entry 1 carries 0x8000 and no label, so it takes the node's
        // text.
        dev->SetData(stSourceList, Concat({SourceListRec("Src", 0, {{0, 0, "A"}, {0x8000, 0, ""}})}));
        // Byte 0 is 7, and the key cases read key 7 back; bytes 38-39 start as 0x9111, big-endian.
        Bytes key(42, 0);
        key[0] = 7;
        key[33] = 4;
        writeBE16(key, 38, 0x8000 | 0x1111);
        std::copy(key.begin(), key.end(), target.record.begin());
    }
    // Re-registers the target for this kind on every call; level -6 and pot 156 are the defaults
    // the output-function cases expect.
    AssignOutcome Assign(int kind, std::uint16_t ref, int level = -6, int pot = 156)
    {
        targets.Set(kind, &target);
        PickedSource source;
        source.Ref = ref;
        source.Level = level;
        source.Pot = pot;
        source.Text = "IN 3.1 Microphone L";
        return AssignAudioSource(project, 0, kind, source, targets);
    }
    TFaderChannel Channel(int number)
    {
        TFaderChannel c;
        GetFaderChannel(*dev, number, c);
        return c;
    }
    TSourceListEntry Entry(int row)
    {
        TSourceList list;
        GetSourceList(*dev, 0, list);
        // Reads list 0 afresh; the row is taken as an index into its entries.
        return list.Entries[static_cast<std::size_t>(row)];
    }

    FakeTarget target;
    SourceTargets targets;
};

// One direct-write case: read pulls a number back from the device, and expected is compared with
// it.
struct AudioWriteCase {
    const char* what;
    int kind;
    TargetSelection sel;
    std::uint16_t ref;
    std::function<int(AudioAssign&)> read;
    int expected;
};

TEST_F(AudioAssign, EveryKindWritesItsRecord)
{
    using T = AudioAssign;
    const AudioWriteCase cases[] = {
        {"level detect", atLevelDetect, {0}, 0x2301, [](T& t) {
             TLevelDetect d;
             GetLevelDetect(*t.dev, 0, d);
             return static_cast<int>(d.Source);
         }, 0x2301},
        {"output function source 1 with level and pot", atOutFktSource1, {0, 1}, 0x8304, [](T& t) {
             TOutputFunction f;
             GetOutputFunction(*t.dev, 0, f);
             const auto& r = f.Cond[1];
             // Packs several fields into one int: Source1 0x8304 << 8, the level -6 as byte 0xFA
             // << 4 and the pot 156; Source2, shifted to 20, must stay 0.
             return (r.Source1 << 8) ^ (r.Tail[0] << 4) ^ r.Tail[2] ^ (r.Source2 << 20);
         }, (0x8304 << 8) ^ (0xFA << 4) ^ 156},
        {"output function source 2", atOutFktSource2, {0, 0}, 0x0304, [](T& t) {
             TOutputFunction f;
             GetOutputFunction(*t.dev, 0, f);
             const auto& r = f.Cond[0];
             return (r.Source2 << 8) ^ (r.Tail[1] << 4) ^ r.Tail[3];
         }, (0x0304 << 8) ^ (0xFA << 4) ^ 156},
        {"stereo fixed processing takes the left ID", atFixedProcessing, {0}, 0x8000 | 0x6003, [](T& t) {
             TFixedProcessing p;
             GetFixedProcessing(*t.dev, 0, p);
             return static_cast<int>(p.Source);
         }, 0x8000 | 0x6002},
        {"mono fixed processing", atFixedProcessing, {1}, 0x6003, [](T& t) {
             TFixedProcessing p;
             GetFixedProcessing(*t.dev, 1, p);
             return static_cast<int>(p.Source);
         }, 0x6003},
        {"monitor L", atMonitorL, {5}, 0x6080, [](T& t) { return static_cast<int>(t.Channel(5).MonitorL); }, 0x6080},
        {"monitor R", atMonitorR, {41}, 0x6081, [](T& t) { return static_cast<int>(t.Channel(41).MonitorR); }, 0x6081},
        {"monitor bus", atMonitorBus, {11}, 0x6002, [](T& t) { return static_cast<int>(GetMonitorBusSource(*t.dev, 11)); },
         0x6002},
        {"key source 1 keeps its pool mark", atKeySource1, {}, 0x0304, [](T& t) {
             // The 0x8000 already in the key record survives: 0x0304 is stored as 0x8304, while
             // source 2 at bytes 40-41 takes 0x2300 unchanged.
             TKeyRecord r{};
             GetKeyFunction(*t.dev, 7, r, 100);
             return static_cast<int>(readBE16(r, 38));
         }, 0x8304},
        {"key source 2", atKeySource2, {}, 0x2300, [](T& t) {
             TKeyRecord r{};
             GetKeyFunction(*t.dev, 7, r, 100);
             return static_cast<int>(readBE16(r, 40));
         }, 0x2300},
        {"talk 1", atTalk1, {}, 0x6004, [](T& t) { return static_cast<int>(readBE16(t.dev->GetHeader(), 84)); }, 0x6004},
        {"talk 2", atTalk2, {}, 0x6005, [](T& t) { return static_cast<int>(readBE16(t.dev->GetHeader(), 86)); }, 0x6005},
        {"source list left", atSourceListLeft, {0, 0}, 0x6002, [](T& t) { return static_cast<int>(t.Entry(0).Left); },
         0x6002},
        {"source list right keeps its pool mark", atSourceListRight, {0, 0}, 0x0304,
         [](T& t) { return static_cast<int>(t.Entry(0).Right); }, 0x0304},
        {"source list left of a pool entry", atSourceListLeft, {0, 1}, 0x0304,
         [](T& t) { return static_cast<int>(t.Entry(1).Left); }, 0x8304},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        target.sel = c.sel;
        target.refreshed.clear();
        // The refresh carries the ref as picked, not as stored: the stereo case refreshes with
        // 0x8000|0x6003.
        EXPECT_TRUE(Assign(c.kind, c.ref).Written);
        EXPECT_EQ(c.read(*this), c.expected);
        ASSERT_EQ(target.refreshed.size(), 1u);
        EXPECT_EQ(target.refreshed[0].source.Ref, c.ref);
    }
    // An entry without label takes the node's text, cut to 8 characters.
    EXPECT_EQ(LabelText(Entry(1).Text), "IN 3.1 M");
    EXPECT_EQ(LabelText(Entry(0).Text), "A");
}

TEST_F(AudioAssign, StereoLevelDetectTakesThePairByItsLeftID)
{
    Bytes block = LevelBlock({{"Lev", 0}});
    block[2 + 13] = 1;
    dev->SetData(stLevelDetect, block);
    target.sel = {0};
    // With this block the ref 0x2301 is stored as 0x2300, while the first test's block keeps
    // 0x2301.
    EXPECT_TRUE(Assign(atLevelDetect, 0x2301).Written);
    TLevelDetect d;
    GetLevelDetect(*dev, 0, d);
    EXPECT_EQ(d.Source, 0x2300);
}

// These kinds are handed to the target once: 0x8000|0x6003 arrives as 0xE003, or as 0x4002 for the
// two insert kinds, with level, pot and selection element passed through.
TEST_F(AudioAssign, PagesAndFramesTakeTheirSourcesThemselves)
{
    struct HandCase {
        int kind;
        TargetSelection sel;
        std::uint16_t handed; // for source 0x8000 | 0x6003
    };
    const HandCase cases[] = {
        {atFaderSource, {}, 0xE003}, {atPoolFaderSource, {}, 0xE003}, {atOutputRouting, {4}, 0xE003},
        {atSOFInput, {2, 1}, 0xE003}, {atFixedInsert, {3}, 0x4002}, {atSwitchableInsert, {0}, 0x4002}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        target.taken.clear();
        target.sel = c.sel;
        EXPECT_TRUE(Assign(c.kind, 0x8000 | 0x6003, 3, 122).Written);
        ASSERT_EQ(target.taken.size(), 1u);
        EXPECT_EQ(target.taken[0].source.Ref, c.handed);
        EXPECT_EQ(target.taken[0].source.Level, 3);
        EXPECT_EQ(target.taken[0].source.Pot, 122);
        EXPECT_EQ(target.taken[0].selection.Element, c.sel.Element);
    }
}

TEST_F(AudioAssign, MissingSelectionOrTargetChangesNothing)
{
    // Selections that are absent or out of range for their kind, atNone and kind 20 must all be
    // refused.
    const std::pair<int, TargetSelection> cases[] = {
        {atLevelDetect, {}}, {atLevelDetect, {4}}, {atOutFktSource1, {0}}, {atOutFktSource2, {0, 5}},
        {atFixedProcessing, {2}}, {atMonitorL, {}}, {atMonitorR, {6}}, {atMonitorBus, {12}}, {atSourceListLeft, {0}},
        {atSourceListRight, {0, 2}}, {atOutputRouting, {}}, {atSOFInput, {}}, {atFixedInsert, {}},
        {atSwitchableInsert, {}}, {atNone, {0}}, {20, {0}}};
    // Snapshot of all device data, compared once every refusal is done.
    const auto before = dev->GetAllData();
    for (const auto& [kind, sel] : cases) {
        target.sel = sel;
        EXPECT_FALSE(Assign(kind, 0x6002).Written) << kind;
    }
    // Without a key, the key kind is refused too.
    target.hasKey = false;
    EXPECT_FALSE(Assign(atKeySource1, 0x6002).Written);
    EXPECT_TRUE(target.taken.empty());
    EXPECT_TRUE(target.refreshed.empty());

    // With no target registered, every kind from 0 through 20 is refused.
    targets = {};
    PickedSource source;
    source.Ref = 0x6002;
    for (int kind = 0; kind <= 20; ++kind)
        EXPECT_FALSE(AssignAudioSource(project, 0, kind, source, targets).Written) << kind;
    EXPECT_EQ(dev->GetAllData(), before);
}

} // namespace
} // namespace kvr::editors::test
