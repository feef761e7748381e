/*
 * Builds the print dialog over a reports::PrintRun, which holds the choices and the run's state.
 * Each widget click goes to the run first, then Sync copies the run's whole state back into the
 * widgets. FSyncing marks that copy, so the list's change signal does not hand it back to the run.
 * On show, any result the run sets closes the dialog through CloseByResult. During a print, the
 * run's OnProgress hook redraws the status line and the bar, and Close or Escape go to the run
 * instead of closing at once.
 */
#include "app/printform.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

#include "client/eventpump.h"
#include "controls/shownrow.h"
#include "platform/currentprompter.h"
#include "platform/documentprintservice.h"
#include "platform/text1252.h"

namespace kvr::app {

namespace {

// Name becomes the check box's object name and Caption its text; the index into BoxSpecs is the
// reports::PrintBox value the box stands for.
struct BoxSpec {
    const char* Name;
    const char* Caption;
};
// In the run's order.
constexpr std::array<BoxSpec, reports::pbCount> BoxSpecs{{
    {"CheckBox9", "Global Logic table"},
    {"CheckBox2", "DSP Frame view"},
    {"CheckBox4", "DSP Frame Audio configuration"},
    {"CheckBox5", "DSP Frame MADI configuration"},
    {"CheckBox6", "DSP Frame GPIO configuration"},
    {"CheckBox7", "Consoles Layout Overview"},
    {"CheckBox3", "Modules Layout"},
    {"CheckBox8", "Print Key Labels"},
    {"CheckBox10", "Output Routing"},
}};

QGroupBox* Group(const char* Name, const char* Caption, QWidget* Parent)
{
    auto* group = new QGroupBox(Caption, Parent);
    group->setObjectName(Name);
    // Close rows, as the stored form has them: the window keeps its stored size.
    (new QVBoxLayout(group))->setSpacing(2);
    return group;
}

} // namespace

TPrintForm::TPrintForm(reports::PrintHost& Host, QWidget* Parent, std::unique_ptr<platform::PrintService> Service)
    : QDialog(Parent), FService(std::move(Service))
{
    // With no service given, the dialog makes its own DocumentPrintService; it must exist before
    // the run, which is handed a reference to it.
    if (!FService)
        FService = std::make_unique<platform::DocumentPrintService>(this);
    setObjectName("PrintForm");
    setWindowTitle("Print");
    resize(422, 437);
    // The callback handed to the run lets pending window events through whenever the run calls it,
    // so keys and the Close button can reach the dialog during a print.
    FRun = std::make_unique<reports::PrintRun>(Host, *FService, reports::DefaultPrintSections(),
                                               [] { kvr::client::LetEventsThrough(); });

    GroupBox1 = Group("GroupBox1", "Devices", this);
    CheckListBox2 = new QListWidget(GroupBox1);
    CheckListBox2->setObjectName("CheckListBox2");
    // One column of check boxes that scrolls down: twenty devices read as a list, not as a
    // row of columns that runs off sideways.
    CheckListBox2->setFlow(QListView::TopToBottom);
    CheckListBox2->setWrapping(false);
    CheckListBox2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CheckListBox2->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Space ticks the current row, the one with the focus frame, as in the other check lists:
    // the row the list takes the keys on, highlighted or not; none after a Ctrl+click took the
    // highlight off, which takes the current row with it.
    CheckListBox2->setSelectionMode(QAbstractItemView::SingleSelection);
    controls::followShownRow(CheckListBox2);
    // The filter takes Space away from the list's own key handling; see eventFilter.
    CheckListBox2->installEventFilter(this);
    GroupBox1->layout()->addWidget(CheckListBox2);

    GroupBox2 = Group("GroupBox2", "Print documentation", this);
    RadioButton1 = new QRadioButton("All", GroupBox2);
    RadioButton1->setObjectName("RadioButton1");
    RadioButton2 = new QRadioButton("Selected:", GroupBox2);
    RadioButton2->setObjectName("RadioButton2");
    auto* choice = new QHBoxLayout;
    choice->addWidget(RadioButton1);
    choice->addWidget(RadioButton2);
    choice->addStretch(1);
    static_cast<QVBoxLayout*>(GroupBox2->layout())->addLayout(choice);
    QGroupBox* global = Group("GroupBox5", "Global informations", GroupBox2);
    QGroupBox* frame = Group("GroupBox3", "DSP Frame Configuration", GroupBox2);
    QGroupBox* console = Group("GroupBox4", "Console Configuration", GroupBox2);
    // The loop index is the PrintBox value: the global logic table goes to the global group,
    // indices from pbConsolesLayout to pbKeyLabels go to the console group, and every other index
    // goes to the frame group.
    for (std::size_t i = 0; i < SectionBoxes.size(); ++i) {
        QGroupBox* owner = i == reports::pbGlobalLogicTable ? global
                           : (i >= reports::pbConsolesLayout && i <= reports::pbKeyLabels) ? console
                                                                                             : frame;
        SectionBoxes[i] = new QCheckBox(BoxSpecs[i].Caption, owner);
        SectionBoxes[i]->setObjectName(BoxSpecs[i].Name);
        owner->layout()->addWidget(SectionBoxes[i]);
        // The run decides what a click means, and Sync then shows it, which may tick, untick or
        // grey other boxes as well.
        connect(SectionBoxes[i], &QCheckBox::clicked, this, [this, i](bool checked) {
            FRun->SetBoxChecked(static_cast<reports::PrintBox>(i), checked);
            Sync();
        });
    }
    // One column, so that no caption is cut.
    GroupBox2->layout()->addWidget(global);
    GroupBox2->layout()->addWidget(frame);
    GroupBox2->layout()->addWidget(console);

    Button3 = new QPushButton("Start Print ", this);
    Button3->setObjectName("Button3");
    Button1 = new QPushButton("Close", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    PrintStatus = new QLabel(this);
    PrintStatus->setObjectName("PrintStatus");
    PrintProgress = new QProgressBar(this);
    PrintProgress->setObjectName("PrintProgress");
    // A long printer title does not widen the window, and the rows keep their place while idle.
    PrintStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Both stay hidden until a run; keeping their size while hidden stops the rows above from
    // moving when they appear.
    for (QWidget* w : std::initializer_list<QWidget*>{PrintStatus, PrintProgress}) {
        QSizePolicy keep = w->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        w->setSizePolicy(keep);
        w->hide();
    }
    // The devices beside the documentation and the progress beside the buttons, so that the
    // window keeps its stored size (422 x 437) and fits a small or scaled screen.
    auto* choices = new QHBoxLayout;
    choices->addWidget(GroupBox1, 2);
    choices->addWidget(GroupBox2, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PrintProgress, 1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices, 1);
    layout->addWidget(PrintStatus);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, &TPrintForm::Button3Click);
    connect(RadioButton1, &QRadioButton::clicked, this, [this] {
        FRun->RadioButton1Click();
        Sync();
    });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] {
        FRun->RadioButton2Click();
        Sync();
    });
    // The items are not user-checkable, so itemClicked is what turns a click into a toggle. The
    // resulting itemChanged hands the new state to the run.
    connect(CheckListBox2, &QListWidget::itemChanged, this, &TPrintForm::CheckListBox2ClickCheck);
    connect(CheckListBox2, &QListWidget::itemClicked, this, &TPrintForm::ToggleItem);
    // Set only after the widgets exist, since ShowProgress touches the button, the label and the
    // bar.
    FRun->OnProgress = [this] { ShowProgress(); };
    Sync();
}

TPrintForm::~TPrintForm() = default;

// A runtime_error from the run's FormShow is shown to the user and becomes a Cancel result, which
// showEvent then uses to close the window.
void TPrintForm::FormShow()
{
    try {
        FRun->FormShow();
    } catch (const std::runtime_error& e) {
        platform::prompter().showMessage(platform::fromOutside(e.what()));
        FRun->Result = reports::PrintRun::ModalResult::Cancel;
    }
    Sync();
}

void TPrintForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormShow();
    // A window that cannot print closes right after it opened.
    if (FRun->Result != reports::PrintRun::ModalResult::None)
        QMetaObject::invokeMethod(this, &TPrintForm::CloseByResult, Qt::QueuedConnection);
}

void TPrintForm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape) {
        // During a run this stops it at the next page; the run's end closes the window.
        FRun->FormKeyDown(27);
        CloseByResult();
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TPrintForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Space toggles the current row, or nothing when there is none, and is consumed so the list
    // does not also act on it.
    if (Watched == CheckListBox2 && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Space) {
        ToggleItem(CheckListBox2->currentItem());
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TPrintForm::reject()
{
    // During a run a reject only asks the run to stop, and the window stays open.
    if (FRun->Running()) {
        FRun->Stop();
        return;
    }
    QDialog::reject();
}

void TPrintForm::ToggleItem(QListWidgetItem* Item)
{
    // Does nothing with no item or while the list is disabled. The new state reaches the run
    // through itemChanged and CheckListBox2ClickCheck.
    if (!Item || !CheckListBox2->isEnabled())
        return;
    Item->setCheckState(Item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TPrintForm::ShowProgress()
{
    const reports::PrintRun& run = *FRun;
    const bool running = run.Running();
    Button3->setEnabled(run.StartEnabled);
    PrintStatus->setVisible(running);
    PrintProgress->setVisible(running);
    if (!running)
        return;
    // The range is at least 0 to 1, because a Total of 0 would give a 0 to 0 range, which
    // QProgressBar shows as a busy indicator.
    PrintProgress->setRange(0, std::max(run.Progress.Total, 1));
    PrintProgress->setValue(run.Progress.Done);
    // Before any document has begun (Documents 0), a plain text shows. Documents 2, Pages 5 and
    // title Mix give "Printing document 2, page 5: Mix".
    PrintStatus->setText(run.Progress.Documents == 0
                             ? QString("Printing ...")
                             : QString("Printing document %1, page %2: %3")
                                   .arg(run.Progress.Documents)
                                   .arg(run.Progress.Pages)
                                   .arg(platform::fromCp1252(run.Progress.Title)));
}

void TPrintForm::Button3Click()
{
    // After the run's start handler, Sync shows the state it left, and CloseByResult closes the
    // window if that handler set a result.
    FRun->Button3Click();
    Sync();
    CloseByResult();
}

void TPrintForm::CheckListBox2ClickCheck(QListWidgetItem* Item)
{
    // Sync's own setText and setCheckState calls also fire itemChanged; they only mirror the run
    // and must not be handed back to it.
    if (FSyncing)
        return;
    // The row number indexes the run's Items, which Sync keeps in the same order.
    FRun->SetItemChecked(static_cast<std::size_t>(CheckListBox2->row(Item)), Item->checkState() == Qt::Checked);
    Sync();
}

void TPrintForm::CloseByResult()
{
    const auto result = FRun->Result;
    if (result == reports::PrintRun::ModalResult::None || !isVisible())
        return;
    // The result is cleared before closing, so a second call, from the queued close or a key,
    // finds None and does nothing.
    FRun->Result = reports::PrintRun::ModalResult::None;
    if (result == reports::PrintRun::ModalResult::Ok)
        accept();
    else
        reject();
}

void TPrintForm::Sync()
{
    FSyncing = true;
    const reports::PrintRun& run = *FRun;
    // The list is rebuilt only when the device count changed. Otherwise the rows are updated in
    // place, which keeps the current row.
    if (CheckListBox2->count() != static_cast<int>(run.Items.size())) {
        CheckListBox2->clear();
        for (const auto& item : run.Items) {
            // Not checkable by the view itself: a click anywhere on the row ticks it, once.
            auto* entry = new QListWidgetItem(platform::fromCp1252(item.Name), CheckListBox2);
            entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        // Tall enough for ten devices; more scroll.
        const int rows = std::clamp(CheckListBox2->count(), 3, 10);
        // A row is at least the font height plus 4 pixels. With no devices, the list still keeps
        // room for 3 rows; 20 devices ask room for 10.
        const int row = std::max(CheckListBox2->sizeHintForRow(0), CheckListBox2->fontMetrics().height() + 4);
        CheckListBox2->setMinimumHeight(rows * row + 2 * CheckListBox2->frameWidth());
    }
    for (int i = 0; i < CheckListBox2->count(); ++i) {
        QListWidgetItem* entry = CheckListBox2->item(i);
        entry->setText(platform::fromCp1252(run.Items[static_cast<std::size_t>(i)].Name));
        entry->setCheckState(run.Items[static_cast<std::size_t>(i)].Checked ? Qt::Checked : Qt::Unchecked);
    }
    CheckListBox2->setEnabled(run.ItemsEnabled);
    RadioButton1->setChecked(run.AllChecked);
    RadioButton2->setChecked(!run.AllChecked);
    RadioButton1->setEnabled(run.ChoiceEnabled);
    RadioButton2->setEnabled(run.ChoiceEnabled);
    for (std::size_t i = 0; i < SectionBoxes.size(); ++i) {
        SectionBoxes[i]->setChecked(run.BoxChecked[i]);
        SectionBoxes[i]->setEnabled(run.BoxEnabled[i]);
    }
    Button3->setEnabled(run.StartEnabled);
    FSyncing = false;
}

} // namespace kvr::app
