/*
 * Edits the selected level-detection record: the knobs for level, hold, correlation, attack and
 * release, the label, and the stereo flag. Each knob keeps a position clamped to its range in
 * kLevelKnobs and a display text from LevelKnobText. SetKnob updates both and writes the changed
 * field through the page's selection. Fill reloads everything from the record, and SetStereo
 * re-runs Fill through the page's RefreshLogicEditor, which sets the edit guard while it runs.
 */
#include "editors/logic/leveldetecteditor.h"

#include <algorithm>
#include <cstdio>

#include "diagnostics/platform.h"
#include "editors/logic/logicpage.h"
#include "model/device.h"
#include "model/logicaccess.h"
#include "model/recordtext.h"
#include "model/sourcenames.h"

namespace kvr::editors {

using namespace kvr::model;

// Level position 0 shows -40 dB, so 52 shows "12 dB int". Hold is in tenths (25 shows "2.5 s"),
// correlation in tenths, attack in ms, and release in hundredths (150 shows "1.5 s"). An unknown
// knob gives an empty string.
std::string LevelKnobText(int Knob, int Position)
{
    switch (Knob) {
    case lkLevel: return std::to_string(Position - 40) + " dB int";
    case lkHold: return diag::Format("%d.%d s", Position / 10, Position % 10);
    case lkCorrelation: return diag::Format("%1.1f", Position * 0.1);
    case lkAttack: return std::to_string(Position) + " ms";
    case lkRelease: return diag::Format("%3.1f s", Position * 0.01);
    default: return {};
    }
}

// Each knob starts at its table Start position with matching text, before any record is loaded.
LevelDetectEditor::LevelDetectEditor(LogicPage& Page) : FPage(Page)
{
    for (std::size_t k = 0; k < kLevelKnobs.size(); ++k) {
        Knobs[k] = kLevelKnobs[k].Start;
        KnobTexts[k] = LevelKnobText(static_cast<int>(k), Knobs[k]);
    }
}

void LevelDetectEditor::Fill()
{
    TLevelDetect l;
    if (!ReadSelected(FPage, GetLevelDetect, l))
        return;
    Label = LabelText(l.Label);
    SourceTag = l.Source;
    Stereo = l.Stereo != 0;
    const TProject& project = *FPage.Project();
    SourceText = GetAudioSourceName(project, l.Source, FPage.DeviceIndex(), false);
    // The second name is the channel after Source, the other half of the pair.
    if (Stereo)
        SourceText += " + " + GetAudioSourceName(project, l.Source + 1, FPage.DeviceIndex(), false);
    // Loaded values pass through SetKnob, which clamps them and skips any equal to the shown
    // position.
    SetKnob(lkLevel, l.Level);
    SetKnob(lkHold, l.HoldTime);
    SetKnob(lkCorrelation, l.Correlation);
    SetKnob(lkAttack, l.Attack);
    SetKnob(lkRelease, l.Release);
}

// Ignores an out-of-range knob index. A position equal to the current one returns before any
// write. Any knob not listed in the switch stores into Release.
void LevelDetectEditor::SetKnob(int Knob, int Position)
{
    if (Knob < 0 || Knob >= static_cast<int>(Knobs.size()))
        return;
    const auto k = static_cast<std::size_t>(Knob);
    const int position = std::clamp(Position, kLevelKnobs[k].Min, kLevelKnobs[k].Max);
    if (position == Knobs[k])
        return;
    Knobs[k] = position;
    KnobTexts[k] = LevelKnobText(Knob, position);
    ChangeSelected<TLevelDetect>(FPage, GetLevelDetect, SetLevelDetect, [&](TLevelDetect& l) {
        switch (Knob) {
        case lkLevel: l.Level = static_cast<std::uint8_t>(position); break;
        case lkHold: l.HoldTime = static_cast<std::uint16_t>(position); break;
        case lkCorrelation: l.Correlation = static_cast<std::int8_t>(position); break;
        case lkAttack: l.Attack = static_cast<std::uint8_t>(position); break;
        default: l.Release = static_cast<std::uint8_t>(position); break;
        }
    });
}

void LevelDetectEditor::SetLabel(const std::string& Text)
{
    if (FPage.FEditGuard)
        return;
    // The editor keeps the typed text cut to ten characters; it is not read back from the record.
    Label = Text.substr(0, 10);
    ChangeSelected<TLevelDetect>(FPage, GetLevelDetect, SetLevelDetect, [&](TLevelDetect& l) { model::SetLabel(l.Label, Label); });
}

void LevelDetectEditor::SetStereo(bool Ticked)
{
    if (FPage.FEditGuard)
        return;
    // A pair is taken by its first, even channel.
    const bool stored = ChangeSelected<TLevelDetect>(FPage, GetLevelDetect, SetLevelDetect, [&](TLevelDetect& l) {
        if (Ticked)
            l.Source = static_cast<std::uint16_t>(l.Source & ~1u);
        l.Stereo = Ticked ? 1 : 0;
    });
    // The editor is refilled only after a stored change, so the source text names both channels.
    if (stored)
        FPage.RefreshLogicEditor([this] { Fill(); });
}

} // namespace kvr::editors
