// The main window as host of the audio and logic editors and of the two source windows.

#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <string_view>

#include "app/appforms.h"
#include "app/mainform.h"
#include "app/processform.h"
#include "client/eventpump.h"
#include "controls/progressshown.h"
#include "editors/audio/audiotabpage.h"
#include "editors/audio/channelassignmentpage.h"
#include "editors/audio/faderchannelframe.h"
#include "editors/audio/fixedprocessingpage.h"
#include "editors/audio/outfktpagewidget.h"
#include "editors/audio/outputroutingwidget.h"
#include "editors/audio/sofframe.h"
#include "editors/sources/audioreswin.h"
#include "editors/sources/audiosourcetree.h"
#include "editors/sources/reswindow.h"
#include "model/project.h"
#include "platform/tabrows.h"
#include "platform/text1252.h"

namespace kvr::app {

bool TCX4AppForm::SelectNextRoutingAfterAssign() const
{
    return FPrefs.SelectNextOutputRouting();
}

// Nothing happens without ProcessForm; the bar gets its range and position before the window is
// shown.
void TCX4AppForm::ShowProgress(int Minimum, int Maximum, int Position)
{
    if (!ProcessForm)
        return;
    controls::ShowProgress(*ProcessForm->ProgressBar, Minimum, Maximum, Position);
    ProcessForm->show();
}

void TCX4AppForm::HideProgress()
{
    if (ProcessForm)
        ProcessForm->hide();
}

void TCX4AppForm::PumpMessages()
{
    kvr::client::LetEventsThrough();
}

// Returns the window pointer as held, which is null if the window does not exist.
editors::LogicSourcePicker* TCX4AppForm::LogicSources()
{
    return ResWindow;
}

editors::AudioSourcePicker* TCX4AppForm::AudioSources()
{
    return AudioResWin;
}

// Acts only when both windows exist. With no current device the audio window is just told -1 and
// neither tree is rebuilt; otherwise the logic tree is rebuilt, and the audio window gets its
// filter and device before its tree is rebuilt, so the tree reflects both.
void TCX4AppForm::SourceWindowsFollowDevice()
{
    if (!AudioResWin || !ResWindow)
        return;
    if (FCurDevice < 0) {
        AudioResWin->SetDeviceIndex(-1);
        return;
    }
    ResWindow->BuildSourceTree();
    // Rotary monitor selectors are offered only while the key editor asks for them.
    AudioResWin->SetGroupFilter(AudioResWin->GroupFilter() & ~editors::afRotaryMonitorSelect);
    AudioResWin->SetDeviceIndex(FCurDevice);
    AudioResWin->BuildSourceTree();
}

// Rebuilds whichever of the two trees exists.
void TCX4AppForm::RebuildSourceWindows()
{
    if (ResWindow)
        ResWindow->BuildSourceTree();
    if (AudioResWin)
        AudioResWin->BuildSourceTree();
}

} // namespace kvr::app

namespace kvr::app {

namespace {
// Captions in tab order; kInsertsTab and kGlobalPoolTab index into this list (8 is Inserts, 9 is
// Global Pool), so reordering it means updating both constants.
constexpr const char* AudioTabs[] = {"Monitor Functions", "Mixing Functions", "Input Pools", "Synchronisation",
                                     "Potentiometer", "Mute Logics", "Selector Source Lists", "Group Logic",
                                     "Inserts", "Global Pool"};
constexpr int kInsertsTab = 8;
constexpr int kGlobalPoolTab = 9;

// The frame a tab holds, if any.
std::optional<editors::AudioFrame> TabFrame(int Tab)
{
    // Only the Inserts and Global Pool tabs carry a frame; every other index, including -1, gives
    // none.
    if (Tab == kInsertsTab)
        return editors::AudioFrame::Insert;
    if (Tab == kGlobalPoolTab)
        return editors::AudioFrame::GlobalPool;
    return std::nullopt;
}
} // namespace

// FAudioPages is made before the panel check, so it exists even when the audio panel is missing.
// The tabs are first added as empty widgets, then filled with their pages and frames; each
// optional panel that is present gets a zero-margin layout holding its page, and the fader panel
// gets a frame factory.
void TCX4AppForm::BuildAudioSystemPage()
{
    FAudioPages = std::make_unique<editors::AudioPageHost>(*this, *this);
    auto* panel = findChild<QWidget*>(editors::kAudioPanel);
    if (!panel)
        return;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl2 = new platform::TabPages(panel);
    PageControl2->setObjectName("PageControl2");
    for (const char* caption : AudioTabs) {
        auto* tab = new QWidget(PageControl2);
        PageControl2->addTab(tab, platform::fromCp1252(caption));
    }
    // Gives the Global Pool tab an object name so it can be found by name.
    PageControl2->widget(kGlobalPoolTab)->setObjectName("GlobalPoolTab");
    editors::BuildAudioTabPages(*this, PageControl2);
    editors::InstallAudioTabFrames(*this, *FAudioPages, PageControl2);
    if (auto* sof = findChild<QWidget*>(editors::kSOFPanel))
        editors::InstallSOFFrame(*this, *FAudioPages, sof);
    if (auto* assi = findChild<QWidget*>(editors::kAssiPanel)) {
        auto* assiLayout = new QVBoxLayout(assi);
        assiLayout->setContentsMargins(0, 0, 0, 0);
        AssignmentPage = new editors::TChannelAssignmentPage(*this, assi);
        assiLayout->addWidget(AssignmentPage);
    }
    if (auto* outFkt = findChild<QWidget*>(editors::kOutFktPanel)) {
        auto* outFktLayout = new QVBoxLayout(outFkt);
        outFktLayout->setContentsMargins(0, 0, 0, 0);
        OutputFunctionsPage = new editors::TOutputFunctionsPage(*this, outFkt);
        outFktLayout->addWidget(OutputFunctionsPage);
    }
    if (auto* routing = findChild<QWidget*>(editors::kOutputRoutePanel)) {
        auto* routingLayout = new QVBoxLayout(routing);
        routingLayout->setContentsMargins(0, 0, 0, 0);
        OutputRoutingPage = new editors::TOutputRoutingPage(*this, routing);
        routingLayout->addWidget(OutputRoutingPage);
    }
    if (auto* fix = findChild<QWidget*>(editors::kFixFunctionPanel)) {
        auto* fixLayout = new QVBoxLayout(fix);
        fixLayout->setContentsMargins(0, 0, 0, 0);
        FixedProcessingPage = new editors::TFixedProcessingPage(*this, fix);
        fixLayout->addWidget(FixedProcessingPage);
    }
    layout->addWidget(PageControl2);
    if (auto* faders = findChild<QWidget*>(editors::kFaderChannelPanel)) {
        // This layout must exist before the factory runs, since each frame it makes is added to
        // faders->layout().
        auto* faderLayout = new QVBoxLayout(faders);
        faderLayout->setContentsMargins(0, 0, 0, 0);
        FAudioPages->SetFrameFactory(editors::AudioFrame::FaderChannel,
                                     [this, faders](int Device) -> std::unique_ptr<editors::EditorFrame> {
                                         // No project or no such device gives no frame; otherwise
                                         // the frame is parented to the fader panel, added to its
                                         // layout and returned as a unique_ptr.
                                         model::TProject* project = Project();
                                         if (!project || !project->Device(Device))
                                             return nullptr;
                                         auto frame = std::make_unique<editors::TFaderChannelFrame>(
                                             *this, *project, Device, faders);
                                         faders->layout()->addWidget(frame.get());
                                         return frame;
                                     });
    }
    // Choosing a tab leaves the old one (its frame goes) and shows the new one, however the user
    // changed it: a press, the wheel or the arrow keys.
    connect(PageControl2, &QTabWidget::currentChanged, this, [this](int Tab) {
        // QTabWidget reports -1 when no tab is current; that case shows nothing.
        if (Tab >= 0)
            ShowAudioTab(Tab);
    });
}

// Hides the old tab before FAudioTab changes, since both hide steps read the old index, then shows
// the new one. Going from 8 to 9 hides the Insert frame and shows the Global Pool frame; a tab
// with no frame only has its page hidden or shown. FAudioPages is dereferenced as is, so
// BuildAudioSystemPage must have run.
void TCX4AppForm::ShowAudioTab(int Tab)
{
    if (const auto frame = TabFrame(FAudioTab))
        FAudioPages->TabHide(*frame);
    if (auto* page = editors::AudioTabPageOf(PageControl2->widget(FAudioTab)))
        page->TabHide();
    FAudioTab = Tab;
    if (const auto frame = TabFrame(FAudioTab))
        FAudioPages->TabShow(*frame);
    if (auto* page = editors::AudioTabPageOf(PageControl2->widget(FAudioTab)))
        page->TabShow();
}

// Re-runs ShowAudioTab for the current tab, so when it equals FAudioTab that tab is hidden and
// shown again.
void TCX4AppForm::ShowActiveAudioTab()
{
    if (PageControl2)
        ShowAudioTab(PageControl2->currentIndex());
}

void TCX4AppForm::FillPage(const char* Panel)
{
    // Names are compared by content, not by pointer; a name matching no built page does nothing.
    const std::string_view panel(Panel);
    if (AssignmentPage && panel == editors::kAssiPanel)
        AssignmentPage->FillChannelAssignment();
    if (OutputFunctionsPage && panel == editors::kOutFktPanel)
        OutputFunctionsPage->FillOutputFunctions();
    if (OutputRoutingPage && panel == editors::kOutputRoutePanel)
        OutputRoutingPage->FillOutputRouting();
    if (FixedProcessingPage && panel == editors::kFixFunctionPanel)
        FixedProcessingPage->FillFixedProcessing();
}

void TCX4AppForm::WriteBackOutputRouting()
{
    if (OutputRoutingPage)
        OutputRoutingPage->Rules().WriteBack();
}

void TCX4AppForm::ScheduleFaderConfigurationHide(bool Start)
{
    // True arms Timer2 and false cancels it; Timer2 must exist.
    if (Start)
        Timer2->start();
    else
        Timer2->stop();
}

void TCX4AppForm::ShowPanel(const char* Panel, bool Visible)
{
    // An unknown panel name is ignored.
    if (auto* panel = findChild<QWidget*>(Panel))
        panel->setVisible(Visible);
}

bool TCX4AppForm::PanelVisible(const char* Panel) const
{
    const auto* panel = findChild<QWidget*>(Panel);
    // A missing panel counts as not visible; isHidden reads only the panel's own flag, not its
    // parents'.
    return panel && !panel->isHidden();
}

} // namespace kvr::app
