// The rules every file access of the program goes through: a failure names its true cause, a
// lock nobody holds is taken over at once, and a shared folder's owners are respected.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/accounts.h"
#include "../support/childprocess.h"
#include "../support/hostilefiles.h"
#include "../support/scopedumask.h"
#include "../support/tempfolder.h"
#include "diagnostics/fileaccess.h"

using namespace kvr::diag;
namespace fs = std::filesystem;
namespace ts = kvr::testsupport;

namespace {

class FileAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = ts::NewTempFolder("kvr-fileaccess");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const std::string& name) const { return (dir / name).string(); }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(P(name)) << text; }

    fs::path dir;
    // A group has other members here, whatever this machine's groups are.
    ts::ScopedAccounts accounts{ts::ScopedAccounts::SharedGroups(), {ts::ScopedAccounts::Me()}};
};

} // namespace

// A full disk is the only failure called one; a refused permission or a read-only disk say so.
TEST_F(FileAccess, WriteFailuresNameTheirTrueCause)
{
    fs::create_directory(P("folder"));
    ASSERT_TRUE(ts::MakePipe(P("pipe")));
    struct Case {
        int error;
        std::string path;
        std::string cause;
    };
    const Case cases[] = {
        {ENOSPC, "", "Disk full?"},
        {EDQUOT, "", "Disk quota exceeded!"},
        {EACCES, "", "Please check write protection!"},
        {EROFS, "", "The file system is read-only!"},
        {EISDIR, P("folder"), "A folder has this name!"},
        {NotAFileError, P("pipe"), "The name belongs to a named pipe, not a file!"},
        {ENOENT, P("missing.kvp"), "The file does not exist!"},
        {ENOENT, P("no/such/folder/x.kvp"), "The folder does not exist!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        EXPECT_EQ(FileErrorCause(c.error, c.path), c.cause);
    }
    EXPECT_EQ(FileErrorCause(EPERM).find("Disk full"), std::string::npos);
}

// A name that cannot be opened for reading says why, whatever stands in the way: nothing there,
// a link (or a chain of links) ending in nothing, a missing folder, a file in place of a folder.
TEST_F(FileAccess, ReadFailuresNameTheirTrueCause)
{
    Write("file", "x");
    fs::create_symlink("gone", P("dangling"));
    fs::create_symlink("dangling", P("chain"));
    struct Case {
        const char* name;
        const char* told;
    };
    const Case cases[] = {
        {"missing", "\"NAME\" does not exist."},
        {"dangling", "\"NAME\" is a symbolic link to \"DIR/gone\", which does not exist."},
        {"chain", "\"NAME\" is a symbolic link to \"DIR/gone\", which does not exist."},
        {"nofolder/x", "The folder of \"NAME\" does not exist."},
        {"file/x", "\"NAME\" cannot be reached: a part of its folder is a file, not a folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = P(c.name);
        ReadOnlyFile file(path);
        ASSERT_FALSE(file.IsOpen());
        std::string expected = c.told;
        expected.replace(expected.find("NAME"), 4, path);
        if (const auto at = expected.find("DIR"); at != std::string::npos)
            expected.replace(at, 3, dir.string());
        EXPECT_EQ(CannotReadCause(path, file.Kind(), file.Error()), expected);
        std::string problem;
        EXPECT_FALSE(ReadWholeFile(path, 100, &problem));
        EXPECT_EQ(problem, expected);
    }
}

// A lock file that nobody holds the advisory lock of is taken over at once, whatever its record
// says: left empty or half-written by a writer killed while it took the lock, or naming a process
// that lives but does not hold it (a killed writer's number given to another program), or a
// machine of its own. One that a live process holds is waited for, and given up at the deadline;
// once that process has gone it is taken at once. No case depends on which process numbers the
// machine has: the live processes are the test's own.
TEST_F(FileAccess, ALockNobodyHoldsIsTakenOverAtOnceAndAHeldOneIsWaitedFor)
{
    const std::string lockFile = P("settings.ini.lock");
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    ts::ChildProcess bystander;
    ASSERT_TRUE(bystander.Started());
    struct Case {
        const char* what;
        std::string record;
    };
    const Case stale[] = {
        {"empty", ""},
        {"half-written", "1"},
        {"a live process that does not hold it", std::to_string(bystander.Pid()) + "\nkvrconfig\n" + host + "\n"},
        {"of another machine", "2147483000\nkvrconfig\nsomewhere-else\n"},
    };
    for (const Case& c : stale) {
        SCOPED_TRACE(c.what);
        Write("settings.ini.lock", c.record);
        FileLock lock(lockFile);
        ASSERT_TRUE(lock.Take(std::chrono::milliseconds(0))) << FileErrorCause(lock.Error(), lockFile);
        EXPECT_EQ(LockHolder(lockFile), ::getpid()) << "our record in it";
        lock.Release();
        EXPECT_FALSE(fs::exists(lockFile));
        EXPECT_EQ(LockHolder(lockFile), 0);
    }

    ts::ChildProcess holder([&] {
        auto* held = new FileLock(lockFile); // held until the process is killed
        return held->Take(std::chrono::milliseconds(0)) ? ts::ChildProcess::HoldUntilKilled() : 1;
    });
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(LockHolder(lockFile), holder.Pid());
    FileLock lock(lockFile);
    EXPECT_FALSE(lock.Take(std::chrono::milliseconds(100)));
    EXPECT_EQ(lock.Error(), EWOULDBLOCK);
    EXPECT_EQ(LockHolder(lockFile), holder.Pid()) << "the holder's lock is left alone";
    holder.Kill();
    EXPECT_TRUE(lock.Take(std::chrono::milliseconds(0))) << "a killed holder's lock is stale";
}

// In a shared folder a user may put a new file in place of his own file only; in his own
// folder, of any file. A name may be given a second name only where that name could be
// removed again.
TEST_F(FileAccess, ASharedFolderLetsOnlyOwnersReplace)
{
    if (const std::string reason = ts::NoOtherUserReason(); !reason.empty())
        GTEST_SKIP() << reason;
    const fs::path shared = ts::MakeSharedFolder("kvr-shared-access");
    const std::string rootFile = (shared / "root.kvp").string();
    std::ofstream(rootFile) << "root";
    ::chmod(rootFile.c_str(), 0666);
    int own = -1, foreign = -1, missing = -1, privateFolder = -1;
    bool linkForeign = true, linkOwn = false;
    {
        ts::AsOtherUser other;
        ASSERT_TRUE(other.Active);
        const std::string ownFile = (shared / "own.kvp").string();
        std::ofstream(ownFile) << "own";
        own = ReplaceError(ownFile);
        foreign = ReplaceError(rootFile);
        missing = ReplaceError((shared / "new.kvp").string());
        privateFolder = ReplaceError(P("x.kvp"));
        linkForeign = MayLinkInFolder(rootFile);
        linkOwn = MayLinkInFolder(ownFile);
    }
    EXPECT_EQ(own, 0);
    EXPECT_EQ(foreign, EPERM);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(privateFolder, EACCES) << "the administrator's folder is not nobody's to write";
    EXPECT_FALSE(linkForeign);
    EXPECT_TRUE(linkOwn);
    EXPECT_EQ(ReplaceError(rootFile), 0) << "the administrator may";
    fs::remove_all(shared);
}

// The one rule for the program's private folders, as a look (PrivateFolderRefusal) and as the
// folder opened (PrivateFolder) alike: a folder that others may write is refused, whoever owns
// it (a socket, a program or a link of theirs could be there); one they may only read or enter
// is closed to them; a free name is made for this user alone.
TEST_F(FileAccess, APrivateFolderIsOneNobodyElseMayWriteIn)
{
    struct Case {
        const char* what;
        mode_t mode; // 0: none made, a free name
        const char* refusal; // after the folder's quoted name; none when it is taken
    };
    const Case cases[] = {
        {"closed", 0700, nullptr},
        {"open to be read and entered", 0755, nullptr},
        {"a free name", 0, nullptr},
        {"writable by everybody", 0777, " may be written by other users; its owner is "},
        {"writable by its group", 0770, " may be written by other users; its owner is "},
        {"shared, as /tmp is", 01777, " may be written by other users; its owner is "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = P(std::string("f-") + std::to_string(&c - cases));
        if (c.mode != 0) {
            ASSERT_TRUE(fs::create_directory(folder));
            ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        }
        // A group that may write is named with the owner.
        struct stat made {};
        const bool byGroup = c.mode == 0770 && ::stat(folder.c_str(), &made) == 0;
        const std::string expected =
            c.refusal ? "\"" + folder + "\"" + c.refusal + UserText(::geteuid()) +
                            (byGroup ? " and its group " + GroupText(made.st_gid) + " may write it" : std::string()) + "."
                      : std::string();
        EXPECT_EQ(PrivateFolderRefusal(folder), expected);
        const PrivateFolder opened(folder);
        EXPECT_EQ(opened.IsOpen(), c.refusal == nullptr);
        EXPECT_EQ(opened.Refusal(), expected);
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.refusal ? c.mode : 0700u) << "closed when taken, left alone when refused";
    }
}

// What only the user's private group may write besides him is his, for every rule alike: the
// program's own folders, a program it starts, and the place of a file of his. A group with anyone
// else in it is not, nor one the user is not in, nor any group where the accounts cannot all be
// known (a directory's).
TEST_F(FileAccess, WhatOnlyTheUsersPrivateGroupMayWriteIsHis)
{
    ASSERT_EQ(::chown(P("").c_str(), -1, ::getegid()), 0);
    Write("probe", "#!/bin/sh\n");
    ASSERT_EQ(::chmod(P("probe").c_str(), 0700), 0);
    const bool wayTaken = UntrustedProgramReason(P("probe")).empty(); // this machine's folders above the test's
    const long long gid = static_cast<long long>(::getegid());
    const AccountEntry bob{"bob", static_cast<long long>(::geteuid()) + 1, gid + 1};
    const struct {
        const char* what;
        std::vector<std::string> members; // of every group
        std::optional<std::vector<AccountEntry>> accounts;
        bool taken;
    } cases[] = {
        {"his primary group, nobody listed", {}, std::vector<AccountEntry>{ts::ScopedAccounts::Me(gid), bob}, true},
        {"he alone listed", {"me"}, std::vector<AccountEntry>{ts::ScopedAccounts::Me(gid + 1), bob}, true},
        {"another member listed", {"bob"}, std::vector<AccountEntry>{ts::ScopedAccounts::Me(gid), bob}, false},
        {"another account's primary group", {}, std::vector<AccountEntry>{ts::ScopedAccounts::Me(gid), {"bob", bob.Uid, gid}}, false},
        {"a group he is not in", {}, std::vector<AccountEntry>{ts::ScopedAccounts::Me(gid + 1), bob}, false},
        {"his primary group, the accounts not all known", {}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = P(std::string("g-") + std::to_string(&c - cases));
        ASSERT_TRUE(fs::create_directory(folder));
        ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
        Write(fs::path(folder).filename().string() + "/rurez", "#!/bin/sh\n");
        ASSERT_EQ(::chmod((folder + "/rurez").c_str(), 0770), 0);
        const ts::ScopedAccounts accounts(c.members, c.accounts);
        const std::string refusal = "\"" + folder + "\" may be written by other users; its owner is ";
        EXPECT_EQ(PrivateFolderRefusal(folder).rfind(refusal, 0), c.taken ? std::string::npos : 0u);
        EXPECT_EQ(UnsafeFilePlaceReason(folder + "/settings.ini").rfind(refusal, 0), c.taken ? std::string::npos : 0u);
        if (wayTaken) {
            EXPECT_EQ(UntrustedProgramReason(folder + "/rurez").empty(), c.taken);
        }
    }
}

// Files of a private folder are opened relative to the folder as it was checked, never through a
// link: a link put where a file's name is (before the file is made, or as a lock) is refused or
// replaced, and its target is left alone; a folder swapped for a link after the check keeps the
// files that go into it.
TEST_F(FileAccess, AFileOfAPrivateFolderIsNeverReachedThroughALink)
{
    const std::string folder = P("private");
    const std::string target = P("target");
    Write("target", "theirs");
    const PrivateFolder opened(folder);
    ASSERT_TRUE(opened.IsOpen()) << opened.Refusal();
    for (const char* name : {"start.txt", "rurez.lock", "rurez"})
        ASSERT_EQ(::symlink(target.c_str(), (folder + "/" + name).c_str()), 0);

    errno = 0;
    EXPECT_EQ(opened.OpenFile("start.txt", O_RDWR | O_CREAT, 0600), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(opened.CreateFile("start.txt"), nullptr);
    EXPECT_EQ(errno, EEXIST);
    FileLock lock(opened, "rurez.lock");
    EXPECT_FALSE(lock.Take(std::chrono::milliseconds(0)));
    EXPECT_EQ(LockHolder(opened, "rurez.lock"), 0);
    EXPECT_EQ(opened.ReplaceFile("rurez", {FilePiece{"ours", nullptr, 0, 0}}, 0700), 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder + "/rurez"))) << "the link itself is replaced";
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");

    // The folder's name now leads elsewhere: what is made goes into the folder that was checked.
    ASSERT_EQ(::rename(folder.c_str(), P("moved").c_str()), 0);
    ASSERT_TRUE(fs::create_directory(P("elsewhere")));
    ASSERT_EQ(::symlink(P("elsewhere").c_str(), folder.c_str()), 0);
    std::FILE* made = opened.CreateFile("request.eml");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    EXPECT_TRUE(fs::exists(P("moved/request.eml")));
    // So does a socket bound by name, through the name of the folder opened.
    const int socket = kvr::testsupport::MakeSocket(opened.EntryPath("rurez.sock"));
    EXPECT_GE(socket, 0);
    ::close(socket);
    EXPECT_TRUE(fs::is_socket(P("moved/rurez.sock")));
    EXPECT_TRUE(fs::is_empty(P("elsewhere")));
    EXPECT_FALSE(PrivateFolder(folder).IsOpen()) << "a link is no private folder";
}

// A program is started only when nobody but this user or the administrator can change it: the
// file and every folder on its way (links followed) are theirs and closed to others; a shared
// folder with the sticky bit is closed enough, as nobody renames there what is not his.
TEST_F(FileAccess, AProgramOthersCouldChangeIsNamedWithTheNameTheyCouldChange)
{
    const auto makeProgram = [this](const std::string& name, mode_t mode) {
        Write(name, "#!/bin/sh\n");
        return ::chmod(P(name).c_str(), mode) == 0;
    };
    // What the folders above the test's own already say, for this machine.
    ASSERT_TRUE(makeProgram("probe", 0700));
    const std::string above = UntrustedProgramReason(P("probe"));
    const struct {
        const char* what;
        std::function<bool()> make;
        const char* program;
        const char* named; // the name said, after the test's folder; none when taken
        const char* words;
    } cases[] = {
        {"closed", [&] { return makeProgram("closed", 0700); }, "closed", nullptr, nullptr},
        {"open to be read and run", [&] { return makeProgram("run", 0755); }, "run", nullptr, nullptr},
        {"writable by everybody", [&] { return makeProgram("open", 0777); }, "open", "open", " may be written by other users; its owner is "},
        {"writable by its group", [&] { return makeProgram("group", 0770); }, "group", "group", " may be written by other users; its owner is "},
        {"in a folder open to everybody",
         [&] { return fs::create_directory(P("o")) && ::chmod(P("o").c_str(), 0777) == 0 && makeProgram("o/rurez", 0700); },
         "o/rurez", "o", " may be written by other users; its owner is "},
        {"in a shared folder", [&] { return fs::create_directory(P("s")) && ::chmod(P("s").c_str(), 01777) == 0 && makeProgram("s/rurez", 0700); },
         "s/rurez", nullptr, nullptr},
        {"a link to a program in an open folder",
         [&] {
             return fs::create_directory(P("p")) && ::chmod(P("p").c_str(), 0777) == 0 && makeProgram("p/rurez", 0700) &&
                    ::symlink(P("p/rurez").c_str(), P("link").c_str()) == 0;
         },
         "link", "p", " may be written by other users; its owner is "},
        {"a link in an open folder to a closed program",
         [&] {
             return makeProgram("target", 0700) && fs::create_directory(P("l")) && ::chmod(P("l").c_str(), 0777) == 0 &&
                    ::symlink(P("target").c_str(), P("l/rurez").c_str()) == 0;
         },
         "l/rurez", "l", " may be written by other users; its owner is "},
        {"a link through an open folder and back",
         [&] {
             return fs::create_directory(P("b")) && ::chmod(P("b").c_str(), 0777) == 0 &&
                    ::symlink("b/../target", P("back").c_str()) == 0;
         },
         "back", "b", " may be written by other users; its owner is "},
        {"a folder", [&] { return fs::create_directory(P("d")); }, "d", "d", " is not a file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        const std::string reason = UntrustedProgramReason(P(c.program));
        if (!above.empty())
            EXPECT_FALSE(reason.empty()) << "the folders above are not closed: " << above;
        else if (c.named)
            EXPECT_EQ(reason.rfind("\"" + fs::canonical(P(c.named)).string() + "\"" + c.words, 0), 0u) << reason;
        else
            EXPECT_EQ(reason, "");
    }
    EXPECT_EQ(UntrustedProgramReason(P("missing")), "") << "a name that leads to nothing is for the starter to report";

    if (const std::string why = ts::NoOtherUserReason(); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(makeProgram("theirs", 0700));
    ASSERT_EQ(::chown(P("theirs").c_str(), ts::OtherUid, ts::OtherGid), 0);
    // Another user's link in a shared folder: he may put another in its place.
    ASSERT_TRUE(fs::create_directory(P("shared")) && ::chmod(P("shared").c_str(), 01777) == 0);
    ASSERT_EQ(::symlink(P("closed").c_str(), P("shared/rurez").c_str()), 0);
    ASSERT_EQ(::lchown(P("shared/rurez").c_str(), ts::OtherUid, ts::OtherGid), 0);
    if (above.empty()) {
        const std::string theirs = ", " + UserText(ts::OtherUid) + ".";
        EXPECT_EQ(UntrustedProgramReason(P("theirs")), "\"" + fs::canonical(P("theirs")).string() + "\" belongs to another user" + theirs);
        EXPECT_EQ(UntrustedProgramReason(P("shared/rurez")),
                  "\"" + fs::canonical(P("shared")).string() + "/rurez\" belongs to another user" + theirs);
    }
}

// The program started is the file that was judged, opened once: a link on its way that is put
// elsewhere between the look and the start leads nowhere else. So for a script, which its
// interpreter reads by the descriptor, and for a compiled program, which keeps no descriptor.
TEST_F(FileAccess, TheProgramStartedIsTheFileJudgedWhereverItsNameLeadsSince)
{
    Write("probe", "#!/bin/sh\n");
    ASSERT_EQ(::chmod(P("probe").c_str(), 0700), 0);
    if (const std::string above = UntrustedProgramReason(P("probe")); !above.empty())
        GTEST_SKIP() << "the folders above the test's own are not closed: " << above;
    const std::string shell = fs::canonical("/bin/sh").string();
    const struct {
        const char* what;
        std::function<bool(const std::string& name, const std::string& says)> make;
        std::vector<std::string> arguments;
        std::function<std::string(const std::string& name, const std::string& says)> said;
    } cases[] = {
        {"a script",
         [&](const std::string& name, const std::string& says) {
             Write(name, "#!/bin/sh\necho " + says + "\n");
             return ::chmod(P(name).c_str(), 0700) == 0;
         },
         {},
         [](const std::string&, const std::string& says) { return says + "\n"; }},
        {"a compiled program",
         [&](const std::string& name, const std::string&) {
             return fs::copy_file(shell, P(name)) && ::chmod(P(name).c_str(), 0700) == 0;
         },
         {"-c", "readlink /proc/$$/exe; ls /proc/$$/fd"},
         [&](const std::string& name, const std::string&) { return fs::canonical(P(name)).string() + "\n0\n1\n2\n"; }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mine = "mine" + std::to_string(++round);
        const std::string theirs = "theirs" + std::to_string(round);
        ASSERT_TRUE(c.make(mine, "mine") && c.make(theirs, "theirs"));
        fs::remove(P("link"));
        ASSERT_EQ(::symlink(P(mine).c_str(), P("link").c_str()), 0);
        const ProgramFile program(P("link"));
        ASSERT_TRUE(program.IsOpen()) << program.Refusal() << " " << program.Error();
        fs::remove(P("link"));
        ASSERT_EQ(::symlink(P(theirs).c_str(), P("link").c_str()), 0);

        const int output = ::open(P("said").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(output, 0);
        std::vector<std::string> words{P("link")};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        int error = 0;
        const pid_t pid = program.Start(words, output, error);
        ::close(output);
        ASSERT_GT(pid, 0) << error;
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        std::ifstream said(P("said"));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(said), {}), c.said(mine, "mine"));
    }
    // What cannot be started says why.
    Write("plain", "no program\n");
    ASSERT_EQ(::chmod(P("plain").c_str(), 0600), 0);
    const ProgramFile plain(P("plain"));
    int error = 0;
    EXPECT_EQ(plain.Start({P("plain")}, -1, error), 0);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(plain.StartFailure(error), "It is not executable!");
    const ProgramFile missing(P("missing"));
    EXPECT_EQ(missing.Start({P("missing")}, -1, error), 0);
    EXPECT_EQ(error, ENOENT);
}

// The program started writes to the output it was given whatever number that has: a program whose
// own standard output is closed gets the first file it opens there, and a descriptor put at its
// own number keeps its close-on-exec, which would close it in the program started.
TEST_F(FileAccess, TheProgramStartedGetsTheOutputItWasGivenAtAnyNumber)
{
    ASSERT_TRUE(fs::copy_file(fs::canonical("/bin/sh"), P("sh")));
    ASSERT_EQ(::chmod(P("sh").c_str(), 0700), 0);
    if (const std::string above = UntrustedProgramReason(P("sh")); !above.empty())
        GTEST_SKIP() << "the folders above the test's own are not closed: " << above;
    const ProgramFile program(P("sh"));
    ASSERT_TRUE(program.IsOpen()) << program.Refusal() << " " << program.Error();
    for (const int number : {0, 1, 2}) {
        SCOPED_TRACE("output at " + std::to_string(number));
        const std::string said = P("said" + std::to_string(number));
        // In a process of its own: the test's standard descriptors stay as they are.
        ts::ChildProcess starter([&] {
            const int file = ::open(said.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (file < 0 || ::dup3(file, number, O_CLOEXEC) != number)
                return 2;
            ::close(file);
            int error = 0;
            const pid_t pid = program.Start({P("sh"), "-c", "echo out; echo err >&2"}, number, error);
            return pid > 0 && ::waitpid(pid, nullptr, 0) == pid ? 0 : 3;
        });
        starter.Kill();
        std::ifstream text(said);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}), "out\nerr\n");
    }
}

// What keeps a file that was opened from running is told as it is, and a script that could only
// fail is not started: an interpreter that is not there is named, not taken for the file; a
// system where the name the interpreter is given for the script leads nowhere (no /proc) is told
// before the start, not seen as a started program that fails at once. A compiled program needs no
// such name.
TEST_F(FileAccess, WhatKeepsAProgramFromRunningIsToldAsItIs)
{
    Write("probe", "#!/bin/sh\n");
    ASSERT_EQ(::chmod(P("probe").c_str(), 0700), 0);
    if (const std::string above = UntrustedProgramReason(P("probe")); !above.empty())
        GTEST_SKIP() << "the folders above the test's own are not closed: " << above;
    ASSERT_TRUE(fs::copy_file(fs::canonical("/bin/sh"), P("compiled")));
    const struct {
        const char* what;
        const char* program;
        std::string text; // the script's; the shell's copy when empty
        std::string descriptorNames;
        int error; // 0: started
        std::string cause;
    } cases[] = {
        {"a script whose interpreter is not there", "lost", "#!" + P("no-shell") + " -e\necho started\n", "/dev/fd", ENOENT,
         "Its first line names the interpreter \"" + P("no-shell") + "\", which does not exist!"},
        {"a script without names of open files", "script", "#!/bin/sh\necho started\n", P("no-fd"), ENOSYS,
         "A script is read by its interpreter through \"" + P("no-fd") +
             "\", which does not lead to the open files here: is /proc mounted?"},
        {"a compiled program without them", "compiled", "", P("no-fd"), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.text.empty())
            Write(c.program, c.text);
        ASSERT_EQ(::chmod(P(c.program).c_str(), 0700), 0);
        const ProgramFile program(P(c.program), c.descriptorNames);
        ASSERT_TRUE(program.IsOpen()) << program.Refusal() << " " << program.Error();
        int error = 0;
        const pid_t pid = program.Start({P(c.program), "-c", "exit 0"}, -1, error);
        int status = -1;
        if (pid > 0)
            ::waitpid(pid, &status, 0);
        if (c.error == 0) {
            EXPECT_GT(pid, 0) << error;
            EXPECT_EQ(status, 0);
        } else {
            EXPECT_EQ(pid, 0) << "started, and ended with status " << status;
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(program.StartFailure(error), c.cause);
        }
    }
    // A name that leads to nothing is still told as one.
    const ProgramFile missing(P("missing"));
    int error = 0;
    EXPECT_EQ(missing.Start({P("missing")}, -1, error), 0);
    EXPECT_EQ(missing.StartFailure(error), "The file does not exist!");
}

// A folder of the program's own is judged along its whole way, as a program's is, before anything
// is made: one in a folder that others may write, or through a link there, or in another user's
// folder, is refused and nothing is made on that way; one in a shared folder (sticky, as /tmp is)
// or in the user's own is made, with each folder missing on the way.
TEST_F(FileAccess, AFolderOfTheProgramsOwnIsJudgedAlongItsWholeWayBeforeAnythingIsMade)
{
    Write("probe", "#!/bin/sh\n");
    ASSERT_EQ(::chmod(P("probe").c_str(), 0700), 0);
    if (const std::string above = UntrustedProgramReason(P("probe")); !above.empty())
        GTEST_SKIP() << "the folders above the test's own are not closed: " << above;
    const auto folder = [this](const char* name, mode_t mode) {
        return fs::create_directories(P(name)) && ::chmod(P(name).c_str(), mode) == 0;
    };
    const std::string open = " may be written by other users; its owner is " + UserText(::geteuid()) + ".";
    const struct {
        const char* what;
        bool needsRoot;
        std::function<bool()> make;
        const char* path;
        const char* refused; // the folder named, none when taken
        std::string words;
        std::vector<const char*> made; // when taken
    } cases[] = {
        {"a free name in a folder others may write", false, [&] { return folder("open", 0777); }, "open/kvr", "open", open, {}},
        {"a folder of his in a folder others may write", false, [&] { return folder("open2", 0777) && folder("open2/kvr", 0700); },
         "open2/kvr", "open2", open, {}},
        {"free names through a link in a folder others may write", false,
         [&] { return folder("mine", 0700) && folder("lo", 0777) && ::symlink(P("mine").c_str(), P("lo/link").c_str()) == 0; },
         "lo/link/a/kvr", "lo", open, {}},
        {"a free name in another user's folder", true,
         [&] { return folder("theirs", 0700) && ::chown(P("theirs").c_str(), ts::OtherUid, ts::OtherGid) == 0; },
         "theirs/kvr", "theirs", " belongs to another user, " + UserText(ts::OtherUid) + ".", {}},
        {"free names in a shared folder", false, [&] { return folder("shared", 01777); }, "shared/a/kvr", nullptr, "",
         {"shared/a", "shared/a/kvr"}},
        {"free names in his own folder", false, [&] { return folder("own", 0755); }, "own/a/b/kvr", nullptr, "",
         {"own/a", "own/a/b", "own/a/b/kvr"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !ts::NoOtherUserReason().empty())
            continue; // no folder of another user can be made
        ASSERT_TRUE(c.make());
        const std::string path = P(c.path);
        const bool there = fs::exists(path);
        const std::string look = PrivateFolderRefusal(path);
        const PrivateFolder opened(path);
        EXPECT_EQ(opened.IsOpen(), c.refused == nullptr);
        for (const std::string& said : {look, opened.Refusal()}) {
            if (c.refused)
                EXPECT_EQ(said, "\"" + fs::canonical(P(c.refused)).string() + "\"" + c.words) << said;
            else
                EXPECT_EQ(said, "");
        }
        EXPECT_EQ(fs::exists(path), there || !c.refused) << "made on a refused way";
        EXPECT_FALSE(fs::exists(P("mine/a"))) << "made through the link";
        for (const char* made : c.made) {
            struct stat info {};
            ASSERT_EQ(::lstat(P(made).c_str(), &info), 0) << made;
            EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
        }
    }
}

// Every folder the program makes for the user is closed to everybody else at every moment,
// whatever the umask (one that takes the owner's own rights included), and is never reached
// through a link: one swapped for a link right after it was made leaves what the link points to
// as it was.
TEST_F(FileAccess, EveryFolderMadeIsClosedAtEveryMomentAndNeverReachedThroughALink)
{
    std::vector<std::pair<std::string, mode_t>> asMade;
    SetFolderMadeHook([&asMade](const std::string& Folder) {
        struct stat info {};
        asMade.emplace_back(Folder, ::lstat(Folder.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777);
    });
    for (const mode_t mask : {mode_t(002), mode_t(022), mode_t(0277), mode_t(0777)}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        asMade.clear();
        const std::string base = P("u" + std::to_string(mask));
        std::vector<std::string> made;
        {
            const ts::ScopedUmask umask(mask);
            const PrivateFolder folder(base + "/a/b");
            EXPECT_TRUE(folder.IsOpen()) << folder.Refusal();
            int error = 0;
            EXPECT_EQ(MakeSafeFilePlace(base + "/c/d/settings.ini", error), "");
            EXPECT_EQ(error, 0);
        }
        for (const char* name : {"", "/a", "/a/b", "/c", "/c/d"}) {
            struct stat info {};
            ASSERT_EQ(::lstat((base + name).c_str(), &info), 0) << base + name;
            EXPECT_EQ(info.st_mode & 07777, 0700u) << base + name;
        }
        EXPECT_EQ(asMade.size(), 5u);
        for (const auto& [folder, mode] : asMade)
            EXPECT_EQ(mode & 077, 0u) << folder << " was open to others as it was made";
    }

    // A folder swapped for a link to another right after it is made.
    ASSERT_TRUE(fs::create_directory(P("target")));
    ASSERT_EQ(::chmod(P("target").c_str(), 0755), 0);
    bool swapped = false;
    SetFolderMadeHook([&](const std::string& Folder) {
        if (swapped)
            return;
        swapped = true;
        fs::rename(Folder, P("aside"));
        fs::create_directory_symlink(P("target"), Folder);
    });
    const PrivateFolder folder(P("swapped/kvr"));
    SetFolderMadeHook({});
    EXPECT_TRUE(swapped);
    EXPECT_FALSE(folder.IsOpen());
    struct stat info {};
    ASSERT_EQ(::stat(P("target").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u) << "what the link points to was changed";
    EXPECT_TRUE(fs::is_empty(P("target")));
}
