// A module held aside names at its paste what it named when it was taken: its keys take the
// device's passes meanwhile as the keys of a placed module do, and a device whose configuration
// was replaced meanwhile is another device, into which the module comes without its faders'
// records.
#include "kvrdata/byteorder.h"
#include "model/adaptation.h"
#include "model/adaptationhooks.h"
#include "model/faderaccess.h"
#include "model/globalresources.h"
#include "model/heldmodule.h"
#include "model/inserts.h"
#include "model/keyfunctions.h"
#include "model/keyrecords.h"
#include "model/logicaccess.h"
#include "model/logicrecords.h"
#include "model/recordhooks.h"
#include "model/modelhost.h"
#include "model/project.h"
#include "model/summingbuses.h"
#include "recordinghost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace kvr::model {
namespace {

constexpr std::uint8_t kMainSlot = 106; // console 1, position 7
constexpr std::uint8_t kPasteSlot = 107;

class Held : public ::testing::Test {
protected:
    Held() : savedHooks(Hooks()), savedAdaptation(model::Adaptation())
    {
        SetModelHost(&host);
        InstallAdaptation();
        Fresh();
    }
    // Two fader modules (faders 1-8), fader channels 1-3 and three logic functions.
    void Fresh()
    {
        device.InitDevice();
        device.SetSetupData(100, Module(20, 0));
        device.SetSetupData(101, Module(20, 1));
        RenumberFaderModules(device);
        for (int i = 0; i < 3; ++i) {
            AddFaderChannel(device);
            AddLogicFunction(device);
        }
    }
    ~Held() override
    {
        Hooks() = savedHooks;
        model::Adaptation() = savedAdaptation;
        SetModelHost(nullptr);
    }

    static std::vector<std::uint8_t> Module(int type, int number)
    {
        return {static_cast<std::uint8_t>(type), 0, 0, 0, static_cast<std::uint8_t>(number), 0};
    }
    // A Main Module whose one key has the function of record.
    void PlaceMainModule(const TKeyRecord& record)
    {
        auto entry = Module(10, 10);
        entry.insert(entry.end(), record.begin(), record.end());
        entry[5] = 1;
        device.SetSetupData(kMainSlot, entry);
    }
    TKeyRecord PastedKey()
    {
        const auto entry = device.GetSetupData(kPasteSlot);
        TKeyRecord r{};
        if (entry.size() >= kModuleHead + kKeyRecordSize)
            std::copy_n(entry.begin() + kModuleHead, kKeyRecordSize, r.begin());
        return r;
    }

    test::RecordingHost host;
    RecordHooks savedHooks;
    AdaptationHooks savedAdaptation;
    TDevice device;
};

TEST_F(Held, KeysOfAHeldModuleNameWhatTheyNamed)
{
    struct Case {
        const char* Name;
        std::function<void(TKeyRecord&)> Key;
        std::function<void(TDevice&)> Meanwhile;
        std::function<void(const TKeyRecord&)> Expect;
    };
    const Case cases[] = {
        {"a channel deleted meanwhile: the first channel left, as for a placed key",
         [](TKeyRecord& r) {
             r[31] = 15;
             r[32] = 31;
             r[36] = 2;
         },
         [](TDevice& d) { DeleteFaderChannel(d, 2); }, [](const TKeyRecord& r) { EXPECT_EQ(r[36], 1); }},
        {"a logic function in front deleted: the same function under its new number",
         [](TKeyRecord& r) {
             r[31] = 4; // "User Defined", its lamp sources
             writeBE16(r, 36, static_cast<std::uint16_t>(kLogicFunctionFirstID + 2));
         },
         [](TDevice& d) { DeleteLogicFunction(d, 0); },
         [](const TKeyRecord& r) { EXPECT_EQ(readBE16(r, 36), kLogicFunctionFirstID + 1); }},
        {"the logic function named deleted: none",
         [](TKeyRecord& r) {
             r[31] = 4;
             writeBE16(r, 36, static_cast<std::uint16_t>(kLogicFunctionFirstID + 2));
         },
         [](TDevice& d) { DeleteLogicFunction(d, 2); }, [](const TKeyRecord& r) { EXPECT_EQ(readBE16(r, 36), 0); }},
        {"the fader module in front removed: the same fader under its new number",
         [](TKeyRecord& r) {
             r[31] = 5; // "Load Channel Setup to" fader 6
             r[32] = 5;
             writeLE16(r, 36, 6);
         },
         [](TDevice& d) { RemoveFaderModule(d, 100); }, [](const TKeyRecord& r) { EXPECT_EQ(readLE16(r, 36), 2); }},
        {"the fader's module removed: none",
         [](TKeyRecord& r) {
             r[31] = 5;
             r[32] = 5;
             writeLE16(r, 36, 6);
         },
         [](TDevice& d) { RemoveFaderModule(d, 101); }, [](const TKeyRecord& r) { EXPECT_EQ(readLE16(r, 36), 0); }},
    };
    for (const bool cut : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(cut ? "cut, " : "copied, ") + c.Name);
            Fresh();
            TKeyRecord r{};
            r[1] = 'K';
            r[33] = 0x40;
            c.Key(r);
            PlaceMainModule(r);
            HeldModule held = HeldModule::Take(device, kMainSlot, std::nullopt, cut);
            c.Meanwhile(device);
            ASSERT_TRUE(held.IsFrom(device));
            held.Place(device, kPasteSlot, false);
            c.Expect(PastedKey());
        }
    }
}

// A save between the cut and the paste writes key 0 of every module anew, which puts its record
// behind the others, and stores type 21 as 20: the move still finds what named the faders.
TEST_F(Held, ASaveMeanwhileKeepsTheMove)
{
    TProject project;
    TDevice& dev = *project.Device(project.AddDevice());
    dev.SetSetupData(100, Module(21, 0));
    dev.SetSetupData(101, Module(20, 1));
    RenumberFaderModules(dev);
    auto main = Module(10, 10);
    for (const int key : {0, 1}) {
        TKeyRecord r{};
        r[0] = static_cast<std::uint8_t>(key);
        r[1] = 'K';
        r[31] = 5; // "Load Channel Setup to" faders 6 and 2
        r[32] = 5;
        r[33] = 0x40;
        writeLE16(r, 36, key == 0 ? 6 : 2);
        main.insert(main.end(), r.begin(), r.end());
        ++main[5];
    }
    dev.SetSetupData(kMainSlot, main);
    HeldModule held = HeldModule::Take(dev, 101, std::nullopt, true);
    const std::string file = ::testing::TempDir() + "heldmodule_save.kvp";
    ASSERT_NE(project.SaveToDisk(file, true), 0); // as the program saves
    std::remove(file.c_str());
    held.Place(dev, 102, false);
    const auto entry = dev.GetSetupData(kMainSlot);
    ASSERT_EQ(entry[5], 2);
    for (std::size_t n = 0; n < 2; ++n)
        EXPECT_EQ(readLE16(entry, kModuleHead + kKeyRecordSize * n + 36), entry[kModuleHead + kKeyRecordSize * n] == 0 ? 6 : 2);
}

// Load from Device and Replace Device from File replace the configuration: what was taken from
// the old one is pasted as into another device, without the faders' channels, chains and
// inserts, which were the old configuration's.
TEST_F(Held, AReplacedConfigurationIsAnotherDevice)
{
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut" : "copied");
        Fresh();
        TFader f;
        f.FaderChannel = 1;
        f.Count = 1;
        f.Chain[0] = 10;
        SetFader(device, 4, f);
        TFixedInsert point{4, 3, 0x0101};
        SetFixedInsert(device, 4, point);
        HeldModule held = HeldModule::Take(device, 101, std::nullopt, cut);
        ASSERT_TRUE(device.SetAllData(device.GetAllData()));
        EXPECT_FALSE(held.IsFrom(device));
        held.Place(device, 103, false);
        const int number = device.GetSetupData(103)[4];
        for (int s = 0; s < 4; ++s) {
            TFader placed;
            EXPECT_EQ(GetFader(device, 4 * number + s, placed), 0) << s;
            EXPECT_FALSE(GetFixedInsert(device, 4 * number + s, point)) << s;
        }
    }
}

// Every change that edits or clears what keys name reaches a held module as it reaches a placed
// one: a Main Module held (cut or copied) and pasted after the change holds the keys of its twin
// that stayed placed.
TEST_F(Held, EveryChangeOfReferencesReachesAHeldModuleAsAPlacedOne)
{
    constexpr int kResource = 5;
    constexpr int kOtherResource = 6;
    struct Change {
        const char* Name;
        std::function<void(TProject&)> Run;
    };
    const Change changes[] = {
        {"the other device's ID changes",
         [](TProject& p) { p.ChangeDeviceID(p.Device(1)->GetDeviceID(), p.Device(1)->GetDeviceID() + 20); }},
        {"the other device is deleted, with the pool it fed", [](TProject& p) { p.DeleteDevice(1); }},
        {"a global resource is deleted", [](TProject& p) { DeleteGlobalResource(p, kResource); }},
        {"a replaced image lets its global resources go", [](TProject& p) { ClearGlobalResourceRefs(p, 0); }},
        {"the global pool is released",
         [](TProject& p) {
             TGlobalPoolRecord none;
             SetGlobalPoolLines(*p.Device(0), none);
         }},
        {"a logic function is deleted", [](TProject& p) { DeleteLogicFunction(*p.Device(0), 0); }},
        {"a fader channel is deleted", [](TProject& p) { DeleteFaderChannel(*p.Device(0), 2); }},
    };
    constexpr std::uint8_t kTwinSlot = 105;
    for (const bool cut : {true, false}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(cut ? "cut, " : "copied, ") + change.Name);
            TProject project;
            TDevice& dev = *project.Device(project.AddDevice());
            project.AddDevice();
            const std::uint32_t other = project.Device(1)->GetDeviceID();
            dev.SetSetupData(100, Module(20, 0));
            RenumberFaderModules(dev);
            for (int i = 0; i < 3; ++i) {
                AddFaderChannel(dev);
                AddLogicFunction(dev);
            }
            TGlobalPoolRecord pool;
            pool.SourceDevice = other;
            SetGlobalPoolLines(dev, pool);

            // One key of each kind of reference.
            std::vector<std::uint8_t> main = Module(10, 10);
            const auto addKey = [&main](const std::function<void(TKeyRecord&)>& fill) {
                TKeyRecord r{};
                r[kr::Key] = main[5];
                r[1] = 'K';
                r[33] = 0x40;
                fill(r);
                main.insert(main.end(), r.begin(), r.end());
                ++main[5];
            };
            addKey([&](TKeyRecord& r) {
                r[kr::Kind] = kr::KindDeviceKey;
                writeBE32(r, kr::DeviceID, other);
            });
            addKey([&](TKeyRecord& r) {
                r[kr::Kind] = kr::KindGlobalResource;
                r[kr::Params] = kResource;
                writeBE32(r, kr::DeviceID, other);
            });
            addKey([&](TKeyRecord& r) {
                r[kr::Kind] = kr::KindGlobalResource;
                r[kr::Params] = kOtherResource;
            });
            addKey([](TKeyRecord& r) {
                r[kr::Kind] = 1; // an audio source from the pool
                r[34] = 1;
                writeBE16(r, 38, 0x8003);
                writeBE16(r, 40, 0x8004);
            });
            addKey([](TKeyRecord& r) {
                r[kr::Kind] = 4;
                writeBE16(r, 36, static_cast<std::uint16_t>(kLogicFunctionFirstID));
            });
            addKey([](TKeyRecord& r) {
                r[kr::Kind] = 15;
                r[kr::Params] = 31;
                r[36] = 2;
            });
            dev.SetSetupData(kMainSlot, main);
            main[4] = 8;
            dev.SetSetupData(kTwinSlot, main);

            HeldModule held = HeldModule::Take(dev, kMainSlot, std::nullopt, cut);
            change.Run(project);
            held.Place(dev, kPasteSlot, false);
            const auto twin = dev.GetSetupData(kTwinSlot);
            const auto pasted = dev.GetSetupData(kPasteSlot);
            ASSERT_EQ(twin.size(), pasted.size());
            EXPECT_FALSE(std::equal(twin.begin() + kModuleHead, twin.end(), main.begin() + kModuleHead))
                << "the change reached no key";
            for (std::size_t n = 0; n < twin[5]; ++n) {
                const auto at = static_cast<std::ptrdiff_t>(kModuleHead + kKeyRecordSize * n);
                EXPECT_TRUE(std::equal(twin.begin() + at, twin.begin() + at + kKeyRecordSize, pasted.begin() + at))
                    << "key " << n;
            }
        }
    }
}

// What names a cut fader module's faders waits in the rows it stands in and comes back with the
// paste: the logic function's source, the monitor bus source and the key, whatever else was
// edited meanwhile, in that record too; a source the user replaced stays replaced. What is saved
// or sent meanwhile names none of it.
TEST_F(Held, AMoveBringsBackEveryReferenceWhosePlaceTheUserLeftAlone)
{
    constexpr int kFaderStartOf5 = 1686 + 4;
    constexpr std::uint16_t kPreFaderOf5 = 18944 + 2 * 4;
    struct Case {
        const char* Name;
        std::function<void(TDevice&)> Meanwhile;
        std::vector<int> Sources; // of the logic function that named fader 5
    };
    const auto relabel = [](int index) {
        return [index](TDevice& d) {
            TLogicFunction f;
            GetLogicFunction(d, index, f);
            f.Label[0] = 'X';
            SetLogicFunction(d, index, &f);
        };
    };
    // The logic function that names fader 5, edited.
    const auto ownSources = [](void (*edit)(TLogicFunction&)) {
        return [edit](TDevice& d) {
            TLogicFunction f;
            GetLogicFunction(d, 0, f);
            edit(f);
            SetLogicFunction(d, 0, &f);
        };
    };
    const Case cases[] = {
        {"nothing", [](TDevice&) {}, {1, kFaderStartOf5}},
        {"another logic function relabelled", relabel(2), {1, kFaderStartOf5}},
        {"a logic function added", [](TDevice& d) { AddLogicFunction(d); }, {1, kFaderStartOf5}},
        {"another monitor bus source changed", [](TDevice& d) { SetMonitorBusSource(d, 3, 18944); }, {1, kFaderStartOf5}},
        {"another key of the Main Module changed",
         [](TDevice& d) {
             auto entry = d.GetSetupData(kMainSlot);
             entry[kModuleHead + kKeyRecordSize + 1] = 'Y';
             d.SetSetupData(kMainSlot, entry);
         },
         {1, kFaderStartOf5}},
        {"its own logic function relabelled", relabel(0), {1, kFaderStartOf5}},
        {"a source added to its own logic function", ownSources([](TLogicFunction& f) { f.Source[f.Head++] = 7; }),
         {1, kFaderStartOf5, 7}},
        {"its own logic function's key replaced", ownSources([](TLogicFunction& f) { f.Source[0] = 7; }),
         {7, kFaderStartOf5}},
        {"its own logic function's key removed",
         ownSources([](TLogicFunction& f) {
             f.Source[0] = f.Source[1];
             f.Head = 1;
         }),
         {kFaderStartOf5}},
        // The user's own source, where the cut's stood, stands.
        {"the held source replaced", ownSources([](TLogicFunction& f) { f.Source[1] = 7; }), {1, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        TLogicFunction logic;
        GetLogicFunction(device, 0, logic);
        logic.Source[0] = 1; // a key
        logic.Source[1] = kFaderStartOf5;
        logic.Head = 2;
        SetLogicFunction(device, 0, &logic);
        SetMonitorBusSource(device, 0, kPreFaderOf5);
        auto main = Module(10, 10);
        for (const int key : {0, 1}) {
            TKeyRecord r{};
            r[0] = static_cast<std::uint8_t>(key);
            r[1] = 'K';
            r[31] = 5; // "Load Channel Setup to" fader 5, and fader 1
            r[32] = 5;
            r[33] = 0x40;
            writeLE16(r, 36, key == 0 ? 5 : 1);
            main.insert(main.end(), r.begin(), r.end());
            ++main[5];
        }
        device.SetSetupData(kMainSlot, main);

        HeldModule held = HeldModule::Take(device, 101, std::nullopt, true);
        TDevice stored;
        ASSERT_TRUE(stored.SetAllData(device.GetAllData()));
        ASSERT_EQ(0, GetMonitorBusSource(stored, 0));
        GetLogicFunction(stored, 0, logic);
        ASSERT_EQ(1, logic.SourceCount());
        c.Meanwhile(device);
        held.Place(device, 101, false);

        GetLogicFunction(device, 0, logic);
        const std::vector<int> sources(logic.Source.begin(), logic.Source.begin() + logic.SourceCount());
        EXPECT_EQ(c.Sources, sources);
        EXPECT_EQ(kPreFaderOf5, GetMonitorBusSource(device, 0));
        EXPECT_EQ(5, readLE16(device.GetSetupData(kMainSlot), kModuleHead + 36));
    }
}

// A deleted device whose module is held stays with the project for as long as it is held: every
// project-wide change reaches it as it reaches a twin still in the project, so that what is held
// follows the project.
TEST_F(Held, EveryProjectWideChangeReachesADeletedDeviceStillHeld)
{
    constexpr std::uint8_t kLinkCardSlot = 0;
    constexpr std::uint16_t kLinkInput = 0x0105;
    struct Change {
        const char* Name;
        std::function<void(TProject&, std::uint32_t other)> Run;
        std::function<bool(TDevice&)> Reached;
    };
    const Change changes[] = {
        {"the other device's ID changes", [](TProject& p, std::uint32_t other) { p.ChangeDeviceID(other, other + 20); },
         [](TDevice& d) {
             TGlobalPoolRecord pool;
             GetGlobalPoolLines(d, pool);
             return pool.Count == 1 && pool.SourceDevice > 20;
         }},
        {"the other device is deleted",
         [](TProject& p, std::uint32_t other) { p.DeleteDevice(static_cast<unsigned>(p.IndexOfDevice(other))); },
         [](TDevice& d) {
             TGlobalPoolRecord pool;
             GetGlobalPoolLines(d, pool);
             return pool.SourceDevice == 0;
         }},
        {"the other device's link card is taken out",
         [](TProject& p, std::uint32_t other) { ClearSlotReferences(p, other, kLinkCardSlot, 0, 0); },
         [](TDevice& d) {
             TFaderChannel channel;
             GetFaderChannel(d, 1, channel);
             return channel.PoolSource == 0;
         }},
        {"the global resources are brought in line with the first device's",
         [](TProject& p, std::uint32_t) {
             TGlobalResource resource;
             ASSERT_NE(0, AddGlobalResource(p, resource));
         },
         [](TDevice& d) { return !d.GetData(stGlobalRes).empty(); }},
        {"the fitting options change", [](TProject& p, std::uint32_t) { p.SetFitOptions(2); },
         [](TDevice& d) { return d.FFitOptions == 2; }},
    };
    for (const bool cut : {true, false}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(cut ? "cut, " : "copied, ") + change.Name);
            TProject project;
            project.AddDevice();
            TDevice& gone = *project.Device(project.AddDevice());
            const std::uint32_t other = project.Device(project.AddDevice())->GetDeviceID();
            TDevice& twin = *project.Device(project.AddDevice());
            // The other device's link card brings input 0x0105 into the pools of both.
            std::vector<std::uint8_t> card(28, 0);
            card[1] = 111;
            card[2] = 1;
            writeBE16(card, 4 + 16, kLinkInput);
            project.Device(2)->SetSetupData(kLinkCardSlot, card);
            for (TDevice* d : {&gone, &twin}) {
                d->SetSetupData(100, Module(20, 0));
                RenumberFaderModules(*d);
                AddFaderChannel(*d);
                TGlobalPoolRecord pool;
                pool.SourceDevice = other;
                pool.Count = 1;
                pool.Lines[0].LocalInput = kLinkInput;
                SetGlobalPoolLines(*d, pool);
                TFaderChannel channel;
                GetFaderChannel(*d, 1, channel);
                channel.Source = kPoolFedSource + 1;
                channel.PoolSource = kLinkInput;
                SetFaderChannel(*d, 1, channel);
            }
            HeldModule held = HeldModule::Take(gone, 100, std::nullopt, cut);
            project.DeleteDevice(1);
            ASSERT_FALSE(change.Reached(twin));
            change.Run(project, other);
            ASSERT_TRUE(change.Reached(twin)) << "the change reached no device";
            int departed = 0;
            project.ForEachDevice([&](TDevice& d) {
                if (&d != &gone)
                    return;
                ++departed;
                EXPECT_TRUE(change.Reached(d));
            });
            EXPECT_EQ(1, departed);
        }
    }
}

} // namespace
} // namespace kvr::model
