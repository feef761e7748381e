/*
 * Builds the print dialog, which offers PDF files in a folder or a system printer, and reads the
 * choice back as a PrintTarget. The widgets are public members. UpdateEnabled enables the folder
 * line and browse button only for the PDF choice and the printer list only otherwise. It runs at
 * construction, on each radio click and after a folder is browsed. accept keeps the dialog open
 * when a printer is chosen but the list is empty.
 */
#include "platform/printtargetdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/currentprompter.h"

namespace kvr::platform {

PrintTargetDialog::PrintTargetDialog(const PrintTarget& Target, const SystemPrinterList& Printers, QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName("PrintDialog1");
    setWindowTitle("Print");
    auto* grid = new QGridLayout(this);
    PdfButton = new QRadioButton("PDF files in folder ...", this);
    FolderEdit = new QLineEdit(Target.Folder, this);
    BrowseButton = new QPushButton("...", this);
    PrinterButton = new QRadioButton("System printer", this);
    PrinterBox = new QComboBox(this);
    for (const QString& name : Printers.Names)
        PrinterBox->addItem(name);
    // The row preselected comes from PreselectedPrinter, given the earlier choice's printer name.
    PrinterBox->setCurrentIndex(PreselectedPrinter(Printers, Target.PrinterName));
    grid->addWidget(PdfButton, 0, 0, 1, 2);
    grid->addWidget(FolderEdit, 1, 0);
    grid->addWidget(BrowseButton, 1, 1);
    grid->addWidget(PrinterButton, 2, 0, 1, 2);
    grid->addWidget(PrinterBox, 3, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkButton = buttons->button(QDialogButtonBox::Ok);
    grid->addWidget(buttons, 4, 0, 1, 2);
    (Target.UseSystemPrinter ? PrinterButton : PdfButton)->setChecked(true);
    setMinimumWidth(420);

    // Goes through the overridden accept, so OK is checked for an empty printer list.
    connect(buttons, &QDialogButtonBox::accepted, this, &PrintTargetDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(BrowseButton, &QPushButton::clicked, this, &PrintTargetDialog::BrowseClick);
    connect(PdfButton, &QRadioButton::clicked, this, &PrintTargetDialog::UpdateEnabled);
    connect(PrinterButton, &QRadioButton::clicked, this, &PrintTargetDialog::UpdateEnabled);
    UpdateEnabled();
}

PrintTarget PrintTargetDialog::Target() const
{
    PrintTarget target;
    target.UseSystemPrinter = PrinterButton->isChecked();
    target.Folder = FolderEdit->text();
    // Folder and printer name are both returned whatever the choice; UseSystemPrinter says which
    // applies. With an empty list the name is empty.
    target.PrinterName = PrinterBox->currentText();
    return target;
}

void PrintTargetDialog::accept()
{
    if (PrinterButton->isChecked() && PrinterBox->count() == 0) {
        prompter().showMessage("No printer found!");
        return;
    }
    QDialog::accept();
}

void PrintTargetDialog::BrowseClick()
{
    // A cancelled browse changes nothing.
    if (auto folder = prompter().selectFolder("PDF files in folder ...", FolderEdit->text())) {
        FolderEdit->setText(*folder);
        // Picking a folder selects the PDF choice. setChecked does not emit clicked, so
        // UpdateEnabled is called by hand.
        PdfButton->setChecked(true);
        UpdateEnabled();
    }
}

void PrintTargetDialog::UpdateEnabled()
{
    const bool pdf = PdfButton->isChecked();
    FolderEdit->setEnabled(pdf);
    BrowseButton->setEnabled(pdf);
    PrinterBox->setEnabled(!pdf);
}

} // namespace kvr::platform
