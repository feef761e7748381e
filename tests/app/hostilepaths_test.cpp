// Every place the program reads or writes a file named by the user or a path, given a named
// pipe, a folder or a huge sparse file under that name: each answers at once (a pipe would block
// an open for good) and says it is not a file, reads no more than its format allows (the sparse
// file costs nothing), and leaves the thing as it was. A last check walks the sources, so that a
// reader or writer added later that opens files its own way is found.
#include "commandfixture.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>

#include "../support/childprocess.h"
#include "../support/hostilefiles.h"
#include "app/slotimport.h"
#include "commserver/serverregistration.h"
#include "diagnostics/errmessages.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/highrestime.h"
#include "diagnostics/kvrlog.h"
#include "model/atomicfile.h"
#include "model/dspfitdevice.h"
#include "platform/pdfprinter.h"
#include "platform/settingsstore.h"
#include "reports/frameiocsv.h"

using namespace apptest;
using namespace kvr::app;
using kvr::platform::Answer;
namespace fs = std::filesystem;
namespace ts = kvr::testsupport;
using std::chrono::milliseconds;

namespace {

// The model's messages, with the report folder a test chooses.
class SweepHost : public QtModelHost {
public:
    std::string Folder;
    kvr::model::ReportPlace ReportFolder() override { return {Folder, {}}; }
};

class HostilePaths : public CommandFixture {
protected:
    enum Thing { Pipe, Folder, Sparse };
    static constexpr long long SparseSize = ts::HugeFileSize;

    // Puts the hostile thing at Path.
    static void Make(Thing What, const std::string& Path)
    {
        std::error_code ec;
        fs::remove_all(Path, ec);
        switch (What) {
        case Pipe: ASSERT_TRUE(ts::MakePipe(Path)); break;
        case Folder: ASSERT_TRUE(fs::create_directory(Path)); break;
        case Sparse: ASSERT_TRUE(ts::MakeSparse(Path, SparseSize)); break;
        }
    }
    static const char* Name(Thing What) { return What == Pipe ? "a named pipe" : What == Folder ? "a folder" : "a sparse file"; }
    static bool Unchanged(Thing What, const std::string& Path)
    {
        std::error_code ec;
        switch (What) {
        case Pipe: return fs::is_fifo(Path, ec);
        case Folder: return fs::is_directory(Path, ec);
        case Sparse: return fs::is_regular_file(Path, ec) && fs::file_size(Path, ec) == SparseSize;
        }
        return false;
    }
    // Everything said to the user since the last call, one text.
    std::string Said()
    {
        std::string text;
        for (std::size_t i = seen; i < prompts->records().size(); ++i)
            text += prompts->records()[i].text.toStdString() + "\n";
        seen = prompts->records().size();
        return text;
    }

    struct Reader {
        const char* what;
        std::string path;                                 // where the hostile thing is put
        std::function<std::string(const std::string&)> read; // what the program tells; "" nothing
    };
    // The readers of files the user names, each telling what it tells the user.
    std::vector<Reader> UserFileReaders()
    {
        return {
            {"project file (Open, the recent list, the command line)", P("studio.kvp"),
             [this](const std::string& Path) {
                 prompts->answer(Answer::Ok);
                 EXPECT_FALSE(commands.OpenRecent(Path));
                 return Said();
             }},
            {"device file (Replace Device from File)", P("device.kvf"),
             [this](const std::string& Path) {
                 prompts->answer(Answer::Ok);
                 EXPECT_FALSE(project->ReplaceDevice(0, Path));
                 return Said();
             }},
            {"device file (slot import)", P("slots.kvf"), [](const std::string& Path) { return SlotImport().Load(Path); }},
            {"whole-file reads (watch lists, update files)", P("list.tdv"),
             [](const std::string& Path) {
                 std::string problem;
                 EXPECT_FALSE(kvr::diag::ReadWholeFile(Path, 64 << 20, &problem));
                 return problem;
             }},
        };
    }

    std::size_t seen = 0;
};

} // namespace

TEST_F(HostilePaths, EveryReaderAnswersAtOnceAndReadsNoMoreThanItsFormat)
{
    commands.NewProject();
    commands.AddDevice();
    const std::string configDir = P("config");
    fs::create_directories(configDir);
    std::vector<Reader> readers = UserFileReaders();
    readers.insert(readers.end(), {
        {"device message file", P("Err.Err"),
         [&](const std::string&) {
             ErrorMessages messages(P(""));
             EXPECT_EQ(messages.GetErrorString(0x110), "");
             return std::string();
         }},
        {"settings file", P("config/settings.ini"),
         [](const std::string& Path) {
             kvr::platform::IniSettingsStore settings(Path);
             EXPECT_FALSE(settings.readString("Software\\KVR", "Recent0"));
             EXPECT_FALSE(settings.writeString("Software\\KVR", "Recent0", "x"));
             return settings.unusableReason();
         }},
        {"settings file, as the server reads it", P("config/settings.ini"),
         [&](const std::string&) {
             ::setenv("KVR_CONFIG_DIR", configDir.c_str(), 1);
             std::string problem;
             EXPECT_FALSE(kvr::commserver::settingsFileUsable(&problem));
             EXPECT_EQ(kvr::commserver::readServerRegistration().path, "");
             ::unsetenv("KVR_CONFIG_DIR");
             return problem;
         }},
    });
    for (const Reader& reader : readers) {
        for (const Thing thing : {Pipe, Folder, Sparse}) {
            SCOPED_TRACE(std::string(reader.what) + " given " + Name(thing));
            Make(thing, reader.path);
            Said();
            std::string told;
            const milliseconds took = ts::TimedAgainstPipe(reader.path, [&] { told = reader.read(reader.path); });
            EXPECT_LT(took, ts::AtOnce) << "answered at once";
            if (thing != Sparse && !told.empty()) {
                EXPECT_NE(told.find(thing == Pipe ? "not a" : "folder"), std::string::npos) << told;
            }
            EXPECT_TRUE(Unchanged(thing, reader.path));
            std::error_code ec;
            fs::remove_all(reader.path, ec);
        }
    }
    // The project's own answer names the thing.
    Make(Pipe, P("named.kvp"));
    prompts->answer(Answer::Ok);
    EXPECT_FALSE(commands.OpenRecent(P("named.kvp")));
    EXPECT_NE(Said().find("is a named pipe, not a file."), std::string::npos);
}

// A file this user may not read, a loop of symbolic links, a name that is not there and a link to
// nothing: every reader names the cause, as it does for a pipe, instead of asking the user to
// check that the file is still there.
TEST_F(HostilePaths, EveryReaderNamesWhyItCannotOpen)
{
    commands.NewProject();
    commands.AddDevice();
    const std::vector<Reader> readers = UserFileReaders();
    struct Cause {
        const char* what;
        bool otherUser; // read as another user, since the administrator may read every file
        std::function<void(const std::string&)> make;
        const char* told;
    };
    const std::vector<Cause> causes = {
        {"a file of mode 000", true,
         [](const std::string& Path) {
             ASSERT_TRUE(ts::MakeSparse(Path, 64));
             ::chmod(Path.c_str(), 0);
         },
         "permission denied"},
        {"a loop of symbolic links", false, [](const std::string& Path) { fs::create_symlink(Path, Path); },
         "too many levels of symbolic links"},
        {"a name that does not exist", false, [](const std::string&) {}, "does not exist."},
        {"a symbolic link to nothing", false,
         [](const std::string& Path) { fs::create_symlink(fs::path(Path).filename().string() + ".gone", Path); },
         "is a symbolic link to \""},
    };
    // Another user must be able to reach the folder to meet the file itself.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    for (const Cause& cause : causes) {
        if (cause.otherUser && !ts::NoOtherUserReason().empty())
            continue;
        for (const Reader& reader : readers) {
            SCOPED_TRACE(std::string(reader.what) + " given " + cause.what);
            cause.make(reader.path);
            Said();
            std::string told;
            {
                std::optional<ts::AsOtherUser> other;
                if (cause.otherUser)
                    other.emplace();
                told = reader.read(reader.path);
            }
            EXPECT_NE(told.find(cause.told), std::string::npos) << told;
            EXPECT_EQ(told.find("Please check if the file is still available"), std::string::npos) << told;
            std::error_code ec;
            fs::remove(reader.path, ec);
        }
    }
}

TEST_F(HostilePaths, EveryWriterRefusesWhatIsNotAFileAtOnce)
{
    commands.NewProject();
    commands.AddDevice();
    SweepHost host;
    host.Folder = P("");
    kvr::model::SetModelHost(&host);
    struct Writer {
        const char* what;
        std::string path;
        std::function<bool(const std::string&)> write; // true when written
    };
    const std::vector<Writer> writers = {
        {"project file (Save)", P("studio.kvp"),
         [&](const std::string& Path) {
             fileName = Path;
             prompts->answer(Answer::Ok); // the data model's error
             return commands.SaveProject() == 1;
         }},
        {"device file (Extract)", P("device.kvf"),
         [&](const std::string& Path) {
             prompts->answer(Answer::Ok);
             return project->SaveDevice(0, Path) == 1;
         }},
        {"frame I/O export", P("export.csv"),
         [&](const std::string& Path) { return kvr::reports::WriteFrameIOCSV(Model(), 0, Path); }},
        {"watch lists, summaries, protocols, module information", P("list.tdv"),
         [](const std::string& Path) { return kvr::model::WriteWholeFile(Path, "text").empty(); }},
        {"fitting report", P("fitting_Device 1.txt"),
         [&](const std::string&) {
             prompts->answer(Answer::Ok);
             return !kvr::model::WriteFittingReport(*Model().Device(0)).empty();
         }},
        {"log", P("CorDex4-.log"),
         [&](const std::string&) {
             TKVRLog log;
             log.Enabled = true;
             log.LogLevel = 2;
             log.Destination = TKVRLogDestinations::Of({dldFile});
             log.FSetFileName(P("CorDex4-"));
             log.Message("a line", 1);
             log.ClearLog();
             return false;
         }},
        {"protocol file stream", P("protocol.txt"),
         [](const std::string& Path) {
             try {
                 TKVRLogFileStream stream(Path, TKVRLogFileStream::fmCreate);
                 return true;
             } catch (const EFileStreamError&) {
                 return false;
             }
         }},
        {"printed documents", P("Report.pdf"),
         [&](const std::string&) {
             kvr::platform::PdfPrinter printer(QString::fromStdString(P("")));
             printer.SetTitle("Report");
             printer.BeginDoc();
             printer.EndDoc();
             return printer.TakeErrors().empty();
         }},
    };
    for (const Writer& writer : writers) {
        for (const Thing thing : {Pipe, Folder}) {
            SCOPED_TRACE(std::string(writer.what) + " given " + Name(thing));
            Make(thing, writer.path);
            bool written = true;
            const milliseconds took = ts::TimedAgainstPipe(writer.path, [&] { written = writer.write(writer.path); });
            EXPECT_LT(took, ts::AtOnce) << "answered at once";
            EXPECT_FALSE(written);
            EXPECT_TRUE(Unchanged(thing, writer.path));
            std::error_code ec;
            fs::remove_all(writer.path, ec);
        }
    }
    const std::string said = Said();
    EXPECT_NE(said.find("The name belongs to a named pipe, not a file!"), std::string::npos) << said;
    kvr::model::SetModelHost(&modelHost);
}

// Files are opened through the shared rules only: a reader or writer that opens a file its own
// way would pass a pipe by. What may open files otherwise is named here with the reason.
TEST(HostilePathSources, EveryFileIsOpenedThroughTheSharedRules)
{
    const fs::path root = fs::path(KVR_TEST_DATA_DIR).parent_path().parent_path().parent_path();
    // What opens a file: the C library's and the standard library's ways, Qt's files and settings.
    const std::vector<std::string> openers = {"fopen(",  "ifstream", "ofstream", "fstream ", "QSaveFile", "QFile ",
                                              "QFile(",  "open(",    "mkstemp",  "QSettings "};
    const auto opens = [&](const std::string& Code) {
        return std::any_of(openers.begin(), openers.end(),
                           [&](const std::string& Opener) { return Code.find(Opener) != std::string::npos; });
    };
    const std::set<std::string> allowed = {
        "src/diagnostics/fileaccess.cpp",            // the rules themselves
        "src/model/atomicfile.cpp",                  // the atomic writer (temporary files, folder sync)
        "src/app/projectfiles.cpp",                  // syncs of backup copies and of the folder
        "src/platform/settingsstore.cpp",            // parses only a checked settings file
        "src/commserver/serverregistration.cpp",     // the same, for the server
        "src/platform/pdfprinter.cpp",               // checks the target before its QSaveFile
        "src/platform/pdfprinter.h",
        "src/diagnostics/platform.cpp",              // /proc/self/status
        "src/diagnostics/kvrlog.cpp",                // reads back the tail of its own checked log
        "src/client/serverhost.cpp",                 // the server's start log, in its private folder
        "src/commserver/server/devicelink.cpp",      // serial ports are devices by design
        "src/commserver/server/knowndeviceprobe.cpp",
        "src/commserver/server/commservercore.cpp",
        "src/commserver/server/devicelink.h",
        "src/platform/logprompter.cpp",              // test hook: a message log named by the tests
        "src/app/programservices.cpp",
        "tools/devemu/main.cpp",                     // the emulator's pseudo-terminals
    };
    std::vector<std::string> found;
    for (const char* folder : {"src", "tools"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            const std::string relative = fs::relative(entry.path(), root).string();
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const auto code = line.substr(0, line.find("//"));
                if (opens(code) && allowed.count(relative) == 0)
                    found.push_back(relative + ":" + std::to_string(number) + ": " + line);
            }
        }
    }
    for (const std::string& line : found)
        ADD_FAILURE() << "opens a file past the shared rules: " << line;
    EXPECT_GT(allowed.size(), 10u);
}

// The settings file is written whole at every write, by the program and by the server, under its
// lock. A value that does not change writes nothing. A lock file nobody holds the advisory lock of
// holds no write up, whatever its record says: left empty or half-written by a writer killed while
// it took the lock (it would hold the write for half a minute), naming process 1 (alive in every
// process namespace), or the whole record of a live process that does not hold it (a killed
// writer's number given to another program). A lock that another process holds, for 10 s here,
// gives the write up after the wait, with why, while that process still holds it; once it has gone
// the next write goes through.
TEST(SettingsFile, IsWrittenOnlyForAChangeAndALockHoldsItUpOnlyWhileItsHolderLives)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("settings.ini").toStdString();
    const std::string lockFile = file + ".lock";
    ::setenv("KVR_CONFIG_DIR", dir.path().toLocal8Bit().constData(), 1);
    std::vector<std::string> told;
    kvr::platform::IniSettingsStore program(file);
    program.setNotice([&](const std::string& Text) { told.push_back(Text); });
    struct Writer {
        const char* what;
        std::function<bool(const std::string&)> write;
        std::function<std::string()> read;
    };
    const Writer writers[] = {
        {"the program's settings",
         [&](const std::string& Value) { return program.writeString(kvr::app::RecentKey, "Recent9", Value); },
         [&] { return kvr::platform::IniSettingsStore(file).readString(kvr::app::RecentKey, "Recent9").value_or(""); }},
        {"the server's registration",
         [&](const std::string& Value) {
             std::string problem;
             const bool written = kvr::commserver::registerServer({Value, "5.1.9.409"}, &problem);
             if (!problem.empty())
                 told.push_back(problem);
             return written;
         },
         [] { return kvr::commserver::readServerRegistration().path; }},
    };
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    ts::ChildProcess bystander;
    ASSERT_TRUE(bystander.Started());
    const std::string stale[] = {"", "1", std::to_string(bystander.Pid()) + "\nkvrconfig\n" + host + "\n"};
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.what);
        told.clear();
        ASSERT_TRUE(writer.write("/first"));
        const kvr::diag::FileStamp written = kvr::diag::StampOf(file);
        ASSERT_TRUE(writer.write("/first"));
        EXPECT_EQ(kvr::diag::StampOf(file), written) << "the same value again is no write";

        for (const std::string& record : stale) {
            SCOPED_TRACE("a lock file holding \"" + record + "\"");
            std::ofstream(lockFile) << record;
            EXPECT_TRUE(writer.write("/stale" + record));
            EXPECT_EQ(writer.read(), "/stale" + record);
            EXPECT_FALSE(fs::exists(lockFile));
        }
        EXPECT_EQ(told, std::vector<std::string>());

        ts::ChildProcess holder([&] {
            ::alarm(10); // holds the lock for 10 s at most, whatever happens to the test
            auto* held = new kvr::diag::FileLock(lockFile);
            return held->Take(milliseconds(0)) ? ts::ChildProcess::HoldUntilKilled() : 1;
        });
        ASSERT_TRUE(holder.Started());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(writer.write("/held"));
        EXPECT_GE(std::chrono::steady_clock::now() - start, kvr::diag::SettingsLockWait) << "waited for the holder";
        EXPECT_EQ(kvr::diag::LockHolder(lockFile), holder.Pid()) << "gave up while the holder still held the lock";
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("(process " + std::to_string(holder.Pid()) + ") holds the lock of \"" + file + "\""),
                  std::string::npos)
            << told[0];
        holder.Kill();
        EXPECT_TRUE(writer.write("/after"));
        EXPECT_EQ(writer.read(), "/after");
    }
    ::unsetenv("KVR_CONFIG_DIR");
}
