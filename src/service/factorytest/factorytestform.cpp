/*
 * A modal dialog that runs a factory test for one device, shows its progress and text, then prints
 * the protocol or saves it to a file. The constructor builds a FactoryTestRun over the given
 * HttpFetcher and hooks the run's Changed callback to refresh the label and progress bar. The
 * first activation of the window dispatches StartRun as a command. StartRun blocks until the run
 * ends, then fills the memo and enables Print and Save only on success. Print and Save each
 * rebuild FDoc from the run's Entries before output, and reject ignores Escape while Close is
 * disabled.
 */
#include "service/factorytest/factorytestform.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "client/commanddispatch.h"
#include "diagnostics/platform.h"
#include "platform/currentprompter.h"
#include "platform/documentprintservice.h"
#include "platform/printer.h"
#include "platform/prompter.h"
#include "platform/text1252.h"
#include "service/factorytest/factorytestprint.h"

namespace kvr::service {

namespace {

// Every run text shown in the dialog is bytes in the Windows-1252 code page and goes through this
// conversion.
QString Text(const std::string& S) { return platform::fromCp1252(S); }

} // namespace

TFactoryTestFrm::TFactoryTestFrm(MaintenanceFrame& Frame, const TDeviceInfo_cza& Device, std::unique_ptr<HttpFetcher> Http,
                                 std::string BaseUrl, std::unique_ptr<platform::PrintService> Printers, QWidget* Parent)
    : QDialog(Parent), FHttp(std::move(Http)), FPrinters(std::move(Printers))
{
    // FHttp has to be filled before this line, since the run keeps a reference to the fetcher that
    // this dialog owns.
    FRun = std::make_unique<FactoryTestRun>(Frame, Device, *FHttp, std::move(BaseUrl));
    // The name field is fixed-width: at most 10 characters are taken and cut at the first NUL, so
    // "AB\0\0..." gives "AB". Unlike the run's DeviceName, surrounding spaces stay, and this text
    // goes into the saved file.
    FStatusName = Device.Status.Name.substr(0, 10);
    FStatusName.erase(std::min(FStatusName.find('\0'), FStatusName.size()));
    // When no print service is passed in, one parented to this dialog is made.
    if (!FPrinters)
        FPrinters = std::make_unique<platform::DocumentPrintService>(this);

    setObjectName("FactoryTestFrm");
    setWindowTitle("Factory Test Protocol");
    setModal(true);
    resize(720, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFont(QFont("Courier New", 9));
    layout->addWidget(Memo1, 1);

    FTControlPanel = new QWidget(this);
    FTControlPanel->setObjectName("FTControlPanel");
    FTControlPanel->setFixedHeight(80);
    auto* panel = new QVBoxLayout(FTControlPanel);
    Label1 = new QLabel(Text(FRun->Status), FTControlPanel);
    Label1->setObjectName("Label1");
    panel->addWidget(Label1);
    Progress = new QProgressBar(FTControlPanel);
    Progress->setObjectName("Progress");
    // The floor of 1 keeps the range from being 0..0, which QProgressBar shows as a busy
    // indicator.
    Progress->setRange(0, std::max(FRun->ProgressMax, 1));
    Progress->setValue(0);
    auto* row = new QHBoxLayout;
    row->addWidget(Progress, 1);
    btnPrint = new QPushButton("Print", FTControlPanel);
    btnPrint->setObjectName("btnPrint");
    btnSave = new QPushButton("Save to file ...", FTControlPanel);
    btnSave->setObjectName("btnSave");
    btnClose = new QPushButton("Close", FTControlPanel);
    btnClose->setObjectName("btnClose");
    // Print and Save stay off until a run has succeeded.
    btnPrint->setEnabled(false);
    btnSave->setEnabled(false);
    row->addWidget(btnPrint);
    row->addWidget(btnSave);
    row->addWidget(btnClose);
    panel->addLayout(row);
    layout->addWidget(FTControlPanel);

    connect(btnPrint, &QPushButton::clicked, this, &TFactoryTestFrm::Print);
    connect(btnSave, &QPushButton::clicked, this, &TFactoryTestFrm::Save);
    // done(1) closes directly and does not go through reject(); the button is disabled while a run
    // is going, so this cannot cut a run short.
    connect(btnClose, &QPushButton::clicked, this, [this] { done(1); });
    // Every SetStatus in the run calls back here, so the label and bar move while the run is still
    // going.
    FRun->Changed = [this] { ShowState(); };
}

TFactoryTestFrm::~TFactoryTestFrm() = default;

bool TFactoryTestFrm::event(QEvent* Event)
{
    // The run starts when the window is first activated, after the activation is through. Later
    // activations (after its own message boxes and dialogs) keep what was read.
    if (Event->type() == QEvent::WindowActivate && !FStarted) {
        // This is set before the deferred start, so an activation that arrives before the timer
        // fires does not start a second run.
        FStarted = true;
        // The window's run is the command that opened it: it waits for the program's own
        // background waits to end (a read of the list the window's client waits for, say), so
        // that its requests are made and wait for their answers in full.
        QTimer::singleShot(0, this, [this] {
            // The dialog may be destroyed before the dispatched command runs; the QPointer is then
            // null and no run starts.
            QPointer<TFactoryTestFrm> self(this);
            client::DispatchCommand(this, [self] {
                if (self)
                    self->StartRun();
            });
        });
    }
    return QDialog::event(Event);
}

void TFactoryTestFrm::ShowState()
{
    Label1->setText(Text(FRun->Status));
    Progress->setRange(0, std::max(FRun->ProgressMax, 1));
    Progress->setValue(FRun->Progress);
}

bool TFactoryTestFrm::StartRun()
{
    btnClose->setEnabled(false);
    btnPrint->setEnabled(false);
    btnSave->setEnabled(false);
    Memo1->clear();
    // The call blocks until the run ends; the fetcher's Wait keeps events flowing, so repaints and
    // ShowState calls happen meanwhile.
    const bool ok = FRun->Run();
    QStringList lines;
    for (const std::string& l : FRun->Memo)
        lines << Text(l);
    // The memo is replaced in one go from the run's Memo, which holds every entry's text followed
    // by its separator lines.
    Memo1->setPlainText(lines.join('\n'));
    ShowState();
    // After a failed run only Close comes back.
    btnPrint->setEnabled(ok);
    btnSave->setEnabled(ok);
    btnClose->setEnabled(true);
    return ok;
}

void TFactoryTestFrm::Print()
{
    if (!FPrinters->ExecuteDialog())
        return;
    platform::Printer* p = FPrinters->CurrentPrinter();
    if (!p)
        return;
    // The layout follows the chosen printer's page size and orientation and is kept in FLayout for
    // PrintDocument.
    FLayout = ComputePrintLayout(p->PageWidth(), p->PageHeight(), p->Orientation() == platform::PrinterOrientation::Landscape);
    FDoc.Clear();
    FDoc.LinesPerPage = FLayout.LinesPerPage;
    FRun->SetStatus("Preparing protocol output ...");
    BuildDocument(FDoc, FRun->Entries, FRun->DeviceName());
    // The count adds 1 for the overview page, which is printed but is not among Pages; three text
    // pages read "4 pages processed".
    FRun->SetStatus(std::to_string(FDoc.Pages.size() + 1) + " pages processed");
    const TPrintContext context{FRun->ProjectText(), FRun->DeviceName(),
                                diag::NumericDateTimeText(diag::LocalNow())};
    PrintDocument(*p, FDoc, FRun->Entries, FLayout, context);
    // Only the first printer error reaches the status line.
    const auto errors = p->TakeErrors();
    if (!errors.empty())
        FRun->SetStatus(errors.front());
}

void TFactoryTestFrm::Save()
{
    platform::FileChoice choice;
    choice.filter = "Text|*.txt";
    choice.defaultExt = "txt";
    choice.fileName = Text(ProposedFileName(FRun->DeviceName()));
    const auto path = platform::prompter().saveFileName(choice);
    if (!path)
        return;
    FDoc.Clear();
    // A file has no physical page, so 255 lines are allowed per page.
    FDoc.LinesPerPage = 255;
    FRun->SetStatus("Preparing protocol output ...");
    BuildDocument(FDoc, FRun->Entries, FRun->DeviceName());
    FRun->SetStatus(std::to_string(FDoc.Pages.size() + 1) + " pages processed");
    std::string cause;
    // The file takes FStatusName, which keeps its spaces, while the proposed file name uses the
    // trimmed DeviceName.
    if (!WriteProtocolFile(path->toStdString(), FDoc, FRun->Entries, {FRun->ProjectText(), FStatusName}, &cause))
        FRun->SetStatus("The protocol could not be written to " + platform::toCp1252(*path) + ". " + cause);
}

void TFactoryTestFrm::reject()
{
    // Escape and the window's close box wait for the run like "Close" does.
    if (btnClose->isEnabled())
        QDialog::reject();
}

} // namespace kvr::service
