// The watch window over the fake server: a cancelled dialog closes it, after OK an added watch
// shows its row and follows a state block, the graph draws, Escape closes. Renders the window to
// watchform.png in the build tree, to be looked at.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>

#include "client/kvrcommunicationclient.h"
#include "commserver/fakecommserver.h"
#include "service/qtest/fakeserverhost.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/kvrstruct.h"
#include "kvrdata/wireids.h"
#include "model/project.h"
#include "platform/qtlogview.h"
#include "service/watch/watchform.h"
#include "support/qtestmain.h"
#include "support/windowdrag.h"

using namespace kvr::service;
using kvr::testsupport::WindowDrag;


class WatchFormTest : public QObject {
    Q_OBJECT

    std::shared_ptr<kvr::commserver::FakeCommServer> server = std::make_shared<kvr::commserver::FakeCommServer>();
    kvr::model::TProject project;
    QTemporaryDir folder;

    // The dialog chooses 127.0.0.2 with the device ID Did ("Fixed IP:" names none: 0).
    TWatchForm* MakeForm(int DialogResult, const std::function<void(TWatchFormServices&)>& Drops = {}, unsigned Did = 1)
    {
        auto clock = std::make_shared<std::uint64_t>(1000);
        kvr::client::TClientServices cs;
        cs.Now = [clock] { return *clock += 25; }; // waits for answers end quickly
        // As the program's processEvents does, a pending deletion happens here.
        cs.ProcessMessages = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
        cs.Sleep = [clock](unsigned Ms) { *clock += Ms; };
        cs.Host = std::make_shared<servicetest::FakeServerHost>(server);
        TWatchFormServices s;
        s.ConnectionDialog = [DialogResult, Did](Kvrdata_ns::TDeviceAddr& Addr) {
            Addr.CK = Kvrdata_ns::dckFixedIP;
            Addr.IP = 0x7F000002;
            Addr.DID = Did;
            return DialogResult;
        };
        s.Watch.Project = [this] { return &project; };
        s.Watch.ProjectFileName = [] { return std::string("/projects/studio.kvp"); };
        s.Watch.Folder = folder.path().toStdString();
        if (Drops)
            Drops(s);
        return new TWatchForm(std::make_unique<TKVRCommunicationClient>(nullptr, cs), std::move(s), nullptr);
    }

    // The device reports logic source 5 on; false when no connection is open to deliver it on.
    bool DeliverStateOfSource5()
    {
        Kvrdata_ns::KVRCANBlock state;
        state.ID = 0x11500000;
        state.Len = 3;
        state.Data = {0, 5, 1};
        std::vector<std::uint8_t> bytes;
        Kvrdata_ns::CANBlockToVariant(state, bytes);
        std::int32_t handle = -1;
        for (const auto& call : server->calls())
            if (call.method == kvr::commserver::RpcMethod::OpenConnection)
                handle = call.handle;
        if (!server->isConnected(handle))
            return false;
        server->deliverBlock(handle, bytes);
        return true;
    }

private slots:
    // A protocol line that wraps breaks between its words at any width, never inside the arrow
    // between a watch and its state; a copy of the protocol holds the lines as logged.
    void aProtocolLineNeverBreaksInsideItsArrow()
    {
        kvr::platform::LogMemo memo;
        kvr::platform::QtLogView view(&memo);
        const QString line = "Global Logic 12 of the studio console -> 1";
        view.AppendLine(line.toStdString());
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        const QFontMetrics metrics(memo.font());
        for (int width = metrics.horizontalAdvance("Global Logic 12") + 40; width < metrics.horizontalAdvance(line) + 60; width += 2) {
            memo.setFixedWidth(width);
            QCoreApplication::processEvents();
            const QTextBlock block = memo.document()->firstBlock();
            const QTextLayout* layout = block.layout();
            QVERIFY(layout != nullptr);
            for (int i = 0; i + 1 < layout->lineCount(); ++i) {
                const QTextLine shown = layout->lineAt(i);
                const QString end = block.text().mid(shown.textStart(), shown.textLength()).trimmed();
                QVERIFY2(!end.endsWith('-'), qPrintable(QString("at %1 pixels: %2").arg(width).arg(end)));
            }
        }
        memo.selectAll();
        memo.copy();
        QCOMPARE(QApplication::clipboard()->text(), line);
    }

    void initTestCase() { project.AddDevice(); }

    void aClosedWindowIsFreedOnlyAfterTheSendsOfACall()
    {
        QPointer<TWatchForm> form = MakeForm(1);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->AddWatch(1086, -1);
        form->close(); // asks for its deletion
        QVERIFY(!form.isNull());
        // The logic-source window still reaches it before the deletion: two state requests go
        // out, paced, letting messages through in between.
        form->AddWatch(5, -1);
        QTRY_VERIFY(form.isNull());
    }

    void aCancelledDialogClosesTheWindow()
    {
        QPointer<TWatchForm> form = MakeForm(2);
        form->show();
        QTRY_VERIFY(form.isNull()); // closed and freed
    }

    void aWatchFollowsItsStateAndTheGraphDraws()
    {
        QPointer<TWatchForm> form = MakeForm(1);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QVERIFY(form->WatchedDeviceID() == 1);
        form->DrawGraph->setChecked(true);
        form->AddWatch(1086, -1);
        form->AddWatch(5, -1);
        QCOMPARE(form->WatchView->topLevelItemCount(), 2);
        QCOMPARE(form->WatchView->topLevelItem(0)->text(1), QString("0"));

        QVERIFY(DeliverStateOfSource5());
        QTRY_COMPARE(form->WatchView->topLevelItem(0)->text(1), QString("1"));
        QVERIFY(form->Log().Lines().back().find(" -> 1") != std::string::npos);
        QCOMPARE(form->Controller().Watches()[1].HistoryLength, 1);

        form->WatchView->setCurrentItem(form->WatchView->topLevelItem(1));
        QTest::mouseClick(form->WatchView->viewport(), Qt::LeftButton, {},
                          form->WatchView->visualItemRect(form->WatchView->topLevelItem(1)).center());
        QVERIFY(form->DelButton->isEnabled());
        form->DelButton->click();
        QCOMPARE(form->WatchView->topLevelItemCount(), 1);

        QVERIFY(form->grab().toImage().save(QDir::current().filePath("watchform.png")));
        QTest::keyClick(form, Qt::Key_Escape);
        QTRY_VERIFY(form.isNull());
    }

    // An open link is not a device that answers: the status says so until something came.
    void theStatusSaysConnectedOnlyOnceTheDeviceAnswered()
    {
        QPointer<TWatchForm> form = MakeForm(1);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QCOMPARE(form->StatusPanels[1]->text(), QString("No answer"));
        QVERIFY(DeliverStateOfSource5());
        QTRY_COMPARE(form->StatusPanels[1]->text(), QString("Connected"));
        form->close();
        QTRY_VERIFY(form.isNull());
    }

    // A logic source dragged onto the list, as the window system delivers it, is added while the
    // logic-source window shows the watched device: the list takes the drag's kind as it enters,
    // and decides at every move whether it may land.
    void aLogicSourceDropsOnTheListOfTheWatchedDevice()
    {
        const QString logicKind = "application/x-test-logic-source";
        bool watchedDevice = false;
        int dropped = 0;
        QPointer<TWatchForm> form = MakeForm(1, [&](TWatchFormServices& s) {
            s.TakesDrag = [logicKind](const QMimeData* Data) { return Data->hasFormat(logicKind); };
            s.ShowsWatchedDevice = [&] { return watchedDevice; };
            s.Dropped = [&](TWatchForm&) { ++dropped; };
        });
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const auto drag = [](const QString& kind) {
            auto* data = new QMimeData;
            data->setData(kind, QByteArray());
            return data;
        };
        const QPoint inList(20, 20);
        {
            WindowDrag other(drag("text/plain"), Qt::CopyAction);
            QVERIFY(!other.MoveTo(form->WatchView->viewport(), inList));
            QVERIFY(!other.Drop());
        }
        {
            WindowDrag logic(drag(logicKind), Qt::CopyAction);
            QVERIFY(!logic.MoveTo(form->AddButton));
            QVERIFY(!logic.MoveTo(form->WatchView->viewport(), inList)); // another device's source
            watchedDevice = true;
            QVERIFY(logic.MoveTo(form->WatchView->viewport(), inList + QPoint(5, 5)));
            QVERIFY(logic.Drop());
        }
        QCOMPARE(dropped, 1);
        form->close();
        QTRY_VERIFY(form.isNull());
    }

    // The graph page is laid out only when it is first shown: the picture takes the graph's
    // size then, so that the graph is drawn whole without a resize of the window.
    void theGraphFillsItsBoxWhenItsPageIsFirstShown()
    {
        QPointer<TWatchForm> form = MakeForm(1);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->AddWatch(1086, -1);
        form->DrawGraph->setChecked(true);
        QWidget* graph = form->findChild<QWidget*>("Graph");
        QTabBar* tabs = form->PageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QCOMPARE(form->PageControl1->currentIndex(), 1);
        QTRY_VERIFY2(graph->width() > 200 && graph->height() > 100, qPrintable(QString("%1 x %2").arg(graph->width()).arg(graph->height())));
        QTRY_COMPARE(form->Controller().GraphWidth, graph->width());
        // The watch's baseline runs across the whole graph, not a corner of it.
        const int y = form->WatchView->visualItemRect(form->WatchView->topLevelItem(0)).height();
        const QImage shown = graph->grab().toImage();
        bool dark = false;
        for (int x = shown.width() - 40; x < shown.width() - 5; ++x)
            dark = dark || shown.pixelColor(x, y).lightness() < 64;
        QVERIFY2(dark, "the baseline reaches the graph's right end");
        QVERIFY(form->grab().toImage().save(QDir::current().filePath("watchgraph-first.png")));
        form->close();
        QTRY_VERIFY(form.isNull());
    }

    // At the window's own size and at its smallest every control of the list and of the graph
    // page shows its caption whole.
    void theControlsKeepTheirCaptions_data()
    {
        QTest::addColumn<bool>("smallest");
        QTest::newRow("default size") << false;
        QTest::newRow("minimum size") << true;
    }
    void theControlsKeepTheirCaptions()
    {
        QFETCH(bool, smallest);
        QPointer<TWatchForm> form = MakeForm(1);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QVERIFY(form->minimumWidth() >= 530 && form->minimumHeight() >= 200);
        if (smallest)
            form->resize(form->minimumSize());
        form->PageControl1->setCurrentIndex(1);
        QTRY_COMPARE(form->size(), smallest ? form->minimumSize() : QSize(640, 360));
        if (!smallest)
            QVERIFY(form->grab().toImage().save(QDir::current().filePath("watchgraph.png")));
        const QStyle* style = form->style();
        const auto needed = [style](const QAbstractButton* Button) {
            const int text = Button->fontMetrics().horizontalAdvance(Button->text());
            if (qobject_cast<const QRadioButton*>(Button))
                return text + style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
            if (qobject_cast<const QCheckBox*>(Button))
                return text + style->pixelMetric(QStyle::PM_IndicatorWidth) + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
            // A push button pads its caption with the style's margin inside its frame.
            return text + style->pixelMetric(QStyle::PM_ButtonMargin) + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
        };
        const QRect window = form->rect();
        const auto inWindow = [form](const QWidget* W) { return QRect(W->mapTo(form, QPoint()), W->size()); };
        for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
                 form->AddButton, form->DelButton, form->Button2, form->Button3, form->DrawGraph, form->RadioButton1,
                 form->RadioButton2, form->Button1}) {
            QVERIFY2(button->isVisible(), qPrintable(button->text()));
            QVERIFY2(button->width() >= needed(button),
                     qPrintable(QString("%1: %2 < %3").arg(button->text()).arg(button->width()).arg(needed(button))));
            QVERIFY2(window.contains(inWindow(button)), qPrintable(button->text()));
        }
        QVERIFY(form->Edit1->width() >= form->Edit1->minimumSizeHint().width());
        QVERIFY(window.contains(inWindow(form->Edit1)));
        // The graph keeps room to draw in at the usual size.
        QVERIFY(smallest || form->findChild<QWidget*>("Graph")->height() >= 100);
        form->close();
        QTRY_VERIFY(form.isNull());
    }

    // A global logic state that comes by UDP changes the list's State column, not only the
    // protocol.
    void aGlobalLogicByUDPShowsInTheList()
    {
        QPointer<TWatchForm> form = MakeForm(1);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->AddWatch(1081 + 6, -1); // after the watches the list file of the test before holds
        QTreeWidgetItem* row = form->WatchView->topLevelItem(form->WatchView->topLevelItemCount() - 1);
        QCOMPARE(row->text(1), QString("0"));

        const auto datagram = [this](std::uint8_t State) {
            Kvrdata_ns::TUDPMsg m;
            kvr::writeLE32(m.Payload, 0, 0x20081996);
            kvr::writeLE32(m.Payload, 4, static_cast<std::uint32_t>(project.GetProjectID()));
            m.Payload[8] = 3;
            kvr::writeLE32(m.Payload, 10, 0x11500000);
            kvr::writeBE16(m.Payload, 14, 6);
            m.Payload[16] = State;
            m.Length = 17;
            std::vector<std::uint8_t> v;
            Kvrdata_ns::UDPMsgToVariant(m, v);
            return v;
        };
        std::int32_t handle = -1;
        for (const auto& call : server->calls())
            if (call.method == kvr::commserver::RpcMethod::OpenConnection)
                handle = call.handle;
        server->queueUDP(handle, datagram(1));
        QTRY_COMPARE(row->text(1), QString("1"));
        server->queueUDP(handle, datagram(0));
        QTRY_COMPARE(row->text(1), QString("0"));
        form->close();
        QTRY_VERIFY(form.isNull());
    }

    // The device answers who it is (firmware that keeps its identity in its information pages),
    // with the device ID Reported, while Silent is false.
    void AnswerIdentity(std::uint32_t Reported, const bool& Silent)
    {
        server->onSendBlock = [this, Reported, &Silent](std::int32_t H, const kvr::commserver::Bytes& B) {
            Kvrdata_ns::KVRCANBlock asked;
            kvr::commserver::Bytes copy = B;
            Kvrdata_ns::VariantToCANBlock(copy, asked);
            Kvrdata_ns::KVRCANBlock answer;
            answer.ID = asked.ID;
            answer.Len = 8;
            if (asked.ID == kvr::wire::SerialVersionID)
                kvr::writeBE32(answer.Data, 4, 0x04000000); // keeps its identity in its information pages
            else if (asked.ID == (kvr::wire::StreamReadClass | 1))
                answer.Data[4] = static_cast<std::uint8_t>(Reported);
            else if ((asked.ID & kvr::wire::ClassMask) != kvr::wire::StreamReadClass)
                return;
            std::vector<std::uint8_t> bytes;
            Kvrdata_ns::CANBlockToVariant(answer, bytes);
            if (!Silent)
                server->deliverBlock(H, bytes);
        };
    }

    // A device chosen by its IP address, which names no device ID, is known by the identity it
    // reports: the logic-source window shows and adds to that device.
    void aDeviceChosenByItsAddressIsTheOneThatAnswered()
    {
        const std::uint32_t reported = project.Device(0)->GetDeviceID();
        const bool silent = false;
        AnswerIdentity(reported, silent);
        QPointer<TWatchForm> form = MakeForm(1, {}, 0);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        server->onSendBlock = nullptr;
        QCOMPARE(form->WatchedDeviceID(), std::int64_t(reported));
        form->close();
        QTRY_VERIFY(form.isNull());
    }

    // Reconnect asks the device who it is: a window without watches says "Connected" when the
    // device answers, and "No answer" only while it is silent.
    void reconnectAsksTheDeviceWhoItIs()
    {
        bool silent = true;
        AnswerIdentity(1, silent);
        QPointer<TWatchForm> form = MakeForm(1);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        for (const bool quiet : {false, true}) {
            silent = quiet;
            form->Button2->click();
            QTRY_COMPARE(form->StatusPanels[1]->text(), QString(quiet ? "No answer" : "Connected"));
        }
        server->onSendBlock = nullptr;
        form->close();
        QTRY_VERIFY(form.isNull());
    }
};

KVR_QTEST_MAIN(WatchFormTest)
#include "watchform_qtest.moc"
