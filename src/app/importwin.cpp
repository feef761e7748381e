/*
 * A dialog that asks for a device-data file each time it is shown, loads it into FSource and lists
 * its slot rows as unchecked check items. Start copies each checked row into device FDeviceIndex
 * of FProject once the overwrite is confirmed. The loaded file is cleared when the dialog hides,
 * so the source and its list exist only while the dialog is open.
 */
#include "app/importwin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/projectaccess.h"
#include "model/modelhost.h"
#include "platform/application.h"
#include "platform/currentprompter.h"
#include "platform/tabrows.h"
#include "platform/text1252.h"

namespace kvr::app {

TImportWin::TImportWin(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("ImportWin");
    setWindowTitle("Special: Import from another file");
    auto* layout = new QVBoxLayout(this);
    auto* pages = new platform::TabPages(this);
    pages->setObjectName("PageControl1");
    auto* sheet = new QWidget(pages);
    sheet->setObjectName("TabSheet1");
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->addWidget(new QLabel("Zu importierende Slots:", sheet));
    CheckListBox1 = new QListWidget(sheet);
    CheckListBox1->setObjectName("CheckListBox1");
    sheetLayout->addWidget(CheckListBox1, 1);
    BitBtn1 = new QPushButton("Start", sheet);
    BitBtn1->setObjectName("BitBtn1");
    sheetLayout->addWidget(BitBtn1, 0, Qt::AlignLeft);
    pages->addTab(sheet, "Slots");
    layout->addWidget(pages, 1);
    Button1 = new QPushButton("Close", this);
    Button1->setObjectName("Button1");
    layout->addWidget(Button1, 0, Qt::AlignRight);
    resize(420, 520);

    connect(BitBtn1, &QPushButton::clicked, this, &TImportWin::BitBtn1Click);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

void TImportWin::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

void TImportWin::hideEvent(QHideEvent* Event)
{
    FSource.Clear(); // the file is held only while the window is open
    QDialog::hideEvent(Event);
}

void TImportWin::FormShow()
{
    // Cleared before the prompt, so a cancelled choice, a missing project or a failed load leaves
    // an empty list rather than the previous file's rows.
    FSource.Clear();
    CheckListBox1->clear();
    platform::FileChoice choice;
    choice.filter = "Device Data|*.kvf";
    choice.defaultExt = "mpj";
    const std::optional<QString> chosen = platform::prompter().openFileName(choice);
    // With no project nothing is loaded. Start then refuses with its own message before any row is
    // looked at.
    if (!chosen || chosen->isEmpty() || !FProject)
        return;
    const std::string error = FSource.Load(platform::ToNativePath(*chosen));
    if (!error.empty()) {
        model::ShowError("ImportForm", "OnShow", error);
        return;
    }
    FillSlotList();
}

void TImportWin::FillSlotList()
{
    CheckListBox1->clear();
    if (!FSource.IsLoaded())
        return;
    for (const std::string& row : FSource.SlotRows()) {
        auto* item = new QListWidgetItem(platform::fromCp1252(row), CheckListBox1);
        // The row index is what Start hands to ImportSlots, so the list's order must stay that of
        // SlotRows.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TImportWin::BitBtn1Click()
{
    // The device is checked against the project as it is now, before the overwrite warning, so a
    // removed device is refused without asking.
    if (!FProject || FDeviceIndex < 0 || FDeviceIndex >= FProject->DeviceCount()) {
        platform::prompter().showMessage("Please select a device first!");
        return;
    }
    if (platform::prompter().messageBox(
            QString::fromUtf8("Daten im Ziel-Device werden ohne weitere Nachfrage überschrieben, fortfahren?"), "Warnung",
            platform::Buttons::OkCancel, platform::Icon::Exclamation) != platform::Answer::Ok)
        return;
    // Each checked row is imported by its own call with a one-element list, then unchecked, so
    // pressing Start again does not import it a second time.
    for (int row = 0; row < CheckListBox1->count(); ++row) {
        QListWidgetItem* item = CheckListBox1->item(row);
        if (item->checkState() != Qt::Checked)
            continue;
        ImportSlots(FProject, FDeviceIndex, FSource, {row});
        item->setCheckState(Qt::Unchecked);
    }
}

} // namespace kvr::app
