/*
 * Edits the logic elements of one kind: a list of elements on the left and, beside it, the editor
 * panel of the selected element (logic function, logic delay, script or level detection), plus a
 * list for assigning sources to GPOs. Each widget signal converts its text to CP1252 and hands it
 * to one of the models FFunction, FDelay, FScript, FDetection or FGPOs, which are all built on the
 * shared page model FPage. The Show methods then write the stored values back into the widgets.
 * While they do, FShowing is set, so the signals those writes raise are not fed back into the
 * models. After a write, FPage calls Written, and that refreshes whatever shows the stored
 * element. An event filter adds the keys, the focus-out handling and the drag and drop that the
 * widgets lack.
 */
#include "editors/logic/logicpagewidget.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/cellkeys.h"
#include "controls/dragtarget.h"
#include "controls/focushandover.h"
#include "controls/kvrpoti3.h"
#include "controls/shownrow.h"
#include "controls/wholeheadings.h"
#include "editors/common/editorhost.h"
#include "editors/sources/rowdrag.h"
#include "editors/common/sourceassign.h"
#include "editors/sources/sourcedrag.h"
#include "platform/columns.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/storedfield.h"
#include "platform/text1252.h"

namespace kvr::editors {

namespace {

using platform::fromCp1252;
using platform::toCp1252;

// Condition marks of a reference's top two bits: OFF, pulse on activate, pulse on deactivate, ON.
const char* const kConditionMarks[] = {"[off]", "[on ^]", "[off v]", "[on]"};

// The index is masked with 3, so any int picks one of the four marks; for example, ImageIndex 5
// gives 5 & 3 = 1, which shows "[on ^]" after two spaces.
QString WithCondition(const std::string& Text, int Image)
{
    return fromCp1252(Text) + "  " + kConditionMarks[Image & 3];
}

// Sets the object name and returns the same pointer with its type kept, so a widget can be
// created, named and stored in one expression.
template <typename T>
T* Named(T* Widget, const char* Name)
{
    Widget->setObjectName(Name);
    return Widget;
}

// Label edits hold at most 10 characters and refuse characters outside CP1252, because every label
// passes through toCp1252 before the model gets it.
QLineEdit* LabelEdit(QWidget* Parent, const char* Name)
{
    auto* edit = Named(new QLineEdit(Parent), Name);
    edit->setMaxLength(10);
    platform::RefuseBeyondCp1252(edit);
    return edit;
}

// A framed label at least 180 pixels wide that shows a source's text; the delay, script and
// detection panels also make it a drop target.
QLabel* SourcePanel(QWidget* Parent, const char* Name)
{
    auto* panel = Named(new QLabel(Parent), Name);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setMinimumWidth(180);
    return panel;
}

// The row count of a list made exactly Count, reusing the rows there are.
void SizeRows(QTreeWidget* List, int Count)
{
    // Rows are removed from the end, so the rows that remain keep their indices and their items; a
    // Count of zero or below empties the list.
    while (List->topLevelItemCount() > Count)
        delete List->takeTopLevelItem(List->topLevelItemCount() - 1);
    while (List->topLevelItemCount() < Count)
        new QTreeWidgetItem(List);
}

} // namespace

// The list is built first, because Logics exists only after BuildList; the five editor panels are
// then stacked in one column beside it.
LogicPageWidget::LogicPageWidget(EditorHost& Host, QWidget* Parent)
    : QWidget(Parent), FHost(Host), FPage(Host), FFunction(FPage), FDelay(FPage), FScript(FPage), FDetection(FPage),
      FGPOs(FPage)
{
    setObjectName("LogicPage");
    // The list beside the editor, or above it where the window is narrow.
    auto* layout = new platform::ColumnsLayout(this);
    BuildList();
    layout->addWidget(Logics);
    auto* editors = new QVBoxLayout;
    layout->addLayout(editors, 1);
    BuildFunctionPanel();
    BuildDelayPanel();
    BuildScriptPanel();
    BuildDetectionPanel();
    BuildGPOPanel();
    // Every panel starts hidden; RefreshLogicEditor later shows the one that fits the selected
    // element's kind, and ShowLogicPage shows the GPO panel.
    for (QWidget* panel : {static_cast<QWidget*>(FunctionPanel), static_cast<QWidget*>(DelayPanel),
                           static_cast<QWidget*>(ScriptPanel), static_cast<QWidget*>(DetectionPanel),
                           static_cast<QWidget*>(GPOPanel)}) {
        editors->addWidget(panel);
        panel->hide();
    }
    // The stretch keeps the visible panel at the top of the column rather than spread over its
    // height.
    editors->addStretch();
    // The write callback is set only after every widget exists, since Written redraws panels and
    // lists.
    FPage.Written = [this](int Kind) { Written(Kind); };
}

void LogicPageWidget::BuildList()
{
    Logics = Named(new QGroupBox("Logics", this), "GroupBox_Logics");
    Logics->setFixedWidth(260);
    auto* layout = new QVBoxLayout(Logics);
    ListView3 = Named(new RowDragList(Logics), "ListView3");
    // The viewport gets mouse releases and drag events; the list widget itself, filtered below,
    // gets the key presses and releases.
    ListView3->viewport()->installEventFilter(this);
    layout->addWidget(ListView3);
    auto* buttons = new QHBoxLayout;
    Button10 = Named(new QPushButton("Add", Logics), "Button10");
    Button11 = Named(new QPushButton("Remove", Logics), "Button11");
    buttons->addWidget(Button10);
    buttons->addWidget(Button11);
    layout->addLayout(buttons);
    // "Add" at the kind's limit leaves the keys on the list, not on "Remove".
    controls::handFocusOnDisable(*Button10, *ListView3);
    // Each context-menu action clicks its button, so the popup and the buttons share one code
    // path; ListAdd and ListRemove are kept so that EnableAdd and EnableRemove switch the action
    // and its button together.
    for (QPushButton* button : {Button10, Button11}) {
        auto* item = new QAction(button->text(), ListView3);
        ListView3->addAction(item);
        connect(item, &QAction::triggered, button, &QPushButton::click);
        (button == Button10 ? ListAdd : ListRemove) = item;
    }
    // A change of the shown row goes to SelectedRowChanged, which ignores changes made while
    // FShowing is set.
    controls::followShownRow(ListView3, [this](int) { SelectedRowChanged(); });
    ListView3->installEventFilter(this);
    ListView3->setContextMenuPolicy(Qt::ActionsContextMenu);
    // After adding or removing, FillLogicList rebuilds the rows and the editor and updates the
    // host's resource gauges.
    connect(Button10, &QPushButton::clicked, this, [this] {
        FPage.Add();
        FillLogicList();
    });
    connect(Button11, &QPushButton::clicked, this, [this] {
        FPage.Remove();
        FillLogicList();
    });
}

void LogicPageWidget::BuildFunctionPanel()
{
    FunctionPanel = Named(new QGroupBox("Edit Logic Function", this), "FunctionPanel");
    auto* grid = new QGridLayout(FunctionPanel);
    Edit14 = LabelEdit(FunctionPanel, "Edit14");
    grid->addWidget(new QLabel("Label", FunctionPanel), 0, 0);
    grid->addWidget(Edit14, 0, 1, 1, 3);
    auto* conc = new QGroupBox("Logic Concation", FunctionPanel);
    auto* concLayout = new QHBoxLayout(conc);
    RadioButton1 = Named(new QRadioButton("AND", conc), "RadioButton1");
    RadioButton2 = Named(new QRadioButton("OR", conc), "RadioButton2");
    concLayout->addWidget(RadioButton1);
    concLayout->addWidget(RadioButton2);
    grid->addWidget(conc, 1, 0, 1, 4);
    CheckBox1 = Named(new QCheckBox("Interlock Logic Bus Nr.", FunctionPanel), "CheckBox1");
    Edit15 = Named(new QLineEdit(FunctionPanel), "Edit15");
    Edit15->setMaximumWidth(50);
    // Only bus numbers the up-down can hold are typed; left empty, it shows the up-down again.
    Edit15->setValidator(new QIntValidator(1, kMaxInterlockBus, Edit15));
    // On leaving the edit, it shows FFunction.BusPosition again, so a half-typed or empty entry
    // never stays on screen.
    platform::ShowStoredOnLeave(Edit15, [this] { return QString::number(FFunction.BusPosition); });
    BusUp = Named(new QPushButton("+", FunctionPanel), "UpDown4Up");
    BusDown = Named(new QPushButton("-", FunctionPanel), "UpDown4Down");
    BusUp->setMaximumWidth(24);
    BusDown->setMaximumWidth(24);
    grid->addWidget(CheckBox1, 2, 0, 1, 2);
    auto* bus = new QHBoxLayout;
    bus->addWidget(Edit15);
    bus->addWidget(BusUp);
    bus->addWidget(BusDown);
    bus->addStretch();
    grid->addLayout(bus, 2, 2, 1, 2);
    ListView4 = Named(new QTreeWidget(FunctionPanel), "ListView4");
    ListView4->setHeaderLabels({"Logic Source"});
    ListView4->setRootIsDecorated(false);
    ListView4->setAcceptDrops(true);
    ListView4->viewport()->installEventFilter(this);
    ListView4->installEventFilter(this);
    grid->addWidget(ListView4, 3, 0, 1, 4);
    Button13 = Named(new QPushButton("Add Source ...", FunctionPanel), "Button13");
    Button14 = Named(new QPushButton("Remove Source", FunctionPanel), "Button14");
    grid->addWidget(Button13, 4, 0, 1, 2);
    grid->addWidget(Button14, 4, 2, 1, 2);

    // Each label change is forwarded and the rows are redrawn at once, so the element's caption in
    // the list follows the typing.
    connect(Edit14, &QLineEdit::textEdited, this, [this](const QString& Text) { FFunction.SetLabel(toCp1252(Text)); ShowRows(); });
    connect(RadioButton1, &QRadioButton::pressed, this, [this] { FFunction.SetAnd(true); ShowRows(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { FFunction.SetAnd(false); ShowRows(); });
    // Ticking the interlock rewrites the whole panel, because ShowFunction enables or disables the
    // bus edit and its up-down buttons from FFunction.Interlock.
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool Ticked) {
        FFunction.SetInterlock(Ticked);
        ShowFunction();
        ShowRows();
    });
    connect(Edit15, &QLineEdit::textEdited, this, [this](const QString& Text) { FFunction.TypeBus(toCp1252(Text)); });
    for (QPushButton* step : {BusUp, BusDown})
        connect(step, &QPushButton::clicked, this, [this, step] {
            // The step asks for BusPosition plus or minus one; the edit is then rewritten from
            // BusPosition, so it shows whatever value StepBus stored rather than the one asked
            // for.
            FFunction.StepBus(FFunction.BusPosition + (step == BusUp ? 1 : -1));
            Edit15->setText(QString::number(FFunction.BusPosition));
            ShowRows();
        });
    // Skipped while FShowing is set, because showRow inside ShowFunction would otherwise send its
    // own selection back to the model.
    controls::followShownRow(ListView4, [this](int Row) {
        if (FShowing)
            return;
        FFunction.SelectSource(Row);
        EnableRemoveSource(FFunction.RemoveSourceEnabled());
    });
    // The list's popup offers the buttons' commands, each enabled as its button is.
    ListView4->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QPushButton* button : {Button13, Button14}) {
        // The actions live on ListView4 and are stored in SourceAdd and SourceRemove;
        // EnableRemoveSource switches SourceRemove together with Button14.
        auto* item = new QAction(button == Button13 ? "Add Source" : "Remove Source", ListView4);
        ListView4->addAction(item);
        connect(item, &QAction::triggered, button, &QPushButton::click);
        (button == Button13 ? SourceAdd : SourceRemove) = item;
    }
    // Adding a source opens the host's logic source picker, when there is one, with a freshly
    // built tree, condition index 0 and the logic function as target; the picker then does the
    // assignment.
    connect(Button13, &QPushButton::clicked, this, [this] {
        if (LogicSourcePicker* picker = FHost.LogicSources()) {
            picker->BuildSourceTree();
            picker->SetConditionIndex(0); // "ON"
            picker->SetTargetKind(ltLogicFunction);
            picker->ShowPicker();
        }
    });
    connect(Button14, &QPushButton::clicked, this, [this] {
        FFunction.RemoveSource();
        ShowFunction();
    });
    // A double-click edits that row's source reference. Rows outside FFunction.Sources are
    // ignored, so a view row with no model entry does nothing.
    connect(ListView4, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* Item) {
        const int row = ListView4->indexOfTopLevelItem(Item);
        if (row < 0 || row >= static_cast<int>(FFunction.Sources.size()))
            return;
        PickLogicSource(ltLogicFunction, FFunction.Sources[static_cast<std::size_t>(row)].Ref);
    });
    // Hands the list the editing keys that controls::editOnKeys provides.
    controls::editOnKeys(ListView4);
}

void LogicPageWidget::BuildDelayPanel()
{
    DelayPanel = Named(new QGroupBox("Edit Logic Delay", this), "DelayPanel");
    auto* grid = new QGridLayout(DelayPanel);
    Edit17 = LabelEdit(DelayPanel, "Edit17");
    Panel18 = SourcePanel(DelayPanel, "Panel18");
    Panel18->setAcceptDrops(true);
    Panel18->installEventFilter(this);
    Button17 = Named(new QPushButton("Select ...", DelayPanel), "Button17");
    LDDelayEdit = Named(new QLineEdit(DelayPanel), "LDDelayEdit");
    LDImpulsLenEdit = Named(new QLineEdit(DelayPanel), "LDImpulsLenEdit");
    grid->addWidget(new QLabel("Label", DelayPanel), 0, 0);
    grid->addWidget(Edit17, 0, 1);
    grid->addWidget(new QLabel("Source", DelayPanel), 1, 0);
    grid->addWidget(Panel18, 1, 1);
    grid->addWidget(Button17, 1, 2);
    int row = 2;
    // Both time edits take at most 6 characters. They are filtered so that leaving them rewrites
    // them from the stored value and a typed comma becomes a dot.
    for (auto [edit, caption] : {std::pair{LDDelayEdit, "Trigger Delay"}, std::pair{LDImpulsLenEdit, "Impuls Length"}}) {
        edit->setMaxLength(6);
        edit->installEventFilter(this);
        grid->addWidget(new QLabel(caption, DelayPanel), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel("sec (max. 1000.0)", DelayPanel), row++, 2);
    }
    connect(Edit17, &QLineEdit::textEdited, this, [this](const QString& Text) { FDelay.SetLabel(toCp1252(Text)); ShowRows(); });
    // The raw text goes to the model while typing; it is rewritten from the stored value only when
    // the edit loses focus, in eventFilter.
    connect(LDDelayEdit, &QLineEdit::textEdited, this, [this](const QString& Text) { FDelay.SetDelay(toCp1252(Text)); });
    connect(LDImpulsLenEdit, &QLineEdit::textEdited, this, [this](const QString& Text) { FDelay.SetImpulseLength(toCp1252(Text)); });
    connect(Button17, &QPushButton::clicked, this, [this] { PickLogicSource(ltLogicDelay, FDelay.SourceTag); });
}

void LogicPageWidget::BuildScriptPanel()
{
    ScriptPanel = Named(new QGroupBox("Edit Script", this), "ScriptPanel");
    auto* grid = new QGridLayout(ScriptPanel);
    Edit18 = LabelEdit(ScriptPanel, "Edit18");
    Panel20 = SourcePanel(ScriptPanel, "Panel20");
    Panel20->setAcceptDrops(true);
    Panel20->installEventFilter(this);
    Button18 = Named(new QPushButton("Select ...", ScriptPanel), "Button18");
    Memo1 = Named(new QPlainTextEdit(ScriptPanel), "Memo1");
    Memo1->setFont(QFont("Monospace"));
    Button62 = Named(new QPushButton("Apply commands", ScriptPanel), "Button62");
    Label75 = Named(new QLabel(ScriptPanel), "Label75");
    grid->addWidget(new QLabel("Label", ScriptPanel), 0, 0);
    grid->addWidget(Edit18, 0, 1);
    grid->addWidget(new QLabel("Source", ScriptPanel), 1, 0);
    grid->addWidget(Panel20, 1, 1);
    grid->addWidget(Button18, 1, 2);
    grid->addWidget(Memo1, 2, 0, 1, 3);
    grid->addWidget(Button62, 3, 0);
    grid->addWidget(Label75, 3, 1, 1, 2);
    connect(Edit18, &QLineEdit::textEdited, this, [this](const QString& Text) { FScript.SetLabel(toCp1252(Text)); ShowRows(); });
    connect(Button18, &QPushButton::clicked, this, [this] { PickLogicSource(ltScript, FScript.SourceTag); });
    // setPlainText in ShowScript also raises textChanged, so the handler is skipped while FShowing
    // is set. Otherwise it rebuilds FScript.Lines from the whole memo, splitting on newlines. When
    // MemoChange returns a message, that message is shown and ShowScript rewrites the memo from
    // the stored lines.
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        if (FShowing)
            return;
        FScript.Lines.clear();
        for (const QString& line : Memo1->toPlainText().split('\n'))
            FScript.Lines.push_back(toCp1252(line));
        if (const std::string message = FScript.MemoChange(); !message.empty()) {
            platform::prompter().showMessage(fromCp1252(message));
            ShowScript();
        }
        // The label always shows the model's CommandsUsed text after each change of the memo.
        Label75->setText(fromCp1252(FScript.CommandsUsed));
    });
    // The button is disabled while Apply runs. On a message, the memo keeps its text and gets
    // focus so the commands can be corrected; on success, the panel is rewritten from the model.
    connect(Button62, &QPushButton::clicked, this, [this] {
        Button62->setEnabled(false);
        const std::string message = FScript.Apply();
        Button62->setEnabled(true);
        if (!message.empty()) {
            platform::prompter().showMessage(fromCp1252(message));
            Memo1->setFocus();
            return;
        }
        ShowScript();
    });
}

void LogicPageWidget::BuildDetectionPanel()
{
    DetectionPanel = Named(new QGroupBox("Edit Level Detection", this), "DetectionPanel");
    auto* grid = new QGridLayout(DetectionPanel);
    Edit16 = LabelEdit(DetectionPanel, "Edit16");
    Panel17 = SourcePanel(DetectionPanel, "Panel17");
    Panel17->setAcceptDrops(true);
    Panel17->installEventFilter(this);
    Button16 = Named(new QPushButton("Select ...", DetectionPanel), "Button16");
    CheckBox2 = Named(new QCheckBox("Stereo", DetectionPanel), "CheckBox2");
    grid->addWidget(new QLabel("Label", DetectionPanel), 0, 0);
    grid->addWidget(Edit16, 0, 1, 1, 2);
    grid->addWidget(new QLabel("Source", DetectionPanel), 1, 0);
    grid->addWidget(Panel17, 1, 1, 1, 3);
    grid->addWidget(Button16, 1, 4);
    grid->addWidget(CheckBox2, 2, 1);
    // Both arrays are read by index up to Knobs.size(), so each needs at least as many entries as
    // there are knobs.
    const char* names[] = {"Poti1", "LVHoldPot", "Poti3", "LVAttPot", "LVRelPot"};
    const char* captions[] = {"Level", "Hold Time", "Correlation", "Attack", "Release"};
    // Each knob takes its range and start position from kLevelKnobs, and the label under it shows
    // the model's text for that knob.
    for (std::size_t k = 0; k < Knobs.size(); ++k) {
        auto* knob = Named(new controls::TKVRPoti3(DetectionPanel), names[k]);
        knob->SetMin(kLevelKnobs[k].Min);
        knob->SetMax(kLevelKnobs[k].Max);
        knob->SetPosition(kLevelKnobs[k].Start);
        knob->SetCaption(captions[k]);
        knob->setFixedSize(64, 80);
        Knobs[k] = knob;
        KnobPanels[k] = new QLabel(fromCp1252(FDetection.KnobTexts[k]), DetectionPanel);
        KnobPanels[k]->setAlignment(Qt::AlignCenter);
        grid->addWidget(knob, 3, static_cast<int>(k), Qt::AlignCenter);
        grid->addWidget(KnobPanels[k], 4, static_cast<int>(k));
        // A knob change stores the position in the model, then shows the model's text for that
        // knob rather than the raw position.
        knob->OnChange = [this, k](controls::TKVRPoti3* Sender) {
            FDetection.SetKnob(static_cast<int>(k), Sender->Position());
            KnobPanels[k]->setText(fromCp1252(FDetection.KnobTexts[k]));
        };
    }
    connect(Edit16, &QLineEdit::textEdited, this, [this](const QString& Text) { FDetection.SetLabel(toCp1252(Text)); ShowRows(); });
    // Stereo is followed by a full redraw of the panel, which rewrites every knob position and
    // knob text from the model.
    connect(CheckBox2, &QCheckBox::clicked, this, [this](bool Ticked) {
        FDetection.SetStereo(Ticked);
        ShowDetection();
    });
    // The audio picker opens with the current source selected, the level detection as target and
    // the host's current device.
    connect(Button16, &QPushButton::clicked, this, [this] {
        if (AudioSourcePicker* picker = FHost.AudioSources()) {
            picker->SelectAudioSource(FDetection.SourceTag);
            picker->SetTargetKind(atLevelDetect);
            picker->SetDeviceIndex(FHost.CurrentDevice());
            picker->ShowPicker();
        }
    });
}

void LogicPageWidget::BuildGPOPanel()
{
    GPOPanel = Named(new QGroupBox("GPO Assign", this), "GPOPanel");
    auto* layout = new QVBoxLayout(GPOPanel);
    ListView14 = Named(new QTreeWidget(GPOPanel), "ListView14");
    ListView14->setHeaderLabels({"GPO Name", "GPO Address", "Source"});
    ListView14->setRootIsDecorated(false);
    ListView14->setAcceptDrops(true);
    ListView14->viewport()->installEventFilter(this);
    ListView14->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* assignItem = new QAction("Assign ...", ListView14);
    auto* clear = new QAction("Clear", ListView14);
    ListView14->addActions({assignItem, clear});
    GPOAssign = assignItem;
    GPOClear = clear;
    layout->addWidget(ListView14);
    auto* buttons = new QHBoxLayout;
    Button5 = Named(new QPushButton("Assign ...", GPOPanel), "Button5");
    Button9 = Named(new QPushButton("Clear All", GPOPanel), "Button9");
    buttons->addWidget(Button5);
    buttons->addWidget(Button9);
    buttons->addStretch();
    layout->addLayout(buttons);
    // Skipped while FShowing is set; otherwise the model's selection follows the view, and the
    // assign and clear commands are enabled to match it.
    controls::followShownRow(ListView14, [this](int Row) {
        if (FShowing)
            return;
        FGPOs.Select(Row);
        EnableGPOCommands();
    });
    // Assigning needs a selected GPO row; the picker opens with that row's current reference
    // selected.
    const auto assign = [this] {
        if (FGPOs.Selected() >= 0)
            PickLogicSource(ltGPORouting, FGPOs.Rows()[static_cast<std::size_t>(FGPOs.Selected())].Ref);
    };
    connect(Button5, &QPushButton::clicked, this, assign);
    connect(assignItem, &QAction::triggered, this, assign);
    connect(ListView14, &QTreeWidget::itemDoubleClicked, this, assign);
    controls::editOnKeys(ListView14);
    // Clearing touches only the selected row, so only that row is redrawn; Clear All redraws the
    // whole list.
    connect(clear, &QAction::triggered, this, [this] {
        FGPOs.Clear();
        ShowGPORow(FGPOs.Selected());
    });
    connect(Button9, &QPushButton::clicked, this, [this] {
        FGPOs.ClearAll();
        ShowGPOList();
    });
}

// The model switches to the kind first, because HasList, Caption and the panel choice all read
// FPage. Kinds without a list go straight to the editor.
void LogicPageWidget::ShowLogicPage(int Kind)
{
    FPage.Show(Kind);
    Logics->setVisible(FPage.HasList());
    Logics->setTitle(fromCp1252(FPage.Caption()));
    if (FPage.HasList())
        FillLogicList();
    else
        RefreshLogicEditor();
    // The GPO list is filled from the model only for GPO routing, and its panel is shown only
    // then.
    if (Kind == lkGPORouting) {
        FGPOs.FillGPOList();
        ShowGPOList();
    }
    GPOPanel->setVisible(Kind == lkGPORouting);
    show();
}

// The lists and the memo are cleared under FShowing, so their selection and text signals do not
// reach the models; the previous flag value is restored afterwards.
void LogicPageWidget::HideLogicPage()
{
    FPage.Hide();
    const bool was = FShowing;
    FShowing = true;
    ListView3->clear();
    ListView4->clear();
    Memo1->clear();
    FShowing = was;
    hide();
}

void LogicPageWidget::FillLogicList()
{
    // The model refills its rows first; ShowRows and RefreshLogicEditor then draw from them.
    FPage.FillLogicList();
    ShowRows();
    RefreshLogicEditor();
    FHost.UpdateResourceGauges();
}

void LogicPageWidget::ShowRows()
{
    const bool was = FShowing;
    FShowing = true;
    // The columns come from the model, so their count depends on the element kind.
    const std::vector<std::string> columns = FPage.Columns();
    QStringList header;
    for (const std::string& c : columns)
        header << fromCp1252(c);
    ListView3->setColumnCount(static_cast<int>(columns.size()));
    ListView3->setHeaderLabels(header);
    // The list never scrolls sideways in its fixed-width group: a lone name column takes the
    // whole list; beside "IL Bus" and "Conc." (each at least as wide as its heading) the names
    // leave the last heading clear of the list's edge.
    if (columns.size() == 3)
        controls::fitColumns(*ListView3, {130, 50, 35}, controls::NoStretch);
    else
        controls::fitColumns(*ListView3, {}, 0);
    const auto& rows = FPage.Rows();
    // Items are reused and only their texts are rewritten; showRow then selects the model's
    // selected row while FShowing keeps SelectedRowChanged quiet.
    SizeRows(ListView3, static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QTreeWidgetItem* item = ListView3->topLevelItem(static_cast<int>(i));
        item->setText(0, fromCp1252(rows[i].Caption));
        item->setText(1, fromCp1252(rows[i].ILBus));
        item->setText(2, fromCp1252(rows[i].Conc));
    }
    controls::showRow(ListView3, FPage.Selected());
    EnableAdd(FPage.AddEnabled());
    EnableRemove(FPage.RemoveEnabled());
    FShowing = was;
}

void LogicPageWidget::SelectedRowChanged()
{
    if (FShowing)
        return;
    // The model may refuse the new row; ShowRows then shows its selection again.
    if (!FPage.Select(controls::shownRow(ListView3))) {
        ShowRows(); // refused while the editor is filled: the old row again
        return;
    }
    RefreshLogicEditor();
}

void LogicPageWidget::EnableAdd(bool Enabled)
{
    Button10->setEnabled(Enabled);
    ListAdd->setEnabled(Enabled);
}

void LogicPageWidget::EnableRemoveSource(bool Enabled)
{
    Button14->setEnabled(Enabled);
    SourceRemove->setEnabled(Enabled);
}

void LogicPageWidget::EnableRemove(bool Enabled)
{
    Button11->setEnabled(Enabled);
    ListRemove->setEnabled(Enabled);
}

void LogicPageWidget::RefreshLogicEditor()
{
    // Kind 0 is used when the page is hidden or nothing is selected, which hides all four editor
    // panels.
    const int kind = FPage.Visible() && FPage.Selected() >= 0 ? FPage.Kind() : 0;
    FunctionPanel->setVisible(kind == lkLogicFunctions);
    DelayPanel->setVisible(kind == lkLogicDelay);
    ScriptPanel->setVisible(kind == lkScripts);
    DetectionPanel->setVisible(kind == lkLevelDetection);
    EnableRemove(FPage.RemoveEnabled());
    switch (kind) {
    // The model runs the element's Fill through RefreshLogicEditor, and the matching Show method
    // then draws the filled values.
    case lkLogicFunctions: FPage.RefreshLogicEditor([this] { FFunction.Fill(); }); ShowFunction(); break;
    case lkLogicDelay: FPage.RefreshLogicEditor([this] { FDelay.Fill(); }); ShowDelay(); break;
    case lkScripts: FPage.RefreshLogicEditor([this] { FScript.Fill(); }); ShowScript(); break;
    case lkLevelDetection: FPage.RefreshLogicEditor([this] { FDetection.Fill(); }); ShowDetection(); break;
    default: break;
    }
}

void LogicPageWidget::ShowFunction()
{
    const bool was = FShowing;
    FShowing = true;
    Edit14->setText(fromCp1252(FFunction.Label));
    RadioButton1->setChecked(FFunction.And);
    RadioButton2->setChecked(!FFunction.And);
    CheckBox1->setChecked(FFunction.Interlock);
    Edit15->setText(QString::number(FFunction.BusPosition));
    // The bus edit and its up-down buttons are usable only while the interlock is ticked.
    for (QWidget* w : {static_cast<QWidget*>(Edit15), static_cast<QWidget*>(BusUp), static_cast<QWidget*>(BusDown)})
        w->setEnabled(FFunction.Interlock);
    // Each source row shows its caption followed by the condition mark from its image index.
    SizeRows(ListView4, static_cast<int>(FFunction.Sources.size()));
    for (std::size_t i = 0; i < FFunction.Sources.size(); ++i)
        ListView4->topLevelItem(static_cast<int>(i))
            ->setText(0, WithCondition(FFunction.Sources[i].Caption, FFunction.Sources[i].ImageIndex));
    // The model's selected source is shown, and Remove Source is enabled as the model decides.
    controls::showRow(ListView4, FFunction.SelectedSource);
    EnableRemoveSource(FFunction.RemoveSourceEnabled());
    FShowing = was;
}

void LogicPageWidget::ShowDelay()
{
    const bool was = FShowing;
    FShowing = true;
    Edit17->setText(fromCp1252(FDelay.Label));
    LDDelayEdit->setText(fromCp1252(FDelay.DelayText));
    LDImpulsLenEdit->setText(fromCp1252(FDelay.ImpulseText));
    Panel18->setText(fromCp1252(FDelay.SourceText));
    FShowing = was;
}

void LogicPageWidget::ShowScript()
{
    const bool was = FShowing;
    FShowing = true;
    Edit18->setText(fromCp1252(FScript.Label));
    Panel20->setText(fromCp1252(FScript.SourceText));
    QStringList lines;
    for (const std::string& line : FScript.Lines)
        lines << fromCp1252(line);
    // The stored lines are joined with newlines, the same separator the memo handler splits on, so
    // one line of the model is one line of the memo.
    Memo1->setPlainText(lines.join('\n'));
    Label75->setText(fromCp1252(FScript.CommandsUsed));
    FShowing = was;
}

void LogicPageWidget::ShowDetection()
{
    const bool was = FShowing;
    FShowing = true;
    Edit16->setText(fromCp1252(FDetection.Label));
    Panel17->setText(fromCp1252(FDetection.SourceText));
    CheckBox2->setChecked(FDetection.Stereo);
    // Knob positions are set under FShowing, and each knob text is taken from the model, not from
    // the knob.
    for (std::size_t k = 0; k < Knobs.size(); ++k) {
        Knobs[k]->SetPosition(FDetection.Knobs[k]);
        KnobPanels[k]->setText(fromCp1252(FDetection.KnobTexts[k]));
    }
    FShowing = was;
}

void LogicPageWidget::ShowGPOList()
{
    const bool was = FShowing;
    FShowing = true;
    // Rows are sized to the model first, because ShowGPORow skips any index the view does not
    // have.
    SizeRows(ListView14, static_cast<int>(FGPOs.Rows().size()));
    for (int i = 0; i < static_cast<int>(FGPOs.Rows().size()); ++i)
        ShowGPORow(i);
    controls::showRow(ListView14, FGPOs.Selected());
    EnableGPOCommands();
    FShowing = was;
}

// QPushButton and QAction both have an "enabled" property, so one setProperty call serves the
// button and both actions.
void LogicPageWidget::EnableGPOCommands()
{
    for (QObject* command : {static_cast<QObject*>(Button5), static_cast<QObject*>(GPOAssign), static_cast<QObject*>(GPOClear)})
        command->setProperty("enabled", FGPOs.AssignEnabled());
}

void LogicPageWidget::ShowGPORow(int Row)
{
    // The row must exist both in the model and in the view; a selection of -1, or one past either
    // end, draws nothing.
    if (Row < 0 || Row >= static_cast<int>(FGPOs.Rows().size()) || Row >= ListView14->topLevelItemCount())
        return;
    const GPORow& row = FGPOs.Rows()[static_cast<std::size_t>(Row)];
    QTreeWidgetItem* item = ListView14->topLevelItem(Row);
    item->setText(0, fromCp1252(row.Name));
    item->setText(1, fromCp1252(row.Address));
    item->setText(2, WithCondition(row.Source, row.ImageIndex));
}

// A GPO write redraws only the selected row after the model rereads it; no editor panel is
// involved.
void LogicPageWidget::Written(int Kind)
{
    if (Kind == ltGPORouting) {
        FGPOs.RefreshSelected();
        ShowGPORow(FGPOs.Selected());
        return;
    }
    // The editor shows the element as stored, the script's memo its stored commands.
    RefreshLogicEditor();
}

void LogicPageWidget::PickLogicSource(int Kind, std::uint16_t Current)
{
    // Without a picker from the host, nothing happens.
    LogicSourcePicker* picker = FHost.LogicSources();
    if (!picker)
        return;
    picker->BuildSourceTree();
    picker->SetTargetKind(Kind);
    picker->SelectLogicSource(Current);
    picker->ShowPicker();
}

bool LogicPageWidget::eventFilter(QObject* Watched, QEvent* Event)
{
    // The lists' events while the page is still building itself.
    if (ListView14 == nullptr)
        return QWidget::eventFilter(Watched, Event);
    // Classifies the watched object: the element list's viewport takes row drags, Panel17 takes
    // audio source drags, and the other viewports and panels take logic source drags.
    const bool ownRows = Watched == ListView3->viewport();
    const bool audio = Watched == Panel17;
    const bool logic = Watched == ListView4->viewport() || Watched == Panel18 || Watched == Panel20 ||
                       Watched == ListView14->viewport();
    // Leaving an edit rewrites that edit alone, from the stored value.
    if ((Watched == LDDelayEdit || Watched == LDImpulsLenEdit) && Event->type() == QEvent::FocusOut) {
        FDelay.ExitEdits();
        const bool was = FShowing;
        FShowing = true;
        static_cast<QLineEdit*>(Watched)->setText(fromCp1252(Watched == LDDelayEdit ? FDelay.DelayText : FDelay.ImpulseText));
        FShowing = was;
    }
    if ((Watched == LDDelayEdit || Watched == LDImpulsLenEdit) && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // A comma is swallowed and a dot inserted in its place. textEdited is sent explicitly, so
        // the model gets the new text the way typing would deliver it.
        if (key->text() == ",") {
            auto* edit = static_cast<QLineEdit*>(Watched);
            edit->insert(".");
            emit edit->textEdited(edit->text());
            return true;
        }
    }
    // Every key or mouse-button release in the element list shows the selected element again.
    if ((Watched == ListView3 && Event->type() == QEvent::KeyRelease) ||
        (ownRows && Event->type() == QEvent::MouseButtonRelease))
        RefreshLogicEditor();
    // Delete removes the selected element or source, Insert adds a source.
    if ((Watched == ListView3 || Watched == ListView4) && Event->type() == QEvent::KeyPress) {
        // The keys click the buttons, so a disabled button does nothing, and the model acts
        // through the same handlers as a mouse click.
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Delete)
            (Watched == ListView3 ? Button11 : Button14)->click();
        else if (key == Qt::Key_Insert && Watched == ListView4)
            Button13->click();
    }
    // answerDragEvent decides on drag enter, move and drop from three answers: whether the data is
    // accepted, whether the drop point is valid, and what the drop does. When it answers the
    // event, the event is consumed.
    if ((ownRows || audio || logic) &&
        controls::answerDragEvent(
            Event, {.Takes =
                        [this, ownRows, audio](const QMimeData* Data) {
                            if (ownRows)
                                return IsRowDragFrom(Data, ListView3);
                            return IsSourceDrag(Data, audio ? SourceDragKind::Audio : SourceDragKind::Logic);
                        },
                    .LandsAt = [this, Watched](const QDropEvent& Drag) { return LandsAt(Watched, Drag); },
                    .Dropped = [this, Watched](QDropEvent& Drop) { Dropped(Watched, Drop); }}))
        return true;
    return QWidget::eventFilter(Watched, Event);
}

// A logic function moves onto another one's row; a GPO drop lands anywhere on its list and selects
// the row under it, or none; the editors' sources need a selected element.
bool LogicPageWidget::LandsAt(QObject* Watched, const QDropEvent& Drag) const
{
    // A move is allowed only for logic functions, only onto an existing row, and not while the
    // model's FEditGuard is set.
    const QPoint at = Drag.position().toPoint();
    if (Watched == ListView3->viewport())
        return RowAt(ListView3, at) >= 0 && FPage.Kind() == lkLogicFunctions && !FPage.FEditGuard;
    if (Watched == ListView14->viewport())
        return true;
    return FPage.Selected() >= 0;
}

void LogicPageWidget::Dropped(QObject* Watched, QDropEvent& Event)
{
    const QPoint at = Event.position().toPoint();
    if (Watched == ListView3->viewport()) {
        // A drop beside the rows finds no item and moves nothing; FillLogicList runs only when the
        // model accepts the move.
        QTreeWidgetItem* item = ListView3->itemAt(at);
        if (item && FPage.Move(ListView3->indexOfTopLevelItem(item)))
            FillLogicList();
        Event.setDropAction(Qt::IgnoreAction); // the page reorders; the view keeps its items
        return;
    }
    // An audio drop assigns through the audio picker with the level detection as target; the
    // picker supplies the source.
    if (Watched == Panel17) {
        if (AudioSourcePicker* picker = FHost.AudioSources()) {
            picker->SetTargetKind(atLevelDetect);
            picker->Assign();
        }
        return;
    }
    LogicSourcePicker* picker = FHost.LogicSources();
    if (!picker)
        return;
    if (Watched == ListView4->viewport()) {
        // The row under the drop is chosen, or none beside the rows: then the source is appended.
        controls::chooseRow(ListView4, RowAt(ListView4, at));
        picker->SetTargetKind(ltLogicFunction);
    } else if (Watched == ListView14->viewport()) {
        // The row under the drop point is selected, or none; beside the rows nothing is assigned.
        FGPOs.Select(RowAt(ListView14, at));
        ShowGPOList();
        // With no row under the drop, the list shows no selection and nothing is assigned.
        if (FGPOs.Selected() < 0)
            return;
        picker->SetTargetKind(ltGPORouting);
    } else {
        picker->SetTargetKind(Watched == Panel18 ? ltLogicDelay : ltScript);
    }
    // Every logic drop that is not returned from above ends in one Assign call, marked as sent
    // from the page.
    picker->Assign(AssignSender::Page);
}

} // namespace kvr::editors
