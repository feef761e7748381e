/*
 * Builds the Qt panel of a device with four tabs and binds each control to the device page and
 * user-group controllers. The panel keeps no device: every handler asks the host callbacks for the
 * project and the current device and creates a short-lived controller, or does nothing when there
 * is none. FillDevicePage pushes the values into the controls while the panel's and the page's
 * filling flags hold back signals that programmatic changes raise. The user-group rows of the
 * Authorisation tab are built when that tab becomes current or on a fill, and destroyed when
 * another tab becomes current. An event filter handles keys typed into the address edits and drops
 * of logic sources onto the source labels.
 */
#include "app/devicepages/devicepanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/frameio/framecards.h"
#include "controls/dragtarget.h"
#include "model/project.h"
#include "platform/columns.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/storedfield.h"
#include "platform/tabrows.h"
#include "platform/text1252.h"

namespace kvr::app {

namespace {

// Digits that may stay blank, shown as "_"; a mask edit keeps every character in its place.
constexpr const char* AddressMask = "000.000.000.000;_";
// Four PIN digits, each of which may stay blank as '_'.
constexpr const char* PINMask = "0000;_";
// The controls of a user group's row: its name, "Label:", the label, "PIN:", the PIN, "Autolock
// after", the lock time and "Display".
constexpr int GroupRowColumns = 8;

// Returns the widget it was given, so creating and naming fit in one expression.
template <typename T> T* Named(T* Widget, const char* Name)
{
    Widget->setObjectName(Name);
    return Widget;
}

// Texts of the device image are Windows-1252.
QString Q(const std::string& Text) { return platform::fromCp1252(Text); }
// The reverse of Q: control text goes back into the device image as Windows-1252.
std::string Stored(const QString& Text) { return platform::toCp1252(Text); }

} // namespace

// A second call finds the notice label and returns, so the panel never gets two notices.
void BuildDummyDevPanel(QWidget* Panel)
{
    if (!Panel || Panel->findChild<QLabel*>("DummyDevNotice"))
        return;
    auto* label = Named(new QLabel(DummyDeviceNotice, Panel), "DummyDevNotice");
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    auto* layout = new QVBoxLayout(Panel);
    layout->addWidget(label);
}

// FSources gets the logic-source window through the host when there is one, and calls ShowSource
// after a source changes. The "Operation mode" tab (index 3) is current at the start.
DevicePanel::DevicePanel(DevicePanelHost Host, QWidget* Parent)
    : QWidget(Parent), FHost(std::move(Host)),
      FSources([this] { return FHost.LogicSources ? FHost.LogicSources() : nullptr; },
               [this](PageSource Source) { ShowSource(Source); })
{
    PageControl3 = Named(new platform::TabPages(this), "PageControl3");
    PageControl3->addTab(BuildOptions(), "Options");
    PageControl3->addTab(BuildNetwork(), "Network Configuration");
    PageControl3->addTab(FAuthorisationTab = BuildAuthorisation(), "Authorisation");
    PageControl3->addTab(BuildOperationMode(), "Operation mode");
    PageControl3->setCurrentIndex(3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl3);
    // Entering the Authorisation tab builds the group rows and leaving it destroys them. Entering
    // index 3 reloads the chip card ID, which the user groups may also change.
    connect(PageControl3, &QTabWidget::currentChanged, this, [this](int Index) {
        if (PageControl3->widget(Index) == FAuthorisationTab)
            BuildUserGroupRows();
        else
            DestroyUserGroupRows();
        if (Index == 3)
            if (auto page = Page())
                ChipCardIDText->setText(Q(page->ChipCardID()));
    });
}

DevicePanel::~DevicePanel() = default;

// The host callbacks are asked again on every call. Any missing callback or project, or a device
// index outside the project, gives no controller.
template <typename Controller> std::unique_ptr<Controller> DevicePanel::For()
{
    model::TProject* project = FHost.Project ? FHost.Project() : nullptr;
    const int device = FHost.CurDevice ? FHost.CurDevice() : -1;
    if (!project || device < 0 || device >= project->DeviceCount())
        return nullptr;
    return std::make_unique<Controller>(*project, device);
}

std::unique_ptr<DevicePage> DevicePanel::Page() { return For<DevicePage>(); }

std::unique_ptr<UserGroups> DevicePanel::Groups() { return For<UserGroups>(); }

QWidget* DevicePanel::BuildOptions()
{
    auto* tab = Named(new QWidget, "TabSheet10");
    auto* common = new QGroupBox("Common", tab);
    auto* form = new QGridLayout(common);
    Edit3 = Named(new QLineEdit(common), "Edit3");
    Edit3->setMaxLength(35);
    platform::RefuseBeyondCp1252(Edit3);
    FrameTypeBox = Named(new QComboBox(common), "FrameTypeBox");
    for (const model::TFrameTypeInfo& type : model::FrameTypeTable)
        FrameTypeBox->addItem(platform::fromCp1252(type.Model));
    auto spin = [common](const char* Name, int Min, int Max) {
        auto* box = Named(new QSpinBox(common), Name);
        box->setRange(Min, Max);
        return box;
    };
    // The spin-box ranges match the clamps in DevicePage's supply writers.
    UpDown1 = spin("UpDown1", 1, 4);
    UpDown7 = spin("UpDown7", 0, 4);
    UpDown8 = spin("UpDown8", 0, 4);
    ComboBox1 = Named(new QComboBox(common), "ComboBox1");
    ComboBox1->addItems({"None", "KX730-081"});
    Label9 = Named(new QLabel("24V KX730-084", common), "Label9");
    Edit5 = Named(new QLineEdit(common), "Edit5");
    Edit5->setReadOnly(true);
    DevIDEdit = Named(new QLineEdit(common), "DevIDEdit");
    DevIDEdit->setReadOnly(true);
    MkDummyDevBtn = Named(new QPushButton("MkDummyDev", common), "MkDummyDevBtn");
    // Hidden until ApplyServiceLevel receives level 2 or more.
    MkDummyDevBtn->hide();
    int row = 0;
    form->addWidget(new QLabel("Device Name"), row, 0);
    form->addWidget(Edit3, row++, 1, 1, 3);
    form->addWidget(new QLabel("DSP frame type"), row, 0);
    form->addWidget(FrameTypeBox, row++, 1);
    form->addWidget(new QLabel("Power supply"), row, 0);
    form->addWidget(new QLabel("5V KX730-083"), row, 1);
    form->addWidget(UpDown1, row++, 2);
    form->addWidget(new QLabel("24V KX730-084"), row, 1);
    form->addWidget(UpDown7, row++, 2);
    form->addWidget(ComboBox1, row, 0);
    form->addWidget(Label9, row, 1);
    form->addWidget(UpDown8, row++, 2);
    form->addWidget(new QLabel("Last changed:"), row, 0);
    form->addWidget(Edit5, row++, 1, 1, 3);
    form->addWidget(new QLabel("Device ID"), row, 0);
    form->addWidget(DevIDEdit, row, 1);
    form->addWidget(MkDummyDevBtn, row++, 2);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(common);
    layout->addStretch();

    // textEdited is raised only by the user, never by setText during a fill. The name goes
    // straight to the device through the host, and Page() serves only to check that a device is
    // there.
    connect(Edit3, &QLineEdit::textEdited, this, [this](const QString& Text) {
        if (!Page())
            return;
        const std::string name = Stored(Text);
        FHost.Project()->Device(FHost.CurDevice())->SetName(name);
        if (FHost.NameChanged)
            FHost.NameChanged(name);
    });
    connect(FrameTypeBox, &QComboBox::activated, this, [this](int Item) {
        model::TProject* project = FHost.Project ? FHost.Project() : nullptr;
        if (!Page())
            return;
        const frameio::FrameCardContext context{*project, FHost.CurDevice(), FHost.ServiceLevel ? FHost.ServiceLevel() : 0,
                                                FHost.FitOptions ? FHost.FitOptions() : 0, platform::prompter()};
        // The tree loses the slot nodes of dropped racks.
        if (frameio::FrameTypeChange(context, Item) && FHost.TreeChanged)
            FHost.TreeChanged();
        // Refilled after every choice, so the box shows the frame type the device really has
        // afterwards.
        FillDevicePage();
    });
    // The spin boxes raise valueChanged for the fill too; the controller ignores it while filling.
    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int V) { PowerSupplyChanged([V](DevicePage& P) { P.Set5VSupplies(V); }); });
    connect(UpDown7, &QSpinBox::valueChanged, this, [this](int V) { PowerSupplyChanged([V](DevicePage& P) { P.Set24VSupplies(V); }); });
    connect(UpDown8, &QSpinBox::valueChanged, this,
            [this](int V) { PowerSupplyChanged([V](DevicePage& P) { P.SetExternal24VSupplies(V); }); });
    connect(ComboBox1, &QComboBox::activated, this,
            [this](int Item) { PowerSupplyChanged([Item](DevicePage& P) { P.SetExternalSupply(Item); }); });
    connect(MkDummyDevBtn, &QPushButton::clicked, this, [this] {
        if (auto page = Page()) {
            page->MakeDummy();
            if (FHost.TreeChanged)
                FHost.TreeChanged();
        }
    });
    return tab;
}

// The refill shows the clamped counts and the new 24-V maximum. For example, raising the 5-V count
// to 3 leaves the 24-V box a maximum of 1.
void DevicePanel::PowerSupplyChanged(const std::function<void(DevicePage&)>& Change)
{
    if (FFilling)
        return;
    if (auto page = Page()) {
        Change(*page);
        FillDevicePage();
    }
}

QWidget* DevicePanel::BuildNetwork()
{
    auto* tab = Named(new QWidget, "TabSheet11");
    auto* form = new QFormLayout;
    const char* names[] = {"MaskEdit1", "MaskEdit2", "MaskEdit3", "MaskEdit4", "MaskEdit5"};
    const char* labels[] = {"IP Address", "Subnet Mask", "DNS-Server", "Gateway", "Mailserver"};
    DHCPBox = Named(new QCheckBox("Automatic via DHCP", tab), "DHCPBox");
    for (int i = 0; i < 5; ++i) {
        MaskEdits[i] = Named(new QLineEdit(tab), names[i]);
        // The mask keeps 15 characters in place, which AddressKey and ParseAddress count on.
        MaskEdits[i]->setInputMask(AddressMask);
    }
    for (int i = 0; i < 4; ++i)
        form->addRow(labels[i], MaskEdits[i]);
    form->addRow(QString(), DHCPBox);
    auto* advanced = Named(new QGroupBox("Advanced", tab), "GroupBox8");
    auto* advancedForm = new QFormLayout(advanced);
    Edit29 = Named(new QLineEdit(advanced), "Edit29");
    Edit29->setMaxLength(128);
    platform::RefuseBeyondCp1252(Edit29);
    advancedForm->addRow(labels[4], MaskEdits[4]);
    advancedForm->addRow("Senders eMail-Address", Edit29);
    advanced->hide(); // never shown
    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(form);
    layout->addWidget(advanced);
    layout->addStretch();

    const NetAddress which[] = {NetAddress::IP, NetAddress::Mask, NetAddress::DNS, NetAddress::Gateway,
                                NetAddress::MailServer};
    // Only the first four edits store on every keystroke; the mail server is stored when its edit
    // is left.
    for (int i = 0; i < 4; ++i)
        connect(MaskEdits[i], &QLineEdit::textEdited, this, [this, i] { AddressEdited(i); });
    for (int i = 0; i < 5; ++i) {
        // Every address edit sends its keys to eventFilter. On leaving, the edit shows the stored
        // address, so a partly typed one that did not parse reverts.
        MaskEdits[i]->installEventFilter(this);
        platform::ShowStoredOnLeave(MaskEdits[i], [this, w = which[i], i] {
            auto page = Page();
            return page ? Q(page->Address(w)) : MaskEdits[i]->text();
        });
    }
    connect(MaskEdits[4], &QLineEdit::editingFinished, this, [this] {
        if (auto page = Page())
            page->SetAddress(NetAddress::MailServer, Stored(MaskEdits[4]->text()));
    });
    connect(Edit29, &QLineEdit::textEdited, this, [this](const QString& Text) {
        if (auto page = Page())
            page->SetSender(Stored(Text));
    });
    // The four visible address edits are disabled under DHCP, as FillDevicePage does too.
    connect(DHCPBox, &QCheckBox::clicked, this, [this](bool Checked) {
        for (int i = 0; i < 4; ++i)
            MaskEdits[i]->setEnabled(!Checked);
        if (auto page = Page())
            page->SetDHCP(Checked);
    });
    return tab;
}

QWidget* DevicePanel::BuildAuthorisation()
{
    auto* tab = Named(new QWidget, "TabSheet14");
    auto* sources = Named(new QGroupBox("Select Logic Sources to enable PIN input", tab), "GroupBox42");
    auto* grid = new QGridLayout(sources);
    Panel25 = Named(new QLabel("None", sources), "Panel25");
    Panel34 = Named(new QLabel("None", sources), "Panel34");
    for (QLabel* panel : {Panel25, Panel34})
        panel->setFrameShape(QFrame::Panel), panel->setFrameShadow(QFrame::Sunken), panel->setMinimumWidth(200);
    PINLogic1 = Named(new QPushButton("Select ...", sources), "PINLogic1");
    PINLogic2 = Named(new QPushButton("Select ...", sources), "PINLogic2");
    grid->addWidget(new QLabel("Source 1"), 0, 0);
    grid->addWidget(Panel25, 0, 1);
    grid->addWidget(PINLogic1, 0, 2);
    grid->addWidget(new QLabel("Source 2"), 1, 0);
    grid->addWidget(Panel34, 1, 1);
    grid->addWidget(PINLogic2, 1, 2);
    grid->setColumnStretch(3, 1);
    AcceptSourceDrops(Panel25, PageSource::PINInput1);
    AcceptSourceDrops(Panel34, PageSource::PINInput2);
    AuthOptChipCard = Named(new QCheckBox("Allow Chipcard", tab), "AuthOptChipCard");
    AuthOptChipCard->setLayoutDirection(Qt::RightToLeft);
    AuthOptChipCard->hide(); // never shown
    Panel38 = Named(new QWidget(tab), "Panel38");
    Panel38->setMinimumSize(650, 260);
    // A row a group, its controls in columns as wide as their texts need, left-aligned.
    auto* rowGrid = new QGridLayout(Panel38);
    rowGrid->setContentsMargins(15, 10, 10, 4);
    rowGrid->setHorizontalSpacing(10);
    rowGrid->setVerticalSpacing(6);
    rowGrid->setColumnStretch(GroupRowColumns, 1);
    rowGrid->setRowStretch(UserGroupCount, 1);
    // The rows keep their places; where the window is narrower than they are, they scroll
    // sideways within their own view, not the page.
    auto* rows = Named(new QScrollArea(tab), "Panel38View");
    rows->setFrameShape(QFrame::NoFrame);
    // A view to scroll, no control: Tab goes to the rows' own fields.
    rows->setFocusPolicy(Qt::NoFocus);
    rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows->setWidgetResizable(true);
    rows->setWidget(Panel38);
    // Drawn on the tab's own ground, as the rows were before they had a view.
    rows->viewport()->setAutoFillBackground(false);
    Panel38->setAutoFillBackground(false);
    rows->setMinimumWidth(0);
    // The height leaves room under the rows for the horizontal scroll bar.
    rows->setFixedHeight(Panel38->minimumHeight() + rows->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, rows));
    rows->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(sources);
    layout->addWidget(AuthOptChipCard);
    layout->addWidget(rows);
    layout->addStretch();
    connect(AuthOptChipCard, &QCheckBox::clicked, this, [this](bool Checked) {
        if (auto groups = Groups())
            groups->SetChipCard(Checked);
    });
    // The buttons hand over the sources of the last BuildUserGroupRows.
    connect(PINLogic1, &QPushButton::clicked, this, [this] {
        if (Groups())
            FSources.Select(PageSource::PINInput1, FPINLogicTags[0]);
    });
    connect(PINLogic2, &QPushButton::clicked, this, [this] {
        if (Groups())
            FSources.Select(PageSource::PINInput2, FPINLogicTags[1]);
    });
    return tab;
}

QWidget* DevicePanel::BuildOperationMode()
{
    auto* tab = Named(new QWidget, "TabSheet15");
    // Each box is stored at its HeaderBit's index, so the checks array in FillDevicePage must
    // follow the enum's order.
    auto box = [this](QWidget* Parent, const char* Name, const char* Text, HeaderBit Bit) {
        auto* check = Named(new QCheckBox(Text, Parent), Name);
        connect(check, &QCheckBox::clicked, this, [this, Bit](bool Checked) {
            if (auto page = Page())
                page->SetHeaderBit(Bit, Checked);
        });
        HeaderBoxes[static_cast<std::size_t>(Bit)] = check;
        return check;
    };
    auto* talk = new QGroupBox("Talk", tab);
    (new QVBoxLayout(talk))->addWidget(box(talk, "TBMatrixBox", "Enable talkback matrix", HeaderBit::TalkbackMatrix));
    auto* setup = new QGroupBox("Setup Options", tab);
    auto* setupLayout = new QGridLayout(setup);
    setupLayout->addWidget(box(setup, "CrossFadeBox", "Cross fade on load Setup", HeaderBit::CrossFade), 0, 0, 1, 2);
    setupLayout->addWidget(
        box(setup, "SaveSetupRoutingSelBox", "Include Routing Selectors", HeaderBit::SetupRoutingSelectors), 1, 0, 1, 2);
    setupLayout->addWidget(box(setup, "SaveSetupFaderBox", "Include fader values", HeaderBit::SetupFader), 2, 0, 1, 2);
    ChipCardIDText = Named(new QLineEdit(setup), "ChipCardIDText");
    ChipCardIDText->setMaxLength(10);
    platform::RefuseBeyondCp1252(ChipCardIDText);
    setupLayout->addWidget(new QLabel("Chipcard ID"), 3, 0);
    setupLayout->addWidget(ChipCardIDText, 3, 1);
    auto* other = new QGroupBox("Other", tab);
    auto* otherLayout = new QGridLayout(other);
    PrepModeText = Named(new QLabel("None", other), "PrepModeText");
    PrepModeText->setFrameShape(QFrame::Panel);
    PrepModeText->setFrameShadow(QFrame::Sunken);
    Button66 = Named(new QPushButton("Select ...", other), "Button66");
    AcceptSourceDrops(PrepModeText, PageSource::PreparationMode);
    otherLayout->addWidget(new QLabel("Preparation mode with fader"), 0, 0);
    otherLayout->addWidget(PrepModeText, 0, 1);
    otherLayout->addWidget(Button66, 0, 2);
    otherLayout->addWidget(box(other, "SingleChannelModeBox", "LL/RR single channel mode", HeaderBit::SingleChannelMode), 1, 0,
                           1, 2);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(talk);
    layout->addWidget(setup);
    layout->addWidget(other);
    layout->addStretch();
    connect(ChipCardIDText, &QLineEdit::textEdited, this, [this](const QString& Text) {
        if (auto page = Page())
            page->SetChipCardID(Stored(Text));
    });
    // The current source is read through Fill of a temporary page, whose filling flag ends with
    // the page.
    connect(Button66, &QPushButton::clicked, this, [this] {
        if (auto page = Page())
            FSources.Select(PageSource::PreparationMode, page->Fill().PrepModeSource);
    });
    return tab;
}

// The filling flag goes up before any setValue, because valueChanged reaches PowerSupplyChanged.
void DevicePanel::FillDevicePage()
{
    auto page = Page();
    if (!page)
        return;
    FFilling = true;
    const DevicePageValues values = page->Fill();
    Edit3->setText(Q(values.Name));
    FrameTypeBox->setCurrentIndex(values.FrameType);
    DevIDEdit->setText(Q(values.DeviceID));
    UpDown1->setValue(values.Supply5V);
    // The maximum is set before the value, or the old maximum could clamp the new count.
    UpDown7->setMaximum(values.Supply24VMax);
    UpDown7->setValue(values.Supply24V);
    Edit5->setText(Q(values.LastChanged));
    const bool checks[] = {values.TalkbackMatrix, values.CrossFade, values.SetupFader, values.SetupRoutingSelectors,
                           values.SingleChannelMode};
    for (std::size_t i = 0; i < HeaderBoxes.size(); ++i)
        HeaderBoxes[i]->setChecked(checks[i]);
    PrepModeText->setText(Q(values.PrepMode));
    const bool external = values.External != 0;
    ComboBox1->setCurrentIndex(external ? 1 : 0);
    // Without an external unit the minimum drops to 0, so the box can show 0.
    UpDown8->setMinimum(external ? 1 : 0);
    UpDown8->setValue(values.External);
    for (QWidget* w : {static_cast<QWidget*>(UpDown8), static_cast<QWidget*>(Label9)})
        w->setEnabled(external);
    ChipCardIDText->setText(Q(values.ChipCardID));
    DHCPBox->setChecked(values.DHCP);
    for (int i = 0; i < 5; ++i) {
        MaskEdits[i]->setText(Q(values.Addresses[i]));
        if (i < 4)
            MaskEdits[i]->setEnabled(!values.DHCP);
    }
    page->EndFill();
    FFilling = false;
    show();
    BuildUserGroupRows();
}

// Deletes every control the rows placed, labels included. FGroupRows points into those controls,
// so it is cleared as well.
void DevicePanel::DestroyUserGroupRows()
{
    for (QWidget* control : FRows)
        delete control;
    FRows.clear();
    FGroupRows.clear();
}

void DevicePanel::FillUserGroupRow(const GroupRowControls& Row, const UserGroupRow& Values)
{
    Row.Label->setText(Q(Values.Label));
    // The mask comes after the text, as on a new edit.
    Row.PIN->setInputMask(QString());
    Row.PIN->setText(Q(Values.PIN));
    Row.PIN->setInputMask(PINMask);
    // An autolock index past the list of lock times shows as the first entry.
    Row.Autolock->setCurrentIndex(Values.Autolock < static_cast<int>(LockTimes.size()) ? Values.Autolock : 0);
    Row.Display->setChecked(Values.Display);
}

void DevicePanel::BuildUserGroupRows()
{
    auto groups = Groups();
    if (!groups) {
        DestroyUserGroupRows();
        return;
    }
    const UserGroupValues values = groups->Values();
    AuthOptChipCard->setChecked(values.ChipCard);
    Panel25->setText(Q(values.Source1Name));
    Panel34->setText(Q(values.Source2Name));
    FPINLogicTags = {values.Source1, values.Source2};
    // Rows of an earlier build take the new values: the same controls, filled as a build fills
    // them, whose handlers write nothing for a value set here.
    if (FGroupRows.size() == static_cast<std::size_t>(UserGroupCount)) {
        for (int i = 0; i < UserGroupCount; ++i)
            FillUserGroupRow(FGroupRows[static_cast<std::size_t>(i)], values.Rows[static_cast<std::size_t>(i)]);
        return;
    }
    DestroyUserGroupRows();
    auto* grid = static_cast<QGridLayout*>(Panel38->layout());
    // Each control is hidden until all the rows are placed, belongs to Panel38, and is remembered
    // for DestroyUserGroupRows.
    auto place = [this, grid](QWidget* Control, int Row, int Column, int Width = -1) {
        Control->hide();
        Control->setParent(Panel38);
        if (Width > 0)
            Control->setFixedWidth(Width);
        grid->addWidget(Control, Row, Column, Qt::AlignLeft | Qt::AlignVCenter);
        FRows.push_back(Control);
    };
    for (int i = 0; i < UserGroupCount; ++i) {
        GroupRowControls row{new QLineEdit, new QLineEdit, new QComboBox, new QCheckBox("Display")};
        row.Label->setMaxLength(UserGroupLabelMaxLength);
        platform::RefuseBeyondCp1252(row.Label);
        for (int t = 0; t < static_cast<int>(LockTimes.size()); ++t)
            row.Autolock->addItem(Q(LockTimeText(t)));
        FillUserGroupRow(row, values.Rows[static_cast<std::size_t>(i)]);
        place(new QLabel(QString("Group %1").arg(i + 1)), i, 0);
        place(new QLabel("Label:"), i, 1);
        place(row.Label, i, 2, 145);
        place(new QLabel("PIN:"), i, 3);
        place(row.PIN, i, 4, 40);
        place(new QLabel("Autolock after"), i, 5);
        place(row.Autolock, i, 6, 60);
        place(row.Display, i, 7, 60);
        FGroupRows.push_back(row);
        // Handlers only once the values are in, so building writes nothing.
        connect(row.Label, &QLineEdit::textEdited, this, [this, i](const QString& Text) {
            if (auto g = Groups())
                g->SetLabel(i, Stored(Text));
        });
        // The displayed text keeps the blanks in place; text() would drop them.
        connect(row.PIN, &QLineEdit::textEdited, this, [this, i, pin = row.PIN] {
            if (auto g = Groups())
                g->SetPIN(i, Stored(pin->displayText()));
        });
        // A PIN typed in part is stored with zero digits: left, the field shows them.
        platform::ShowStoredOnLeave(row.PIN, [this, i, pin = row.PIN] {
            auto g = Groups();
            return g ? Q(g->Values().Rows[static_cast<std::size_t>(i)].PIN) : pin->text();
        });
        connect(row.Autolock, &QComboBox::activated, this, [this, i](int Index) {
            if (auto g = Groups())
                g->SetAutolock(i, Index);
        });
        connect(row.Display, &QCheckBox::clicked, this, [this, i](bool Checked) {
            if (auto g = Groups())
                g->SetDisplay(i, Checked);
        });
    }
    // All rows appear at once, after placing, which avoids showing a half-built grid.
    for (QWidget* control : FRows)
        control->show();
    // The view is as high as the rows are, its scroll bar under them.
    if (auto* view = Panel38->parentWidget() ? qobject_cast<QScrollArea*>(Panel38->parentWidget()->parentWidget()) : nullptr)
        view->setFixedHeight(std::max(Panel38->minimumHeight(), grid->minimumSize().height()) +
                             view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view));
}

// Registers the label for eventFilter, which looks up the PageSource of a drop target in
// FSourceDrops.
void DevicePanel::AcceptSourceDrops(QWidget* Target, PageSource Source)
{
    Target->setAcceptDrops(true);
    Target->installEventFilter(this);
    FSourceDrops.emplace_back(Target, Source);
}

// Only the four visible edits map to an address; index 4 is ignored here.
void DevicePanel::AddressEdited(int Edit)
{
    const NetAddress which[] = {NetAddress::IP, NetAddress::Mask, NetAddress::DNS, NetAddress::Gateway};
    if (auto page = Page(); page && Edit >= 0 && Edit < 4)
        page->SetAddress(which[Edit], Stored(MaskEdits[Edit]->text()));
}

// Only single-character keys without modifiers (the keypad's own is allowed) and without a
// selection are taken. setText raises no textEdited, so the typed address is stored by calling
// AddressEdited directly. Returning true consumes the key.
bool DevicePanel::AddressKeyPress(int Edit, const QKeyEvent& Key)
{
    QLineEdit* edit = MaskEdits[Edit];
    if (Key.text().size() != 1 || (Key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || edit->hasSelectedText())
        return false;
    const auto typed = AddressKey(Stored(edit->displayText()), edit->cursorPosition(), platform::toCp1252(Key.text()).front());
    if (!typed)
        return false;
    edit->setText(Q(typed->Shown));
    edit->setCursorPosition(typed->Cursor);
    // Typed by the user: stored as any typing (the mail server when it is left).
    AddressEdited(Edit);
    return true;
}

// Key presses to the address edits are tried first. Any other event reaches the drop handling only
// for a registered drop target.
bool DevicePanel::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress)
        for (int i = 0; i < 5; ++i)
            if (Watched == MaskEdits[i] && AddressKeyPress(i, *static_cast<QKeyEvent*>(Event)))
                return true;
    const auto found = std::find_if(FSourceDrops.begin(), FSourceDrops.end(),
                                    [Watched](const auto& Drop) { return Drop.first == Watched; });
    if (found == FSourceDrops.end())
        return QWidget::eventFilter(Watched, Event);
    // Only a drag from the logic-source window's tree, while a device is shown.
    if (controls::answerDragEvent(
            Event, {.Takes =
                        [this](const QMimeData* Data) {
                            return FHost.IsLogicSourceDrag && FHost.IsLogicSourceDrag(Data);
                        },
                    .LandsAt = [this](const QDropEvent&) { return Page() != nullptr; },
                    .Dropped = [this, found](QDropEvent&) { FSources.Drop(found->second); }}))
        return true;
    return QWidget::eventFilter(Watched, Event);
}

// The preparation-mode source is read back through Fill of a temporary page; the PIN sources are
// read from the user groups.
void DevicePanel::ShowSource(PageSource Source)
{
    if (Source == PageSource::PreparationMode) {
        if (auto page = Page())
            PrepModeText->setText(Q(page->Fill().PrepMode));
        return;
    }
    // The buttons keep the sources of the last build.
    if (auto groups = Groups()) {
        const UserGroupValues values = groups->Values();
        (Source == PageSource::PINInput1 ? Panel25 : Panel34)
            ->setText(Q(Source == PageSource::PINInput1 ? values.Source1Name : values.Source2Name));
    }
}

void DevicePanel::ShowDeviceID1Click()
{
    if (auto page = Page())
        page->ShowDeviceID(platform::prompter());
}

// Refilled only when the panel is visible, so the new device ID shows at once.
void DevicePanel::CreateDeviceID1Click()
{
    if (auto page = Page(); page && page->CreateDeviceID(platform::prompter(), FHost.ServiceLevel ? FHost.ServiceLevel() : 0))
        if (isVisible())
            FillDevicePage();
}

// The MkDummyDev button is shown only from service level 2 on.
void DevicePanel::ApplyServiceLevel(int Level) { MkDummyDevBtn->setVisible(Level >= 2); }

} // namespace kvr::app
