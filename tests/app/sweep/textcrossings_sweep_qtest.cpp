// Text that crosses a file, a device, the network, the account or the settings, under C, German
// and French locales. The name "Prüf€ß1 Ü" (every byte of its € and Ü in the code page's upper
// half) goes through every writer of a text file for people, which must write it as UTF-8 with a
// byte-order mark, and through every decoder of text from outside, which must show it as it is.
// The source tree is walked too, so that a writer or decoder added later is not missed: every
// source file that opens files is named in the table below with its rule, and no source converts
// text past the one code page table (Latin-1, the locale's 8-bit code) or formats a date in the
// user's locale.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <set>

#include "app/projecttree.h"
#include "commserver/fakecommserver.h"
#include "diagnostics/codepage.h"
#include "diagnostics/errmessages.h"
#include "diagnostics/highrestime.h"
#include "diagnostics/kvrlog.h"
#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/dspfitdevice.h"
#include "model/modelhost.h"
#include "model/project.h"
#include "platform/currentprompter.h"
#include "platform/prompter.h"
#include "platform/settingsstore.h"
#include "platform/text1252.h"
#include "reports/frameiocsv.h"
#include "service/dialogs/servicedialogs.h"
#include "service/factorytest/factorytestdoc.h"
#include "service/maintenance/mtnform.h"
#include "service/moduleinfo/moduleinfoform.h"
#include "service/moduleinfo/moduletexts.h"
#include "service/qtest/fakeserverhost.h"
#include "service/statusmsg.h"
#include "service/summary/ibform.h"
#include "service/watch/watchlistfile.h"
#include "support/qtestmain.h"
#include "support/userlocale.h"

namespace {

// The name as people read it, and as the program stores it (Windows-1252).
const QString PersonsName = QString::fromUtf8("Prüf€ß1 Ü");
const std::string Stored = "Pr\xFC" "f\x80\xDF" "1 \xDC";
const QByteArray Utf8 = PersonsName.toUtf8();
const QByteArray Mark = "\xEF\xBB\xBF";

QByteArray ReadAll(const QString& Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A text file for people holding the name: the mark, then valid UTF-8 with the name in it.
QString ForPeopleFault(const QByteArray& Bytes)
{
    if (!Bytes.startsWith(Mark))
        return "no byte-order mark";
    if (!kvr::diag::IsUtf8(Bytes.toStdString()))
        return "not UTF-8";
    if (!Bytes.contains(Utf8))
        return "the name is missing";
    return {};
}

// Faults one a line, each also as a warning: a failure message is cut after a kilobyte.
QString Listed(const QStringList& Faults)
{
    for (const QString& fault : Faults)
        qWarning("%s", qPrintable(fault));
    return QString("%1 faults:\n").arg(Faults.size()) + Faults.join('\n');
}

// Answers the data model's questions: a fixed account, time and report folder.
class SweepHost final : public kvr::model::ModelHost {
public:
    void ShowErrorBox(const std::string& T) override { Shown.push_back(T); }
    void ShowMessage(const std::string& T, const std::string&) override { Shown.push_back(T); }
    void ShowWarning(const std::string& T) override { Shown.push_back(T); }
    void SetProgress(int) override {}
    std::uint32_t CurrentTime() override { return 1797000000; }
    std::string UserName() override { return Account; }
    kvr::model::ReportPlace ReportFolder() override { return {Folder, {}}; }
    void SetTreeNodeText(void*, const std::string&) override {}
    std::string Account = "quiet";
    std::string Folder;
    std::vector<std::string> Shown;
};

struct HostScope {
    explicit HostScope(kvr::model::ModelHost& H) { kvr::model::SetModelHost(&H); }
    ~HostScope() { kvr::model::SetModelHost(nullptr); }
};

kvr::platform::ScriptedPrompter* ScriptPrompts()
{
    auto script = std::make_unique<kvr::platform::ScriptedPrompter>();
    auto* prompts = script.get();
    kvr::platform::setPrompter(std::move(script));
    return prompts;
}

// A project with one device of the name, holding an I/O card whose first label needs quoting.
void FillProject(kvr::model::TProject& P)
{
    P.InitProject();
    P.SetName(Stored);
    kvr::model::TDevice& d = *P.Device(P.AddDevice());
    d.SetName(Stored);
    std::vector<std::uint8_t> card{0, 111, 2, 0};
    for (int i = 0; i < 2; ++i) {
        std::vector<std::uint8_t> entry(24, 0);
        const std::string label = i == 0 ? "Out; \"quoted\"" : Stored;
        std::copy(label.begin(), label.end(), entry.begin());
        kvr::writeBE16(entry, 16, static_cast<std::uint16_t>(0x0100 | i | (i == 0 ? 0x80 : 0)));
        card.insert(card.end(), entry.begin(), entry.end());
    }
    d.SetSetupData(0, card);
}

// Every source file that opens a file, with what it writes and how (or that it only reads).
const std::map<QString, const char*> FileOpeners = {
    {"src/app/programservices.cpp", "the message record for scripts: UTF-8, as the box shows it"},
    {"src/commserver/server/devicelink.cpp", "a device's serial line: stored text as it is"},
    {"src/commserver/serverregistration.cpp", "the server's path and version in the settings: as given"},
    {"src/diagnostics/fileaccess.cpp", "opens what the others name, bytes as their callers give them (logs and reports made text for people there)"},
    {"src/diagnostics/kvrlog.cpp", "the log component's file: text for people"},
    {"src/diagnostics/platform.cpp", "reads the process status: no text of people"},
    {"src/model/atomicfile.cpp", "the atomic writer: bytes as given"},
    {"src/model/devicefile.cpp", "device files: stored text as it is"},
    {"src/model/dspfitdevice.cpp", "the fitting report: text for people, named in UTF-8"},
    {"src/model/projectfile.cpp", "project files: stored text; the account's name converted"},
    {"src/platform/logprompter.cpp", "the prompt record for scripts: UTF-8"},
    {"src/platform/pdfprinter.cpp", "printed PDF: text drawn through the canvas"},
    {"src/platform/settingsstore.cpp", "the settings: texts as given (UTF-8)"},
    {"src/reports/frameiocsv.cpp", "the frame I/O CSV: text for people"},
    {"src/service/factorytest/factorytestdoc.cpp", "the factory-test protocol: text for people"},
    {"src/service/moduleinfo/moduleinfoform.cpp", "module information: text for people"},
    {"src/service/summary/ibform.cpp", "the project summary: text for people"},
    {"src/service/watch/watchcontroller.cpp", "watch lists: binary, named in UTF-8"},
};

// The conversions no source may use: they bypass the code page table or follow the user's locale.
const QRegularExpression Bypass(
    R"(\b(fromLatin1|toLatin1|fromLocal8Bit|toLocal8Bit|strftime|put_time|asctime(_r)?|ctime(_r)?\s*\(|QLocale(?!::c\(\))))");
const QRegularExpression Opener(
    R"(\b(std::ofstream|std::fstream|std::ifstream|fopen|fdopen|QSaveFile|QSettings|AtomicFileWriter|WriteWholeFile)\b|QIODevice::(WriteOnly|Append|ReadWrite))");

// The source files below src/ and tools/, by path from the source folder.
std::vector<QString> SourceFiles()
{
    std::vector<QString> files;
    const QDir root(KVR_SOURCE_DIR);
    for (const char* folder : {"src", "tools"}) {
        QDirIterator it(root.filePath(folder), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.push_back(root.relativeFilePath(it.next()));
    }
    return files;
}

// The code of a source without its comments.
QString CodeOf(const QString& Path)
{
    QString code = QString::fromUtf8(ReadAll(QDir(KVR_SOURCE_DIR).filePath(Path)));
    code.remove(QRegularExpression(R"(//[^\n]*)"));
    code.remove(QRegularExpression(R"(/\*.*?\*/)", QRegularExpression::DotMatchesEverythingOption));
    return code;
}

// The rows of an image area that hold ink (a pixel darker than mid grey).
int InkRows(const QImage& Image, const QRect& Area)
{
    int rows = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y) {
        bool ink = false;
        for (int x = Area.left(); x <= Area.right() && !ink; ++x)
            ink = qGray(Image.pixel(x, y)) < 128;
        rows += ink ? 1 : 0;
    }
    return rows;
}

// What a row of the view shows of a text, against the text drawn with room all round: a row
// that cuts the dots of "Ü" shows fewer rows of ink.
QString RowCutsText(QTreeWidget& View, QTreeWidgetItem* Item, int Column)
{
    View.scrollToItem(Item);
    QApplication::processEvents();
    const QRect cell = View.visualRect(View.indexFromItem(Item, Column));
    const QImage shown = View.viewport()->grab().toImage();
    const QFontMetrics metrics(View.font());
    QImage free(metrics.horizontalAdvance(Item->text(Column)) + 8, 4 * metrics.height(), QImage::Format_RGB32);
    free.fill(Qt::white);
    {
        QPainter p(&free);
        p.setFont(View.font());
        p.setPen(Qt::black);
        p.drawText(4, 2 * metrics.height(), Item->text(Column));
    }
    const int inRow = InkRows(shown, cell);
    const int whole = InkRows(free, free.rect());
    return inRow >= whole ? QString() : QString("%1 of %2 rows of ink in a row %3 high").arg(inRow).arg(whole).arg(cell.height());
}

} // namespace

class TextCrossingsSweep : public QObject {
    Q_OBJECT

private slots:
    void sourcesKeepToTheOneRule()
    {
        const std::set<QString> codePage = {"src/diagnostics/codepage.cpp", "src/diagnostics/codepage.h",
                                            "src/gfx/text1252.cpp", "src/platform/text1252.cpp"};
        std::set<QString> openers;
        QStringList bypasses;
        for (const QString& path : SourceFiles()) {
            const QString code = CodeOf(path);
            if (path.endsWith(".cpp") && Opener.match(code).hasMatch())
                openers.insert(path);
            if (!codePage.count(path))
                for (auto it = Bypass.globalMatch(code); it.hasNext();)
                    bypasses << path + ": " + it.next().captured(1);
        }
        QVERIFY2(bypasses.isEmpty(), qPrintable(Listed(bypasses)));
        QStringList unlisted;
        for (const QString& path : openers)
            if (!FileOpeners.count(path))
                unlisted << path + " opens files: name it in the table with the rule of what it writes";
        for (const auto& [path, rule] : FileOpeners)
            if (!openers.count(path))
                unlisted << path + " opens no file any more: take it out of the table";
        QVERIFY2(unlisted.isEmpty(), qPrintable(Listed(unlisted)));
    }

    // Each writer of a text file for people, fed the name. The dates they write are local: the
    // host's time (Fri Dec 11 14:40 2026, UTC) reads so in a zone of the test's choosing.
    void writersWriteUtf8ForPeople()
    {
        const kvr::testsupport::LocalZone utc("UTC0");
        struct Writer {
            const char* What;
            std::function<QString(const QString& Folder)> Fault; // empty when the file is right
        };
        const std::vector<Writer> writers = {
            {"fitting report", [](const QString& Folder) {
                 SweepHost host;
                 host.Folder = Folder.toStdString() + "/";
                 const HostScope scope(host);
                 kvr::model::TProject p;
                 FillProject(p);
                 const std::string file = kvr::model::WriteFittingReport(*p.Device(0));
                 // Named in UTF-8, and so shown right in the program's own messages.
                 if (QString::fromStdString(file) != Folder + "/fitting_" + PersonsName + ".txt")
                     return "named " + QString::fromStdString(file);
                 const QByteArray bytes = ReadAll(Folder + "/fitting_" + PersonsName + ".txt");
                 return bytes.contains("Created on Fri Dec 11 ") ? ForPeopleFault(bytes) : QString("no English date");
             }},
            {"frame I/O CSV", [](const QString& Folder) {
                 kvr::model::TProject p;
                 FillProject(p);
                 const QString path = Folder + "/export.csv";
                 kvr::reports::WriteFrameIOCSV(p, 0, path.toStdString());
                 const QByteArray bytes = ReadAll(path);
                 // A label with the separator and quotes stays in its cell.
                 return bytes.contains(";\"Out; \"\"quoted\"\"\";") ? ForPeopleFault(bytes) : QString("label not quoted");
             }},
            {"factory-test protocol", [](const QString& Folder) {
                 kvr::service::TTextDocument doc;
                 doc.LinesPerPage = 255;
                 std::vector<kvr::service::TFactoryTest> entries(1);
                 entries[0].Lines = {"Tested on " + Stored};
                 kvr::service::BuildDocument(doc, entries, Stored);
                 const QString path = Folder + "/protocol.txt";
                 kvr::service::WriteProtocolFile(path.toStdString(), doc, entries, {"ABCD", Stored});
                 return ForPeopleFault(ReadAll(path));
             }},
            {"module information", [](const QString& Folder) {
                 auto* prompts = ScriptPrompts();
                 const QString path = Folder + "/module.txt";
                 prompts->file(path);
                 kvr::service::TModuleInfoForm form;
                 form.SetLines({"Device " + Stored, "Temp:             21.50\xB0" "C"});
                 form.SaveBtnClick();
                 const QByteArray bytes = ReadAll(path);
                 return bytes.contains("21.50\xC2\xB0" "C") ? ForPeopleFault(bytes) : QString("degree sign not UTF-8");
             }},
            {"project summary", [](const QString& Folder) {
                 auto* prompts = ScriptPrompts();
                 const QString path = Folder + "/summary.txt";
                 prompts->file(path);
                 kvr::model::TProject p;
                 FillProject(p);
                 auto server = std::make_shared<kvr::commserver::FakeCommServer>();
                 auto clock = std::make_shared<std::uint64_t>(1000);
                 kvr::service::TIBForm form(p,
                                       std::make_unique<TKVRCommunicationClient>(
                                           nullptr, servicetest::FakeClientServices(server, clock)),
                                       {[clock] { return *clock += 25; }, [] {}, nullptr,
                                        [clock](const std::function<bool()>&, unsigned Ms) { *clock += Ms; }});
                 form.Out->setPlainText("Device " + PersonsName);
                 form.findChild<QPushButton*>("Button1")->click();
                 return ForPeopleFault(ReadAll(path));
             }},
            {"log of the main window", [](const QString& Folder) {
                 TKVRLog log;
                 log.Destination = TKVRLogDestinations::Of({dldFile});
                 log.FSetFileName((Folder + "/main").toStdString());
                 log.Enabled = true;
                 log.FlushLimit = 0;
                 log.FlushLeft = 0;
                 log.Message("Device " + Stored, 0);
                 return ForPeopleFault(ReadAll(Folder + "/main.log"));
             }},
            {"control-bus monitor protocol", [](const QString& Folder) {
                 const std::string path = (Folder + "/" + QString::fromStdString(kvr::service::MonitorLogFileName(Stored))).toStdString();
                 {
                     TKVRLogFileStream log(path, TKVRLogFileStream::fmCreate);
                     log.WriteLine("Internal CAN Protocol: " + Stored);
                 }
                 return ForPeopleFault(ReadAll(QString::fromStdString(path)));
             }},
        };
        QStringList faults;
        const bool all = kvr::testsupport::UnderEachLocale([&](const char* Locale) {
            for (const Writer& w : writers) {
                QTemporaryDir folder;
                if (const QString fault = w.Fault(folder.path()); !fault.isEmpty())
                    faults << QString("%1 under %2: %3").arg(w.What, Locale, fault);
            }
        });
        QVERIFY2(faults.isEmpty(), qPrintable(Listed(faults)));
        if (!all)
            QSKIP("the German or French locale is not installed");
    }

    // Names made into file names, and stored text written where the code page is kept.
    void namesAndStoredTextCrossRight()
    {
        // File names are UTF-8, as the file system shows them.
        QStringList faults;
        const std::pair<const char*, QString> names[] = {
            {"watch list", QString::fromStdString(kvr::service::WatchListFile::FileName(Stored)) + "|" + PersonsName + ".tdv"},
            {"control-bus monitor log", QString::fromStdString(kvr::service::MonitorLogFileName(Stored)) + "|" + PersonsName + ".log"},
        };
        for (const auto& [what, pair] : names)
            if (pair.section('|', 0, 0) != pair.section('|', 1, 1))
                faults << QString("%1 named %2").arg(what, pair.section('|', 0, 0));

        // The account's name goes into the project in the code page: ü as FC, beyond it '?'.
        QTemporaryDir dir;
        SweepHost host;
        host.Account = QString::fromUtf8("jürgen müller Ω").toStdString();
        const HostScope scope(host);
        kvr::model::TProject p;
        FillProject(p);
        const QString path = dir.filePath("user.kvp");
        QCOMPARE(p.SaveToDisk(path.toStdString(), true), 1);
        if (ReadAll(path).mid(48, 16) != QByteArray("j\xFCrgen m\xFCller ?", 16))
            faults << "the account's name stored as " + ReadAll(path).mid(48, 16).toHex(' ');
        if (kvr::platform::fromCp1252(p.GetUserName()) != QString::fromUtf8("jürgen müller ?"))
            faults << "the account's name shown as " + kvr::platform::fromCp1252(p.GetUserName());
        QVERIFY2(faults.isEmpty(), qPrintable(Listed(faults)));
    }

    // Each decoder of text from outside, fed the name.
    void readersShowTheName()
    {
        struct Reader {
            const char* What;
            std::function<QString()> Read;
        };
        const std::vector<Reader> readers = {
            {"maintenance tree", [] {
                 auto server = std::make_shared<kvr::commserver::FakeCommServer>();
                 servicetest::Status s;
                 s.Name = Stored;
                 s.Modules = {{1001, 2, 0}};
                 server->setBroadcasts(servicetest::Collection({servicetest::StatusMsg(s)}));
                 auto clock = std::make_shared<std::uint64_t>(1000);
                 kvr::platform::MemorySettingsStore store;
                 kvr::service::TMaintenanceServices services;
                 services.Settings = &store;
                 services.LogStamp = [] { return std::string("2026-12-11 14:40:00.000"); };
                 services.DateTimeText = [] { return std::string("2026-12-11 14:40:00"); };
                 kvr::service::TMtnForm form;
                 form.SetCommunicationClient(
                     std::make_unique<TKVRCommunicationClient>(nullptr, servicetest::FakeClientServices(server, clock)),
                     services);
                 form.show();
                 if (!QTest::qWaitForWindowExposed(&form))
                     return QString("not shown");
                 for (int i = 0; i < 1000 && form.ModuleVST->topLevelItemCount() == 0; ++i)
                     QTest::qWait(20);
                 if (form.ModuleVST->topLevelItemCount() == 0)
                     return QString("no device in the tree");
                 return form.ModuleVST->topLevelItem(0)->text(0).section(" - ", 1, 1);
             }},
            {"module information", [] {
                 kvr::service::TModuleInfoForm form;
                 form.SetLines({Stored});
                 return form.findChild<QPlainTextEdit*>("ModuleInfoMemo")->toPlainText();
             }},
            {"downloaded protocol in UTF-8", [] { return kvr::platform::fromCp1252(kvr::diag::StoredTextOf(Utf8.toStdString())); }},
            {"downloaded protocol with a mark",
             [] { return kvr::platform::fromCp1252(kvr::diag::StoredTextOf((Mark + Utf8).toStdString())); }},
            {"downloaded protocol in the code page", [] { return kvr::platform::fromCp1252(kvr::diag::StoredTextOf(Stored)); }},
            {"message file in UTF-8", [] {
                 QTemporaryDir dir;
                 QFile file(dir.filePath("Err.Err"));
                 file.open(QIODevice::WriteOnly);
                 file.write("0110:" + Utf8 + "\r\n");
                 file.close();
                 ErrorMessages messages(dir.path().toStdString() + "/");
                 return kvr::platform::fromCp1252(messages.GetErrorString(0x110)).mid(5); // after "0110:"
             }},
            {"an exception's text", [] { return kvr::platform::fromOutside(Utf8.toStdString()); }},
            {"the settings", [] {
                 QTemporaryDir dir;
                 const QString file = dir.filePath("settings.ini");
                 kvr::platform::IniSettingsStore store(file.toStdString());
                 store.writeString(kvr::platform::DefinitionKey, "Recent9", Utf8.toStdString());
                 // Kept as given: the file holds the name once encoded, and reads it back.
                 if (!ReadAll(file).contains(Utf8))
                     return QString("stored as ") + QString::fromUtf8(ReadAll(file));
                 return QString::fromStdString(store.readString(kvr::platform::DefinitionKey, "Recent9").value_or(""));
             }},
            {"the settings of an older version", [] {
                 QTemporaryDir dir;
                 const QString file = dir.filePath("settings.ini");
                 {
                     // What earlier versions wrote: each UTF-8 byte as a character of its own.
                     QSettings old(file, QSettings::IniFormat);
                     old.setValue("software/kvr/kx7300/definition/recent9", kvr::platform::fromCp1252(Utf8.toStdString()));
                 }
                 kvr::platform::IniSettingsStore store(file.toStdString());
                 return QString::fromStdString(store.readString(kvr::platform::DefinitionKey, "Recent9").value_or(""));
             }},
        };
        QStringList faults;
        const bool all = kvr::testsupport::UnderEachLocale([&](const char* Locale) {
            for (const Reader& r : readers)
                if (const QString shown = r.Read(); shown != PersonsName)
                    faults << QString("%1 under %2: %3").arg(r.What, Locale, shown);
        });
        QVERIFY2(faults.isEmpty(), qPrintable(Listed(faults)));
        if (!all)
            QSKIP("the German or French locale is not installed");
    }

    // The project tree and the summary's device list hold the dots of a capital umlaut.
    void rowsHoldCapitalUmlauts()
    {
        const QString name = QString::fromUtf8("Studio A Ü");
        QTreeWidget tree; // as the project tree is made
        tree.setHeaderHidden(true);
        tree.setIndentation(16);
        auto* node = new QTreeWidgetItem(&tree, {name});
        tree.resize(300, 200);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        const QString treeCut = RowCutsText(tree, node, 0);
        QVERIFY2(treeCut.isEmpty(), qPrintable("project tree: " + treeCut));

        kvr::model::TProject p;
        p.InitProject();
        p.Device(p.AddDevice())->SetName(kvr::platform::toCp1252(name));
        auto server = std::make_shared<kvr::commserver::FakeCommServer>();
        auto clock = std::make_shared<std::uint64_t>(1000);
        kvr::service::TIBForm form(p,
                              std::make_unique<TKVRCommunicationClient>(nullptr,
                                                                        servicetest::FakeClientServices(server, clock)),
                              {[clock] { return *clock += 25; }, [] {}, nullptr,
                               [clock](const std::function<bool()>&, unsigned Ms) { *clock += Ms; }});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* list = form.findChild<QTreeWidget*>("DevList");
        QTRY_VERIFY(list->topLevelItemCount() == 1);
        list->clearSelection();
        list->setCurrentItem(nullptr);
        const QString listCut = RowCutsText(*list, list->topLevelItem(0), 0);
        QVERIFY2(listCut.isEmpty(), qPrintable("summary's device list: " + listCut));
    }

    // Dates in one form in every locale: English names, never the user's.
    void datesReadTheSameInEveryLocale()
    {
        const bool all = kvr::testsupport::UnderEachLocale([](const char* Locale) {
            QCOMPARE(QString::fromStdString(kvr::service::TimeText(1797000000)), QString("Fri Dec 11 14:40:00 2026\n"));
            QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)")
                         .match(QString::fromStdString(kvr::diag::NumericDateTimeText(kvr::diag::LocalNow())))
                         .hasMatch(),
                     Locale);
        });
        if (!all)
            QSKIP("the German or French locale is not installed");
    }
};

KVR_QTEST_MAIN(TextCrossingsSweep)
#include "textcrossings_sweep_qtest.moc"
