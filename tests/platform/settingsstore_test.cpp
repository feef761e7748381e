#include "platform/settingsstore.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../support/accounts.h"
#include "../support/childprocess.h"
#include "diagnostics/fileaccess.h"
#include "../support/hostilefiles.h"
#include "../support/scopedenv.h"
#include "../support/scopedumask.h"

using namespace kvr::platform;
namespace ts = kvr::testsupport;

namespace {

// What File holds; empty when it is not there.
std::string Contents(const std::string& File)
{
    std::ifstream in(File, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Another program's values under Header, enough of them to make the file's reads count.
std::string OthersValues(const std::string& Header)
{
    std::string text = Header;
    for (int i = 0; i < 2000; ++i)
        text += "other\\vendor\\entry" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
    return text;
}

// Every store must behave alike; each case runs on the memory store and on an INI file.
class SettingsStoreTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam())
            store_ = std::make_unique<IniSettingsStore>(dir_.filePath("sub/settings.ini").toStdString());
        else
            store_ = std::make_unique<MemorySettingsStore>();
    }
    QTemporaryDir dir_;
    std::unique_ptr<SettingsStore> store_;
};

} // namespace

TEST_P(SettingsStoreTest, ValuesRoundTripAndKeysIgnoreCase)
{
    std::vector<std::uint8_t> prefs(324);
    for (std::size_t i = 0; i < prefs.size(); ++i)
        prefs[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(store_->writeBinary(DefinitionKey, "Preferences", prefs));
    // Texts are kept as given: paths are UTF-8.
    ASSERT_TRUE(store_->writeString(DefinitionKey, "Recent0", "C:\\Projekte\\Studio \xC3\xA4" "1.kvp"));
    ASSERT_TRUE(store_->writeInteger(DefinitionKey, "Service", -2));

    EXPECT_EQ(store_->readBinary("Software\\KVR\\Kx7300\\Definition", "preferences"), prefs);
    EXPECT_EQ(store_->readString(DefinitionKey, "RECENT0"), "C:\\Projekte\\Studio \xC3\xA4" "1.kvp");
    EXPECT_EQ(store_->readInteger(DefinitionKey, "Service"), -2);
    EXPECT_TRUE(store_->valueExists(DefinitionKey, "recent0"));
    EXPECT_FALSE(store_->valueExists(DefinitionKey, "Recent1"));
    EXPECT_FALSE(store_->readBinary(DefinitionKey, "Recent0").has_value()) << "a string is not binary";
    EXPECT_FALSE(store_->readString("Software\\Other", "Recent0").has_value());

    EXPECT_TRUE(store_->deleteValue(DefinitionKey, "Recent0"));
    EXPECT_FALSE(store_->deleteValue(DefinitionKey, "Recent0"));
    EXPECT_FALSE(store_->readString(DefinitionKey, "Recent0").has_value());
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsStoreTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Ini") : std::string("Memory"); });

TEST(IniSettingsStore, SurvivesANewStoreOnTheSameFile)
{
    QTemporaryDir dir;
    const auto file = dir.filePath("settings.ini").toStdString();
    IniSettingsStore(file).writeInteger(DefinitionKey, "Level", 7);
    EXPECT_EQ(IniSettingsStore(file).readInteger(DefinitionKey, "level"), 7);
}

TEST(IniSettingsStore, UnwritableFileReportsFailure)
{
    QTemporaryDir dir;
    const auto folder = dir.filePath("locked").toStdString();
    std::filesystem::create_directories(folder);
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    ::chmod(folder.c_str(), 0555);
    const ts::WithoutPrivilege user;
    ASSERT_TRUE(user.Active());
    IniSettingsStore store(folder + "/settings.ini");
    EXPECT_FALSE(store.writeInteger(DefinitionKey, "Level", 1));
}

TEST(MemorySettingsStore, ReadOnlyRefusesWrites)
{
    MemorySettingsStore store;
    store.setReadOnly(true);
    EXPECT_FALSE(store.writeString(DefinitionKey, "Recent0", "x"));
    EXPECT_FALSE(store.valueExists(DefinitionKey, "Recent0"));
}

// Only a regular file (or none yet) is read and written. A pipe there would block the first
// read until someone writes into it: the store reads nothing, refuses writes, says why, and
// leaves the pipe alone. Each read runs against a deadline; a blocked one is released by
// opening the pipe's other end.
TEST(IniSettingsStore, ReadsAndWritesOnlyARegularFile)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string regular = folder + "/regular.ini";
    IniSettingsStore(regular).writeInteger(DefinitionKey, "Level", 7);
    const std::string pipe = folder + "/pipe.ini";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directories(folder + "/folder.ini");
    std::filesystem::create_symlink(pipe, folder + "/linktopipe.ini");
    std::filesystem::create_symlink(regular, folder + "/linktoregular.ini");
    // A link to the pipe where another user could replace it: one file, told once.
    std::filesystem::create_directories(folder + "/open");
    ::chmod((folder + "/open").c_str(), 0777);
    std::filesystem::create_symlink(pipe, folder + "/open/linktopipe.ini");

    struct Case {
        const char* name;
        bool usable;
        const char* kind = "";
    } const cases[] = {
        {"regular.ini", true}, {"linktoregular.ini", true},         {"missing.ini", true},
        {"pipe.ini", false, "a named pipe"}, {"linktopipe.ini", false, "a named pipe"}, {"folder.ini", false, "a folder"},
        {"open/linktopipe.ini", false, "a named pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder + "/" + c.name;
        IniSettingsStore store(file);
        // What the program says of the file besides unusableReason, which it shows at start.
        std::vector<std::string> told;
        store.setNotice([&](const std::string& Text) { told.push_back(Text); });
        auto read = std::async(std::launch::async, [&] { return store.readInteger(DefinitionKey, "Level"); });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the read blocked";
            const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        const std::optional<std::int32_t> level = read.get();
        EXPECT_EQ(store.unusableReason().empty(), c.usable);
        if (c.usable) {
            EXPECT_EQ(level, c.name == std::string("missing.ini") ? std::nullopt : std::optional<std::int32_t>(7));
            continue;
        }
        EXPECT_EQ(level, std::nullopt);
        EXPECT_FALSE(store.writeInteger(DefinitionKey, "Level", 8));
        EXPECT_FALSE(store.valueExists(DefinitionKey, "Level"));
        EXPECT_EQ(store.unusableReason(), "The settings file \"" + file + "\" is " + c.kind +
                                              ", not a file. The program starts with its default settings and "
                                              "keeps no changes to them.");
        EXPECT_TRUE(told.empty()) << "said again: " << told.front();
    }
    struct stat info {};
    ASSERT_EQ(::stat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe was left as it is";
}

// A settings file this user may not read is told as a pipe is: read as empty and written with
// only the program's values, it would lose what it holds. It is left as it is.
TEST(IniSettingsStore, AFileThisUserMayNotReadIsToldAndLeftAlone)
{
    QTemporaryDir dir;
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    const std::string file = dir.filePath("settings.ini").toStdString();
    IniSettingsStore(file).writeInteger(DefinitionKey, "Level", 7);
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    const kvr::diag::FileStamp before = kvr::diag::StampOf(file);
    {
        const ts::WithoutPrivilege user;
        ASSERT_TRUE(user.Active());
        IniSettingsStore store(file);
        EXPECT_EQ(store.unusableReason(), "The settings file \"" + file +
                                              "\" may not be read by this user. The program starts with its default "
                                              "settings and keeps no changes to them.");
        EXPECT_EQ(store.readInteger(DefinitionKey, "Level"), std::nullopt);
        EXPECT_FALSE(store.writeInteger(DefinitionKey, "Level", 8));
    }
    EXPECT_EQ(kvr::diag::StampOf(file), before);
}

// A write that another program's lock holds up beyond the wait is given up and told once, and the
// change is not lost: reads find it, and the next write that gets the lock writes it, as does the
// end of the store. Writes in a batch reach the file together when it ends.
TEST(IniSettingsStore, AChangeALockHoldsUpIsToldOnceAndWrittenLater)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("settings.ini").toStdString();
    std::vector<std::string> told;
    auto store = std::make_unique<IniSettingsStore>(file);
    store->setNotice([&](const std::string& Text) { told.push_back(Text); });
    store->setLockWait(std::chrono::milliseconds(50));
    const auto stored = [&](const char* Name) { return IniSettingsStore(file).readInteger(DefinitionKey, Name); };
    {
        SettingsBatch batch(*store);
        ASSERT_TRUE(store->writeInteger(DefinitionKey, "A", 1));
        ASSERT_TRUE(store->writeInteger(DefinitionKey, "B", 2));
        EXPECT_EQ(store->readInteger(DefinitionKey, "A"), 1);
        EXPECT_EQ(stored("A"), std::nullopt) << "written when the batch ends";
    }
    EXPECT_EQ(stored("A"), 1);
    EXPECT_EQ(stored("B"), 2);

    const auto holdLock = [&] {
        return std::make_unique<ts::ChildProcess>([&] {
            auto* held = new kvr::diag::FileLock(file + ".lock");
            return held->Take(std::chrono::milliseconds(0)) ? ts::ChildProcess::HoldUntilKilled() : 1;
        });
    };
    auto holder = holdLock();
    ASSERT_TRUE(holder->Started());
    EXPECT_FALSE(store->writeInteger(DefinitionKey, "A", 10));
    EXPECT_FALSE(store->writeInteger(DefinitionKey, "B", 20));
    ASSERT_EQ(told.size(), 1u) << "told once";
    EXPECT_NE(told[0].find("holds the lock of \"" + file + "\""), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("The change is kept and written with the next one."), std::string::npos) << told[0];
    EXPECT_EQ(store->readInteger(DefinitionKey, "A"), 10);
    EXPECT_EQ(stored("A"), 1);
    holder->Kill();
    ASSERT_TRUE(store->writeInteger(DefinitionKey, "C", 3));
    EXPECT_EQ(stored("A"), 10);
    EXPECT_EQ(stored("B"), 20);
    EXPECT_EQ(stored("C"), 3);

    holder = holdLock();
    ASSERT_TRUE(holder->Started());
    EXPECT_FALSE(store->writeInteger(DefinitionKey, "C", 30));
    EXPECT_EQ(told.size(), 2u) << "a new hold is told again";
    holder->Kill();
    store.reset();
    EXPECT_EQ(stored("C"), 30) << "written when the store ends";
}

// A start reads many values: the file is parsed once and again only when it changes, also when
// it was rewritten in place to the same size and given its old modification time back (its change
// time tells), at the first lookup once the last look has stood its time.
TEST(IniSettingsStore, TheFileIsParsedOnceAndAgainOnlyWhenItChanges)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("settings.ini").toStdString();
    const auto writeFile = [&](char Level) {
        std::string text = "[software]\n";
        for (int i = 0; i < 2000; ++i)
            text += "kvr\\filler\\value" + std::to_string(i) + "=" + std::to_string(i) + "\n";
        text += std::string("kvr\\kx7300\\definition\\level=") + Level + "\n";
        FILE* f = std::fopen(file.c_str(), "r+b"); // in place: the same file, the same size
        if (f == nullptr)
            f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    const auto reads = [] { return kvr::diag::SettingsFileAccessCount().Reads; };
    writeFile('1');
    struct stat first {};
    ASSERT_EQ(::stat(file.c_str(), &first), 0);
    IniSettingsStore store(file);
    auto now = std::chrono::steady_clock::time_point{};
    store.setClock([&] { return now; });
    const long before = reads();
    EXPECT_EQ(store.readInteger(DefinitionKey, "Level"), 1);
    for (int i = 0; i < 3; ++i) {
        now += IniSettingsStore::LookInterval;
        EXPECT_EQ(store.readInteger(DefinitionKey, "Level"), 1);
    }
    EXPECT_EQ(reads(), before + 1) << "read again although the file did not change";

    // Until the clock that stamps files has moved on, as between two real writes.
    const std::string probe = dir.filePath("probe").toStdString();
    std::fclose(std::fopen(probe.c_str(), "wb"));
    for (struct stat p {}; ::stat(probe.c_str(), &p) == 0 && p.st_ctim.tv_sec == first.st_ctim.tv_sec &&
                           p.st_ctim.tv_nsec == first.st_ctim.tv_nsec;)
        ASSERT_EQ(::utimensat(AT_FDCWD, probe.c_str(), nullptr, 0), 0);
    writeFile('2');
    const timespec times[2] = {first.st_atim, first.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    now += IniSettingsStore::LookInterval;
    EXPECT_EQ(store.readInteger(DefinitionKey, "Level"), 2) << "a file rewritten in place under its old time is read again";
    ASSERT_TRUE(store.writeInteger(DefinitionKey, "Level", 3));
    EXPECT_EQ(store.readInteger(DefinitionKey, "Level"), 3);
    EXPECT_EQ(IniSettingsStore(file).readInteger(DefinitionKey, "Level"), 3);
}

// A settings file shared with other programs: only this program's values are parsed (a file
// grown large with others' values costs a scan, not a parse of every value), and a write keeps
// every value of the others as it was.
TEST(IniSettingsStore, ValuesOfOthersAreKeptButNotParsed)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("settings.ini").toStdString();
    const std::string others = "[General]\n; a comment of theirs\nshared=1\n\n[software]\nother\\tool\\path=\"a, b\"\n"
                               "other\\tool\\long=first\\\nkvr\\kx7300\\definition\\level=9\n";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string text = others + "kvr\\kx7300\\definition\\level=3\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

    IniSettingsStore store(file);
    EXPECT_EQ(store.readInteger(DefinitionKey, "Level"), 3) << "a continued value of others is not read as ours";
    EXPECT_FALSE(store.readString("Software\\Other\\Tool", "Path").has_value());
    ASSERT_TRUE(store.writeInteger(DefinitionKey, "Level", 4));
    EXPECT_EQ(store.readInteger(DefinitionKey, "Level"), 4);
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, others + "[software]\nkvr\\kx7300\\definition\\level=4\n") << "theirs as they were, comments too";
    QSettings all(QString::fromStdString(file), QSettings::IniFormat);
    EXPECT_EQ(all.value("shared").toString(), "1");
    EXPECT_EQ(all.value("software/other/tool/path").toString(), "a, b");
    EXPECT_EQ(all.value("software/kvr/kx7300/definition/level").toString(), "4");
}

// A first start with a file grown large with others' values: the store reads it once for the
// program's values, and the changes of the start (the recent files, together) are written in one
// write that copies the others' lines without reading the file again; nor does a later change.
// A file another program changed meanwhile is read again, and its change kept.
TEST(IniSettingsStore, AStartReadsTheFileOnceAndWritesItsChangesOnce)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("settings.ini").toStdString();
    const std::string others = OthersValues("[General]\nshared=1\n\n[software]\n");
    {
        std::ofstream out(file, std::ios::binary);
        out << others;
    }
    const auto since = [start = kvr::diag::SettingsFileAccessCount()] {
        const kvr::diag::SettingsFileAccess now = kvr::diag::SettingsFileAccessCount();
        return std::pair{now.Reads - start.Reads, now.Writes - start.Writes};
    };

    IniSettingsStore store(file);
    EXPECT_FALSE(store.valueExists(DefinitionKey, "Preferences"));
    EXPECT_FALSE(store.readInteger(DefinitionKey, "ProjectTreeWidth").has_value());
    {
        SettingsBatch batch(store);
        EXPECT_TRUE(store.writeString(DefinitionKey, "Recent0", "/home/a.kvp"));
        EXPECT_TRUE(store.writeString(DefinitionKey, "Recent1", "/home/b.kvp"));
    }
    EXPECT_EQ(store.readString(DefinitionKey, "Recent1"), "/home/b.kvp");
    EXPECT_EQ(since(), (std::pair{1L, 1L})) << "reads and writes of the file at the start";
    ASSERT_TRUE(store.writeInteger(DefinitionKey, "ProjectTreeWidth", 250));
    EXPECT_EQ(since(), (std::pair{1L, 2L})) << "a later change read the file again";

    {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << "[software]\nother\\vendor\\late=1\n";
    }
    ASSERT_TRUE(store.writeInteger(DefinitionKey, "ProjectTreeWidth", 260));
    EXPECT_EQ(since(), (std::pair{2L, 3L}));
    QSettings all(QString::fromStdString(file), QSettings::IniFormat);
    EXPECT_EQ(all.value("shared").toString(), "1");
    EXPECT_EQ(all.value("software/other/vendor/entry1999").toString(), "value 1999");
    EXPECT_EQ(all.value("software/other/vendor/late").toString(), "1");
    EXPECT_EQ(all.value("software/kvr/kx7300/definition/projecttreewidth").toString(), "260");
    EXPECT_EQ(all.value("software/kvr/kx7300/definition/recent0").toString(), "/home/a.kvp");
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written.substr(0, others.size()), others) << "the others' lines as they stood";
}

// How often the file is read is bounded by the program's lookups, not by another program that
// writes it all the time: a look stands for its interval, every lookup within it takes the values
// it found; another program's change is taken at the first lookup after the interval, or at the
// program's next write, which hands on what it read. A value the program writes is written when
// the file no longer holds it, whatever the look before said. (The store's clock is moved by hand.)
TEST(IniSettingsStore, ReadsAreBoundedByLookupsNotByAnotherProgramsWrites)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("settings.ini").toStdString();
    const std::string others = OthersValues("[General]\n");
    const auto rewrite = [&](const std::string& Own) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << others << "[software]\n" << Own;
    };
    const auto append = [&](int I) { std::ofstream(file, std::ios::binary | std::ios::app) << "[Other]\nline" << I << "=1\n"; };
    const auto reads = [start = kvr::diag::SettingsFileAccessCount().Reads] { return kvr::diag::SettingsFileAccessCount().Reads - start; };
    rewrite("kvr\\kx7300\\definition\\level=1\n");
    IniSettingsStore store(file);
    auto now = std::chrono::steady_clock::time_point{};
    store.setClock([&] { return now; });
    const auto step = IniSettingsStore::LookInterval / 20;

    EXPECT_EQ(store.readInteger(DefinitionKey, "Level"), 1);
    for (int i = 0; i < 19; ++i) {
        append(i);
        now += step;
        EXPECT_EQ(store.readInteger(DefinitionKey, "Level"), 1);
        EXPECT_FALSE(store.valueExists(DefinitionKey, "Width"));
    }
    EXPECT_EQ(reads(), 1) << "read again within the look's interval, for a file changed between lookups";
    rewrite("kvr\\kx7300\\definition\\level=2\n");
    now += step;
    EXPECT_EQ(store.readInteger(DefinitionKey, "Level"), 2) << "another program's change after the interval";
    EXPECT_EQ(reads(), 2);

    // Taken at the program's next write, with no read of its own.
    rewrite("kvr\\kx7300\\definition\\level=2\nkvr\\kx7300\\definition\\width=300\n");
    ASSERT_TRUE(store.writeInteger(DefinitionKey, "Service", 1));
    EXPECT_EQ(reads(), 3) << "the write reads the file it changes";
    EXPECT_EQ(store.readInteger(DefinitionKey, "Width"), 300);
    EXPECT_EQ(reads(), 3);

    // The look says Level is 2, the file says 9 by now: writing 2 writes it.
    rewrite("kvr\\kx7300\\definition\\level=9\n");
    now += step;
    ASSERT_TRUE(store.writeInteger(DefinitionKey, "Level", 2));
    EXPECT_EQ(IniSettingsStore(file).readInteger(DefinitionKey, "Level"), 2);
}

// A write the file cannot take is said once, with why: where another user could replace the file
// (here a folder everybody may write), the folder and its owner are named at the first lookup,
// the values are read but nothing is made or replaced there, and the writes that follow say it no
// more; a link into a folder that is not there says so at the first write. The changes hold while
// the store lives.
TEST(IniSettingsStore, AWriteThatCannotBeMadeIsToldOnceWithWhy)
{
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    const std::string open = dir.filePath("open").toStdString();
    ASSERT_TRUE(fs::create_directory(open) && ::chmod(open.c_str(), 0777) == 0);
    std::ofstream(open + "/settings.ini", std::ios::binary) << "[software]\nkvr\\kx7300\\definition\\level=3\n";
    const std::string link = dir.filePath("link.ini").toStdString();
    fs::create_symlink(dir.filePath("gone/new.ini").toStdString(), link);
    const std::string me = "(user number " + std::to_string(::geteuid()) + ").";
    struct Case {
        std::string file;
        std::optional<int> level;     // what the file holds
        std::string toldAtFirstLookup; // empty: nothing
        std::string toldAtFirstWrite;
    } const cases[] = {
        {open + "/settings.ini", 3,
         "The settings file \"" + open + "/settings.ini\" lies where another user could replace it: \"" + fs::canonical(open).string() +
             "\" may be written by other users; its owner is ",
         ""},
        {link, std::nullopt, "",
         "The settings were not written. \"" + link + "\" could not be written. It is a symbolic link to \"" +
             dir.filePath("gone/new.ini").toStdString() + "\", whose folder does not exist! The program keeps its changes while it runs."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string before = Contents(c.file);
        std::vector<std::string> told;
        {
            IniSettingsStore store(c.file);
            store.setNotice([&](const std::string& Text) { told.push_back(Text); });
            EXPECT_EQ(store.readInteger(DefinitionKey, "Level"), c.level);
            ASSERT_EQ(told.size(), c.toldAtFirstLookup.empty() ? 0u : 1u);
            if (!c.toldAtFirstLookup.empty()) {
                EXPECT_EQ(told[0].rfind(c.toldAtFirstLookup, 0), 0u) << told[0];
                // What the user can do follows.
                EXPECT_NE(told[0].find(me + " The program reads its settings from it but writes no changes there. " +
                                       kvr::diag::PlaceAdvice("KVR_CONFIG_DIR")),
                          std::string::npos)
                    << told[0];
            }
            EXPECT_FALSE(store.writeInteger(DefinitionKey, "Level", 4));
            EXPECT_FALSE(store.writeInteger(DefinitionKey, "Width", 5));
            EXPECT_EQ(store.readInteger(DefinitionKey, "Level"), 4) << "kept while the store lives";
            ASSERT_EQ(told.size(), 1u) << "told once";
            if (!c.toldAtFirstWrite.empty()) {
                EXPECT_EQ(told[0], c.toldAtFirstWrite);
            }
        }
        EXPECT_EQ(told.size(), 1u) << "nor again at the store's end";
        EXPECT_EQ(Contents(c.file), before) << "made or replaced";
        EXPECT_FALSE(fs::exists(c.file + ".lock"));
    }
    EXPECT_FALSE(fs::exists(dir.filePath("gone").toStdString()));
}

// Under umask 002, the usual setting where every user has a group of his own, the folders of a new
// settings file are made closed to others by its first write, and the file is written. Inside a
// folder that others may write nothing is made at all, neither folder nor file, and that is told.
TEST(IniSettingsStore, ItsFoldersAreMadeClosedToOthersAndOnlyWhereNobodyElseCouldChangeThem)
{
    namespace fs = std::filesystem;
    const ts::ScopedAccounts accounts(ts::ScopedAccounts::SharedGroups(), {ts::ScopedAccounts::Me()});
    const std::unique_ptr<const mode_t, void (*)(const mode_t*)> umask(new const mode_t(::umask(002)), [](const mode_t* Old) {
        ::umask(*Old);
        delete Old;
    });
    QTemporaryDir dir;
    const std::string home = dir.filePath("home").toStdString();
    const std::string open = dir.filePath("open").toStdString();
    ASSERT_TRUE(fs::create_directory(home) && ::chmod(home.c_str(), 0700) == 0);
    ASSERT_TRUE(fs::create_directory(open) && ::chmod(open.c_str(), 0777) == 0);
    const struct {
        const char* what;
        std::string file;
        bool written;
    } cases[] = {
        {"no folders yet", home + "/.config/kvrconfig/settings.ini", true},
        {"inside a folder everybody may write", open + "/made-by-a/sub/settings.ini", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> told;
        {
            IniSettingsStore store(c.file);
            store.setNotice([&](const std::string& Text) { told.push_back(Text); });
            EXPECT_EQ(store.writeInteger(DefinitionKey, "Level", 4), c.written);
            EXPECT_EQ(store.readInteger(DefinitionKey, "Level"), 4);
        }
        if (!c.written) {
            EXPECT_TRUE(fs::is_empty(open)) << "made in a folder everybody may write";
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find("\"" + fs::canonical(open).string() + "\" may be written by other users"), std::string::npos) << told[0];
            continue;
        }
        EXPECT_TRUE(told.empty()) << told.front();
        EXPECT_EQ(IniSettingsStore(c.file).readInteger(DefinitionKey, "Level"), 4);
        for (const std::string& folder : {home + "/.config", home + "/.config/kvrconfig"}) {
            struct stat info {};
            ASSERT_EQ(::stat(folder.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0700u) << folder << " made as the umask has it";
        }
    }
}

// Every parse and every change of the settings is made without the folder of temporary files,
// which another user may write (he could read the copy or put his own text in its place) and
// which may not be usable at all: with TMPDIR naming a folder that is watched, nothing there is
// made, opened or read; with TMPDIR naming a file, the settings are kept all the same.
TEST(IniSettingsStore, NothingPassesThroughTheFolderOfTemporaryFiles)
{
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    const std::string watched = dir.filePath("tmp").toStdString();
    const std::string notAFolder = dir.filePath("tmp-file").toStdString();
    ASSERT_TRUE(fs::create_directory(watched));
    std::ofstream(notAFolder) << "x";
    const struct {
        const char* what;
        std::string tmpdir;
    } cases[] = {{"watched", watched}, {"a file", notAFolder}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.filePath(QString("home-") + c.what + "/settings.ini").toStdString();
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, watched.c_str(), IN_CREATE | IN_OPEN | IN_ACCESS | IN_MODIFY), 0);
        {
            ts::ScopedEnv env;
            env.set("TMPDIR", c.tmpdir);
            IniSettingsStore store(file);
            std::vector<std::string> told;
            store.setNotice([&](const std::string& Text) { told.push_back(Text); });
            EXPECT_TRUE(store.writeInteger(DefinitionKey, "Level", 4));
            EXPECT_TRUE(store.writeString(DefinitionKey, "Name", "Frame"));
            EXPECT_TRUE(store.deleteValue(DefinitionKey, "Name"));
            EXPECT_EQ(IniSettingsStore(file).readInteger(DefinitionKey, "Level"), 4);
            EXPECT_FALSE(IniSettingsStore(file).valueExists(DefinitionKey, "Name"));
            EXPECT_TRUE(told.empty()) << told.front();
        }
        char events[4096];
        EXPECT_LT(::read(watch, events, sizeof events), 0) << "something was made or read in TMPDIR";
        ::close(watch);
        EXPECT_TRUE(fs::is_empty(watched));
        EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(file).parent_path()), fs::directory_iterator()), 1)
            << "a copy was left beside the file";
    }
}

// Two parses of lines of one size, one right after the other, each read their own lines: the
// settings library keeps what it read of a name until that file changes, and a parse's copy in
// memory may bear the name of one before it.
TEST(IniSettingsStore, EachParseReadsItsOwnLines)
{
    for (int i = 0; i < 20; ++i) {
        const std::string value = std::to_string(10 + i % 2);
        const std::unique_ptr<QSettings> parse = ParseOwnLines("[software]\nkvr\\kx7300\\definition\\level=" + value + "\n", "unused.ini");
        EXPECT_EQ(parse->value("software/kvr/kx7300/definition/level").toString().toStdString(), value);
    }
}

// A user whose account has no line in the account database (a directory account while its
// directory cannot be reached) under umask 002, with a home his own group may write: that group is
// the one the program runs as, which nobody else has, so the settings are written and kept.
TEST(IniSettingsStore, AUserWithoutAnAccountLineKeepsHisSettings)
{
    namespace fs = std::filesystem;
    // Nobody listed in any group, and no line for this user: only another's.
    const ts::ScopedAccounts accounts(std::vector<std::string>{},
                                      {kvr::diag::AccountEntry{"bob", static_cast<long long>(::geteuid()) + 1,
                                                               static_cast<long long>(::getegid()) + 1}});
    const ts::ScopedUmask umask(002);
    QTemporaryDir dir;
    const std::string home = dir.filePath("home").toStdString();
    ASSERT_TRUE(fs::create_directory(home));
    ASSERT_EQ(::chown(home.c_str(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chmod(home.c_str(), 0775), 0);
    const std::string file = home + "/.config/kvrconfig/settings.ini";
    std::vector<std::string> told;
    {
        IniSettingsStore store(file);
        store.setNotice([&](const std::string& Text) { told.push_back(Text); });
        EXPECT_TRUE(store.writeInteger(DefinitionKey, "Level", 4));
    }
    EXPECT_TRUE(told.empty()) << told.front();
    EXPECT_EQ(IniSettingsStore(file).readInteger(DefinitionKey, "Level"), 4);
}

// A file that an access list lets another user read shows the list's mask in its mode's group
// bits; rewritten, it keeps the mode its owner gave it: the group gains nothing from the mask.
TEST(IniSettingsStore, ARewrittenFileKeepsItsModeWhateverItsAccessListsMask)
{
    using E = kvr::diag::AccessListEntry;
    QTemporaryDir dir;
    const std::string file = dir.filePath("settings.ini").toStdString();
    std::ofstream(file) << "[software]\nkvr\\kx7300\\definition\\level=3\n";
    const long long bob = static_cast<long long>(::geteuid()) + 1;
    const struct {
        const char* what;
        kvr::diag::AccessList list;
        mode_t shown; // the mode as the system shows it
        mode_t written;
    } cases[] = {
        {"another user may read it", ts::ScopedAccessLists::With({E::User, 4, bob}, 0, 4, 0), 0640, 0600},
        {"its group may read it", ts::ScopedAccessLists::With({E::User, 4, bob}, 4, 4, 0), 0640, 0640},
        {"no list", {}, 0644, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ts::ScopedAccounts accounts(ts::ScopedAccounts::SharedGroups(), {ts::ScopedAccounts::Me()});
        const ts::ScopedAccessLists lists({{file, c.list}});
        ASSERT_EQ(::chmod(file.c_str(), c.shown), 0);
        IniSettingsStore store(file);
        EXPECT_TRUE(store.writeInteger(DefinitionKey, "Level", 10 + static_cast<int>(&c - cases)));
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.written);
    }
}
