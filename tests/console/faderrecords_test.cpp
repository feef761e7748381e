// Every command of the console page that removes, moves, renumbers or adds fader modules, run
// alone and in random sequences on a device with channels on every fader. After each, every fader
// module holds what it held (its faders' channels, global pots, chains and fixed inserts, also
// those that come from another module's faders), what names its faders (their logic sources and
// pre-fader points, keys that load a channel setup to them, other modules' inserts) names their
// new numbers, and a module that went took all of it with it. Cut and Paste into the same device
// is a move: while the cut waits nothing names the cut faders, and the paste brings it all back;
// a cut never pasted leaves them as Delete Module does. A command that touches no fader module
// writes none of it. The Central Module's keys that address another device and a global
// resource follow that device's ID changes, its removal and the resource's deletion, also while
// the module waits on the clipboard.

#include "console/moduletypes.h"
#include "kvrdata/byteorder.h"
#include "model/entrylist.h"
#include "model/faderaccess.h"
#include "model/globalresources.h"
#include "model/heldmodule.h"
#include "model/inserts.h"
#include "model/keyrecords.h"
#include "model/projectinfo.h"
#include "model/logicaccess.h"
#include "model/summingbuses.h"
#include "pagefixture.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <tuple>

using namespace kvr;
using namespace kvr::console;
using namespace kvr::console::test;

namespace {

constexpr int kFaderStart = 1686;
constexpr int kPFLFader = 2136;
constexpr int kFaderFunction = 2176;
constexpr int kPreFader = 18944;
constexpr int kMainModule = 10;
// A structure and a setup entry no one else uses: every entry written after them stands in front.
constexpr std::uint8_t kMarker = 250;
// The fader modules the start places, tagged 1-6 in slot order.
constexpr int kFaderModulesAtStart = 6;
// The device and the global resource that the Central Module's keys address at the start.
constexpr std::uint32_t kOtherDevice = 7;
constexpr int kResource = 3;

// Who names a fader: a channel's logic and monitor sources, a key of the Main Module, an entry
// of the logic function, a switchable insert's return, a monitor bus source, a fixed insert: by
// the module's tag and its fader.
using FaderOf = std::pair<int, int>;

// What one fader of a module holds.
struct FaderHeld {
    int Channel = 0;
    int Pot = 0;
    std::vector<std::uint8_t> Chain;
    int Option = 0;
    int Source = 0;
    // Its insert comes from a module's first fader instead: its own (tag 0) or another's.
    std::optional<FaderOf> From;
};

// What a module holds; a module that holds nothing (a new one) has no entry.
struct ModuleHeld {
    std::array<FaderHeld, 4> Faders;
};

class FaderRecordsSweep : public ConsolePage {
public:
    FaderRecordsSweep() { Start(); }

    // The device as every run starts, with nothing held or selected.
    void Start()
    {
        device.InitDevice();
        host.device = &device;
        state = ConsoleEditorState{};
        clipboard = ModuleClipboard{};
        expected.clear();
        channels.clear();
        keys.clear();
        insertReturns.clear();
        monitorSources.clear();
        named.clear();
        pendingCut.reset();
        nextTag = 1;
        otherDevice = kOtherDevice;
        otherGone = false;
        addressed = {kOtherDevice, kResource, kOtherDevice};
        SetConsoles(device, 3);
        Place(0, 0, 20, 23);
        Place(0, 1, 29);
        Add(0, 2, 1);
        Place(0, 4, 21, 28);
        Place(1, 0, 29);
        Place(1, 2, 20, 23);
        Add(1, 5, 12);
        Place(2, 1, 20);
        Add(2, 8, kMainModule);
        GiveEveryFaderAChannel();
        GiveTheCentralModuleAddressKeys();
        Open();
        page.SetPageMode(pmConsole);
    }

    // A fader module (with its overbridge), tagged by an own key record that travels in its entry.
    void Place(int console, int position, int type, int overbridge = 0)
    {
        Add(console, position, type);
        if (overbridge)
            Add(console, position + 10, overbridge);
        Tag(console, position, nextTag++);
    }
    void Tag(int console, int position, int tag)
    {
        auto entry = ModuleEntryAt(device, console, position);
        entry.resize(model::kModuleHead);
        model::TKeyRecord r{};
        r[1] = 'T';
        r[2] = static_cast<std::uint8_t>(tag);
        entry.insert(entry.end(), r.begin(), r.end());
        entry[5] = 1;
        device.SetSetupData(static_cast<std::uint8_t>(ModuleSlotID(console, position)), entry);
    }
    static int TagOf(const std::vector<std::uint8_t>& entry)
    {
        return entry.size() >= model::kModuleHead + model::kKeyRecordSize && entry[5] > 0 && entry[7] == 'T'
                   ? entry[8]
                   : -1;
    }

    void GiveEveryFaderAChannel()
    {
        model::TLogicFunction logic{};
        std::vector<std::uint8_t> main = ModuleEntryAt(device, 2, 8);
        for (const auto& [console, position, number] : FaderModules()) {
            const int tag = TagOf(ModuleEntryAt(device, console, position));
            ModuleHeld& held = expected[tag];
            for (int s = 0; s < 4; ++s) {
                const int x = 4 * number + s;
                FaderHeld& f = held.Faders[static_cast<std::size_t>(s)];
                f.Channel = model::AddFaderChannel(device);
                f.Pot = x % 20 + 1;
                f.Chain.assign(static_cast<std::size_t>(1 + x % 3), 0);
                for (std::size_t i = 0; i < f.Chain.size(); ++i)
                    f.Chain[i] = std::array<std::uint8_t, 3>{10, 12, 14}[(i + static_cast<std::size_t>(x)) % 3];
                model::TFader fader;
                fader.FaderChannel = static_cast<std::uint8_t>(f.Channel);
                fader.GlobalPot = static_cast<std::uint8_t>(f.Pot);
                fader.Count = static_cast<std::uint8_t>(f.Chain.size());
                std::copy(f.Chain.begin(), f.Chain.end(), fader.Chain.begin());
                model::SetFader(device, x, fader);

                // The second fader's insert comes from the module's own first fader, the third's
                // from the first fader of the module placed after it (of the first, for the last).
                f.Option = 1 + 4 * tag + s;
                f.Source = 0x0100 | (4 * tag + s);
                if (s == 1)
                    f.From = FaderOf{0, 0};
                if (s == 2)
                    f.From = FaderOf{tag % kFaderModulesAtStart + 1, 0};
                const int from = s == 1 ? number : s == 2 ? (number + 1) % kFaderModulesAtStart : -1;
                model::TFixedInsert point{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(f.Option),
                                          static_cast<model::TAudioRef>(from < 0 ? f.Source : kPreFader + 8 * from)};
                model::SetFixedInsert(device, x, point);

                model::TFaderChannel channel;
                model::GetFaderChannel(device, f.Channel, channel);
                channel.LampSource = static_cast<std::uint16_t>(0xC000 | (kFaderStart + x));
                channel.MuteCondition = static_cast<std::uint16_t>(0x4000 | (kPFLFader + x));
                channel.LampSource2 = static_cast<std::uint16_t>(kFaderFunction + x);
                channel.MonitorL = static_cast<std::uint16_t>(kPreFader + 2 * x);
                channel.MonitorR = static_cast<std::uint16_t>(0xA000 | (kPreFader + 2 * x + 1));
                model::SetFaderChannel(device, f.Channel, channel);
                channels[f.Channel] = {tag, s};
                named.insert(tag);

                logic.Source[static_cast<std::size_t>(logic.SourceCount())] = static_cast<std::uint16_t>(kFaderStart + x);
                ++logic.Head;
                model::TKeyRecord key{};
                key[0] = static_cast<std::uint8_t>(x);
                key[1] = 'L';
                key[31] = 5; // "Load Channel Setup to ..."
                key[32] = 5;
                key[33] = 0x40;
                writeLE16(key, 36, static_cast<std::uint16_t>(x + 1));
                main.insert(main.end(), key.begin(), key.end());
                ++main[5];
                keys[x] = {tag, s};
            }
        }
        model::SetLogicFunction(device, model::AddLogicFunction(device), &logic);
        device.SetSetupData(static_cast<std::uint8_t>(ModuleSlotID(2, 8)), main);

        // Switchable insert n returns from fader 2n + 1, monitor bus source w comes from fader 2w.
        for (int n = 0; n < 4; ++n) {
            model::TSwitchableInsert point;
            model::GetSwitchableInsert(device, n, point);
            point.Source = static_cast<model::TAudioRef>(kPreFader + 2 * (2 * n + 1));
            model::SetSwitchableInsert(device, n, point);
            insertReturns[n] = keys.at(2 * n + 1);
        }
        for (int w = 0; w < 12; ++w) {
            model::SetMonitorBusSource(device, w, static_cast<model::TAudioRef>(kPreFader + 2 * (2 * w) + w % 2));
            monitorSources[w] = keys.at(2 * w);
        }
    }

    // Key 0 of the Central Module addresses the other device, key 1 a global resource there.
    void GiveTheCentralModuleAddressKeys()
    {
        auto entry = ModuleEntryAt(device, 1, 5);
        entry.resize(model::kModuleHead);
        for (const std::uint8_t kind : {model::kr::KindDeviceKey, model::kr::KindGlobalResource}) {
            model::TKeyRecord r{};
            r[model::kr::Key] = entry[5];
            r[1] = 'C';
            r[model::kr::Kind] = kind;
            if (kind == model::kr::KindGlobalResource)
                r[model::kr::Params] = kResource;
            writeBE32(r, model::kr::DeviceID, kOtherDevice);
            entry.insert(entry.end(), r.begin(), r.end());
            ++entry[5];
        }
        device.SetSetupData(static_cast<std::uint8_t>(ModuleSlotID(1, 5)), entry);
    }
    // What the Central Module's keys address: (device key, resource, resource's device).
    static std::optional<std::tuple<std::uint32_t, int, std::uint32_t>> AddressedBy(const std::vector<std::uint8_t>& entry)
    {
        if (model::ModuleType(entry) != kCentralModuleType || entry.size() < model::kModuleHead + 2 * model::kKeyRecordSize ||
            entry[model::kModuleHead + 1] != 'C')
            return std::nullopt;
        const auto key = [&](std::size_t n) {
            return std::span<const std::uint8_t>(entry).subspan(model::kModuleHead + n * model::kKeyRecordSize, model::kKeyRecordSize);
        };
        return std::tuple{readBE32(key(0), model::kr::DeviceID), int(key(1)[model::kr::Params]),
                          readBE32(key(1), model::kr::DeviceID)};
    }
    std::optional<std::pair<int, int>> CentralModule() const
    {
        for (int console = 0; console < kMaxConsoles; ++console)
            for (int position = 0; position < 9; ++position)
                if (AddressedBy(ModuleEntryAt(device, console, position)))
                    return std::pair{console, position};
        return std::nullopt;
    }

    // (console, position, number) of every fader module, in slot order.
    std::vector<std::tuple<int, int, int>> FaderModules() const
    {
        std::vector<std::tuple<int, int, int>> modules;
        for (int console = 0; console < kMaxConsoles; ++console)
            for (int position = 0; position < 9; ++position) {
                const auto entry = ModuleEntryAt(device, console, position);
                if (IsIn(FaderModuleTypes, model::ModuleType(entry)))
                    modules.emplace_back(console, position, entry[4]);
            }
        return modules;
    }
    std::pair<int, int> MainModule() const
    {
        for (int console = 0; console < kMaxConsoles; ++console)
            for (int position = 0; position < 9; ++position)
                if (model::ModuleType(ModuleEntryAt(device, console, position)) == kMainModule)
                    return {console, position};
        return {-1, -1};
    }

    model::TDevice& Device() { return device; }
    RecordingConsoleHost& Host() { return host; }

    // ---- the commands, as the user gives them on the page ----------------------------------

    void AddConsole() { page.AddConsole(); }
    void RemoveConsole(int console)
    {
        page.ChangeConsole(console);
        prompter->answer(platform::Answer::Ok);
        page.RemoveConsole();
    }
    // A press on the slot of the console, as the left press that starts a drag or the right press
    // that opens the popup does.
    void PressOn(int console, int position, bool left)
    {
        page.ChangeConsole(console);
        Press(position, left);
    }
    void DeleteModule(int console, int position)
    {
        PressOn(console, position, false);
        page.DeleteModule();
    }
    void DragOntoPalette(int console, int position)
    {
        PressOn(console, position, true);
        page.StartPictureDrag();
        page.DragOntoPalette();
        page.EndDrag();
    }
    void Drag(int console, int from, int to)
    {
        PressOn(console, from, true);
        page.StartPictureDrag();
        EXPECT_TRUE(page.Drop(At(to).first, At(to).second, -1, -1));
    }
    void DropFromPalette(int console, int position, int type)
    {
        // The faders of a cut fader module wait under the numbers of the last place: it stays
        // theirs, and the drop that would take it is refused with why.
        const model::HeldReferences* held = device.Held();
        const bool kept = held && held->Faders && FaderModules().size() + 1 >= static_cast<std::size_t>(model::kMaxFaderModules);
        const std::size_t shown = Shown().size();
        page.ChangeConsole(console);
        page.StartPaletteDrag();
        const bool placed = page.Drop(At(position).first, At(position).second, type, -1);
        if (!kept)
            return;
        EXPECT_FALSE(placed);
        ASSERT_EQ(shown + 1, Shown().size());
        EXPECT_EQ("Cannot add this fader module! Maximum number is 10.\nThe cut fader module keeps its place until it is pasted.",
                  Shown().back().toStdString());
    }
    // What named the faders of a cut module is cleared with them while the cut waits: a cut
    // removes the module from the device, and its fader numbers pass to the modules behind it.
    // A cut that waits already is thrown away first (the earlier-cut question answered Yes).
    void Cut(int console, int position)
    {
        const int tag = TagOf(ModuleEntryAt(device, console, position));
        if (pendingCut)
            prompter->answer(platform::Answer::Yes);
        named.erase(tag);
        PressOn(console, position, false);
        page.CutModule();
        pendingCut = tag;
        ExpectEveryModuleHoldsItsOwn("the cut of module " + std::to_string(tag));
    }
    // What the project's commands do to this device's records when the other device gets a new
    // ID, when it is removed and when the global resource is deleted.
    void ChangeOtherDeviceID()
    {
        // Keys that address the device follow it; a global resource's key keeps the device it had.
        model::ChangeDeviceIDInRecords(device, otherDevice, otherDevice + 1);
        if (std::get<0>(addressed) == otherDevice)
            std::get<0>(addressed) = otherDevice + 1;
        ++otherDevice;
    }
    void RemoveOtherDevice()
    {
        model::ClearResourceKeysOfDevice(device, otherDevice);
        if (std::get<2>(addressed) == otherDevice)
            std::get<2>(addressed) = 0;
        otherGone = true;
    }
    void DeleteResource()
    {
        model::ClearResourceKeys(device, kResource);
        if (std::get<1>(addressed) == kResource)
            std::get<1>(addressed) = 0;
    }

    // What Load from Device and Replace Device from File do: the image comes anew.
    void ReplaceConfiguration() { ASSERT_TRUE(device.SetAllData(device.GetAllData())); }
    void Copy(int console, int position)
    {
        if (pendingCut)
            prompter->answer(platform::Answer::Yes);
        PressOn(console, position, false);
        page.CopyModule();
        pendingCut.reset();
    }
    // A pending cut pasted into its own device ends the move: what named its faders names them
    // again.
    void Paste(int console, int position)
    {
        PressOn(console, position, false);
        page.PasteModule();
        if (ModuleEntryAt(*host.device, console, position).empty())
            return;
        if (pendingCut && host.device == &device)
            named.insert(*pendingCut);
        pendingCut.reset();
    }
    // A copy is a module of its own: it holds what the copied module held, and nothing names it.
    void PasteCopy(int console, int position)
    {
        const int copied = TagOf(*clipboard.Held());
        Paste(console, position);
        const int tag = nextTag++;
        if (expected.count(copied))
            expected[tag] = expected[copied];
        Tag(console, position, tag);
    }

    // ---- what must hold after every command ---------------------------------------------------

    void ExpectEveryModuleHoldsItsOwn(const std::string& after)
    {
        SCOPED_TRACE("after " + after);
        // The device as it is saved and sent: what a cut left waiting for its paste is not in it.
        model::TDevice stored;
        ASSERT_TRUE(stored.SetAllData(device.GetAllData()));
        std::map<int, int> numberOf; // by tag
        std::map<int, const FaderHeld*> insertsOf; // by fader, what its insert should be
        std::map<int, std::pair<bool, model::TFixedInsert>> pointOf; // by fader, what it is
        int k = 0;
        for (const auto& [console, position, number] : FaderModules()) {
            ASSERT_EQ(k, number) << "module at console " << console << " position " << position;
            const int tag = TagOf(ModuleEntryAt(stored, console, position));
            numberOf[tag] = number;
            for (int s = 0; s < 4; ++s) {
                const int x = 4 * number + s;
                model::TFader fader;
                model::TFixedInsert point;
                const bool assigned = model::GetFader(stored, x, fader) == 1;
                const bool inserted = model::GetFixedInsert(stored, x, point);
                const auto it = expected.find(tag);
                if (it == expected.end()) {
                    EXPECT_FALSE(assigned) << "a new module's fader " << x + 1 << " has channel " << int(fader.FaderChannel);
                    EXPECT_FALSE(inserted) << "a new module's fader " << x + 1 << " has a fixed insert";
                    continue;
                }
                const FaderHeld& f = it->second.Faders[static_cast<std::size_t>(s)];
                ASSERT_TRUE(assigned) << "module " << tag << " fader " << x + 1;
                EXPECT_EQ(f.Channel, fader.FaderChannel) << "module " << tag << " fader " << x + 1;
                EXPECT_EQ(f.Pot, fader.GlobalPot) << "module " << tag << " fader " << x + 1;
                EXPECT_EQ(f.Chain, std::vector<std::uint8_t>(fader.Chain.begin(), fader.Chain.begin() + fader.Count))
                    << "module " << tag << " fader " << x + 1;
                insertsOf[x] = &f;
                pointOf[x] = {inserted, point};
            }
            ++k;
        }
        // An insert from a module's fader comes from it at its new number; from a module that
        // went (or whose cut waits), from the fader's own pre-fader point, as Delete Module leaves it.
        for (const auto& [x, at] : pointOf) {
            const auto& [inserted, point] = at;
            const FaderHeld& f = *insertsOf.at(x);
            int source = f.Source;
            bool stays = true;
            if (f.From) {
                const int fromTag = f.From->first == 0 ? TagOfFader(numberOf, x / 4) : f.From->first;
                const auto it = numberOf.find(fromTag);
                stays = it != numberOf.end() && (f.From->first == 0 || named.count(fromTag));
                source = stays ? kPreFader + 8 * it->second : kPreFader + 2 * x;
            }
            EXPECT_EQ(stays, inserted) << "fader " << x + 1;
            EXPECT_EQ(stays ? f.Option : 0, point.Option) << "fader " << x + 1;
            EXPECT_EQ(source, point.Source) << "fader " << x + 1;
        }
        EXPECT_EQ(4 * k, stored.Header()[model::dh::FaderCount]);

        // Nothing stays under a number no module holds.
        const auto assignments = stored.GetData(model::stChannelAssign);
        for (const auto& r : model::FaderRecords(assignments))
            EXPECT_LT(assignments[r.offset + 2], 4 * k) << "an assignment of a fader no module holds";
        const auto inserts = stored.GetData(model::stFixedInsert);
        for (std::size_t at = 2; at + 4 <= inserts.size(); at += 4)
            EXPECT_LT(inserts[at], 4 * k) << "a fixed insert of a fader no module holds";

        // What names a fader names it under its new number, or nothing once its module went.
        const auto faderOf = [&](FaderOf owner) {
            const auto it = numberOf.find(owner.first);
            return it == numberOf.end() || !named.count(owner.first) ? -1 : 4 * it->second + owner.second;
        };
        std::multiset<int> starts;
        for (const auto& [number, owner] : channels) {
            const int x = faderOf(owner);
            model::TFaderChannel c;
            ASSERT_EQ(1, model::GetFaderChannel(stored, number, c));
            const std::vector<int> names{c.LampSource, c.MuteCondition, c.LampSource2, c.MonitorL, c.MonitorR};
            if (x < 0)
                EXPECT_EQ(std::vector<int>(5, 0), names) << "channel " << number << " of a module that went";
            else
                EXPECT_EQ((std::vector<int>{0xC000 | (kFaderStart + x), 0x4000 | (kPFLFader + x), kFaderFunction + x,
                                            kPreFader + 2 * x, 0xA000 | (kPreFader + 2 * x + 1)}),
                          names)
                    << "channel " << number << " on fader " << x + 1;
        }
        for (const auto& [n, owner] : insertReturns) {
            const int x = faderOf(owner);
            model::TSwitchableInsert point;
            model::GetSwitchableInsert(stored, n, point);
            EXPECT_EQ(x < 0 ? 0 : kPreFader + 2 * x, point.Source) << "switchable insert " << n + 1;
        }
        for (const auto& [w, owner] : monitorSources) {
            const int x = faderOf(owner);
            EXPECT_EQ(x < 0 ? 0 : kPreFader + 2 * x + w % 2, model::GetMonitorBusSource(stored, w))
                << "monitor bus source " << w;
        }
        // The logic function names the fader start of every fader the start gave a channel.
        for (const auto& [given, owner] : keys)
            if (const int x = faderOf(owner); x >= 0)
                starts.insert(kFaderStart + x);
        model::TLogicFunction logic;
        model::GetLogicFunction(stored, 0, logic);
        EXPECT_EQ(starts, std::multiset<int>(logic.Source.begin(), logic.Source.begin() + logic.SourceCount()));

        if (const auto central = CentralModule()) {
            EXPECT_EQ(addressed, *AddressedBy(ModuleEntryAt(stored, central->first, central->second)))
                << "what the Central Module's keys address";
        }

        const auto [console, position] = MainModule();
        if (console < 0)
            return;
        const auto entry = ModuleEntryAt(stored, console, position);
        const model::ModuleEntryView main(entry);
        for (std::size_t i = 0; i < main.KeyRecords(); ++i) {
            const auto r = main.KeyRecord(i);
            const int x = faderOf(keys.at(r[0]));
            EXPECT_EQ(x + 1, readLE16(r, 36)) << "the key loading a channel setup to fader " << r[0] + 1;
        }
    }

    static int TagOfFader(const std::map<int, int>& numberOf, int number)
    {
        for (const auto& [tag, n] : numberOf)
            if (n == number)
                return tag;
        return -1;
    }

    // Structures and setup entries written since the markers were set.
    void SetMarkers()
    {
        device.SetData(kMarker, std::vector<std::uint8_t>{1});
        device.SetSetupData(kMarker, std::vector<std::uint8_t>{1});
    }
    std::set<int> WrittenSinceMarkers(bool structures)
    {
        const auto image = device.GetAllData();
        const std::size_t setupEnd = model::TDevice::HeaderSize + readBE16(image, model::dh::SetupSize);
        const std::size_t start = structures ? setupEnd : model::TDevice::HeaderSize;
        const std::size_t end = structures ? setupEnd + readBE16(image, model::dh::StructSize) : setupEnd;
        model::EntryWalker walker(image, start, end, 255);
        model::EntryRef entry;
        std::uint8_t key = 0;
        std::set<int> written;
        while (walker.Next(entry, key) && key != kMarker)
            written.insert(key);
        return written;
    }

    std::map<int, ModuleHeld> expected;
    std::map<int, FaderOf> channels;
    std::map<int, FaderOf> keys; // by the fader it was given first, as each key
    std::map<int, FaderOf> insertReturns;
    std::map<int, FaderOf> monitorSources;
    std::set<int> named; // tags whose faders are still named where they were
    std::optional<int> pendingCut; // the tag of a cut not pasted yet
    int nextTag = 1;
    std::uint32_t otherDevice = kOtherDevice;
    bool otherGone = false;
    std::tuple<std::uint32_t, int, std::uint32_t> addressed;
};

// ---- each command alone ---------------------------------------------------------------------

struct Command {
    const char* Name;
    std::function<void(FaderRecordsSweep&)> Run;
    bool TouchesFaderModules = true;
};

// Start: console 1 holds modules 1 (with overbridge, faders 1-4), 2 (5-8), a blank module and 3
// (with overbridge, 9-12); console 2 holds 4 (13-16), 5 (with overbridge, 17-20) and a Central
// Module; console 3 holds 6 (21-24) and the Main Module.
const Command kCommands[] = {
    {"RemoveConsole1", [](FaderRecordsSweep& t) { t.RemoveConsole(0); }},
    {"RemoveConsole2", [](FaderRecordsSweep& t) { t.RemoveConsole(1); }},
    {"DeleteFirstModule", [](FaderRecordsSweep& t) { t.DeleteModule(0, 0); }},
    {"DeleteLastModuleThenAddOne",
     [](FaderRecordsSweep& t) {
         t.DeleteModule(2, 1);
         t.DropFromPalette(2, 1, 29);
     }},
    {"DeleteAnOverbridge", [](FaderRecordsSweep& t) { t.DeleteModule(0, 10); }},
    {"DragOntoThePalette", [](FaderRecordsSweep& t) { t.DragOntoPalette(0, 1); }},
    {"DragToAnEmptySlotBehindOthers", [](FaderRecordsSweep& t) { t.Drag(0, 0, 8); }},
    {"DragOntoAnotherFaderModule", [](FaderRecordsSweep& t) { t.Drag(0, 1, 4); }},
    {"DragOntoAKeyModule", [](FaderRecordsSweep& t) { t.Drag(1, 0, 5); }},
    {"DragAnOverbridgeWithItsModule", [](FaderRecordsSweep& t) { t.Drag(1, 12, 10); }},
    {"PaletteDropInFront", [](FaderRecordsSweep& t) { t.DropFromPalette(0, 3, 20); }},
    {"PaletteDropReplacingAFaderModule", [](FaderRecordsSweep& t) { t.DropFromPalette(0, 1, 21); }},
    {"CutAndPasteOnAnotherConsole",
     [](FaderRecordsSweep& t) {
         t.Cut(0, 0);
         t.Paste(2, 5);
     }},
    {"CutThenRemoveAConsoleThenPaste",
     [](FaderRecordsSweep& t) {
         t.Cut(1, 2);
         t.RemoveConsole(0);
         t.Paste(0, 6);
     }},
    {"CutAndPasteAfterItsChannelWasDeleted",
     [](FaderRecordsSweep& t) {
         t.Cut(0, 1);
         FaderHeld& first = t.expected[2].Faders[0];
         model::DeleteFaderChannel(t.Device(), first.Channel);
         t.channels.erase(first.Channel);
         t.Paste(0, 7);
         first = {0, 0, {}, first.Option, first.Source, std::nullopt};
     }},
    {"CutAndPasteBackIntoItsSlot",
     [](FaderRecordsSweep& t) {
         t.Cut(0, 1);
         t.Paste(0, 1);
     }},
    // The held insert of the cut module's third fader comes from module 6, which moves up when
    // module 1 goes, and goes itself in the next command.
    {"CutThenDeleteAModuleInFrontThenPaste",
     [](FaderRecordsSweep& t) {
         t.Cut(1, 2);
         t.DeleteModule(0, 0);
         t.Paste(0, 0);
     }},
    {"CutThenDeleteTheModuleItsInsertComesFromThenPaste",
     [](FaderRecordsSweep& t) {
         t.Cut(1, 2);
         t.DeleteModule(2, 1);
         t.Paste(0, 3);
     }},
    {"CutThenMoveModulesThenPaste",
     [](FaderRecordsSweep& t) {
         t.Cut(0, 4);
         t.Drag(0, 0, 8);
         t.Drag(1, 0, 6);
         t.Paste(0, 0);
     }},
    // The Main Module held: its keys that load a channel setup name the faders they named.
    {"CutTheMainModuleThenDeleteAFaderModuleThenPaste",
     [](FaderRecordsSweep& t) {
         t.Cut(2, 8);
         t.DeleteModule(0, 0);
         t.Paste(1, 8);
     }},
    // Thrown away by the earlier-cut question: what named the first cut stays cleared.
    {"CutNeverPasted",
     [](FaderRecordsSweep& t) {
         t.Cut(0, 4);
         t.Cut(1, 0);
         t.Paste(2, 3);
     }},
    // Every other place taken meanwhile: the last one stays the cut module's, the drop that would
    // take it is refused, and the paste brings back all that named its faders.
    {"CutThenFillEveryPlaceThenPaste",
     [](FaderRecordsSweep& t) {
         t.Cut(0, 1);
         for (const int position : {1, 3, 4, 6, 7})
             t.DropFromPalette(1, position, 29);
         t.DeleteModule(1, 3);
         t.Paste(0, 1);
     }},
    {"CopyAndPasteInFront",
     [](FaderRecordsSweep& t) {
         t.Copy(2, 1);
         t.PasteCopy(0, 3);
     }},
    {"CutAndPasteIntoAnotherDevice",
     [](FaderRecordsSweep& t) {
         model::TDevice other;
         auto header = other.GetHeader();
         header[model::dh::ConsoleCount] = 1;
         other.SetHeader(header, false);
         t.Cut(0, 4);
         t.Host().device = &other;
         t.Paste(0, 0);
         t.Host().device = &t.Device();
         EXPECT_EQ(21, model::ModuleType(ModuleEntryAt(other, 0, 0)));
         EXPECT_TRUE(other.GetData(model::stChannelAssign).empty());
         EXPECT_TRUE(other.GetData(model::stFixedInsert).empty());
     }},
    // Load from Device or Replace Device from File: the device holds another configuration,
    // into which the held module comes as into another device, without what its faders held.
    // What named the cut faders stays cleared; a copy's original keeps its own.
    {"CutThenReplaceTheConfigurationThenPaste",
     [](FaderRecordsSweep& t) {
         t.Cut(0, 4);
         t.ReplaceConfiguration();
         t.Paste(2, 5);
         t.named.erase(3);
         t.expected.erase(3);
     }},
    {"CopyThenReplaceTheConfigurationThenPaste",
     [](FaderRecordsSweep& t) {
         t.Copy(0, 0);
         t.ReplaceConfiguration();
         t.Paste(1, 1);
         t.Tag(1, 1, t.nextTag++);
     }},
    // The Central Module held while the project changes what its keys address.
    {"CutTheCentralModuleThenChangeTheOtherDeviceIDThenPaste",
     [](FaderRecordsSweep& t) {
         t.Cut(1, 5);
         t.ChangeOtherDeviceID();
         t.Paste(0, 3);
         EXPECT_TRUE(t.CentralModule().has_value());
     }},
    {"CutTheCentralModuleThenDeleteTheResourceAndTheOtherDeviceThenPaste",
     [](FaderRecordsSweep& t) {
         t.Cut(1, 5);
         t.DeleteResource();
         t.RemoveOtherDevice();
         t.Paste(0, 3);
         EXPECT_TRUE(t.CentralModule().has_value());
         EXPECT_EQ(std::tuple(kOtherDevice, 0, 0u), t.addressed);
     }},
    {"AddAKeyModule", [](FaderRecordsSweep& t) { t.DropFromPalette(1, 16, 26); }, false},
    {"DragAKeyModule", [](FaderRecordsSweep& t) { t.Drag(1, 5, 7); }, false},
    {"DragABlankModule", [](FaderRecordsSweep& t) { t.Drag(0, 2, 6); }, false},
    {"AddAndRemoveAConsole",
     [](FaderRecordsSweep& t) {
         t.AddConsole();
         t.RemoveConsole(3);
     },
     false},
};

TEST_F(FaderRecordsSweep, EachCommandAlone)
{
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.Name);
        Start();
        ExpectEveryModuleHoldsItsOwn("the start");
        SetMarkers();
        command.Run(*this);
        ExpectEveryModuleHoldsItsOwn(command.Name);
        if (command.TouchesFaderModules)
            continue;
        // The same bytes are not enough: nothing that a fader number keys was written at all.
        const std::set<int> written = WrittenSinceMarkers(true);
        for (const int type : {model::stChannelAssign, model::stFixedInsert, model::stInsert, model::stFCH,
                               model::stLogicFkt, model::stMonitorBus, model::stDSPAssign})
            EXPECT_EQ(0u, written.count(type)) << "structure " << type << " written";
        const auto [console, position] = MainModule();
        EXPECT_EQ(0u, WrittenSinceMarkers(false).count(ModuleSlotID(console, position)))
            << "the Main Module's keys written";
    }
    EXPECT_EQ(0, prompter->unexpected);
}

// ---- random sequences -----------------------------------------------------------------------

class FaderRecordsSweepSequences : public FaderRecordsSweep, public ::testing::WithParamInterface<unsigned> {
protected:
    // The engine's numbers are the same everywhere; the standard distributions are not.
    int Pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    template <typename T>
    const T& PickOf(const std::vector<T>& from)
    {
        return from[static_cast<std::size_t>(Pick(static_cast<int>(from.size())))];
    }

    // Lower slots of the consoles that are empty with an empty slot above.
    std::vector<std::pair<int, int>> FreePlaces() const
    {
        std::vector<std::pair<int, int>> places;
        for (int console = 0; console < std::max(1, ConsoleCount(device)); ++console)
            for (int position = 0; position < 9; ++position)
                if (ModuleEntryAt(device, console, position).empty() && ModuleEntryAt(device, console, position + 10).empty())
                    places.emplace_back(console, position);
        return places;
    }

    // One command on a random fader module; its name, or empty when there was none to give.
    std::string Step()
    {
        const auto modules = FaderModules();
        const auto places = FreePlaces();
        const int consoles = std::max(1, ConsoleCount(device));
        std::ostringstream what;
        switch (Pick(14)) {
        case 0: {
            const int console = Pick(consoles);
            if (consoles < 2 || console == MainModule().first)
                return {};
            what << "Remove Console " << console + 1;
            RemoveConsole(console);
            break;
        }
        case 1: {
            if (modules.empty())
                return {};
            const auto& [console, position, number] = PickOf(modules);
            what << "Delete Module " << number + 1;
            DeleteModule(console, position);
            break;
        }
        case 2: {
            if (modules.empty())
                return {};
            const auto& [console, position, number] = PickOf(modules);
            what << "drag module " << number + 1 << " onto the palette";
            DragOntoPalette(console, position);
            break;
        }
        case 3: case 4: {
            if (modules.empty())
                return {};
            const auto& [console, position, number] = PickOf(modules);
            const int to = Pick(9);
            if (to == position)
                return {};
            const bool upper = Pick(2) == 0 && !ModuleEntryAt(device, console, position + 10).empty();
            what << "drag module " << number + 1 << (upper ? "'s overbridge" : "") << " to position " << to + 1;
            Drag(console, position + (upper ? 10 : 0), to + (upper ? 10 : 0));
            break;
        }
        case 5: {
            if (modules.empty() || places.empty())
                return {};
            const auto& [console, position, number] = PickOf(modules);
            const auto& [toConsole, toPosition] = PickOf(places);
            what << "cut module " << number + 1 << ", paste at console " << toConsole + 1 << " position " << toPosition + 1;
            Cut(console, position);
            Paste(toConsole, toPosition);
            break;
        }
        case 6: {
            if (modules.empty() || places.empty() || modules.size() >= 10)
                return {};
            const auto& [console, position, number] = PickOf(modules);
            const auto& [toConsole, toPosition] = PickOf(places);
            what << "copy module " << number + 1 << ", paste at console " << toConsole + 1 << " position " << toPosition + 1;
            Copy(console, position);
            PasteCopy(toConsole, toPosition);
            break;
        }
        case 7: {
            if (modules.size() >= 10)
                return {};
            const int console = Pick(consoles);
            const int position = Pick(9);
            const int occupant = model::ModuleType(ModuleEntryAt(device, console, position));
            if (occupant != 0 && !IsIn(FaderModuleTypes, occupant) && occupant != 1)
                return {};
            what << "new fader module at console " << console + 1 << " position " << position + 1;
            DropFromPalette(console, position, 29);
            break;
        }
        case 8: {
            if (modules.empty())
                return {};
            const auto& [console, position, number] = PickOf(modules);
            what << "cut module " << number + 1;
            Cut(console, position);
            break;
        }
        case 9: {
            if (!clipboard.HoldsModule() || places.empty() || modules.size() >= 10)
                return {};
            const auto& [console, position] = PickOf(places);
            what << "paste at console " << console + 1 << " position " << position + 1;
            if (pendingCut)
                Paste(console, position);
            else
                PasteCopy(console, position);
            break;
        }
        case 10: {
            const auto central = CentralModule();
            if (!central)
                return {};
            what << "cut the Central Module";
            Cut(central->first, central->second);
            break;
        }
        case 11:
            if (otherGone)
                return {};
            what << "the other device's ID changes";
            ChangeOtherDeviceID();
            break;
        case 12:
            if (otherGone)
                return {};
            what << "the other device is removed";
            RemoveOtherDevice();
            break;
        case 13:
            what << "the global resource is deleted";
            DeleteResource();
            break;
        }
        return what.str();
    }

    std::mt19937 rng{GetParam()};
};

TEST_P(FaderRecordsSweepSequences, LeaveEveryModuleWithItsOwn)
{
    std::string done;
    for (int step = 0; step < 25; ++step) {
        const std::string what = Step();
        if (what.empty())
            continue;
        done += what + "; ";
        ExpectEveryModuleHoldsItsOwn(done);
        if (HasFailure())
            return;
    }
    std::string shown;
    for (const QString& text : Shown())
        shown += text.toStdString() + "; ";
    EXPECT_EQ(0, prompter->unexpected) << done << "\nshown: " << shown;
}

INSTANTIATE_TEST_SUITE_P(sweep, FaderRecordsSweepSequences, ::testing::Range(1u, 31u));

} // namespace
