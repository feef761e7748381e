// Showing the pages of the main window on the largest project the limits allow (bench/
// largestproject.h), with the window and the two source windows shown. For every page and tab,
// the switch as a user makes it: the project tree's selection moved as a key moves it, with the
// page the tree's change delay then shows (run at once instead of 50 ms later), or a click on the
// tab; and the rebuilds of the two source windows' trees. Each is timed until the event loop is
// idle again, every paint it caused done: nothing posted, no update queued, no timer due. One
// row per page, whose counters give in milliseconds:
// - first_ms: the row's switch the first time it is made in a fresh process that has opened the
//   project (another run of this program), as a user meets it when the window has opened;
// - total_ms and worst_ms: the median and the worst of the later switches, after this process
//   has made the row's switch once; show_ms the median of the step itself (until the key's or
//   click's handling returns), paint_ms of the rest (the paints and what they waited for);
// - first_cpu_ms, cpu_ms and worst_cpu_ms: the processor time of the first switch and the median
//   and most of the later ones, which other programs on the same core do not lengthen;
// and paints: the most times one window was painted in one of the row's switches (a pass: the
// window's update request and the paint of its widgets), which is 1 for a page that shows in one
// frame; rows: how many rows this run defines, so that a reader of the output knows whether it
// has them all.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise (on an X display, as a
// user's program, with DISPLAY set and QT_QPA_PLATFORM=xcb), with the main window at 952x676
// unless KVR_BENCH_WINDOW gives another ("1920x1170"); KVR_BENCH_SAMPLES sets the later
// switches per row (15), KVR_BENCH_PROJECT a file that keeps the project. A brief run
// (KVR_BENCH_BRIEF) makes a fresh process for the first row only and gives for the others this
// process's first switch of the row.
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/appforms.h"
#include "app/mainform.h"
#include "briefrun.h"
#include "editors/sources/audioreswin.h"
#include "editors/sources/logicsourcetree.h"
#include "editors/sources/reswindow.h"
#include "largestproject.h"
#include "model/device.h"
#include "model/dspfitdevice.h"
#include "model/project.h"
#include "offscreen.h"
#include "windowprogram.h"
#include "platform/application.h"
#include "platform/prompter.h"
#include "platform/tabrows.h"
#include "support/paintpasses.h"

namespace {

using namespace kvr;
using namespace kvr::app;
using kvr::bench::BuildLargestProject;
using Clock = std::chrono::steady_clock;

// The window at Default, unless KVR_BENCH_WINDOW gives another size ("1920x1170").
QSize WindowSize(QSize Default)
{
    const QStringList size = qEnvironmentVariable("KVR_BENCH_WINDOW").split('x');
    return size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : Default;
}
// The device whose pages are shown; every device is built alike.
constexpr int kShownDevice = 19;
// Samples per row, unless KVR_BENCH_SAMPLES gives another count.
int Samples()
{
    const int samples = qEnvironmentVariableIntValue("KVR_BENCH_SAMPLES");
    return samples > 0 ? samples : bench::BriefRun() ? 1 : 15;
}

double Ms(Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

// Processor time of the whole program (Qt's helper threads too), in milliseconds.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> Values)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const std::size_t mid = Values.size() / 2;
    return Values.size() % 2 ? Values[mid] : (Values[mid - 1] + Values[mid]) / 2;
}

// The main window and what the rows share.
struct Program {
    TCX4AppForm* Form = nullptr;
    std::unique_ptr<testsupport::PaintPasses> Paints;

    // What happened since the last step: timers due, the windows' own repaints; the tree's change
    // delay is the row's to run.
    void Settle() const
    {
        Paints->RunUntilIdle();
        Form->TreeChangeDelay->stop();
    }
    // The tree's selection of a node as a key moves it, and the page switch its change delay
    // runs.
    void Select(int Node) const
    {
        Form->ProjectTree->setCurrentItem(Form->TreeItem(Node));
        Form->TreeChangeDelay->stop();
        Form->ProjectTreeChange();
    }
    // A left button's press as the window system delivers it to the widget (a tab switches at
    // the press), and its release, which a user's hand makes a moment later.
    void Press(QWidget* Widget, QPoint At)
    {
        Send(Widget, At, QEvent::MouseButtonPress);
        Pressed = Widget;
        PressedAt = At;
    }
    void Release()
    {
        if (Pressed != nullptr)
            Send(Pressed, PressedAt, QEvent::MouseButtonRelease);
        Pressed = nullptr;
    }
    // The press on the tab where the bar draws it (in its row, when the tabs take several).
    void PressTab(QTabBar* Bar, int Tab)
    {
        const auto* rows = qobject_cast<platform::TabRowBar*>(Bar);
        Press(Bar, (rows != nullptr ? rows->TabRect(Tab) : Bar->tabRect(Tab)).center());
    }
    void ClickTab(QTabBar* Bar, int Tab)
    {
        PressTab(Bar, Tab);
        Release();
    }
    static void Send(QWidget* Widget, QPoint At, QEvent::Type Type)
    {
        const QPointF local(At);
        const QPointF global(Widget->mapToGlobal(At));
        const bool press = Type == QEvent::MouseButtonPress;
        QMouseEvent event(Type, local, global, Qt::LeftButton, press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Widget, &event);
    }
    QPointer<QWidget> Pressed;
    QPoint PressedAt;
    int NodeOf(int Device, const std::string& Text) const
    {
        const auto& nodes = Form->TreeNodes();
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].Device == Device && nodes[i].Text == Text)
                return static_cast<int>(i);
        return -1;
    }
    // The visible tab bars of the page shown, in the order of the page's children.
    std::vector<QTabBar*> TabBars() const
    {
        std::vector<QTabBar*> bars;
        if (QWidget* page = Form->VisiblePage())
            for (QTabBar* bar : page->findChildren<QTabBar*>())
                if (bar->isVisibleTo(page) && bar->count() > 1)
                    bars.push_back(bar);
        return bars;
    }
};

Program program;

// One row as data, so that a fresh process can make the same show without the walk over the
// pages that finds the rows.
struct Row {
    enum Kind { Page, Tab, GlobalLogicsAfterAChange, SourceTree };
    Kind What = Page;
    // Page: the node shown before, the node; Tab: the node, its tab bar, the tab; SourceTree: the
    // tree (SourceTrees below).
    int A = -1, B = -1, C = -1;
    std::string Name;
};

// What a row does: Prepare runs untimed before each switch, Step is the switch, Reached says
// whether it showed what it was to show, Done runs after the row.
struct Actions {
    std::function<void()> Prepare, Step;
    std::function<bool()> Reached = [] { return true; };
    std::function<void()> Done = [] {};
};

enum SourceTrees { LogicOfTheDevice, LogicOfAllDevices, AudioOfTheDevice };

Actions PageActions(int From, int Node)
{
    return {[From] { program.Select(From); }, [Node] { program.Select(Node); },
            [Node] { return program.Form->ProjectTree->currentItem() == program.Form->TreeItem(Node); }};
}

Actions TabActions(int Node, int Bar, int Tab)
{
    const auto bar = [Node, Bar]() -> QTabBar* {
        if (program.Form->ProjectTree->currentItem() != program.Form->TreeItem(Node)) {
            program.Select(Node);
            program.Settle();
        }
        const std::vector<QTabBar*> now = program.TabBars();
        return static_cast<std::size_t>(Bar) < now.size() ? now[static_cast<std::size_t>(Bar)] : nullptr;
    };
    return {[bar, Tab] {
                if (QTabBar* tabs = bar(); tabs != nullptr && tabs->count() > 1)
                    program.ClickTab(tabs, (Tab + 1) % tabs->count());
            },
            [bar, Tab] {
                if (QTabBar* tabs = bar(); tabs != nullptr && Tab < tabs->count())
                    program.PressTab(tabs, Tab);
            },
            [bar, Tab] {
                const QTabBar* tabs = bar();
                return tabs != nullptr && tabs->currentIndex() == Tab;
            }};
}

// The Global Logics tab clicked after a device's logic sources changed: it rebuilds the logic
// sources of all devices.
Actions GlobalLogicsAfterAChangeActions()
{
    const auto click = [](const QString& Text, bool ReleaseToo) {
        if (program.Form->ProjectTree->currentItem() != program.Form->TreeItem(0)) {
            program.Select(0);
            program.Settle();
        }
        for (QTabBar* bar : program.TabBars())
            for (int tab = 0; tab < bar->count(); ++tab)
                if (bar->tabText(tab) == Text) {
                    program.PressTab(bar, tab);
                    if (ReleaseToo)
                        program.Release();
                    return;
                }
    };
    model::TProject* project = program.Form->Project();
    return {[click, project] {
                click("Project Options", true);
                program.Settle();
                project->Device(kShownDevice)->FLogicSourcesChanged = true;
            },
            [click] { click("Global Logics", false); },
            [] {
                const std::vector<QTabBar*> bars = program.TabBars();
                return std::any_of(bars.begin(), bars.end(), [](const QTabBar* Bar) { return Bar->tabText(Bar->currentIndex()) == "Global Logics"; });
            }};
}

// A source window's tree rebuilt because its device's sources changed, with the windows open.
Actions SourceTreeActions(int Tree)
{
    const int frame = program.NodeOf(kShownDevice, "DSP Frame I/O");
    const auto onFrame = [frame] {
        if (program.Form->ProjectTree->currentItem() != program.Form->TreeItem(frame))
            program.Select(frame);
    };
    model::TProject* project = program.Form->Project();
    if (Tree == AudioOfTheDevice)
        return {[onFrame, project] {
                    onFrame();
                    project->Device(kShownDevice)->FAudioSourcesChanged = true;
                },
                [] { AudioResWin->BuildSourceTree(); }};
    const int filter = Tree == LogicOfAllDevices ? editors::lfAllDevices : 0;
    return {[onFrame, project, filter] {
                onFrame();
                ResWindow->SetGroupFilter(filter);
                for (int d = 0; d < model::TProject::MaxDevices; ++d)
                    project->Device(d)->FLogicSourcesChanged = true;
            },
            [] { ResWindow->BuildSourceTree(); }, [] { return true; }, [] { ResWindow->SetGroupFilter(0); }};
}

Actions ActionsOf(const Row& R)
{
    switch (R.What) {
    case Row::Page:
        return PageActions(R.A, R.B);
    case Row::Tab:
        return TabActions(R.A, R.B, R.C);
    case Row::GlobalLogicsAfterAChange:
        return GlobalLogicsAfterAChangeActions();
    case Row::SourceTree:
        return SourceTreeActions(R.A);
    }
    return {};
}

// One switch until the event loop is idle again, after the untimed Prepare.
struct Sample {
    double Show = 0, Paint = 0, Total = 0, Cpu = 0;
    int Paints = 0;
    bool Reached = false;
};

Sample Measure(const Actions& Switch)
{
    Switch.Prepare();
    program.Settle();
    program.Paints->Reset();
    const double cpuStart = CpuMs();
    const auto start = Clock::now();
    Switch.Step();
    const auto shown = Clock::now();
    program.Paints->RunUntilIdle();
    const auto idle = Clock::now();
    const Sample sample{Ms(shown - start), Ms(idle - shown), Ms(idle - start), CpuMs() - cpuStart, program.Paints->Most(), Switch.Reached()};
    // The hand lets go of the button after the switch.
    program.Release();
    return sample;
}

// The environment variable that makes this program a fresh process for one row's first show.
constexpr const char* kFirstShowVariable = "KVR_BENCH_FIRST_SHOW";

QString Encode(const Row& R) { return QString("%1 %2 %3 %4").arg(int(R.What)).arg(R.A).arg(R.B).arg(R.C); }

std::optional<Row> Decode(const QString& Text)
{
    const QStringList words = Text.split(' ');
    if (words.size() != 4)
        return std::nullopt;
    Row row;
    row.What = static_cast<Row::Kind>(words[0].toInt());
    row.A = words[1].toInt();
    row.B = words[2].toInt();
    row.C = words[3].toInt();
    return row;
}

// The row's first switch in another run of this program, which opens the project from File and
// makes that switch before any other: its total and processor time in milliseconds and its
// paints; a negative total when the run failed.
Sample FirstShowInFreshProcess(const Row& R, const std::string& File)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kFirstShowVariable, Encode(R));
    environment.insert("KVR_BENCH_PROJECT", QString::fromStdString(File));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    Sample first;
    first.Total = -1;
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return first;
    const QStringList words = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(' ');
    bool total = false, cpu = false, paints = false;
    if (words.size() == 3) {
        first.Total = words[0].toDouble(&total);
        first.Cpu = words[1].toDouble(&cpu);
        first.Paints = words[2].toInt(&paints);
    }
    if (!total || !cpu || !paints)
        first.Total = -1;
    return first;
}

std::string projectFile;
// The rows this run defines.
std::size_t rowsDefined = 0;

void Run(benchmark::State& State, const Row& R)
{
    const Actions actions = ActionsOf(R);
    // A brief run makes one fresh process only, for the first row it runs.
    static bool freshMade = false;
    std::optional<Sample> first;
    if (!bench::BriefRun() || !freshMade) {
        freshMade = true;
        first = FirstShowInFreshProcess(R, projectFile);
        if (first->Total < 0) {
            State.SkipWithError("the first switch in a fresh process failed");
            return;
        }
    }
    // This process makes the switch once before the later ones, as the user has met it once.
    const Sample once = Measure(actions);
    if (!once.Reached) {
        State.SkipWithError("the switch did not show what it was to show");
        return;
    }
    if (!first)
        first = once;
    int paints = std::max(first->Paints, once.Paints);
    std::vector<double> show, paint, total, cpu;
    for (auto _ : State) {
        const Sample sample = Measure(actions);
        if (!sample.Reached) {
            State.SkipWithError("the switch did not show what it was to show");
            return;
        }
        paints = std::max(paints, sample.Paints);
        State.SetIterationTime(sample.Total / 1000);
        show.push_back(sample.Show);
        paint.push_back(sample.Paint);
        total.push_back(sample.Total);
        cpu.push_back(sample.Cpu);
    }
    program.Settle();
    actions.Done();
    State.counters["first_ms"] = first->Total;
    State.counters["first_cpu_ms"] = first->Cpu;
    State.counters["show_ms"] = Median(show);
    State.counters["paint_ms"] = Median(paint);
    State.counters["total_ms"] = Median(total);
    State.counters["worst_ms"] = total.empty() ? 0 : *std::max_element(total.begin(), total.end());
    State.counters["worst_cpu_ms"] = cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end());
    State.counters["cpu_ms"] = Median(cpu);
    State.counters["paints"] = paints;
    State.counters["rows"] = static_cast<double>(rowsDefined);
}

void Register(const Row& R)
{
    benchmark::RegisterBenchmark(R.Name.c_str(), [R](benchmark::State& State) { Run(State, R); })
        ->UseManualTime()
        ->Iterations(Samples())
        ->Unit(benchmark::kMillisecond);
}

// The nodes whose pages are measured, in tree order: the project root and every node of the
// shown device.
std::vector<int> MeasuredNodes()
{
    const auto& nodes = program.Form->TreeNodes();
    std::vector<int> measured{0};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].Device == kShownDevice)
            measured.push_back(static_cast<int>(i));
    return measured;
}

// A page as the tree shows it, coming from the node above it in the tree (the last node of the
// device for the first), as a user walking down the tree meets it; then another device's device
// page and frame I/O page, coming from the same page of the device before it.
std::vector<Row> PageRows()
{
    const auto& nodes = program.Form->TreeNodes();
    const std::vector<int> walk = MeasuredNodes();
    std::vector<Row> rows;
    for (std::size_t k = 0; k < walk.size(); ++k) {
        const int node = walk[k];
        rows.push_back({Row::Page, walk[(k + walk.size() - 1) % walk.size()], node, -1,
                        "page: " + nodes[static_cast<std::size_t>(node)].Text});
    }
    const auto deviceNode = [](int Device) { return program.NodeOf(Device, "Studio " + std::to_string(Device + 1)); };
    rows.push_back({Row::Page, deviceNode(kShownDevice - 1), deviceNode(kShownDevice), -1, "device switch: device page"});
    rows.push_back({Row::Page, program.NodeOf(kShownDevice - 1, "DSP Frame I/O"), program.NodeOf(kShownDevice, "DSP Frame I/O"), -1,
                    "device switch: DSP Frame I/O"});
    return rows;
}

// Every tab of every page that has tabs: a click on the tab while the page shows another one.
// Finding them shows every page once.
std::vector<Row> TabRows()
{
    const auto& nodes = program.Form->TreeNodes();
    std::vector<Row> rows;
    for (int node : MeasuredNodes()) {
        program.Select(node);
        program.Settle();
        const std::vector<QTabBar*> bars = program.TabBars();
        for (std::size_t b = 0; b < bars.size(); ++b)
            for (int tab = 0; tab < bars[b]->count(); ++tab)
                rows.push_back({Row::Tab, node, static_cast<int>(b), tab,
                                "tab: " + nodes[static_cast<std::size_t>(node)].Text + " / " + bars[b]->tabText(tab).toStdString()});
    }
    return rows;
}

std::vector<Row> OtherRows()
{
    return {{Row::GlobalLogicsAfterAChange, -1, -1, -1, "tab: " + program.Form->TreeNodes().front().Text + " / Global Logics after a change"},
            {Row::SourceTree, LogicOfTheDevice, -1, -1, "source tree: logic sources of the device"},
            {Row::SourceTree, LogicOfAllDevices, -1, -1, "source tree: logic sources of all devices"},
            {Row::SourceTree, AudioOfTheDevice, -1, -1, "source tree: audio sources of the device"}};
}

// The main window with the project of File open, as the program opens it, and the two source
// windows shown; false (with the reason said) when it did not open as a user's would.
bool OpenProgram(const std::string& File, platform::ScriptedPrompter& Prompts)
{
    program.Form = CreateApplicationForms();
    program.Form->show();
    // The size the figures were always taken at, not the screen's room the window opens on.
    program.Form->resize(WindowSize(QSize(952, 676)));
    if (!program.Form->FileCommands().OpenRecent(File)) {
        std::fprintf(stderr, "the project did not open\n");
        return false;
    }
    // The project opens as a user's would: without a message, and with no device over a limit.
    for (const auto& record : Prompts.records())
        std::fprintf(stderr, "opening said: %s\n", qPrintable(record.text));
    if (const int over = model::CountDevicesOverLimit(*program.Form->Project()); over != 0) {
        std::fprintf(stderr, "opened, %d devices are over a limit\n", over);
        return false;
    }
    // The page of the node the open selected, which the tree's change delay shows.
    if (program.Form->TreeChangeDelay->isActive()) {
        program.Form->TreeChangeDelay->stop();
        program.Form->ProjectTreeChange();
    }
    ResWindow->show();
    AudioResWin->show();
    bench::WaitForWindows({program.Form, ResWindow, AudioResWin});
    program.Settle();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bench::OffscreenUnlessGiven();
    // The program's own application object: its fonts, style and event filters are what the
    // windows are drawn and run with.
    platform::TKVRApplication app(argc, argv);
    program.Paints = std::make_unique<testsupport::PaintPasses>();
    const std::optional<Row> firstShow = Decode(qEnvironmentVariable(kFirstShowVariable));
    if (!firstShow)
        benchmark::Initialize(&argc, argv);

    bench::WindowProgram services;
    platform::ScriptedPrompter* prompts = services.Prompts;
    // KVR_BENCH_PROJECT keeps the project in that file, to be opened in the program.
    const QString keep = qEnvironmentVariable("KVR_BENCH_PROJECT");
    projectFile = keep.isEmpty() ? "/tmp/kvr-bench-pages-" + std::to_string(::getpid()) + ".kvp" : keep.toStdString();
    int result = 1;
    if (firstShow) {
        // A fresh process for one row: the project as the first run built it, the row's show
        // first of all, its total on standard output.
        if (OpenProgram(projectFile, *prompts)) {
            const Sample first = Measure(ActionsOf(*firstShow));
            std::printf("%.4f %.4f %d\n", first.Total, first.Cpu, first.Paints);
            result = first.Reached ? 0 : 1;
        }
    } else if (BuildLargestProject(projectFile) && OpenProgram(projectFile, *prompts)) {
        std::fprintf(stderr, "window %dx%d\n", program.Form->width(), program.Form->height());
        std::vector<Row> rows = PageRows();
        for (std::vector<Row> more : {TabRows(), OtherRows()})
            rows.insert(rows.end(), more.begin(), more.end());
        rowsDefined = rows.size();
        for (const Row& row : rows)
            Register(row);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        result = 0;
    }
    if (!firstShow && keep.isEmpty())
        std::remove(projectFile.c_str());

    DestroyApplicationForms();
    program.Paints.reset();
    return result;
}
