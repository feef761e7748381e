// What the program starts as its server, and what the started server gets from it: only a
// registered program that nobody but this user or the administrator can change is started, and
// it gets no descriptor of the program's but its standard ones.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/accounts.h"
#include "support/loopbackprograms.h"
#include "support/scopedenv.h"
#include "client/kvrcommunicationclient.h"
#include "client/serverhost.h"
#include "commserver/commserverproxy.h"
#include "commserver/serverregistration.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/kvrinfoformat.h"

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
        RegisterScript(Name, "#!" + Interpreter + "\n" + Body + " > '" + Path("said") + "'\nexit 3\n");
    }

    // A registered server program at Name that is the script Text.
    void RegisterScript(const std::string& Name, const std::string& Text)
    {
        QFile File(QString::fromStdString(Path(Name)));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Text.c_str());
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
            EXPECT_NE(Host.FailureCause().find("\"" + Path(C.Named) + "\" may be written by other users;"), std::string::npos)
                << Host.FailureCause();
        } else {
            EXPECT_EQ(Said(), "started\n");
            EXPECT_NE(Host.FailureCause().find("ended without serving (exit status 3)"), std::string::npos) << Host.FailureCause();
        }
    }
}

// A registered program that is not there, in a folder open to everybody (as in a home others may
// write at a first start), is missing, not refused: the cause says so and nothing is told on the
// terminal of a program passed over.
TEST_F(ServerStart, AMissingProgramInAFolderOpenToEverybodyIsMissingNotRefused)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("open"))));
    ASSERT_EQ(::chmod(Path("open").c_str(), 0777), 0);
    ASSERT_TRUE(kvr::commserver::registerServer({Path("open/rurez"), "5.1.9.409"}));
    kvr::client::TLocalServerHost Host;
    std::shared_ptr<kvr::client::ICommServer> Server;
    EXPECT_NE(Host.CreateLocal(Server), 0);
    EXPECT_EQ(Host.FailureCause().find("is not started"), std::string::npos) << Host.FailureCause();
    EXPECT_EQ(Host.FailureCause().rfind("\"" + Path("open/rurez") + "\" cannot be started. ", 0), 0u) << Host.FailureCause();
}

// A registered server that cannot run is told as it is, naming the file and the cause: an
// interpreter that is not there, not executable or a folder is named with what it is, not taken
// for the server's file or its rights; a program that ended before serving is quoted by the last
// line it wrote, whatever its start (the loader's naming a library it lacks), and no further than
// a line's bound.
TEST_F(ServerStart, AServerThatCannotRunIsToldAsItIs)
{
    QFile Plain(QString::fromStdString(Path("plain-shell")));
    ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
    Plain.write("#!/bin/sh\n");
    Plain.close();
    ASSERT_EQ(::chmod(Path("plain-shell").c_str(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("shell-folder"))));
    const std::string Loader = Path("rurez") + ": error while loading shared libraries: libkvrgone.so.6: cannot open "
                                              "shared object file: No such file or directory";
    const std::string Long(1000, 'x');
    const struct {
        const char* What;
        std::string Script;
        std::string Words;
        std::string Not = {}; // what the cause must not hold
        bool Runs = false;    // the script itself ran
    } Cases[] = {
        {"its interpreter is not there", "#!" + Path("no-shell") + "\necho started > '" + Path("said") + "'\n",
         "\"" + Path("rurez") + "\" cannot be started. Its first line names the interpreter \"" + Path("no-shell") +
             "\", which does not exist!"},
        {"its interpreter is not executable", "#!" + Path("plain-shell") + "\necho started > '" + Path("said") + "'\n",
         "\"" + Path("rurez") + "\" cannot be started. Its first line names the interpreter \"" + Path("plain-shell") +
             "\", which is not executable!",
         "write protection"},
        {"its interpreter is a folder", "#!" + Path("shell-folder") + "\necho started > '" + Path("said") + "'\n",
         "\"" + Path("rurez") + "\" cannot be started. Its first line names the interpreter \"" + Path("shell-folder") +
             "\", which is a folder, not a program!",
         "write protection"},
        {"a library is missing", "#!/bin/sh\necho started > '" + Path("said") + "'\necho 'rurez ready soon'\necho '" +
                                     Loader + "' >&2\nexit 127\n",
         "\"" + Path("rurez") + "\" ended without serving (exit status 127): " + Loader, "ready soon", true},
        {"its last line is long", "#!/bin/sh\necho started > '" + Path("said") + "'\necho " + Long + " >&2\nexit 1\n",
         "ended without serving (exit status 1): " + Long.substr(0, 300) + "...", Long.substr(0, 301), true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        QFile::remove(QString::fromStdString(Path("said")));
        RegisterScript("rurez", C.Script);
        kvr::client::TLocalServerHost Host;
        std::shared_ptr<kvr::client::ICommServer> Server;
        EXPECT_NE(Host.CreateLocal(Server), 0);
        if (const std::string Above = kvr::diag::UntrustedProgramReason(Path("probe")); !Above.empty())
            GTEST_SKIP() << "the folders above the test's own are not closed: " << Above;
        EXPECT_EQ(Said(), C.Runs ? "started\n" : "(not started)");
        EXPECT_NE(Host.FailureCause().find(C.Words), std::string::npos) << Host.FailureCause();
        if (!C.Not.empty()) {
            EXPECT_EQ(Host.FailureCause().find(C.Not), std::string::npos) << Host.FailureCause();
        }
    }
}

// The registered program may not be started, or is not there, and the settings file lies where
// the program's writes are refused (a folder open to everybody): the copy the program installs,
// which it cannot register, is the server it starts, with no box; the registration stays.
TEST_F(ServerStart, TheInstalledCopyRunsWhenTheRegisteredProgramCannotAndItsRegistrationIsRefused)
{
    Env.set("KVR_SERVER_IMAGE", KVR_RUREZ_PATH);
    Env.set("KVR_RUREZ_UDP_BIND", "127.0.0.1:0");
    std::vector<std::string> Boxes;
    InfoFormatter->SetMessagePresenter([&Boxes](int, const std::string& Text, unsigned, const std::string&) {
        Boxes.push_back(Text);
        return static_cast<int>(mrOk);
    });
    const struct {
        const char* What;
        const char* Folder;
        mode_t FolderMode;
        bool Removed;
    } Cases[] = {
        {"refused: in a folder open to everybody", "open", 0777, false},
        {"not there", "gone", 0700, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        Boxes.clear();
        kvr::client::ClientModuleState() = {};
        const std::string Registered = Path(std::string(C.Folder) + "/rurez");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("config"))));
        ASSERT_EQ(::chmod(Path("config").c_str(), 0700), 0);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path(C.Folder))));
        Register(std::string(C.Folder) + "/rurez", "echo started");
        ASSERT_EQ(::chmod(Path(C.Folder).c_str(), C.FolderMode), 0);
        if (C.Removed) {
            ASSERT_TRUE(QFile::remove(QString::fromStdString(Registered)));
        }
        ASSERT_EQ(::chmod(Path("config").c_str(), 0777), 0);
        ASSERT_FALSE(kvr::commserver::registerServer({Path("install/rurez"), "5.1.9.409"})) << "the write is not refused";
        qint64 Server = 0;
        {
            TKVRCommunicationClient Client;
            if (const std::string Above = kvr::diag::UntrustedProgramReason(Path("probe")); !Above.empty())
                GTEST_SKIP() << "the folders above the test's own are not closed: " << Above;
            EXPECT_EQ(Client.GetStatus(), dcsNotConnected);
            Server = kvr::diag::LockHolder(kvr::commserver::serverLockPath(Path("run")));
            ASSERT_GT(Server, 0) << (Boxes.empty() ? std::string("no server, no box") : Boxes.front());
            EXPECT_EQ(QFileInfo(QString("/proc/%1/exe").arg(Server)).symLinkTarget().toStdString(), Path("install/rurez"));
            EXPECT_TRUE(Boxes.empty()) << Boxes.front();
            EXPECT_EQ(kvr::commserver::readServerRegistration().path, Registered);
        }
        ::kill(static_cast<pid_t>(Server), SIGTERM);
        for (int Waited = 0; ::kill(static_cast<pid_t>(Server), 0) == 0 && Waited < WaitMs; Waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(::chmod(Path(C.Folder).c_str(), 0700), 0);
    }
    InfoFormatter->SetMessagePresenter(nullptr);
}

// A registered program that is not there gives way to the copy an earlier run installed where
// this one would install it: that copy is started as it is, nothing is installed again (the
// program carries no server here to install).
TEST_F(ServerStart, TheCopyAnEarlierRunInstalledIsStartedWithoutInstallingItAgain)
{
    Env.set("KVR_RUREZ_UDP_BIND", "127.0.0.1:0");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("install"))));
    ASSERT_EQ(::chmod(Path("install").c_str(), 0700), 0);
    ASSERT_TRUE(QFile::copy(KVR_RUREZ_PATH, QString::fromStdString(Path("install/rurez"))));
    ASSERT_EQ(::chmod(Path("install/rurez").c_str(), 0700), 0);
    ASSERT_TRUE(kvr::commserver::registerServer({Path("gone/rurez"), "5.1.9.409"}));
    if (const std::string Above = kvr::diag::UntrustedProgramReason(Path("probe")); !Above.empty())
        GTEST_SKIP() << "the folders above the test's own are not closed: " << Above;
    kvr::client::TLocalServerHost Host;
    std::shared_ptr<kvr::client::ICommServer> Server;
    EXPECT_EQ(Host.CreateLocal(Server), 0) << Host.FailureCause();
    const qint64 Pid = kvr::diag::LockHolder(kvr::commserver::serverLockPath(Path("run")));
    ASSERT_GT(Pid, 0);
    EXPECT_EQ(QFileInfo(QString("/proc/%1/exe").arg(Pid)).symLinkTarget().toStdString(), Path("install/rurez"));
    Server.reset();
    ::kill(static_cast<pid_t>(Pid), SIGTERM);
    for (int Waited = 0; ::kill(static_cast<pid_t>(Pid), 0) == 0 && Waited < WaitMs; Waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
