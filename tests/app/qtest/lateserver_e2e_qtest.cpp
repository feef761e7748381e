// The main window and the maintenance window with a server that answers late: a relay of the
// test's own stands between the program and its server (it holds the server's folder, as the
// server does) and holds the server's answers back in three ways: each whole answer held; each
// cut in pieces, each held; short delays with a stall. Every command is given while only the
// program's own periodic reads wait for their answers, as a person's click comes then. Each is
// carried out or refused in true words: nothing says "while processing" with nothing of the
// person's running, no transfer ends without a word, no box says that the server does not
// respond, and the project summary lists every frame it scanned.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <functional>
#include <memory>

#include <sys/stat.h>

#include "app/appforms.h"
#include "app/mainform.h"
#include "app/processform.h"
#include "app/qtmodelhost.h"
#include "client/commanddispatch.h"
#include "client/kvrcommunicationclient.h"
#include "commserver/commserverproxy.h"
#include "diagnostics/busywait.h"
#include "diagnostics/fileaccess.h"
#include "diagnostics/kvrinfoformat.h"
#include "model/device.h"
#include "model/modelhost.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/settingsstore.h"
#include "service/maintenance/mtnform.h"
#include "service/maintenance/mtnmessages.h"
#include "service/moduleinfo/moduleinfoform.h"
#include "service/summary/ibform.h"
#include "support/goahead.h"
#include "support/laterelay.h"
#include "support/loopbackprograms.h"
#include "support/modalwatch.h"
#include "support/projectfixture.h"
#include "support/qtestmain.h"
#include "support/transferrun.h"

using namespace kvr::app;
using kvr::testsupport::GoAhead;

namespace {

// How the relay holds the server's answers back, scaled down from what a person meets (answers
// 0.5 to 3 s late, a stall of 5 s) to what keeps the test short and the verdicts the same.
LateShape Shape(int Kind)
{
    switch (Kind) {
    case 0: return LateShape{{60, 150, 240, 100}, 1, 0, 0};
    case 1: return LateShape{{20, 70, 40, 90, 30}, 3, 0, 0};
    default: return LateShape{{0, 10, 20, 5}, 1, 6000, 2500};
    }
}

} // namespace

class LateServerE2E : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    LoopbackPrograms programs;
    std::unique_ptr<kvr::diag::FileLock> lock;
    std::unique_ptr<LateRelay> relay;
    GoAhead* prompts = nullptr;
    QStringList shown; // the numbered messages, as they were shown
    QtModelHost host;
    TCX4AppForm* form = nullptr;

    std::string P(const char* name) const { return (dir.path() + '/' + name).toStdString(); }
    kvr::model::TProject& Project() { return *form->FProject->Model(); }

    // Gives Command once only the program's own periodic reads wait (their wait lets the events
    // through, and the command's event comes there); false when no such wait came.
    bool InABackgroundWait(const std::function<void()>& Command)
    {
        bool given = false;
        QTimer look;
        look.setInterval(1);
        connect(&look, &QTimer::timeout, [&] {
            if (given || !kvr::diag::OnlyBackgroundWaits())
                return;
            given = true;
            Command();
        });
        look.start();
        RunUntil([&] { return given; }, 30000);
        return given;
    }

    void SelectDevice(int device)
    {
        const auto& nodes = form->TreeNodes();
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].Level == 1 && nodes[i].Device == device)
                form->ProjectTree->setCurrentItem(form->TreeItem(static_cast<int>(i)));
        QTRY_COMPARE_WITH_TIMEOUT(form->FCurDevice, device, 10000);
    }

    // Loads the device to or from the emulated frame at Ip: the command given in a background
    // wait, the dialog answered once it shows. True once the command has ended.
    bool Transfer(int device, const char* command, const QString& ip)
    {
        SelectDevice(device);
        bool answered = false;
        kvr::testsupport::AnswerConnectionDialog(this, ip, [&] { answered = true; });
        if (!InABackgroundWait([&] { form->Action(command)->trigger(); }))
            return false;
        return RunUntil([&] { return answered && !form->FTransferRunning && !ProcessForm->isVisible(); }, 120000);
    }

    QStringList Said(qsizetype From) const { return prompts->Told.mid(From); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        kvr::model::TProject fixture;
        kvr::testsupport::FillFixtureProject(fixture, 0x41424344, {"North", "South"});
        fixture.SaveToDisk(P("studio.kvp"), true);
        const std::uint32_t did0 = fixture.Device(0)->GetDeviceID();
        const std::uint32_t did1 = fixture.Device(1)->GetDeviceID();

        // The server in its folder; the program finds the relay in the folder it is given, where
        // the relay holds the lock as a server does.
        const QString real = dir.path() + "/real";
        const QString late = dir.path() + "/late";
        const std::string error = programs.startWithDevicePort(
            KVR_RUREZ_PATH, real, {}, KVR_DEVEMU_PATH,
            [&](int port) {
                return QStringList{
                    QString("ip=127.0.0.2,port=%1,serial=0x1234,name=EMU1,pid=ABCD,did=%2,modules=1001:2:0/1002:3:0").arg(port).arg(did0),
                    QString("ip=127.0.0.3,port=%1,serial=0x5678,name=EMU2,pid=ABCD,did=%2,modules=2001:2:0").arg(port).arg(did1)};
            },
            200);
        QVERIFY2(error.empty(), error.c_str());
        QVERIFY(QDir().mkdir(late));
        QVERIFY(::chmod(late.toLocal8Bit().constData(), 0700) == 0);
        lock = std::make_unique<kvr::diag::FileLock>(kvr::commserver::serverLockPath(late.toStdString()));
        QVERIFY(lock->Take(std::chrono::milliseconds(1000)));
        relay = std::make_unique<LateRelay>(kvr::commserver::serverSocketPath(real.toStdString()),
                                            kvr::commserver::serverSocketPath(late.toStdString()), Shape(0));
        QVERIFY(relay->Ok());
        qputenv("KVR_RUREZ_DIR", late.toLocal8Bit());

        kvr::platform::setSettingsStore(std::make_unique<kvr::platform::MemorySettingsStore>());
        auto script = std::make_unique<GoAhead>();
        prompts = script.get();
        kvr::platform::setPrompter(std::move(script));
        kvr::testsupport::GoAheadWithNumberedMessages(shown);
        kvr::model::SetModelHost(&host);
        form = CreateApplicationForms();
        StartMaintenanceWindow();
        form->show();
        QVERIFY(form->FileCommands().OpenRecent(P("studio.kvp")));
        form->SetCommunicationClient(std::make_unique<TKVRCommunicationClient>(nullptr, kvr::client::SystemServices()));
        MtnForm->show();
        // Both frames online: their status broadcasts come through the relay.
        QVERIFY(RunUntil([&] { return Project().Device(0)->FOnline != 0 && Project().Device(1)->FOnline != 0; }, 30000));
        QTRY_COMPARE_WITH_TIMEOUT(MtnForm->ModuleVST->topLevelItemCount(), 2, 30000);
    }

    void cleanupTestCase()
    {
        if (relay)
            relay->Hurry();
        DestroyApplicationForms();
        kvr::model::SetModelHost(nullptr);
        InfoFormatter->SetMessagePresenter(nullptr);
        kvr::platform::setPrompter(nullptr);
        relay.reset();
        programs.stop();
        qunsetenv("KVR_RUREZ_DIR");
    }

    void commandsWhileThePeriodicReadsWait_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("each answer held") << 0;
        QTest::newRow("answers cut in pieces, each held") << 1;
        QTest::newRow("short delays with a stall") << 2;
    }

    void commandsWhileThePeriodicReadsWait()
    {
        QFETCH(int, kind);
        relay->SetShape(Shape(kind));
        const qsizetype told = prompts->Told.size();
        const qsizetype boxes = shown.size();

        // Save: the project is written.
        auto header = Project().Device(0)->GetHeader();
        Project().Device(0)->SetHeader(header, true);
        QVERIFY(form->FProject->IsChanged());
        QVERIFY(InABackgroundWait([&] { form->Action("Save1")->trigger(); }));
        QVERIFY2(RunUntil([&] { return !form->FProject->IsChanged(); }, 30000), qPrintable(Said(told).join(" | ")));

        // Load to Device and Load from Device: each runs to its end without a failure.
        QVERIFY2(Transfer(0, "LoadtoDevice1", "127.0.0.2"), qPrintable(Said(told).join(" | ")));
        QVERIFY2(Transfer(1, "LoadFromDevice1", "127.0.0.3"), qPrintable(Said(told).join(" | ")));

        // Create project summary: both frames are scanned and listed. The dialog is used as a person
        // uses it, a step at each look: "Generate!" once both frames show online, "Close" once the
        // summary is there.
        QString summary;
        QTimer steps;
        steps.setInterval(20);
        bool generated = false;
        connect(&steps, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<kvr::service::TIBForm*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            const auto online = [dialog] {
                return dialog->DevList->topLevelItemCount() == 2 && dialog->DevList->topLevelItem(0)->text(4) == "yes" &&
                       dialog->DevList->topLevelItem(1)->text(4) == "yes";
            };
            if (!generated && online()) {
                generated = true;
                dialog->btnGen->click();
            } else if (generated && !dialog->Summary().Running() && !dialog->Summary().LastRun.empty()) {
                summary = dialog->Out->toPlainText();
                dialog->Button2->click();
            }
        });
        steps.start();
        QVERIFY(InABackgroundWait([&] { form->Action("ProjSum")->trigger(); }));
        QVERIFY2(RunUntil([&] { return !summary.isEmpty(); }, 120000), qPrintable(Said(told).join(" | ") + " / " + shown.mid(boxes).join(" | ")));
        for (int i = 0; i < 2; ++i) {
            const QString device = "Device " + QString::fromStdString(Project().Device(i)->GetName());
            QVERIFY2(summary.contains(device), qPrintable(device + " in:\n" + summary));
        }
        QVERIFY2(!summary.contains("not available"), qPrintable(summary));

        // The maintenance window: a click on a frame connects to it, and its serial numbers come.
        QTreeWidgetItem* north = nullptr;
        for (int i = 0; i < MtnForm->ModuleVST->topLevelItemCount(); ++i)
            if (MtnForm->ModuleVST->topLevelItem(i)->text(0).contains("EMU1"))
                north = MtnForm->ModuleVST->topLevelItem(i);
        QVERIFY(north);
        // From another device first, so that the click is a change of connection.
        MtnForm->ModuleVST->setCurrentItem(nullptr);
        QVERIFY(InABackgroundWait([&] { MtnForm->ModuleVST->setCurrentItem(north); }));
        QVERIFY(RunUntil([&] { return MtnForm->Frame()->Connected(); }, 60000));
        QVERIFY(InABackgroundWait([&] { MtnForm->Action(kvr::service::MtnCommand::SerialNumbersActn)->trigger(); }));
        QVERIFY(RunUntil([&] { return MtnForm->ModuleInfoForm()->ModuleInfoMemo->toPlainText().contains("PN:  1002"); }, 60000));

        // Every command was carried out: none waits for its turn any more.
        QVERIFY(RunUntil([] { return !kvr::client::CommandsWaiting(); }, 10000));

        // What was said meanwhile: nothing of processing, of a server that does not respond, of a
        // module that did not answer, of a transfer that failed or of an identity not reported.
        for (const QString& line : Said(told)) {
            QVERIFY2(!line.contains("while processing"), qPrintable(line));
            QVERIFY2(!line.contains("not successful"), qPrintable(line));
            QVERIFY2(!line.contains("identity"), qPrintable(line));
            QVERIFY2(!line.contains("Could not connect"), qPrintable(line));
        }
        for (const QString& box : shown.mid(boxes)) {
            QVERIFY2(!box.contains("not responding"), qPrintable(box));
            QVERIFY2(!box.contains("failed to respond"), qPrintable(box));
        }
    }
};

KVR_QTEST_MAIN(LateServerE2E)
#include "lateserver_e2e_qtest.moc"
