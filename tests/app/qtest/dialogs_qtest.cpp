// The small windows: progress window, check list, about box, device selection, options dialog;
// the wait cursor on the screen and the application object that survives exceptions.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <stdexcept>

#include "app/aboutform.h"
#include "app/cfglockform.h"
#include "app/devselform.h"
#include "app/optionform.h"
#include "app/processform.h"
#include "diagnostics/kvrassert.h"
#include "diagnostics/waitcursor.h"
#include "platform/application.h"
#include "platform/currentprompter.h"
#include "platform/qtcursorhook.h"
#include "platform/qtlogview.h"
#include "platform/recordingprinter.h"
#include "reports/pageframe.h"
#include "service/factorytest/factorytestprint.h"
#include "support/qtestmain.h"

using namespace kvr::app;

namespace {

// Qt Test cases drive each dialog class through its public widgets and members, checking what it
// shows and what it writes back, along with the process-wide wait cursor, log view, assertion
// report and application exception handling. Several tests replace a global for their own length
// (the prompter via setPrompter, the cursor hook, the message hook and debugger probe, the
// exception presenter, the XDG_DATA_HOME variable) and put it back or clear it at the end, so the
// next test starts from the default. Thrower puts exceptions into the event loop. RunDialogsTest
// builds the TKVRApplication before the test object.
class Thrower : public QObject {
public:
    // Throws a std::runtime_error for QEvent::User and a plain int for User + 1, so both a
    // standard exception and a non-standard thrown value reach the application; every other event
    // goes to the base class.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("handler failed");
        if (e->type() == QEvent::User + 1)
            throw 42;
        return QObject::event(e);
    }
};

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Closing is refused while the bar is below its maximum. The free rule is checked first, then
    // the same rule through close(), Escape and reject(): at 40 of 100 the window stays up, and at
    // 100 Escape hides it.
    void progressWindowCannotBeClosedEarly()
    {
        TProcessForm form;
        QVERIFY(ProcessMayClose(false, 0, 100));
        QVERIFY(!ProcessMayClose(true, 99, 100));
        QVERIFY(ProcessMayClose(true, 100, 100));

        form.show();
        form.ProgressBar->setValue(40);
        QVERIFY(!form.close());
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        form.reject();
        QVERIFY(form.isVisible());

        form.ProgressBar->setValue(100);
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QVERIFY(form.close()); // hidden: always allowed
        QCOMPARE(form.windowTitle(), QString("Process"));
        // The fixed title and size are part of what the test pins down.
        QCOMPARE(form.size(), QSize(407, 33));
    }

    // RowSource is asked again at each show. The lambda captures rows by reference, so clearing
    // rows between the two showings gives an empty list the second time.
    void checkListShowsTheRowsAnewAtEveryShowing()
    {
        TCFGLockForm form;
        std::vector<CheckListRow> rows{{"Studio 1", "Too many summing buses", "Please remove some"}};
        form.RowSource = [&] { return rows; };
        form.show();
        QCOMPARE(form.List->topLevelItemCount(), 1);
        QCOMPARE(form.List->topLevelItem(0)->text(1), QString("Too many summing buses"));
        form.hide();
        rows.clear();
        form.show();
        QCOMPARE(form.List->topLevelItemCount(), 0);
        QCOMPARE(form.List->headerItem()->text(2), QString("Possible solution"));
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }

    // The list marks its current row whole: reached with the keyboard, the row is marked across
    // all three cells alike, not in its first cell only.
    void checkListMarksTheWholeCurrentRow()
    {
        TCFGLockForm form;
        form.RowSource = [] {
            return std::vector<CheckListRow>{{"Studio 1", "Too many summing buses", "Please remove some"},
                                             {"Studio 2", "Too many output functions", "Please remove some"}};
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTreeWidget& list = *form.List;
        // Presses Tab at most three times until the list has focus, each time on the current focus
        // widget, or on the form if nothing has focus.
        for (int tab = 0; tab < 3 && !list.hasFocus(); ++tab)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, Qt::Key_Tab);
        QVERIFY(list.hasFocus());
        // Two Down presses from the start make the second row current.
        QTest::keyClick(&list, Qt::Key_Down);
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.currentItem(), list.topLevelItem(1));
        const QRect row = list.visualItemRect(list.topLevelItem(1));
        const QImage shot = list.viewport()->grab().toImage();
        // The row's marking along its top edge: the same in each cell.
        const auto colourAt = [&](int x) { return shot.pixelColor(x * shot.width() / list.viewport()->width(), row.top() * shot.height() / list.viewport()->height()); };
        for (int c = 1; c < 3; ++c) {
            // 10 pixels into each section keeps the sample off the border between cells; cells 1
            // and 2 must match cell 0.
            const int x = list.header()->sectionViewportPosition(c) + 10;
            QCOMPARE(colourAt(x), colourAt(list.header()->sectionViewportPosition(0) + 10));
        }
    }

    void aboutBoxShowsTheVersion()
    {
        TAboutForm form;
        // The version is packed as major << 16 | minor and patch << 16 | build, so 5.1.9 build 409
        // gives (5 << 16) | 1 and (9 << 16) | 409.
        QCOMPARE(form.Label9->text(), QString("Version 5.1.9 Build 409"));
        QCOMPARE(form.FFileVersionMS, (5u << 16) | 1u);
        QCOMPARE(form.FFileVersionLS, (9u << 16) | 409u);
        QCOMPARE(form.Label8->text(), QString("Cordex4"));
        QVERIFY(form.Label6->text().contains(", "));

        // Built with nullptr and two zeros, the box leaves the version label empty and the fields
        // at zero, while the product name still shows.
        TAboutForm none(nullptr, 0, 0);
        QVERIFY(none.Label9->text().isEmpty());
        QCOMPARE(none.FFileVersionMS, 0u);
        QCOMPARE(none.Label8->text(), QString("Cordex4"));
    }

    // Every place that names the maker names the same one: the about box's contact lines and
    // links, the support mail it writes, the printed title block and the factory test protocol's
    // footer.
    void contactDetailsAreTheSameEverywhere()
    {
        QTemporaryDir data;
        // Points the user data location at a temporary folder so anything written there during the
        // test is removed with it; the variable is cleared at the end.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        TAboutForm form;
        QStringList about;
        // The group's labels other than the mail and web labels are taken as the address lines, in
        // findChildren order, and must equal the title block's first five lines.
        for (const QLabel* line : form.findChild<QGroupBox*>("GroupBox2")->findChildren<QLabel*>())
            if (line != form.Label11 && line != form.Label13)
                about << line->text();
        const QString mailbox = form.Label11->text();
        const QString web = form.Label13->text();
        QVERIFY(mailbox.contains('@'));

        QStringList titleBlock;
        for (const std::string& line : kvr::reports::TitleBlockAddress)
            titleBlock << QString::fromStdString(line);
        QCOMPARE(titleBlock.mid(0, 5), about);
        QCOMPARE(titleBlock[5], "E-mail: " + mailbox);

        QByteArray mail;
        // The first callable receives the path of the written mail, reads it, deletes it and
        // reports success; the second always reports failure.
        form.Mail = {[&](const QString& path) {
                         QFile file(path);
                         file.open(QIODevice::ReadOnly);
                         mail = file.readAll();
                         file.remove();
                         return true;
                     },
                     [](const QString&) { return false; }};
        QTest::mouseClick(form.Label11, Qt::LeftButton);
        // The first line up to CRLF is the To header, which must end in the mailbox in angle
        // brackets.
        const QByteArray to = mail.left(mail.indexOf("\r\n"));
        QVERIFY2(to.startsWith("To: ") && to.endsWith("<" + mailbox.toLatin1() + ">"), to.constData());

        // The recording printer keeps the texts of each page. One page header is printed for page
        // 1 using a layout computed from the page size, and the web label's text must be among
        // that page's texts.
        kvr::platform::RecordingPrinter printer;
        kvr::service::TTextDocument doc;
        printer.BeginDoc();
        kvr::service::PrintPageHeader(printer, doc, kvr::service::ComputePrintLayout(printer.PageWidth(), printer.PageHeight(), false),
                                      {"ABCD", "EMU1", "now"}, "Overview", 1);
        printer.EndDoc();
        const auto footer = printer.Jobs.at(0).Pages.at(0).texts();
        QVERIFY(std::find(footer.begin(), footer.end(), web.toStdString()) != footer.end());
        qunsetenv("XDG_DATA_HOME");
    }

    // With no mail program the click on the mail address says where the request was written and
    // what address to write to, and the written request stays.
    void aboutBoxMailWithoutAMailProgramTellsWhereTheRequestIs()
    {
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        auto scripted = std::make_unique<kvr::platform::ScriptedPrompter>();
        // The raw pointer is kept before ownership moves into setPrompter and is used to read the
        // recorded prompts until setPrompter(nullptr).
        auto* prompts = scripted.get();
        kvr::platform::setPrompter(std::move(scripted));
        TAboutForm form;
        // With both callables failing, the click closes the form and gives exactly one prompt.
        form.Mail = {[](const QString&) { return false; }, [](const QString&) { return false; }};
        form.show();
        QTest::mouseClick(form.Label11, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QCOMPARE(prompts->records().size(), std::size_t{1});
        const QString told = prompts->records()[0].text;
        QVERIFY2(told.contains(form.Label11->text()), qPrintable(told));
        // The file path is read from between the message's first pair of double quotes. It must
        // end in .eml and still exist, and it is then deleted.
        const qsizetype from = told.indexOf('"') + 1;
        const QString file = told.mid(from, told.indexOf('"', from) - from);
        QVERIFY2(file.endsWith(".eml") && QFile::exists(file), qPrintable(told));
        QFile::remove(file);
        kvr::platform::setPrompter(nullptr);
        qunsetenv("XDG_DATA_HOME");
    }

    // Button1 is enabled only while ListBox1 has a selection. Emitting itemDoubleClicked directly
    // checks that a double click accepts the dialog.
    void deviceSelectionEnablesSelectWithASelection()
    {
        TDevSelForm form;
        form.show();
        QVERIFY(!form.Button1->isEnabled());
        form.ListBox1->addItem("Studio 1");
        form.ListBox1->setCurrentRow(0);
        QVERIFY(form.Button1->isEnabled());
        form.ListBox1->clearSelection();
        QVERIFY(!form.Button1->isEnabled());

        bool accepted = false;
        connect(&form, &QDialog::accepted, [&] { accepted = true; });
        emit form.ListBox1->itemDoubleClicked(form.ListBox1->item(0));
        QVERIFY(accepted);
    }

    // exec() blocks, so singleShot(0) runs the checks and clicks inside its modal loop. Check
    // boxes write to FPrefs at once, and edit fields and up-downs only on OK.
    void optionsCheckBoxesWriteAtOnceEditFieldsOnlyOnOk()
    {
        TOptionForm form;
        TPreferences prefs = TPreferences::Defaults();
        prefs.SetAutoSave(true);
        prefs.SetAutoSaveInterval(20);
        form.FPrefs = prefs;

        QTimer::singleShot(0, &form, [&] {
            // When the dialog opens, tab 2 is hidden and TabSheet2 is current.
            QVERIFY(!form.PageControl1->isTabVisible(2));
            QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet2);
            QCOMPARE(form.Edit2->text(), QString("20"));
            QCOMPARE(form.Edit3->text(), QString("5"));
            QVERIFY(form.UpDown1->isEnabled());
            form.CheckBox3->click();            // switch automatic save off
            QVERIFY(!form.UpDown1->isEnabled());
            form.UpDown2->StepBy(3);            // levels 8, an edit field
            form.CheckBox4->click();
            QCOMPARE(form.Edit4->text(), QString("365"));
            form.Button1->click();              // Cancel
        });
        // After Cancel, AutoSave is already off from the check box, while backup levels stay 5
        // despite the step to 8 and the interval stays 20.
        QCOMPARE(form.exec(), int(QDialog::Rejected));
        QVERIFY(!form.FPrefs.AutoSave());
        QCOMPARE(form.FPrefs.BackupLevels(), 5);
        QCOMPARE(form.FPrefs.AutoSaveInterval(), 20);

        // FitOptions is set to 2 before the second run and reads 0 after OK, so accepting replaces
        // it with the form's own value.
        form.FPrefs.SetFitOptions(2);
        QTimer::singleShot(0, &form, [&] {
            form.UpDown2->SetPosition(9);
            // From position 9 a further step leaves 9, which OK then writes as the backup levels.
            form.UpDown2->StepBy(1); // no wrap
            // Leaving the field with 400 brings it back to 365, the largest value this test
            // accepts.
            form.Edit4->setText("400");
            form.Edit4Exit();
            QCOMPARE(form.Edit4->text(), QString("365"));
            form.Button2->click(); // OK
        });
        QCOMPARE(form.exec(), int(QDialog::Accepted));
        QCOMPARE(form.FPrefs.BackupLevels(), 9);
        QCOMPARE(form.FPrefs.LogAge(), 365);
        QCOMPARE(form.FPrefs.FitOptions(), 0);
    }

    // A log age of 0 unchecks the box and disables the field.
    void logAgeOfZeroUnchecksTheBox()
    {
        TOptionForm form;
        form.show();
        form.CheckBox4->setChecked(true);
        form.Edit4->setText("0");
        form.Edit4Exit();
        QVERIFY(!form.CheckBox4->isChecked());
        QVERIFY(!form.Edit4->isEnabled());
    }

    void missingFolderIsReportedAndShortened()
    {
        auto scripted = std::make_unique<kvr::platform::ScriptedPrompter>();
        auto* prompts = scripted.get();
        kvr::platform::setPrompter(std::move(scripted));
        TOptionForm form;
        // A folder that does not exist gives exactly one prompt, and the field ends up naming an
        // existing folder or empty.
        form.FolderEdit->setText("/tmp/xy-no-such-folder-at-all");
        form.FolderEditExit();
        QCOMPARE(prompts->records().size(), std::size_t{1});
        QCOMPARE(prompts->records()[0].text, QString("The path you entered was not found!"));
        QVERIFY(QFileInfo(form.FolderEdit->text()).isDir() || form.FolderEdit->text().isEmpty());
        // A trailing slash is dropped without a further prompt, so the count stays at 1.
        form.FolderEdit->setText("/tmp/");
        form.FolderEditExit();
        QCOMPARE(form.FolderEdit->text(), QString("/tmp"));
        QCOMPARE(prompts->records().size(), std::size_t{1});
        kvr::platform::setPrompter(nullptr);
    }

    // Nested wait cursors set the override cursor once and remove it after the outer one ends. If
    // an override cursor is already set, a wait cursor leaves it as it is.
    void waitCursorsShowTheHourglassOnce()
    {
        kvr::diag::SetCursorHook(std::make_shared<kvr::platform::QtCursorHook>());
        QVERIFY(!QGuiApplication::overrideCursor());
        {
            TWaitCursor outer;
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            {
                TWaitCursor inner(true);
                QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            }
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        QVERIFY(!QGuiApplication::overrideCursor());

        QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor); // someone drags
        {
            TWaitCursor wait;
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
        }
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
        QGuiApplication::restoreOverrideCursor();
        kvr::diag::SetCursorHook(nullptr);
    }

    void logLinesShowInTheMemoUntilItIsGone()
    {
        // The memo is deleted by hand later, so the view must detect that it is gone.
        auto* memo = new QPlainTextEdit;
        auto view = std::make_shared<kvr::platform::QtLogView>(memo);
        TKVRLog log;
        log.Enabled = true;
        // With FlushLimit 3 and FlushLeft 1, the fourth message leaves one block, the last line.
        log.FlushLimit = 3;
        log.FlushLeft = 1;
        log.FSetMemo(view);
        log.Message("one", 0);
        log.Message("two", 0);
        QCOMPARE(memo->toPlainText().count('\n'), 1);
        QVERIFY(memo->toPlainText().endsWith(" two"));
        log.Message("three", 0);
        log.Message("four", 0); // the flush leaves the last line
        QCOMPARE(memo->blockCount(), 1);
        QVERIFY(memo->toPlainText().endsWith(" four"));
        delete memo;
        QVERIFY(!view->IsAlive());
        // Once the memo is deleted, logging still runs without a view.
        log.Message("five", 0); // no view any more
        log.Enabled = false;
    }

    void assertionReportIsShownOnceThenRaised()
    {
        auto scripted = std::make_unique<kvr::platform::ScriptedPrompter>();
        auto* prompts = scripted.get();
        kvr::platform::setPrompter(std::move(scripted));
        // The previous hook and probe are kept so they can be restored before any comparison. The
        // probe reports no debugger.
        const auto previousHook = kvr::diag::SetPlainMessageHook(kvr::platform::ShowAssertionReport);
        const auto previousProbe = kvr::diag::SetDebuggerProbe([] { return false; });
        QString raised;
        try {
            // One failed assertion must show one message with function, line and condition, then
            // throw EAssertionFailed whose what() equals the shown text.
            AssertionFailed("src/kvrdata/blockvalue.h", "TBString<N>::SetLength", 42, "Len < 40");
        } catch (const EAssertionFailed& e) {
            raised = QString::fromLatin1(e.what());
        }
        kvr::diag::SetPlainMessageHook(previousHook);
        kvr::diag::SetDebuggerProbe(previousProbe);
        QCOMPARE(prompts->records().size(), std::size_t{1});
        QCOMPARE(prompts->records()[0].kind, kvr::platform::ScriptedPrompter::Record::Message);
        QVERIFY(prompts->records()[0].text.contains("Function: TBString<N>::SetLength\nLine: 42\nCondition: Len < 40"));
        QCOMPARE(raised, prompts->records()[0].text);
        kvr::platform::setPrompter(nullptr);
    }

    void exceptionsOfHandlersAreShownAndTheLoopGoesOn()
    {
        QStringList shown;
        // The presenter collects messages in place of showing them.
        kvr::platform::TKVRApplication::SetExceptionPresenter([&](const QString& m) { shown.push_back(m); });
        Thrower thrower;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(QEvent::User + 1)));
        // Both events are handled in one pass. The std::exception gives its message and the int
        // gives an empty string, and the second event still runs after the first one threw.
        QCoreApplication::processEvents();
        QCOMPARE(shown, QStringList({"handler failed", ""}));
        kvr::platform::TKVRApplication::SetExceptionPresenter({});
    }
};

// The application is created before the test object and lives until qExec returns, since widgets
// need an application to exist.
static int RunDialogsTest(int argc, char** argv)
{
    kvr::platform::TKVRApplication app(argc, argv);
    DialogsTest test;
    return QTest::qExec(&test, argc, argv);
}

KVR_QTEST_RUN(RunDialogsTest)

#include "dialogs_qtest.moc"
