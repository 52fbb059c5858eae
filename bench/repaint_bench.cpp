// One repaint of a whole 4/4 pattern, and one composed repaint of the wheel window.
#include <benchmark/benchmark.h>

#include "state/Forms.h"
#include "state/Module1.h"
#include "app/Program.h"
#include "platform/Midi.h"
#include "platform/headless/Headless.h"
#include "wheel/Form1.h"

namespace {

struct Running {
    Running() {
        platform::midi::setProvider(std::make_unique<platform::midi::Recorder>());
        program.start();
        // Cycles eight colours through all 256 entries, so entry 9 gets InstrumentColors[1].
        for (int n = 0; n < 256; ++n) Module1.CellColors[n] = InstrumentColors[n % 8];
    }
    // Declared before program, so the backend exists before any window is made and outlives them
    // all.
    platform::HeadlessBackend screen;
    Program program;
};

void BM_PintarFullPattern(benchmark::State& state) {
    Running run;
    for (auto _ : state) {
        state.PauseTiming();
        // Runs with the clock paused before each repaint, so the reported time covers Pintar
        // alone.
        form1().Label2_DblClick(0);
        state.ResumeTiming();
        form1().Pintar(5.625);
    }
}
BENCHMARK(BM_PintarFullPattern)->Unit(benchmark::kMicrosecond);

void BM_ComposeWheelWindow(benchmark::State& state) {
    Running run;
    form1().Pintar(5.625);
    for (auto _ : state) {
        // Invalidated on each pass, inside the timing; DoNotOptimize keeps the compiler from
        // discarding the unused pixel pointer.
        form1().invalidate();
        benchmark::DoNotOptimize(form1().composed().pixels().data());
    }
}
BENCHMARK(BM_ComposeWheelWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
