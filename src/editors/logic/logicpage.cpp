/*
 * Holds the logic page's state for the current device: the element kind shown, the list rows read
 * from the device, the selected row and the selected source row. While shown, the page registers
 * as the target of the host's logic and audio source pickers. Selection then tells a picker which
 * element, and for logic functions which source row, a picked source goes to. Add, Remove and Move
 * change the device, then reread the list and rebuild the logic-source tree. RefreshLogicEditor
 * sets FEditGuard while it refills an editor, and Select, Add, Remove and Move are refused while
 * it is set.
 */
#include "editors/logic/logicpage.h"

#include "editors/common/editorhost.h"
#include "editors/sources/logicsourcetree.h"
#include "editors/common/sourceassign.h"
#include "model/device.h"
#include "model/logicaccess.h"
#include "model/modelutil.h"
#include "model/project.h"
#include "model/recordtext.h"

namespace kvr::editors {

using namespace kvr::model;

namespace {

// The page kind whose element a target kind writes.
int PageKindOf(int TargetKind, bool Audio)
{
    // On the audio side only the level-detect target maps to a page kind.
    if (Audio)
        return TargetKind == atLevelDetect ? lkLevelDetection : 0;
    switch (TargetKind) {
    case ltLogicFunction: return lkLogicFunctions;
    case ltLogicDelay: return lkLogicDelay;
    case ltScript: return lkScripts;
    case ltGPORouting: return lkGPORouting;
    default: return 0;
    }
}

} // namespace

LogicPage::LogicPage(EditorHost& Host) : FHost(Host)
{
}

// Detaches the page from both pickers so they keep no reference to it.
LogicPage::~LogicPage()
{
    Register(nullptr);
}

// Sets Target for each logic target kind and for the level-detect audio kind; a null Target
// detaches the page.
void LogicPage::Register(SourceTarget* Target)
{
    if (LogicSourcePicker* logic = FHost.LogicSources())
        for (const int kind : {ltLogicFunction, ltLogicDelay, ltScript, ltGPORouting})
            logic->SetTarget(kind, Target);
    if (AudioSourcePicker* audio = FHost.AudioSources())
        audio->SetTarget(atLevelDetect, Target);
}

// Returns nullptr without a project or when the current device is a dummy, so callers treat a
// dummy as no device.
TDevice* LogicPage::Device() const
{
    TProject* project = FHost.Project();
    TDevice* dev = project ? project->Device(FHost.CurrentDevice()) : nullptr;
    return dev != nullptr && !dev->IsDummy() ? dev : nullptr;
}

int LogicPage::DeviceIndex() const
{
    return FHost.CurrentDevice();
}

TProject* LogicPage::Project() const
{
    return FHost.Project();
}

void LogicPage::RebuildLogicSources()
{
    if (LogicSourcePicker* logic = FHost.LogicSources())
        logic->BuildSourceTree();
}

// Re-registers the page and configures the pickers for Kind. lfPowerFail is passed as the group
// filter only for logic functions. The condition panel is shown for logic functions and GPO
// routing. The audio tree is rebuilt for the current device only for level detection.
void LogicPage::Show(int Kind)
{
    const bool sameKind = FVisible && Kind == FKind;
    FKind = Kind;
    FVisible = true;
    Register(this);
    LogicSourcePicker* logic = FHost.LogicSources();
    AudioSourcePicker* audio = FHost.AudioSources();
    if (logic) {
        logic->SetGroupFilter(Kind == lkLogicFunctions ? lfPowerFail : 0);
        logic->SetTargetKind(0);
        logic->SetConditionVisible(Kind == lkLogicFunctions || Kind == lkGPORouting);
    }
    if (audio) {
        audio->SetTargetKind(0);
        if (Kind == lkLevelDetection) {
            audio->SetOptionPanelVisible(false);
            audio->SetGroupFilter(1);
            audio->SetDeviceIndex(FHost.CurrentDevice());
            audio->BuildSourceTree();
        }
    }
    // Another kind is another list: its selection means nothing here.
    if (!sameKind)
        FSelected = -1;
    FillLogicList();
    RebuildLogicSources();
}

// The page stays registered, but Selection answers nothing while it is hidden.
void LogicPage::Hide()
{
    FVisible = false;
    FRows.clear();
    FSelected = -1;
    if (LogicSourcePicker* logic = FHost.LogicSources())
        logic->SetConditionVisible(false);
}

std::string LogicPage::Caption() const
{
    switch (FKind) {
    case lkLogicFunctions: return "Logic Functions";
    case lkLevelDetection: return "Level Detection";
    case lkLogicDelay: return "Logic Delay";
    case lkScripts: return "Scripts";
    default: return {};
    }
}

std::vector<std::string> LogicPage::Columns() const
{
    if (FKind == lkLogicFunctions)
        return {"Name", "IL Bus", "Conc."};
    return {"Name"};
}

// Level detection allows no elements unless the device has at least one DSP card.
int LogicPage::Limit() const
{
    switch (FKind) {
    case lkLogicFunctions: return kMaxLogicFunctions;
    case lkLevelDetection: {
        const TDevice* dev = Device();
        return dev != nullptr && dev->FDSPCardCount > 0 ? kMaxLevelDetects : 0;
    }
    case lkLogicDelay: return kMaxLogicDelays;
    case lkScripts: return kMaxScripts;
    default: return 0;
    }
}

namespace {

// The row of element n of the kind, nullopt-like false when it does not exist.
bool ReadRow(TDevice& dev, int kind, int n, LogicListRow& row)
{
    row = {};
    switch (kind) {
    case lkLogicFunctions: {
        TLogicFunction f;
        if (GetLogicFunction(dev, n, f) != 1)
            return false;
        // The caption is the one-based number through ZeroPad to two places, then the label.
        row.Caption = ZeroPad(static_cast<long long>(n + 1), 2) + " | " + LabelText(f.Label);
        // These are the interlock (0x40) and AND (0x80) bits of Head: the IL Bus column appears
        // only when interlocked, and Conc shows "&" for AND.
        if (f.Head & 0x40)
            row.ILBus = std::to_string(f.InterlockBus);
        if (f.Head & 0x80)
            row.Conc.assign(1, '&');
        return true;
    }
    case lkLevelDetection: {
        TLevelDetect l;
        if (GetLevelDetect(dev, n, l) != 1)
            return false;
        row.Caption = LabelText(l.Label);
        return true;
    }
    case lkLogicDelay: {
        TLogicDelay d;
        if (GetLogicDelay(dev, n, d) != 1)
            return false;
        row.Caption = LabelText(d.Label);
        return true;
    }
    case lkScripts: {
        TScript s;
        if (GetScript(dev, n, s) != 1)
            return false;
        row.Caption = LabelText(s.Label);
        // An unnamed script is listed by its one-based number.
        if (row.Caption.empty())
            row.Caption = "Script " + std::to_string(n + 1);
        return true;
    }
    default: return false;
    }
}

} // namespace

// Reads elements 0, 1, 2 and on until ReadRow fails, so the list ends at the first index the
// device does not return. A selection past the new end is dropped.
void LogicPage::FillLogicList()
{
    FRows.clear();
    TDevice* dev = Device();
    if (dev == nullptr || !HasList()) {
        FSelected = -1;
        return;
    }
    LogicListRow row;
    while (ReadRow(*dev, FKind, static_cast<int>(FRows.size()), row))
        FRows.push_back(row);
    if (FSelected >= static_cast<int>(FRows.size()))
        FSelected = -1;
}

// An invalid index, or a row that can no longer be read, leaves the rows as they are.
void LogicPage::RefreshRow(int Index)
{
    TDevice* dev = Device();
    LogicListRow row;
    if (dev != nullptr && Index >= 0 && Index < static_cast<int>(FRows.size()) && ReadRow(*dev, FKind, Index, row))
        FRows[static_cast<std::size_t>(Index)] = row;
    // A new label is a new name in the logic-source window, shown there at once.
    if (dev != nullptr && dev->FLogicSourcesChanged)
        RebuildLogicSources();
}

// Refused during an editor refill so filling cannot move the selection. Any new selection clears
// the source row.
bool LogicPage::Select(int Row)
{
    if (FEditGuard)
        return false;
    FSelected = Row >= 0 && Row < static_cast<int>(FRows.size()) ? Row : -1;
    FSourceRow = -1;
    return true;
}

void LogicPage::Add()
{
    TDevice* dev = Device();
    if (FEditGuard || dev == nullptr || !AddEnabled())
        return;
    switch (FKind) {
    case lkLogicFunctions: AddLogicFunction(*dev); break;
    case lkLevelDetection: AddLevelDetect(*dev); break;
    case lkLogicDelay: AddLogicDelay(*dev); break;
    case lkScripts: AddScript(*dev); break;
    default: return;
    }
    FillLogicList();
    // The added element is taken to be the last row and selected.
    FSelected = static_cast<int>(FRows.size()) - 1;
    FSourceRow = -1;
    RebuildLogicSources();
    FHost.UpdateResourceGauges();
}

void LogicPage::Remove()
{
    TDevice* dev = Device();
    if (FEditGuard || dev == nullptr || FSelected < 0)
        return;
    switch (FKind) {
    case lkLogicFunctions: DeleteLogicFunction(*dev, FSelected); break;
    case lkLevelDetection: DeleteLevelDetect(*dev, FSelected); break;
    case lkLogicDelay: DeleteLogicDelay(*dev, FSelected); break;
    case lkScripts: DeleteScript(*dev, FSelected); break;
    default: return;
    }
    // FSelected is kept, so the next element slides into the selection unless the removed row was
    // the last.
    FillLogicList();
    RebuildLogicSources();
    FHost.UpdateResourceGauges();
}

bool LogicPage::Move(int To)
{
    TDevice* dev = Device();
    if (FKind != lkLogicFunctions || FEditGuard || dev == nullptr || FSelected < 0 || To < 0 ||
        To >= static_cast<int>(FRows.size()))
        return false;
    // Only logic functions can move. The tree is rebuilt because their order changed, and the
    // selection follows the moved row.
    MoveLogicFunction(*dev, FSelected, To);
    RebuildLogicSources();
    FillLogicList();
    FSelected = To;
    return true;
}

// Does nothing without a selection or device. Clear resets FEditGuard on every exit from this
// call, including an exception thrown by Fill.
void LogicPage::RefreshLogicEditor(const std::function<void()>& Fill)
{
    if (FSelected < 0 || Device() == nullptr)
        return;
    FEditGuard = true;
    struct Clear {
        bool& guard;
        ~Clear() { guard = false; }
    } clear{FEditGuard};
    Fill();
}

// Returns empty when hidden, when Kind belongs to another page kind, or without a device. GPO
// routing answers with FGPOID whatever row is selected. Logic functions also give the source row
// an assignment replaces, and other kinds give -1.
TargetSelection LogicPage::Selection(int Kind)
{
    const bool audio = Kind == atLevelDetect;
    if (!FVisible || PageKindOf(Kind, audio) != FKind || Device() == nullptr)
        return {};
    if (FKind == lkGPORouting)
        return {FGPOID};
    if (FSelected < 0)
        return {};
    return {FSelected, FKind == lkLogicFunctions ? FSourceRow : -1};
}

bool LogicPage::EditorOpen(int Kind)
{
    // GPO routing never counts, since it has no element editor.
    return FVisible && FSelected >= 0 && PageKindOf(Kind, false) == FKind && FKind != lkGPORouting;
}

// Forwards only the target kind to Written, when a callback is set; the picked source is not used
// here.
void LogicPage::Refresh(int Kind, const PickedSource&)
{
    if (Written)
        Written(Kind);
}

} // namespace kvr::editors
