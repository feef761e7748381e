/*
 * Tests AssignLogicSource, which writes a picked logic source into the record of whichever editor
 * target is registered for a kind. The fixture gives one device a script record and a fake target
 * holding key 7. Assign registers that target for the kind, wraps ref, device index and text in a
 * PickedSource, and assigns on device 0. Each test reads the device back through the model
 * getters. It then checks the target's refreshed or taken lists to see whether the editor was
 * notified or took the source itself. ResolveLogicKind is tested last, for which open logic editor
 * a button assignment is sent to.
 */
#include <gtest/gtest.h>

#include <functional>

#include "editors/common/sourceassign.h"
#include "faketarget.h"
#include "model/faderaccess.h"
#include "model/gpoaccess.h"
#include "model/keyaccess.h"
#include "model/logicaccess.h"
#include "model/outputfunctions.h"
#include "model/summingbuses.h"
#include "model/superoutputs.h"
#include "sourcefixture.h"

namespace kvr::editors::test {
namespace {

// Fixture over SourceProject whose dev, project and target wiring every test here shares; each
// test gets a fresh instance, so writes never leak between tests.
class LogicAssign : public SourceProject {
public:
    LogicAssign()
    {
        // Gives the device one script so the script case has a record at index 0 to write into.
        dev->SetData(stScript, ScriptRec("Run", 0));
        // The fake target edits key 7, and the key cases read key 7 back from the device, so both
        // numbers must stay equal.
        target.record = ToKey(KeyRec(7, "Key", 4));
    }
    // Copies the built bytes into a value-initialised key record, so any bytes past b stay zero; b
    // must not be longer than the record.
    static TKeyRecord ToKey(const Bytes& b)
    {
        TKeyRecord r{};
        std::copy(b.begin(), b.end(), r.begin());
        return r;
    }
    // Registers the target for the requested kind on every call, so one fake serves whichever kind
    // a case asks for. nodeDevice becomes the picked source's DeviceIndex (-1 in the global logic
    // test means a node without device).
    AssignOutcome Assign(int kind, std::uint16_t ref, int nodeDevice = 0, const std::string& text = "Node")
    {
        targets.Set(kind, &target);
        PickedSource source;
        source.Ref = ref;
        source.DeviceIndex = nodeDevice;
        source.Text = text;
        return AssignLogicSource(project, 0, kind, source, targets, dev->GetDeviceID());
    }
    // Reads the channel from the device on each call, so it always shows what the last assignment
    // stored.
    TFaderChannel Channel(int number)
    {
        TFaderChannel c;
        GetFaderChannel(*dev, number, c);
        return c;
    }
    // Reads a big-endian 16-bit header word at a byte offset: slot 20 logic sits at 100, slot 30
    // at 102 and preparation mode at 108.
    int Header16(std::size_t at) { return readBE16(dev->GetHeader(), at); }

    FakeTarget target;
    SourceTargets targets;
};

// One row per kind: the selection the target reports, a reader that fetches the stored value from
// the device, and the value expected there.
struct LogicWriteCase {
    const char* what;
    int kind;
    TargetSelection sel;
    std::function<int(LogicAssign&)> read;
    int expected;
};

// Condition "pulse on activate" on source 1286 ("Voice"): kinds that take the ID only drop it.
constexpr std::uint16_t kRef = 0x4000 | 1286;

TEST_F(LogicAssign, EveryKindWritesItsRecord)
{
    using T = LogicAssign;
    // Most kinds store 1286, i.e. kRef without its 0x4000 flag; GPO routing keeps kRef whole. The
    // logic function reader packs count * 0x10000 + first source, so one source of kRef reads
    // 0x10000 + kRef.
    const LogicWriteCase cases[] = {
        {"console key logic word 1", ltConsoleKey, {1}, [](T& t) {
             TKeyRecord r{};
             GetKeyFunction(*t.dev, 7, r, 100);
             // Row 1 of the key's logic words is expected at byte 38 of the record read back.
             return static_cast<int>(readBE16(r, 38));
         }, 1286},
        {"logic function appended", ltLogicFunction, {0}, [](T& t) {
             TLogicFunction f;
             GetLogicFunction(*t.dev, 0, f);
             return f.SourceCount() * 0x10000 + f.Source[0];
         }, 0x10000 + kRef},
        {"logic delay", ltLogicDelay, {0}, [](T& t) {
             TLogicDelay d;
             GetLogicDelay(*t.dev, 0, d);
             return static_cast<int>(d.Source);
         }, 1286},
        {"script", ltScript, {0}, [](T& t) {
             TScript s;
             GetScript(*t.dev, 0, s);
             return static_cast<int>(s.Source);
         }, 1286},
        {"fader lamp", ltFaderLamp, {5}, [](T& t) { return static_cast<int>(t.Channel(5).LampSource); }, 1286},
        {"fader mute", ltFaderMute, {5}, [](T& t) { return static_cast<int>(t.Channel(5).MuteCondition); }, 1286},
        {"fader ready", ltFaderReady, {5}, [](T& t) { return static_cast<int>(t.Channel(5).ReadySignal); }, 1286},
        {"fader FF2 select", ltFaderFF2Select, {5}, [](T& t) { return static_cast<int>(t.Channel(5).LampSource2); }, 1286},
        {"fader timer", ltFaderTimer, {5}, [](T& t) { return static_cast<int>(t.Channel(5).ChannelTimer); }, 1286},
        {"GPO keeps the condition", ltGPORouting, {3}, [](T& t) { return static_cast<int>(GetGPORouting(*t.dev, 3)); }, kRef},
        {"output function condition", ltOutFktCondition, {0, 1}, [](T& t) {
             TOutputFunction f;
             GetOutputFunction(*t.dev, 0, f);
             return static_cast<int>(f.Cond[1].ConditionID);
         }, 1286},
        {"bus talk condition 1", ltTalkCondition1, {1}, [](T& t) {
             TBusRecord b;
             GetBus(*t.dev, 1, b);
             return static_cast<int>(b.Logic1);
         }, 1286},
        {"clean feed talk condition 2", ltTalkCondition2, {3, -1, 0}, [](T& t) {
             TBusRecord b;
             GetCleanFeed(*t.dev, 0, b);
             return static_cast<int>(b.Logic2);
         }, 1286},
        {"slot 20 card logic", ltSlot20Logic, {}, [](T& t) { return t.Header16(100); }, 1286},
        {"slot 30 card logic", ltSlot30Logic, {}, [](T& t) { return t.Header16(102); }, 1286},
        {"PIN source 2", ltPinSource2, {}, [](T& t) {
             TUserGroups g;
             GetUserGroups(*t.dev, g);
             return static_cast<int>(g.PinLogic2);
         }, 1286},
        {"preparation mode", ltPreparationMode, {}, [](T& t) { return t.Header16(108); }, 1286},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogicAssign& t = *this;
        target.sel = c.sel;
        // Cleared per case so the size check below counts only this assignment's refresh.
        target.refreshed.clear();
        const AssignOutcome out = Assign(c.kind, kRef);
        EXPECT_TRUE(out.Written);
        EXPECT_EQ(out.Message, "");
        EXPECT_EQ(c.read(t), c.expected);
        // A successful write refreshes exactly once, and for the same kind that was assigned.
        ASSERT_EQ(target.refreshed.size(), 1u);
        EXPECT_EQ(target.refreshed[0].kind, c.kind);
    }
}

TEST_F(LogicAssign, UnmetPreconditionsChangeNothing)
{
    // Each pair has no element, an element or row past what the record holds (9, 200), or a kind
    // nothing handles (ltSOFCondition + 100).
    const std::pair<int, TargetSelection> cases[] = {
        {ltConsoleKey, {}}, {ltConsoleKey, {9}}, // no row, a row past the record's three logic words
        {ltLogicFunction, {}}, {ltLogicFunction, {9}}, {ltLogicDelay, {}}, {ltLogicDelay, {9}},
        {ltScript, {}}, {ltScript, {9}}, {ltFaderLamp, {}}, {ltFaderReady, {9}}, {ltGPORouting, {}},
        {ltOutFktCondition, {0}}, {ltOutFktCondition, {0, 9}}, {ltOutFktCondition, {9, 0}},
        {ltTalkCondition1, {}}, {ltTalkCondition1, {9}}, {ltTalkCondition2, {0, -1, 9}}, {ltGlobalLogic, {}},
        {ltGlobalLogic, {200}}, {ltSOFCondition + 100, {0}}};
    // Snapshot of every record; compared after all refusals to prove none wrote partially.
    const auto before = dev->GetAllData();
    for (const auto& [kind, sel] : cases) {
        target.sel = sel;
        EXPECT_FALSE(Assign(kind, kRef).Written) << kind << " " << sel.Element << " " << sel.Row;
    }
    // Key kinds without a key being edited.
    target.hasKey = false;
    target.sel = {0};
    // With hasKey false both key kinds refuse even though element 0 is selected.
    EXPECT_FALSE(Assign(ltConsoleKey, kRef).Written);
    EXPECT_FALSE(Assign(ltKeyLogicFunction, kRef).Written);
    EXPECT_EQ(dev->GetAllData(), before);
    // Refusals notify no editor.
    EXPECT_TRUE(target.refreshed.empty());

    // Without a registered target nothing is written, whatever the kind.
    targets = {};
    PickedSource source;
    source.Ref = 1286;
    // Kinds 0 to 24 are all tried with an empty SourceTargets, and every one must refuse.
    for (int kind = 0; kind <= 24; ++kind)
        EXPECT_FALSE(AssignLogicSource(project, 0, kind, source, targets, dev->GetDeviceID()).Written);
    EXPECT_EQ(dev->GetAllData(), before);
}

// The ref 0xC000 | 0x3FFF is the "Off" function: every kind but ltFaderReady refuses it with the
// message, ltNone included. The ready signal then stores 0x3FFF with the flag bits dropped.
TEST_F(LogicAssign, OffOnlyForReadySignalisation)
{
    target.sel = {5};
    const auto before = dev->GetAllData();
    for (const int kind : {ltFaderLamp, ltGPORouting, ltPinSource1, ltPreparationMode, ltNone}) {
        const AssignOutcome out = Assign(kind, 0xC000 | 0x3FFF);
        EXPECT_FALSE(out.Written);
        EXPECT_EQ(out.Message, "Logic function \"Off\" can only be assigned to \"Ready signalisation\"");
    }
    EXPECT_EQ(dev->GetAllData(), before);
    EXPECT_TRUE(Assign(ltFaderReady, 0xC000 | 0x3FFF).Written);
    EXPECT_EQ(Channel(5).ReadySignal, 0x3FFF);
}

TEST_F(LogicAssign, LogicFunctionSourcesReplaceAppendAndStopAt20)
{
    // Function 0 holds two sources, function 1 already holds the maximum of 20.
    dev->SetData(stLogicFkt, Concat({LogicRec("Two", {931, 932}), LogicRec("Full", std::initializer_list<std::uint16_t>{
                                                                                      1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                                                      13, 14, 15, 16, 17, 18, 19, 20})}));
    // Row 1 of a two-source function replaces source 1, so the count stays 2.
    target.sel = {0, 1};
    EXPECT_TRUE(Assign(ltLogicFunction, kRef).Written);
    TLogicFunction f;
    GetLogicFunction(*dev, 0, f);
    EXPECT_EQ(f.SourceCount(), 2);
    EXPECT_EQ(f.Source[1], kRef);

    const auto before = dev->GetAllData();
    // Row -1 appends; on the full function this is refused with the message and nothing changes.
    target.sel = {1, -1};
    const AssignOutcome out = Assign(ltLogicFunction, kRef);
    EXPECT_FALSE(out.Written);
    EXPECT_EQ(out.Message, "Cannot add more logic sources! Maximum number is 20.");
    EXPECT_EQ(dev->GetAllData(), before);
}

TEST_F(LogicAssign, KeyLogicFunctionReplacesTheWholeLabel)
{
    // Starts from a key whose label fills the label bytes, so a partial overwrite would leave old
    // text behind.
    target.record = ToKey(KeyRec(7, "An old and very long label xyz", 4, 0x1111));
    EXPECT_TRUE(Assign(ltKeyLogicFunction, kRef).Written);
    TKeyRecord stored{};
    ASSERT_EQ(GetKeyFunction(*dev, 7, stored, 100), 1);
    // Bytes 1 to 11 take the new label and 12 to 30 are zeroed, so no tail of the old label
    // remains. Byte 33 and the word at byte 36 are checked as written by this kind.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&stored[1]), 11), "DONOTDELETE");
    for (std::size_t i = 12; i <= 30; ++i)
        EXPECT_EQ(stored[i], 0) << i;
    EXPECT_EQ(stored[33], 63);
    EXPECT_EQ(readBE16(stored, 36), 1286);
}

TEST_F(LogicAssign, GlobalLogicHasOneSenderInTheProject)
{
    // Device 1 starts as sender of global logic 4 with source 931.
    project.AddDevice();
    FillStudio(*project.Device(1), "Studio B");
    SetGLSource(*project.Device(1), 4, 931);
    target.sel = {4};
    // Sending from device 0 clears device 1's entry, and the logic takes the picked text as its
    // name.
    EXPECT_TRUE(Assign(ltGlobalLogic, kRef, 0, "OffAir").Written);
    EXPECT_EQ(GetGLSource(*dev, 4), 1286);
    EXPECT_EQ(GetGLSource(*project.Device(1), 4), 0);
    EXPECT_EQ(GetGlobalLogicName(project, 4), "OffAir");

    // A name of its own stays; a node without device leaves the logic without sender.
    EXPECT_TRUE(Assign(ltGlobalLogic, 1285, 1, "Other").Written);
    EXPECT_EQ(GetGLSource(*project.Device(1), 4), 1285);
    EXPECT_EQ(GetGlobalLogicName(project, 4), "OffAir");
    // DeviceIndex -1 clears the source on every device.
    EXPECT_TRUE(Assign(ltGlobalLogic, 0, -1, "None").Written);
    EXPECT_EQ(GetGLSource(*dev, 4), 0);
    EXPECT_EQ(GetGLSource(*project.Device(1), 4), 0);
}

// The project page assigns with the project root selected (no current device); a fixed-model
// device cannot send, and the sender it would have replaced stays.
TEST_F(LogicAssign, GlobalLogicNeedsNoCurrentDeviceAndRefusesAFixedModelSender)
{
    project.AddDevice();
    FillStudio(*project.Device(1), "Fixed");
    auto header = project.Device(1)->GetHeader();
    // Sets the header model byte so device 1 counts as the fixed-model device of this test.
    header[dh::DummyDevModel] = 27;
    project.Device(1)->SetHeader(header, false);
    SetGLSource(*dev, 4, 931);
    targets.Set(ltGlobalLogic, &target);
    target.sel = {4};
    PickedSource source;
    source.Ref = 0xC000 | 1285;
    source.DeviceIndex = 1;
    source.Text = "Fixed node";
    // Current device -1 and device ID -1 are the project page case; the refusal leaves 931 on
    // device 0 and refreshes nothing.
    EXPECT_FALSE(AssignLogicSource(project, -1, ltGlobalLogic, source, targets, -1).Written);
    EXPECT_EQ(GetGLSource(*dev, 4), 931);
    EXPECT_TRUE(target.refreshed.empty());

    source.DeviceIndex = 0;
    // The stored source and the refresh both carry 1285, the ref without its 0xC000 flag bits.
    EXPECT_TRUE(AssignLogicSource(project, -1, ltGlobalLogic, source, targets, -1).Written);
    EXPECT_EQ(GetGLSource(*dev, 4), 1285);
    ASSERT_EQ(target.refreshed.size(), 1u);
    EXPECT_EQ(target.refreshed[0].source.Ref, 1285);
}

// For frame (SOF) and watch kinds the codec writes nothing itself; the target receives the source
// in taken together with the selection.
TEST_F(LogicAssign, FramesAndTheWatchWindowTakeTheSourceThemselves)
{
    target.sel = {2, 1};
    EXPECT_TRUE(Assign(ltSOFCondition, kRef).Written);
    ASSERT_EQ(target.taken.size(), 1u);
    EXPECT_EQ(target.taken[0].source.Ref, 1286);
    EXPECT_EQ(target.taken[0].selection.Row, 1);

    // The watch window takes a source of the device it is connected to, never "None".
    target.taken.clear();
    // A watch window connected to another device ID refuses the source.
    target.watched = dev->GetDeviceID() + 1;
    EXPECT_FALSE(Assign(ltWatch, kRef).Written);
    target.watched = dev->GetDeviceID();
    // A ref with ID 0 is refused by the watch window.
    EXPECT_FALSE(Assign(ltWatch, 0xC000).Written);
    EXPECT_TRUE(Assign(ltWatch, kRef).Written);
    ASSERT_EQ(target.taken.size(), 1u);
    EXPECT_EQ(target.taken[0].source.Ref, 1286);
}

TEST_F(LogicAssign, TheOpenLogicEditorDecidesWhereTheButtonAssigns)
{
    FakeTarget function, delay, script;
    targets.Set(ltLogicFunction, &function);
    targets.Set(ltLogicDelay, &delay);
    targets.Set(ltScript, &script);
    // With no logic editor open the requested kind is kept.
    EXPECT_EQ(ResolveLogicKind(ltGPORouting, AssignSender::Button, true, targets), ltGPORouting);
    function.open = true;
    delay.open = true;
    // With function and delay open the delay wins; once the script is open it wins over both.
    EXPECT_EQ(ResolveLogicKind(ltGPORouting, AssignSender::Button, true, targets), ltLogicDelay);
    script.open = true;
    EXPECT_EQ(ResolveLogicKind(ltGPORouting, AssignSender::Button, true, targets), ltScript);
    // Drops and other owners keep their kind.
    EXPECT_EQ(ResolveLogicKind(ltGPORouting, AssignSender::Page, true, targets), ltGPORouting);
    EXPECT_EQ(ResolveLogicKind(ltWatch, AssignSender::Button, false, targets), ltWatch);
}

} // namespace
} // namespace kvr::editors::test
