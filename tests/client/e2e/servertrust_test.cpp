// The client trusts only its own server: a socket put in the server's folder by something else is
// never used. In a folder other users may write nothing is trusted (the start is refused, and the
// box says why); a socket served by another user's program, or by a program of this user that is
// not the server (it does not hold the folder's lock), is passed over for the program's own
// server, which takes its place, and is not drawn into a spin of connections meanwhile.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/hostilefiles.h"
#include "support/scopedenv.h"
#include "client/clientmessages.h"
#include "client/kvrcommunicationclient.h"
#include "commserver/commserverproxy.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/kvrinfoformat.h"

namespace {

// A socket that takes every connection and closes it at once, counting them. Its server is the
// user that listens on it.
class Plant {
public:
    Plant(const std::string& Path, bool AsOther)
    {
        Fd = kvr::testsupport::MakeSocket(Path);
        if (Fd < 0)
            return;
        {
            std::optional<kvr::testsupport::AsOtherUser> Other;
            if (AsOther && !Other.emplace().Active)
                return;
            Listening = ::listen(Fd, 16) == 0;
        }
        Thread = std::thread([this] {
            while (!Stop) {
                pollfd P{Fd, POLLIN, 0};
                if (::poll(&P, 1, 10) <= 0)
                    continue;
                if (const int Client = ::accept(Fd, nullptr, nullptr); Client >= 0) {
                    ++Connections;
                    ::close(Client);
                }
            }
        });
    }
    ~Plant()
    {
        Stop = true;
        if (Thread.joinable())
            Thread.join();
        if (Fd >= 0)
            ::close(Fd);
    }
    Plant(const Plant&) = delete;
    Plant& operator=(const Plant&) = delete;

    bool Listening = false;
    std::atomic<int> Connections{0};

private:
    int Fd = -1;
    std::atomic<bool> Stop{false};
    std::thread Thread;
};

TEST(ServerTrust, ASocketPutInTheServersFolderIsNeverUsed)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const std::string Top = QDir(Dir.path()).canonicalPath().toStdString();
    kvr::testsupport::ScopedEnv Env;
    Env.set("KVR_CONFIG_DIR", Top + "/config");
    Env.set("KVR_SERVER_INSTALL_DIR", Top + "/install");
    Env.set("KVR_SERVER_IMAGE", KVR_RUREZ_PATH);
    Env.set("KVR_RUREZ_UDP_BIND", "127.0.0.1:0");
    const struct {
        const char* What;
        mode_t FolderMode;
        bool AsOther;
        const char* Refusal; // after the folder's quoted name, in the box; none: the program's own server serves
    } Cases[] = {
        {"in a folder other users may write", 0777, false, " may be written by other users; its owner is "},
        {"served by a program of this user that is not the server", 0700, false, nullptr},
        {"served by a program of another user", 0700, true, nullptr},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        if (C.AsOther && !kvr::testsupport::NoOtherUserReason().empty()) {
            std::cout << "[ SKIPPED  ] " << C.What << ": " << kvr::testsupport::NoOtherUserReason() << "\n";
            continue;
        }
        const std::string Run = Top + "/run-" + std::to_string(&C - Cases);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Run)));
        ASSERT_EQ(::chmod(Run.c_str(), C.FolderMode), 0);
        Env.set("KVR_RUREZ_DIR", Run);
        const Plant Planted(kvr::commserver::serverSocketPath(Run), C.AsOther);
        ASSERT_TRUE(Planted.Listening);
        kvr::client::ClientModuleState() = {};
        std::vector<std::pair<unsigned, std::string>> Boxes;
        InfoFormatter->SetMessagePresenter([&](int, const std::string& Text, unsigned Code, const std::string&) {
            Boxes.emplace_back(Code, Text);
            return static_cast<int>(mrOk);
        });
        {
            TKVRCommunicationClient Client;
            if (C.Refusal) {
                EXPECT_EQ(Client.GetStatus(), dcsServerInitFailed);
                ASSERT_EQ(Boxes.size(), 1u);
                EXPECT_EQ(Boxes[0].first, kvr::client::msgStartRefused);
                EXPECT_NE(Boxes[0].second.find("\"" + Run + "\"" + C.Refusal), std::string::npos) << Boxes[0].second;
                EXPECT_EQ(Planted.Connections, 0) << "a socket in a folder others may write was reached";
            } else {
                EXPECT_EQ(Client.GetStatus(), dcsNotConnected);
                EXPECT_TRUE(Boxes.empty()) << Boxes.front().second;
                EXPECT_TRUE(Client.SetLogging(0)) << "the program's own server answers";
                const long long Server = kvr::diag::LockHolder(kvr::commserver::serverLockPath(Run));
                EXPECT_GT(Server, 0);
                EXPECT_NE(Server, ::getpid());
                // Its looks at the socket while its server starts come ever more seldom: within
                // the 5 s deadline, a look every 2 ms doubling up to 50 ms makes about a hundred
                // at most; a look every 2 ms made thousands.
                EXPECT_LT(Planted.Connections, 120);
            }
        }
        InfoFormatter->SetMessagePresenter(nullptr);
        if (const long long Server = kvr::diag::LockHolder(kvr::commserver::serverLockPath(Run)); Server > 0)
            ::kill(static_cast<pid_t>(Server), SIGTERM);
    }
    kvr::client::ClientModuleState() = {};
}

} // namespace
