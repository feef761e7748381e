/*
 * Puts the Audio System page's device-editing pages and its two frames into their tabs, matching
 * each tab by its caption. BuildAudioTabPages creates a page for each known caption at once and
 * lays it into its tab. InstallAudioTabFrames only registers factories with AudioPageHost, which
 * builds the frame for the current device when it shows it. AudioTabPageOf finds a page again from
 * its tab widget, and the AudioTabPage helpers resolve the host's current device for the pages.
 */
#include "editors/audio/audiotabpage.h"

#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editors/common/editorhost.h"
#include "editors/audio/audiopagehost.h"
#include "editors/audio/globalpoolframe.h"
#include "editors/audio/grouplogicpage.h"
#include "editors/audio/insertframe.h"
#include "editors/audio/mixingpage.h"
#include "editors/audio/monitorpage.h"
#include "editors/audio/poolspotspage.h"
#include "editors/audio/sourcelistspage.h"
#include "editors/audio/syncpage.h"
#include "model/device.h"
#include "model/project.h"

namespace kvr::editors {

model::TProject* AudioTabPage::Project() const
{
    return FHost.Project();
}

int AudioTabPage::DeviceIndex() const
{
    return FHost.CurrentDevice();
}

model::TDevice* AudioTabPage::Device() const
{
    model::TProject* project = FHost.Project();
    model::TDevice* dev = project ? project->Device(FHost.CurrentDevice()) : nullptr;
    // A dummy device counts as none, so pages see null both without a project and for a dummy
    // slot.
    return dev != nullptr && !dev->IsDummy() ? dev : nullptr;
}

void BuildAudioTabPages(EditorHost& Host, QTabWidget* Tabs)
{
    for (int tab = 0; tab < Tabs->count(); ++tab) {
        const QString caption = Tabs->tabText(tab);
        QWidget* host = Tabs->widget(tab);
        AudioTabPage* page = nullptr;
        if (caption == "Selector Source Lists")
            page = new TSourceListsPage(Host, host);
        else if (caption == "Mixing Functions")
            page = new TMixingFunctionsPage(Host, host);
        else if (caption == "Monitor Functions")
            page = new TMonitorFunctionsPage(Host, host);
        else if (caption == "Synchronisation")
            page = new TSynchronisationPage(Host, host);
        else if (caption == "Input Pools")
            page = new TInputPoolsPage(Host, host);
        else if (caption == "Potentiometer")
            page = new TPotentiometerPage(Host, host);
        else if (caption == "Group Logic")
            page = new TGroupLogicPage(Host, host);
        else if (caption == "Mute Logics")
            page = new TMuteLogicsPage(Host, host);
        // Tabs with other captions, such as the frame tabs, get neither a page nor a layout here.
        if (!page)
            continue;
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
    }
}

namespace {
// A frame of a tab: built for a real device into its tab, null otherwise.
template <class Frame>
AudioPageHost::FrameFactory TabFrameFactory(EditorHost& Host, QWidget* Owner)
{
    // Host is captured by reference, so the factory must not outlive the editor host; Device is
    // the index the page host passes when it builds the frame.
    return [&Host, Owner](int Device) -> std::unique_ptr<EditorFrame> {
        model::TProject* project = Host.Project();
        model::TDevice* dev = project ? project->Device(Device) : nullptr;
        if (!dev || dev->IsDummy())
            return nullptr;
        auto frame = std::make_unique<Frame>(Host, Owner, Device);
        // The frame tabs got no layout from BuildAudioTabPages, so the first build adds one and
        // later builds reuse it.
        if (!Owner->layout()) {
            auto* layout = new QVBoxLayout(Owner);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        Owner->layout()->addWidget(frame.get());
        // The returned pointer owns the frame, while Qt only lays it out; without a project, or
        // for a missing or dummy device, no frame is made and the tab stays empty.
        return frame;
    };
}
} // namespace

void InstallAudioTabFrames(EditorHost& Host, AudioPageHost& Pages, QTabWidget* Tabs)
{
    for (int tab = 0; tab < Tabs->count(); ++tab) {
        QWidget* owner = Tabs->widget(tab);
        if (Tabs->tabText(tab) == "Inserts")
            Pages.SetFrameFactory(AudioFrame::Insert, TabFrameFactory<TInsertFrame>(Host, owner));
        else if (Tabs->tabText(tab) == "Global Pool")
            Pages.SetFrameFactory(AudioFrame::GlobalPool, TabFrameFactory<TGlobalPoolFrame>(Host, owner));
    }
}

AudioTabPage* AudioTabPageOf(QWidget* Tab)
{
    if (!Tab)
        return nullptr;
    // Only direct children are searched, which is where BuildAudioTabPages creates each page, with
    // the tab as its parent.
    for (QObject* child : Tab->children())
        if (auto* page = dynamic_cast<AudioTabPage*>(child))
            return page;
    return nullptr;
}

} // namespace kvr::editors
