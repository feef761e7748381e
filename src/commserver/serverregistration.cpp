#include "commserver/serverregistration.h"

#include "diagnostics/fileaccess.h"
#include "diagnostics/platform.h"
#include "diagnostics/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>


namespace kvr::commserver {

namespace {

// The store's path of a value, as the program's settings store finds it.
QString valuePath(const std::string& key, const std::string& name)
{
    return QString::fromStdString(kvr::diag::SettingsValuePath(key, name));
}

// The program's own values of the settings file, parsed from a copy of their lines: values of
// others, however many, cost a scan of the file, not a parse (as the program's store reads it).
std::unique_ptr<QSettings> parseOwnValues()
{
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/kvr-settings-XXXXXX.ini"));
    const std::string lines = kvr::diag::OwnSettingsLines(settingsFileName());
    if (!copy.open() || copy.write(lines.data(), static_cast<qint64>(lines.size())) != static_cast<qint64>(lines.size()) ||
        !copy.flush())
        return std::make_unique<QSettings>(QString::fromStdString(settingsFileName()), QSettings::IniFormat);
    return std::make_unique<QSettings>(copy.fileName(), QSettings::IniFormat);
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

bool registerServer(const ServerRegistration& registration)
{
    if (!settingsFileUsable())
        return false;
    const QString file = QString::fromStdString(settingsFileName());
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QString path = QString::fromStdString(registration.path);
    const QString version = QString::fromStdString(registration.version);
    // The whole file is written again for a change: a registration that stands costs none.
    if (const ServerRegistration stands = readServerRegistration();
        stands.path == registration.path && stands.version == registration.version)
        return true;
    QSettings store(file, QSettings::IniFormat);
    if (!store.isWritable())
        return false;
    // A lock that a killed writer left would hold the write up for half a minute.
    kvr::diag::RemoveStaleLockFile(settingsFileName() + ".lock");
    store.setValue(valuePath(ServerPathKey, ""), path);
    store.setValue(valuePath(ServerClassKey, "Version"), version);
    store.sync();
    return store.status() == QSettings::NoError;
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
