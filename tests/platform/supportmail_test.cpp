// Support mail: the .eml opened by the desktop, the mailto: fallback, and both failing.

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/supportmail.h"

namespace {

using namespace kvr::platform;

TEST(SupportMail, MessageOpensAsAnEmlFile)
{
    QTemporaryDir dir;
    QString opened;
    QByteArray content;
    MailOpener opener{[&](const QString& path) {
                          opened = path;
                          QFile f(path);
                          f.open(QIODevice::ReadOnly);
                          content = f.readAll();
                          return true;
                      },
                      [](const QString&) {
                          ADD_FAILURE() << "no fallback needed";
                          return false;
                      }};
    ASSERT_TRUE(sendSupportMail("Support request", "Module : KX730-851\nTemp: 21.00", opener, dir.path()));
    EXPECT_TRUE(opened.endsWith(".eml"));
    EXPECT_TRUE(opened.startsWith(dir.path()));
    EXPECT_TRUE(content.startsWith(QByteArray("To: \"") + SupportMailName + "\" <" + SupportMailAddress +
                                   ">\r\nSubject: Support request\r\n"));
    EXPECT_TRUE(content.endsWith("\r\n\r\nModule : KX730-851\r\nTemp: 21.00\r\n")) << content.toStdString();
}

TEST(SupportMail, FallsBackToMailtoAndReportsFailure)
{
    QTemporaryDir dir;
    QString url;
    MailOpener opener{[](const QString&) { return false; }, [&](const QString& u) {
                          url = u;
                          return true;
                      }};
    ASSERT_TRUE(sendSupportMail("Support request", "a&b", opener, dir.path()));
    const QUrl parsed(url);
    EXPECT_EQ(parsed.scheme(), "mailto");
    EXPECT_EQ(parsed.path(), SupportMailAddress);
    EXPECT_EQ(QUrlQuery(parsed).queryItemValue("body", QUrl::FullyDecoded), "a&b");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "the unopened file is not left behind";

    // With no mail program at all the written request stays, and the user is told where it is
    // and where to send it; a request that could not be written leaves the address alone.
    opener.openUrl = [](const QString&) { return false; };
    const SupportMailResult kept = sendSupportMail("Support request", "x", opener, dir.path());
    EXPECT_FALSE(kept);
    EXPECT_TRUE(QFile::exists(kept.keptFile)) << kept.keptFile.toStdString();
    EXPECT_EQ(supportMailNotOpenedText(kept), "No mail program could be opened. The support request was written to \"" +
                                                  kept.keptFile + "\". Please send it to " + SupportMailAddress + ".");
    QFile(dir.filePath("a file")).open(QIODevice::WriteOnly);
    const SupportMailResult nowhere = sendSupportMail("Support request", "x", opener, dir.filePath("a file/support"));
    EXPECT_FALSE(nowhere) << "a folder that cannot be made";
    EXPECT_TRUE(nowhere.keptFile.isEmpty());
    EXPECT_EQ(supportMailNotOpenedText(nowhere),
              QString("No mail program could be opened. Please send your support request to ") + SupportMailAddress + ".");
}

// The request may hold what a device tells about itself: it is written where only the user may
// read it, by default into the user's own data folder, never the temporary folder all users
// share. A folder that others may enter is closed first; one that is a link to somewhere else, or
// another user's, takes no request.
TEST(SupportMail, RequestIsWrittenWhereOnlyTheUserMayReadIt)
{
    QTemporaryDir home;
    const QByteArray kept = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    const MailOpener nothing{[](const QString&) { return false; }, [](const QString&) { return false; }};
    const auto mode = [](const QString& Path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(Path).constData(), &info) == 0 ? info.st_mode & 07777 : 0xFFFFu;
    };
    const SupportMailResult byDefault = sendSupportMail("Support request", "Serial 000201", nothing);
    qputenv("XDG_DATA_HOME", kept);
    if (kept.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    ASSERT_FALSE(byDefault.keptFile.isEmpty());
    EXPECT_TRUE(byDefault.keptFile.startsWith(home.filePath("data") + "/")) << byDefault.keptFile.toStdString();
    EXPECT_NE(QFileInfo(byDefault.keptFile).path(), QDir::tempPath()) << byDefault.keptFile.toStdString();
    EXPECT_EQ(mode(byDefault.keptFile), 0600u);
    EXPECT_EQ(mode(QFileInfo(byDefault.keptFile).path()), 0700u);

    const QString open = home.filePath("open");
    QDir().mkpath(open);
    QFile::setPermissions(open, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    const SupportMailResult closed = sendSupportMail("Support request", "x", nothing, open);
    EXPECT_TRUE(closed.keptFile.startsWith(open + "/"));
    EXPECT_EQ(mode(open), 0700u) << "a folder others could enter is closed";
    EXPECT_EQ(mode(closed.keptFile), 0600u);

    QDir().mkpath(home.filePath("elsewhere"));
    QFile::link(home.filePath("elsewhere"), home.filePath("link"));
    const SupportMailResult linked = sendSupportMail("Support request", "x", nothing, home.filePath("link"));
    EXPECT_TRUE(linked.keptFile.isEmpty()) << "a link to another folder takes no request";
    EXPECT_TRUE(QDir(home.filePath("elsewhere")).isEmpty());
}

} // namespace
