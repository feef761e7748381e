// What the program starts as its server, and what the started server gets from it: only a
// registered program that nobody but this user or the administrator can change is started, and
// it gets no descriptor of the program's but its standard ones.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/accounts.h"
#include "support/scopedenv.h"
#include "client/serverhost.h"
#include "commserver/commserverproxy.h"
#include "commserver/serverregistration.h"
#include "diagnostics/fileaccess.h"

namespace {

class ServerStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Env.set("KVR_RUREZ_DIR", Path("run"));
        Env.set("KVR_CONFIG_DIR", Path("config"));
        Env.set("KVR_SERVER_INSTALL_DIR", Path("install"));
        Env.set("KVR_SERVER_IMAGE", Path("no-such-server"));
        // A closed file of the test's own: whether the folders above it are closed on this machine.
        QFile Probe(QString::fromStdString(Path("probe")));
        ASSERT_TRUE(Probe.open(QIODevice::WriteOnly));
        Probe.close();
        ASSERT_EQ(::chmod(Path("probe").c_str(), 0700), 0);
    }

    // Under the folder's own name, links resolved, as the causes name it.
    std::string Path(const std::string& Name) const { return (QDir(Dir.path()).canonicalPath() + "/").toStdString() + Name; }

    // A registered server program at Name that writes what it was given into "said", then ends:
    // a script of the shell, or of the interpreter given.
    void Register(const std::string& Name, const std::string& Body, const std::string& Interpreter = "/bin/sh")
    {
        QFile File(QString::fromStdString(Path(Name)));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(("#!" + Interpreter + "\n" + Body + " > '" + Path("said") + "'\nexit 3\n").c_str());
        File.close();
        ASSERT_EQ(::chmod(Path(Name).c_str(), 0700), 0);
        ASSERT_TRUE(kvr::commserver::registerServer({Path(Name), "5.1.9.409"}));
    }

    std::string Said() const
    {
        QFile File(QString::fromStdString(Path("said")));
        return File.open(QIODevice::ReadOnly) ? File.readAll().toStdString() : std::string("(not started)");
    }

    QTemporaryDir Dir;
    kvr::testsupport::ScopedEnv Env;
};

// A registered program that another user could have changed is not started (another user's code
// would run as this user); the cause names it. A shared folder with the sticky bit is no such way.
TEST_F(ServerStart, OnlyAProgramNobodyElseCanChangeIsStarted)
{
    const struct {
        const char* What;
        const char* Folder;
        mode_t FolderMode;
        mode_t FileMode;
        const char* Named; // the name the cause gives; none when it is started
        const char* LinkFolder = nullptr; // registered through a link there, a folder open to everybody
    } Cases[] = {
        {"in a folder open to everybody", "open", 0777, 0700, "open"},
        {"a file open to everybody", "closed", 0700, 0777, "closed/rurez"},
        {"a file open to its group", "group", 0700, 0770, "group/rurez"},
        {"in a shared folder", "shared", 01777, 0700, nullptr},
        {"through a link in a folder open to everybody", "mine", 0700, 0700, "link", "link"},
    };
    // The group has other members, whatever this machine's groups are.
    const kvr::testsupport::ScopedAccounts Accounts(kvr::testsupport::ScopedAccounts::SharedGroups(),
                                                    {kvr::testsupport::ScopedAccounts::Me()});
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        QFile::remove(QString::fromStdString(Path("said")));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path(C.Folder))));
        std::string Program = std::string(C.Folder) + "/rurez";
        Register(Program, "echo started");
        ASSERT_EQ(::chmod(Path(Program).c_str(), C.FileMode), 0);
        ASSERT_EQ(::chmod(Path(C.Folder).c_str(), C.FolderMode), 0);
        if (C.LinkFolder) {
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path(C.LinkFolder))));
            ASSERT_EQ(::chmod(Path(C.LinkFolder).c_str(), 0777), 0);
            const std::string Link = std::string(C.LinkFolder) + "/rurez";
            ASSERT_EQ(::symlink(Path(Program).c_str(), Path(Link).c_str()), 0);
            ASSERT_TRUE(kvr::commserver::registerServer({Path(Link), "5.1.9.409"}));
            Program = Link;
        }
        kvr::client::TLocalServerHost Host;
        std::shared_ptr<kvr::client::ICommServer> Server;
        EXPECT_NE(Host.CreateLocal(Server), 0);
        // This machine's folders above the test's own may be open themselves: then nothing is started.
        if (!kvr::diag::UntrustedProgramReason(Path("probe")).empty())
            continue;
        if (C.Named) {
            EXPECT_EQ(Said(), "(not started)");
            EXPECT_EQ(Host.FailureCause().rfind("\"" + Path(Program) + "\" is not started: ", 0), 0u) << Host.FailureCause();
            EXPECT_NE(Host.FailureCause().find("\"" + Path(C.Named) + "\" may be written by other users."), std::string::npos)
                << Host.FailureCause();
        } else {
            EXPECT_EQ(Said(), "started\n");
            EXPECT_NE(Host.FailureCause().find("ended without serving (exit status 3)"), std::string::npos) << Host.FailureCause();
        }
    }
}

// A registered server that cannot run is told as it is: a script whose interpreter is not there
// names that, not the server's file as missing.
TEST_F(ServerStart, AServerWhoseInterpreterIsNotThereNamesIt)
{
    Register("rurez", "echo started", Path("no-shell"));
    kvr::client::TLocalServerHost Host;
    std::shared_ptr<kvr::client::ICommServer> Server;
    EXPECT_NE(Host.CreateLocal(Server), 0);
    if (const std::string Above = kvr::diag::UntrustedProgramReason(Path("probe")); !Above.empty())
        GTEST_SKIP() << "the folders above the test's own are not closed: " << Above;
    EXPECT_EQ(Said(), "(not started)");
    EXPECT_NE(Host.FailureCause().find("\"" + Path("rurez") + "\" cannot be started. Its first line names the interpreter \"" +
                                       Path("no-shell") + "\", which does not exist!"),
              std::string::npos)
        << Host.FailureCause();
}

// Descriptors the program inherited, or opened without close-on-exec, stay the program's: the
// server gets its standard three and nothing else.
TEST_F(ServerStart, AStartedServerGetsOnlyTheStandardDescriptors)
{
    Register("rurez", "ls /proc/$$/fd");
    // As a shell hands them on: open across exec, at numbers of its choosing.
    const int Open = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(Open, 0);
    for (const int Number : {77, 251})
        ASSERT_EQ(::dup2(Open, Number), Number);
    ::close(Open);
    kvr::client::TLocalServerHost Host;
    std::shared_ptr<kvr::client::ICommServer> Server;
    EXPECT_NE(Host.CreateLocal(Server), 0);
    ::close(77);
    ::close(251);
    const std::string Fds = Said();
    ASSERT_NE(Fds, "(not started)") << Host.FailureCause();
    for (const char* Number : {"\n77\n", "\n251\n"})
        EXPECT_EQ(("\n" + Fds).find(Number), std::string::npos) << "inherited: " << Fds;
    EXPECT_NE(("\n" + Fds).find("\n2\n"), std::string::npos) << Fds;
}

} // namespace
