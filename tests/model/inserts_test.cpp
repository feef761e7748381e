/*
 * Tests the insert, global pool and slot-reference functions of the model by checking both what
 * the accessors return and the raw bytes of the stored structures. Most tests use a fresh TDevice
 * from the fixture, and the PoolAcrossDevices tests build a two-device TProject. The fixed and
 * switchable insert tests show that clearing the last record removes the whole structure, and that
 * damaged blocks read as absent without being rewritten. The pool tests cover the byte layout, the
 * line limit, the line-editing helpers and conversion of the older layout. They also show that
 * changing or deleting the pool source, deleting links or clearing a card slot releases pool-fed
 * channels, source list entries and key references.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "adaptrecorder.h"
#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/faderaccess.h"
#include "model/inserts.h"
#include "model/linkaccess.h"
#include "model/potaccess.h"
#include "model/project.h"
#include "model/smallrecordaccess.h"
#include "model/recordhooks.h"
#include "recordinghost.h"

namespace kvr::model {
namespace {

using Bytes = std::vector<std::uint8_t>;

// host and adapt are declared before dev, so each test's device is built after them and destroyed
// before them.
class Inserts : public ::testing::Test {
protected:
    test::RecordingHost host;
    test::AdaptRecorder adapt;
    TDevice dev;
};

TEST_F(Inserts, FixedInsertOfTheOwnPreFaderSourceIsRemoved)
{
    // The stored block is the two bytes 2 and 4 followed by one 4-byte record: fader number,
    // option, then the source in big-endian order.
    TFixedInsert rec{3, 0x11, 0x0305};
    SetFixedInsert(dev, 3, rec);
    EXPECT_EQ(dev.GetData(stFixedInsert), (Bytes{2, 4, 3, 0x11, 0x03, 0x05}));
    TFixedInsert out{3};
    EXPECT_TRUE(GetFixedInsert(dev, 3, out));
    EXPECT_EQ(out.Source, 0x0305);
    EXPECT_EQ(out.Option, 0x11);

    // The test name calls this source fader 3's own pre-fader source. SetFixedInsert sets it to
    // zero in the caller's record, and because no other record remains, it drops the structure.
    rec = {3, 0, static_cast<TAudioRef>(18944 + 6)};
    SetFixedInsert(dev, 3, rec);
    EXPECT_EQ(rec.Source, 0);
    Bytes payload;
    EXPECT_FALSE(dev.GetData(stFixedInsert, payload));
    // A miss still fills out: the source comes back as that own pre-fader value, not the 0x0305
    // left from the earlier read, and the option comes back as 0.
    EXPECT_FALSE(GetFixedInsert(dev, 3, out));
    EXPECT_EQ(out.Source, 18944 + 6);
    EXPECT_EQ(out.Option, 0);
}

TEST_F(Inserts, TrimFixedInsertsDropsFadersThatAreGone)
{
    for (int f : {1, 9, 4}) {
        TFixedInsert rec{static_cast<std::uint8_t>(f), 0, 0x0101};
        SetFixedInsert(dev, f, rec);
    }
    auto header = dev.GetHeader();
    // Lowering the fader count to 8 leaves fader 9 outside the device, while faders 1 and 4 stay
    // inside it.
    header[dh::FaderCount] = 8;
    dev.SetHeader(header, false);
    TrimFixedInserts(dev); // through the record hooks, as a fader-module removal does
    EXPECT_EQ(dev.GetData(stFixedInsert), (Bytes{2, 4, 1, 0, 1, 1, 4, 0, 1, 1}));
    // Trimming an empty structure writes back just the two header bytes.
    dev.SetData(stFixedInsert, {});
    TrimFixedInsertPoints(dev);
    EXPECT_EQ(dev.GetData(stFixedInsert), (Bytes{2, 4}));
}

TEST_F(Inserts, SwitchableInserts)
{
    TSwitchableInsert out;
    // Clearing an insert that has none leaves the structure alone.
    TSwitchableInsert empty{5};
    SetSwitchableInsert(dev, 5, empty);
    Bytes payload;
    EXPECT_FALSE(dev.GetData(stInsert, payload));
    EXPECT_FALSE(GetSwitchableInsert(dev, 5, out));
    // On a miss, the label is filled with a default that numbers the insert one above its index,
    // so index 5 reads as "Insert 6".
    EXPECT_EQ(std::string(out.Label.data()), "Insert 6");

    TSwitchableInsert rec{5, 1, 1000, 0x0302, {}};
    std::memcpy(rec.Label.data(), "Hall", 4);
    SetSwitchableInsert(dev, 5, rec);
    // SetSwitchableInsert writes the limited routing value back into the caller's record: 1000
    // becomes 767. It is stored big-endian at offset 4 of the 24-byte payload.
    EXPECT_EQ(rec.Routing, 767);
    payload = dev.GetData(stInsert);
    ASSERT_EQ(payload.size(), 24u);
    EXPECT_EQ(readBE16(payload, 4), 767);
    ASSERT_TRUE(GetSwitchableInsert(dev, 5, out));
    EXPECT_EQ(out.Source, 0x0302);
    EXPECT_EQ(std::string(out.Label.data()), "Hall");

    // Return and label emptied: the routing still holds the point.
    TSwitchableInsert routed{5, 0, 4, 0, {}};
    SetSwitchableInsert(dev, 5, routed);
    ASSERT_TRUE(GetSwitchableInsert(dev, 5, out));
    EXPECT_EQ(out.Routing, 4);
    EXPECT_EQ(std::string(out.Label.data()), "");

    SetSwitchableInsert(dev, 5, empty);
    // Once the routing is empty as well, no field holds the point any longer, and the structure is
    // removed.
    EXPECT_FALSE(dev.GetData(stInsert, payload));
}

TEST_F(Inserts, DamagedInsertBlocksReadBounded)
{
    // The three blocks are an unknown first header byte (200), a record size of 0, and a record
    // cut short after two of its four bytes. Each must read as absent and stay byte-for-byte
    // unchanged.
    for (const Bytes& damaged : {Bytes{200, 4, 1}, Bytes{2, 0, 1, 2}, Bytes{2, 4, 3, 0}}) {
        dev.SetData(stFixedInsert, damaged);
        dev.SetData(stInsert, damaged);
        TFixedInsert f;
        TSwitchableInsert s;
        EXPECT_FALSE(GetFixedInsert(dev, 3, f));
        EXPECT_FALSE(GetSwitchableInsert(dev, 3, s));
        EXPECT_EQ(dev.GetData(stFixedInsert), damaged);
    }
}

// Count keeps the requested number even past kMaxPoolLines, so Pool(5, 12) can test the limit that
// SetGlobalPoolLines applies. Line i gets local input 0x0300 + i and remote output 0x0500 + i.
TGlobalPoolRecord Pool(std::uint32_t source, int lines)
{
    TGlobalPoolRecord pool;
    InitGlobalPoolLine(pool);
    pool.SourceDevice = source;
    pool.Count = static_cast<std::uint8_t>(lines);
    for (int i = 0; i < std::min(lines, kMaxPoolLines); ++i)
        pool.Lines[static_cast<std::size_t>(i)] = {static_cast<std::uint16_t>(0x0300 + i), static_cast<std::uint16_t>(0x0500 + i), 0, 0};
    return pool;
}

TEST_F(Inserts, PoolLayoutAndCountLimit)
{
    TGlobalPoolRecord out;
    // With no stored pool, the call returns 0. Once a pool is stored, it returns 1, even for a
    // damaged one.
    EXPECT_EQ(GetGlobalPoolLines(dev, out), 0);
    TGlobalPoolRecord pool = Pool(5, 12);
    SetGlobalPoolLines(dev, pool);
    // SetGlobalPoolLines clamps the caller's count from 12 to 10.
    EXPECT_EQ(pool.Count, 10);
    const Bytes payload = dev.GetData(stGlobalPool);
    // The layout is an 8-byte header followed by 10 lines of 6 bytes: 8 + 60 = 68. Byte 2 is the
    // line count, and the source device is a big-endian 32-bit value at offset 4.
    ASSERT_EQ(payload.size(), 8u + 60);
    EXPECT_EQ(payload[0], 8);
    EXPECT_EQ(payload[1], 6);
    EXPECT_EQ(payload[2], 10);
    EXPECT_EQ(readBE32(payload, 4), 5u);
    EXPECT_EQ(readBE16(payload, 8 + 6 * 9), 0x0309);
    ASSERT_EQ(GetGlobalPoolLines(dev, out), 1);
    EXPECT_EQ(out.Lines[9].RemoteOutput, 0x0509);

    DeletePoolLine(out, 0);
    EXPECT_EQ(out.Count, 9);
    EXPECT_EQ(out.Lines[0].LocalInput, 0x0301);
    EXPECT_TRUE(DeletePoolLineOfInput(out, 0x0305));
    EXPECT_FALSE(DeletePoolLineOfInput(out, 0x0305));
    EXPECT_EQ(out.Count, 8);
    // Lines past the count are not in use.
    EXPECT_TRUE(PoolUsesLocalInput(out, 0x0309));
    EXPECT_FALSE(PoolUsesLocalInput(out, 0x0305));
    EXPECT_TRUE(PoolUsesRemoteOutput(out, 0x0501));
    EXPECT_FALSE(PoolUsesRemoteOutput(out, 0x0500));
    // Index 8 is now past the count of 8, so a value written there is not seen by
    // PoolUsesLocalInput.
    out.Lines[8].LocalInput = 0x0377;
    EXPECT_FALSE(PoolUsesLocalInput(out, 0x0377));
    // AddPoolLine clears the new line (index 8), and the third call below stops at the limit of
    // 10.
    AddPoolLine(out);
    EXPECT_EQ(out.Count, 9);
    EXPECT_EQ(out.Lines[8].LocalInput, 0);
    AddPoolLine(out);
    AddPoolLine(out);
    EXPECT_EQ(out.Count, 10);

    // A source device of 0 removes the whole pool structure.
    pool.SourceDevice = 0;
    SetGlobalPoolLines(dev, pool);
    Bytes removed;
    EXPECT_FALSE(dev.GetData(stGlobalPool, removed));
}

TEST_F(Inserts, ChangingThePoolSourceReleasesPoolFedChannels)
{
    // 149 channels are added so that channel 149, the last one, is covered along with channel 2.
    for (int i = 0; i < 149; ++i)
        AddFaderChannel(dev);
    TFaderChannel channel;
    for (const int n : {2, 149}) {
        GetFaderChannel(dev, n, channel);
        channel.Source = static_cast<std::uint16_t>(kPoolFedSource + n);
        channel.PoolSource = 0x0302;
        SetFaderChannel(dev, n, channel);
    }
    TSourceList list;
    GetSourceList(dev, 1, list);
    list.Count = 2;
    // Entry 0 uses the pool form of the source, with bit 15 set (0x8302). Entry 1 uses the plain
    // 0x0302.
    list.Entries[0] = {0x8302, 0x8303, {}};
    list.Entries[1] = {0x0302, 0x0303, {}};
    SetSourceList(dev, 1, list);

    TGlobalPoolRecord pool = Pool(5, 2);
    SetGlobalPoolLines(dev, pool); // from no pool to device 5
    // The channels and source list are written again so the next two calls start from the same
    // pool-fed state, whatever the first change released.
    for (const int n : {2, 149}) {
        GetFaderChannel(dev, n, channel);
        channel.Source = static_cast<std::uint16_t>(kPoolFedSource + n);
        channel.PoolSource = 0x0302;
        SetFaderChannel(dev, n, channel);
    }
    SetSourceList(dev, 1, list);
    SetGlobalPoolLines(dev, pool); // same source: nothing released
    GetFaderChannel(dev, 149, channel);
    EXPECT_EQ(channel.PoolSource, 0x0302);

    // A different source device releases each pool-fed channel: both its source and its pool
    // source become 0. In the source list, only the entry with bit 15 set is cleared.
    pool.SourceDevice = 7;
    SetGlobalPoolLines(dev, pool);
    for (const int n : {2, 149}) {
        GetFaderChannel(dev, n, channel);
        EXPECT_EQ(channel.Source, 0) << n;
        EXPECT_EQ(channel.PoolSource, 0) << n;
    }
    GetSourceList(dev, 1, list);
    EXPECT_EQ(list.Entries[0].Left, 0);
    EXPECT_EQ(list.Entries[0].Right, 0);
    EXPECT_EQ(list.Entries[1].Left, 0x0302);
}

TEST_F(Inserts, ReleasingThePoolClearsPoolKeysOfEveryModuleTypeWithoutASharedTable)
{
    // Types 10, 13, 40 and 42 have their pool references cleared. Types 20 and 23, which the key
    // tests map to shared key tables, keep theirs.
    const struct {
        std::uint16_t type;
        bool cleared;
    } cases[] = {{10, true}, {13, true}, {40, true}, {42, true}, {20, false}, {23, false}};
    // A key without a label holds its pool sources all the same.
    for (const auto& c : cases) {
        for (const std::uint8_t label : {std::uint8_t{'K'}, std::uint8_t{0}}) {
            // The module is a 6-byte head, with its type little-endian in bytes 0 and 1 and its
            // record count in byte 5. It is followed by one 42-byte key record that holds the pool
            // source 0x8302 big-endian at offset 38.
            Bytes module(6, 0);
            writeLE16(module, 0, c.type);
            module[5] = 1;
            Bytes key(42, 0);
            key[1] = label;
            key[31] = 1;
            key[34] = 1;
            writeBE16(key, 38, 0x8302);
            module.insert(module.end(), key.begin(), key.end());
            dev.SetSetupData(100, module);
            ClearPoolSourceRefs(dev);
            const Bytes after = dev.GetSetupData(100);
            EXPECT_EQ(readBE16(after, 6 + 38), c.cleared ? 0 : 0x8302) << "module type " << c.type << ", label " << +label;
            EXPECT_EQ(after[6 + 34], c.cleared ? 0 : 1) << "module type " << c.type << ", label " << +label;
        }
    }
}

TEST_F(Inserts, OlderPoolLayoutIsConverted)
{
    // The older layout has a 6-byte header and 4-byte lines, each a local input then a remote
    // output, both big-endian.
    const Bytes old = {6, 4, 2, 0, 0, 0, 0x03, 0x01, 0x05, 0x11, 0x03, 0x02, 0x05, 0x12, 0x03, 0x13};
    dev.SetData(stGlobalPool, old);
    // Converting rewrites the header as 8 and 6 and widens each line to 6 bytes, with flags and
    // reserve set to zero. The call returns true when it converted and false when the layout is
    // already current.
    EXPECT_TRUE(FixGlobalPoolLines(dev));
    const Bytes fixed = dev.GetData(stGlobalPool);
    TGlobalPoolRecord pool;
    ASSERT_EQ(GetGlobalPoolLines(dev, pool), 1);
    EXPECT_EQ(fixed[0], 8);
    EXPECT_EQ(fixed[1], 6);
    EXPECT_EQ(pool.Count, 2);
    EXPECT_EQ(pool.Lines[1].LocalInput, 0x0302);
    EXPECT_EQ(pool.Lines[1].RemoteOutput, 0x0512);
    EXPECT_EQ(pool.Lines[1].Flags, 0);
    EXPECT_EQ(pool.Lines[1].Reserve, 0);
    EXPECT_FALSE(FixGlobalPoolLines(dev));
}

TEST_F(Inserts, DamagedPoolReadsBounded)
{
    // The cases are a lone header byte, a count of 10 with only part of one line present, and an
    // unknown header. Each still reports a pool, but with no lines, no source list on it, and no
    // change to the stored bytes.
    for (const Bytes& damaged : {Bytes{8}, Bytes{8, 6, 10, 0, 0, 0, 0, 5, 1, 2}, Bytes{250, 250, 10}}) {
        dev.SetData(stGlobalPool, damaged);
        TGlobalPoolRecord pool;
        ASSERT_EQ(GetGlobalPoolLines(dev, pool), 1);
        EXPECT_EQ(pool.Count, 0);
        EXPECT_EQ(IsSourceListOnGlobalPool(dev, 0), 0);
        EXPECT_EQ(dev.GetData(stGlobalPool), damaged);
    }
}

TEST_F(Inserts, RotarySelectorsOnThePool)
{
    TGlobalPoolRecord pool = Pool(5, 2);
    pool.Lines[1].Flags = 0x03;
    pool.Lines[1].Reserve = 0x32; // rotary selector position 2, monitor bus 2
    EXPECT_TRUE(IsRotarySelectorOnGlobalPool(pool, 2));
    EXPECT_FALSE(IsRotarySelectorOnGlobalPool(pool, 1));
    SetGlobalPoolLines(dev, pool);
    // The pool is stored before rotary selector 2 is given source list 4, and the lookup then
    // reports list 4 and not list 3.
    SetRotSelSourceList(dev, 2, 4);
    EXPECT_EQ(IsSourceListOnGlobalPool(dev, 4), 1);
    EXPECT_EQ(IsSourceListOnGlobalPool(dev, 3), 0);
}

TEST_F(Inserts, CardTypeOfChannel)
{
    // As in IOCard, the high byte of a channel is the slot plus one: 0x0A is slot 9, which a fresh
    // device reports as card type 848. A high byte of 0 names no slot.
    EXPECT_EQ(GetCardTypeOfChannel(dev, 0x0A05), 848); // slot 9
    EXPECT_EQ(GetCardTypeOfChannel(dev, 0x0305), 0);
    EXPECT_EQ(GetCardTypeOfChannel(dev, 0x0005), 0);
}

// The card is a 4-byte head with the channel count in byte 2, followed by 24-byte entries whose
// big-endian channel id at offset 16 is (slot + 1) << 8 | channel. Channel 1 also gets bit 0x40.
// For slot 2 with 2 channels, the ids are 0x0300 and 0x0341.
Bytes IOCard(int slot, int channels)
{
    Bytes card = {0, 222, static_cast<std::uint8_t>(channels), 0};
    for (int c = 0; c < channels; ++c) {
        Bytes entry(24, 0);
        writeBE16(entry, 16, static_cast<std::uint16_t>(((slot + 1) << 8) | (c == 1 ? 0x40 : 0) | c));
        card.insert(card.end(), entry.begin(), entry.end());
    }
    return card;
}

TEST(PoolAcrossDevices, LinkDeleteRemovesThePoolLineOfItsTargetPort)
{
    test::RecordingHost host;
    TProject project;
    project.AddDevice();
    project.AddDevice();
    TDevice& target = *project.Device(1);
    TGlobalPoolRecord pool = Pool(project.Device(0)->GetDeviceID(), 3);
    pool.Lines[1].LocalInput = 0x0312;
    SetGlobalPoolLines(target, pool);
    TDeviceLink link;
    link.SDev = 0;
    link.TDev = 1;
    link.TPort = 0x0312;
    link.Type = 1;
    ASSERT_GE(AddDeviceLink(project, link), 0);
    // The link is read back from the project to get the ID it was stored under, which
    // DeleteDeviceLink needs.
    GetDeviceLink(project, 0, link);
    DeleteDeviceLink(project, link.ID);
    TGlobalPoolRecord out;
    ASSERT_EQ(GetGlobalPoolLines(target, out), 1);
    EXPECT_EQ(out.Count, 2);
    EXPECT_EQ(out.Lines[1].LocalInput, 0x0302);
}

TEST(PoolAcrossDevices, MADILinkDeleteRemovesTheLinesOfEveryChannelOfTheDSPCard)
{
    test::RecordingHost host;
    TProject project;
    project.AddDevice();
    project.AddDevice();
    TDevice& target = *project.Device(1);
    // DSP card in slot 19: count 2 in the low 9 bits of the little-endian word, flags above.
    Bytes card = {0x03, 0x50, 0x02, 0xFE, 0, 2, 0, 0};
    for (const std::uint16_t id : {0x1401, 0x1402}) {
        Bytes entry(24, 0);
        writeBE16(entry, 16, id);
        card.insert(card.end(), entry.begin(), entry.end());
    }
    target.SetSetupData(19, card);
    TGlobalPoolRecord pool = Pool(project.Device(0)->GetDeviceID(), 3);
    // The lines become 0x1402, 0x0301 and 0x1401. Deleting the MADI link must remove both channels
    // of the slot-19 card and keep only 0x0301.
    pool.Lines[0].LocalInput = 0x1402;
    pool.Lines[2].LocalInput = 0x1401;
    SetGlobalPoolLines(target, pool);
    TDeviceLink link;
    link.TDev = 1;
    link.TSlot = 19;
    link.Type = 2;
    ASSERT_GE(AddDeviceLink(project, link), 0);
    GetDeviceLink(project, 0, link);
    DeleteDeviceLink(project, link.ID);
    TGlobalPoolRecord out;
    ASSERT_EQ(GetGlobalPoolLines(target, out), 1);
    EXPECT_EQ(out.Count, 1);
    EXPECT_EQ(out.Lines[0].LocalInput, 0x0301);
}

TEST(PoolAcrossDevices, ReplacedCardReleasesReferencesAndPoolFedChannels)
{
    test::RecordingHost host;
    test::AdaptRecorder adapt;
    TProject project;
    project.AddDevice();
    project.AddDevice();
    TDevice& source = *project.Device(0);
    TDevice& fed = *project.Device(1);
    source.SetSetupData(2, IOCard(2, 2));
    TGlobalPoolRecord pool = Pool(source.GetDeviceID(), 1);
    SetGlobalPoolLines(fed, pool);
    AddFaderChannel(fed);
    AddFaderChannel(fed);
    TFaderChannel channel;
    for (const int n : {1, 2}) {
        GetFaderChannel(fed, n, channel);
        channel.Source = static_cast<std::uint16_t>(kPoolFedSource + n);
        // Channel 1 is fed from 0x0300 and channel 2 from 0x0341, the two ids IOCard(2, 2) gives
        // the slot.
        channel.PoolSource = n == 1 ? 0x0300 : 0x0341;
        SetFaderChannel(fed, n, channel);
    }
    ClearSlotReferences(project, source.GetDeviceID(), 2, 64, 64);
    // References only to the channel with bit 6, pool-fed channels for every channel of the slot.
    EXPECT_EQ(adapt.calls, std::vector<std::string>{"audio 833 0"});
    for (const int n : {1, 2}) {
        GetFaderChannel(fed, n, channel);
        EXPECT_EQ(channel.Source, 0) << n;
    }
}

} // namespace
} // namespace kvr::model
