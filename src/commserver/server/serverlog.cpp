#include "commserver/server/serverlog.h"

#include <cstdint>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>

#include "diagnostics/codepage.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/platform.h"

namespace kvr::commserver {

namespace {

constexpr std::uint64_t LogSizeLimit = 1024 * 1024;

std::string& qtLogFolder()
{
    static std::string folder;
    return folder;
}

const char* kindOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "message";
}

void toLog(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    appendServerLog(qtLogFolder(), std::string("qt ") + kindOf(type) + ": " + diag::Utf8ToCp1252(message.toStdString()));
}

} // namespace

std::string serverLogPath(const std::string& folder) { return folder + "/" + ServerLogName; }

void appendServerLog(const std::string& folder, const std::string& line)
{
    if (folder.empty())
        return;
    // Relative to the folder as the rule takes it, never through a link put in place of the log.
    const diag::PrivateFolder private_(folder);
    const std::string name = ServerLogName;
    // The log stays small: it starts afresh past a megabyte.
    struct stat entry {};
    if (::fstatat(private_.Descriptor(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        static_cast<std::uint64_t>(entry.st_size) > LogSizeLimit)
        ::unlinkat(private_.Descriptor(), name.c_str(), 0);
    const int fd = private_.OpenFile(name, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return;
    // A log for people: UTF-8 (the lines are stored text), the mark at the start.
    struct stat opened {};
    const bool fresh = ::fstat(fd, &opened) == 0 && opened.st_size == 0;
    const std::string text = diag::LinesForPeople(line + "\n", fresh);
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

void logQtMessagesTo(const std::string& folder)
{
    qtLogFolder() = folder;
    qInstallMessageHandler(toLog);
}

} // namespace kvr::commserver
