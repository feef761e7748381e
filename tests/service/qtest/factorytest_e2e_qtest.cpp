// The factory test protocols against the server program, the device emulator and a small
// in-process HTTP server: the maintenance window's command with its question, the window
// listing modules and cards with their protocols, printing to PDF and saving the text.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

#include "diagnostics/kvrinfoformat.h"
#include "support/loopbackprograms.h"
#include "platform/currentprompter.h"
#include "platform/pdfprinter.h"
#include "platform/settingsstore.h"
#include "service/factorytest/factorytestform.h"
#include "service/factorytest/networkfetcher.h"
#include "service/factorytest/protocolserver.h"
#include "service/maintenance/mtnform.h"
#include "service/maintenance/mtnmessages.h"
#include "support/qtestmain.h"

using namespace kvr::service;

namespace {

// Waits of the window against the real programs.
constexpr int kWaitMs = 8000;

// The protocol server: two card protocols, one with CR LF and one with LF line ends; 404 else.
class ProtocolStub {
public:
    // Listens on a free localhost port and answers each connection when it becomes readable.
    ProtocolStub()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { Answer(s); });
        });
    }
    // The factory test window builds its protocol paths below /proto.
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/proto"; }
    // Every request path in the order received, for the test to compare.
    QStringList Paths;

private:
    void Answer(QTcpSocket* S)
    {
        // The path is the second space-separated field of the request line; the whole request is
        // taken from a single read.
        const QByteArray path = S->readAll().split(' ').value(1);
        Paths << QString::fromLatin1(path);
        QByteArray head = "HTTP/1.1 200 OK";
        QByteArray body;
        if (path == "/proto/7300/12/log12345.txt")
            body = "AD test passed\r\nDA test passed\r\n";
        else if (path == "/proto/7300/00/log00987.txt")
            body = "Gain test passed\nNoise test passed\n";
        else
            head = "HTTP/1.1 404 Not Found";
        // Content-Length and Connection: close, followed by the disconnect, end each reply.
        S->write(head + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
        S->disconnectFromHost();
    }
    QTcpServer server;
};

// A print service without a dialog: ExecuteDialog reports a yes, and output goes to the PDF
// printer for the given folder.
class PdfService : public kvr::platform::PrintService {
public:
    explicit PdfService(QString Folder) : P(std::move(Folder)) {}
    kvr::platform::Printer* CurrentPrinter() override { return &P; }
    bool ExecuteDialog() override { return true; }
    kvr::platform::PdfPrinter P;
};

} // namespace

class FactoryTestE2E : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    LoopbackPrograms programs;
    std::unique_ptr<ProtocolStub> stub;
    kvr::platform::MemorySettingsStore* store = nullptr;
    kvr::platform::ScriptedPrompter* prompts = nullptr;
    std::unique_ptr<TMtnForm> form;

    // The first root of the tree, or null while no device is listed.
    TModuleNode* Device() { return form->Frame()->Tree().Roots().empty() ? nullptr : form->Frame()->Tree().Roots()[0].get(); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString folder = dir.path() + "/run";
        qputenv("KVR_RUREZ_DIR", folder.toLocal8Bit());
        // Starts the server program and the device emulator; card numbers 12345 and 987 show up
        // later as entries and as protocol paths, for example 987 padded to 00987 in folder 00,
        // and codes 50 and 72 are the cards 0x32 and 0x48.
        const std::string error = programs.startWithDevicePort(
            KVR_RUREZ_PATH, folder, {}, KVR_DEVEMU_PATH,
            [](int port) {
                return QStringList{QString("ip=127.0.0.2,port=%1,serial=0x1234,name=EMU1,pid=ABCD,did=1,modules=1001:2:0/"
                                           "1003:4:0,cards=1003:0:50:12345:1/1003:3:72:987:2")
                                       .arg(port)};
            },
            200);
        QVERIFY2(error.empty(), error.c_str());
        stub = std::make_unique<ProtocolStub>();

        // The settings live in memory and are installed for the process; the raw pointer stays
        // usable until cleanupTestCase removes the store.
        auto settings = std::make_unique<kvr::platform::MemorySettingsStore>();
        store = settings.get();
        kvr::platform::setSettingsStore(std::move(settings));
        QVERIFY(SetFactoryTestBaseUrl(*store, stub->Url()));
        // The scripted prompter answers file dialogs with paths the test gives through
        // prompts->file.
        auto script = std::make_unique<kvr::platform::ScriptedPrompter>();
        prompts = script.get();
        kvr::platform::setPrompter(std::move(script));

        form = std::make_unique<TMtnForm>();
        TMaintenanceServices services = SystemMaintenanceServices();
        services.Settings = store;
        form->SetCommunicationClient(std::make_unique<TKVRCommunicationClient>(nullptr, kvr::client::SystemServices()), services);
        form->show();
        // Waits until the emulated device is listed with both of its modules.
        QVERIFY(RunUntil([this] { return Device() && Device()->Children.size() == 2; }, kWaitMs));
        QVERIFY(form->Frame()->SetFocus(Device()));
        QVERIFY(form->Frame()->Connected());
    }

    void windowReadsPrintsAndSaves()
    {
        auto pdf = std::make_unique<PdfService>(dir.path() + "/pdf");
        QVERIFY(QDir().mkpath(dir.path() + "/pdf"));
        // A real NetworkFetcher against the stub, using the base URL stored in initTestCase.
        TFactoryTestFrm window(*form->Frame(), *Device()->Rec.Device, std::make_unique<NetworkFetcher>(),
                               FactoryTestBaseUrl(*store), std::move(pdf), form.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The run is over once Close is enabled and entries exist.
        QVERIFY(RunUntil([&] { return window.btnClose->isEnabled() && !window.Run().Entries.empty(); }, kWaitMs));
        QVERIFY2(window.btnPrint->isEnabled(), qPrintable(window.Label1->text()));
        QVERIFY(window.btnSave->isEnabled());
        const auto& entries = window.Run().Entries;
        // Two module entries and two card entries, with the cards at indices 2 and 3.
        QCOMPARE(entries.size(), std::size_t(4));
        QCOMPARE(entries[2].Number, 12345);
        QCOMPARE(entries[3].Number, 987);
        QCOMPARE(stub->Paths, (QStringList{"/proto/7300/12/log12345.txt", "/proto/7300/00/log00987.txt"}));
        const QString memo = window.Memo1->toPlainText();
        QVERIFY(memo.contains("AD test passed\nDA test passed\n"));
        QVERIFY(memo.contains("Gain test passed\nNoise test passed\n"));
        // Only card 0x48 carries a correction table.
        QCOMPARE(memo.count("Correction values:"), 1); // the card in slot index 3; slot index 0 has none
        QVERIFY(memo.contains("AD    15dB     18dB     21dB     24dB"));
        QCOMPARE(window.Progress->value(), window.Progress->maximum());

        window.btnPrint->click();
        QVERIFY2(window.Label1->text().endsWith(" pages processed"), qPrintable(window.Label1->text()));
        const QStringList pdfs = QDir(dir.path() + "/pdf").entryList({"*.pdf"}, QDir::Files);
        QCOMPARE(pdfs.size(), 1);
        // A size above 1000 bytes shows that pages were actually written.
        QVERIFY(QFileInfo(dir.path() + "/pdf/" + pdfs[0]).size() > 1000);

        const QString saved = dir.path() + "/ft.txt";
        // Scripts the path for the save dialog that the click opens.
        prompts->file(saved);
        window.btnSave->click();
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // A text for people: UTF-8 with a byte-order mark.
        QVERIFY(text.startsWith("\xEF\xBB\xBF" "Project:  ABCD\r\nDevice:  EMU1\r\n\r\nModule"));
        // Protocol lines are saved with CR LF line ends, including those fetched with LF.
        QVERIFY(text.contains("AD test passed\r\n"));
        QVERIFY(text.contains("Gain test passed\r\n"));

        // Escape waits for nothing now: the run is over.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    void commandAsksFirst()
    {
        std::vector<unsigned> asked;
        // The first answer is No, so no window is made.
        int answer = mrNo;
        InfoFormatter->SetMessagePresenter([&](int, const std::string&, unsigned Code, const std::string&) {
            asked.push_back(Code);
            return answer;
        });
        form->Action("FactoryTestActn")->trigger();
        QCOMPARE(asked, (std::vector<unsigned>{mmInternetQuestion}));
        QVERIFY(!form->findChild<TFactoryTestFrm*>());

        // Yes: the modal window runs; it is closed once its run is over.
        answer = mrYes;
        // The modal window blocks inside trigger, so a timer polls the active modal widget and
        // clicks Close once that run is over.
        std::size_t seen = 0;
        QTimer poll;
        poll.setInterval(50);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* w = qobject_cast<TFactoryTestFrm*>(QApplication::activeModalWidget());
            if (!w || !w->btnClose->isEnabled() || w->Run().Entries.empty())
                return;
            poll.stop();
            seen = w->Run().Entries.size();
            w->btnClose->click();
        });
        poll.start();
        form->Action("FactoryTestActn")->trigger();
        poll.stop();
        InfoFormatter->SetMessagePresenter(nullptr);
        QCOMPARE(seen, std::size_t(4));
        // The question is asked once per trigger.
        QCOMPARE(asked.size(), std::size_t(2));
    }

    void cleanupTestCase()
    {
        // The form goes first, before the prompter and the settings store it was given are
        // removed.
        form.reset();
        kvr::platform::setPrompter(nullptr);
        kvr::platform::setSettingsStore(nullptr);
        // stopAndCheck stops both programs and returns any problem it found as text.
        const std::string found = programs.stopAndCheck();
        QVERIFY2(found.empty(), found.c_str());
    }
};

KVR_QTEST_MAIN(FactoryTestE2E)
#include "factorytest_e2e_qtest.moc"
