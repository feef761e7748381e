#include "platform/supportmail.h"

#include <cerrno>
#include <cstdio>

#include "diagnostics/fileaccess.h"
#include "platform/application.h"
#include "platform/text1252.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace kvr::platform {

MailOpener desktopMailOpener()
{
    return {[](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); },
            [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }};
}

QByteArray supportMailText(const QString& subject, const QString& body)
{
    QString text = body;
    text.replace("\r\n", "\n").replace('\n', "\r\n");
    QByteArray out;
    out += "To: \"" + QByteArray(SupportMailName) + "\" <" + QByteArray(SupportMailAddress) + ">\r\n";
    out += "Subject: " + subject.toUtf8() + "\r\n";
    out += "X-Unsent: 1\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=utf-8\r\n";
    out += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    out += text.toUtf8();
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

QString supportMailFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return data.isEmpty() ? QString() : data + "/support";
}

namespace {

// The request as a new file in Dir, which only the user may enter; the file's path, empty when
// it could not be written whole (a file begun is removed).
QString WritePrivateRequest(const QString& Dir, const QByteArray& Text)
{
    if (Dir.isEmpty())
        return {};
    const diag::PrivateFolder folder(ToNativePath(Dir));
    if (!folder.IsOpen())
        return {};
    const QString stem = "support-" + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss-zzz");
    for (int n = 1; n <= 9; ++n) {
        const QString name = n == 1 ? stem + ".eml" : stem + "-" + QString::number(n) + ".eml";
        const QString path = QDir(Dir).filePath(name);
        std::FILE* file = folder.CreateFile(ToNativePath(name));
        if (file == nullptr) {
            if (errno == EEXIST)
                continue; // another request of the same millisecond
            return {};
        }
        bool written = std::fwrite(Text.constData(), 1, static_cast<std::size_t>(Text.size()), file) ==
                       static_cast<std::size_t>(Text.size());
        written = std::fclose(file) == 0 && written;
        if (written)
            return path;
        QFile::remove(path);
        return {};
    }
    return {};
}

} // namespace

SupportMailResult sendSupportMail(const QString& subject, const QString& body, const MailOpener& opener, const QString& folder)
{
    // The request may hold what a device reports about itself: it is written where only the user
    // may read it, never into the temporary folder all users share.
    const QString path = WritePrivateRequest(folder.isEmpty() ? supportMailFolder() : folder, supportMailText(subject, body));
    if (!path.isEmpty() && opener.openFile && opener.openFile(path))
        return {true, {}};
    QUrlQuery query;
    query.addQueryItem("subject", subject);
    query.addQueryItem("body", body);
    QUrl url(QString("mailto:") + SupportMailAddress);
    url.setQuery(query);
    if (opener.openUrl && opener.openUrl(url.toString(QUrl::FullyEncoded))) {
        // The address carries the message: the file is not left behind.
        if (!path.isEmpty())
            QFile::remove(path);
        return {true, {}};
    }
    return {false, path};
}

QString supportMailNotOpenedText(const SupportMailResult& result)
{
    const QString address = fromCp1252(SupportMailAddress);
    if (result.keptFile.isEmpty())
        return "No mail program could be opened. Please send your support request to " + address + ".";
    return "No mail program could be opened. The support request was written to \"" + result.keptFile +
           "\". Please send it to " + address + ".";
}

} // namespace kvr::platform
