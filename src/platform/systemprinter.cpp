/*
 * Prints through a QPrinter as a Printer. The constructor takes the printer's resolution once and
 * builds the measuring surface and the PrinterCanvas at it. BeginDoc opens a page canvas on the
 * QPrinter and makes it the canvas's target, NewPage moves to the next sheet, and EndDoc detaches
 * and drops it. Orientation changes only between jobs, and a failed start is kept for TakeErrors.
 * Also lists the system's printers and picks the one to preselect.
 */
#include "platform/systemprinter.h"

#include <algorithm>

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include "gfx/qpaintercanvas.h"
#include "platform/text1252.h"

namespace kvr::platform {

SystemPrinterList SystemPrinters()
{
    SystemPrinterList printers;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        printers.Names.push_back(name);
    printers.Default = QPrinterInfo::defaultPrinterName();
    return printers;
}

// Example: Names {A, B, C}, Default "B", Remembered "D". at("D") is -1 and at("B") is 1, so 1 is
// returned. With no names every step fails and the result is -1.
int PreselectedPrinter(const SystemPrinterList& Printers, const QString& Remembered)
{
    const auto at = [&](const QString& Name) -> int {
        if (Name.isEmpty())
            return -1;
        const auto found = std::find(Printers.Names.begin(), Printers.Names.end(), Name);
        return found == Printers.Names.end() ? -1 : static_cast<int>(found - Printers.Names.begin());
    };
    if (const int remembered = at(Remembered); remembered >= 0)
        return remembered;
    if (const int system = at(Printers.Default); system >= 0)
        return system;
    return Printers.Names.empty() ? -1 : 0;
}

SystemPrinter::SystemPrinter(const QString& PrinterName) : FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    if (!PrinterName.isEmpty())
        FPrinter->setPrinterName(PrinterName);
    // Sections place everything from the page edges.
    FPrinter->setFullPage(true);
    const int dpi = FPrinter->resolution();
    FMeasure = std::make_unique<MeasureSurface>(dpi);
    FCanvas = std::make_unique<PrinterCanvas>(dpi);
    FCanvas->SetMeasure(&FMeasure->Canvas());
}

SystemPrinter::~SystemPrinter()
{
    // Takes the page and measure away from the canvas before their owners go.
    FCanvas->SetTarget(nullptr);
    FCanvas->SetMeasure(nullptr);
    // A job begun without EndDoc: the page is dropped first, then the QPrinter's job is aborted.
    if (FPage) {
        FPage.reset();
        FPrinter->abort();
    }
}

bool SystemPrinter::HasPrinter() const
{
    return !QPrinterInfo::availablePrinterNames().isEmpty() && FPrinter->isValid();
}

void SystemPrinter::SetOrientation(PrinterOrientation Orientation)
{
    if (!FPrinting)
        FPrinter->setPageOrientation(Orientation == PrinterOrientation::Landscape ? QPageLayout::Landscape
                                                                                   : QPageLayout::Portrait);
}

PrinterOrientation SystemPrinter::Orientation() const
{
    return FPrinter->pageLayout().orientation() == QPageLayout::Landscape ? PrinterOrientation::Landscape
                                                                          : PrinterOrientation::Portrait;
}

// The whole sheet in device pixels, matching setFullPage(true), so drawing starts at the paper's
// edge.
int SystemPrinter::PageWidth() const { return FPrinter->pageLayout().fullRectPixels(FPrinter->resolution()).width(); }

int SystemPrinter::PageHeight() const { return FPrinter->pageLayout().fullRectPixels(FPrinter->resolution()).height(); }

int SystemPrinter::Resolution() const { return FPrinter->resolution(); }

void SystemPrinter::BeginDoc()
{
    if (FPrinting)
        return;
    // Set before the painter is checked. A start that fails leaves FPrinting true with no page, so
    // NewPage does nothing and EndDoc is still needed to clear it.
    FPrinting = true;
    FPrinter->setDocName(fromCp1252(FTitle));
    FPage = std::make_unique<gfx::QPainterCanvas>(*FPrinter);
    if (!FPage->painter().isActive()) {
        FErrors.push_back(FPrinter->printerName().toStdString() + ": " + FTitle);
        FPage.reset();
        return;
    }
    FCanvas->SetTarget(FPage.get());
}

void SystemPrinter::NewPage()
{
    if (FPrinting && FPage)
        FPrinter->newPage();
}

void SystemPrinter::EndDoc()
{
    if (!FPrinting)
        return;
    FPrinting = false;
    FCanvas->SetTarget(nullptr);
    FPage.reset();
}

std::vector<std::string> SystemPrinter::TakeErrors() { return std::exchange(FErrors, {}); }

} // namespace kvr::platform
