/*
 * Creates and tears down the application's windows, which other code reaches through global
 * pointers. CreateApplicationForms builds the main form first and every other form as its child,
 * recording each object name in creation order for StartupFormNames. StartMaintenanceWindow works
 * only after creation: it gives the maintenance form a new communication client and the callbacks
 * it needs. DestroyApplicationForms deletes the main form, which takes its children with it, then
 * nulls every pointer.
 */
#include "app/appforms.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenuBar>
#include <QUrl>

#include "app/aboutform.h"
#include "app/cfglockform.h"
#include "app/connectdialog.h"
#include "app/devselform.h"
#include "app/frameio/linkselectform.h"
#include "app/importwin.h"
#include "app/mainform.h"
#include "app/optionform.h"
#include "app/plainforms.h"
#include "app/printform.h"
#include "app/processform.h"
#include "app/projectpages/glprotoform.h"
#include "editors/sources/audioreswin.h"
#include "editors/dsp/devparaform.h"
#include "editors/audio/fixedprocessingpage.h"
#include "editors/sources/reswindow.h"
#include "client/kvrcommunicationclient.h"
#include "commserver/commserverproxy.h"
#include "platform/application.h"
#include "platform/settledpaint.h"
#include "service/maintenance/mtnform.h"
#include "service/watch/watchform.h"

namespace kvr::app {

TCX4AppForm* CX4AppForm = nullptr;
TDevSelForm* DevSelForm = nullptr;
TGLProtoForm* GLProtoForm = nullptr;
TImportWin* ImportWin = nullptr;
frameio::TLinkSelectForm* LinkSelectForm = nullptr;
TCFGLockForm* CFGLockForm = nullptr;
TOptionForm* OptionForm = nullptr;
TPrintForm* PrintForm = nullptr;
TProcessForm* ProcessForm = nullptr;
editors::TAudioResWin* AudioResWin = nullptr;
editors::TDevParaForm* DevParaForm = nullptr;
editors::TResWindow* ResWindow = nullptr;
TAboutForm* AboutForm = nullptr;
service::TMtnForm* MtnForm = nullptr;
// A QPointer becomes null by itself when the watch form is deleted; this file never creates it.
QPointer<service::TWatchForm> WatchForm;

namespace {
// Object names in creation order, cleared on each CreateApplicationForms call.
QStringList CreatedNames;

// Records the form's name and passes the form through, so each creation stays one assignment.
template <typename T>
T* Created(T* Form)
{
    CreatedNames.push_back(Form->objectName());
    return Form;
}
} // namespace

TCX4AppForm* CreateApplicationForms()
{
    CreatedNames.clear();
    CX4AppForm = Created(new TCX4AppForm);
    // A page switched to, a tab chosen, a list filled: each window paints it once, laid out.
    platform::SettleLayoutsBeforePaint(*CX4AppForm);
    // Every later form has the main form as parent, which ties their lifetime to it.
    QWidget* owner = CX4AppForm;
    DevSelForm = Created(new TDevSelForm(owner));
    GLProtoForm = Created(new TGLProtoForm(owner));
    ImportWin = Created(new TImportWin(owner));
    LinkSelectForm = Created(new frameio::TLinkSelectForm(owner));
    CFGLockForm = Created(new TCFGLockForm(owner));
    OptionForm = Created(new TOptionForm(owner));
    // Besides its parent, this form gets the main form by reference, as AudioResWin and ResWindow
    // do.
    PrintForm = Created(new TPrintForm(*CX4AppForm, owner));
    ProcessForm = Created(new TProcessForm(owner));
    // The main window keeps the keyboard while a long operation runs; a click on the "Process"
    // window gives it the keyboard, and the main window's command keys work there too, as their
    // menu commands do then (refusing what may not run).
    for (QAction* action : CX4AppForm->menuBar()->findChildren<QAction*>())
        if (!action->shortcut().isEmpty())
            ProcessForm->addAction(action);
    AudioResWin = Created(new editors::TAudioResWin(*CX4AppForm, owner));
    DevParaForm = Created(new editors::TDevParaForm(owner));
    // The fixed processing page may be absent; when present it gets the parameter form, which must
    // already exist, hence this order.
    if (CX4AppForm->FixedProcessingPage)
        CX4AppForm->FixedProcessingPage->SetParamForm(DevParaForm);
    ResWindow = Created(new editors::TResWindow(*CX4AppForm, owner));
    AboutForm = Created(new TAboutForm(owner));
    MtnForm = Created(new service::TMtnForm(owner));
    return CX4AppForm;
}

void StartMaintenanceWindow()
{
    // Does nothing before the forms exist or after they are destroyed.
    if (!MtnForm)
        return;
    // The client moves into the maintenance form, while the dialog callback keeps a raw pointer to
    // it. That pointer is usable only while the client handed over with the services lives.
    auto client = std::make_unique<TKVRCommunicationClient>(nullptr, client::SystemServices());
    TKVRCommunicationClient* kvrcc = client.get();
    service::TMaintenanceServices services = service::SystemMaintenanceServices();
    QWidget* parent = MtnForm;
    services.ConnectionDialog = [kvrcc, parent](TDeviceAddr& Addr) {
        return ConnectionDialog(*kvrcc, Addr, false, QtConnectionDialog(*kvrcc, parent));
    };
    services.ServerLogFile = [] {
        const std::string folder = commserver::defaultServerFolder();
        // No server folder gives an empty path rather than a bare "/rurez.log".
        return folder.empty() ? std::string() : folder + "/rurez.log";
    };
    services.OpenFile = [](const std::string& Path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(platform::FromNativePath(Path)));
    };
    // Its commands that would change a device keep out of the main window's transfers.
    services.TransferDevice = []() -> std::optional<TDeviceAddr> {
        // With the main window gone there is no transfer device, so nothing is blocked.
        return CX4AppForm ? CX4AppForm->FTransferDevice : std::nullopt;
    };
    MtnForm->SetCommunicationClient(std::move(client), std::move(services));
}

void DestroyApplicationForms()
{
    // The other forms are children of the main form and are freed with it, so they are only nulled
    // here, never deleted.
    delete CX4AppForm;
    CX4AppForm = nullptr;
    DevSelForm = nullptr;
    ImportWin = nullptr;
    GLProtoForm = nullptr;
    LinkSelectForm = nullptr;
    PrintForm = nullptr;
    AudioResWin = nullptr;
    DevParaForm = nullptr;
    ResWindow = nullptr;
    MtnForm = nullptr;
    WatchForm = nullptr;
    CFGLockForm = nullptr;
    OptionForm = nullptr;
    ProcessForm = nullptr;
    AboutForm = nullptr;
}

// Returns a copy; it stays empty until CreateApplicationForms has run.
QStringList StartupFormNames()
{
    return CreatedNames;
}

} // namespace kvr::app
