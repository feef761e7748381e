/*
 * Builds the logic-source tree: head nodes ("None", optionally "OFF", the project's global
 * resources), then for each shown device a branch of categories from DeviceCategories, each node
 * carrying the device it came from. LogicSourceTree::BuildSourceTree decides whether to rebuild
 * from the filter, the device and the devices' change flags. BuildNodes assembles the flat list
 * and, in all-devices mode, keeps each device's branch as shared nodes with a serial, reusing it
 * until the device, its name, the filter, the hide flag or the own-node choice changes. After a
 * build the old selection is found again by ID, and ComposedRef adds the condition word chosen
 * from LogicConditionTable.
 */
#include "editors/sources/logicsourcetree.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "console/moduletypes.h"
#include "model/cardrecords.h"
#include "model/channelname.h"
#include "model/faderaccess.h"
#include "model/faderchannels.h"
#include "model/globalresources.h"
#include "model/keyaccess.h"
#include "model/logicrecords.h"
#include "model/modelutil.h"
#include "model/potaccess.h"
#include "model/potnames.h"
#include "model/project.h"
#include "model/recordtext.h"
#include "model/sourceids.h"
#include "model/sourcewalks.h"
#include "model/summingbuses.h"

namespace kvr::editors {

using namespace kvr::model;

// FCondition indexes this table and LogicConditionTexts together, so both must keep the same
// order.
const std::array<std::uint16_t, 4> LogicConditionTable = {lcOn, lcOff, lcPulseOnActivate, lcPulseOnDeactivate};
const std::array<const char*, 4> LogicConditionTexts = {"ON", "OFF", "Pulse on activate", "Pulse on deactivate"};

namespace {

std::string TrimRight(std::string text)
{
    // Only trailing spaces are removed; other padding stays.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Adds the device's categories under one parent.
class DeviceCategories {
public:
    // The setup entries are read once into FSetup; nodes go into the shared list under FParent, so
    // a parent of -1 makes the category groups roots.
    DeviceCategories(const std::vector<std::string>& globalLogicNames, TDevice& dev, int device, int parent, int filter,
                     bool hide, SourceNodes& nodes)
        : FGlobalLogicNames(globalLogicNames), FDev(dev), FSetup(dev.SetupEntries()), FDevice(device), FParent(parent),
          FFilter(filter), FHide(hide), FNodes(nodes)
    {
    }

    // The call order here is the order the tree shows; lfReduced drops Clean Feed, PFL and Rotary
    // Select.
    void Add()
    {
        Keys();
        if (!Reduced())
            CleanFeeds();
        GPIs();
        LogicFunctions();
        // This is an equality test: Global Logic is left out only when the filter is exactly
        // lfGlobalLogicsPage.
        if (FFilter != lfGlobalLogicsPage)
            GlobalLogics();
        SystemFunctions();
        LogicDelays();
        LevelDetects("Level Detect", "LV ", kLevelDetectFirstID);
        LevelDetects("Correlation Detect", "LC ", kCorrelationDetectFirstID);
        FaderRow("Fader Start Fader ", "FS Fader ", 1686);
        ChannelsStored("Fader Start Channel", "FS ", kFaderStartChannelBase, 255);
        if (!Reduced()) {
            FaderRow("PFL Fader", "PFL Fader ", 2136);
            ChannelsByIndex("PFL Channel", "PFL ", kPFLChannelBase, -1);
        }
        FaderRow("Fader Function Fader", "FF Fader ", 2176);
        ChannelsByIndex("Fader Function Channel", "FF ", kFaderFunctionChannelBase, FDevice);
        ChannelsByIndex("Fader Function 2 Channel", "FF2 ", 1986, FDevice);
        if (!Reduced())
            RotarySelects();
        // Talkback appears only when bit 0x80 of the header's TalkOptions byte is set.
        if (FDev.Header()[dh::TalkOptions] & 0x80)
            Talkback();
    }

private:
    bool Reduced() const { return (FFilter & lfReduced) != 0; }
    // Groups take the device passed in; Clean Feed and PFL Channel pass -1, so those groups belong
    // to no device.
    int Group(const std::string& text, int device) { return AddNode(FNodes, FParent, text, kGroupNodeID, device); }
    int Group(const std::string& text) { return Group(text, FDevice); }
    // An item whose name may be empty: left out when hiding; its number counts either way.
    void Item(int group, const std::string& name, const std::string& text, int id)
    {
        if (FHide && name.empty())
            return;
        AddNode(FNodes, group, text, id, FDevice);
    }
    int Header(std::size_t at) const { return FDev.Header()[at]; }

    void Keys()
    {
        // This type order decides the order of the key groups, whatever slots the modules sit in.
        static constexpr int types[] = {10, 11, 12, 25, 13, 26};
        // Every module entry is read once; the groups go by type, then by slot. These types keep
        // their key records in their own entries (no shared key table).
        std::vector<std::pair<std::uint8_t, std::span<const std::uint8_t>>> modules;
        // Entries shorter than a module head are left out.
        for (const std::uint8_t slot : ConsoleModuleSlots())
            if (FSetup[slot].size() >= kModuleHead)
                modules.emplace_back(slot, FSetup[slot]);
        for (const int type : types) {
            for (const auto& [slot, entry] : modules) {
                if (ModuleType(entry) != type)
                    continue;
                const int number = ModuleEntryView(entry).ModuleNumber();
                const int group = Group(std::string(console::ModelNumber(type)) + console::ModuleNumberText(type, number));
                for (int k = 0; k < ModuleKeyCount(type); ++k) {
                    const std::optional<TKeyRecord> record = FindKeyRecord(entry, k);
                    // The label field ends before the kind byte and the logic words.
                    const std::string label = record ? RecordLabel(*record, 1, 30) : std::string();
                    // A key without a label is always left out, whatever the hide flag. Its ID is
                    // 1 + 32 × module number + key index: module 2, key 4 (k = 3) gives 68.
                    if (!label.empty())
                        AddNode(FNodes, group, "KEY" + std::to_string(k + 1) + " " + label, 1 + 32 * number + k, FDevice);
                }
            }
        }
    }

    void CleanFeeds()
    {
        const int group = Group("Clean Feed", -1);
        const auto payload = FDev.GetData(stCleanFeed);
        const int count = std::min<int>(Header(dh::CleanFeedCount), static_cast<int>(payload.size() / kBusRecordSize));
        // Each pass lists every clean feed again with its own prefix, with IDs base + c per pass.
        static constexpr std::pair<const char*, int> passes[] = {{"CF Prep. ", kCFPrepLogicBase},
                                                                 {"CF Talk ", kCFTalkLogicBase},
                                                                 {"CF Off Air ", kCFOffAirLogicBase},
                                                                 {"CF Output Select ", kCFOutputSelectLogicBase}};
        for (const auto& [prefix, base] : passes) {
            for (int c = 0; c < count; ++c) {
                const std::string label = RecordLabel(payload, kBusRecordSize * static_cast<std::size_t>(c), 16);
                Item(group, label, prefix + label, base + c);
            }
        }
    }

    void GPIs()
    {
        const int group = Group("GPI");
        int u = 0;
        for (int s = 0; s < FDev.GetSlotCount(); ++s) {
            const std::span<const std::uint8_t> record = FSetup[static_cast<std::size_t>(s)];
            const int type = CardTypeOf(record);
            // Positions 8 and 9 of each ten slots only mark MADI ports: a DSP card of variant 2 or
            // 3 sets MADI 1 of its block, and variant 3 also sets MADI 2.
            if (s % 10 >= 8) {
                const int variant = CardRecordView(record).DSPVariant();
                if (type == kCardDSP && (variant == 2 || variant == 3)) {
                    FMadi[static_cast<std::size_t>(s / 10)][0] = true;
                    FMadi[static_cast<std::size_t>(s / 10)][1] = FMadi[static_cast<std::size_t>(s / 10)][1] || variant == 3;
                }
                continue;
            }
            // u counts every slot at positions 0 to 7, of any type, so each reserves four IDs;
            // slot 11 follows slots 0 to 7 and 10, so u = 9 and base = 421.
            const int base = 385 + 4 * u++;
            if (type != 111 && type != 122 && type != 123 && type != 222 && type != 223 && type != kCardGPIO)
                continue;
            // Only the GPIO entries are read, not the whole record.
            const CardRecordView card(record);
            // GPIO cards space their entries four apart and the other types two apart; type 122
            // uses only g = 0 and 2.
            const int step = type == kCardGPIO ? 4 : 2;
            for (int g = 0; g < 4; ++g) {
                if (type == 122 && (g == 1 || g == 3))
                    continue;
                const int entry = step * g;
                // Only the entries the record holds.
                if (entry >= card.StoredGPIOs())
                    break;
                const std::string name = FieldText(*card.GPIO(entry));
                const std::string channel = GetChannelName(MakeChannelID(s, entry, 0x40), type, false);
                Item(group, name, channel + "." + name, base + g);
            }
        }
    }

    void LogicFunctions()
    {
        const int group = Group("Logic Functions");
        const auto payload = FDev.GetData(stLogicFkt);
        const auto records = LogicFunctionRecords(payload);
        for (std::size_t n = 0; n < records.size(); ++n) {
            const std::string label = RecordLabel(payload, records[n].offset + 2, 10);
            // Numbers are two digits, as in "01 | LF " + label, and hidden functions keep their
            // number.
            Item(group, label, ZeroPad(static_cast<long long>(n + 1), 2) + " | LF " + label,
                 kLogicFunctionFirstID + static_cast<int>(n));
        }
    }

    void GlobalLogics()
    {
        const int group = Group("Global Logic");
        for (int n = 0; n < static_cast<int>(FGlobalLogicNames.size()); ++n) {
            const std::string& name = FGlobalLogicNames[static_cast<std::size_t>(n)];
            const std::string number = std::to_string(n + 1);
            // When hiding, a name equal to the default "GL n" counts as unnamed.
            if (FHide && name == "GL " + number)
                continue;
            // Global logics belong to no device (-1) and take IDs from 1081 on.
            AddNode(FNodes, group, "GL" + number + " " + name, 1081 + n, -1);
        }
    }

    void SystemFunctions()
    {
        const int group = Group("System Functions");
        const auto add = [&](int id) { AddNode(FNodes, group, GetSystemSignalName(static_cast<std::uint32_t>(id)), id, FDevice); };
        const bool reduced = Reduced();
        const bool powerFail = (FFilter & lfPowerFail) != 0;
        // Reduced drops 1281, 1282 to 1284, 1288 and 1289; lfPowerFail adds 1282 to 1284 (unless
        // reduced), 1297 and 1298.
        if (!reduced)
            add(1281);
        if (powerFail && !reduced)
            for (int id = 1282; id <= 1284; ++id)
                add(id);
        for (int id : {1285, 1286, 1287, 1296, 1299})
            add(id);
        if (!reduced) {
            add(1288);
            add(1289);
        }
        if (powerFail) {
            add(1297);
            // The signal's stored name keeps its old spelling; the tree spells it right.
            AddNode(FNodes, group, "Power Fail Slave", 1298, FDevice);
        }
        // Port p of slot block b gives 1290 + 2b + p, so MADI 2 of block 1 is 1293.
        for (std::size_t block = 0; block < FMadi.size(); ++block)
            for (std::size_t port = 0; port < 2; ++port)
                if (FMadi[block][port])
                    add(1290 + static_cast<int>(2 * block + port));
    }

    void LogicDelays()
    {
        const int group = Group("Logic Delay");
        const auto payload = FDev.GetData(stLogicDelay);
        for (std::size_t n = 0; n < kLogicDelayList.count(payload.size()); ++n) {
            const std::string label = RecordLabel(payload, kLogicDelayList.offset(n), 10);
            Item(group, label, "LD " + label, kLogicDelayFirstID + static_cast<int>(n));
        }
    }

    void LevelDetects(const char* caption, const char* prefix, int first)
    {
        const int group = Group(caption);
        const auto payload = FDev.GetData(stLevelDetect);
        const FixedList list = LevelDetectList(payload);
        // Level and correlation detection read the same records, so each record gives one node in
        // each group, numbered from that group's own first ID.
        for (std::size_t n = 0; n < list.count(payload.size()); ++n) {
            const std::string label = RecordLabel(payload, list.offset(n), 10);
            Item(group, label, prefix + label, first + static_cast<int>(n));
        }
    }

    void FaderRow(const char* caption, const char* prefix, int first)
    {
        const int group = Group(caption);
        // IDs follow the fader number, so a gap in the placed faders leaves a gap in the IDs.
        for (const int n : PlacedFaders(FDev))
            AddNode(FNodes, group, prefix + std::to_string(n + 1), first + n, FDevice);
    }

    // Stored records of structure 4 in stored order, channels numbered up to maxNumber.
    void ChannelsStored(const char* caption, const char* prefix, int first, int maxNumber)
    {
        const int group = Group(caption);
        // Records whose channel number exceeds maxNumber are skipped; the ID is first + channel
        // number.
        ForStoredChannels(maxNumber, [&](int number) {
            const std::string& name = ChannelName(number);
            Item(group, name, prefix + name, first + number);
        });
    }

    // The channel names are read once per device, not once per item.
    const std::string& ChannelName(int number)
    {
        // The name table is read on first use and kept for the rest of this device's walk.
        if (!FChannelNames)
            FChannelNames = FaderChannelNames(FDev);
        return (*FChannelNames)[static_cast<std::size_t>(number)];
    }

    template <typename Fn>
    void ForStoredChannels(int maxNumber, Fn fn)
    {
        const auto payload = FDev.GetData(stFCH);
        for (std::size_t i = 0; i < kFaderChannelList.count(payload.size()); ++i) {
            // Byte 20 of each fader-channel record holds its channel number.
            const int number = payload[kFaderChannelList.offset(i) + 20];
            if (number <= maxNumber)
                fn(number);
        }
    }

    void ChannelsByIndex(const char* caption, const char* prefix, int first, int groupDevice)
    {
        const int group = Group(caption, groupDevice);
        ForStoredChannels(kNoFaderChannelNumber, [&](int number) {
            const std::string& name = ChannelName(number);
            Item(group, name, prefix + name, first + number);
        });
    }

    void RotarySelects()
    {
        const int group = Group("Rotary Select");
        const auto payload = FDev.GetData(stSourceList);
        int k = 0;
        for (int l = 0; l < 10; ++l) {
            const auto list = FindSourceList(payload, l);
            if (!list)
                continue;
            const std::string label = TrimRight(LabelText(list->Label));
            // Entries beyond kSourceListMaxEntries are ignored.
            for (std::size_t e = 0; e < std::min<std::size_t>(list->Count, kSourceListMaxEntries); ++e) {
                // At most 150 entries across all ten lists; k runs on across lists, so an entry's
                // ID depends on how many entries earlier lists hold, and a missing list uses none.
                if (k >= 150)
                    return;
                AddNode(FNodes, group, "RS " + label + "." + TrimRight(LabelText(list->Entries[e].Text)), 1536 + k++,
                        FDevice);
            }
        }
    }

    void Talkback()
    {
        const int group = Group("Talkback");
        // Talkback channels go up to number 40.
        ForStoredChannels(40, [&](int number) {
            const std::string& name = ChannelName(number);
            Item(group, name, "TS " + name, kTalkbackChannelBase + number);
        });
        const auto buses = FDev.GetData(stBus);
        const std::size_t programs = static_cast<std::size_t>(Header(dh::ProgramBusCount));
        // One TD node for each bus record after the program buses, with IDs 1796 + AUX index.
        for (std::size_t b = programs; b < buses.size() / kBusRecordSize; ++b)
            AddNode(FNodes, group, "TD " + RecordLabel(buses, kBusRecordSize * b, 16),
                    1796 + static_cast<int>(b - programs), FDevice);
    }

    const std::vector<std::string>& FGlobalLogicNames;
    TDevice& FDev;
    // Read in one walk: the categories read some thirty slot records and every console module.
    const std::array<std::span<const std::uint8_t>, 256> FSetup;
    int FDevice;
    int FParent;
    int FFilter;
    bool FHide;
    SourceNodes& FNodes;
    // MADI 1 and 2 of the slot groups 1-10, 11-20, 21-30, marked by the DSP cards of this device.
    std::array<std::array<bool, 2>, 3> FMadi{};
    // Filled on first use by ChannelName.
    std::optional<FaderChannelNameTable> FChannelNames;
};

void GlobalResources(TProject& project, SourceNodes& nodes, const std::function<void()>& pump)
{
    // The group node is added even when device 0 is missing, and then stays empty.
    const int group = AddNode(nodes, -1, "Global Resources", kGroupNodeID, -1);
    // Read from device 0, which holds the project's list, without the sync: building never writes.
    const TDevice* first = project.Device(0);
    if (first == nullptr)
        return;
    auto ids = GetGlobalResourceIDs(*first);
    // Sorted so resources appear by ID, whatever order the device returns them in.
    std::sort(ids.begin(), ids.end());
    for (const std::uint8_t id : ids) {
        // Pump, when given, is called once per resource before its read.
        if (pump)
            pump();
        TGlobalResource resource;
        if (GetGlobalResource(*first, id, resource) == 0)
            continue;
        // Subscribers past kMaxSubscribers are ignored, and so are subscribers whose device is not
        // in the project.
        for (std::size_t s = 0; s < std::min<std::size_t>(resource.Count, kMaxSubscribers); ++s) {
            const TSubscriber& sub = resource.Subscribers[s];
            const TDevice* dev = project.Device(project.IndexOfDevice(sub.DeviceID));
            if (dev == nullptr)
                continue;
            // Each node names the resource and the subscriber's device, takes the subscriber's
            // logic ID, belongs to no device (-1) and carries the resource ID.
            AddNode(nodes, group, LabelText(resource.Label) + "." + dev->GetName(), sub.LogicID, -1, id);
        }
    }
}

std::vector<std::string> GlobalLogicNames(TProject& project)
{
    const auto payload = project.GetProjData(pstGlobalLogics);
    std::vector<std::string> names;
    // Always kGlobalLogicCount names, read from the project data.
    names.reserve(kGlobalLogicCount);
    for (int n = 0; n < kGlobalLogicCount; ++n)
        names.push_back(ReadGlobalLogicName(payload, n));
    return names;
}

// The nodes before the devices'.
SourceNodes HeadNodes(TProject& project, int filter, const std::function<void()>& pump)
{
    SourceNodes nodes;
    AddNode(nodes, -1, "None", 0);
    // "None" with ID 0 is always first; "OFF" appears only with lfOff.
    if (filter & lfOff)
        AddNode(nodes, -1, "OFF", OffLogicID);
    GlobalResources(project, nodes, pump);
    return nodes;
}

// One device's nodes: its own node when it has one, then its categories. Parents count from
// the branch's first node; -1 is the root.
SourceNodes DeviceNodes(TDevice& dev, int device, bool ownNode, int filter, bool hide,
                        const std::vector<std::string>& globalLogicNames)
{
    SourceNodes nodes;
    // With its own node, the device node is index 0 of the branch and the parent of every category
    // group; without it the groups are roots.
    const int parent = ownNode ? AddNode(nodes, -1, dev.GetName(), 0, device) : -1;
    DeviceCategories(globalLogicNames, dev, device, parent, filter, hide, nodes).Add();
    return nodes;
}

// Appends a device's nodes, their parents moved to where they now stand.
void AppendBranch(SourceNodes& nodes, const SourceNodes& branch)
{
    const std::size_t base = nodes.size();
    nodes.insert(nodes.end(), branch.begin(), branch.end());
    // With 5 nodes already in the list, a branch root stays -1 and a node whose parent was 0 now
    // points at 5.
    for (std::size_t i = base; i < nodes.size(); ++i)
        if (nodes[i].Parent >= 0)
            nodes[i].Parent += static_cast<int>(base);
}

// The devices a build shows: every device of the project in all-devices mode, else only one.
std::pair<int, int> BuiltDevices(TProject& project, int device, int filter)
{
    if ((filter & lfAllDevices) == 0)
        return {device, device};
    // The range covers every index below the header's count; callers skip devices that are absent
    // or dummy.
    return {0, project.GetHeader()[ph::DeviceCount] - 1};
}

} // namespace

SourceNodes BuildLogicNodes(TProject& Project, int Device, int Filter, bool HideUnnamed, const std::function<void()>& Pump)
{
    SourceNodes nodes = HeadNodes(Project, Filter, Pump);
    const std::vector<std::string> globalLogicNames = GlobalLogicNames(Project);
    // Device nodes appear only in all-devices mode with more than one device.
    const bool ownNodes = (Filter & lfAllDevices) != 0 && Project.GetHeader()[ph::DeviceCount] > 1;
    const auto [from, to] = BuiltDevices(Project, Device, Filter);
    for (int d = from; d <= to; ++d) {
        TDevice* dev = Project.Device(d);
        if (dev == nullptr || dev->IsDummy())
            continue;
        AppendBranch(nodes, DeviceNodes(*dev, d, ownNodes, Filter, HideUnnamed, globalLogicNames));
        // Each built device's change flag is cleared here, with no branch cache involved.
        dev->FLogicSourcesChanged = false;
    }
    return nodes;
}

void LogicSourceTree::BuildNodes(TProject& Project, int Device, bool HideUnnamed, const std::function<void()>& Pump)
{
    // The head depends only on the project and the filter and is built anew each time, never
    // cached.
    SourceNodes head = HeadNodes(Project, FGroupFilter, Pump);
    // What the last build made goes before this one is made, so that its memory serves again:
    // the list keeps its storage, a device's nodes built anew replace the old ones only after
    // those are gone (a window holds them no longer than the tree does).
    FNodes.clear();
    FBranches.clear();
    std::vector<std::string> globalLogicNames = GlobalLogicNames(Project);
    // Global logic names appear in every branch, so any change to them drops every cached branch.
    if (globalLogicNames != FGlobalLogicNames) {
        FDeviceBranches.clear();
        FGlobalLogicNames = std::move(globalLogicNames);
    }
    const bool all = (FGroupFilter & lfAllDevices) != 0;
    const bool ownNodes = all && Project.GetHeader()[ph::DeviceCount] > 1;
    const auto [from, to] = BuiltDevices(Project, Device, FGroupFilter);
    // The devices' nodes first, then the list at its size at once: grown branch by branch, a
    // tree of all devices would move and touch its memory anew several times over.
    std::vector<std::shared_ptr<const SourceNodes>> devices;
    std::size_t size = head.size();
    for (int d = from; d <= to; ++d) {
        TDevice* dev = Project.Device(d);
        if (dev == nullptr || dev->IsDummy())
            continue;
        if (FDeviceBranches.size() <= static_cast<std::size_t>(d))
            FDeviceBranches.resize(static_cast<std::size_t>(d) + 1);
        DeviceBranch& cached = FDeviceBranches[static_cast<std::size_t>(d)];
        // One device's nodes are built anew whenever asked for; the nodes kept for all devices
        // stay while the device's sources did not change.
        if (!all) {
            // In single-device mode the branch is rebuilt every time; a changed device's cache
            // entry is emptied so that all-devices mode rebuilds it later.
            if (dev->FLogicSourcesChanged)
                cached = DeviceBranch{};
            devices.push_back(std::make_shared<const SourceNodes>(
                DeviceNodes(*dev, d, false, FGroupFilter, HideUnnamed, FGlobalLogicNames)));
        } else {
            // Serial 0 marks an entry never built; a different device pointer, name, filter, hide
            // flag or own-node choice also makes it stale.
            if (cached.Serial == 0 || cached.Dev != dev || dev->FLogicSourcesChanged || cached.Name != dev->GetName() ||
                cached.Filter != FGroupFilter || cached.Hide != HideUnnamed || cached.OwnNode != ownNodes) {
                cached.Dev = dev;
                cached.Name = dev->GetName();
                cached.Filter = FGroupFilter;
                cached.Hide = HideUnnamed;
                cached.OwnNode = ownNodes;
                cached.Nodes.reset();
                cached.Nodes = std::make_shared<const SourceNodes>(
                    DeviceNodes(*dev, d, ownNodes, FGroupFilter, HideUnnamed, FGlobalLogicNames));
                // Serials rise with each build, so a rebuilt branch never shares a serial with one
                // held from before.
                cached.Serial = ++FLastSerial;
            }
            // The branch starts at size, the node count so far, which FBranches records below with
            // the branch's length, serial and nodes.
            devices.push_back(cached.Nodes);
            // Only a device with its own node is a branch the window can keep.
            if (ownNodes && !cached.Nodes->empty())
                FBranches.push_back({static_cast<int>(size), static_cast<int>(cached.Nodes->size()), cached.Serial, cached.Nodes});
        }
        dev->FLogicSourcesChanged = false;
        // size runs on, so the next branch's start is known before FNodes is filled.
        size += devices.back()->size();
    }
    FNodes.reserve(size);
    // The head goes in first, which keeps the branch starts counted from head.size() correct.
    FNodes.insert(FNodes.end(), std::make_move_iterator(head.begin()), std::make_move_iterator(head.end()));
    for (const auto& nodes : devices)
        AppendBranch(FNodes, *nodes);
}

void LogicSourceTree::Clear(const std::string& Caption)
{
    FNodes.clear();
    FBranches.clear();
    FSelected = -1;
    FCaption = Caption;
    FBuiltDevice = -1;
}

bool LogicSourceTree::BuildSourceTree(TProject* Project, int CurDevice, bool HideUnnamed, const std::function<void()>& Pump)
{
    if (Project == nullptr || FBuilding)
        return false;
    // A change of filter or device forces a rebuild; otherwise only a device's change flag does.
    bool rebuild = FGroupFilter != FBuiltFilter || CurDevice != FBuiltDevice;
    if (FGroupFilter & lfAllDevices) {
        const int devices = Project->GetHeader()[ph::DeviceCount];
        // In all-devices mode, changed sources on any device rebuild the whole tree.
        for (int d = 0; d < devices; ++d)
            if (const TDevice* dev = Project->Device(d); dev != nullptr && dev->FLogicSourcesChanged)
                rebuild = true;
        FCaption = "Logic Sources in " + Project->GetName();
    } else {
        TDevice* dev = Project->Device(CurDevice);
        if (dev == nullptr) {
            Clear("Logic Sources in (no Device)");
            // A missing or dummy device clears the tree and reports true, so the window refills it
            // empty.
            return true;
        }
        if (dev->GetDummyDevModel() > 0) {
            Clear("Logic Sources in (not available)");
            return true;
        }
        FCaption = "Logic Sources in " + dev->GetName();
        rebuild = rebuild || dev->FLogicSourcesChanged;
    }
    // Nothing changed, so the caller keeps its list.
    if (!rebuild)
        return false;

    const SourceNode* before = SelectedNode();
    // -1 marks no selection, and the search below runs only for remembered >= 0.
    const int remembered = before != nullptr ? before->ID : -1;
    // While FBuilding is set, the early return above turns away any further BuildSourceTree call.
    FBuilding = true;
    FBuiltFilter = FGroupFilter;
    FBuiltDevice = CurDevice;
    BuildNodes(*Project, CurDevice, HideUnnamed, Pump);
    FSelected = -1;
    // The selection comes back by ID, conditions ignored: the last node of that ID.
    if (remembered >= 0)
        for (std::size_t i = 0; i < FNodes.size(); ++i)
            if (FNodes[i].ID == (remembered & LogicIDMask))
                FSelected = static_cast<int>(i);
    FBuilding = false;
    return true;
}

void LogicSourceTree::SetConditionIndex(int Index)
{
    // Out-of-range indexes are ignored and the current condition stays.
    if (Index >= 0 && Index < static_cast<int>(LogicConditionTable.size()))
        FCondition = Index;
}

bool LogicSourceTree::SelectLogicSource(std::uint32_t Ref, int Device)
{
    const int id = static_cast<int>(Ref & LogicIDMask);
    for (std::size_t i = 0; i < FNodes.size(); ++i) {
        // A Device below -1 matches any device; -1 matches only nodes without one, such as global
        // logics and resources.
        if (FNodes[i].ID != id || (Device >= -1 && FNodes[i].Device != Device))
            continue;
        FSelected = static_cast<int>(i);
        // FCondition becomes the table position of the ref's condition bits.
        const auto condition = std::find(LogicConditionTable.begin(), LogicConditionTable.end(), Ref & LogicConditionMask);
        FCondition = static_cast<int>(condition - LogicConditionTable.begin());
        return true;
    }
    return false;
}

std::uint16_t LogicSourceTree::ComposedRef() const
{
    const SourceNode* node = SelectedNode();
    // With FCondition 1, the ref is the node ID ORed with lcOff.
    return static_cast<std::uint16_t>((node != nullptr ? node->ID : 0) | LogicConditionTable[static_cast<std::size_t>(FCondition)]);
}

} // namespace kvr::editors
