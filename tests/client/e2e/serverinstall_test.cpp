// The client installs the server program it carries when none is registered, registers it,
// starts it and connects.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "support/loopbackprograms.h"
#include "client/clientmessages.h"
#include "client/configtransfer.h"
#include "client/kvrcommunicationclient.h"
#include "client/serverhost.h"
#include "commserver/commserverproxy.h"
#include "commserver/serverregistration.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/platform.h"
#include "diagnostics/settingsfile.h"
#include "diagnostics/kvrinfoformat.h"

namespace {

class ServerInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Run = Dir.path() + "/run";
        Install = Dir.path() + "/install";
        Saved = {qgetenv("KVR_RUREZ_DIR"), qgetenv("KVR_CONFIG_DIR")};
        qputenv("KVR_RUREZ_DIR", Run.toLocal8Bit());
        qputenv("KVR_CONFIG_DIR", (Dir.path() + "/config").toLocal8Bit());
        qputenv("KVR_SERVER_INSTALL_DIR", Install.toLocal8Bit());
        qputenv("KVR_SERVER_IMAGE", KVR_RUREZ_PATH);
        // The servers the client starts take any free port for the broadcasts: the fixed one
        // may be held by another program on the machine.
        qputenv("KVR_RUREZ_UDP_BIND", "127.0.0.1:0");
    }

    void TearDown() override
    {
        // The client started the server detached, as the program does; end it by its id while
        // it still holds its lock.
        if (const qint64 Pid = ServerPid(); Pid > 0)
            ::kill(static_cast<pid_t>(Pid), SIGTERM);
        qputenv("KVR_RUREZ_DIR", Saved.first);
        qputenv("KVR_CONFIG_DIR", Saved.second);
        qunsetenv("KVR_SERVER_INSTALL_DIR");
        qunsetenv("KVR_SERVER_IMAGE");
        qunsetenv("KVR_RUREZ_UDP_BIND");
        InfoFormatter->SetMessagePresenter(nullptr);
    }

    // The codes of the messages shown from now on go to Shown instead of the screen.
    void RecordMessages()
    {
        InfoFormatter->SetMessagePresenter([this](int, const std::string&, unsigned Code, const std::string&) {
            Shown.push_back(Code);
            return static_cast<int>(mrOk);
        });
    }

    // The server running in the folder, by its lock; 0 when none holds it.
    qint64 ServerPid() const
    {
        return kvr::diag::LockHolder(kvr::commserver::serverLockPath(Run.toStdString()));
    }

    QTemporaryDir Dir;
    std::vector<unsigned> Shown;
    QString Run;
    QString Install;
    std::pair<QByteArray, QByteArray> Saved;
};

TEST_F(ServerInstall, MissingServerIsInstalledRegisteredAndStarted)
{
    RecordMessages();
    {
        TKVRCommunicationClient Client;
        EXPECT_EQ(Client.GetStatus(), dcsNotConnected);
        EXPECT_TRUE(Client.HasServer());
        EXPECT_TRUE(Shown.empty());
        const QFileInfo Installed(Install + "/rurez");
        EXPECT_TRUE(Installed.isExecutable());
        EXPECT_EQ(QFileInfo(QString::fromStdString(kvr::commserver::readServerRegistration().path)).canonicalFilePath(),
                  Installed.canonicalFilePath());
        EXPECT_TRUE(Client.SetLogging(0));

        // A second client finds the running server and installs nothing.
        const auto Written = Installed.lastModified();
        TKVRCommunicationClient Second;
        EXPECT_EQ(Second.GetStatus(), dcsNotConnected);
        EXPECT_EQ(QFileInfo(Install + "/rurez").lastModified(), Written);
    }
    InfoFormatter->SetMessagePresenter(nullptr);
}

// A first start with a settings file grown large with others' values: the process has read it
// once at its start; the registration of the server it installs is written once, by this process,
// and neither the server's own registration nor the reads of it after read the file again or
// write it anew.
TEST_F(ServerInstall, AFirstInstallWritesTheRegistrationOnceAndReadsNothingAgain)
{
    RecordMessages();
    const std::string file = kvr::diag::SettingsFileName();
    ASSERT_TRUE(QDir().mkpath(Dir.path() + "/config"));
    std::string others = "[General]\nshared=1\n\n[software]\n";
    for (int i = 0; i < 20000; ++i)
        others += "other\\vendor\\entry" + std::to_string(i) + "=a value of another program\n";
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"), &std::fclose);
        ASSERT_TRUE(out);
        ASSERT_EQ(std::fwrite(others.data(), 1, others.size(), out.get()), others.size());
    }
    EXPECT_EQ(kvr::diag::OwnSettingsLines(file), "[General]\n[software]\n") << "the start's read";
    const kvr::diag::SettingsFileAccess before = kvr::diag::SettingsFileAccessCount();
    {
        TKVRCommunicationClient Client;
        EXPECT_EQ(Client.GetStatus(), dcsNotConnected);
        EXPECT_TRUE(Shown.empty());
        EXPECT_EQ(QFileInfo(QString::fromStdString(kvr::commserver::readServerRegistration().path)).canonicalFilePath(),
                  QFileInfo(Install + "/rurez").canonicalFilePath());
    }
    const kvr::diag::SettingsFileAccess after = kvr::diag::SettingsFileAccessCount();
    EXPECT_EQ(after.Reads - before.Reads, 0) << "the file was read again";
    EXPECT_EQ(after.Writes - before.Writes, 1) << "the registration's writes here";
    QFile written(QString::fromStdString(file));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith(QByteArray::fromStdString(others))) << "the others' lines as they stood";
}

// An older server found running, whoever started it, is asked to end before the update writes
// the new one: the host waits for its socket to close.
TEST_F(ServerInstall, RunningServerIsAskedToEndBeforeAnUpdate)
{
    ASSERT_TRUE(kvr::commserver::registerServer({KVR_RUREZ_PATH, "5.1.9.409"}));
    {
        kvr::client::TLocalServerHost Host;
        std::shared_ptr<kvr::commserver::ICommServer> Server;
        ASSERT_EQ(Host.CreateLocal(Server), 0) << "the registered server is started";
        std::int32_t Version = 0;
        EXPECT_EQ(Server->GetVersion(Version), 0);
        Server.reset();
        EXPECT_FALSE(Host.ServerRunning());
    }
    Program Other(KVR_RUREZ_PATH, {"--dir", Run, "--udp-bind", "127.0.0.1:0"});
    ASSERT_TRUE(Other.waitForLine("rurez ready")) << Other.errors().toStdString();
    kvr::client::TLocalServerHost Host;
    std::shared_ptr<kvr::commserver::ICommServer> Server;
    ASSERT_EQ(Host.CreateLocal(Server), 0);
    Server.reset();
    EXPECT_FALSE(Host.ServerRunning());
    EXPECT_TRUE(Other.waitForExit().has_value()) << "the other server ended";
}

// The server ends a while after its last client has gone, and not while one is connected.
TEST_F(ServerInstall, ServerEndsAfterItsLastClientHasGone)
{
    Program Server(KVR_RUREZ_PATH, {"--dir", Run, "--udp-bind", "127.0.0.1:0", "--idle-exit-ms", "300"});
    ASSERT_TRUE(Server.waitForLine("rurez ready")) << Server.errors().toStdString();
    {
        kvr::commserver::CommServerProxy Client(
            kvr::commserver::ProxyEndpoint{kvr::commserver::serverSocketPath(Run.toStdString()), {}, 0});
        ASSERT_TRUE(Client.connectToServer());
        EXPECT_FALSE(Server.waitForExit(800).has_value()) << "a connected client keeps it";
        std::int32_t Version = 0;
        EXPECT_EQ(Client.GetVersion(Version), 0);
    }
    EXPECT_TRUE(Server.waitForExit().has_value());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(kvr::commserver::serverSocketPath(Run.toStdString()))));
}

// When another program holds the UDP port of the device broadcasts for itself, the server
// cannot start. The message names the port and the other program instead of the user's rights,
// and the client does not wait out its deadline for a server that has ended.
TEST_F(ServerInstall, AUdpPortHeldByAnotherProgramIsNamed)
{
    QUdpSocket Holder;
    ASSERT_TRUE(Holder.bind(QHostAddress("127.0.0.1"), 0, QAbstractSocket::DontShareAddress));
    const std::string Port = std::to_string(Holder.localPort());
    qputenv("KVR_RUREZ_UDP_BIND", QByteArray::fromStdString("127.0.0.1:" + Port));
    std::vector<std::pair<unsigned, std::string>> Shown;
    InfoFormatter->SetMessagePresenter([&](int, const std::string& Text, unsigned Code, const std::string&) {
        Shown.emplace_back(Code, Text);
        return static_cast<int>(mrOk);
    });
    QElapsedTimer Clock;
    Clock.start();
    {
        TKVRCommunicationClient Client;
        EXPECT_EQ(Client.GetStatus(), dcsServerInitFailed);
    }
    EXPECT_LT(Clock.elapsed(), 8000) << "two starts that wait out 5 s each take longer";
    // The program's next client (the maintenance window's, right after the main window's) shows
    // no second box: one would come back while the user closes the program, and swallow the
    // close. The program's own copy, installed already, is not written again.
    const kvr::diag::FileStamp Installed = kvr::diag::StampOf((Install + "/rurez").toStdString());
    {
        TKVRCommunicationClient Next;
        EXPECT_EQ(Next.GetStatus(), dcsServerInitFailed);
    }
    EXPECT_TRUE(kvr::diag::StampOf((Install + "/rurez").toStdString()) == Installed) << "installed again";
    kvr::client::ClientModuleState() = {}; // another run of the program
    InfoFormatter->SetMessagePresenter(nullptr);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].first, kvr::client::msgUdpPortInUse);
    const std::string& Text = Shown[0].second;
    EXPECT_NE(Text.find("UDP port " + Port + ","), std::string::npos) << Text;
    EXPECT_NE(Text.find("held by another program"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("user rights"), std::string::npos) << Text;
}

// The server killed under a connected client, between transfers or in the middle of one: the
// client's next call starts it again, as on first use, and the next transfer to the device goes
// through, with no box that tells the user to restart the program.
TEST_F(ServerInstall, AKilledServerIsStartedAgainForTheNextTransfer)
{
    qputenv("KVR_RUREZ_UDP_BIND", "127.0.0.1:0");
    Program Emulator(KVR_DEVEMU_PATH, {"--device", "ip=127.0.0.2,serial=0x4321,name=EMU", "--broadcast-ms", "0"});
    const auto Device = Emulator.waitForLine("device");
    ASSERT_TRUE(Device && Emulator.waitForLine("devemu ready")) << Emulator.errors().toStdString();
    RecordMessages();
    TKVRCommunicationClient Client;
    ASSERT_EQ(Client.GetStatus(), dcsNotConnected);
    Client.TicksSend = 0;
    Client.SetHostname("127.0.0.2");
    Client.TCPPort = wordValue(*Device, "tcp").section(':', 1).toInt();
    ASSERT_TRUE(Client.OpenTCPConnection());
    std::vector<std::uint8_t> Image(64000);
    const int Size = kvr::client::ConfigTransfer(Client).LoadFromTarget(Image.data());
    ASSERT_GT(Size, 0);
    Image.resize(static_cast<std::size_t>(Size));

    const auto Kill = [this] {
        const qint64 Pid = ServerPid();
        ASSERT_GT(Pid, 0);
        ::kill(static_cast<pid_t>(Pid), SIGKILL);
        QElapsedTimer Clock;
        for (Clock.start(); ::kill(static_cast<pid_t>(Pid), 0) == 0 && Clock.elapsed() < 5000;)
            QThread::msleep(5);
    };
    for (const bool DuringTransfer : {false, true}) {
        const char* What = DuringTransfer ? "killed during a transfer" : "killed between transfers";
        const qint64 Killed = ServerPid();
        if (DuringTransfer) {
            bool Done = false;
            Client.OnProgress = [&](TKVRCommunicationClient*, int Bytes, int, int Total) {
                if (!Done && Bytes >= Total / 4) {
                    Done = true;
                    Kill();
                }
            };
            EXPECT_FALSE(kvr::client::ConfigTransfer(Client).LoadToTarget(Image.data(), Size)) << What;
            Client.OnProgress = nullptr;
        } else {
            Kill();
            // The program's event loop runs on: the poll sees the server gone.
            QElapsedTimer Clock;
            for (Clock.start(); Clock.elapsed() < 200;)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // The next transfer, as Load to Device makes it: a connection, then the image.
        ASSERT_TRUE(Client.OpenTCPConnection()) << What;
        EXPECT_TRUE(kvr::client::ConfigTransfer(Client).LoadToTarget(Image.data(), Size)) << What;
        EXPECT_NE(ServerPid(), Killed) << What;
        EXPECT_NE(ServerPid(), 0) << What;
    }
    EXPECT_TRUE(Shown.empty()) << Shown.size() << " boxes, the first " << std::hex << Shown.front();
}

// With the shipped defaults too: a server nobody uses does not stay.
TEST_F(ServerInstall, UnusedServerEndsByItself)
{
    Program Server(KVR_RUREZ_PATH, {"--dir", Run, "--udp-bind", "127.0.0.1:0"});
    ASSERT_TRUE(Server.waitForLine("rurez ready")) << Server.errors().toStdString();
    EXPECT_TRUE(Server.waitForExit(15000).has_value());
}

} // namespace
