/*
 * Holds the console page's rules and keeps all of its state in the shared ConsoleEditorState,
 * which also carries the selection, the pointer, the page mode, the drag source and the picture
 * geometry. Each command first asks the host for the current device and does nothing without one.
 * DrawConsole records the picture's row and column sizes in the state, and the pointer, press and
 * slot-cell code reads them back through GeometryOf, so the picture must be drawn before those are
 * used. A drag runs as StartPaletteDrag or StartPictureDrag, then DragOver, then Drop or
 * DragOntoPalette, then EndDrag. Every edit of the console's modules ends in ChangedModules.
 */
#include "console/consolepagecontroller.h"

#include "console/audiosourcefollow.h"
#include "console/consolehost.h"
#include "console/keycaption.h"
#include "console/consoleimage.h"
#include "console/moduleclipboard.h"
#include "console/modulegeometry.h"
#include "console/modulepainter.h"
#include "console/moduleplacement.h"
#include "console/moduletypes.h"
#include "model/device.h"
#include "model/keyaccess.h"
#include "model/keyrecords.h"
#include "platform/currentprompter.h"
#include "platform/recordtext.h"
#include "platform/text1252.h"

#include <algorithm>

namespace kvr::console {

namespace {

// The console's full height in tenths of a millimetre: dividing the picture's height in pixels by
// it gives Scale in pixels per tenth, so rows of 300 and 210 px give 510 / 5100 = 0.1.
constexpr double kPageConsoleHeight = 5100;

// Rebuilds the geometry the last DrawConsole left in the state. Scale is computed again here from
// the two row heights rather than read back.
ConsoleImageGeometry GeometryOf(const ConsoleEditorState& state)
{
    ConsoleImageGeometry g;
    g.ModuleWidthPx = state.ModuleWidthPx;
    g.UpperRowHeightPx = state.UpperRowHeightPx;
    g.LowerRowHeightPx = state.LowerRowHeightPx;
    g.Scale = (g.LowerRowHeightPx + g.UpperRowHeightPx) / kPageConsoleHeight;
    return g;
}

// Converts the model's Windows-1252 text to a QString for the prompter.
QString Q(const std::string& text)
{
    return platform::fromCp1252(text);
}

// A refusal flagged ErrorDialog gets a modal error box with OK; any other refusal gets a plain
// message.
void Tell(const ClipboardRefusal& refusal)
{
    if (refusal.ErrorDialog)
        platform::prompter().messageBox(Q(refusal.Text), "Error", platform::Buttons::Ok, platform::Icon::Error);
    else
        platform::prompter().showMessage(Q(refusal.Text));
}

// Handed to the clipboard commands as their confirmation callback; it gives true only for Yes.
bool AskYesNo(const std::string& question)
{
    return platform::prompter().messageBox(Q(question), "Confirmation", platform::Buttons::YesNo,
                                           platform::Icon::Question) == platform::Answer::Yes;
}

} // namespace

// Fields in order: key options, selected module, other options, palette, authorisation.
PageGroups GroupsOf(int pageMode)
{
    switch (pageMode) {
    case pmKeys: return {true, true, false, false, false};
    case pmConsole: return {false, false, true, true, false};
    // Every other mode, pmAuthorisation included, shows the selected module and the authorisation
    // panel.
    default: return {false, true, false, false, true};
    }
}

ConsolePageController::ConsolePageController(ConsoleEditorState& state, ModuleClipboard& clipboard, ConsoleHost& host)
    : state_(state), clipboard_(clipboard), host_(host)
{
}

model::TDevice* ConsolePageController::Device() const
{
    return host_.CurrentDevice();
}

bool ConsolePageController::StudioPanelConsole() const
{
    const model::TDevice* device = Device();
    return device && HasStudioPanel(*device, state_.SelectedConsole);
}

void ConsolePageController::Show()
{
    model::TDevice* device = Device();
    if (!device)
        return;
    int modules = 0;
    // Counts the module slots whose setup data is not empty; the count only decides the starting
    // mode below.
    model::ForEachModuleSlot([&](std::uint8_t slot) { modules += !device->GetSetupData(slot).empty(); });
    state_.PageShown();
    tabs_ = ConsoleTabs(*device);
    // SetPageMode already refreshes the module panel for pmKeys; the call after it refreshes it in
    // either mode.
    SetPageMode(modules > 0 ? pmKeys : pmConsole);
    host_.ShowModule();
}

void ConsolePageController::Hide()
{
    state_.PageHidden();
}

bool ConsolePageController::AddConsoleEnabled() const
{
    // Depends on tabs_ matching the device's consoles, which is why every console command rebuilds
    // or extends tabs_.
    return static_cast<int>(tabs_.size()) < kMaxConsoles;
}

void ConsolePageController::SetPageMode(int pageMode)
{
    // A change of mode drops the key selection and the pointer's key; in pmConsole keys are never
    // selected, and the module panel is left as it is.
    state_.SelectedKey = -1;
    state_.PointerKey = -1;
    state_.PageMode = pageMode;
    if (pageMode != pmConsole)
        host_.ShowModule();
}

void ConsolePageController::ChangeConsole(int console)
{
    state_.ConsoleChanged(console);
    host_.ShowModule();
}

void ConsolePageController::Draw(gfx::Canvas& canvas, int width, int height)
{
    // The gauges follow the changes, not every repaint: a repaint changes nothing to count.
    if (model::TDevice* device = Device())
        DrawConsole(canvas, width, height, *device, state_, host_.Log());
}

void ConsolePageController::PaintSelectedModule(gfx::Canvas& canvas, float s)
{
    model::TDevice* device = Device();
    if (!device || !IsSlotPosition(state_.SelectedSlot))
        return;
    // pmAuthorisation adds the access view to the detailed, selected face; the face is painted at
    // the canvas origin at scale s.
    const std::uint8_t flags = kFaceDetailed | kFaceSelected | (state_.PageMode == pmAuthorisation ? kFaceAccessView : 0);
    PaintModule(0, 0, canvas, flags, s, ModuleSlotID(state_.SelectedConsole, state_.SelectedSlot),
                {*device, state_.SelectedKey, host_.Log()});
}

void ConsolePageController::PointerMove(int x, int y)
{
    const model::TDevice* device = Device();
    if (!device)
        return;
    const auto g = GeometryOf(state_);
    // The pointer slot is updated in every mode; only the key under the pointer depends on the
    // mode.
    state_.PointerSlot = ConsoleSlotAt(g, x, y, StudioPanelConsole());
    if (state_.PageMode == pmConsole) {
        state_.PointerKey = -1;
        return;
    }
    const auto entry = ModuleEntryAt(*device, state_.SelectedConsole, state_.PointerSlot);
    // An empty slot leaves PointerKey as it was.
    if (!entry.empty())
        state_.PointerKey = HitTestConsoleModule(g, state_.PointerSlot, x, y, model::ModuleType(entry));
}

bool ConsolePageController::WarnUncoloured(bool faderModule)
{
    KeyRecordView key(state_.SelectedKeyRecord);
    // No warning for a fader module, for a press on the key already selected, for a key without
    // text, for a key with any of bits 4-7 of its colour byte set, or for function 4, the key
    // editor's user-defined function.
    if (faderModule || state_.PointerKey == state_.SelectedKey || key.Text().empty() || (key.Colours() & 0xF0) != 0 ||
        key.Function() == 4)
        return false;
    platform::prompter().showMessage("Warning! For the selected button no color was selected!");
    // A true result makes the callers refuse the press, so the selection stays on the uncoloured
    // key.
    return true;
}

void ConsolePageController::LoadKey()
{
    model::TDevice* device = Device();
    // Cleared first, so each early return leaves an empty record rather than the previous key's
    // record.
    state_.SelectedKeyRecord = {};
    if (!device || state_.SelectedKey < 0 || !IsSlotPosition(state_.SelectedSlot))
        return;
    // The key number goes into the record before the read, which fills the rest for the selected
    // slot's module ID.
    KeyRecordView(state_.SelectedKeyRecord).Key() = static_cast<std::uint8_t>(state_.SelectedKey);
    // Selecting a key reads it; a missing shared table is made only when a key is written.
    model::ReadKeyFunction(*device, state_.SelectedKey, state_.SelectedKeyRecord,
                          ModuleSlotID(state_.SelectedConsole, state_.SelectedSlot));
}

bool ConsolePageController::Press(int x, int y, bool leftButton, bool& dragAllowed)
{
    // Set before anything else so every early return reports that no drag may start.
    dragAllowed = false;
    const model::TDevice* device = Device();
    // The warning comes before any state changes, so a refused press keeps the old slot and key.
    if (!device || WarnUncoloured(false))
        return false;
    state_.PointerSlot = ConsoleSlotAt(GeometryOf(state_), x, y, StudioPanelConsole());
    state_.SelectedSlot = state_.PointerSlot;
    // A press outside every slot selects slot -1 and an empty entry.
    state_.SelectedModule = ModuleEntryAt(*device, state_.SelectedConsole, state_.SelectedSlot);
    // Only a left press on a slot in pmConsole may start moving a module.
    dragAllowed = state_.PageMode == pmConsole && leftButton && state_.SelectedSlot >= 0;
    // The key comes from the last PointerMove hit test, not from this press's point.
    state_.SelectedKey = state_.PageMode == pmConsole ? -1 : state_.PointerKey;
    LoadKey();
    host_.ShowModule();
    return true;
}

std::vector<SlotCell> ConsolePageController::SlotCells() const
{
    const ConsoleImageGeometry g = GeometryOf(state_);
    // Before the first draw there is no column width to lay cells out with.
    if (g.ModuleWidthPx <= 0)
        return {};
    // A Studio Panel takes the whole console.
    if (StudioPanelConsole())
        return {{kStudioPanelPosition, 0, 0, kSlotColumns * g.ModuleWidthPx, g.UpperRowHeightPx + g.LowerRowHeightPx}};
    // A slot is as wide as the face drawn in it (an empty one's in either row) where its column
    // is wider.
    const int width = std::min(g.ModuleWidthPx, static_cast<int>(FaceSize(0).Width * g.Scale));
    // Width is the smaller of the column and the empty face at the picture's scale: an 80 px
    // column with a 700-tenths face at scale 0.1 gives 70 px cells.
    std::vector<SlotCell> cells;
    // Upper row first with positions 10-18, then the lower row with 0-8, each left to right.
    for (const bool upper : {true, false})
        for (int column = 0; column < kSlotColumns; ++column)
            cells.push_back({upper ? column + 10 : column, column * g.ModuleWidthPx, upper ? 0 : g.UpperRowHeightPx,
                             width, upper ? g.UpperRowHeightPx : g.LowerRowHeightPx});
    return cells;
}

bool ConsolePageController::ChooseSlot(const SlotCell& cell)
{
    // A press in the slot that hits no key.
    state_.PointerKey = -1;
    // ChooseSlot never starts a drag, so the flag Press sets is thrown away.
    bool dragAllowed = false;
    // The cell's centre lies inside its slot, so ConsoleSlotAt gives back the cell's position.
    return Press(cell.Left + cell.Width / 2, cell.Top + cell.Height / 2, true, dragAllowed);
}

bool ConsolePageController::PlaceModule(const SlotCell& cell, int paletteType)
{
    // Without a module chosen the keys are told what to do: nothing else answers them.
    if (paletteType < 0) {
        // Shown as a plain message, not an error box.
        Tell({"Choose a module under \"Available Modules\" first, then press Return on the slot to put it there.", false});
        return false;
    }
    // A row that takes no module of the type says so, as pasting one there does: a drag is
    // refused by the pointer's shape, the keys have no such answer.
    if (!StudioPanelConsole()) {
        // An empty refusal text means the row takes the type; on a Studio Panel console the check
        // is skipped.
        if (const std::string refusal = RowRefusal(cell.Position, paletteType); !refusal.empty()) {
            Tell({refusal, true});
            return false;
        }
    }
    // The palette's module dropped on the slot.
    StartPaletteDrag();
    // The type is passed as both the dragged type and the palette's selection, so Drop adds it.
    const bool placed = Drop(cell.Left + cell.Width / 2, cell.Top + cell.Height / 2, paletteType, paletteType);
    // The drag source is cleared whether or not the drop was placed.
    EndDrag();
    return placed;
}

void ConsolePageController::ModulePointerMove(int element)
{
    state_.PointerKey = element;
}

bool ConsolePageController::PressModuleKey(int element)
{
    // The press's own point decides, whatever the pointer crossed before it.
    state_.PointerKey = element;
    // The module type chooses only whether the warning applies: fader modules never warn.
    if (WarnUncoloured(IsIn(FaderModuleTypes, state_.SelectedModuleType())))
        return false;
    state_.SelectedKey = element;
    LoadKey();
    host_.ShowModule();
    return true;
}

ModulePanelView ConsolePageController::Panel()
{
    model::TDevice* device = Device();
    return device ? ShowModule(state_, *device) : ModulePanelView{};
}

void ConsolePageController::DisplayTextChanged(int item)
{
    if (model::TDevice* device = Device())
        console::DisplayTextChanged(state_, *device, item);
}

void ConsolePageController::ZeroDbClicked(bool ticked)
{
    if (model::TDevice* device = Device())
        console::ZeroDbClicked(state_, *device, ticked);
}

void ConsolePageController::InvertFaderClicked(bool ticked)
{
    if (model::TDevice* device = Device())
        console::InvertFaderClicked(state_, *device, ticked);
}

void ConsolePageController::EncoderDefaultChanged(int encoder, int item)
{
    if (model::TDevice* device = Device())
        console::EncoderDefaultChanged(state_, *device, encoder, item);
}

void ConsolePageController::RotarySelectorDefaultChanged(int item)
{
    if (model::TDevice* device = Device())
        console::RotarySelectorDefaultChanged(state_, *device, item);
}

void ConsolePageController::IndependentKeyClicked(bool ticked)
{
    if (model::TDevice* device = Device())
        console::IndependentKeyClicked(state_, *device, ticked);
}

KeyOptionsView ConsolePageController::KeyOptions()
{
    model::TProject* project = host_.CurrentProject();
    if (!project || host_.CurrentDeviceIndex() < 0)
        return {};
    // keyEditor_ lives in the controller, so what it remembers lasts between calls for the page.
    KeyOptionsView view = FillKeyFunctionList(state_, *project, host_.CurrentDeviceIndex(), keyEditor_);
    // Only a non-empty list of audio-source steps is passed on to the host.
    if (const auto steps = AudioSourceSteps(view, state_, *project, host_.CurrentDeviceIndex()); !steps.empty())
        host_.FollowAudioSources(steps);
    if (!view.Warning.empty())
        platform::prompter().showMessage(Q(view.Warning));
    return view;
}

std::optional<KeyEditor> ConsolePageController::KeyEditing()
{
    model::TProject* project = host_.CurrentProject();
    if (!project || !Device())
        return std::nullopt;
    // The KeyEditor constructor dereferences the project's device at this index, which is why a
    // current device is required first.
    return KeyEditor(state_, *project, host_.CurrentDeviceIndex(), keyEditor_);
}

UserGroupBoxes ConsolePageController::UserGroups()
{
    const model::TDevice* device = Device();
    return device ? ShowUserGroups(*device, state_.SelectedKeyRecord) : UserGroupBoxes{};
}

void ConsolePageController::ReloadSelection()
{
    if (const model::TDevice* device = Device())
        state_.SelectedModule = ModuleEntryAt(*device, state_.SelectedConsole, state_.SelectedSlot);
}

ModuleIdentity ConsolePageController::Identity() const
{
    // An empty slot shows the zeroed buffer's values.
    const auto& m = state_.SelectedModule;
    const int type = state_.SelectedModuleType();
    // Bytes 3 and 4 are read only when present; shown values are one higher, so byte 3 = 2 shows
    // access group "3".
    const int access = m.size() > 3 ? m[3] : 0;
    const int id = m.size() > 4 ? m[4] : 0;
    // An empty slot shows access group "1" and a module ID of its prefix followed by "1".
    return {std::to_string(access + 1), std::string(ModuleNumberPrefix(type)) + std::to_string(id + 1),
            std::string(ModelNumber(type))};
}

void ConsolePageController::SetAccessGroup(int shown)
{
    model::TDevice* device = Device();
    // Ignored while state_.Filling is set, outside slot positions, and for spin values other than
    // 1-4.
    if (!device || state_.Filling || !IsSlotPosition(state_.SelectedSlot) || shown < 1 || shown > 4)
        return;
    auto entry = ModuleEntryAt(*device, state_.SelectedConsole, state_.SelectedSlot);
    // An entry without byte 3 has no access group to write.
    if (entry.size() <= 3)
        return;
    // The spin shows 1-4 and the entry stores 0-3.
    model::ModuleEntryWriter(entry).SetAccessGroup(shown - 1);
    // Written back to the device first; the selection then takes the same bytes.
    device->SetSetupData(static_cast<std::uint8_t>(ModuleSlotID(state_.SelectedConsole, state_.SelectedSlot)), entry);
    state_.SelectedModule = entry;
}

void ConsolePageController::StartPaletteDrag()
{
    // -1 marks a drag coming from the palette.
    state_.DragSourceSlot = -1;
}

void ConsolePageController::StartPictureDrag()
{
    // A picture drag remembers the slot it left so Drop can exchange modules.
    state_.DragSourceSlot = state_.SelectedSlot;
}

bool ConsolePageController::DragOver(int x, int y, int paletteType)
{
    // The Studio Panel flag is left false so the real slot under the point is found; such a
    // console is refused just below. Drop relies on the PointerSlot written here.
    state_.PointerSlot = ConsoleSlotAt(GeometryOf(state_), x, y, false);
    const int slot = state_.PointerSlot;
    if (slot < 0 || StudioPanelConsole())
        return false;
    // From the palette, the upper row takes short-face types and the lower row takes lower-row
    // types.
    if (paletteType >= 0)
        return IsUpperRow(slot) ? IsIn(ShortFaceTypes, paletteType) : IsIn(LowerRowTypes, paletteType);
    // A module of the picture stays in the row it was selected in, also after the palette took it.
    return state_.SelectedSlot >= 0 && IsUpperRow(slot) == IsUpperRow(state_.SelectedSlot);
}

bool ConsolePageController::Drop(int x, int y, int paletteType, int selectedPaletteType)
{
    model::TDevice* device = Device();
    if (!device || !DragOver(x, y, paletteType))
        return false;
    // A palette drag adds its item; so does a picture drag whose module the palette deleted, with
    // the palette's selected item, as a drop from the palette would.
    const int added = paletteType >= 0 ? paletteType : state_.DragSourceSlot < 0 ? selectedPaletteType : -1;
    if (added >= 0) {
        // A Studio Panel is always placed at its own position, wherever it was dropped.
        if (added == kStudioPanelType)
            state_.PointerSlot = kStudioPanelPosition;
        const Placement placed = AddConsoleModule(*device, state_.SelectedConsole, state_.PointerSlot, added);
        // A negative position is a refusal: the drag ends, the refusal text is shown and nothing
        // is selected.
        if (placed.Position < 0) {
            state_.DragSourceSlot = -1;
            platform::prompter().showMessage(Q(placed.Refusal));
            return false;
        }
    } else if (state_.DragSourceSlot >= 0) {
        // A picture drag exchanges the contents of the source slot and the target slot.
        SwapConsoleModules(*device, state_.SelectedConsole, state_.DragSourceSlot, state_.PointerSlot);
    }
    // The selection follows the module to the slot it was dropped on.
    state_.SelectedSlot = state_.PointerSlot;
    state_.SelectedModule = ModuleEntryAt(*device, state_.SelectedConsole, state_.SelectedSlot);
    state_.DragSourceSlot = -1;
    ChangedModules();
    return true;
}

void ConsolePageController::DragOntoPalette()
{
    model::TDevice* device = Device();
    if (!device || state_.DragSourceSlot < 0)
        return;
    // The module leaves its slot as soon as the drag enters the palette, before any drop.
    RemoveConsoleModule(*device, state_.SelectedConsole, state_.DragSourceSlot);
    // Clearing the source makes a later Drop on the picture add the palette's selected type.
    state_.DragSourceSlot = -1;
    ChangedModules();
}

void ConsolePageController::EndDrag()
{
    state_.DragSourceSlot = -1;
}

PopupState ConsolePageController::Popup() const
{
    PopupState popup;
    const model::TDevice* device = Device();
    // Cut, copy and delete need a module in the selected slot.
    const bool module = device && !ModuleEntryAt(*device, state_.SelectedConsole, state_.SelectedSlot).empty();
    popup.Cut = popup.Copy = popup.Delete = module;
    // Paste is offered only on an empty slot while the clipboard holds a module.
    popup.Paste = !module && device && clipboard_.HoldsModule();
    return popup;
}

void ConsolePageController::CutModule()
{
    if (model::TDevice* device = Device()) {
        // Each clipboard command returns a refusal only when it refused; the console is marked
        // changed either way.
        if (auto refused = clipboard_.Cut(*device, state_.SelectedConsole, state_.SelectedSlot, AskYesNo))
            Tell(*refused);
        ChangedModules();
    }
}

void ConsolePageController::CopyModule()
{
    if (model::TDevice* device = Device()) {
        if (auto refused = clipboard_.Copy(*device, state_.SelectedConsole, state_.SelectedSlot, AskYesNo))
            Tell(*refused);
        ChangedModules();
    }
}

void ConsolePageController::PasteModule()
{
    if (model::TDevice* device = Device()) {
        if (auto refused = clipboard_.Paste(*device, state_.SelectedConsole, state_.SelectedSlot, AskYesNo))
            Tell(*refused);
        ChangedModules();
    }
}

void ConsolePageController::DeleteModule()
{
    if (model::TDevice* device = Device()) {
        // Removes the module at the pointer's slot.
        RemoveConsoleModule(*device, state_.SelectedConsole, state_.PointerSlot);
        ChangedModules();
    }
}

void ConsolePageController::PrintModuleLayout()
{
    if (IsSlotPosition(state_.SelectedSlot))
        host_.PrintModuleLayout(ModuleSlotID(state_.SelectedConsole, state_.SelectedSlot));
}

void ConsolePageController::AddConsole()
{
    model::TDevice* device = Device();
    if (!device || !AddConsoleEnabled() || !console::AddConsole(*device))
        return;
    // Tabs are numbered from one, so with two tabs the new one reads "Console 3".
    tabs_.push_back("Console " + std::to_string(tabs_.size() + 1));
}

void ConsolePageController::RemoveConsole()
{
    model::TDevice* device = Device();
    if (!device)
        return;
    // Only OK goes on; Cancel or closing the box leaves the console.
    if (platform::prompter().messageBox(
            "Do you really want to remove this console?\nConfiguration data in its modules will be lost!",
            "Confirmation", platform::Buttons::OkCancel, platform::Icon::Question) != platform::Answer::Ok)
        return;
    console::RemoveConsole(*device, state_.SelectedConsole);
    // Removing the only console leaves the one every device shows, stored as such.
    KeepOneConsole(*device);
    // Rebuilt from the device, since removal renumbers the consoles that follow.
    tabs_ = ConsoleTabs(*device);
    // The selection moves to the first console.
    ChangeConsole(0);
    ChangedModules();
}

void ConsolePageController::RenameConsole()
{
    model::TDevice* device = Device();
    const int console = state_.SelectedConsole;
    // The index must name an existing tab, since that tab is replaced at the end.
    if (!device || console < 0 || console >= static_cast<int>(tabs_.size()))
        return;
    // The input is limited to the name width and the current name is offered as its starting text.
    const auto name = platform::inputRecordText("Rename Console", "Enter new title", Q(ConsoleName(*device, console)),
                                                static_cast<int>(kConsoleNameWidth));
    // Cancel changes nothing: the default text is not stored as a name.
    if (!name)
        return;
    // Cut to the name width again before conversion to Windows-1252.
    console::RenameConsole(*device, console, platform::toCp1252(name->left(static_cast<int>(kConsoleNameWidth))));
    // The tab takes the name as the device now stores it, not the typed text.
    tabs_[static_cast<std::size_t>(console)] = ConsoleName(*device, console);
}

void ConsolePageController::ChangedModules()
{
    if (model::TDevice* device = Device()) {
        // Both source lists are flagged for rebuilding, because adding or removing modules changes
        // the sources they offer.
        device->FLogicSourcesChanged = true;
        device->FAudioSourcesChanged = true;
    }
    // The host windows are refreshed even when there is no device.
    host_.RebuildSourceWindows();
    host_.UpdateResourceGauges();
}

} // namespace kvr::console
