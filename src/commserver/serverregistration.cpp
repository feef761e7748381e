#include "commserver/serverregistration.h"

#include "diagnostics/platform.h"
#include "diagnostics/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>


namespace kvr::commserver {

namespace {

// The store's path of a value, as the program's settings store finds it.
QString valuePath(const std::string& key, const std::string& name)
{
    return QString::fromStdString(kvr::diag::SettingsValuePath(key, name));
}

} // namespace

std::string settingsFileName()
{
    return kvr::diag::SettingsFileName();
}

bool settingsFileUsable(std::string* problem)
{
    const std::string file = settingsFileName();
    if (kvr::diag::RegularFileOrNone(file))
        return true;
    if (problem)
        *problem = "the settings file " + file + " is not a regular file; it is not read, and the defaults are used";
    return false;
}

bool registerServer(const ServerRegistration& registration)
{
    if (!settingsFileUsable())
        return false;
    const QString file = QString::fromStdString(settingsFileName());
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings store(file, QSettings::IniFormat);
    if (!store.isWritable())
        return false;
    store.setValue(valuePath(ServerPathKey, ""), QString::fromStdString(registration.path));
    store.setValue(valuePath(ServerClassKey, "Version"), QString::fromStdString(registration.version));
    store.sync();
    return store.status() == QSettings::NoError;
}

ServerRegistration readServerRegistration()
{
    if (!settingsFileUsable())
        return {};
    QSettings store(QString::fromStdString(settingsFileName()), QSettings::IniFormat);
    ServerRegistration r;
    r.path = store.value(valuePath(ServerPathKey, "")).toString().toStdString();
    r.version = store.value(valuePath(ServerClassKey, "Version")).toString().toStdString();
    return r;
}

std::map<std::string, std::string> readStoredValues(const std::string& key)
{
    if (!settingsFileUsable())
        return {};
    QSettings store(QString::fromStdString(settingsFileName()), QSettings::IniFormat);
    QString group = valuePath(key, "x");
    group.chop(2); // the key's path without a value name
    store.beginGroup(group);
    std::map<std::string, std::string> values;
    for (const QString& name : store.childKeys())
        values[name.toStdString()] = store.value(name).toString().toStdString();
    return values;
}

} // namespace kvr::commserver
