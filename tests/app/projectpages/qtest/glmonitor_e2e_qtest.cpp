// The global logic monitor in the main window against the real communication server and the
// device emulator on loopback: a global logic state the emulated device sends lights its lamp.
#include <QAction>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

#include "support/loopbackprograms.h"
#include "app/appforms.h"
#include "app/mainform.h"
#include "app/projectpages/gllamp.h"
#include "app/projectpages/glprotoform.h"
#include "../studioproject.h"
#include "app/qtmodelhost.h"
#include "client/kvrcommunicationclient.h"
#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/modelhost.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/settingsstore.h"
#include "support/qtestmain.h"

using namespace kvr::app;

// Test slots run in declaration order against one main window, one server and one emulator. They
// share the members below from initTestCase to cleanupTestCase, and form is created and destroyed
// through the application forms pair.
class GLMonitorE2E : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    LoopbackPrograms programs;
    QtModelHost host;
    TCX4AppForm* form = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString folder = dir.path() + "/run";
        // The variable names the same folder the server is started in, and it stays set until
        // cleanupTestCase unsets it.
        qputenv("KVR_RUREZ_DIR", folder.toLocal8Bit());
        const std::string error = programs.startServerIn(KVR_RUREZ_PATH, folder);
        // An empty string means the server started; otherwise the text is the failure message.
        QVERIFY2(error.empty(), error.c_str());

        kvr::model::TProject fixture;
        kvr::app::test::MakeStudio(fixture, {"North"});
        const std::string file = (dir.path() + "/studio.kvp").toStdString();
        fixture.SaveToDisk(file, true);

        kvr::platform::setSettingsStore(std::make_unique<kvr::platform::MemorySettingsStore>());
        kvr::platform::setPrompter(std::make_unique<kvr::platform::ScriptedPrompter>());
        kvr::model::SetModelHost(&host);
        form = CreateApplicationForms();
        form->show();
        // The saved one-device studio is opened through the recent-files command, as a user would
        // open it.
        QVERIFY(form->FileCommands().OpenRecent(file));
        // The communication client is attached only after the project is open.
        form->SetCommunicationClient(std::make_unique<TKVRCommunicationClient>(nullptr, kvr::client::SystemServices()));

        const std::string started =
            programs.startEmulator(KVR_DEVEMU_PATH, {"ip=127.0.0.2,serial=0x1234,name=EMU1,pid=ABCD,did=1"}, 0);
        QVERIFY2(started.empty(), started.c_str());
    }

    void cleanupTestCase()
    {
        // The forms are destroyed while the model host and prompter they were created with are
        // still set.
        DestroyApplicationForms();
        kvr::model::SetModelHost(nullptr);
        kvr::platform::setPrompter(nullptr);
        programs.stop();
        qunsetenv("KVR_RUREZ_DIR");
    }

    void stateFromTheDeviceLightsItsLamp()
    {
        form->Action("GlobalLogicStates1")->trigger();
        QVERIFY(GLProtoForm->isVisible());
        // The client's poll takes the datagrams the server queued for it.
        QVERIFY(RunUntil([&] {
            // Each round sends the state again and waits for the emulator's acknowledgement before
            // events run, so the lamp check repeats until the monitor has picked a state up.
            programs.emulator->send("logic 1 4 1");
            programs.emulator->waitForLine("ok logic");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            return GLProtoForm->Lamp(4)->Color() == GLLampColor::Red;
        }));
        // Lamp index 4 is "GL 5": one-based in the text, zero-based in Lamp(). The IP is the
        // emulator's.
        QVERIFY(GLProtoForm->Memo1->toPlainText().contains("GL 5 (GL: 5) = 1 (by IP 127.0.0.2)"));
        programs.emulator->send("logic 1 4 0");
        // State 0 turns the lamp green, where state 1 turned it red.
        QVERIFY(RunUntil([&] { return GLProtoForm->Lamp(4)->Color() == GLLampColor::Green; }));
        // No state was ever sent for lamp 3, so it keeps its grey.
        QCOMPARE(int(GLProtoForm->Lamp(3)->Color()), int(GLLampColor::Grey));
    }
};

KVR_QTEST_MAIN(GLMonitorE2E)
#include "glmonitor_e2e_qtest.moc"
