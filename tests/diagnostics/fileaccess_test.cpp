// The rules every file access of the program goes through: a failure names its true cause, a
// lock nobody holds is taken over at once, and a shared folder's owners are respected.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "../support/hostilefiles.h"
#include "diagnostics/fileaccess.h"

using namespace kvr::diag;
namespace fs = std::filesystem;
namespace ts = kvr::testsupport;

namespace {

class FileAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("kvr-fileaccess-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const std::string& name) const { return (dir / name).string(); }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(P(name)) << text; }

    fs::path dir;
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

// A lock file left by a process killed while it took the lock (empty or half-written) or one
// whose process is gone is removed at once; one a live process holds, or one of another
// machine, stays.
TEST_F(FileAccess, AStaleLockIsTakenOverAtOnceAndALiveOneIsKept)
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string ours = std::string(host);
    struct Case {
        const char* what;
        std::string content;
        bool held;
        bool removed;
    };
    const Case cases[] = {
        {"empty", "", false, true},
        {"half-written", "12", false, true},
        {"a process that is gone", "2147483000\nkvrconfig\n" + ours + "\n", false, true},
        {"a live process", std::to_string(::getpid()) + "\nkvrconfig\n" + ours + "\n", false, false},
        {"held by its writer", "", true, false},
        {"of another machine", "2147483000\nkvrconfig\nsomewhere-else\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("settings.ini.lock", c.content);
        const int holder = c.held ? ::open(P("settings.ini.lock").c_str(), O_RDWR) : -1;
        if (c.held) {
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        EXPECT_EQ(RemoveStaleLockFile(P("settings.ini.lock")), c.removed);
        EXPECT_EQ(fs::exists(P("settings.ini.lock")), !c.removed);
        if (holder >= 0)
            ::close(holder);
        fs::remove(P("settings.ini.lock"));
    }
    EXPECT_FALSE(RemoveStaleLockFile(P("none.lock")));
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
