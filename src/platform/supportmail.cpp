#include "platform/supportmail.h"

#include <cstdio>

#include "diagnostics/fileaccess.h"
#include "platform/text1252.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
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

SupportMailResult sendSupportMail(const QString& subject, const QString& body, const MailOpener& opener, const QString& folder)
{
    const QString dir = folder.isEmpty() ? QDir::tempPath() : folder;
    const QString path =
        QDir(dir).filePath("support-" + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss-zzz") + ".eml");
    const QByteArray text = supportMailText(subject, body);
    bool written = false;
    if (std::FILE* file = diag::OpenFile(path.toStdString(), "wb")) {
        written = std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), file) ==
                  static_cast<std::size_t>(text.size());
        written = std::fclose(file) == 0 && written;
        if (written && opener.openFile && opener.openFile(path))
            return {true, {}};
    }
    QUrlQuery query;
    query.addQueryItem("subject", subject);
    query.addQueryItem("body", body);
    QUrl url(QString("mailto:") + SupportMailAddress);
    url.setQuery(query);
    const bool addressOpened = opener.openUrl && opener.openUrl(url.toString(QUrl::FullyEncoded));
    if (addressOpened || !written) {
        // The address carries the message, or the file is not whole: it is not left behind.
        QFile::remove(path);
        return {addressOpened, {}};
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
