/*
 * Checks printing. A PDF printer writes each job as one A4 file named after its sanitised title,
 * numbers repeated titles, and reports and removes a file it could not write whole. A recording
 * printer keeps each job's pages, with canvas state that carries across pages and jobs. The print
 * target is loaded from and saved to a settings store, and a helper decides which system printer
 * to remember. MakePrintFolder creates missing folders with mode 0700 and refuses to create any
 * where another user could change the path.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commandoutput.h"
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "gfx/canvas.h"
#include "platform/documentprintservice.h"
#include "platform/pdfprinter.h"
#include "platform/recordingprinter.h"
#include "platform/settingsstore.h"
#include "platform/systemprinter.h"

using namespace kvr::platform;
using ::testing::HasSubstr;

namespace {

// Single quotes keep a title with blanks as one argument on the command line.
std::string Quoted(const QString& Path) { return "'" + Path.toStdString() + "'"; }

// The rectangle is inset 100 from every edge, so it follows the page size of the current
// orientation.
void Page(Printer& P, const std::string& Text)
{
    P.Canvas().TextOut(600, 600, Text);
    P.Canvas().Rectangle(100, 100, P.PageWidth() - 100, P.PageHeight() - 100);
}

} // namespace

TEST(PdfPrinter, EveryJobIsAnA4FileNamedAfterItsTitle)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PdfPrinter printer(folder.path());
    EXPECT_TRUE(printer.HasPrinter());
    EXPECT_EQ(600, printer.Resolution());
    printer.Canvas().font().name = "Arial";
    printer.Canvas().font().height = 100;

    // A slash cannot stand in a file name, so it becomes an underscore there, while the PDF's own
    // title keeps it, as the pdfinfo check shows.
    printer.SetTitle("Studio - Frame/1 - Audio-List");
    printer.BeginDoc();
    Page(printer, "First page");
    printer.NewPage();
    Page(printer, "Second page");
    printer.EndDoc();

    // The orientation changes between jobs, so the second file's page size reads as the A4 points
    // swapped.
    printer.SetOrientation(PrinterOrientation::Landscape);
    EXPECT_GT(printer.PageWidth(), printer.PageHeight());
    printer.SetTitle("Studio - Frame/1 - Audio-List"); // the same title again: a file of its own
    printer.BeginDoc();
    Page(printer, "Landscape");
    printer.EndDoc();
    EXPECT_TRUE(printer.TakeErrors().empty());

    const QString first = folder.filePath("Studio - Frame_1 - Audio-List.pdf");
    const QString second = folder.filePath("Studio - Frame_1 - Audio-List (2).pdf");
    EXPECT_EQ((std::vector<QString>{first, second}), printer.Files());
    // Nothing else is left in the folder (no temporary files).
    EXPECT_EQ(2, QDir(folder.path()).entryList(QDir::Files).size());

    const std::string info = CommandOutput("pdfinfo " + Quoted(first));
    EXPECT_THAT(info, testing::ContainsRegex("Pages: +2\n"));
    EXPECT_THAT(info, testing::ContainsRegex("Title: +Studio - Frame/1 - Audio-List\n"));
    // A4 is 595 by about 842 points; the pattern lets the height round to 841 or 842.
    EXPECT_THAT(info, testing::ContainsRegex("Page size: +595[.0-9]* x 84[12][.0-9]* pts \\(A4\\)"));
    const std::string text = CommandOutput("pdftotext " + Quoted(first) + " -");
    EXPECT_THAT(text, HasSubstr("First page"));
    EXPECT_THAT(text, HasSubstr("Second page"));
    EXPECT_THAT(CommandOutput("pdfinfo " + Quoted(second)), testing::ContainsRegex("Page size: +84[12][.0-9]* x 595[.0-9]* pts"));
    EXPECT_THAT(CommandOutput("pdftotext " + Quoted(second) + " -"), HasSubstr("Landscape"));
}

TEST(PdfPrinter, JobThatCannotBeWrittenIsReportedAndLeavesNoFile)
{
    QTemporaryDir folder;
    const QString missing = folder.filePath("no/such/folder");
    PdfPrinter printer(missing);
    printer.SetTitle("Report");
    printer.BeginDoc();
    // Printing turns true at BeginDoc even with the folder missing, so the caller goes on drawing;
    // the failure shows only after EndDoc.
    EXPECT_TRUE(printer.Printing());
    Page(printer, "lost"); // draws nowhere, harmlessly
    printer.EndDoc();
    EXPECT_FALSE(printer.Printing());
    const std::vector<std::string> errors = printer.TakeErrors();
    ASSERT_EQ(1u, errors.size());
    EXPECT_THAT(errors[0], HasSubstr("Report.pdf"));
    // TakeErrors hands over the messages gathered so far and empties the list.
    EXPECT_TRUE(printer.TakeErrors().empty());
    EXPECT_TRUE(printer.Files().empty());
    EXPECT_FALSE(QFile::exists(missing + "/Report.pdf"));
}

// Files can grow only to Bytes while it lives, as on a disk that is full: writes past it fail.
class FileSizeLimit {
public:
    // Only the soft limit is lowered; the hard one is kept. SIGXFSZ is ignored because it would
    // otherwise end the process, so a write past the limit fails with the system's "file too
    // large" error instead.
    explicit FileSizeLimit(rlim_t Bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts the old limit and signal handling back, so later writes are not cut short.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldSignal);
    }

private:
    rlimit FOld{};
    void (*FOldSignal)(int) = nullptr;
};

// A document the disk cannot take whole, however little of it was written, is reported and
// leaves no file; the next one, with room again, is written.
TEST(PdfPrinter, DocumentsTheDiskCannotTakeWholeAreReportedAndLeaveNoFile)
{
    QTemporaryDir folder;
    PdfPrinter printer(folder.path());
    // With zero bytes the very first write fails; with 700, part of the document is written before
    // the limit stops it, and that partial file must go too.
    for (const rlim_t room : {rlim_t{0}, rlim_t{700}}) {
        SCOPED_TRACE(room);
        const std::string title = "Output Routing " + std::to_string(room);
        printer.SetTitle(title);
        {
            FileSizeLimit full(room);
            printer.BeginDoc();
            Page(printer, "lost");
            printer.EndDoc();
        }
        // The limit stands in for a full disk: the system calls it a file too large.
        EXPECT_EQ((std::vector<std::string>{folder.filePath(QString::fromStdString(title + ".pdf")).toStdString() +
                                            " (The file is too large for the file system!)"}),
                  printer.TakeErrors());
        EXPECT_TRUE(printer.Files().empty());
        // Hidden files count as well, so a hidden copy left behind would fail the check.
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // The limit ended with its scope, and the same printer writes again.
    printer.SetTitle("Room again");
    printer.BeginDoc();
    Page(printer, "kept");
    printer.EndDoc();
    EXPECT_TRUE(printer.TakeErrors().empty());
    EXPECT_EQ((std::vector<QString>{folder.filePath("Room again.pdf")}), printer.Files());
}

TEST(PdfPrinter, TitlesBecomeUsableFileNames)
{
    // Characters not allowed in file names and tabs become underscores, leading dots become
    // underscores, trailing dots and blanks are dropped, and an empty title gives "print".
    struct Case {
        const char* title;
        const char* name;
    } const cases[] = {
        {"Studio - Frame 1 - Audio-List", "Studio - Frame 1 - Audio-List"},
        {"A/B\\C:D*E?F\"G<H>I|J", "A_B_C_D_E_F_G_H_I_J"},
        {"..hidden", "__hidden"},
        {"trailing. ", "trailing"},
        {"", "print"},
        {"tab\there", "tab_here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString(c.name), PdfFileBaseName(QString(c.title))) << c.title;
}

TEST(RecordingPrinter, CanvasStateSurvivesPagesAndJobs)
{
    RecordingPrinter printer;
    EXPECT_EQ(4960, printer.PageWidth());
    EXPECT_EQ(7016, printer.PageHeight());
    printer.Canvas().font().name = "Arial";
    printer.Canvas().font().height = 74;
    printer.Canvas().pen().width = 3;
    printer.Canvas().TextOut(1, 1, "outside a job"); // goes nowhere

    printer.SetOrientation(PrinterOrientation::Landscape);
    printer.SetTitle("first");
    printer.BeginDoc();
    // Set while a job runs, the orientation has no effect: the width stays the landscape one, and
    // the next job is recorded as landscape as well.
    printer.SetOrientation(PrinterOrientation::Portrait); // fixed while the job runs
    EXPECT_EQ(7016, printer.PageWidth());
    printer.NewPage();
    printer.Canvas().TextOut(10, 20, "page two");
    printer.EndDoc();
    printer.SetTitle("second");
    printer.BeginDoc();
    printer.Canvas().MoveTo(0, 0);
    printer.Canvas().LineTo(5, 5);
    printer.EndDoc();

    ASSERT_EQ(2u, printer.Jobs.size());
    EXPECT_EQ("first", printer.Jobs[0].Title);
    EXPECT_EQ(PrinterOrientation::Landscape, printer.Jobs[0].Orientation);
    ASSERT_EQ(2u, printer.Jobs[0].Pages.size());
    // Drawing happened only after NewPage, so the first page holds no operations.
    EXPECT_TRUE(printer.Jobs[0].Pages[0].ops().empty());
    const auto& text = printer.Jobs[0].Pages[1].ops().at(0);
    EXPECT_EQ("Arial", text.font.name);
    EXPECT_EQ(74, text.font.height);
    // The pen width set before the first job still holds in the second.
    EXPECT_EQ(3, printer.Jobs[1].Pages[0].ops().at(0).pen.width);
    EXPECT_EQ(PrinterOrientation::Landscape, printer.Jobs[1].Orientation);
}

TEST(PrintTarget, PdfIntoTheDocumentsFolderUntilAChoiceIsRemembered)
{
    MemorySettingsStore store;
    const PrintTarget first = LoadPrintTarget(store);
    EXPECT_FALSE(first.UseSystemPrinter);
    EXPECT_FALSE(first.Folder.isEmpty());

    SavePrintTarget(store, PrintTarget{false, "/tmp/prints", ""});
    EXPECT_EQ("/tmp/prints", LoadPrintTarget(store).Folder);
    // Choosing a system printer keeps the stored folder, so switching back to PDF finds it again.
    SavePrintTarget(store, PrintTarget{true, "/tmp/prints", "Office"});
    const PrintTarget chosen = LoadPrintTarget(store);
    EXPECT_TRUE(chosen.UseSystemPrinter);
    EXPECT_EQ("Office", chosen.PrinterName);
    EXPECT_EQ("/tmp/prints", chosen.Folder);
}

// What a choice leaves for the next one: a system printer the user picked, nothing for the
// system's default (the next choice follows the system's), and after PDF files the printer
// picked before.
TEST(PrintTarget, TheRememberedPrinterIsTheOneTheUserPicked)
{
    const SystemPrinterList printers{{"Archive", "Office", "Plotter"}, "Office"};
    const struct {
        const char* what;
        PrintTarget before, chosen;
        QString remembered;
    } cases[] = {
        {"another printer", {false, "", ""}, {true, "", "Plotter"}, "Plotter"},
        {"the default printer", {true, "", "Plotter"}, {true, "", "Office"}, ""},
        {"PDF files keep the printer", {true, "", "Plotter"}, {false, "", "Archive"}, "Plotter"},
        {"PDF files before any printer", {false, "", ""}, {false, "", "Archive"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.remembered.toStdString(), RememberedPrinter(c.before, c.chosen, printers).toStdString()) << c.what;
}

// A print folder that is not there yet is made as every folder of the user's: closed to others
// whatever the umask, and nothing at all where another user could change the way to it (then the
// user is told why). A folder that is there is left as it is.
TEST(PrintTarget, AMissingPrintFolderIsMadeClosedAndOnlyWhereNobodyElseCouldChangeIt)
{
    // Under umask 002 new folders would be group-writable; the cases expect 0700 anyway, and the
    // old umask is restored at the end.
    const mode_t umask = ::umask(002);
    QTemporaryDir dir;
    const std::string home = dir.filePath("home").toStdString();
    const std::string open = dir.filePath("open").toStdString();
    const std::string there = dir.filePath("there").toStdString();
    // home is closed to others, open may be written by anybody, and there already exists with mode
    // 0755.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home)) && ::chmod(home.c_str(), 0700) == 0);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(open)) && ::chmod(open.c_str(), 0777) == 0);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(there)) && ::chmod(there.c_str(), 0755) == 0);
    const struct {
        std::string folder;
        std::vector<std::string> made; // with mode 0700
        const char* refused;           // the start of what the user is told; none when made
        mode_t thereMode = 0;
    } cases[] = {
        {home + "/Documents/prints", {home + "/Documents", home + "/Documents/prints"}, nullptr},
        {open + "/prints", {}, "The print folder \""},
        {there, {}, nullptr, 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string said = kvr::platform::MakePrintFolder(QString::fromStdString(c.folder));
        struct stat info {};
        if (c.refused) {
            // rfind at position 0 gives 0 only when the message starts with the prefix, the path
            // and the reason.
            EXPECT_EQ(said.rfind(c.refused + c.folder + "\" is not made: another user could change it there. ", 0), 0u) << said;
            EXPECT_NE(::stat(c.folder.c_str(), &info), 0) << "made where the way is refused";
            continue;
        }
        EXPECT_EQ(said, "");
        for (const std::string& folder : c.made) {
            ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
            EXPECT_EQ(info.st_mode & 07777, 0700u) << folder << " made as the umask has it";
        }
        // A folder that was there keeps its mode; it is not tightened.
        if (c.thereMode) {
            ASSERT_EQ(::stat(c.folder.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.thereMode);
        }
    }
    ::umask(umask);
}
