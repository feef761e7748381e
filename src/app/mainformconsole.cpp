// The console page of the main window: the console editor's state and clipboard live here for the
// whole run; the window serves the page as its console host.

#include "app/mainform.h"

#include "app/appforms.h"
#include "console/audiosourcefollow.h"
#include "console/consolehost.h"
#include "console/keyeditor.h"
#include "console/moduleplacement.h"
#include "console/pages/consolepage.h"
#include "console/pages/keyoptionspanel.h"
#include "console/pages/keysourcepicker.h"
#include "editors/sources/audioreswin.h"
#include "editors/sources/reswindow.h"
#include "editors/sources/sourcedrag.h"
#include "editors/common/sourcepicker.h"
#include "model/project.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace kvr::app {

namespace {

// The console page's host; it also serves the key options as their source windows and is the
// windows' target of the key's kinds.
class MainConsoleHost : public console::ConsoleHost, public console::KeySourcePicker, public editors::SourceTarget {
public:
    // Holds the form by reference; the form owns this host through FConsoleHost.
    explicit MainConsoleHost(TCX4AppForm& form) : form_(form) {}

    // Aims the source window at this host for the kind, opens it as a picker and preselects the
    // stored source; a window not yet created makes the call do nothing.
    void Pick(console::SourceWindow window, int kind, std::uint16_t stored) override
    {
        if (window == console::SourceWindow::Logic && ResWindow) {
            ResWindow->SetTarget(kind, this);
            ResWindow->SetTargetKind(kind);
            ResWindow->ShowPicker();
            ResWindow->SelectLogicSource(stored);
        } else if (window == console::SourceWindow::Audio && AudioResWin) {
            AudioResWin->SetTarget(kind, this);
            AudioResWin->SetTargetKind(kind);
            AudioResWin->SelectAudioSource(stored);
            AudioResWin->ShowPicker();
        }
    }
    // Targets the window as Pick does, but assigns the dropped source at once with no picker
    // shown.
    void AssignDropped(console::SourceWindow window, int kind) override
    {
        if (window == console::SourceWindow::Logic && ResWindow) {
            ResWindow->SetTarget(kind, this);
            ResWindow->SetTargetKind(kind);
            ResWindow->Assign(editors::AssignSender::Page);
        } else if (window == console::SourceWindow::Audio && AudioResWin) {
            AudioResWin->SetTarget(kind, this);
            AudioResWin->SetTargetKind(kind);
            AudioResWin->Assign();
        }
    }
    bool IsSourceDrag(console::SourceWindow window, const QMimeData* data) const override
    {
        return editors::IsSourceDrag(data, window == console::SourceWindow::Logic ? editors::SourceDragKind::Logic
                                                                                 : editors::SourceDragKind::Audio);
    }

    // Kind 1 of the logic window writes only into a selected row of the showing lamp-source list.
    editors::TargetSelection Selection(int kind) override
    {
        // Kinds other than the lamp-source row get element 0; the lamp row is read only in key
        // mode with GroupBox2 visible, else Element keeps its default-constructed value.
        editors::TargetSelection selection;
        console::ConsolePage* page = form_.ConsolePageWidget;
        if (kind != console::kLampSourceRowKind)
            selection.Element = 0;
        else if (page && form_.FConsoleState.PageMode == console::pmKeys && page->GroupBox2->isVisible())
            selection.Element = page->KeyOptions->SelectedLampRow();
        return selection;
    }
    // Null unless a device, a selected key (0 or more) and a slot position all exist. Otherwise it
    // refills the single key_ member and returns its address, so callers share one object and each
    // call overwrites what the last one set.
    editors::KeyEdit* EditedKey() override
    {
        const auto& state = form_.FConsoleState;
        model::TDevice* device = CurrentDevice();
        if (!device || state.SelectedKey < 0 || !console::IsSlotPosition(state.SelectedSlot))
            return nullptr;
        // Points into the form's console state instead of copying the record.
        key_.Record = &form_.FConsoleState.SelectedKeyRecord;
        key_.ModuleSlot = console::ModuleSlotID(state.SelectedConsole, state.SelectedSlot);
        key_.Own = console::IndependentKeyTicked(state, *device);
        return &key_;
    }
    // Kind and source are ignored; any change redraws the whole console page once it is built.
    void Refresh(int, const editors::PickedSource&) override
    {
        if (form_.ConsolePageWidget)
            form_.ConsolePageWidget->Refresh();
    }

    // Null with no project or a negative FCurDevice; otherwise the project's result for that index
    // is passed through.
    model::TDevice* CurrentDevice() override
    {
        model::TProject* project = CurrentProject();
        return project && form_.FCurDevice >= 0 ? project->Device(form_.FCurDevice) : nullptr;
    }
    model::TProject* CurrentProject() override { return form_.FProject ? form_.FProject->Model() : nullptr; }
    int CurrentDeviceIndex() override { return form_.FCurDevice; }
    void UpdateResourceGauges() override { form_.UpdateResourceGauges(); }
    void RebuildSourceWindows() override { form_.RebuildSourceWindows(); }
    // Applies the steps in their given order to the audio source window, or none when that window
    // is absent. SetFilter replaces the filter, ClearFilterBits only removes bits: a filter of
    // 0b1011 with Value 0b0010 becomes 0b1001.
    void FollowAudioSources(const std::vector<console::AudioSourceStep>& steps) override
    {
        editors::AudioSourcePicker* window = form_.AudioSources();
        if (!window)
            return;
        for (const console::AudioSourceStep& step : steps) {
            switch (step.What) {
            case console::AudioSourceStep::SetFilter: window->SetGroupFilter(step.Value); break;
            case console::AudioSourceStep::ClearFilterBits: window->SetGroupFilter(window->GroupFilter() & ~step.Value); break;
            case console::AudioSourceStep::SetDevice: window->SetDeviceIndex(step.Value); break;
            case console::AudioSourceStep::Rebuild: window->BuildSourceTree(); break;
            }
        }
    }
    // Ignores its argument and prints the module selected in the console state.
    void PrintModuleLayout(int) override { form_.PrintSelectedModule(); }
    void ShowModule() override {}
    TKVRLog* Log() override { return &form_.KVRLog; }

private:
    TCX4AppForm& form_;
    editors::KeyEdit key_;
};

} // namespace

// Nothing is built, not even the host, when no ConsolePanel child exists.
void TCX4AppForm::BuildConsolePage()
{
    auto* panel = findChild<QWidget*>("ConsolePanel");
    if (!panel)
        return;
    // The host must exist first, because the page keeps a reference to it.
    FConsoleHost = std::make_unique<MainConsoleHost>(*this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    ConsolePageWidget = new console::ConsolePage(FConsoleState, FModuleClipboard, *FConsoleHost, panel);
    // The cast holds because FConsoleHost was just made as a MainConsoleHost; the key options pick
    // sources through the same object.
    ConsolePageWidget->KeyOptions->Picker = static_cast<MainConsoleHost*>(FConsoleHost.get());
    layout->addWidget(ConsolePageWidget);
}

void TCX4AppForm::ShowConsolePage()
{
    // Shown only while a current device exists.
    if (ConsolePageWidget && FConsoleHost->CurrentDevice())
        ConsolePageWidget->ShowConsolePage();
}

void TCX4AppForm::HideConsolePage()
{
    auto* panel = findChild<QWidget*>("ConsolePanel");
    // isHidden reads only the panel's own flag, so a panel inside a hidden parent still counts as
    // shown here.
    if (ConsolePageWidget && panel && !panel->isHidden())
        ConsolePageWidget->HideConsolePage();
}

void TCX4AppForm::ConsoleProjectClosed()
{
    // Only the state hears of the close; the page and host stay in place.
    FConsoleState.ProjectClosed();
}

} // namespace kvr::app
