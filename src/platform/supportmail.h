#pragma once
// Support mail: the message is written as an .eml file and opened with the desktop's mail
// handler; when that fails a mailto: address with subject and body is opened instead.

#include <QString>

#include <functional>

#include "platform/makercontact.h"

namespace kvr::platform {

struct MailOpener {
    std::function<bool(const QString& path)> openFile; // the desktop handler of a file
    std::function<bool(const QString& url)> openUrl;   // the desktop handler of a URL
};

// QDesktopServices for both.
MailOpener desktopMailOpener();

// The .eml text: To, Subject, a plain-text body with CR LF line ends.
QByteArray supportMailText(const QString& subject, const QString& body);

struct SupportMailResult {
    bool opened = false; // the desktop took the message or its mailto: address
    QString keptFile;    // when not: the .eml file written, left for the user to send; empty if none
    explicit operator bool() const { return opened; }
};

// Where support requests are written: a folder of the user's own data ("support"), which only the
// user may enter. Empty when the user has no data folder.
QString supportMailFolder();

// Writes the message as a new file that only the user may read into folder (supportMailFolder()
// when empty; made, and closed to others, when needed) and opens it, or opens the mailto:
// fallback. When neither could be opened the written file is kept.
SupportMailResult sendSupportMail(const QString& subject, const QString& body, const MailOpener& opener,
                                  const QString& folder = {});

// What the user is told when no mail program took the message: where it was written, and the
// address to write to.
QString supportMailNotOpenedText(const SupportMailResult& result);

} // namespace kvr::platform
