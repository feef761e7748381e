#include "commserver/server/serverlog.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

#include "diagnostics/codepage.h"

namespace kvr::commserver {

namespace {

constexpr qint64 LogSizeLimit = 1024 * 1024;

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
    QFile file(QString::fromStdString(serverLogPath(folder)));
    // The log stays small: it starts afresh past a megabyte.
    if (file.size() > LogSizeLimit)
        file.remove();
    // A log for people: UTF-8 (the lines are stored text), the mark at the start.
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(QByteArray::fromStdString(diag::LinesForPeople(line + "\n", file.size() == 0)));
}

void logQtMessagesTo(const std::string& folder)
{
    qtLogFolder() = folder;
    qInstallMessageHandler(toLog);
}

} // namespace kvr::commserver
