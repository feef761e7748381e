/*
 * Tests the ChannelSettings handlers against card records built in memory: MADI channel modes, the
 * delay count, GPI pull-ups, mono/stereo joins and splits, the option bytes of 111 channels,
 * levels and the float bit. Each test builds a Settings fixture holding one device and a
 * FrameEditor whose AdaptLink only records its calls. The test puts card records into slots, calls
 * one handler with a SettingCell, then reads the slot back and compares bytes, header fields, host
 * messages and recorded link follow-ups. The small readers at the top decode the 24-byte entry
 * layout. TwoFrames applies each follow-up so that changes on a linked second device can be
 * checked.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "../../model/recordinghost.h"
#include "app/frameio/channelsettings.h"
#include "app/frameio/frameeditor.h"
#include "app/frameio/linkadapt.h"
#include "framefixture.h"
#include "model/adaptationhooks.h"
#include "model/cardrecords.h"
#include "model/modelhost.h"
#include "platform/prompter.h"

namespace kvr::app::frameio::test {
namespace {

using namespace model;
using model::test::RecordingHost;

// Offset of the entry table: 8 bytes into a DSP card record, 4 into any other card, and every
// reader below builds on it.
std::size_t Base(const Bytes& r) { return CardTypeOf(r) == kCardDSP ? 8 : 4; }
// Entries are 24 bytes each, so entry 2 of a DSP card starts at 8 + 48 = 56, and on a 111 card at
// 4 + 48 = 52.
std::size_t At(const Bytes& r, int i) { return Base(r) + 24 * static_cast<std::size_t>(i); }
// The channel ID is stored big-endian at offset 16 of the entry; bit 0x80 marks outputs, 0x40 port
// 2 and 0x2000 a stereo entry in the cases below.
int ID(const Bytes& r, int i) { return readBE16(r, At(r, i) + 16); }
int Opt(const Bytes& r, int i) { return r[At(r, i) + 18]; }
// The level byte is read as signed, so a stored 0xF6 gives -10.
int Lvl(const Bytes& r, int i) { return static_cast<std::int8_t>(r[At(r, i) + 19]); }
std::string Name(const Bytes& r, int i)
{
    // The name takes the first 16 bytes, and strnlen stops at 16 so a name without a terminating
    // zero is still read.
    const auto* p = reinterpret_cast<const char*>(r.data() + At(r, i));
    return std::string(p, strnlen(p, 16));
}
// DSP cards keep a wider count, read through DSPChannelCount, with bit 8 in bit 0 of byte 3 as
// checked further down; other cards hold the count in byte 2.
int Count(const Bytes& r) { return CardTypeOf(r) == kCardDSP ? DSPChannelCount(r) : r[2]; }
std::vector<int> IDs(const Bytes& r)
{
    std::vector<int> out;
    for (int i = 0; i < Count(r); ++i)
        out.push_back(ID(r, i));
    return out;
}

// One device with the settings over it; link follow-ups are recorded.
struct Settings : FrameProject {
    RecordingHost Host;
    platform::ScriptedPrompter Prompts;
    // Members are built in declaration order, so Prompts must come before Editor and Editor before
    // Set, which keeps a reference to it.
    FrameEditor Editor{Project, Device, Prompts};
    ChannelSettings Set{Project, Device, Editor};
    std::vector<Adapted> Adaptations;
    Settings()
    {
        // The follow-up is only recorded as link ID, word and flag and is never applied, so these
        // tests compare the requested follow-ups and not their effect on another device.
        Editor.AdaptLink = [this](const TDeviceLink& l, int word, int flag) { Adaptations.push_back({l.ID, word, flag}); };
    }
    Bytes Slot(int s) { return Dev().GetSetupData(static_cast<std::uint8_t>(s)); }
    // The defaults are port 0 (port 1) and the whole-frame view; whole = false selects the
    // single-slot view used for MADI rows.
    static SettingCell Cell(int slot, int row, int port = 0, bool whole = true) { return {slot, row, port, whole}; }
    // A link from another device (5) into this device's word, or from this device's word out.
    int LinkFrom(int word, int type)
    {
        TDeviceLink l;
        l.SDev = static_cast<std::uint8_t>(Device);
        // The source slot comes from bits 8-12 of the word minus one: word 0x0A00 gives 0x0A - 1 =
        // slot 9, and 0x1400 gives slot 19.
        l.SSlot = static_cast<std::uint8_t>(((word >> 8) & 0x1F) - 1);
        l.SPort = static_cast<std::uint16_t>(word);
        // The far end is fixed to device 5, slot 2, port word 0x0300; only the source side matters
        // to the handlers.
        l.TDev = 5;
        l.TSlot = 2;
        l.TPort = 0x0300;
        l.Type = static_cast<std::uint8_t>(type);
        // The returned link ID is what the recorded follow-ups are compared against.
        return AddDeviceLink(Project, l);
    }
};

// ---- MADI channel modes ------------------------------------------------------------------

// A two-port MADI card in slot 9: per port `pairs` stereo inputs then as many outputs.
Bytes TwoPortCard(int mode1, int pairs1, int mode2, int pairs2)
{
    // Sub type 3 gives two ports; entries go port 1 inputs, port 1 outputs (0x80), port 2 inputs
    // (0x40), port 2 outputs (0xC0), all at level -4, so each port holds 2 * pairs entries.
    return DSPCard(3, mode1, mode2,
                   Stereo(9, pairs1, 0, "i", -4) + Stereo(9, pairs1, 0x80, "o", -4) + Stereo(9, pairs2, 0x40, "I", -4) +
                       Stereo(9, pairs2, 0xC0, "O", -4));
}

// The entries of one port (0x40 clear or set), bytes as stored.
Bytes PortBytes(const Bytes& r, int port)
{
    // Entries are selected by ID bit 0x40 and copied raw, 24 bytes each, in stored order, so the
    // result also shows reordering or changed names.
    Bytes out;
    for (int i = 0; i < Count(r); ++i)
        if (((ID(r, i) & 0x40) != 0) == (port == 1))
            out.insert(out.end(), r.begin() + static_cast<std::ptrdiff_t>(At(r, i)), r.begin() + static_cast<std::ptrdiff_t>(At(r, i) + 24));
    return out;
}

TEST(MadiChannelModes, EveryDirectionOnEitherPort)
{
    // Positions of the three modes in the handler's list; the mode byte values in the cases are
    // 0x00 for 56, 0x40 for 64 and 0x10 for stagebox.
    enum { k56 = 0, k64 = 1, kStagebox = 2 };
    const struct {
        const char* what;
        int mode, pairs, item;
        int wantMode, wantPairs;
    } cases[] = {
        {"64 to 56 removes pairs 56-62", 0x40, 32, k56, 0x00, 28},
        {"56 to 64 adds pairs 56-62", 0x00, 28, k64, 0x40, 32},
        {"56 to stagebox changes the mode byte only", 0x00, 28, kStagebox, 0x10, 28},
        {"stagebox to 64 adds 8 channels", 0x10, 28, k64, 0x40, 32},
        {"64 to stagebox removes 8 channels", 0x40, 32, kStagebox, 0x10, 28},
        {"stagebox to 56 changes the mode byte only", 0x10, 28, k56, 0x00, 28},
        {"64 again changes nothing", 0x40, 32, k64, 0x40, 32},
        {"56 again changes nothing", 0x00, 28, k56, 0x00, 28},
        {"stagebox again changes nothing", 0x10, 28, kStagebox, 0x10, 28},
    };
    // Each case runs once on port 1 and once on port 2 so that both mode bytes and both entry
    // groups are covered.
    for (const int port : {0, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (port ? " on port 2" : " on port 1"));
            Settings f;
            auto header = f.Dev().GetHeader();
            // The default digital level is stored as 30 minus the attenuation: 23 here gives the
            // level -7 expected on added pairs below.
            header[dh::DigitalDefaultLevel] = 30 - 7;
            f.Dev().SetHeader(header, false);
            // The other port has 64 channels.
            const Bytes before = port == 0 ? TwoPortCard(c.mode, c.pairs, 0x40, 32) : TwoPortCard(0x40, 32, c.mode, c.pairs);
            f.Put(9, before);
            ASSERT_TRUE(f.Set.MADIChannelsChange(Settings::Cell(9, 0, port), c.item));
            const Bytes after = f.Slot(9);

            const int other = 1 - port;
            // The mode byte of port p sits at byte 3 + p, so the other port's is at 4 - p; bit 0
            // is masked because byte 3 also carries bit 8 of the entry count.
            EXPECT_EQ(after[4 - port] & 0xFE, before[4 - port] & 0xFE) << "the other port's mode byte";
            EXPECT_EQ(PortBytes(after, other), PortBytes(before, other));
            EXPECT_EQ(after[3 + port] & 0xFE, c.wantMode);
            // The other port stays at 32 + 32 entries, so switching to 56 gives 64 + 2 * 28 = 120
            // entries.
            EXPECT_EQ(Count(after), 64 + 2 * c.wantPairs);
            // An 8-byte head plus 24 bytes per entry: 120 entries give 2888 bytes.
            EXPECT_EQ(after.size(), 8 + 24u * static_cast<std::size_t>(Count(after)));
            EXPECT_TRUE(f.Host.shown.empty());

            const Bytes mine = PortBytes(after, port);
            const int flags = port ? 0x40 : 0;
            // Within one port the inputs come first and the outputs start at index wantPairs.
            for (const int dir : {0, 0x80}) {
                const int first = dir ? c.wantPairs : 0;
                for (int k = 0; k < c.wantPairs; ++k) {
                    const std::size_t at = 24 * static_cast<std::size_t>(first + k);
                    const int id = readBE16(mine, at + 16);
                    // Stereo entry k covers channels 2k and 2k + 1 and carries the stereo flag
                    // 0x2000 plus the direction and port bits.
                    ASSERT_EQ(id, MakeChannelID(9, 2 * k, 0x2000 | dir | flags)) << k;
                    // Pairs below the original count existed before and keep their bytes; only
                    // added pairs are checked for defaults.
                    if (k < c.pairs)
                        continue;
                    // An added pair: its name, the default digital level, no options.
                    const auto* p = reinterpret_cast<const char*>(mine.data() + at);
                    EXPECT_EQ(std::string(p, strnlen(p, 16)), GetChannelName(id, 848, false).substr(0, 16));
                    EXPECT_EQ(static_cast<std::int8_t>(mine[at + 19]), -7);
                    EXPECT_EQ(mine[at + 18], 0);
                }
            }
        }
    }
}

TEST(MadiChannelModes, RemovalAndAddingStayInsideTheirGroup)
{
    // Builds n mono entries from channel `from` on, named after their channel number, at level -4.
    const auto mono = [](int from, int n, int flags) {
        std::vector<Channel> out;
        for (int ch = from; ch < from + n; ++ch)
            out.push_back({"m" + std::to_string(ch), MakeChannelID(9, ch, flags), 0, -4});
        return out;
    };
    enum { k56 = 0, k64 = 1, kStagebox = 2 };
    const struct {
        const char* what;
        int subType, mode1, mode2;
        std::vector<Channel> entries;
        int port, item;
        std::vector<Channel> want;
    } cases[] = {
        {"a mono tail leaves two entries a step", 2, 0x40, 0, Stereo(9, 28, 0, "i") + mono(56, 8, 0) + Stereo(9, 32, 0x80, "o"),
         0, k56, Stereo(9, 28, 0, "i") + Stereo(9, 28, 0x80, "o")},
        {"a lone mono entry goes without the previous group's last", 3, 0x40, 0x40,
         Stereo(9, 2, 0, "i") + Stereo(9, 2, 0x80, "o") + mono(0, 1, 0x40) + Stereo(9, 1, 0xC0, "O"), 1, k56,
         Stereo(9, 2, 0, "i") + Stereo(9, 2, 0x80, "o")},
        {"a short group stops at its first entry", 3, 0x40, 0x40,
         Stereo(9, 2, 0, "i") + Stereo(9, 2, 0x80, "o") + Stereo(9, 2, 0x40, "I") + mono(0, 3, 0xC0), 1, kStagebox,
         Stereo(9, 2, 0, "i") + Stereo(9, 2, 0x80, "o")},
        {"a port without outputs gets no outputs", 2, 0x00, 0, Stereo(9, 28, 0, "i"), 0, k64, Stereo(9, 32, 0, "i")},
        {"no channel past 63", 3, 0x50, 0x40, Stereo(9, 32, 0, "i") + Stereo(9, 32, 0x80, "o"), 0, k64,
         Stereo(9, 32, 0, "i") + Stereo(9, 32, 0x80, "o")},
        {"more than 255 entries: the 9-bit count", 3, 0x40, 0x40,
         mono(0, 64, 0) + mono(0, 64, 0x80) + mono(0, 64, 0x40) + mono(0, 64, 0xC0), 1, k56,
         mono(0, 64, 0) + mono(0, 64, 0x80) + mono(0, 56, 0x40) + mono(0, 56, 0xC0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings f;
        f.Put(9, DSPCard(c.subType, c.mode1, c.mode2, c.entries));
        ASSERT_TRUE(f.Set.MADIChannelsChange(Settings::Cell(9, 0, c.port), c.item));
        const Bytes after = f.Slot(9);
        std::vector<int> want;
        for (const Channel& e : c.want)
            want.push_back(e.ID);
        EXPECT_EQ(IDs(after), want);
        // Bit 0 of byte 3 holds bit 8 of the entry count: 256 entries before give 1, and the 240
        // entries after the last case give 0.
        EXPECT_EQ(after[3] & 1, static_cast<int>(want.size()) >> 8);
        EXPECT_EQ(after.size(), 8 + 24 * want.size());
    }
}

TEST(MadiChannelModes, AnUnbalancedCardIsReportedAndStillChanged)
{
    Settings f;
    // The mode byte says 64 but the outputs hold only 28 pairs, so the card is out of balance
    // before the change.
    f.Put(9, DSPCard(2, 0x40, 0, Stereo(9, 32, 0, "i") + Stereo(9, 28, 0x80, "o")));
    ASSERT_TRUE(f.Set.MADIChannelsChange(Settings::Cell(9, 0, 0), 0));
    // The message is shown once, and the change still runs.
    EXPECT_EQ(f.Host.Texts(), std::vector<std::string>{
                                  "Error: CX4AppForm->MADIChannelsChange: There is a problem in configuration data. Maybe "
                                  "this is the result of using a confguration file\nwhich has been created with an older "
                                  "Cordex4.\n\nYou should reinsert this card! (64 vs. 56 channels!"});
    // Going to 56 keeps 28 of the 32 input pairs and cuts the outputs from 28 to 24 pairs.
    EXPECT_EQ(Count(f.Slot(9)), 28 + 24);
    // Cards the box does not belong to are left alone.
    f.Put(19, DSPCard(4, 4, 0, {}));
    f.Put(29, DSPCard(2, 0x40, 0, Stereo(29, 4, 0, "i") + Stereo(29, 4, 0x80, "o")));
    const Bytes delay = f.Slot(19);
    EXPECT_FALSE(f.Set.MADIChannelsChange(Settings::Cell(19, 0, 0), 0));
    // Sub type 2 has one port, so a cell on port 2 of it is rejected.
    EXPECT_FALSE(f.Set.MADIChannelsChange(Settings::Cell(29, 0, 1), 0)) << "a one-port card has no port 2";
    EXPECT_EQ(f.Slot(19), delay);
}

// ---- delay channels, pull-ups, the slot check -------------------------------------------------

TEST(DelayChannels, EveryItemStoresItsCode)
{
    // Items 0-5 are stored as item + 1 in byte 3, and the record stays at its 8 bytes without
    // entries.
    for (int item = 0; item < 6; ++item) {
        Settings f;
        f.Put(9, DSPCard(4, 4, 0, {}));
        ASSERT_TRUE(f.Set.DelayAnzBoxChange(Settings::Cell(9, 0), item));
        const Bytes r = f.Slot(9);
        EXPECT_EQ(r[3], item + 1) << item;
        EXPECT_EQ(r.size(), 8u);
    }
    Settings f;
    f.Put(9, DSPCard(2, 0x40, 0, Stereo(9, 1, 0, "i")));
    const Bytes madi = f.Slot(9);
    // A MADI card and an empty slot are both rejected, and the MADI record is left as it was.
    EXPECT_FALSE(f.Set.DelayAnzBoxChange(Settings::Cell(9, 0), 5));
    EXPECT_FALSE(f.Set.DelayAnzBoxChange(Settings::Cell(19, 0), 5));
    EXPECT_EQ(f.Slot(9), madi);
}

TEST(GPIPullUps, OneGPIAndSetAll)
{
    Settings f;
    SetFrameType(f.Dev(), 1);
    f.Put(3, GPIOCard(0));
    f.Put(14, GPIOCard(0x30));
    f.Put(0, IOCard(111, 0, 8, 8));
    const Bytes io = f.Slot(0);
    const struct {
        int row, item, want;
    } steps[] = {{8, 1, 0x04}, {0, 1, 0x05}, {12, 1, 0x0D}, {4, 1, 0x0F}, {8, 0, 0x0B}, {0, 0, 0x0A}};
    for (const auto& s : steps) {
        ASSERT_TRUE(f.Set.PullUpBoxChange(Settings::Cell(3, s.row), s.item)) << s.row;
        EXPECT_EQ(f.Slot(3)[2], s.want) << s.row;
        EXPECT_EQ(f.Slot(3).size(), 260u);
    }
    // Row 5 is not a multiple of 4, and slot 0 holds an I/O card, so both calls change nothing.
    EXPECT_FALSE(f.Set.PullUpBoxChange(Settings::Cell(3, 5), 1)) << "a GPO row";
    EXPECT_FALSE(f.Set.PullUpBoxChange(Settings::Cell(0, 0), 1)) << "no GPIO card";
    EXPECT_EQ(f.Slot(3)[2], 0x0A);

    // Slot -2 with the set-all row acts on every GPIO card but only on bits 0-3, so slot 14's 0x30
    // becomes 0x3F and clearing returns it to 0x30.
    ASSERT_TRUE(f.Set.PullUpBoxChange(Settings::Cell(-2, kRowSetAllLower), 1));
    EXPECT_EQ(f.Slot(3)[2], 0x0F);
    EXPECT_EQ(f.Slot(14)[2], 0x3F);
    ASSERT_TRUE(f.Set.PullUpBoxChange(Settings::Cell(-2, kRowSetAllLower), 0));
    EXPECT_EQ(f.Slot(3)[2], 0x00);
    EXPECT_EQ(f.Slot(14)[2], 0x30);
    EXPECT_EQ(f.Slot(14).size(), 260u);
    EXPECT_EQ(f.Slot(0), io);
}

TEST(SlotCheck, OneLinePerIOSlotAndTheSizeProblem)
{
    Settings f;
    SetFrameType(f.Dev(), 1);
    f.Put(0, IOCard(111, 0, 8, 8));
    f.Put(3, GPIOCard(0x0F));
    f.Put(9, DSPCard(2, 0x40, 0, Stereo(9, 1, 0, "i")));
    f.Put(12, IOCard(222, 12, 4, 0));
    // A record whose stored length is not what its counts give reaches the device only in a
    // loaded image: one GPIO entry fewer announced than stored.
    Bytes image = f.Dev().GetAllData();
    const Bytes card = f.Slot(12);
    // The record of slot 12 is found in the whole image from offset 200 on; byte 2 is its entry
    // count, lowered from 4 to 3 while four entries stay stored.
    const auto at = std::search(image.begin() + 200, image.end(), card.begin(), card.end());
    ASSERT_NE(at, image.end());
    at[2] = 3;
    ASSERT_TRUE(f.Dev().SetAllData(image));

    std::vector<std::string> lines;
    // CheckSlotChannels reports through TraceCallback; it is reset afterwards so later tests get
    // no receiver.
    TraceCallback = [&](std::string line) { lines.push_back(std::move(line)); };
    CheckSlotChannels(f.Dev());
    TraceCallback = nullptr;
    // Slots are printed one-based, the DSP card in slot 9 gets no line, and the size problem
    // follows the line of the patched card.
    EXPECT_EQ(lines, (std::vector<std::string>{"Slot: 1, Type= 111, ChAnz= 8", "Slot: 4, Type= 311, ChAnz= 15",
                                               "Slot: 13, Type= 222, ChAnz= 3", "Invalid size information!"}));
    CheckSlotChannels(f.Dev()); // without a receiver nothing happens
}

// ---- mono/stereo --------------------------------------------------------------------------

TEST(StereoBox, JoinsAndSplitsWithTheReferencesMoved)
{
    // Channel 2 of slot 0's inputs; on this 111 card channels 0-3 are inputs and 4-7 outputs.
    const int in2 = MakeChannelID(0, 2, 0);
    const struct {
        const char* what;
        int row, item;
        bool joinFirst;   // entries 2 and 3 are one stereo entry before
        bool changed;
        std::vector<int> want; // IDs of entries 1-3 afterwards
        int talk;              // the talk source that referred to channel 3
    } cases[] = {
        {"stereo from the even entry", 2, 1, false, true, {in2 - 1, in2 | 0x2000, MakeChannelID(0, 4, 0x80)}, in2 | 0x2000},
        {"stereo from the odd entry", 3, 1, false, true, {in2 - 1, in2 | 0x2000, MakeChannelID(0, 4, 0x80)}, in2 | 0x2000},
        {"mono from a stereo entry", 2, 0, true, true, {in2 - 1, in2, in2 + 1}, in2},
        {"stereo on a stereo entry", 2, 1, true, false, {in2 - 1, in2 | 0x2000, MakeChannelID(0, 4, 0x80)}, in2 | 0x2000},
        {"mono on a mono entry", 3, 0, false, false, {in2 - 1, in2, in2 + 1}, in2 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings f;
        Bytes card = IOCard(111, 0, 8, 8);
        // Cases that start from stereo join entries 2 and 3 before the card is stored.
        if (c.joinFirst)
            JoinStereoEntry(card, 2);
        f.Put(0, card);
        auto header = f.Dev().GetHeader();
        // The talk source points at channel 3, or at the stereo entry, so the handler must move
        // that header reference on join or split.
        writeBE16(header, dh::Talk1Source, static_cast<std::uint16_t>(c.joinFirst ? in2 | 0x2000 : in2 + 1));
        f.Dev().SetHeader(header, false);
        const Bytes before = f.Slot(0);

        EXPECT_EQ(f.Set.StereoBoxChange(Settings::Cell(0, c.row), c.item), c.changed);
        const Bytes after = f.Slot(0);
        // When nothing changes, the record must stay byte for byte and no link follow-up may be
        // asked for.
        if (!c.changed) {
            EXPECT_EQ(after, before);
            EXPECT_TRUE(f.Adaptations.empty());
            continue;
        }
        EXPECT_EQ((std::vector<int>{ID(after, 1), ID(after, 2), ID(after, 3)}), c.want);
        EXPECT_EQ(Name(after, 2), "Ch3");
        // A split gives both mono entries the stereo entry's label, Ch3.
        EXPECT_EQ(Name(after, 3), c.item == 0 ? "Ch3" : "Ch5");
        // The stored size must match the size computed from the new entry count.
        EXPECT_EQ(after.size(), static_cast<std::size_t>(CalcCardRecordSize(after)));
        EXPECT_EQ(readBE16(f.Dev().Header(), dh::Talk1Source), c.talk);
    }
}

TEST(StereoBox, MadiEntriesAndLinkedChannels)
{
    Settings f;
    f.Put(9, DSPCard(3, 0x40, 0x40, Stereo(9, 8, 0, "i") + Stereo(9, 8, 0x80, "o") + Stereo(9, 8, 0x40, "I")));
    // Channel 10 of port 1's inputs into a mono pair: channels 10 and 11, one label.
    ASSERT_TRUE(f.Set.StereoBoxChange(Settings::Cell(9, 5, 0, false), 0));
    Bytes r = f.Slot(9);
    EXPECT_EQ(Count(r), 25);
    EXPECT_EQ(ID(r, 5), MakeChannelID(9, 10, 0));
    EXPECT_EQ(ID(r, 6), MakeChannelID(9, 11, 0));
    EXPECT_EQ(Name(r, 6), "i10");
    EXPECT_TRUE(f.Adaptations.empty()) << "no link on the port";

    // Port 2 is fed by a link: its inputs keep their layout, port 1 follows its links by word.
    f.LinkTo(0x0A01, 2);
    const int out = f.LinkFrom(0x0A00, 2);
    const Bytes before = f.Slot(9);
    // Row 17 lies in port 2's inputs, which the link feeds, so the split is refused and the record
    // kept.
    EXPECT_FALSE(f.Set.StereoBoxChange(Settings::Cell(9, 17, 1, false), 0));
    EXPECT_EQ(f.Slot(9), before);
    // Row 6 is channel 11, the odd half of the pair split above; joining it restores stereo entry
    // 5 and follows port 1's out link with word 0 and flag 1.
    ASSERT_TRUE(f.Set.StereoBoxChange(Settings::Cell(9, 6, 0, false), 1));
    EXPECT_EQ(ID(f.Slot(9), 5), MakeChannelID(9, 10, 0x2000));
    EXPECT_EQ(f.Adaptations, (std::vector<Adapted>{{out, 0, 1}}));

    // An I/O channel fed through a link, either of its pair.
    Settings g;
    g.Put(0, IOCard(111, 0, 8, 8));
    g.LinkTo(MakeChannelID(0, 3, 0), 0);
    const Bytes io = g.Slot(0);
    // Channel 3 is fed by a link, so joining row 2 with it is refused.
    EXPECT_FALSE(g.Set.StereoBoxChange(Settings::Cell(0, 2), 1));
    EXPECT_EQ(g.Slot(0), io);
    const int link = g.LinkFrom(MakeChannelID(0, 4, 0x80), 1);
    // Row 5 pairs with channel 4, the link's source, so the follow-up carries the new stereo word
    // 0x2080 and flag 1.
    ASSERT_TRUE(g.Set.StereoBoxChange(Settings::Cell(0, 5), 1));
    EXPECT_EQ(g.Adaptations, (std::vector<Adapted>{{link, MakeChannelID(0, 4, 0x2080), 1}}));
}

// ---- options of 111 channels ------------------------------------------------------------------

// A 111 card: inputs 0-3 mono, outputs 4-5 mono and 6 stereo; 8 GPIO labels behind them.
Bytes Digital(int option4 = 0x11, int option5 = 0x02)
{
    // Level -10 and option byte 0x08 on every entry, then entries 6 and 7 are joined into one
    // stereo entry.
    Bytes r = IOCard(111, 0, 8, 8, -10, 0x08);
    JoinStereoEntry(r, 6);
    // Offsets are 4 + 24 * i + 18, the option bytes of entries 4 and 5 on a non-DSP card.
    r[4 + 24 * 4 + 18] = static_cast<std::uint8_t>(option4);
    r[4 + 24 * 5 + 18] = static_cast<std::uint8_t>(option5);
    return r;
}

TEST(ChannelOptions, OneChannelOrBothEntriesOfAMonoPair)
{
    using Handler = bool (ChannelSettings::*)(const SettingCell&, int);
    const struct {
        const char* what;
        Handler handler;
        int row, item;
        // The cases show the option bits: dither in bits 0-1, status in bit 4, SP/DIF output in
        // bit 7, an SP/DIF input clearing bit 3 and setting bit 2, and SRC off setting bit 5.
        std::vector<int> want; // option bytes of entries 0-6 afterwards; empty: nothing changes
    } cases[] = {
        {"dither on the odd output", &ChannelSettings::DitherBoxChange, 5, 3, {8, 8, 8, 8, 0x13, 0x13, 8}},
        {"dither on the even output", &ChannelSettings::DitherBoxChange, 4, 2, {8, 8, 8, 8, 0x12, 0x12, 8}},
        {"dither on a stereo output", &ChannelSettings::DitherBoxChange, 6, 1, {8, 8, 8, 8, 0x11, 0x02, 9}},
        {"dither on an input", &ChannelSettings::DitherBoxChange, 1, 1, {}},
        {"consumer status", &ChannelSettings::ChModeBoxChange, 5, 1, {8, 8, 8, 8, 0x11, 0x11, 8}},
        {"pro status", &ChannelSettings::ChModeBoxChange, 4, 0, {8, 8, 8, 8, 0x01, 0x01, 8}},
        {"SP/DIF output", &ChannelSettings::DigiModeBoxChange, 4, 1, {8, 8, 8, 8, 0x91, 0x91, 8}},
        {"SP/DIF input clears bit 3", &ChannelSettings::DigiModeBoxChange, 1, 1, {0x04, 0x04, 8, 8, 0x11, 0x02, 8}},
        {"AES3/EBU input", &ChannelSettings::DigiModeBoxChange, 2, 0, {8, 8, 8, 8, 0x11, 0x02, 8}},
        {"SRC off", &ChannelSettings::SRCBoxChange, 3, 1, {8, 8, 0x28, 0x28, 0x11, 0x02, 8}},
        {"SRC on an output", &ChannelSettings::SRCBoxChange, 4, 1, {}},
        {"an item past the list", &ChannelSettings::DitherBoxChange, 4, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings f;
        f.Put(0, Digital());
        const Bytes before = f.Slot(0);
        // The handler reports true exactly in the cases where a result is listed, even when, as
        // for AES3/EBU inputs, the listed bytes stay 8.
        EXPECT_EQ((f.Set.*c.handler)(Settings::Cell(0, c.row), c.item), !c.want.empty());
        const Bytes after = f.Slot(0);
        if (c.want.empty()) {
            EXPECT_EQ(after, before);
            continue;
        }
        std::vector<int> options;
        for (int i = 0; i < 7; ++i)
            options.push_back(Opt(after, i));
        EXPECT_EQ(options, c.want);
    }
}

TEST(ChannelOptions, TheLastMonoEntryHasNoPartnerToWrite)
{
    // Seven channels: the last one is an even mono output whose partner is missing; the bytes
    // behind it are the first GPIO label.
    Settings f;
    // Seven channels and two GPIO labels; entry 6 is rewritten below as output channel 6 with no
    // entry 7 beside it.
    Bytes r = IOCard(111, 0, 7, 2);
    writeBE16(r, 4 + 24 * 6 + 16, static_cast<std::uint16_t>(MakeChannelID(0, 6, 0x80)));
    f.Put(0, r);
    const Bytes before = f.Slot(0);
    ASSERT_TRUE(f.Set.DitherBoxChange(Settings::Cell(0, 6), 3));
    // Item 10 gives level 10 - 30 = -20.
    ASSERT_TRUE(f.Set.HeadRoomBoxChange(Settings::Cell(0, 6), 10));
    const Bytes after = f.Slot(0);
    EXPECT_EQ(Opt(after, 6), 3);
    EXPECT_EQ(Lvl(after, 6), -20);
    // The GPIO labels stored after entry 6 stay unchanged, so neither handler wrote a partner
    // entry into them.
    EXPECT_TRUE(std::equal(after.begin() + 4 + 24 * 7, after.end(), before.begin() + 4 + 24 * 7)) << "GPIO labels";
}

TEST(ChannelOptions, LinksOfTheClickedChannelAndLinkedTargets)
{
    Settings f;
    f.Put(0, Digital());
    // A link out of output channel 5: the dither change follows it once, with that channel's word
    // and flag 0.
    const int link = f.LinkFrom(MakeChannelID(0, 5, 0x80), 1);
    ASSERT_TRUE(f.Set.DitherBoxChange(Settings::Cell(0, 5), 1));
    EXPECT_EQ(f.Adaptations, (std::vector<Adapted>{{link, MakeChannelID(0, 5, 0x80), 0}}));
    f.LinkTo(MakeChannelID(0, 1, 0), 1);
    const Bytes before = f.Slot(0);
    // After channel 1 is fed by a link, both 0 and 1 of that mono pair are refused for the format
    // and for the level.
    EXPECT_FALSE(f.Set.DigiModeBoxChange(Settings::Cell(0, 0), 1)) << "the pair of a linked input";
    EXPECT_FALSE(f.Set.HeadRoomBoxChange(Settings::Cell(0, 1), 5));
    EXPECT_EQ(f.Slot(0), before);

    // A read-only device keeps its records: no change is reported and no link follows.
    auto header = f.Dev().GetHeader();
    // Setting DummyDevModel makes the device read-only for every handler here.
    header[dh::DummyDevModel] = 1;
    f.Dev().SetHeader(header, false);
    f.Adaptations.clear();
    EXPECT_FALSE(f.Set.DitherBoxChange(Settings::Cell(0, 5), 3));
    EXPECT_FALSE(f.Set.DitherBoxChange(Settings::Cell(-2, kRowSetAllLower), 3));
    EXPECT_EQ(f.Slot(0), before);
    EXPECT_TRUE(f.Adaptations.empty());
}

TEST(ChannelOptions, SetAllTouchesItsDirectionsOn111CardsOnly)
{
    using Handler = bool (ChannelSettings::*)(const SettingCell&, int);
    const struct {
        const char* what;
        Handler handler;
        int item;
        // Every entry starts at 0x08; e.g. digital format item 1 turns inputs into 0x04 and
        // outputs into 0x88.
        int input, output; // option bytes of an input and an output afterwards (all start at 0x08)
    } cases[] = {
        {"dither", &ChannelSettings::DitherBoxChange, 2, 0x08, 0x0A},
        {"channel status", &ChannelSettings::ChModeBoxChange, 1, 0x08, 0x18},
        {"digital format", &ChannelSettings::DigiModeBoxChange, 1, 0x04, 0x88},
        {"SRC", &ChannelSettings::SRCBoxChange, 1, 0x28, 0x08},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings f;
        SetFrameType(f.Dev(), 1);
        f.Put(0, IOCard(111, 0, 8, 8, -10, 0x08));
        f.Put(13, IOCard(111, 13, 4, 0, -10, 0x08));
        // A 222 card in slot 1 must be skipped, since set-all acts on 111 cards only.
        f.Put(1, IOCard(222, 1, 4, 0, -10, 0x08));
        const Bytes analog = f.Slot(1);
        const int link = f.LinkFrom(MakeChannelID(13, 2, 0x80), 1);
        ASSERT_TRUE((f.Set.*c.handler)(Settings::Cell(-2, kRowSetAllLower), c.item));
        for (const int slot : {0, 13}) {
            const Bytes r = f.Slot(slot);
            for (int i = 0; i < Count(r); ++i)
                EXPECT_EQ(Opt(r, i), (ID(r, i) & 0x80) ? c.output : c.input) << slot << " " << i;
        }
        EXPECT_EQ(f.Slot(1), analog);
        // The linked output follows when outputs changed.
        EXPECT_EQ(std::count(f.Adaptations.begin(), f.Adaptations.end(), Adapted{link, MakeChannelID(13, 2, 0x80), 0}),
                  c.output != 0x08 ? 1 : 0);
    }
}

// ---- levels -----------------------------------------------------------------------------------

TEST(Levels, SetAllAnalogLevelByCardFamily)
{
    const struct {
        int item;
        int level122, level223;
    } cases[] = {{18, -12, -18}, {0, -30, -30}, {5, -25, -30}, {6, -24, -30}, {7, -23, -29}, {30, 0, -6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        Settings f;
        SetFrameType(f.Dev(), 1);
        f.Put(0, IOCard(111, 0, 4, 0, -10));
        f.Put(1, IOCard(122, 1, 4, 0, -10));
        f.Put(2, IOCard(223, 2, 4, 0, -10));
        f.Put(11, IOCard(123, 11, 4, 0, -10));
        f.Put(12, IOCard(222, 12, 4, 0, -10));
        // Slot 12's output channel 3 is the target of a link and keeps -10.
        f.LinkTo(MakeChannelID(12, 3, 0x80), 0);
        const Bytes digital = f.Slot(0);
        ASSERT_TRUE(f.Set.HeadRoomBoxChange(Settings::Cell(-2, kRowSetAllLower), c.item));
        EXPECT_EQ(f.Slot(0), digital);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Lvl(f.Slot(1), i), c.level122);
            EXPECT_EQ(Lvl(f.Slot(11), i), c.level122);
            EXPECT_EQ(Lvl(f.Slot(2), i), c.level223);
            EXPECT_EQ(Lvl(f.Slot(12), i), i == 3 ? -10 : c.level122) << "a linked target keeps its level";
        }
    }
}

TEST(Levels, SetAllDigitalLevelFindsEachCardsPorts)
{
    const auto mono = [](int slot, int n, int flags) {
        std::vector<Channel> out;
        for (int ch = 0; ch < n; ++ch)
            out.push_back({"m", MakeChannelID(slot, ch, flags), 0, -1});
        return out;
    };
    Settings f;
    SetFrameType(f.Dev(), 1);
    f.Put(0, IOCard(111, 0, 4, 0, -1));
    f.Put(1, IOCard(122, 1, 4, 0, -1));
    // Slot 10: port 1 in mono entries, port 2 in 32-bit float. Slot 20: both ports plain, port 2 fed by a link.
    f.Put(9, DSPCard(3, 0x40, 0x80, mono(9, 6, 0) + mono(9, 6, 0x80) + Stereo(9, 2, 0x40, "I", -1) + Stereo(9, 2, 0xC0, "O", -1)));
    f.Put(19, DSPCard(3, 0x40, 0x40, Stereo(19, 3, 0, "i", -1) + Stereo(19, 3, 0x80, "o", -1) + Stereo(19, 2, 0x40, "I", -1) +
                                          Stereo(19, 2, 0xC0, "O", -1)));
    f.LinkTo(0x1401, 2);
    f.LinkTo(MakeChannelID(0, 1, 0), 1);
    // Each LinkFrom makes a link out of port 1 of slot 9 and of slot 19, the ports that are
    // changed.
    const int fed = f.LinkFrom(0x0A00, 2);
    const int fed2 = f.LinkFrom(0x1400, 2);
    // Item 30 - 12 = 18 gives level -12 on every plain digital port.
    ASSERT_TRUE(f.Set.HeadRoomBoxChange(Settings::Cell(-2, kRowSetAllUpper), 30 - 12));

    const auto levels = [&](int slot) {
        std::vector<int> out;
        const Bytes r = f.Slot(slot);
        for (int i = 0; i < Count(r); ++i)
            out.push_back(Lvl(r, i));
        return out;
    };
    // Channel 1 is a link target, so it and its partner channel 0 keep -1.
    EXPECT_EQ(levels(0), (std::vector<int>{-1, -1, -12, -12})) << "a linked target pair keeps its level";
    EXPECT_EQ(levels(1), (std::vector<int>{-1, -1, -1, -1}));
    // Slot 9's port 1 is in mono entries and all twelve change; port 2 is in float and keeps its
    // levels.
    EXPECT_EQ(levels(9), (std::vector<int>{-12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -12, -1, -1, -1, -1}));
    // Slot 19's port 2 is fed by the link into 0x1401 and keeps -1.
    EXPECT_EQ(levels(19), (std::vector<int>{-12, -12, -12, -12, -12, -12, -1, -1, -1, -1}));
    // Each changed port follows its links once, by its port word.
    EXPECT_EQ(f.Adaptations, (std::vector<Adapted>{{fed, 0, 0}, {fed2, 0, 0}}));
}

TEST(Levels, OneChannelOrAPortLine)
{
    Settings f;
    SetFrameType(f.Dev(), 1);
    f.Put(0, Digital());
    f.Put(1, IOCard(122, 1, 4, 0, -10));
    f.Put(9, DSPCard(3, 0x40, 0x40, Stereo(9, 2, 0, "i", -1) + Stereo(9, 2, 0x80, "o", -1) + Stereo(9, 2, 0x40, "I", -1) +
                                         Stereo(9, 2, 0xC0, "O", -1)));
    f.Put(19, DSPCard(2, 0xC0, 0, Stereo(19, 2, 0, "i", -1)));

    ASSERT_TRUE(f.Set.HeadRoomBoxChange(Settings::Cell(0, 5), 25));
    // Row 5 changes the mono pair 4/5 to 25 - 30 = -5; stereo entry 6 keeps -10.
    EXPECT_EQ((std::vector<int>{Lvl(f.Slot(0), 4), Lvl(f.Slot(0), 5), Lvl(f.Slot(0), 6)}), (std::vector<int>{-5, -5, -10}));
    EXPECT_EQ(Opt(f.Slot(0), 5), 0x02) << "the option bytes are not copied";
    ASSERT_TRUE(f.Set.HeadRoomBoxChange(Settings::Cell(1, 2), 0));
    // A 122 analog row changes only its own entry: item 0 gives -30 on entry 2.
    EXPECT_EQ((std::vector<int>{Lvl(f.Slot(1), 1), Lvl(f.Slot(1), 2), Lvl(f.Slot(1), 3)}), (std::vector<int>{-10, -30, -10}));

    // The port line of port 2 in the whole frame: every channel of port 2, nothing else.
    ASSERT_TRUE(f.Set.HeadRoomBoxChange(Settings::Cell(9, 2, 1, true), 20));
    std::vector<int> levels;
    for (int i = 0; i < 8; ++i)
        levels.push_back(Lvl(f.Slot(9), i));
    // On the port line of port 2 item 20 gives -10 on entries 4-7 only.
    EXPECT_EQ(levels, (std::vector<int>{-1, -1, -1, -1, -10, -10, -10, -10}));
    // One MADI channel in the single-slot view.
    ASSERT_TRUE(f.Set.HeadRoomBoxChange(Settings::Cell(9, 1, 0, false), 30));
    EXPECT_EQ(Lvl(f.Slot(9), 1), 0);
    EXPECT_EQ(Lvl(f.Slot(9), 0), -1);
    // A port in 32-bit float keeps its levels.
    EXPECT_FALSE(f.Set.HeadRoomBoxChange(Settings::Cell(19, 0, 0, true), 20));
    EXPECT_EQ(Lvl(f.Slot(19), 0), -1);
}

TEST(NumberFormat, FloatBitOfThePortFollowsToTheFedPort)
{
    Settings f;
    f.Put(9, DSPCard(3, 0x40, 0x40, Stereo(9, 2, 0, "i") + Stereo(9, 2, 0x80, "o") + Stereo(9, 2, 0x40, "I")));
    f.LinkTo(0x0A01, 2); // port 2 is fed too: that link is left alone
    const int fed = f.LinkFrom(0x0A01, 2);
    ASSERT_TRUE(f.Set.FloatBoxChange(Settings::Cell(9, 2, 1), 1));
    // The float bit is bit 7 of port 2's mode byte, so 0x40 becomes 0xC0 while port 1's byte 3
    // keeps 0x40.
    EXPECT_EQ(f.Slot(9)[4], 0xC0);
    EXPECT_EQ(f.Slot(9)[3] & 0xFE, 0x40);
    ASSERT_TRUE(f.Set.FloatBoxChange(Settings::Cell(9, 2, 1), 0));
    EXPECT_EQ(f.Slot(9)[4], 0x40);
    // Both changes follow only the out link from 0x0A01, with word 1 and flag 0; the link into
    // port 2 is not followed.
    EXPECT_EQ(f.Adaptations, (std::vector<Adapted>{{fed, 1, 0}, {fed, 1, 0}})) << "only the link the port feeds";
}

// ---- two linked frames ---------------------------------------------------------------------------

// Source device: a 111 in slot 0 and a one-port MADI card in slot 9; target device: a 111 in
// slot 2 and a MADI card in slot 9. A digital link out 4/5 -> in 0/1 and a MADI link port 1 -> port 1.
struct TwoFrames {
    RecordingHost Host;
    platform::ScriptedPrompter Prompts;
    TProject Project;
    int Src = 0, Dst = 0;
    // Editor and Set are built in the constructor body because they need Src, which AddDevice
    // fills in there.
    std::unique_ptr<FrameEditor> Editor;
    std::unique_ptr<ChannelSettings> Set;
    std::vector<Adapted> Adaptations;
    TDeviceLink Digital, Madi;
    TwoFrames()
    {
        // The project is initialised before devices are added.
        Project.InitProject();
        Src = Project.AddDevice();
        Dst = Project.AddDevice();
        Dev(Src).SetSetupData(0, IOCard(111, 0, 8, 8, -10));
        Dev(Dst).SetSetupData(2, IOCard(111, 2, 8, 8, -20));
        Dev(Src).SetSetupData(9, DSPCard(2, 0x40, 0, Stereo(9, 32, 0, "si", -3) + Stereo(9, 32, 0x80, "so", -3)));
        Dev(Dst).SetSetupData(9, DSPCard(2, 0x40, 0, Stereo(9, 32, 0, "ti", -9) + Stereo(9, 32, 0x80, "to", -9)));
        // A type 1 link from output channel 4 of slot 0 to input channel 0 of the target's slot 2.
        Digital = Link(1, 0, MakeChannelID(0, 4, 0x80), 2, MakeChannelID(2, 0, 0));
        // A type 2 link from port word 0x0A00 of slot 9 to the same word on the target.
        Madi = Link(2, 9, 0x0A00, 9, 0x0A00);
        Editor = std::make_unique<FrameEditor>(Project, Src, Prompts);
        Set = std::make_unique<ChannelSettings>(Project, Src, *Editor);
        // Unlike Settings, each follow-up is recorded and then applied to a copy of the link, so
        // the target records really change.
        Editor->AdaptLink = [this](const TDeviceLink& l, int word, int flag) {
            Adaptations.push_back({l.ID, word, flag});
            TDeviceLink link = l;
            AdaptLink(Project, link, word, flag != 0);
        };
    }
    TDevice& Dev(int d) { return *Project.Device(d); }
    Bytes Slot(int d, int s) { return Dev(d).GetSetupData(static_cast<std::uint8_t>(s)); }
    TDeviceLink Link(int type, int sslot, int sport, int tslot, int tport)
    {
        TDeviceLink l;
        l.SDev = static_cast<std::uint8_t>(Src);
        l.SSlot = static_cast<std::uint8_t>(sslot);
        l.SPort = static_cast<std::uint16_t>(sport);
        l.TDev = static_cast<std::uint8_t>(Dst);
        l.TSlot = static_cast<std::uint8_t>(tslot);
        l.TPort = static_cast<std::uint16_t>(tport);
        l.Type = static_cast<std::uint8_t>(type);
        // The ID from AddDeviceLink is stored in the returned copy so tests can match it against
        // recorded follow-ups.
        l.ID = static_cast<std::uint8_t>(AddDeviceLink(Project, l));
        return l;
    }
};

TEST(LinkedFrames, TheTargetFollowsEachKindOfChange)
{
    TwoFrames f;
    const int out4 = MakeChannelID(0, 4, 0x80);

    ASSERT_TRUE(f.Set->DitherBoxChange(Settings::Cell(0, 4), 2));
    // The dither of source output 4 reaches target input 0; HeadRoom item 25 then gives -5 there.
    EXPECT_EQ(Opt(f.Slot(f.Dst, 2), 0), 2);
    ASSERT_TRUE(f.Set->HeadRoomBoxChange(Settings::Cell(0, 4), 25));
    EXPECT_EQ(Lvl(f.Slot(f.Dst, 2), 0), -5);
    ASSERT_TRUE(f.Set->StereoBoxChange(Settings::Cell(0, 5), 1));
    EXPECT_EQ(ID(f.Slot(f.Dst, 2), 0), MakeChannelID(2, 0, 0x2000)) << "the target pair became stereo";
    // Joining source outputs 4/5 joins target inputs 0/1, so the target card drops from 8 entries
    // to 7.
    EXPECT_EQ(Count(f.Slot(f.Dst, 2)), 7);
    ASSERT_TRUE(f.Set->DigiModeBoxChange(Settings::Cell(-2, kRowSetAllLower), 1));
    // The SP/DIF format sets bit 7 on the target input, 0x02 becoming 0x82.
    EXPECT_EQ(Opt(f.Slot(f.Dst, 2), 0), 0x82);
    EXPECT_EQ(f.Adaptations, (std::vector<Adapted>{{f.Digital.ID, out4, 0},
                                                   {f.Digital.ID, out4, 0},
                                                   {f.Digital.ID, out4 | 0x2000, 1},
                                                   {f.Digital.ID, out4 | 0x2000, 0}}));

    f.Adaptations.clear();
    ASSERT_TRUE(f.Set->MADIChannelsChange(Settings::Cell(9, 0, 0), 0));
    Bytes t = f.Slot(f.Dst, 9);
    // The target's inputs follow the source's port 1 outputs, down to 28 pairs, and take their
    // labels.
    EXPECT_EQ(Count(t), 28 + 32) << "56 inputs mirrored, the target's outputs untouched";
    EXPECT_EQ(Name(t, 27), "so54");
    EXPECT_EQ(t[3] & 0xFE, 0x00);
    ASSERT_TRUE(f.Set->FloatBoxChange(Settings::Cell(9, 0, 0), 1));
    EXPECT_EQ(f.Slot(f.Dst, 9)[3] & 0x80, 0x80);
    ASSERT_TRUE(f.Set->FloatBoxChange(Settings::Cell(9, 0, 0), 0));
    ASSERT_TRUE(f.Set->HeadRoomBoxChange(Settings::Cell(-2, kRowSetAllUpper), 30 - 14));
    t = f.Slot(f.Dst, 9);
    EXPECT_EQ(Lvl(t, 0), -14);
    EXPECT_EQ(Lvl(t, 27), -14);
    // Entry 28 is the first target output and keeps its -9; the mirrored inputs get -14.
    EXPECT_EQ(Lvl(t, 28), -9);
    // The set-all level change also touches slot 0's output 4/5, so its follow-up comes before the
    // last MADI one.
    EXPECT_EQ(f.Adaptations, (std::vector<Adapted>{{f.Madi.ID, 0, 0}, {f.Madi.ID, 0, 0}, {f.Madi.ID, 0, 0},
                                                   {f.Digital.ID, out4 | 0x2000, 0}, {f.Madi.ID, 0, 0}}));
}

} // namespace
} // namespace kvr::app::frameio::test
