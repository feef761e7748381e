// Renders the main pages of the full sample project to PNG as the program draws them in a window
// of 1600 x 1000, for docs/screens. The drawing depends on nothing of the machine but the
// platform and fonts scripts/install-deps brings: the program sets up the offscreen platform on a
// 1920 x 1080 screen at 96 dots per inch and no scaling, only the installed packages' fonts (its
// own font configuration), the C locale and UTC, and gives the project a fixed time and no user.
//   KVR_SCREENS        the folder the pictures go to (scripts/screenshots: docs/screens);
//   KVR_SCREENS_CHECK  instead, the folder of the committed pictures: each must hold, pixel for
//                      pixel, what the code draws now, and every picture drawn must be there (the
//                      test command runs it so); the pictures drawn otherwise go to
//                      KVR_SCREENS_DRAWN, when given, to be looked at;
//   KVR_SAMPLE_PROJECT only writes the sample project to that file (to try it in the program).
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cstdlib>

#include "console/moduleplacement.h"
#include "model/logicrecords.h"
#include "model/sourceids.h"
#include "sweep.h"

using namespace kvr::app;

// The project's time, and the ID made from it, stay the same from one run to the next, and no
// user's name goes into it, so an unchanged page gives the same picture again on any machine.
class FixedTimeHost : public QtModelHost {
public:
    std::uint32_t CurrentTime() override { return 1767225600; } // 1 January 2026
    std::string UserName() override { return {}; }
};

// The pictures show what their captions promise: a console with its modules, and a logic function
// with its sources in every condition.
void ShowModulesAndSources(kvr::model::TProject& Project)
{
    using namespace kvr::model;
    TDevice& dev = *Project.Device(0);
    const struct {
        int Position, Type;
    } modules[] = {{0, 20}, {1, 20}, {2, 29}, {3, 10}, {4, 12}, {10, 23}, {11, 23}, {12, 28}, {13, 13}, {14, 25}, {15, 26}};
    for (const auto& m : modules) {
        const kvr::console::Placement placed = kvr::console::AddConsoleModule(dev, 0, m.Position, m.Type);
        if (!placed.Refusal.empty())
            qFatal("module %d at %d: %s", m.Type, m.Position, placed.Refusal.c_str());
    }
    TLogicFunction function;
    GetLogicFunction(dev, 0, function);
    const std::uint16_t sources[] = {lcOn | 1285, lcOff | 1286, lcPulseOnActivate | 1282, lcPulseOnDeactivate | 1288};
    for (std::size_t i = 0; i < std::size(sources); ++i)
        function.Source[i] = sources[i];
    function.Head = static_cast<std::uint8_t>((function.Head & 0xC0) | std::size(sources));
    SetLogicFunction(dev, 0, &function);
}

// What the machine could change in the drawing is fixed before the application exists.
void FixTheDrawing()
{
    const QByteArray source = KVR_SOURCE_DIR;
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + source + "/tests/offscreenscreen.json");
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("QT_FONT_DPI", "96");
    for (const char* name : {"QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING",
                             "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME", "QT_FONT_DPI_OVERRIDE"})
        qunsetenv(name);
    qputenv("FONTCONFIG_FILE", KVR_SCREENS_FONTS);
    qputenv("TZ", "UTC");
    qputenv("LC_ALL", "C.UTF-8");
}

// Where a drawn picture and a committed one part: the count of pixels and the rectangle
// around them; none when they are the same.
struct Difference {
    qsizetype Pixels = 0;
    QRect Where;
};
std::optional<Difference> Compare(const QImage& Drawn, const QImage& Committed)
{
    const QImage a = Drawn.convertToFormat(QImage::Format_ARGB32);
    const QImage b = Committed.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != b.size())
        return Difference{qsizetype(a.width()) * a.height(), a.rect()};
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (left[x] != right[x]) {
                ++d.Pixels;
                d.Where |= QRect(x, y, 1, 1);
            }
    }
    return d.Pixels == 0 ? std::nullopt : std::optional<Difference>(d);
}

class Screenshots : public QObject {
    Q_OBJECT

    FixedTimeHost host;
    test::SweepWindow sweep;
    TCX4AppForm* form = nullptr;
    QDir folder;
    // Checking: the committed pictures' folder, where the others go, and what parts them.
    bool checking = false;
    QString drawnFolder;
    QStringList drawnNames;
    QStringList differences;

    // Selects the node of the device with the text, as a click in the tree does.
    void Show(int Device, const char* Text)
    {
        const auto& nodes = form->TreeNodes();
        const auto node = std::find_if(nodes.begin(), nodes.end(),
                                       [&](const TreeNodeSpec& N) { return N.Device == Device && N.Text == Text; });
        QVERIFY2(node != nodes.end(), Text);
        form->ProjectTree->setCurrentItem(form->TreeItem(static_cast<int>(node - nodes.begin())));
        test::Settle(*form);
    }
    void ShowTab(QTabWidget* Tabs, const char* Caption)
    {
        QVERIFY(Tabs != nullptr);
        for (int i = 0; i < Tabs->count(); ++i)
            if (Tabs->tabText(i) == Caption)
                Tabs->setCurrentIndex(i);
        QCOMPARE(Tabs->tabText(Tabs->currentIndex()), QString(Caption));
        test::Settle(*form);
    }
    // A window's few flat colours fit a palette: an indexed picture at the highest compression
    // is a fraction of a full-colour one.
    void Save(QWidget* Window, const char* Name)
    {
        const QString file = folder.filePath(QString(Name) + ".png");
        const QImage picture = Window->grab().toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
        drawnNames << QString(Name) + ".png";
        if (!checking) {
            QVERIFY2(picture.save(file, "PNG", 0), qPrintable(file));
            return;
        }
        const QImage committed(file);
        QString why;
        if (committed.isNull()) {
            why = "is not there";
        } else if (const auto d = Compare(picture, committed)) {
            why = QString("differs in %1 pixels within %2x%3+%4+%5 (%6x%7 drawn, %8x%9 committed)")
                      .arg(d->Pixels)
                      .arg(d->Where.width())
                      .arg(d->Where.height())
                      .arg(d->Where.x())
                      .arg(d->Where.y())
                      .arg(picture.width())
                      .arg(picture.height())
                      .arg(committed.width())
                      .arg(committed.height());
        }
        if (why.isEmpty())
            return;
        QString drawn;
        if (!drawnFolder.isEmpty() && QDir(drawnFolder).mkpath(".")) {
            drawn = QDir(drawnFolder).filePath(QString(Name) + ".png");
            drawn = picture.save(drawn, "PNG", 0) ? " (drawn now: " + drawn + ")" : QString();
        }
        differences << file + " " + why + drawn;
    }

private slots:
    void initTestCase()
    {
        sweep.Write = [](const std::string& File) { test::WriteFullProjectWith(File, ShowModulesAndSources); };
        if (const char* project = std::getenv("KVR_SAMPLE_PROJECT")) {
            sweep.Write(project);
            QSKIP("sample project written");
        }
        const char* check = std::getenv("KVR_SCREENS_CHECK");
        const char* screens = check ? check : std::getenv("KVR_SCREENS");
        QVERIFY2(screens != nullptr, "KVR_SCREENS names the folder for the pictures, or KVR_SCREENS_CHECK the one to check");
        checking = check != nullptr;
        folder = QDir(QString::fromLocal8Bit(screens));
        drawnFolder = QString::fromLocal8Bit(qgetenv("KVR_SCREENS_DRAWN"));
        QVERIFY(checking ? folder.exists() : folder.mkpath("."));
        sweep.Host = &host;
        sweep.Open();
        form = sweep.Form;
    }
    void cleanupTestCase()
    {
        if (form != nullptr)
            sweep.Close();
    }

    void pages()
    {
        Show(-1, "Sweep");
        Save(form, "project");
        Show(0, "Frame 1");
        ShowTab(form->findChild<QTabWidget*>("PageControl3"), "Authorisation");
        Save(form, "device");
        Show(0, "DSP Frame I/O");
        Save(form, "frameio");
        Show(0, "Slot 10: DSP");
        Save(form, "frameio-madi-slot");
        Show(0, "Console");
        // The palette shows on the console tab, beside the modules placed.
        auto* modes = form->findChild<QTabBar*>("TabControl1");
        QVERIFY(modes != nullptr);
        modes->setCurrentIndex(1);
        QCOMPARE(modes->tabText(1), QString("Console"));
        test::Settle(*form);
        Save(form, "console");
        Show(0, "Audio System");
        test::ChooseFirstRows(*form);
        Save(form, "audio");
        Show(0, "Logic Functions");
        test::ChooseFirstRows(*form);
        Save(form, "logic-functions");
    }

    // The logic-source window, as the main window's command opens it beside the logic pages.
    void logicSources()
    {
        form->Action("ResourceWindow1")->trigger();
        test::Settle(*form);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != form && w->isVisible() && !w->inherits("QMenu")) {
                Save(w, "logic-sources");
                w->hide();
            }
    }

    // Last: every committed picture holds what the code draws, and none is left over.
    void committedPicturesAreWhatTheCodeDraws()
    {
        if (!checking)
            QSKIP("pictures written");
        for (const QString& name : folder.entryList({"*.png"}, QDir::Files))
            if (!drawnNames.contains(name))
                differences << folder.filePath(name) + " is no longer drawn";
        // One line each, as the test's own message is cut short.
        for (const QString& difference : differences)
            qWarning("%s", qPrintable(difference));
        QVERIFY2(differences.isEmpty(),
                 qPrintable(QString("%1 of the README's pictures are not what the code draws (listed above). After a change "
                                    "of look, run scripts/screenshots and commit docs/screens with the change.")
                                .arg(differences.size())));
    }
};

int main(int argc, char** argv)
{
    FixTheDrawing();
    QApplication app(argc, argv);
    Screenshots screenshots;
    return QTest::qExec(&screenshots, argc, argv);
}
#include "screenshots.moc"
