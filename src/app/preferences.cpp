/*
 * Gives typed access to the multi-byte fields of the TPreferences byte record, and moves the
 * record and the tree panel's width in and out of the settings store. ReadPreferences copies the
 * stored bytes over Prefs and then repairs fields that are out of range, so the repairs hold
 * whatever was stored or already left in Prefs.
 */
#include "app/preferences.h"

#include <algorithm>

#include "kvrdata/byteorder.h"
#include "platform/settingsstore.h"
#include "service/maintenance/accesscode.h"

namespace kvr::app {

namespace {

constexpr const char* PreferencesValue = "Preferences";
constexpr const char* TreePanelWidthValue = "ProjectTreeWidth";

} // namespace

TPreferences TPreferences::Defaults()
{
    // Zero elsewhere means autosave off, a normal window state, empty rectangles and an empty log
    // folder.
    TPreferences p;
    p.SetAutoSaveInterval(DefaultAutoSaveInterval);
    p.SetBackupLevels(DefaultBackupLevels);
    return p;
}

std::int32_t TPreferences::LogAge() const
{
    // The unsigned field is read as signed, so four 0xFF bytes give -1, which ReadPreferences
    // resets to 0.
    return static_cast<std::int32_t>(kvr::readLE32(Bytes, oLogAge));
}

void TPreferences::SetLogAge(std::int32_t days)
{
    kvr::writeLE32(Bytes, oLogAge, static_cast<std::uint32_t>(days));
}

TWindowState TPreferences::WindowState() const
{
    const std::uint8_t state = Bytes[oWindowState];
    // Any stored byte above 2 reads as wsNormal.
    return state <= wsMaximized ? static_cast<TWindowState>(state) : wsNormal;
}

std::string TPreferences::LogFolder() const
{
    const auto begin = Bytes.begin() + oLogFolder;
    const auto end = begin + LogFolderSize;
    // The search stops at the field's end, so the text never runs into the bytes after it.
    return std::string(begin, std::find(begin, end, std::uint8_t{0}));
}

void TPreferences::SetLogFolder(const std::string& folder)
{
    // A 300-character folder keeps its first 207 characters, leaving the field's last byte 0;
    // zeroing the whole field first means a shorter name leaves no tail of the old one.
    const std::size_t length = std::min(folder.size(), LogFolderSize - 1);
    std::fill_n(Bytes.begin() + oLogFolder, LogFolderSize, std::uint8_t{0});
    std::copy_n(folder.begin(), length, Bytes.begin() + oLogFolder);
}

TRect TPreferences::GetRect(std::size_t offset) const
{
    // Four 32-bit values at offset, +4, +8 and +12 make 16 bytes, the spacing of the four window
    // offsets.
    return TRect{static_cast<std::int32_t>(kvr::readLE32(Bytes, offset)),
                 static_cast<std::int32_t>(kvr::readLE32(Bytes, offset + 4)),
                 static_cast<std::int32_t>(kvr::readLE32(Bytes, offset + 8)),
                 static_cast<std::int32_t>(kvr::readLE32(Bytes, offset + 12))};
}

void TPreferences::SetRect(std::size_t offset, const TRect& r)
{
    kvr::writeLE32(Bytes, offset, static_cast<std::uint32_t>(r.Left));
    kvr::writeLE32(Bytes, offset + 4, static_cast<std::uint32_t>(r.Top));
    kvr::writeLE32(Bytes, offset + 8, static_cast<std::uint32_t>(r.Right));
    kvr::writeLE32(Bytes, offset + 12, static_cast<std::uint32_t>(r.Bottom));
}

PreferencesLoad ReadPreferences(const platform::SettingsStore& Store, TPreferences& Prefs)
{
    PreferencesLoad result = PreferencesLoad::Missing;
    if (Store.valueExists(platform::DefinitionKey, PreferencesValue)) {
        const auto bytes = Store.readBinary(platform::DefinitionKey, PreferencesValue);
        // A value that cannot be read as binary, or is longer than 324 bytes, leaves Prefs as it
        // was.
        if (!bytes || bytes->size() > TPreferences::Size) {
            result = PreferencesLoad::Unusable;
        } else {
            std::copy(bytes->begin(), bytes->end(), Prefs.Bytes.begin());
            result = PreferencesLoad::Loaded;
        }
    }
    // A record written before the defaults existed holds an interval of 0, which would save on
    // every tick; such values fall back to the defaults.
    if (Prefs.AutoSaveInterval() < 1 || Prefs.AutoSaveInterval() > 60)
        Prefs.SetAutoSaveInterval(TPreferences::DefaultAutoSaveInterval);
    // Backup levels above 9 become 5 and log ages outside 0 to 365 become 0; like the interval
    // check, these run whatever the load result.
    if (Prefs.BackupLevels() > 9)
        Prefs.SetBackupLevels(TPreferences::DefaultBackupLevels);
    if (Prefs.LogAge() < 0 || Prefs.LogAge() > 365)
        Prefs.SetLogAge(0);
    for (const auto offset : {TPreferences::oFitOptions, TPreferences::oReserved97, TPreferences::oReserved98,
                              TPreferences::oReserved102})
        Prefs.Bytes[offset] = 0;
    return result;
}

bool WritePreferences(platform::SettingsStore& Store, const TPreferences& Prefs)
{
    // All 324 bytes go out, reserved ones included.
    return Store.writeBinary(platform::DefinitionKey, PreferencesValue,
                             std::vector<std::uint8_t>(Prefs.Bytes.begin(), Prefs.Bytes.end()));
}

int ReadServiceLevel(const platform::SettingsStore& Store)
{
    // Access granted by the maintenance check is level 1; no other level is returned.
    return service::ServiceAccessGranted(Store) ? 1 : 0;
}

std::optional<int> ReadTreePanelWidth(const platform::SettingsStore& Store)
{
    const std::optional<std::int32_t> width = Store.readInteger(platform::DefinitionKey, TreePanelWidthValue);
    // A width no screen has was never stored by the window.
    if (!width || *width <= 0 || *width > 100000)
        return std::nullopt;
    return *width;
}

bool WriteTreePanelWidth(platform::SettingsStore& Store, int Width)
{
    return Store.writeInteger(platform::DefinitionKey, TreePanelWidthValue, Width);
}

void StoreMainWindow(TPreferences& Prefs, TWindowState State, const TRect& NormalBounds)
{
    Prefs.SetWindowState(State);
    // While maximized, the stored bounds stay those last written, the window's earlier normal
    // size.
    if (State != wsMaximized)
        Prefs.SetMainWindowRect(NormalBounds);
}

} // namespace kvr::app
