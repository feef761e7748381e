/*
 * Builds the console editor page in Qt: a mode tab bar, the console tabs with their popup, the
 * scrollable console picture, the module palette, the selected module's picture and the option
 * groups. Each user action is handed to ConsolePageController and followed by Refresh, which
 * reloads the selection and fills the controls from the controller's view structs. Filling runs
 * under FillGuard, so handlers that check state_.Filling ignore signals raised by their own
 * setters. Keyboard walking over the console's slots and the module's keys goes through two
 * CellKeys helpers, created after the widgets they point at.
 */
#include "console/pages/consolepage.h"

#include "console/pages/consolewidgets.h"
#include "console/pages/keyoptionspanel.h"
#include "console/pages/usergroupspanel.h"

#include "console/keyfunctioncatalogue.h"
#include "controls/cellkeys.h"
#include "controls/shownrow.h"
#include "controls/tabpopup.h"

#include "platform/columns.h"
#include "platform/tabrows.h"
#include "platform/text1252.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

namespace kvr::console {

namespace {

// Text of the device image is Windows-1252.
QString Q(const std::string& text)
{
    return platform::fromCp1252(text);
}

QAction* ActionNamed(const QMenu& menu, const char* name)
{
    // Actions are found by the object names Build gave them; nullptr when none matches, and
    // callers then leave the action alone.
    for (QAction* action : menu.actions()) {
        if (action->objectName() == QLatin1String(name))
            return action;
    }
    return nullptr;
}

// Filling controls in code never writes the device.
struct FillGuard {
    // A counter rather than a flag, so nested guards keep Filling set until the outermost one
    // ends.
    explicit FillGuard(ConsoleEditorState& s) : state(s) { ++state.Filling; }
    ~FillGuard() { --state.Filling; }
    ConsoleEditorState& state;
};

} // namespace

// controller_ is built from the same state, so page and controller read one ConsoleEditorState;
// Build then wires widgets to that controller.
ConsolePage::ConsolePage(ConsoleEditorState& state, ModuleClipboard& clipboard, ConsoleHost& host, QWidget* parent)
    : QWidget(parent), state_(state), controller_(state, clipboard, host)
{
    setObjectName("ConsolePage");
    Build();
}

void ConsolePage::Build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    TabControl1 = new platform::TabRowBar(this);
    TabControl1->setObjectName("TabControl1");
    // The tab index is the page mode itself: SetPageMode takes it and ShowConsolePage sets it back
    // from state_.PageMode, so the captions follow the order of the mode values.
    for (const char* caption : {"Keys", "Console", "Authorisation"})
        TabControl1->addTab(caption);
    // The mode follows the tab shown, however the user changed it: a left press, the wheel or the
    // arrow keys. A press of another button changes no tab and so no mode. The page sets the
    // index itself only with the bar's signals blocked.
    connect(TabControl1, &QTabBar::currentChanged, this, [this](int index) {
        // -1 arrives when the bar has no tab left, which names no mode.
        if (index < 0)
            return;
        controller_.SetPageMode(index);
        // ShowGroups runs before Refresh, whose ShowPanel then narrows the mode's groups to what
        // the selection needs.
        ShowGroups();
        Refresh();
    });
    layout->addWidget(TabControl1);

    GroupBox9 = new QGroupBox("Console Layout", this);
    GroupBox9->setObjectName("GroupBox9");
    auto* consoleLayout = new QVBoxLayout(GroupBox9);
    TabControl2 = new platform::TabRowBar(GroupBox9);
    TabControl2->setObjectName("TabControl2");
    // The console shown follows the tab shown, as the mode does.
    connect(TabControl2, &QTabBar::currentChanged, this, [this](int index) {
        // FillTabs rebuilds these tabs with signals blocked, so only a user's change reaches
        // ChangeConsole.
        if (index < 0)
            return;
        controller_.ChangeConsole(index);
        Refresh();
    });
    TabPopup = new QMenu(TabControl2);
    QAction* add = TabPopup->addAction("Add Console");
    add->setObjectName("AddConsole2");
    connect(add, &QAction::triggered, this, [this] {
        controller_.AddConsole();
        // Adding changes only the tab list and whether Add stays enabled; the selection is not
        // refreshed.
        FillTabs();
    });
    QAction* remove = TabPopup->addAction("Remove Console");
    remove->setObjectName("RemoveCOnsole2");
    connect(remove, &QAction::triggered, this, [this] {
        controller_.RemoveConsole();
        // Removing can change the console shown, so both the tabs and the page are filled again.
        FillTabs();
        Refresh();
    });
    QAction* rename = TabPopup->addAction("Rename Console");
    rename->setObjectName("RenameConsole1");
    connect(rename, &QAction::triggered, this, [this] {
        controller_.RenameConsole();
        FillTabs();
    });
    // Its commands act on the console of the tab right-clicked, which shows before they run.
    controls::popupOnTab(TabControl2, TabPopup);
    consoleLayout->addWidget(TabControl2);

    ScrollBox1 = new QScrollArea(GroupBox9);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setWidgetResizable(true);
    // The picture takes the keys and keeps its current slot in sight; the box is no stop of its own.
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    ConsoleImg = new ConsoleImage(controller_, ScrollBox1);
    // Picture events come back to the page: a change refreshes everything, a popup request opens
    // the module menu at a global point.
    ConsoleImg->Changed = [this] { Refresh(); };
    ConsoleImg->PopupRequested = [this](const QPoint& at) { PopupAt(at); };
    ScrollBox1->setWidget(ConsoleImg);
    // The picture's least height in sight, beside a sideways bar: on a small or scaled screen the
    // page grows downwards rather than squeeze the modules out of view.
    ScrollBox1->setMinimumHeight(ConsoleImg->minimumHeight() + 2 * ScrollBox1->frameWidth() +
                                 ScrollBox1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox1));
    consoleLayout->addWidget(ScrollBox1, 1);
    layout->addWidget(GroupBox9, 1);

    ConsolePopup = new QMenu(ConsoleImg);
    ConsolePopup->setObjectName("ConsolePopup");
    // Each popup entry runs one controller command through a member pointer and then refreshes,
    // whatever the command changed.
    const auto item = [this](const char* name, const char* caption, void (ConsolePageController::*command)()) {
        QAction* action = ConsolePopup->addAction(caption);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, command] {
            (controller_.*command)();
            Refresh();
        });
    };
    item("Cut1", "Cut Module", &ConsolePageController::CutModule);
    item("CopyModule1", "Copy Module", &ConsolePageController::CopyModule);
    item("PasteModule1", "Paste Module", &ConsolePageController::PasteModule);
    item("Remove6", "Delete Module", &ConsolePageController::DeleteModule);
    ConsolePopup->addSeparator();
    item("Printselectedconsolelayout1", "Print module layout", &ConsolePageController::PrintModuleLayout);

    // The palette, the module and the options side by side, or one above the other where the
    // window is narrow.
    auto* lower = new platform::ColumnsLayout;
    GroupBox12 = new QGroupBox("Available Modules", this);
    GroupBox12->setObjectName("GroupBox12");
    auto* paletteLayout = new QVBoxLayout(GroupBox12);
    ListView2 = new ModulePaletteView(controller_, GroupBox12);
    ListView2->Changed = [this] { Refresh(); };
    controls::followShownRow(ListView2);
    // The picture reads the palette's current type through this callback whenever it needs one
    // rather than keeping a copy.
    ConsoleImg->PaletteSelection = [this] { return ListView2->SelectedType(); };
    paletteLayout->addWidget(ListView2);
    lower->addWidget(GroupBox12, 1);

    GroupBox13 = new QGroupBox("Selected Module", this);
    GroupBox13->setObjectName("GroupBox13");
    GroupBox13->setMinimumSize(341, 280);
    ModuleImg = new ModuleImage(controller_, state_, GroupBox13);
    ModuleImg->Changed = [this] { Refresh(); };
    lower->addWidget(GroupBox13);

    BuildOptions(*lower);
    layout->addLayout(lower, 1);
    // BuildKeys runs last because its callbacks use ConsoleImg, ModuleImg, ListView2 and the
    // option panels built above.
    BuildKeys();
}

void ConsolePage::BuildKeys()
{
    // The picture's slots: the keys choose a slot as a press does. Return puts the palette's
    // module there in "Console", and goes on to the module's keys in the other modes.
    const auto slotRects = [this] {
        std::vector<QRect> cells;
        for (const SlotCell& c : controller_.SlotCells())
            cells.emplace_back(c.Left, c.Top, c.Width, c.Height);
        return cells;
    };
    const auto chosen = [this](int cell) {
        const std::vector<SlotCell> cells = controller_.SlotCells();
        // Returns false for an index outside the current cells or when the controller refuses the
        // slot; the slot already selected skips ChooseSlot and only refreshes.
        if (cell < 0 || cell >= static_cast<int>(cells.size()))
            return false;
        if (cells[static_cast<std::size_t>(cell)].Position != state_.SelectedSlot && !controller_.ChooseSlot(cells[static_cast<std::size_t>(cell)]))
            return false;
        Refresh();
        return true;
    };
    FSlotKeys = new controls::CellKeys(
        ConsoleImg, ConsoleImg,
        {.Cells = slotRects,
         .Selected =
             [this] {
                 // The focused cell is the index of the cell whose position is the selected slot;
                 // -1 when no shown cell holds it.
                 const std::vector<SlotCell> cells = controller_.SlotCells();
                 for (std::size_t i = 0; i < cells.size(); ++i)
                     if (cells[i].Position == state_.SelectedSlot)
                         return static_cast<int>(i);
                 return -1;
             },
         .Moved = [chosen](int cell) { chosen(cell); },
         .Edit =
             [this, chosen](int cell, const QString& typed) {
                 // Typed characters do nothing on slots; only Return, with empty text, acts, and
                 // only once the slot is chosen.
                 if (!typed.isEmpty() || !chosen(cell))
                     return;
                 if (state_.PageMode == pmConsole) {
                     const std::vector<SlotCell> cells = controller_.SlotCells();
                     // TakeCurrentType hands over the palette's type; the page refreshes only when
                     // the controller placed it.
                     if (controller_.PlaceModule(cells[static_cast<std::size_t>(cell)], ListView2->TakeCurrentType()))
                         Refresh();
                 } else if (ModuleImg->isVisible()) {
                     // TabFocusReason makes the module picture take focus as keyboard navigation
                     // does.
                     ModuleImg->setFocus(Qt::TabFocusReason);
                 }
             },
         .Popup =
             [this, chosen](int cell, const QPoint& at) {
                 // The menu opens only over a slot that could be chosen, so its commands act on
                 // that slot.
                 if (chosen(cell))
                     PopupAt(at);
             }});

    // The selected module's keys: the keys choose a key as a press does; Return goes on to the
    // key's options, Escape back to the console picture. A press leaves the keyboard where it was.
    ModuleImg->setFocusPolicy(Qt::TabFocus);
    const auto key = [this](int element) {
        // As with slots, an element already selected is not pressed again.
        if (element != state_.SelectedKey && !controller_.PressModuleKey(element))
            return false;
        Refresh();
        return true;
    };
    FModuleKeys = new controls::CellKeys(ModuleImg, ModuleImg,
                           {.Cells = [this] { return ModuleImg->ElementRects(); },
                            .Selected = [this] { return state_.SelectedKey; },
                            .Moved = [key](int element) { key(element); },
                            .Edit =
                                [this, key](int element, const QString& typed) {
                                    if (!key(element))
                                        return;
                                    if (state_.PageMode == pmAuthorisation) {
                                        // In Authorisation, Return goes to the first user-group
                                        // box that can take focus; hidden or disabled ones are
                                        // passed over.
                                        for (QCheckBox* group : UserGroups->UGroupBoxes)
                                            if (group->isVisible() && group->isEnabled()) {
                                                group->setFocus(Qt::TabFocusReason);
                                                break;
                                            }
                                    } else if (GroupBox2->isVisible()) {
                                        KeyOptions->FocusLabel();
                                        // After FocusLabel, a typed character is inserted into
                                        // Edit8 when that field holds the focus, so the first
                                        // keystroke is not lost.
                                        if (!typed.isEmpty() && KeyOptions->Edit8->hasFocus())
                                            KeyOptions->Edit8->insert(typed);
                                    }
                                },
                            .Cancel =
                                [this] {
                                    ConsoleImg->setFocus(Qt::TabFocusReason);
                                    return true;
                                }});
}

void ConsolePage::BuildOptions(QBoxLayout& lower)
{
    GroupBox2 = new QGroupBox("Key Options", this);
    GroupBox2->setObjectName("GroupBox2");
    auto* keyLayout = new QVBoxLayout(GroupBox2);
    DependKeyBox = new QCheckBox("Independent Key", GroupBox2);
    DependKeyBox->setObjectName("DependKeyBox");
    connect(DependKeyBox, &QCheckBox::clicked, this, [this](bool ticked) {
        if (state_.Filling)
            return;
        controller_.IndependentKeyClicked(ticked);
        Refresh();
    });
    keyLayout->addWidget(DependKeyBox);
    KeyOptions = new KeyOptionsPanel(GroupBox2);
    KeyOptions->Editor = [this] { return controller_.KeyEditing(); };
    KeyOptions->Changed = [this] { Refresh(); };
    keyLayout->addWidget(KeyOptions);
    keyLayout->addStretch(1);
    lower.addWidget(GroupBox2, 1);

    GroupBox17 = new QGroupBox("Other Options", this);
    GroupBox17->setObjectName("GroupBox17");
    auto* identity = new QFormLayout(GroupBox17);
    auto* access = new QHBoxLayout;
    Edit4 = new QLineEdit(GroupBox17);
    Edit4->setObjectName("Edit4");
    Edit4->setReadOnly(true);
    UpDown2 = new QSpinBox(GroupBox17);
    UpDown2->setObjectName("UpDown2");
    // Access groups run 1-4; Edit4 shows the same value read-only.
    UpDown2->setRange(1, 4);
    // valueChanged also fires for setValue in ShowPanel, so without the Filling check each refresh
    // would write the access group back to the device.
    connect(UpDown2, &QSpinBox::valueChanged, this, [this](int value) {
        if (state_.Filling)
            return;
        controller_.SetAccessGroup(value);
        Refresh();
    });
    access->addWidget(Edit4);
    access->addWidget(UpDown2);
    Label3 = new QLabel("Access Group", GroupBox17);
    Label3->setObjectName("Label3");
    identity->addRow(Label3, access);
    Edit7 = new QLineEdit(GroupBox17);
    Edit7->setObjectName("Edit7");
    Edit7->setReadOnly(true);
    identity->addRow("Module ID", Edit7);
    Label17 = new QLabel(GroupBox17);
    Label17->setObjectName("Label17");
    identity->addRow("Module:", Label17);
    Zero_dB = new QCheckBox("0 dB at Fader max. position", GroupBox17);
    Zero_dB->setObjectName("Zero_dB");
    // Qt emits clicked and activated only for user actions, not for setChecked or setCurrentIndex,
    // so refilling these controls raises no command.
    connect(Zero_dB, &QCheckBox::clicked, this, [this](bool ticked) { controller_.ZeroDbClicked(ticked); });
    identity->addRow(Zero_dB);
    InvertFader = new QCheckBox("Invert Fader Scale", GroupBox17);
    InvertFader->setObjectName("InvertFader");
    connect(InvertFader, &QCheckBox::clicked, this, [this](bool ticked) { controller_.InvertFaderClicked(ticked); });
    identity->addRow(InvertFader);
    panRotEncDefault = new QWidget(GroupBox17);
    panRotEncDefault->setObjectName("panRotEncDefault");
    auto* encoders = new QFormLayout(panRotEncDefault);
    encoders->setContentsMargins(0, 0, 0, 0);
    // Five encoder rows named RotEnc1Def to RotEnc5Def; the controller gets the encoder number
    // counted from 1 and the list index chosen.
    for (int n = 0; n < 5; ++n) {
        auto* box = new QComboBox(panRotEncDefault);
        box->setObjectName(QString("RotEnc%1Def").arg(n + 1));
        for (const TKeyFunctionDef& row : EncoderFunctionList())
            box->addItem(platform::fromCp1252(row.Caption));
        connect(box, &QComboBox::activated, this, [this, n](int item) { controller_.EncoderDefaultChanged(n + 1, item); });
        auto* label = new QLabel(QString("Rotary encoder %1 default:").arg(n + 1), panRotEncDefault);
        encoders->addRow(label, box);
        // Labels and boxes are kept so ShowPanel can hide each encoder row on its own.
        RotEncLabels[static_cast<std::size_t>(n)] = label;
        RotEncDefs[static_cast<std::size_t>(n)] = box;
    }
    identity->addRow(panRotEncDefault);
    Panel33 = new QLabel("Please select a module or key!", GroupBox17);
    Panel33->setObjectName("Panel33");
    identity->addRow(Panel33);
    // As wide as its widest rows, all present now, whatever module it shows later: the palette
    // beside it keeps its columns when a module is chosen, so that no icon moves under the
    // pointer between two presses. The model's name is short and takes the room it is given.
    Label17->setSizePolicy(QSizePolicy::Ignored, Label17->sizePolicy().verticalPolicy());
    GroupBox17->setFixedWidth(GroupBox17->sizeHint().width());
    lower.addWidget(GroupBox17);

    GroupBox35 = new QGroupBox("Special", this);
    GroupBox35->setObjectName("GroupBox35");
    auto* special = new QVBoxLayout(GroupBox35);
    DefaultDisplayPanel = new QWidget(GroupBox35);
    auto* display = new QVBoxLayout(DefaultDisplayPanel);
    display->addWidget(new QLabel("Select default display text", DefaultDisplayPanel));
    DisplayTextBox = new QComboBox(DefaultDisplayPanel);
    DisplayTextBox->setObjectName("DisplayTextBox");
    connect(DisplayTextBox, &QComboBox::activated, this, [this](int item) {
        if (state_.Filling)
            return;
        controller_.DisplayTextChanged(item);
        Refresh();
    });
    display->addWidget(DisplayTextBox);
    special->addWidget(DefaultDisplayPanel);
    DefaultRotSelPanel = new QWidget(GroupBox35);
    auto* selector = new QVBoxLayout(DefaultRotSelPanel);
    selector->addWidget(new QLabel("Rotary Monitor Selector :", DefaultRotSelPanel));
    RotSelDefaultBox = new QComboBox(DefaultRotSelPanel);
    RotSelDefaultBox->setObjectName("RotSelDefaultBox");
    // The item index equals the number shown, 0-30, so the controller receives the value itself.
    for (int n = 0; n <= 30; ++n)
        RotSelDefaultBox->addItem(QString::number(n));
    connect(RotSelDefaultBox, &QComboBox::activated, this, [this](int item) {
        controller_.RotarySelectorDefaultChanged(item);
        Refresh();
    });
    selector->addWidget(RotSelDefaultBox);
    special->addWidget(DefaultRotSelPanel);
    Label50 = new QLabel(GroupBox35);
    Label50->setObjectName("Label50");
    special->addWidget(Label50);
    auto* lampSource = new SourceDropPanel("Panel23", GroupBox35);
    Panel23 = lampSource;
    special->addWidget(Panel23);
    Button44 = new QPushButton("Select...", GroupBox35);
    Button44->setObjectName("Button44");
    special->addWidget(Button44);
    // KeyOptionsPanel wires the lamp-source button and drop panel itself.
    KeyOptions->ConnectLampElement(*Button44, *lampSource);
    special->addStretch(1);
    lower.addWidget(GroupBox35, 1);

    auto* auth = new QGroupBox("Restrict key access to user groups", this);
    AuthPanel = auth;
    AuthPanel->setObjectName("AuthPanel");
    UserGroups = new UserGroupsPanel(AuthPanel);
    (new QVBoxLayout(AuthPanel))->addWidget(UserGroups);
    UserGroups->Clicked = [this](int group, bool ticked) {
        // When KeyEditing gives no editor the click writes nothing, but the page still refreshes
        // so the boxes show the stored state again.
        if (auto editor = controller_.KeyEditing())
            editor->UserGroupClicked(group, ticked);
        Refresh();
    };
    lower.addWidget(AuthPanel, 1);
}

void ConsolePage::FillTabs()
{
    // Signals are blocked because removing and adding tabs moves the current index, which would
    // call ChangeConsole with passing values.
    const QSignalBlocker blocker(TabControl2);
    while (TabControl2->count() > 0)
        TabControl2->removeTab(0);
    for (const std::string& tab : controller_.Tabs())
        TabControl2->addTab(Q(tab));
    // The tab follows the state's console here, not the other way round.
    TabControl2->setCurrentIndex(state_.SelectedConsole);
    if (QAction* add = ActionNamed(*TabPopup, "AddConsole2"))
        add->setEnabled(controller_.AddConsoleEnabled());
}

void ConsolePage::ShowGroups()
{
    // Sets the groups of the mode; the palette and module picture keep this setting, while
    // ShowPanel later sets Key Options, Other Options and the authorisation panel again per
    // selection.
    const PageGroups groups = GroupsOf(state_.PageMode);
    GroupBox2->setVisible(groups.KeyOptions);
    GroupBox13->setVisible(groups.SelectedModule);
    GroupBox17->setVisible(groups.OtherOptions);
    GroupBox12->setVisible(groups.Palette);
    AuthPanel->setVisible(groups.Authorisation);
}

void ConsolePage::ShowConsolePage()
{
    // The controller is shown before any control is filled from it.
    controller_.Show();
    {
        // Blocked so restoring the mode does not run SetPageMode and a second Refresh.
        const QSignalBlocker blocker(TabControl1);
        TabControl1->setCurrentIndex(state_.PageMode);
    }
    FillTabs();
    ShowGroups();
    Refresh();
}

void ConsolePage::HideConsolePage()
{
    controller_.Hide();
}

void ConsolePage::Refresh()
{
    // The selection is reloaded first, since the panel, both pictures and the focus frames read
    // it.
    controller_.ReloadSelection();
    ConsoleImg->update();
    ShowPanel();
    // Fit sizes the module picture to its group after the panel may have changed what is visible.
    ModuleImg->Fit(*GroupBox13);
    // The focus frames go with the slot and the key chosen.
    for (controls::CellKeys* keys : {FSlotKeys, FModuleKeys})
        if (keys != nullptr)
            keys->Refresh();
}

void ConsolePage::ShowPanel()
{
    const ModulePanelView v = controller_.Panel();
    // Each setter below runs under the guard, so the signals it raises are not taken as edits.
    const FillGuard guard(state_);
    Label17->setText(Q(v.ModelLabel));
    Edit7->setText(Q(v.ModuleIDText));
    Edit4->setText(QString::number(v.AccessGroup));
    UpDown2->setValue(v.AccessGroup);
    // The label, the read-only value and the spin box show and hide together.
    for (QWidget* w : std::initializer_list<QWidget*>{Label3, Edit4, UpDown2})
        w->setVisible(v.AccessGroupVisible);
    GroupBox17->setVisible(v.OtherOptions);
    GroupBox17->setEnabled(v.OtherOptionsEnabled);
    Panel33->setVisible(v.PleaseSelect);
    GroupBox2->setVisible(v.KeyOptions);
    GroupBox35->setVisible(v.Special);
    AuthPanel->setVisible(v.AuthPanel);
    Zero_dB->setVisible(v.FaderOptions);
    InvertFader->setVisible(v.FaderOptions);
    Zero_dB->setChecked(v.ZeroDb);
    InvertFader->setChecked(v.InvertFader);
    panRotEncDefault->setVisible(v.Encoders);
    for (std::size_t n = 0; n < 5; ++n) {
        RotEncDefs[n]->setVisible(v.EncoderVisible[n]);
        RotEncLabels[n]->setVisible(v.EncoderVisible[n]);
        RotEncDefs[n]->setCurrentIndex(v.EncoderItem[n]);
    }
    DefaultRotSelPanel->setVisible(v.RotarySelector);
    RotSelDefaultBox->setCurrentIndex(v.RotarySelectorItem);
    DefaultDisplayPanel->setVisible(v.DisplayDefault);
    if (v.DisplayDefault) {
        // clear() drops the current index, so the previous choice is read first and kept when
        // DisplayTextItem is negative; kept 3 with a new list of two texts is past the end, so
        // nothing is selected (-1).
        const int kept = DisplayTextBox->currentIndex();
        DisplayTextBox->clear();
        for (const std::string& text : v.DisplayTexts)
            DisplayTextBox->addItem(Q(text));
        const int item = v.DisplayTextItem >= 0 ? v.DisplayTextItem : kept;
        DisplayTextBox->setCurrentIndex(item < DisplayTextBox->count() ? item : -1);
    }
    Label50->setVisible(v.LampSource);
    Label50->setText(Q(v.LampSourceLabel));
    DependKeyBox->setVisible(v.IndependentKey);
    DependKeyBox->setChecked(v.IndependentKeyTicked);
    Panel23->setVisible(v.LampSource);
    Button44->setVisible(v.LampSource);
    if (v.ShowUserGroups)
        UserGroups->Show(controller_.UserGroups(), state_.SelectedModuleType(), state_.SelectedKeyRecord);
    if (v.FillKeyFunctionList) {
        // The key options view also gives the left source name shown in the lamp-source panel.
        const KeyOptionsView keys = controller_.KeyOptions();
        KeyOptions->Show(keys);
        Panel23->setText(Q(keys.LeftSourceName));
        // A key shown in "Key Options" takes the typing in its label, unless the keys walk the
        // module's keys.
        if (keys.Shown && state_.PageMode != pmAuthorisation && GroupBox2->isVisible() && !ModuleImg->hasFocus())
            KeyOptions->FocusLabel();
    }
}

void ConsolePage::PopupAt(const QPoint& globalPos)
{
    const PopupState popup = controller_.Popup();
    // The names match the object names Build gave the actions; an action not found keeps its
    // state.
    const std::pair<const char*, bool> states[] = {{"Cut1", popup.Cut},
                                                   {"CopyModule1", popup.Copy},
                                                   {"PasteModule1", popup.Paste},
                                                   {"Remove6", popup.Delete},
                                                   {"Printselectedconsolelayout1", popup.Print}};
    for (const auto& [name, enabled] : states) {
        if (QAction* action = ActionNamed(*ConsolePopup, name))
            action->setEnabled(enabled);
    }
    // popup() returns at once; the chosen action runs later through its triggered connection.
    ConsolePopup->popup(globalPos);
}

} // namespace kvr::console
