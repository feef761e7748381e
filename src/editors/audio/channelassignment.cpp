/*
 * Reads and writes one device's fader records for the Channel Assignment page: the channel each
 * placed fader strip operates, its chain of DSP function types and its global potentiometer. Each
 * edit reads a record through ReadFader, changes the copy and stores it with WriteFader. When the
 * edited fader's channel has an input pool, chain edits are spread by CopyChainToPool to every
 * fader of that pool. The object keeps only a device reference, so each call sees the device as it
 * is then.
 */
#include "editors/audio/channelassignment.h"

#include <algorithm>
#include <cstdint>
#include <strings.h>

#include "diagnostics/platform.h"
#include "model/device.h"
#include "model/dspfunctioncatalogue.h"
#include "model/faderaccess.h"
#include "model/faderchannels.h"
#include "model/recordtext.h"

namespace kvr::editors {

using namespace kvr::model;

namespace {

constexpr int kFaderTypes[] = {12, 14, 16, 10, 19, 11, 17, 18, 13, 21};
// Bits of FLimitExceeded that stop chains from growing; the page tests the same bits, as 0x14,
// when a function is dropped on the chain.
constexpr std::uint32_t kLimitsRefusingFunctions = 0x04 | 0x10;
constexpr int kMaxListedChannel = 149;

// Cycles becomes the Resource figure the page shows, and MaxInChain becomes the per-chain limit
// that AddFunction enforces.
ChainFunction Describe(int type)
{
    TDSPFunctionInfo info;
    GetDSPFunctionInfo(type, info);
    return {type, LabelText(info.Name), info.Cycles, info.Icon, info.MaxInChain};
}

TFader ReadFader(TDevice& dev, int fader)
{
    TFader record;
    GetFader(dev, fader, record);
    record.Fader = static_cast<std::uint8_t>(fader);
    // Count is clamped to kMaxFaderFunctions, so loops over Count never pass the 18 chain entries;
    // the Fader field is set to the index that was read.
    record.Count = std::min<std::uint8_t>(record.Count, kMaxFaderFunctions);
    return record;
}

// A fader without channel is stored with channel 255.
void WriteFader(TDevice& dev, int fader, TFader record)
{
    if (record.FaderChannel == 0)
        record.FaderChannel = kNoFaderChannelNumber;
    SetFader(dev, fader, record);
}

} // namespace

bool ChannelAssignment::Placed(int Fader) const
{
    // Only indexes from 0 to below the placed fader count are strips, so every edit ignores
    // negative or larger indexes.
    return Fader >= 0 && Fader < PlacedFaderCount(FDev);
}

int ChannelAssignment::PoolOfChannel(int Channel)
{
    TFaderChannel channel;
    // Numbers of 0 and below mean no channel, and a channel record that cannot be read also gives
    // -1.
    if (Channel <= 0 || GetFaderChannel(FDev, Channel, channel) != 1)
        return -1;
    // The pool bits hold the pool plus one: a masked value of 0 gives -1 (no pool), and 3 gives
    // pool 2.
    return (channel.PoolFlags & kFCHPoolMask) - 1;
}

int ChannelAssignment::PoolOfFader(int Fader)
{
    return PoolOfChannel(ReadFader(FDev, Fader).FaderChannel);
}

std::string ChannelAssignment::PoolName(int Pool)
{
    std::string name;
    GetPoolName(FDev, Pool, name);
    return name;
}

std::vector<FaderLine> ChannelAssignment::FaderLines()
{
    std::vector<FaderLine> lines;
    for (const int f : PlacedFaders(FDev)) {
        FaderLine line{std::to_string(f + 1), {}, -1};
        const int number = ReadFader(FDev, f).FaderChannel;
        TFaderChannel channel;
        // A fader on channel 0, or on a number without a readable record, keeps an empty channel
        // text and ChannelNumber -1.
        if (number != 0 && GetFaderChannel(FDev, number, channel) == 1) {
            const int pool = PoolOfChannel(number);
            line.Channel = (pool >= 0 ? "Pool \"" + PoolName(pool) + "\" " : std::string()) +
                           diag::Format("%s CH%d", GetFaderChannelName(FDev, number).c_str(), number);
            line.ChannelNumber = number;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<DefinedChannel> ChannelAssignment::DefinedChannels()
{
    // A channel a cut module's fader holds is not left: the paste brings the fader back with it.
    std::vector<int> assigned;
    for (const int f : EditedFaders(FDev))
        assigned.push_back(ReadFader(FDev, f).FaderChannel);
    std::vector<DefinedChannel> channels;
    TFaderChannel channel;
    // Records are read by index until the read stops returning 1; unlisted numbers and those in
    // the assigned list are skipped.
    for (int i = 0; GetFaderChannelByIndex(FDev, i, channel) == 1; ++i) {
        const int number = channel.Number;
        if (number < 1 || number > kMaxListedChannel || std::count(assigned.begin(), assigned.end(), number) != 0)
            continue;
        const int pool = PoolOfChannel(number);
        channels.push_back({(pool >= 0 ? "Pool \"" + PoolName(pool) + "\": " : std::string()) +
                                GetFaderChannelName(FDev, number),
                            number});
    }
    // The sort ignores case and is stable, so equal texts keep their index order, and the pool
    // prefix groups pooled channels by pool name.
    std::stable_sort(channels.begin(), channels.end(), [](const DefinedChannel& a, const DefinedChannel& b) {
        return strcasecmp(a.Text.c_str(), b.Text.c_str()) < 0;
    });
    return channels;
}

std::vector<ChainFunction> ChannelAssignment::AvailableFunctions()
{
    std::vector<ChainFunction> functions;
    TDSPFunctionInfo info;
    // Types the catalogue does not know are left out, so the list may be shorter than kFaderTypes.
    for (const int type : kFaderTypes)
        if (GetDSPFunctionInfo(type, info) == 1)
            functions.push_back(Describe(type));
    return functions;
}

std::vector<ChainFunction> ChannelAssignment::Chain(int Fader)
{
    const TFader record = ReadFader(FDev, Fader);
    std::vector<ChainFunction> chain;
    for (int i = 0; i < record.Count; ++i)
        chain.push_back(Describe(record.Chain[static_cast<std::size_t>(i)]));
    return chain;
}

int ChannelAssignment::GlobalPot(int Fader)
{
    return ReadFader(FDev, Fader).GlobalPot;
}

bool ChannelAssignment::CanAddFunction(int Fader)
{
    // Count <= 17 means one of the 18 slots is still free; AddFunction checks the same limits
    // again.
    return (FDev.FLimitExceeded & kLimitsRefusingFunctions) == 0 && ReadFader(FDev, Fader).Count <= 17;
}

void ChannelAssignment::CopyChainToPool(int Pool, int Count, const std::uint8_t* Chain)
{
    // Pools are those of this device's channels, also for the faders a held module keeps aside.
    EditFaders(FDev, [&](TFader& other) {
        if (PoolOfChannel(other.FaderChannel) != Pool)
            return false;
        other.Count = static_cast<std::uint8_t>(Count);
        // Always copies kMaxFaderFunctions entries, so callers must pass a whole chain array and
        // not just its first Count types. The callback returns true only for the faders it
        // changed.
        std::copy(Chain, Chain + kMaxFaderFunctions, other.Chain.begin());
        return true;
    });
}

void ChannelAssignment::Assign(int Fader, int Channel)
{
    if (!Placed(Fader))
        return;
    TFader record = ReadFader(FDev, Fader);
    record.FaderChannel = static_cast<std::uint8_t>(Channel);
    // Without a pool, the fader keeps its own chain; with one, the first edited fader of that pool
    // lends its chain, and that fader can be this one.
    if (const int pool = PoolOfChannel(Channel); pool >= 0) {
        for (const int f : EditedFaders(FDev)) {
            if (PoolOfFader(f) != pool)
                continue;
            const TFader first = ReadFader(FDev, f);
            record.Count = first.Count;
            record.Chain = first.Chain;
            break;
        }
    }
    WriteFader(FDev, Fader, record);
}

void ChannelAssignment::Unassign(int Fader)
{
    if (!Placed(Fader))
        return;
    TFader record = ReadFader(FDev, Fader);
    record.FaderChannel = 0;
    WriteFader(FDev, Fader, record);
}

void ChannelAssignment::Swap(int FaderA, int FaderB)
{
    if (!Placed(FaderA) || !Placed(FaderB) || FaderA == FaderB)
        return;
    TFader a = ReadFader(FDev, FaderA);
    TFader b = ReadFader(FDev, FaderB);
    std::swap(a.FaderChannel, b.FaderChannel);
    std::swap(a.Count, b.Count);
    std::swap(a.Chain, b.Chain);
    WriteFader(FDev, FaderA, a);
    WriteFader(FDev, FaderB, b);
}

std::string ChannelAssignment::AddFunction(int Fader, int Type, int Row)
{
    if (!Placed(Fader) || (FDev.FLimitExceeded & kLimitsRefusingFunctions) != 0)
        return {};
    TFader record = ReadFader(FDev, Fader);
    if (record.Count >= kMaxFaderFunctions)
        return {};
    const int maximum = Describe(Type).Maximum;
    // Only the Count used entries are counted. For example, with a maximum of 2 and the type
    // already in the chain twice, the message is returned and nothing changes.
    const auto used = std::count(record.Chain.begin(), record.Chain.begin() + record.Count, Type);
    if (used >= maximum)
        return "Max. " + std::to_string(maximum) + " functions of this type allowed!";
    // A Row out of range, including -1, appends. With Count 3 and Row 1, entries 1 and 2 move to 2
    // and 3, the type goes to 1, and Count becomes 4; the full-chain check above keeps Count + 1
    // within 18.
    const int at = Row >= 0 && Row < record.Count ? Row : record.Count;
    std::copy_backward(record.Chain.begin() + at, record.Chain.begin() + record.Count,
                       record.Chain.begin() + record.Count + 1);
    record.Chain[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(Type);
    ++record.Count;
    if (const int pool = PoolOfChannel(record.FaderChannel); pool >= 0)
        CopyChainToPool(pool, record.Count, record.Chain.data());
    WriteFader(FDev, Fader, record);
    return {};
}

void ChannelAssignment::RemoveFunction(int Fader, int Row)
{
    if (!Placed(Fader))
        return;
    TFader record = ReadFader(FDev, Fader);
    if (Row < 0 || Row >= record.Count)
        return;
    // With Count 4 and Row 1, entries 2 and 3 move to 1 and 2, slot 3 is cleared, and Count
    // becomes 3.
    std::copy(record.Chain.begin() + Row + 1, record.Chain.begin() + record.Count, record.Chain.begin() + Row);
    record.Chain[static_cast<std::size_t>(record.Count - 1)] = 0;
    --record.Count;
    WriteFader(FDev, Fader, record);
    if (const int pool = PoolOfChannel(record.FaderChannel); pool >= 0)
        CopyChainToPool(pool, record.Count, record.Chain.data());
}

void ChannelAssignment::MoveFunction(int Fader, int From, int To)
{
    if (!Placed(Fader) || To < 0)
        return;
    // MoveFaderFunction changes the device directly, so the record is read back afterwards to
    // spread the new order over the pool.
    MoveFaderFunction(FDev, Fader, From, To);
    const TFader record = ReadFader(FDev, Fader);
    if (const int pool = PoolOfChannel(record.FaderChannel); pool >= 0)
        CopyChainToPool(pool, record.Count, record.Chain.data());
}

void ChannelAssignment::SetGlobalPot(int Fader, int Pot)
{
    // Pot 0 means no potentiometer, and 1 to 20 match the page's combo entries that follow "None".
    if (!Placed(Fader) || Pot < 0 || Pot > 20)
        return;
    TFader record = ReadFader(FDev, Fader);
    record.GlobalPot = static_cast<std::uint8_t>(Pot);
    WriteFader(FDev, Fader, record);
}

} // namespace kvr::editors
