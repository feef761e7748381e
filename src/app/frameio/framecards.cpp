/*
 * Installs, replaces and removes the cards held in a device's frame slots, where each slot's card
 * is a byte record in the device's setup data. A slot-type change first checks the DSP card of the
 * slot's group of ten against the combination table, which covers setup slots 9, 19 and 29. It
 * then builds a default record for the new card, and ReplaceCard drops the links and audio sources
 * the new card cannot serve. DSP-type changes rebuild the DSP record's MADI entries and port
 * flags, then run CheckDSPResources. RemoveCard is the shared teardown, and FrameTypeChange uses
 * it to empty slots before it writes the new frame type into the header.
 */
#include "app/frameio/framecards.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>

#include "app/frameio/frameview.h"
#include "app/frameio/slotrecord.h"
#include "kvrdata/byteorder.h"
#include "model/adaptationhooks.h"
#include "model/channelname.h"
#include "model/device.h"
#include "model/gpoaccess.h"
#include "model/inserts.h"
#include "model/linkaccess.h"
#include "model/project.h"
#include "model/recordhooks.h"
#include "model/summingbuses.h"
#include "platform/prompter.h"
#include "platform/text1252.h"

namespace kvr::app::frameio {

using namespace model;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr int kFirstGPILogicSource = 385;

// Builds every allowed triple of combination values for slots 9, 19 and 29, each from 0 to 5. Kind
// 2 marks the two mixed pairs (1,2,0) and (2,1,0); every other row kept has kind 1. For example
// (1,3,0) is dropped because a 1 sits beside a value above 2, and (0,2,0) is dropped because slot
// 9 is empty while slot 19 is not.
std::vector<DSPCombination> BuildDSPCardCombinationTable()
{
    std::vector<DSPCombination> rows;
    for (int a = 0; a <= 5; ++a)
        for (int b = 0; b <= 5; ++b)
            for (int c = 0; c <= 5; ++c) {
                if ((a == 0 && b != 0) || ((a == 0 || b == 0) && c != 0) || c == 1 ||
                    ((a == 1 || b == 1) && c > 1) || ((a == 1 || b == 1) && (a > 2 || b > 2)))
                    continue;
                const bool mix = (a == 1 && b == 2 && c == 0) || (a == 2 && b == 1 && c == 0);
                rows.push_back({a, b, c, mix ? 2 : 1});
            }
    return rows;
}

// Maps a slot to the DSP slot of its group of ten, so slot 13 gives 19 and slot 9 gives 9.
int DSPSlotOf(int Slot) { return 10 * (Slot / 10) + 9; }

std::array<int, 3> DSPValues(const TDevice& Dev)
{
    return {DSPCombinationValue(Dev.GetSetupData(9)), DSPCombinationValue(Dev.GetSetupData(19)),
            DSPCombinationValue(Dev.GetSetupData(29))};
}

// Asks what kind the current three DSP slots would form if the group of Slot held Candidate
// instead. The result is 0 when the combination is not in the table.
int Lookup(const TDevice& Dev, int Slot, int Candidate)
{
    const auto v = DSPValues(Dev);
    return LookupDSPCardCombination(v[0], v[1], v[2], Slot, Candidate);
}

// Card-type names are cut to 16 characters before they are stored.
void PutEntry(Bytes& Record, int ID, int CardType, int Level)
{
    AppendChannelEntry(Record, GetChannelName(ID, CardType, false).substr(0, 16), ID, Level);
}

// Returns the entries already stored in a DSP card record, read through its view.
std::vector<ChannelEntryBytes> MadiEntries(const Bytes& Record) { return StoredChannelEntries(CardRecordView(Record)); }

// The record's head kept, its entries replaced.
Bytes WithEntries(Bytes Head, const std::vector<ChannelEntryBytes>& Entries)
{
    // Only the entries are swapped; the head bytes, including the port flags and variant, carry
    // over unchanged.
    SetDSPChannelEntries(Head, Entries);
    return Head;
}

Bytes DSPRecord(int SubType, int PortFlags = 0) { return NewDSPCardRecord(SubType, PortFlags); }

// Deletes the links of this device's slot whose port, on this side, has a low byte of at least
// FromPort (0: every link of the slot), or that `Keep` does not keep.
template <typename KeepFn>
void DeleteSlotLinks(const FrameCardContext& C, int Slot, int FromPort, KeepFn Keep)
{
    // Link ids are scanned from 0 to kMaxDeviceLinks, and ids for which GetDeviceLink returns 0
    // are skipped. Keep receives the port on the side that matched, so a link that touches this
    // slot on both ends is tested once for each side.
    for (int id = 0; id < kMaxDeviceLinks; ++id) {
        TDeviceLink l;
        if (GetDeviceLink(C.Project, id, l) == 0)
            continue;
        const bool source = l.SDev == C.Device && l.SSlot == Slot && (l.SPort & 0xFF) >= FromPort;
        const bool target = l.TDev == C.Device && l.TSlot == Slot && (l.TPort & 0xFF) >= FromPort;
        if ((source && !Keep(l, l.SPort)) || (target && !Keep(l, l.TPort)))
            DeleteDeviceLink(C.Project, id);
    }
}

void DeleteSlotLinks(const FrameCardContext& C, int Slot, int FromPort)
{
    // This overload keeps nothing, so every link of the slot whose port low byte is at least
    // FromPort is deleted.
    DeleteSlotLinks(C, Slot, FromPort, [](const TDeviceLink&, int) { return false; });
}

std::vector<int> ChannelIDs(const Bytes& Record)
{
    std::vector<int> ids;
    // The record counts as found only when it is non-empty. Rows without an entry add no ID.
    const SlotRecord r(Record, !Record.empty());
    for (int i = 0; i < r.ChannelRowCount(); ++i)
        if (const auto e = r.Entry(i))
            ids.push_back(e->ID);
    return ids;
}

bool Ask(const FrameCardContext& C, const char* Text, const char* Caption, platform::Buttons Buttons, platform::Answer Want)
{
    // Both strings are converted from code page 1252. The answer is true only when the button
    // pressed equals Want.
    return C.Prompter.messageBox(platform::fromCp1252(Text), platform::fromCp1252(Caption), Buttons,
                                 platform::Icon::Exclamation) == Want;
}

// A card replaced by another: what the new card cannot serve goes, the rest stays.
void ReplaceCard(const FrameCardContext& C, int Slot, const Bytes& Record)
{
    TDevice& dev = C.Dev();
    const Bytes old = dev.GetSetupData(static_cast<std::uint8_t>(Slot));
    const int oldType = CardTypeOf(old);
    const int newType = CardTypeOf(Record);
    // A GPIO card on either side of the swap gets a full teardown, because its channels and GPO
    // routing do not carry over to another kind of card.
    if (!old.empty() && (oldType == kCardGPIO || newType == kCardGPIO)) {
        RemoveCard(C, Slot);
    } else if (!old.empty()) {
        const std::vector<int> served = ChannelIDs(Record);
        const bool sameClass = (oldType == kCardDigitalIO) == (newType == kCardDigitalIO);
        // Audio sources that used a channel the new card does not have are reset to 0. Channels
        // the new card still serves keep their users.
        for (const int id : ChannelIDs(old))
            if (std::find(served.begin(), served.end(), id) == served.end())
                CallAdaptAudioSources(dev, id, 0);
        // A link survives only if both cards fall on the same side of the digital/non-digital
        // split and its port equals a served ID under the mask. For type-1 links the mask also
        // ignores bit 0, so a link on either channel of a pair survives when either ID of that
        // pair is served.
        DeleteSlotLinks(C, Slot, 0, [&](const TDeviceLink& l, int port) {
            const int mask = l.Type == 1 ? 0x5FFE : 0x5FFF;
            return sameClass && std::any_of(served.begin(), served.end(), [&](int id) { return (id & mask) == (port & mask); });
        });
    }
    // The new record is written in every case, including when the slot was empty before.
    dev.SetSetupData(static_cast<std::uint8_t>(Slot), Record);
}

} // namespace

// Dereferences the project's device without a check, so the context must name a device that
// exists.
TDevice& FrameCardContext::Dev() const { return *Project.Device(Device); }

const std::vector<DSPCombination>& DSPCardCombinationTable()
{
    // Built once on first use and shared by every later lookup.
    static const std::vector<DSPCombination> table = BuildDSPCardCombinationTable();
    return table;
}

int LookupDSPCardCombination(int Value9, int Value19, int Value29, int Slot, int Candidate)
{
    std::array<int, 3> v{Value9, Value19, Value29};
    // Slot/10 is clamped to 0..2, so slot 13 replaces the value for slot 19. For example, values
    // (1,0,0) with Slot 19 and Candidate 2 give (1,2,0), which is a kind-2 row.
    v[static_cast<std::size_t>(std::clamp(Slot / 10, 0, 2))] = Candidate;
    for (const DSPCombination& row : DSPCardCombinationTable())
        if (row.Slot9 == v[0] && row.Slot19 == v[1] && row.Slot29 == v[2])
            return row.Kind;
    return 0;
}

int DSPCombinationValue(const std::vector<std::uint8_t>& Record)
{
    // An empty slot gives 0 and a card gives its DSP variant plus 1, so variants 0 to 4 become
    // values 1 to 5.
    return Record.empty() ? 0 : CardRecordView(Record).DSPVariant() + 1;
}

std::vector<std::uint8_t> DefaultCardRecord(int CardType, int Slot, const TDevice& Device)
{
    const auto& header = Device.Header();
    // The header stores default levels offset by 30, so a stored 12 gives a level of -18.
    const int analog = header[dh::AnalogDefaultLevel] - 30;
    const int digital = header[dh::DigitalDefaultLevel] - 30;
    Bytes r(4, 0);
    CardRecordWriter card(r);
    card.SetCardType(CardType);
    card.SetGPIOCount(8);
    int in = 0, out = 0;
    switch (CardType) {
    case 111:
        // Type 111 gets 8 entries on channels 0,0,2,2,4,4,6,6, and every odd n also sets 0x80.
        for (int n = 0; n < 8; ++n)
            PutEntry(r, MakeChannelID(Slot, n & ~1, 0x2000) | (n % 2 ? 0x80 : 0), CardType, digital);
        break;
    case 122:
        // Type 122 gets 4 entries with the 0 flag on channels 0 to 3 and 2 entries flagged 0x2080
        // (n = 2 and 5) on channels 0 and 2.
        for (int n = 0; n < 6; ++n) {
            if (n == 2 || n == 5) {
                PutEntry(r, MakeChannelID(Slot, out, 0x2080), CardType, analog);
                out += 2;
            } else {
                PutEntry(r, MakeChannelID(Slot, in++, 0), CardType, analog);
            }
        }
        break;
    case 123:
        for (int n = 0; n < 4; ++n)
            PutEntry(r, MakeChannelID(Slot, n, 0), CardType, analog);
        break;
    case 222:
    case 223:
        for (int n = 0; n < 4; ++n) {
            // Even and odd n step separate counters by 2, which gives 0x2000 entries on channels 0
            // and 2 and 0x2080 entries on channels 0 and 2. Type 223 always uses level -18 instead
            // of the header default.
            int& counter = n % 2 ? out : in;
            PutEntry(r, MakeChannelID(Slot, counter, n % 2 ? 0x2080 : 0x2000), CardType, CardType == 223 ? -18 : analog);
            counter += 2;
        }
        break;
    case kCardGPIO:
        card.SetGPIOCount(16);
        break;
    default:
        // An unknown card type yields an empty record, which callers treat the same as an empty
        // slot.
        return {};
    }
    // The channel count is taken before the GPIO entries are appended, so it counts only the
    // channel entries after the 4 head bytes.
    CardRecordWriter(r).SetChannelCount(static_cast<int>((r.size() - 4) / kChannelEntrySize));
    const int gpios = CardRecordView(r).GPIOCount();
    for (int n = 0; n < gpios; ++n) {
        // On the GPIO card 12 of its 16 entries set 0x80 and rows 0, 4, 8 and 12 do not. On the
        // other cards every odd entry of the 8 sets it.
        const bool gpo = CardType == kCardGPIO ? n % 4 != 0 : n % 2 != 0;
        AppendGPIOEntry(r, GetChannelName(MakeChannelID(Slot, n, 0x40) | (gpo ? 0x80 : 0), CardType, false).substr(0, 16));
    }
    return r;
}

void AppendMadiPort(std::vector<std::uint8_t>& Record, int Slot, int Port, int Level)
{
    // Pads a blank record up to the DSP head before the first entries are added.
    if (Record.size() < kDSPCardHead)
        Record.resize(kDSPCardHead, 0);
    const int second = Port == 1 ? 0x40 : 0;
    int count = CardRecordView(Record).MadiCount();
    // Adds 64 entries: 32 pairs on channels 0, 2, …, 62 flagged 0x2000 and 32 more with 0x80 set
    // as well. Port 1 also sets 0x40 on all of them. The MADI count grows by 64 on each call.
    for (const int direction : {0, 0x80})
        for (int pair = 0; pair < 32; ++pair, ++count)
            PutEntry(Record, MakeChannelID(Slot, (2 * pair) % 64, 0x2000 | direction | second), kCardDSP, Level);
    CardRecordWriter(Record).SetMadiCount(count);
}

void RemoveCard(const FrameCardContext& C, int Slot)
{
    TDevice& dev = C.Dev();
    const Bytes record = dev.GetSetupData(static_cast<std::uint8_t>(Slot));
    // An empty slot has nothing to clear, so nothing happens.
    if (record.empty())
        return;
    // References go first, then links, then GPO routing, and the record is cleared last.
    ClearSlotReferences(C.Project, dev.GetDeviceID(), Slot, 0, 0);
    DeleteSlotLinks(C, Slot, 0);
    const bool gpio = CardTypeOf(record) == kCardGPIO;
    if (gpio)
        for (int n = 0; n < 8; ++n)
            SetGPORouting(dev, (Slot * 256 + n) | 0x8000, 0);
    dev.SetSetupData(static_cast<std::uint8_t>(Slot), {});
    // The slot's four GPI logic sources go with any card, so nothing still names them when
    // another card comes. Only I/O positions have GPI sources of their own.
    if (!IsDSPSlot(Slot) && !IsControllerPosition(Slot))
        for (int n = 0; n < 4; ++n)
            AdaptLogics(dev, kFirstGPILogicSource + 32 * (Slot / 10) + 4 * (Slot % 10) + n, 0, amDelete);
}

bool SlotTypeSelectorChange(const FrameCardContext& C, int Slot, int Item)
{
    // An item outside the selector list, a slot outside range, a DSP slot or a controller position
    // is refused, and the device is left untouched.
    if (Item < 0 || Item >= static_cast<int>(std::size(kSlotTypeItems)) || Slot < 0 || Slot >= kSlotCountMax ||
        IsDSPSlot(Slot) || IsControllerPosition(Slot))
        return false;
    TDevice& dev = C.Dev();
    const int type = kSlotTypeItems[Item];
    const int dspSlot = DSPSlotOf(Slot);
    // A card in a group whose DSP slot is empty needs a DSP card first. The code tries combination
    // value 1 (variant 0), then value 2 (variant 1). Only a service level above 0 may override a
    // refusal, and then only after the user confirms.
    if (type != 0 && dev.GetSetupData(static_cast<std::uint8_t>(dspSlot)).empty()) {
        int subType = -1;
        if (Lookup(dev, Slot, 1) == 1)
            subType = 0;
        else if (Lookup(dev, Slot, 2) == 1)
            subType = 1;
        else if (C.ServiceLevel == 0) {
            C.Prompter.showMessage("Your DSP-Card combination does not allow insertion of this card type!");
            return false;
        } else if (!Ask(C, "You are trying to set an invalid card combination!, continue?", "Override allowed settings",
                        platform::Buttons::YesNo, platform::Answer::Yes)) {
            return false;
        } else {
            subType = 1; // an 848M: an 848L is the kind most combinations refuse
        }
        dev.SetSetupData(static_cast<std::uint8_t>(dspSlot), DSPRecord(subType));
    }
    if (type == 0)
        RemoveCard(C, Slot);
    else
        ReplaceCard(C, Slot, DefaultCardRecord(type, Slot, dev));
    // The bus limit is recomputed after every accepted change, including removal.
    CalcBusLimit(dev);
    return true;
}

bool DSPTypeSelectorChange(const FrameCardContext& C, int Slot, int Item, int& CurSlot)
{
    // The redundant item shares the 421 card. The items after it shift down by one, so their
    // values follow on from the non-redundant items.
    if (!IsDSPSlot(Slot) || Item < diNone || Item > di424)
        return false;
    TDevice& dev = C.Dev();
    const bool redundant = Item == di422Redundant;
    if (redundant)
        Item = di421;
    const int value = Item > di422Redundant ? Item - 1 : Item;
    const int kind = Lookup(dev, Slot, value);
    if (kind == 0) {
        C.Prompter.showMessage("This DSP-Card combination is not allowed!");
        return false;
    }
    const auto slotByte = static_cast<std::uint8_t>(Slot);
    Bytes record = dev.GetSetupData(slotByte);
    // -1 stands for an empty DSP slot; a card gives its stored variant.
    const int old = record.empty() ? -1 : CardRecordView(record).DSPVariant();
    const int level = dev.Header()[dh::DigitalDefaultLevel] - 30;
    int deleteFrom = -1;
    // Slots that end without MADI channels lose their references first.
    const auto dropMadi = [&](int slot) {
        const Bytes r = dev.GetSetupData(static_cast<std::uint8_t>(slot));
        const int sub = CardRecordView(r).DSPVariant();
        if (sub == 2 || sub == 3) {
            ClearSlotReferences(C.Project, dev.GetDeviceID(), slot, 0, 0);
            DeleteSlotLinks(C, slot, 0);
        }
        if (CurSlot == slot)
            CurSlot = kWholeFrame;
    };

    switch (Item) {
    case di848L:
    case di848M: {
        const int sub = Item == di848L ? 0 : 1;
        // Kind 2 means the result would mix an 848L and an 848M in slots 9 and 19, so both are
        // changed together. Choosing 848L also empties slot 29, as the message warns.
        if (kind == 2) {
            const char* question =
                sub == 0 ? "Combiniation of KX730-848L and KX730-848M is not allowed!\nDo you want to change both cards to "
                           "KX730-848L? If you do this, slot 30 will be cleard!"
                         : "Combiniation of KX730-848L and KX730-848M is not allowed!\nDo you want to change cards in slot 10 "
                           "and 20 to KX730-848M?";
            if (!Ask(C, question, "Warning", platform::Buttons::OkCancel, platform::Answer::Ok))
                return false;
            for (const int slot : {9, 19}) {
                dropMadi(slot);
                dev.SetSetupData(static_cast<std::uint8_t>(slot), DSPRecord(sub));
            }
            if (sub == 0)
                RemoveCard(C, 29);
        } else {
            dropMadi(Slot);
            dev.SetSetupData(slotByte, DSPRecord(sub));
        }
        break;
    }
    case di421: {
        std::vector<ChannelEntryBytes> entries = MadiEntries(record);
        // Going from 422 down to 421 drops the second port: its references, its entries (ID bit
        // 0x40), and its links from port 1 up. The links are removed only after CheckDSPResources.
        if (old == 3) {
            deleteFrom = 1;
            ClearSlotReferences(C.Project, dev.GetDeviceID(), Slot, 0x40, 0x40);
            std::erase_if(entries, [](const ChannelEntryBytes& e) { return (ChannelEntryView(e).ID() & 0x40) != 0; });
        }
        // A slot that held no MADI variant gets a fresh record with one port. A 421 or 422 keeps
        // its port-0 entries.
        if (old != 2 && old != 3) {
            record = DSPRecord(2, 0x40);
            AppendMadiPort(record, Slot, 0, level);
        } else {
            record = WithEntries(record, entries);
        }
        CardRecordWriter card(record);
        card.SetCardType(kCardDSP);
        // Bit 0x20 of port 0 carries the redundant choice and is cleared for a plain 421. Port 1
        // flags are always zeroed.
        card.SetPortFlags(0, (card.View().PortFlags(0) & ~0x20) | (redundant ? 0x20 : 0));
        card.SetPortFlags(1, 0);
        card.SetDSPVariant(2);
        dev.SetSetupData(slotByte, record);
        break;
    }
    case di422: {
        // From 421 the second port is added to the entries already there. From anything other than
        // 421 or 422 both ports are built fresh. A 422 is only rewritten from its own entries.
        if (old == 2) {
            record = WithEntries(record, MadiEntries(record));
            CardRecordWriter(record).SetPortFlags(0, CardRecordView(record).PortFlags(0) & ~0x20);
            CardRecordWriter(record).SetPortFlags(1, 0x40);
            AppendMadiPort(record, Slot, 1, level);
        } else if (old != 3) {
            record = DSPRecord(3, 0x40);
            CardRecordWriter(record).SetPortFlags(1, 0x40);
            AppendMadiPort(record, Slot, 0, level);
            AppendMadiPort(record, Slot, 1, level);
        } else {
            record = WithEntries(record, MadiEntries(record));
        }
        CardRecordWriter(record).SetDSPVariant(3);
        dev.SetSetupData(slotByte, record);
        break;
    }
    case di424:
        // The delay card has no MADI channel left to refer to.
        dropMadi(Slot);
        dev.SetSetupData(slotByte, DSPRecord(4, 4));
        break;
    case diNone: {
        if (!record.empty()) {
            char text[96];
            // The text buffer holds 96 bytes, and snprintf truncates rather than overflows if the
            // text is longer.
            std::snprintf(text, sizeof text, "Slots %d to %d will be cleared when removing this card!", Slot - 8,
                          dev.GetSlotCount());
            if (!Ask(C, text, "Warning", platform::Buttons::OkCancel, platform::Answer::Ok))
                return false;
        }
        RemoveCard(C, Slot);
        // Removes the DSP slot, then every slot from Slot-9 up to the device's slot count. For
        // Slot 19 that is slot 19 followed by slots 10 and up.
        for (int k = Slot - 9; k < dev.GetSlotCount(); ++k)
            RemoveCard(C, k);
        if (CurSlot >= Slot - 9 && CurSlot < kSlotCountMax)
            CurSlot = kWholeFrame;
        break;
    }
    default:
        return false;
    }
    // Runs for every accepted item. Deferred link deletion follows it.
    dev.CheckDSPResources(C.FitOptions);
    if (deleteFrom >= 0)
        DeleteSlotLinks(C, Slot, deleteFrom);
    return true;
}

bool FrameTypeChange(const FrameCardContext& C, int NewType)
{
    TDevice& dev = C.Dev();
    const int old = dev.Header()[dh::FrameType];
    // An out-of-range type or an unchanged type changes nothing and returns false.
    if (NewType < 0 || NewType >= static_cast<int>(FrameTypeTable.size()) || NewType == old)
        return false;
    // For example, shrinking from type 2 to type 1 clears slots 20 to 49, and growing from 1 to 3
    // clears slots 20 to 38. Both ranges are capped at kSlotCountMax-1.
    const int first = 10 * std::min(old, NewType) + 10;
    const int last = NewType < old ? 20 * old + 9 : 10 * NewType + 8;
    for (int slot = first; slot <= std::min(last, kSlotCountMax - 1); ++slot)
        RemoveCard(C, slot);
    auto header = dev.GetHeader();
    header[dh::FrameType] = static_cast<std::uint8_t>(NewType);
    // The header is written only after the cards outside the new frame are gone.
    dev.SetHeader(header, true);
    return true;
}

} // namespace kvr::app::frameio
