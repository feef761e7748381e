/*
 * Opens a watch window over a new communication client and wires it to the logic-source window,
 * ResWindow. The form's services are callbacks: activating the form or pressing Add points
 * ResWindow at the watched device's sources and at one shared target, and a drop assigns through
 * that target. The target forwards to the global WatchForm, which each call replaces with the
 * newest form.
 */
#include "app/watchwindow.h"

#include "app/appforms.h"
#include "app/connectdialog.h"
#include "app/connectionlist.h"
#include "client/kvrcommunicationclient.h"
#include "editors/sources/reswindow.h"
#include "editors/common/sourceassign.h"
#include "editors/sources/sourcedrag.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/text1252.h"
#include "service/watch/watchform.h"

namespace kvr::app {

namespace {

// The logic-source window's target of kind 20: always the newest watch window, nothing once it
// is closed.
class NewestWatchTarget : public editors::SourceTarget {
public:
    // With no watch window the ID is -1, which matches no device.
    std::int64_t WatchedDeviceID() override { return WatchForm ? WatchForm->WatchedDeviceID() : -1; }
    void Take(int, const editors::PickedSource& Source, const editors::TargetSelection&) override
    {
        if (WatchForm)
            WatchForm->AddWatch(Source.Ref, Source.Overlay);
    }
};

// One function-local static serves every window. It reads WatchForm at each call, so it always
// acts on the newest form, not the one that installed it.
NewestWatchTarget& Target()
{
    static NewestWatchTarget target;
    return target;
}

// The logic-source window shows the sources of the device the watch window watches, whatever
// device the main window shows: its Assign adds to that device's watches.
void ShowWatchedSources(service::TWatchForm& Form, const std::function<model::TProject*()>& Project)
{
    model::TProject* project = Project ? Project() : nullptr;
    const std::int64_t id = Form.WatchedDeviceID();
    // The cast happens only after id >= 0 is checked, so a negative ID cannot wrap to a large
    // unsigned value. A missing project or a negative ID gives -1.
    ResWindow->ShowSourcesOf(project != nullptr && id >= 0 ? project->IndexOfDevice(static_cast<std::uint32_t>(id)) : -1);
}

} // namespace

service::TWatchForm* OpenWatchWindow(QWidget* Owner, std::function<model::TProject*()> Project,
                                     std::function<std::string()> ProjectFileName)
{
    // The system's services and an empty Choose, so the connection dialog picks the device.
    return OpenWatchWindow(Owner, std::move(Project), std::move(ProjectFileName), client::SystemServices(), {});
}

service::TWatchForm* OpenWatchWindow(QWidget* Owner, std::function<model::TProject*()> Project,
                                     std::function<std::string()> ProjectFileName, client::TClientServices Services,
                                     std::function<int(TDeviceAddr&)> Choose)
{
    auto client = std::make_unique<TKVRCommunicationClient>(nullptr, std::move(Services));
    // The raw pointer is taken before the client moves into the form. The dialog lambda below uses
    // it while the form holds the client.
    TKVRCommunicationClient* kvrcc = client.get();
    service::TWatchFormServices s;
    s.Watch.Project = Project;
    s.Watch.ProjectFileName = std::move(ProjectFileName);
    s.Watch.ShowMessage = [](const std::string& Text) { platform::prompter().showMessage(platform::fromCp1252(Text)); };
    // A given Choose stands in for the dialog entirely.
    if (Choose)
        s.ConnectionDialog = std::move(Choose);
    else
        s.ConnectionDialog = [kvrcc, Owner](TDeviceAddr& Addr) {
            // Watching only reads from a device: the first one listed stands chosen, so that
            // Return starts watching it.
            return ConnectionDialog(*kvrcc, Addr, false, [Show = QtConnectionDialog(*kvrcc, Owner)](ConnectionList& List) {
                List.ChooseFirstRowByDefault();
                return Show(List);
            });
        };
    s.Activated = [Project](service::TWatchForm& Form) {
        if (!ResWindow)
            return;
        ResWindow->SetOwnerForm(&Form);
        ShowWatchedSources(Form, Project);
        ResWindow->SetTarget(editors::ltWatch, &Target());
        // The filter is set before BuildSourceTree so that the rebuilt tree uses it.
        ResWindow->SetGroupFilter(86);
        ResWindow->BuildSourceTree();
        ResWindow->SetTargetKind(editors::ltWatch);
    };
    s.AddClicked = [Project](service::TWatchForm& Form) {
        if (!ResWindow)
            return;
        ShowWatchedSources(Form, Project);
        ResWindow->SetTarget(editors::ltWatch, &Target());
        ResWindow->SetTargetKind(editors::ltWatch);
        // A different filter than on activation, set before the rebuild. The picker opens only
        // after the tree is built.
        ResWindow->SetGroupFilter(214);
        ResWindow->BuildSourceTree();
        ResWindow->ShowPicker();
    };
    s.TakesDrag = [](const QMimeData* Data) { return editors::IsSourceDrag(Data, editors::SourceDragKind::Logic); };
    s.ShowsWatchedDevice = [] {
        // This compares ResWindow's device with the global newest form's device, not the asking
        // form's.
        return ResWindow && WatchForm && ResWindow->GetDeviceID() == WatchForm->WatchedDeviceID();
    };
    s.Dropped = [](service::TWatchForm&) {
        if (!ResWindow)
            return;
        ResWindow->SetTarget(editors::ltWatch, &Target());
        ResWindow->SetTargetKind(editors::ltWatch);
        // Target and kind are set first, so that Assign hands the page's sources to the watch
        // target.
        ResWindow->Assign(editors::AssignSender::Page);
    };
    // This replaces any earlier form as the one the shared target forwards to.
    WatchForm = new service::TWatchForm(std::move(client), std::move(s), Owner);
    return WatchForm;
}

} // namespace kvr::app
