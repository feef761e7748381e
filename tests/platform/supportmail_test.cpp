// Support mail: the .eml opened by the desktop, the mailto: fallback, and both failing.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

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
    const SupportMailResult nowhere = sendSupportMail("Support request", "x", opener, dir.path() + "/missing");
    EXPECT_FALSE(nowhere) << "an unwritable folder";
    EXPECT_TRUE(nowhere.keptFile.isEmpty());
    EXPECT_EQ(supportMailNotOpenedText(nowhere),
              QString("No mail program could be opened. Please send your support request to ") + SupportMailAddress + ".");
}

} // namespace
