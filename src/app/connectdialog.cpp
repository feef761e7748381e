/*
 * Lets the user pick the communication server and the device to connect to. ConnectionList holds
 * the choice and the device rows; the dialog only forwards widget events to List methods and then
 * redraws from List through ShowList, ShowChoice and ShowOk. A newer list gives another object
 * name, a wider window and no COM port row. A one-second timer reloads the device rows from the
 * client. QtConnectionDialog wraps the dialog as a function that returns OK or Cancel for a given
 * list.
 */
#include "app/connectdialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/clientmessages.h"
#include "controls/shownrow.h"
#include "diagnostics/busywait.h"
#include "diagnostics/waitcursor.h"
#include "platform/text1252.h"

namespace kvr::app {

namespace {
QString Cp1252Text(const std::string& Text)
{
    return platform::fromCp1252(Text);
}
} // namespace

TKVRConnectionDlg::TKVRConnectionDlg(TKVRCommunicationClient& Client, ConnectionList& List, QWidget* Parent)
    : QDialog(Parent)
    , Client(Client)
    , List(List)
{
    // Object name and width follow the list's kind: 599 wide for the newer list, 560 otherwise,
    // and that size is also the minimum.
    setObjectName(List.Newer() ? "KVRConnectionDlgV6" : "KVRConnectionDlg");
    setWindowTitle("KVR Connection Dialog");
    const QSize size(List.Newer() ? 599 : 560, 428);
    resize(size);
    setMinimumSize(size);
    // Tahoma at 11 pixels applies to the whole dialog and its children.
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);
    // The client's caption replaces the default title only when it is non-empty.
    if (!Client.DialogCaption.empty())
        setWindowTitle(Cp1252Text(Client.DialogCaption));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    PanelServer = new QWidget(this);
    PanelServer->setObjectName("PanelServer");
    PanelServer->setFixedHeight(81);
    auto* serverLayout = new QVBoxLayout(PanelServer);
    serverLayout->setContentsMargins(0, 0, 0, 0);
    auto* gbServer = new QGroupBox("KVR Communication Server", PanelServer);
    gbServer->setObjectName("GBServer");
    auto* sl = new QHBoxLayout(gbServer);
    LocalServer = new QRadioButton("Local", gbServer);
    LocalServer->setObjectName("LocalServer");
    RemoteServer = new QRadioButton("Remote:", gbServer);
    RemoteServer->setObjectName("RemoteServer");
    RemoteServerName = new QLineEdit(gbServer);
    RemoteServerName->setObjectName("RemoteServerName");
    ConnectBtn = new QPushButton("Connect", gbServer);
    ConnectBtn->setObjectName("ConnectBtn");
    sl->addWidget(LocalServer);
    sl->addWidget(RemoteServer);
    sl->addWidget(RemoteServerName, 1);
    sl->addWidget(ConnectBtn);
    serverLayout->addWidget(gbServer);
    layout->addWidget(PanelServer);

    auto* gbDevice = new QGroupBox("Device Selection", this);
    gbDevice->setObjectName("GBDevice");
    auto* dl = new QGridLayout(gbDevice);
    SelectionRadio = new QRadioButton("Select:", gbDevice);
    SelectionRadio->setObjectName("SelectionRadio");
    DeviceList = new QTreeWidget(gbDevice);
    DeviceList->setObjectName("DeviceList");
    DeviceList->setRootIsDecorated(false);
    DeviceList->setSelectionMode(QAbstractItemView::SingleSelection);
    DeviceList->setSelectionBehavior(QAbstractItemView::SelectRows);
    DeviceList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DeviceList->header()->setSectionsClickable(false);
    QStringList titles;
    for (const std::string& t : List.ColumnTitles())
        titles << Cp1252Text(t);
    DeviceList->setHeaderLabels(titles);
    const std::vector<int> widths = List.ColumnWidths();
    // Widths are set for as many columns as the list provides; any further titled column keeps
    // Qt's default width.
    for (std::size_t i = 0; i < widths.size(); ++i)
        DeviceList->setColumnWidth(static_cast<int>(i), widths[i]);
    FixedIPRadio = new QRadioButton("Fixed IP:", gbDevice);
    FixedIPRadio->setObjectName("FixedIPRadio");
    IPEdit = new QLineEdit(gbDevice);
    IPEdit->setObjectName("IPEdit");
    dl->addWidget(SelectionRadio, 0, 0, Qt::AlignTop);
    dl->addWidget(DeviceList, 0, 1, 1, 3);
    dl->addWidget(FixedIPRadio, 1, 0);
    dl->addWidget(IPEdit, 1, 1);
    // The COM port row exists only for the older list, so later code checks COMPortRadio before
    // using it.
    if (!List.Newer()) {
        COMPortRadio = new QRadioButton("COM Port:", gbDevice);
        COMPortRadio->setObjectName("COMPortRadio");
        COMPortCombo = new QComboBox(gbDevice);
        COMPortCombo->setObjectName("COMPortCombo");
        for (const int port : List.COMPorts)
            COMPortCombo->addItem(QString("COM%1").arg(port));
        // A machine without serial ports offers none.
        COMPortRadio->setEnabled(!List.COMPorts.empty());
        COMPortCombo->setEnabled(!List.COMPorts.empty());
        dl->addWidget(COMPortRadio, 2, 0);
        dl->addWidget(COMPortCombo, 2, 1);
    }
    layout->addWidget(gbDevice, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkBtn = new QPushButton("OK", this);
    OkBtn->setObjectName("OkBtn");
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setMinimumWidth(75);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    // Server and device choices are two separate radio groups.
    auto* serverGroup = new QButtonGroup(this);
    // Two groups keep the server and device choices apart, so checking Local does not clear the
    // device choice.
    serverGroup->addButton(LocalServer);
    serverGroup->addButton(RemoteServer);
    auto* deviceGroup = new QButtonGroup(this);
    deviceGroup->addButton(SelectionRadio);
    deviceGroup->addButton(FixedIPRadio);
    if (COMPortRadio)
        deviceGroup->addButton(COMPortRadio);

    // An empty server machine means the local server, so Local starts checked.
    RemoteServerName->setText(Cp1252Text(Client.GetServerMachine()));
    (Client.GetServerMachine().empty() ? LocalServer : RemoteServer)->setChecked(true);

    BroadCastRefreshTimer = new QTimer(this);
    BroadCastRefreshTimer->setObjectName("BroadCastRefreshTimer");
    // Each 1000 ms tick reloads the devices from the client, whether or not the dialog is visible.
    BroadCastRefreshTimer->setInterval(1000);
    connect(BroadCastRefreshTimer, &QTimer::timeout, this, [this] { RefreshDeviceList(); });
    BroadCastRefreshTimer->start();

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Local takes effect on the client at once. Remote only takes effect through the Connect
    // button.
    connect(LocalServer, &QRadioButton::clicked, this, [this] { this->Client.SetServerMachine(""); });
    // Typing a server name only marks Remote; nothing connects until Connect is pressed.
    connect(RemoteServerName, &QLineEdit::textEdited, this, [this] { RemoteServer->setChecked(true); });
    connect(ConnectBtn, &QPushButton::clicked, this, &TKVRConnectionDlg::ConnectBtnClick);
    // Choosing Selection changes only the choice, so only the OK state needs redrawing.
    connect(SelectionRadio, &QRadioButton::clicked, this, [this] {
        this->List.Choice = ConnectionChoice::Selection;
        ShowOk();
    });
    // The current IP text goes to the list, which decides the choice, and the rows are redrawn
    // from it.
    connect(FixedIPRadio, &QRadioButton::clicked, this, [this] {
        this->List.IPEditChange(IPEdit->text().toStdString());
        ShowList();
    });
    // Every keystroke updates the list, then the radios and rows are redrawn from what it now
    // holds.
    connect(IPEdit, &QLineEdit::textEdited, this, [this](const QString& Text) {
        this->List.IPEditChange(Text.toStdString());
        ShowChoice();
        ShowList();
    });
    if (COMPortRadio) {
        // The radio and the combo share one handler, which passes the combo's current index.
        const auto comClick = [this] {
            this->List.COMPortComboClick(COMPortCombo->currentIndex());
            ShowChoice();
            ShowList();
        };
        connect(COMPortRadio, &QRadioButton::clicked, this, comClick);
        connect(COMPortCombo, qOverload<int>(&QComboBox::activated), this, comClick);
    }
    // The device the list shows highlighted is the one chosen, by a click or the keys alike.
    controls::followShownRow(DeviceList, [this](int Row) {
        // Row is -1 when no row is shown highlighted; the list is still told, but the device click
        // runs only for a real row.
        this->List.Select(Row);
        if (Row >= 0)
            this->List.DeviceListClick();
        ShowChoice();
    });
    // A double-click selects the row, makes it the device choice and closes the dialog as
    // accepted.
    connect(DeviceList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* Item) {
        this->List.Select(DeviceList->indexOfTopLevelItem(Item));
        this->List.DeviceListClick();
        accept();
    });

    // Draws the initial rows and choice before the dialog is first shown.
    ShowList();
    ShowChoice();
}

void TKVRConnectionDlg::RefreshDeviceList()
{
    // The dialog's own read of the devices, as it opens and at every tick.
    const diag::TBackgroundWork own;
    // The refresh runs inside a TBackgroundWork scope, which lasts until the rows have been
    // redrawn.
    List.RefreshFrom(Client);
    ShowList();
}

void TKVRConnectionDlg::ShowList()
{
    // Repainting is off while rows change. Surplus items are deleted from the end, existing ones
    // are given new text and missing ones are created. For example, 5 items and 3 rows delete
    // items 4 and 3 and update items 0 to 2.
    DeviceList->setUpdatesEnabled(false);
    const auto& rows = List.Rows();
    while (DeviceList->topLevelItemCount() > static_cast<int>(rows.size()))
        delete DeviceList->takeTopLevelItem(DeviceList->topLevelItemCount() - 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QTreeWidgetItem* item = DeviceList->topLevelItem(static_cast<int>(i));
        if (!item)
            item = new QTreeWidgetItem(DeviceList);
        for (std::size_t c = 0; c < rows[i].Texts.size(); ++c)
            item->setText(static_cast<int>(c), Cp1252Text(rows[i].Texts[c]));
    }
    // Highlights the row the list has selected after the texts change.
    controls::showRow(DeviceList, List.Selected());
    DeviceList->setUpdatesEnabled(true);
    ShowOk();
}

void TKVRConnectionDlg::ShowOk()
{
    // The OK button follows the list's verdict on whether the current choice can connect.
    OkBtn->setEnabled(List.CanConnect());
}

void TKVRConnectionDlg::ShowChoice()
{
    // Checks the radio matching the list's choice; None leaves the radios as they are.
    switch (List.Choice) {
    case ConnectionChoice::Selection:
        SelectionRadio->setChecked(true);
        break;
    case ConnectionChoice::FixedIP:
        FixedIPRadio->setChecked(true);
        // The text is set only when it differs, so redrawing after each keystroke does not move
        // the cursor to the end.
        if (IPEdit->text().toStdString() != List.IPText)
            IPEdit->setText(Cp1252Text(List.IPText));
        break;
    case ConnectionChoice::COMPort:
        // Without the COM row, a COM port choice checks nothing.
        if (COMPortRadio) {
            COMPortRadio->setChecked(true);
            COMPortCombo->setCurrentIndex(List.COMPortIndex);
        }
        break;
    case ConnectionChoice::None:
        break;
    }
    ShowOk();
}

void TKVRConnectionDlg::showEvent(QShowEvent* Event)
{
    // The server panel appears only when the client's options allow a remote server.
    PanelServer->setVisible((Client.GetOptions() & OptionSet(dcoRemoteServerAllowed)) != 0);
    // The list prepares for display before ShowChoice and ShowList draw its state.
    List.FormShow();
    ShowChoice();
    ShowList();
    QDialog::showEvent(Event);
}

void TKVRConnectionDlg::ConnectBtnClick()
{
    // Remote is checked before the attempt and falls back to Local when it fails.
    RemoteServer->setChecked(true);
    bool remote = false;
    {
        // The wait cursor lasts only for the connection attempt, not for the error message.
        TWaitCursor wait;
        remote = ConnectRemoteServer(Client, RemoteServerName->text().toStdString());
    }
    if (!remote) {
        InfoFormatter->ShowMessage(kvr::client::msgNoRemoteServer, "");
        LocalServer->setChecked(true);
    }
}

ShowConnectionDialogFn QtConnectionDialog(TKVRCommunicationClient& Client, QWidget* Parent)
{
    // The client is captured by reference and must outlive the returned function; each call runs a
    // new modal dialog on the stack.
    return [&Client, Parent](ConnectionList& List) {
        TKVRConnectionDlg dialog(Client, List, Parent);
        return dialog.exec() == QDialog::Accepted ? ConnectResultOK : ConnectResultCancel;
    };
}

} // namespace kvr::app
