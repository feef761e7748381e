#include "commserver/serverregistration.h"

#include "diagnostics/fileaccess.h"
#include "diagnostics/platform.h"
#include "diagnostics/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>


namespace kvr::commserver {

namespace {

// The store's path of a value, as the program's settings store finds it.
QString valuePath(const std::string& key, const std::string& name)
{
    return QString::fromStdString(kvr::diag::SettingsValuePath(key, name));
}

// A QSettings over a private copy of lines of the settings file, made and parsed at once (the
// copy may go when it returns); null when no copy can be made.
std::unique_ptr<QSettings> settingsOverCopy(QTemporaryFile& copy, const std::string& lines)
{
    if (!copy.open() || copy.write(lines.data(), static_cast<qint64>(lines.size())) != static_cast<qint64>(lines.size()) ||
        !copy.flush())
        return nullptr;
    return std::make_unique<QSettings>(copy.fileName(), QSettings::IniFormat);
}

QString copyPattern() { return QDir::tempPath() + QStringLiteral("/kvr-settings-XXXXXX.ini"); }

// The program's own values of the settings file, parsed from a copy of their lines: values of
// others, however many, cost a scan of the file, not a parse (as the program's store reads it).
std::unique_ptr<QSettings> parseOwnValues()
{
    QTemporaryFile copy(copyPattern());
    std::unique_ptr<QSettings> parsed = settingsOverCopy(copy, kvr::diag::OwnSettingsLines(settingsFileName()));
    return parsed ? std::move(parsed) : std::make_unique<QSettings>(QString::fromStdString(settingsFileName()), QSettings::IniFormat);
}

// The program's own lines with the registration's values set, as the program's store writes them;
// the lines as they were when it stands already.
std::optional<std::string> withRegistration(const std::string& ownLines, const ServerRegistration& registration)
{
    QTemporaryFile copy(copyPattern());
    {
        const std::unique_ptr<QSettings> store = settingsOverCopy(copy, ownLines);
        if (!store)
            return std::nullopt;
        if (store->value(valuePath(ServerPathKey, "")).toString().toStdString() == registration.path &&
            store->value(valuePath(ServerClassKey, "Version")).toString().toStdString() == registration.version)
            return ownLines;
        store->setValue(valuePath(ServerPathKey, ""), QString::fromStdString(registration.path));
        store->setValue(valuePath(ServerClassKey, "Version"), QString::fromStdString(registration.version));
        store->sync();
        if (store->status() != QSettings::NoError)
            return std::nullopt;
    }
    QFile written(copy.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray lines = written.readAll();
    return std::string(lines.constData(), static_cast<std::size_t>(lines.size()));
}

} // namespace

std::string settingsFileName()
{
    return kvr::diag::SettingsFileName();
}

bool settingsFileUsable(std::string* problem)
{
    const std::string reason = kvr::diag::UnreadableFileReason(settingsFileName(), kvr::diag::MaxSettingsFileSize);
    if (reason.empty())
        return true;
    if (problem)
        *problem = "the settings file " + reason + " It is not read, and the defaults are used";
    return false;
}

bool registerServer(const ServerRegistration& registration, std::string* problem)
{
    if (!settingsFileUsable(problem))
        return false;
    const std::string file = settingsFileName();
    // Looked at and written under the file's lock in one read of it: a registration that stands
    // costs no write.
    const kvr::diag::SettingsWrite written = kvr::diag::WriteOwnSettings(
        file, [&](const std::string& own) { return withRegistration(own, registration); });
    if (written.Error != 0 && problem)
        *problem = written.Problem;
    return written.Error == 0;
}

ServerRegistration readServerRegistration()
{
    if (!settingsFileUsable())
        return {};
    const std::unique_ptr<QSettings> store = parseOwnValues();
    ServerRegistration r;
    r.path = store->value(valuePath(ServerPathKey, "")).toString().toStdString();
    r.version = store->value(valuePath(ServerClassKey, "Version")).toString().toStdString();
    return r;
}

std::map<std::string, std::string> readStoredValues(const std::string& key)
{
    if (!settingsFileUsable())
        return {};
    const std::unique_ptr<QSettings> store = parseOwnValues();
    QString group = valuePath(key, "x");
    group.chop(2); // the key's path without a value name
    store->beginGroup(group);
    std::map<std::string, std::string> values;
    for (const QString& name : store->childKeys())
        values[name.toStdString()] = store->value(name).toString().toStdString();
    return values;
}

} // namespace kvr::commserver
