// The maintenance window's message window over a shift of logging: lines come in 50 ms batches
// of 50 (1000 lines a second) and the window keeps the newest within its limit. The counters give
// what the heap holds more after the run than before ("heap_growth_MB") and the undo steps the
// window keeps; the argument is the seconds of logging (3600: an hour).

#include <QApplication>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

#include "briefrun.h"
#include "offscreen.h"
#include "service/maintenance/memo.h"

namespace {

double HeapMB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// A line as the protocol logs a received block.
QString Line(long N)
{
    return QString("2026-01-02 03:04:05.%1 RCV TCP EMU1            0x01020304   8 %2 00 00 00 00 00 00 00 {........}")
        .arg(N % 1000, 3, 10, QChar('0'))
        .arg(N % 256, 2, 16, QChar('0'));
}

void BM_MessageWindowShift(benchmark::State& State)
{
    const long seconds = State.range(0);
    constexpr int BatchLines = 50;
    const long batches = seconds * 1000 / BatchLines;
    double growth = 0;
    int undoSteps = 0;
    for (auto _ : State) {
        std::unique_ptr<QPlainTextEdit> memo(kvr::service::NewCourierMemo(nullptr, "MaintenanceMemo"));
        // The first minute fills the window to its limit; what grows after that stays.
        long n = 0;
        for (long b = 0; b < 1200 && b < batches; ++b) {
            QStringList lines;
            for (int i = 0; i < BatchLines; ++i)
                lines << Line(n++);
            kvr::service::AppendToMessageMemo(*memo, lines.join('\n'));
            QCoreApplication::processEvents();
        }
        const double before = HeapMB();
        for (long b = 1200; b < batches; ++b) {
            QStringList lines;
            for (int i = 0; i < BatchLines; ++i)
                lines << Line(n++);
            kvr::service::AppendToMessageMemo(*memo, lines.join('\n'));
            // Back to the event loop between batches, as the window's timer returns there.
            QCoreApplication::processEvents();
        }
        growth = HeapMB() - before;
        undoSteps = memo->document()->availableUndoSteps();
    }
    State.counters["heap_growth_MB"] = growth;
    State.counters["undo_steps"] = undoSteps;
    State.counters["lines"] = static_cast<double>(batches * BatchLines);
}

// Seconds of logging: a brief run takes past the first minute; by hand two, ten and sixty minutes.
void Shifts(benchmark::internal::Benchmark* B)
{
    if (kvr::bench::BriefRun())
        B->Arg(70);
    else
        B->Arg(120)->Arg(600)->Arg(3600);
}

} // namespace

BENCHMARK(BM_MessageWindowShift)->Apply(Shifts)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    kvr::bench::OffscreenUnlessGiven();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
