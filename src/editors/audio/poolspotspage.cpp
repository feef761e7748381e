/*
 * Two audio tab pages edit the current device. TInputPoolsPage lists the device's input pools,
 * with a label field and Add and Remove buttons. TPotentiometerPage tables the device's pots, with
 * a label field and, for free pots, a choice of external pot. TabShow refills each page from the
 * device, and a change of shown row then runs the page's click handler, which loads the chosen
 * entry into the fields. Each page raises its filling flag (FFillingPool, FFillingPots) while it
 * writes its own widgets, so the store handlers don't write that text back.
 */
#include "editors/audio/poolspotspage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/listrows.h"
#include "controls/shownrow.h"
#include "controls/wholeheadings.h"
#include "editors/common/editorhost.h"
#include "editors/common/sourcepicker.h"
#include "model/faderaccess.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/text1252.h"

namespace kvr::editors {

// The list filters its own key presses so Delete removes a pool. Typed text and the end of editing
// both reach StoreLabel, and its flag tells the two apart.
TInputPoolsPage::TInputPoolsPage(EditorHost& Host, QWidget* Parent) : AudioTabPage(Host, Parent)
{
    setObjectName("InputPoolsPage");
    auto* layout = new QHBoxLayout(this);
    auto* box = new QGroupBox("Input Pools", this);
    auto* boxLayout = new QVBoxLayout(box);
    ListBox3 = new QListWidget(box);
    ListBox3->setObjectName("ListBox3");
    ListBox3->installEventFilter(this);
    boxLayout->addWidget(ListBox3);
    boxLayout->addWidget(new QLabel("Label", box));
    Edit21 = new QLineEdit(box);
    Edit21->setObjectName("Edit21");
    Edit21->setMaxLength(7);
    platform::RefuseBeyondCp1252(Edit21);
    boxLayout->addWidget(Edit21);
    auto* buttons = new QHBoxLayout;
    Button59 = new QPushButton("Add", box);
    Button59->setObjectName("Button59");
    Button60 = new QPushButton("Remove", box);
    Button60->setObjectName("Button60");
    buttons->addWidget(Button59);
    buttons->addWidget(Button60);
    boxLayout->addLayout(buttons);
    box->setFixedWidth(240);
    layout->addWidget(box);
    layout->addStretch();

    // The row number is ignored: ListBox3Click finds the pool again through SelectedPool.
    controls::followShownRow(ListBox3, [this](int) { ListBox3Click(); });
    connect(Edit21, &QLineEdit::textEdited, this, [this] { StoreLabel(false); });
    connect(Edit21, &QLineEdit::editingFinished, this, [this] { StoreLabel(true); });
    connect(Button59, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(Button60, &QPushButton::clicked, this, [this] { RemoveClick(); });
}

// List rows map to pool numbers through FPoolIndex, which TabShow fills in list order: if Lines()
// gave pools 0 and 3, row 1 yields 3. A negative row or one past the end of FPoolIndex yields -1.
int TInputPoolsPage::SelectedPool() const
{
    const int line = controls::shownRow(ListBox3);
    return line >= 0 && line < static_cast<int>(FPoolIndex.size()) ? FPoolIndex[static_cast<std::size_t>(line)] : -1;
}

// Refills the list and FPoolIndex together so row i stays pool FPoolIndex[i], and leaves the
// fields empty and disabled. The row shown before is read first and shown again if it still
// exists. The flag covers the clearing and the reselect, and ListBox3Click then loads the label
// itself.
void TInputPoolsPage::TabShow()
{
    if (!Device())
        return;
    const int line = controls::shownRow(ListBox3);
    FFillingPool = true;
    ListBox3->clear();
    FPoolIndex.clear();
    for (const PoolLine& pool : InputPools(*Device()).Lines()) {
        ListBox3->addItem(platform::fromCp1252(pool.Name));
        FPoolIndex.push_back(pool.Pool);
    }
    Edit21->clear();
    Edit21->setEnabled(false);
    Button60->setEnabled(false);
    FFillingPool = false;
    // A row past the new end stays unselected. With three pools and row 2 shown, a removal leaves
    // two rows, so nothing is reselected and the fields stay off.
    if (line >= 0 && line < ListBox3->count()) {
        FFillingPool = true;
        controls::showRow(ListBox3, line);
        FFillingPool = false;
        ListBox3Click();
        // The label field takes the keys only when a pool was loaded and the page is visible.
        if (Edit21->isEnabled() && Edit21->isVisible())
            Edit21->setFocus();
    }
}

// Loads the chosen pool's stored name, not the list text, into the label field and enables Remove.
// With no pool or no device, both are cleared and disabled.
void TInputPoolsPage::ListBox3Click()
{
    const int pool = SelectedPool();
    if (pool < 0 || !Device()) {
        // No pool chosen: the label and "Remove" wait for one.
        FFillingPool = true;
        Edit21->clear();
        FFillingPool = false;
        Edit21->setEnabled(false);
        Button60->setEnabled(false);
        return;
    }
    std::string name;
    model::GetPoolName(*Device(), pool, name);
    // The flag keeps StoreLabel from acting while the stored name is put in the field.
    FFillingPool = true;
    Edit21->setText(platform::fromCp1252(name));
    FFillingPool = false;
    Edit21->setEnabled(true);
    Button60->setEnabled(true);
}

// Does nothing without a loaded pool, during a page fill, or with the field disabled.
void TInputPoolsPage::StoreLabel(bool EditingEnded)
{
    const int pool = SelectedPool();
    if (pool < 0 || FFillingPool || !Device() || !Edit21->isEnabled())
        return;
    // Worked through: typing "Drums" stores at each key, since the text is not empty and editing
    // has not ended. Editing that ends on "Drums" returns, because the keys already stored it. An
    // empty field while typing waits. Only an empty field at the end of editing goes on.
    const QString text = Edit21->text();
    // An emptied label removes the pool with its channels' membership: only once editing ends.
    if (text.isEmpty() != EditingEnded)
        return;
    // Here the text is empty. The rename goes ahead only while GetPoolName returns nonzero for the
    // pool.
    if (EditingEnded) {
        std::string stored;
        if (model::GetPoolName(*Device(), pool, stored) == 0)
            return;
    }
    InputPools(*Device()).Rename(pool, platform::toCp1252(text));
    // The list line is updated in place rather than through TabShow, so the selection and the
    // field's focus stay as they are.
    ListBox3->item(controls::shownRow(ListBox3))->setText(text);
}

// Add answers with a message when it refuses; the message is shown and nothing is refilled. An
// empty answer means a pool was added, and TabShow refills the list and reselects the row shown
// before.
void TInputPoolsPage::AddClick()
{
    if (!Device())
        return;
    const std::string refused = InputPools(*Device()).Add();
    if (!refused.empty()) {
        platform::prompter().showMessage(QString::fromStdString(refused));
        return;
    }
    TabShow();
}

// After the removal, TabShow refills and reselects the same row number if it still exists.
void TInputPoolsPage::RemoveClick()
{
    const int pool = SelectedPool();
    if (pool < 0 || !Device())
        return;
    InputPools(*Device()).Remove(pool);
    TabShow();
}

// Delete on the list removes the chosen pool and consumes the key. Focus goes back to the list
// because TabShow may hand it to the label field, so repeated Delete presses keep removing.
bool TInputPoolsPage::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == ListBox3 && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        RemoveClick();
        ListBox3->setFocus();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// The external-pot caption and combo stay hidden until ListView19Click finds a free pot.
TPotentiometerPage::TPotentiometerPage(EditorHost& Host, QWidget* Parent) : AudioTabPage(Host, Parent)
{
    setObjectName("PotentiometerPage");
    auto* layout = new QHBoxLayout(this);
    ListView19 = new QTreeWidget(this);
    ListView19->setObjectName("ListView19");
    ListView19->setRootIsDecorated(false);
    ListView19->setHeaderLabels({"Module", "Module ID", "Pot. Label", "External Pot."});
    ListView19->setSelectionMode(QAbstractItemView::SingleSelection);
    controls::fitColumns(*ListView19, {100, 70, 110});
    layout->addWidget(ListView19, 1);
    auto* editor = new QVBoxLayout;
    editor->addWidget(new QLabel("Change Label", this));
    Edit26 = new QLineEdit(this);
    Edit26->setObjectName("Edit26");
    Edit26->setMaxLength(10);
    platform::RefuseBeyondCp1252(Edit26);
    editor->addWidget(Edit26);
    Label76 = new QLabel("Change External Pot.", this);
    Label76->setObjectName("Label76");
    editor->addWidget(Label76);
    ComboBox11 = new QComboBox(this);
    ComboBox11->setObjectName("ComboBox11");
    editor->addWidget(ComboBox11);
    editor->addStretch();
    layout->addLayout(editor);
    Label76->hide();
    ComboBox11->hide();

    controls::followShownRow(ListView19, [this](int) { ListView19Click(); });
    connect(Edit26, &QLineEdit::textEdited, this, [this] { StoreLabel(false); });
    connect(Edit26, &QLineEdit::editingFinished, this, [this] { StoreLabel(true); });
    // activated comes only from the user's choice, not from setCurrentIndex, so loading a pot
    // stores nothing. The index points into FExtPotTable, which fills the combo in the same order,
    // and index 0 is shown as "None" in the table.
    connect(ComboBox11, &QComboBox::activated, this, [this](int index) {
        const int pot = SelectedPot();
        if (pot < 0 || FFillingPots || !Device() || index < 0 || index >= static_cast<int>(FExtPotTable.size()))
            return;
        const ExternalPot& entry = FExtPotTable[static_cast<std::size_t>(index)];
        Potentiometers(*Device()).SetExternal(pot, entry);
        ListView19->topLevelItem(controls::shownRow(ListView19))->setText(3, index == 0 ? QString("None") : platform::fromCp1252(entry.Text));
    });
}

// TabShow stores each row's pot number under Qt::UserRole in column 0. A negative row gives -1.
int TPotentiometerPage::SelectedPot() const
{
    const int row = controls::shownRow(ListView19);
    return row >= 0 ? ListView19->topLevelItem(row)->data(0, Qt::UserRole).toInt() : -1;
}

// The external-pot table is read first. The combo is filled from it in order, so combo index
// equals table index, and Rows takes it to fill the External column. Messages that ExternalPots
// collects go to the host log.
void TPotentiometerPage::TabShow()
{
    if (!Device())
        return;
    Potentiometers pots(*Device());
    FFillingPots = true;
    // No pot is chosen yet: the fields show none, not the last one chosen (on another frame, maybe).
    Edit26->clear();
    Edit26->setEnabled(false);
    ComboBox11->setEnabled(false);
    Label76->hide();
    ComboBox11->hide();
    std::vector<std::string> log;
    FExtPotTable = pots.ExternalPots(&log);
    ComboBox11->clear();
    for (const ExternalPot& entry : FExtPotTable)
        ComboBox11->addItem(platform::fromCp1252(entry.Text));
    for (const std::string& line : log)
        FHost.Log(line, 2);
    controls::refillList(ListView19, pots.Rows(FExtPotTable), [](const PotRow& row) {
        auto* item = new QTreeWidgetItem({platform::fromCp1252(row.Module), QString::fromStdString(row.ModuleID), platform::fromCp1252(row.Label),
                                          platform::fromCp1252(row.External)});
        item->setData(0, Qt::UserRole, row.Pot);
        // Column 1 holds the row's State. ListView19Click treats -1 as a free pot that may take an
        // external one.
        item->setData(1, Qt::UserRole, row.State);
        return item;
    });
    FFillingPots = false;
}

// Returns at once while TabShow fills the table. Otherwise it loads the chosen pot's name and
// enables its fields. Only a row whose State is -1 shows the external-pot choice, set to the pot's
// current entry.
void TPotentiometerPage::ListView19Click()
{
    const int row = controls::shownRow(ListView19);
    if (FFillingPots || !Device())
        return;
    if (row < 0) {
        // No pot chosen: its fields wait for one.
        FFillingPots = true;
        Edit26->clear();
        FFillingPots = false;
        Edit26->setEnabled(false);
        ComboBox11->setEnabled(false);
        Label76->hide();
        ComboBox11->hide();
        return;
    }
    // The flag stays up through the whole load, so the text and index set here don't reach the
    // store handlers.
    FFillingPots = true;
    Potentiometers pots(*Device());
    const int pot = SelectedPot();
    Edit26->setText(platform::fromCp1252(pots.Name(pot)));
    Edit26->setEnabled(true);
    ComboBox11->setEnabled(true);
    const bool free = ListView19->topLevelItem(row)->data(1, Qt::UserRole).toInt() == -1;
    if (free)
        ComboBox11->setCurrentIndex(pots.ExternalIndex(pot, FExtPotTable));
    ComboBox11->setVisible(free);
    Label76->setVisible(free);
    FFillingPots = false;
}

// Same rule as the pool label: each keystroke stores non-empty text, and an emptied field is
// stored only when editing ends.
void TPotentiometerPage::StoreLabel(bool EditingEnded)
{
    const int pot = SelectedPot();
    if (pot < 0 || FFillingPots || !Device() || !Edit26->isEnabled())
        return;
    const QString text = Edit26->text();
    // An emptied label also drops the pot's external input: only once editing ends.
    if (text.isEmpty() != EditingEnded)
        return;
    Potentiometers(*Device()).SetName(pot, platform::toCp1252(text));
    ListView19->topLevelItem(controls::shownRow(ListView19))->setText(2, text);
    // After the rename, the audio source picker is set to this device and rebuilds its tree.
    if (AudioSourcePicker* audio = FHost.AudioSources()) {
        audio->SetDeviceIndex(DeviceIndex());
        audio->BuildSourceTree();
    }
}

} // namespace kvr::editors
