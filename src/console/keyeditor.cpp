/*
 * Edits the selected key's record in ConsoleEditorState and writes it back to the device. Each
 * handler changes some bytes of state.SelectedKeyRecord, then stores it either under the selected
 * key or, for the lamp rows, under the record's own key number. Many handlers also call Refresh,
 * which fills the key-options list again and keeps any warning it reports. Handlers that check
 * Guarded() return before changing anything while it holds. KeyModule tells key modules from
 * fader-family modules, which use other function codes for the same features. The three lamp rows
 * keep their sources at Param1, Param1+2 and Param1+4, and their 2-bit colours in the low six bits
 * of the colour byte.
 */
#include "console/keyeditor.h"

#include "console/keycaption.h"
#include "console/moduleplacement.h"
#include "console/moduletypes.h"
#include "model/device.h"
#include "model/faderaccess.h"
#include "model/keyaccess.h"
#include "model/project.h"

#include <algorithm>
#include <charconv>

namespace kvr::console {

namespace {

// The longest key text kept.
constexpr std::size_t kShownLabel = 29;
// Source value written to both Param2 and Param3 when option box 0 of function 1 is ticked on a
// key module.
constexpr std::uint16_t kPoolMark = 0x8000;
// The user-defined function's code on key modules.
constexpr int kEditorUserDefined = 4;

// Clears bytes first to last, both ends included; callers pass Param3 + 1 so both bytes of Param3
// are cleared.
void ClearBytes(model::TKeyRecord& record, std::size_t first, std::size_t last)
{
    std::fill(record.begin() + static_cast<std::ptrdiff_t>(first), record.begin() + static_cast<std::ptrdiff_t>(last) + 1, 0);
}

template <typename T>
bool InRange(const std::vector<T>& items, int item)
{
    return item >= 0 && item < static_cast<int>(items.size());
}

} // namespace

bool IndependentKeyTicked(const ConsoleEditorState& state, model::TDevice& device)
{
    // Only fader-family modules can have a key that is not independent.
    if (!IsFaderFamilyType(state.SelectedModuleType()))
        return true;
    model::TKeyRecord probe{};
    // The probe record is thrown away; only a return value of 1 counts as ticked.
    return model::GetKeyFunction(device, state.SelectedKey, probe, ModuleSlotID(state.SelectedConsole, state.SelectedSlot)) == 1;
}

void StoreKeyRecord(const ConsoleEditorState& state, model::TDevice& device, int key)
{
    // Nothing is written without a slot position or for a negative key.
    if (!IsSlotPosition(state.SelectedSlot) || key < 0)
        return;
    // The ownership flag is read from the device again for every store.
    const int own = IndependentKeyTicked(state, device) ? 1 : 0;
    model::SetKeyFunction(device, key, state.SelectedKeyRecord, own, ModuleSlotID(state.SelectedConsole, state.SelectedSlot));
}

std::uint8_t ApplyColourField(std::uint8_t colours, ColourField field)
{
    // On colours live in bits 6-7 and off colours in bits 4-5; each lambda replaces its pair and
    // keeps every other bit.
    const auto on = [&](int colour) { return static_cast<std::uint8_t>((colours & 0x3F) | (colour << 6)); };
    // Example: 0x24 with Shape2 gives (0x24 & 0x3F) | 0x80 = 0xA4.
    const auto off = [&](int colour) { return static_cast<std::uint8_t>((colours & ~0x30) | (colour << 4)); };
    switch (field) {
    case ColourField::Shape1: return on(1);
    case ColourField::Shape2: return on(2);
    case ColourField::Shape3: return on(3);
    // Shape4 keeps only the low nibble, clearing both the on and the off colour.
    case ColourField::Shape4: return static_cast<std::uint8_t>(colours & 0x0F);
    case ColourField::Image2: return on(0);
    case ColourField::Shape5: return off(1);
    case ColourField::Shape6: return off(2);
    case ColourField::Shape7: return off(3);
    case ColourField::Image3: return off(0);
    }
    // Any other field value leaves the byte as it was.
    return colours;
}

std::array<LampRow, 3> LampRows(const model::TKeyRecord& record)
{
    // Copied so a view can be built over it without touching the caller's record.
    model::TKeyRecord copy = record;
    const KeyRecordView view(copy);
    std::array<LampRow, 3> rows{};
    for (std::size_t r = 0; r < 3; ++r)
        rows[r] = {view.Source(kf::Param1 + 2 * r), static_cast<std::uint8_t>((record[kf::Colours] >> (2 * r)) & 0x03)};
    return rows;
}

std::uint8_t LampColoursByte(const std::array<LampRow, 3>& rows)
{
    int colours = 0;
    // Row r takes bits 2r and 2r+1, so 0x24 holds colours 0, 1 and 2 for rows 0, 1 and 2; bits 6-7
    // always come out zero.
    for (std::size_t r = 0; r < 3; ++r)
        colours |= (rows[r].Colour & 0x03) << (2 * r);
    return static_cast<std::uint8_t>(colours);
}

bool ExchangeLampRows(model::TKeyRecord& record, int from, int to)
{
    // Another function's parameters are no rows: moved, a fader number would leave the place the
    // walks read it from, with whatever number it held then.
    if (from < 0 || from > 2 || to < 0 || to > 2 || !model::HoldsLampSources(record))
        return false;
    // A source and its colour move together as one row.
    auto rows = LampRows(record);
    std::swap(rows[static_cast<std::size_t>(from)], rows[static_cast<std::size_t>(to)]);
    KeyRecordView view(record);
    for (std::size_t r = 0; r < 3; ++r)
        view.SetSource(kf::Param1 + 2 * r, rows[r].Source);
    // The whole colour byte is replaced by the packed rows.
    view.Colours() = LampColoursByte(rows);
    return true;
}

// project.Device(deviceIndex) must name an existing device, since it is dereferenced here.
KeyEditor::KeyEditor(ConsoleEditorState& state, model::TProject& project, int deviceIndex, KeyEditorMemory& memory)
    : state_(state), project_(project), deviceIndex_(deviceIndex), device_(*project.Device(deviceIndex)), memory_(memory)
{
}

// Fader-family modules are the ones that are not key modules.
bool KeyEditor::KeyModule() const
{
    return !IsFaderFamilyType(state_.SelectedModuleType());
}

void KeyEditor::Store(int key)
{
    StoreKeyRecord(state_, device_, key);
}

void KeyEditor::StoreSelected()
{
    if (state_.SelectedKey >= 0)
        Store(state_.SelectedKey);
}

// The lamp-source list and the source windows store under the record's own key number.
void KeyEditor::StoreOwnKey()
{
    // Uses the Key byte of the record itself rather than state.SelectedKey.
    Store(state_.SelectedKeyRecord[kf::Key]);
}

void KeyEditor::Refresh()
{
    const KeyOptionsView view = FillKeyFunctionList(state_, project_, deviceIndex_, memory_);
    // An empty warning keeps the one stored before.
    if (!view.Warning.empty())
        warning_ = view.Warning;
}

void KeyEditor::FunctionChanged(const KeyOptionsView& shown, int item)
{
    // The item is an index into the list as shown, so an index outside it is ignored.
    if (Guarded() || !InRange(shown.FunctionCodes, item))
        return;
    auto& r = state_.SelectedKeyRecord;
    const int function = shown.FunctionCodes[static_cast<std::size_t>(item)];
    r[kf::Function] = static_cast<std::uint8_t>(function);
    // A new function starts with subfunction 0 and cleared options and parameters.
    r[kf::SubFunction] = 0;
    ClearBytes(r, kf::Options, kf::Param3 + 1);
    // A user-defined key's three lamp sources start yellow, red, green.
    if (KeyModule() && function == kEditorUserDefined)
        r[kf::Colours] = 0x24;
    // Here the list is filled again before the store; SpinChanged stores first.
    Refresh();
    StoreSelected();
}

void KeyEditor::SubfunctionChanged(const KeyOptionsView& shown, int item)
{
    if (Guarded())
        return;
    auto& r = state_.SelectedKeyRecord;
    const int function = r[kf::Function];
    int code = 0;
    // On key modules, function 6 takes its code from the pot-ID list.
    if (KeyModule() && function == 6) {
        if (!InRange(shown.PotIDs, item))
            return;
        code = shown.PotIDs[static_cast<std::size_t>(item)];
    } else {
        // Resource requests list "None" and then the resources, each with its ID as its code.
        if (!InRange(shown.SubfunctionCodes, item))
            return;
        code = shown.SubfunctionCodes[static_cast<std::size_t>(item)];
    }
    r[kf::SubFunction] = static_cast<std::uint8_t>(code);
    // An encoder function keeps its encoder and access group.
    const int encoderFunction = KeyModule() ? 7 : 23;
    if (function != encoderFunction)
        ClearBytes(r, kf::Param1, kf::Param3 + 1);
    // Options and user groups are reset for every subfunction, encoder functions included.
    r[kf::Options] = 0;
    r[kf::UserGroups] = 0;
    Refresh();
    StoreSelected();
}

void KeyEditor::TextChanged(std::string_view text)
{
    if (Guarded())
        return;
    KeyRecordView view(state_.SelectedKeyRecord);
    // Text longer than kShownLabel is cut to its first 29 characters.
    view.SetText(text.substr(0, std::min(text.size(), kShownLabel)));
    // A labelled key lights yellow until the user picks its colours.
    if (view.Colours() == 0)
        view.Colours() = 0x40;
    StoreSelected();
}

// Leading spaces are skipped and parsing stops at the first non-digit, so "12x" gives 12; empty or
// unparsable text gives 0, and SpinChanged then clamps it.
void KeyEditor::SpinTyped(const KeyOptionsView& shown, std::string_view text)
{
    if (Guarded())
        return;
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    int value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{})
        value = 0;
    SpinChanged(shown, value);
}

void KeyEditor::SpinChanged(const KeyOptionsView& shown, int position)
{
    if (Guarded() || state_.SelectedKey < 0)
        return;
    KeyRecordView view(state_.SelectedKeyRecord);
    // The upper bound is never below SpinMin, so a range of 1 to 0 gives 1.
    const int value = std::clamp(position, shown.SpinMin, std::max(shown.SpinMin, shown.SpinMax));
    view.SetSpinValue(static_cast<std::uint16_t>(value));
    // "Monitor Bus Shift" on bus 1 cannot use the shift colour.
    if (KeyModule() && view.Function() == 2 && value == 1)
        view.Options() = static_cast<std::uint8_t>(view.Options() & ~0x01);
    StoreSelected();
    Refresh();
}

// Box 0 of function 1 on a key module also sets its two sources; otherwise the ticks only become
// the options byte.
void KeyEditor::OptionClicked(const KeyOptionsView& shown, int box, std::array<bool, 5> ticked)
{
    KeyRecordView view(state_.SelectedKeyRecord);
    const int function = view.Function();
    // Paired boxes exclude each other except for function 1; the first box of a pair wins when
    // both are ticked.
    if (function != 1 || Guarded()) {
        const auto pair = [&](std::size_t a, std::size_t b) {
            if (ticked[a])
                ticked[b] = false;
            else if (ticked[b])
                ticked[a] = false;
        };
        if (shown.PairKind == 1)
            pair(0, 1);
        if (shown.PairKind == 2)
            pair(3, 4);
    }
    if (function == 1 && !Guarded() && KeyModule() && box == 0) {
        // Ticked, both sources take the pool mark; unticked, both are cleared to 0.
        const std::uint16_t source = ticked[0] ? kPoolMark : 0;
        view.SetSource(kf::Param2, source);
        view.SetSource(kf::Param3, source);
    }
    if (Guarded())
        return;
    // Bits 5-7 are kept and bits 0-4 are taken from the five boxes: 0xE2 with boxes 0 and 2 ticked
    // gives 0xE5.
    int options = view.Options() & 0xE0;
    for (std::size_t n = 0; n < 5; ++n)
        options |= ticked[n] ? 1 << n : 0;
    view.Options() = static_cast<std::uint8_t>(options);
    StoreSelected();
    Refresh();
}

void KeyEditor::TalkSourceChanged(const KeyOptionsView& shown, int item)
{
    if (Guarded() || !InRange(shown.TalkChannels, item))
        return;
    // The list shows channel numbers and the record stores them less one, as an index.
    KeyRecordView(state_.SelectedKeyRecord)
        .SetIndex(kf::Param1, static_cast<std::uint16_t>(shown.TalkChannels[static_cast<std::size_t>(item)] - 1));
    StoreSelected();
}

void KeyEditor::TalkDestinationChanged(int item)
{
    if (Guarded() || item < 0 || item > 255)
        return;
    auto& r = state_.SelectedKeyRecord;
    // The destination fills the low byte and the high byte is cleared.
    r[kf::Param2] = static_cast<std::uint8_t>(item);
    r[kf::Param2 + 1] = 0;
    StoreSelected();
}

// Neither Guarded() nor the function stops the refresh and store: functions with no destination
// are stored unchanged.
void KeyEditor::DestinationChanged(const KeyOptionsView& shown, int item)
{
    if (item < 0)
        return;
    auto& r = state_.SelectedKeyRecord;
    const int function = r[kf::Function];
    if (KeyModule() && function == 14) {
        if (!InRange(shown.ResourceDestObjects, item))
            return;
        // Clears options and parameters before storing the destination device.
        ClearBytes(r, kf::Options, kf::Param3 + 1);
        KeyRecordView(r).SetDestinationDevice(shown.ResourceDestObjects[static_cast<std::size_t>(item)]);
    } else if (((KeyModule() && function == 8) || (!KeyModule() && function == 20)) && r[kf::SubFunction] == 36) {
        // Only items 0-3 are stored, and only into Param1's first byte.
        if (item > 3)
            return;
        r[kf::Param1] = static_cast<std::uint8_t>(item);
    }
    Refresh();
    StoreSelected();
}

void KeyEditor::EncoderChanged(const KeyOptionsView& shown, int box, int item)
{
    if (box < 0 || box > 4 || !InRange(shown.SubfunctionCodes, item))
        return;
    // Box n writes the single byte Param1 + n, with the code from the subfunction list.
    state_.SelectedKeyRecord[kf::Param1 + static_cast<std::size_t>(box)] =
        static_cast<std::uint8_t>(shown.SubfunctionCodes[static_cast<std::size_t>(item)]);
    Refresh();
    StoreSelected();
}

// Items 0-3 are stored as the index in Param2.
void KeyEditor::AccessGroupChanged(int item)
{
    if (Guarded() || item < 0 || item > 3)
        return;
    KeyRecordView(state_.SelectedKeyRecord).SetIndex(kf::Param2, static_cast<std::uint16_t>(item));
    StoreSelected();
}

void KeyEditor::FaderChannelChanged(int item)
{
    auto& r = state_.SelectedKeyRecord;
    const int function = r[kf::Function];
    // The direct fader-channel choice is function 15 with subfunction 31 on key modules and
    // function 31 on fader modules.
    const bool direct = KeyModule() ? function == 15 && r[kf::SubFunction] == 31 : function == 31;
    if (!direct || item < 0)
        return;
    // Item n is the device's fader channel at index n; an index without one leaves the byte.
    model::TFaderChannel channel;
    // A nonzero result means a channel exists at the index; the record is stored whether or not
    // the byte changed.
    if (model::GetFaderChannelByIndex(device_, item, channel) != 0)
        r[kf::Param1] = static_cast<std::uint8_t>(channel.Number);
    StoreSelected();
}

void KeyEditor::ColourClicked(ColourField field)
{
    auto& colours = state_.SelectedKeyRecord[kf::Colours];
    colours = ApplyColourField(colours, field);
    StoreSelected();
}

// Rows 0-2 and colours 0-2 only; stored under the record's own key.
void KeyEditor::LampColourChosen(int row, int colour)
{
    if (row < 0 || row > 2 || colour < 0 || colour > 2)
        return;
    auto& colours = state_.SelectedKeyRecord[kf::Colours];
    const int shift = 2 * row;
    // Replaces the row's two bits: row 2 with colour 1 turns 0x24 into 0x14.
    colours = static_cast<std::uint8_t>((colours & ~(0x03 << shift)) | (colour << shift));
    StoreOwnKey();
}

void KeyEditor::LampSourceSelf(const KeyOptionsView& shown, int row)
{
    if (row < 0 || row > 2)
        return;
    // The row's source becomes the key's own logic source as the options list gives it.
    KeyRecordView(state_.SelectedKeyRecord).SetSource(kf::Param1 + 2 * static_cast<std::size_t>(row), shown.OwnLogicSource);
    StoreOwnKey();
}

void KeyEditor::LampRowDropped(int from, int to)
{
    if (!ExchangeLampRows(state_.SelectedKeyRecord, from, to))
        return;
    // Stored before the list is filled again, so the list shows the exchanged rows.
    StoreOwnKey();
    Refresh();
}

void KeyEditor::UserGroupClicked(int group, bool ticked)
{
    // Groups 1-8 map to bits 0-7, so group 3 is bit 0x04.
    if (group < 1 || group > 8)
        return;
    auto& groups = state_.SelectedKeyRecord[kf::UserGroups];
    const int bit = 1 << (group - 1);
    groups = static_cast<std::uint8_t>(ticked ? groups | bit : groups & ~bit);
    StoreSelected();
}

} // namespace kvr::console
