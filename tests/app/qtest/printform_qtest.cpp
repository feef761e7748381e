// The print window over the print run: what it shows, what a click changes, and a print.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "app/printform.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/printtargetdialog.h"
#include "platform/prompter.h"
#include "platform/recordingprinter.h"
#include "platform/screenfit.h"
#include "support/qtestmain.h"

using namespace kvr;
using namespace kvr::app;

namespace {

// A print host over an in-memory project. It has a fixed file name, no printer debugging, an empty
// console selection, and a log that drops its lines.
class Host : public reports::PrintHost {
public:
    model::TProject* Project() override { return &project; }
    int CurDevice() const override { return cur; }
    // Stores whichever device the print window sets; cur starts at -1 until one is set.
    void SetCurDevice(int Device) override { cur = Device; }
    std::string ProjectFileName() const override { return "studio.kvp"; }
    bool PrinterDebug() const override { return false; }
    void Log(const std::string&) override {}
    reports::ModuleSelection ConsoleSelection() const override { return {}; }
    std::string Today() const override { return "10.12.2026"; }

    // DSP frames "Frame 1" to "Frame <Count>" in project "Studio".
    void AddFrames(int Count)
    {
        project.SetName("Studio");
        // The index that AddDevice returns is passed to Device to name the new entry, so the
        // frames are listed in the order they were added.
        for (int i = 1; i <= Count; ++i)
            project.Device(project.AddDevice())->SetName("Frame " + std::to_string(i));
    }

    model::TProject project;
    int cur = -1;
};

// Hands the print window the recording printer, and ExecuteDialog reports acceptance without
// showing anything. Service keeps a reference, and each test declares the printer before the form,
// so the printer is destroyed after it.
class Service : public platform::PrintService {
public:
    explicit Service(platform::RecordingPrinter& Printer) : printer(Printer) {}
    platform::Printer* CurrentPrinter() override { return &printer; }
    bool ExecuteDialog() override { return true; }
    platform::RecordingPrinter& printer;
};

} // namespace

class PrintFormTest : public QObject {
    Q_OBJECT

private slots:
    void choosesAndPrintsOneSection()
    {
        Host host;
        host.AddFrames(2);
        platform::RecordingPrinter printer;
        TPrintForm form(host, nullptr, std::make_unique<Service>(printer));
        QCOMPARE(form.windowTitle(), QString("Print"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Two frames give two rows, named in the order AddFrames made them.
        QCOMPARE(form.CheckListBox2->count(), 2);
        QCOMPARE(form.CheckListBox2->item(1)->text(), QString("Frame 2"));
        // With the first radio button, every section is ticked and locked, and printing is
        // possible at once.
        QVERIFY(form.RadioButton1->isChecked());
        for (QCheckBox* box : form.SectionBoxes) {
            QVERIFY(box->isChecked());
            QVERIFY(!box->isEnabled());
        }
        QVERIFY(form.Button3->isEnabled()); // the global logic table is checked

        // The second radio button frees the section boxes and clears the global logic table's box.
        // With no frame ticked, the print button stays off until one is.
        form.RadioButton2->click();
        QVERIFY(!form.SectionBoxes[reports::pbGlobalLogicTable]->isChecked());
        QVERIFY(form.SectionBoxes[reports::pbOutputRouting]->isEnabled());
        QVERIFY(!form.Button3->isEnabled());
        form.CheckListBox2->item(1)->setCheckState(Qt::Checked);
        QVERIFY(form.Button3->isEnabled());
        // After this click, Output Routing is the only section printed, as the one job's title
        // shows: project, frame and section joined by " - ".
        form.SectionBoxes[reports::pbOutputRouting]->click();

        form.Button3->click();
        QCOMPARE(printer.Jobs.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(printer.Jobs[0].Title), QString("Studio - Frame 2 - Output Routing"));
        // A finished print closes the window as accepted.
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    // Twenty frames stand in one column that scrolls down; a click anywhere on a row ticks it,
    // a second clears it, and Space ticks the current row (the one with the focus frame), chosen
    // or not.
    void theDeviceListIsOneColumnOfRowsThatTick()
    {
        Host host;
        host.AddFrames(20);
        platform::RecordingPrinter printer;
        TPrintForm form(host, nullptr, std::make_unique<Service>(printer));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QListWidget* list = form.CheckListBox2;
        QCOMPARE(list->count(), 20);
        // All rows share one left edge, which means one column rather than a wrapping grid.
        for (int i = 1; i < list->count(); ++i)
            QCOMPARE(list->visualItemRect(list->item(i)).left(), list->visualItemRect(list->item(0)).left());
        QVERIFY2(list->visualItemRect(list->item(9)).bottom() <= list->viewport()->height(), "ten rows show at once");
        // The vertical scroll bar has a range exactly when row 19 reaches below the viewport.
        QCOMPARE(list->verticalScrollBar()->maximum() > 0, list->visualItemRect(list->item(19)).bottom() > list->viewport()->height());
        QVERIFY(!list->horizontalScrollBar()->isVisible());

        form.RadioButton2->click();
        QVERIFY(!form.Button3->isEnabled());
        const QRect row = list->visualItemRect(list->item(2));
        // The click lands in the middle of the row rather than on its check box, so a click on the
        // text must toggle it too.
        const QPoint onText(row.left() + row.width() / 2, row.center().y());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onText);
        QCOMPARE(list->item(2)->checkState(), Qt::Checked);
        // form.Run() mirrors the list's check states, and one ticked row under the second radio
        // button enables printing.
        QVERIFY(form.Run().Items[2].Checked);
        QVERIFY(form.Button3->isEnabled());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onText);
        QCOMPARE(list->item(2)->checkState(), Qt::Unchecked);
        QVERIFY(!form.Run().Items[2].Checked);
        list->setFocus();
        // setCurrentRow makes row 4 both current and selected before Space is pressed.
        list->setCurrentRow(4);
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(form.Run().Items[4].Checked);
        // Current, not chosen: where the list takes the keys when the Tab key brings them.
        list->selectionModel()->setCurrentIndex(list->model()->index(5, 0), QItemSelectionModel::NoUpdate);
        QVERIFY(!list->item(5)->isSelected());
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(form.Run().Items[5].Checked);
        QVERIFY2(form.Run().Items[4].Checked, "the row chosen before stays as it was");
        // A picture of the window is saved to the working folder, and the test fails if it cannot
        // be written.
        QVERIFY(form.grab().toImage().save(QDir::current().filePath("printform.png")));
    }

    // While a run prints, the window tells which document it is at; Escape or Close stops the
    // run between two pages, and the window closes once it has stopped.
    void aRunShowsItsDocumentAndStops_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("Escape") << false;
        QTest::newRow("Close") << true;
    }
    void aRunShowsItsDocumentAndStops()
    {
        QFETCH(bool, close);
        // The scripted prompter records each message instead of showing it. The scope guard clears
        // it when the test ends, even when a failed check returns early, so later tests start
        // without a script.
        auto script = std::make_unique<platform::ScriptedPrompter>();
        const platform::ScriptedPrompter& prompts = *script;
        platform::setPrompter(std::move(script));
        const auto restore = qScopeGuard([] { platform::setPrompter(nullptr); });
        Host host;
        host.AddFrames(2);
        platform::RecordingPrinter printer;
        TPrintForm form(host, nullptr, std::make_unique<Service>(printer));
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Both frames ticked with the default sections make five documents: the two printed jobs
        // plus the three that the last message lists.
        for (int i = 0; i < form.CheckListBox2->count(); ++i)
            form.CheckListBox2->item(i)->setCheckState(Qt::Checked);

        QString status;
        bool statusShown = false;
        bool stillOpen = false;
        // An interval of 0 fires on each pass of the event loop, so the handler runs while
        // Button3's click is still printing.
        QTimer poll;
        poll.setInterval(0);
        connect(&poll, &QTimer::timeout, &form, [&] {
            // The handler acts only once: when the run has reached its second document and no
            // status has been read yet.
            if (form.Run().Progress.Documents < 2 || !status.isEmpty())
                return;
            status = form.PrintStatus->text();
            statusShown = form.PrintStatus->isVisible() && form.PrintProgress->isVisible() && !form.Button3->isEnabled();
            if (close)
                form.Button1->click();
            else
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, Qt::Key_Escape);
            // This is read right after the stop request: the window must still be shown while the
            // run winds down.
            stillOpen = form.isVisible();
        });
        poll.start();
        form.Button3->click();
        poll.stop();
        QCOMPARE(status, QString("Printing document 2, page 1: Studio - Frame 1 - DSP-Frame-RearView"));
        QVERIFY(statusShown);
        QVERIFY2(stillOpen, "the window stays while the run stops");
        // Document 2 finishes before the run stops, so only documents 1 and 2 become jobs.
        QCOMPARE(printer.Jobs.size(), std::size_t{2});
        QVERIFY(!printer.Printing());
        QVERIFY(!form.isVisible());
        // A stopped run closes the window as rejected, unlike a finished print.
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!form.PrintStatus->isVisible());
        // Stopped between two documents: the last message names those not printed.
        QCOMPARE(prompts.records().size(), std::size_t{1});
        const QString said = prompts.records().back().text;
        QCOMPARE(said, QString("Printing stopped! These 3 documents were not printed:\n"
                               "\"Studio - Frame 1 - Output Routing\"\n"
                               "\"Studio - Frame 2 - DSP-Frame-RearView\"\n"
                               "\"Studio - Frame 2 - Output Routing\""));
    }

    // The window opens at its stored size (client area 422 x 437) within the screen, its content
    // needs no more, and both buttons lie inside it: on a small or scaled screen, where that size
    // still fits, nothing is cut off.
    void opensAtItsOwnSizeWithItsButtonsInReach()
    {
        Host host;
        host.AddFrames(20);
        platform::RecordingPrinter printer;
        TPrintForm form(host, nullptr, std::make_unique<Service>(printer));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::processEvents();
        // Pending events are handled first, so the size compared is the one left once showing has
        // settled.
        QCOMPARE(form.size(), QSize(422, 437));
        QVERIFY(platform::AvailableArea(form).contains(form.frameGeometry()));
        // The layout's minimum must fit within that size, or its widgets would be squeezed.
        const QSize needed = form.layout()->totalMinimumSize();
        QVERIFY2(needed.width() <= 422 && needed.height() <= 437,
                 qPrintable(QString("%1 x %2").arg(needed.width()).arg(needed.height())));
        // Each button's rectangle, mapped into the form's coordinates, must lie inside the form's
        // own rect.
        for (QWidget* button : {static_cast<QWidget*>(form.Button3), static_cast<QWidget*>(form.Button1)})
            QVERIFY2(form.rect().contains(QRect(button->mapTo(&form, QPoint(0, 0)), button->size())),
                     qPrintable(button->objectName()));
    }

    void escapeCloses()
    {
        Host host;
        // No frames are added: the window opens on an empty list, and Escape closes it with
        // nothing printed.
        platform::RecordingPrinter printer;
        TPrintForm form(host, nullptr, std::make_unique<Service>(printer));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QVERIFY(printer.Jobs.empty());
    }

    // The system printer choice starts on the printer chosen before while the system still has
    // it, else on the system's default printer, whatever its place in the list.
    void theSystemPrinterChoiceStartsOnTheDefaultPrinter_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("systemDefault");
        QTest::addColumn<QString>("offered");
        // The list is always Archive, Office, Plotter. A remembered name wins only when it is in
        // that list; otherwise the system default is offered, and with neither, the first entry,
        // Archive.
        QTest::newRow("the default, second") << "" << "Office" << "Office";
        QTest::newRow("the default, last") << "" << "Plotter" << "Plotter";
        QTest::newRow("chosen before") << "Plotter" << "Office" << "Plotter";
        QTest::newRow("chosen before, gone") << "Basement" << "Office" << "Office";
        QTest::newRow("no default") << "" << "" << "Archive";
    }
    void theSystemPrinterChoiceStartsOnTheDefaultPrinter()
    {
        QFETCH(QString, remembered);
        QFETCH(QString, systemDefault);
        QFETCH(QString, offered);
        platform::PrintTarget target;
        target.UseSystemPrinter = true;
        target.PrinterName = remembered;
        platform::PrintTargetDialog dialog(target, {{"Archive", "Office", "Plotter"}, systemDefault});
        QCOMPARE(dialog.PrinterBox->currentText(), offered);
        // The dialog's Target already names the offered printer before anything in the dialog is
        // changed.
        QCOMPARE(dialog.Target().PrinterName, offered);
    }
};

KVR_QTEST_MAIN(PrintFormTest)
#include "printform_qtest.moc"
