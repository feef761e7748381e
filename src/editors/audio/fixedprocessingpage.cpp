/*
 * Qt page for a device's fixed processings: a list with Add and Remove beside an edit group, shown
 * only while a processing is selected, with label, stereo switch, audio source, the chosen
 * function chain and the standard and enhanced offers. Each editing handler asks Rules() for a
 * fresh FixedProcessingPage bound to the host's current project and device and makes one change
 * through it. It then refills the widgets from the model, mostly through ListBox2Click or
 * FillFixedProcessing, and updates the host's resource gauges or source tree. Delete keys, the
 * list's context menu and all drags and drops are handled in eventFilter.
 */
#include "editors/audio/fixedprocessingpage.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/cellkeys.h"
#include "controls/dragtarget.h"
#include "controls/focushandover.h"
#include "controls/listrows.h"
#include "controls/shownrow.h"
#include "editors/dsp/dspicons.h"
#include "editors/dsp/devparaform.h"
#include "editors/common/editorhost.h"
#include "editors/sources/rowdrag.h"
#include "editors/common/sourceassign.h"
#include "model/project.h"
#include "platform/columns.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/text1252.h"

namespace kvr::editors {

namespace {

QTreeWidget* FunctionList(QWidget* parent, const char* name)
{
    // A RowDragList so its rows can be dragged between the chain and the offer lists.
    auto* list = new RowDragList(parent);
    list->setObjectName(name);
    list->setHeaderLabels({"Type", "Resource"});
    list->setIconSize(QSize(kDSPIconSize, kDSPIconSize));
    // "Type" takes what "Resource" leaves; the list is made wide enough for both (FitFunctionLists).
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    return list;
}

// Every function list as wide as the longest catalogue name and the "Resource" column need, so
// that neither is cut and no horizontal scroll bar shows.
void FitFunctionLists(std::initializer_list<QTreeWidget*> lists)
{
    for (QTreeWidget* list : lists) {
        const QStyle* style = list->style();
        const QFontMetrics metrics = list->fontMetrics();
        // The item text's margin on each side, as the item views draw it.
        const int textMargin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        // Each name follows its function's icon.
        const int icon = kDSPIconSize + textMargin;
        // Starts from the header text so the column never becomes narrower than its caption, even
        // for an empty catalogue.
        int name = metrics.horizontalAdvance(list->headerItem()->text(0));
        int resource = 0;
        for (const auto& catalogue : {FixedProcessingPage::StandardFunctions(), FixedProcessingPage::EnhancedFunctions()})
            for (const ProcessingFunction& f : catalogue) {
                name = std::max(name, icon + metrics.horizontalAdvance(platform::fromCp1252(f.Name)));
                resource = std::max(resource, metrics.horizontalAdvance(QString::number(f.Resource)));
            }
        // The resource column is at least as wide as its header's size hint.
        const int resourceColumn = std::max(list->header()->sectionSizeHint(1), resource + textMargin);
        list->setMinimumWidth(name + textMargin + resourceColumn + 2 * list->frameWidth() +
                              style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list));
    }
}

// A width of 0 leaves the button at its own size hint; the arrow buttons use the default of 40.
QPushButton* FixedPageButton(QWidget* parent, const char* name, const char* caption, int width = 40)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    if (width > 0)
        button->setFixedWidth(width);
    return button;
}

void FillFunctions(QTreeWidget* list, const std::vector<ProcessingFunction>& functions)
{
    controls::refillList(list, functions, [](const ProcessingFunction& f) {
        auto* item = new QTreeWidgetItem({platform::fromCp1252(f.Name), QString::number(f.Resource)});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // AddFunction reads the type and its maximum back from these two roles to build the offer,
        // so the roles must match there.
        item->setData(0, Qt::UserRole, f.Type);
        item->setData(0, Qt::UserRole + 1, f.Maximum);
        item->setIcon(0, DSPIcon(f.Icon));
        return item;
    });
}

// The page's own editor: the modal options dialog.
class FormEditor : public DspParamEditor {
public:
    explicit FormEditor(TFixedProcessingPage& Page) : FPage(Page) {}
    // Uses the page's single parameter form and copies the parameters back only when ShowModal
    // returns 1; otherwise Words is unchanged.
    bool Edit(int Type, DspWords& Words) override
    {
        TDevParaForm* form = FPage.ParamForm();
        form->DSPFunctionType = Type;
        form->Parameters = Words;
        if (form->ShowModal() != 1)
            return false;
        Words = form->Parameters;
        return true;
    }

private:
    TFixedProcessingPage& FPage;
};

} // namespace

TFixedProcessingPage::TFixedProcessingPage(EditorHost& Host, QWidget* Parent) : QWidget(Parent), FHost(Host)
{
    setObjectName("FixedProcessingPage");
    auto* layout = new platform::ColumnsLayout(this);

    auto* processings = new QGroupBox("Fixed Processing", this);
    auto* left = new QVBoxLayout(processings);
    ListBox2 = new QListWidget(processings);
    ListBox2->setObjectName("ListBox2");
    ListBox2->setContextMenuPolicy(Qt::DefaultContextMenu);
    left->addWidget(ListBox2);
    auto* leftButtons = new QHBoxLayout;
    // Width 0 lets "Add" and "Remove" size to their captions.
    Button40 = FixedPageButton(processings, "Button40", "Add", 0);
    Button41 = FixedPageButton(processings, "Button41", "Remove", 0);
    leftButtons->addWidget(Button40);
    leftButtons->addWidget(Button41);
    left->addLayout(leftButtons);
    // The list holds labels of at most ten characters: the group takes no more than it needs
    // for them and its buttons, and leaves the rest to the edit group.
    ListBox2->setMinimumWidth(ListBox2->fontMetrics().horizontalAdvance(QString(10, QChar('W'))) + 2 * ListBox2->frameWidth() +
                              ListBox2->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListBox2));
    // Fixed to its minimum, so all extra width goes to the edit group.
    processings->setFixedWidth(processings->minimumSizeHint().width());
    layout->addWidget(processings, 0);

    GroupBox32 = new QGroupBox("Edit Fixed Processing", this);
    GroupBox32->setObjectName("GroupBox32");
    auto* edit = new QVBoxLayout(GroupBox32);
    // Label and stereo switch above, the source below, so the label stays whole beside the
    // source and its button.
    auto* head = new QGridLayout;
    head->addWidget(new QLabel("Label", GroupBox32), 0, 0);
    Edit20 = new QLineEdit(GroupBox32);
    Edit20->setObjectName("Edit20");
    // Ten characters, the same cut the textEdited handler applies with left(10).
    Edit20->setMaxLength(10);
    platform::RefuseBeyondCp1252(Edit20);
    const int tenWide = Edit20->fontMetrics().horizontalAdvance(QString(10, QChar('W')));
    const int editFrame = 2 * Edit20->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, Edit20);
    Edit20->setMinimumWidth(tenWide + editFrame + 4 /* the line edit's own text margins */);
    head->addWidget(Edit20, 0, 1, Qt::AlignLeft);
    head->addWidget(new QLabel("Source", GroupBox32), 1, 0);
    Panel16 = new QLabel(GroupBox32);
    Panel16->setObjectName("Panel16");
    Panel16->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel16->setMinimumWidth(160);
    Panel16->setAcceptDrops(true);
    // The filter takes audio source drops on the panel; see eventFilter.
    Panel16->installEventFilter(this);
    head->addWidget(Panel16, 1, 1);
    Button37 = FixedPageButton(GroupBox32, "Button37", "Select ...", 0);
    head->addWidget(Button37, 1, 2);
    CheckBox20 = new QCheckBox("Stereo", GroupBox32);
    CheckBox20->setObjectName("CheckBox20");
    head->addWidget(CheckBox20, 0, 2);
    head->setColumnStretch(1, 1);
    edit->addLayout(head);

    // The selected functions with their buttons beside the offered ones, or above them where the
    // page is narrow.
    auto* lists = new platform::ColumnsLayout;
    lists->setContentsMargins(0, 0, 0, 0);
    auto* chosen = new QHBoxLayout;
    auto* selected = new QVBoxLayout;
    selected->addWidget(new QLabel("Selected DSP-Functions", GroupBox32));
    ListView16 = FunctionList(GroupBox32, "ListView16");
    selected->addWidget(ListView16);
    chosen->addLayout(selected, 1);
    auto* middle = new QVBoxLayout;
    // Button38 adds from the standard list and Button58 from the enhanced list; stretches place
    // Button58 lower, nearer the enhanced offers.
    Button38 = FixedPageButton(GroupBox32, "Button38", "<<");
    Button39 = FixedPageButton(GroupBox32, "Button39", ">>");
    Button58 = FixedPageButton(GroupBox32, "Button58", "<<");
    middle->addStretch();
    middle->addWidget(Button38);
    middle->addWidget(Button39);
    middle->addStretch();
    middle->addWidget(Button58);
    middle->addStretch();
    chosen->addLayout(middle);
    lists->addLayout(chosen, 1);
    auto* offers = new QVBoxLayout;
    offers->addWidget(new QLabel("Standard DSP-Functions", GroupBox32));
    ListView17 = FunctionList(GroupBox32, "ListView17");
    // The standard list gets twice the enhanced list's share of height.
    offers->addWidget(ListView17, 2);
    offers->addWidget(new QLabel("Enhanced DSP-Functions", GroupBox32));
    ListView10 = FunctionList(GroupBox32, "ListView10");
    offers->addWidget(ListView10, 1);
    lists->addLayout(offers, 1);
    edit->addLayout(lists);
    FitFunctionLists({ListView16, ListView17, ListView10});
    layout->addWidget(GroupBox32, 1);
    layout->addStretch(0); // keeps the list at the left while the edit group is hidden
    // "Add" at the limit and "<<" with the chain full leave the keys on their lists, not on
    // "Remove" or ">>".
    controls::handFocusOnDisable(*Button40, *ListBox2);
    controls::handFocusOnDisable(*Button38, *ListView17);
    controls::handFocusOnDisable(*Button58, *ListView10);
    // Hidden until a processing is selected; ListBox2Click shows it.
    GroupBox32->hide();

    controls::followShownRow(ListBox2, [this](int) { ListBox2Click(); });
    // ">>" removes the function the chain shows chosen, and only then is it offered.
    controls::followShownRow(ListView16, [this](int Row) { Button39->setEnabled(Row >= 0); });
    for (QTreeWidget* offers : {ListView17, ListView10})
        controls::followShownRow(offers);
    connect(Button40, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(Button41, &QPushButton::clicked, this, [this] { RemoveClick(); });
    // textEdited fires only for user edits, and the guard also skips changes made while the group
    // is filled; the list item is updated in place instead of refilling the whole list.
    connect(Edit20, &QLineEdit::textEdited, this, [this](const QString& text) {
        auto rules = Rules();
        const int index = SelectedProcessing();
        if (FFillingFixedProcessing || !rules || index < 0)
            return;
        rules->SetLabel(index, platform::toCp1252(text.left(10)));
        ListBox2->item(index)->setText(text.left(10));
        RebuildSources();
    });
    // After SetStereo the whole group is refilled, because turning stereo on can move the source
    // to an even number and changes the source text.
    connect(CheckBox20, &QCheckBox::clicked, this, [this](bool on) {
        auto rules = Rules();
        const int index = SelectedProcessing();
        if (FFillingFixedProcessing || !rules || index < 0)
            return;
        rules->SetStereo(index, on);
        ListBox2Click();
        RebuildSources();
    });
    // Opens the picker for this page's target with the current source preselected; the picker
    // later assigns it and calls Refresh.
    connect(Button37, &QPushButton::clicked, this, [this] {
        AudioSourcePicker* picker = FHost.AudioSources();
        auto rules = Rules();
        ProcessingView view;
        if (!picker || !rules || !rules->View(SelectedProcessing(), view))
            return;
        picker->SetTargetKind(atFixedProcessing);
        picker->SelectAudioSource(view.Source);
        picker->SetDeviceIndex(FHost.CurrentDevice());
        picker->ShowPicker();
    });
    connect(Button38, &QPushButton::clicked, this, [this] { AddFunction(ListView17); });
    connect(Button58, &QPushButton::clicked, this, [this] { AddFunction(ListView10); });
    connect(Button39, &QPushButton::clicked, this, [this] { RemoveFunctionClick(); });
    for (QTreeWidget* offersList : {ListView17, ListView10})
        connect(offersList, &QTreeWidget::itemDoubleClicked, this, [this, offersList](QTreeWidgetItem* item) {
            // A double click appends.
            controls::showRow(offersList, offersList->indexOfTopLevelItem(item));
            // Clearing the chain's choice gives AddFunction row -1, which the model treats as
            // append.
            controls::chooseRow(ListView16, -1);
            AddFunction(offersList);
        });
    // A double click on a chain row selects it and opens its parameter editor.
    connect(ListView16, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        controls::chooseRow(ListView16, ListView16->indexOfTopLevelItem(item));
        EditFunction();
    });
    ListBox2->installEventFilter(this);
    ListView16->installEventFilter(this);
    // Return on a list's row is its double click.
    for (QTreeWidget* list : {ListView16, ListView17, ListView10})
        controls::editOnKeys(list);
    // Drags between the chain and the offer lists; the page decides every drop itself.
    for (QTreeWidget* list : {ListView16, ListView17, ListView10})
        list->viewport()->installEventFilter(this);
}

// The list a row dragged onto Target comes from, nullptr for a drag Target does not take.
QTreeWidget* TFixedProcessingPage::DragSource(QTreeWidget* Target, const QMimeData* Data) const
{
    // A chain row may go to any of the three lists: onto the chain it moves, onto an offer list it
    // is removed.
    if (IsRowDragFrom(Data, ListView16))
        return ListView16;
    // Offered rows are taken only by the chain.
    if (Target != ListView16)
        return nullptr;
    return IsRowDragFrom(Data, ListView17) ? ListView17 : IsRowDragFrom(Data, ListView10) ? ListView10 : nullptr;
}

// A function moved inside the chain lands on a row and adds nothing, so the limits do not stop
// it; an offered function lands anywhere on the chain while one may be added.
bool TFixedProcessingPage::LandsAt(QTreeWidget* Target, const QDropEvent& Drag) const
{
    if (Target != ListView16)
        return true;
    if (DragSource(Target, Drag.mimeData()) == ListView16)
        return RowAt(ListView16, Drag.position().toPoint()) >= 0;
    return CanAddNow();
}

bool TFixedProcessingPage::CanAddNow() const
{
    auto rules = Rules();
    return rules && rules->CanAddFunction();
}

void TFixedProcessingPage::Dropped(QTreeWidget* Target, QTreeWidget* Source, const QPoint& At)
{
    QTreeWidgetItem* under = Target->itemAt(At);
    if (Target != ListView16) {
        // Only chain rows are taken by the offer lists, so dropping one there removes the chain's
        // shown function.
        RemoveFunctionClick();
        return;
    }
    if (Source == ListView16) {
        auto rules = Rules();
        const int from = controls::shownRow(ListView16);
        const int index = SelectedProcessing();
        if (!rules || !under || from < 0 || index < 0)
            return;
        // Moves the chain's shown function to the position of the row under the mouse, then
        // refills the group.
        rules->MoveFunction(index, from, ListView16->indexOfTopLevelItem(under));
        ListBox2Click();
        return;
    }
    // An added function goes in before the item under the mouse, or at the end.
    controls::chooseRow(ListView16, under ? ListView16->indexOfTopLevelItem(under) : -1);
    AddFunction(Source);
}

TFixedProcessingPage::~TFixedProcessingPage() = default;

// Created on first use and parented to the page, so it is reused for every edit and goes with the
// page.
TDevParaForm* TFixedProcessingPage::ParamForm()
{
    if (!FForm)
        FForm = new TDevParaForm(this);
    return FForm;
}

bool TFixedProcessingPage::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        // Delete on the processing list removes the selected processing; on the chain it removes
        // the shown function.
        if (Watched == ListBox2) {
            RemoveClick();
            return true;
        }
        if (Watched == ListView16) {
            RemoveFunctionClick();
            return true;
        }
    }
    // An audio source dropped on the source panel is assigned as the "Select ..." window would.
    if (Watched == Panel16 &&
        controls::answerDragEvent(Event, {.Takes = TakesSourceDrag(SourceDragKind::Audio),
                                          .Dropped = [this](QDropEvent&) {
                                              if (AudioSourcePicker* picker = FHost.AudioSources()) {
                                                  picker->SetTargetKind(atFixedProcessing);
                                                  picker->Assign();
                                              }
                                          }}))
        return true;
    for (QTreeWidget* list : {ListView16, ListView17, ListView10}) {
        if (Watched == list->viewport() &&
            controls::answerDragEvent(
                Event, {.Takes = [this, list](const QMimeData* Data) { return DragSource(list, Data) != nullptr; },
                        .LandsAt = [this, list](const QDropEvent& Drag) { return LandsAt(list, Drag); },
                        .Dropped =
                            [this, list](QDropEvent& Drop) {
                                Drop.setDropAction(Qt::IgnoreAction); // the page refills; the views keep their items
                                Dropped(list, DragSource(list, Drop.mimeData()), Drop.position().toPoint());
                            }}))
            return true;
    }
    if (Event->type() == QEvent::ContextMenu && Watched == ListBox2) {
        QMenu menu(this);
        QAction* add = menu.addAction("Add");
        // The menu items are enabled exactly when the matching buttons are, so the menu follows
        // the same limits.
        add->setEnabled(Button40->isEnabled());
        QAction* remove = menu.addAction("Remove");
        remove->setEnabled(Button41->isEnabled());
        QAction* chosen = menu.exec(static_cast<QContextMenuEvent*>(Event)->globalPos());
        if (chosen == add)
            AddClick();
        else if (chosen == remove)
            RemoveClick();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// A new object on each call, so every action uses the device that is current at that moment; null
// for no project, a missing device or a dummy device.
std::unique_ptr<FixedProcessingPage> TFixedProcessingPage::Rules() const
{
    model::TProject* project = FHost.Project();
    const int device = FHost.CurrentDevice();
    if (!project || device < 0 || !project->Device(device) || project->Device(device)->IsDummy())
        return nullptr;
    return std::make_unique<FixedProcessingPage>(*project, device);
}

int TFixedProcessingPage::SelectedProcessing() const
{
    // -1 when no processing is shown.
    return controls::shownRow(ListBox2);
}

void TFixedProcessingPage::RebuildSources()
{
    if (AudioSourcePicker* picker = FHost.AudioSources()) {
        picker->SetDeviceIndex(FHost.CurrentDevice());
        picker->BuildSourceTree();
    }
}

void TFixedProcessingPage::FillFixedProcessing()
{
    // Registers this page as the picker's fixed processing target so Selection and Refresh are
    // called on it.
    if (AudioSourcePicker* picker = FHost.AudioSources())
        picker->SetTarget(atFixedProcessing, this);
    auto rules = Rules();
    // Taken before clear() because clearing drops the selection.
    const int selected = SelectedProcessing();
    ListBox2->clear();
    FillFunctions(ListView17, FixedProcessingPage::StandardFunctions());
    FillFunctions(ListView10, FixedProcessingPage::EnhancedFunctions());
    if (!rules) {
        Button40->setEnabled(false);
        Button41->setEnabled(false);
        GroupBox32->hide();
        return;
    }
    for (const std::string& label : rules->Labels())
        ListBox2->addItem(platform::fromCp1252(label));
    Button40->setEnabled(rules->CanAddProcessing());
    if (selected < 0) {
        Button41->setEnabled(false);
        GroupBox32->hide();
        FHost.UpdateResourceGauges();
        return;
    }
    // If the remembered row no longer exists, nothing is shown: with three processings and the
    // third one removed, row 2 is not below the new count of 2, so the edit group is hidden.
    const bool exists = selected < ListBox2->count();
    controls::showRow(ListBox2, exists ? selected : -1);
    Button41->setEnabled(exists);
    ListBox2Click();
    FHost.UpdateResourceGauges();
}

void TFixedProcessingPage::ListBox2Click()
{
    auto rules = Rules();
    ProcessingView view;
    const int index = SelectedProcessing();
    if (!rules || index < 0 || !rules->View(index, view)) {
        GroupBox32->hide();
        Button41->setEnabled(false);
        return;
    }
    // Set while the widgets are filled so the guarded handlers ignore the changes filling causes.
    FFillingFixedProcessing = true;
    Edit20->setText(platform::fromCp1252(view.Label));
    Button41->setEnabled(true);
    CheckBox20->setChecked(view.Stereo);
    Panel16->setText(platform::fromCp1252(view.SourceText));
    // The chain's shown row is kept across the refill so the user's place survives an add, edit or
    // move.
    const int row = controls::shownRow(ListView16);
    FillFunctions(ListView16, view.Functions);
    controls::showRow(ListView16, row);
    Button39->setEnabled(controls::shownRow(ListView16) >= 0);
    const bool canAdd = rules->CanAddFunction();
    Button38->setEnabled(canAdd);
    Button58->setEnabled(canAdd);
    GroupBox32->show();
    FFillingFixedProcessing = false;
}

void TFixedProcessingPage::AddClick()
{
    auto rules = Rules();
    if (!rules)
        return;
    const int index = rules->AddProcessing();
    if (index < 0)
        return;
    // The list is refilled and the new row shown before FillFixedProcessing, which reselects
    // whatever row is shown at that moment.
    ListBox2->clear();
    for (const std::string& label : rules->Labels())
        ListBox2->addItem(platform::fromCp1252(label));
    controls::showRow(ListBox2, index);
    FillFixedProcessing();
    RebuildSources();
}

void TFixedProcessingPage::RemoveClick()
{
    auto rules = Rules();
    const int index = SelectedProcessing();
    if (!rules || index < 0)
        return;
    // FillFixedProcessing keeps the same row number, so the next processing becomes selected, or
    // none if the last one was removed.
    rules->RemoveProcessing(index);
    FillFixedProcessing();
    RebuildSources();
}

void TFixedProcessingPage::AddFunction(QTreeWidget* Offers)
{
    auto rules = Rules();
    const int index = SelectedProcessing();
    const QTreeWidgetItem* item = controls::shownItem(Offers);
    if (FFillingFixedProcessing || !rules || index < 0 || !item)
        return;
    ProcessingFunction offer;
    // Only Type and Maximum are filled in; they are all the model's AddFunction reads from the
    // offer.
    offer.Type = item->data(0, Qt::UserRole).toInt();
    offer.Maximum = item->data(0, Qt::UserRole + 1).toInt();
    // The chain's shown row sets the insertion point: the new function goes before it, or at the
    // end when none is shown.
    const std::string refusal = rules->AddFunction(index, offer, controls::shownRow(ListView16));
    if (!refusal.empty())
        platform::prompter().showMessage(QString::fromStdString(refusal));
    // Refills even after a refusal so the buttons match the current limits.
    ListBox2Click();
    FHost.UpdateResourceGauges();
}

void TFixedProcessingPage::RemoveFunctionClick()
{
    auto rules = Rules();
    const int index = SelectedProcessing();
    const int row = controls::shownRow(ListView16);
    if (FFillingFixedProcessing || !rules || index < 0 || row < 0)
        return;
    rules->RemoveFunction(index, row);
    FHost.UpdateResourceGauges();
    ListBox2Click();
}

void TFixedProcessingPage::EditFunction()
{
    auto rules = Rules();
    const int index = SelectedProcessing();
    const int row = controls::shownRow(ListView16);
    if (!rules || index < 0 || row < 0)
        return;
    // An editor already in FEditor is used as it is; otherwise the page's own form editor is made
    // once and kept in FOwnEditor.
    if (!FEditor) {
        FOwnEditor = std::make_unique<FormEditor>(*this);
        FEditor = FOwnEditor.get();
    }
    // Gauges change only when the edit is confirmed.
    if (rules->EditFunction(index, row, *FEditor))
        FHost.UpdateResourceGauges();
}

TargetSelection TFixedProcessingPage::Selection(int Kind)
{
    TargetSelection selection;
    // Only the fixed processing target reports a selected element; other kinds get a default
    // selection.
    if (Kind == atFixedProcessing)
        selection.Element = SelectedProcessing();
    return selection;
}

void TFixedProcessingPage::Refresh(int Kind, const PickedSource&)
{
    // Called once the picker has assigned a source, so the edit group is refilled to show the new
    // source text.
    if (Kind == atFixedProcessing)
        ListBox2Click();
}

} // namespace kvr::editors
