// What stands in the way of the server, walked as a user meets it: programs of the tests' own
// (kvr_startprobe) start their two clients as the configuration tool does, in a home, a runtime
// folder and a temporary folder of the test's own, with the folders and settings file as each case
// leaves them. Each case ends with one server, installed in one place and reached by every client,
// and no box; or, where nothing can work, with one box that names the true cause. A case that needs
// an ordinary user runs its programs as "nobody" when the test is root.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/accounts.h"
#include "support/hostilefiles.h"
#include "support/loopbackprograms.h"
#include "client/clientmessages.h"
#include "commserver/commserverproxy.h"
#include "diagnostics/fileaccess.h"

namespace {

using kvr::testsupport::OtherGid;
using kvr::testsupport::OtherUid;

constexpr int Connected = 100; // dcsNotConnected: a server is had
constexpr int NoServer = 8;    // dcsServerInitFailed

// The folders of one run, as the programs see them.
struct Home {
    QString Root;
    uid_t Uid = 0;
    QString Path(const QString& Relative) const { return Root + "/" + Relative; }
    QString RuntimeFolder() const { return Path("xdg/kvr"); }
    QString TempFolder() const { return Path("tmp/kvr-" + QString::number(Uid)); }
    QString CacheFolder() const { return Path("home/.cache/kvr-rurez"); }
    QString DataFolder() const { return Path("home/.local/share/kvr"); }
    QString Settings() const { return Path("home/.config/kvrconfig/settings.ini"); }
};

bool MakeFile(const QString& Path)
{
    const int Fd = ::open(Path.toLocal8Bit().constData(), O_CREAT | O_WRONLY, 0600);
    return Fd >= 0 && ::close(Fd) == 0;
}

bool Chmod(const QString& Path, mode_t Mode) { return ::chmod(Path.toLocal8Bit().constData(), Mode) == 0; }

struct Case {
    const char* What;
    bool NeedsUser; // an administrator reads and writes past permissions
    std::function<bool(const Home&)> Make;
    int Programs;
    int Status;                   // of every client
    QString (Home::*Runtime)() const; // where the server's socket is, when one is had
    QString (Home::*Installed)() const; // the folder the server runs from
    bool Registered;              // the registration names the installed server
    std::vector<unsigned> Boxes;  // of all programs together
    std::function<QStringList(const Home&)> Words; // in the box's text
    int KillRounds = 0;           // the installed server deleted and the server killed, again and again
    // On each program's terminal once, server's lines included, however often a server starts.
    std::function<QString(const Home&)> Notice = {};
    // The programs' environment beyond the run's folders.
    std::function<void(const Home&, QProcessEnvironment&)> Environ = {};
    // Folders that nothing may have made.
    std::function<QStringList(const Home&)> Unmade = {};
    // Folders given to the programs as file systems of their own that run no programs.
    std::vector<const char*> NoPrograms = {};
};

// Mounts a file system that runs no programs at each of Folders, in a mount namespace of the
// calling process's own (a program's about to start: nobody else sees them). False when that
// cannot be done.
bool MountNoPrograms(const std::vector<std::string>& Folders)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    for (const std::string& Folder : Folders)
        if (::mount("kvr-test", Folder.c_str(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV, "mode=0700") != 0)
            return false;
    return true;
}

// Why no file system that runs no programs can be given to a program here; empty when it can.
std::string NoProgramsMountReason()
{
    if (::geteuid() != 0)
        return "running as a user: a file system of its own needs an administrator to mount it";
    QTemporaryDir Dir;
    const std::string Folder = Dir.path().toStdString();
    const pid_t Child = ::fork();
    if (Child == 0)
        ::_exit(MountNoPrograms({Folder}) ? 0 : 1);
    int Status = 0;
    if (Child < 0 || ::waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        return "this system gives a process no mount namespace of its own";
    return {};
}

class ServerStartCauses : public ::testing::Test {
protected:
    struct Run {
        Home H;
        std::vector<std::unique_ptr<Program>> Probes;
        QStringList Boxes;
    };

    static QProcessEnvironment Environment(const Home& H)
    {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        for (const char* Name : {"KVR_RUREZ_DIR", "KVR_CONFIG_DIR", "KVR_SERVER_INSTALL_DIR", "XDG_DATA_HOME",
                                 "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            Env.remove(Name);
        Env.insert("HOME", H.Path("home"));
        Env.insert("XDG_RUNTIME_DIR", H.Path("xdg"));
        Env.insert("TMPDIR", H.Path("tmp"));
        Env.insert("KVR_SERVER_IMAGE", KVR_RUREZ_PATH);
        Env.insert("KVR_RUREZ_UDP_BIND", "127.0.0.1:0");
        return Env;
    }

    // Sends Command to every probe at once and waits for each one's Answer; the boxes go to Boxes.
    static std::vector<std::vector<int>> Ask(Run& R, const QString& Command, const QString& Answer)
    {
        for (auto& Probe : R.Probes)
            Probe->send(Command);
        std::vector<std::vector<int>> Statuses;
        for (auto& Probe : R.Probes) {
            const qsizetype Before = Probe->linesRead().size();
            const auto Line = Probe->waitForLine(Answer, 60000);
            EXPECT_TRUE(Line) << Probe->errors().toStdString();
            for (qsizetype i = Before; i < Probe->linesRead().size(); ++i)
                if (Probe->linesRead()[i].startsWith("box "))
                    R.Boxes << Probe->linesRead()[i].mid(4);
            const QStringList Words = Line ? Line->split(' ') : QStringList();
            Statuses.push_back(Words.size() == 3 ? std::vector<int>{Words[1].toInt(), Words[2].toInt()} : std::vector<int>{});
        }
        return Statuses;
    }

    // The server that holds the lock in Folder; 0 when none.
    static qint64 ServerIn(const QString& Folder)
    {
        return kvr::diag::LockHolder(kvr::commserver::serverLockPath(Folder.toStdString()));
    }

    static void EndServer(qint64 Pid, int Signal)
    {
        if (Pid <= 0)
            return;
        ::kill(static_cast<pid_t>(Pid), Signal);
        QElapsedTimer Clock;
        for (Clock.start(); ::kill(static_cast<pid_t>(Pid), 0) == 0 && Clock.elapsed() < WaitMs;)
            QThread::msleep(5);
    }

    // Every file of a server program under the run's folders (its socket, lock and log aside).
    static std::set<std::string> ServerPrograms(const Home& H)
    {
        std::set<std::string> Found;
        QDirIterator It(H.Root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (It.hasNext()) {
            const QFileInfo File(It.next());
            if (File.fileName().startsWith("rurez") && !File.fileName().endsWith(".sock") &&
                !File.fileName().endsWith(".lock") && !File.fileName().endsWith(".log"))
                Found.insert(File.absoluteFilePath().toStdString());
        }
        return Found;
    }

    // Whether the user nobody may run the probe and read the server program it installs.
    static bool OpenToOthers()
    {
        kvr::testsupport::AsOtherUser Other;
        return Other.Active && ::faccessat(AT_FDCWD, KVR_STARTPROBE_PATH, X_OK, AT_EACCESS) == 0 &&
               ::faccessat(AT_FDCWD, KVR_RUREZ_PATH, R_OK, AT_EACCESS) == 0;
    }

    static bool Register(const Home& H, const QString& Program)
    {
        QSettings Settings(H.Settings(), QSettings::IniFormat);
        Settings.setValue("clsid/{c6b7d95b-7002-4a7a-94d1-6478a7ccd204}/localserver32/(default)", Program);
        Settings.sync();
        return Settings.status() == QSettings::NoError;
    }

    // Whether the file system of the tests' temporary folders keeps access lists.
    static bool AccessListsKept()
    {
        QTemporaryDir Probe;
        return Probe.isValid() &&
               kvr::testsupport::SetAccessList(Probe.path().toStdString(),
                                               kvr::testsupport::ScopedAccessLists::With({kvr::diag::AccessListEntry::User, 7, OtherUid})) == 0;
    }

    static QString Registration(const Home& H)
    {
        QSettings Settings(H.Settings(), QSettings::IniFormat);
        return Settings.value("clsid/{c6b7d95b-7002-4a7a-94d1-6478a7ccd204}/localserver32/(default)").toString();
    }

    // What a case ends with: the clients' status, the server and its program, the boxes.
    static void Check(const Case& C, const Run& R, const std::vector<std::vector<int>>& Statuses, const char* When)
    {
        const std::string What = std::string(C.What) + ", " + When;
        for (const auto& Status : Statuses)
            EXPECT_EQ(Status, (std::vector<int>{C.Status, C.Status})) << What;
        std::vector<unsigned> Codes;
        for (const QString& Box : R.Boxes)
            Codes.push_back(Box.section(' ', 0, 0).toUInt(nullptr, 16));
        EXPECT_EQ(Codes, C.Boxes) << What << ": " << R.Boxes.join("\n").toStdString();
        if (!R.Boxes.isEmpty() && C.Words) {
            for (const QString& Word : C.Words(R.H))
                EXPECT_TRUE(R.Boxes.front().contains(Word)) << What << ": " << Word.toStdString() << " not in "
                                                            << R.Boxes.front().toStdString();
        }
        if (C.Status != Connected)
            return;
        const qint64 Server = ServerIn((R.H.*C.Runtime)());
        ASSERT_GT(Server, 0) << What << ": no server in " << (R.H.*C.Runtime)().toStdString();
        const QString Program = (R.H.*C.Installed)() + "/rurez";
        EXPECT_EQ(QFileInfo(QString("/proc/%1/exe").arg(Server)).symLinkTarget().toStdString(), Program.toStdString()) << What;
        EXPECT_EQ(ServerPrograms(R.H), std::set<std::string>{Program.toStdString()}) << What << ": installed in one place";
        if (C.Registered) {
            EXPECT_EQ(Registration(R.H).toStdString(), Program.toStdString()) << What;
        }
    }

    // Runs the case's programs in folders of its own and checks what it ends with.
    static void RunCase(const Case& C)
    {
        const bool Root = ::geteuid() == 0;
        const bool AsOther = Root && C.NeedsUser;
        if (AsOther && !OpenToOthers()) {
            std::cout << "[ SKIPPED  ] " << C.What << ": the build folder is closed to the user nobody\n";
            return;
        }
        if (const std::string Reason = C.NoPrograms.empty() ? std::string() : NoProgramsMountReason(); !Reason.empty()) {
            std::cout << "[ SKIPPED  ] " << C.What << ": " << Reason << "\n";
            return;
        }
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        Run R;
        R.H.Root = QDir(Dir.path()).canonicalPath();
        R.H.Uid = AsOther ? OtherUid : ::getuid();
        for (const char* Folder : {"home", "xdg", "tmp", "home/.config/kvrconfig"})
            ASSERT_TRUE(QDir().mkpath(R.H.Path(Folder)));
        ASSERT_TRUE(Chmod(R.H.Path("xdg"), 0700));
        ASSERT_TRUE(C.Make(R.H)) << C.What;
        if (AsOther)
            kvr::testsupport::HandOverTree(R.H.Root.toStdString(), OtherUid, OtherGid);
        std::vector<std::string> NoPrograms;
        for (const char* Folder : C.NoPrograms)
            NoPrograms.push_back(R.H.Path(Folder).toStdString());
        const std::function<void()> AsNobody = [AsOther, NoPrograms] {
            // A probe that cannot have its file systems ends at once: its case fails.
            if (!NoPrograms.empty() && !MountNoPrograms(NoPrograms))
                ::_exit(121);
            if (!AsOther)
                return;
            [[maybe_unused]] const int Groups = ::setgroups(0, nullptr);
            [[maybe_unused]] const int Group = ::setgid(OtherGid);
            [[maybe_unused]] const int User = ::setuid(OtherUid);
        };
        QProcessEnvironment Env = Environment(R.H);
        if (C.Environ)
            C.Environ(R.H, Env);
        for (int i = 0; i < C.Programs; ++i)
            R.Probes.push_back(std::make_unique<Program>(KVR_STARTPROBE_PATH, QStringList{}, Env,
                                                         AsOther || !NoPrograms.empty() ? AsNobody : std::function<void()>{}));
        Check(C, R, Ask(R, "start", "started"), "at start");
        for (int Round = 1; Round <= C.KillRounds; ++Round) {
            QFile::remove((R.H.*C.Installed)() + "/rurez");
            EndServer(ServerIn((R.H.*C.Runtime)()), SIGKILL);
            Check(C, R, Ask(R, "call", "called"), ("after the server went, round " + std::to_string(Round)).c_str());
        }
        for (auto& Probe : R.Probes) {
            Probe->stop();
            if (C.Notice) {
                EXPECT_EQ(Probe->errors().count(C.Notice(R.H)), 1) << C.What << ": " << Probe->errors().toStdString();
            }
        }
        if (C.Unmade) {
            for (const QString& Folder : C.Unmade(R.H))
                EXPECT_FALSE(QFileInfo::exists(Folder)) << C.What << ": " << Folder.toStdString() << " was made";
        }
        if (C.Runtime)
            EndServer(ServerIn((R.H.*C.Runtime)()), SIGTERM);
        if (AsOther)
            kvr::testsupport::HandOverTree(R.H.Root.toStdString(), ::getuid(), ::getgid());
        Chmod(R.H.Path("tmp"), 0700);
        Chmod(R.H.DataFolder(), 0700);
    }
};

TEST_F(ServerStartCauses, EachCauseEndsWithOneServerOrOneBoxThatNamesIt)
{
    const auto Unreadable = [](const Home& H) { return MakeFile(H.Settings()) && Chmod(H.Settings(), 0); };
    const auto Pipe = [](const Home& H) { return kvr::testsupport::MakePipe(H.Settings().toStdString()); };
    const Case Cases[] = {
        {"the settings file may not be read", true, Unreadable, 1, Connected, &Home::RuntimeFolder, &Home::DataFolder,
         false, {}, {}},
        {"the settings file is a named pipe", false, Pipe, 1, Connected, &Home::RuntimeFolder, &Home::DataFolder, false,
         {}, {}},
        {"the runtime folder's name is taken by a file", false, [](const Home& H) { return MakeFile(H.RuntimeFolder()); },
         1, Connected, &Home::TempFolder, &Home::DataFolder, true, {}, {}, 2,
         [](const Home& H) { return "\"" + H.RuntimeFolder() + "\" is a file, not a folder."; }},
        {"no folder takes the server's socket", false,
         [](const Home& H) {
             return MakeFile(H.RuntimeFolder()) && MakeFile(H.TempFolder()) && QDir().mkpath(H.Path("home/.cache")) &&
                    MakeFile(H.CacheFolder());
         },
         1, NoServer, nullptr, nullptr, false, {kvr::client::msgStartRefused},
         [](const Home& H) {
             return QStringList{"could not be started", "\"" + H.RuntimeFolder() + "\" is a file, not a folder.",
                                "\"" + H.TempFolder() + "\" is a file, not a folder.",
                                "\"" + H.CacheFolder() + "\" is a file, not a folder."};
         }},
        {"the data folder may not be written", true,
         [](const Home& H) { return QDir().mkpath(H.DataFolder()) && Chmod(H.DataFolder(), 0500); }, 1, Connected,
         &Home::RuntimeFolder, &Home::TempFolder, true, {}, {}},
        {"no folder takes the server program", true,
         [](const Home& H) {
             return QDir().mkpath(H.DataFolder()) && Chmod(H.DataFolder(), 0500) && Chmod(H.Path("tmp"), 0500) &&
                    MakeFile(H.Path("home/.cache")) && MakeFile(H.RuntimeFolder());
         },
         1, NoServer, nullptr, nullptr, false, {kvr::client::msgInstallRefused},
         [](const Home& H) {
             return QStringList{"could not be installed", "\"" + H.DataFolder() + "\" may not be written by this user.",
                                "\"" + H.TempFolder() + "\" cannot be made: \"" + H.Path("tmp") + "\" may not be written",
                                "\"" + H.CacheFolder() + "\" cannot be made: \"" + H.Path("home/.cache") +
                                    "\" is a file, not a folder.",
                                "\"" + H.RuntimeFolder() + "\" is a file, not a folder.", "KVR_SERVER_INSTALL_DIR"};
         },
         0, {}, [](const Home& H, QProcessEnvironment& Env) { Env.insert("KVR_RUREZ_DIR", H.Path("sock")); }},
        // Two programs that install and start the server at once, at their start and again after
        // the installed server was deleted and the server killed.
        {"two programs at once", false, [](const Home&) { return true; }, 2, Connected, &Home::RuntimeFolder,
         &Home::DataFolder, true, {}, {}, 4},
    };
    for (const Case& C : Cases)
        RunCase(C);
}

// A place is judged along its whole way, by its mode and its access list, the same when the
// server is installed and when it is started, and before anything is made: a home that others may
// write gets the server where it can run; a folder named by a variable in a folder others may
// write is passed over with nothing made there; a registered program that is missing or cannot
// run is named in the box; a registration that cannot be kept is said once, however often the
// server is installed again.
TEST_F(ServerStartCauses, EveryPlaceIsJudgedAlongItsWholeWayAtInstallAndAtStart)
{
    const auto Unmade = [](std::vector<const char*> Folders) {
        return [Folders](const Home& H) {
            QStringList Paths;
            for (const char* Folder : Folders)
                Paths << H.Path(Folder);
            return Paths;
        };
    };
    const auto Open = [](const Home& H) { return QDir().mkpath(H.Path("open")) && Chmod(H.Path("open"), 0777); };
    const long long Lineless = kvr::testsupport::GroupWithoutALine();
    // A home that another user may write by its access list, where the file system keeps one.
    const bool Lists = AccessListsKept();
    const Case Cases[] = {
        {"a home its group may write, the group not his", false,
         [Lineless](const Home& H) { return ::chown(H.Path("home").toLocal8Bit().constData(), -1, static_cast<gid_t>(Lineless)) == 0 && Chmod(H.Path("home"), 0775); },
         1, Connected, &Home::RuntimeFolder, &Home::TempFolder, false, {}, {}, 0, {}, {},
         Unmade({"home/.local", "home/.cache"})},
        {"a home another user may write by its access list", false,
         [](const Home& H) {
             return kvr::testsupport::SetAccessList(H.Path("home").toStdString(),
                                                    kvr::testsupport::ScopedAccessLists::With({kvr::diag::AccessListEntry::User, 7, OtherUid})) == 0;
         },
         1, Connected, &Home::RuntimeFolder, &Home::TempFolder, false, {}, {}, 0, {}, {},
         Unmade({"home/.local", "home/.cache"})},
        {"the install folder named in a folder others may write", false, Open, 1, Connected, &Home::RuntimeFolder,
         &Home::TempFolder, true, {}, {}, 0, {},
         [](const Home& H, QProcessEnvironment& Env) { Env.insert("KVR_SERVER_INSTALL_DIR", H.Path("open/kvr")); },
         Unmade({"open/kvr"})},
        {"the socket folder named in a folder others may write", false, Open, 1, NoServer, nullptr, nullptr, false,
         {kvr::client::msgStartRefused},
         [](const Home& H) {
             return QStringList{"\"" + H.Path("open") + "\" may be written by other users; its owner is ", "KVR_RUREZ_DIR"};
         },
         0, {}, [](const Home& H, QProcessEnvironment& Env) { Env.insert("KVR_RUREZ_DIR", H.Path("open/run")); },
         Unmade({"open/run"})},
        {"a registered program that is not there, and none to install", false,
         [](const Home& H) { return Register(H, H.Path("gone/rurez")); }, 1, NoServer, nullptr, nullptr, false,
         {kvr::client::msgInstallRefused},
         [](const Home& H) { return QStringList{"\"" + H.Path("gone/rurez") + "\" cannot be started. The folder does not exist!"}; },
         0, {}, [](const Home& H, QProcessEnvironment& Env) { Env.insert("KVR_SERVER_IMAGE", H.Path("no-image")); }},
        {"a registered program that is not executable, and none to install", false,
         [](const Home& H) { return MakeFile(H.Path("plain")) && Register(H, H.Path("plain")); }, 1, NoServer,
         nullptr, nullptr, false, {kvr::client::msgInstallRefused},
         [](const Home& H) { return QStringList{"\"" + H.Path("plain") + "\" cannot be started. It is not executable!"}; },
         0, {}, [](const Home& H, QProcessEnvironment& Env) { Env.insert("KVR_SERVER_IMAGE", H.Path("no-image")); }},
        {"a registration that cannot be kept", false,
         [](const Home& H) { return Register(H, H.Path("gone/rurez")) && Chmod(H.Path("home/.config/kvrconfig"), 0777); },
         1, Connected, &Home::RuntimeFolder, &Home::DataFolder, false, {}, {}, 2,
         [](const Home& H) {
             return "The communication server \"" + H.DataFolder() + "/rurez\" is not registered: ";
         }},
    };
    for (const Case& C : Cases) {
        if (std::string(C.What).find("access list") != std::string::npos && !Lists) {
            std::cout << "[ SKIPPED  ] " << C.What << ": the file system of the temporary folders keeps no access lists\n";
            continue;
        }
        RunCase(C);
    }
}

// The program's own copy of the server, refused where it lies (its mode or its access list lets
// someone else change it, or it is not executable), is written afresh, a new file in its place,
// and started; where programs cannot run, the server is put in a folder of the user's own where
// they can, and only where none can is one box shown, saying what to do. The server program the
// program carries is copied only from a place a program would be started from: one another user
// may change is named in the box, and nothing is copied or run.
TEST_F(ServerStartCauses, TheProgramsOwnCopyIsMendedOrPutWhereItRunsAndAnImageIsJudged)
{
    // The copy an earlier run installed and registered, as the user or someone else left it.
    const auto Installed = [](mode_t Mode, std::optional<kvr::diag::AccessList> List = {}) {
        return [Mode, List](const Home& H) {
            const QString Copy = H.DataFolder() + "/rurez";
            return QDir().mkpath(H.DataFolder()) && QFile::copy(KVR_RUREZ_PATH, Copy) && Chmod(Copy, Mode) &&
                   (!List || kvr::testsupport::SetAccessList(Copy.toStdString(), *List) == 0) && Register(H, Copy);
        };
    };
    // A working server program in Folder, which has Mode and Owner.
    const auto Image = [](const char* Folder, mode_t Mode, uid_t Owner) {
        return [Folder, Mode, Owner](const Home& H) {
            const QString Copy = H.Path(Folder) + "/rurez";
            return QDir().mkpath(H.Path(Folder)) && QFile::copy(KVR_RUREZ_PATH, Copy) && Chmod(Copy, 0755) &&
                   Chmod(H.Path(Folder), Mode) &&
                   (Owner == ::geteuid() || (::chown(Copy.toLocal8Bit().constData(), Owner, OtherGid) == 0 &&
                                             ::chown(H.Path(Folder).toLocal8Bit().constData(), Owner, OtherGid) == 0));
        };
    };
    const auto ImageIn = [](const char* Folder) {
        return [Folder](const Home& H, QProcessEnvironment& Env) { Env.insert("KVR_SERVER_IMAGE", H.Path(Folder) + "/rurez"); };
    };
    const auto NoCopy = [](const Home& H) {
        return QStringList{H.DataFolder() + "/rurez", H.TempFolder() + "/rurez", H.CacheFolder() + "/rurez",
                           H.RuntimeFolder() + "/rurez"};
    };
    const bool Lists = AccessListsKept();
    const Case Cases[] = {
        {"the installed copy open to everybody", true, Installed(0777), 1, Connected, &Home::RuntimeFolder,
         &Home::DataFolder, true, {}, {}},
        {"the installed copy not executable", true, Installed(0600), 1, Connected, &Home::RuntimeFolder,
         &Home::DataFolder, true, {}, {}},
        {"the installed copy another user may write by its access list", false,
         Installed(0700, kvr::testsupport::ScopedAccessLists::With({kvr::diag::AccessListEntry::User, 7, OtherUid}, 0, 7, 0)),
         1, Connected, &Home::RuntimeFolder, &Home::DataFolder, true, {}, {}},
        {"a home where programs cannot run", false, [](const Home&) { return true; }, 1, Connected,
         &Home::RuntimeFolder, &Home::TempFolder, false, {}, {}, 1, {}, {}, {}, {"home"}},
        {"no file system where programs can run", false, [](const Home&) { return true; }, 1, NoServer, nullptr,
         nullptr, false, {kvr::client::msgInstallRefused},
         [](const Home& H) {
             const QString NoPrograms = "\" is on a file system that does not let programs run from it.";
             return QStringList{"could not be installed", "\"" + H.DataFolder() + NoPrograms, "\"" + H.TempFolder() + NoPrograms,
                                "\"" + H.CacheFolder() + NoPrograms, "\"" + H.RuntimeFolder() + NoPrograms,
                                "set KVR_SERVER_INSTALL_DIR to a folder of your own on a file system that lets programs run."};
         },
         0, {}, {}, NoCopy, {"home", "tmp", "xdg"}},
        {"an image in a folder others may write", false, Image("open", 0777, ::geteuid()), 1, NoServer, nullptr, nullptr,
         false, {kvr::client::msgInstallRefused},
         [](const Home& H) {
             return QStringList{"\"" + H.Path("open/rurez") + "\", is not copied",
                                "\"" + H.Path("open") + "\" may be written by other users; its owner is "};
         },
         0, {}, ImageIn("open"), NoCopy},
        {"an image of another user, in his folder", false, Image("his", 0755, OtherUid), 1, NoServer, nullptr, nullptr,
         false, {kvr::client::msgInstallRefused},
         [](const Home& H) {
             return QStringList{"\"" + H.Path("his/rurez") + "\", is not copied",
                                "\"" + H.Path("his") + "\" belongs to another user, "};
         },
         0, {}, ImageIn("his"), NoCopy},
    };
    for (const Case& C : Cases) {
        if (std::string(C.What).find("access list") != std::string::npos && !Lists) {
            std::cout << "[ SKIPPED  ] " << C.What << ": the file system of the temporary folders keeps no access lists\n";
            continue;
        }
        if (std::string(C.What).find("another user") != std::string::npos && !kvr::testsupport::NoOtherUserReason().empty()) {
            std::cout << "[ SKIPPED  ] " << C.What << ": " << kvr::testsupport::NoOtherUserReason() << "\n";
            continue;
        }
        RunCase(C);
    }
}

} // namespace
