/*
 * Puts the fader channel editor on screen: a list of defined channels with Add, Insert and Remove
 * on the left, and four group boxes for the selected channel on the right. Each control forwards
 * to FaderChannelEditor and, where rows can change, calls ShowRows to copy the editor's rows into
 * the list. A refresh request from the editor restarts a 50 ms single-shot timer, whose handler
 * shows the rows and fills the groups from the editor's view. Drags onto the list viewport and the
 * source, monitor and logic panels pass through eventFilter to Takes, LandsAt and Dropped.
 */
#include "editors/audio/faderchannelframe.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/dragtarget.h"
#include "controls/focushandover.h"
#include "controls/kvrpoti3.h"
#include "controls/listrows.h"
#include "controls/shownrow.h"
#include "controls/wholeheadings.h"
#include "diagnostics/kvrassert.h"
#include "editors/common/editorhost.h"
#include "editors/sources/rowdrag.h"
#include "editors/sources/sourcedrag.h"
#include "platform/columns.h"
#include "platform/text1252.h"

namespace kvr::editors {

using platform::fromCp1252;

namespace {

// Sets the object name and returns the same pointer, so a widget can be made, named and stored in
// one expression.
template <typename W>
W* Named(W* Widget, const char* Name)
{
    Widget->setObjectName(Name);
    return Widget;
}

// A sunken label that accepts drops. The frame handles those drops through the event filter it
// installs on each panel.
QLabel* SourcePanel(QWidget* Parent, const char* Name, const char* Text = "")
{
    auto* panel = Named(new QLabel(Text, Parent), Name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setMinimumWidth(150);
    panel->setAcceptDrops(true);
    return panel;
}

QPushButton* SelectButton(QWidget* Parent, const char* Name)
{
    return Named(new QPushButton("Select ...", Parent), Name);
}

void Enable(std::initializer_list<QWidget*> Widgets, bool On)
{
    for (QWidget* w : Widgets)
        w->setEnabled(On);
}

// kLogics[i] is the FaderLogic whose panel sits at LogicPanels[i]. Dropped uses it to turn a
// panel's position back into its logic field.
constexpr FaderLogic kLogics[] = {FaderLogic::Lamp2, FaderLogic::Lamp, FaderLogic::MuteCondition, FaderLogic::Ready,
                                  FaderLogic::ChannelTimer};

} // namespace

TFaderChannelFrame::TFaderChannelFrame(EditorHost& Host, model::TProject& Project, int DeviceIndex, QWidget* Owner)
    : QWidget(Owner), FHost(Host)
{
    setObjectName("FaderChannelFrame");
    // The timer exists before anything can call ScheduleRefresh.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // The list takes the stretch, and the editor panel keeps the width its spacer gives it.
    auto* layout = new platform::ColumnsLayout(this);
    BuildList();
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel("Defined Channels", this));
    left->addWidget(FCHList, 1);
    // Two rows of buttons, no wider than the list is at its narrowest.
    auto* buttons = new QGridLayout;
    buttons->addWidget(AddButton, 0, 0);
    buttons->addWidget(InsertButton, 0, 1);
    buttons->addWidget(RemoveButton, 1, 0);
    // The buttons keep their own width; the room beside them stays free, so that a source
    // window "Add" brings up finds a place beside the button.
    buttons->setColumnStretch(2, 1);
    left->addLayout(buttons);
    layout->addLayout(left, 1);

    // The four groups one below the other, right-aligned 10 pixels from the edge.
    auto* editor = Named(new QWidget(this), "EditorPanel");
    // 480 wide beside the list; above it, where the window is narrow, as wide as the page.
    editor->setMaximumWidth(480);
    auto* right = new QVBoxLayout(editor);
    right->setContentsMargins(0, 0, 10, 0);
    // A 470-pixel spacer plus the 10-pixel right margin gives the column its 480-pixel width.
    right->addSpacerItem(new QSpacerItem(480 - 10, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    right->addWidget(GeneralGroup = BuildGeneral());
    right->addWidget(FaderstartGroup = BuildFaderstart());
    right->addWidget(OutputMuteGroup = BuildOutputMute());
    right->addWidget(LogicGroup = BuildLogic());
    right->addStretch();
    layout->addWidget(editor);

    // The editor is made after the groups, so its pool names can fill FCHPoolBox.
    // OnScheduleRefresh is set only afterwards, so the constructor's own refresh requests do
    // nothing, and the Timer1->start below brings the first fill.
    FEditor = std::make_unique<FaderChannelEditor>(Host, Project, DeviceIndex);
    FEditor->OnScheduleRefresh = [this] { ScheduleRefresh(); };
    for (const std::string& name : FEditor->PoolNames())
        FCHPoolBox->addItem(fromCp1252(name));
    // Nothing to edit until the first refresh has filled the groups: a field typed into before
    // that would write to no channel.
    ShowNoChannel();
    // The editor has read the device's channels as it was made: the list shows them.
    ShowRows();
    Timer1->start();
}

TFaderChannelFrame::~TFaderChannelFrame()
{
    // The editor unregisters from the source windows before the controls go.
    FEditor.reset();
}

// The buttons trigger the actions, so the buttons, the context menu and the Delete key all take
// the same path to the editor, followed by ShowRows.
void TFaderChannelFrame::BuildList()
{
    FCHList = Named(new RowDragList(this), "FCHList");
    FCHList->setHeaderLabels({"Channel", "Source", "Pool"});
    FCHList->header()->setSectionsClickable(false);
    // The list is wide enough for its three columns; where the page is narrower than the list
    // and the editor side by side, the editor goes under it.
    controls::fitColumns(*FCHList, {90, 140, 65}, -1, controls::Narrowest::Columns);
    // The viewport filter handles row drags, and the list filter handles the Delete key.
    FCHList->viewport()->installEventFilter(this);
    FCHList->installEventFilter(this);
    FCHList->setContextMenuPolicy(Qt::ActionsContextMenu);
    AddActn = new QAction("Add", this);
    InsertActn = new QAction("Insert", this);
    DelActn = new QAction("Remove", this);
    FCHList->addActions({AddActn, InsertActn, DelActn});
    AddButton = Named(new QPushButton("Add", this), "AddButton");
    InsertButton = Named(new QPushButton("Insert", this), "InsertButton");
    RemoveButton = Named(new QPushButton("Remove", this), "RemoveButton");
    // "Add" at the last free channel number leaves the keys on the list, not on "Insert" or
    // "Remove".
    controls::handFocusOnDisable(*AddButton, *FCHList);
    connect(AddButton, &QPushButton::clicked, AddActn, &QAction::trigger);
    connect(InsertButton, &QPushButton::clicked, InsertActn, &QAction::trigger);
    connect(RemoveButton, &QPushButton::clicked, DelActn, &QAction::trigger);
    connect(AddActn, &QAction::triggered, this, [this] {
        FEditor->Add();
        ShowRows();
    });
    connect(InsertActn, &QAction::triggered, this, [this] {
        FEditor->Insert();
        ShowRows();
    });
    connect(DelActn, &QAction::triggered, this, [this] {
        FEditor->Remove();
        ShowRows();
    });
    // Selection changes that ShowRows makes itself are ignored through FFillingList. Otherwise
    // each refill would come back as a user selection.
    controls::followShownRow(FCHList, [this](int) {
        if (!FFillingList)
            FCHListSelectItem();
    });
}

QGroupBox* TFaderChannelFrame::BuildGeneral()
{
    auto* box = Named(new QGroupBox("General", this), "GeneralGroup");
    auto* grid = new QGridLayout(box);
    Panel10 = SourcePanel(box, "Panel10");
    FCHSourceSel = SelectButton(box, "FCHSourceSel");
    FCHLabelEdit = Named(new QLineEdit(box), "FCHLabelEdit");
    FCHLabelEdit->setMaxLength(16);
    // Labels are stored as Cp1252 text, so characters outside it are refused at entry.
    platform::RefuseBeyondCp1252(FCHLabelEdit);
    Panel11 = SourcePanel(box, "Panel11");
    FCHMonitorLSel = SelectButton(box, "FCHMonitorLSel");
    Panel12 = SourcePanel(box, "Panel12");
    FCHMonitorRSel = SelectButton(box, "FCHMonitorRSel");
    FCHPoolBox = Named(new QComboBox(box), "FCHPoolBox");
    FCHGRSelect = Named(new QComboBox(box), "FCHGRSelect");
    FCHStereo = Named(new QCheckBox("Stereo", box), "FCHStereo");
    FCHCF = Named(new QCheckBox("Clean Feed", box), "FCHCF");
    FCHGlobalPool = Named(new QCheckBox("Global Pool", box), "FCHGlobalPool");
    grid->addWidget(new QLabel("Source", box), 0, 0);
    grid->addWidget(Panel10, 0, 1);
    grid->addWidget(FCHSourceSel, 0, 2);
    grid->addWidget(new QLabel("Label", box), 1, 0);
    grid->addWidget(FCHLabelEdit, 1, 1);
    grid->addWidget(new QLabel("Monitor Bus Source", box), 2, 0);
    grid->addWidget(Panel11, 2, 1);
    grid->addWidget(FCHMonitorLSel, 2, 2);
    grid->addWidget(Panel12, 3, 1);
    grid->addWidget(FCHMonitorRSel, 3, 2);
    grid->addWidget(new QLabel("Input Pool", box), 4, 0);
    grid->addWidget(FCHPoolBox, 4, 1);
    grid->addWidget(new QLabel("Global Resource", box), 5, 0);
    grid->addWidget(FCHGRSelect, 5, 1);
    auto* checks = new QHBoxLayout;
    checks->addWidget(FCHStereo);
    checks->addWidget(FCHCF);
    checks->addWidget(FCHGlobalPool);
    grid->addLayout(checks, 6, 0, 1, 3);
    for (QLabel* panel : {Panel10, Panel11, Panel12})
        panel->installEventFilter(this);

    connect(FCHSourceSel, &QPushButton::clicked, this, [this] { FEditor->SelectSource(); });
    connect(FCHMonitorLSel, &QPushButton::clicked, this, [this] { FEditor->SelectMonitor(false); });
    connect(FCHMonitorRSel, &QPushButton::clicked, this, [this] { FEditor->SelectMonitor(true); });
    // textEdited, clicked and activated come only from the user, not from setText, setChecked or
    // setCurrentIndex. Fill can therefore set these controls without writing back to the device.
    connect(FCHLabelEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        FEditor->SetLabel(platform::toCp1252(text));
        ShowRows();
    });
    // The box was filled from PoolNames in order, so its item index is the editor's pool item.
    connect(FCHPoolBox, &QComboBox::activated, this, [this](int item) {
        FEditor->SetPool(item);
        ShowRows();
    });
    // No ShowRows follows, because the list shows no resource column.
    connect(FCHGRSelect, &QComboBox::activated, this, [this](int item) { FEditor->SetGlobalResource(item); });
    connect(FCHStereo, &QCheckBox::clicked, this, [this](bool on) {
        FEditor->SetStereo(on);
        ShowRows();
    });
    connect(FCHCF, &QCheckBox::clicked, this, [this](bool on) {
        FEditor->SetCleanFeed(on);
        ShowRows();
    });
    connect(FCHGlobalPool, &QCheckBox::clicked, this, [this](bool on) {
        FEditor->SetGlobalPool(on);
        ShowRows();
    });
    return box;
}

QGroupBox* TFaderChannelFrame::BuildFaderstart()
{
    auto* box = Named(new QGroupBox("Faderstart", this), "FaderstartGroup");
    auto* row = new QHBoxLayout(box);
    // The knob's range 0 to 6 gives the texts from "-oo dB" through "-10 dB".
    FCHFSLevelPot = Named(new controls::TKVRPoti3(box), "FCHFSLevelPot");
    FCHFSLevelPot->SetMin(0);
    FCHFSLevelPot->SetMax(6);
    FCHFSLevelPot->setFixedSize(48, 48);
    FSLevelText = Named(new QLabel("-oo dB", box), "FSLevelText");
    FSLevelText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FSLevelText->setMinimumWidth(60);
    FSLevelText->setAlignment(Qt::AlignCenter);
    FSOnStart = Named(new QCheckBox("On Start", box), "FSOnStart");
    FSAutoOff = Named(new QCheckBox("Auto Off", box), "FSAutoOff");
    row->addWidget(FCHFSLevelPot);
    row->addWidget(FSLevelText);
    row->addWidget(FSOnStart);
    row->addWidget(FSAutoOff);
    row->addStretch();
    // The text follows the knob first; the editor writes only outside a fill.
    FCHFSLevelPot->OnChange = [this](controls::TKVRPoti3* Sender) {
        FSLevelText->setText(fromCp1252(FEditor->SetFaderStart(Sender->Position())));
    };
    connect(FSOnStart, &QCheckBox::clicked, this, [this](bool on) { FEditor->SetOnStart(on); });
    connect(FSAutoOff, &QCheckBox::clicked, this, [this](bool on) { FEditor->SetAutoOff(on); });
    return box;
}

QGroupBox* TFaderChannelFrame::BuildOutputMute()
{
    auto* box = Named(new QGroupBox("Output Mute Functions", this), "OutputMuteGroup");
    auto* grid = new QGridLayout(box);
    const char* names[] = {"FSMuteLogic1", "FSMuteLogic2", "FSMuteLogic3", "FSMuteLogic4", "FSMuteLogic5"};
    // Positions i / 3 and i % 3 put boxes 1 to 3 in the first row and 4 and 5 in the second. i is
    // captured by value for each box.
    for (int i = 0; i < 5; ++i) {
        auto* check = Named(new QCheckBox(QString("Mute Logic %1").arg(i + 1), box), names[i]);
        FSMuteLogic[static_cast<std::size_t>(i)] = check;
        grid->addWidget(check, i / 3, i % 3);
        connect(check, &QCheckBox::clicked, this, [this, i](bool on) { FEditor->SetMuteLogic(i, on); });
    }
    return box;
}

QGroupBox* TFaderChannelFrame::BuildLogic()
{
    auto* box = Named(new QGroupBox("Logic Functions", this), "LogicGroup");
    auto* grid = new QGridLayout(box);
    struct Row {
        FaderLogic logic;
        const char* caption;
        const char* panel;
        const char* button;
        const char* text;
    };
    // Shown in this order; LogicPanels keeps the order of FaderLogic.
    const Row rows[] = {
        {FaderLogic::Ready, "Ready Signalisation", "FCHReadySig", "FCHReadySigSel", "OFF"},
        {FaderLogic::MuteCondition, "Mute Condition", "FCHMuteCond", "FCHMuteCondSel", ""},
        {FaderLogic::Lamp, "Faderfunction Lamp Source", "FCHLampSrc", "FCHLampSrcSel", ""},
        {FaderLogic::Lamp2, "Faderfunction 2 Lamp Source", "FCHLampSrc2", "FCHLampSrc2Sel", ""},
        {FaderLogic::ChannelTimer, "Channel Timer Running", "FCHChTimer", "FCHChTimerSel", ""},
    };
    int line = 0;
    for (const Row& r : rows) {
        // Each panel and button is stored at its FaderLogic value, while the grid uses the display
        // order of rows.
        const auto at = static_cast<std::size_t>(r.logic);
        LogicPanels[at] = SourcePanel(box, r.panel, r.text);
        LogicPanels[at]->installEventFilter(this);
        LogicSelects[at] = SelectButton(box, r.button);
        grid->addWidget(new QLabel(r.caption, box), line, 0);
        grid->addWidget(LogicPanels[at], line, 1);
        grid->addWidget(LogicSelects[at], line, 2);
        const FaderLogic logic = r.logic;
        connect(LogicSelects[at], &QPushButton::clicked, this, [this, logic] { FEditor->SelectLogic(logic); });
        ++line;
    }
    CheckBox14 = Named(new QCheckBox("Timer Reset", box), "CheckBox14");
    CheckBox16 = Named(new QCheckBox("Voice", box), "CheckBox16");
    CheckBox15 = Named(new QCheckBox("PGM1 Logic", box), "CheckBox15");
    CheckBox1 = Named(new QCheckBox("Solo effect return", box), "CheckBox1");
    auto* checks = new QGridLayout;
    checks->addWidget(CheckBox14, 0, 0);
    checks->addWidget(CheckBox16, 0, 1);
    checks->addWidget(CheckBox15, 1, 0);
    checks->addWidget(CheckBox1, 1, 1);
    grid->addLayout(checks, line, 0, 1, 3);
    // Each box is paired with its option bit, and the bit is copied into the lambda so each
    // connection keeps its own bit.
    const std::pair<QCheckBox*, FaderLogicOption> options[] = {
        {CheckBox14, foTimerReset}, {CheckBox16, foVoice}, {CheckBox15, foPGM1Logic}, {CheckBox1, foSoloEffectReturn}};
    for (const auto& [check, option] : options) {
        const FaderLogicOption bit = option;
        connect(check, &QCheckBox::clicked, this, [this, bit](bool on) { FEditor->SetLogicOption(bit, on); });
    }
    return box;
}

// Restarting the timer merges several requests within 50 ms into one Timer1Timer call.
void TFaderChannelFrame::ScheduleRefresh()
{
    Timer1->stop();
    Timer1->setInterval(50);
    Timer1->start();
}

void TFaderChannelFrame::RefreshFaderChannelList()
{
    FEditor->RefreshFaderChannelList();
    ShowRows();
}

// FFillingList stops the list's selection callback from treating the fill as a user's choice. With
// the same row count, the texts change in place and the items stay as they are. Otherwise the list
// is rebuilt. The editor's selection is shown afterwards, and the action states are updated last.
void TFaderChannelFrame::ShowRows()
{
    FFillingList = true;
    const auto& rows = FEditor->Rows();
    const auto show = [](QTreeWidgetItem* Item, const FaderChannelRow& Row) {
        Item->setText(0, fromCp1252(Row.Caption));
        Item->setText(1, fromCp1252(Row.Source));
        Item->setText(2, fromCp1252(Row.Pool));
        Item->setData(0, Qt::UserRole, Row.Number);
    };
    // Texts change in place; a changed row count refills the list.
    if (FCHList->topLevelItemCount() != static_cast<int>(rows.size())) {
        controls::refillList(FCHList, rows, [&show](const FaderChannelRow& Row) {
            auto* Item = new QTreeWidgetItem;
            KVR_ASSERT_IN("TFaderChannelFrame::RefreshFaderChannelList", Item);
            show(Item, Row);
            return Item;
        });
    } else {
        for (int i = 0; i < FCHList->topLevelItemCount(); ++i)
            show(FCHList->topLevelItem(i), rows[static_cast<std::size_t>(i)]);
    }
    controls::showRow(FCHList, FEditor->Selected());
    if (QTreeWidgetItem* selected = controls::shownItem(FCHList))
        FCHList->scrollToItem(selected);
    FFillingList = false;
    ListActionStates();
}

// Remove needs both the editor's permission and a selected row. Insert needs only a selected row.
void TFaderChannelFrame::ListActionStates()
{
    AddActn->setEnabled(FEditor->AddEnabled());
    AddButton->setEnabled(FEditor->AddEnabled());
    DelActn->setEnabled(FEditor->RemoveEnabled() && FEditor->Selected() >= 0);
    RemoveButton->setEnabled(DelActn->isEnabled());
    InsertActn->setEnabled(FEditor->Selected() >= 0);
    InsertButton->setEnabled(InsertActn->isEnabled());
}

// No row leaves every control in the four groups disabled until the next fill enables them again.
void TFaderChannelFrame::FCHListSelectItem()
{
    const int row = controls::shownRow(FCHList);
    FEditor->Select(row);
    if (row < 0)
        for (QGroupBox* group : {GeneralGroup, FaderstartGroup, OutputMuteGroup, LogicGroup})
            DisableGroup(group);
}

void TFaderChannelFrame::DisableGroup(QGroupBox* Group)
{
    for (QWidget* child : Group->findChildren<QWidget*>())
        child->setEnabled(false);
}

// Rows are shown first so the list is current before Tick fills the groups. Tick reports no
// channel when nothing is selected.
void TFaderChannelFrame::Timer1Timer()
{
    Timer1->stop();
    // The source windows' assignments change rows behind the list's back.
    ShowRows();
    FEditor->Tick([this](const FaderChannelView* View) {
        if (View)
            Fill(*View);
        else
            ShowNoChannel();
    });
}

// The groups are hidden and Insert and Remove disabled. Add keeps the state ListActionStates gave
// it.
void TFaderChannelFrame::ShowNoChannel()
{
    for (QGroupBox* group : {GeneralGroup, FaderstartGroup, OutputMuteGroup, LogicGroup})
        group->hide();
    RemoveButton->setEnabled(false);
    DelActn->setEnabled(false);
    InsertButton->setEnabled(false);
    InsertActn->setEnabled(false);
}

// Every child is enabled first, undoing DisableGroup. The view's own Enable calls come afterwards,
// so they win.
void TFaderChannelFrame::Fill(const FaderChannelView& v)
{
    for (QGroupBox* group : {GeneralGroup, FaderstartGroup, OutputMuteGroup, LogicGroup}) {
        group->setEnabled(true);
        group->show();
        for (QWidget* child : group->findChildren<QWidget*>())
            child->setEnabled(true);
    }
    RemoveButton->setEnabled(true);
    DelActn->setEnabled(true);
    InsertButton->setEnabled(true);
    InsertActn->setEnabled(true);
    for (std::size_t i = 0; i < 5; ++i)
        FSMuteLogic[i]->setText(fromCp1252(v.MuteLogicCaptions[i]));
    FCHLabelEdit->setText(fromCp1252(v.Label));
    if (QTreeWidgetItem* row = controls::shownItem(FCHList)) {
        row->setText(0, fromCp1252(v.RowCaption));
        FCHList->scrollToItem(row);
    }
    // Global Pool is offered only when the device has a pool source device.
    FCHGlobalPool->setEnabled(v.GlobalPoolEnabled);
    FCHGlobalPool->setChecked(v.GlobalPool);
    FaderstartGroup->setVisible(v.FaderstartVisible);
    OutputMuteGroup->setVisible(v.OutputMuteVisible);
    LogicGroup->setVisible(v.LogicFunctionsVisible);
    Enable({FCHStereo}, v.StereoEnabled);
    Enable({FCHCF}, v.CleanFeedEnabled);
    Enable({FCHMonitorLSel, FCHMonitorRSel}, v.MonitorSelectEnabled);
    Panel11->setText(fromCp1252(v.MonitorL));
    Panel12->setText(fromCp1252(v.MonitorR));
    FCHMonitorLSel->setProperty("tag", v.MonitorLTag);
    FCHMonitorRSel->setProperty("tag", v.MonitorRTag);
    Panel10->setText(fromCp1252(v.Source));
    FCHStereo->setChecked(v.Stereo);
    FSOnStart->setChecked(v.OnStart);
    FSAutoOff->setChecked(v.AutoOff);
    FCHCF->setChecked(v.CleanFeed);
    FCHPoolBox->setCurrentIndex(v.PoolItem);
    // The resource combo is rebuilt on every fill, so ResourceItem indexes the list just added.
    FCHGRSelect->clear();
    for (const std::string& name : v.Resources)
        FCHGRSelect->addItem(fromCp1252(name));
    FCHGRSelect->setCurrentIndex(v.ResourceItem);
    FCHFSLevelPot->SetPosition(v.FaderStart);
    FSLevelText->setText(fromCp1252(v.FaderStartText));
    for (std::size_t i = 0; i < 5; ++i)
        FSMuteLogic[i]->setChecked(v.MuteLogic[i]);
    CheckBox14->setChecked(v.TimerReset);
    CheckBox16->setChecked(v.Voice);
    CheckBox15->setChecked(v.PGM1Logic);
    CheckBox1->setChecked(v.SoloEffectReturn);
    // Entry i goes to LogicPanels[i], which is indexed by FaderLogic value, matching the editor's
    // order.
    for (std::size_t i = 0; i < 5; ++i) {
        LogicPanels[i]->setText(fromCp1252(v.LogicTexts[i]));
        LogicSelects[i]->setProperty("tag", v.LogicTags[i]);
    }
    FCHSourceSel->setProperty("tag", v.SourceTag);
    Panel10->setProperty("tag", v.PoolSourceTag);
}

bool TFaderChannelFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    // The Delete key is consumed even when Remove is disabled, so the list never handles it
    // itself.
    if (Watched == FCHList && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        if (DelActn->isEnabled())
            DelActn->trigger();
        return true;
    }
    const bool rows = Watched == FCHList->viewport();
    const bool source = Watched == Panel10;
    const bool monitor = Watched == Panel11 || Watched == Panel12;
    const auto logic = std::find(LogicPanels.begin(), LogicPanels.end(), Watched);
    // Only the list viewport and the panels go to answerDragEvent. Every other event falls through
    // to QWidget.
    if ((rows || source || monitor || logic != LogicPanels.end()) &&
        controls::answerDragEvent(
            Event, {.Takes = [this, Watched](const QMimeData* Data) { return Takes(Watched, Data); },
                    .LandsAt = [this, Watched](const QDropEvent& Drag) { return LandsAt(Watched, Drag); },
                    .Dropped = [this, Watched](QDropEvent& Drop) { Dropped(Watched, Drop); }}))
        return true;
    return QWidget::eventFilter(Watched, Event);
}

// The list takes its own rows; the source and monitor panels an audio source, the logic panels a
// logic source.
bool TFaderChannelFrame::Takes(QObject* Watched, const QMimeData* Data) const
{
    if (Watched == FCHList->viewport())
        return IsRowDragFrom(Data, FCHList);
    if (Watched == Panel10 || Watched == Panel11 || Watched == Panel12)
        return IsSourceDrag(Data, SourceDragKind::Audio);
    // Any other watched object is a logic panel, because eventFilter passes only those.
    return IsSourceDrag(Data, SourceDragKind::Logic);
}

// A row lands on a row; a monitor panel takes only a source the monitor bus can carry.
bool TFaderChannelFrame::LandsAt(QObject* Watched, const QDropEvent& Drag) const
{
    if (Watched == FCHList->viewport())
        return RowAt(FCHList, Drag.position().toPoint()) >= 0;
    if (Watched != Panel11 && Watched != Panel12)
        return true;
    AudioSourcePicker* audio = FHost.AudioSources();
    // A monitor panel judges the picker's current selection, not the dragged data.
    return audio && FaderChannelEditor::MonitorAccepts(audio->SelectedSource());
}

void TFaderChannelFrame::Dropped(QObject* Watched, QDropEvent& Event)
{
    if (Watched == FCHList->viewport()) {
        // The selected row moves to the row under the drop point, and the editor reorders the
        // channels in the device.
        FEditor->Move(FEditor->Selected(), RowAt(FCHList, Event.position().toPoint()));
        Event.setDropAction(Qt::IgnoreAction); // the editor reorders; the view keeps its items
        ShowRows();
        return;
    }
    if (Watched == Panel10) {
        FEditor->DropSource();
    } else if (Watched == Panel11 || Watched == Panel12) {
        FEditor->DropMonitor(Watched == Panel12);
    } else {
        // The panel's position in LogicPanels gives its logic field through kLogics.
        const auto at = std::find(LogicPanels.begin(), LogicPanels.end(), Watched) - LogicPanels.begin();
        FEditor->DropLogic(kLogics[at]);
    }
    // Rows are shown again because an assignment can change a row's source or caption.
    ShowRows();
}

} // namespace kvr::editors
