#include "app/recent.h"

#include "diagnostics/codepage.h"
#include "platform/settingsstore.h"

namespace kvr::app {

namespace {
constexpr int Count = 10;
}

TRecent::TRecent(platform::SettingsStore& Store, std::string KeyPath)
    : Store(Store), KeyPath(std::move(KeyPath))
{
}

// A name in UTF-8 is stored as text, as it always was; a name in another code keeps its bytes as a
// binary value (a text value would take them as Windows-1252 characters and give back others).
std::optional<std::string> TRecent::Read(int Index) const
{
    if (auto text = Store.readString(KeyPath, ValueName(Index)))
        return text;
    if (const auto bytes = Store.readBinary(KeyPath, ValueName(Index)))
        return std::string(bytes->begin(), bytes->end());
    return std::nullopt;
}

void TRecent::Write(int Index, const std::string& Name)
{
    if (diag::IsUtf8(Name))
        Store.writeString(KeyPath, ValueName(Index), Name);
    else
        Store.writeBinary(KeyPath, ValueName(Index), std::vector<std::uint8_t>(Name.begin(), Name.end()));
}

std::string TRecent::ValueName(int Index)
{
    return "Recent" + std::to_string(Index);
}

void TRecent::ShiftDown(int First, int End)
{
    for (int i = First; i < End; ++i) {
        if (i + 1 >= Count)
            break;
        if (const auto next = Read(i + 1))
            Write(i, *next);
    }
}

void TRecent::Add(const std::string& Name)
{
    // The moves and the new name reach the store in one write.
    platform::SettingsBatch batch(Store);
    for (int i = Count - 1; i >= 0; --i) {
        const auto stored = Read(i);
        if (stored && *stored == Name) {
            ShiftDown(i, Count);
            Write(Count - 1, Name);
            return;
        }
    }
    for (int i = Count - 1; i >= 0; --i) {
        if (!Store.valueExists(KeyPath, ValueName(i))) {
            Write(i, Name);
            return;
        }
    }
    ShiftDown(0, Count);
    Write(Count - 1, Name);
}

std::vector<TRecent::Entry> TRecent::MenuEntries() const
{
    std::vector<Entry> entries;
    for (int i = Count - 1; i >= 0; --i) {
        if (const auto stored = Read(i))
            entries.push_back(Entry{i, *stored});
    }
    return entries;
}

} // namespace kvr::app
