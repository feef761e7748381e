// The "Global Resources" tab of the project page.
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/projectpages/projectpanel.h"
#include "controls/cellkeys.h"
#include "controls/focushandover.h"
#include "controls/listrows.h"
#include "controls/shownrow.h"
#include "platform/columns.h"
#include "platform/text1252.h"

namespace kvr::app {

namespace {
// Converts each name from Windows-1252 bytes to a QString in the same order, so row i of a list
// always matches name i of the controller. An empty vector gives an empty list.
QStringList Texts(const std::vector<std::string>& Names)
{
    QStringList texts;
    for (const std::string& name : Names)
        texts << platform::fromCp1252(name);
    return texts;
}
} // namespace

// Builds the tab once: the resource list with Add and Remove, the editor group, and the signal
// wiring. Every widget is parented to the tab or one of its group boxes, so Qt deletes them with
// the panel.
void ProjectPanel::BuildResourcesTab()
{
    TabSheet16 = new QWidget(this);
    TabSheet16->setObjectName("TabSheet16");
    auto* layout = new platform::ColumnsLayout(TabSheet16);

    auto* listGroup = new QGroupBox("Global Resources", TabSheet16);
    listGroup->setObjectName("GroupBox40");
    auto* listLayout = new QGridLayout(listGroup);
    GlobalResList = new QListWidget(listGroup);
    GlobalResList->setObjectName("GlobalResList");
    Button2 = new QPushButton("Add", listGroup);
    Button2->setObjectName("Button2");
    Button63 = new QPushButton("Remove", listGroup);
    Button63->setObjectName("Button63");
    // The list spans both columns of row 0, so the two buttons share the row beneath it.
    listLayout->addWidget(GlobalResList, 0, 0, 1, 2);
    listLayout->addWidget(Button2, 1, 0);
    listLayout->addWidget(Button63, 1, 1);
    // "Add" at the last resource leaves the keys on the list, not on "Remove".
    controls::handFocusOnDisable(*Button2, *GlobalResList);
    layout->addWidget(listGroup, 1);

    GroupBox41 = new QGroupBox("Edit Global Resource", TabSheet16);
    GroupBox41->setObjectName("GroupBox41");
    auto* edit = new QGridLayout(GroupBox41);
    const auto label = [&](const char* caption, const char* name) {
        auto* l = new QLabel(caption, GroupBox41);
        l->setObjectName(name);
        return l;
    };
    GRText = new QLineEdit(GroupBox41);
    GRText->setObjectName("GRText");
    // The limit comes from the model. ShowResources writes the stored name back after each
    // keystroke, so the field always shows what the controller kept.
    GRText->setMaxLength(GlobalResourceNameMaxLength);
    platform::RefuseBeyondCp1252(GRText);
    GRMasterBox = new QComboBox(GroupBox41);
    GRMasterBox->setObjectName("GRMasterBox");
    GRDefaultBox = new QComboBox(GroupBox41);
    GRDefaultBox->setObjectName("GRDefaultBox");
    auto* modes = new QWidget(GroupBox41);
    auto* modesLayout = new QVBoxLayout(modes);
    modesLayout->setContentsMargins(0, 0, 0, 0);
    GRRelease = new QRadioButton("Request/Confirm", modes);
    GRRelease->setObjectName("GRRelease");
    GRTake = new QRadioButton("Take Over", modes);
    GRTake->setObjectName("GRTake");
    GRSpecTake = new QRadioButton("Delayed Take Over", modes);
    GRSpecTake->setObjectName("GRSpecTake");
    // The group is parented to the panel, not to the widget holding the buttons. The ids 0, 1 and
    // 2 are the mode numbers that ChooseMode receives and that ShowResources looks up with
    // button(e.Mode), so the editor's Mode has to be one of them.
    FModeButtons = new QButtonGroup(this);
    for (auto [button, mode] : {std::pair{GRRelease, 0}, {GRTake, 1}, {GRSpecTake, 2}}) {
        modesLayout->addWidget(button);
        FModeButtons->addButton(button, mode);
    }
    // A flat, single-column list whose rows are selected whole and cannot be edited in place.
    ListView11 = new QTreeWidget(GroupBox41);
    ListView11->setObjectName("ListView11");
    ListView11->setRootIsDecorated(false);
    ListView11->setHeaderLabels({"Device"});
    ListView11->setColumnWidth(0, 100);
    ListView11->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView11->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListBox8 = new QListWidget(GroupBox41);
    ListBox8->setObjectName("ListBox8");
    // "<<" moves the row shown in ListBox8 into the subscribers, and ">>" moves the row shown in
    // ListView11 back out. Double-clicking either list does the same.
    Button64 = new QPushButton("<<", GroupBox41);
    Button64->setObjectName("Button64");
    Button65 = new QPushButton(">>", GroupBox41);
    Button65->setObjectName("Button65");
    auto* arrows = new QVBoxLayout;
    arrows->addStretch(1);
    arrows->addWidget(Button64);
    arrows->addWidget(Button65);
    arrows->addStretch(1);

    // Labels sit in column 0 and editors span columns 1–3. Rows 4 and 5 put the subscribers in
    // columns 0–1, the arrows in column 2 and the available devices in column 3, and row 5 takes
    // any spare height.
    edit->addWidget(label("Label", "Label98"), 0, 0);
    edit->addWidget(GRText, 0, 1, 1, 3);
    edit->addWidget(label("Master", "Label99"), 1, 0);
    edit->addWidget(GRMasterBox, 1, 1, 1, 3);
    edit->addWidget(label("Default Owner", "Label100"), 2, 0);
    edit->addWidget(GRDefaultBox, 2, 1, 1, 3);
    edit->addWidget(label("Take Over via", "Label105"), 3, 0, Qt::AlignTop);
    edit->addWidget(modes, 3, 1, 1, 3);
    edit->addWidget(label("Subscribers assigned", "Label96"), 4, 0, 1, 2);
    edit->addWidget(label("Available", "Label97"), 4, 3);
    edit->addWidget(ListView11, 5, 0, 1, 2);
    edit->addLayout(arrows, 5, 2);
    edit->addWidget(ListBox8, 5, 3);
    edit->setRowStretch(5, 1);
    layout->addWidget(GroupBox41, 2);
    addTab(TabSheet16, "Global Resources");

    // Every handler goes to the controller and then shows what it holds.
    const auto apply = [this](const std::function<void(GlobalResources&)>& change) {
        if (!FResources)
            return;
        change(*FResources);
        ShowResources();
    };
    // Showing a row in the resource list tells the controller which resource to edit. The other
    // two lists follow their shown row with no handler of their own.
    controls::followShownRow(GlobalResList, [apply](int row) { apply([row](GlobalResources& r) { r.Click(row); }); });
    controls::followShownRow(ListView11);
    controls::followShownRow(ListBox8);
    connect(Button2, &QPushButton::clicked, this, [apply] { apply([](GlobalResources& r) { r.Add(); }); });
    connect(Button63, &QPushButton::clicked, this, [apply] { apply([](GlobalResources& r) { r.Remove(); }); });
    // textEdited fires only on user edits, not on setText, so ShowResources writing the name back
    // does not call SetName again.
    connect(GRText, &QLineEdit::textEdited, this, [apply](const QString& text) {
        apply([&text](GlobalResources& r) { r.SetName(platform::toCp1252(text)); });
    });
    connect(GRMasterBox, &QComboBox::activated, this,
            [apply](int item) { apply([item](GlobalResources& r) { r.ChooseMaster(item); }); });
    connect(GRDefaultBox, &QComboBox::activated, this,
            [apply](int item) { apply([item](GlobalResources& r) { r.ChooseDefaultOwner(item); }); });
    connect(FModeButtons, &QButtonGroup::idClicked, this,
            [apply](int mode) { apply([mode](GlobalResources& r) { r.ChooseMode(mode); }); });
    // The row is read from ListBox8 when the button or double-click fires, not when the lambda is
    // made.
    const auto addSubscriber = [this, apply] {
        apply([this](GlobalResources& r) { r.AddSubscriber(controls::shownRow(ListBox8)); });
    };
    connect(Button64, &QPushButton::clicked, this, addSubscriber);
    connect(ListBox8, &QListWidget::itemDoubleClicked, this, addSubscriber);
    const auto removeSubscriber = [this, apply] {
        apply([this](GlobalResources& r) { r.RemoveSubscriber(controls::shownRow(ListView11)); });
    };
    connect(Button65, &QPushButton::clicked, this, removeSubscriber);
    connect(ListView11, &QTreeWidget::itemDoubleClicked, this, removeSubscriber);
    controls::editOnKeys(ListBox8);
    controls::editOnKeys(ListView11);
}

// Returns early if TakeProject fails. Otherwise it lets the controller prepare with Show before
// the widgets are filled, and it relies on FResources being set once TakeProject succeeds.
void ProjectPanel::TabSheet16Show()
{
    if (!TakeProject())
        return;
    FResources->Show();
    ShowResources();
}

// Dereferences FResources without a check, so callers must make sure it is set, as apply and
// TabSheet16Show do.
void ProjectPanel::ShowResources()
{
    const GlobalResources& r = *FResources;
    const GlobalResourceEditor& e = r.Editor();
    // Signals stay blocked while the list is rebuilt. Otherwise clear, addItems and showRow could
    // reach the row handler, which calls Click and re-enters this method.
    const QSignalBlocker listBlocker(GlobalResList);
    const QStringList names = Texts(r.Names());
    // When the count is unchanged, the texts are updated in place, which keeps the scroll
    // position. For example, renaming resource 2 of 5 only changes that text. A different count
    // rebuilds the list.
    if (names.size() == GlobalResList->count()) {
        for (int i = 0; i < names.size(); ++i)
            GlobalResList->item(i)->setText(names[i]);
    } else {
        GlobalResList->clear();
        GlobalResList->addItems(names);
    }
    controls::showRow(GlobalResList, r.Selected());
    Button2->setEnabled(r.AddEnabled());
    Button63->setEnabled(e.Enabled);
    // findChildren searches recursively, so the labels and the radio buttons inside the modes
    // widget are enabled or disabled as well.
    for (QWidget* w : GroupBox41->findChildren<QWidget*>())
        w->setEnabled(e.Enabled);

    const QSignalBlocker masterBlocker(GRMasterBox);
    const QSignalBlocker defaultBlocker(GRDefaultBox);
    // The comparison keeps setText from moving the cursor to the end while the user types, because
    // each keystroke passes through SetName and then back here.
    if (GRText->text() != platform::fromCp1252(e.Name))
        GRText->setText(platform::fromCp1252(e.Name));
    GRMasterBox->clear();
    GRMasterBox->addItems(Texts(e.Masters));
    // An empty list gets index -1, meaning no current item; otherwise e.Master is selected. The
    // default owner box below follows the same rule.
    GRMasterBox->setCurrentIndex(e.Masters.empty() ? -1 : e.Master);
    GRDefaultBox->clear();
    GRDefaultBox->addItems(Texts(e.DefaultOwners));
    GRDefaultBox->setCurrentIndex(e.DefaultOwners.empty() ? -1 : e.DefaultOwner);
    FModeButtons->button(e.Mode)->setChecked(true);
    controls::refillList(ListView11, e.Subscribers, [](const GlobalResourceSubscriberRow& row) {
        return new QTreeWidgetItem(QStringList{platform::fromCp1252(row.Caption)});
    });
    // The available devices are always rebuilt in full.
    ListBox8->clear();
    ListBox8->addItems(Texts(e.Available));
}

} // namespace kvr::app
