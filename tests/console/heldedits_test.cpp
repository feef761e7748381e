// A module on the clipboard takes whatever the project goes through meanwhile as a placed module
// takes it. Random sequences of one to three edits, drawn from every function that can change a
// device or the project (editcommands.py finds them in the compiler's view of the headers, the
// hand-made edits below add what the windows do to a record), are made between a cut or a copy and
// its paste (back into its place, onto another console, into another device) or its end (a cut
// thrown away); the project must come out of it as from the same edits made with the module in
// place, then cut or copied and pasted (a cut pasted back: as from the edits alone), and the
// device a cut ends elsewhere than must come out as from the same edits, then Delete Module. Held
// are each kind of module: fader modules of types 20 (with its fader overbridge), 21 and 29 (on
// the second console), the Main Module, the Central Module, a 32 and a 40 Pushbutton, a Central
// Overbridge and a Studio Panel (on a console of its own); they are named from logic functions, output functions,
// super output functions, source lists, global logics, monitor buses, fader channels and their
// pools, delays, scripts, level detects, insert points, user groups, the header and other
// modules' keys.

#include "app/frameio/channelsettings.h"
#include "app/frameio/framecards.h"
#include "app/frameio/frameeditor.h"
#include "app/projectpages/logicsourcepicker.h"
#include "console/consoleeditorstate.h"
#include "console/keyoptions.h"
#include "console/moduleclipboard.h"
#include "consolefixture.h"
#include "fakehost.h"
#include "console/moduleplacement.h"
#include "editincludes.inc"
#include "editors/audio/channelassignment.h"
#include "editors/audio/faderchanneleditor.h"
#include "editors/audio/insertpoints.h"
#include "editors/audio/mixingfunctions.h"
#include "editors/audio/sofeditor.h"
#include "editors/audio/sourcelists.h"
#include "kvrdata/byteorder.h"
#include "model/adaptation.h"
#include "model/entrylist.h"
#include "model/faderaccess.h"
#include "model/fadermoduletypes.h"
#include "model/globalresources.h"
#include "model/inserts.h"
#include "model/keyaccess.h"
#include "model/keyfunctions.h"
#include "model/keyrecords.h"
#include "model/logicaccess.h"
#include "model/modelhost.h"
#include "model/outputfunctions.h"
#include "model/potaccess.h"
#include "model/project.h"
#include "model/quiethost.h"
#include "model/recordhooks.h"
#include "model/sourceids.h"
#include "model/sourcewalks.h"
#include "model/summingbuses.h"
#include "model/superoutputs.h"
#include "platform/prompter.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace kvr;
using namespace kvr::console;
using model::TDevice;
using model::TProject;

namespace {

constexpr int kFaderPosition = 1; // faders 5-8, with a fader overbridge above
constexpr int kMainPosition = 2;
constexpr int kFader21Position = 3; // faders 9-12
constexpr int kCentralConsole = 1; // the Central Module at its position 0
constexpr int kFader29Position = 2; // on the second console: faders 13-16
constexpr int kPushbuttonPosition = 13; // upper row of console 0
constexpr int kOverbridgePosition = 14; // a Central Overbridge, upper row of console 0
constexpr int k40PushbuttonPosition = 17; // upper row of console 0
constexpr int kStudioConsole = 2; // a console of the Studio Panel's own
// What the edits write where they name something: a system signal and a slot channel, neither
// of them a module's.
constexpr std::uint16_t kPlainLogic = 1281;
constexpr std::uint16_t kPlainAudio = 0x0101;

std::uint16_t FaderStart(int fader) { return static_cast<std::uint16_t>(model::LogicSourceRanges[model::lsFaderStartFader] + fader); }
std::uint16_t PreFader(int fader) { return static_cast<std::uint16_t>(model::AudioSourceRanges[model::asPreFader] + 2 * fader); }

TDevice& Home(TProject& p);

// The person who says yes to every question, OK to every box, and gives no name or file.
class YesPrompter : public platform::Prompter {
public:
    platform::Answer messageBox(const QString&, const QString&, platform::Buttons buttons, platform::Icon) override
    {
        switch (buttons) {
        case platform::Buttons::YesNo:
        case platform::Buttons::YesNoCancel:
        case platform::Buttons::YesCancel:
            return platform::Answer::Yes;
        case platform::Buttons::AbortRetryIgnore:
            return platform::Answer::Ignore;
        case platform::Buttons::RetryCancel:
            return platform::Answer::Cancel;
        default:
            return platform::Answer::Ok;
        }
    }
    void showMessage(const QString&) override {}
    std::optional<QString> inputQuery(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> openFileName(const platform::FileChoice&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const platform::FileChoice&) override { return std::nullopt; }
    std::optional<QString> selectFolder(const QString&, const QString&) override { return std::nullopt; }
};

// The numbers an edit picks: those given first, then drawn. The same numbers make the same edit
// in every project, which hold the same rows. A fader or a module slot is one of a module placed
// in each, never the held one.
class Picks {
public:
    Picks(std::uint32_t seed, std::uint8_t heldSlot, std::deque<int> given = {})
        : rng_(seed), held_(heldSlot), given_(std::move(given))
    {
    }
    // Each edit makes its own selection of the console page.
    void NextEdit()
    {
        state_.reset();
        shown_.reset();
        frames_.reset();
        cards_.reset();
    }
    // 0 .. n - 1; 0 when there is nothing to pick from.
    int operator()(int n)
    {
        if (!given_.empty()) {
            const int v = given_.front();
            given_.pop_front();
            return n > 0 ? v % n : 0;
        }
        return n > 0 ? static_cast<int>(rng_() % static_cast<unsigned>(n)) : 0;
    }
    std::string Text() { return (*this)(2) == 0 ? "Zed" : ""; }
    std::array<bool, 5> Ticks()
    {
        std::array<bool, 5> ticks{};
        for (bool& t : ticks)
            t = (*this)(2) == 1;
        return ticks;
    }

    // The console page's selection: a module of the first device, one of its keys or none, its
    // record as a press loads it, and a page mode; and the key options the page shows for it.
    ConsoleEditorState& State(TProject& p)
    {
        if (state_)
            return *state_;
        state_.emplace();
        if (const auto slot = PlacedSlot(p, false)) {
            state_->SelectedConsole = (*slot - 100) / 20;
            state_->SelectedSlot = (*slot - 100) % 20;
            state_->SelectedModule = Home(p).GetSetupData(*slot);
            state_->PageMode = (*this)(3);
            state_->SelectedKey = (*this)(9) - 1;
            if (state_->SelectedKey >= 0)
                model::GetKeyFunction(Home(p), state_->SelectedKey, state_->SelectedKeyRecord, *slot);
        }
        return *state_;
    }
    KeyEditorMemory& Memory() { return memory_; }
    bool Holds(std::uint8_t slot) const { return slot == held_; }
    platform::Prompter& Yes() { return yes_; }
    // The logic-source window, which the pages' controllers only ask to show itself.
    const app::LogicSourcePicker& Picker() { return picker_; }
    // The frame I/O page of the first device, at the user's level or the service's.
    const app::frameio::FrameCardContext& Cards(TProject& p)
    {
        if (!cards_)
            cards_.emplace(app::frameio::FrameCardContext{p, 0, (*this)(2), 0, yes_});
        return *cards_;
    }
    app::frameio::FrameEditor& Frames(TProject& p)
    {
        if (!frames_)
            frames_.emplace(p, 0, yes_);
        return *frames_;
    }
    // A cell of the frame I/O table: a slot's row, a Set All band or the whole frame's.
    app::frameio::SettingCell Cell()
    {
        app::frameio::SettingCell cell;
        cell.Slot = (*this)(30);
        cell.Row = (*this)(10) - 4;
        cell.Port = (*this)(2);
        cell.WholeFrame = (*this)(2) == 1;
        return cell;
    }
    const KeyOptionsView& Shown(TProject& p)
    {
        if (!shown_)
            shown_ = FillKeyFunctionList(State(p), p, 0, memory_);
        return *shown_;
    }

    // A number for a command's parameter, by the parameter's name.
    int Number(TProject& p, std::string_view name)
    {
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower.find("fader") != std::string::npos && lower.find("channel") == std::string::npos) {
            const auto slot = PlacedSlot(p, true);
            return slot ? 4 * Home(p).GetSetupData(*slot)[4] + (*this)(4) : -1;
        }
        if (lower == "moduleslot")
            return PlacedSlot(p, false).value_or(-1);
        if (lower == "type") {
            static constexpr int kTypes[] = {1, 2, 10, 12, 13, 20, 21, 23, 26, 28, 29};
            return kTypes[(*this)(static_cast<int>(std::size(kTypes)))];
        }
        if (lower == "console")
            return (*this)(2);
        if (lower == "deviceindex")
            return (*this)(p.DeviceCount());
        return (*this)(8);
    }

private:
    // A module of the first device's consoles other than the held one and its overbridge.
    std::optional<std::uint8_t> PlacedSlot(TProject& p, bool faderModule)
    {
        std::vector<std::uint8_t> placed;
        for (const std::uint8_t slot : model::ConsoleModuleSlots()) {
            const auto entry = Home(p).GetSetupData(slot);
            if (entry.size() > 4 && slot != held_ && slot != held_ + 10 &&
                (!faderModule || model::IsFaderModule(model::ModuleType(entry))))
                placed.push_back(slot);
        }
        if (placed.empty())
            return std::nullopt;
        return placed[static_cast<std::size_t>((*this)(static_cast<int>(placed.size())))];
    }

    std::mt19937 rng_;
    std::uint8_t held_;
    std::deque<int> given_;
    std::optional<ConsoleEditorState> state_;
    std::optional<KeyOptionsView> shown_;
    KeyEditorMemory memory_;
    YesPrompter yes_;
    app::LogicSourcePicker picker_;
    std::optional<app::frameio::FrameEditor> frames_;
    std::optional<app::frameio::FrameCardContext> cards_;
};

struct Edit {
    const char* Name;
    std::function<void(TProject&, Picks&)> Run;
};

// What the draw of the headers finds and leaves out, and why: functions or classes by name. A
// name here that the draw does not find fails the test, so that the table says what is left out
// now, and so does a function the draw finds but can neither draw nor find here.
struct LeftOutGroup {
    const char* Why;
    std::vector<std::string_view> Names;
};
const std::vector<LeftOutGroup>& LeftOutGroups()
{
    static const std::vector<LeftOutGroup> groups = {
        {"reads only: it hands a record out and changes nothing the paste carries",
         {"GetFaderChannel", "GetFaderChannelByIndex", "GetFader", "GetDeviceLink", "FindDeviceLink", "GetLogicFunction",
          "GetLogicDelay", "GetScript", "GetLevelDetect", "GetFixedProcessing", "GetSourceList", "GetNetworkSettings",
          "GetFaderChannelLabel", "GetCardRecord", "GetBus", "GetKeyFunction", "ReadSelected", "FrameCardContext::Dev",
          "SelectedDeviceResources"}},
        {"writes a whole record the caller read: the edits made by hand above write those records as the pages do, "
         "one field changed, and the pages' own setters are drawn",
         {"SetFaderChannel", "SetFader", "SetGlobalResource", "AddGlobalResource", "SetFixedInsert", "SetSwitchableInsert",
          "SetGlobalPoolLines", "SetKeyFunction", "EditKeyRecords", "AddDeviceLink", "SetDeviceLink", "SetLogicFunction",
          "SetLogicDelay", "SetScript", "SetMuteLogicName", "SetLevelDetect", "SetOutputFunction", "SetFixedProcessing",
          "SetPotName", "SetSourceList", "SetNetworkSettings", "SetProjectInfo", "SetConsoleName", "SetFaderChannelLabel",
          "SetBus", "SetCleanFeed", "SetChannelOption", "SetChannelOptionByIndex", "SetGroupLogic", "SetUserGroups",
          "SetSOF", "AddSOF", "TDevice::SetHeader", "TDevice::SetSetupData", "TDevice::SetData", "TProject::SetHeader",
          "TProject::SetProjData", "TProject::UpdateOnlineState", "RemovePoolLinesOfDeviceLink", "RemovePoolLinesOfLink"}},
        {"raw bytes of the image below every command: the commands that write them are drawn",
         {"SetHeaderByte", "SetHeaderCount", "TDevice::WriteHeaderCount", "TDevice::SetRepairMarks", "TDevice::SetChanged",
          "TDevice::WriteDeviceID"}},
        {"the clipboard's own machinery, which the draw runs around",
         {"ModuleClipboard", "HeldModule", "HeldReferences", "ReleaseKeyModule", "RenumberFaderModules", "RenumberFaderRecords",
          "PutFaderModuleRecords", "TakeFaderModuleRecords", "TDevice::Follow", "TDevice::Unfollow", "TDevice::Hold",
          "TDevice::EndHeld", "TDevice::EndHeldFaders"}},
        {"a step of a pass over the references, given what each maps to or what the pass does: the commands drawn "
         "here run it, on the device and on the copies aside alike, and no command of the user's runs it alone",
         {"MapLogicReferences", "MapAudioReferences", "MoveFixedInsertPoints", "MapSwitchableInsertSources", "EditFaders",
          "TDevice::RunReferencePass", "TProject::ForEachDevice"}},
        {"replaces the whole configuration, which lets what was taken from the old one go",
         {"TDevice::SetAllData", "TDevice::InitDevice", "TProject::InitProject", "TProject::LoadFromDisk", "TDevice::Replace"}},
        {"writes a file: what leaves the program is checked where it leaves",
         {"TDevice::Save", "TProject::SaveToDisk", "WriteFittingReport"}},
        {"a step of RemoveConsole, which is drawn: alone it leaves the fader modules' numbers stale until the next "
         "placement numbers them, so a cut or copy made after it numbers them and one made before does not",
         {"MoveConsoleModules"}},
        {"sets the options of the next fitting, and reaches every device, held ones too; its option not to write the "
         "DSP assignment keeps the one the last fitting before it wrote, which with a module cut is the fitting "
         "without it and with the module in place the one with it",
         {"TProject::SetFitOptions"}},
        {"makes the device a fixed model, which is fitted no more: its DSP assignment keeps what the last fitting "
         "wrote, which with a module cut before it is the fitting without the module and with the module in place "
         "the one with it",
         {"DevicePage::MakeDummy"}},
        {"the fitting's own write of the bus capacity its DSP cards give: the fitting a paste runs writes it anew, "
         "where the edit alone leaves the number it was given",
         {"WriteBusCapacity"}},
        {"the main window's services to the pages, which it implements: what reaches a device through them is the "
         "pages' doing, drawn through the pages' own classes",
         {"EditorHost", "ConsoleHost"}},
        {"the console page's controller, made on the main window's services and the module clipboard: its handlers run "
         "the placement, the clipboard, the module panel and the key editor drawn here",
         {"ConsolePageController"}},
        {"windows, source windows and what draws them: their rules are in the editor classes drawn here",
         {"AudioPageHost", "AudioTabPage", "BuildAudioTabPages", "InstallAudioTabFrames", "InstallSOFFrame",
          "TChannelAssignmentPage", "TFaderChannelFrame", "TFixedProcessingPage", "TGlobalPoolFrame", "TGroupLogicPage",
          "TMuteLogicsPage", "TInsertFrame", "TMixingFunctionsPage", "TMonitorFunctionsPage", "TOutputFunctionsPage",
          "TOutputRoutingPage", "TInputPoolsPage", "TPotentiometerPage", "TSOFFrame", "TSourceListsPage",
          "TSynchronisationPage", "LogicPageWidget", "TAudioResWin", "AudioSourceTree", "LogicSourceTree", "BuildLogicNodes",
          "TResWindow", "SourceWindow", "ConsolePage", "ConsoleImage", "ModulePaletteView", "ModuleImage", "KeyOptionsPanel",
          "KeySourcePicker", "DrawConsole"}},
        {"the main window and the widgets of its pages: what they change goes through the controllers drawn here "
         "(the frame editor, the channel settings, the frame cards, the device page, the user groups, the project "
         "options, the global logics and resources)",
         {"TCX4AppForm", "TSlotPanel", "TSlotImage", "TLinkSheet", "TLinkSelectForm", "TImportWin", "TGLProtoForm",
          "ProjectPanel", "DevicePanel", "OpenWatchWindow"}},
        {"takes the frame I/O table's view and the pointer's place in it: the cell's changes are drawn through the "
         "channel settings and the frame cards on a cell of their own",
         {"FrameEditor::Click", "FrameEditor::LabelEditEnter", "FrameEditor::LabelEditEscape", "FrameEditor::LabelEditExit",
          "FrameEditor::LabelEditStep", "FrameEditor::PlaceCellEditor", "FrameIOView::Cursor"}},
        {"a link's steps given a link record or the link dialog's choices (a node of its tree, the dialog itself), "
         "which the draw cannot make",
         {"AdaptLink", "AddLinkFlow", "TakeLinkNode"}},
        {"the shell's view of the project and what goes through it (the slots imported from another file): its "
         "implementation calls the project's and the device's own functions drawn here",
         {"ProjectAccess", "ImportSlots"}},
        {"reads or writes files and devices, replaces the project, or keeps the devices' online state: what leaves "
         "the program is checked where it leaves, and a replaced configuration lets what was taken go",
         {"ProjectFileCommands", "DeviceTransfer", "HandleDeviceStatusBroadcast", "OnlineTick"}},
        {"the global logic monitor: the states the frames report and the message a click sends, no record",
         {"GlobalLogicMonitor"}},
        {"an editor made on a selection of its page, which the draw cannot make: its record setters are drawn as the "
         "model's functions and the edits made by hand above",
         {"LogicDelayEditor", "ScriptEditor", "GPORoutingList", "LevelDetectEditor", "LogicFunctionEditor", "ChangeSelected",
          "LogicPage::RefreshLogicEditor"}},
        {"takes a picked source or a page's own view; the pickers' targets are drawn through the setters they call",
         {"AssignLogicSource", "AssignAudioSource", "FaderChannelEditor::SourceText", "FaderChannelEditor::Take",
          "FaderChannelEditor::Tick", "WindowTarget", "OutputRoutingPage::Take", "OutputFunctionsPage::Refresh",
          "LogicPage::Refresh", "FixedProcessingPage::View", "FixedProcessingPage::AddFunction",
          "FixedProcessingPage::EditFunction", "Potentiometers::ExternalPots", "Potentiometers::Rows",
          "Potentiometers::ExternalIndex", "Potentiometers::SetExternal", "MixingFunctionsTab::Record"}},
    };
    return groups;
}

bool LeftOut(std::string_view name)
{
    const std::string_view owner = name.substr(0, name.find("::"));
    for (const LeftOutGroup& g : LeftOutGroups())
        for (const std::string_view n : g.Names)
            if (n == name || n == owner)
                return true;
    return false;
}

// The first device of the project, where the module is held from.
TDevice& Home(TProject& p)
{
    return *p.Device(0);
}

// The main window as an editor made on it sees it: the project, its first device current.
editors::EditorHost& Host(TProject& p)
{
    static editors::test::FakeHost host;
    host.project = &p;
    host.device = 0;
    return host;
}

// How many records a list holds, counted by reading them one after the other.
template <typename Record, typename Get>
int Count(TDevice& d, Get get)
{
    Record r{};
    int n = 0;
    while (get(d, n, r) == 1)
        ++n;
    return n;
}
int LogicFunctions(TDevice& d) { return Count<model::TLogicFunction>(d, model::GetLogicFunction); }
int OutputFunctions(TDevice& d) { return Count<model::TOutputFunction>(d, model::GetOutputFunction); }
int SOFs(TDevice& d) { return static_cast<int>(model::WalkSOFs(d.GetData(model::stSOF)).size()); }

void ChangeLogicFunction(TDevice& d, Picks& pick, const std::function<void(model::TLogicFunction&, Picks&)>& change)
{
    const int index = pick(LogicFunctions(d));
    model::TLogicFunction f;
    if (model::GetLogicFunction(d, index, f) != 1)
        return;
    change(f, pick);
    model::SetLogicFunction(d, index, &f);
}

void ChangeOutputFunction(TDevice& d, Picks& pick, const std::function<void(model::TOutputFunction&, Picks&)>& change)
{
    const int index = pick(OutputFunctions(d));
    model::TOutputFunction f;
    if (model::GetOutputFunction(d, index, f) != 1)
        return;
    change(f, pick);
    model::SetOutputFunction(d, index, f);
}

template <typename Record, typename Get, typename Set>
void ChangeRecord(TDevice& d, int index, Get get, Set set, const std::function<void(Record&)>& change)
{
    Record r{};
    if (get(d, index, r) != 1)
        return;
    change(r);
    set(d, index, r);
}

// Every function the draw of the headers (editcommands.py) found and can give the arguments of.
const std::vector<Edit>& Declared()
{
    static const std::vector<Edit> declared = {
#include "editcommands.inc"
    };
    return declared;
}

// Every command that edits, removes, inserts or moves a record or a row of the device the module
// comes from, or of the project, with the rows it names: those that change a record the windows
// read and write back (a row removed, dragged or dropped on, a channel the page offers assigned),
// listed here, and every function the headers declare that can change a device, but those left
// out above.
const std::vector<Edit>& Edits()
{
    using namespace model;
    static const std::vector<Edit> edits = [] {
        std::vector<Edit> all = {
        // Logic functions and their sources (the logic page: drop a source on a row or below the
        // last, Remove Source).
        {"relabel a logic function",
         [](TProject& p, Picks& pick) { ChangeLogicFunction(Home(p), pick, [](TLogicFunction& f, Picks&) { f.Label[0] = 'Z'; }); }},
        {"remove a logic function's source",
         [](TProject& p, Picks& pick) {
             ChangeLogicFunction(Home(p), pick, [](TLogicFunction& f, Picks& pick) {
                 const int count = f.SourceCount();
                 if (count == 0)
                     return;
                 const int row = pick(count);
                 std::copy(f.Source.begin() + row + 1, f.Source.begin() + count, f.Source.begin() + row);
                 f.Source[static_cast<std::size_t>(count - 1)] = 0;
                 f.Head = static_cast<std::uint8_t>((f.Head & 0xC0) | (count - 1));
             });
         }},
        {"drop a source below a logic function's last",
         [](TProject& p, Picks& pick) {
             ChangeLogicFunction(Home(p), pick, [](TLogicFunction& f, Picks&) {
                 const int count = f.SourceCount();
                 if (count >= 63)
                     return;
                 f.Source[static_cast<std::size_t>(count)] = kPlainLogic;
                 f.Head = static_cast<std::uint8_t>((f.Head & 0xC0) | (count + 1));
             });
         }},
        {"drop a source on a logic function's row",
         [](TProject& p, Picks& pick) {
             ChangeLogicFunction(Home(p), pick, [](TLogicFunction& f, Picks& pick) {
                 if (f.SourceCount() > 0)
                     f.Source[static_cast<std::size_t>(pick(f.SourceCount()))] = kPlainLogic;
             });
         }},
        // Output functions and their rows (Insert Source, Remove Source, a row dragged, a
        // condition or source dropped on a row).
        {"insert an output function's source",
         [](TProject& p, Picks& pick) {
             ChangeOutputFunction(Home(p), pick, [](TOutputFunction& f, Picks&) {
                 if (f.Cond.size() < 255)
                     f.Cond.emplace_back();
             });
         }},
        {"remove an output function's source",
         [](TProject& p, Picks& pick) {
             ChangeOutputFunction(Home(p), pick, [](TOutputFunction& f, Picks& pick) {
                 if (f.Cond.size() > 1)
                     f.Cond.erase(f.Cond.begin() + 1 + pick(static_cast<int>(f.Cond.size()) - 1));
             });
         }},
        {"drag an output function's row",
         [](TProject& p, Picks& pick) {
             const int index = pick(OutputFunctions(Home(p)));
             TOutputFunction f;
             if (GetOutputFunction(Home(p), index, f) != 1 || f.Cond.size() < 3)
                 return;
             const int rows = static_cast<int>(f.Cond.size()) - 1;
             const int from = 1 + pick(rows);
             MoveOutputFunctionCondition(Home(p), index, from, 1 + pick(rows));
         }},
        {"drop a condition on an output function's row",
         [](TProject& p, Picks& pick) {
             ChangeOutputFunction(Home(p), pick, [](TOutputFunction& f, Picks& pick) {
                 if (f.Cond.size() > 1)
                     f.Cond[static_cast<std::size_t>(1 + pick(static_cast<int>(f.Cond.size()) - 1))].ConditionID = kPlainLogic;
             });
         }},
        {"drop a source on an output function's row",
         [](TProject& p, Picks& pick) {
             ChangeOutputFunction(Home(p), pick, [](TOutputFunction& f, Picks& pick) {
                 f.Cond[static_cast<std::size_t>(pick(static_cast<int>(f.Cond.size())))].Source1 = kPlainAudio;
             });
         }},
        // Super output functions and the sources of their inputs.
        {"drop a condition on a super output function's source",
         [](TProject& p, Picks& pick) {
             const int sof = pick(SOFs(Home(p)));
             const int input = pick(2);
             editors::SOFEditor(p, 0).SetCondition(sof, input, pick(5), kPlainLogic);
         }},
        // Selector source lists.
        {"copy a source list entry to another list",
         [](TProject& p, Picks& pick) {
             const int from = pick(4);
             const int row = pick(3);
             editors::SelectorSourceLists(p, 0).Copy(from, row, pick(4));
         }},
        // Global logics: a sender dropped on a global logic, or taken off.
        {"send a global logic",
         [](TProject& p, Picks& pick) {
             const int logic = pick(8);
             for (int d = 0; d < p.DeviceCount(); ++d)
                 SetGLSource(*p.Device(d), logic, 0);
             SetGLSource(Home(p), logic, kPlainLogic);
         }},
        {"clear a global logic's sender", [](TProject& p, Picks& pick) { SetGLSource(Home(p), pick(8), 0); }},
        // Monitor buses and insert points.
        {"drop a source on a monitor bus", [](TProject& p, Picks& pick) { SetMonitorBusSource(Home(p), pick(4), kPlainAudio); }},
        {"drop a return on a switchable insert point",
         [](TProject& p, Picks& pick) { editors::InsertPoints(p, 0).SetSwitchableInsertReturn(pick(3), kPlainAudio); }},
        {"drop a source on the first fader's fixed insert",
         [](TProject& p, Picks&) { editors::InsertPoints(p, 0).SetFixedInsertSource(0, kPlainAudio); }},
        // Fader channels.
        {"drop a lamp source on a fader channel",
         [](TProject& p, Picks& pick) {
             ChangeRecord<TFaderChannel>(Home(p), 1 + pick(4), GetFaderChannel, SetFaderChannel,
                                         [](TFaderChannel& c) { c.LampSource = kPlainLogic; });
         }},
        // The Channel Assignment page: a channel it offers as left assigned to a fader.
        {"assign a channel the page offers to a fader",
         [](TProject& p, Picks& pick) {
             editors::ChannelAssignment page(Home(p));
             const auto offered = page.DefinedChannels();
             if (offered.empty())
                 return;
             const int channel = offered[static_cast<std::size_t>(pick(static_cast<int>(offered.size())))].Number;
             page.Assign(pick.Number(p, "Fader"), channel);
         }},
        // Delays, scripts, level detects, fixed processings.
        {"drop a source on a logic delay",
         [](TProject& p, Picks& pick) {
             ChangeRecord<TLogicDelay>(Home(p), pick(3), GetLogicDelay, SetLogicDelay, [](TLogicDelay& r) { r.Source = kPlainLogic; });
         }},
        // Buses: a program bus deleted renumbers the group logic and what names the buses after it.
        {"one program bus fewer", [](TProject& p, Picks&) { editors::MixingFunctionsTab(p, 0).SetProgramBuses(1); }},
        {"one program bus more", [](TProject& p, Picks&) { editors::MixingFunctionsTab(p, 0).SetProgramBuses(3); }},
        // Pot names, user groups, the header's logic sources.
        {"rename a pot",
         [](TProject& p, Picks& pick) {
             std::array<std::uint8_t, kPotNameWidth> name{};
             std::memcpy(name.data(), "Renamed", 7);
             SetPotName(Home(p), 1 + pick(120), name);
         }},
        {"drop a PIN logic on the user groups",
         [](TProject& p, Picks&) {
             TUserGroups groups;
             GetUserGroups(Home(p), groups);
             groups.PinLogic1 = kPlainLogic;
             SetUserGroups(Home(p), groups);
         }},
        {"drop a preparation logic on the device",
         [](TProject& p, Picks&) {
             auto header = Home(p).GetHeader();
             writeBE16(header, dh::PreparationLogic, kPlainLogic);
             Home(p).SetHeader(header, true);
         }},
        // The Central Module's keys: a key's function cleared.
        {"clear a key of the Central Module",
         [](TProject& p, Picks& pick) {
             const auto slot = static_cast<std::uint8_t>(ModuleSlotID(kCentralConsole, 0));
             // An edit of the module held itself has no counterpart while it is held.
             if (pick.Holds(slot))
                 return;
             auto entry = Home(p).GetSetupData(slot);
             const std::size_t keys = KeyRecordCount(entry);
             if (keys == 0)
                 return;
             const std::size_t at = kModuleHead + kKeyRecordSize * static_cast<std::size_t>(pick(static_cast<int>(keys)));
             std::fill_n(entry.begin() + static_cast<std::ptrdiff_t>(at) + 31, kKeyRecordSize - 31, 0);
             Home(p).SetSetupData(slot, entry);
         }},
        // The consoles: other modules removed and added.
        {"delete the fader module in front", [](TProject& p, Picks&) { RemoveConsoleModule(Home(p), 0, 0); }},
        {"add a fader module on the second console", [](TProject& p, Picks&) { AddConsoleModule(Home(p), 1, 2, 20); }},
        {"add a key module on the second console", [](TProject& p, Picks&) { AddConsoleModule(Home(p), 1, 3, 26); }},
        // The project.
        {"change the other device's ID",
         [](TProject& p, Picks&) { p.ChangeDeviceID(p.Device(1)->GetDeviceID(), p.Device(1)->GetDeviceID() + 20); }},
        {"delete the other device", [](TProject& p, Picks&) { p.DeleteDevice(1); }},
        {"release the pool",
         [](TProject& p, Picks&) {
             TGlobalPoolRecord none;
             SetGlobalPoolLines(Home(p), none);
         }},
        };
        for (const Edit& e : Declared())
            if (!LeftOut(e.Name))
                all.push_back(e);
        return all;
    }();
    return edits;
}

// Where the module is held from and where it goes.
struct Case {
    int Type; // of the module held
    int HeldConsole;
    int Position;
    bool Cut;
    int Console;   // where it is pasted; kIntoAnotherDevice: the third device's console 0; kThrownAway: nowhere
    int Target;
};
constexpr int kIntoAnotherDevice = -1;
constexpr int kThrownAway = -2;

// A cut that ends elsewhere than its device leaves the device as Delete Module does. The Studio
// Panel is not pasted anywhere: its cut ends as one thrown away.
bool EndsElsewhere(const Case& c)
{
    return c.Cut && (c.Console == kIntoAnotherDevice || c.Console == kThrownAway || c.Type == kStudioPanelType);
}

// A cut pasted back into its place: as if nothing had been cut, whatever the edits meanwhile.
bool PastedBack(const Case& c)
{
    return c.Cut && c.Console == c.HeldConsole && c.Target == c.Position && c.Type != kStudioPanelType;
}

std::string CaseName(const Case& c)
{
    static const std::map<int, std::string> kinds = {
        {20, "the fader module"}, {10, "the Main Module"}, {21, "the fader module 21"}, {29, "the fader module 29"},
        {26, "the 32 Pushbutton"}, {13, "the Central Overbridge"}, {11, "the Studio Panel"}, {12, "the Central Module"},
        {25, "the 40 Pushbutton"}};
    std::string name = kinds.at(c.Type);
    if (c.Console == kThrownAway)
        return name + " cut, thrown away";
    name += c.Cut ? " cut, pasted " : " copied, pasted ";
    if (c.Console == kIntoAnotherDevice)
        return name + "into another device";
    if (c.Console == c.HeldConsole && c.Target == c.Position)
        return name + "back into its place";
    return name + "onto console " + std::to_string(c.Console + 1) + " position " + std::to_string(c.Target + 1);
}

// The devices of the project the edits start from.
constexpr int kDevices = 3;

// Each module cut and pasted back, onto another console and into another device, cut and thrown
// away, and copied and pasted onto its own console, another console and another device.
std::vector<Case> Cases(int type, int console, int position, int elsewhere, int other)
{
    const int free = position < 10 ? 6 : 16;
    const int free2 = position < 10 ? 5 : 15;
    const int device = position < 10 ? 4 : 14;
    return {{type, console, position, true, console, position}, {type, console, position, true, other, free2},
            {type, console, position, true, kIntoAnotherDevice, device}, {type, console, position, true, kThrownAway, -1},
            {type, console, position, false, console, elsewhere < 0 ? free : elsewhere},
            {type, console, position, false, other, free2}, {type, console, position, false, kIntoAnotherDevice, device}};
}

const std::vector<Case>& AllCases()
{
    static const std::vector<Case> all = [] {
        std::vector<Case> cases;
        for (const auto& kind : {Cases(20, 0, kFaderPosition, -1, 1), Cases(10, 0, kMainPosition, -1, 1),
                                 Cases(21, 0, kFader21Position, -1, 1), Cases(29, kCentralConsole, kFader29Position, 7, 0),
                                 Cases(26, 0, kPushbuttonPosition, -1, 1), Cases(13, 0, kOverbridgePosition, -1, 1),
                                 Cases(kStudioPanelType, kStudioConsole, kStudioPanelPosition, -1, 1),
                                 Cases(kCentralModuleType, kCentralConsole, 0, -1, 0), Cases(25, 0, k40PushbuttonPosition, -1, 1)})
            cases.insert(cases.end(), kind.begin(), kind.end());
        return cases;
    }();
    return all;
}

class HeldEdits : public ::testing::Test {
protected:
    HeldEdits() : saved(model::Hooks())
    {
        host.Folder = reports.Path;
        model::SetModelHost(&host);
        model::InstallAdaptation();
    }
    ~HeldEdits() override
    {
        model::Hooks() = saved;
        model::SetModelHost(nullptr);
    }

    static void SetConsoles(TDevice& d, int count)
    {
        auto header = d.GetHeader();
        header[model::dh::ConsoleCount] = static_cast<std::uint8_t>(count);
        d.SetHeader(header, false);
    }
    static void Place(TDevice& d, int console, int position, int type)
    {
        ASSERT_EQ("", AddConsoleModule(d, console, position, type).Refusal) << "type " << type;
    }
    static void SetSources(TDevice& d, int index, std::vector<std::uint16_t> sources)
    {
        model::TLogicFunction f{};
        f.Label[0] = 'L';
        std::copy(sources.begin(), sources.end(), f.Source.begin());
        f.Head = static_cast<std::uint8_t>(sources.size());
        model::SetLogicFunction(d, index, &f);
    }
    // A new record of a list at its end, naming source.
    template <typename Record, typename Add, typename Get, typename Set>
    static void AddWithSource(TDevice& d, Add add, Get get, Set set, std::uint16_t source)
    {
        add(d);
        const int last = Count<Record>(d, get) - 1;
        Record r{};
        get(d, last, r);
        r.Source = source;
        set(d, last, r);
    }
    static void AddKeys(TDevice& d, int console, int position, const std::vector<model::TKeyRecord>& keys)
    {
        auto entry = ModuleEntryAt(d, console, position);
        for (const auto& r : keys) {
            entry.insert(entry.end(), r.begin(), r.end());
            ++entry[5];
        }
        d.SetSetupData(static_cast<std::uint8_t>(ModuleSlotID(console, position)), entry);
    }

    // Three devices; in the first, fader modules at positions 1 and 2 of console 1 (faders 1-8),
    // the second with a fader overbridge, the Main Module at position 3 and the Central Module on
    // console 2. What names the second fader module's faders 5-7 and the Main Module's keys
    // stands everywhere a logic or audio source stands, among rows that name other things.
    static void Build(TProject& project)
    {
        using namespace model;
        TDevice& d = *project.Device(project.AddDevice());
        project.AddDevice();
        TDevice& third = *project.Device(project.AddDevice());
        const std::uint32_t other = project.Device(1)->GetDeviceID();
        SetConsoles(d, 3);
        SetConsoles(third, 2);
        Place(d, 0, 0, 20);
        Place(d, 0, kFaderPosition, 20);
        Place(d, 0, kFaderPosition + 10, 23);
        Place(d, 0, kMainPosition, 10);
        Place(d, kCentralConsole, 0, 12);
        Place(d, 0, kFader21Position, 21);
        Place(d, kCentralConsole, kFader29Position, 29);
        Place(d, 0, kPushbuttonPosition, 26);
        Place(d, 0, kOverbridgePosition, 13);
        Place(d, 0, k40PushbuttonPosition, 25);
        Place(d, kStudioConsole, kStudioPanelPosition, kStudioPanelType);
        const int id = ModuleEntryAt(d, 0, kMainPosition)[4];
        const auto key = [id](int k) { return static_cast<std::uint16_t>(KeyLogicID(id, k)); };
        AddKeys(d, 0, kMainPosition,
                {test::KeyRecord(0, [](auto& r) { r[31] = 5, r[32] = 5, writeLE16(r, 36, 6); }),
                 test::KeyRecord(1, [&](auto& r) { r[31] = kr::KindDeviceKey, writeBE32(r, kr::DeviceID, other); }),
                 test::KeyRecord(2,
                     [&](auto& r) {
                         r[31] = kr::KindGlobalResource, r[32] = 1;
                         writeBE32(r, kr::DeviceID, other);
                     }),
                 test::KeyRecord(3, [](auto& r) { r[31] = 4, writeBE16(r, 36, kLogicFunctionFirstID + 3); }),
                 test::KeyRecord(4, [](auto& r) { r[31] = 15, r[32] = 31, r[36] = 2; })});
        AddKeys(d, kCentralConsole, 0,
                {test::KeyRecord(0, [](auto& r) { r[31] = 5, r[32] = 5, writeLE16(r, 36, 6); }),
                 test::KeyRecord(1, [&](auto& r) { r[31] = 4, writeBE16(r, 36, key(3)); }),
                 test::KeyRecord(2, [](auto& r) { r[31] = 5, r[32] = 5, writeLE16(r, 36, 2); })});

        for (int i = 0; i < 4; ++i)
            AddFaderChannel(d);
        for (int i = 0; i < 5; ++i)
            AddLogicFunction(d);
        SetSources(d, 0, {key(0), FaderStart(5)});
        SetSources(d, 1, {FaderStart(4)});
        SetSources(d, 2, {FaderStart(1), FaderStart(6), key(3)});
        SetSources(d, 3, {kPlainLogic, FaderStart(5), FaderStart(6)});
        SetSources(d, 4, {key(1), key(2)});
        // The 32 Pushbutton's and the Central Overbridge's keys, faders of the 21 and the 29.
        const int pushbutton = ModuleEntryAt(d, 0, kPushbuttonPosition)[4];
        const int overbridge = ModuleEntryAt(d, 0, kOverbridgePosition)[4];
        AddLogicFunction(d);
        // The 40 Pushbutton's, the Studio Panel's and the Central Module's keys.
        AddKeys(d, 0, k40PushbuttonPosition, {test::KeyRecord(0, [](auto& r) { r[31] = 5, r[32] = 5, writeLE16(r, 36, 6); })});
        AddKeys(d, kStudioConsole, kStudioPanelPosition,
                {test::KeyRecord(0, [](auto& r) { r[31] = 4, writeBE16(r, 36, kLogicFunctionFirstID + 1); })});
        const int pushbutton40 = ModuleEntryAt(d, 0, k40PushbuttonPosition)[4];
        const int studio = ModuleEntryAt(d, kStudioConsole, kStudioPanelPosition)[4];
        const int central = ModuleEntryAt(d, kCentralConsole, 0)[4];
        SetSources(d, 5, {static_cast<std::uint16_t>(KeyLogicID(pushbutton, 2)), FaderStart(9),
                          static_cast<std::uint16_t>(KeyLogicID(overbridge, 1)), FaderStart(13),
                          static_cast<std::uint16_t>(KeyLogicID(pushbutton40, 0)), static_cast<std::uint16_t>(KeyLogicID(studio, 0)),
                          static_cast<std::uint16_t>(KeyLogicID(central, 1))});
        SetGLSource(d, 4, static_cast<std::uint16_t>(KeyLogicID(pushbutton, 0)));
        SetGLSource(d, 5, FaderStart(12));

        for (int i = 0; i < 3; ++i)
            AddOutputFunction(d);
        TOutputFunction out;
        GetOutputFunction(d, 1, out);
        out.Cond.push_back({FaderStart(5), PreFader(5), 0, {}});
        out.Cond.push_back({key(3), PreFader(1), 0, {}});
        out.Cond.push_back({FaderStart(4), kPlainAudio, 0, {}});
        SetOutputFunction(d, 1, out);
        GetOutputFunction(d, 2, out);
        out.Cond.push_back({key(0), PreFader(6), 0, {}});
        SetOutputFunction(d, 2, out);

        for (int i = 0; i < 2; ++i)
            editors::SOFEditor(project, 0).Add();
        TSOFRecord sof;
        GetSOF(d, 0, sof);
        sof.Inputs[0].Count = 3;
        sof.Inputs[0].Sources[0] = {PreFader(4), {}, 0};
        sof.Inputs[0].Sources[1] = {PreFader(5), {}, FaderStart(5)};
        sof.Inputs[0].Sources[2] = {kPlainAudio, {}, key(1)};
        sof.Inputs[1].Count = 2;
        sof.Inputs[1].Sources[0] = {PreFader(0), {}, 0};
        sof.Inputs[1].Sources[1] = {PreFader(6), {}, FaderStart(6)};
        SetSOF(d, 0, sof);

        for (const auto& [list, entries] : std::vector<std::pair<int, std::vector<std::uint16_t>>>{
                 {0, {PreFader(1)}}, {1, {PreFader(4), kPlainAudio}}, {2, {PreFader(5), PreFader(0)}}}) {
            TSourceList l = DefaultSourceList(list);
            for (const std::uint16_t e : entries)
                l.Entries[l.Count++] = {e, static_cast<std::uint16_t>(e + 1), {'E'}};
            SetSourceList(d, list, l);
        }
        SetGLSource(d, 0, kPlainLogic);
        SetGLSource(d, 1, FaderStart(4));
        SetGLSource(d, 2, key(2));
        SetGLSource(d, 3, FaderStart(0));
        SetMonitorBusSource(d, 0, PreFader(4));
        SetMonitorBusSource(d, 1, PreFader(0));
        SetMonitorBusSource(d, 2, PreFader(5));

        TFaderChannel channel;
        GetFaderChannel(d, 1, channel);
        channel.LampSource = key(2);
        channel.ReadySignal = FaderStart(4);
        channel.GlobalResource = 1;
        SetFaderChannel(d, 1, channel);
        GetFaderChannel(d, 2, channel);
        channel.ReadySignal = FaderStart(5);
        channel.LampSource2 = key(4);
        SetFaderChannel(d, 2, channel);
        // Channels 1 and 3 share the first input pool, on faders of each fader module.
        SetPoolName(d, 0, "PoolA");
        SetPoolName(d, 1, "PoolB");
        for (const int number : {1, 3}) {
            GetFaderChannel(d, number, channel);
            channel.PoolFlags = static_cast<std::uint8_t>((channel.PoolFlags & ~kFCHPoolMask) | 1);
            SetFaderChannel(d, number, channel);
        }
        GetFaderChannel(d, 4, channel);
        channel.PoolFlags = static_cast<std::uint8_t>((channel.PoolFlags & ~kFCHPoolMask) | 2);
        SetFaderChannel(d, 4, channel);
        // Channel 2 in the third pool, on fader 6 of the fader module held and on fader 11 of the
        // 21 behind it, with another chain: the first fader of that pool gives its chain.
        SetPoolName(d, 2, "PoolC");
        GetFaderChannel(d, 2, channel);
        channel.PoolFlags = static_cast<std::uint8_t>((channel.PoolFlags & ~kFCHPoolMask) | 3);
        SetFaderChannel(d, 2, channel);
        for (const auto& [fader, number] : std::vector<std::pair<int, int>>{{4, 1}, {5, 2}, {0, 1}, {9, 3}, {13, 3}, {14, 4}}) {
            TFader f;
            f.FaderChannel = static_cast<std::uint8_t>(number);
            f.Count = number == 4 ? 2 : 1;
            f.Chain[0] = 10;
            f.Chain[1] = 10;
            SetFader(d, fader, f);
        }
        TFader limited;
        limited.FaderChannel = 2;
        limited.Count = 1;
        limited.Chain[0] = 12;
        SetFader(d, 10, limited);
        for (const int fader : {4, 1}) {
            TFixedInsert point{static_cast<std::uint8_t>(fader), 3, 0x0101};
            SetFixedInsert(d, fader, point);
        }
        for (const auto& [number, source] : std::vector<std::pair<int, std::uint16_t>>{{0, PreFader(5)}, {1, PreFader(1)}, {2, PreFader(6)}}) {
            TSwitchableInsert point;
            point.Number = static_cast<std::uint8_t>(number);
            point.Source = source;
            point.Label[0] = 'I';
            SetSwitchableInsert(d, number, point);
        }

        for (const std::uint16_t source : {FaderStart(6), key(1), kPlainLogic})
            AddWithSource<TLogicDelay>(d, AddLogicDelay, GetLogicDelay, SetLogicDelay, source);
        for (const std::uint16_t source : {FaderStart(5), key(0)})
            AddWithSource<TScript>(d, AddScript, GetScript, SetScript, source);
        for (const std::uint16_t source : {PreFader(4), PreFader(0), PreFader(6)})
            AddWithSource<TLevelDetect>(d, AddLevelDetect, GetLevelDetect, SetLevelDetect, source);
        TUserGroups groups;
        GetUserGroups(d, groups);
        groups.PinLogic1 = key(0);
        groups.PinLogic2 = FaderStart(6);
        SetUserGroups(d, groups);
        auto header = d.GetHeader();
        writeBE16(header, dh::PreparationLogic, key(4));
        d.SetHeader(header, true);

        std::array<std::uint8_t, kPotNameWidth> name{};
        std::memcpy(name.data(), "MicBoss", 7);
        SetPotName(d, 10 * id + 1, name);
        // Cards in two slots of the frame, one of them a MADI card, for the frame I/O page's edits.
        YesPrompter yes;
        const app::frameio::FrameCardContext cards{project, 0, 1, 0, yes};
        ASSERT_TRUE(app::frameio::SlotTypeSelectorChange(cards, 1, 1));
        ASSERT_TRUE(app::frameio::SlotTypeSelectorChange(cards, 2, 3));
        TGlobalResource resource;
        AddGlobalResource(project, resource);
        TGlobalPoolRecord pool;
        pool.SourceDevice = other;
        SetGlobalPoolLines(d, pool);
    }

    // What Build makes, made once: every run starts from a copy of its project block and images,
    // which is quicker than building it anew.
    struct Made {
        std::array<std::uint8_t, TProject::HeaderSize> Header{};
        std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> Entries;
        std::vector<std::vector<std::uint8_t>> Images;
    };
    static const Made& Template()
    {
        static const Made made = [] {
            Made m;
            TProject p;
            Build(p);
            m.Header = p.GetHeader();
            const auto block = p.Block();
            model::EntryRef entry;
            std::uint8_t key = 0;
            for (model::EntryWalker walk(block, TProject::HeaderSize, block.size(), block.size()); walk.Next(entry, key);) {
                const auto payload = block.subspan(entry.offset + model::EntryHeadSize, entry.length);
                m.Entries.emplace_back(key, std::vector<std::uint8_t>(payload.begin(), payload.end()));
            }
            for (int d = 0; d < p.DeviceCount(); ++d)
                m.Images.push_back(p.Device(d)->GetAllData());
            return m;
        }();
        return made;
    }
    static void Copy(TProject& p)
    {
        const Made& made = Template();
        for (const auto& image : made.Images)
            ASSERT_TRUE(p.Device(p.AddDevice())->SetAllData(image));
        p.SetHeader(made.Header);
        // Each entry written goes in front of the others.
        for (auto e = made.Entries.rbegin(); e != made.Entries.rend(); ++e)
            ASSERT_TRUE(p.SetProjData(e->first, e->second));
    }

    // Where two devices differ: header bytes, setup entries and structures by their keys (each
    // write puts its entry in front, so the order of the entries is the order of the writes, and
    // the sizes of the areas follow the entries).
    // The global logics' senders are compared by logic, unless senderOrder: each sender a pass
    // changes goes to the end of their list, and a cut changes the held ones before the edits
    // where the module in place has them changed after, so an edit that writes a sender itself
    // leaves the same senders in another order.
    static std::string Differences(TDevice& a, TDevice& b, bool senderOrder)
    {
        std::string out;
        if (!senderOrder)
            for (int logic = 0; logic < 256; ++logic)
                if (model::GetGLSource(a, logic) != model::GetGLSource(b, logic))
                    out += " the sender of global logic " + std::to_string(logic);
        for (std::size_t at = 0; at < TDevice::HeaderSize; ++at)
            if (a.Header()[at] != b.Header()[at] && (at < model::dh::SetupCount || at > model::dh::StructCount))
                out += " header " + std::to_string(at);
        const Entries first = EntriesOf(a);
        const Entries second = EntriesOf(b);
        for (int id = 0; id < 256; ++id) {
            const auto key = static_cast<std::size_t>(id);
            if (first.Setup[key] != second.Setup[key])
                out += " entry " + std::to_string(id);
            if ((senderOrder || id != model::stGLAssign) && first.Structures[key] != second.Structures[key])
                out += " structure " + std::to_string(id);
        }
        if (a.Waits() || b.Waits())
            out += " a cut still waits";
        return out;
    }
    // The payload of each setup entry and structure by its key, read in one walk of the image.
    struct Entries {
        std::array<std::vector<std::uint8_t>, 256> Setup;
        std::array<std::vector<std::uint8_t>, 256> Structures;
    };
    static Entries EntriesOf(TDevice& d)
    {
        Entries entries;
        const auto image = d.GetAllData();
        const std::size_t setupEnd = TDevice::HeaderSize + readBE16(image, model::dh::SetupSize);
        const std::size_t structEnd = setupEnd + readBE16(image, model::dh::StructSize);
        const auto walk = [&image](std::array<std::vector<std::uint8_t>, 256>& into, std::size_t start, std::size_t end,
                                   std::size_t count) {
            model::EntryRef entry;
            std::uint8_t key = 0;
            for (model::EntryWalker walker(image, start, end, count); walker.Next(entry, key);) {
                const auto payload = std::span(image).subspan(entry.offset + model::EntryHeadSize, entry.length);
                if (into[key].empty())
                    into[key].assign(payload.begin(), payload.end());
            }
        };
        walk(entries.Setup, TDevice::HeaderSize, setupEnd, image[model::dh::SetupCount]);
        walk(entries.Structures, setupEnd, structEnd, image[model::dh::StructCount]);
        return entries;
    }
    // The devices of two projects, but the one numbered skip.
    // A device the edits added is left out: a copy of the device a module is held from is made as
    // the device leaves the program, as Delete Module leaves it (the cut module stays on the
    // clipboard), where with the module in place it takes the module along.
    static std::string Differences(TProject& a, TProject& b, bool senderOrder, int skip = -1)
    {
        std::string out;
        for (int d = 0; d < std::min({a.DeviceCount(), b.DeviceCount(), kDevices}); ++d)
            if (d != skip)
                if (const std::string diff = Differences(*a.Device(d), *b.Device(d), senderOrder); !diff.empty())
                    out += " device " + std::to_string(d + 1) + ":" + diff;
        if (a.DeviceCount() != b.DeviceCount())
            out += " a device more or less";
        return out;
    }

    // The three ways the same edits are made: while the module is held (its paste, or its end
    // when thrown away, after them), with the module in place (then cut or copied and pasted),
    // and with the module in place, then deleted with Delete Module.
    enum class Way { Held, Placed, Deleted };
    struct Run {
        TProject Project;
        ModuleClipboard Clipboard;
        // The edits moved or removed the module itself or its device, or the device it goes into,
        // which has no counterpart while it is held.
        bool ModuleMoved = false;
        // The paste was refused: an edit placed a module where it goes.
        bool Refused = false;
        // Where the device the module goes into is after the edits (one deleted in front of it).
        int Target = -1;
    };
    // editAlone: the edits only, with the module in place, which a paste back must come to.
    void Play(Run& run, const Case& c, const std::vector<int>& sequence, std::uint32_t seed, std::deque<int> given, Way way,
              bool editAlone = false)
    {
        Copy(run.Project);
        TDevice& home = Home(run.Project);
        TDevice* target = run.Project.Device(2);
        const auto stays = [&run](const TDevice* d) {
            for (int i = 0; i < run.Project.DeviceCount(); ++i)
                if (run.Project.Device(i) == d)
                    return true;
            return false;
        };
        const auto yes = [](const std::string&) { return true; };
        const auto take = [&] {
            const auto refused = c.Cut ? run.Clipboard.Cut(home, c.HeldConsole, c.Position, yes)
                                       : run.Clipboard.Copy(home, c.HeldConsole, c.Position, yes);
            ASSERT_FALSE(refused.has_value()) << refused->Text;
        };
        if (way == Way::Held)
            take();
        Picks pick(seed, static_cast<std::uint8_t>(ModuleSlotID(c.HeldConsole, c.Position)), std::move(given));
        for (const int e : sequence) {
            pick.NextEdit();
            Edits()[static_cast<std::size_t>(e)].Run(run.Project, pick);
        }
        // The device the module is held from, or the one it goes into, deleted.
        if (!stays(&home) || !stays(target)) {
            run.ModuleMoved = true;
            return;
        }
        for (int i = 0; i < run.Project.DeviceCount(); ++i)
            if (run.Project.Device(i) == target)
                run.Target = i;
        if (way != Way::Held) {
            if (ModuleEntryAt(home, c.HeldConsole, c.Position).empty() ||
                model::ModuleType(ModuleEntryAt(home, c.HeldConsole, c.Position)) != c.Type) {
                run.ModuleMoved = true;
                return;
            }
            if (way == Way::Deleted) {
                RemoveConsoleModule(home, c.HeldConsole, c.Position);
                return;
            }
            if (editAlone)
                return;
            take();
        }
        if (c.Console == kThrownAway) {
            run.Clipboard = ModuleClipboard{};
            return;
        }
        TDevice& into = c.Console == kIntoAnotherDevice ? *target : home;
        const int console = std::max(c.Console, 0);
        // An edit that placed a module where the paste goes has it refused, in both runs alike.
        const bool taken = !ModuleEntryAt(into, console, c.Target).empty();
        const auto refused = run.Clipboard.Paste(into, console, c.Target, yes);
        run.Refused = refused.has_value();
        ASSERT_EQ(taken, refused.has_value()) << (refused ? refused->Text : "pasted");
        // The Studio Panel's paste does nothing: its cut waits until the clipboard takes another
        // module, which ends it as one thrown away.
        if (c.Type == kStudioPanelType)
            run.Clipboard = ModuleClipboard{};
    }

    // True when the edits made while the module is held leave the project as with the module in
    // place, and a cut that ends elsewhere leaves its device as Delete Module does.
    bool Same(const Case& c, const std::vector<int>& sequence, std::uint32_t seed, const std::deque<int>& given = {},
              bool senderOrder = false)
    {
        std::string edits;
        for (const int e : sequence)
            edits += std::string(" / ") + Edits()[static_cast<std::size_t>(e)].Name;
        SCOPED_TRACE(CaseName(c) + ", seed " + std::to_string(seed) + ":" + edits);
        Run held;
        Play(held, c, sequence, seed, given, Way::Held);
        if (HasFatalFailure())
            return false;
        if (held.ModuleMoved)
            return true;
        std::string differences;
        if (c.Console != kThrownAway) {
            // A paste back is measured against the edits alone, so that a fault of the cut and
            // paste themselves shows; one refused (an edit took the place) against the same cut
            // and paste refused.
            const bool editAlone = PastedBack(c) && !held.Refused;
            Run placed;
            Play(placed, c, sequence, seed, given, Way::Placed, editAlone);
            if (HasFatalFailure())
                return false;
            if (!placed.ModuleMoved) {
                differences += Differences(held.Project, placed.Project, senderOrder);
                // Byte 4 of a fader module is the number a paste gives it.
                const auto asMade = [](std::optional<std::vector<std::uint8_t>> entry) {
                    if (entry && entry->size() > 4 && model::IsFaderFamily(model::ModuleType(*entry)))
                        (*entry)[4] = 0;
                    return entry;
                };
                if (!editAlone && asMade(held.Clipboard.Held()) != asMade(placed.Clipboard.Held()))
                    differences += " the module held";
            }
        }
        if (EndsElsewhere(c)) {
            Run deleted;
            Play(deleted, c, sequence, seed, given, Way::Deleted);
            if (HasFatalFailure())
                return false;
            // The device the module went into holds it, where Delete Module left none.
            if (!deleted.ModuleMoved)
                if (const std::string diff = Differences(held.Project, deleted.Project, senderOrder,
                                                         c.Console == kIntoAnotherDevice ? held.Target : -1);
                    !diff.empty())
                    differences += " against Delete Module:" + diff;
        }
        EXPECT_EQ("", differences);
        return differences.empty();
    }

    static int EditNamed(const char* name)
    {
        for (std::size_t e = 0; e < Edits().size(); ++e)
            if (std::strcmp(Edits()[e].Name, name) == 0)
                return static_cast<int>(e);
        ADD_FAILURE() << "no edit " << name;
        return 0;
    }

    model::RecordHooks saved;
    // The fitting a drawn edit runs may write its report: into a folder of the test's own.
    struct ReportFolder {
        ReportFolder()
        {
            std::string pattern = ::testing::TempDir() + "heldedits-XXXXXX";
            if (const char* made = mkdtemp(pattern.data()))
                Path = std::string(made) + "/";
        }
        ~ReportFolder()
        {
            if (!Path.empty())
                std::filesystem::remove_all(Path);
        }
        std::string Path;
    };
    ReportFolder reports;
    model::QuietModelHost host;
};

// What users met: a reference taken by a cut and lost, or put into another row, by an edit of
// the rows around it; the rows named as the windows name them.
TEST_F(HeldEdits, TheRowsAroundAHeldReferenceMoveAsAroundAPlacedOne)
{
    struct Reproduction {
        int Position;
        std::vector<const char*> Edits;
        std::deque<int> Picks;
    };
    const Reproduction reproductions[] = {
        // The function names Main key 0 and fader 6's start; the row of the key removed.
        {kFaderPosition, {"remove a logic function's source"}, {0, 0}},
        {kMainPosition, {"remove a logic function's source"}, {0, 1}},
        // [Default, fader 6's start and pre-fader, Main key 3, ...]: the fader's row dragged
        // below the key's, one row removed in front of the key's.
        {kFaderPosition, {"drag an output function's row"}, {1, 0, 1}},
        {kMainPosition, {"drag an output function's row"}, {1, 1, 0}},
        {kMainPosition, {"remove an output function's source"}, {1, 0}},
        // A row inserted, then the key's row removed: the new row stays the user's.
        {kMainPosition, {"insert an output function's source", "remove an output function's source"}, {1, 1, 1}},
        // A super output function's source removed in front of the held ones.
        {kFaderPosition, {"SOFEditor::RemoveSource"}, {0, 0, 2}},
        {kMainPosition, {"SOFEditor::RemoveSource"}, {0, 0, 1}},
        // Source list 1 emptied: lists 2 and 3 keep their own entries.
        {kFaderPosition, {"SelectorSourceLists::Clear"}, {0}},
        // Global logic 1's sender changed: global logic 2 keeps fader 5's start.
        {kFaderPosition, {"send a global logic"}, {0}},
        // A program bus deleted, a pot renamed, an insert point cleared.
        {kFaderPosition, {"DeleteProgramBus"}, {0}},
        {kMainPosition, {"rename a pot"}, {0}},
        {kFaderPosition, {"InsertPoints::Clear"}, {0}},
    };
    for (const Reproduction& r : reproductions) {
        std::vector<int> sequence;
        for (const char* name : r.Edits)
            sequence.push_back(EditNamed(name));
        for (const Case& c : AllCases())
            if (c.HeldConsole == 0 && c.Position == r.Position && c.Cut && c.Console == 0)
                Same(c, sequence, 0, r.Picks);
    }
}

// The first fader channel's pool set to "None" empties the chains of its faders, a held module's
// as a placed one's; set to the second pool, they take that pool's chain. The Main Module cut from
// between the fader modules swapped in front of it comes back with the global logics' senders as
// they stand with it in place.
TEST_F(HeldEdits, EditsOverEveryFaderReachAHeldModulesFaders)
{
    struct Reproduction {
        const char* Edit;
        std::deque<int> Picks;
        bool FaderModulesOnly;
    };
    const Reproduction reproductions[] = {
        {"FaderChannelEditor::SetPool", {0, 0}, true},
        {"FaderChannelEditor::SetPool", {0, 2}, true},
        {"ChannelAssignment::RemoveFunction", {0, 0, 0}, true},
        // Channel 2 assigned to fader 1: the first fader of its pool, fader 6 of the module held,
        // gives its chain, where it stands among the placed ones.
        {"ChannelAssignment::Assign", {0, 0, 2}, true},
        // Channel 4 is on fader 15 of the 29 alone: while the 29 is held, the page offers it to
        // no fader.
        {"assign a channel the page offers to a fader", {0, 0, 0}, true},
        // The fader module in front and the Main Module change places around the cut one.
        {"SwapConsoleModules", {0, 0, 2}, false},
    };
    for (const Reproduction& r : reproductions)
        for (const Case& c : AllCases()) {
            const bool faderModule = model::IsFaderModule(c.Type);
            if (r.FaderModulesOnly ? faderModule : c.HeldConsole == 0 && c.Position == kFaderPosition)
                Same(c, {EditNamed(r.Edit)}, 0, r.Picks, true);
        }
}

// Every function the headers declare that can change a device or the project is drawn, or named
// above with the reason it is left out; a header the compiler could not read fails here by its
// words. The names above are all found.
TEST_F(HeldEdits, TheDrawTakesEveryFunctionThatChangesADeviceOrTheProject)
{
    const char* const undrawn[] = {
#include "editundrawn.inc"
    };
    const std::vector<Edit>& declared = Declared();
    for (const char* name : undrawn)
        EXPECT_TRUE(LeftOut(name)) << name
                                   << (std::string_view(name).find(" could not read") != std::string_view::npos
                                           ? ""
                                           : " can change a device but is neither drawn nor left out with a reason");
    std::vector<std::string_view> found(std::begin(undrawn), std::end(undrawn));
    int drawn = 0;
    for (const Edit& e : declared) {
        found.emplace_back(e.Name);
        drawn += LeftOut(e.Name) ? 0 : 1;
    }
    for (const LeftOutGroup& g : LeftOutGroups())
        for (const std::string_view name : g.Names)
            EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                    [name](std::string_view f) { return f == name || f.substr(0, f.find("::")) == name; }))
                << name << " is left out, but the draw finds no such function";
    const std::size_t made = static_cast<std::size_t>(drawn);
    std::cout << "The draw found " << found.size() << " functions that can change a device or the project, drew " << made
              << " and leaves " << found.size() - made << " out; " << Edits().size() - made << " edits more are made by hand.\n";
}

// One to three edits drawn from every command above, each sequence between one way of holding and
// pasting a module, the ways taken in turn. Four sequences a way draw each command about once
// (some 250 sequences, seconds with the sanitizers, beside the test of each command alone). The
// seeds after them found a difference in a longer draw by hand (3,000 sequences): 2082, a lamp row
// dropped on a key that loads a channel setup to a fader of the module cut and thrown away.
TEST_F(HeldEdits, RandomEditsWhileAModuleIsHeldLeaveTheProjectAsWithTheModuleInPlace)
{
    constexpr std::size_t kSequencesPerWay = 4;
    const auto& cases = AllCases();
    const std::uint32_t sequences = static_cast<std::uint32_t>(kSequencesPerWay * cases.size());
    const auto drawn = [&](std::uint32_t seed) {
        std::mt19937 draw(seed);
        std::vector<int> sequence(1 + draw() % 3);
        for (int& e : sequence)
            e = static_cast<int>(draw() % Edits().size());
        return Same(cases[seed % cases.size()], sequence, seed);
    };
    int failed = 0;
    for (std::uint32_t seed = 1; seed <= sequences && failed < 5; ++seed)
        if (!drawn(seed))
            ++failed;
    // Seeds of the longer draw that once found a difference.
    for (const std::uint32_t seed : {2082u})
        drawn(seed);
}

// Each command once, alone, for one way of holding and pasting; the ways are taken with a stride,
// so that the commands of one header meet every kind of module.
TEST_F(HeldEdits, EachEditAloneWhileAModuleIsHeldLeavesTheProjectAsWithTheModuleInPlace)
{
    // Prime to the number of ways, so that every way comes in turn.
    constexpr std::size_t kStride = 5;
    const auto& cases = AllCases();
    int failed = 0;
    for (std::size_t e = 0; e < Edits().size() && failed < 5; ++e)
        if (!Same(cases[(kStride * e) % cases.size()], {static_cast<int>(e)}, static_cast<std::uint32_t>(e)))
            ++failed;
}

} // namespace
