// The server program and the device emulator on loopback, driven through the client-side proxy.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <algorithm>
#include <vector>
#include <sys/un.h>
#include <sys/socket.h>
#include <unistd.h>

#include "commserver/commserverproxy.h"
#include "commserver/deviceframe.h"
#include "commserver/rpcframe.h"
#include "commserver/serverregistration.h"
#include "commserver/server/udphub.h"
#include "kvr/version.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/deviceaddr.h"
#include "kvrdata/udpmsgv6.h"
#include "platform/settingsstore.h"
#include "support/loopbackprograms.h"

namespace {

using namespace kvr::commserver;

// The value these tests pass as the handle argument of OpenTCPConnection, SendBlock, ReadBlockEx2,
// SetFilter and the other per-handle calls. With one value throughout, each test's link, filter
// and queues are those of a single handle.
constexpr std::int32_t H = 4711;

// Builds a device frame with the given id and data and wraps it in the client block layout that
// SendBlock takes. data defaults to empty, as the read requests below use it.
Bytes block(std::uint32_t id, Bytes data = {}) { return clientBlockFromFrame(makeDeviceFrame(id, data)); }

// The server's timings in these tests.
const QStringList ServerTimings{"--connect-timeout-ms", "1000", "--retry-ms", "200", "--reconnect-ms", "1500",
                                "--broadcast-max-age-ms", "3000"};

// Command line for a server a test starts by itself, built by LoopbackPrograms::serverArgs from
// the run folder and the same ServerTimings the fixture's server gets, so its reconnect and
// broadcast-age times match.
QStringList serverArgs(const QString& folder)
{
    return LoopbackPrograms::serverArgs(folder, ServerTimings);
}

// Polls ReadBlock2 until it answers the wanted result; bounded.
bool readResultBecomes(ICommServer& server, std::int32_t wanted, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Each try reads once without waiting. A call that fails at the transport level, or gives
    // another result, leads to the next try after 50 ms. For example, timeoutMs 3000 allows about
    // 60 tries.
    while (clock.elapsed() < timeoutMs) {
        Bytes b;
        std::int32_t result = -1;
        if (server.ReadBlock2(H, b, result) == HrOk && result == wanted)
            return true;
        QThread::msleep(50);
    }
    // Reached only when timeoutMs passed without the wanted result; callers assert on it.
    return false;
}

class Loopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every other path lives under dir_, so an invalid temporary folder stops the setup here.
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + "/run";
        // startWithDevicePort gives an error text, empty on success. The lambda receives the
        // chosen device port and returns the emulator's --device items; both devices share that
        // port on different loopback addresses. broadcasts=newer on EMU2 makes it send only the
        // newer record, which the broadcast tests count on.
        ASSERT_EQ(programs_.startWithDevicePort(
                      KVR_RUREZ_PATH, folder_, ServerTimings, KVR_DEVEMU_PATH,
                      [](int port) {
                          return QStringList{QString("ip=127.0.0.2,port=%1,serial=0x1234,name=EMU1,pid=ABCD,did=1").arg(port),
                                             QString("ip=127.0.0.3,port=%1,serial=0x5678,name=EMU2,pid=ABCD,did=2,broadcasts=newer").arg(port)};
                      },
                      200),
                  "");
        // The endpoint names the server's socket path under the run folder, with an empty host and
        // port 0. The remote-listener test does the reverse: an empty path with a host and port.
        proxy_ = std::make_unique<CommServerProxy>(ProxyEndpoint{serverSocketPath(folder_.toStdString()), {}, 0});
    }

    void TearDown() override
    {
        // The proxy goes first so its connection is closed before the programs are stopped, and
        // stopAndCheck must then report nothing.
        proxy_.reset();
        EXPECT_EQ(programs_.stopAndCheck(), "");
    }

    // Opens a TCP link for H to the device at ip, on the port the programs chose for device index
    // device. An ASSERT here leaves only this helper, so the calling test records the failure and
    // goes on.
    void open(const char* ip = "127.0.0.2", int device = 0)
    {
        std::int32_t result = -1;
        ASSERT_EQ(proxy_->OpenTCPConnection(H, ip, programs_.devicePorts.at(device), result), HrOk);
        ASSERT_EQ(result, ResultOk);
    }

    // Returns the device-side result; the transport code HrOk is only expected, so a failing call
    // still hands back -1.
    std::int32_t send(const Bytes& b)
    {
        std::int32_t result = -1;
        EXPECT_EQ(proxy_->SendBlock(H, b, result), HrOk);
        return result;
    }

    // Waits up to timeoutMs for a block on H. Any result other than ResultOk, such as
    // ResultNothingQueued after the wait, gives nullopt; resultOut lets the caller tell which
    // result it was.
    std::optional<DeviceFrame> read(std::int32_t timeoutMs, std::int32_t* resultOut = nullptr)
    {
        Bytes b;
        std::int32_t result = -1;
        EXPECT_EQ(proxy_->ReadBlockEx2(H, timeoutMs, b, result), HrOk);
        if (resultOut)
            *resultOut = result;
        if (result != ResultOk)
            return std::nullopt;
        return frameFromClientBlock(b);
    }

    // Reads the server's broadcast collection, in the newer form when newer is true. The call's
    // result code is not looked at: the bytes come back as the call left them, which may be empty.
    Bytes collection(bool newer)
    {
        Bytes b;
        std::int32_t result = -1;
        EXPECT_EQ(newer ? proxy_->ReadUDPBroadCastsV6(0, b, result) : proxy_->ReadUDPBroadCasts(0, b, result), HrOk);
        return b;
    }

    // Forwards to the free function with this fixture's proxy.
    bool readResultBecomes(std::int32_t wanted, int timeoutMs) { return ::readResultBecomes(*proxy_, wanted, timeoutMs); }

    // Declared before programs_ and proxy_, so it is destroyed after them and the folder outlives
    // the programs that use it.
    QTemporaryDir dir_;
    QString folder_;
    LoopbackPrograms programs_;
    std::unique_ptr<CommServerProxy> proxy_;
};

TEST_F(Loopback, ReadRequestReachesTheDeviceAndItsAnswerComesBack)
{
    std::int32_t version = 0;
    ASSERT_EQ(proxy_->GetVersion(version), HrOk);
    // The server may be newer than the wire version this test was built against, never older.
    EXPECT_GE(version, kvr::wire::ServerVersion);
    struct stat st{};
    ASSERT_EQ(::stat(folder_.toUtf8().constData(), &st), 0);
    // Only the permission bits are compared: the run folder must be rwx for its owner and closed
    // to group and others.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the socket folder is closed to others";

    open();
    // Sends a read request for that block id; the answer must carry the same id and 8 data bytes
    // beginning with MPJ2.
    EXPECT_EQ(send(block(0x1A000001)), ResultOk);
    const auto answer = read(2000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, 0x1A000001u);
    ASSERT_EQ(answer->len, 8);
    EXPECT_EQ(std::string(answer->data.begin(), answer->data.begin() + 4), "MPJ2");

    EXPECT_EQ(send(block(0x112E0000)), ResultOk);
    const auto serial = read(2000);
    ASSERT_TRUE(serial);
    EXPECT_EQ(serial->id, 0x112E0000u);
    // 0x1234 is the serial=0x1234 the fixture gave EMU1 on its --device item.
    EXPECT_EQ(kvr::readBE32(serial->payload(), 0), 0x1234u);
    EXPECT_EQ(kvr::readBE32(serial->payload(), 4), 0x05140000u);
}

TEST_F(Loopback, ErrorReportOfTheDeviceReachesTheClient)
{
    open();
    // In the frame that reaches the client, 7 becomes the low byte of the id 0x0F100007. 4660 is
    // 0x1234, which arrives as the first two payload bytes, and 5 arrives as payload byte 5.
    programs_.emulator->send("error 1 7 4660 5");
    ASSERT_TRUE(programs_.emulator->waitForLine("ok error"));
    const auto report = read(2000);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->id, 0x0F100007u);
    EXPECT_EQ(Bytes(report->payload().begin(), report->payload().end()), (Bytes{0x12, 0x34, 0, 0, 0, 5, 0, 0}));
}

TEST_F(Loopback, ImageWriteIsReadBack)
{
    open();
    // The write to block 3 comes before block 1, as the write order in the comment below requires.
    EXPECT_EQ(send(block(0x1B000000)), ResultOk);
    EXPECT_EQ(send(block(0x1B000003, {1, 2, 3, 4, 5, 6, 7, 8})), ResultOk);
    const auto ack = read(2000);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->id, 0x1B000003u);
    // Block 1 ends a write (the blocks go from the last to the first); the device takes it then.
    EXPECT_EQ(send(block(0x1B000001, {'M', 'P', 'J', '2', 0, 5, 0, 1})), ResultOk);
    ASSERT_TRUE(read(2000));
    // Reading block 3 after the write ended shows the device kept the data written to it.
    EXPECT_EQ(send(block(0x1A000003)), ResultOk);
    const auto back = read(2000);
    ASSERT_TRUE(back);
    EXPECT_EQ(Bytes(back->payload().begin(), back->payload().end()), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Polls a collection until it holds the wanted number of entries; bounded.
template <typename Read>
Bytes pollCollection(Read read, std::function<std::size_t(const Bytes&)> count, std::size_t wanted)
{
    QElapsedTimer clock;
    clock.start();
    Bytes collection;
    // Re-reads every 100 ms for up to 5 s. After the time-out it returns the last collection read,
    // however short, so callers assert on its size themselves.
    while (clock.elapsed() < 5000) {
        collection = read();
        if (count(collection) >= wanted)
            break;
        QThread::msleep(100);
    }
    return collection;
}

TEST_F(Loopback, BroadcastCollectionsListTheEmulatedDevices)
{
    // Device 1 sends both generations' status records, device 2 only the newer one.
    const Bytes older = pollCollection(
        [this] { return collection(false); },
        [](const Bytes& b) { return b.size() < 4 ? 0 : (b.size() - 4) / 177; }, 1);
    // Exactly one record, even though EMU1 keeps broadcasting, and none from EMU2, which sends
    // only the newer form.
    ASSERT_EQ(older.size(), 4u + 177) << "one record per sender, the newest only";
    EXPECT_EQ(kvr::readBE16(older, 0), 177);
    const auto record = std::span<const std::uint8_t>(older).subspan(4, 177);
    EXPECT_EQ(kvr::readLE32(record, 0), 0x7F000002u);
    EXPECT_EQ(kvr::readLE32(record, 8), 0x06061999u);
    EXPECT_EQ(kvr::readLE32(record, 12), 0x1234u);
    // 1 is EMU1's did=1.
    EXPECT_EQ(kvr::readLE32(record, 16), 1u);
    EXPECT_EQ(kvr::readLE32(record, 20), 0x41424344u); // "ABCD" in host order
    EXPECT_EQ(std::string(record.begin() + 28, record.begin() + 32), "EMU1");

    // A collection that does not parse is emptied, so the poll counts it as 0 entries instead of
    // failing on it.
    auto decode = [](Bytes b) {
        auto v = std::make_unique<Kvrdata_ns::TUDPMsgsV6>();
        if (!v->FromVariant(b))
            v->RemoveAll();
        return v;
    };
    const Bytes newer = pollCollection(
        [this] { return collection(true); },
        [&](const Bytes& b) { return static_cast<std::size_t>(decode(b)->Size()); }, 2);
    auto messages = decode(newer);
    ASSERT_EQ(messages->Size(), 2);
    std::set<std::uint32_t> ips;
    std::set<unsigned> serials;
    // Compared as sets because the order of the two senders in the collection is not fixed.
    for (int i = 0; i < messages->Size(); ++i) {
        Kvrdata_ns::TUDPMsgV6* msg = messages->Element(i);
        ips.insert(msg->FromIP);
        Kvrdata_ns::TBCDevice* device = msg->GetDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->PID, 0x41424344u);
        serials.insert(device->MAC);
    }
    EXPECT_EQ(ips, (std::set<std::uint32_t>{0x7F000002, 0x7F000003}));
    EXPECT_EQ(serials, (std::set<unsigned>{0x1234, 0x5678}));

    // Every datagram also reaches the client's own queues, the newer one unchanged.
    std::int32_t result = -1;
    // Sets a filter on H with id and mask 0 before its datagram queue is read.
    ASSERT_EQ(proxy_->SetFilter(H, 0, 0, result), HrOk);
    Bytes msg;
    QElapsedTimer waited;
    waited.start();
    // Broadcasts arrive on the emulator's own timing, so the V6 queue is polled until it holds
    // one, or until WaitMs passes.
    for (;;) {
        msg.clear();
        ASSERT_EQ(proxy_->ReadUDPBlockV6(H, msg, result), HrOk);
        if (result == ResultOk || waited.elapsed() >= WaitMs)
            break;
        QThread::msleep(50); // the next broadcast comes
    }
    ASSERT_EQ(result, ResultOk);
    Kvrdata_ns::TUDPMsgV6 one;
    ASSERT_TRUE(one.FromVariant(msg));
    EXPECT_NE(one.GetMsgType(), -2);
    // The older-form queue then gives the 177-byte record the older collection is made of.
    ASSERT_EQ(proxy_->ReadUDPBlock(H, msg, result), HrOk);
    ASSERT_EQ(result, ResultOk);
    EXPECT_EQ(msg.size(), 177u);
}

TEST_F(Loopback, ConnectionByAddressFindsTheDeviceByItsBroadcast)
{
    struct Case {
        Kvrdata_ns::TKVRConnectionKind kind;
        unsigned ip, pid, did, mac;
        std::uint32_t wantedSerial; // 0: the open must fail
    };
    const std::vector<Case> cases{
        {Kvrdata_ns::dckBroadcast, 0, 0x41424344, 1, 0x1234, 0x1234}, // older status record
        {Kvrdata_ns::dckBroadcast, 0, 0x41424344, 2, 0x5678, 0x5678}, // newer device record only
        {Kvrdata_ns::dckBroadcast, 0, 0x41424344, 2, 0, 0x5678},      // serial number not given
        {Kvrdata_ns::dckBroadcast, 0, 0x41424344, 3, 0, 0},           // no such device
        {Kvrdata_ns::dckBroadcast, 0, 0x41424344, 1, 0x9999, 0},      // wrong serial number
        {Kvrdata_ns::dckFixedIP, 0x7F000003, 0, 0, 0, 0x5678},
        {Kvrdata_ns::dckCOMPort, 0, 0, 0, 3, 0},                      // no serial line configured
    };
    // The broadcasts must have arrived first.
    pollCollection(
        [this] { return collection(true); },
        [](Bytes b) {
            Kvrdata_ns::TUDPMsgsV6 v;
            return v.FromVariant(b) ? static_cast<std::size_t>(v.Size()) : 0u;
        }, 2);
    for (const Case& c : cases) {
        // Each case is encoded with TDeviceAddr::ToVariant, the form OpenConnection takes.
        Kvrdata_ns::TDeviceAddr da;
        da.CK = c.kind;
        da.IP = c.ip;
        da.PID = c.pid;
        da.DID = c.did;
        da.MAC = c.mac;
        Bytes bytes;
        ASSERT_TRUE(da.ToVariant(bytes));
        std::int32_t result = -1;
        ASSERT_EQ(proxy_->OpenConnection(H, bytes, result), HrOk);
        // Cases expected to fail check only that the open is refused, then move to the next case
        // without closing anything.
        if (c.wantedSerial == 0) {
            EXPECT_NE(result, ResultOk) << "DID " << c.did << " MAC " << c.mac;
            continue;
        }
        ASSERT_EQ(result, ResultOk) << "DID " << c.did;
        // The serial number the device reports tells which device the address resolved to.
        EXPECT_EQ(send(block(0x112E0000)), ResultOk);
        const auto answer = read(2000);
        ASSERT_TRUE(answer);
        EXPECT_EQ(kvr::readBE32(answer->payload(), 0), c.wantedSerial);
        // Closed so that the next case opens H again from scratch.
        ASSERT_EQ(proxy_->CloseConnection(H, result), HrOk);
    }
    std::int32_t result = -1;
    // Three bytes that TDeviceAddr cannot decode: the call itself succeeds, but the open is
    // refused.
    EXPECT_EQ(proxy_->OpenConnection(H, Bytes{1, 2, 3}, result), HrOk);
    EXPECT_NE(result, ResultOk) << "an address that does not decode";
}

TEST_F(Loopback, CuttingTheLinkGivesReconnectingThenLost)
{
    open();
    programs_.emulator->send("cut 1");
    ASSERT_TRUE(programs_.emulator->waitForLine("ok cut"));
    // After the cut, reads report ResultReconnecting, and a send in that state gets the same
    // result.
    ASSERT_TRUE(readResultBecomes(ResultReconnecting, 3000));
    EXPECT_EQ(send(block(0x1A000001)), ResultReconnecting);
    // The 5 s bound leaves room over the 1500 ms --reconnect-ms of ServerTimings. Once the link is
    // lost, sends find no connection.
    ASSERT_TRUE(readResultBecomes(ResultConnectionLost, 5000));
    EXPECT_EQ(send(block(0x1A000001)), ResultNoConnection);
}

TEST_F(Loopback, LinkComesBackWhenTheDeviceReturnsInTime)
{
    open();
    programs_.emulator->send("cut 1");
    ASSERT_TRUE(programs_.emulator->waitForLine("ok cut"));
    ASSERT_TRUE(readResultBecomes(ResultReconnecting, 3000));
    programs_.emulator->send("resume 1");
    ASSERT_TRUE(programs_.emulator->waitForLine("ok resume"));
    // ResultNothingQueued on a read means the link stands again with an empty queue.
    ASSERT_TRUE(readResultBecomes(ResultNothingQueued, 3000));
    EXPECT_EQ(send(block(0x1A000001)), ResultOk);
    EXPECT_TRUE(read(2000));
}

TEST_F(Loopback, FilterPassesOnlyItsClass)
{
    open();
    std::int32_t result = -1;
    // With mask 0xFFFF0000, only ids whose top 16 bits are 0x112E pass. 0x1A000001 masks to
    // 0x1A000000 and is dropped; 0x112E0000 passes unchanged.
    ASSERT_EQ(proxy_->SetFilter(H, 0x112E0000, static_cast<std::int32_t>(0xFFFF0000u), result), HrOk);
    EXPECT_EQ(result, ResultOk);
    EXPECT_EQ(send(block(0x1A000001)), ResultOk);
    EXPECT_EQ(send(block(0x112E0000)), ResultOk);
    EXPECT_EQ(send(block(0x1A000002)), ResultOk);
    const auto first = read(2000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 0x112E0000u);
    std::int32_t again = -1;
    // Two of the three answers were filtered out, so a 300 ms wait finds nothing more.
    EXPECT_FALSE(read(300, &again));
    EXPECT_EQ(again, ResultNothingQueued);
}

TEST_F(Loopback, GarbageFramesLeaveTheServerServingOthers)
{
    open();
    const std::vector<QByteArray> garbage{
        QByteArray("GET / HTTP/1.0\r\n\r\n"),
        QByteArray::fromHex("4b4301ff00000001000000"),            // unknown method
        QByteArray::fromHex("4b43010300000001ffffffff"),          // absurd length
        QByteArray::fromHex("4b43010800000001000000050000112e00"), // payload shorter than its array
    };
    // Each garbage frame goes over a connection of its own, so one closed connection does not hide
    // what happens to the next.
    for (const QByteArray& bytes : garbage) {
        QLocalSocket bad;
        bad.connectToServer(serverSocketPath(folder_.toStdString()).c_str());
        ASSERT_TRUE(bad.waitForConnected(WaitMs));
        bad.write(bytes);
        bad.waitForBytesWritten(1000);
        // The server must drop the connection, either before this point or within WaitMs.
        EXPECT_TRUE(bad.state() == QLocalSocket::UnconnectedState || bad.waitForDisconnected(WaitMs)) << bytes.toHex().toStdString();
    }
    // The fixture's link, opened before the garbage, still carries a request and its answer.
    EXPECT_EQ(send(block(0x1A000001)), ResultOk);
    EXPECT_TRUE(read(2000));
}

TEST_F(Loopback, ASecondInstanceOfTheSameUserIsRefused)
{
    // Same run folder as the running server, so this second process must find it taken.
    Program second(KVR_RUREZ_PATH, serverArgs(folder_));
    const auto code = second.waitForExit();
    ASSERT_TRUE(code);
    // Exit code 2 here tells the refusal apart from other failures; the first server keeps
    // answering.
    EXPECT_EQ(*code, 2);
    std::int32_t version = 0;
    EXPECT_EQ(proxy_->GetVersion(version), HrOk);
}

TEST_F(Loopback, AGoneServerGivesNegativeCodesAtOnce)
{
    std::int32_t version = 0;
    ASSERT_EQ(proxy_->GetVersion(version), HrOk);
    // With the server process stopped, both calls must return a negative transport code.
    programs_.server->stop();
    QElapsedTimer clock;
    clock.start();
    Bytes b;
    std::int32_t result = 0;
    EXPECT_LT(proxy_->ReadBlock2(H, b, result), 0);
    EXPECT_LT(proxy_->GetVersion(version), 0);
    // Both calls together must end well under the proxy's own wait.
    EXPECT_LT(clock.elapsed(), 3000) << "no call waited its 5 s";
}

TEST(LoopbackServer, MessagesToAllDevicesReachEveryTarget)
{
    QTemporaryDir dir;
    // Two devices, with --broadcast-ms 0 on the emulator.
    Program emulator(KVR_DEVEMU_PATH, {"--device", "ip=127.0.0.2", "--device", "ip=127.0.0.3", "--broadcast-ms", "0"});
    QStringList targets;
    for (int i = 1; i <= 2; ++i) {
        // Each "device i" line gives that device's UDP port as its udp word. The server is told
        // each device's address and port as a --udp-target.
        const auto line = emulator.waitForLine(QString("device %1").arg(i));
        ASSERT_TRUE(line);
        targets << "--udp-target" << QString("127.0.0.%1:%2").arg(i + 1).arg(wordValue(*line, "udp"));
    }
    const QString folder = dir.path() + "/run";
    Program server(KVR_RUREZ_PATH, serverArgs(folder) << targets);
    ASSERT_TRUE(server.waitForLine("rurez ready"));
    CommServerProxy proxy(ProxyEndpoint{serverSocketPath(folder.toStdString()), {}, 0});

    // A global logic state for every device: address 255.255.255.255, magic in host order.
    Bytes record(176, 0);
    // The record is sent in little-endian order: address 0xFFFFFFFF at offset 0, the magic at 8,
    // the rest from offset 12, and 17 at offset 172.
    kvr::writeLE32(record, 0, 0xFFFFFFFF);
    kvr::writeLE32(record, 8, 0x20081996);
    const Bytes rest{'A', 'B', 'C', 'D', 3, 0, 17, 80, 0, 0, 0, 7, 1};
    std::copy(rest.begin(), rest.end(), record.begin() + 12);
    kvr::writeLE32(record, 172, 17);
    std::int32_t result = -1;
    ASSERT_EQ(proxy.SendUDPBlock(1, record, result), HrOk);
    EXPECT_EQ(result, ResultOk);
    for (int i = 1; i <= 2; ++i) {
        QElapsedTimer clock;
        clock.start();
        QString seen;
        // Asks the emulator how many datagrams device i received, until the answer is exactly 1. A
        // count of 2 would also keep polling and then fail after 3 s.
        while (clock.elapsed() < 3000) {
            emulator.send(QString("received %1").arg(i));
            seen = emulator.waitForLine(QString("received %1").arg(i)).value_or(QString());
            if (wordValue(seen, "datagrams") == "1")
                break;
            QThread::msleep(50);
        }
        EXPECT_EQ(wordValue(seen, "datagrams"), "1") << "device " << i;
    }
}

TEST_F(Loopback, PingTimesAConnectToTheDevicePort)
{
    std::int32_t ms = -1;
    // Pinging the emulated device's address must give a time in milliseconds, below the 10 s asked
    // for.
    EXPECT_EQ(proxy_->Ping("127.0.0.2", 10000, ms), HrOk);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 10000) << "answered, not timed out";
    // An address nothing answers from (documentation range): no answer, yet the server responds
    // at the time-out asked for, not at the system's own (minutes).
    QElapsedTimer clock;
    clock.start();
    // A positive code means no answer. Time is measured around the call to show the server kept to
    // the 300 ms asked for.
    EXPECT_GT(proxy_->Ping("192.0.2.1", 300, ms), 0);
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(LoopbackServer, SerialLineToAnEmulatedDeviceFromItsDeviceFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A device file: the image as it stands, its header giving its length.
    Bytes image(216, 0);
    std::copy_n("MPJ2", 4, image.begin());
    kvr::writeBE16(image, 58, 216);
    image[215] = 0x5A;
    QFile kvf(dir.path() + "/dev.kvf");
    ASSERT_TRUE(kvf.open(QIODevice::WriteOnly));
    kvf.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
    kvf.close();

    // The pty item gives the device a pseudo-terminal; its path is read from the pty word of the
    // "device 1" line.
    Program emulator(KVR_DEVEMU_PATH, {"--device", "ip=127.0.0.4,pty,serial=77,image=" + dir.path() + "/dev.kvf"});
    const auto line = emulator.waitForLine("device 1");
    ASSERT_TRUE(line) << emulator.errors().toStdString();
    const QString pty = wordValue(*line, "pty");
    ASSERT_FALSE(pty.isEmpty());
    const QString folder = dir.path() + "/run";
    // Serial port 5 of the server is mapped to that pseudo-terminal.
    Program server(KVR_RUREZ_PATH, serverArgs(folder) << "--serial" << "5=" + pty);
    ASSERT_TRUE(server.waitForLine("rurez ready")) << server.errors().toStdString();
    CommServerProxy proxy(ProxyEndpoint{serverSocketPath(folder.toStdString()), {}, 0});

    // The same exchange runs once through OpenSerialConnection and once through a COM-port device
    // address, on the same port 5.
    for (const bool byAddress : {false, true}) {
        std::int32_t result = -1;
        if (byAddress) {
            Kvrdata_ns::TDeviceAddr da;
            da.CK = Kvrdata_ns::dckCOMPort;
            da.SetCOMPort(5);
            Bytes bytes;
            ASSERT_TRUE(da.ToVariant(bytes));
            ASSERT_EQ(proxy.OpenConnection(H, bytes, result), HrOk);
        } else {
            ASSERT_EQ(proxy.OpenSerialConnection(H, 5, result), HrOk);
        }
        ASSERT_EQ(result, ResultOk);
        // Block 27 holds image bytes 208-215; 0xC0 and 0xDB in the data test the escaping.
        ASSERT_EQ(proxy.SendBlock(H, block(0x1B000001, {0xC0, 0xDB, 0xC0, 0, 1, 2, 3, 4}), result), HrOk);
        ASSERT_EQ(result, ResultOk);
        Bytes b;
        ASSERT_EQ(proxy.ReadBlockEx2(H, 2000, b, result), HrOk);
        ASSERT_EQ(result, ResultOk);
        ASSERT_EQ(proxy.SendBlock(H, block(0x1A000001), result), HrOk);
        ASSERT_EQ(proxy.ReadBlockEx2(H, 2000, b, result), HrOk);
        ASSERT_EQ(result, ResultOk);
        // The block's data starts after a 6-byte head; the bytes written must come back unchanged
        // through the escaping.
        EXPECT_EQ(Bytes(b.begin() + 6, b.begin() + 14), (Bytes{0xC0, 0xDB, 0xC0, 0, 1, 2, 3, 4}));
        ASSERT_EQ(proxy.SendBlock(H, block(0x1A00001B), result), HrOk);
        ASSERT_EQ(proxy.ReadBlockEx2(H, 2000, b, result), HrOk);
        ASSERT_EQ(result, ResultOk);
        // b[6 + 7] is the last data byte of the block read, expected to be image byte 215 set to
        // 0x5A above.
        EXPECT_EQ(b[6 + 7], 0x5A) << "the image came from the device file";
        ASSERT_EQ(proxy.CloseConnection(H, result), HrOk);
    }
}

// The program starts its server without arguments: "COM n" then comes from the settings store.
TEST(LoopbackServer, SerialPortsComeFromTheSettingsStore)
{
    QTemporaryDir dir;
    Program emulator(KVR_DEVEMU_PATH, {"--device", "ip=127.0.0.4,pty"});
    const auto line = emulator.waitForLine("device 1");
    ASSERT_TRUE(line) << emulator.errors().toStdString();
    const QString pty = wordValue(*line, "pty");
    ASSERT_FALSE(pty.isEmpty());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("KVR_CONFIG_DIR", dir.path() + "/config");
    QDir().mkpath(dir.path() + "/config");
    // The store's COM7 entry points at the pseudo-terminal; the server is started with no
    // --serial, and the settings folder comes through KVR_CONFIG_DIR in env.
    kvr::platform::IniSettingsStore((dir.path() + "/config/settings.ini").toStdString())
        .writeString("Software\\KVR\\KX7300\\Server\\SerialPorts", "COM7", pty.toStdString());
    const QString folder = dir.path() + "/run";
    Program server(KVR_RUREZ_PATH, serverArgs(folder), env);
    ASSERT_TRUE(server.waitForLine("rurez ready")) << server.errors().toStdString();
    CommServerProxy proxy(ProxyEndpoint{serverSocketPath(folder.toStdString()), {}, 0});
    std::int32_t result = -1;
    // Port 7 matches the stored COM7 entry.
    ASSERT_EQ(proxy.OpenSerialConnection(H, 7, result), HrOk);
    ASSERT_EQ(result, ResultOk);
    ASSERT_EQ(proxy.SendBlock(H, block(0x112E0000), result), HrOk);
    Bytes b;
    ASSERT_EQ(proxy.ReadBlockEx2(H, 2000, b, result), HrOk);
    EXPECT_EQ(result, ResultOk) << "the emulated device answers on its serial line";
    ASSERT_EQ(proxy.CloseConnection(H, result), HrOk);
    // Port 200 is in neither the store nor the machine, so the call succeeds but the open is
    // refused.
    ASSERT_EQ(proxy.OpenSerialConnection(H, 200, result), HrOk);
    EXPECT_NE(result, ResultOk) << "a port neither stored nor on the machine";
    EXPECT_EQ(server.stopAndCheck().toStdString(), "");
}

TEST(LoopbackServer, ASerialLineThatGoesAwayIsRetriedThenLost)
{
    QTemporaryDir dir;
    auto emulator = std::make_unique<Program>(KVR_DEVEMU_PATH, QStringList{"--device", "ip=127.0.0.4,pty"});
    const auto line = emulator->waitForLine("device 1");
    ASSERT_TRUE(line);
    // The server knows the line by a name of its own: a pseudo-terminal's number is soon taken
    // by the next one (another test's), which the retries must not find.
    const QString name = dir.path() + "/ttyEMU";
    // The server gets the symbolic link, never the pseudo-terminal's own path.
    ASSERT_TRUE(QFile::link(wordValue(*line, "pty"), name));
    const QString folder = dir.path() + "/run";
    Program server(KVR_RUREZ_PATH, serverArgs(folder) << "--serial" << "2=" + name);
    ASSERT_TRUE(server.waitForLine("rurez ready"));
    CommServerProxy proxy(ProxyEndpoint{serverSocketPath(folder.toStdString()), {}, 0});
    std::int32_t result = -1;
    ASSERT_EQ(proxy.OpenSerialConnection(H, 2, result), HrOk);
    ASSERT_EQ(result, ResultOk);
    // Removing the link and stopping the emulator takes the line away, so every retry must fail.
    ASSERT_TRUE(QFile::remove(name));
    EXPECT_EQ(emulator->stopAndCheck().toStdString(), "");

    // The line moves first to ResultReconnecting, then to ResultConnectionLost; after that, a send
    // finds no connection.
    EXPECT_TRUE(readResultBecomes(proxy, ResultReconnecting, 5000));
    EXPECT_TRUE(readResultBecomes(proxy, ResultConnectionLost, 5000));
    ASSERT_EQ(proxy.SendBlock(H, block(0x1A000001), result), HrOk);
    EXPECT_EQ(result, ResultNoConnection);
    EXPECT_EQ(server.stopAndCheck().toStdString(), "");
}

TEST(LoopbackServer, StatusPagesGivenOnTheEmulatorsCommandLine)
{
    QTemporaryDir dir;
    // Two pages for the same status id: page 1 with data 0A0B0C, and page 0 with data 01, given in
    // that order.
    Program emulator(KVR_DEVEMU_PATH, {"--device", "ip=127.0.0.4,page=0x0102:1:0A0B0C,page=0x0102:0:01"});
    const auto line = emulator.waitForLine("device 1");
    ASSERT_TRUE(line) << emulator.errors().toStdString();
    const QString folder = dir.path() + "/run";
    Program server(KVR_RUREZ_PATH, serverArgs(folder));
    ASSERT_TRUE(server.waitForLine("rurez ready")) << server.errors().toStdString();
    CommServerProxy proxy(ProxyEndpoint{serverSocketPath(folder.toStdString()), {}, 0});
    std::int32_t result = -1;
    ASSERT_EQ(proxy.OpenTCPConnection(H, "127.0.0.4", wordValue(*line, "tcp").section(':', 1).toInt(), result), HrOk);
    ASSERT_EQ(result, ResultOk);
    ASSERT_EQ(proxy.SendBlock(H, block(0x05000102), result), HrOk);
    std::vector<Bytes> pages;
    // Three frames come back: page 0, page 1, then the frame that ends the pages.
    for (int i = 0; i < 3; ++i) {
        Bytes b;
        ASSERT_EQ(proxy.ReadBlockEx2(H, 2000, b, result), HrOk);
        ASSERT_EQ(result, ResultOk);
        const auto frame = frameFromClientBlock(b);
        ASSERT_TRUE(frame);
        pages.emplace_back(frame->payload().begin(), frame->payload().end());
        if (i == 2) {
            EXPECT_EQ(frame->id, 0x05FF0102u) << "page 255 ends the pages";
        }
    }
    // Pages arrive in page order, not in the order given on the command line, each padded with
    // zeros to 8 bytes.
    EXPECT_EQ(pages[0], (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(pages[1], (Bytes{0x0A, 0x0B, 0x0C, 0, 0, 0, 0, 0}));
}

// A local client that calls without ever reading its answers: once its unread answers pass the
// bound, its connection is closed; another client is served throughout.
TEST(LoopbackServer, AClientThatNeverReadsIsCutOffAtTheAnswerBound)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/run";
    // The answer bound for this server is 262144 bytes, 256 KiB.
    Program server(KVR_RUREZ_PATH, serverArgs(folder) << "--reply-backlog-bytes" << "262144");
    ASSERT_TRUE(server.waitForLine("rurez ready")) << server.errors().toStdString();
    // A plain socket that is never read: what the server answers stays unread.
    const int greedy = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(greedy, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = serverSocketPath(folder.toStdString());
    // The path and its terminating NUL must fit in sun_path, which the strict less-than ensures.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::connect(greedy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::fcntl(greedy, F_SETFL, O_NONBLOCK);
    CommServerProxy polite(ProxyEndpoint{path, {}, 0});
    RpcFrame call;
    call.kind = RpcKind::Call;
    call.method = RpcMethod::GetVersion;
    const Bytes frame = encodeRpcFrame(call);
    Bytes calls;
    // 1000 GetVersion calls in one buffer, so unread answers pile up fast.
    for (int i = 0; i < 1000; ++i)
        calls.insert(calls.end(), frame.begin(), frame.end());
    QElapsedTimer clock;
    clock.start();
    int served = 0;
    bool closed = false;
    // Only EPIPE counts as closed: MSG_NOSIGNAL turns the server's close into that error instead
    // of a SIGPIPE that would end the test. A full buffer gives EAGAIN and the loop goes on, up to
    // 20 s.
    while (!closed && clock.elapsed() < 20000) {
        const ssize_t n = ::send(greedy, calls.data(), calls.size(), MSG_NOSIGNAL);
        closed = n < 0 && errno == EPIPE;
        std::int32_t version = 0;
        // On every turn the polite proxy also calls, and served counts its answered calls.
        if (polite.GetVersion(version) == HrOk && version != 0)
            ++served;
    }
    ::close(greedy);
    EXPECT_TRUE(closed) << "the greedy connection was closed";
    EXPECT_GT(served, 0);
    std::int32_t version = 0;
    EXPECT_EQ(polite.GetVersion(version), HrOk) << "the other client is still served";
    EXPECT_EQ(server.stopAndCheck().toStdString(), "");
}

namespace {

// A plain connection to the server's local socket, closed at the end of the scope.
struct RawConnection {
    // memcpy copies at most the size of sun_path. connected stays false if either socket or
    // connect fails.
    explicit RawConnection(const std::string& path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path));
        connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(fd); }
    // The server closed its end: readable and nothing to read.
    bool closedByServer() const
    {
        // A zero time-out only looks at the present state. A peek returning 0 bytes means an
        // orderly close, while waiting data gives more than 0, so it does not count as closed.
        pollfd p{fd, POLLIN, 0};
        char c;
        return ::poll(&p, 1, 0) == 1 && ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
    int fd = -1;
    bool connected = false;
};

} // namespace

// Connections that sit idle cannot lock the program out: a full server gives the place of the
// longest idle one to a new client, and idle connections without a handle are closed after the
// idle time, while one that holds a handle stays.
TEST(LoopbackServer, IdleConnectionsMakeRoomAndTimeOut)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/run";
    // Connections idle for 400 ms are candidates for closing.
    Program server(KVR_RUREZ_PATH, serverArgs(folder) << "--connection-idle-ms" << "400");
    ASSERT_TRUE(server.waitForLine("rurez ready")) << server.errors().toStdString();
    const std::string path = serverSocketPath(folder.toStdString());

    // A connection that claimed a handle with a call, and read its answer.
    RawConnection holder(path);
    ASSERT_TRUE(holder.connected);
    RpcFrame call;
    // A SetFilter call on H claims that handle for the holder's connection.
    call.method = RpcMethod::SetFilter;
    call.values = {std::int32_t{H}, std::int32_t{0}, std::int32_t{0}};
    const Bytes frame = encodeRpcFrame(call);
    // Sends the call and waits up to WaitMs for any reply bytes. The reply is read in full so that
    // the holder never has answers waiting.
    const auto holderCalls = [&] {
        pollfd p{holder.fd, POLLIN, 0};
        std::uint8_t reply[256];
        return ::send(holder.fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size()) &&
               ::poll(&p, 1, WaitMs) == 1 && ::recv(holder.fd, reply, sizeof reply, 0) > 0;
    };
    ASSERT_TRUE(holderCalls());

    // Every other place taken by connections that never call.
    std::vector<std::unique_ptr<RawConnection>> silent;
    // Together with the holder these make 64 connections, which this test expects to fill every
    // place the server has.
    for (int i = 0; i < 63; ++i) {
        silent.push_back(std::make_unique<RawConnection>(path));
        ASSERT_TRUE(silent.back()->connected);
    }
    // The server has taken them all, however busy the machine: it takes one waiting connection
    // at each turn of its loop, and each of these calls is a turn.
    for (int i = 0; i < 70; ++i)
        ASSERT_TRUE(holderCalls());
    // A new client on the full server must still get its answer.
    CommServerProxy program(ProxyEndpoint{path, {}, 0});
    std::int32_t version = 0;
    EXPECT_EQ(program.GetVersion(version), HrOk) << "a full server still serves a new client";
    // The first silent connection is the one idle longest, so its place is the one given up.
    EXPECT_TRUE(silent.front()->closedByServer()) << "the longest idle made room";

    QElapsedTimer clock;
    clock.start();
    const auto allClosed = [&] {
        // The first one is left out, as it was closed already to make room.
        return std::all_of(silent.begin() + 1, silent.end(), [](const auto& c) { return c->closedByServer(); });
    };
    while (!allClosed() && clock.elapsed() < 5000)
        QThread::msleep(50);
    EXPECT_TRUE(allClosed()) << "idle connections were closed";
    // The holder has been idle for as long as the others, but it holds H, so it stays.
    EXPECT_FALSE(holder.closedByServer()) << "a connection holding a handle stays";
    EXPECT_EQ(program.GetVersion(version), HrOk) << "a client whose connection timed out connects again";
    EXPECT_EQ(server.stopAndCheck().toStdString(), "");
}

// The server's memory stays bounded while one client calls without ever reading its answers and
// datagrams of every size flood in from 200 senders; another client is served throughout. The
// bound: 128 MiB above the server's size at rest, with the leak checker's quarantine held to
// 16 MiB so that memory given back is not counted. Unbounded, this reached a gigabyte.
TEST(LoopbackServer, MemoryStaysBoundedUnderAGreedyClientAndADatagramFlood)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/run";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Appended to any ASAN_OPTIONS already set, holding the freed-memory quarantine to 16 MiB.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":quarantine_size_mb=16");
    Program server(KVR_RUREZ_PATH, serverArgs(folder), env);
    const auto ready = server.waitForLine("rurez ready");
    ASSERT_TRUE(ready) << server.errors().toStdString();
    // The UDP port the server listens on comes from the udp word of its ready line.
    const auto udpPort = static_cast<std::uint16_t>(wordValue(*ready, "udp").toUInt());
    const std::string path = serverSocketPath(folder.toStdString());
    CommServerProxy polite(ProxyEndpoint{path, {}, 0});
    std::int32_t version = 0;
    ASSERT_EQ(polite.GetVersion(version), HrOk);
    // The resident size in KiB once the server has answered a call; this is the baseline the peak
    // is measured against.
    const long rest = residentKiB(server.pid());
    ASSERT_GT(rest, 0);

    RawConnection greedy(path);
    ASSERT_TRUE(greedy.connected);
    ::fcntl(greedy.fd, F_SETFL, O_NONBLOCK);
    Bytes calls;
    // 200 calls of each broadcast-collection method, 400 frames in one buffer.
    for (const RpcMethod method : {RpcMethod::ReadUDPBroadCasts, RpcMethod::ReadUDPBroadCastsV6}) {
        RpcFrame call;
        call.method = method;
        call.values = {std::int32_t{H}};
        const Bytes frame = encodeRpcFrame(call);
        for (int i = 0; i < 200; ++i)
            calls.insert(calls.end(), frame.begin(), frame.end());
    }

    std::vector<int> senders;
    for (int n = 2; n < 202; ++n) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000000u | static_cast<std::uint32_t>(n));
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0)
            senders.push_back(fd);
        else if (fd >= 0)
            ::close(fd);
    }
    ASSERT_FALSE(senders.empty());
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(udpPort);
    to.sin_addr.s_addr = htonl(0x7F000001u);
    // A 200-byte datagram starting with the device-status magic, and a 60000-byte one of filler,
    // sent by each sender on each turn.
    Bytes status(200, 0x5A);
    kvr::writeBE32(status, 0, Kvrdata_ns::UDPMagicDeviceStatus);
    const Bytes large(60000, 0xA5);

    long peak = rest;
    int served = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 4000) {
        ::send(greedy.fd, calls.data(), calls.size(), MSG_NOSIGNAL);
        for (const int fd : senders) {
            ::sendto(fd, status.data(), status.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            ::sendto(fd, large.data(), large.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        if (polite.GetVersion(version) == HrOk && version != 0)
            ++served;
        // Sampled on every turn, so peak is the highest resident size seen during the 4 s.
        peak = std::max(peak, residentKiB(server.pid()));
    }
    for (const int fd : senders)
        ::close(fd);
    RecordProperty("RestKiB", static_cast<int>(rest));
    RecordProperty("PeakKiB", static_cast<int>(peak));
    EXPECT_GT(served, 0) << "the other client was served during the flood";
    // 128 * 1024 KiB is the 128 MiB bound.
    EXPECT_LT(peak - rest, 128 * 1024) << "rest " << rest << " KiB, peak " << peak << " KiB";
    EXPECT_EQ(polite.GetVersion(version), HrOk);
    EXPECT_EQ(server.stopAndCheck().toStdString(), "");
}

// A handle belongs to the connection that opened it: another connection that only names it
// does not close its device link when it goes.
TEST_F(Loopback, AHandleBelongsToTheConnectionThatOpenedIt)
{
    open();
    {
        // The second proxy names H with a SetFilter and then goes out of scope, closing its
        // connection.
        CommServerProxy other(ProxyEndpoint{serverSocketPath(folder_.toStdString()), {}, 0});
        std::int32_t result = -1;
        ASSERT_EQ(other.SetFilter(H, 0, 0, result), HrOk);
    }
    // The other connection's end reaches the server meanwhile; should it come later on a busy
    // machine, the check below proves less, it does not fail.
    QThread::msleep(300);
    // The fixture's own link on H must still carry a request and its answer.
    ASSERT_EQ(send(block(0x112E0000)), ResultOk);
    const auto answer = read(2000);
    ASSERT_TRUE(answer) << "the link of the opening connection still stands";
    EXPECT_EQ(answer->id, 0x112E0000u);
}

// The device port probed free can be taken by another program before the emulator listens on
// it (here the test takes it): the server and the emulator start again at another port.
TEST(LoopbackServer, ADevicePortTakenBeforeTheEmulatorListensIsChosenAgain)
{
    QTemporaryDir dir;
    LoopbackPrograms programs;
    QTcpServer taker;
    std::vector<int> tried;
    const std::string error = programs.startWithDevicePort(
        KVR_RUREZ_PATH, dir.path() + "/run", ServerTimings, KVR_DEVEMU_PATH,
        [&](int port) {
            // Calls with port 0 are not counted; every call returns the same two device items.
            if (port != 0) {
                tried.push_back(port);
                if (tried.size() == 1) {
                    EXPECT_TRUE(taker.listen(QHostAddress("127.0.0.3"), static_cast<quint16>(port)));
                }
            }
            return QStringList{QString("ip=127.0.0.2,port=%1,name=EMU1").arg(port), QString("ip=127.0.0.3,port=%1,name=EMU2").arg(port)};
        },
        0);
    ASSERT_EQ(error, "");
    // Exactly one more try was needed, and both devices ended up on the second port.
    ASSERT_EQ(tried.size(), 2u);
    EXPECT_EQ(programs.devicePort, tried[1]);
    EXPECT_NE(tried[1], tried[0]);
    EXPECT_EQ(programs.devicePorts, (std::vector<int>{tried[1], tried[1]}));
}

TEST(LoopbackServer, EmulatorRefusesAFileThatIsNoDeviceFile)
{
    QTemporaryDir dir;
    QFile bad(dir.path() + "/bad.kvf");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // 300 bytes of 'x'; the emulator must exit with a nonzero code instead of starting.
    bad.write(QByteArray(300, 'x'));
    bad.close();
    Program emulator(KVR_DEVEMU_PATH, {"--device", "image=" + dir.path() + "/bad.kvf"});
    const auto code = emulator.waitForExit();
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0);
}

TEST(LoopbackServer, RemoteListenerOnlyWhenConfigured)
{
    QTemporaryDir dir;
    Program closed(KVR_RUREZ_PATH, serverArgs(dir.path() + "/a"));
    const auto closedLine = closed.waitForLine("rurez ready");
    ASSERT_TRUE(closedLine);
    // Without --remote-listen, the ready line reports remote 0.
    EXPECT_EQ(wordValue(*closedLine, "remote"), "0");

    Program server(KVR_RUREZ_PATH, serverArgs(dir.path() + "/b") << "--remote-listen" << "127.0.0.1:0");
    const auto line = server.waitForLine("rurez ready");
    ASSERT_TRUE(line);
    // Port 0 on --remote-listen lets the system pick a port, which the ready line reports.
    const int port = wordValue(*line, "remote").toInt();
    ASSERT_GT(port, 0);
    CommServerProxy proxy(ProxyEndpoint{{}, "127.0.0.1", static_cast<std::uint16_t>(port)});
    std::int32_t version = 0;
    EXPECT_EQ(proxy.GetVersion(version), HrOk);
    EXPECT_GE(version, kvr::wire::ServerVersion);
    EXPECT_EQ(server.stopAndCheck().toStdString(), "");
}

TEST(LoopbackServer, PeersOfAnotherUserAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The machine gives us one user only, so the server is told its owner is someone else.
    auto env = QProcessEnvironment::systemEnvironment();
    // The server is given an owner uid one above the test's own, so the test's connection counts
    // as another user's.
    env.insert("KVR_RUREZ_OWNER_UID", QString::number(::getuid() + 1));
    Program server(KVR_RUREZ_PATH, serverArgs(dir.path() + "/run"), env);
    ASSERT_TRUE(server.waitForLine("rurez ready")) << server.errors().toStdString();
    // Refused at once: a proxy left without an answer would wait its 30 s.
    CommServerProxy proxy(ProxyEndpoint{serverSocketPath((dir.path() + "/run").toStdString()), {}, 0}, ProxyTimeouts{2000, 30000});
    QElapsedTimer clock;
    clock.start();
    std::int32_t version = 0;
    EXPECT_LT(proxy.GetVersion(version), 0);
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(LoopbackServer, ARealForeignUserIsRefused)
{
    // Only root can act as another user here; the socket is opened up so that the peer check,
    // not the folder's mode, has to do the refusing.
    if (::geteuid() != 0 || !QFileInfo("/usr/sbin/runuser").isExecutable() || !QFileInfo("/usr/bin/python3").isExecutable())
        GTEST_SKIP() << "needs root, runuser and python3";
    QTemporaryDir dir;
    const QString folder = dir.path() + "/run";
    Program server(KVR_RUREZ_PATH, serverArgs(folder));
    ASSERT_TRUE(server.waitForLine("rurez ready"));
    const QString socket = QString::fromStdString(serverSocketPath(folder.toStdString()));
    // 0711 lets other users pass through both folders without listing them, and 0777 lets them
    // connect to the socket.
    ASSERT_EQ(::chmod(dir.path().toUtf8().constData(), 0711), 0);
    ASSERT_EQ(::chmod(folder.toUtf8().constData(), 0711), 0);
    ASSERT_EQ(::chmod(socket.toUtf8().constData(), 0777), 0);

    // The script prints one word: unreachable if the connect fails, answered or refused after its
    // call, or silent if the socket times out.
    const char* script =
        "import socket,sys\n"
        "s=socket.socket(socket.AF_UNIX)\n"
        "s.settimeout(3)\n"
        "try:\n"
        "    s.connect(sys.argv[1])\n"
        "except OSError:\n"
        "    print('unreachable')\n"
        "    sys.exit(0)\n"
        "try:\n"
        "    s.sendall(bytes([75,67,1,3,0,0,0,1,0,0,0,0]))\n"
        "    d=s.recv(100)\n"
        "    print('answered' if d else 'refused')\n"
        "except socket.timeout:\n"
        "    print('silent')\n"
        "except OSError:\n"
        "    print('refused')\n";
    // nobody must be refused by the peer check; root, the same user as the server, must be
    // answered.
    for (const char* user : {"nobody", "root"}) {
        Program peer("/usr/sbin/runuser", {"-u", user, "--", "/usr/bin/python3", "-c", script, socket});
        // An empty pattern takes the first line the script prints.
        const auto line = peer.waitForLine("");
        ASSERT_TRUE(line) << user << ": " << peer.errors().toStdString();
        EXPECT_EQ(line->toStdString(), std::string(user) == "nobody" ? "refused" : "answered") << user;
    }
    EXPECT_EQ(server.stopAndCheck().toStdString(), "");
}

TEST(LoopbackServer, RegserverRecordsPathAndVersion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("KVR_CONFIG_DIR", dir.path());
    // /regserver must end by itself with code 0, writing under the folder given in KVR_CONFIG_DIR.
    Program reg(KVR_RUREZ_PATH, {"/regserver"}, env);
    const auto code = reg.waitForExit();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);

    // readServerRegistration is called with KVR_CONFIG_DIR pointing at the test folder for that
    // call only, then the earlier value is put back.
    const QByteArray saved = qgetenv("KVR_CONFIG_DIR");
    qputenv("KVR_CONFIG_DIR", dir.path().toUtf8());
    const ServerRegistration r = readServerRegistration();
    qputenv("KVR_CONFIG_DIR", saved);
    // Compared as canonical paths, so a symbolic link or a relative part in either one does not
    // matter.
    EXPECT_EQ(QFileInfo(QString::fromStdString(r.path)).canonicalFilePath(), QFileInfo(KVR_RUREZ_PATH).canonicalFilePath());
    EXPECT_EQ(r.version, KVR_VERSION_TEXT);

    // The client reads it through the settings store.
    const kvr::platform::IniSettingsStore store((dir.path() + "/settings.ini").toStdString());
    // The defaults "" and "version" differ from what /regserver writes, so an entry it did not
    // write cannot pass.
    EXPECT_EQ(store.readString(ServerPathKey, ""), r.path);
    EXPECT_EQ(store.readString(ServerClassKey, "version"), std::string(KVR_VERSION_TEXT));
}

} // namespace
