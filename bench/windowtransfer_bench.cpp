// Transfer > Load to Device as the user starts it from the main window, with the window shown, on
// a device of the largest project (bench/largestproject.h): the connection dialog answered with
// "Fixed IP:" and the emulated device's address, the identity read, the image written through
// the server program to the device emulator (both started here on loopback), the "Process" window
// showing its progress meanwhile. Beside it its floor, the very blocks of the write each one call
// of the proxy that sends it and waits for its answer, on a bare handle of the same server to the
// same device, run slice by slice in the write's own pauses (bench/transferfloor.h). The write is
// timed as the user waits for it: from the command (the OK of the connection dialog) to the
// "Process" window closing, with all the window does meanwhile (the identity read, the
// repaints, the events let through at each report and between the blocks); the floor's slices
// are left out of it. The dialog before the OK is not timed: its time is the user's.
//
// One pair an iteration, one iteration a run (--benchmark_repetitions=N for N runs); counters:
// image_ms and writes_ms (the write and its floor), image_vs_rt (their ratio), us_a_block and
// floor_us_a_block (each over the write's blocks), blocks, cores_each (as bench_rpcpath: the
// window, the server and the device each on a core of its own when given three).
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise (DISPLAY and
// QT_QPA_PLATFORM=xcb for the window on an X display).
#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/appforms.h"
#include "app/mainform.h"
#include "app/processform.h"
#include "briefrun.h"
#include "client/kvrcommunicationclient.h"
#include "client/transferblocks.h"
#include "commserver/commserverproxy.h"
#include "endcores.h"
#include "largestproject.h"
#include "model/device.h"
#include "model/project.h"
#include "offscreen.h"
#include "windowprogram.h"
#include "platform/application.h"
#include "platform/prompter.h"
#include "support/loopbackprograms.h"
#include "support/transferrun.h"
#include "transferfloor.h"

namespace {

using namespace kvr;
using namespace kvr::app;

// The device whose image is written; every device is built alike.
constexpr int kDevice = 19;
constexpr const char* kDeviceAddress = "127.0.0.2";

struct Setup {
    QTemporaryDir Dir;
    LoopbackPrograms Programs;
    TCX4AppForm* Form = nullptr;
    platform::ScriptedPrompter* Prompts = nullptr;
    std::unique_ptr<commserver::CommServerProxy> Proxy;
    bench::Blocks Writes;
    commserver::Bytes WriteStart;
    bench::EndCores Cores;
};

std::unique_ptr<Setup> setup;

// Marks when the window it watches is hidden (the last time, when it is hidden more than once).
class HideMark : public QObject {
public:
    HideMark(QWidget& Window, std::optional<bench::TransferFloor::Clock::time_point>& Mark) : FWindow(Window), FMark(Mark)
    {
        FWindow.installEventFilter(this);
    }
    ~HideMark() override { FWindow.removeEventFilter(this); }
    HideMark(const HideMark&) = delete;
    HideMark& operator=(const HideMark&) = delete;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched == &FWindow && Event->type() == QEvent::Hide)
            FMark = bench::TransferFloor::Clock::now();
        return false;
    }

private:
    QWidget& FWindow;
    std::optional<bench::TransferFloor::Clock::time_point>& FMark;
};

// The main window with the project open and the device's node chosen, the server and the
// emulated device with the project's identity started, the window's client on that server and
// a bare handle of the floor on the device; empty, or what went wrong.
std::string Open(Setup& S)
{
    if (!S.Dir.isValid())
        return "no temporary folder";
    const std::string file = (S.Dir.path() + "/largest.kvp").toStdString();
    if (!bench::BuildLargestProject(file))
        return "the project was not built";
    S.Form = CreateApplicationForms();
    S.Form->show();
    if (!S.Form->FileCommands().OpenRecent(file))
        return "the project did not open";
    model::TProject& project = *S.Form->Project();
    const auto& nodes = S.Form->TreeNodes();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].Level == 1 && nodes[i].Device == kDevice)
            S.Form->ProjectTree->setCurrentItem(S.Form->TreeItem(static_cast<int>(i)));
    S.Form->TreeChangeDelay->stop();
    S.Form->ProjectTreeChange();
    if (S.Form->FCurDevice != kDevice)
        return "the device was not chosen";

    // The device the emulator stands for: the project's identity and the device's.
    const std::uint32_t projectID = static_cast<std::uint32_t>(project.GetProjectID());
    QString pid;
    for (int shift = 24; shift >= 0; shift -= 8)
        pid += QChar(static_cast<char>((projectID >> shift) & 0xFF));
    const std::uint32_t did = project.Device(kDevice)->GetDeviceID();
    const QString folder = S.Dir.path() + "/run";
    const std::string started = S.Programs.startWithDevicePort(
        KVR_RUREZ_PATH, folder,
        {"--connect-timeout-ms", "1000", "--handle-idle-ms", "3600000", "--connection-idle-ms", "3600000"}, KVR_DEVEMU_PATH,
        [&](int Port) {
            return QStringList{QString("ip=%1,port=%2,serial=0x4321,name=EMU,pid=%3,did=%4").arg(kDeviceAddress).arg(Port).arg(pid).arg(did)};
        },
        1000);
    if (!started.empty())
        return started;
    // The window's client is the program's own, on the server started here.
    qputenv("KVR_RUREZ_DIR", folder.toLocal8Bit());
    S.Form->SetCommunicationClient(std::make_unique<TKVRCommunicationClient>(nullptr, client::SystemServices()));
    if (S.Form->DCC()->GetStatus() != dcsNotConnected)
        return "the window's client has no server";

    S.Proxy = std::make_unique<commserver::CommServerProxy>(
        commserver::ProxyEndpoint{commserver::serverSocketPath(folder.toStdString()), {}, 0});
    std::int32_t result = -1;
    if (S.Proxy->OpenTCPConnection(1, kDeviceAddress, S.Programs.devicePort, result) != 0 || result != 0)
        return "no bare connection to the emulated device";
    // The blocks of the image as the write sends them.
    S.Writes = bench::ImageWriteBlocks(project.Device(kDevice)->GetAllData());
    S.WriteStart = bench::ClientBlock(client::transfer::ImageWriteID(0));

    S.Cores.pinProcess(QCoreApplication::applicationPid(), bench::End::Client);
    S.Cores.pinProcess(S.Programs.server->pid(), bench::End::Server);
    S.Cores.pinProcess(S.Programs.emulator->pid(), bench::End::Device);
    bench::WaitForWindows({S.Form});
    return {};
}

void BM_WindowImageWrite(benchmark::State& State)
{
    Setup& S = *setup;
    TKVRCommunicationClient& client = *S.Form->DCC();
    bench::TransferFloor floor(*S.Proxy, 1);
    double write = 0, writes = 0;
    for (auto _ : State) {
        bool shown = false;
        // The window's own handler of the reports, and whether it showed the progress.
        const TKVRCommunicationClient::TProgressEvent own = client.OnProgress;
        client.OnProgress = [&](TKVRCommunicationClient* Sender, int Bytes, int BytesSum, int BytesTotal) {
            own(Sender, Bytes, BytesSum, BytesTotal);
            shown = shown || ProcessForm->isVisible();
        };
        const std::size_t said = S.Prompts->records().size();
        // From the command to the "Process" window closing.
        bench::TransferFloor::Span waited;
        const HideMark closed(*ProcessForm, waited.To);
        const auto transfer = [&] {
            testsupport::AnswerConnectionDialog(S.Form, kDeviceAddress, [&] { waited.From = bench::TransferFloor::Clock::now(); });
            S.Form->Action("LoadtoDevice1")->trigger();
            return S.Prompts->records().size() == said && !ProcessForm->isVisible();
        };
        constexpr std::size_t Slice = 250;
        const bool paired = floor.Pair(client, transfer, S.WriteStart, S.Writes, Slice, write, writes, &waited);
        client.OnProgress = own;
        if (!paired || !shown) {
            for (std::size_t i = said; i < S.Prompts->records().size(); ++i)
                std::fprintf(stderr, "the window said: %s\n", qPrintable(S.Prompts->records()[i].text));
            State.SkipWithError(!shown ? "the progress did not show" : "the write or its floor failed");
            return;
        }
        State.SetIterationTime(write);
    }
    const double blocks = static_cast<double>(S.Writes.size());
    State.counters["image_ms"] = 1000 * write;
    State.counters["writes_ms"] = 1000 * writes;
    State.counters["image_vs_rt"] = write / writes;
    State.counters["blocks"] = blocks;
    State.counters["us_a_block"] = 1e6 * write / blocks;
    State.counters["floor_us_a_block"] = 1e6 * writes / blocks;
    State.counters["cores_each"] = S.Cores.each() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    bench::OffscreenUnlessGiven();
    // The program's own application object: its fonts, style and event filters are what the
    // windows are drawn and run with.
    platform::TKVRApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::WindowProgram services;
    setup = std::make_unique<Setup>();
    setup->Prompts = services.Prompts;
    int result = 1;
    if (const std::string error = Open(*setup); !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
    } else {
        benchmark::RegisterBenchmark("window image write", BM_WindowImageWrite)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        result = 0;
    }
    DestroyApplicationForms();
    setup.reset();
    return result;
}
