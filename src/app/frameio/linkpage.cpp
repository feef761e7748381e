/*
 * Turns a project's devices and slot records into two things: the rows of the device-link list and
 * the tree of the link selection dialog. It also runs the Add flow that creates a link.
 * BuildLinkTree walks each offered device and slot, and AddCard filters each card by link class
 * and by what LinkState reports as already linked. NothingToLinkReason explains a tree with
 * nothing to pick, and TakeLinkNode turns a picked channel node into a LinkChoice. AddLinkFlow
 * asks the dialog twice, source then destination, and checks the pair. It then calls AdaptLink,
 * and only after that stores the link and, for a two-way choice, its reverse.
 */
#include "app/frameio/linkpage.h"

#include <cstring>

#include <QString>

#include "app/frameio/linkadapt.h"
#include "app/frameio/slotrecord.h"
#include "kvrdata/byteorder.h"
#include "model/cardrecords.h"
#include "model/device.h"
#include "model/linkaccess.h"
#include "model/project.h"
#include "platform/prompter.h"
#include "platform/text1252.h"

namespace kvr::app::frameio {

namespace {

using model::TProject;

const char* const kTypeNames[] = {"Analog", "Digital", "MADI"};
// Index 0 analog, 1 digital, 2 MADI, as LinkClassOf numbers them; any other value gives an empty
// name.
std::string TypeName(int t) { return t >= 0 && t < 3 ? kTypeNames[t] : ""; }

// Nonzero when the end is already in a link. For MADI ports AddCard tests it bit by bit: bit 1
// blocks a port as destination, bit 2 as source. Offered compares the value whole.
int LinkState(TProject& p, int word, int device) { return model::FindDeviceLink(p, word, device, nullptr, model::lkEither); }

bool Offered(TProject& p, int mode, int word, int device)
{
    const int r = LinkState(p, word, device);
    // Bit 0x80 of a channel word marks an output. A destination must be an input not reported as
    // 1; a source must be an output not reported as 2.
    const bool output = (word & 0x80) != 0;
    return mode == lsDestination ? !output && r != 1 : output && r != 2;
}

// The class of links a card takes: 0 analog, 1 digital, 2 MADI (a DSP card), -1 none.
int LinkClassOf(int CardType)
{
    switch (CardType) {
    case 122: case 123: case 222: case 223: return 0;
    case 111: return 1;
    case model::kCardDSP: return 2;
    default: return -1;
    }
}

// Whether the dialog's tree lists the device: not the one left out, nor a fixed-model device.
bool OffersLinks(const model::TDevice* Device, int Index, int LeftOut)
{
    return Index != LeftOut && Device && Device->Header()[model::dh::DummyDevModel] == 0;
}

// The slot node is pushed before any channel is filtered, so a card whose ends are all linked
// still shows as a childless slot. Slot 2 holding type 122 reads "Slot 3 (KX730-122)".
void AddCard(TProject& p, std::vector<LinkTreeNode>& out, int mode, int device, int slot, const SlotRecord& r, int linkType)
{
    const int type = r.CardType();
    const int cls = LinkClassOf(type);
    const bool digital = cls == 1;
    const bool madi = cls == 2;
    // A card of no link class, or of another class than the one asked for, adds nothing; LinkType
    // -1 takes any class.
    if (cls < 0 || (linkType != -1 && linkType != cls))
        return;
    out.push_back({1, "Slot " + std::to_string(slot + 1) + " (KX730-" + std::to_string(type) + ")"});
    const auto channel = [&](std::string text, int word) { out.push_back({2, std::move(text), word, device, cls}); };
    if (madi) {
        const int kind = r.SubType();
        // Only DSP kinds 2 and 3 carry MADI ports, one and two of them.
        if (kind != 2 && kind != 3)
            return;
        for (int port = 0; port < (kind == 3 ? 2 : 1); ++port) {
            // A MADI word holds the one-based slot in the high byte and the port in the low byte.
            // Slot 2, port 1 gives 0x0301, which TakeLinkNode and LinkConnectorText read back.
            const int word = ((slot + 1) << 8) | port;
            const int f = LinkState(p, word, device);
            const std::string name = kind == 3 ? "MADI " + std::to_string(port + 1) : "MADI";
            // A port word has no output bit: the same word is offered as "in" and as "out", and
            // each end is checked by its own bit of the link state.
            if (mode == lsDestination && (f & 1) == 0)
                channel(name + " in", word);
            if (mode == lsSource && (f & 2) == 0)
                channel(name + " out", word);
        }
        return;
    }
    const int n = r.ChannelByte();
    for (int i = 0; i < n; ++i) {
        const auto e = r.Entry(i);
        if (!e || !Offered(p, mode, e->ID, device))
            continue;
        const bool stereo = (e->ID & 0x2000) != 0;
        if (digital) {
            // A mono digital channel is offered as a pair with the next entry, which the ++i then
            // skips. Only the first entry's word is checked and stored.
            if (stereo) {
                channel("S " + e->Label, e->ID);
            } else {
                const auto next = r.Entry(i + 1);
                channel("M " + e->Label + "/" + (next ? next->Label : std::string()), e->ID);
                ++i;
            }
        } else if (stereo) {
            // Both halves of an analog stereo channel carry the word with bit 0 cleared, so L and
            // R pick the same even channel.
            channel("S " + e->Label + " L", e->ID & 0xFFFE);
            channel("S " + e->Label + " R", e->ID & 0xFFFE);
        } else {
            channel("M " + e->Label, e->ID);
        }
    }
}

std::string DeviceName(TProject& p, int index)
{
    const model::TDevice* d = p.Device(index);
    return d ? d->GetName() : std::string();
}

bool AskOkCancel(platform::Prompter& prompter, const char* text)
{
    return prompter.messageBox(platform::fromCp1252(text), QStringLiteral("Attention"), platform::Buttons::OkCancel,
                               platform::Icon::Question) == platform::Answer::Ok;
}

} // namespace

std::vector<LinkTreeNode> BuildLinkTree(TProject& Project, int Mode, int DeviceIndex, int LinkType)
{
    std::vector<LinkTreeNode> out;
    for (int d = 0; d < Project.DeviceCount(); ++d) {
        const model::TDevice* dev = Project.Device(d);
        if (!OffersLinks(dev, d, DeviceIndex))
            continue;
        // The device node is added before its slots are looked at, so a device with no matching
        // card still shows as a bare node.
        out.push_back({0, dev->GetName()});
        for (int s = 0; s < std::min(dev->GetSlotCount(), kSlotCountMax); ++s)
            if (const SlotRecord r = ReadSlotRecord(*dev, s); r.Found())
                AddCard(Project, out, Mode, d, s, r, LinkType);
    }
    return out;
}

std::string NothingToLinkReason(const TProject& Project, int Mode, int DeviceIndex, int LinkType, const std::vector<LinkTreeNode>& Nodes)
{
    // Any channel or port node means there is something to pick and no reason to give.
    for (const LinkTreeNode& n : Nodes)
        if (n.Level == 2)
            return {};
    const bool source = Mode == lsSource;
    const std::string classes = LinkType == 0 ? "analog" : LinkType == 1 ? "digital" : LinkType == 2 ? "MADI" : "analog, digital or MADI";
    int frames = 0, cards = 0, dspWithoutPorts = 0;
    for (const LinkTreeNode& n : Nodes)
        frames += n.Level == 0 ? 1 : 0;
    for (int d = 0; d < Project.DeviceCount(); ++d) {
        const model::TDevice* dev = Project.Device(d);
        if (!OffersLinks(dev, d, DeviceIndex))
            continue;
        // Repeats BuildLinkTree's walk with the same class filter, without asking which ends are
        // linked, to tell "no card" apart from "all linked".
        for (int s = 0; s < std::min(dev->GetSlotCount(), kSlotCountMax); ++s) {
            const SlotRecord r = ReadSlotRecord(*dev, s);
            const int cls = LinkClassOf(r.CardType());
            if (!r.Found() || cls < 0 || (LinkType != -1 && LinkType != cls))
                continue;
            // A DSP card of a kind without MADI ports can never link, so it is counted apart to
            // explain why.
            if (cls == 2 && r.SubType() != 2 && r.SubType() != 3)
                ++dspWithoutPorts;
            else
                ++cards;
        }
    }
    // DeviceIndex >= 0 means the dialog leaves the source's own device out, hence "other" in the
    // texts.
    if (frames == 0)
        return DeviceIndex >= 0 ? "Nothing to link to: the project has no other frame that a link can reach."
                                : "Nothing to link: the project has no frame that a link can reach.";
    if (cards == 0) {
        std::string why = std::string("Nothing to link: the ") + (DeviceIndex >= 0 ? "other " : "") + "frames hold no " + classes + " card";
        if (dspWithoutPorts > 0)
            why += "; a DSP card links only through its MADI ports, and this DSP type has none (choose DSP + MADI or "
                   "DSP + 2x MADI on the frame's I/O page)";
        return why + ".";
    }
    // Cards exist but the tree holds no channel: each end is linked already, or the card has none
    // in the wanted direction.
    return std::string("Nothing to link: every ") + (source ? "output" : "input") + " of the " + classes +
           " cards is linked already, or they have none.";
}

std::string TakeLinkNode(TProject& Project, int Mode, const LinkTreeNode& Node, int Direction, LinkChoice& Choice)
{
    // The choice is filled even when a message follows; the form copies it out only after it
    // accepts.
    Choice.DeviceIndex = Node.Device;
    // The slot is read from bits 8–12 of the word, one-based: word 0x0301 gives slot index 2.
    Choice.SlotIndex = ((Node.Word >> 8) & 0x1F) - 1;
    Choice.ChannelWord = Node.Word;
    Choice.LinkType = Node.Type;
    Choice.LinkDirection = Direction;
    // Direction is -1 when neither radio button is checked; only the destination pass needs one.
    if (Mode == lsDestination && Direction < 0)
        return "No type of link selected!";
    // A two-way link needs the picked end free in both directions, so any existing link on it
    // blocks.
    if (Direction == 1 && LinkState(Project, Node.Word, Node.Device) != 0)
        return "Cannot create bidirectional link because In or Out of one of the cards is already linked!";
    return {};
}

std::string LinkConnectorText(int Type, int Word)
{
    // Examples: analog word 0x86 gives 6 + 1 + 1 = "8"; digital word 0x06 gives 3 + 1 = "4"; MADI
    // word 0x0301 gives "MADI 2".
    switch (Type) {
    case 0: return std::to_string((Word & 6) + ((Word >> 7) & 1) + 1);
    case 1: return std::to_string(((Word >> 1) & 3) + 1);
    case 2: return "MADI " + std::to_string((Word & 0xFF) + 1);
    default: return {};
    }
}

std::vector<LinkRow> LinkRows(TProject& Project)
{
    std::vector<LinkRow> rows;
    // Each ID below kMaxDeviceLinks is asked for; a zero answer from GetDeviceLink means no link
    // under that ID and gives no row.
    for (int id = 0; id < model::kMaxDeviceLinks; ++id) {
        model::TDeviceLink l;
        if (model::GetDeviceLink(Project, id, l) == 0)
            continue;
        // Slots are shown one-based; the ID rides with the row so Remove can delete that link.
        rows.push_back({id, DeviceName(Project, l.SDev), std::to_string(l.SSlot + 1), LinkConnectorText(l.Type, l.SPort),
                        DeviceName(Project, l.TDev), std::to_string(l.TSlot + 1), LinkConnectorText(l.Type, l.TPort)});
    }
    return rows;
}

bool AddLinkFlow(TProject& Project, LinkDialog& Dialog, platform::Prompter& Prompter, LinkProgress* Progress)
{
    // A default LinkChoice has DeviceIndex -1 and LinkType -1, so the source pass lists every
    // device and every link class.
    LinkChoice source;
    if (!Dialog.Choose(lsSource, source))
        return false;
    model::TDeviceLink link;
    link.SDev = static_cast<std::uint8_t>(source.DeviceIndex);
    link.SSlot = static_cast<std::uint8_t>(source.SlotIndex);
    link.SPort = static_cast<std::uint16_t>(source.ChannelWord);
    link.Type = static_cast<std::uint8_t>(source.LinkType);
    LinkChoice target;
    // Repeats the destination pass until a pick passes the checks; a cancel at any pass, or a
    // refused question, ends the flow with false.
    for (bool error = true; error;) {
        // The preset carries the source's device, which the tree then leaves out, and its link
        // type, so only matching cards are offered.
        target = {link.SDev, link.SSlot, link.SPort, link.Type, 0};
        if (!Dialog.Choose(lsDestination, target))
            return false;
        error = true;
        if (target.DeviceIndex == link.SDev)
            Prompter.showMessage("Error: Source device and Target device are the same! Please select another device.");
        else if (target.LinkType != link.Type)
            Prompter.showMessage(QString::fromStdString("Error: You are trying to create a link between " + TypeName(link.Type) +
                                                        " and " + TypeName(target.LinkType) + " cards !"));
        else
            error = false;
        const int sourceStereo = link.SPort & 0x2000;
        // Analog and digital links (types 0 and 1) compare the stereo bit 0x2000 of both ends;
        // MADI links skip this check.
        if (link.Type <= 1 && sourceStereo != (target.ChannelWord & 0x2000)) {
            if (sourceStereo == 0) {
                if (!AskOkCancel(Prompter, "You are trying to connect a mono to a stereo channel.\nDo you want to change the destination to Mono?"))
                    return false;
            } else {
                if (!AskOkCancel(Prompter, "You are trying to connect a stereo to a mono channel.\nDo you want to change the destination to Stereo?"))
                    return false;
                const bool odd = (target.ChannelWord & 1) != 0;
                // The other channel of the mono pair. Word 0x0305 pairs with 0x0304, and 0x0304
                // with 0x0305; the mask also clears the stereo bit.
                const int partner = odd ? (target.ChannelWord & 0x5FFE) : ((target.ChannelWord & 0x5FFE) | 1);
                if (LinkState(Project, partner, target.DeviceIndex) != 0) {
                    Prompter.showMessage(odd ? "The destination could not changed to stereo because the first\n channel of the selected mono pair is used in another link"
                                             : "The destination could not changed to stereo because the second\n channel of the selected mono pair is used in another link");
                    return false;
                }
                // A stereo destination is named by the even channel of its pair.
                target.ChannelWord &= ~1;
            }
        }
    }
    link.TDev = static_cast<std::uint8_t>(target.DeviceIndex);
    link.TSlot = static_cast<std::uint8_t>(target.SlotIndex);
    link.TPort = static_cast<std::uint16_t>(target.ChannelWord);
    // Analog links are stored one-way whatever the dialog answered.
    if (link.Type == 0)
        target.LinkDirection = 0;
    link.Direction = static_cast<std::uint8_t>(target.LinkDirection);
    link.Opt = model::kLinkNotWritten;
    // Every record to be stored needs an ID before the target card is rewritten.
    const int needed = target.LinkDirection == 1 ? 2 : 1;
    // A two-way choice takes two IDs, so a list one short of full still refuses it.
    const auto stored = static_cast<int>(model::DeviceLinkCount(Project.GetProjData(model::pstDeviceLinks)));
    if (stored + needed > model::kMaxDeviceLinks) {
        Prompter.showMessage(kLinkListFull);
        return false;
    }
    // AdaptLink gets the link with its direction and the not-written mark before anything is
    // stored. When it fails the flow answers true, so the list is refilled, but no record is
    // added.
    if (!AdaptLink(Project, link, link.SPort, true, Progress))
        return true;
    // The stored records carry direction 0 and option 0; a two-way link is kept as two one-way
    // records instead.
    link.Direction = 0;
    link.Opt = 0;
    model::AddDeviceLink(Project, link);
    if (target.LinkDirection == 1) {
        model::TDeviceLink back = link;
        back.SDev = link.TDev;
        back.SSlot = link.TSlot;
        back.SPort = link.TPort;
        back.TDev = link.SDev;
        back.TSlot = link.SSlot;
        back.TPort = link.SPort;
        // For channel links the reversed record flips the output bit 0x80: the old target becomes
        // the output end and the old source the input end. MADI words have no such bit.
        if (link.Type != 2) {
            back.TPort = static_cast<std::uint16_t>(back.TPort & ~0x80);
            back.SPort = static_cast<std::uint16_t>(back.SPort | 0x80);
        }
        model::AddDeviceLink(Project, back);
    }
    return true;
}

} // namespace kvr::app::frameio
