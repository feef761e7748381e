/*
 * Checks the device link codec: the encoding and text form of a TDeviceLink, the lowest free link
 * ID in a packed run of links, and the scoring that picks the link best matching a channel, device
 * and side.
 */
#include "model/devicelinks.h"

#include <gtest/gtest.h>

#include "recordfixture.h"

using namespace kvr::model;
using kvr::model::test::Link;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Packs links end to end as the functions under test read them, with Opt cleared on each copy.
Bytes Links(std::initializer_list<TDeviceLink> links)
{
    Bytes p;
    for (auto l : links) {
        l.Opt = 0;
        const auto r = EncodeDeviceLink(l);
        p.insert(p.end(), r.begin(), r.end());
    }
    return p;
}

} // namespace

TEST(DeviceLinks, TextForm)
{
    TDeviceLink l = Link(5, 1, 0x0102, 2, 0x2A0B, 1);
    l.SSlot = 3;
    l.TSlot = 0x1D;
    l.Direction = 1;
    l.Opt = 0x80;
    EXPECT_EQ(DeviceLinkToText(l),
              "ID:05|SDev:01|SSlot:03|SPort:0102|TDev:02|TSlot:1d|TPort:2a0b|Type:01|Direction:01|Opt:80");
    const auto r = EncodeDeviceLink(l);
    // SPort 0x0102 is stored big-endian at bytes 3 and 4.
    EXPECT_EQ(r[3], 0x01);
    EXPECT_EQ(r[4], 0x02);
    EXPECT_EQ(DecodeDeviceLink(r).TPort, 0x2A0B);
}

TEST(DeviceLinks, FreeIDs)
{
    // IDs 0, 1 and 3 are taken, so the lowest free one is 2; with 0 to 63 all taken the result is
    // -1, and 256 links with IDs 0 to 255 still give -1.
    EXPECT_EQ(FreeDeviceLinkID(Links({Link(0, 0, 0, 0, 0, 0), Link(3, 0, 0, 0, 0, 0), Link(1, 0, 0, 0, 0, 0)})), 2);
    Bytes full;
    for (int i = 0; i < 64; ++i) {
        const auto r = EncodeDeviceLink(Link(i, 0, 0, 0, 0, 0));
        full.insert(full.end(), r.begin(), r.end());
    }
    EXPECT_EQ(FreeDeviceLinkID(full), -1);
    Bytes hostile;
    for (int i = 0; i < 256; ++i) {
        const auto r = EncodeDeviceLink(Link(i, 0, 0, 0, 0, 0));
        hostile.insert(hostile.end(), r.begin(), r.end());
    }
    EXPECT_EQ(FreeDeviceLinkID(hostile), -1);
}

TEST(DeviceLinks, FindScores)
{
    const Bytes p = Links({Link(4, 1, 0x0102, 2, 0x0305, 1), Link(6, 0, 0x0A00, 3, 0x0B00, 2),
                           Link(7, 2, 0x0400, 1, 0x8102, 0)});
    struct Case {
        int channel, device, side, score, id;
    };
    // Each row is the channel, device and side asked about, then the expected score and the ID
    // written out; 0x0305 on device 2 scores differently once lkSourceSide is given.
    const Case cases[] = {
        {0x0102, 1, 0, 2, 4}, {0x0103, 1, 0, 2, 4}, {0x0104, 1, 0, 0, 7},
        {0x0A00, 0, 0, 3, 6}, {0x0B00, 3, 0, 3, 6},
        {0x0305, 2, 0, 1, 4}, {0x0305, 2, lkSourceSide, 0, 7}, {0x0102, 1, lkTargetSide, 1, 7},
        {0x2102, 1, lkTargetSide, 1, 7}, // phase and stereo flags ignored under 0x5FFF
    };
    for (const auto& c : cases) {
        int id = -1;
        EXPECT_EQ(ScoreDeviceLinks(p, c.channel, c.device, c.side, &id), c.score) << std::hex << c.channel;
        EXPECT_EQ(id, c.id) << std::hex << c.channel;
    }
    int untouched = 99;
    // With no links the score is 0 and the ID pointer is not written.
    EXPECT_EQ(ScoreDeviceLinks({}, 1, 0, 0, &untouched), 0);
    EXPECT_EQ(untouched, 99);
}
