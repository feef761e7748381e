/*
 * Tests the emulated device by feeding it frames through the fixture's send, which calls
 * DeviceModel::handle and returns the answers it gives; an empty vector means the request goes
 * unanswered. Each answer holds a frame and a delay in milliseconds. Beside the answers, the tests
 * read the model's stored image, configuration streams, names, setups and files, and the datagrams
 * it builds for broadcasts. FaultKnobs passed to setKnobs change the answers that follow:
 * dropping, duplicating, delaying, corrupting them or answering as older firmware. Images and
 * broadcasts are also decoded with the program's own readers, so both sides must agree on the
 * layouts.
 */
#include <gtest/gtest.h>

#include "devemu/devicemodel.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/blockstream.h"
#include "kvrdata/crc32.h"
#include "kvrdata/udpmsgv6.h"
#include "model/device.h"
#include "model/dspfitdevice.h"
#include "model/project.h"
#include "model/quiethost.h"

namespace {

using namespace kvr::devemu;
using kvr::commserver::makeDeviceFrame;

// Copies a frame's payload into Bytes so it compares with a Bytes literal and prints on failure.
Bytes data(const DeviceFrame& f) { return Bytes(f.payload().begin(), f.payload().end()); }

// A fresh model per test; its identity values 0x00ABCD, 0x05140000, 0x41424344, 5, "Studio" and
// 1234 are found again in the image, the pages and the broadcasts checked below.
class Model : public ::testing::Test {
protected:
    std::vector<Answer> send(std::uint32_t id, Bytes d = {}) { return model.handle(makeDeviceFrame(id, d)); }
    DeviceModel model{DeviceIdentity{0x00ABCD, 0x05140000, 0x41424344, 5, "Studio", 1234}};
};

// Given no image, the emulator holds a new device's configuration under its identity: one the
// program reads, saves and sends back without a refusal. (A frame without a DSP card exceeds the
// processing limit, and the program then refuses to save or send it.)
TEST_F(Model, DefaultImageIsANewDeviceWithinTheLimits)
{
    // The image starts with "MPJ2" and holds the identity at fixed big-endian offsets: project ID
    // at 12, name at 16, the image's own length at 58, stamp at 62 and device ID at 78.
    const Bytes& image = model.image();
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "MPJ2");
    EXPECT_EQ(kvr::readBE32(image, 12), 0x41424344u);
    EXPECT_EQ(std::string(image.begin() + 16, image.begin() + 22), "Studio");
    EXPECT_EQ(kvr::readBE16(image, 58), image.size());
    EXPECT_EQ(kvr::readBE32(image, 62), 1234u);
    EXPECT_EQ(kvr::readBE32(image, 78), 5u);

    // The model code reports through a host set with SetModelHost; the quiet host is set for the
    // load and cleared at the end of the test.
    kvr::model::QuietModelHost quiet;
    kvr::model::SetModelHost(&quiet);
    kvr::model::TProject project;
    kvr::model::TDevice& device = *project.Device(project.AddDevice());
    // The program's own reader must take the image, and a limit result of 0 means no device in the
    // project exceeds the processing limit.
    ASSERT_TRUE(device.SetAllData(image));
    EXPECT_EQ(kvr::model::GetLimitExceeded(device), 0u);
    EXPECT_EQ(kvr::model::CountDevicesOverLimit(project), 0);
    EXPECT_EQ(device.GetDeviceID(), 5u);
    EXPECT_EQ(device.GetName(), "Studio");
    kvr::model::SetModelHost(nullptr);
}

// Reads use 0x1A00 and writes 0x1B00 in the upper half of the ID, with the block number below;
// block 1 holds the first 8 bytes, and a read of block 0 goes unanswered.
TEST_F(Model, ImageReadAndWriteByOneBasedBlocks)
{
    auto a = send(0x1A000001);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].frame.id, 0x1A000001u);
    EXPECT_EQ(data(a[0].frame), (Bytes{'M', 'P', 'J', '2', 0, 5, 0, 1}));

    EXPECT_TRUE(send(0x1B000000).empty()) << "the start of a write is not answered";
    a = send(0x1B000030, {9, 8, 7});
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].frame.id, 0x1B000030u);
    EXPECT_EQ(model.image(), DeviceModel::defaultImage(model.identity())) << "staged until the block that ends the write";
    // Block 1 ends the write, so it is sent last; only then does the staged image replace the old
    // one.
    EXPECT_EQ(send(0x1B000001, {'M', 'P', 'J', '2', 0, 5, 0, 1}).size(), 1u);
    // Block 0x30 is block 48, which starts at (48 − 1) × 8 = 376, so its three bytes end the image
    // at 379.
    EXPECT_EQ(model.image().size(), 47u * 8 + 3);
    a = send(0x1A000030);
    EXPECT_EQ(data(a[0].frame), (Bytes{9, 8, 7, 0, 0, 0, 0, 0}));
    // Block 0x1000 lies past the 379-byte image, so its read is all zeros rather than refused.
    EXPECT_EQ(data(send(0x1A001000)[0].frame), Bytes(8, 0)) << "past the image reads zeros";
    // Block 0xFFFF would start at 65534 × 8 bytes, past 64000, so the write is dropped without an
    // answer.
    EXPECT_TRUE(send(0x1B00FFFF, {1}).empty()) << "past 64000 bytes is refused";
    EXPECT_TRUE(send(0x1A000000).empty());
}

TEST_F(Model, SerialNumberAndVersion)
{
    auto a = send(0x112E0000);
    ASSERT_EQ(a.size(), 1u);
    // The answer holds the serial 0x00ABCD as a big-endian word in bytes 0 to 3 and the firmware
    // word 0x05140000 in bytes 4 to 7.
    EXPECT_EQ(data(a[0].frame), (Bytes{0, 0, 0xAB, 0xCD, 0x05, 0x14, 0, 0}));
    a = send(0x06000000);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(kvr::readBE32(a[0].frame.payload(), 4), 0x05140000u);
}

TEST_F(Model, LogicStatesAnswerTheirRequestAndReportChanges)
{
    // The request carries the state's ID big-endian: 0x04, 0x3E is 1086; the answer repeats the
    // two bytes and adds the state.
    auto a = send(0x110E0000, {0x04, 0x3E});
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].frame.id, 0x110E0000u);
    EXPECT_EQ(data(a[0].frame), (Bytes{0x04, 0x3E, 0})) << "a state never set is off";

    // setLogicState stores the state and returns the report frame for the caller to send, in the
    // same form as a request's answer.
    const DeviceFrame report = model.setLogicState(1086, 2);
    EXPECT_EQ(report.id, 0x110E0000u);
    EXPECT_EQ(data(report), (Bytes{0x04, 0x3E, 2}));
    EXPECT_EQ(data(send(0x110E0000, {0x04, 0x3E})[0].frame), (Bytes{0x04, 0x3E, 2}));

    // A request shorter than two bytes, or one whose ID has nonzero low bits, gets no answer.
    EXPECT_TRUE(send(0x110E0000, {0x04}).empty()) << "a request without its two ID bytes";
    EXPECT_TRUE(send(0x110E0001, {0x04, 0x3E}).empty()) << "another ID of the class";
}

TEST_F(Model, ConfigurationStreamsAreWrittenAndReadPerVariant)
{
    // The stream is a 20-byte header with its size word, 3, at offset 14, followed by those 3
    // bytes: 23 bytes sent in chunks of 8, 8 and 7 as blocks 0 to 2.
    Bytes stream(20, 0);
    kvr::writeBE16(stream, 14, 3);
    stream.insert(stream.end(), {1, 2, 3});
    for (std::uint32_t i = 0; i * 8 < stream.size(); ++i) {
        Bytes chunk(stream.begin() + i * 8, stream.begin() + std::min<std::size_t>(stream.size(), i * 8 + 8));
        ASSERT_EQ(send(0x1E118000 + i, chunk).size(), 1u);
    }
    EXPECT_TRUE(model.configStream(true).empty()) << "kept pending until the end block";
    const Bytes first = model.configStream(false);
    // The end block makes the pending stream current; configStream(true) only shows it after this.
    EXPECT_TRUE(send(0x1E11FFFF).empty());
    EXPECT_EQ(model.configStream(true), stream);
    EXPECT_EQ(model.configStream(false), first) << "the other stream stays";
    // Read blocks also count from 0 at 8 bytes each, so block 1 covers stream bytes 8 to 15 and
    // offset 6 in it is the size word at 14.
    const auto size = send(0x1E218001);
    EXPECT_EQ(kvr::readBE16(size[0].frame.payload(), 6), 3);
    // Block 2 covers bytes 16 to 23: the header's last four zeros, the three data bytes, then a
    // zero pad.
    EXPECT_EQ(data(send(0x1E218002)[0].frame), (Bytes{0, 0, 0, 0, 1, 2, 3, 0}));
}

TEST_F(Model, StatusPagesEndWithPage255)
{
    // Pages are set for module 3; each answer's ID carries the page number in bits 16 to 23, so
    // page 1 is 0x05010003, and page 255 closes the list.
    model.setStatusPages(3, {Bytes{1}, Bytes{2, 2}});
    const auto a = send(0x05000003);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].frame.id, 0x05000003u);
    EXPECT_EQ(a[1].frame.id, 0x05010003u);
    EXPECT_EQ(data(a[1].frame), (Bytes{2, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(a[2].frame.id, 0x05FF0003u);

    // Module 0x0109 has no pages set, so the model makes up four; each starts with the module's
    // two bytes and its page number, as page 2 shows.
    const auto made = send(0x05000109);
    ASSERT_EQ(made.size(), 4u + 1) << "four made-up pages, then page 255";
    EXPECT_EQ(made[2].frame.id, 0x05020109u);
    EXPECT_EQ(data(made[2].frame), (Bytes{1, 9, 2, 0, 0, 0, 0, 0}));
}

TEST_F(Model, InformationPagesOfTheFirstStreamIdentifyTheDevice)
{
    Bytes info;
    // The four information pages, 8 bytes each, are joined into one 32-byte block read at the
    // offsets below.
    for (std::uint32_t id = 0x1E210001; id <= 0x1E210004; ++id) {
        const auto a = send(id);
        ASSERT_EQ(a.size(), 1u);
        info.insert(info.end(), a[0].frame.payload().begin(), a[0].frame.payload().end());
    }
    EXPECT_EQ(info[4], 5) << "device ID";
    EXPECT_EQ(std::string(info.begin() + 12, info.begin() + 18), "Studio");
    EXPECT_EQ(kvr::readBE32(info, 28), 0x41424344u);
    // The size word reads 20, and with the 20-byte header the stream is 40 bytes long.
    EXPECT_EQ(kvr::readBE16(info, 6) + 20, 40) << "the size word of the stream";
}

TEST_F(Model, SetupAndFaderNames)
{
    // A setup name is written in parts of six characters: byte 0 is the setup number, byte 1 the
    // part; writes get no answer.
    EXPECT_TRUE(send(0x112A0000, {4, 0, 'C', 'h', 'a', 'n', 'n', 'e'}).empty());
    EXPECT_TRUE(send(0x112A0000, {4, 1, 'l', ' ', 'F', 'o', 'u', 'r'}).empty());
    EXPECT_EQ(model.setupName(0x112A, 4), "Channel Four");
    // A request with only the number answers with every part of the stored name, here two.
    const auto parts = send(0x112A0000, {4});
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(data(parts[1].frame), (Bytes{4, 1, 'l', ' ', 'F', 'o', 'u', 'r'}));
    // The names under 0x112F are kept apart from those under 0x112A, so number 4 there is still
    // empty and its first character byte is 0.
    EXPECT_EQ(send(0x112F0000, {4})[0].frame.data[2], 0) << "the mixer names are apart";

    model.setFaderName(0x0102, "Moderation Left");
    const auto fader = send(0x11140000, {1, 2, 1});
    ASSERT_EQ(fader.size(), 2u);
    EXPECT_EQ(data(fader[0].frame), (Bytes{1, 2, 1}));
    // The answer first repeats the request, then holds part 1 of the name, which starts at the
    // name's fifth character, so these parts hold four characters each.
    EXPECT_EQ(data(fader[1].frame), (Bytes{1, 2, 1, 0, 'r', 'a', 't', 'i'}));
    // A request with only the fader's two bytes and no part leaves its name empty.
    send(0x11140000, {1, 2});
    EXPECT_EQ(model.faderName(0x0102), "");
}

TEST_F(Model, SetupIsStoredAndReadBack)
{
    const Bytes setup{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    // Each chunk starts with 0 and the offset, then up to six setup bytes: 13 bytes go as offsets
    // 0, 6 and 12, and each chunk is echoed.
    for (std::size_t at = 0; at < setup.size(); at += 6) {
        Bytes chunk{0, static_cast<std::uint8_t>(at)};
        chunk.insert(chunk.end(), setup.begin() + at, setup.begin() + std::min(setup.size(), at + 6));
        const auto echo = send(0x11410000, chunk);
        ASSERT_EQ(echo.size(), 1u);
        EXPECT_EQ(data(echo[0].frame), chunk);
    }
    // The store request carries 12 for the setup that setup() and the size request name 11, then 3
    // and the size 13 as a big-endian word; it is not answered.
    EXPECT_TRUE(send(0x11420000, {11 + 1, 3, 0, 13}).empty());
    ASSERT_TRUE(model.setup(11, 3));
    EXPECT_EQ(*model.setup(11, 3), setup);

    const auto size = send(0x11420000, {11, 3});
    EXPECT_EQ(data(size[0].frame), (Bytes{11, 3, 0, 13}));
    // Reading at offset 12 gives the last setup byte, 13, padded with zeros to 8.
    EXPECT_EQ(data(send(0x11410000, {0, 12})[0].frame), (Bytes{0, 12, 13, 0, 0, 0, 0, 0}));
}

// Builds an open request: four zero bytes, a zero byte, the mode letter, the size as a big-endian
// word, then the name with a one-byte length before it.
Bytes fileHeader(char mode, std::uint32_t size, const std::string& name)
{
    Bytes d;
    kvr::ByteWriter w(d);
    w.be32(0);
    w.u8(0);
    w.u8(static_cast<std::uint8_t>(mode));
    w.be32(size);
    w.u8(static_cast<std::uint8_t>(name.size()));
    w.bytes({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
    return d;
}

// 600 bytes go in chunks of 250, 250 and 100, each with its offset and the handle from the open
// answer; the chunks are not answered.
TEST_F(Model, FileWriteWithCrcThenReadBack)
{
    Bytes content(600);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i * 7);
    auto a = send(0x99000000, fileHeader('w', 600, "boot.bin"));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(kvr::readBE32(a[0].frame.payload(), 0), 0u);
    const std::uint8_t handle = a[0].frame.data[4];
    for (std::size_t at = 0; at < content.size(); at += 250) {
        Bytes d;
        kvr::ByteWriter w(d);
        w.be32(static_cast<std::uint32_t>(at));
        w.u8(handle);
        w.bytes(std::span<const std::uint8_t>(content).subspan(at, std::min<std::size_t>(250, content.size() - at)));
        EXPECT_TRUE(send(0x98000000, d).empty());
    }
    Bytes end{0, 0, 0, 0, handle};
    // The end frame carries offset 0, the handle and the CRC-32 of the whole content; status 0 in
    // the answer means the file was kept.
    kvr::ByteWriter(end).be32(Kvrdata_ns::CalcCRC32(content));
    a = send(0x99000001, end);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(kvr::readBE32(a[0].frame.payload(), 0), 0u);
    EXPECT_EQ(model.file("boot.bin"), content);

    a = send(0x99000000, fileHeader('r', 0, "boot.bin"));
    // A read is answered all at once: the open answer with the size at offset 6, three data
    // frames, and the end frame.
    ASSERT_EQ(a.size(), 1u + 3 + 1);
    EXPECT_EQ(kvr::readBE32(a[0].frame.payload(), 6), 600u);
    const std::uint8_t readHandle = a[0].frame.data[4];
    // The third data frame holds the last 100 bytes at offset 500, so its length is 100 plus the 5
    // bytes of offset and handle.
    EXPECT_EQ(a[3].frame.len, 105u);
    EXPECT_EQ(kvr::readBE32(a[3].frame.payload(), 0), 500u);
    EXPECT_EQ(a[4].frame.id, 0x99000001u);
    EXPECT_EQ(a[4].frame.data[4], readHandle);
    EXPECT_EQ(kvr::readBE32(a[4].frame.payload(), 5), Kvrdata_ns::CalcCRC32(content));
}

TEST_F(Model, FileFaults)
{
    auto a = send(0x99000000, fileHeader('r', 0, "missing"));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_NE(kvr::readBE32(a[0].frame.payload(), 0), 0u);
    // A failed open answers with a nonzero status and an error text whose length is at byte 10.
    EXPECT_EQ(a[0].frame.data[10], 9) << "the error text's length";

    a = send(0x99000000, fileHeader('w', 0x7FFFFFFF, "huge"));
    EXPECT_NE(kvr::readBE32(a[0].frame.payload(), 0), 0u) << "a size past the limit is refused up front";

    a = send(0x99000000, fileHeader('w', 3, "x"));
    const std::uint8_t handle = a[0].frame.data[4];
    send(0x98000000, {0, 0, 0, 0, handle, 1, 2, 3});
    // The CRC sent is 0, not the CRC of 1, 2, 3, so the write fails and nothing is stored under
    // "x".
    a = send(0x99000001, {0, 0, 0, 0, handle, 0, 0, 0, 0});
    EXPECT_NE(kvr::readBE32(a[0].frame.payload(), 0), 0u) << "a wrong CRC is refused";
    EXPECT_FALSE(model.file("x"));
    EXPECT_TRUE(send(0x98000000, {0, 0, 0, 9, handle, 1}).empty()) << "data of a closed transfer are ignored";

    FaultKnobs knobs;
    knobs.corruptCrc = true;
    knobs.flashBurn = true;
    model.setKnobs(knobs);
    model.setFile("f", Bytes{1, 2, 3});
    a = send(0x99000000, fileHeader('r', 0, "f"));
    // With corruptCrc the CRC in the read's last frame no longer matches the file.
    EXPECT_NE(kvr::readBE32(a.back().frame.payload(), 5), Kvrdata_ns::CalcCRC32(Bytes{1, 2, 3}));

    a = send(0x99000000, fileHeader('w', 1, "g"));
    const std::uint8_t h2 = a[0].frame.data[4];
    send(0x98000000, {0, 0, 0, 0, h2, 42});
    Bytes end{0, 0, 0, 0, h2};
    kvr::ByteWriter(end).be32(Kvrdata_ns::CalcCRC32(Bytes{42}));
    a = send(0x99000001, end);
    // With flashBurn the end of a write is answered twice: first the status 0x82010001, then
    // status 0 after a delay.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(kvr::readBE32(a[0].frame.payload(), 0), 0x82010001u);
    EXPECT_EQ(kvr::readBE32(a[1].frame.payload(), 0), 0u);
    EXPECT_GT(a[1].delayMs, 0);
}

TEST_F(Model, KnobsDropDelayDuplicateAndCut)
{
    FaultKnobs knobs;
    knobs.dropEvery = 3;
    knobs.duplicateEvery = 2;
    knobs.delayMs = 10;
    knobs.lateEvery = 5;
    knobs.lateMs = 1000;
    knobs.cutAfter = 6;
    model.setKnobs(knobs);
    std::vector<std::size_t> counts;
    std::vector<int> delays;
    for (int i = 0; i < 6; ++i) {
        const auto a = send(0x112E0000);
        counts.push_back(a.size());
        delays.push_back(a.empty() ? -1 : a[0].delayMs);
        EXPECT_EQ(model.shouldCut(), i == 5);
    }
    // Requests are counted from 1: dropEvery 3 drops the 3rd and 6th, duplicateEvery 2 doubles the
    // 2nd and 4th, lateEvery 5 adds 1000 ms to the 5th's 10 ms, and cutAfter 6 makes shouldCut
    // true only after the 6th.
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 0, 2, 1, 0}));
    EXPECT_EQ(delays, (std::vector<int>{10, 10, -1, 10, 1010, -1}));
}

TEST_F(Model, KnobsCorruptAnswers)
{
    // The uncorrupted answer to block 1 is read first to build each case's expected payload.
    const Bytes image = data(send(0x1A000001)[0].frame);
    struct Case {
        const char* what;
        FaultKnobs knobs;
        std::uint32_t id;
        Bytes payload;
    };
    FaultKnobs badId, badLength, flipped;
    badId.wrongIdEvery = 1;
    badLength.wrongLengthEvery = 1;
    flipped.flipDataEvery = 1;
    Bytes longer = image;
    longer.push_back(0);
    Bytes inverted = image;
    for (auto& b : inverted)
        b = static_cast<std::uint8_t>(~b);
    const Case cases[] = {
        {"another block's ID", badId, 0x1A000000, image},
        {"one byte longer", badLength, 0x1A000001, longer},
        {"data inverted", flipped, 0x1A000001, inverted},
    };
    // Each case sets its own knobs, replacing the last, and every 1 corrupts the very next answer.
    for (const Case& c : cases) {
        model.setKnobs(c.knobs);
        const auto a = send(0x1A000001);
        ASSERT_EQ(a.size(), 1u) << c.what;
        EXPECT_EQ(a[0].frame.id, c.id) << c.what;
        EXPECT_EQ(data(a[0].frame), c.payload) << c.what;
    }
}

TEST_F(Model, OlderFirmwareAnswersOnlyTheModuleRequest)
{
    FaultKnobs knobs;
    knobs.olderFirmware = true;
    model.setKnobs(knobs);
    // As older firmware the serial request goes unanswered, while the module request still gets
    // its 8 bytes with the firmware word at offset 4.
    EXPECT_TRUE(send(0x112E0000).empty());
    const auto a = send(0x06000000);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].frame.len, 8);
    EXPECT_EQ(kvr::readBE32(a[0].frame.payload(), 4), 0x05140000u);
}

TEST_F(Model, BroadcastsAndReportsOnTheWire)
{
    // The status datagram holds the serial at 4, the device ID at 8, the project ID at 12, the
    // stamp at 16, the name at 20 and the count of module entries at 30.
    const Bytes status = model.statusDatagram();
    ASSERT_EQ(status.size(), 36u);
    EXPECT_EQ(kvr::readBE16(status, 30), 1u) << "one module entry, so device lists show the frame";
    EXPECT_EQ(kvr::readBE32(status, 0), 0x06061999u);
    EXPECT_EQ(kvr::readBE32(status, 4), 0x00ABCDu);
    EXPECT_EQ(kvr::readBE32(status, 8), 5u);
    EXPECT_EQ(kvr::readBE32(status, 12), 0x41424344u);
    EXPECT_EQ(kvr::readBE32(status, 16), 1234u);
    EXPECT_EQ(std::string(status.begin() + 20, status.begin() + 26), "Studio");

    EXPECT_EQ(model.globalLogicDatagram(0x0102, true),
              (Bytes{0x20, 0x08, 0x19, 0x96, 'A', 'B', 'C', 'D', 3, 0, 0x11, 0x50, 0, 0, 1, 2, 1}));
    // The ID carries 7 in its low bits; the data is the code 0x1234, a zero word, parameter 5 and
    // parameter 0x0102, each big-endian.
    const DeviceFrame error = model.errorReport(7, 0x1234, 5, 0x0102);
    EXPECT_EQ(error.id, 0x0F100007u);
    EXPECT_EQ(data(error), (Bytes{0x12, 0x34, 0, 0, 0, 5, 1, 2})) << "code, a spare word, parameters 1 and 2";
}

} // namespace

namespace {

TEST_F(Model, NewerGenerationDeviceRecordDecodes)
{
    // The record must decode the same whether taken from the broadcast datagram or from the answer
    // to 0x9A000004.
    for (const bool overTcp : {false, true}) {
        Bytes datagram = model.deviceRecordDatagram();
        if (overTcp) {
            const auto a = send(0x9A000004);
            ASSERT_EQ(a.size(), 1u);
            EXPECT_EQ(a[0].frame.id, 0x9A000004u);
            datagram = data(a[0].frame);
        }
        Kvrdata_ns::TUDPMsgV6 msg;
        msg.GetData()->GetStream()->Write(datagram.data(), static_cast<int>(datagram.size()));
        Kvrdata_ns::TBCDevice* device = msg.GetDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->MAC, 0x00ABCDu);
        EXPECT_EQ(device->DID, 5);
        EXPECT_EQ(device->PID, 0x41424344u);
        EXPECT_EQ(device->TS, 1234u);
        EXPECT_EQ(std::string(device->DeviceName.AsString().c_str()), "Studio");
        EXPECT_EQ(device->FirmwareVersion, 0x05140000u);
    }
}

} // namespace

namespace {

// The stamp comes from the image the model runs, written here at offset 62, not from the
// identity's 1234.
TEST(ModelStamp, BroadcastsCarryTheStampOfTheImageTheDeviceRuns)
{
    const DeviceIdentity identity{0x00ABCD, 0x05140000, 0x41424344, 5, "Studio", 1234};
    Bytes image = DeviceModel::defaultImage(identity);
    kvr::writeBE32(image, 62, 98765);
    DeviceModel model(identity, image);
    EXPECT_EQ(kvr::readBE32(model.statusDatagram(), 16), 98765u);
    Kvrdata_ns::TUDPMsgV6 msg;
    const Bytes datagram = model.deviceRecordDatagram();
    msg.GetData()->GetStream()->Write(datagram.data(), static_cast<int>(datagram.size()));
    ASSERT_NE(msg.GetDevice(), nullptr);
    EXPECT_EQ(msg.GetDevice()->TS, 98765u);
}

} // namespace
