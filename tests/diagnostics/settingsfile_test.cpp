// The settings file's name and the paths of its values, which the program and its server share.
#include "diagnostics/settingsfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../support/accounts.h"
#include "../support/tempfolder.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/platform.h"

namespace {

// Sets or clears an environment variable for the scope, and puts back what was there.
class EnvScope {
public:
    EnvScope(const char* Name, const char* Value) : name_(Name)
    {
        if (const char* old = std::getenv(Name))
            old_ = old;
        Value ? ::setenv(Name, Value, 1) : ::unsetenv(Name);
    }
    ~EnvScope() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::string Contents(const std::string& File)
{
    std::ifstream in(File, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Appends Line to File as another program does: under the file's lock, taken as the program takes
// it, with descriptors of its own.
bool AppendAsAnotherProgram(const std::string& File, const std::string& Line)
{
    kvr::diag::FileLock lock(File + ".lock");
    if (!lock.Take(std::chrono::milliseconds(5000)))
        return false;
    const int fd = ::open(File.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, Line.data(), Line.size()) == static_cast<ssize_t>(Line.size());
    if (fd >= 0)
        ::close(fd);
    return written;
}

// A folder of the test's own, gone with it.
class SettingsFileAt : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }
    void TearDown() override
    {
        kvr::diag::SetSettingsReadHook({});
        std::filesystem::remove_all(dir_);
    }
    std::string P(const std::string& Name) const { return (dir_ / Name).string(); }

    const std::filesystem::path dir_ = kvr::testsupport::NewTempFolder("kvr-settingsfile");
    // A group has other members here, whatever this machine's groups are.
    std::optional<kvr::testsupport::ScopedAccounts> accounts_{std::in_place, kvr::testsupport::ScopedAccounts::SharedGroups(),
                                                              std::vector{kvr::testsupport::ScopedAccounts::Me()}};
};

// Own lines that set kvr\a to Value.
kvr::diag::OwnSettingsChange SetA(int Value)
{
    return [Value](const std::string&) { return std::optional<std::string>("[software]\nkvr\\a=" + std::to_string(Value) + "\n"); };
}

} // namespace

TEST(SettingsFile, ValuePathsDropEmptyKeyPartsAndReadInLowerCase)
{
    struct Case {
        std::string key, name, path;
    } const cases[] = {
        {"Software\\KVR\\KX7300\\Server\\SerialPorts", "COM1", "software/kvr/kx7300/server/serialports/com1"},
        {"CLSID\\{C6B7D95B-7002}\\LocalServer32", "", "clsid/{c6b7d95b-7002}/localserver32/(default)"},
        {"\\Software\\\\KVR\\", "Name", "software/kvr/name"},
        {"Software/KVR\\Mixed", "x", "software/kvr/mixed/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvr::diag::SettingsValuePath(c.key, c.name), c.path) << c.key;
}

TEST(SettingsFile, NameFromTheConfigFolderOrTheUsersConfiguration)
{
    struct Case {
        const char *configDir, *xdg, *home;
        std::string file;
    } const cases[] = {
        {"/tmp/cfg", "/x", "/h", "/tmp/cfg/settings.ini"},
        {"/tmp/cfg/", nullptr, "/h", "/tmp/cfg/settings.ini"},
        {"", "/x/", "/h", "/x/kvrconfig/settings.ini"},
        {nullptr, nullptr, "/h/a/../b/", "/h/b/.config/kvrconfig/settings.ini"},
        {nullptr, "", nullptr, "/.config/kvrconfig/settings.ini"},
        {nullptr, nullptr, "/", "/.config/kvrconfig/settings.ini"},
        {nullptr, nullptr, "//", "/.config/kvrconfig/settings.ini"},
    };
    for (const Case& c : cases) {
        const EnvScope dir("KVR_CONFIG_DIR", c.configDir), xdg("XDG_CONFIG_HOME", c.xdg), home("HOME", c.home);
        EXPECT_EQ(kvr::diag::SettingsFileName(), c.file) << c.file;
    }
}

// A write reads the file in pieces and copies the others' lines as ranges of it: wherever a piece
// ends (inside one of the program's lines here, and inside a line longer than a piece), the
// program's lines are found and replaced, and every other byte is kept, up to a last line without
// its line feed. A header whose section held only the program's values and blank lines goes with
// them; the others' text is never parsed.
TEST(SettingsFile, AWriteKeepsTheOthersByteForByteWhereverItsPiecesEnd)
{
    const auto dir = kvr::testsupport::NewTempFolder("kvr-settingsfile");
    ASSERT_FALSE(dir.empty());
    const std::string file = (dir / "settings.ini").string();
    constexpr std::size_t Piece = 1 << 20; // what the reader takes at a time
    std::string general = "[General]\n";
    while (general.size() < Piece - 100)
        general += "g" + std::to_string(general.size()) + "=; not a comment to QSettings\n";
    general += std::string(Piece - 14 - general.size() - 1, 'p') + "\n"; // "kvr\a=1" then stands across the end
    const std::string software = "[software]\n";
    const std::string longLine = "other\\long=" + std::string(3 * Piece, 'x') + "\n";
    const std::string others = general + software + longLine + "[Other]\nlast=1";
    const std::string text = general + software + "kvr\\a=1\n" + longLine + "kvr\\b=2\n[Empty]\n\n" + "[Other]\nlast=1";
    ASSERT_LT(general.size() + software.size(), Piece);
    ASSERT_GT(general.size() + software.size() + 8, Piece);
    std::ofstream(file, std::ios::binary) << text;

    const std::string own = "[General]\n[software]\nkvr\\a=1\nkvr\\b=2\n[Empty]\n[Other]\n";
    EXPECT_EQ(kvr::diag::OwnSettingsLines(file), own);
    std::string given;
    const auto written = kvr::diag::WriteOwnSettings(file, [&](const std::string& Own) {
        given = Own;
        return std::optional<std::string>("[software]\nkvr\\a=5\nkvr\\b=2\n");
    });
    ASSERT_EQ(written.Error, 0) << written.Problem;
    EXPECT_EQ(given, own);
    std::ifstream in(file, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(after == others + "\n[software]\nkvr\\a=5\nkvr\\b=2\n") << "the others' lines as they were";
    EXPECT_EQ(kvr::diag::OwnSettingsLines(file), "[software]\nkvr\\a=5\nkvr\\b=2\n");
    std::filesystem::remove_all(dir);
}

// The layout of the file that a read remembers is used by the next write only for the file read:
// a line another program appends right after the read (before the file is stamped again) is
// kept by the write, which sees that the file is no longer the one read and reads it again.
TEST_F(SettingsFileAt, ALineAppendedRightAfterTheReadIsKeptByTheWrite)
{
    const std::string file = P("settings.ini");
    std::string text = "[General]\n";
    for (int i = 0; i < 5000; ++i)
        text += "other" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    std::ofstream(file, std::ios::binary) << text << "[software]\nkvr\\a=1\n";
    const std::string appended = "[Other]\nlate=1\n";
    bool once = false;
    kvr::diag::SetSettingsReadHook([&] {
        if (!once)
            once = AppendAsAnotherProgram(file, appended);
    });
    EXPECT_EQ(kvr::diag::OwnSettingsLines(file), "[General]\n[software]\nkvr\\a=1\n");
    ASSERT_TRUE(once);
    kvr::diag::SetSettingsReadHook({});
    std::string given;
    const auto written = kvr::diag::WriteOwnSettings(file, [&](const std::string& Own) {
        given = Own;
        return SetA(2)(Own);
    });
    ASSERT_EQ(written.Error, 0) << written.Problem;
    EXPECT_EQ(given, "[General]\n[software]\nkvr\\a=1\n[Other]\n");
    EXPECT_EQ(Contents(file), text + "[Other]\nlate=1\n[software]\nkvr\\a=2\n") << "the line appended after the read";
}

// A file rewritten in place to the same size and given its old modification time back (as a
// rewrite within one tick of the file system's clock leaves it) is another file: its change time
// tells. Neither the read nor the write takes the lines remembered of the old one.
TEST_F(SettingsFileAt, ASameSizeRewriteWithTheOldTimeIsSeen)
{
    std::string file;
    const std::string before = "[General]\nx=1\n[software]\nkvr\\a=1\n";
    const std::string after = "[software]\nkvr\\a=7\n[General]\nx=1\n";
    ASSERT_EQ(before.size(), after.size());
    const auto rewriteInPlace = [&] {
        struct stat old {};
        ASSERT_EQ(::stat(file.c_str(), &old), 0);
        // Until the clock that stamps files has moved on, as it has between any two real writes
        // that a stamp without the change time cannot tell apart.
        const std::string probe = P("probe");
        std::ofstream(probe) << "x";
        for (struct stat p {}; ::stat(probe.c_str(), &p) == 0 && p.st_ctim.tv_sec == old.st_ctim.tv_sec &&
                               p.st_ctim.tv_nsec == old.st_ctim.tv_nsec;)
            ASSERT_EQ(::utimensat(AT_FDCWD, probe.c_str(), nullptr, 0), 0);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, after.data(), after.size(), 0), static_cast<ssize_t>(after.size()));
        ::close(fd);
        const timespec times[2] = {old.st_atim, old.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        struct stat now {};
        ASSERT_EQ(::stat(file.c_str(), &now), 0);
        ASSERT_TRUE(now.st_ino == old.st_ino && now.st_size == old.st_size && now.st_mtim.tv_sec == old.st_mtim.tv_sec &&
                    now.st_mtim.tv_nsec == old.st_mtim.tv_nsec);
    };
    for (const bool byWrite : {false, true}) {
        SCOPED_TRACE(byWrite ? "the write" : "the read");
        file = P(byWrite ? "written.ini" : "read.ini");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << before;
        ASSERT_EQ(kvr::diag::OwnSettingsLines(file), "[General]\n[software]\nkvr\\a=1\n");
        rewriteInPlace();
        if (!byWrite) {
            EXPECT_EQ(kvr::diag::OwnSettingsLines(file), "[software]\nkvr\\a=7\n[General]\n");
            continue;
        }
        std::string given;
        const auto written = kvr::diag::WriteOwnSettings(file, [&](const std::string& Own) {
            given = Own;
            return SetA(8)(Own);
        });
        ASSERT_EQ(written.Error, 0) << written.Problem;
        EXPECT_EQ(given, "[software]\nkvr\\a=7\n[General]\n");
        EXPECT_EQ(Contents(file), "[General]\nx=1\n[software]\nkvr\\a=8\n");
    }
}

// Another program appends its lines every few milliseconds, under the file's lock, while the
// program reads the file and writes its value again and again: every line of the other program
// is in the file at the end, once, and the program's last value too.
TEST_F(SettingsFileAt, AnotherProgramAppendingMeanwhileLosesNoLine)
{
    const std::string file = P("settings.ini");
    std::string text = "[General]\n";
    while (text.size() < 200000)
        text += "filler" + std::to_string(text.size()) + "=" + std::string(40, 'f') + "\n";
    std::ofstream(file, std::ios::binary) << text << "[software]\nkvr\\a=0\n";
    constexpr int Lines = 40;
    std::atomic<bool> done{false};
    std::atomic<int> failed{0};
    std::thread other([&] {
        std::mt19937 pause(117);
        for (int i = 0; i < Lines; ++i) {
            if (!AppendAsAnotherProgram(file, "[Other]\nline" + std::to_string(i) + "=" + std::to_string(i) + "\n"))
                ++failed;
            std::this_thread::sleep_for(std::chrono::milliseconds(1 + pause() % 10));
        }
        done = true;
    });
    int value = 0;
    while (!done) {
        kvr::diag::OwnSettingsLines(file);
        const auto written = kvr::diag::WriteOwnSettings(file, SetA(++value));
        EXPECT_EQ(written.Error, 0) << written.Problem;
        // As the program writes: now and then, not holding the lock all along.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    other.join();
    ASSERT_EQ(failed, 0);
    const std::string after = Contents(file);
    for (int i = 0; i < Lines; ++i) {
        const std::string line = "\nline" + std::to_string(i) + "=" + std::to_string(i) + "\n";
        const auto at = after.find(line);
        EXPECT_NE(at, std::string::npos) << "lost: " << line.substr(1);
        EXPECT_EQ(after.find(line, at + 1), std::string::npos) << "twice: " << line.substr(1);
    }
    EXPECT_EQ(after.substr(0, text.size()), text);
    EXPECT_NE(after.find("kvr\\a=" + std::to_string(value) + "\n"), std::string::npos);
}

// A settings file that is a symbolic link is written through: to the file it points to, made
// when it is not there yet (also at the end of a chain of links), never by a file put in the
// link's place. A link into a folder that is not there is refused, with why, and left as it is.
TEST_F(SettingsFileAt, ALinkIsWrittenThroughOrRefusedNeverReplaced)
{
    std::filesystem::create_directory(P("real"));
    std::ofstream(P("real/existing.ini"), std::ios::binary) << "[General]\nx=1\n";
    struct Case {
        const char* link;     // the settings file's name, a link
        const char* target;   // what it points to
        const char* via;      // a second link the first points to, or null
        const char* written;  // the file written through it; null when refused
    } const cases[] = {
        {"existing.ini", "real/existing.ini", nullptr, "real/existing.ini"},
        {"dangling.ini", "real/new.ini", nullptr, "real/new.ini"},
        {"absolute.ini", nullptr, nullptr, "real/absolute-target.ini"},
        {"chain.ini", "step.ini", "real/chained.ini", "real/chained.ini"},
        {"nofolder.ini", "gone/new.ini", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string link = P(c.link);
        const std::string target = c.target ? c.target : P("real/absolute-target.ini");
        std::filesystem::create_symlink(target, link);
        if (c.via)
            std::filesystem::create_symlink(c.via, P(c.target));
        const std::string before = c.written ? Contents(P(c.written)) : std::string();
        const auto written = kvr::diag::WriteOwnSettings(link, SetA(5));
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link was replaced";
        std::error_code error;
        EXPECT_EQ(std::filesystem::read_symlink(link, error).string(), target);
        if (c.written) {
            ASSERT_EQ(written.Error, 0) << written.Problem;
            EXPECT_EQ(Contents(P(c.written)), before + "[software]\nkvr\\a=5\n");
            EXPECT_EQ(kvr::diag::OwnSettingsLines(link), "[software]\nkvr\\a=5\n");
        } else {
            EXPECT_EQ(written.Error, ENOENT);
            EXPECT_EQ(written.Problem, "\"" + link + "\" could not be written. It is a symbolic link to \"" + P("gone/new.ini") +
                                           "\", whose folder does not exist!");
            EXPECT_FALSE(std::filesystem::exists(P("gone")));
        }
    }
}

// The settings file holds what the program acts on: it is never made or replaced where another
// user could put his own in its place, judged through its links as a program's way is. The folder
// it lands in is this user's and closed to everybody else, shared (sticky) or not; a folder above
// it may be shared. A refused write names the folder and its owner, and makes nothing (no file, no
// lock). A new file is this user's alone; a file others could write is closed to them.
TEST_F(SettingsFileAt, NothingIsMadeOrReplacedWhereAnotherUserCouldReplaceIt)
{
    namespace fs = std::filesystem;
    const auto folder = [&](const std::string& Name, mode_t Mode) {
        return fs::create_directories(P(Name)) && ::chmod(P(Name).c_str(), Mode) == 0;
    };
    const auto link = [&](const std::string& Name, const std::string& Target) {
        std::error_code error;
        fs::create_symlink(Target, P(Name), error);
        return !error;
    };
    const auto file = [&](const std::string& Name, mode_t Mode) {
        std::ofstream(P(Name), std::ios::binary) << "[General]\nx=1\n";
        return ::chmod(P(Name).c_str(), Mode) == 0;
    };
    struct Case {
        const char* what;
        std::function<bool()> make;
        const char* settings; // the settings file's name
        const char* written;  // the file the write lands in
        const char* refused;  // the folder named in the refusal; null when written
        mode_t mode;          // the written file's permissions
    } const cases[] = {
        {"a link to a file not yet made, in a folder open to everybody",
         [&] { return folder("a", 0700) && folder("open", 0777) && link("a/settings.ini", P("open/new.ini")); },
         "a/settings.ini", "open/new.ini", "open", 0},
        {"a link to a file not yet made, in a shared folder",
         [&] { return folder("b", 0700) && folder("shared", 01777) && link("b/settings.ini", "../shared/new.ini"); },
         "b/settings.ini", "shared/new.ini", "shared", 0},
        {"a settings folder open to everybody", [&] { return folder("wide", 0777) && file("wide/settings.ini", 0600); },
         "wide/settings.ini", "wide/settings.ini", "wide", 0},
        {"a settings folder open to its group", [&] { return folder("group", 0770); }, "group/settings.ini",
         "group/settings.ini", "group", 0},
        {"a folder above open to everybody", [&] { return folder("above", 0777) && folder("above/mine", 0700); },
         "above/mine/settings.ini", "above/mine/settings.ini", "above", 0},
        {"a link in a folder open to everybody, to a file of the user",
         [&] { return folder("own", 0700) && file("own/real.ini", 0600) && folder("links", 0777) && link("links/settings.ini", P("own/real.ini")); },
         "links/settings.ini", "own/real.ini", "links", 0},
        {"a shared folder above the user's own", [&] { return folder("tmp", 01777) && folder("tmp/mine", 0700); },
         "tmp/mine/settings.ini", "tmp/mine/settings.ini", nullptr, 0600},
        {"a file others may write, in the user's folder", [&] { return folder("c", 0700) && file("c/settings.ini", 0666); },
         "c/settings.ini", "c/settings.ini", nullptr, 0644},
        {"a link to a file of the user, made now", [&] { return folder("d", 0700) && link("d/settings.ini", "new.ini"); },
         "d/settings.ini", "d/new.ini", nullptr, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        const std::string settings = P(c.settings);
        const bool existed = fs::exists(P(c.written));
        const std::string before = existed ? Contents(P(c.written)) : std::string();
        const auto written = kvr::diag::WriteOwnSettings(settings, SetA(5));
        if (c.refused) {
            EXPECT_EQ(written.Error, EPERM);
            const std::string named = "\"" + fs::canonical(P(c.refused)).string() + "\" may be written by other users; its owner is ";
            EXPECT_EQ(written.UnsafePlace.rfind(named, 0), 0u) << written.UnsafePlace;
            // Its owner is named (and its group, where the group's bits let others write).
            EXPECT_NE(written.UnsafePlace.find("(user number " + std::to_string(::geteuid()) + ")"), std::string::npos)
                << written.UnsafePlace;
            EXPECT_EQ(written.Problem, "\"" + settings + "\" is not written: another user could replace it there. " + written.UnsafePlace);
            EXPECT_EQ(fs::exists(P(c.written)), existed) << "made";
            EXPECT_EQ(existed ? Contents(P(c.written)) : std::string(), before) << "replaced";
            EXPECT_FALSE(fs::exists(settings + ".lock")) << "its lock was made";
            continue;
        }
        ASSERT_EQ(written.Error, 0) << written.Problem;
        EXPECT_EQ(Contents(P(c.written)), before + "[software]\nkvr\\a=5\n");
        struct stat info {};
        ASSERT_EQ(::stat(P(c.written).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.mode);
    }
}

// A folder of another user on the way, or the folder itself, is named with its owner. (The test
// plays another user: the user it runs as stands for the administrator then.)
TEST_F(SettingsFileAt, AFolderOfAnotherUserIsNamedWithItsOwner)
{
    const std::string mine = P("mine");
    ASSERT_TRUE(std::filesystem::create_directory(mine) && ::chmod(mine.c_str(), 0700) == 0);
    const long long other = static_cast<long long>(::geteuid()) + 1;
    EXPECT_EQ(kvr::diag::UnsafeFilePlaceReason(mine + "/settings.ini"), "") << "the user's own folder";
    const std::string reason = kvr::diag::UnsafeFilePlaceReason(mine + "/settings.ini", other);
    const std::string named = "\"" + std::filesystem::canonical(mine).string() + "\" belongs to another user, ";
    EXPECT_EQ(reason.rfind(named, 0), 0u) << reason;
    const std::string owner = "(user number " + std::to_string(::geteuid()) + ").";
    EXPECT_EQ(reason.substr(reason.size() - std::min(reason.size(), owner.size())), owner) << reason;
}

// A folder its group may write is the user's when that group is his private group (he alone is
// in it), as home and configuration folders are on systems that give every user a group of his
// own and set umask 002; any other member of the group could replace the file. The folders a write
// misses are made by it, closed to others whatever the umask, and none where the way is refused.
TEST_F(SettingsFileAt, AFolderOnlyTheUsersPrivateGroupMayWriteIsHis)
{
    namespace fs = std::filesystem;
    using kvr::testsupport::ScopedAccounts;
    const long long gid = static_cast<long long>(::getegid());
    const kvr::diag::AccountEntry bob{"bob", static_cast<long long>(::geteuid()) + 1, gid + 1};
    // The usual umask with a group of one's own, whatever the test ends with.
    const std::unique_ptr<const mode_t, void (*)(const mode_t*)> umask(new const mode_t(::umask(002)), [](const mode_t* Old) {
        ::umask(*Old);
        delete Old;
    });
    struct Case {
        const char* what;
        std::vector<std::string> members; // of every group
        std::vector<kvr::diag::AccountEntry> accounts;
        const char* folders;  // made with mode 0775 and the user's group, one inside the other
        mode_t mode = 0775;
        const char* refused = nullptr; // the folder named; none when written
    };
    const Case cases[] = {
        {"his primary group, nobody listed", {}, {ScopedAccounts::Me(gid), bob}, "a/.config"},
        {"he alone listed", {"me"}, {ScopedAccounts::Me(gid + 1), bob}, "b/.config"},
        {"a group with another member", {"me", "bob"}, {ScopedAccounts::Me(gid), bob}, "c/.config", 0775, "c"},
        {"another account's primary group", {}, {ScopedAccounts::Me(gid), {"bob", bob.Uid, gid}}, "d/.config", 0775, "d"},
        {"a group he is not in", {}, {ScopedAccounts::Me(gid + 1), bob}, "e/.config", 0775, "e"},
        {"a folder open to everybody", {}, {ScopedAccounts::Me(gid), bob}, "f", 0777, "f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        accounts_.emplace(c.members, c.accounts);
        ASSERT_TRUE(fs::create_directories(P(c.folders)));
        for (fs::path folder = c.folders; !folder.empty(); folder = folder.parent_path())
            ASSERT_TRUE(::chmod(P(folder.string()).c_str(), c.mode) == 0 && ::chown(P(folder.string()).c_str(), -1, ::getegid()) == 0);
        // Folders not there yet, made by the write.
        const std::string made = P(std::string(c.folders) + "/kvrconfig");
        const auto written = kvr::diag::WriteOwnSettings(made + "/sub/settings.ini", SetA(5));
        if (c.refused) {
            EXPECT_EQ(written.Error, EPERM) << written.Problem;
            const std::string named = "\"" + fs::canonical(P(c.refused)).string() + "\" may be written by other users; its owner is ";
            EXPECT_EQ(written.UnsafePlace.rfind(named, 0), 0u) << written.UnsafePlace;
            // A group that others are in is named with the owner: both are whom to ask.
            const std::string group = " and its group " + kvr::diag::GroupText(::getegid()) + " may write it.";
            EXPECT_EQ(written.UnsafePlace.find(group) != std::string::npos, c.mode != 0777) << written.UnsafePlace;
            EXPECT_FALSE(fs::exists(made)) << "made where the way is refused";
            continue;
        }
        ASSERT_EQ(written.Error, 0) << written.Problem;
        EXPECT_EQ(Contents(made + "/sub/settings.ini"), "[software]\nkvr\\a=5\n");
        for (const std::string& folder : {made, made + "/sub"}) {
            struct stat info {};
            ASSERT_EQ(::stat(folder.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0700u) << folder << " made as the umask has it";
        }
    }
}
