/*
 * Checks the record-editing helpers behind device links: WalkMadiGroups finding where each MADI
 * port's groups end, JoinStereoEntry and SplitStereoEntry merging and splitting channel entries in
 * place, and AdaptLink rewriting the target card (and, for a MADI link of direction 2, the source
 * card too) to follow the linked source. Records are byte vectors of 24-byte channel entries from
 * byte 4 (I/O cards) or byte 8 (DSP cards), each with a 16-byte label, a big-endian ID at 16 and
 * an option byte at 18. The Linked fixture owns a two-device project and logs each stereo-source
 * hook call.
 */
#include <gtest/gtest.h>

#include "../../model/recordinghost.h"
#include "app/frameio/linkadapt.h"
#include "framefixture.h"
#include "model/adaptationhooks.h"
#include "model/cardrecords.h"

namespace kvr::app::frameio::test {
namespace {

using namespace model;
using model::test::RecordingHost;

// Reads entry i's channel ID, the big-endian word at byte 16 of the entry; pass base 8 for DSP
// card records, so entry 5 of a DSP card sits at 8 + 120 + 16 = 144.
int IDAt(const Bytes& r, int i, std::size_t base = 4) { return readBE16(r, base + 24 * static_cast<std::size_t>(i) + 16); }
std::string NameAt(const Bytes& r, int i, std::size_t base = 4)
{
    // A label fills 16 bytes and need not end in a NUL, so strnlen caps the read before the ID
    // field.
    const auto* p = reinterpret_cast<const char*>(r.data() + base + 24 * static_cast<std::size_t>(i));
    return std::string(p, strnlen(p, 16));
}

// 111 card in slot 0: 8 mono channels (inputs 0-3, outputs 4-7) and 8 GPIO labels.
Bytes Card111() { return IOCard(111, 0, 8, 8); }

// Builds a DSP card record of the given kind; the tests below use kind 2 for one MADI port and
// kind 3 for two.
Bytes Madi(int kind, int mode1, const std::vector<Channel>& entries) { return DSPCard(kind, mode1, 0, entries); }

// The four ends are running entry counts for port 1 inputs, port 1 outputs, port 2 inputs and port
// 2 outputs, the groups marked by flags 0, 0x80, 0x40 and 0xC0 in the cases; an absent group ends
// where the one before it did, so groups of 2, 3, 1 and 2 entries give {2, 5, 6, 8}.
TEST(MadiGroupWalk, GroupEndsByDirectionChanges)
{
    const struct {
        const char* what;
        std::vector<Channel> entries;
        MadiGroupEnds ends;
    } cases[] = {
        {"two ports", Stereo(9, 2, 0, "a") + Stereo(9, 3, 0x80, "b") + Stereo(9, 1, 0x40, "c") + Stereo(9, 2, 0xC0, "d"), {2, 5, 6, 8}},
        {"inputs only", Stereo(9, 3, 0, "a"), {3, 3, 3, 3}},
        {"outputs only", Stereo(9, 2, 0x80, "a"), {2, 2, 2, 2}},
        {"no entries", {}, {0, 0, 0, 0}},
        {"port 2 without outputs", Stereo(9, 1, 0, "a") + Stereo(9, 1, 0x80, "b") + Stereo(9, 2, 0x40, "c"), {1, 2, 4, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WalkMadiGroups(Madi(3, 0, c.entries)), c.ends) << c.what;
}

TEST(StereoEntries, JoinMergesOnlyTheTruePartner)
{
    Bytes joined = Card111();
    // Joining from the odd entry 5 merges it with its even partner 4 and answers the merged
    // entry's index, 4.
    ASSERT_EQ(JoinStereoEntry(joined, 5), 4);
    // Byte 2 holds the channel entry count, 8 before the join.
    EXPECT_EQ(joined[2], 7);
    // The merged ID keeps the even channel and the output flag 0x80 and gains the stereo flag
    // 0x2000.
    EXPECT_EQ(IDAt(joined, 4), MakeChannelID(0, 4, 0x2080));
    EXPECT_EQ(NameAt(joined, 4), "Ch5");
    // Entries after the pair move up one place: the old entry 6, labelled Ch7, is now entry 5.
    EXPECT_EQ(NameAt(joined, 5), "Ch7");
    EXPECT_EQ(NameAt(joined, 7), "G1") << "GPIO labels follow the channel entries directly";
    // The record shrinks by exactly one 24-byte entry and matches the size computed from its
    // header.
    EXPECT_EQ(joined.size(), static_cast<std::size_t>(CalcCardRecordSize(joined)));
    // Starting from the even entry of the same pair gives the same bytes.
    Bytes fromEven = Card111();
    EXPECT_EQ(JoinStereoEntry(fromEven, 4), 4);
    EXPECT_EQ(fromEven, joined);

    // Entries with no partner inside the channel list stay as they are.
    Bytes threeMono = IOCard(111, 0, 3, 2);
    Bytes oddFirst = IOCard(111, 0, 2, 2);
    // Writes an ID with channel 1 into entry 0 (byte 4 + 16), so the list opens on an odd channel
    // whose even partner is not in it.
    writeBE16(oddFirst, 4 + 16, static_cast<std::uint16_t>(MakeChannelID(0, 1, 0)));
    Bytes stereo = Card111();
    JoinStereoEntry(stereo, 0);
    const struct {
        const char* what;
        Bytes* record;
        int index;
    } cases[] = {
        {"last channel of an odd list", &threeMono, 2},
        {"odd channel first", &oddFirst, 0},
        {"already stereo", &stereo, 0},
        {"before the list", &threeMono, -1},
        {"past the list", &threeMono, 3},
    };
    // Every refused join answers -1 and leaves the record byte for byte as it was.
    for (const auto& c : cases) {
        const Bytes before = *c.record;
        EXPECT_EQ(JoinStereoEntry(*c.record, c.index), -1) << c.what;
        EXPECT_EQ(*c.record, before) << c.what;
    }
}

TEST(StereoEntries, SplitGivesTheOddChannelACopy)
{
    // Six stereo input entries; entry 5 covers channels 10 and 11 and carries the label In10.
    Bytes madi = Madi(2, 0, Stereo(9, 6, 0, "In"));
    // Splitting entry 5 inserts a second entry after it: the count goes from 6 to 7 and both
    // halves keep the pair's label.
    ASSERT_TRUE(SplitStereoEntry(madi, 5));
    EXPECT_EQ(DSPChannelCount(madi), 7);
    EXPECT_EQ(IDAt(madi, 5, 8), MakeChannelID(9, 10, 0));
    EXPECT_EQ(IDAt(madi, 6, 8), MakeChannelID(9, 11, 0));
    EXPECT_EQ(NameAt(madi, 5, 8), "In10");
    EXPECT_EQ(NameAt(madi, 6, 8), "In10");
    EXPECT_EQ(madi.size(), 8u + 24 * 7);

    Bytes io = Card111();
    // Joins channels 2 and 3 (labels Ch3 and Ch4), then splits the merged entry again.
    const int merged = JoinStereoEntry(io, 2);
    ASSERT_TRUE(SplitStereoEntry(io, merged));
    Bytes expected = Card111();
    // Only the odd entry's label digit differs from the fresh card: Ch4 has become Ch3.
    expected[4 + 24 * 3 + 2] = '3'; // the odd channel carries the pair's label
    EXPECT_EQ(io, expected) << "join then split gives the pair back";
}

TEST(StereoEntries, SplitOfAMono111EntrySharesTheOptionWithItsPartnerOnly)
{
    Bytes io = Card111();
    // Sets option byte 18 of mono entry 2; the split is expected to copy it to entry 3, its
    // partner, and nowhere else.
    io[4 + 24 * 2 + 18] = 0x05;
    ASSERT_TRUE(SplitStereoEntry(io, 2));
    EXPECT_EQ(io[4 + 24 * 3 + 18], 0x05);

    // The last channel of an odd list: the bytes after it are a GPIO label.
    Bytes last = IOCard(111, 0, 3, 2);
    last[4 + 24 * 2 + 18] = 0x05;
    const Bytes before = last;
    // Neither the unpaired last entry nor the odd entry 1 can be split, and the record keeps every
    // byte.
    EXPECT_FALSE(SplitStereoEntry(last, 2));
    EXPECT_FALSE(SplitStereoEntry(last, 1)) << "an odd channel is the second of its pair";
    EXPECT_EQ(last, before);
    // A 122 card's entry 0 is refused too, unlike the 111 case above.
    Bytes other = IOCard(122, 0, 4, 0);
    EXPECT_FALSE(SplitStereoEntry(other, 0));
}

// Two frames: an analog or digital card in slot 0 of the source and slot 2 of the target.
struct Linked {
    RecordingHost Host;
    TProject Project;
    int Src = 0, Dst = 0;
    std::vector<std::pair<int, int>> StereoUsers; // device, word
    // Creates two devices and installs the stereo-source hook, which logs the device (Src or Dst,
    // told apart by address) and the word of each call.
    Linked()
    {
        Project.InitProject();
        Src = Project.AddDevice();
        Dst = Project.AddDevice();
        Adaptation().AdaptStereoSources = [this](TDevice& d, int w) {
            StereoUsers.push_back({&d == Project.Device(Src) ? Src : Dst, w});
        };
    }
    // The hook captures this, so it is cleared before the fixture is destroyed.
    ~Linked() { Adaptation().AdaptStereoSources = nullptr; }
    TDevice& Dev(int d) { return *Project.Device(d); }
    // Returns the setup record stored for slot s of device d, as a Bytes value.
    Bytes Slot(int d, int s) { return Dev(d).GetSetupData(static_cast<std::uint8_t>(s)); }
    // Defaults match where the tests place cards, source slot 0 and target slot 2; the ID is the
    // index AddDeviceLink answered, which GetDeviceLink reads back.
    TDeviceLink Link(int type, int sport, int tport, int tslot = 2, int sslot = 0)
    {
        TDeviceLink l;
        l.SDev = static_cast<std::uint8_t>(Src);
        l.SSlot = static_cast<std::uint8_t>(sslot);
        l.SPort = static_cast<std::uint16_t>(sport);
        l.TDev = static_cast<std::uint8_t>(Dst);
        l.TSlot = static_cast<std::uint8_t>(tslot);
        l.TPort = static_cast<std::uint16_t>(tport);
        l.Type = static_cast<std::uint8_t>(type);
        l.ID = static_cast<std::uint8_t>(AddDeviceLink(Project, l));
        return l;
    }
};

TEST(AdaptLink, ChannelLinksCopyNamesOptionsAndLayout)
{
    // The link runs from output channel 4 of slot 0 (label Ch5) to input channel 0 of slot 2.
    const int out4 = MakeChannelID(0, 4, 0x80);
    const int in0 = MakeChannelID(2, 0, 0);
    // Users are adapted exactly in the cases where the link changes the target between mono and
    // stereo; a matching layout leaves them alone.
    const struct {
        const char* what;
        int type;
        bool sourceStereo, targetStereo;
        int targetEntries; // channel entries of the target afterwards
        int targetOption;  // entry 0's option byte afterwards (source 0x0D, target 0x02)
        bool users;        // stereo users of the target adapted
    } cases[] = {
        {"analog mono onto mono", 0, false, false, 8, 0x05, false},
        {"digital mono onto mono", 1, false, false, 8, 0x05, false},
        {"analog stereo onto mono pair", 0, true, false, 7, 0x02, true},
        {"digital stereo onto mono pair", 1, true, false, 7, 0x05, true},
        {"analog mono onto stereo", 0, false, true, 8, 0x05, true},
        {"analog stereo onto stereo", 0, true, true, 7, 0x02, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Linked f;
        // Type 0 links pair 122 cards and type 1 links pair 222 cards.
        const int card = c.type == 0 ? 122 : 222;
        Bytes src = IOCard(card, 0, 8, 0, -7, 0x0D);
        Bytes dst = IOCard(card, 2, 8, 0, -20, 0x02);
        if (c.sourceStereo)
            JoinStereoEntry(src, 4);
        if (c.targetStereo)
            JoinStereoEntry(dst, 0);
        f.Dev(f.Src).SetSetupData(0, src);
        f.Dev(f.Dst).SetSetupData(2, dst);
        // A port word gains the stereo flag 0x2000 when that side's pair was joined.
        const int sport = out4 | (c.sourceStereo ? 0x2000 : 0);
        const int tport = in0 | (c.targetStereo ? 0x2000 : 0);
        TDeviceLink link = f.Link(c.type, sport, tport);

        // The third argument names the source channel that changed; here it is the link's own
        // source.
        ASSERT_TRUE(AdaptLink(f.Project, link, sport, true));
        const Bytes after = f.Slot(f.Dst, 2);
        EXPECT_EQ(after[2], c.targetEntries);
        EXPECT_EQ(IDAt(after, 0), in0 | (c.sourceStereo ? 0x2000 : 0));
        EXPECT_EQ(NameAt(after, 0), "Ch5");
        // The level byte at offset 19 of entry 0 holds the source's -7 in every case.
        EXPECT_EQ(static_cast<std::int8_t>(after[4 + 19]), -7);
        EXPECT_EQ(after[4 + 18], c.targetOption);
        // With a mono source the target's entry 1 is a separate channel 1: it keeps its label Ch2
        // when the target was mono, or carries the copied Ch5 after a stereo target was split.
        if (!c.sourceStereo) {
            EXPECT_EQ(NameAt(after, 1), c.targetStereo ? "Ch5" : "Ch2");
            EXPECT_EQ(IDAt(after, 1), in0 | 1);
        }
        TDeviceLink stored;
        ASSERT_EQ(GetDeviceLink(f.Project, link.ID, stored), 1);
        EXPECT_EQ(stored.TPort, in0 | (c.sourceStereo ? 0x2000 : 0)) << "the link names the target channel as it is now";
        using Users = std::vector<std::pair<int, int>>;
        // The hook is expected once, on the target device, with the input word carrying the
        // source's stereo flag.
        const Users expected = c.users ? Users{{f.Dst, in0 | (sport & 0x2000)}} : Users{};
        EXPECT_EQ(f.StereoUsers, expected);
        EXPECT_TRUE(f.Host.shown.empty());
    }
}

TEST(AdaptLink, ChannelLinkFollowsOnlyItsOwnSourceChannel)
{
    Linked f;
    f.Dev(f.Src).SetSetupData(0, IOCard(122, 0, 8, 0));
    const Bytes dst = IOCard(122, 2, 8, 0);
    f.Dev(f.Dst).SetSetupData(2, dst);
    TDeviceLink link = f.Link(0, MakeChannelID(0, 4, 0x80), MakeChannelID(2, 0, 0));
    // The changed channel, output 5, is not this link's source (output 4), so AdaptLink answers
    // true and writes nothing.
    EXPECT_TRUE(AdaptLink(f.Project, link, MakeChannelID(0, 5, 0x80), true));
    // A link whose source channel 30 is not in the card also answers true without writing.
    TDeviceLink unknown = f.Link(0, MakeChannelID(0, 30, 0x80), MakeChannelID(2, 0, 0));
    EXPECT_TRUE(AdaptLink(f.Project, unknown, MakeChannelID(0, 30, 0x80), true));
    EXPECT_EQ(f.Slot(f.Dst, 2), dst);
}

TEST(AdaptLink, MissingCardOrDeviceIsAnErrorAndChangesNothing)
{
    const struct {
        const char* what;
        int tdev, tslot;
    } cases[] = {
        {"empty target slot", 1, 3},
        {"device past the list", 9, 2},
        {"slot past the frame", 1, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Linked f;
        f.Dev(f.Src).SetSetupData(0, IOCard(122, 0, 8, 0));
        f.Dev(f.Dst).SetSetupData(2, IOCard(122, 2, 8, 0));
        TDeviceLink link = f.Link(0, MakeChannelID(0, 4, 0x80), MakeChannelID(2, 0, 0));
        link.TDev = static_cast<std::uint8_t>(c.tdev);
        link.TSlot = static_cast<std::uint8_t>(c.tslot);
        // Each bad target is refused with a single error text and leaves slot 2 of Dst untouched.
        EXPECT_FALSE(AdaptLink(f.Project, link, MakeChannelID(0, 4, 0x80), true));
        EXPECT_EQ(f.Host.Texts(), std::vector<std::string>{
                                      "Error: CX4AppForm->AdaptLink: Cordex4 found an empty card slot which is used as device link!"});
        EXPECT_EQ(f.Slot(f.Dst, 2), IOCard(122, 2, 8, 0));
    }
}

// Fills a device image so that one more channel entry does not fit.
void FillImage(TDevice& d)
{
    // Binary search for the longest block SetData accepts under key 250: lo is a length taken as
    // accepted and hi one taken as refused, so they close to neighbours, say 1000 and 1001 when
    // 1000 bytes fit.
    std::size_t lo = 0, hi = TDevice::ImageSize;
    while (lo + 1 < hi) {
        const std::size_t mid = (lo + hi) / 2;
        (d.SetData(250, Bytes(mid, 0x11)) ? lo : hi) = mid;
    }
    // The last probe may have been refused, so the longest accepted block is stored once more.
    ASSERT_TRUE(d.SetData(250, Bytes(lo, 0x11)));
}

TEST(AdaptLink, TargetThatCannotBeStoredAnswersFalse)
{
    Linked f;
    f.Dev(f.Src).SetSetupData(0, IOCard(122, 0, 8, 0));
    Bytes dst = IOCard(122, 2, 8, 0);
    JoinStereoEntry(dst, 0);
    f.Dev(f.Dst).SetSetupData(2, dst);
    FillImage(f.Dev(f.Dst));
    f.Host.shown.clear();
    // The target pair is stereo (0x2000) while the source is mono, so adapting has to split it,
    // which the full image cannot hold.
    TDeviceLink link = f.Link(0, MakeChannelID(0, 4, 0x80), MakeChannelID(2, 0, 0x2000));
    EXPECT_FALSE(AdaptLink(f.Project, link, MakeChannelID(0, 4, 0x80), true)) << "the split needs 24 more bytes";
    EXPECT_EQ(f.Slot(f.Dst, 2), dst);
}

// Logs each progress call as text so a test can compare the whole sequence.
struct Progress : LinkProgress {
    std::vector<std::string> Calls;
    void Start(int m) override { Calls.push_back("start " + std::to_string(m)); }
    void Step() override { Calls.push_back("step"); }
    void Finish() override { Calls.push_back("finish"); }
};

TEST(AdaptLink, MadiPortMirrorsTheSourcePort)
{
    // Source in slot 10: one port (kind 2), 2 stereo inputs, 28 stereo outputs (56 channels).
    const auto srcEntries = Stereo(9, 2, 0, "SI") + Stereo(9, 28, 0x80, "SO");
    // Target: two ports (kind 3), port 2 with 64 inputs and 2 outputs, port 1 with one pair each.
    const auto dstEntries = Stereo(19, 1, 0, "P1I") + Stereo(19, 1, 0x80, "P1O") + Stereo(19, 32, 0x40, "TI") +
                            Stereo(19, 1, 0xC0, "TO");
    const struct {
        const char* what;
        int direction;
        int inputs, outputs; // of target port 2 afterwards
        const char* firstOutput;
    } cases[] = {
        {"one way", 0, 28, 1, "TO0"},
        {"both ways", 1, 28, 2, "SI0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Linked f;
        f.Dev(f.Src).SetSetupData(9, DSPCard(2, 0x00, 0, srcEntries));
        f.Dev(f.Dst).SetSetupData(19, DSPCard(3, 0x00, 0x40, dstEntries));
        // A port word holds the slot number in its high byte and the port index in its low byte:
        // 0x0A00 is slot 10 (index 9) port 1, 0x1401 slot 20 (index 19) port 2.
        TDeviceLink link = f.Link(2, 0x0A00, 0x1401, 19, 9);
        // Direction 0 copies the source's outputs to the target port's inputs only; direction 1
        // also copies the source's inputs to the target port's outputs.
        link.Direction = static_cast<std::uint8_t>(c.direction);
        Progress bar;
        ASSERT_TRUE(AdaptLink(f.Project, link, 0, true, &bar));
        const Bytes after = f.Slot(f.Dst, 19);
        const int n = DSPChannelCount(after);
        ASSERT_EQ(n, 2 + c.inputs + c.outputs);
        // n counts port 1's two entries plus port 2's new inputs and outputs; one way gives 2 + 28
        // + 1 = 31.
        EXPECT_EQ(after.size(), 8u + 24 * static_cast<std::size_t>(n));
        EXPECT_EQ(WalkMadiGroups(after), (MadiGroupEnds{1, 2, 2 + c.inputs, n}));
        EXPECT_EQ(NameAt(after, 0, 8), "P1I0") << "port 1 untouched";
        EXPECT_EQ(NameAt(after, 1, 8), "P1O0");
        EXPECT_EQ(NameAt(after, 2, 8), "SO0");
        EXPECT_EQ(IDAt(after, 2, 8), MakeChannelID(19, 0, 0x2040)) << "an input of target port 2";
        // Stereo labels carry the even channel number, so entry 27 of the SO group is channel 54.
        EXPECT_EQ(NameAt(after, 2 + 27, 8), "SO54");
        EXPECT_EQ(NameAt(after, 2 + c.inputs, 8), c.firstOutput);
        EXPECT_EQ(IDAt(after, 2 + c.inputs, 8), MakeChannelID(19, 0, 0x20C0));
        // Byte 4 holds port 2's mode and byte 3 port 1's; the source stored 0x00 in its byte 3.
        EXPECT_EQ(after[4], 0x00) << "port 2 takes the source port's 56-channel mode";
        EXPECT_EQ(after[3], 0x00);
        EXPECT_EQ(bar.Calls, (std::vector<std::string>{"start " + std::to_string(30 + n), "finish"}))
            << "no channel changed between mono and stereo";
        // The source record is left exactly as built.
        EXPECT_EQ(f.Slot(f.Src, 9), DSPCard(2, 0x00, 0, srcEntries));
    }
}

TEST(AdaptLink, MadiLinkOfDirectionTwoAlsoMirrorsTheTargetIntoTheSource)
{
    // Source in slot 10, one port: 2 stereo inputs, 3 outputs. Target in slot 20, port 2 of two:
    // 4 inputs and 3 outputs.
    const auto srcEntries = Stereo(9, 2, 0, "SI") + Stereo(9, 3, 0x80, "SO");
    const auto dstEntries = Stereo(19, 1, 0, "P1I") + Stereo(19, 1, 0x80, "P1O") + Stereo(19, 4, 0x40, "TI") +
                            Stereo(19, 3, 0xC0, "TO");
    Linked f;
    f.Dev(f.Src).SetSetupData(9, DSPCard(2, 0x40, 0, srcEntries));
    f.Dev(f.Dst).SetSetupData(19, DSPCard(3, 0x00, 0x00, dstEntries));
    TDeviceLink link = f.Link(2, 0x0A00, 0x1401, 19, 9);
    // Direction 2 writes back into the source as well as into the target.
    link.Direction = 2;
    Progress bar;
    ASSERT_TRUE(AdaptLink(f.Project, link, 0, true, &bar));
    const Bytes target = f.Slot(f.Dst, 19);
    EXPECT_EQ(WalkMadiGroups(target), (MadiGroupEnds{1, 2, 5, 8})) << "port 2 takes the source's 3 outputs";
    EXPECT_EQ(NameAt(target, 2, 8), "SO0");
    EXPECT_EQ(NameAt(target, 5, 8), "TO0") << "the target's outputs stay";
    EXPECT_EQ(target[4], 0x40);
    const Bytes source = f.Slot(f.Src, 9);
    EXPECT_EQ(WalkMadiGroups(source), (MadiGroupEnds{3, 6, 6, 6})) << "the source's inputs take the target's 3 outputs";
    EXPECT_EQ(source.size(), 8u + 24 * 6);
    EXPECT_EQ(NameAt(source, 0, 8), "TO0");
    // Labels TO0, TO2 and TO4 show the copied entries keep their names while their IDs are rebuilt
    // for the source card.
    EXPECT_EQ(NameAt(source, 2, 8), "TO4");
    EXPECT_EQ(IDAt(source, 0, 8), MakeChannelID(9, 0, 0x2000)) << "an input of the source's slot and port";
    EXPECT_EQ(IDAt(source, 2, 8), MakeChannelID(9, 4, 0x2000));
    EXPECT_EQ(NameAt(source, 3, 8), "SO0") << "the source's outputs stay";
    EXPECT_EQ(bar.Calls, (std::vector<std::string>{"start 14", "finish"}));

    // When the source device cannot take its grown record, neither card changes.
    Linked full;
    full.Dev(full.Src).SetSetupData(9, DSPCard(2, 0x40, 0, srcEntries));
    full.Dev(full.Dst).SetSetupData(19, DSPCard(3, 0x00, 0x00, dstEntries));
    // Only the source's image is full; the target has room, yet it is expected to stay unchanged
    // too.
    FillImage(full.Dev(full.Src));
    TDeviceLink refused = full.Link(2, 0x0A00, 0x1401, 19, 9);
    refused.Direction = 2;
    EXPECT_FALSE(AdaptLink(full.Project, refused, 0, true));
    EXPECT_EQ(full.Slot(full.Src, 9), DSPCard(2, 0x40, 0, srcEntries));
    EXPECT_EQ(full.Slot(full.Dst, 19), DSPCard(3, 0x00, 0x00, dstEntries));
}

TEST(AdaptLink, MadiStereoUsersFollowChannelsThatChangedLayout)
{
    Linked f;
    Bytes srcCard = DSPCard(2, 0x40, 0, Stereo(9, 1, 0, "SI") + Stereo(9, 2, 0x80, "SO"));
    // Splitting entry 1, the first output pair, gives two mono outputs, so the target's matching
    // input pair has to change layout.
    ASSERT_TRUE(SplitStereoEntry(srcCard, 1)); // output channels 0 and 1 now mono
    f.Dev(f.Src).SetSetupData(9, srcCard);
    f.Dev(f.Dst).SetSetupData(19, DSPCard(2, 0x00, 0, Stereo(19, 2, 0, "TI") + Stereo(19, 1, 0x80, "TO")));
    TDeviceLink link = f.Link(2, 0x0A00, 0x1400, 19, 9);
    Progress bar;
    ASSERT_TRUE(AdaptLink(f.Project, link, 0, true, &bar));
    // One step for the one entry that changed between stereo and mono.
    EXPECT_EQ(bar.Calls, (std::vector<std::string>{"start 8", "step", "finish"}));
    // The hook gets the target's input channel 0, now mono.
    EXPECT_EQ(f.StereoUsers, (std::vector<std::pair<int, int>>{{f.Dst, MakeChannelID(19, 0, 0)}}));
    // Byte 3 of the target takes the source's port mode 0x40.
    EXPECT_EQ(f.Slot(f.Dst, 19)[3], 0x40);

    Linked quiet;
    quiet.Dev(quiet.Src).SetSetupData(9, srcCard);
    quiet.Dev(quiet.Dst).SetSetupData(19, DSPCard(2, 0x00, 0, Stereo(19, 2, 0, "TI")));
    TDeviceLink noUsers = quiet.Link(2, 0x0A00, 0x1400, 19, 9);
    // With false as the fourth argument no stereo-user call is logged; bar keeps the calls from
    // the first run and is not checked again.
    ASSERT_TRUE(AdaptLink(quiet.Project, noUsers, 0, false, &bar));
    EXPECT_TRUE(quiet.StereoUsers.empty());
}

} // namespace
} // namespace kvr::app::frameio::test
