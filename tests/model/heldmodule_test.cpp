// A module held aside names at its paste what it named when it was taken: its keys take the
// device's passes meanwhile as the keys of a placed module do, and a device whose configuration
// was replaced meanwhile is another device, into which the module comes without its faders'
// records.
#include "kvrdata/byteorder.h"
#include "model/adaptation.h"
#include "model/adaptationhooks.h"
#include "model/faderaccess.h"
#include "model/heldmodule.h"
#include "model/inserts.h"
#include "model/keyfunctions.h"
#include "model/logicaccess.h"
#include "model/logicrecords.h"
#include "model/recordhooks.h"
#include "model/modelhost.h"
#include "model/project.h"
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
    Held() : savedHooks(Hooks()), savedAdaptation(Adaptation())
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
        Adaptation() = savedAdaptation;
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

} // namespace
} // namespace kvr::model
