#pragma once
// The program's settings, kept where a desktop system keeps per-user settings. Keys are paths such
// as "Software\KVR\KX7300\Definition"; key paths and value names are matched without regard to
// case, as the program has always expected.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "diagnostics/platform.h"
#include "diagnostics/settingsfile.h"

#include <QString>
#include <QVariant>

class QSettings;

namespace kvr::platform {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::optional<std::string> readString(const std::string& key, const std::string& name) const = 0;
    virtual std::optional<std::int32_t> readInteger(const std::string& key, const std::string& name) const = 0;
    virtual std::optional<std::vector<std::uint8_t>> readBinary(const std::string& key, const std::string& name) const = 0;

    // Writes report false when the store cannot be written.
    virtual bool writeString(const std::string& key, const std::string& name, const std::string& value) = 0;
    virtual bool writeInteger(const std::string& key, const std::string& name, std::int32_t value) = 0;
    virtual bool writeBinary(const std::string& key, const std::string& name, const std::vector<std::uint8_t>& value) = 0;

    virtual bool valueExists(const std::string& key, const std::string& name) const = 0;
    virtual bool deleteValue(const std::string& key, const std::string& name) = 0;

    // Writes between these two reach the store together at the end (use SettingsBatch); reads
    // meanwhile find them. A store that writes nothing costly ignores them.
    virtual void beginWrites() {}
    virtual bool endWrites() { return true; }
};

// Holds a store's writes for as long as it lives; they are written together when it ends.
class SettingsBatch {
public:
    explicit SettingsBatch(SettingsStore& store) : store_(store) { store_.beginWrites(); }
    ~SettingsBatch() { store_.endWrites(); }
    SettingsBatch(const SettingsBatch&) = delete;
    SettingsBatch& operator=(const SettingsBatch&) = delete;

private:
    SettingsStore& store_;
};

// Settings held in memory, for tests.
class MemorySettingsStore : public SettingsStore {
public:
    std::optional<std::string> readString(const std::string& key, const std::string& name) const override;
    std::optional<std::int32_t> readInteger(const std::string& key, const std::string& name) const override;
    std::optional<std::vector<std::uint8_t>> readBinary(const std::string& key, const std::string& name) const override;
    bool writeString(const std::string& key, const std::string& name, const std::string& value) override;
    bool writeInteger(const std::string& key, const std::string& name, std::int32_t value) override;
    bool writeBinary(const std::string& key, const std::string& name, const std::vector<std::uint8_t>& value) override;
    bool valueExists(const std::string& key, const std::string& name) const override;
    bool deleteValue(const std::string& key, const std::string& name) override;

    // Makes every later write fail, to test how callers handle an unwritable store.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

private:
    struct Value {
        enum Kind { String, Integer, Binary } kind;
        std::string text;
        std::int32_t number = 0;
        std::vector<std::uint8_t> bytes;
    };
    bool put(const std::string& key, const std::string& name, Value value);
    const Value* find(const std::string& key, const std::string& name) const;

    std::map<std::string, Value> values_;
    bool readOnly_ = false;
};

// Settings in an INI file: $KVR_CONFIG_DIR/settings.ini when that variable is set, else the
// user's configuration folder. Only a regular file (or none yet) of a size settings can have, that
// this user may read, is read or written: a pipe or a device there would block the program at its
// first read, and a file that cannot be read would lose its values at the first write; the store
// then reads nothing (the defaults stand) and refuses every write. Only the program's own values
// (Software\KVR, CLSID) are parsed, and only when the file changed (another file, size or time):
// values of others in a shared or large file are kept in it but cost no parse. How often the file
// is read is bounded by the program's own lookups, not by how often others write it: a look at
// the file stands for LookInterval, within which every lookup takes the values as that look found
// them; another program's change is taken at the first lookup after it, or at the program's next
// write, which reads the file anyway and hands its values on. A change costs one write of the file
// (diag::WriteOwnSettings), none when the value stands already in the file as it is. A file that
// lies where another user could replace it is read, but nothing is written there
// (diag::UnsafeFilePlaceReason); that is told once through the notice, at the first lookup, as
// is every other cause of a write given up, once. While another program holds the file's lock
// beyond diag::SettingsLockWait the write is given up, the cause told once through the notice, and
// the change kept: reads find it, and the next write writes it with its own (so does the end of
// the store); a change another cause kept from the file is kept so as well.
class IniSettingsStore : public SettingsStore {
public:
    IniSettingsStore();
    explicit IniSettingsStore(const std::string& fileName);
    ~IniSettingsStore() override;

    std::optional<std::string> readString(const std::string& key, const std::string& name) const override;
    std::optional<std::int32_t> readInteger(const std::string& key, const std::string& name) const override;
    std::optional<std::vector<std::uint8_t>> readBinary(const std::string& key, const std::string& name) const override;
    bool writeString(const std::string& key, const std::string& name, const std::string& value) override;
    bool writeInteger(const std::string& key, const std::string& name, std::int32_t value) override;
    bool writeBinary(const std::string& key, const std::string& name, const std::vector<std::uint8_t>& value) override;
    bool valueExists(const std::string& key, const std::string& name) const override;
    bool deleteValue(const std::string& key, const std::string& name) override;
    void beginWrites() override;
    bool endWrites() override;

    const std::string& fileName() const { return fileName_; }
    static std::string defaultFileName();
    // Empty while the file is usable or does not exist; else the message that says why the
    // settings are neither read nor kept.
    std::string unusableReason() const;
    // Where the cause of a write given up is told (by default the debug output); the program
    // shows it in a message box.
    void setNotice(std::function<void(const std::string&)> notice) { notice_ = std::move(notice); }
    // How long a write waits for the file's lock.
    void setLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }

    // How long a look at the file stands for the lookups after it.
    static constexpr std::chrono::milliseconds LookInterval{2000};
    // The clock that interval is measured by (the steady clock unless a test moves its own).
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void setClock(Clock clock) { clock_ = std::move(clock); }

private:
    // The program's values as the file holds them, or null when the file is not usable.
    QSettings* settings() const;
    QVariant readVariant(const std::string& key, const std::string& name) const;
    bool writeVariant(const std::string& key, const std::string& name, const QVariant& value);
    // Writes every change not yet written.
    bool writePending();
    // Says text through the notice (by default the debug output); tell says each text once for
    // the store's life.
    void say(const std::string& text) const;
    void tell(const std::string& text) const;

    std::string fileName_;
    mutable std::unique_ptr<QSettings> settings_;
    mutable diag::FileStamp seen_;   // the file's stamp when settings_ was parsed
    mutable std::optional<std::chrono::steady_clock::time_point> lookedAt_; // the last look at the file
    mutable bool placeJudged_ = false;
    mutable std::set<std::string> told_;
    // Changes not yet in the file by value path; an invalid value is a removal.
    std::map<QString, QVariant> pending_;
    int batchDepth_ = 0;
    bool lockTold_ = false;
    std::function<void(const std::string&)> notice_;
    std::chrono::milliseconds lockWait_ = diag::SettingsLockWait;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
};

// A parse of the program's own values in a settings file (diag::OwnSettingsLines): they are copied
// to a file in memory (diag::SettingsCopy), held as long as the parse. Nothing is written through it.
std::unique_ptr<QSettings> ParseOwnSettings(const std::string& fileName);
// The same of the program's own lines of the settings file fileName as given.
std::unique_ptr<QSettings> ParseOwnLines(const std::string& ownLines, const std::string& fileName);
// The program's own lines of the settings file fileName with changes made (by value path; an
// invalid value removes the value), as a parse of them writes them back; nothing when that fails.
// The parse writes a copy beside fileName: only for a place judged the user's alone, as
// diag::WriteOwnSettings gives its change.
std::optional<std::string> ChangedOwnSettings(const std::string& ownLines, const std::map<QString, QVariant>& changes,
                                              const std::string& fileName);
// A text value of the settings file as the program's strings hold it (UTF-8); a value that an
// older version stored encoded twice reads as the text it was meant to be.
std::string StoredSettingText(const QString& Text);

// The store the program uses; the program installs its own at start, tests install theirs.
SettingsStore& settingsStore();
void setSettingsStore(std::unique_ptr<SettingsStore> store);

// The key under which the program keeps its options and recent files.
inline constexpr const char* DefinitionKey = "Software\\KVR\\KX7300\\Definition";

} // namespace kvr::platform
