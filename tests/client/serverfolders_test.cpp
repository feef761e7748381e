// Every folder the server and its installation use, with every way its name can be taken from
// this user: the one folder rule passes it over for the next folder where there is one, and where
// there is none the words name each folder and why. The folders: the server's socket folder
// ($XDG_RUNTIME_DIR/kvr, then $TMPDIR/kvr-<uid>, then ~/.cache/kvr-rurez), the data folder the
// server is installed into, and the temporary folders it goes to instead ($TMPDIR/kvr-<uid>, then
// ~/.cache/kvr-rurez, then the runtime folder's). Causes that need an ordinary user run as
// "nobody" when the test is root.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/hostilefiles.h"
#include "support/scopedenv.h"
#include "client/serverhost.h"
#include "commserver/commserverproxy.h"

namespace {

using kvr::testsupport::OtherGid;
using kvr::testsupport::OtherUid;

enum class Needs { Anyone, User, Root };

struct Cause {
    const char* What;
    Needs Who;
    std::function<bool(const std::string& Folder)> Make;
    const char* Words; // after the folder's quoted name
};

bool MakeParent(const std::string& Folder) { return QDir().mkpath(QString::fromStdString(std::filesystem::path(Folder).parent_path())); }

bool MakeFile(const std::string& Path)
{
    const int Fd = ::open(Path.c_str(), O_CREAT | O_WRONLY, 0600);
    return Fd >= 0 && ::close(Fd) == 0;
}

// Every folder under Root open to its owner again, so that it can be removed.
void OpenUp(const std::string& Root)
{
    std::error_code Ignored;
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Root, Ignored))
        if (Entry.is_directory(Ignored) && !Entry.is_symlink(Ignored))
            ::chmod(Entry.path().c_str(), 0700);
}

std::vector<std::string> Quoted(const std::vector<std::string>& Folders, const std::string& Words)
{
    std::vector<std::string> Sentences;
    for (const std::string& Folder : Folders)
        Sentences.push_back("\"" + Folder + "\" " + Words);
    return Sentences;
}

bool StartsAll(const std::vector<std::string>& Sentences, const std::vector<std::string>& Beginnings)
{
    if (Sentences.size() != Beginnings.size())
        return false;
    for (std::size_t i = 0; i < Sentences.size(); ++i)
        if (Sentences[i].rfind(Beginnings[i], 0) != 0)
            return false;
    return true;
}

std::vector<std::string> Lines(const std::string& Text)
{
    std::vector<std::string> Found;
    for (const QString& Line : QString::fromStdString(Text).split('\n', Qt::SkipEmptyParts))
        Found.push_back(Line.toStdString());
    return Found;
}

std::string Joined(const std::vector<std::string>& Sentences)
{
    std::string Text;
    for (const std::string& Sentence : Sentences)
        Text += Sentence + " | ";
    return Text;
}

TEST(ServerFolders, EveryFolderIsPassedOverOrNamedWithItsCause)
{
    const Cause Causes[] = {
        {"a file", Needs::Anyone, [](const std::string& F) { return MakeParent(F) && MakeFile(F); }, "is a file, not a folder."},
        {"a link to a folder of this user", Needs::Anyone,
         [](const std::string& F) { return MakeParent(F) && ::symlink("/", F.c_str()) == 0; }, "is a symbolic link, not a folder."},
        {"a named pipe", Needs::Anyone, [](const std::string& F) { return MakeParent(F) && kvr::testsupport::MakePipe(F); },
         "is a named pipe, not a folder."},
        {"a folder this user may not write", Needs::User,
         [](const std::string& F) { return QDir().mkpath(QString::fromStdString(F)) && ::chmod(F.c_str(), 0500) == 0; },
         "may not be written by this user."},
        {"a free name in a folder this user may not write", Needs::User,
         [](const std::string& F) {
             const std::string Above = std::filesystem::path(F).parent_path();
             return QDir().mkpath(QString::fromStdString(Above)) && ::chmod(Above.c_str(), 0500) == 0;
         },
         "cannot be made: "},
        {"another user's folder", Needs::Root,
         [](const std::string& F) { return QDir().mkpath(QString::fromStdString(F)) && ::chown(F.c_str(), OtherUid, OtherGid) == 0; },
         "belongs to another user, "},
    };
    // The socket folder's three places, the data folder, both temporary folders.
    enum Place { Runtime0, Runtime1, Runtime2, DataFolder, TempFolders };
    const bool Root = ::geteuid() == 0;
    for (const Cause& C : Causes) {
        if (C.Who == Needs::Root && !Root)
            continue; // no folder of another user can be made
        for (const Place P : {Runtime0, Runtime1, Runtime2, DataFolder, TempFolders}) {
            const std::string What = std::string(C.What) + " at place " + std::to_string(P);
            QTemporaryDir Dir;
            ASSERT_TRUE(Dir.isValid());
            const std::string Top = QDir(Dir.path()).canonicalPath().toStdString();
            for (const char* Folder : {"xdg", "tmp", "home"})
                ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Top + "/" + Folder)));
            ::chmod((Top + "/xdg").c_str(), 0700);
            {
                QFile Carried(QString::fromStdString(Top + "/carried"));
                ASSERT_TRUE(Carried.open(QIODevice::WriteOnly) && Carried.write("#!/bin/sh\n") > 0);
            }
            kvr::testsupport::ScopedEnv Env;
            for (const char* Name : {"KVR_RUREZ_DIR", "KVR_SERVER_INSTALL_DIR", "XDG_DATA_HOME"})
                Env.unset(Name);
            Env.set("XDG_RUNTIME_DIR", Top + "/xdg");
            Env.set("TMPDIR", Top + "/tmp");
            Env.set("HOME", Top + "/home");
            Env.set("KVR_SERVER_IMAGE", Top + "/carried");
            const std::vector<std::string> Sockets = {Top + "/xdg/kvr", Top + "/tmp/kvr-" + std::to_string(::getuid()),
                                                      Top + "/home/.cache/kvr-rurez"};
            const std::string Data = Top + "/home/.local/share/kvr";
            std::vector<std::string> Taken;
            if (P <= Runtime2)
                Taken.assign(Sockets.begin(), Sockets.begin() + P + 1);
            else if (P == DataFolder)
                Taken = {Data};
            else
                Taken = {Sockets[1], Sockets[2]};
            for (const std::string& Folder : Taken)
                ASSERT_TRUE(C.Make(Folder)) << What;
            const bool AsOther = C.Who == Needs::User && Root;
            if (AsOther)
                kvr::testsupport::HandOverTree(Top, OtherUid, OtherGid);
            {
                std::optional<kvr::testsupport::AsOtherUser> Other;
                if (AsOther)
                    Other.emplace();
                const std::vector<std::string> Sentences = Quoted(Taken, C.Words);
                kvr::client::TLocalServerHost Host;
                if (P < Runtime2) {
                    EXPECT_EQ(kvr::commserver::defaultServerFolder(), Sockets[P + 1]) << What;
                    const std::string Notice = kvr::commserver::serverFolderNotice();
                    for (const std::string& Sentence : Sentences)
                        EXPECT_NE(Notice.find(Sentence), std::string::npos) << What << ": " << Notice;
                    EXPECT_NE(Notice.find("uses \"" + Sockets[P + 1] + "\""), std::string::npos) << What << ": " << Notice;
                } else if (P == Runtime2) {
                    const kvr::diag::FolderChoice Choice = kvr::commserver::chooseServerFolder();
                    EXPECT_FALSE(Choice.Found) << What;
                    EXPECT_TRUE(StartsAll(Choice.Refused, Sentences)) << What << ": " << Joined(Choice.Refused);
                    // No server is started; the program is told why, folder by folder.
                    std::shared_ptr<kvr::commserver::ICommServer> Server;
                    EXPECT_EQ(Host.CreateLocal(Server), kvr::client::HrAccessDenied) << What;
                    // What the user can do follows.
                    const std::vector<std::string> Told = Lines(Host.FailureCause());
                    EXPECT_TRUE(Told.size() == 5 && StartsAll({Told.begin() + 1, Told.end() - 1}, Sentences) &&
                                Told.back() == kvr::diag::PlaceAdvice("KVR_RUREZ_DIR"))
                        << What << ": " << Host.FailureCause();
                } else if (P == DataFolder) {
                    EXPECT_EQ(Host.InstallFolder(), Data + "/") << What;
                    EXPECT_FALSE(Host.WriteServerImage(Data + "/rurez")) << What;
                    EXPECT_TRUE(StartsAll(Lines(Host.FailureCause()), Sentences)) << What << ": " << Host.FailureCause();
                    // The first temporary folder takes it instead, made for this user alone.
                    EXPECT_EQ(Host.TempFolder(), Sockets[1] + "/") << What;
                    EXPECT_TRUE(Host.WriteServerImage(Sockets[1] + "/rurez")) << What << ": " << Host.FailureCause();
                    struct stat Made {};
                    EXPECT_EQ(::stat(Sockets[1].c_str(), &Made), 0);
                    EXPECT_EQ(Made.st_mode & 0777, 0700u) << What;
                } else {
                    // The runtime folder, tried last, takes it.
                    EXPECT_EQ(Host.TempFolder(), Sockets[0] + "/") << What;
                    EXPECT_TRUE(Host.WriteServerImage(Sockets[0] + "/rurez")) << What << ": " << Host.FailureCause();
                    Env.unset("XDG_RUNTIME_DIR");
                    const std::string Temp = Host.TempFolder();
                    EXPECT_FALSE(Host.WriteServerImage(Temp + "rurez")) << What;
                    std::vector<std::string> Told = Lines(Host.FailureCause());
                    EXPECT_EQ(Told.empty() ? std::string() : Told.back(), kvr::diag::PlaceAdvice("KVR_SERVER_INSTALL_DIR")) << What;
                    if (!Told.empty())
                        Told.pop_back();
                    EXPECT_TRUE(StartsAll(Told, Sentences)) << What << ": " << Host.FailureCause();
                }
            }
            if (AsOther)
                kvr::testsupport::HandOverTree(Top, ::getuid(), ::getgid());
            OpenUp(Top);
        }
    }
}

// Folders on one way share its refusal: a home others may write refuses every folder in it, and
// the words say so once.
TEST(ServerFolders, ARefusalSharedByTheFoldersOfOneWayIsSaidOnce)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const std::string Top = QDir(Dir.path()).canonicalPath().toStdString();
    const std::string Home = Top + "/home";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Home + "/tmp")));
    ASSERT_EQ(::chmod(Home.c_str(), 0777), 0);
    kvr::testsupport::ScopedEnv Env;
    for (const char* Name : {"KVR_RUREZ_DIR", "KVR_SERVER_INSTALL_DIR", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        Env.unset(Name);
    Env.set("TMPDIR", Home + "/tmp");
    Env.set("HOME", Home);
    kvr::client::TLocalServerHost Host;
    std::shared_ptr<kvr::commserver::ICommServer> Server;
    EXPECT_EQ(Host.CreateLocal(Server), kvr::client::HrAccessDenied);
    const std::vector<std::string> Told = Lines(Host.FailureCause());
    EXPECT_EQ(std::set<std::string>(Told.begin(), Told.end()).size(), Told.size()) << Host.FailureCause();
    EXPECT_NE(Host.FailureCause().find("\"" + Home + "\" may be written by other users"), std::string::npos) << Host.FailureCause();
    ::chmod(Home.c_str(), 0700);
}

// A socket's name has a bound of its own: a runtime folder too deep for it is passed over too.
TEST(ServerFolders, ARuntimeFolderTooDeepForASocketIsPassedOver)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const std::string Top = QDir(Dir.path()).canonicalPath().toStdString();
    const std::string Deep = Top + "/" + std::string(120, 'x');
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Deep)));
    kvr::testsupport::ScopedEnv Env;
    Env.unset("KVR_RUREZ_DIR");
    Env.set("XDG_RUNTIME_DIR", Deep);
    Env.set("TMPDIR", Top);
    EXPECT_EQ(kvr::commserver::defaultServerFolder(), Top + "/kvr-" + std::to_string(::getuid()));
    EXPECT_NE(kvr::commserver::serverFolderNotice().find("\"" + Deep + "/kvr\" is too long a name"), std::string::npos);
}

// A socket folder whose lock cannot be taken would give no server at all: it is passed over for
// the next folder as any unusable folder is, and the notice says why.
TEST(ServerFolders, AFolderWhoseLockCannotBeTakenIsPassedOver)
{
    const struct {
        const char* What;
        std::function<bool(const std::string& Lock)> Make;
        const char* Words; // after the lock's quoted name
    } Locks[] = {
        {"a link to nothing", [](const std::string& L) { return ::symlink("nowhere", L.c_str()) == 0; }, "is a symbolic link"},
        {"a link to itself", [](const std::string& L) { return ::symlink(L.c_str(), L.c_str()) == 0; }, "is a symbolic link"},
        {"a folder", [](const std::string& L) { return ::mkdir(L.c_str(), 0700) == 0; }, "is a folder"},
        {"a named pipe", [](const std::string& L) { return kvr::testsupport::MakePipe(L); }, "is a named pipe"},
    };
    for (const auto& L : Locks) {
        SCOPED_TRACE(L.What);
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        const std::string Top = QDir(Dir.path()).canonicalPath().toStdString();
        const std::string First = Top + "/xdg/kvr";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(First)));
        ::chmod((Top + "/xdg").c_str(), 0700);
        ::chmod(First.c_str(), 0700);
        const std::string Lock = First + "/" + kvr::commserver::ServerLockName;
        ASSERT_TRUE(L.Make(Lock));
        kvr::testsupport::ScopedEnv Env;
        Env.unset("KVR_RUREZ_DIR");
        Env.set("XDG_RUNTIME_DIR", Top + "/xdg");
        Env.set("TMPDIR", Top);
        EXPECT_EQ(kvr::commserver::defaultServerFolder(), Top + "/kvr-" + std::to_string(::getuid()));
        const std::string Notice = kvr::commserver::serverFolderNotice();
        EXPECT_NE(Notice.find("\"" + Lock + "\" " + L.Words + ": the server's lock cannot be taken there."), std::string::npos)
            << Notice;
        // Given outright, the folder is refused with the same words.
        Env.set("KVR_RUREZ_DIR", First);
        const kvr::diag::FolderChoice Choice = kvr::commserver::chooseServerFolder();
        EXPECT_FALSE(Choice.Found);
        ASSERT_EQ(Choice.Refused.size(), 1u);
        EXPECT_EQ(Choice.Refused[0].rfind("\"" + Lock + "\" " + L.Words, 0), 0u) << Choice.Refused[0];
    }
}

} // namespace
