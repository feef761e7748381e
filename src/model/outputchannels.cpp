/*
 * Lists a device's physical outputs by decoding the card record of each slot. It keeps the cards
 * that carry audio outputs and turns every output channel entry into one row, or into two rows for
 * a stereo entry. OutputAddressText names such a row, and MuteLogicNames with MuteLogicList turn
 * an output routing entry's mute-logic bits into readable text.
 */
#include "model/outputchannels.h"

#include <algorithm>

#include "model/cardrecords.h"
#include "model/channelname.h"
#include "model/device.h"
#include "model/logicaccess.h"

namespace kvr::model {

namespace {
constexpr int kSpareDSPCount = 256;
constexpr std::uint8_t kFullDSPVariant = 3;
} // namespace

bool CarriesAudioOutputs(std::uint16_t CardType)
{
    switch (CardType) {
    case 111: case 122: case 222: case 223: case 123: case kCardDSP: return true;
    default: return false;
    }
}

std::vector<TOutputChannel> OutputChannels(const TDevice& Dev, bool SkipSpareDSP)
{
    std::vector<TOutputChannel> out;
    for (int slot = 0; slot < kCardSlotCount; ++slot) {
        const std::vector<std::uint8_t> record = Dev.GetSetupData(static_cast<std::uint8_t>(slot));
        TCardRecord card;
        // Slots whose record does not decode are skipped like empty ones.
        if (!DecodeCardRecord(record, card) || !CarriesAudioOutputs(card.CardType))
            continue;
        if (SkipSpareDSP && card.IsDSP() && card.DSPVariant() != kFullDSPVariant &&
            DSPChannelCount(record) == kSpareDSPCount)
            continue;
        for (std::size_t i = 0; i < card.Channels.size(); ++i) {
            const TChannelEntry& entry = card.Channels[i];
            if ((entry.ID & kChannelOutput) == 0)
                continue;
            TOutputChannel row;
            row.Slot = slot;
            row.CardType = card.CardType;
            row.Entry = static_cast<int>(i);
            row.ID = entry.ID;
            row.Stereo = (entry.ID & kChannelStereo) != 0;
            // The label stops at the first zero byte, or takes all of its bytes when there is
            // none.
            row.Label.assign(entry.Label.begin(), std::find(entry.Label.begin(), entry.Label.end(), '\0'));
            row.Option = entry.Option;
            out.push_back(row);
            // The right row copies the left one, so both share Slot, Entry, Label and Option and
            // differ only in ID and Right.
            if (row.Stereo) {
                row.ID = static_cast<std::uint16_t>(entry.ID + 1);
                row.Right = true;
                out.push_back(row);
            }
        }
    }
    return out;
}

std::string OutputAddressText(const TOutputChannel& Output)
{
    if (!Output.Stereo)
        return GetChannelName(Output.ID, Output.CardType, false);
    // Both rows of a pair are named by the left ID. For example, rows with IDs 0x2080 and 0x2081
    // give the name of 0x2080 with " L" and with " R".
    const int pair = Output.Right ? Output.ID - 1 : Output.ID;
    return GetChannelName(pair, Output.CardType, false) + (Output.Right ? " R" : " L");
}

TMuteLogicNames MuteLogicNames(TDevice& Dev)
{
    TMuteLogicNames names;
    for (int i = 0; i < kOutputMuteLogics; ++i)
        names[static_cast<std::size_t>(i)] = GetMuteLogicName(Dev, i);
    return names;
}

// Only the low five bits are read. For example, Bits 0x05 gives Names[0] + ", " + Names[2].
std::string MuteLogicList(const TMuteLogicNames& Names, std::uint8_t Bits)
{
    std::string text;
    for (int i = 0; i < kOutputMuteLogics; ++i) {
        if ((Bits & (1u << i)) == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += Names[static_cast<std::size_t>(i)];
    }
    return text;
}

} // namespace kvr::model
