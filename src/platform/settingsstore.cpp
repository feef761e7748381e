#include "platform/settingsstore.h"

#include <QByteArray>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>


#include "diagnostics/codepage.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/platform.h"
#include "diagnostics/settingsfile.h"
#include "gfx/text1252.h"
#include "platform/text1252.h"

namespace kvr::platform {

namespace {

std::string valuePath(const std::string& key, const std::string& name) { return diag::SettingsValuePath(key, name); }

// What the user is told of a settings file that lies where another user could replace it.
std::string unsafePlaceText(const std::string& fileName, const std::string& why)
{
    return "The settings file \"" + fileName + "\" lies where another user could replace it: " + why +
           " The program reads its settings from it but writes no changes there. " + diag::PlaceAdvice("KVR_CONFIG_DIR");
}

// Whether writing value would leave the file as it is: the file keeps numbers as text, so a
// number and its text are the same value; bytes are bytes.
bool sameStoredValue(const QVariant& stored, const QVariant& value)
{
    if (!stored.isValid() || !value.isValid())
        return stored.isValid() == value.isValid();
    const bool bytes = value.typeId() == QMetaType::QByteArray;
    if (bytes != (stored.typeId() == QMetaType::QByteArray))
        return false;
    return bytes ? stored.toByteArray() == value.toByteArray() : stored.toString() == value.toString();
}

std::unique_ptr<SettingsStore>& installedStore()
{
    static std::unique_ptr<SettingsStore> store;
    return store;
}

} // namespace

// ---- MemorySettingsStore ---------------------------------------------------------------------

bool MemorySettingsStore::put(const std::string& key, const std::string& name, Value value)
{
    if (readOnly_)
        return false;
    values_.insert_or_assign(valuePath(key, name), std::move(value));
    return true;
}

const MemorySettingsStore::Value* MemorySettingsStore::find(const std::string& key, const std::string& name) const
{
    const auto it = values_.find(valuePath(key, name));
    return it == values_.end() ? nullptr : &it->second;
}

std::optional<std::string> MemorySettingsStore::readString(const std::string& key, const std::string& name) const
{
    const Value* v = find(key, name);
    if (!v || v->kind != Value::String)
        return std::nullopt;
    return v->text;
}

std::optional<std::int32_t> MemorySettingsStore::readInteger(const std::string& key, const std::string& name) const
{
    const Value* v = find(key, name);
    if (!v || v->kind != Value::Integer)
        return std::nullopt;
    return v->number;
}

std::optional<std::vector<std::uint8_t>> MemorySettingsStore::readBinary(const std::string& key, const std::string& name) const
{
    const Value* v = find(key, name);
    if (!v || v->kind != Value::Binary)
        return std::nullopt;
    return v->bytes;
}

bool MemorySettingsStore::writeString(const std::string& key, const std::string& name, const std::string& value)
{
    return put(key, name, Value{Value::String, value, 0, {}});
}

bool MemorySettingsStore::writeInteger(const std::string& key, const std::string& name, std::int32_t value)
{
    return put(key, name, Value{Value::Integer, {}, value, {}});
}

bool MemorySettingsStore::writeBinary(const std::string& key, const std::string& name, const std::vector<std::uint8_t>& value)
{
    return put(key, name, Value{Value::Binary, {}, 0, value});
}

bool MemorySettingsStore::valueExists(const std::string& key, const std::string& name) const
{
    return find(key, name) != nullptr;
}

bool MemorySettingsStore::deleteValue(const std::string& key, const std::string& name)
{
    if (readOnly_)
        return false;
    return values_.erase(valuePath(key, name)) > 0;
}

// ---- IniSettingsStore ------------------------------------------------------------------------

std::string IniSettingsStore::defaultFileName()
{
    return diag::SettingsFileName();
}

IniSettingsStore::IniSettingsStore() : IniSettingsStore(defaultFileName()) {}

// The file's folders are made by its first write (diag::WriteOwnSettings), where the way to them
// is judged first.
IniSettingsStore::IniSettingsStore(const std::string& fileName) : fileName_(fileName) {}

IniSettingsStore::~IniSettingsStore()
{
    // A change that a held lock kept back is not lost with the store.
    writePending();
}

QSettings* IniSettingsStore::settings() const
{
    // A look stands for the lookups within its interval: they cost not even a look at the file's
    // entry, however often another program writes the file meanwhile.
    if (lookedAt_ && clock_() - *lookedAt_ < LookInterval)
        return settings_.get();
    // One look at the file's entry decides: it costs no read and never blocks.
    const diag::FileStamp now = diag::StampOf(fileName_);
    if (!lookedAt_ || now != seen_) {
        settings_.reset(); // the old parse goes before the new one is made
        if (diag::UnreadableFileReason(fileName_, diag::MaxSettingsFileSize).empty())
            settings_ = ParseOwnSettings(fileName_);
        seen_ = now;
    }
    // A file that is neither read nor written is told as such (unusableReason); where it lies is
    // no second message about the one file.
    if (!placeJudged_ && settings_) {
        placeJudged_ = true;
        if (const std::string unsafe = diag::UnsafeFilePlaceReason(fileName_); !unsafe.empty())
            tell(unsafePlaceText(fileName_, unsafe));
    }
    // From when the values are had: a long read does not shorten the time they stand.
    lookedAt_ = clock_();
    return settings_.get();
}

QVariant IniSettingsStore::readVariant(const std::string& key, const std::string& name) const
{
    const QString path = QString::fromStdString(valuePath(key, name));
    if (const auto change = pending_.find(path); change != pending_.end())
        return change->second;
    QSettings* settings = this->settings();
    return settings ? settings->value(path) : QVariant();
}

bool IniSettingsStore::writeVariant(const std::string& key, const std::string& name, const QVariant& value)
{
    if (!settings())
        return false;
    const QString path = QString::fromStdString(valuePath(key, name));
    // A value that stands already costs no write, unless changes wait for one. It stands in the
    // file as it is: a parse of the file before another program's change does not tell.
    if (pending_.empty() && sameStoredValue(readVariant(key, name), value) && diag::StampOf(fileName_) == seen_)
        return true;
    pending_.insert_or_assign(path, value);
    return batchDepth_ > 0 || writePending();
}

void IniSettingsStore::beginWrites() { ++batchDepth_; }

bool IniSettingsStore::endWrites()
{
    if (batchDepth_ > 0 && --batchDepth_ > 0)
        return true;
    return writePending();
}

bool IniSettingsStore::writePending()
{
    if (pending_.empty())
        return true;
    if (!settings()) {
        pending_.clear(); // the file is no settings file: nothing of it is kept
        return false;
    }
    const diag::SettingsWrite written = diag::WriteOwnSettings(
        fileName_, [this](const std::string& own) { return ChangedOwnSettings(own, pending_, fileName_); }, lockWait_);
    if (written.Error == 0) {
        pending_.clear();
        lockTold_ = false;
        // The write read the file under its lock: its values, another program's changes to ours
        // among them, are had without reading it again, and stand as a look's do.
        settings_ = ParseOwnLines(written.Own, fileName_);
        seen_ = written.Stamp;
        lookedAt_ = clock_();
        return true;
    }
    if (written.Error == EWOULDBLOCK) {
        if (!lockTold_) {
            lockTold_ = true;
            say("The settings were not written. " + written.Problem + " The change is kept and written with the next one.");
        }
        return false;
    }
    tell(written.UnsafePlace.empty()
             ? "The settings were not written. " + written.Problem + " The program keeps its changes while it runs."
             : unsafePlaceText(fileName_, written.UnsafePlace));
    return false;
}

void IniSettingsStore::tell(const std::string& text) const
{
    if (told_.insert(text).second)
        say(text);
}

void IniSettingsStore::say(const std::string& text) const
{
    if (notice_)
        notice_(text);
    else
        diag::WriteDebugOutput(text);
}

std::string IniSettingsStore::unusableReason() const
{
    const std::string reason = diag::UnreadableFileReason(fileName_, diag::MaxSettingsFileSize);
    if (reason.empty())
        return {};
    return "The settings file " + reason + " The program starts with its default settings and keeps no changes to them.";
}

std::string StoredSettingText(const QString& Text)
{
    // Older versions stored a UTF-8 text as if it were Windows-1252, each byte one character
    // ("GrÃ¶ÃŸe" for "Größe"). Such a value reads as the text it was meant to be.
    if (gfx::holdsInCp1252(Text)) {
        const std::string bytes = toCp1252(Text);
        if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
            diag::IsUtf8(bytes))
            return bytes;
    }
    return Text.toStdString();
}

std::optional<std::string> IniSettingsStore::readString(const std::string& key, const std::string& name) const
{
    const QVariant v = readVariant(key, name);
    if (!v.isValid() || v.typeId() == QMetaType::QByteArray)
        return std::nullopt;
    return StoredSettingText(v.toString());
}

std::optional<std::int32_t> IniSettingsStore::readInteger(const std::string& key, const std::string& name) const
{
    const QVariant v = readVariant(key, name);
    if (!v.isValid() || v.typeId() == QMetaType::QByteArray)
        return std::nullopt;
    bool ok = false;
    const int number = v.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<std::vector<std::uint8_t>> IniSettingsStore::readBinary(const std::string& key, const std::string& name) const
{
    const QVariant v = readVariant(key, name);
    if (!v.isValid() || v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray bytes = v.toByteArray();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool IniSettingsStore::writeString(const std::string& key, const std::string& name, const std::string& value)
{
    // The text as given (paths, names of printers, addresses are UTF-8), not converted again; bytes
    // that are no UTF-8 are taken as the code page's, so that none is lost.
    const QString text = diag::IsUtf8(value) ? QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()))
                                              : fromCp1252(value);
    return writeVariant(key, name, text);
}

bool IniSettingsStore::writeInteger(const std::string& key, const std::string& name, std::int32_t value)
{
    return writeVariant(key, name, value);
}

bool IniSettingsStore::writeBinary(const std::string& key, const std::string& name, const std::vector<std::uint8_t>& value)
{
    return writeVariant(key, name,
                        QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size())));
}

bool IniSettingsStore::valueExists(const std::string& key, const std::string& name) const
{
    return readVariant(key, name).isValid();
}

bool IniSettingsStore::deleteValue(const std::string& key, const std::string& name)
{
    if (!valueExists(key, name))
        return false;
    return writeVariant(key, name, QVariant());
}

std::unique_ptr<QSettings> ParseOwnSettings(const std::string& fileName)
{
    return ParseOwnLines(diag::OwnSettingsLines(fileName), fileName);
}

std::unique_ptr<QSettings> ParseOwnLines(const std::string& ownLines, const std::string& fileName)
{
    diag::SettingsCopy copy(ownLines);
    if (!copy.Made())
        return std::make_unique<QSettings>(QString::fromStdString(fileName), QSettings::IniFormat);
    return std::make_unique<diag::HeldSettingsCopy<QSettings>>(
        std::move(copy), [](const std::string& name) { return QString::fromStdString(name); }, QSettings::IniFormat);
}

std::optional<std::string> ChangedOwnSettings(const std::string& ownLines, const std::map<QString, QVariant>& changes,
                                              const std::string& fileName)
{
    // The library writes its file anew beside it: that is done beside the settings file, in the
    // folder the write has judged to be the user's alone.
    const diag::SettingsCopy copy(ownLines, fileName);
    if (!copy.Made())
        return std::nullopt;
    {
        QSettings settings(QString::fromStdString(copy.Name()), QSettings::IniFormat);
        for (const auto& [path, value] : changes) {
            if (value.isValid())
                settings.setValue(path, value);
            else
                settings.remove(path);
        }
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return std::nullopt;
    }
    return copy.Lines();
}

// ---- the installed store ---------------------------------------------------------------------

SettingsStore& settingsStore()
{
    auto& store = installedStore();
    if (!store)
        store = std::make_unique<IniSettingsStore>();
    return *store;
}

void setSettingsStore(std::unique_ptr<SettingsStore> store)
{
    installedStore() = std::move(store);
}

} // namespace kvr::platform
