/*
 * Edits a device's mixing functions: the program and aux bus counts, each bus's label, stereo,
 * limiter and clean-feed settings, and the talkback sources, conditions and attenuation. Each
 * handler builds a short-lived MixingFunctionsTab over the project and device index and writes one
 * value through it. It then either patches the list in place or reloads the whole page through
 * FillMixingFunctions. FFilling is shared by all handlers: while it is set, widgets are being
 * loaded from the model and their handlers write nothing back. Talkback sources and conditions go
 * through the host's audio and logic source pickers, which this page joins on TabShow and leaves
 * on TabHide; the pickers read the target through Selection and call Refresh after assigning, and
 * drops on the panels or the list feed the same pickers.
 */
#include "editors/audio/mixingpage.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/dragtarget.h"
#include "controls/kvrpoti3.h"
#include "controls/listrows.h"
#include "controls/shownrow.h"
#include "controls/wholeheadings.h"
#include "editors/common/editorhost.h"
#include "editors/audio/mixingfunctions.h"
#include "editors/common/sourceassign.h"
#include "editors/sources/sourcedrag.h"
#include "model/device.h"
#include "model/project.h"
#include "model/recordtext.h"
#include "model/sourcenames.h"
#include "model/summingbuses.h"
#include "platform/columns.h"
#include "platform/text1252.h"

namespace kvr::editors {

using model::TBusRecord;

namespace {
// Item data put on column 0 of each row whose CleanFeed index is non-negative; every other row
// carries 0.
constexpr int kCleanFeedImage = 16;

// Builds a sunken, framed label at least 140 pixels wide that shows a knob's value text or a
// chosen source or condition name.
QLabel* Panel(QWidget* Parent, const char* Name)
{
    auto* panel = new QLabel(Parent);
    panel->setObjectName(Name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setMinimumWidth(140);
    return panel;
}

controls::TKVRPoti3* Knob(QWidget* Parent, const char* Name, int Min, int Max)
{
    auto* knob = new controls::TKVRPoti3(Parent);
    knob->setObjectName(Name);
    knob->SetMin(Min);
    knob->SetMax(Max);
    knob->setFixedSize(40, 40);
    return knob;
}

// Model text is held in code page 1252, and every model string shown on this page is converted
// here.
QString MixText(const std::string& MixText) { return platform::fromCp1252(MixText); }
} // namespace

// Handles arrow and wheel steps. The target is clamped first, so a step that cannot move, such as
// +1 at 47, is dropped without asking Changing or calling Clicked. A veto from Changing drops it
// too. A step that goes through records the new value in FShown, the last value the model
// accepted.
void TBusCountBox::stepBy(int Steps)
{
    const int from = value();
    const int to = std::clamp(from + Steps, minimum(), maximum());
    if (to == from || (Changing && !Changing(from, to)))
        return;
    QSpinBox::stepBy(Steps);
    FShown = value();
    if (Clicked)
        Clicked();
}

// Handles a typed value once editing finishes, since keyboard tracking is off. The value is
// compared with FShown rather than the previous spin value. With FShown 4 and 6 typed, Changing(4,
// 6) is asked; on a veto the box returns to 4 and Clicked is not called.
void TBusCountBox::Commit()
{
    const int to = value();
    if (to == FShown)
        return;
    if (Changing && !Changing(FShown, to)) {
        setValue(FShown);
        return;
    }
    FShown = to;
    if (Clicked)
        Clicked();
}

TMixingFunctionsPage::TMixingFunctionsPage(EditorHost& Host, QWidget* Parent) : AudioTabPage(Host, Parent)
{
    setObjectName("MixingFunctionsPage");
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox("Mixing Functions", this);
    outer->addWidget(group);
    auto* layout = new platform::ColumnsLayout(group);

    // The bus list; the row shown chosen in it is the row every row-level control below reads and
    // writes.
    ListView13 = new QTreeWidget(group);
    ListView13->setObjectName("ListView13");
    ListView13->setRootIsDecorated(false);
    ListView13->setHeaderLabels({"Bus", "Talk Condition 1", "Talk Condition 2", "Source", "Output Selector"});
    controls::fitColumns(*ListView13, {120, 120, 120, 120, 100});
    ListView13->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView13->setAcceptDrops(true);
    ListView13->viewport()->setAcceptDrops(true);
    ListView13->viewport()->installEventFilter(this);
    ListView13->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The list stays hidden until TabShow has filled it.
    ListView13->setVisible(false);
    layout->addWidget(ListView13, 1);
    // Offered in the list's context menu only while a clean-feed row is chosen;
    // ListView13SelectItem adds and removes it.
    MMDelete1 = new QAction("Delete Clean Feed", this);
    connect(MMDelete1, &QAction::triggered, this, [this] { DeleteCleanFeedClick(); });

    auto* editor = new QGridLayout;
    layout->addLayout(editor);
    int line = 0;
    // Puts the caption in grid column 0, the control in column 1 and an optional second control in
    // column 2, then moves to the next grid row.
    auto addRow = [&](const char* caption, QWidget* a, QWidget* b = nullptr) {
        editor->addWidget(new QLabel(caption, group), line, 0);
        editor->addWidget(a, line, 1);
        if (b)
            editor->addWidget(b, line, 2);
        ++line;
    };
    Edit24 = new TBusCountBox(group);
    Edit24->setObjectName("Edit24");
    Edit25 = new TBusCountBox(group);
    Edit25->setObjectName("Edit25");
    for (TBusCountBox* box : {Edit24, Edit25}) {
        // Both counts run 0..47; without keyboard tracking a typed number only takes effect
        // through Commit on editingFinished.
        box->setRange(0, 47);
        box->setKeyboardTracking(false);
    }
    addRow("Program Buses", Edit24);
    addRow("Aux Buses", Edit25);
    Edit23 = new QLineEdit(group);
    Edit23->setObjectName("Edit23");
    Edit23->setMaxLength(16);
    platform::RefuseBeyondCp1252(Edit23);
    addRow("Label", Edit23);
    CheckBox17 = new QCheckBox("Stereo", group);
    CheckBox17->setObjectName("CheckBox17");
    CheckBox18 = new QCheckBox("Limiter", group);
    CheckBox18->setObjectName("CheckBox18");
    editor->addWidget(CheckBox17, line, 1);
    editor->addWidget(CheckBox18, line++, 2);
    GroupBox23 = new QGroupBox("Limiter Configuration", group);
    GroupBox23->setObjectName("GroupBox23");
    auto* limiter = new QGridLayout(GroupBox23);
    Poti6 = Knob(GroupBox23, "Poti6", 0, 50);
    Panel5 = Panel(GroupBox23, "Panel5");
    Poti7 = Knob(GroupBox23, "Poti7", 3, 20);
    Panel6 = Panel(GroupBox23, "Panel6");
    limiter->addWidget(new QLabel("Threshold", GroupBox23), 0, 0);
    limiter->addWidget(Poti6, 0, 1);
    limiter->addWidget(Panel5, 0, 2);
    limiter->addWidget(new QLabel("Release", GroupBox23), 1, 0);
    limiter->addWidget(Poti7, 1, 1);
    limiter->addWidget(Panel6, 1, 2);
    // Shown only while the limiter is on; the limiter check box and ListView13SelectItem toggle
    // it.
    GroupBox23->setVisible(false);
    editor->addWidget(GroupBox23, line++, 0, 1, 3);

    Panel26 = Panel(group, "Panel26");
    Panel27 = Panel(group, "Panel27");
    Panel28 = Panel(group, "Panel28");
    Panel29 = Panel(group, "Panel29");
    Button46 = new QPushButton("Select", group);
    Button47 = new QPushButton("Select", group);
    Button48 = new QPushButton("Select", group);
    Button49 = new QPushButton("Select", group);
    Button46->setObjectName("Button46");
    Button47->setObjectName("Button47");
    Button48->setObjectName("Button48");
    Button49->setObjectName("Button49");
    // The four talk panels take drops, and eventFilter decides which kind of drag each one
    // accepts.
    for (QLabel* panel : {Panel26, Panel27, Panel28, Panel29}) {
        panel->setAcceptDrops(true);
        panel->installEventFilter(this);
    }
    addRow("Talk 1 Source", Panel26, Button46);
    addRow("Talk 1 Condition", Panel27, Button47);
    addRow("Talk 2 Source", Panel28, Button48);
    addRow("Talk 2 Condition", Panel29, Button49);
    Poti8 = Knob(group, "Poti8", 0, 100);
    Panel30 = Panel(group, "Panel30");
    addRow("Talk attenuation", Poti8, Panel30);
    Label77 = new QLabel("Output Selector Source List", group);
    Label77->setObjectName("Label77");
    ComboBox12 = new QComboBox(group);
    ComboBox12->setObjectName("ComboBox12");
    editor->addWidget(Label77, line, 0);
    editor->addWidget(ComboBox12, line++, 1, 1, 2);
    CFOutDisabled = new QCheckBox("CFOut Gain Disabled", group);
    CFOutDisabled->setObjectName("CFOutDisabled");
    editor->addWidget(CFOutDisabled, line++, 1, 1, 2);
    editor->setRowStretch(line, 1);
    // The output selector controls apply only to clean-feed rows and stay hidden until one is
    // chosen.
    Label77->setVisible(false);
    ComboBox12->setVisible(false);
    CFOutDisabled->setVisible(false);

    // Vetoes only a raise: a lowering, any change made while filling and any change with no device
    // pass, and a raise passes only when MayRaiseBusCount agrees.
    Edit24->Changing = Edit25->Changing = [this](int From, int To) {
        if (FFilling || To <= From || !Device())
            return true;
        return MixingFunctionsTab(*Project(), DeviceIndex()).MayRaiseBusCount();
    };
    Edit24->Clicked = [this] { BusCountClick(true); };
    Edit25->Clicked = [this] { BusCountClick(false); };
    connect(Edit24, &QSpinBox::editingFinished, this, [this] { Edit24->Commit(); });
    connect(Edit25, &QSpinBox::editingFinished, this, [this] { Edit25->Commit(); });
    // Each change of the row shown chosen reloads the editor from the model.
    controls::followShownRow(ListView13, [this](int) { ListView13SelectItem(); });
    // Changes the list's Bus column at once, stores the label, rebuilds the audio picker's tree
    // and shows the row chosen again.
    connect(Edit23, &QLineEdit::textEdited, this, [this](const QString& Typed) {
        const int row = SelectedRow();
        if (row < 0 || FFilling || !Device())
            return;
        ListView13->topLevelItem(row)->setText(0, Typed);
        MixingFunctionsTab(*Project(), DeviceIndex()).SetLabel(row, platform::toCp1252(Typed));
        RebuildAudioWindow();
        controls::showRow(ListView13, row);
    });
    connect(CheckBox17, &QCheckBox::clicked, this, [this](bool On) {
        const int row = SelectedRow();
        if (row < 0 || FFilling || !Device())
            return;
        MixingFunctionsTab(*Project(), DeviceIndex()).SetStereo(row, On);
        RebuildAudioWindow();
    });
    connect(CheckBox18, &QCheckBox::clicked, this, [this](bool On) {
        // The configuration group follows the box before any other check, so it shows or hides
        // even with no row chosen.
        GroupBox23->setVisible(On);
        const int row = SelectedRow();
        if (row < 0 || FFilling || !Device())
            return;
        MixingFunctionsTab tab(*Project(), DeviceIndex());
        TBusRecord record;
        if (!tab.Record(row, record))
            return;
        {
            // The knobs show the stored values; their change handlers store nothing meanwhile.
            Guard guard(FFilling);
            Poti6->SetPosition(record.LimiterThreshold);
            Poti7->SetPosition(record.LimiterRelease);
        }
        tab.SetLimiter(row, On);
    });
    // The value text is updated on every change, also while filling, but the threshold is stored
    // only for a chosen row outside a fill; the release knob below follows the same rule.
    Poti6->OnChange = [this](controls::TKVRPoti3* Knob) {
        Panel5->setText(MixText(MixingFunctionsTab::ThresholdText(Knob->Position())));
        const int row = SelectedRow();
        if (row >= 0 && !FFilling && Device())
            MixingFunctionsTab(*Project(), DeviceIndex()).SetThreshold(row, Knob->Position());
    };
    Poti7->OnChange = [this](controls::TKVRPoti3* Knob) {
        Panel6->setText(MixText(MixingFunctionsTab::ReleaseText(Knob->Position())));
        const int row = SelectedRow();
        if (row >= 0 && !FFilling && Device())
            MixingFunctionsTab(*Project(), DeviceIndex()).SetRelease(row, Knob->Position());
    };
    // Talk attenuation belongs to the header, not to a bus row, so it is stored without a chosen
    // row.
    Poti8->OnChange = [this](controls::TKVRPoti3* Knob) {
        Panel30->setText(MixText(MixingFunctionsTab::AttenuationText(Knob->Position())));
        if (!FFilling && Device())
            MixingFunctionsTab(*Project(), DeviceIndex()).SetTalkAttenuation(Knob->Position());
    };
    // Stores the item's data value, not its index. The row's Output Selector column is left blank
    // for the first item and shows the item's text otherwise.
    connect(ComboBox12, &QComboBox::activated, this, [this](int Item) {
        const int row = SelectedRow();
        if (row < 0 || FFilling || !Device() || Item < 0)
            return;
        MixingFunctionsTab(*Project(), DeviceIndex()).SetOutputSelector(row, ComboBox12->itemData(Item).toInt());
        controls::showRow(ListView13, row);
        ListView13->topLevelItem(row)->setText(4, Item == 0 ? QString() : ComboBox12->itemText(Item));
    });
    connect(CFOutDisabled, &QCheckBox::clicked, this, [this](bool On) {
        const int row = SelectedRow();
        if (row < 0 || FFilling || !Device())
            return;
        MixingFunctionsTab(*Project(), DeviceIndex()).SetCFOutDisabled(row, On);
        controls::showRow(ListView13, row);
    });
    // Talk sources are set through the audio picker, talk conditions through the logic picker.
    connect(Button46, &QPushButton::clicked, this, [this] { SelectTalkSource(atTalk1); });
    connect(Button48, &QPushButton::clicked, this, [this] { SelectTalkSource(atTalk2); });
    connect(Button47, &QPushButton::clicked, this, [this] { SelectTalkCondition(ltTalkCondition1); });
    connect(Button49, &QPushButton::clicked, this, [this] { SelectTalkCondition(ltTalkCondition2); });
}

// The row shown chosen in the list, or a negative value when there is none.
int TMixingFunctionsPage::SelectedRow() const
{
    return controls::shownRow(ListView13);
}

// Registers this page as the target of both talk source kinds and both talk condition kinds before
// filling, so the pickers address this page.
void TMixingFunctionsPage::TabShow()
{
    if (AudioSourcePicker* audio = FHost.AudioSources()) {
        audio->SetTarget(atTalk1, this);
        audio->SetTarget(atTalk2, this);
    }
    if (LogicSourcePicker* logic = FHost.LogicSources()) {
        logic->SetTarget(ltTalkCondition1, this);
        logic->SetTarget(ltTalkCondition2, this);
    }
    FillMixingFunctions();
    ListView13->setVisible(true);
}

// Hides the list first, then clears this page as target of all four kinds, undoing TabShow.
void TMixingFunctionsPage::TabHide()
{
    ListView13->setVisible(false);
    if (AudioSourcePicker* audio = FHost.AudioSources()) {
        audio->SetTarget(atTalk1, nullptr);
        audio->SetTarget(atTalk2, nullptr);
    }
    if (LogicSourcePicker* logic = FHost.LogicSources()) {
        logic->SetTarget(ltTalkCondition1, nullptr);
        logic->SetTarget(ltTalkCondition2, nullptr);
    }
}

void TMixingFunctionsPage::FillMixingFunctions()
{
    // Skips a call made during a fill, so a handler fired while loading cannot start a second
    // fill.
    if (FFilling || !Device())
        return;
    int row = -1;
    {
        Guard guard(FFilling);
        MixingFunctionsTab tab(*Project(), DeviceIndex());
        const MixingHeader header = tab.Header();
        Edit24->setValue(header.ProgramBuses);
        // FShown follows each loaded count, so Commit does not take the loaded value for a typed
        // change.
        Edit24->FShown = Edit24->value();
        Edit25->setValue(header.AuxBuses);
        Edit25->FShown = Edit25->value();
        Poti8->SetPosition(header.TalkAttenuation);
        Panel30->setText(MixText(MixingFunctionsTab::AttenuationText(header.TalkAttenuation)));
        Panel26->setText(MixText(header.Talk1Name));
        Panel28->setText(MixText(header.Talk2Name));
        // The chosen row is read before the list is refilled and chosen again afterwards.
        row = SelectedRow();
        // The drop-down is refilled before the rows so ListView13SelectItem finds the current
        // items.
        ComboBox12->clear();
        for (const OutputSelectorItem& item : tab.OutputSelectorItems())
            ComboBox12->addItem(MixText(item.Text), item.Value);
        controls::refillList(ListView13, tab.Rows(), [](const MixingRow& r) {
            auto* item = new QTreeWidgetItem({MixText(r.Caption), MixText(r.Talk1), MixText(r.Talk2), MixText(r.Source), MixText(r.OutputSelector)});
            item->setData(0, Qt::UserRole, r.CleanFeed >= 0 ? kCleanFeedImage : 0);
            return item;
        });
    }
    // Gauges, the chosen row and the editor are refreshed after the guarded block, and
    // ListView13SelectItem sets its own guard.
    FHost.UpdateResourceGauges();
    controls::showRow(ListView13, row);
    ListView13SelectItem();
}

void TMixingFunctionsPage::ShowLimiter(bool On)
{
    GroupBox23->setVisible(On);
}

void TMixingFunctionsPage::ListView13SelectItem()
{
    // Loads the editor controls from the chosen row's record.
    const int row = SelectedRow();
    const bool selected = row >= 0 && Device();
    // Without a chosen row and device, the row controls are disabled and the delete action leaves
    // the context menu.
    for (QWidget* w : std::initializer_list<QWidget*>{Edit23, CheckBox17, CheckBox18, Button47, Button49, Panel27,
                                                      Panel29, CFOutDisabled, ComboBox12})
        w->setEnabled(selected);
    if (!selected) {
        ListView13->removeAction(MMDelete1);
        return;
    }
    // The guard keeps the knob and box changes below from being written back to the record.
    Guard guard(FFilling);
    MixingFunctionsTab tab(*Project(), DeviceIndex());
    TBusRecord record;
    if (!tab.Record(row, record))
        return;
    const bool cleanFeed = tab.IsCleanFeedRow(row);
    Label77->setVisible(cleanFeed);
    ComboBox12->setVisible(cleanFeed);
    CFOutDisabled->setVisible(cleanFeed);
    // The action is removed before it may be added again, so a clean-feed row never lists it
    // twice.
    ListView13->removeAction(MMDelete1);
    if (cleanFeed) {
        // A list that is not offered selects no item.
        std::vector<OutputSelectorItem> items;
        // A list holding only the values, in drop-down order, lets ItemOfValue turn the stored
        // SourceList into an index.
        for (int i = 0; i < ComboBox12->count(); ++i)
            items.push_back({{}, ComboBox12->itemData(i).toInt()});
        ComboBox12->setCurrentIndex(MixingFunctionsTab::ItemOfValue(items, record.SourceList));
        ListView13->addAction(MMDelete1);
        // Bit 0x20 of Flags drives the CFOut check box; rows that are not clean feeds show it
        // unchecked.
        CFOutDisabled->setChecked((record.Flags & 0x20) != 0);
    } else {
        CFOutDisabled->setChecked(false);
    }
    // Condition names are looked up from the record's logic sources and refresh the row's columns
    // 1 and 2 as well as the two condition panels.
    const std::string talk1 = model::GetLogicSourceName(*Project(), record.Logic1, DeviceIndex());
    const std::string talk2 = model::GetLogicSourceName(*Project(), record.Logic2, DeviceIndex());
    QTreeWidgetItem* item = ListView13->topLevelItem(row);
    item->setText(1, MixText(talk1));
    item->setText(2, MixText(talk2));
    Edit23->setText(MixText(model::LabelText(record.Label)));
    CheckBox17->setChecked(record.IsStereo());
    // Bit 0x40 of Flags is the limiter switch; it also shows or hides the configuration group.
    const bool limiter = (record.Flags & 0x40) != 0;
    CheckBox18->setChecked(limiter);
    ShowLimiter(limiter);
    Poti6->SetPosition(record.LimiterThreshold);
    Panel5->setText(MixText(MixingFunctionsTab::ThresholdText(Poti6->Position())));
    Poti7->SetPosition(record.LimiterRelease);
    Panel6->setText(MixText(MixingFunctionsTab::ReleaseText(Poti7->Position())));
    const MixingHeader header = tab.Header();
    Panel26->setText(MixText(header.Talk1Name));
    Panel28->setText(MixText(header.Talk2Name));
    Panel27->setText(MixText(talk1));
    Panel29->setText(MixText(talk2));
}

void TMixingFunctionsPage::RebuildAudioWindow()
{
    // Sets the picker's device before rebuilding its tree, so the tree is built for this device.
    if (AudioSourcePicker* audio = FHost.AudioSources()) {
        audio->SetDeviceIndex(DeviceIndex());
        audio->BuildSourceTree();
    }
}

// Stores the new count, then refills the whole page, since the rows come from the tab, and
// rebuilds the audio picker's tree.
void TMixingFunctionsPage::BusCountClick(bool Program)
{
    if (FFilling || !Device())
        return;
    MixingFunctionsTab tab(*Project(), DeviceIndex());
    if (Program)
        tab.SetProgramBuses(Edit24->value());
    else
        tab.SetAuxBuses(Edit25->value());
    FillMixingFunctions();
    RebuildAudioWindow();
}

// Talk sources belong to the header, so no row is needed; the picker opens with the current source
// chosen.
void TMixingFunctionsPage::SelectTalkSource(int Kind)
{
    AudioSourcePicker* audio = FHost.AudioSources();
    if (!audio || !Device())
        return;
    const MixingHeader header = MixingFunctionsTab(*Project(), DeviceIndex()).Header();
    audio->SelectAudioSource(Kind == atTalk1 ? header.Talk1Source : header.Talk2Source);
    audio->SetTargetKind(Kind);
    audio->SetDeviceIndex(DeviceIndex());
    audio->ShowPicker();
}

// Conditions belong to a bus row, so this needs a chosen row whose record can be read; the picker
// opens on that row's current condition.
void TMixingFunctionsPage::SelectTalkCondition(int Kind)
{
    const int row = SelectedRow();
    LogicSourcePicker* logic = FHost.LogicSources();
    TBusRecord record;
    if (row < 0 || !logic || !Device() || !MixingFunctionsTab(*Project(), DeviceIndex()).Record(row, record))
        return;
    logic->SetTargetKind(Kind);
    logic->SelectLogicSource(Kind == ltTalkCondition1 ? record.Logic1 : record.Logic2);
    logic->ShowPicker();
}

// Refreshes only when the deletion succeeded. Both pickers' trees are rebuilt after the refill.
void TMixingFunctionsPage::DeleteCleanFeedClick()
{
    const int row = SelectedRow();
    if (row < 0 || !Device())
        return;
    if (!MixingFunctionsTab(*Project(), DeviceIndex()).DeleteCleanFeed(row))
        return;
    FillMixingFunctions();
    if (LogicSourcePicker* logic = FHost.LogicSources())
        logic->BuildSourceTree();
    RebuildAudioWindow();
}

// Answers only the two condition kinds; for other kinds or with no device it returns an empty
// selection.
TargetSelection TMixingFunctionsPage::Selection(int Kind)
{
    if ((Kind != ltTalkCondition1 && Kind != ltTalkCondition2) || !Device())
        return {};
    return MixingFunctionsTab(*Project(), DeviceIndex()).ConditionSelection(SelectedRow());
}

// Called by the pickers after assigning; kind and source are ignored and the whole page is
// reloaded.
void TMixingFunctionsPage::Refresh(int, const PickedSource&)
{
    FillMixingFunctions();
}

bool TMixingFunctionsPage::eventFilter(QObject* Watched, QEvent* Event)
{
    // Handles drags over the list viewport and the four talk panels; every other object goes to
    // the base filter.
    const bool list = Watched == ListView13->viewport();
    const bool audioPanel = Watched == Panel26 || Watched == Panel28;
    const bool logicPanel = Watched == Panel27 || Watched == Panel29;
    if (!list && !audioPanel && !logicPanel)
        return QWidget::eventFilter(Watched, Event);
    // Audio panels take audio source drags; the list and the condition panels take logic source
    // drags.
    controls::DropRules rules{.Takes = TakesSourceDrag(audioPanel ? SourceDragKind::Audio : SourceDragKind::Logic),
                              .Dropped = [this, Watched](QDropEvent& Drop) { SourceDropped(Watched, Drop); }};
    // Over the list only a row's condition columns take a condition.
    if (list)
        rules.LandsAt = [this](const QDropEvent& Drag) {
            const QPoint at = Drag.position().toPoint();
            return ListView13->itemAt(at) != nullptr &&
                   MixingFunctionsTab::ConditionKindOfColumn(ColumnAt(ListView13, at)) != 0;
        };
    // True when the event was a drag event that the rules answered.
    if (controls::answerDragEvent(Event, rules))
        return true;
    return QWidget::eventFilter(Watched, Event);
}

// The audio panels take the talkback sources, the logic panels and the list's condition columns
// the talkback conditions.
void TMixingFunctionsPage::SourceDropped(QObject* Watched, QDropEvent& Drop)
{
    const bool list = Watched == ListView13->viewport();
    const bool audioPanel = Watched == Panel26 || Watched == Panel28;
    if (!Device())
        return;
    if (audioPanel) {
        // The picker's own chosen source is assigned with the kind of the panel it was dropped on.
        if (AudioSourcePicker* audio = FHost.AudioSources()) {
            audio->SetTargetKind(Watched == Panel26 ? atTalk1 : atTalk2);
            audio->Assign();
        }
        return;
    }
    LogicSourcePicker* logic = FHost.LogicSources();
    if (!logic)
        return;
    // Panel 27 means condition 1. Panel 29 and the list start from condition 2, and for the list
    // the kind is then taken from the column.
    int target = Watched == Panel27 ? ltTalkCondition1 : ltTalkCondition2;
    if (list) {
        const QPoint at = Drop.position().toPoint();
        QTreeWidgetItem* item = ListView13->itemAt(at);
        if (!item)
            return;
        // The row under the drop is chosen first, so the picker's Selection reads that row.
        controls::chooseRow(ListView13, ListView13->indexOfTopLevelItem(item));
        target = MixingFunctionsTab::ConditionKindOfColumn(ColumnAt(ListView13, at));
        if (target == 0)
            return;
    } else if (SelectedRow() < 0) {
        return;
    }
    logic->SetTargetKind(target);
    logic->Assign(AssignSender::Page);
}

} // namespace kvr::editors
