// The project summary dialog over the fake server: rows after the first tick, the serial-number
// edits by row, "Generate!" appending to the output page, save and copy, and Escape.
#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "commserver/fakecommserver.h"
#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "service/qtest/fakeserverhost.h"
#include "service/qtest/lateserver.h"
#include "service/statusmsg.h"
#include "service/summary/ibform.h"
#include "service/summary/projectsummary.h"
#include "support/qtestmain.h"
#include "support/titlebar.h"

using namespace kvr::service;

namespace {

void AddDevice(kvr::model::TProject& P, const std::string& Name, std::uint32_t Did, int Dummy, std::uint8_t Power)
{
    auto* d = P.Device(P.AddDevice());
    auto h = d->GetHeader();
    std::fill(h.begin() + 16, h.begin() + 52, 0);
    std::copy(Name.begin(), Name.end(), h.begin() + 16);
    kvr::writeBE32(h, 78, Did);
    h[97] = Power;
    h[106] = static_cast<std::uint8_t>(Dummy);
    d->SetHeader(h, false);
}

// A show of two devices, the frame "Studio 1", whose status the server has collected, and the
// panel "Desk", offline; the server that has collected it.
std::shared_ptr<kvr::commserver::FakeCommServer> StudioOnline(kvr::model::TProject& P)
{
    P.SetName("Show");
    AddDevice(P, "Studio 1", 1, 0, 0);
    AddDevice(P, "Desk", 2, 78, 0);
    auto server = std::make_shared<kvr::commserver::FakeCommServer>();
    server->setBroadcasts(servicetest::Collection({servicetest::StatusMsg({0x0A0B0C, "Studio 1", "ABCD", 1, 0x7F000002, {}})}));
    return server;
}

// The dialog's time and waits on the test's clock: a wait ends at once, its time gone.
TSummaryServices ClockedWaits(const std::shared_ptr<std::uint64_t>& Clock)
{
    return {[Clock] { return *Clock += 25; }, [] {}, nullptr, [Clock](const std::function<bool()>& Done, unsigned Ms) {
                if (!Done())
                    *Clock += Ms;
            }};
}

// The program's prompter replaced by a script, for the answers a test gives.
kvr::platform::ScriptedPrompter* ScriptPrompts()
{
    auto script = std::make_unique<kvr::platform::ScriptedPrompter>();
    auto* prompts = script.get();
    kvr::platform::setPrompter(std::move(script));
    return prompts;
}

} // namespace

class IBFormTest : public QObject {
    Q_OBJECT

private slots:
    void rowsEditsGenerateSaveAndCopy()
    {
        kvr::model::TProject project;
        auto header = project.GetHeader();
        kvr::writeBE32(header, 88, 0x41424344);
        project.SetHeader(header);
        auto server = StudioOnline(project);
        auto clock = std::make_shared<std::uint64_t>(1000);
        const kvr::client::TClientServices cs = servicetest::FakeClientServices(server, clock);
        auto* prompts = ScriptPrompts();

        TIBForm form(project, std::make_unique<TKVRCommunicationClient>(nullptr, cs), ClockedWaits(clock));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QString("Create project summary"));
        QCOMPARE(form.txtPRID->text(), QString("Show (ABCD)"));
        QCOMPARE(form.txtCustomer->text(), QString("Customer"));
        QTRY_COMPARE(form.DevList->topLevelItemCount(), 2);
        QCOMPARE(form.DevList->topLevelItem(0)->text(4), QString("yes"));
        QCOMPARE(form.DevList->topLevelItem(0)->text(6), QString("0A0B0C"));
        QCOMPARE(form.DevList->topLevelItem(1)->text(2), QString("-"));

        // A frame without an extra power supply frame: its edit says so and stays disabled.
        const auto click = [&form](int Row) {
            const QRect r = form.DevList->visualItemRect(form.DevList->topLevelItem(Row));
            QTest::mouseClick(form.DevList->viewport(), Qt::LeftButton, {}, r.center());
        };
        click(0);
        QVERIFY(form.txtFrameSN->isEnabled());
        QVERIFY(!form.txtPowerSN->isEnabled());
        QCOMPARE(form.txtPowerSN->text(), QString("not used"));
        form.txtFrameSN->selectAll();
        QTest::keyClicks(form.txtFrameSN, "F-42");
        QCOMPARE(form.DevList->topLevelItem(0)->text(2), QString("F-42"));
        QVERIFY2(form.DevList->topLevelItem(0)->isSelected(), "the row stays selected");
        click(1);
        QVERIFY(!form.txtFrameSN->isEnabled());
        QCOMPARE(form.txtFrameSN->text(), QString());

        // The panel is offline: the question, Yes, then "Done.".
        prompts->answer(kvr::platform::Answer::Yes);
        prompts->answer(kvr::platform::Answer::Ok);
        form.btnGen->click();
        QCOMPARE(prompts->records().size(), std::size_t(2));
        QCOMPARE(form.PageControl1->currentIndex(), 1);
        QVERIFY(form.btnGen->isEnabled());
        const QString text = form.Out->toPlainText();
        QVERIFY(text.contains("Device Studio 1\n"));
        QVERIFY(text.contains("  DSP Frame SN          : F-42\n"));
        QVERIFY(text.contains("Desk not available"));

        // Tab leaves the text it is read in for the buttons, and writes no tab into it.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Out->setFocus();
        QTest::keyClick(form.Out, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Button1));
        QCOMPARE(form.Out->toPlainText(), text);

        QTemporaryDir dir;
        const QString path = dir.path() + "/summary.txt";
        prompts->file(path);
        form.Button1->click();
        QCOMPARE(prompts->records().back().kind, kvr::platform::ScriptedPrompter::Record::SaveFile);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), "\xEF\xBB\xBF" + (text + "\n").toUtf8());

        form.Button3->click();
        QCOMPARE(QApplication::clipboard()->text(), text);

        QVERIFY(form.grab().toImage().save(QDir::current().filePath("ibform.png")));
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        kvr::platform::setPrompter(nullptr);
    }

    // "Generate!" clicked while the list's own read of the broadcasts waits for a late server is
    // carried out once that wait is over: every frame is scanned, none is listed as not available.
    void aGenerateInTheListsWaitRunsAfterIt()
    {
        kvr::model::TProject project;
        auto header = project.GetHeader();
        kvr::writeBE32(header, 88, 0x41424344); // ABCD, the project of the broadcast
        project.SetHeader(header);
        project.SetName("Show");
        AddDevice(project, "Studio 1", 1, 0, 0);
        auto server = std::make_shared<servicetest::LateServer>();
        server->setBroadcasts(servicetest::Collection({servicetest::StatusMsg({0x0A0B0C, "Studio 1", "ABCD", 1, 0x7F000002, {}})}));
        auto clock = std::make_shared<std::uint64_t>(1000);
        const kvr::client::TClientServices cs = servicetest::FakeClientServices(server, clock);
        auto* prompts = ScriptPrompts();
        prompts->answer(kvr::platform::Answer::Ok); // "Done."

        TIBForm form(project, std::make_unique<TKVRCommunicationClient>(nullptr, cs),
                     {[clock] { return *clock += 25; }, [] { QCoreApplication::processEvents(); }, nullptr});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(form.DevList->topLevelItemCount(), 1);
        QTRY_COMPARE(form.DevList->topLevelItem(0)->text(4), QString("yes"));

        bool clicked = false;
        bool ranInTheWait = true;
        server->Meanwhile = [&] {
            // The click comes among the events the wait lets through.
            QTimer::singleShot(0, &form, [&] {
                clicked = true;
                form.btnGen->click();
                ranInTheWait = form.Summary().Running() || !form.Summary().LastRun.empty();
            });
        };
        QTRY_VERIFY(!server->Meanwhile); // the list's next refresh
        QVERIFY(clicked);
        QVERIFY2(!ranInTheWait, "the scan waits for the list's read to end");
        QTRY_VERIFY(!form.Summary().LastRun.empty());
        const QString text = form.Out->toPlainText();
        QVERIFY2(text.contains("Device Studio 1\n"), qPrintable(text));
        QVERIFY2(!text.contains("not available"), qPrintable(text));
        QCOMPARE(prompts->records().size(), std::size_t(1));
        kvr::platform::setPrompter(nullptr);
    }

    // The boxes "Generate!" shows on the screen, its question and its closing "Done.", say in
    // their title bars whose they are: the program's name, not an empty title, and whole, in the
    // desktop's bold face beside the bar's icon and buttons, however short the box's text.
    void theBoxesOfGenerateAreTitled()
    {
        kvr::model::TProject project;
        auto server = StudioOnline(project);
        auto clock = std::make_shared<std::uint64_t>(1000);
        kvr::platform::setPrompter(std::make_unique<kvr::platform::QtPrompter>());
        TIBForm form(project, std::make_unique<TKVRCommunicationClient>(nullptr, servicetest::FakeClientServices(server, clock)),
                     ClockedWaits(clock));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(form.DevList->topLevelItemCount(), 2);
        QStringList titles;
        QStringList texts;
        QStringList narrow;
        std::function<void()> answer = [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                titles << box->windowTitle();
                texts << box->text();
                if (box->width() < kvr::testsupport::LeastTitleBarWidth(*box))
                    narrow << QString("\"%1\" %2 wide").arg(box->windowTitle()).arg(box->width());
                box->done(box->text().contains("Done.") ? QMessageBox::Ok : QMessageBox::Yes);
            }
            if (titles.size() < 2)
                QTimer::singleShot(10, this, answer);
        };
        QTimer::singleShot(0, this, answer);
        form.btnGen->click();
        QTRY_COMPARE(titles.size(), 2);
        QVERIFY(texts.front().contains("Not all devices are available."));
        QVERIFY(texts.back().contains("Done."));
        QVERIFY(!QApplication::applicationName().isEmpty());
        QCOMPARE(titles, QStringList({QApplication::applicationName(), QApplication::applicationName()}));
        QVERIFY2(narrow.isEmpty(), qPrintable(narrow.join(", ")));
        kvr::platform::setPrompter(nullptr);
    }

    // While "Generate!" waits for a device that does not connect, Escape stops the scan and the
    // dialog stays; Close stops it first and then closes the dialog. Either way what was
    // gathered is written out and no "Done." comes after.
    void aRunStopsBeforeTheDialogCloses_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("Escape") << false;
        QTest::newRow("Close") << true;
    }
    void aRunStopsBeforeTheDialogCloses()
    {
        QFETCH(bool, close);
        kvr::model::TProject project;
        project.SetName("Show");
        AddDevice(project, "Studio 1", 1, 0, 0);
        AddDevice(project, "Studio 2", 2, 0, 0);
        auto server = std::make_shared<kvr::commserver::FakeCommServer>();
        server->scriptResults(kvr::commserver::RpcMethod::OpenConnection, {1}); // Studio 1 does not connect
        auto clock = std::make_shared<std::uint64_t>(1000);
        const kvr::client::TClientServices cs = servicetest::FakeClientServices(server, clock);
        auto* prompts = ScriptPrompts();

        // The program's own wait: the event loop runs, a connection may take 5000 ms.
        TIBForm form(project, std::make_unique<TKVRCommunicationClient>(nullptr, cs),
                     {[clock] { return *clock += 25; }, [] { QCoreApplication::processEvents(); }, nullptr});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        prompts->answer(kvr::platform::Answer::Yes); // not all devices are available
        bool openWhileRunning = false;
        QString shownProgress;
        QTimer::singleShot(300, &form, [&] {
            shownProgress = form.lblProgress->text();
            QVERIFY(form.btnStop->isEnabled());
            if (close)
                form.Button2->click();
            else
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, Qt::Key_Escape);
            openWhileRunning = form.isVisible();
        });
        form.btnGen->click();
        const auto& calls = server->calls();
        QVERIFY2(std::count_if(calls.begin(), calls.end(),
                               [](const auto& c) { return c.method == kvr::commserver::RpcMethod::OpenConnection; }) == 1,
                 "the scan stopped within its first wait: the second device was never tried");
        QCOMPARE(shownProgress, QString("Device 1 of 2: Studio 1"));
        QVERIFY2(openWhileRunning, "the dialog does not close while the scan runs");
        QCOMPARE(form.isVisible(), !close);
        QVERIFY2(prompts->records().size() == 1, "the question only, no \"Done.\"");
        QVERIFY(form.Out->toPlainText().contains("Number of Devices: 2"));
        QVERIFY(!form.btnStop->isEnabled());
        QVERIFY(form.btnGen->isEnabled());
        if (close)
            QCOMPARE(form.result(), 1);
        else
            QCOMPARE(form.lblProgress->text(), QString("Stopped."));
        kvr::platform::setPrompter(nullptr);
    }
};

KVR_QTEST_MAIN(IBFormTest)
#include "ibform_qtest.moc"
