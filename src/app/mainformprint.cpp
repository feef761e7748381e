// The main window as the printed documentation's host, and the frame I/O export.

#include "app/appforms.h"
#include "app/mainform.h"
#include "app/optionform.h"
#include "app/printform.h"
#include "diagnostics/platform.h"
#include "platform/application.h"
#include "platform/currentprompter.h"
#include "model/project.h"
#include "reports/frameiocsv.h"
#include "platform/text1252.h"

#include <QCheckBox>

namespace kvr::app {

model::TProject* TCX4AppForm::Project() { return FProject ? FProject->Model() : nullptr; }

std::string TCX4AppForm::ProjectFileName() const
{
    // The title block shows the name as the model's texts are held: Windows-1252.
    return platform::toCp1252(platform::FromNativePath(FProjectFileName));
}

bool TCX4AppForm::PrinterDebug() const { return OptionForm != nullptr && OptionForm->ShowPrinterDebug->isChecked(); }

// The console editor's selection.
reports::ModuleSelection TCX4AppForm::ConsoleSelection() const
{
    return {FConsoleState.SelectedModule, FConsoleState.SelectedConsole, FConsoleState.SelectedSlot};
}

// "Print module layout": the print run in module-only mode, the window never shown.
void TCX4AppForm::PrintSelectedModule()
{
    if (!PrintForm || platform::RaiseIfOpen(*PrintForm))
        return;
    PrintForm->SetModuleOnly(true);
    PrintForm->FormShow();
    PrintForm->SetModuleOnly(false);
}

std::string TCX4AppForm::Today() const
{
    return diag::NumericDateText(diag::LocalNow());
}

void TCX4AppForm::ExportFrameIOasCSV1Click() { ExportFrameIOasCSV(FCurDevice); }

void TCX4AppForm::ExportFrameIOasCSV(int Device)
{
    model::TProject* project = Project();
    if (project == nullptr || Device < 0 || project->Device(Device) == nullptr)
        return;
    platform::FileChoice choice;
    choice.filter = "comma separated values|*.csv";
    choice.defaultExt = "csv";
    choice.fileName = "export.csv";
    const std::optional<QString> fileName = platform::prompter().saveFileName(choice);
    if (!fileName || fileName->isEmpty())
        return;
    std::string cause;
    if (!reports::WriteFrameIOCSV(*project, Device, platform::ToNativePath(*fileName), &cause))
        platform::prompter().showMessage(QString(reports::CSVCreateErrorText) + " " + platform::FromNativePath(cause));
}

} // namespace kvr::app
