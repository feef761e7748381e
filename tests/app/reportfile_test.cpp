// Where the fitting report goes and how the user learns where it is.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "../support/scopedenv.h"
#include "../support/scopedumask.h"
#include "app/qtmodelhost.h"
#include "platform/application.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"

using namespace kvr::app;

// Reports go to the user's data folder, made as every folder of the program's own is: closed to
// others whatever the umask (here the usual 002 of users with a group of their own), and nothing
// made on a way that others may change, where the report says why it could not be written.
TEST(ReportFile, ReportsGoToTheUsersDataFolder)
{
    // A home of the test's own: the account running the tests may have none it can write.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString top = QDir(home.path()).canonicalPath();
    kvr::testsupport::ScopedEnv env;
    env.set("HOME", (top + "/home").toStdString());
    env.unset("XDG_DATA_HOME");
    ASSERT_TRUE(QDir().mkpath(top + "/home"));
    const kvr::testsupport::ScopedUmask umask(002);
    QStandardPaths::setTestModeEnabled(true);
    const kvr::model::ReportPlace place = QtModelHost().ReportFolder();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    env.set("HOME", (top + "/open/home").toStdString());
    ASSERT_TRUE(QDir().mkpath(top + "/open"));
    ASSERT_EQ(::chmod((top + "/open").toLocal8Bit().constData(), 0777), 0);
    const kvr::model::ReportPlace refused = QtModelHost().ReportFolder();
    QStandardPaths::setTestModeEnabled(false);

    const std::string folder = place.Folder;
    EXPECT_EQ(place.Refusal, "");
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder, kvr::platform::ProgramFolder()) << "not beside the program";
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isWritable());
    EXPECT_TRUE(folder.starts_with((top + "/home").toStdString())) << folder;
    // Every folder made on the way to it, and it, closed.
    for (QString made = data; made != top + "/home"; made = QFileInfo(made).path())
        EXPECT_EQ(QFileInfo(made).permissions().toInt() & 0x0077, 0) << made.toStdString();

    EXPECT_EQ(refused.Refusal.rfind("\"" + (top + "/open").toStdString() + "\" may be written by other users", 0), 0u)
        << refused.Refusal;
    EXPECT_FALSE(QFileInfo::exists(top + "/open/home")) << "made on a way others may change";
}

TEST(ReportFile, WithoutAViewerTheUserIsToldWhereTheReportIs)
{
    auto script = std::make_unique<kvr::platform::ScriptedPrompter>();
    auto* prompts = script.get();
    kvr::platform::setPrompter(std::move(script));
    QUrl opened;
    ShowReportFile("/home/u/fitting_A.txt", [&](const QUrl& Url) {
        opened = Url;
        return true;
    });
    EXPECT_EQ(opened, QUrl::fromLocalFile("/home/u/fitting_A.txt"));
    EXPECT_TRUE(prompts->records().empty());
    ShowReportFile("/home/u/fitting_A.txt", [](const QUrl&) { return false; });
    ASSERT_EQ(prompts->records().size(), 1u);
    EXPECT_TRUE(prompts->records()[0].text.endsWith("/home/u/fitting_A.txt"));
    kvr::platform::setPrompter(nullptr);
}
