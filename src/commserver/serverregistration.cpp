#include "commserver/serverregistration.h"

#include "diagnostics/fileaccess.h"
#include "diagnostics/platform.h"
#include "diagnostics/settingsfile.h"

#include <QSettings>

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

// The program's own values of the settings file, parsed from a copy of their lines in memory:
// values of others, however many, cost a scan of the file, not a parse (as the program's store
// reads it).
std::unique_ptr<QSettings> parseOwnValues()
{
    kvr::diag::SettingsCopy copy(kvr::diag::OwnSettingsLines(settingsFileName()));
    if (!copy.Made())
        return std::make_unique<QSettings>(QString::fromStdString(settingsFileName()), QSettings::IniFormat);
    return std::make_unique<kvr::diag::HeldSettingsCopy<QSettings>>(
        std::move(copy), [](const std::string& name) { return QString::fromStdString(name); }, QSettings::IniFormat);
}

// The program's own lines with the registration's values set, as the program's store writes them;
// the lines as they were when it stands already. The copy is written beside the settings file,
// whose folder the write has judged.
std::optional<std::string> withRegistration(const std::string& ownLines, const ServerRegistration& registration)
{
    const kvr::diag::SettingsCopy copy(ownLines, settingsFileName());
    if (!copy.Made())
        return std::nullopt;
    {
        QSettings store(QString::fromStdString(copy.Name()), QSettings::IniFormat);
        if (store.value(valuePath(ServerPathKey, "")).toString().toStdString() == registration.path &&
            store.value(valuePath(ServerClassKey, "Version")).toString().toStdString() == registration.version)
            return ownLines;
        store.setValue(valuePath(ServerPathKey, ""), QString::fromStdString(registration.path));
        store.setValue(valuePath(ServerClassKey, "Version"), QString::fromStdString(registration.version));
        store.sync();
        if (store.status() != QSettings::NoError)
            return std::nullopt;
    }
    return copy.Lines();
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
