#include "reports/printrun.h"

#include <algorithm>
#include <stdexcept>

#include "gfx/canvas.h"
#include "model/device.h"
#include "model/project.h"
#include "platform/currentprompter.h"

namespace kvr::reports {

namespace {

// Puts the main window's current device back however the run ends.
class CurDeviceRestore {
public:
    explicit CurDeviceRestore(PrintHost& Host) : FHost(Host), FSaved(Host.CurDevice()) {}
    ~CurDeviceRestore() { FHost.SetCurDevice(FSaved); }
    CurDeviceRestore(const CurDeviceRestore&) = delete;
    CurDeviceRestore& operator=(const CurDeviceRestore&) = delete;

private:
    PrintHost& FHost;
    int FSaved;
};

// The device name as stored in header bytes 16-51.
std::string HeaderName(const std::array<std::uint8_t, model::TDevice::HeaderSize>& Header)
{
    std::string name;
    for (std::size_t i = 0; i < model::dh::NameWidth && Header[model::dh::Name + i] != 0; ++i)
        name += static_cast<char>(Header[model::dh::Name + i]);
    return name;
}

} // namespace

std::string StoppedDocumentText(const std::string& Title, int Pages)
{
    return "Printing stopped! The document \"" + Title + "\" is incomplete: it holds only the first " +
           std::to_string(Pages) + (Pages == 1 ? " page." : " pages.");
}

std::string StoppedRunText(const std::string& Incomplete, const std::vector<std::string>& NotPrinted)
{
    // A long run names its first documents and counts the others, so the message fits a screen.
    constexpr std::size_t kNamed = 20;
    std::string text = Incomplete;
    if (NotPrinted.empty())
        return text;
    if (!text.empty())
        text += "\n";
    else
        text = "Printing stopped! ";
    text += NotPrinted.size() == 1 ? std::string("This document was not printed:")
                                   : "These " + std::to_string(NotPrinted.size()) + " documents were not printed:";
    for (std::size_t i = 0; i < NotPrinted.size() && i < kNamed; ++i)
        text += "\n\"" + NotPrinted[i] + "\"";
    if (NotPrinted.size() > kNamed)
        text += "\n... and " + std::to_string(NotPrinted.size() - kNamed) + " more.";
    return text;
}

// The printer as the sections of a run see it: it counts documents and pages for the window,
// lets messages through at every one, so that the window repaints and Escape arrives. Once the
// run is stopped it prints no more: the document in hand ends with the pages it has, and the
// sections that follow only name the documents they would have begun, drawing nothing.
class WatchedPrinter : public platform::Printer {
public:
    WatchedPrinter(platform::Printer& Printer, PrintRun& Run) : P(Printer), R(Run) {}

    bool Printing() const override { return FCounting ? FCountedOpen : P.Printing(); }
    bool HasPrinter() const override { return P.HasPrinter(); }
    void SetOrientation(platform::PrinterOrientation O) override { P.SetOrientation(O); }
    platform::PrinterOrientation Orientation() const override { return P.Orientation(); }
    int PageWidth() const override { return P.PageWidth(); }
    int PageHeight() const override { return P.PageHeight(); }
    int Resolution() const override { return P.Resolution(); }
    void SetTitle(const std::string& Title) override { P.SetTitle(Title); }
    const std::string& Title() const override { return P.Title(); }
    // Outside a job the printer's canvas draws nothing, so counted documents leave no trace.
    gfx::Canvas& Canvas() override { return P.Canvas(); }
    std::vector<std::string> TakeErrors() override { return P.TakeErrors(); }
    bool Drawing() const override { return !FCounting && P.Drawing(); }

    void BeginDoc() override
    {
        if (Printing())
            return;
        Between();
        if (FCounting) {
            FCountedOpen = true;
            R.FNotPrinted.push_back(P.Title());
            return;
        }
        P.BeginDoc();
        ++R.Progress.Documents;
        R.Progress.Pages = 1;
        R.Progress.Title = P.Title();
        R.ProgressChanged();
    }
    void NewPage() override
    {
        if (!Printing())
            return;
        Between();
        if (FCounting)
            return;
        P.NewPage();
        ++R.Progress.Pages;
        R.ProgressChanged();
    }
    void EndDoc() override
    {
        if (FCounting)
            FCountedOpen = false;
        else
            P.EndDoc();
    }

    // From here on documents are only counted; the one in hand ends with the pages it has.
    void StopPrinting()
    {
        if (FCounting)
            return;
        FCounting = true;
        if (P.Printing()) {
            R.FIncomplete = StoppedDocumentText(R.Progress.Title, R.Progress.Pages);
            P.EndDoc();
            FCountedOpen = true;
        }
    }
    bool Stopped() const { return FCounting; }

private:
    // Before a page or a document is opened: the window repaints and Escape arrives; a stop
    // comes into effect here, with no empty page begun.
    void Between()
    {
        if (FCounting)
            return;
        if (R.FEventPump)
            R.FEventPump();
        if (R.FStop)
            StopPrinting();
    }

    platform::Printer& P;
    PrintRun& R;
    bool FCounting = false;
    bool FCountedOpen = false;
};

PrintRun::PrintRun(PrintHost& Host, platform::PrintService& Printers, PrintSections Sections,
                   std::function<void()> EventPump)
    : FHost(Host), FPrinters(Printers), FSections(std::move(Sections)), FEventPump(std::move(EventPump))
{
    BoxChecked = {true, true, true, true, true, true, true, false, false};
    BoxEnabled = {true, false, false, false, false, false, true, true, true};
}

void PrintRun::FormShow()
{
    Items.clear();
    Result = ModalResult::None;
    platform::Printer* printer = FPrinters.CurrentPrinter();
    if (printer == nullptr)
        throw std::runtime_error(PrinterSearchErrorText);
    if (!printer->HasPrinter()) {
        platform::prompter().showMessage(NoPrinterText);
        Result = ModalResult::Cancel;
    }
    model::TProject* project = FHost.Project();
    if (FModuleOnly) {
        FDevice = FHost.CurDevice();
        ChoiceEnabled = false;
        model::TDevice* device = project != nullptr ? project->Device(FDevice) : nullptr;
        Items.push_back(Item{device != nullptr ? device->GetName() : std::string(), FDevice, false});
        ItemsEnabled = false;
        Button3Click();
        return;
    }
    ChoiceEnabled = true;
    RadioButton1Click();
    ItemsEnabled = true;
    if (project != nullptr) {
        const int count = project->GetHeader()[model::ph::DeviceCount];
        for (int i = 0; i < count; ++i) {
            const model::TDevice* device = project->Device(i);
            if (device == nullptr)
                continue;
            const auto header = device->GetHeader();
            // Panels (fixed-model devices) have no documentation of their own.
            if (header[model::dh::DummyDevModel] != 0)
                continue;
            Items.push_back(Item{HeaderName(header), i, false});
        }
    }
    CheckListBox2ClickCheck();
}

void PrintRun::RadioButton1Click()
{
    AllChecked = true;
    BoxChecked.fill(true);
    BoxEnabled.fill(false);
    CheckBox9Click();
}

void PrintRun::RadioButton2Click()
{
    AllChecked = false;
    BoxChecked.fill(false);
    BoxEnabled.fill(true);
    CheckBox9Click();
}

void PrintRun::CheckListBox2ClickCheck() { UpdateStartEnabled(); }

void PrintRun::CheckBox9Click() { UpdateStartEnabled(); }

void PrintRun::SetItemChecked(std::size_t Index, bool Checked)
{
    if (Index >= Items.size() || !ItemsEnabled)
        return;
    Items[Index].Checked = Checked;
    CheckListBox2ClickCheck();
}

void PrintRun::SetBoxChecked(PrintBox Box, bool Checked)
{
    if (Box < 0 || Box >= pbCount || !BoxEnabled[Box])
        return;
    BoxChecked[Box] = Checked;
    if (Box == pbGlobalLogicTable)
        CheckBox9Click();
}

void PrintRun::UpdateStartEnabled()
{
    bool any = BoxChecked[pbGlobalLogicTable];
    for (const Item& item : Items)
        any = any || item.Checked;
    StartEnabled = any;
}

void PrintRun::FormKeyDown(int Key)
{
    if (Key != 27)
        return;
    // Between two documents of a run the printer is idle, yet the run goes on.
    if (FRunning) {
        Stop();
        return;
    }
    const platform::Printer* printer = FPrinters.CurrentPrinter();
    if (printer == nullptr || !printer->Printing())
        Result = ModalResult::Cancel;
}

void PrintRun::Stop()
{
    if (FRunning)
        FStop = true;
}

void PrintRun::ProgressChanged()
{
    if (OnProgress)
        OnProgress();
}

void PrintRun::Button3Click()
{
    platform::Printer* printer = FPrinters.CurrentPrinter();
    if (FRunning || (printer != nullptr && printer->Printing())) {
        platform::prompter().showMessage(AlreadyPrintingText);
        return;
    }
    if (!FPrinters.ExecuteDialog())
        return;
    // The dialog may have chosen another printer.
    printer = FPrinters.CurrentPrinter();
    if (printer == nullptr || !printer->HasPrinter()) {
        platform::prompter().showMessage(NoPrinterText);
        return;
    }
    StartEnabled = false;
    FRunning = true;
    FStop = false;
    Progress = {};
    Progress.Total = (BoxChecked[pbGlobalLogicTable] ? 1 : 0) +
                     static_cast<int>(std::count_if(Items.begin(), Items.end(), [](const Item& I) { return I.Checked; }));
    // Whatever way the run ends, the window may start the next one.
    struct RunEnd {
        PrintRun& R;
        ~RunEnd()
        {
            R.FRunning = false;
            R.StartEnabled = true;
            R.ProgressChanged();
        }
    } runEnd{*this};
    FIncomplete.clear();
    FNotPrinted.clear();
    FFailure = nullptr;
    bool stopped = false;
    try {
        WatchedPrinter watched(*printer, *this);
        Run(watched);
        stopped = watched.Stopped();
    } catch (...) {
        if (printer->Printing())
            printer->EndDoc();
        throw;
    }
    if (printer->Printing())
        printer->EndDoc();
    FStop = false;
    // Jobs that could not be written are reported, never passed over as printed.
    const std::vector<std::string> errors = printer->TakeErrors();
    if (!errors.empty()) {
        std::string text = "Unable to create file!";
        for (const std::string& line : errors)
            text += "\n" + line;
        platform::prompter().showMessage(QString::fromStdString(text));
    }
    // A failing section that stopped the run in its last document, before it began, leaves
    // nothing to tell but its error.
    if (const std::string text = StoppedRunText(FIncomplete, FNotPrinted); stopped && !text.empty())
        platform::prompter().showMessage(QString::fromStdString(text));
    Result = stopped ? ModalResult::Cancel : ModalResult::Ok;
    if (FFailure)
        std::rethrow_exception(std::exchange(FFailure, nullptr));
}

void PrintRun::RunSection(const std::function<void()>& Section, WatchedPrinter& Printer)
{
    try {
        Section();
    } catch (...) {
        // A failure while documents are only counted names no further ones.
        if (!Printer.Stopped())
            FFailure = std::current_exception();
        Printer.StopPrinting();
    }
    // Whatever the section left open of a counted document is closed with it.
    if (Printer.Stopped())
        Printer.EndDoc();
}

void PrintRun::Run(WatchedPrinter& Printer)
{
    Printer.Canvas().font().name = "Arial";
    PageFrame frame(FHost, Printer, FEventPump);
    frame.FDevice = FDevice;
    if (FModuleOnly) {
        const ModuleSelection selection = FHost.ConsoleSelection();
        if (FSections.PrintModule)
            RunSection([&] { FSections.PrintModule(frame, selection.Entry, ModuleSlotID(selection)); }, Printer);
        return;
    }
    if (BoxChecked[pbGlobalLogicTable]) {
        if (FSections.Section[pbGlobalLogicTable])
            RunSection([&] { FSections.Section[pbGlobalLogicTable](frame); }, Printer);
        DeviceDone(Printer);
    }
    CurDeviceRestore restore(FHost);
    for (const Item& item : Items) {
        FHost.SetCurDevice(item.Device);
        FDevice = item.Device;
        frame.FDevice = item.Device;
        if (item.Checked) {
            PrintDevice(frame, Printer);
            DeviceDone(Printer);
        }
    }
}

void PrintRun::DeviceDone(const WatchedPrinter& Printer)
{
    // Once stopped, the progress stays where printing ended.
    if (Printer.Stopped())
        return;
    ++Progress.Done;
    ProgressChanged();
}

void PrintRun::PrintDevice(PageFrame& Frame, WatchedPrinter& Printer)
{
    for (int box = pbFrameView; box < pbCount; ++box) {
        if (BoxChecked[box] && FSections.Section[box])
            RunSection([&] { FSections.Section[box](Frame); }, Printer);
    }
}

} // namespace kvr::reports
