/*
 * Stores, restores and applies the choice between printing to a system printer and printing PDF
 * files into a folder. CurrentPrinter builds a printer from the stored choice on first use and
 * keeps it. ExecuteDialog reads the stored choice and shows the dialog. On OK it makes the PDF
 * folder where needed, saves the choice and replaces the kept printer. The settings are read again
 * on each call, so whatever SavePrintTarget wrote is what the next LoadPrintTarget returns.
 */
#include "platform/documentprintservice.h"

#include <QStandardPaths>

#include "diagnostics/fileaccess.h"
#include "platform/currentprompter.h"
#include "platform/pdfprinter.h"
#include "platform/printtargetdialog.h"
#include "platform/prompter.h"
#include "platform/settingsstore.h"
#include "platform/systemprinter.h"

namespace kvr::platform {

namespace {
constexpr const char* kUseSystemPrinter = "PrintToSystemPrinter";
constexpr const char* kPdfFolder = "PrintFolder";
constexpr const char* kPrinterName = "PrinterName";
} // namespace

PrintTarget LoadPrintTarget(const SettingsStore& Store)
{
    PrintTarget target;
    // A missing value reads as 0, so without a stored choice the target is PDF files.
    target.UseSystemPrinter = Store.readInteger(DefinitionKey, kUseSystemPrinter).value_or(0) != 0;
    // A stored but empty folder counts as none and falls back to the documents folder, so a blank
    // folder is never used.
    if (auto folder = Store.readString(DefinitionKey, kPdfFolder); folder && !folder->empty())
        target.Folder = QString::fromStdString(*folder);
    else
        target.Folder = existingStandardFolder(QStandardPaths::DocumentsLocation);
    if (auto name = Store.readString(DefinitionKey, kPrinterName))
        target.PrinterName = QString::fromStdString(*name);
    return target;
}

void SavePrintTarget(SettingsStore& Store, const PrintTarget& Target)
{
    SettingsBatch batch(Store);
    Store.writeInteger(DefinitionKey, kUseSystemPrinter, Target.UseSystemPrinter ? 1 : 0);
    Store.writeString(DefinitionKey, kPdfFolder, Target.Folder.toStdString());
    Store.writeString(DefinitionKey, kPrinterName, Target.PrinterName.toStdString());
}

QString RememberedPrinter(const PrintTarget& Before, const PrintTarget& Chosen, const SystemPrinterList& Printers)
{
    // Printing to PDF keeps the printer remembered before, so switching back to the system printer
    // later still finds it.
    if (!Chosen.UseSystemPrinter)
        return Before.PrinterName;
    // The default printer chosen by name is stored as empty, so the choice follows a later change
    // of the system's default. For example, with Default "A", choosing "A" stores "" and choosing
    // "B" stores "B".
    return Chosen.PrinterName == Printers.Default ? QString() : Chosen.PrinterName;
}

std::unique_ptr<Printer> MakePrinter(const PrintTarget& Target)
{
    if (Target.UseSystemPrinter)
        return std::make_unique<SystemPrinter>(Target.PrinterName);
    return std::make_unique<PdfPrinter>(Target.Folder);
}

std::string MakePrintFolder(const QString& Folder)
{
    const std::string folder = Folder.toStdString();
    // An empty name or a folder that is already there needs nothing, and the empty result means no
    // refusal.
    if (folder.empty() || diag::KindOf(folder) == diag::FileKind::Folder)
        return {};
    // The folders missing on the way are made as the program makes every folder of the user's:
    // closed to others, and only where nobody else could change them.
    int error = 0;
    // MakeSafeFilePlace is given a file path inside the folder, so the place it prepares is the
    // folder itself. A non-empty return is its reason for refusing, and that is checked before the
    // error code.
    if (const std::string unsafe = diag::MakeSafeFilePlace(folder + "/print.pdf", error); !unsafe.empty())
        return "The print folder \"" + folder + "\" is not made: another user could change it there. " + unsafe;
    if (error != 0)
        return "The print folder \"" + folder + "\" could not be made. " + diag::FileErrorCause(error, folder);
    return {};
}

DocumentPrintService::DocumentPrintService(QWidget* DialogParent) : FDialogParent(DialogParent) {}

DocumentPrintService::~DocumentPrintService() = default;

Printer* DocumentPrintService::CurrentPrinter()
{
    // The printer is built on first use and kept until ExecuteDialog replaces it.
    if (!FPrinter)
        FPrinter = MakePrinter(LoadPrintTarget(settingsStore()));
    return FPrinter.get();
}

bool DocumentPrintService::ExecuteDialog()
{
    const PrintTarget stored = LoadPrintTarget(settingsStore());
    const SystemPrinterList printers = SystemPrinters();
    PrintTargetDialog dialog(stored, printers, FDialogParent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    PrintTarget target = dialog.Target();
    // The name is set before both saving and MakePrinter, so the printer is also made with an
    // empty name when the default was chosen.
    target.PrinterName = RememberedPrinter(stored, target, printers);
    // A folder that could not be made is only reported: the choice is still saved and the dialog
    // still counts as accepted.
    if (!target.UseSystemPrinter)
        if (const std::string refused = MakePrintFolder(target.Folder); !refused.empty())
            prompter().showMessage(QString::fromStdString(refused));
    SavePrintTarget(settingsStore(), target);
    // A fresh printer per run: its files and errors are the run's own.
    FPrinter = MakePrinter(target);
    return true;
}

} // namespace kvr::platform
