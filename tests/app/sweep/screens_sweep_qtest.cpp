// Every window and dialog the program can show opens within a small or scaled screen, frame and
// buttons on it; and every page of both sample devices keeps its layout at the main window's
// smallest size; every tab row, in windows and pages alike, shows each tab whole. Run once per screen (the screen file and scale come from the test's
// environment); each line of the table printed at the end says what was visited and how it lay.
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QInputDialog>
#include <QListView>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <set>

#include "app/connectdialog.h"
#include "app/connectionlist.h"
#include "client/kvrcommunicationclient.h"
#include "commserver/fakecommserver.h"
#include "layoutcheck.h"
#include "platform/kvrmsgform.h"
#include "platform/printtargetdialog.h"
#include "platform/prompter.h"
#include "service/dialogs/servicedialogforms.h"
#include "service/dialogs/servicedialogs.h"
#include "service/factorytest/factorytestform.h"
#include "service/firmware/progressform.h"
#include "service/maintenance/mtnform.h"
#include "service/moduleinfo/moduleinfoform.h"
#include "service/nofetcher.h"
#include "service/qtest/fakeserverhost.h"
#include "service/statusmsg.h"
#include "service/summary/ibform.h"
#include "service/watch/watchform.h"
#include "support/qtestmain.h"
#include "sweep.h"

using namespace kvr::app;

namespace {

// The windows the screen fit places, as the program's filter tells them.
bool FramedWindow(const QWidget* W)
{
    switch (W->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool: return true;
    default: return false;
    }
}

kvr::client::TClientServices FakeClient()
{
    auto server = std::make_shared<kvr::commserver::FakeCommServer>();
    return servicetest::FakeClientServices(server, std::make_shared<std::uint64_t>(1000));
}

// A window the program makes when a command needs it, by its class name.
struct OnDemand {
    const char* ClassName;
    std::function<QWidget*()> Make;
};

} // namespace

class ScreensSweepTest : public QObject {
    Q_OBJECT

    QStringList table; // what was visited: name | size and place | result
    QStringList faults;

    QString Screen() const
    {
        const QScreen* s = QGuiApplication::primaryScreen();
        return QString("%1x%2 at %3").arg(s->geometry().width()).arg(s->geometry().height()).arg(s->devicePixelRatio());
    }

    // A window as it opens (one that cannot work closes itself right after): under a window
    // manager once it framed the window and the program fitted it again, its frame counted.
    void VisitWindow(QWidget* W, const QString& Name)
    {
        // Laid out as the user sees it: after the texts it was just given.
        QApplication::processEvents();
        QStringList found;
        if (QGuiApplication::platformName() == "xcb" && !(W->windowFlags() & Qt::FramelessWindowHint)) {
            // The frame as the window manager tells it, which may come well after the window
            // showed on a busy machine; Qt's widget keeps the frame of its last move or resize.
            const auto framed = [W] {
                return W->windowHandle() != nullptr && W->windowHandle()->isExposed() &&
                       kvr::platform::FramedGeometry(*W) != W->geometry();
            };
            if (!QTest::qWaitFor([&] { return !W->isVisible() || framed(); }, 30000))
                found << "no frame";
            // The window manager places the window anew once the program fitted it to its frame
            // (on a busy machine it may take a while; a window that does not fit waits it out and
            // is told by the screen check below).
            (void)QTest::qWaitFor([W] { return kvr::platform::AvailableArea(*W).contains(kvr::platform::FramedGeometry(*W)); }, 10000);
            QTest::qWait(100);
        }
        found += test::ScreenFaults(W) + test::TextFaults(W) + test::TabRowFaults(W);
        table << QString("%1 | %2 | %3 frame %4 | %5")
                     .arg(Name, QString::fromLatin1(W->metaObject()->className()), QString("%1x%2").arg(W->width()).arg(W->height()),
                          test::RectText(kvr::platform::FramedGeometry(*W)), found.isEmpty() ? QString("fits") : found.join("; "));
        for (const QString& f : found)
            faults << Name + ": " + f;
    }

    // A modal window the command shows, looked at and closed as it comes up.
    void VisitModal(const QString& Name, const std::function<void()>& Command)
    {
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
            QWidget* modal = QApplication::activeModalWidget();
            VisitWindow(modal, Name);
            seen = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        Command();
        QVERIFY2(seen, qPrintable(Name));
    }

    // The drawn views that must show their content whole across: the frame I/O table all its
    // columns without a sideways bar, and the console page's layout and palette at least one
    // module high.
    static QStringList RoomFaults(TCX4AppForm& Form)
    {
        QStringList found;
        if (auto* table = Form.findChild<QScrollArea*>("SlotScrollBox"); table && table->isVisible()) {
            test::Settle(Form);
            if (table->horizontalScrollBar()->isVisible())
                found << QString("the frame I/O table scrolls sideways: %1 wide in a view of %2")
                             .arg(table->widget()->width())
                             .arg(table->viewport()->width());
        }
        auto* layout = Form.findChild<QScrollArea*>("ScrollBox1");
        auto* palette = Form.findChild<QListView*>("ListView2");
        if (layout && layout->isVisible() && layout->viewport()->height() < layout->widget()->minimumHeight())
            found << QString("the console layout shows %1 of a module's %2 pixels")
                         .arg(layout->viewport()->height())
                         .arg(layout->widget()->minimumHeight());
        if (palette && palette->isVisible() && palette->viewport()->height() < palette->gridSize().height())
            found << QString("the module palette shows %1 of a module's %2 pixels")
                         .arg(palette->viewport()->height())
                         .arg(palette->gridSize().height());
        return found;
    }

private slots:
    void initTestCase()
    {
        kvr::platform::setSettingsStore(std::make_unique<kvr::platform::MemorySettingsStore>());
        qInfo().noquote() << "screen" << Screen() << "available" << test::RectText(QGuiApplication::primaryScreen()->availableGeometry());
    }

    void everyWindowOpensWithinTheScreen()
    {
        kvr::platform::setPrompter(std::make_unique<kvr::platform::ScriptedPrompter>());
        QtModelHost host;
        kvr::model::SetModelHost(&host);
        TCX4AppForm* form = CreateApplicationForms();
        auto* mtn = MtnForm;
        mtn->SetCommunicationClient(std::make_unique<TKVRCommunicationClient>(nullptr, FakeClient()), {});
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        VisitWindow(form, "main window");

        // The windows made at start, found among the application's windows.
        std::set<QString> classes{form->metaObject()->className()};
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == form || !FramedWindow(w) || w->isVisible())
                continue;
            classes.insert(w->metaObject()->className());
            classes.insert("T" + w->objectName()); // a window's object name is its class's without the T
            w->show();
            VisitWindow(w, w->objectName().isEmpty() ? w->windowTitle() : w->objectName());
            w->hide();
            QApplication::processEvents();
        }

        // The windows commands make when they need them.
        TKVRCommunicationClient client(nullptr, FakeClient());
        ConnectionList list(dgKX7300);
        kvr::model::TProject project;
        project.AddDevice();
        const kvr::service::TDeviceInfo_cza device;
        QTemporaryDir folder;
        const std::vector<OnDemand> onDemand = {
            {"TKVRConnectionDlg", [&] { return new TKVRConnectionDlg(client, list, form); }},
            {"TWatchForm",
             [&] {
                 kvr::service::TWatchFormServices s;
                 s.Watch.Project = [&project] { return &project; };
                 s.Watch.Folder = folder.path().toStdString();
                 return new kvr::service::TWatchForm(std::make_unique<TKVRCommunicationClient>(nullptr, FakeClient()), std::move(s), form);
             }},
            {"TIBForm",
             [&] {
                 return new kvr::service::TIBForm(project, std::make_unique<TKVRCommunicationClient>(nullptr, FakeClient()),
                                                  {[] { return std::uint64_t{0}; }, [] {}}, form);
             }},
            {"TModuleInfoForm", [&] { return new kvr::service::TModuleInfoForm(mtn); }},
            {"TCBSendForm", [&] { return new kvr::service::TCBSendForm([](const KVRCANBlock&) {}, mtn); }},
            {"TSetIPForm", [&] { return new kvr::service::TSetIPForm([](const std::string&, const std::string&, const std::string&, bool) {}, mtn); }},
            {"TAdjustmentsForm", [&] { return new kvr::service::TAdjustmentsForm([](bool) {}, mtn); }},
            {"TInternalCAN",
             [&] {
                 return new kvr::service::TInternalCAN(std::make_unique<kvr::service::InternalCANMonitor>(
                     std::make_unique<TKVRCommunicationClient>(nullptr, FakeClient()), device, folder.path().toStdString()));
             }},
            {"TProgressForm", [&] { return new kvr::service::TProgressForm(mtn); }},
            {"TFactoryTestFrm",
             [&] { return new kvr::service::TFactoryTestFrm(*mtn->Frame(), device, std::make_unique<servicetest::NoFetcher>(2), "", nullptr, mtn); }},
            {"TKVRMsgForm", [&] { return new kvr::platform::TKVRMsgForm(form); }},
            {"PrintTargetDialog", [&] { return new kvr::platform::PrintTargetDialog({}, kvr::platform::SystemPrinters(), form); }},
        };
        for (const OnDemand& d : onDemand) {
            classes.insert(d.ClassName);
            QWidget* w = d.Make();
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            w->show();
            VisitWindow(w, d.ClassName);
            delete w;
            QApplication::processEvents();
        }

        // The maintenance window with a device chosen: every status panel holds a text.
        {
            auto server = std::make_shared<kvr::commserver::FakeCommServer>();
            servicetest::Status frame;
            frame.Name = "STUDIO MIX";
            frame.IP = 0x7F5A0001;
            frame.Modules = {{1001, 2, 0}, {1002, 3, 1}};
            server->setBroadcasts(servicetest::Collection({servicetest::StatusMsg(frame)}));
            kvr::service::TMaintenanceServices services;
            services.DateTimeText = [] { return std::string("28.12.2026 23:58:59"); };
            mtn->SetCommunicationClient(std::make_unique<TKVRCommunicationClient>(
                                            nullptr, servicetest::FakeClientServices(server, std::make_shared<std::uint64_t>(1000))),
                                        services);
            mtn->show();
            QTRY_VERIFY(mtn->ModuleVST->topLevelItemCount() == 1);
            mtn->ModuleVST->setCurrentItem(mtn->ModuleVST->topLevelItem(0));
            mtn->Frame()->SetProgressText("collecting module information finished");
            mtn->SyncView();
            VisitWindow(mtn, "maintenance window, a device chosen");
            mtn->hide();
        }

        // The toolkit's own prompts and the program's numbered messages, as the program asks them.
        kvr::platform::QtPrompter prompts;
        const QString longText = QString("A message of many words, as the device error table holds them. ").repeated(12);
        VisitModal("message box", [&] { prompts.messageBox(longText, "Warning", kvr::platform::Buttons::YesNoCancel, kvr::platform::Icon::Question); });
        const QString longPath = folder.path() + "/Projekte des Studios/Sendung am Abend/fitting_Prüf€ß Ü.txt";
        VisitModal("message box with a path", [&] {
            prompts.showMessage("No program to show the report was found. The report was written to\n" + longPath);
        });
        VisitModal("numbered message", [&] {
            kvr::platform::TKVRMsgForm message(form);
            message.Execute(1, "This will cause all devices in network to receive a new new IP \nvia DHCP.\nContinue?",
                            0x2107001E, "YN");
        });
        VisitModal("input query", [&] { prompts.inputQuery("Device name", "Name of the new device:", "Frame 3"); });
        VisitModal("open file", [&] { prompts.openFileName({"Open Project", "KVR KX7300 Project|*.kvp", "kvp", folder.path(), {}}); });
        VisitModal("save file", [&] { prompts.saveFileName({"Save Project", "KVR KX7300 Project|*.kvp", "kvp", folder.path(), "x.kvp"}); });
        VisitModal("folder", [&] { prompts.selectFolder("Log folder", folder.path()); });

        // Every window class of the program's sources is among those visited, so that a window
        // added later joins the sweep.
        const QRegularExpression windowClass(R"(class\s+(\w+)\s*:\s*public\s+(QDialog|QMainWindow)\b)");
        QDirIterator it(KVR_SOURCE_DIR "/src", {"*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = windowClass.globalMatch(text); match.hasNext();) {
                const QString name = match.next().captured(1);
                const bool visited = std::any_of(classes.begin(), classes.end(), [&](const QString& c) { return c.endsWith(name); });
                if (!visited && name != "TPlainForm" && name != "SourceWindow")
                    faults << name + ": a window class the sweep does not open";
            }
        }

        DestroyApplicationForms();
        kvr::model::SetModelHost(nullptr);
        kvr::platform::setPrompter(nullptr);
        qInfo().noquote() << "Windows on" << Screen() + ":\n" + table.join('\n');
        if (!faults.isEmpty())
            qWarning().noquote() << "Windows that do not fit:\n" + faults.join('\n');
        QCOMPARE(faults.size(), 0);
    }

    // As the program opens on the screen, every page fits the room beside the tree: none is wider
    // than its view, so that no page scrolls sideways and Tab never cuts its labels at the left.
    // Its lists show their headings whole, and a list takes the width its columns need where the
    // page has it (one whose columns need more room than the page has scrolls within itself).
    // Again with the tree's edge moved by keys as far as it goes on the Audio System page: it
    // stops where that page still fits, and every other page fits there too, its tabs and lists
    // whole.
    void everyPageFitsTheWidthOfTheWindowAsItOpens()
    {
        test::SweepWindow sweep;
        sweep.Size = {};
        sweep.Open();
        TCX4AppForm* form = sweep.Form;
        auto* scroll = form->findChild<QScrollArea*>("PageScroll");
        QVERIFY(scroll != nullptr);
        const QString size = QString("%1x%2").arg(form->width()).arg(form->height());
        const auto everyPage = [&](const QString& Edge) {
            int pages = 0;
            test::ForEachPage(*form, [&](const QString& Page) {
                ++pages;
                test::ChooseFirstRows(*form);
                const int needed = scroll->widget()->minimumSizeHint().width();
                const int room = scroll->viewport()->width();
                table << QString("%1 | %2, %3 | %4 of %5").arg(Page, size, Edge).arg(needed).arg(room);
                if (needed > room)
                    faults << Page + ", " + Edge + QString(": %1 wide in a view of %2").arg(needed).arg(room) + test::WidestText(scroll->widget());
                for (const QString& f : test::TabRowFaults(scroll->widget()) + test::ListFaults(scroll->widget(), room) + RoomFaults(*form))
                    faults << Page + ", " + Edge + ": " + f;
            });
            return pages;
        };
        QVERIFY(everyPage("edge as it opens") > 30);

        auto* edge = form->findChild<QSplitter*>("Splitter1");
        QVERIFY(edge != nullptr);
        const int opened = form->LeftPanel->width();
        const auto nodes = form->ProjectTree->findItems("Audio System", Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!nodes.isEmpty());
        form->ProjectTree->setCurrentItem(nodes.front());
        test::Settle(*form);
        edge->handle(1)->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(edge->handle(1), Qt::Key_Right, Qt::ControlModifier);
        test::Settle(*form);
        QVERIFY2(form->LeftPanel->width() > opened, "the edge does not move by keys");
        QVERIFY(everyPage(QString("tree %1 wide (%2 as it opened)").arg(form->LeftPanel->width()).arg(opened)) > 30);

        sweep.Close();
        qInfo().noquote() << "Page widths on" << Screen() + ":\n" + table.join('\n');
        if (!faults.isEmpty())
            qWarning().noquote() << "Pages wider than their view:\n" + faults.join('\n');
        QCOMPARE(faults.size(), 0);
    }

    void everyPageKeepsItsLayoutAtTheSmallestSize()
    {
        test::SweepWindow sweep;
        sweep.Open();
        TCX4AppForm* form = sweep.Form;
        form->resize(form->minimumSize());
        test::Settle(*form);
        const QString size = QString("%1x%2").arg(form->width()).arg(form->height());
        int pages = 0;
        test::ForEachPage(*form, [&](const QString& Page) {
            ++pages;
            QStringList found = test::LayoutFaults(form->centralWidget()) + test::TabRowFaults(form->centralWidget());
            // Again with a row of every list chosen: the groups that edit a row show only then.
            test::ChooseFirstRows(*form);
            for (const QString& f : test::LayoutFaults(form->centralWidget()))
                if (!found.contains(f))
                    found << f;
            table << QString("%1 | %2 | %3").arg(Page, size, found.isEmpty() ? QString("whole") : QString::number(found.size()) + " faults");
            for (const QString& f : found)
                faults << Page + ": " + f;
        });
        sweep.Close();
        QVERIFY(pages > 30);
        qInfo().noquote() << "Pages on" << Screen() + ":\n" + table.join('\n');
        if (!faults.isEmpty())
            qWarning().noquote() << "Pages whose layout breaks:\n" + faults.join('\n');
        QCOMPARE(faults.size(), 0);
    }
};

KVR_QTEST_MAIN(ScreensSweepTest)
#include "screens_sweep_qtest.moc"
