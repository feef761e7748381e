// "Watches" asks for the device to watch in the connection dialog, as the main window's command
// opens it: the device the server hears stands chosen, so that Return starts watching it at
// once, as Return in the dialog of Load to Device does with the device of the project.
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

#include "app/connectdialog.h"
#include "app/watchwindow.h"
#include "commserver/fakecommserver.h"
#include "controls/shownrow.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/settingsstore.h"
#include "service/qtest/fakeserverhost.h"
#include "service/statusmsg.h"
#include "service/watch/watchform.h"
#include "support/qtestmain.h"

class WatchConnectionTest : public QObject {
    Q_OBJECT

private slots:
    void returnInTheWatchesDialogWatchesTheDeviceListed()
    {
        kvr::platform::setSettingsStore(std::make_unique<kvr::platform::MemorySettingsStore>());
        kvr::platform::setPrompter(std::make_unique<kvr::platform::ScriptedPrompter>());
        const QTemporaryDir folder;
        const QString working = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path())); // the watch list is kept in the working folder
        kvr::model::TProject project;
        project.AddDevice();
        servicetest::Status frame;
        frame.Name = "STUDIO MIX";
        frame.Did = project.Device(0)->GetDeviceID();
        frame.Modules = {{1001, 2, 0}};
        auto server = std::make_shared<kvr::commserver::FakeCommServer>();
        server->setBroadcasts(servicetest::Collection({servicetest::StatusMsg(frame)}));

        QWidget owner;
        int chosen = -2;
        bool returned = false;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<kvr::app::TKVRConnectionDlg*>(QApplication::activeModalWidget()) != nullptr);
            auto* dialog = static_cast<kvr::app::TKVRConnectionDlg*>(QApplication::activeModalWidget());
            QTRY_COMPARE(dialog->DeviceList->topLevelItemCount(), 1);
            chosen = kvr::controls::shownRow(dialog->DeviceList);
            QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : dialog, Qt::Key_Return);
            returned = !dialog->isVisible();
            if (!returned)
                dialog->reject();
        });
        QPointer<kvr::service::TWatchForm> watch = kvr::app::OpenWatchWindow(
            &owner, [&project] { return &project; }, [&folder] { return folder.filePath("studio.kvp").toStdString(); },
            servicetest::FakeClientServices(server, std::make_shared<std::uint64_t>(1000)), {});
        watch->show();
        QTRY_VERIFY(returned || watch == nullptr || !watch->isVisible());
        QCOMPARE(chosen, 0);
        QVERIFY2(returned, "Return left the dialog open");
        QVERIFY(watch != nullptr);
        QVERIFY(watch->windowTitle().startsWith("Watching device"));
        watch->close();
        QDir::setCurrent(working);
        kvr::platform::setPrompter(nullptr);
    }
};

KVR_QTEST_MAIN(WatchConnectionTest)
#include "watchconnection_qtest.moc"
