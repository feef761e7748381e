#include "console/moduleclipboard.h"
#include "console/moduletypes.h"
#include "consolefixture.h"
#include "kvrdata/byteorder.h"
#include "model/adaptation.h"
#include "model/faderaccess.h"
#include "model/globalresources.h"
#include "model/inserts.h"
#include "model/keyrecords.h"
#include "model/logicaccess.h"
#include "model/logicrecords.h"
#include "model/outputfunctions.h"
#include "model/potaccess.h"
#include "model/project.h"
#include "model/sourceids.h"
#include "model/summingbuses.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <functional>

using namespace kvr;
using namespace kvr::console;
using namespace kvr::console::test;

namespace {

class Clipboard : public ConsoleTest {
protected:
    // Answers the earlier-cut question and counts it.
    ModuleClipboard::ConfirmDiscard Answer(bool yes)
    {
        return [this, yes](const std::string& question) {
            questions.push_back(question);
            return yes;
        };
    }
    void ExpectPasteRefused(int console, int position, const std::string& text, bool errorDialog)
    {
        const auto before = device.GetAllData();
        const auto held = clipboard.Held();
        const auto refused = clipboard.Paste(device, console, position);
        ASSERT_TRUE(refused.has_value()) << text;
        EXPECT_EQ(text, refused->Text);
        EXPECT_EQ(errorDialog, refused->ErrorDialog) << text;
        EXPECT_EQ(before, device.GetAllData()) << text;
        EXPECT_EQ(held, clipboard.Held());
    }

    // The device as it is saved and sent.
    std::unique_ptr<model::TDevice> Stored()
    {
        auto stored = std::make_unique<model::TDevice>();
        EXPECT_TRUE(stored->SetAllData(device.GetAllData()));
        return stored;
    }

    ModuleClipboard clipboard;
    std::vector<std::string> questions;
};

TEST_F(Clipboard, CopiedKeyModulePastesWithNewIDsAndPotNames)
{
    EXPECT_FALSE(clipboard.HoldsModule());
    EXPECT_FALSE(clipboard.Paste(device, 0, 0).has_value()); // nothing held: nothing happens
    Add(0, 10, 26); // ID 0
    AddKeyRecords(0, 10, {3, 31});
    EXPECT_FALSE(clipboard.Copy(device, 0, 10, Answer(true)).has_value());
    EXPECT_TRUE(clipboard.HoldsModule());
    EXPECT_EQ(26, Type(0, 10)); // a copy leaves the console alone
    for (int position : {11, 12}) {
        EXPECT_FALSE(clipboard.Paste(device, 0, position).has_value());
        const auto entry = ModuleEntryAt(device, 0, position);
        EXPECT_EQ(position - 10, entry[4]);
        EXPECT_EQ(2, entry[5]);
        EXPECT_EQ(ModuleEntryAt(device, 0, 10).size(), entry.size());
    }
    EXPECT_EQ("Level 1", Pot(11));
    EXPECT_EQ("Level 8", Pot(28));
    EXPECT_TRUE(questions.empty());
}

TEST_F(Clipboard, CutKeyModuleKeepsItsIDAndPotNames)
{
    Add(0, 0, 10); // IDs 10-11
    Add(0, 1, 12); // IDs 8-9
    clipboard.Cut(device, 0, 0, Answer(true));
    EXPECT_TRUE(ModuleEntryAt(device, 0, 0).empty());
    EXPECT_TRUE(clipboard.IsCutPending());
    EXPECT_EQ("Monitor", Pot(101)); // waiting for the paste
    EXPECT_EQ("", Pot(101, Stored().get())); // but never saved or sent
    EXPECT_FALSE(clipboard.Paste(device, 0, 5).has_value());
    EXPECT_EQ(10, ModuleID(0, 5));
    EXPECT_EQ("Monitor", Pot(101)); // and back with the paste
    EXPECT_FALSE(clipboard.IsCutPending());
    // Pasted once, the next paste is a copy with a new ID.
    EXPECT_FALSE(clipboard.Paste(device, 0, 6).has_value());
    EXPECT_EQ(6, ModuleID(0, 6));
    EXPECT_EQ("Monitor", Pot(61));
}

// A pending cut's ID is kept for it: what names its keys waits under it, which a module added
// meanwhile must not inherit.
TEST_F(Clipboard, PendingCutKeepsItsIDFromModulesAddedMeanwhile)
{
    Add(0, 0, 13); // ID 0
    clipboard.Cut(device, 0, 0, Answer(true));
    Add(0, 1, 26);
    EXPECT_EQ(1, ModuleID(0, 1));
    EXPECT_FALSE(clipboard.Paste(device, 0, 12).has_value());
    EXPECT_EQ(0, ModuleID(0, 12));
    EXPECT_EQ("Level A", Pot(1));
    EXPECT_EQ("Level 1", Pot(11));
}

TEST_F(Clipboard, FaderModuleTravelsWithItsFaderOverbridge)
{
    Add(0, 0, 20);
    Add(0, 10, 28);
    Add(0, 1, 29);
    Add(0, 11, 13); // a Central Overbridge stays where it is
    clipboard.Cut(device, 0, 0, Answer(true));
    EXPECT_EQ(0, Type(0, 0));
    EXPECT_EQ(0, Type(0, 10));
    EXPECT_EQ(4, device.Header()[model::dh::FaderCount]);
    for (int position : {3, 5}) {
        EXPECT_FALSE(clipboard.Paste(device, 1, position).has_value());
        EXPECT_EQ(20, Type(1, position));
        EXPECT_EQ(28, Type(1, position + 10));
    }
    EXPECT_EQ(12, device.Header()[model::dh::FaderCount]);
    EXPECT_EQ(2, ModuleID(1, 5)); // renumbered across consoles
    EXPECT_EQ(2, ModuleID(1, 15));

    clipboard.Copy(device, 0, 1, Answer(true));
    EXPECT_FALSE(clipboard.HeldOverbridge().has_value());
    EXPECT_EQ(13, Type(0, 11));
    EXPECT_FALSE(clipboard.Paste(device, 0, 7).has_value());
    EXPECT_EQ(0, Type(0, 17));
}

// A fader module pasted with its overbridge below an occupied upper slot replaces the module
// there, but only after a question that names the slot: the module and its work would be lost.
TEST_F(Clipboard, FaderModuleBelowAnOccupiedSlotReplacesItAfterAQuestion)
{
    Add(0, 0, 20);
    Add(0, 10, 23);
    Add(0, 12, 13); // ID 0: pots 1 and 2
    AddKeyRecords(0, 12, {4});
    clipboard.Cut(device, 0, 0, Answer(true));
    const std::string question = "The upper slot 3 of \"Console 1\" holds KX730-013 Central Overbridge.\n"
                                 "Do you want to replace it with the fader overbridge KX730-023?";

    const auto before = device.GetAllData();
    EXPECT_FALSE(clipboard.Paste(device, 0, 2, Answer(false)).has_value());
    EXPECT_EQ(before, device.GetAllData());
    EXPECT_EQ(std::vector<std::string>{question}, questions);
    EXPECT_TRUE(clipboard.IsCutPending());

    deletedLogics.clear();
    EXPECT_FALSE(clipboard.Paste(device, 0, 2, Answer(true)).has_value());
    EXPECT_EQ((std::vector<std::string>{question, question}), questions);
    EXPECT_EQ(20, Type(0, 2));
    EXPECT_EQ(23, Type(0, 12));
    // The replaced module goes as Delete Module takes it.
    EXPECT_EQ(KeySources(0, 1), deletedLogics);
    EXPECT_EQ("", Pot(1));

    // An empty slot above asks nothing.
    EXPECT_FALSE(clipboard.Paste(device, 0, 5, Answer(false)).has_value());
    EXPECT_EQ(23, Type(0, 15));
    EXPECT_EQ(2u, questions.size());
}

TEST_F(Clipboard, PasteRefusals)
{
    Add(0, 0, 20);
    Add(0, 10, 23);
    Add(0, 1, 10);
    Add(0, 2, 1);
    clipboard.Copy(device, 0, 10, Answer(true)); // the fader overbridge alone
    ExpectPasteRefused(0, 3, "An overbrigde can not be pasted here!", true);
    ExpectPasteRefused(0, 11, "Can not paste KX730-023 without KX730-020 or KX730-029!", true);
    ExpectPasteRefused(0, 12, "Can not paste KX730-023 without KX730-020 or KX730-029!", true);
    ExpectPasteRefused(0, 10, "Can not paste to module slots which are not empty!", true);
    clipboard.Copy(device, 0, 1, Answer(true)); // a Main Module
    ExpectPasteRefused(0, 14, "Only overbrigdes can be pasted here!", true);
    ExpectPasteRefused(0, 2, "Can not paste to module slots which are not empty!", true);
    for (int position = 3; position < 8; ++position)
        clipboard.Paste(device, 0, position);
    ExpectPasteRefused(0, 8, "No module id available. Cannot add this module!", false);

    // A blank module needs no ID.
    clipboard.Copy(device, 0, 2, Answer(true));
    EXPECT_FALSE(clipboard.Paste(device, 0, 8).has_value());
    EXPECT_EQ(1, Type(0, 8));

    // The fader limit renumbers, which changes nothing on a consistent console.
    model::TDevice faders;
    SetConsoles(faders, 2);
    for (int i = 0; i < 10; ++i)
        Add(i / 9, i % 9, 20, &faders);
    clipboard.Copy(faders, 0, 0, Answer(true));
    const auto before = faders.GetAllData();
    const auto refused = clipboard.Paste(faders, 1, 5);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ("Cannot add this fader module! Maximum number is 10.", refused->Text);
    EXPECT_FALSE(refused->ErrorDialog);
    EXPECT_EQ(before, faders.GetAllData());
}

TEST_F(Clipboard, EarlierCutQuestion)
{
    Add(0, 0, 10);
    AddKeyRecords(0, 0, {4});
    Add(0, 1, 12);
    deletedLogics.clear();
    clipboard.Cut(device, 0, 0, Answer(true));
    EXPECT_TRUE(questions.empty());
    // What names the cut module's keys, and its pot names, wait for its paste.
    EXPECT_TRUE(deletedLogics.empty());
    EXPECT_EQ("Monitor", Pot(101));

    // No: the second module stays, nothing changes.
    const auto before = device.GetAllData();
    const auto refused = clipboard.Cut(device, 0, 1, Answer(false));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ("The selected module was not cut because there is already data in the clipboard!", refused->Text);
    EXPECT_TRUE(refused->ErrorDialog);
    EXPECT_EQ(before, device.GetAllData());
    EXPECT_EQ((std::vector<std::string>{
                  "You cut a module but you did not paste it anywhere.\nDo you want to delete the previous cut module?"}),
              questions);
    EXPECT_TRUE(clipboard.Copy(device, 0, 1, Answer(false)).has_value());

    // Yes: the first module is gone for good, as Delete Module takes it; the second is held.
    deletedLogics.clear();
    EXPECT_FALSE(clipboard.Cut(device, 0, 1, Answer(true)).has_value());
    EXPECT_EQ(KeySources(10, 2), deletedLogics);
    EXPECT_EQ("", Pot(101));
    EXPECT_EQ(12, model::ModuleType(*clipboard.Held()));
    EXPECT_EQ(0, Type(0, 1));
}

// A cut thrown away lets its ID go with its pot names; the pots of a module added meanwhile stay.
TEST_F(Clipboard, DiscardedCutReleasesItsIDAndPotsOnly)
{
    Add(0, 0, 13); // ID 0
    clipboard.Cut(device, 0, 0, Answer(true));
    Add(0, 1, 13); // ID 1
    Add(0, 2, 1);
    clipboard.Copy(device, 0, 2, Answer(true));
    EXPECT_EQ("", Pot(1));
    EXPECT_EQ("Level A", Pot(11));
    EXPECT_EQ(0, ModuleID(0, Add(0, 3, 13)));
}

// A Central Module whose keys logic function 1 names, and whose pots are named, leaves the
// device: what named any of its keys, with a record or without, goes as Delete Module takes it,
// unless it comes back into the device, which names it again under the ID it kept.
TEST_F(Clipboard, AKeyModuleTakesWhatNamesItWhereverItGoes)
{
    model::Hooks().AdaptLogics = model::AdaptLogicReferences;
    // Key 4 has a record; keys 6 and 40 (a key of its second ID) have none.
    const std::vector<int> keys{model::KeyLogicID(10, 4), model::KeyLogicID(10, 6), model::KeyLogicID(10, 40)};
    const auto cut = [this] { clipboard.Cut(device, 0, 0, Answer(true)); };
    struct Case {
        const char* Name;
        std::function<void(model::TDevice& other)> Leave;
        bool Back; // pasted back: its keys are named again
        const char* PotName;
    };
    const Case cases[] = {
        {"deleted", [this](model::TDevice&) { RemoveConsoleModule(device, 0, 0); }, false, ""},
        {"cut, then thrown away by the next cut",
         [&](model::TDevice&) {
             cut();
             Add(0, 3, 1);
             clipboard.Cut(device, 0, 3, Answer(true));
         },
         false, ""},
        {"cut and pasted into another device",
         [&](model::TDevice& other) {
             cut();
             clipboard.Paste(other, 0, 0);
         },
         false, ""},
        {"cut and pasted back",
         [&](model::TDevice&) {
             cut();
             clipboard.Paste(device, 1, 2);
         },
         true, "Monitor"},
        {"cut, another Central Module added meanwhile, pasted back",
         [&](model::TDevice&) {
             cut();
             EXPECT_EQ(8, ModuleID(1, Add(1, 1, 12)));
             clipboard.Paste(device, 1, 2);
         },
         true, "Monitor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        device.InitDevice();
        SetConsoles(device, 2);
        clipboard = ModuleClipboard{};
        model::TDevice other;
        SetConsoles(other, 1);
        Add(0, 0, 12); // IDs 10-11
        AddKeyRecords(0, 0, {4});
        model::TLogicFunction logic{};
        logic.Source[0] = 1; // key 0 of module ID 0, which no one holds
        std::copy(keys.begin(), keys.end(), logic.Source.begin() + 1);
        logic.Head = static_cast<std::uint8_t>(1 + keys.size());
        model::SetLogicFunction(device, model::AddLogicFunction(device), &logic);

        c.Leave(other);
        model::GetLogicFunction(device, 0, logic);
        std::vector<int> expected{1};
        if (c.Back)
            expected.insert(expected.end(), keys.begin(), keys.end());
        EXPECT_EQ(expected, std::vector<int>(logic.Source.begin(), logic.Source.begin() + logic.SourceCount()));
        const int id = c.Back ? ModuleID(1, 2) : 10;
        EXPECT_EQ(c.PotName, Pot(10 * id + 1));
        if (c.Back)
            continue;
        // A module that takes its ID later inherits nothing.
        EXPECT_EQ(10, ModuleID(0, Add(0, 5, 12)));
        model::GetLogicFunction(device, 0, logic);
        EXPECT_EQ(1, logic.SourceCount());
    }
}

TEST_F(Clipboard, StudioPanelIsNeverPastedAndModulesMoveBetweenDevices)
{
    Add(1, 12, 11);
    clipboard.Cut(device, 1, 12, Answer(true));
    const auto before = device.GetAllData();
    EXPECT_FALSE(clipboard.Paste(device, 1, 12).has_value());
    EXPECT_FALSE(clipboard.Paste(device, 0, 3).has_value());
    EXPECT_EQ(before, device.GetAllData());

    model::TDevice other;
    SetConsoles(other, 1);
    Add(0, 0, 12); // IDs 10-11 here
    clipboard.Cut(device, 0, 0, Answer(true));
    EXPECT_FALSE(clipboard.Paste(other, 0, 4).has_value());
    EXPECT_EQ(12, Type(0, 4, &other));
    EXPECT_EQ(10, ModuleID(0, 4, &other));
    // Its pot names come with it: the other device never had them.
    EXPECT_EQ("Monitor", Pot(101, &other));
}

} // namespace

namespace {

// A project of three devices. In the first: fader modules at positions 0 and 1 (faders 1-8) and a
// Main Module at position 2, whose keys name the second fader module's fader 6, the other device,
// its global resource 1, logic function 3 and fader channel 2; two logic functions of one label
// name faders 5 and 6, the third the Main Module's key 0 and fader 7; fader channel 1's lamp names
// the Main Module's key 2, its ready signal fader 5, and it takes global resource 1; fader channel
// 2's ready signal names fader 6 and its second lamp key 5 of the Main Module, which has no record;
// the Main Module's pots are named; faders 5 and 6 hold channels and a chain, fader 5 a fixed
// insert, each in front of another fader's; the pool comes from the other device.
class Move : public Clipboard {
protected:
    static constexpr int kFader = 1;
    static constexpr int kMain = 2;

    static std::uint16_t FaderStart(int fader)
    {
        return static_cast<std::uint16_t>(model::LogicSourceRanges[model::lsFaderStartFader] + fader);
    }
    static model::TKeyRecord Key(int key, const std::function<void(model::TKeyRecord&)>& fill) { return KeyRecord(key, fill); }
    static void SetSources(model::TDevice& d, int index, const char* label, std::vector<std::uint16_t> sources)
    {
        model::TLogicFunction f{};
        std::copy_n(label, std::strlen(label), f.Label.begin());
        std::copy(sources.begin(), sources.end(), f.Source.begin());
        f.Head = static_cast<std::uint8_t>(sources.size());
        model::SetLogicFunction(d, index, &f);
    }
    static std::vector<int> Sources(model::TDevice& d, int index)
    {
        model::TLogicFunction f{};
        model::GetLogicFunction(d, index, f);
        return {f.Source.begin(), f.Source.begin() + f.SourceCount()};
    }
    static void SetPot(model::TDevice& d, int pot, const char* name)
    {
        std::array<std::uint8_t, model::kPotNameWidth> bytes{};
        std::copy_n(name, std::strlen(name), bytes.begin());
        model::SetPotName(d, pot, bytes);
    }

    model::TDevice& Build(model::TProject& project)
    {
        model::TDevice& d = *project.Device(project.AddDevice());
        project.AddDevice();
        project.AddDevice();
        const std::uint32_t other = project.Device(1)->GetDeviceID();
        SetConsoles(d, 2);
        Add(0, 0, 20, &d);
        Add(0, kFader, 20, &d);
        Add(0, kMain, 10, &d);
        const int id = ModuleID(0, kMain, &d);
        auto main = ModuleEntryAt(d, 0, kMain);
        for (const auto& r : {Key(0, [](auto& r) { r[31] = 5, r[32] = 5, writeLE16(r, 36, 6); }),
                              Key(1, [&](auto& r) { r[31] = model::kr::KindDeviceKey, writeBE32(r, model::kr::DeviceID, other); }),
                              Key(2,
                                  [&](auto& r) {
                                      r[31] = model::kr::KindGlobalResource, r[32] = 1;
                                      writeBE32(r, model::kr::DeviceID, other);
                                  }),
                              Key(3, [](auto& r) { r[31] = 4, writeBE16(r, 36, model::kLogicFunctionFirstID + 3); }),
                              Key(4, [](auto& r) { r[31] = 15, r[32] = 31, r[36] = 2; })}) {
            main.insert(main.end(), r.begin(), r.end());
            ++main[5];
        }
        d.SetSetupData(static_cast<std::uint8_t>(ModuleSlotID(0, kMain)), main);
        for (int i = 0; i < 4; ++i) {
            model::AddFaderChannel(d);
            model::AddLogicFunction(d);
        }
        SetSources(d, 0, "Twin", {FaderStart(4)});
        SetSources(d, 1, "Twin", {FaderStart(5)});
        SetSources(d, 2, "Keys", {static_cast<std::uint16_t>(model::KeyLogicID(id, 0)), FaderStart(6)});
        model::TFaderChannel channel;
        model::GetFaderChannel(d, 1, channel);
        channel.LampSource = static_cast<std::uint16_t>(model::KeyLogicID(id, 2));
        channel.ReadySignal = FaderStart(4);
        channel.GlobalResource = 1;
        model::SetFaderChannel(d, 1, channel);
        model::GetFaderChannel(d, 2, channel);
        channel.ReadySignal = FaderStart(5);
        channel.LampSource2 = static_cast<std::uint16_t>(model::KeyLogicID(id, 5));
        model::SetFaderChannel(d, 2, channel);
        for (const int fader : {4, 5, 0}) {
            model::TFader f;
            f.FaderChannel = static_cast<std::uint8_t>(fader == 5 ? 2 : 1);
            f.Count = 1;
            f.Chain[0] = 10;
            model::SetFader(d, fader, f);
        }
        for (const int fader : {4, 1}) {
            model::TFixedInsert point{static_cast<std::uint8_t>(fader), 3, 0x0101};
            model::SetFixedInsert(d, fader, point);
        }
        // The second output function switches to fader 5's pre-fader source when fader 6 starts.
        for (int i = 0; i < 2; ++i)
            model::AddOutputFunction(d);
        model::TOutputFunction output;
        model::GetOutputFunction(d, 1, output);
        output.Cond.push_back({FaderStart(5), static_cast<model::TAudioRef>(model::AudioSourceRanges[model::asPreFader] + 8), 0, {}});
        model::SetOutputFunction(d, 1, output);
        SetPot(d, 10 * id + 1, "MicBoss");
        SetPot(d, 10 * id + 2, "Phone");
        model::TGlobalPoolRecord pool;
        pool.SourceDevice = other;
        model::SetGlobalPoolLines(d, pool);
        return d;
    }

    // Where two images differ: header bytes, setup entries and structures by their keys (each write
    // puts its entry in front, so the order of the entries is the order of the writes).
    static std::string Differences(model::TDevice& a, model::TDevice& b)
    {
        std::string out;
        for (std::size_t at = 0; at < model::TDevice::HeaderSize; ++at)
            if (a.Header()[at] != b.Header()[at])
                out += " header " + std::to_string(at);
        for (int id = 0; id < 256; ++id) {
            if (a.GetSetupData(static_cast<std::uint8_t>(id)) != b.GetSetupData(static_cast<std::uint8_t>(id)))
                out += " entry " + std::to_string(id);
            if (a.GetData(static_cast<std::uint8_t>(id)) != b.GetData(static_cast<std::uint8_t>(id)))
                out += " structure " + std::to_string(id);
        }
        return out;
    }
};

// Whatever changes in the project between a cut and the paste back into the module's own place,
// the device comes out of it as from the same change made with the module left in place: the
// move puts back each reference it took where the change left that place as the cut left it, and
// the change reaches what the move took as it reaches every placed record.
TEST_F(Move, AMoveBackEqualsTheSameChangeMadeWithTheModuleInPlace)
{
    model::Hooks().AdaptLogics = model::AdaptLogicReferences;
    struct Change {
        const char* Name;
        std::function<void(model::TProject&, model::TDevice&)> Run;
    };
    const auto relabel = [](int index) {
        return [index](model::TProject&, model::TDevice& d) {
            model::TLogicFunction f{};
            model::GetLogicFunction(d, index, f);
            f.Label[0] = 'X';
            model::SetLogicFunction(d, index, &f);
        };
    };
    const Change changes[] = {
        {"nothing", [](model::TProject&, model::TDevice&) {}},
        {"the first of two like logic functions relabelled", relabel(0)},
        {"the logic function naming both modules relabelled", relabel(2)},
        {"a source added to it",
         [](model::TProject&, model::TDevice& d) {
             model::TLogicFunction f{};
             model::GetLogicFunction(d, 2, f);
             f.Source[f.SourceCount()] = 1;
             ++f.Head;
             model::SetLogicFunction(d, 2, &f);
         }},
        {"a fader channel's short name edited",
         [](model::TProject&, model::TDevice& d) {
             model::TFaderChannel c;
             model::GetFaderChannel(d, 1, c);
             c.ShortName[0] = 'Q';
             model::SetFaderChannel(d, 1, c);
         }},
        {"the global resource deleted", [](model::TProject& p, model::TDevice&) { model::DeleteGlobalResource(p, 1); }},
        {"the other device's ID changed",
         [](model::TProject& p, model::TDevice&) {
             p.ChangeDeviceID(p.Device(1)->GetDeviceID(), p.Device(1)->GetDeviceID() + 20);
         }},
        {"the other device deleted", [](model::TProject& p, model::TDevice&) { p.DeleteDevice(1); }},
        {"the pool released",
         [](model::TProject&, model::TDevice& d) {
             model::TGlobalPoolRecord none;
             model::SetGlobalPoolLines(d, none);
         }},
        {"the first logic function deleted", [](model::TProject&, model::TDevice& d) { model::DeleteLogicFunction(d, 0); }},
        {"the last logic function moved to the front",
         [](model::TProject&, model::TDevice& d) { model::MoveLogicFunction(d, 3, 0); }},
        {"a logic function added and moved to the front",
         [](model::TProject&, model::TDevice& d) {
             model::AddLogicFunction(d);
             model::MoveLogicFunction(d, 4, 0);
         }},
        {"the first output function deleted",
         [](model::TProject&, model::TDevice& d) { model::DeleteOutputFunction(d, 0); }},
        {"the first fader channel deleted", [](model::TProject&, model::TDevice& d) { model::DeleteFaderChannel(d, 1); }},
        {"the last fader channel deleted", [](model::TProject&, model::TDevice& d) { model::DeleteFaderChannel(d, 4); }},
        {"the fader module in front deleted",
         [](model::TProject&, model::TDevice& d) { RemoveConsoleModule(d, 0, 0); }},
    };
    for (const int position : {kFader, kMain}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(position == kFader ? "fader module, " : "Main Module, ") + change.Name);
            model::TProject moved;
            model::TDevice& d = Build(moved);
            clipboard = ModuleClipboard{};
            ASSERT_FALSE(clipboard.Cut(d, 0, position, Answer(true)).has_value());
            change.Run(moved, d);
            ASSERT_FALSE(clipboard.Paste(d, 0, position).has_value());

            model::TProject placed;
            model::TDevice& same = Build(placed);
            change.Run(placed, same);
            EXPECT_EQ("", Differences(d, same));
        }
    }
}

// A module of the kind at position 4 of the console, with an overbridge above a fader module, a
// fader module behind it at the end of the second console, and global logics, in the order they
// were set, naming the faders of the module in front, of the module behind, of the module itself
// and a key of the Main Module. What names the module's faders: a logic function, and for a fader
// module its faders' assignments and a fixed insert; a key module has keys of its own. The monitor
// bus names a fader behind only.
class MoveOfAKind : public Move {
protected:
    static constexpr int kAt = 4;

    model::TDevice& Build(model::TProject& project, int kind, int console)
    {
        model::TDevice& d = Move::Build(project);
        Add(console, kAt, kind, &d);
        Add(1, 8, 29, &d);
        const bool fader = IsIn(FaderModuleTypes, kind);
        if (fader)
            Add(console, kAt + 10, 23, &d);
        const auto placed = ModuleEntryAt(d, console, kAt);
        const int first = fader ? 4 * placed[4] : 0; // the module's first fader
        const int behind = 4 * ModuleID(1, 8, &d);
        for (const int fader : {first + 1, behind + 2}) {
            model::TFader f;
            f.FaderChannel = 3;
            f.Count = 1;
            f.Chain[0] = 12;
            model::SetFader(d, fader, f);
            model::TFixedInsert point{static_cast<std::uint8_t>(fader), 2, 0x0102};
            model::SetFixedInsert(d, fader, point);
        }
        const std::uint16_t own = fader ? FaderStart(first + 2) : static_cast<std::uint16_t>(model::KeyLogicID(placed[4], 1));
        if (!fader) {
            auto entry = placed;
            const auto r = Key(1, [](auto& r) { r[31] = 4, writeBE16(r, 36, model::kLogicFunctionFirstID); });
            entry.insert(entry.end(), r.begin(), r.end());
            ++entry[5];
            d.SetSetupData(static_cast<std::uint8_t>(ModuleSlotID(console, kAt)), entry);
        }
        SetSources(d, 3, "Own", {own, FaderStart(behind + 3)});
        // Named by nothing else: the monitor bus takes the pre-fader source of a fader behind.
        model::SetMonitorBusSource(d, 0, static_cast<model::TAudioRef>(model::AudioSourceRanges[model::asPreFader] + 2 * behind));
        model::SetGLSource(d, 5, FaderStart(behind));
        model::SetGLSource(d, 2, own);
        model::SetGLSource(d, 9, static_cast<std::uint16_t>(0xC000 | FaderStart(1)));
        model::SetGLSource(d, 4, static_cast<std::uint16_t>(model::KeyLogicID(ModuleID(0, kMain, &d), 0)));
        return d;
    }
};

// Cut and pasted back into its place with nothing done meanwhile, a module of any kind leaves the
// image as it was, byte for byte: the global logics that named faders renumbered on the way stand
// where they stood.
TEST_F(MoveOfAKind, AMoveBackWithNothingDoneLeavesTheSameImage)
{
    for (const int kind : {20, 21, 29, 10}) {
        for (const int console : {0, 1}) {
            SCOPED_TRACE("type " + std::to_string(kind) + " on console " + std::to_string(console + 1));
            model::TProject project;
            model::TDevice& d = Build(project, kind, console);
            const auto before = d.GetAllData();
            clipboard = ModuleClipboard{};
            ASSERT_FALSE(clipboard.Cut(d, console, kAt, Answer(true)).has_value());
            ASSERT_FALSE(clipboard.Paste(d, console, kAt).has_value());
            const auto after = d.GetAllData();
            model::TDevice was;
            model::TDevice now;
            ASSERT_TRUE(was.SetAllData(before) && now.SetAllData(after));
            EXPECT_TRUE(before == after) << Differences(was, now);
        }
    }
}

// A fader module cut in one frame, pasted into a second, cut there and pasted back into the first
// leaves each frame, as the move leaves it, as Delete Module leaves a twin of it.
TEST_F(MoveOfAKind, ARoundTripLeavesEachFrameAsDeleteModuleDoes)
{
    constexpr int kThere = 2;
    // The second frame holds a fader module behind the place the module comes to, named by a
    // global logic set before another.
    const auto build = [this](model::TProject& project, int kind) -> std::pair<model::TDevice*, model::TDevice*> {
        model::TDevice& a = Build(project, kind, 0);
        model::TDevice& b = *project.Device(2);
        SetConsoles(b, 1);
        Add(0, 6, 21, &b);
        model::SetGLSource(b, 8, FaderStart(1));
        model::SetGLSource(b, 3, FaderStart(30));
        return {&a, &b};
    };
    for (const int kind : {20, 21, 29}) {
        SCOPED_TRACE("type " + std::to_string(kind));
        model::TProject project;
        const auto [a, b] = build(project, kind);
        clipboard = ModuleClipboard{};
        ASSERT_FALSE(clipboard.Cut(*a, 0, kAt, Answer(true)).has_value());
        ASSERT_FALSE(clipboard.Paste(*b, 0, kThere).has_value());

        model::TProject deleted;
        const auto [twinA, twinB] = build(deleted, kind);
        RemoveConsoleModule(*twinA, 0, kAt);
        EXPECT_TRUE(twinA->GetAllData() == a->GetAllData()) << "the first frame:" << Differences(*twinA, *a);

        ASSERT_FALSE(clipboard.Cut(*b, 0, kThere, Answer(true)).has_value());
        ASSERT_FALSE(clipboard.Paste(*a, 0, kAt).has_value());
        model::TProject pasted;
        const auto [otherA, twinB2] = build(pasted, kind);
        ModuleClipboard twinClipboard;
        ASSERT_FALSE(twinClipboard.Cut(*otherA, 0, kAt, Answer(true)).has_value());
        ASSERT_FALSE(twinClipboard.Paste(*twinB2, 0, kThere).has_value());
        RemoveConsoleModule(*twinB2, 0, kThere);
        EXPECT_TRUE(twinB2->GetAllData() == b->GetAllData()) << "the second frame:" << Differences(*twinB2, *b);
        EXPECT_EQ(kind, Type(0, kAt, a));
    }
}

// While the faders of a cut fader module wait under the numbers of the last place, no fader
// module takes that place: a tenth one is refused with why, the device unchanged, until the cut
// one is pasted; what named its faders names them then. A cut key module keeps no place.
TEST_F(MoveOfAKind, ACutFaderModuleKeepsTheLastPlaceUntilItIsPasted)
{
    const std::string kept = "Cannot add this fader module! Maximum number is 10.\nThe cut fader module keeps its place until it is pasted.";
    for (const int kind : {20, 21, 29}) {
        SCOPED_TRACE("type " + std::to_string(kind));
        model::TProject project;
        model::TDevice& d = Build(project, kind, 0);
        clipboard = ModuleClipboard{};
        ASSERT_FALSE(clipboard.Cut(d, 0, kAt, Answer(true)).has_value());
        for (const int position : {0, 1, 2, 3, 4, 5})
            Add(1, position, 20, &d);
        ASSERT_EQ(36, d.Header()[model::dh::FaderCount]);
        const auto before = d.GetAllData();
        for (const int position : {6, 8}) // an empty place, and one a fader module holds
            EXPECT_EQ(kept, AddConsoleModule(d, 1, position, kind).Refusal);
        EXPECT_TRUE(before == d.GetAllData());

        ASSERT_FALSE(clipboard.Paste(d, 1, 7).has_value());
        const std::uint16_t now = FaderStart(4 * ModuleID(1, 7, &d) + 2);
        EXPECT_EQ(now, model::GetGLSource(d, 2));
        EXPECT_EQ(now, Sources(d, 3).at(0));
        EXPECT_EQ("Cannot add this fader module! Maximum number is 10.", AddConsoleModule(d, 0, 6, kind).Refusal);
    }
    model::TProject project;
    model::TDevice& d = Build(project, 20, 0);
    clipboard = ModuleClipboard{};
    ASSERT_FALSE(clipboard.Cut(d, 0, kMain, Answer(true)).has_value());
    for (const int position : {0, 1, 2, 3, 4, 5})
        Add(1, position, 20, &d);
    EXPECT_EQ(40, d.Header()[model::dh::FaderCount]);
}

// Cut and pasted back with nothing done meanwhile, a module leaves the saved file as it was.
TEST_F(Move, AMoveBackWithNothingDoneSavesTheSameFile)
{
    const auto saved = [](model::TProject& project, const std::string& name) {
        const std::string file = ::testing::TempDir() + name;
        EXPECT_NE(0, project.SaveToDisk(file, false));
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(file.c_str());
        return bytes;
    };
    for (const int position : {kFader, kMain}) {
        SCOPED_TRACE(position == kFader ? "fader module" : "Main Module");
        model::TProject project;
        model::TDevice& d = Build(project);
        // A save lets the devices' changes go; the move is one, marked as such in the file.
        saved(project, "move_first.kvp");
        d.SetChangedFlag(true);
        const std::string before = saved(project, "move_before.kvp");
        clipboard = ModuleClipboard{};
        ASSERT_FALSE(clipboard.Cut(d, 0, position, Answer(true)).has_value());
        ASSERT_FALSE(clipboard.Paste(d, 0, position).has_value());
        EXPECT_TRUE(before == saved(project, "move_after.kvp"));
    }
}

// A Main Module cut or copied from a device that is deleted afterwards still takes the project's
// changes: pasted into another device, its keys name what the keys of its twin placed there name.
TEST_F(Move, AHeldModuleFollowsTheProjectWhenItsDeviceIsGone)
{
    struct Change {
        const char* Name;
        std::function<void(model::TProject&, std::uint32_t other)> Run;
    };
    const Change changes[] = {
        {"the other device's ID changed",
         [](model::TProject& p, std::uint32_t other) { p.ChangeDeviceID(other, other + 20); }},
        {"the global resource deleted", [](model::TProject& p, std::uint32_t) { model::DeleteGlobalResource(p, 1); }},
        {"the other device deleted",
         [](model::TProject& p, std::uint32_t other) { p.DeleteDevice(static_cast<unsigned>(p.IndexOfDevice(other))); }},
    };
    for (const bool cut : {true, false}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(cut ? "cut, " : "copied, ") + change.Name);
            model::TProject project;
            model::TDevice& d = Build(project);
            const std::uint32_t other = project.Device(1)->GetDeviceID();
            model::TDevice& target = *project.Device(2);
            SetConsoles(target, 1);
            const auto twin = ModuleEntryAt(d, 0, kMain);
            target.SetSetupData(static_cast<std::uint8_t>(ModuleSlotID(0, kMain)), twin);
            clipboard = ModuleClipboard{};
            if (cut)
                clipboard.Cut(d, 0, kMain, Answer(true));
            else
                clipboard.Copy(d, 0, kMain, Answer(true));
            project.DeleteDevice(0);
            change.Run(project, other);
            ASSERT_FALSE(clipboard.Paste(target, 0, kMain + 1).has_value());
            const auto placed = ModuleEntryAt(target, 0, kMain);
            const auto pasted = ModuleEntryAt(target, 0, kMain + 1);
            EXPECT_NE(std::vector<std::uint8_t>(twin.begin() + model::kModuleHead, twin.end()),
                      std::vector<std::uint8_t>(placed.begin() + model::kModuleHead, placed.end()))
                << "the change reached no key";
            EXPECT_EQ(std::vector<std::uint8_t>(placed.begin() + model::kModuleHead, placed.end()),
                      std::vector<std::uint8_t>(pasted.begin() + model::kModuleHead, pasted.end()));
        }
    }
}

// A Main Module cut keeps its ID from a Central Module added meanwhile: pasted back it is named
// again by what named it, its pot names, and what named its keys, a key without a record included.
TEST_F(Move, ACutKeyModuleKeepsItsIDFromAModuleAddedMeanwhile)
{
    model::Hooks().AdaptLogics = model::AdaptLogicReferences;
    model::TProject project;
    model::TDevice& d = Build(project);
    const int id = ModuleID(0, kMain, &d);
    ASSERT_FALSE(clipboard.Cut(d, 0, kMain, Answer(true)).has_value());
    Add(1, 0, 12, &d);
    const int central = ModuleID(1, 0, &d);
    ASSERT_NE(id, central);
    ASSERT_NE(id, central + 1);
    ASSERT_FALSE(clipboard.Paste(d, 0, kMain + 1).has_value());
    ASSERT_EQ(id, ModuleID(0, kMain + 1, &d));
    EXPECT_EQ("MicBoss", Pot(10 * id + 1, &d));
    EXPECT_EQ("Phone", Pot(10 * id + 2, &d));
    model::TFaderChannel channel;
    model::GetFaderChannel(d, 1, channel);
    EXPECT_EQ(model::KeyLogicID(id, 2), channel.LampSource);
    model::GetFaderChannel(d, 2, channel);
    EXPECT_EQ(model::KeyLogicID(id, 5), channel.LampSource2);
    EXPECT_EQ((std::vector<int>{model::KeyLogicID(id, 0), FaderStart(6)}), Sources(d, 2));
}

} // namespace
