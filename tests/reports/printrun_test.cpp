/*
 * Drives PrintRun through its dialog calls (FormShow, the radio and check setters, Button3Click,
 * FormKeyDown) and checks what reaches the printer, the messages shown and the host's current
 * device. Stub sections record every call in ran and modules and each prints one job titled from
 * SectionWords, so tests compare job titles of the form "project - device - word". The stop tests
 * swap in three-page sections and pass a callback as the fourth constructor argument, counting
 * page and document beginnings to fire Escape or a thrown error at each one in turn.
 * StoppedRunText and StoppedDocumentText build the stop messages the tests expect.
 */
#include "reports/printrun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "printfixture.h"

namespace kvr::reports::test {
namespace {

using platform::PrinterOrientation;
using ::testing::ElementsAre;

// The words the sections give their jobs.
const std::array<const char*, pbCount> SectionWords{"Global Logic List", "DSP-Frame-RearView", "Audio-List",
                                                    "MADI-List",         "GPIO-List",          "Console-Layout",
                                                    "Module  #C1",       "Key_Labels",         "Output Routing"};

class PrintRunTest : public PrintTest {
protected:
    // Every section prints one job titled as the real one, noting the device it ran for.
    PrintSections StubSections()
    {
        PrintSections sections;
        for (int box = 0; box < pbCount; ++box) {
            // The global table box reports device -1 and every other box reports frame.FDevice;
            // the host's current device is recorded alongside, so a test can check that the main
            // window stood on the device being printed. duringSection runs while the job is open,
            // between BeginDoc and EndDoc.
            sections.Section[static_cast<std::size_t>(box)] = [this, box](PageFrame& frame) {
                const int device = box == pbGlobalLogicTable ? -1 : frame.FDevice;
                ran.push_back({box, device, host.CurDevice()});
                frame.PrepareSection(PrinterOrientation::Portrait, SectionWords[static_cast<std::size_t>(box)], device);
                frame.Printer.BeginDoc();
                if (duringSection)
                    duringSection();
                frame.Printer.EndDoc();
            };
        }
        // Only records the module entry, its slot id and the device; nothing reaches the printer.
        sections.PrintModule = [this](PageFrame& frame, const std::vector<std::uint8_t>& entry, int slotId) {
            modules.push_back({entry, slotId, frame.FDevice});
        };
        return sections;
    }

    std::vector<std::string> Titles() const
    {
        std::vector<std::string> titles;
        for (const auto& job : printer.Jobs)
            titles.push_back(job.Title);
        return titles;
    }

    // box is the section index, device the one it printed for (-1 for the global table), curDevice
    // the host's current device at that moment.
    struct Ran {
        int box, device, curDevice;
        bool operator==(const Ran&) const = default;
    };
    struct Module {
        std::vector<std::uint8_t> entry;
        int slotId, device;
    };
    std::vector<Ran> ran;
    std::vector<Module> modules;
    std::function<void()> duringSection;
    // Declared last, so ran, modules and duringSection already exist when StubSections captures
    // this while the fixture is being built.
    PrintRun run{host, printers, StubSections()};
};

TEST_F(PrintRunTest, StartPrintIsEnabledByTheGlobalTableOrACheckedDevice)
{
    struct Case {
        const char* what;
        int frames, panels;
        bool selected;         // "Selected:" instead of "All"
        bool globalTable;      // after "Selected:", the global logic box checked
        int checkedDevice;     // -1: none
        // Expected count of listed devices; the panels, whose header model byte is 27, are left
        // out, so two frames and one panel list 2 items.
        std::size_t items;
        bool enabled;
    } const cases[] = {
        {"panels only, All", 0, 2, false, false, -1, 0, true},
        {"panels only, Selected: nothing", 0, 2, true, false, -1, 0, false},
        {"panels only, Selected: global table", 0, 2, true, true, -1, 0, true},
        {"frames, Selected: nothing", 2, 1, true, false, -1, 2, false},
        {"frames, Selected: one device, no box", 2, 1, true, false, 1, 2, true},
    };
    for (const Case& c : cases) {
        // Each case builds a new project; host.FProject is pointed back at the fixture's project
        // after the loop because this one dies with the iteration.
        model::TProject fresh;
        host.FProject = &fresh;
        for (int i = 0; i < c.frames; ++i)
            fresh.Device(fresh.AddDevice())->SetName("Frame " + std::to_string(i + 1));
        for (int i = 0; i < c.panels; ++i) {
            model::TDevice& panel = *fresh.Device(fresh.AddDevice());
            auto header = panel.GetHeader();
            header[model::dh::DummyDevModel] = 27;
            panel.SetHeader(header, false);
        }
        run.FormShow();
        if (c.selected)
            run.RadioButton2Click();
        if (c.globalTable)
            run.SetBoxChecked(pbGlobalLogicTable, true);
        if (c.checkedDevice >= 0)
            run.SetItemChecked(static_cast<std::size_t>(c.checkedDevice), true);
        EXPECT_EQ(c.items, run.Items.size()) << c.what;
        EXPECT_EQ(c.enabled, run.StartEnabled) << c.what;
        // Every section box is enabled exactly when "Selected:" was chosen, and none are under
        // "All".
        EXPECT_EQ(c.selected, std::all_of(run.BoxEnabled.begin(), run.BoxEnabled.end(), [](bool b) { return b; }))
            << c.what;
    }
    host.FProject = &project;
}

TEST_F(PrintRunTest, AllPrintsTheGlobalTableThenEverySectionOfEachDeviceInOrder)
{
    AddFrame("Frame 1");
    AddFrame("Frame 2");
    AddPanel("Panel");
    // Index 2 is the panel added third; the run must hand the current device back to it at the
    // end.
    host.FCurDevice = 2;
    run.FormShow();
    ASSERT_EQ(2u, run.Items.size());
    EXPECT_EQ("Frame 2", run.Items[1].Name);
    run.SetItemChecked(0, true);
    run.SetItemChecked(1, true);
    run.Button3Click();

    // The global table comes first, titled with "Global information" in place of a device, then
    // each checked device prints its boxes from pbFrameView up in box order.
    std::vector<std::string> expected{"Studio - Global information - Global Logic List"};
    for (const char* device : {"Frame 1", "Frame 2"})
        for (int box = pbFrameView; box < pbCount; ++box)
            expected.push_back(std::string("Studio - ") + device + " - " + SectionWords[static_cast<std::size_t>(box)]);
    EXPECT_EQ(expected, Titles());
    // Each device section runs with the main window standing on that device.
    for (const Ran& r : ran) {
        if (r.box != pbGlobalLogicTable) {
            EXPECT_EQ(r.device, r.curDevice);
        }
    }
    EXPECT_EQ(2, host.FCurDevice);
    EXPECT_EQ(PrintRun::ModalResult::Ok, run.Result);
    EXPECT_TRUE(run.StartEnabled);
    // The printer dialog is shown once for the whole run, not once per section.
    EXPECT_EQ(1, printers.Dialogs);
}

TEST_F(PrintRunTest, UncheckedDevicesPassThroughTheCurrentDeviceButPrintNothing)
{
    AddFrame("Frame 1");
    AddFrame("Frame 2");
    AddFrame("Frame 3");
    host.FCurDevice = -1;
    run.FormShow();
    run.RadioButton2Click();
    run.SetBoxChecked(pbOutputRouting, true);
    run.SetItemChecked(1, true);
    run.Button3Click();
    EXPECT_THAT(Titles(), ElementsAre("Studio - Frame 2 - Output Routing"));
    // The run sets the host to every device in turn, even the unchecked ones, and then restores
    // -1.
    EXPECT_THAT(host.CurDevices, ElementsAre(0, 1, 2, -1));
}

TEST_F(PrintRunTest, StartPrintWhilePrintingIsRefusedAndEscapeIgnored)
{
    AddFrame("Frame 1");
    run.FormShow();
    run.RadioButton2Click();
    run.SetBoxChecked(pbGlobalLogicTable, true);
    bool startEnabledInside = true;
    duringSection = [&] {
        startEnabledInside = run.StartEnabled;
        // A second Start while a section runs must only show AlreadyPrintingText: no second dialog
        // and no second job.
        run.Button3Click(); // the user clicks again while the section lets messages through
        run.FormKeyDown(27);
        // Checked inside the section, right after the key: Escape sent from here sets no modal
        // result while the run is going.
        EXPECT_EQ(PrintRun::ModalResult::None, run.Result);
    };
    run.Button3Click();
    EXPECT_FALSE(startEnabledInside);
    EXPECT_THAT(Messages(), ElementsAre(AlreadyPrintingText));
    EXPECT_EQ(1, printers.Dialogs);
    EXPECT_EQ(1u, printer.Jobs.size());

    // With the run over, the result is cleared so that Escape can be seen to cancel the idle
    // dialog.
    run.Result = PrintRun::ModalResult::None;
    run.FormKeyDown(27);
    EXPECT_EQ(PrintRun::ModalResult::Cancel, run.Result);
}

// Escape during a run, as it arrives while messages go through between two pages, ends the run
// there: the document in hand keeps its pages and is named incomplete, nothing further prints,
// and the window closes.
// The window follows each document and page meanwhile.
TEST_F(PrintRunTest, EscapeStopsARunBetweenPagesAndTheProgressFollowsEachDocument)
{
    AddFrame("Frame 1");
    AddFrame("Frame 2");
    host.FCurDevice = 1;
    PrintSections threePages;
    for (std::size_t box = 0; box < pbCount; ++box)
        threePages.Section[box] = [box](PageFrame& frame) {
            frame.PrepareSection(PrinterOrientation::Portrait, SectionWords[box], box == pbGlobalLogicTable ? -1 : frame.FDevice);
            frame.Printer.BeginDoc();
            frame.Printer.NewPage();
            frame.Printer.NewPage();
            frame.Printer.EndDoc();
        };
    PrintRun* running = nullptr;
    std::vector<std::string> seen;
    // Fires Escape when the third document, the first device's Audio-List, is on its second page.
    PrintRun stoppable(host, printers, threePages, [&] {
        if (running->Progress.Documents == 3 && running->Progress.Pages == 2)
            running->FormKeyDown(27);
    });
    running = &stoppable;
    // One entry per progress call: documents.pages, then done/total parts of the run, then the
    // title.
    stoppable.OnProgress = [&] {
        seen.push_back(std::to_string(stoppable.Progress.Documents) + "." + std::to_string(stoppable.Progress.Pages) + " " +
                       std::to_string(stoppable.Progress.Done) + "/" + std::to_string(stoppable.Progress.Total) + " " +
                       stoppable.Progress.Title);
    };
    stoppable.FormShow();
    stoppable.SetItemChecked(0, true);
    stoppable.SetItemChecked(1, true);
    stoppable.Button3Click();

    ASSERT_EQ(3u, printer.Jobs.size());
    EXPECT_EQ(3u, printer.Jobs[0].Pages.size());
    // The run holds 1 + 2 × 8 = 17 documents; three began, so the message names 17 − 3 = 14 as not
    // printed.
    EXPECT_EQ(2u, printer.Jobs[2].Pages.size()) << "the third document ends with the pages it has";
    ASSERT_EQ(1u, Messages().size());
    EXPECT_THAT(Messages()[0], ::testing::StartsWith("Printing stopped! The document \"Studio - Frame 1 - Audio-List\" is "
                                                     "incomplete: it holds only the first 2 pages.\nThese 14 documents "
                                                     "were not printed:\n\"Studio - Frame 1 - MADI-List\"\n"))
        << "the run's last message names the document it stopped in and those it left out";
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(PrintRun::ModalResult::Cancel, stoppable.Result);
    EXPECT_TRUE(stoppable.StartEnabled);
    EXPECT_FALSE(stoppable.Running());
    EXPECT_EQ(1, host.FCurDevice);
    // Total is 3, counting the global table and the two devices; Done rises to 1 only once the
    // global part ends, and each BeginDoc or NewPage adds a page entry.
    EXPECT_EQ((std::vector<std::string>{"1.1 0/3 Studio - Global information - Global Logic List",
                                        "1.2 0/3 Studio - Global information - Global Logic List",
                                        "1.3 0/3 Studio - Global information - Global Logic List",
                                        "1.3 1/3 Studio - Global information - Global Logic List",
                                        "2.1 1/3 Studio - Frame 1 - DSP-Frame-RearView",
                                        "2.2 1/3 Studio - Frame 1 - DSP-Frame-RearView",
                                        "2.3 1/3 Studio - Frame 1 - DSP-Frame-RearView",
                                        "3.1 1/3 Studio - Frame 1 - Audio-List", "3.2 1/3 Studio - Frame 1 - Audio-List",
                                        "3.2 1/3 Studio - Frame 1 - Audio-List"}),
              seen)
        << "the last: the run's end";

    // The next run prints whole again.
    printer.Jobs.clear();
    running = nullptr;
    PrintRun whole(host, printers, threePages);
    whole.FormShow();
    whole.SetItemChecked(0, true);
    whole.Button3Click();
    // The global table plus the eight sections of the one checked device.
    EXPECT_EQ(1u + 8u, printer.Jobs.size());
    EXPECT_EQ(PrintRun::ModalResult::Ok, whole.Result);
}

// Wherever a run stops, at any page of any document or between any two documents, by the
// user or by a section that fails: every document is either printed whole, named incomplete, or
// named as not printed, in the run's order; and the run's last message says so.
TEST_F(PrintRunTest, EveryStopNamesTheDocumentsNotPrinted)
{
    AddFrame("Frame 1");
    AddFrame("Frame 2");
    host.FCurDevice = 1;
    constexpr int kPages = 3;
    // With three pages per document, boundary k falls in document (k − 1) / 3, with (k − 1) % 3
    // pages already printed.
    int boundary = 0;         // page and document beginnings so far
    int stopAt = 0;           // the one the run stops at (0: none)
    bool fail = false;        // stop by a failing section instead of Escape
    PrintRun* running = nullptr;
    PrintSections threePages;
    for (std::size_t box = 0; box < pbCount; ++box)
        threePages.Section[box] = [&, box](PageFrame& frame) {
            frame.PrepareSection(PrinterOrientation::Portrait, SectionWords[box], box == pbGlobalLogicTable ? -1 : frame.FDevice);
            for (int page = 0; page < kPages; ++page) {
                // The failure is thrown before that page or document begins, so a failing first
                // page leaves no job for its document.
                if (fail && ++boundary == stopAt)
                    throw std::runtime_error("broken section");
                if (page == 0)
                    frame.Printer.BeginDoc();
                else
                    frame.Printer.NewPage();
            }
            frame.Printer.EndDoc();
        };
    // In Escape mode the count advances at each callback, which the run makes at the same
    // boundaries the sections count in failure mode.
    const auto pump = [&] {
        if (!fail && ++boundary == stopAt)
            running->FormKeyDown(27);
    };
    std::size_t shown = 0; // messages before the run
    const auto runMessages = [&] {
        const std::vector<std::string> all = Messages();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(shown), all.end());
    };
    const auto runOnce = [&] {
        printer.Jobs.clear();
        shown = Messages().size();
        boundary = 0;
        PrintRun r(host, printers, threePages, pump);
        running = &r;
        r.FormShow();
        r.SetItemChecked(0, true);
        r.SetItemChecked(1, true);
        bool threw = false;
        try {
            r.Button3Click();
        } catch (const std::runtime_error&) {
            threw = true;
        }
        // Only a failing section makes Button3Click throw; Escape and a run with stopAt 0 return
        // normally.
        EXPECT_EQ(fail && stopAt > 0, threw);
        EXPECT_FALSE(printer.Printing());
        // However the run ends, it must give the current device back as 1 and leave the printer
        // out of its document.
        EXPECT_EQ(1, host.FCurDevice);
        return r.Result;
    };
    ASSERT_EQ(PrintRun::ModalResult::Ok, runOnce());
    const std::vector<std::string> all = Titles();
    // 17 = one global table plus two devices × eight boxes.
    ASSERT_EQ(17u, all.size());
    EXPECT_TRUE(runMessages().empty());

    for (const bool byFailure : {false, true}) {
        fail = byFailure;
        // Tries every boundary from 1 to 51; for example, stopAt 5 gives document 1 with 1 page
        // done, so two jobs exist, the first with three pages and the second with one.
        for (stopAt = 1; stopAt <= static_cast<int>(all.size()) * kPages; ++stopAt) {
            const std::string how = (byFailure ? "failure at " : "stop at ") + std::to_string(stopAt);
            EXPECT_EQ(PrintRun::ModalResult::Cancel, runOnce()) << how;
            // Index of the document the stop falls in.
            const std::size_t document = static_cast<std::size_t>(stopAt - 1) / kPages;
            // Pages of that document printed before the stop; 0 means it had not begun.
            const int pagesDone = (stopAt - 1) % kPages;
            const std::vector<std::string> printed = Titles();
            // The documents before are whole; the one it stopped in keeps the pages it had.
            ASSERT_EQ(document + (pagesDone > 0 ? 1 : 0), printed.size()) << how;
            for (std::size_t d = 0; d < printed.size(); ++d) {
                EXPECT_EQ(all[d], printed[d]) << how;
                EXPECT_EQ(d < document ? kPages : pagesDone, static_cast<int>(printer.Jobs[d].Pages.size())) << how;
            }
            // A section that fails before its document begins never says what it would print; the
            // error it raises follows the message.
            const std::size_t named = byFailure ? document + 1 : printed.size();
            // After a failure, the document whose section threw is named neither incomplete nor
            // not printed; after Escape, a document not yet begun heads the not-printed list.
            const std::vector<std::string> notPrinted(all.begin() + static_cast<std::ptrdiff_t>(std::min(named, all.size())),
                                                      all.end());
            // Left empty when the stopped document had no pages yet.
            const std::string incomplete = pagesDone > 0 ? StoppedDocumentText(all[document], pagesDone) : "";
            const std::vector<std::string> messages = runMessages();
            const std::string text = StoppedRunText(incomplete, notPrinted);
            // A run whose stop leaves nothing to name must show no message at all.
            EXPECT_EQ(messages, text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text}) << how;
            for (const std::string& title : notPrinted)
                EXPECT_NE(std::string::npos, text.find("\"" + title + "\"")) << how << ": " << title;
        }
    }
}

// StoppedRunText names at most the first twenty titles, then counts the rest: 23 titles show T1 to
// T20 and "... and 3 more.".
TEST(StoppedRun, TheMessageNamesTheFirstTwentyDocumentsAndCountsTheRest)
{
    std::vector<std::string> titles;
    for (int i = 1; i <= 23; ++i)
        titles.push_back("T" + std::to_string(i));
    // incomplete is the leading text about the stopped document, left is how many of the titles
    // are passed as not printed, text is the expected message.
    const struct {
        std::string incomplete;
        std::size_t left;
        std::string text;
    } cases[] = {
        {"", 1, "Printing stopped! This document was not printed:\n\"T1\""},
        {"Printing stopped! X.", 2, "Printing stopped! X.\nThese 2 documents were not printed:\n\"T1\"\n\"T2\""},
        {"Printing stopped! X.", 0, "Printing stopped! X."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, StoppedRunText(c.incomplete, {titles.begin(), titles.begin() + static_cast<std::ptrdiff_t>(c.left)}));
    // Without an incomplete part, the message opens with "Printing stopped!" and the count
    // sentence follows on the same line.
    const std::string many = StoppedRunText("", titles);
    EXPECT_THAT(many, ::testing::StartsWith("Printing stopped! These 23 documents were not printed:\n\"T1\"\n"));
    EXPECT_NE(std::string::npos, many.find("\"T20\"\n... and 3 more."));
    EXPECT_EQ(std::string::npos, many.find("\"T21\""));
}

TEST_F(PrintRunTest, CancelledDialogPrintsNothing)
{
    AddFrame("Frame 1");
    run.FormShow();
    run.SetItemChecked(0, true);
    // Refusing the printer dialog must leave the run before any device is visited.
    printers.DialogAnswer = false;
    run.Button3Click();
    EXPECT_TRUE(printer.Jobs.empty());
    EXPECT_TRUE(host.CurDevices.empty());
    EXPECT_TRUE(run.StartEnabled);
    // Result stays None, so the print window stays open.
    EXPECT_EQ(PrintRun::ModalResult::None, run.Result);
}

TEST_F(PrintRunTest, SectionThatFailsStillRestoresTheDeviceAndClosesItsJob)
{
    AddFrame("Frame 1");
    host.FCurDevice = -1;
    run.FormShow();
    run.SetItemChecked(0, true);
    duringSection = [&] {
        // Throws only in the section of device 0, while the job is open.
        if (host.CurDevice() == 0)
            throw std::runtime_error("broken section");
    };
    // The error reaches the caller, yet the current device is back at -1, the job is closed and
    // Start is enabled again.
    EXPECT_THROW(run.Button3Click(), std::runtime_error);
    EXPECT_EQ(-1, host.FCurDevice);
    EXPECT_FALSE(printer.Printing());
    EXPECT_TRUE(run.StartEnabled);
}

TEST_F(PrintRunTest, ModuleOnlyPrintsTheSelectedModuleAtOnce)
{
    AddFrame("Frame 1");
    AddFrame("Frame 2");
    host.FCurDevice = 1;
    // With module values 2 and 3, the slot id comes out as 100 + 20 × 2 + 3 = 143.
    host.Selection = ModuleSelection{{13, 0, 0, 0, 2, 0}, 2, 3};
    run.FModuleOnly = true;
    // In module-only mode, FormShow prints the selected module at once, for the current device
    // only.
    run.FormShow();
    ASSERT_EQ(1u, modules.size());
    EXPECT_EQ(100 + 20 * 2 + 3, modules[0].slotId);
    EXPECT_EQ(host.Selection.Entry, modules[0].entry);
    EXPECT_EQ(1, modules[0].device);
    EXPECT_TRUE(ran.empty()); // no global table, no device sections
    // The list holds only the current device, unchecked, and both the list and the section choice
    // are disabled.
    ASSERT_EQ(1u, run.Items.size());
    EXPECT_EQ("Frame 2", run.Items[0].Name);
    EXPECT_FALSE(run.Items[0].Checked);
    EXPECT_FALSE(run.ItemsEnabled);
    EXPECT_FALSE(run.ChoiceEnabled);
}

TEST_F(PrintRunTest, MissingPrinters)
{
    // With no printer present, FormShow shows NoPrinterText and cancels the window.
    printer.Present = false;
    run.FormShow();
    EXPECT_THAT(Messages(), ElementsAre(NoPrinterText));
    EXPECT_EQ(PrintRun::ModalResult::Cancel, run.Result);

    printers.Available = false;
    // When the printer search is not available at all, FormShow raises a runtime_error carrying
    // PrinterSearchErrorText instead of a message.
    try {
        run.FormShow();
        ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(PrinterSearchErrorText, e.what());
    }
}

} // namespace
} // namespace kvr::reports::test
