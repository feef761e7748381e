/*
 * Turns numeric audio source IDs, pool source IDs and logic references into display names by
 * reading the device's stored structures. GetAudioSourceName drops the phase-reverse bit and sends
 * IDs below InternalAudioSource to the card-channel lookup. All other IDs go to InternalAudioName,
 * which tests range bases from highest to lowest to pick buses, masters, fixed processings, SOFs,
 * clean feeds, output functions or fixed-format names. GetLogicSourceName does the same for logic
 * IDs, covering fader flags, global resources, global logics, clean-feed and level-detect lists,
 * GPIs and keys. The helpers only read device and project data. A record that cannot be found
 * yields "None", "Unknown" or similar text rather than an error.
 */
#include "model/sourcenames.h"

#include <algorithm>

#include "diagnostics/platform.h"
#include "kvrdata/byteorder.h"
#include "model/cardrecords.h"
#include "model/channelname.h"
#include "model/faderaccess.h"
#include "model/globalresources.h"
#include "model/keyfunctions.h"
#include "model/logicrecords.h"
#include "model/outputfunctions.h"
#include "model/potnames.h"
#include "model/project.h"
#include "model/recordsupport.h"
#include "model/recordtext.h"
#include "model/sourceids.h"
#include "model/sourcewalks.h"
#include "model/summingbuses.h"
#include "model/superoutputs.h"

namespace kvr::model {

using diag::Format;

namespace {

// Odd IDs are the right half of a stereo pair and even IDs the left, so 16385 gives "R".
const char* Side(int id) { return (id & 1) ? "R" : "L"; }

// Removes only trailing spaces, so "Main  " becomes "Main"; other trailing characters stay.
std::string TrimRight(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// ---- audio sources -----------------------------------------------------------------------

std::string CardChannelName(TDevice& dev, int id, bool longForm)
{
    // Bits 8 to 12 of the ID hold the slot plus one, and zero there means no card. For example, ID
    // 0x0305 gives slot 2 and channel byte 5.
    const int slot = ((id >> 8) & 0x1F) - 1;
    if (slot < 0)
        return "None";
    const auto record = dev.GetSetupData(static_cast<std::uint8_t>(slot));
    CardChannels card;
    if (!CardChannelEntries(record, card))
        return "None";
    const int low = id & 0xFF;
    for (std::size_t n = 0; n < card.count; ++n) {
        // Entries lie kChannelEntrySize apart from card.first, and each holds its big-endian
        // channel word at offset 16.
        const std::size_t at = card.first + kChannelEntrySize * n;
        const int c = readBE16(record, at + 16);
        // Bit 0x80 of the channel word marks an output.
        const char* kind = (c & 0x80) ? "OUT " : "IN ";
        // The label is read only for the channel that answers.
        if (c & arStereo) {
            // A stereo entry stores the even, left channel byte. An exact match is L, and a
            // requested odd byte whose even partner matches is R. For example, a stored 0x04
            // answers 0x04 as L and 0x05 as R.
            const char* side = nullptr;
            if ((c & 0xFF) == low)
                side = "L";
            else if ((c & 0xFF) == (low & 0xFE))
                side = "R";
            if (side == nullptr)
                continue;
            const std::string label = RecordLabel(record, at, 16);
            if (!longForm)
                return label + " " + side;
            // The long form is the direction, the channel name, the label and the side; the short
            // form is only the label and the side.
            return kind + GetChannelName(c, card.cardType, false) + " " + label + " " + side;
        }
        if ((c & 0xFF) == low) {
            const std::string label = RecordLabel(record, at, 16);
            return longForm ? kind + GetChannelName(c, card.cardType, false) + " " + label : label;
        }
    }
    // No entry of the card holds the channel.
    return "None";
}

// Bus record b of structure 19 (program buses first, then AUX buses).
bool BusRecord(const std::vector<std::uint8_t>& buses, int b, std::string& label, bool& stereo)
{
    const std::size_t at = kBusRecordSize * static_cast<std::size_t>(b);
    // A negative b is rejected before the wrapped offset is used. A record that does not lie
    // wholly inside the payload leaves label and stereo untouched.
    if (b < 0 || at + kBusRecordSize > buses.size())
        return false;
    label = RecordLabel(buses, at, 16);
    // Bit 0x80 of byte 16 marks a stereo bus.
    stereo = (buses[at + 16] & 0x80) != 0;
    return true;
}

// The failure result of BusRecord is ignored, so a missing bus gives an empty label.
std::string BusLabel(TDevice& dev, int b)
{
    std::string label;
    bool stereo = false;
    BusRecord(dev.GetData(stBus), b, label, stereo);
    return label;
}

// AUX buses (kind starting with 'A') are stored after all program buses. With 4 program buses, AUX
// bus 1 is record 5. A bus at or past count gives "None", and a stereo bus adds the side taken
// from id.
std::string SummingBusName(TDevice& dev, int id, int bus, int count, const char* kind, bool longForm)
{
    std::string label;
    bool stereo = false;
    const int programs = HeaderByte(dev, dh::ProgramBusCount);
    const int index = kind[0] == 'A' ? programs + bus : bus;
    if (bus >= count || !BusRecord(dev.GetData(stBus), index, label, stereo))
        return "None";
    std::string name = stereo ? label + " " + Side(id) : label;
    return longForm ? kind + name : name;
}

// Fixed-processing IDs come in L/R pairs from kFixedProcSourceBase. Clearing bit 0 and halving
// gives the record index, so base+5 becomes record 2. The label is 10 bytes, and bit 0x80 of byte
// 12 marks stereo.
std::string FixedProcName(TDevice& dev, int v, int id)
{
    const auto payload = dev.GetData(stProc);
    const auto records = WalkFixedProcessings(payload, HeaderByte(dev, dh::FixedProcCount));
    const std::size_t k = static_cast<std::size_t>(((v & ~1) - kFixedProcSourceBase) / 2);
    if (k >= records.size())
        return "None";
    const std::string label = RecordLabel(payload, records[k].offset, 10);
    if (payload[records[k].offset + 12] & 0x80)
        return "FP " + label + " " + Side(id);
    return "FP " + label;
}

// SOFs use one ID each, not pairs. A record shorter than 20 bytes cannot hold the 16-byte label at
// offset 4, so it gives "Unknown source".
std::string SOFName(TDevice& dev, int v)
{
    const auto payload = dev.GetData(stSOF);
    const auto sofs = WalkSOFs(payload);
    const std::size_t k = static_cast<std::size_t>(v - kSOFSourceBase);
    if (k >= sofs.size() || sofs[k].length < 20)
        return "Unknown source";
    return "SO " + RecordLabel(payload, sofs[k].offset + 4, 16);
}

// Clean feeds are numbered in pairs like fixed processings. The index must be below the header's
// clean-feed count and must also fit in the payload.
std::string CleanFeedName(TDevice& dev, int v, int id)
{
    const auto payload = dev.GetData(stCleanFeed);
    const int h = ((v & ~1) - kCleanFeedSourceBase) / 2;
    const std::size_t at = kBusRecordSize * static_cast<std::size_t>(h);
    if (h >= HeaderByte(dev, dh::CleanFeedCount) || at + kBusRecordSize > payload.size())
        return "None";
    const std::string label = RecordLabel(payload, at, 16);
    if (payload[at + 16] & 0x80)
        return "CF " + label + " " + Side(id);
    return "CF " + label;
}

// Output functions are mono, so a stereo-flagged ID names nothing. The index must be within both
// the walked records and the header count.
std::string OutFktName(TDevice& dev, int id)
{
    if (id & arStereo)
        return "None";
    const auto payload = dev.GetData(stOutFkt);
    const auto records = WalkOutputFunctions(payload);
    const std::size_t i = static_cast<std::size_t>(id - kOutFktSourceBase);
    if (i >= records.size() || static_cast<int>(i) >= HeaderByte(dev, dh::OutFktCount))
        return "None";
    return "OF " + RecordLabel(payload, records[i].offset, 10);
}

// Each branch covers the IDs from its base up to the next higher base. For example, v = 18950
// falls between 18944 and 19200 and is named PreFader4.
std::string InternalAudioName(TDevice& dev, int id, bool longForm)
{
    // The stereo flag is removed for the range tests, but Side still reads the unmasked id.
    const int v = id & ~arStereo;
    if (v >= 19200)
        return Format("Routing%d", (v - 19200) / 2 + 1) + " " + Side(id);
    if (v >= 18944)
        return Format("PreFader%d", (v - 18944) / 2 + 1) + " " + Side(id);
    if (v >= kFixedProcSourceBase)
        return FixedProcName(dev, v, id);
    // VCA faders and MIDI use one ID each, so 18304 is "VCA Fader 1".
    if (v >= 18304)
        return Format("VCA Fader %d", v - 18304 + 1);
    // AUX masters are indexed behind the program buses in the bus structure.
    if (v >= kAuxMasterBase)
        return "MASTER " + BusLabel(dev, HeaderByte(dev, dh::ProgramBusCount) + (v - kAuxMasterBase));
    if (v >= kProgramMasterBase)
        return "MASTER " + BusLabel(dev, v - kProgramMasterBase);
    if (v >= 17920)
        return Format("MIDI %d", v - 17920 + 1);
    if (v >= kSOFSourceBase)
        return SOFName(dev, v);
    if (v >= kCleanFeedSourceBase)
        return CleanFeedName(dev, v, id);
    if (v >= kOutFktSourceBase)
        return OutFktName(dev, id);
    if (v >= 17088)
        return std::string("Rotary Monitor Selector ") + Side(id);
    // The trailing space in the format string separates the number from the side.
    if (v >= 17024)
        return Format("Rot. Selector %d ", (v - 17024) / 2 + 1) + Side(id);
    if (v >= 16896)
        return Format("Monitor %d ", (v - 16896) / 2 + 1) + Side(id);
    if (v >= kAuxBusSourceBase)
        return SummingBusName(dev, id, (v - kAuxBusSourceBase) / 2, HeaderByte(dev, dh::AuxBusCount), "AUX ", longForm);
    // The PFL pair sits between the program-bus range and the AUX range. Every other lower ID is
    // treated as a program bus.
    if (v == 16384)
        return "PFL L";
    if (v == 16385)
        return "PFL R";
    return SummingBusName(dev, id, (v - kProgramBusSourceBase) / 2, HeaderByte(dev, dh::ProgramBusCount), "PGM ",
                          longForm);
}

// ---- logic sources -----------------------------------------------------------------------

std::string FaderChannelLogicName(TDevice& dev, int number, const char* prefix)
{
    // A fader channel that GetFaderChannel cannot read gives "None" instead of a prefixed name.
    TFaderChannel channel;
    if (GetFaderChannel(dev, number, channel) == 0)
        return "None";
    return prefix + GetFaderChannelName(dev, number);
}

// The subscriber of the project's global resources (kept in device 0) that holds the ID. Read
// without the project's sync, so naming never writes.
std::string GlobalResourceName(const TProject& project, int id)
{
    const TDevice* first = project.Device(0);
    if (first == nullptr)
        return "Unknown";
    auto ids = GetGlobalResourceIDs(*first);
    // Sorting makes the lowest resource ID that holds the logic ID win when several hold it.
    std::sort(ids.begin(), ids.end());
    for (const std::uint8_t resourceId : ids) {
        TGlobalResource r;
        if (GetGlobalResource(*first, resourceId, r) == 0)
            continue;
        // The subscriber count is capped at kMaxSubscribers so the scan stays inside the
        // subscriber array.
        for (std::size_t s = 0; s < std::min<std::size_t>(r.Count, kMaxSubscribers); ++s) {
            if (r.Subscribers[s].LogicID != id)
                continue;
            const TDevice* owner = project.Device(project.IndexOfDevice(r.Subscribers[s].DeviceID));
            // A subscriber whose device is not in the project keeps the resource's label.
            return LabelText(r.Label) + "." + (owner != nullptr ? owner->GetName() : std::string());
        }
    }
    return "Unknown";
}

std::string RotarySelectName(TDevice& dev, int id)
{
    const auto payload = dev.GetData(stSourceList);
    // Logic IDs from 1536 are numbered consecutively over the entries of source lists 0 to 9, and
    // absent lists use no numbers. For example, list 0 with 4 entries, list 1 absent and list 2
    // with 3 entries map 1536–1539 to list 0 and 1540–1542 to list 2.
    int number = 1536;
    for (int list = 0; list < 10; ++list) {
        const auto found = FindSourceList(payload, list);
        if (!found)
            continue;
        if (id < number + found->Count) {
            const auto& entry = found->Entries[static_cast<std::size_t>(id - number)];
            return "RS " + TrimRight(LabelText(found->Label)) + "." + TrimRight(LabelText(entry.Text));
        }
        number += found->Count;
    }
    return "None";
}

// Only the payload size is checked, not the header's clean-feed count.
std::string CleanFeedLogicName(TDevice& dev, int index, const char* prefix)
{
    const auto payload = dev.GetData(stCleanFeed);
    const std::size_t at = kBusRecordSize * static_cast<std::size_t>(index);
    if (at + kBusRecordSize > payload.size())
        return "None";
    return prefix + RecordLabel(payload, at, 16);
}

std::string LevelDetectName(TDevice& dev, int index, const char* prefix)
{
    const auto payload = dev.GetData(stLevelDetect);
    const FixedList list = LevelDetectList(payload);
    // The index must fall within the whole entries that the list layout finds in the payload.
    if (static_cast<std::size_t>(index) >= list.count(payload.size()))
        return "None";
    return prefix + RecordLabel(payload, list.offset(static_cast<std::size_t>(index)), 10);
}

std::string LogicDelayName(TDevice& dev, int index)
{
    const auto payload = dev.GetData(stLogicDelay);
    if (static_cast<std::size_t>(index) >= kLogicDelayList.count(payload.size()))
        return "None";
    return "LD " + RecordLabel(payload, kLogicDelayList.offset(static_cast<std::size_t>(index)), 10);
}

std::string LogicFunctionName(TDevice& dev, int index)
{
    // Named without a test of existence: a missing function keeps its prefix.
    const auto payload = dev.GetData(stLogicFkt);
    const auto records = LogicFunctionRecords(payload);
    const std::size_t i = static_cast<std::size_t>(index);
    // The label starts two bytes into the function record.
    return "LF " + (i < records.size() ? RecordLabel(payload, records[i].offset + 2, 10) : std::string());
}

std::string GPIName(TDevice& dev, int id)
{
    // GPI IDs start at 385 in blocks of 32 per ten slots, with four IDs per slot. For example, ID
    // 422 gives g 37 and slot 10·1 + 5/4 = 11.
    const int g = id - 385;
    const int slot = 10 * (g / 32) + (g % 32) / 4;
    const auto record = dev.GetSetupData(static_cast<std::uint8_t>(slot));
    const CardRecordView card(record);
    // The GPIO card's byte 2 holds pull-ups, not channels: the view knows where its entries start.
    if (record.size() < 4 || (!card.IsGPIOCard() && !card.IsIOCard()))
        return "Unknown";
    // GPIO cards store one GPI every 4 positions and IO cards one every 2, and each step is one
    // ID.
    const int step = card.IsGPIOCard() ? 4 : 2;
    // This gives the first GPI ID of the slot. For slot 11 it is 385 + 44 − 8 = 421, so ID 422 is
    // that card's second GPI.
    const int base = 385 + 4 * slot - 8 * (slot / 10);
    for (int j = 0; j < card.StoredGPIOs(); j += step) {
        if (base + j / step != id)
            continue;
        const std::string label = card.GPIOLabel(j);
        if (!label.empty())
            return "GPI " + label;
        // An unlabelled GPI falls back to the card's channel name, built with the 0x40 flag.
        return GetChannelName(MakeChannelID(slot, j, 0x40), card.CardType(), false);
    }
    return "Unknown";
}

bool IsLogicKeyModuleType(int type)
{
    return type == 10 || type == 11 || type == 12 || type == 13 || type == 25 || type == 26;
}
// Types 10, 12 and 25 carry 64 keys, and the other logic key modules carry 32.
bool Is64KeyModule(int type) { return type == 10 || type == 12 || type == 25; }

std::string KeyName(TDevice& dev, int id)
{
    // Keys are numbered from 1 in blocks of 32 per module block.
    const int k = (id - 1) / 32;
    std::vector<std::uint8_t> entry;
    // This scans the console module slots and leaves the matching module's setup data in entry.
    // Byte 4 is the module's block. A 64-key module at an even block e also answers block e+1,
    // through (e | 1).
    auto find = [&](int block, bool exact) {
        for (const std::uint8_t slot : ConsoleModuleSlots()) {
            if (!dev.GetSetupData(slot, entry) || entry.size() < kModuleHead)
                continue;
            const int type = ModuleType(entry);
            if (!IsLogicKeyModuleType(type))
                continue;
            if (entry[4] == block || (!exact && Is64KeyModule(type) && (entry[4] | 1) == block))
                return true;
        }
        return false;
    };
    // If no module answers block k, a module whose block is exactly k − 1 is tried.
    if (!find(k, false) && !find(k - 1, true))
        return "Unknown";
    const int type = ModuleType(entry);
    // The key is masked to the module's size. For example, ID 70 gives block 2; on a 64-key module
    // at block 2 the key is 69 & 63 = 5, shown as "#C3.KEY6".
    const int key = (id - 1) & (Is64KeyModule(type) ? 63 : 31);
    const auto record = FindKeyRecord(entry, key);
    if (!record)
        return "Unknown";
    return "#C" + std::to_string(entry[4] + 1) + ".KEY" + std::to_string(key + 1) + " " +
           RecordLabel(*record, 1, 30);
}

} // namespace

std::string GetAudioSourceName(const TProject& project, int id, int deviceIndex, bool longForm)
{
    // Only the low 16 bits are kept and the phase-reverse flag is dropped, so a phase-reversed
    // source gets the same name.
    id &= 0xFFFF & ~arPhaseReverse;
    if (id == 0)
        return "None";
    TDevice* dev = project.Device(deviceIndex);
    if (dev == nullptr)
        return "NoDev";
    // The stereo flag does not affect the card/internal split.
    if ((id & ~arStereo) < InternalAudioSource)
        return CardChannelName(*dev, id, longForm);
    return InternalAudioName(*dev, id, longForm);
}

std::string GetPoolSourceName(const TProject& project, int id, int deviceIndex)
{
    if (id == 0)
        return "None";
    std::string name = GetAudioSourceName(project, id, deviceIndex, false);
    if (id & arStereo) {
        // The last two characters are dropped, which for a name ending in a side is the space and
        // the L or R. For example, "Bus 1 L" becomes "S Bus 1", and a name shorter than two
        // characters becomes empty.
        name.resize(name.size() >= 2 ? name.size() - 2 : 0);
        return "S " + name;
    }
    return "M " + name;
}

std::string GetLogicSourceName(const TProject& project, int ref, int deviceIndex)
{
    // Only the low 16 bits are used. A reference whose logic ID is zero names nothing, and
    // OffLogicID is reported before the ID mask is applied.
    ref &= 0xFFFF;
    if (LogicRefID(static_cast<TLogicRef>(ref)) == 0)
        return "None";
    if (ref == OffLogicID)
        return "OFF";
    const int id = ref & LogicIDMask;
    if (id >= 2236)
        return "Unknown";
    if (id >= 2176)
        return "FF Fader " + std::to_string(id - 2176 + 1);
    if (id >= 2136)
        return "PFL Fader " + std::to_string(id - 2136 + 1);
    // The device is looked up once. The fader-flag, global-resource and global-logic ranges are
    // named even when it is missing.
    TDevice* dev = project.Device(deviceIndex);
    if (id >= 1986) {
        // Without a device there is no channel to name.
        if (dev == nullptr)
            return "None";
        return "FF2 " + GetFaderChannelName(*dev, id - 1986);
    }
    if (id >= 1836)
        return GlobalResourceName(project, id);
    // The range 1081–1280 lies inside the lower device ranges, so it is tested before the device
    // check and is named from project data alone.
    if (id >= 1081 && id < 1281)
        return "GL " + ReadGlobalLogicName(project.GetProjData(pstGlobalLogics), id - 1081);
    if (dev == nullptr)
        return "None";
    // TD indexes AUX buses, which follow the program buses in the bus structure.
    if (id >= 1796)
        return "TD " + BusLabel(*dev, HeaderByte(*dev, dh::ProgramBusCount) + (id - 1796));
    // The offset 1755 makes ID 1756 name fader channel 1. The FS, FF and PFL ranges below name
    // channel 0 at their bases.
    if (id >= 1756)
        return FaderChannelLogicName(*dev, id - 1755, "TS ");
    if (id >= 1686)
        return "FS Fader " + std::to_string(id - 1686 + 1);
    if (id >= 1536)
        return RotarySelectName(*dev, id);
    if (id >= 1506)
        return CleanFeedLogicName(*dev, id - 1506, "CF Output Select ");
    if (id >= 1476)
        return CleanFeedLogicName(*dev, id - 1476, "CF Off Air ");
    if (id >= 1446)
        return CleanFeedLogicName(*dev, id - 1446, "CF Talk ");
    if (id >= 1416)
        return CleanFeedLogicName(*dev, id - 1416, "CF Prep. ");
    if (id >= 1401)
        return LevelDetectName(*dev, id - 1401, "LV ");
    if (id >= 1381)
        return LogicDelayName(*dev, id - 1381);
    if (id >= 1366)
        return LevelDetectName(*dev, id - 1366, "LC ");
    // System signals are looked up by the full logic ID, and an unknown one gives "None".
    if (id >= 1281) {
        const char* signal = GetSystemSignalName(static_cast<std::uint32_t>(id));
        return signal != nullptr ? signal : "None";
    }
    if (id >= 931)
        return LogicFunctionName(*dev, id - 931);
    if (id >= 781)
        return FaderChannelLogicName(*dev, id - 781, "PFL ");
    if (id >= 631)
        return FaderChannelLogicName(*dev, id - 631, "FF ");
    if (id >= 481)
        return FaderChannelLogicName(*dev, id - 481, "FS ");
    if (id >= 385)
        return GPIName(*dev, id);
    // IDs below 385 are console keys.
    return KeyName(*dev, id);
}

} // namespace kvr::model
