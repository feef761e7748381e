/*
 * A dialog that collects a customer, an order number and per-device serial numbers, runs a project
 * summary through ProjectSummary and shows the text it produces. The input tab lists devices
 * refreshed from the summary every second. The highlighted row feeds the two serial-number edits,
 * and each edit goes back to the summary under that row. Generate runs the scan, switches Generate
 * and Stop around it and appends the result to the output tab. A close asked for during a run sets
 * a flag that is acted on once Generate returns.
 */
#include "service/summary/ibform.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/commanddispatch.h"
#include "controls/listrows.h"
#include "controls/shownrow.h"
#include "diagnostics/busywait.h"
#include "model/atomicfile.h"
#include "platform/application.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/tabrows.h"
#include "platform/text1252.h"

namespace kvr::service {

namespace {

QString IbText(const std::string& S) { return platform::fromCp1252(S); }

} // namespace

TIBForm::TIBForm(const model::TProject& Project, std::unique_ptr<TKVRCommunicationClient> Client, TSummaryServices Services,
                 QWidget* Parent)
    : QDialog(Parent), FSummary(std::make_unique<ProjectSummary>(std::move(Client), Project, std::move(Services)))
{
    setObjectName("IBForm");
    setWindowTitle("Create project summary");
    setFixedSize(631, 501);

    auto* layout = new QVBoxLayout(this);
    PageControl1 = new platform::TabPages(this);
    PageControl1->setObjectName("PageControl1");
    layout->addWidget(PageControl1, 1);

    auto* input = new QWidget;
    input->setObjectName("TabSheet1");
    auto* grid = new QGridLayout(input);
    auto edit = [input](const char* Name, const QString& Value) {
        auto* e = new QLineEdit(Value, input);
        e->setObjectName(Name);
        platform::RefuseBeyondCp1252(e);
        return e;
    };
    txtPRID = edit("txtPRID", {});
    txtPRID->setReadOnly(true);
    txtCustomer = edit("txtCustomer", "Customer");
    txtOrder = edit("txtOrder", "Order");
    grid->addWidget(new QLabel("Project", input), 0, 0);
    grid->addWidget(txtPRID, 0, 1, 1, 3);
    grid->addWidget(new QLabel("Customer", input), 1, 0);
    grid->addWidget(txtCustomer, 1, 1, 1, 3);
    grid->addWidget(new QLabel("Order number", input), 2, 0);
    grid->addWidget(txtOrder, 2, 1, 1, 3);
    grid->addWidget(new QLabel("Devices:", input), 3, 0, 1, 4);
    DevList = new QTreeWidget(input);
    DevList->setObjectName("DevList");
    DevList->setRootIsDecorated(false);
    DevList->setSelectionBehavior(QAbstractItemView::SelectRows);
    DevList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DevList->setHeaderLabels({"Device", "Type", "Frm SN", "Pwr SN", "Online", "Address", "MAC/SN"});
    // Columns 2 and 3, the two serial numbers, keep their default width.
    for (const auto& [column, width] : std::vector<std::pair<int, int>>{{0, 100}, {1, 80}, {4, 45}, {5, 90}, {6, 70}})
        DevList->setColumnWidth(column, width);
    grid->addWidget(DevList, 4, 0, 1, 4);
    lblFrameSN = new QLabel("Frame Serial Number:", input);
    lblFrameSN->setObjectName("lblFrameSN");
    txtFrameSN = edit("txtFrameSN", "0");
    lblPowerSN = new QLabel("Power supply frame Serial Number:", input);
    lblPowerSN->setObjectName("lblPowerSN");
    txtPowerSN = edit("txtPowerSN", "0");
    grid->addWidget(lblFrameSN, 5, 0);
    grid->addWidget(txtFrameSN, 5, 1);
    grid->addWidget(lblPowerSN, 6, 0);
    grid->addWidget(txtPowerSN, 6, 1);
    btnGen = new QPushButton("Generate!", input);
    btnGen->setObjectName("btnGen");
    grid->addWidget(btnGen, 5, 3);
    btnStop = new QPushButton("Stop", input);
    btnStop->setObjectName("btnStop");
    btnStop->setEnabled(false);
    grid->addWidget(btnStop, 6, 3);
    PB = new QProgressBar(input);
    PB->setObjectName("PB");
    PB->setRange(0, 100);
    PB->setValue(0);
    grid->addWidget(PB, 7, 0, 1, 4);
    lblProgress = new QLabel(input);
    lblProgress->setObjectName("lblProgress");
    grid->addWidget(lblProgress, 8, 0, 1, 4);
    PageControl1->addTab(input, "Input");

    auto* output = new QWidget;
    output->setObjectName("TabSheet2");
    auto* outLayout = new QVBoxLayout(output);
    Out = new QPlainTextEdit(output);
    Out->setObjectName("Out");
    Out->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The summary is read: Tab goes on to the buttons instead of writing a tab into it.
    Out->setTabChangesFocus(true);
    Out->setFont(QFont("Courier New", 9));
    outLayout->addWidget(Out, 1);
    auto* outButtons = new QHBoxLayout;
    Button1 = new QPushButton("Save to File ...", output);
    Button1->setObjectName("Button1");
    Button3 = new QPushButton("Copy to Clipboard", output);
    Button3->setObjectName("Button3");
    outButtons->addWidget(Button1);
    outButtons->addWidget(Button3);
    outButtons->addStretch(1);
    outLayout->addLayout(outButtons);
    PageControl1->addTab(output, "Output");

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    Button2 = new QPushButton("Close", this);
    Button2->setObjectName("Button2");
    bottom->addWidget(Button2);
    layout->addLayout(bottom);

    Update = new QTimer(this);
    Update->setInterval(1000);

    connect(Button2, &QPushButton::clicked, this, [this] {
        // During a run, Close only asks for a stop; the dialog closes when Generate finishes.
        if (FSummary->Running())
            CloseWhenStopped();
        else
            done(1);
    });
    // "Generate!" is the person's command: it waits for the program's own background waits (the
    // list's read of the broadcasts, which its client may wait for) to end.
    connect(btnGen, &QPushButton::clicked, this, [this] {
        // The QPointer covers the dialog being gone by the time the dispatched command runs. The
        // enabled check drops a click that arrives while a run is already going.
        QPointer<TIBForm> self(this);
        client::DispatchCommand(this, [self] {
            if (self && self->btnGen->isEnabled())
                self->Generate();
        });
    });
    connect(btnStop, &QPushButton::clicked, this, [this] { FSummary->Stop(); });
    connect(Button1, &QPushButton::clicked, this, &TIBForm::SaveToFile);
    connect(Button3, &QPushButton::clicked, this, &TIBForm::CopyToClipboard);
    // The serial-number edits belong to the row the list shows highlighted: a click or a key that
    // chooses another row shows its numbers, and with none shown the edits change nothing.
    controls::followShownRow(DevList, [this](int) { DevListClick(); });
    connect(txtFrameSN, &QLineEdit::textEdited, this, [this](const QString& T) {
        FSummary->FrameSNChanged(SelectedRow(), platform::toCp1252(T));
        ShowList();
    });
    connect(txtPowerSN, &QLineEdit::textEdited, this, [this](const QString& T) {
        FSummary->PowerSNChanged(SelectedRow(), platform::toCp1252(T));
        ShowList();
    });
    connect(Update, &QTimer::timeout, this, [this] { ShowList(); });
    FSummary->Changed = [this] {
        // A maximum of at least 1 keeps a range of 0 to 0, which Qt draws as a busy indicator,
        // from appearing while the summary reports no total.
        PB->setRange(0, std::max(FSummary->ProgressMax, 1));
        PB->setValue(FSummary->Progress);
        lblProgress->setText(IbText(FSummary->ProgressText));
    };
}

TIBForm::~TIBForm() = default;

void TIBForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Only the first show starts the summary, fills in the project text and starts the timer;
    // later shows do nothing more.
    if (FShown)
        return;
    FShown = true;
    FSummary->Show();
    txtPRID->setText(IbText(FSummary->ProjectText()));
    PageControl1->setCurrentIndex(0);
    DevListClick();
    Update->start();
}

int TIBForm::SelectedRow() const
{
    return controls::shownRow(DevList);
}

void TIBForm::ShowList()
{
    // The list's read of the devices is the window's own work, as it opens, after an edit and at
    // every tick: a command given during its wait runs once it is over.
    const diag::TBackgroundWork own;
    // The selection is kept by position rather than by device: the same index is chosen again
    // after the refill if the list still has that many rows.
    const int selected = SelectedRow();
    const auto rows = FSummary->ShowList();
    // Updates stay off during the refill so the list redraws once.
    DevList->setUpdatesEnabled(false);
    controls::refillList(DevList, rows, [](const TSummaryRow& r) {
        return new QTreeWidgetItem({IbText(r.Device), IbText(r.Type), IbText(r.FrameSN), IbText(r.PowerSN), IbText(r.Online), IbText(r.Address), IbText(r.MacSN)});
    });
    if (selected >= 0 && selected < DevList->topLevelItemCount())
        DevList->setCurrentItem(DevList->topLevelItem(selected));
    DevList->setUpdatesEnabled(true);
}

void TIBForm::DevListClick()
{
    // With no row the edits are off and empty: there is no entry a typed number could go to.
    const TSerialEdits e = FSummary->Select(SelectedRow());
    lblFrameSN->setEnabled(e.FrameEnabled);
    txtFrameSN->setEnabled(e.FrameEnabled);
    txtFrameSN->setText(IbText(e.FrameText));
    lblPowerSN->setEnabled(e.PowerEnabled);
    txtPowerSN->setEnabled(e.PowerEnabled);
    txtPowerSN->setText(IbText(e.PowerText));
}

void TIBForm::Generate()
{
    // Generate is switched off first, so a click dispatched during the run finds it disabled; Stop
    // is on only while the summary runs.
    btnGen->setEnabled(false);
    btnStop->setEnabled(true);
    const bool made = FSummary->Generate(platform::toCp1252(txtOrder->text()), platform::toCp1252(txtCustomer->text()));
    btnStop->setEnabled(false);
    // A false result leaves the output memo and the current tab unchanged.
    if (made) {
        // The memo is never cleared: each run appends, after whatever the user typed there.
        for (const std::string& l : FSummary->LastRun)
            Out->appendPlainText(IbText(l));
        PageControl1->setCurrentIndex(1);
    }
    btnGen->setEnabled(true);
    // A close asked for during the run takes effect only now, after Generate has been switched
    // back on.
    if (FCloseWhenStopped) {
        FCloseWhenStopped = false;
        done(1);
    }
}

void TIBForm::CloseWhenStopped()
{
    // The flag is read at the end of Generate, once the run has returned.
    FCloseWhenStopped = true;
    FSummary->Stop();
}

void TIBForm::SaveToFile()
{
    platform::FileChoice choice;
    choice.filter = "Text|*.txt";
    choice.defaultExt = "txt";
    choice.fileName = IbText(SummaryFileName(FSummary->ProjectName()));
    const auto path = platform::prompter().saveFileName(choice);
    if (!path)
        return;
    QString text;
    // Rejoining puts a line feed after every line, the last one included, before TextForPeople
    // converts the text for writing.
    for (const QString& line : Out->toPlainText().split('\n'))
        text += line + '\n';
    // WriteWholeFile reports a failure as a non-empty cause, which is shown together with the
    // path; a successful save shows nothing.
    if (const std::string cause = model::WriteWholeFile(platform::ToNativePath(*path), platform::TextForPeople(text)); !cause.empty())
        platform::prompter().showMessage("The summary could not be saved to " + *path + ". " + QString::fromStdString(cause));
}

void TIBForm::CopyToClipboard()
{
    // Selecting everything shows the user what was copied; the clipboard receives the whole text
    // either way.
    Out->selectAll();
    QApplication::clipboard()->setText(Out->toPlainText());
}

void TIBForm::keyPressEvent(QKeyEvent* Event)
{
    // Escape stops a run and leaves the dialog open; without a run it closes the dialog.
    if (Event->key() == Qt::Key_Escape && FSummary->Running()) {
        FSummary->Stop();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TIBForm::reject()
{
    // The window's own close during a run waits for the scan to stop, as Close does.
    if (FSummary->Running())
        CloseWhenStopped();
    else
        QDialog::reject();
}

} // namespace kvr::service
