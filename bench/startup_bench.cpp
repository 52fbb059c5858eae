// Start-up as the user waits for it: from nothing to the panel and the wheel shown
// (names file read, art drawn, grid and sector map drawn), and the memory it takes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "app/Program.h"
#include "platform/Midi.h"
#include "platform/headless/Headless.h"

namespace {

void BM_StartUp(benchmark::State& state) {
    for (auto _ : state) {
        platform::HeadlessBackend screen;
        platform::midi::setProvider(std::make_unique<platform::midi::Recorder>());
        Program program;
        program.start();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
