// Status pages, card pages and serial lines as text.

#include <gtest/gtest.h>

#include <cstring>

#include "../support/userlocale.h"
#include "kvrdata/byteorder.h"
#include "service/moduleinfo/moduletexts.h"

namespace {

using namespace kvr::service;

// Builds a status page of StatusPageBufferSize bytes: everything past byte 113 stays 0xFF except
// the task records, and the fields are written big-endian at the offsets that StatusPageText
// reads.
std::vector<std::uint8_t> StatusPage(std::uint32_t Kind, std::array<std::uint8_t, 4> Firmware)
{
    std::vector<std::uint8_t> p(StatusPageBufferSize, 0xFF);
    std::fill(p.begin(), p.begin() + 114, 0);
    std::copy(Firmware.begin(), Firmware.end(), p.begin() + 2);
    kvr::writeBE32(p, 6, Kind);
    // Hundredths of a degree: -125 shows as -1.25 with the degree sign.
    kvr::writeBE16(p, 20, static_cast<std::uint16_t>(-125)); // -1.25 degrees
    p[22] = 1;
    // 90061 is 86400 + 3600 + 60 + 1, which shows as 1 day, 1 hour, 1 minute and 1 second.
    kvr::writeBE32(p, 24, 90061); // 1 day 1 hour 1 minute 1 second
    kvr::writeBE16(p, 28, 4711);
    // Hundredths of a volt: 24150 shows as V24 24.15V on kind 2 pages.
    kvr::writeBE16(p, 30, 24150);
    p[32] = 0x1A;
    p[33] = 2;
    p[34] = 3;
    p[35] = 4;
    p[36] = 1;
    p[37] = 2;
    p[38] = 0x38;
    p[41] = 0x41;
    kvr::writeBE32(p, 64, 48000);
    kvr::writeBE32(p, 68, 44100);
    kvr::writeBE32(p, 72, 0);
    p[76] = 2;
    p[77] = 0x3F;
    // Millivolts: 3300 and 3250 show as VRamPON 3.30V and VRam 3.25V on kind 0x400 pages.
    kvr::writeBE16(p, 80, 3300);
    kvr::writeBE16(p, 82, 3250);
    p[88] = 0x12;
    p[89] = 0x34;
    p[90] = 0xAB;
    // Two tasks: the second in a state the table does not name.
    const char* names[] = {"Main", "AudioLinkTask"};
    for (int t = 0; t < 2; ++t) {
        // Task records of 27 bytes start at byte 114: the name fills up to 15 bytes, priority sits
        // at byte 15, state at byte 16, and five 16-bit values follow.
        const std::size_t at = 114 + 27 * static_cast<std::size_t>(t);
        std::fill(p.begin() + static_cast<std::ptrdiff_t>(at), p.begin() + static_cast<std::ptrdiff_t>(at + 27), 0);
        std::copy_n(names[t], std::strlen(names[t]), p.begin() + static_cast<std::ptrdiff_t>(at));
        p[at + 15] = static_cast<std::uint8_t>(10 + t);
        p[at + 16] = t == 0 ? 2 : 12;
        kvr::writeBE16(p, at + 17, 5);
        kvr::writeBE16(p, at + 19, 100);
        kvr::writeBE16(p, at + 21, 512);
        kvr::writeBE16(p, at + 23, 7);
        // The last value is in tenths of a percent, so 125 shows as Ct% 12.5.
        kvr::writeBE16(p, at + 25, 125);
    }
    return p;
}

TEST(StatusPage, Kind8)
{
    std::vector<std::string> lines;
    // Shown the same way in every locale.
    const bool all = kvr::testsupport::UnderEachLocale([&](const char* Locale) {
        const auto text = StatusPageText(StatusPage(8, {5, 20, 9, 0}), 1003);
        if (!lines.empty()) {
            EXPECT_EQ(text, lines) << Locale;
        }
        lines = text;
    });
    const std::vector<std::string> expected = {
        "Module : KX730-851      PN: 1003",
        " ",
        "Firmware Version:  5.20.09.00 ",
        "Config Version:    1.02       ",
        "Hour Meter:     4711",
        "Temp:             -1.25\xB0"
        "C",
        "SerTxOvr:  1A SerRxOvr:   2 CANRxOvr:   3 CANTxOvr:   4 EthRxOvr:  38",
        "Reset: Watchdog Reset   1 days 01 hours 01 minutes 01 seconds ago",
        "SysFreq:  48000Hz Sync1:  44100Hz Sync2:      0Hz AudioLink:   2 DSPOK:  3f",
        " ",
        "Taskname        Prio State         R.Del  FStack  MStack  Scheds   Ct%",
        "           Main   10 Delaying          5     100     512       7  12.5",
        "  AudioLinkTask   11 State 12          5     100     512       7  12.5",
    };
    EXPECT_EQ(lines, expected);
    if (!all)
        GTEST_SKIP() << "de_DE.UTF-8 or fr_FR.UTF-8 is not installed: checked under the others only";
}

TEST(StatusPage, KindsAndFirmware)
{
    // A page of kind 0 gives only the one line.
    EXPECT_EQ(StatusPageText(StatusPage(0, {5, 20, 9, 0}), 1), std::vector<std::string>{"Module information was not read correctly!"});

    // Kind 0x400 names the module KX730-850, adds the VRam voltages to the temperature line and
    // gives the MAC from bytes 88 to 90 as 1234AB.
    auto lines = StatusPageText(StatusPage(0x400, {5, 20, 9, 0}), 7);
    EXPECT_EQ(lines[0], "Module : KX730-850      PN: 7");
    EXPECT_EQ(lines[5], "Temp:             -1.25\xB0"
                        "C     VRamPON:   3.30V   VRam:   3.25V");
    EXPECT_EQ(lines[8], "MAC address: 1234AB");

    // Kind 0x40000000 gives a shorter overrun line with only the serial counters.
    lines = StatusPageText(StatusPage(0x40000000, {5, 20, 9, 0}), 7);
    EXPECT_EQ(lines[0], "Module : KX730-027      PN: 7");
    EXPECT_EQ(lines[6], "SerTxOvr:  1A SerRxOvr:   2");

    lines = StatusPageText(StatusPage(2, {5, 3, 2, 0}), 7);
    EXPECT_EQ(lines[5], "V24:              24.15V");
    EXPECT_EQ(lines[7].substr(lines[7].size() - 3), " 41") << "5.3.2.0 from byte 41";
    lines = StatusPageText(StatusPage(2, {5, 3, 1, 0}), 7);
    EXPECT_EQ(lines[7].substr(lines[7].size() - 3), " ff") << "5.3.1.0 has none";
    lines = StatusPageText(StatusPage(0x1234, {5, 3, 1, 0}), 7);
    EXPECT_EQ(lines[0], "Module : unknown        PN: 7");

    // The firmware date is read from bytes 10 to 13 as seconds since 1970, so 86400 gives 2
    // January.
    auto dated = StatusPage(2, {5, 20, 9, 0});
    kvr::writeBE32(dated, 10, 86400); // 2 January 1970
    EXPECT_EQ(StatusPageText(dated, 1)[2], "Firmware Version:  5.20.09.00        Date: Fri Jan  2 00:00:00 1970");
}

// Builds a card page: code at byte 0, revision 3, FA-Number 815, serial 123456, date 0, hour meter
// 99, correction bytes 23 to 70 in signed hundredths of a dB, and at byte 22 the offset of the
// text.
std::vector<std::uint8_t> CardPage(std::uint8_t Code)
{
    std::vector<std::uint8_t> p(CardPageSize, 0);
    p[0] = Code;
    p[1] = 3;
    kvr::writeBE16(p, 2, 815);
    kvr::writeBE32(p, 4, 123456);
    kvr::writeBE32(p, 8, 0);
    kvr::writeBE16(p, 20, 99);
    for (std::size_t i = 23; i < 71; ++i)
        p[i] = static_cast<std::uint8_t>(i - 23);
    // This is set after the loop, so correction 0 is -1.00 dB (0x9C as a signed byte is -100).
    p[23] = 0x9C; // -1.00
    // The text offset of 100 matches where the text is copied below.
    p[22] = 100;
    const char text[] = "line one\nline two\nunended";
    std::copy_n(text, sizeof text - 1, p.begin() + 100);
    return p;
}

TEST(CardPage, Texts)
{
    // Card 0x46 is KX730-222 with four AD and four DA values taken from bytes 23 to 30; the last
    // text part, without a line end, is not shown.
    auto lines = CardPageText(CardPage(0x46), 2, 0);
    const std::vector<std::string> head = {"Slot 2",
                                           "Cardtype:      KX730-222  ",
                                           "SN:            123456",
                                           "Hardware rev.: 3",
                                           "FA-Number:     815",
                                           "Date:          Thu Jan  1 00:00:00 1970 ",
                                           "Hour Meter:    99",
                                           "line one",
                                           "line two",
                                           " ",
                                           "AD  pos.corr (dB)",
                                           " 0   -1.00",
                                           " 1    0.01",
                                           " 2    0.02",
                                           " 3    0.03",
                                           " ",
                                           "DA  neg.corr (dB)",
                                           " 0    0.04",
                                           " 1    0.05",
                                           " 2    0.06",
                                           " 3    0.07",
                                           " "};
    EXPECT_EQ(lines, head);

    // Card 0x32 adds a MIC table of a heading and four rows of ten values; the last row reads
    // bytes 61 to 70.
    lines = CardPageText(CardPage(0x32), 1, 0);
    ASSERT_EQ(lines.size(), head.size() + 5);
    EXPECT_EQ(lines[head.size()], "MIC     5     10     15     20     25     30     35     40     45     50");
    EXPECT_EQ(lines.back(), " 3    0.38   0.39   0.40   0.41   0.42   0.43   0.44   0.45   0.46   0.47");

    // For an unknown code the page starts at FA-Number, with no slot or card type lines.
    lines = CardPageText(CardPage(0x47), 1, 0);
    EXPECT_EQ(lines[0], "FA-Number:     815") << "0x47 is no card of the table";
    EXPECT_EQ(lines.back(), " 3    0.03");

    // Card 0x48 has a 4 by 4 table for 15 to 24 dB, with values following on from those of the
    // first column.
    lines = CardPageText(CardPage(0x48), 1, 0);
    EXPECT_EQ(lines[lines.size() - 12], "AD    15dB     18dB     21dB     24dB");
    EXPECT_EQ(lines[lines.size() - 11], " 0   -1.00     0.08     0.16     0.24");
    EXPECT_EQ(lines[lines.size() - 2], " 3    0.07     0.15     0.23     0.31");

    lines = CardPageText(CardPage(0x77), 1, 0);
    EXPECT_EQ(lines.back(), "No additional information available");
    EXPECT_EQ(CardPageText(CardPage(0x46), 9, 0).back(), " ") << "slots 9 and 10 have no corrections";
}

TEST(CardPage, EdgeCases)
{
    auto page = CardPage(0x01);
    // An offset of 200 lies past the page, and a date of 0xFFFFFFFF is replaced by the given now
    // of 365 days.
    page[22] = 200;
    kvr::writeBE32(page, 8, 0xFFFFFFFF);
    const auto lines = CardPageText(page, 10, 86400 * 365);
    EXPECT_EQ(lines[5], "Date:          Fri Jan  1 00:00:00 1971 ") << "no date shows now";
    EXPECT_EQ(lines[7], " ") << "a text offset past the page shows no text";
}

TEST(SerialLines, ModulesAndCards)
{
    // Answer bytes: type, index, two unused bytes, then the four firmware parts.
    const std::uint8_t answer[8] = {2, 0, 0, 0, 5, 20, 9, 0};
    EXPECT_EQ(ModuleSerialLine(answer, 1001), "KX730-020   #F1    PN:  1001    Firmware version: 5.20.9.0");
    const std::uint8_t t31[8] = {31, 4, 0, 0, 5, 20, 9, 0};
    EXPECT_EQ(ModuleSerialLine(t31, 12), "KX730-027         PN:    12");
    const std::uint8_t unknown[8] = {12};
    EXPECT_EQ(ModuleSerialLine(unknown, 12), "unknown module");
    // The carrier appears as slot 9 with its PN in place of an SN.
    EXPECT_EQ(CarrierSlotLine(1003, 2), "\t\tSlot  9   Type KX730-851     PN  1003    Rev 2");
    // Slot index 2 shows as Slot 3.
    EXPECT_EQ(CardSlotLine(2, {0x64, 1, 777}), "\t\tSlot  3   Type KX730-848L    SN   777    Rev 1");
    // An unknown card code gives an empty line.
    EXPECT_EQ(CardSlotLine(2, {0x47, 1, 777}), "");
}

} // namespace
