// The main window against the real communication server and the device emulator on loopback:
// the connection dialog's device list, Load to Device and Load from Device, the identity
// question, a link cut in the middle of a read, the online state from broadcasts and the autosave.
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenuBar>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUdpSocket>
#include <QTreeWidget>

#include <functional>
#include <set>
#include <memory>

#include "support/qtestmain.h"
#include "support/transferrun.h"
#include "support/loopbackprograms.h"
#include "support/projectfixture.h"
#include "client/commanddispatch.h"
#include "diagnostics/busywait.h"
#include "app/appforms.h"
#include "app/cfglockform.h"
#include "app/connectdialog.h"
#include "app/mainform.h"
#include "app/processform.h"
#include "app/qtmodelhost.h"
#include "client/configtransfer.h"
#include "client/kvrcommunicationclient.h"
#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/modelhost.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/settingsstore.h"

using namespace kvr::app;
using kvr::platform::Answer;
using kvr::testsupport::AnswerConnectionDialog;
using kvr::testsupport::TypeFixedIP;

namespace {

// The text a message box shows, without the markup that sets its lines.
QString ShownText(const QMessageBox& Box)
{
    QTextDocument document;
    document.setHtml(Box.text());
    return document.toPlainText();
}

std::unique_ptr<TKVRCommunicationClient> NewClient()
{
    return std::make_unique<TKVRCommunicationClient>(nullptr, kvr::client::SystemServices());
}

} // namespace

class DeviceTransferE2E : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    int port = 0;
    LoopbackPrograms programs;
    kvr::platform::ScriptedPrompter* prompts = nullptr;
    QtModelHost host;
    TCX4AppForm* form = nullptr;
    std::uint32_t did0 = 0;
    std::uint32_t did1 = 0;

    std::string P(const char* name) const { return (dir.path() + '/' + name).toStdString(); }
    kvr::model::TProject& Project() { return *form->FProject->Model(); }
    kvr::model::TDevice& Device(int i) { return *Project().Device(i); }

    // The device image as the emulated device at Ip holds it; empty when it cannot be read.
    std::vector<std::uint8_t> EmulatorImage(const char* ip)
    {
        auto client = NewClient();
        client->TicksSend = 0;
        client->SetHostname(ip);
        client->TCPPort = port;
        if (!client->OpenTCPConnection())
            return {};
        std::vector<std::uint8_t> image(64000);
        const int n = kvr::client::ConfigTransfer(*client).LoadFromTarget(image.data());
        client->CloseConnection();
        image.resize(static_cast<std::size_t>(std::max(n, 0)));
        return image;
    }

    // Selects the device's node as a user does; the page switch then makes it current.
    void SelectDevice(int device)
    {
        const auto& nodes = form->TreeNodes();
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].Level == 1 && nodes[i].Device == device)
                form->ProjectTree->setCurrentItem(form->TreeItem(static_cast<int>(i)));
        // The page switch follows a tree change after a short delay; a loaded machine is slower.
        QTRY_COMPARE_WITH_TIMEOUT(form->FCurDevice, device, 5000);
    }

    // Runs the main window's broadcast reads until the device is online; its node text then.
    QString OnlineNodeText(int device)
    {
        const bool online = RunUntil([&] {
            form->ReadUDPTimer();
            return Device(device).FOnline != 0;
        });
        return online ? DeviceNodeText(device) : QString();
    }

    // Runs the broadcast reads until the node shows the wanted text or the wait ends; the text
    // then. A broadcast sent before the device took a new image still carries its old stamp, and
    // on a loaded machine the next one may be a while coming.
    QString OnlineNodeTextBecomes(int device, const QString& wanted)
    {
        RunUntil([&] {
            form->ReadUDPTimer();
            return Device(device).FOnline != 0 && DeviceNodeText(device) == wanted;
        });
        return OnlineNodeText(device);
    }

    QString DeviceNodeText(int device)
    {
        auto* item = static_cast<QTreeWidgetItem*>(Device(device).FTreeNode);
        return item ? item->text(0) : QString();
    }

    // Loads North to the slow device at 127.0.0.6 with the program's own boxes, and runs Meanwhile
    // once its progress shows, from inside the transfer's waits as a user's choice runs.
    void DuringLoadToDevice(const std::function<void()>& Meanwhile)
    {
        kvr::platform::setPrompter(nullptr);
        SelectDevice(0);
        const bool ran = kvr::testsupport::DuringLoadToDevice(this, *form, "127.0.0.6", Meanwhile);
        auto script = std::make_unique<kvr::platform::ScriptedPrompter>();
        prompts = script.get();
        kvr::platform::setPrompter(std::move(script));
        QVERIFY(ran);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString folder = dir.path() + "/run";
        qputenv("KVR_RUREZ_DIR", folder.toLocal8Bit());

        // The fixture project: two devices of project "ABCD".
        kvr::model::TProject fixture;
        fixture.SetName("Studio");
        kvr::testsupport::FillFixtureProject(fixture, 0x41424344, {"North", "South"});
        // Saved long ago: a stamp of the moment the test opens the file would differ.
        for (int i = 0; i < 2; ++i) {
            auto h = fixture.Device(i)->GetHeader();
            kvr::writeBE32(h, 62, 1600000000u + static_cast<unsigned>(i));
            fixture.Device(i)->SetHeader(h, false);
        }
        fixture.SaveToDisk(P("studio.kvp"), true);
        // South's device runs the configuration the file holds, as saved by an earlier program
        // version: the load repairs still have to add to it.
        QCOMPARE(fixture.Device(1)->Save(P("south.kvf")), 1);
        did0 = fixture.Device(0)->GetDeviceID();
        did1 = fixture.Device(1)->GetDeviceID();

        // The server's shipped defaults but for its ports, which the test must not share.
        // 127.0.0.2 is device "North", 127.0.0.3 is "South" running the file's configuration and
        // drops its link after 20 blocks. "North" is there once more, unannounced: at 127.0.0.4,
        // slow to answer, at 127.0.0.5, whose link drops after 40 blocks, and at 127.0.0.6,
        // slower still.
        const std::string error = programs.startWithDevicePort(
            KVR_RUREZ_PATH, folder, {}, KVR_DEVEMU_PATH,
            [&](int port) {
                return QStringList{
                    QString("ip=127.0.0.2,port=%1,serial=0x1234,name=EMU1,pid=ABCD,did=%2,stamp=1").arg(port).arg(did0),
                    QString("ip=127.0.0.3,port=%1,serial=0x5678,name=EMU2,pid=ABCD,did=%2,cut-after=20,image=%3")
                        .arg(port)
                        .arg(did1)
                        .arg(QString::fromStdString(P("south.kvf"))),
                    QString("ip=127.0.0.4,port=%1,name=EMU3,pid=ABCD,did=%2,delay=40,quiet").arg(port).arg(did0),
                    QString("ip=127.0.0.5,port=%1,name=EMU4,pid=ABCD,did=%2,cut-after=40,quiet").arg(port).arg(did0),
                    QString("ip=127.0.0.6,port=%1,name=EMU5,pid=ABCD,did=%2,delay=100,quiet").arg(port).arg(did0)};
            },
            200);
        QVERIFY2(error.empty(), error.c_str());
        port = programs.devicePort;

        auto settings = std::make_unique<kvr::platform::MemorySettingsStore>();
        kvr::platform::setSettingsStore(std::move(settings));
        auto script = std::make_unique<kvr::platform::ScriptedPrompter>();
        prompts = script.get();
        kvr::platform::setPrompter(std::move(script));
        kvr::model::SetModelHost(&host);
        form = CreateApplicationForms();
        form->show();
        // Ticks are driven by the test.
        form->OnlineTimer->stop();
        form->ReadUDP->stop();
        QVERIFY(form->FileCommands().OpenRecent(P("studio.kvp")));
        form->OnlineTimer->stop();
        QCOMPARE(Device(0).GetDeviceID(), did0);
        QCOMPARE(Device(1).GetDeviceID(), did1);
        form->SetCommunicationClient(NewClient());
        QCOMPARE(int(form->DCC()->GetStatus()), int(dcsNotConnected));
    }

    void cleanupTestCase()
    {
        DestroyApplicationForms();
        kvr::model::SetModelHost(nullptr);
        kvr::platform::setPrompter(nullptr);
        programs.stop();
        qunsetenv("KVR_RUREZ_DIR");
    }

    void init() { QCOMPARE(prompts->unexpected, 0); }
    void cleanup() { QVERIFY(prompts->scriptUsedUp()); }

    void dialogListsTheEmulatedDevices()
    {
        // The emulator's status records of the newer generation carry its identity.
        auto client = NewClient();
        client->DeviceGeneration = dgKX7500;
        ConnectionList list(dgKX7500);
        TKVRConnectionDlg dialog(*client, list);
        const auto shownRows = [&] {
            QStringList rows;
            for (int i = 0; i < dialog.DeviceList->topLevelItemCount(); ++i) {
                QStringList texts;
                for (int c = 0; c < dialog.DeviceList->columnCount(); ++c)
                    texts << dialog.DeviceList->topLevelItem(i)->text(c);
                rows << texts.join('|');
            }
            rows.sort();
            return rows;
        };
        const QStringList wanted{QString("ABCD|%1|DSP-EMU|EMU1|127.0.0.2|001234").arg(did0),
                                 QString("ABCD|%1|DSP-EMU|EMU2|127.0.0.3|005678").arg(did1)};
        // A device's first status record can come before its first device record, which alone
        // tells the hardware name: the list is waited for until it shows each device by its
        // device record.
        RunUntil([&] {
            dialog.RefreshDeviceList();
            return shownRows() == wanted;
        });
        QCOMPARE(shownRows(), wanted);
    }

    void olderListShowsFramesWithModuleEntries()
    {
        // A status broadcast with one module entry, as a frame with modules sends it.
        QByteArray datagram(36, '\0');
        const auto put32 = [&](int at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                datagram[at + i] = static_cast<char>(v >> (24 - 8 * i));
        };
        put32(0, 0x06061999);
        put32(4, 0xABCDEF);
        put32(8, 7);
        put32(12, 0x41424344);
        put32(16, 5);
        datagram.replace(20, 6, "FRAME7");
        datagram[31] = 1; // entry count
        QUdpSocket socket;
        auto client = NewClient();
        ConnectionList list(dgKX7300);
        TKVRConnectionDlg dialog(*client, list);
        int row = -1;
        QVERIFY(RunUntil([&] {
            socket.writeDatagram(datagram, QHostAddress("127.0.0.1"), programs.udp.toUShort());
            dialog.RefreshDeviceList();
            for (int i = 0; i < dialog.DeviceList->topLevelItemCount(); ++i)
                if (dialog.DeviceList->topLevelItem(i)->text(1) == "00000007")
                    row = i;
            return row >= 0;
        }));
        // The two emulated frames report their controller as a module entry and are listed too.
        QCOMPARE(dialog.DeviceList->topLevelItemCount(), 3);
        QTreeWidgetItem* item = dialog.DeviceList->topLevelItem(row);
        QStringList texts;
        for (int c = 0; c < dialog.DeviceList->columnCount(); ++c)
            texts << item->text(c);
        QCOMPARE(texts, QStringList({"ABCD", "00000007", "FRAME7", "127.0.0.1", "ABCDEF"}));
        // A double click closes the dialog with OK and gives that device.
        emit dialog.DeviceList->itemDoubleClicked(item, 0);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        TDeviceAddr addr;
        QVERIFY(list.GetAddress(addr));
        QCOMPARE(int(addr.CK), int(Kvrdata_ns::dckBroadcast));
        QCOMPARE(addr.DID, 7u);
        QCOMPARE(addr.PID, 0x41424344u);
        QCOMPARE(addr.IP, 0x7F000001u);
        QCOMPARE(addr.MAC & 0xFFFFFF, 0xABCDEFu);
    }

    void loadToDeviceSendsTheImage()
    {
        SelectDevice(0);
        // The tree rebuilt after the transfer gives the keys back: the next Tab goes on from the
        // tree, not from the window's first control.
        form->ProjectTree->setFocus(Qt::OtherFocusReason);
        AnswerConnectionDialog(this, "127.0.0.2");
        form->Action("LoadtoDevice1")->trigger();
        QCOMPARE(form->focusWidget(), static_cast<QWidget*>(form->ProjectTree));
        QVERIFY(prompts->records().empty());
        const std::vector<std::uint8_t> sent = Device(0).GetAllData();
        std::vector<std::uint8_t> held = EmulatorImage("127.0.0.2");
        QCOMPARE(held.size(), sent.size());
        // Byte 76 copies the changed flag whenever the window asks for it (the caption did, after
        // the transfer); the image went out before.
        QCOMPARE(held[76], std::uint8_t(0));
        held[76] = sent[76];
        for (std::size_t i = 0; i < sent.size(); ++i)
            if (held[i] != sent[i])
                QFAIL(qPrintable(QString("byte %1: %2 on the device, %3 sent").arg(i).arg(held[i]).arg(sent[i])));
        QCOMPARE(int(form->DCC()->GetStatus()), int(dcsNotConnected));
    }

    // Load to Device given on North while only the program's own periodic read waits, and a click
    // on South before it runs: North's configuration goes to North's device, asking nothing.
    void aLoadGivenInAReadsWaitSendsTheDeviceItWasGivenFor()
    {
        SelectDevice(0);
        AnswerConnectionDialog(this, "127.0.0.2");
        {
            const kvr::diag::TBackgroundWork periodic;
            const kvr::diag::TBusyWait read;
            form->Action("LoadtoDevice1")->trigger();
            SelectDevice(1);
        }
        QVERIFY(RunUntil([&] { return !kvr::client::CommandsWaiting() && !form->FTransferRunning && !ProcessForm->isVisible(); }));
        QCOMPARE(form->FCurDevice, 1);
        QVERIFY(prompts->records().empty());
        const std::vector<std::uint8_t> sent = Device(0).GetAllData();
        std::vector<std::uint8_t> held = EmulatorImage("127.0.0.2");
        QCOMPARE(held.size(), sent.size());
        held[76] = sent[76]; // the changed flag, as above
        QVERIFY(held == sent);
    }

    // The walk-through of the README: a configuration loaded to the device, the project saved and
    // opened again; the device runs what the project holds, so it is not shown modified.
    void reopenedProjectIsNotModifiedAgainstItsDevice()
    {
        form->Action("Save1")->trigger();
        QVERIFY(prompts->records().empty());
        QVERIFY(form->FileCommands().OpenRecent(P("studio.kvp")));
        form->OnlineTimer->stop();
        QCOMPARE(OnlineNodeTextBecomes(0, "North, Online"), QString("North, Online"));
        QCOMPARE(OnlineNodeTextBecomes(1, "South, Online"), QString("South, Online"));
        // Opened once more: still the same.
        QVERIFY(form->FileCommands().OpenRecent(P("studio.kvp")));
        form->OnlineTimer->stop();
        QCOMPARE(OnlineNodeTextBecomes(0, "North, Online"), QString("North, Online"));
        QCOMPARE(OnlineNodeTextBecomes(1, "South, Online"), QString("South, Online"));
    }

    // A device over its limits: Load to Device shows the check list with the device's violations.
    void overLimitLoadToDeviceListsTheViolations()
    {
        SelectDevice(1);
        Device(1).FLimitExceeded = 1; // too many summing buses
        int rows = -1;
        auto* timer = new QTimer(this);
        timer->setInterval(20);
        connect(timer, &QTimer::timeout, this, [timer, &rows] {
            auto* list = qobject_cast<TCFGLockForm*>(QApplication::activeModalWidget());
            if (!list)
                return;
            timer->stop();
            timer->deleteLater();
            rows = list->List->topLevelItemCount();
            list->Button1->click();
        });
        timer->start();
        form->Action("LoadtoDevice1")->trigger();
        Device(1).FLimitExceeded = 0;
        QCOMPARE(rows, 1);
    }

    // A row chosen with the keyboard stays chosen across the refreshes; OK only with a choice.
    void keyboardChoiceSurvivesTheRefresh()
    {
        auto client = NewClient();
        ConnectionList list(dgKX7300);
        TKVRConnectionDlg dialog(*client, list);
        dialog.show();
        const auto emuRow = [&] {
            for (int i = 0; i < dialog.DeviceList->topLevelItemCount(); ++i)
                if (dialog.DeviceList->topLevelItem(i)->text(2) == "EMU1")
                    return i;
            return -1;
        };
        QVERIFY(RunUntil([&] {
            dialog.RefreshDeviceList();
            return emuRow() >= 0;
        }));
        QVERIFY(!dialog.OkBtn->isEnabled());
        dialog.DeviceList->setFocus();
        QTest::keyClick(dialog.DeviceList, Qt::Key_Home);
        for (int i = 0; i < emuRow(); ++i)
            QTest::keyClick(dialog.DeviceList, Qt::Key_Down);
        QCOMPARE(list.Selected(), emuRow());
        QVERIFY(dialog.OkBtn->isEnabled());
        // The dialog's own refresh runs (its slot comes before the spy's).
        QSignalSpy refreshed(dialog.BroadCastRefreshTimer, &QTimer::timeout);
        QVERIFY(refreshed.wait(20000));
        dialog.RefreshDeviceList();
        QCOMPARE(dialog.DeviceList->selectedItems().size(), qsizetype(1));
        QCOMPARE(dialog.DeviceList->selectedItems().front()->text(2), QString("EMU1"));
        QVERIFY(dialog.OkBtn->isEnabled());
        TDeviceAddr addr;
        QVERIFY(list.GetAddress(addr));
        QCOMPARE(int(addr.CK), int(Kvrdata_ns::dckBroadcast));
        // Typing an address that is none: OK is off again.
        TypeFixedIP(dialog, "10.0.0");
        QVERIFY(!dialog.OkBtn->isEnabled());
    }

    void loadFromDeviceReadsItBack()
    {
        const std::vector<std::uint8_t> onDevice = EmulatorImage("127.0.0.2");
        QVERIFY(!onDevice.empty());
        Device(0).SetName("Edited");
        SelectDevice(0);
        AnswerConnectionDialog(this, "127.0.0.2");
        form->Action("LoadFromDevice1")->trigger();
        QVERIFY(prompts->records().empty());
        std::vector<std::uint8_t> loaded = Device(0).GetAllData();
        QCOMPARE(QString::fromStdString(Device(0).GetName()), QString("North"));
        // The device holds what the device sent after the load repairs: the same header but for
        // the change time and the changed-flag copy (loading marks the device changed), and the
        // same entries. Their order carries no meaning; later header writes move entries ahead.
        kvr::model::TDevice repaired;
        QVERIFY(repaired.SetAllData(onDevice));
        const std::vector<std::uint8_t> expected = repaired.GetAllData();
        QCOMPARE(loaded.size(), expected.size());
        for (std::size_t i = 0; i < 200; ++i)
            if (loaded[i] != expected[i] && !(i >= 62 && i < 66) && i != 76)
                QFAIL(qPrintable(QString("header byte %1: %2 loaded, %3 expected").arg(i).arg(loaded[i]).arg(expected[i])));
        for (int key = 0; key < 256; ++key) {
            const auto k = static_cast<std::uint8_t>(key);
            QVERIFY2(Device(0).GetSetupData(k) == repaired.GetSetupData(k), qPrintable(QString("setup entry %1").arg(key)));
            QVERIFY2(Device(0).GetData(k) == repaired.GetData(k), qPrintable(QString("structure %1").arg(key)));
        }
        QVERIFY(Device(0).IsChanged());
    }

    void anotherDeviceAsksBeforeSending()
    {
        const std::vector<std::uint8_t> before = EmulatorImage("127.0.0.2");
        SelectDevice(1);
        prompts->answer(Answer::No);
        AnswerConnectionDialog(this, "127.0.0.2");
        form->Action("LoadtoDevice1")->trigger();
        QVERIFY(!prompts->records().empty());
        QCOMPARE(prompts->records().back().text,
                 QString("You are trying to send data of another device. Continue transfer?"));
        // The refusal left the connection open; the next transfer closes it first.
        QCOMPARE(int(form->DCC()->GetStatus()), int(dcsConnected));
        form->DCC()->CloseConnection();
        QCOMPARE(EmulatorImage("127.0.0.2"), before);
    }

    void linkCutDuringReadLeavesTheProject()
    {
        const std::vector<std::uint8_t> before = Device(1).GetAllData();
        SelectDevice(1);
        prompts->answer(Answer::Ok);
        AnswerConnectionDialog(this, "127.0.0.3");
        form->Action("LoadFromDevice1")->trigger();
        QVERIFY(!prompts->records().empty());
        QCOMPARE(prompts->records().back().text, QString("Transfer not successful! Please try again!"));
        QCOMPARE(Device(1).GetAllData(), before);
        QVERIFY(!ProcessForm->isVisible()); // the last progress report hid it
    }

    // The waits for the device let the window through: the bar moves, and the transfer commands
    // chosen meanwhile from the menu or the tool bar refuse in either direction.
    void transferKeepsTheWindowAliveAndRefusesASecond()
    {
        SelectDevice(0);
        AnswerConnectionDialog(this, "127.0.0.4");
        const std::size_t asked = prompts->records().size();
        std::vector<int> positions;
        int step = 0;
        auto* timer = new QTimer(this);
        timer->setInterval(30);
        connect(timer, &QTimer::timeout, this, [&] {
            if (!ProcessForm->isVisible())
                return;
            positions.push_back(ProcessForm->ProgressBar->value());
            switch (step++) {
            case 0: form->Action("LoadFromDevice1")->trigger(); break;
            case 1: QTest::mouseClick(form->findChild<QToolButton*>("ToolButton8"), Qt::LeftButton); break;
            case 2: QTest::mouseClick(form->findChild<QToolButton*>("ToolButton7"), Qt::LeftButton); break;
            default: break;
            }
        });
        timer->start();
        form->Action("LoadtoDevice1")->trigger();
        delete timer;
        QCOMPARE(step >= 3, true);
        std::vector<QString> texts;
        for (std::size_t i = asked; i < prompts->records().size(); ++i)
            texts.push_back(prompts->records()[i].text);
        QCOMPARE(texts, std::vector<QString>({"Cannot load configuration from device while processing!",
                                              "Cannot load configuration from device while processing!",
                                              "Cannot load configuration to device while processing!"}));
        QVERIFY(positions.front() < positions.back());
        QVERIFY(!ProcessForm->isVisible());
    }

    // A box shown while a transfer runs, here the refusal of a second one, does not hold the
    // transfer up: the bar moves on while the box is open.
    void boxDuringATransferLeavesTheBarMoving()
    {
        std::set<int> during; // the bar's positions while the box is open
        QString text;
        QElapsedTimer open;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible())
                    continue;
                if (!open.isValid())
                    open.start();
                text = ShownText(*box);
                during.insert(ProcessForm->ProgressBar->value());
                // Closed once the bar has moved, or long after it should have on the busiest machine.
                if (during.size() > 2 || open.elapsed() > 10000)
                    box->accept();
            }
        });
        DuringLoadToDevice([&] {
            watch.start();
            form->Action("LoadFromDevice1")->trigger();
        });
        watch.stop();
        QCOMPARE(text, QString("Cannot load configuration from device while processing!"));
        QVERIFY2(during.size() > 2, qPrintable(QString("the bar stood while the box was open: %1 positions").arg(during.size())));
    }

    // Every command of the main window, from its menus, popups, tool bar and buttons, chosen while
    // a transfer runs: none changes, removes or replaces the project or a device, and none holds
    // the transfer up with a dialog that waits; the ones that would refuse with a box that does
    // not wait. The commands are found on the window, not named here.
    void everyCommandDuringATransferLeavesTheProjectAndTheTransfer()
    {
        const auto snapshot = [this] {
            std::vector<std::vector<std::uint8_t>> images;
            const auto header = Project().GetHeader();
            images.emplace_back(header.begin(), header.end());
            for (int i = 0; i < Project().DeviceCount(); ++i)
                images.push_back(Device(i).GetAllData());
            return images;
        };
        // What the user can choose: the actions of the menus and popups, the tool buttons, the
        // buttons of the project panel.
        std::vector<std::pair<QString, std::function<void()>>> commands;
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            for (QAction* a : menu->actions()) {
                if (a->menu())
                    walk(a->menu());
                else if (!a->isSeparator())
                    commands.emplace_back(a->objectName().isEmpty() ? a->text() : a->objectName(), [a] { a->trigger(); });
            }
        };
        for (QMenu* menu : form->menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            walk(menu);
        walk(form->PopupMenu1);
        walk(form->PopupMenu3);
        for (QToolButton* b : form->ToolBar1->findChildren<QToolButton*>())
            if (!b->objectName().isEmpty())
                commands.emplace_back(b->objectName(), [b] { QTest::mouseClick(b, Qt::LeftButton); });
        for (QPushButton* b : {form->Button50, form->Button51})
            commands.emplace_back(b->objectName(), [b] { QTest::mouseClick(b, Qt::LeftButton); });
        QVERIFY(commands.size() > 30);

        QStringList held;    // commands that opened a dialog that waits
        QStringList changed; // commands after which the project differs
        QStringList refused; // the boxes that told a refusal
        QString running;
        QTimer watchdog;
        watchdog.setInterval(100);
        connect(&watchdog, &QTimer::timeout, this, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                held << running + ": " + modal->metaObject()->className();
                modal->close();
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
            }
        });
        DuringLoadToDevice([&] {
            watchdog.start();
            const auto before = snapshot();
            for (const auto& [name, choose] : commands) {
                running = name;
                choose();
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                        refused << name + ": " + ShownText(*box);
                        box->accept();
                    } else if (w != form && w != ProcessForm && w->isVisible() && !w->isModal()) {
                        w->hide(); // a window the command showed
                    }
                }
                if (snapshot() != before)
                    changed << name;
            }
        });
        watchdog.stop();
        QVERIFY2(held.isEmpty(), qPrintable(held.join("; ")));
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join("; ")));
        for (const char* expected : {"RemoveDevice1: Not possible while processing!",
                                     "New1: Unable to create, open or close a project while processing!",
                                     "LoadexistingDevice1: Not possible while processing!",
                                     "Button51: Not possible while processing!"})
            QVERIFY2(refused.contains(expected), qPrintable(refused.join("; ")));
        QVERIFY(!ProcessForm->isVisible());
    }

    // A failed Load to Device is told every time, in a box over the main window (not over the
    // progress window that has just gone).
    void failedSendIsToldOverTheMainWindow()
    {
        kvr::platform::setPrompter(nullptr); // the program's own boxes
        SelectDevice(0);
        AnswerConnectionDialog(this, "127.0.0.5");
        QString text;
        QWidget* parent = nullptr;
        bool shown = false;
        auto* timer = new QTimer(this);
        timer->setInterval(20);
        connect(timer, &QTimer::timeout, this, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    text = ShownText(*box);
                    parent = box->parentWidget();
                    shown = true;
                    box->accept();
                }
        });
        timer->start();
        form->Action("LoadtoDevice1")->trigger();
        delete timer;
        auto script = std::make_unique<kvr::platform::ScriptedPrompter>();
        prompts = script.get();
        kvr::platform::setPrompter(std::move(script));
        QVERIFY(shown);
        QCOMPARE(text, QString("Transfer not successful! Please try again!"));
        QCOMPARE(parent, static_cast<QWidget*>(form));
        QVERIFY(!ProcessForm->isVisible());
    }

    void onlineStateFollowsTheBroadcasts()
    {
        form->BuildProjectTree();
        QVERIFY(RunUntil([&] {
            form->ReadUDPTimer();
            return Device(0).FOnline != 0 && Device(1).FOnline != 0;
        }));
        // North was read back after its transfer, which gave it a change time of its own; whether
        // that falls in the second of the transfer decides "Modified", so only Online is certain.
        QVERIFY(DeviceNodeText(0).startsWith("North, Online"));
        // South's device still runs what the project holds for it.
        QCOMPARE(DeviceNodeText(1), QString("South, Online"));

        // The window's own timers from here. Each online tick takes one of a device's five ticks
        // away, and every broadcast the window reads gives them back: counted in ticks, not in
        // time, which a busy machine stretches.
        int ticks = 0;
        QObject counter;
        connect(form->OnlineTimer, &QTimer::timeout, &counter, [&ticks] { ++ticks; });
        form->ReadUDP->start();
        form->OnlineTimer->start();
        QVERIFY(RunUntil([&] { return ticks >= 2; }));
        QVERIFY(RunUntil([&] { return Device(0).FOnlineTicks == 5; })); // a broadcast gave them back
        QVERIFY(Device(0).FOnline != 0);
        programs.emulator.reset(); // the broadcasts stop
        const int ticksAtStop = ticks;
        QVERIFY(RunUntil([&] { return Device(0).FOnline == 0 && Device(1).FOnline == 0; }, 30000));
        const int ticksToOffline = ticks - ticksAtStop;
        form->ReadUDP->stop();
        form->OnlineTimer->stop();
        // Not before five ticks after the last broadcast, which came at the stop at the earliest
        // (the server hands a status on until it is older than its maximum age).
        QVERIFY2(ticksToOffline >= 5, qPrintable(QString("offline after %1 ticks").arg(ticksToOffline)));
        QCOMPARE(DeviceNodeText(0), QString("North"));
    }

    void autosaveWritesAtTheInterval()
    {
        form->FPrefs.SetAutoSave(true);
        form->FPrefs.SetAutoSaveInterval(1);
        form->FAutoSaveSeconds = 0;
        QFile::remove(QString::fromStdString(P("studio.kvp")));
        for (int tick = 1; tick <= 60; ++tick)
            form->OnlineTimerTimer();
        QVERIFY(!QFileInfo::exists(QString::fromStdString(P("studio.kvp"))));
        form->OnlineTimerTimer();
        QVERIFY(QFileInfo::exists(QString::fromStdString(P("studio.kvp"))));
        QCOMPARE(form->FAutoSaveSeconds, 0);
        kvr::model::TProject reread;
        QCOMPARE(reread.LoadFromDisk(P("studio.kvp"), true), 1);
        QCOMPARE(reread.Device(0)->GetAllData().size(), Device(0).GetAllData().size());
    }
};

KVR_QTEST_MAIN(DeviceTransferE2E)
#include "devicetransfer_e2e_qtest.moc"
