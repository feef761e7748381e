/*
 * Converts delay times and script command lines between text and records, and edits the logic
 * delay or script selected on the logic page. Delay and impulse fields hold tenths of a second:
 * ParseTenths reads the edit text, and ExitEdits writes it back through FormatTenths. A script is
 * edited as one text line per command. Fill formats the stored commands into Lines, MemoChange
 * caps Lines and recounts the device's commands, and Apply parses the non-blank lines back into
 * the record and replaces Lines with their reformatted text. The label and time setters do nothing
 * while the page's edit guard is set.
 */
#include "editors/logic/delayscripteditors.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "diagnostics/platform.h"
#include "editors/common/editorhost.h"
#include "editors/logic/logicpage.h"
#include "model/device.h"
#include "model/logicaccess.h"
#include "model/recordtext.h"
#include "model/sourcenames.h"

namespace kvr::editors {

using namespace kvr::model;

namespace {

// Only the first six characters of a delay or impulse edit are read.
inline constexpr std::size_t kDelayEditWidth = 6;
// Characters of a script line past this width are ignored, both in ParseScriptLine and in Apply.
inline constexpr std::size_t kScriptLineWidth = 79;
// Upper bound for a command's Length, and the most data bytes read or written per line.
inline constexpr std::size_t kMaxCommandData = 8;

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A small reader over one line, field by field.
class FieldReader {
public:
    explicit FieldReader(std::string_view Text) : FText(Text) {}

    // Reads an optional sign, an optional 0x prefix and hex digits, and returns nullopt when no
    // digit is found. The prefix is taken only when a hex digit follows it, so "0xG" reads as 0.
    // Older digits shift out of the 32 bits, so only the low 32 bits remain. A minus gives the
    // two's complement, so "-1" gives 0xFFFFFFFF.
    std::optional<std::uint32_t> Hex()
    {
        SkipSpace();
        const bool negative = Sign();
        if (FPos + 1 < FText.size() && FText[FPos] == '0' && (FText[FPos + 1] == 'X' || FText[FPos + 1] == 'x') &&
            FPos + 2 < FText.size() && std::isxdigit(static_cast<unsigned char>(FText[FPos + 2])))
            FPos += 2;
        std::uint32_t value = 0;
        const std::size_t start = FPos;
        for (; FPos < FText.size() && std::isxdigit(static_cast<unsigned char>(FText[FPos])); ++FPos) {
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(FText[FPos])));
            value = (value << 4) | static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
        }
        if (FPos == start)
            return std::nullopt;
        return negative ? static_cast<std::uint32_t>(0u - value) : value;
    }

    // Reads an optional sign and decimal digits, saturating at 1000000 so that a long digit run
    // cannot overflow. Returns nullopt without a digit, even after a sign that was already
    // consumed.
    std::optional<long> Decimal()
    {
        SkipSpace();
        const bool negative = Sign();
        long value = 0;
        const std::size_t start = FPos;
        for (; FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos])); ++FPos)
            value = std::min<long>(value * 10 + (FText[FPos] - '0'), 1000000);
        if (FPos == start)
            return std::nullopt;
        return negative ? -value : value;
    }

    // The comma between two fields.
    bool Comma()
    {
        SkipSpace();
        if (FPos >= FText.size() || FText[FPos] != ',')
            return false;
        ++FPos;
        return true;
    }

private:
    void SkipSpace()
    {
        while (FPos < FText.size() && IsSpace(FText[FPos]))
            ++FPos;
    }
    // Consumes one leading '+' or '-' and returns true only for '-'.
    bool Sign()
    {
        if (FPos < FText.size() && (FText[FPos] == '-' || FText[FPos] == '+'))
            return FText[FPos++] == '-';
        return false;
    }

    std::string_view FText;
    // Read cursor shared by every reader, so fields must be read in line order.
    std::size_t FPos = 0;
};

// Also true for an empty line.
bool IsBlank(const std::string& Line)
{
    return std::all_of(Line.begin(), Line.end(), IsSpace);
}

} // namespace

// Reads leading spaces, a sign, whole seconds, then one digit after a point or comma; further
// decimals are dropped. Example: " 12.37" gives 12, then 120, then 123. A negative non-zero value
// returns kMaxTenths, and every result is capped at kMaxTenths. "2." has no digit after the point
// and gives 20.
int ParseTenths(std::string_view Text)
{
    // Whole seconds and the first decimal, so 2.5 gives exactly 25 with no rounding on the way.
    const std::string_view field = Text.substr(0, std::min(Text.size(), kDelayEditWidth));
    std::size_t i = 0;
    while (i < field.size() && IsSpace(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+'))
        negative = field[i++] == '-';
    long tenths = 0;
    for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i)
        tenths = std::min<long>(tenths * 10 + (field[i] - '0'), 1000000);
    // Whole seconds become tenths before the single decimal digit is added.
    tenths *= 10;
    if (i + 1 < field.size() && (field[i] == '.' || field[i] == ',') && std::isdigit(static_cast<unsigned char>(field[i + 1])))
        tenths += field[i + 1] - '0';
    if (negative && tenths != 0)
        return kMaxTenths;
    return static_cast<int>(std::min<long>(tenths, kMaxTenths));
}

// Example: 25 gives "2.5"; the field is at least three characters wide.
std::string FormatTenths(int Tenths)
{
    return diag::Format("%3.1f", Tenths / 10.0);
}

// Reads "ID, length, b0, b1, ..." with the ID in hex, the length in decimal clamped to 0..8, then
// up to length hex bytes, each keeping its low 8 bits. Parsing stops at the first missing field,
// and unread members keep their default-constructed values. Length can therefore exceed the number
// of bytes actually read. Example: "1A, 3, FF, 100" gives ID 0x1A, Length 3 and data FF, 00, with
// the third byte left at its default.
TScriptCommand ParseScriptLine(std::string_view Line)
{
    FieldReader read(Line.substr(0, std::min(Line.size(), kScriptLineWidth)));
    TScriptCommand command;
    const auto id = read.Hex();
    if (!id)
        return command;
    command.ID = *id;
    if (!read.Comma())
        return command;
    const auto length = read.Decimal();
    if (!length)
        return command;
    // Clamping first bounds the loop below to kMaxCommandData bytes; a negative length gives 0.
    command.Length = static_cast<std::uint8_t>(std::clamp<long>(*length, 0, kMaxCommandData));
    for (std::size_t i = 0; i < command.Length; ++i) {
        if (!read.Comma())
            break;
        const auto value = read.Hex();
        if (!value)
            break;
        command.Data[i] = static_cast<std::uint8_t>(*value & 0xFF);
    }
    return command;
}

// Writes the ID as eight upper-case hex digits, then the length in decimal, then at most
// kMaxCommandData bytes as two hex digits each, all comma-separated. Example: ID 0x1A, length 2
// and bytes 5 and 255 give "0000001A, 2, 05, FF". For a length up to eight, ParseScriptLine reads
// this back to the same ID, length and bytes.
std::string FormatScriptCommand(const TScriptCommand& Command)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X, %d", static_cast<unsigned>(Command.ID), Command.Length);
    std::string line = text;
    for (std::size_t i = 0; i < std::min<std::size_t>(Command.Length, kMaxCommandData); ++i) {
        std::snprintf(text, sizeof text, ", %02X", Command.Data[i]);
        line += text;
    }
    return line;
}

// Leaves the fields as they were when ReadSelected finds no record. The time texts use integer
// division, so 25 shows as "2.5" and 7 as "0.7".
void LogicDelayEditor::Fill()
{
    TLogicDelay d;
    if (!ReadSelected(FPage, GetLogicDelay, d))
        return;
    Label = LabelText(d.Label);
    DelayText = std::to_string(d.Delay / 10) + "." + std::to_string(d.Delay % 10);
    ImpulseText = std::to_string(d.ImpulseLength / 10) + "." + std::to_string(d.ImpulseLength % 10);
    SourceTag = d.Source;
    SourceText = GetLogicSourceName(*FPage.Project(), d.Source, FPage.DeviceIndex());
}

namespace {

// Returns false while the page's edit guard is set, and otherwise ChangeSelected's result.
template <typename Edit>
bool ChangeDelay(LogicPage& page, Edit edit)
{
    return !page.FEditGuard && ChangeSelected<TLogicDelay>(page, GetLogicDelay, SetLogicDelay, edit);
}

} // namespace

void LogicDelayEditor::SetLabel(const std::string& Text)
{
    // The editor's copy follows the record, so that no later refresh shows the old label.
    std::string stored;
    if (ChangeDelay(FPage, [&](TLogicDelay& d) {
            // At most ten characters of the typed label are passed to the record.
            model::SetLabel(d.Label, Text.substr(0, 10));
            stored = LabelText(d.Label);
        }))
        Label = stored;
}

void LogicDelayEditor::SetDelay(const std::string& Text)
{
    // The typed text stays in DelayText until ExitEdits replaces it with the stored value.
    ChangeDelay(FPage, [&](TLogicDelay& d) { d.Delay = static_cast<std::uint16_t>(ParseTenths(Text)); });
}

void LogicDelayEditor::SetImpulseLength(const std::string& Text)
{
    ChangeDelay(FPage, [&](TLogicDelay& d) {
        // The stored impulse length is never below one tenth, so empty or zero text gives 1.
        d.ImpulseLength = static_cast<std::uint16_t>(std::max(1, ParseTenths(Text)));
    });
}

// Rewrites both time fields from the record, so typed text shows as the value actually kept.
// Example: "2.57" shows "2.5", and "abc" shows "0.0" as a delay.
void LogicDelayEditor::ExitEdits()
{
    TLogicDelay d;
    if (!ReadSelected(FPage, GetLogicDelay, d))
        return;
    DelayText = FormatTenths(d.Delay);
    ImpulseText = FormatTenths(d.ImpulseLength);
}

// Uses the smaller of Count and the command array size. MemoChange then caps the lines and
// refreshes the used-commands text.
void ScriptEditor::Fill()
{
    TScript s;
    if (!ReadSelected(FPage, GetScript, s))
        return;
    Label = LabelText(s.Label);
    SourceTag = s.Source;
    SourceText = GetLogicSourceName(*FPage.Project(), s.Source, FPage.DeviceIndex());
    Lines.clear();
    for (std::size_t i = 0; i < std::min<std::size_t>(s.Count, s.Commands.size()); ++i)
        Lines.push_back(FormatScriptCommand(s.Commands[i]));
    MemoChange();
}

void ScriptEditor::SetLabel(const std::string& Text)
{
    if (FPage.FEditGuard)
        return;
    std::string stored;
    if (ChangeSelected<TScript>(FPage, GetScript, SetScript, [&](TScript& s) {
            model::SetLabel(s.Label, Text.substr(0, 10));
            stored = LabelText(s.Label);
        }))
        Label = stored;
}

// Trims Lines to kMaxScriptLines and returns kTooManyLinesText when trimming happened, otherwise
// an empty string. It also rewrites CommandsUsed from CheckScriptSteps on the current device,
// showing 0 without a device.
std::string ScriptEditor::MemoChange()
{
    std::string message;
    if (Lines.size() > static_cast<std::size_t>(kMaxScriptLines)) {
        message = kTooManyLinesText;
        Lines.resize(kMaxScriptLines);
    }
    TDevice* dev = FPage.Device();
    CommandsUsed = "Overall commands used: " + std::to_string(dev ? CheckScriptSteps(*dev) : 0) + "/" +
                   std::to_string(kMaxScriptCommandTotal);
    return message;
}

// Checks the edited lines against the device-wide command limit and returns kTooManyCommandsText
// without changing anything if they exceed it. Each remaining non-blank line is upper-cased,
// parsed and replaced by its formatted text before the script is stored. Returns an empty string
// on success and when nothing is selected.
std::string ScriptEditor::Apply()
{
    TDevice* dev = FPage.Device();
    TScript stored;
    if (!ReadSelected(FPage, GetScript, stored))
        return {};
    // Empty lines count here: they are only dropped below.
    const long total = CheckScriptSteps(*dev);
    // The script's own stored commands are subtracted because they are being replaced. Example:
    // with 100 commands on the device, 10 of them in this script, and 20 lines, 110 is compared
    // with kMaxScriptCommandTotal.
    if (static_cast<long>(Lines.size()) + total - stored.Count > kMaxScriptCommandTotal)
        return kTooManyCommandsText;
    EditorHost& host = FPage.Host();
    // The host's progress display is used only for more than 30 lines.
    const bool progress = Lines.size() > 30;
    if (progress)
        host.ShowProgress(0, static_cast<int>(Lines.size()), 0);
    std::vector<std::string> kept;
    TScript script = stored;
    script.Commands = {};
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        if (progress)
            host.ShowProgress(0, static_cast<int>(Lines.size()), static_cast<int>(i + 1));
        // Blank lines and lines beyond the capacity of script.Commands are dropped without a
        // message.
        if (IsBlank(Lines[i]) || kept.size() >= script.Commands.size())
            continue;
        std::string upper = Lines[i].substr(0, kScriptLineWidth);
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        const TScriptCommand command = ParseScriptLine(upper);
        script.Commands[kept.size()] = command;
        kept.push_back(FormatScriptCommand(command));
    }
    if (progress)
        host.HideProgress();
    // The memo now shows exactly the commands that were stored, one formatted line each.
    Lines = std::move(kept);
    // The kept lines become the script's count.
    script.Count = static_cast<std::uint8_t>(Lines.size());
    SetScript(*dev, FPage.Selected(), script);
    MemoChange();
    return {};
}

} // namespace kvr::editors
