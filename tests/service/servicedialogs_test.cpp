// The service dialogs' rules: hand-typed blocks, the IP message, contrast, and the monitor.

#include "service/framefixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "kvrdata/byteorder.h"
#include "service/dialogs/servicedialogs.h"

namespace {

using namespace kvr::service;
using namespace servicetest;

// Each case lists typed text and the ID, length and data ParseControlBlockText must return. The ID
// is read as hex and the length as decimal. Data fields are read as hex, and each is cut to its
// low 8 bits. In the fifth case "300" becomes 0x12C and keeps 0x2C = 44, "1FF" keeps 0xFF, and
// only eight data fields are taken, so the trailing "9" is dropped.
TEST(ServiceDialogs, HandTypedBlocks)
{
    struct Case {
        const char* text;
        std::uint32_t id;
        std::uint8_t len;
        std::vector<std::uint8_t> data;
    } const cases[] = {
        {"0103FFFF, 0", 0x0103FFFF, 0, {}},
        {"111CFFFF, 1, 9", 0x111CFFFF, 1, {9}},
        {"111CFFFF", 0x111CFFFF, 0, {}},
        {"01F20101, 1, 1, zz, 5", 0x01F20101, 1, {1}},      // stops at the bad field
        {"12, 300, 1FF, 2, 3, 4, 5, 6, 7, 8, 9", 0x12, 44, {0xFF, 2, 3, 4, 5, 6, 7, 8}}, // low 8 bits
        {"", 0, 0, {}},
        {"nonsense", 0, 0, {}},
    };
    for (const Case& c : cases) {
        const KVRCANBlock cb = ParseControlBlockText(c.text);
        EXPECT_EQ(cb.ID, c.id) << c.text;
        EXPECT_EQ(cb.Len, c.len) << c.text;
        // Only the first eight data bytes are compared, whatever the length field claims.
        std::vector<std::uint8_t> data(cb.Data.begin(), cb.Data.begin() + 8);
        auto expected = c.data;
        // Padding the expected data with zeros checks that bytes past the parsed fields, or past a
        // bad field, stay zero.
        expected.resize(8, 0);
        EXPECT_EQ(data, expected) << c.text;
    }
}

// The message is checked by byte offset after UDPMsgToBytes: two 32-bit little-endian words at 0
// and 8, the DHCP flag at 12, the three MAC bytes at 13, then IP and mask octets, and a
// little-endian word at 172.
TEST(ServiceDialogs, SetDeviceIPAndContrast)
{
    for (bool dhcp : {false, true}) {
        // The dashed MAC is parsed as hex in either case, and the dotted octets with leading zeros
        // still read as decimal ("001" gives 1).
        const TUDPMsg m = SetDeviceIPMessage("0A-1b-C2", "192.168.001.020", "255.255.255.000", dhcp);
        const auto b = Kvrdata_ns::UDPMsgToBytes(m);
        EXPECT_EQ(kvr::readLE32(b, 0), 0xFFFFFFFFu);
        EXPECT_EQ(kvr::readLE32(b, 8), 0xDEADBEEFu);
        EXPECT_EQ(b[12], dhcp ? 1 : 0);
        EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 13, b.begin() + 24),
                  (std::vector<std::uint8_t>{0x0A, 0x1B, 0xC2, 192, 168, 1, 20, 255, 255, 255, 0})) << "sent as typed with DHCP too";
        EXPECT_EQ(kvr::readLE32(b, 172), 16u);
    }
    // Blank MAC fields give zeros and the octet 300 is cut to 44 (300 mod 256), as in the
    // hand-typed blocks.
    const auto b = Kvrdata_ns::UDPMsgToBytes(SetDeviceIPMessage("  -  -  ", "300.1.2.3", "", false));
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 13, b.begin() + 20), (std::vector<std::uint8_t>{0, 0, 0, 44, 1, 2, 3}));

    // Contrast up and down differ only in the second data byte, 1 against 0.
    const KVRCANBlock up = ContrastBlock(true), down = ContrastBlock(false);
    EXPECT_EQ(up.ID, 0x01F70000u);
    EXPECT_EQ(up.Len, 2);
    EXPECT_EQ(up.Data[0], 1);
    EXPECT_EQ(up.Data[1], 1);
    EXPECT_EQ(down.Data[1], 0);
}

TEST(ServiceDialogs, MonitorNamesAndNumbers)
{
    // Colons and slashes become spaces, so a caption can never name a path outside the log
    // directory.
    EXPECT_EQ(MonitorLogFileName("Project: ABCD Device: 00000001"), "Project  ABCD Device  00000001.log");
    EXPECT_EQ(MonitorLogFileName("Fixed IP Address: 10.0.0.5"), "Fixed IP Address  10.0.0.5.log");
    // The trailing newline also becomes a space, which is why the name ends in " .log".
    EXPECT_EQ(MonitorLogFileName("Project: ../.. Device: x/y\n"), "Project  .. .. Device  x y .log");
    // A name that would be only dots falls back to "monitor.log".
    EXPECT_EQ(MonitorLogFileName(".."), "monitor.log");
    // Plain decimal, "$" hex and "0x" hex are accepted, with a sign allowed, and any text that
    // does not parse whole gives 0.
    for (auto [text, value] : {std::pair<const char*, std::int64_t>{"255", 255}, {"$FF", 255}, {"0x0F100000", 0x0F100000},
                               {"-3", -3}, {"", 0}, {"12a", 0}, {"$", 0}})
        EXPECT_EQ(TextToIntDef0(text), value) << text;
}

TEST(ServiceDialogs, SerialDevicesAreRefused)
{
    TDeviceAddr com;
    com.CK = Kvrdata_ns::dckBroadcast;
    // A broadcast address whose MAC holds a small COM number is refused, while a real MAC value
    // such as 0x1234 is not.
    com.MAC = 3; // found by broadcast on COM 3
    EXPECT_TRUE(MonitorRefused(com));
    com.MAC = 0x1234;
    EXPECT_FALSE(MonitorRefused(com));
    TDeviceAddr port;
    port.CK = Kvrdata_ns::dckCOMPort;
    port.SetCOMPort(2);
    EXPECT_TRUE(MonitorRefused(port));
}

// FrameTest supplies the fake Server and the Services that each TKVRCommunicationClient is built
// with.
class Monitor : public FrameTest {};

TEST_F(Monitor, LogsWhileActivated)
{
    QTemporaryDir dir;
    TDeviceAddr addr;
    addr.CK = Kvrdata_ns::dckBroadcast;
    addr.PID = 0x41424344;
    addr.DID = 1;
    addr.MAC = 0x1234;
    auto client = std::make_unique<TKVRCommunicationClient>(nullptr, Services());
    // The monitor takes ownership of the moved client and writes its log under the given
    // directory.
    InternalCANMonitor m(std::move(client), addr, dir.path().toStdString());
    ASSERT_TRUE(m.Connected());
    // The caption shows the PID as "ABCD" and the DID padded to eight digits.
    EXPECT_EQ(m.Caption(), "InternalCAN - Project: ABCD Device: 00000001");
    EXPECT_EQ(m.Client().ShortClient, "ICP");
    ASSERT_TRUE(m.HasLog());
    // The log file name is MonitorLogFileName applied to the caption's text after "InternalCAN -
    // ".
    EXPECT_EQ(QFileInfo(QString::fromStdString(m.LogPath())).fileName(), "Project  ABCD Device  00000001.log");

    KVRCANBlock cb;
    cb.ID = 0x01020304;
    cb.Reserved = 7;
    cb.Len = 1;
    cb.Data[0] = 0x41;
    // Until Activate is set, received blocks are neither listed nor logged.
    m.BlockReceived(cb);
    EXPECT_TRUE(m.Lines.empty()) << "not activated";
    m.Activate = true;
    m.BlockReceived(cb);
    ASSERT_EQ(m.Lines.size(), 1u);
    // A line holds the reserved byte, the eight-digit hex ID, the length and the data bytes in
    // hex.
    EXPECT_NE(m.Lines[0].find(" 7 : 0x01020304   1 41 "), std::string::npos) << m.Lines[0];

    m.MaskChange("$FFFF0000");
    // "abc" does not parse, so the ID filter falls back to 0 while the mask keeps its parsed
    // value.
    m.IDChange("abc");
    EXPECT_EQ(m.Client().GetFilterMask(), 0xFFFF0000u);
    EXPECT_EQ(m.Client().GetFilter(), 0u);

    QFile log(QString::fromStdString(m.LogPath()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(log.readAll());
    EXPECT_TRUE(text.contains("Internal CAN Protocol: Project: ABCD Device: 00000001\r\n"));
    // The ID occurs only once because the block received before activation was not written.
    EXPECT_EQ(text.count("0x01020304"), 1);
}

// The monitor sends its ID and mask on each key: typed while its client's call waits for a late
// server, they reach the server as soon as it takes a call, the last keys winning.
TEST_F(Monitor, KeysTypedWhileACallWaitsReachTheServer)
{
    TDeviceAddr addr;
    addr.CK = Kvrdata_ns::dckFixedIP;
    addr.IP = 0x0A000005;
    QTemporaryDir dir;
    InternalCANMonitor m(std::make_unique<TKVRCommunicationClient>(nullptr, Services()), addr, dir.path().toStdString());
    ASSERT_TRUE(m.Connected());
    // This collects the numbers of every SetFilter call the fake server has recorded, in order.
    const auto filters = [this] {
        std::vector<std::vector<std::int32_t>> sent;
        for (const auto& call : Server->calls())
            if (call.method == kvr::commserver::RpcMethod::SetFilter)
                sent.push_back(call.numbers);
        return sent;
    };
    // While Waiting is set, the fake server holds calls, so the client's call stays pending.
    Server->Waiting = true;
    m.MaskChange("$FFFF0000");
    m.IDChange("$11");
    m.IDChange("$112");
    EXPECT_TRUE(filters().empty());
    Server->Waiting = false;
    // A timer tick lets the pending call finish and sends one SetFilter carrying the latest ID and
    // the mask. The key $11 never reaches the server.
    m.Client().OnTimer(nullptr);
    // The mask is above INT32_MAX, so it is compared as the same bits cast to int32.
    EXPECT_EQ(filters(), (std::vector<std::vector<std::int32_t>>{{0x112, static_cast<std::int32_t>(0xFFFF0000u)}}));
}

TEST_F(Monitor, NoConnectionWritesNoLog)
{
    QTemporaryDir dir;
    // Scripting OpenConnection to fail leaves the monitor unconnected.
    Server->scriptResults(kvr::commserver::RpcMethod::OpenConnection, {kvr::commserver::ResultNoConnection});
    TDeviceAddr addr;
    addr.CK = Kvrdata_ns::dckFixedIP;
    addr.IP = 0x0A000005;
    InternalCANMonitor m(std::make_unique<TKVRCommunicationClient>(nullptr, Services()), addr, dir.path().toStdString());
    EXPECT_FALSE(m.Connected());
    EXPECT_FALSE(m.HasLog());
    // No file is created in the directory, so the log is only opened after a connection succeeds.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
