// The maintenance window over a frame on the fake server: the tree as the frame has it, a click
// that connects, the popup's states, the message lines and Escape. Renders the window to
// mtnform.png in the build tree, to be looked at.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "client/commanddispatch.h"
#include "client/eventpump.h"
#include "diagnostics/busywait.h"
#include "commserver/fakecommserver.h"
#include "kvrdata/kvrstruct.h"
#include "service/qtest/fakeserverhost.h"
#include "service/qtest/lateserver.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/screenfit.h"
#include "platform/makercontact.h"
#include "platform/settingsstore.h"
#include "diagnostics/kvrinfoformat.h"
#include "service/maintenance/mtnactions.h"
#include "service/maintenance/mtnform.h"
#include "service/maintenance/mtnmessages.h"
#include "service/moduleinfo/moduleinfoform.h"
#include "service/statusmsg.h"
#include "support/qtestmain.h"

using namespace kvr::service;


QString Text(const QRect& R)
{
    return QString("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height());
}

using servicetest::LateServer;

// The window over a client of Server, whose one device has a module (and the Others after it),
// with its settings in memory.
struct OneDeviceWindow {
    explicit OneDeviceWindow(std::shared_ptr<kvr::commserver::FakeCommServer> Server,
                             std::function<std::string()> DateTimeText = nullptr, std::vector<servicetest::Status> Others = {})
    {
        servicetest::Status a;
        a.Modules = {{1001, 2, 0}};
        std::vector<Kvrdata_ns::TUDPMsg> statuses{servicetest::StatusMsg(a)};
        for (const servicetest::Status& other : Others)
            statuses.push_back(servicetest::StatusMsg(other));
        Server->setBroadcasts(servicetest::Collection(statuses));
        TMaintenanceServices services;
        services.Settings = &store;
        services.DateTimeText = std::move(DateTimeText);
        form.SetCommunicationClient(
            std::make_unique<TKVRCommunicationClient>(nullptr, servicetest::FakeClientServices(std::move(Server), clock)),
            services);
    }
    // Shows the window; false when it is not on the screen.
    bool Show()
    {
        form.show();
        return QTest::qWaitForWindowExposed(&form);
    }
    std::shared_ptr<std::uint64_t> clock = std::make_shared<std::uint64_t>(1000);
    kvr::platform::MemorySettingsStore store;
    TMtnForm form;
};

// A second device beside the window's first: "EMU2" at 127.0.0.3 with one module.
servicetest::Status SecondDevice()
{
    servicetest::Status second;
    second.Serial = 0x5678;
    second.Name = "EMU2";
    second.Did = 2;
    second.IP = 0x7F000003;
    second.Modules = {{1002, 2, 0}};
    return second;
}

// A click on the item, as the person gives it.
void ClickItem(TMtnForm& Form, QTreeWidgetItem* Item)
{
    QTest::mouseClick(Form.ModuleVST->viewport(), Qt::LeftButton, {}, Form.ModuleVST->visualItemRect(Item).center());
}

class MtnFormTest : public QObject {
    Q_OBJECT

private slots:
    // The window opens within the screen (its stored 1060 x 560 is wider than a 1024-pixel
    // screen), and its content needs little enough that it fits 1024 x 768 scaled by 1.5.
    void opensWithinTheScreen()
    {
        TMtnForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect area = kvr::platform::AvailableArea(form);
        QVERIFY2(area.contains(form.frameGeometry()), qPrintable(Text(form.frameGeometry()) + " in " + Text(area)));
        QCOMPARE(form.frameGeometry().size(), (QSize(1060, 560) + form.frameGeometry().size() - form.size()).boundedTo(area.size()));
        const QSize needed = form.layout()->totalMinimumSize();
        QVERIFY2(needed.width() <= 1024 * 2 / 3 && needed.height() <= 768 * 2 / 3,
                 qPrintable(QString("%1 x %2").arg(needed.width()).arg(needed.height())));
    }

    // A window manager answers the fit late, with the size the window had when it was shown (its
    // placement of the window, told after the fit on a busy machine): the window is fitted again.
    // A size the program gives the shown window is its own.
    void staysWithinTheScreenWhenTheWindowSystemAnswersLate()
    {
        TMtnForm form;
        const QRect area = kvr::platform::AvailableArea(form);
        const QSize tooLarge = area.size() + QSize(200, 100);
        form.resize(tooLarge);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(area.contains(form.frameGeometry()));
        form.windowHandle()->resize(tooLarge);
        QCoreApplication::processEvents(); // the answer reaches the window
        QTRY_VERIFY2(area.contains(form.frameGeometry()), qPrintable(Text(form.frameGeometry()) + " in " + Text(area)));
        form.resize(area.size() + QSize(100, 0));
        QCoreApplication::processEvents();
        QCOMPARE(form.size(), area.size() + QSize(100, 0));
    }

    void showsTheDevicesAndConnectsOnAClick()
    {
        auto server = std::make_shared<kvr::commserver::FakeCommServer>();
        servicetest::Status a;
        a.Modules = {{1001, 2, 0}, {1002, 3, 1}, {1003, 31, 0}};
        servicetest::Status b;
        b.Serial = 3;
        b.Name = "STUDIO B";
        b.Pid = "KVR1";
        b.Modules = {{7, 4, 0}};
        server->setBroadcasts(servicetest::Collection({servicetest::StatusMsg(a), servicetest::StatusMsg(b)}));

        auto clock = std::make_shared<std::uint64_t>(1000);
        const kvr::client::TClientServices cs = servicetest::FakeClientServices(server, clock);

        kvr::platform::MemorySettingsStore store;
        TMaintenanceServices services;
        services.LogStamp = [] { return std::string("2026-01-02 03:04:05.678"); };
        services.DateTimeText = [] { return std::string("02.01.2026 03:04"); };
        services.Settings = &store;

        TMtnForm form;
        form.SetCommunicationClient(std::make_unique<TKVRCommunicationClient>(nullptr, cs), services);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QString("KVR Maintenance Window"));
        QCOMPARE(form.ModuleVST->topLevelItemCount(), 2);
        QCOMPARE(form.ModuleVST->topLevelItem(0)->text(0), QString("ABCD - EMU1 - 001234"));
        QCOMPARE(form.ModuleVST->topLevelItem(1)->text(0), QString("COM3: KVR1 - STUDIO B"));
        QTreeWidgetItem* device = form.ModuleVST->topLevelItem(0);
        QCOMPARE(device->childCount(), 3);
        QCOMPARE(device->child(0)->text(0), QString("KX730-010  #C2  PN: 1002"));
        QVERIFY(!form.Action("ResetDeviceActn")->isEnabled());
        form.ModuleVST->setFocus();
        QApplication::processEvents();
        QVERIFY2(!form.Frame()->Focused(), "taking the keyboard focus makes no node current");

        device->setExpanded(true);
        QTreeWidgetItem* module = device->child(1);
        const QRect r = form.ModuleVST->visualItemRect(module);
        QTest::mouseClick(form.ModuleVST->viewport(), Qt::LeftButton, {}, r.center());
        QTRY_VERIFY(form.Frame()->Connected());
        QCOMPARE(form.Frame()->Focused(), form.Frame()->Tree().Roots()[0]->Children[0].get());
        QTRY_COMPARE(form.StatusPanels[spConnection]->text(), QString("Connected"));
        QVERIFY(form.Action("ResetDeviceActn")->isEnabled());
        QVERIFY(form.Action("ResetDeviceActn")->isVisible());

        // Protocol on, a testmode block: its line arrives with the next batch.
        form.Action("ShowProtocolMM")->trigger();
        QVERIFY(form.Frame()->Log().Protocol);
        QAction* on = form.Action("LampTestOn");
        QVERIFY(on);
        on->trigger();
        QTRY_VERIFY(form.MaintenanceMemo->toPlainText().contains("0x01F203E9   1 01"));
        QVERIFY2(form.MaintenanceMemo->toPlainText().endsWith("{.}"), qPrintable(form.MaintenanceMemo->toPlainText()));
        QVERIFY(form.Frame()->Focused()->Rec.TestMode == 1);

        // The items of Set Module ID, in the main menu and the popup, each set the ID they show.
        const auto address = static_cast<std::uint32_t>(form.Frame()->Focused()->Rec.Address);
        for (const auto& [item, id] : {std::pair{"ID3", 3}, {"ID_10", 10}, {"ID12", 12}}) {
            form.Action(item)->trigger();
            const QString line = "0x" + QString("%1").arg(0x01FE0000u | address, 8, 16, QChar('0')).toUpper() +
                                 QString("   1 %1").arg(id - 1, 2, 16, QChar('0')).toUpper();
            QTRY_VERIFY2(form.MaintenanceMemo->toPlainText().contains(line), qPrintable(line));
        }

        form.ModuleVST->setCurrentItem(device);
        QTRY_COMPARE(form.StatusPanels[spNode]->text(), QString("ABCD - EMU1 - 001234"));
        const auto popupInfo = form.findChild<QAction*>("InformationPopUp");
        QVERIFY(popupInfo);
        QTRY_VERIFY(!popupInfo->isEnabled());

        form.ModuleVST->setCurrentItem(module);
        QApplication::processEvents();
        const QImage shot = form.grab().toImage();
        QVERIFY(shot.save(QDir::current().filePath("mtnform.png")));

        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }

    // Ctrl+F11 pressed in the information window collects every module of the focused device, as
    // in the maintenance window itself (F11 alone is for one module, and off on a device).
    void ctrlF11InTheInformationWindowCollectsEveryModule()
    {
        auto server = std::make_shared<kvr::commserver::FakeCommServer>();
        servicetest::Status a;
        a.Modules = {{1001, 2, 0}, {1002, 3, 1}, {1003, 31, 0}};
        server->setBroadcasts(servicetest::Collection({servicetest::StatusMsg(a)}));
        auto clock = std::make_shared<std::uint64_t>(1000);
        kvr::platform::MemorySettingsStore store;
        TMaintenanceServices services;
        services.Settings = &store;
        std::vector<unsigned> shown;
        InfoFormatter->SetMessagePresenter([&shown](int, const std::string&, unsigned Code, const std::string&) {
            shown.push_back(Code);
            return static_cast<int>(mrOk);
        });
        TMtnForm form;
        form.SetCommunicationClient(
            std::make_unique<TKVRCommunicationClient>(nullptr, servicetest::FakeClientServices(server, clock)), services);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTreeWidgetItem* device = form.ModuleVST->topLevelItem(0);
        QTest::mouseClick(form.ModuleVST->viewport(), Qt::LeftButton, {}, form.ModuleVST->visualItemRect(device).center());
        QTRY_VERIFY(form.Frame()->Focused() == form.Frame()->Tree().Roots()[0].get());
        QTRY_VERIFY(form.Action("AllModuleInfoActn")->isEnabled());
        TModuleInfoForm* info = form.ModuleInfoForm();
        info->show();
        QVERIFY(QTest::qWaitForWindowExposed(info));
        QTest::keyClick(info, Qt::Key_F11, Qt::ControlModifier);
        QTRY_COMPARE(info->ModuleInfoMemo->toPlainText().count("Module Information:"), 3);
        InfoFormatter->SetMessagePresenter(nullptr);
        info->close();
        form.close();
    }

    // A slow server: the window's list read and its client's poll wait long for their answers,
    // and the user clicks a device meanwhile. The click, let through by the wait, finds the
    // connection taken; the device keeps the focus and the connection is opened by the refresh
    // after the wait, where it used to stay "Not Connected".
    void aClickWhileAReadWaitsConnectsOnceItIsOver_data()
    {
        QTest::addColumn<bool>("poll");
        QTest::newRow("the list's read") << false;
        QTest::newRow("the poll") << true;
    }
    void aClickWhileAReadWaitsConnectsOnceItIsOver()
    {
        QFETCH(bool, poll);
        auto server = std::make_shared<LateServer>();
        OneDeviceWindow shown(server);
        TMtnForm& form = shown.form;
        QVERIFY(shown.Show());
        QTreeWidgetItem* device = form.ModuleVST->topLevelItem(0);
        QVERIFY(device);
        const auto opens = [&server] {
            return std::count_if(server->calls().begin(), server->calls().end(),
                                 [](const auto& c) { return c.method == kvr::commserver::RpcMethod::OpenConnection; });
        };
        bool focused = false;
        QString panel;
        long opensInTheWait = -1;
        server->Meanwhile = [&] {
            QTest::mouseClick(form.ModuleVST->viewport(), Qt::LeftButton, {}, form.ModuleVST->visualItemRect(device).center());
            focused = form.Frame()->Focused() != nullptr;
            panel = form.StatusPanels[spConnection]->text();
            opensInTheWait = opens();
        };
        if (poll) {
            form.Frame()->KVRCC().PeriodicReadBroadcasts = true;
            form.Frame()->KVRCC().OnTimer(nullptr);
        } else {
            form.Frame()->RefreshDeviceList();
        }
        QVERIFY(!server->Meanwhile);
        QVERIFY(focused);
        QCOMPARE(panel, QString("Not Connected"));
        QCOMPARE(opensInTheWait, 0L);
        QTRY_VERIFY(form.Frame()->Connected());
        QTRY_COMPARE(form.StatusPanels[spConnection]->text(), QString("Connected"));
        QCOMPARE(opens(), 1L);
        form.close();
    }

    // A click on another device while the focus moves to the first one (its connection waits for
    // the server, letting the click through) is taken: the tree shows it, the focus moves on to
    // that device once the first move is over, and the window connects to it.
    void aClickWhileTheFocusMovesIsTaken()
    {
        auto server = std::make_shared<LateServer>();
        OneDeviceWindow shown(server, nullptr, {SecondDevice()});
        TMtnForm& form = shown.form;
        QVERIFY(shown.Show());
        QCOMPARE(form.ModuleVST->topLevelItemCount(), 2);
        QTreeWidgetItem* first = form.ModuleVST->topLevelItem(0);
        QTreeWidgetItem* other = form.ModuleVST->topLevelItem(1);
        const auto click = [&form](QTreeWidgetItem* Item) { ClickItem(form, Item); };
        const auto opens = [&server] {
            return std::count_if(server->calls().begin(), server->calls().end(),
                                 [](const auto& c) { return c.method == kvr::commserver::RpcMethod::OpenConnection; });
        };
        QTreeWidgetItem* shownInTheWait = nullptr;
        server->MeanwhileOpen = [&] {
            click(other);
            QCoreApplication::processEvents();
            shownInTheWait = form.ModuleVST->currentItem();
        };
        click(first);
        QVERIFY(!server->MeanwhileOpen);
        QCOMPARE(shownInTheWait, other);
        const TModuleNode* otherNode = form.Frame()->Tree().Roots()[1].get();
        QTRY_COMPARE(form.Frame()->Focused(), otherNode);
        QTRY_VERIFY(form.Frame()->Connected());
        QCOMPARE(opens(), 2L);
        QTRY_COMPARE(form.ModuleVST->currentItem(), other);
        QTRY_VERIFY(form.StatusPanels[spNode]->text().contains("EMU2"));
        form.close();
    }

    // A command given for the focused device while only the program's own periodic read waits,
    // and a click on another device before it runs: the command is not carried out on the device
    // clicked, and the person is told so; the window connects to the device clicked.
    void aCommandForADeviceIsNotCarriedOutOnAnotherClickedSince()
    {
        auto server = std::make_shared<LateServer>();
        OneDeviceWindow shown(server, nullptr, {SecondDevice()});
        TMtnForm& form = shown.form;
        QVERIFY(shown.Show());
        QCOMPARE(form.ModuleVST->topLevelItemCount(), 2);
        QTreeWidgetItem* first = form.ModuleVST->topLevelItem(0);
        QTreeWidgetItem* other = form.ModuleVST->topLevelItem(1);
        const auto click = [&form](QTreeWidgetItem* Item) { ClickItem(form, Item); };
        click(first);
        QTRY_VERIFY(form.Frame()->Connected());
        const QString firstText = first->text(0);
        auto scripted = std::make_unique<kvr::platform::ScriptedPrompter>();
        auto* prompts = scripted.get();
        kvr::platform::setPrompter(std::move(scripted));
        form.SyncView();
        QVERIFY(form.Action(MtnCommand::SerialNumbersActn)->isEnabled());
        {
            const kvr::diag::TBackgroundWork periodic;
            const kvr::diag::TBusyWait read;
            form.Action(MtnCommand::SerialNumbersActn)->trigger();
            click(other);
        }
        QTRY_VERIFY(!kvr::client::CommandsWaiting());
        QTRY_VERIFY(form.Frame()->Connected());
        QCOMPARE(form.Frame()->Focused(), form.Frame()->Tree().Roots()[1].get());
        QCOMPARE(prompts->records().size(), std::size_t{1});
        QCOMPARE(prompts->records()[0].text,
                 QString("The command was not carried out: it was given for the device \"%1\", and another device was "
                         "selected since.")
                     .arg(firstText));
        kvr::platform::setPrompter(nullptr);
        form.close();
    }

    // A command given while another command of the window works (its request waits for the
    // device, letting the key through) is refused in words, not dropped without one, and sends
    // nothing; the command that works gets its answers.
    void aCommandWhileAnotherWorksIsRefusedInWords()
    {
        auto server = std::make_shared<LateServer>();
        OneDeviceWindow shown(server);
        TMtnForm& form = shown.form;
        QVERIFY(shown.Show());
        QTreeWidgetItem* device = form.ModuleVST->topLevelItem(0);
        QTest::mouseClick(form.ModuleVST->viewport(), Qt::LeftButton, {}, form.ModuleVST->visualItemRect(device).center());
        QTRY_VERIFY(form.Frame()->Connected());
        auto scripted = std::make_unique<kvr::platform::ScriptedPrompter>();
        auto* prompts = scripted.get();
        kvr::platform::setPrompter(std::move(scripted));
        const auto resets = [&server] {
            return std::count_if(server->calls().begin(), server->calls().end(), [](const auto& c) {
                Kvrdata_ns::KVRCANBlock cb;
                kvr::commserver::Bytes copy = c.bytes;
                return c.method == kvr::commserver::RpcMethod::SendBlock && Kvrdata_ns::VariantToCANBlock(copy, cb) &&
                       cb.ID >> 16 == 0x0103;
            });
        };
        form.SyncView();
        QVERIFY(form.Action(MtnCommand::SerialNumbersActn)->isEnabled());
        QVERIFY(form.Action(MtnCommand::ResetDeviceActn)->isEnabled());
        server->MeanwhileSend = [&] { form.Action(MtnCommand::ResetDeviceActn)->trigger(); };
        form.Action(MtnCommand::SerialNumbersActn)->trigger();
        QVERIFY(!server->MeanwhileSend);
        QCOMPARE(prompts->records().size(), std::size_t{1});
        QCOMPARE(prompts->records()[0].text, QString("Not possible while processing!"));
        QCOMPARE(resets(), 0L);
        kvr::platform::setPrompter(nullptr);
        form.close();
    }

    // After the restart that ends a firmware update the status bar says the connection is gone,
    // and a click on the node that still has the focus connects again.
    void aClickOnTheFocusedNodeConnectsAgain()
    {
        auto server = std::make_shared<kvr::commserver::FakeCommServer>();
        OneDeviceWindow shown(server);
        TMtnForm& form = shown.form;
        QVERIFY(shown.Show());
        QTreeWidgetItem* device = form.ModuleVST->topLevelItem(0);
        QVERIFY(device);
        const auto click = [&form, device] {
            QTest::mouseClick(form.ModuleVST->viewport(), Qt::LeftButton, {}, form.ModuleVST->visualItemRect(device).center());
        };
        const auto opens = [&server] {
            const auto calls = server->calls();
            return std::count_if(calls.begin(), calls.end(),
                                 [](const auto& c) { return c.method == kvr::commserver::RpcMethod::OpenConnection; });
        };
        click();
        QTRY_VERIFY(form.Frame()->Connected());
        QCOMPARE(opens(), 1);
        form.Frame()->SetProgressText("collecting module information finished");
        form.Frame()->CloseAfterRestart();
        QTRY_COMPARE(form.StatusPanels[spConnection]->text(), QString("Not Connected"));
        QCOMPARE(form.StatusPanels[spProgress]->text(), QString());
        QCOMPARE(form.Frame()->Focused(), form.Frame()->Tree().Roots()[0].get());

        click();
        QTRY_VERIFY(form.Frame()->Connected());
        QCOMPARE(opens(), 2);
        QTRY_COMPARE(form.StatusPanels[spConnection]->text(), QString("Connected"));
        // While connected, a click on the focused node changes nothing.
        click();
        QApplication::processEvents();
        QCOMPARE(opens(), 2);
    }

    // A click on a carrier (type 4) reads its cards while the refresh ticks in every wait and the
    // device's broadcast changes meanwhile: the tree stays under the reads, the cards show under
    // the carrier, and the carrier keeps the selection through the refresh that follows.
    void aClickOnACarrierShowsItsCardsAndKeepsTheSelection()
    {
        auto server = std::make_shared<kvr::commserver::FakeCommServer>();
        servicetest::Status a;
        a.Modules = {{1001, 2, 0}, {1003, 4, 0}};
        servicetest::Status changed = a;
        changed.Modules = {{1002, 3, 1}, {1003, 4, 0}, {1001, 2, 0}};
        server->setBroadcasts(servicetest::Collection({servicetest::StatusMsg(a)}));
        int cardReads = 0;
        TMtnForm form;
        server->onSendBlock = [&](std::int32_t H, const kvr::commserver::Bytes& B) {
            Kvrdata_ns::KVRCANBlock cb;
            kvr::commserver::Bytes copy = B;
            Kvrdata_ns::VariantToCANBlock(copy, cb);
            if (cb.ID >> 16 != 0x0110)
                return;
            ++cardReads;
            server->setBroadcasts(servicetest::Collection({servicetest::StatusMsg(changed)}));
            Kvrdata_ns::KVRCANBlock reply = cb;
            reply.Len = 8;
            reply.Data = {};
            const int slot = cb.Data[0] / 16;
            reply.Data[0] = slot == 0 ? 0x32 : slot == 3 ? 0x64 : 0;
            kvr::commserver::Bytes v;
            Kvrdata_ns::CANBlockToVariant(reply, v);
            server->deliverBlock(H, v);
        };
        auto clock = std::make_shared<std::uint64_t>(1000);
        kvr::client::TClientServices cs = servicetest::FakeClientServices(server, clock);
        // Every wait lets events through, and the refresh timer with them.
        cs.ProcessMessages = [&form] {
            QApplication::processEvents();
            if (form.Frame())
                form.Frame()->ModulRefreshTimerTimer();
        };
        kvr::platform::MemorySettingsStore store;
        TMaintenanceServices services;
        services.Settings = &store;
        form.SetCommunicationClient(std::make_unique<TKVRCommunicationClient>(nullptr, cs), services);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTreeWidgetItem* device = form.ModuleVST->topLevelItem(0);
        QVERIFY(device);
        device->setExpanded(true);
        QCOMPARE(device->child(1)->text(0), QString("KX730-851  #B1  PN: 1003"));
        QTest::mouseClick(form.ModuleVST->viewport(), Qt::LeftButton, {}, form.ModuleVST->visualItemRect(device->child(1)).center());
        QCOMPARE(cardReads, 10);
        TModuleNode* carrier = form.Frame()->Tree().Roots().at(0)->Children.at(1).get();
        QCOMPARE(form.Frame()->Focused(), carrier);
        QCOMPARE(carrier->Children.size(), std::size_t{2});
        QTRY_COMPARE(form.ItemOf(carrier) ? form.ItemOf(carrier)->childCount() : -1, 2);
        QCOMPARE(form.ModuleVST->currentItem(), form.ItemOf(carrier));
        QCOMPARE(form.ItemOf(carrier)->child(0)->text(0), QString("Slot  1 - KX730-122   SN 0"));

        // The items are made again with each change of the tree: look them up by node.
        TModuleNode* deviceNode = form.Frame()->Tree().Roots().at(0).get();
        form.Frame()->ModulRefreshTimerTimer();
        QTRY_COMPARE(form.ItemOf(deviceNode) ? form.ItemOf(deviceNode)->childCount() : -1, 3);
        QCOMPARE(form.Frame()->Focused(), carrier);
        QCOMPARE(form.ModuleVST->currentItem(), form.ItemOf(carrier));
        QCOMPARE(form.ModuleVST->currentItem()->childCount(), 2);
        QVERIFY(form.Action("ModuleInfoActn")->isEnabled());
        const auto* devices = form.findChild<QAction*>("DeviceMnu");
        QVERIFY(devices && devices->isEnabled());
    }

    // A shift of logging: the message window keeps the newest lines within its limit and keeps
    // no history of what it showed.
    void theMessageWindowKeepsNoUndoHistory()
    {
        auto server = std::make_shared<kvr::commserver::FakeCommServer>();
        auto clock = std::make_shared<std::uint64_t>(1000);
        kvr::platform::MemorySettingsStore store;
        TMaintenanceServices services;
        services.Settings = &store;
        TMtnForm form;
        form.SetCommunicationClient(std::make_unique<TKVRCommunicationClient>(nullptr, servicetest::FakeClientServices(server, clock)),
                                    services);
        form.Frame()->SetProtocol(true);
        Kvrdata_ns::KVRCANBlock block;
        block.ID = 0x01020304;
        block.Len = 8;
        // 50 lines a batch, as 1000 lines a second come in 50 ms batches.
        for (int batch = 0; batch < 60; ++batch) {
            for (int i = 0; i < 50; ++i)
                form.Frame()->Log().Logged(block, Kvrdata_ns::dctTCP, ldReceived, "EMU1");
            form.MemoLogUpdateTimer();
        }
        QTextDocument* doc = form.MaintenanceMemo->document();
        QVERIFY2(doc->characterCount() <= 32000 + 50 * 100, qPrintable(QString::number(doc->characterCount())));
        QVERIFY(form.MaintenanceMemo->toPlainText().endsWith("00 00 00 00 00 00 00 00 {........}"));
        QCOMPARE(doc->availableUndoSteps(), 0);
        QVERIFY(!doc->isUndoAvailable());
    }

    // Narrowed to 445 px, the status panels share the width and none draws over another.
    void statusPanelsShareANarrowWindow()
    {
        OneDeviceWindow shown(std::make_shared<kvr::commserver::FakeCommServer>(), [] { return std::string("02.01.2026 03:04"); });
        TMtnForm& form = shown.form;
        QVERIFY(shown.Show());
        QTreeWidgetItem* device = form.ModuleVST->topLevelItem(0);
        QTest::mouseClick(form.ModuleVST->viewport(), Qt::LeftButton, {}, form.ModuleVST->visualItemRect(device).center());
        QTRY_COMPARE(form.StatusPanels[spConnection]->text(), QString("Connected"));
        for (const int width : {1060, 445}) {
            form.resize(width, 560);
            QTRY_COMPARE(form.width(), width);
            QApplication::processEvents();
            const QWidget* bar = form.StatusPanels[0]->parentWidget();
            for (std::size_t i = 0; i + 1 < form.StatusPanels.size(); ++i) {
                const QRect r = form.StatusPanels[i]->geometry();
                const QRect next = form.StatusPanels[i + 1]->geometry();
                QVERIFY2(r.right() < next.left(), qPrintable(QString("%1 px: panel %2 ends at %3, panel %4 starts at %5")
                                                                  .arg(width).arg(i).arg(r.right()).arg(i + 1).arg(next.left())));
            }
            QVERIFY2(form.StatusPanels[2]->geometry().right() < bar->width(), qPrintable(QString::number(width)));
            if (width == 1060)
                QCOMPARE(form.StatusPanels[1]->width(), std::max(200, form.StatusPanels[1]->sizeHint().width()));
        }
    }

    // The boxes of the three deletes of the Options menu (the question, then the failure: no
    // device is connected) and of "Open in editor ..." (Ctrl+E, no log written yet) come over the
    // maintenance window, also when the desktop gave the activation to the main window as the
    // question closed.
    void itsBoxesComeOverTheMaintenanceWindow()
    {
        QMainWindow main;
        main.setObjectName("main window");
        main.resize(400, 300);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto server = std::make_shared<kvr::commserver::FakeCommServer>();
        auto clock = std::make_shared<std::uint64_t>(1000);
        kvr::platform::MemorySettingsStore store;
        TMaintenanceServices services;
        services.Settings = &store;
        services.ServerLogFile = [] { return QDir::temp().filePath("kvr-mtnform-no-such-log").toStdString(); };
        services.OpenFile = [](const std::string&) { return true; };
        auto* form = new TMtnForm(&main);
        form->SetCommunicationClient(
            std::make_unique<TKVRCommunicationClient>(nullptr, servicetest::FakeClientServices(server, clock)), services);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        struct Box {
            unsigned code;
            QWidget* over;
        };
        std::vector<Box> boxes;
        InfoFormatter->SetMessagePresenter([&](int, const std::string&, unsigned Code, const std::string&) {
            boxes.push_back({Code, kvr::platform::DialogParent()});
            QApplication::setActiveWindow(&main);
            return static_cast<int>(mrOk);
        });
        const struct {
            const char* action;
            std::vector<unsigned> told;
        } commands[] = {
            {"DeleteMixerSetupNamesActn", {mmDeleteMixerNamesQuestion, mmDeleteMixerNamesFailed}},
            {"DeleteChannelSetupNames", {mmDeleteChannelNamesQuestion, mmDeleteChannelNamesFailed}},
            {"DeleteChannelSetups", {mmDeleteChannelSetupsQuestion, mmDeleteChannelSetupsFailed}},
            {"ShowFileAct", {mmNoServerLog}},
        };
        for (const auto& c : commands) {
            boxes.clear();
            QApplication::setActiveWindow(form);
            QAction* action = form->Action(c.action);
            QVERIFY2(action && action->isEnabled(), c.action);
            if (action->shortcut().isEmpty())
                action->trigger();
            else
                QTest::keySequence(form, action->shortcut());
            std::vector<unsigned> told;
            for (const Box& b : boxes) {
                told.push_back(b.code);
                QVERIFY2(b.over == form, qPrintable(QString("%1: box %2 over %3")
                                                        .arg(c.action)
                                                        .arg(b.code, 8, 16)
                                                        .arg(b.over ? b.over->objectName() : QString("nothing"))));
            }
            QCOMPARE(told, c.told);
        }
        InfoFormatter->SetMessagePresenter(nullptr);
    }

    // Every command the form runs is an action of its menus, popup or keys, under its own name.
    void eachCommandIsAnActionOfTheForm()
    {
        TMtnForm form;
        QVERIFY(MaintenanceActions().size() >= 60);
        for (const TMtnActionSpec& spec : MaintenanceActions()) {
            QVERIFY2(form.Action(spec.Name) != nullptr, spec.Name);
            QCOMPARE(form.Action(spec.Name)->objectName(), QString(spec.Name));
        }
    }

    // With no mail program the information window's Send Mail says once that no mail program
    // took the request, where the request with the information was written and what address to
    // write to.
    void informationMailWithoutAMailProgramTellsWhereTheRequestIs()
    {
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        auto scripted = std::make_unique<kvr::platform::ScriptedPrompter>();
        auto* prompts = scripted.get();
        kvr::platform::setPrompter(std::move(scripted));
        std::vector<unsigned> shown;
        InfoFormatter->SetMessagePresenter([&shown](int, const std::string&, unsigned Code, const std::string&) {
            shown.push_back(Code);
            return static_cast<int>(mrOk);
        });
        TModuleInfoForm info;
        info.Mail = {[](const QString&) { return false; }, [](const QString&) { return false; }};
        info.ModuleInfoMemo->setPlainText("Module Information: 1001");
        QTest::mouseClick(info.SendMailBtn, Qt::LeftButton);
        InfoFormatter->SetMessagePresenter(nullptr);
        QCOMPARE(shown, std::vector<unsigned>{});
        QCOMPARE(prompts->records().size(), std::size_t{1});
        const QString told = prompts->records()[0].text;
        QVERIFY2(told.contains(kvr::platform::SupportMailAddress), qPrintable(told));
        const qsizetype from = told.indexOf('"') + 1;
        QFile file(told.mid(from, told.indexOf('"', from) - from));
        QVERIFY2(file.fileName().endsWith(".eml") && file.open(QIODevice::ReadOnly), qPrintable(told));
        QVERIFY(file.readAll().contains("Module Information: 1001"));
        file.remove();
        kvr::platform::setPrompter(nullptr);
        qunsetenv("XDG_DATA_HOME");
    }
};

KVR_QTEST_MAIN(MtnFormTest)
#include "mtnform_qtest.moc"
