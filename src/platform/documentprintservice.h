#pragma once
// Where the documentation is printed: PDF files into a folder (the default) or a printer of the
// system. The choice is asked before every run and remembered in the settings.

#include <QString>

#include <memory>
#include <string>

#include "platform/printer.h"

class QWidget;

namespace kvr::platform {

class SettingsStore;

struct PrintTarget {
    bool UseSystemPrinter = false;
    QString Folder;      // the PDF folder
    QString PrinterName; // empty: the system's default printer
};

// The remembered choice; without one, PDF files into the user's documents folder.
PrintTarget LoadPrintTarget(const SettingsStore& Store);
void SavePrintTarget(SettingsStore& Store, const PrintTarget& Target);

class DocumentPrintService : public PrintService {
public:
    explicit DocumentPrintService(QWidget* DialogParent = nullptr);
    ~DocumentPrintService() override;

    Printer* CurrentPrinter() override;
    bool ExecuteDialog() override;

private:
    QWidget* FDialogParent;
    std::unique_ptr<Printer> FPrinter;
};

// Makes the PDF folder Folder where it is missing, with the folders above it, closed to others
// and only on a way nobody else could change (diag::MakeSafeFilePlace). Empty when it is there
// then, or Folder is empty; else why not, in words for the user.
std::string MakePrintFolder(const QString& Folder);

// A printer for the choice.
std::unique_ptr<Printer> MakePrinter(const PrintTarget& Target);

struct SystemPrinterList;
// The printer to remember after a choice: a system printer the user chose, empty for the
// system's default (so that the choice follows the system's), and the one remembered before when
// the user printed to PDF files.
QString RememberedPrinter(const PrintTarget& Before, const PrintTarget& Chosen, const SystemPrinterList& Printers);

} // namespace kvr::platform
