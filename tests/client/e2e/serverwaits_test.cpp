// The program waits for a server that cannot serve: the registered one hangs at its start, or
// ends at once, and the program's own copy cannot be installed. The windows' events go on while
// it waits (a probe of the event loop sees the server's start while the client is still being
// made), the box names what became of the server, no server it started is left behind, and the
// client tries again by itself once the cause is gone, also after a first start that failed.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/loopbackprograms.h"
#include "support/scopedenv.h"
#include "client/clientmessages.h"
#include "client/kvrcommunicationclient.h"
#include "commserver/commserverproxy.h"
#include "commserver/serverregistration.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/kvrinfoformat.h"

namespace {

using kvr::client::msgInstallRefused;
using kvr::client::msgUdpPortInUse;

struct Box {
    unsigned Code;
    std::string Text;
};

class ServerWaits : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        for (const char* Folder : {"tmp", "home"})
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path(Folder))));
        Env.set("KVR_RUREZ_DIR", Path("run"));
        Env.set("KVR_CONFIG_DIR", Path("config"));
        Env.set("KVR_SERVER_INSTALL_DIR", Path("install"));
        Env.set("KVR_RUREZ_UDP_BIND", "127.0.0.1:0");
        // The folders a failed installation tries next are the test's own too.
        Env.set("TMPDIR", Path("tmp"));
        Env.set("HOME", Path("home"));
        Env.set("XDG_DATA_HOME", Path("home/.local/share"));
        // The program's own copy cannot be installed: it is not there.
        Env.set("KVR_SERVER_IMAGE", Path("no-such-server"));
        kvr::client::ClientModuleState() = {};
        InfoFormatter->SetMessagePresenter([this](int, const std::string& Text, unsigned Code, const std::string&) {
            Boxes.push_back({Code, Text});
            return static_cast<int>(mrOk);
        });
    }
    void TearDown() override
    {
        InfoFormatter->SetMessagePresenter(nullptr);
        kvr::client::ClientModuleState() = {};
        // Whatever a failed run left running of the servers it started.
        for (const qint64 Pid : Started())
            ::kill(static_cast<pid_t>(Pid), SIGKILL);
        if (const qint64 Pid = kvr::diag::LockHolder(kvr::commserver::serverLockPath(Path("run"))); Pid > 0)
            ::kill(static_cast<pid_t>(Pid), SIGTERM);
    }

    std::string Path(const std::string& Name) const { return (Dir.path() + "/").toStdString() + Name; }

    // A registered server program that notes its process number in Started, then does Body.
    void RegisterBroken(const std::string& Body)
    {
        const std::string Script = Path("broken");
        QFile File(QString::fromStdString(Script));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(("#!/bin/sh\necho $$ >> '" + Path("started") + "'\n" + Body + "\n").c_str());
        File.close();
        ASSERT_TRUE(File.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(kvr::commserver::registerServer({Script, "5.1.9.409"}));
    }

    // The servers the program started, as they noted themselves.
    std::vector<qint64> Started() const
    {
        QFile File(QString::fromStdString(Path("started")));
        std::vector<qint64> Pids;
        if (File.open(QIODevice::ReadOnly))
            for (const QByteArray& Line : File.readAll().split('\n'))
                if (!Line.isEmpty())
                    Pids.push_back(Line.toLongLong());
        return Pids;
    }

    // Lets the event loop run until Done, within WaitMs.
    static bool RunUntil(const std::function<bool()>& Done)
    {
        QElapsedTimer Clock;
        for (Clock.start(); !Done(); QCoreApplication::processEvents(QEventLoop::AllEvents, 20))
            if (Clock.elapsed() > WaitMs)
                return false;
        return true;
    }

    QTemporaryDir Dir;
    kvr::testsupport::ScopedEnv Env;
    std::vector<Box> Boxes;
};

// A probe of the event loop runs while the client is being made: it sees the server started
// (the server notes itself) before the client has given up on it, and a window closed meanwhile
// goes once the wait is over, not inside it. A server that hangs is ended; one that ended is
// gone; the box names what became of each, with what the server said of why (not written on the
// terminal at every try), and that the program's own copy cannot be read.
TEST_F(ServerWaits, AServerThatHangsOrEndsAtOnceHoldsUpNoWindow)
{
    const struct {
        const char* What;
        const char* Body;
        const char* Words;
        bool Long; // the wait lasts the whole deadline: the probe surely runs within it
    } Cases[] = {
        {"hangs at its start", "exec sleep 60", "within 5 seconds and was ended.", true},
        {"ends at once", "echo 'rurez: cannot serve' >&2; exit 3", "ended without serving (exit status 3): rurez: cannot serve",
         false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        QFile::remove(QString::fromStdString(Path("started")));
        kvr::client::ClientModuleState() = {};
        Boxes.clear();
        RegisterBroken(C.Body);
        bool Making = false;
        bool SawStartWhileMaking = false;
        auto* Window = new QObject;
        QPointer<QObject> Closed(Window);
        bool Kept = false;
        QTimer Probe;
        Probe.setInterval(5);
        QObject::connect(&Probe, &QTimer::timeout, [&] {
            if (!Making || Started().empty())
                return;
            SawStartWhileMaking = true;
            if (Closed) {
                Closed->deleteLater();
                Kept = true;
            }
        });
        Probe.start();
        Making = true;
        TKVRCommunicationClient Client;
        Making = false;
        EXPECT_EQ(Client.GetStatus(), dcsServerInitFailed);
        if (C.Long) {
            EXPECT_TRUE(SawStartWhileMaking) << "the event loop stood still while the program waited for the server";
        }
        if (Kept) {
            EXPECT_FALSE(Closed.isNull()) << "deleted inside the wait";
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(Closed.isNull()) << "kept for good";
        } else {
            delete Window;
        }
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Code, msgInstallRefused);
        EXPECT_NE(Boxes[0].Text.find("\"" + Path("broken") + "\" " + (C.Long ? "did not open" : "ended")), std::string::npos)
            << Boxes[0].Text;
        EXPECT_NE(Boxes[0].Text.find(C.Words), std::string::npos) << Boxes[0].Text;
        EXPECT_NE(Boxes[0].Text.find("\"" + Path("no-such-server") + "\", cannot be read."), std::string::npos)
            << Boxes[0].Text;
        ASSERT_EQ(Started().size(), 1u);
        EXPECT_NE(::kill(static_cast<pid_t>(Started().front()), 0), 0) << "left behind";
    }
}

// After a first start that failed, a command that needs the server says why, with the cause the
// program found; the windows try again by themselves, and once the cause is gone (another
// program let go of the UDP port) the client has a server, with no second box.
TEST_F(ServerWaits, AFirstStartThatFailedIsToldAgainAndTriedAgain)
{
    Env.set("KVR_SERVER_IMAGE", KVR_RUREZ_PATH);
    auto Holder = std::make_unique<QUdpSocket>();
    ASSERT_TRUE(Holder->bind(QHostAddress("127.0.0.1"), 0, QAbstractSocket::DontShareAddress));
    const int Port = Holder->localPort();
    Env.set("KVR_RUREZ_UDP_BIND", "127.0.0.1:" + std::to_string(Port));
    TKVRCommunicationClient Client;
    EXPECT_EQ(Client.GetStatus(), dcsServerInitFailed);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Code, msgUdpPortInUse);
    EXPECT_NE(Boxes[0].Text.find("UDP port " + std::to_string(Port) + ","), std::string::npos) << Boxes[0].Text;

    // The maintenance window's client, made next, says nothing again.
    TKVRCommunicationClient Next;
    EXPECT_EQ(Next.GetStatus(), dcsServerInitFailed);
    EXPECT_EQ(Boxes.size(), 1u);
    // A command says why it cannot run.
    TDeviceAddr Device;
    EXPECT_FALSE(Client.OpenConnection(Device));
    EXPECT_TRUE(Client.TellServerFailure());
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[1].Code, msgUdpPortInUse);
    EXPECT_EQ(Boxes[1].Text, Boxes[0].Text);

    Holder.reset();
    EXPECT_TRUE(RunUntil([&] { return Client.HasServer() && Next.HasServer(); })) << "no server came";
    EXPECT_EQ(Client.GetStatus(), dcsNotConnected);
    EXPECT_EQ(Next.GetStatus(), dcsNotConnected);
    EXPECT_TRUE(Client.SetLogging(0));
    EXPECT_EQ(Boxes.size(), 2u);
}

// What the program and the servers it starts write on its terminal while this lives.
class Terminal {
public:
    explicit Terminal(const std::string& File)
        : Path(File), Saved(::dup(2))
    {
        std::fflush(stderr);
        const int Fd = ::open(File.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(Fd, 2);
        ::close(Fd);
    }
    ~Terminal()
    {
        std::fflush(stderr);
        ::dup2(Saved, 2);
        ::close(Saved);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    std::string Text() const
    {
        std::fflush(stderr);
        QFile File(QString::fromStdString(Path));
        return File.open(QIODevice::ReadOnly) ? File.readAll().toStdString() : std::string();
    }

private:
    std::string Path;
    int Saved;
};

// The notice that names the folder used in place of the first is the user's to act on once: a
// server started again (after the first went) does not print it again, nor does the program.
TEST_F(ServerWaits, TheFolderUsedInsteadIsNamedOnce)
{
    Env.set("KVR_SERVER_IMAGE", KVR_RUREZ_PATH);
    Env.unset("KVR_RUREZ_DIR");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("xdg"))));
    ::chmod(Path("xdg").c_str(), 0700);
    Env.set("XDG_RUNTIME_DIR", Path("xdg"));
    {
        QFile Blocker(QString::fromStdString(Path("xdg/kvr"))); // a file where the folder would be
        ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    }
    const std::string Used = Path("tmp/kvr-" + std::to_string(::getuid()));
    const std::string Lock = kvr::commserver::serverLockPath(Used);
    const Terminal Out(Path("terminal.txt"));
    for (int Start = 0; Start < 2; ++Start) {
        SCOPED_TRACE(Start == 0 ? "first start" : "after the server went");
        TKVRCommunicationClient Client;
        ASSERT_TRUE(Client.HasServer()) << Out.Text();
        const qint64 Pid = kvr::diag::LockHolder(Lock);
        ASSERT_GT(Pid, 0);
        ::kill(static_cast<pid_t>(Pid), SIGKILL);
        ASSERT_TRUE(RunUntil([&] { return ::kill(static_cast<pid_t>(Pid), 0) != 0; }));
    }
    const std::string Text = Out.Text();
    const std::string Notice = "uses \"" + Used + "\" instead.";
    const auto First = Text.find(Notice);
    ASSERT_NE(First, std::string::npos) << Text;
    EXPECT_EQ(Text.find(Notice, First + 1), std::string::npos) << "said again:\n" << Text;
}

} // namespace
