#include "commserver/server/serverlog.h"

#include <cstdint>
#include <cstdio>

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

std::string serverLogPath(const std::string& folder) { return folder + "/rurez.log"; }

void appendServerLog(const std::string& folder, const std::string& line)
{
    if (folder.empty())
        return;
    const std::string name = serverLogPath(folder);
    // The log stays small: it starts afresh past a megabyte.
    if (const diag::FileStamp stamp = diag::StampOf(name); stamp.Exists && stamp.Size > LogSizeLimit)
        std::remove(name.c_str());
    // A log for people: UTF-8 (the lines are stored text), the mark at the start.
    if (std::FILE* file = diag::OpenFile(name, "ab")) {
        const bool fresh = std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == 0;
        const std::string text = diag::LinesForPeople(line + "\n", fresh);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

void logQtMessagesTo(const std::string& folder)
{
    qtLogFolder() = folder;
    qInstallMessageHandler(toLog);
}

} // namespace kvr::commserver
