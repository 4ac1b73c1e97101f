// The wallpaper's gatherFrame on the default scene, the scene's whole share of a frame before
// the renderer draws it: calm (arg 0) and in a storm with bolt copies in the scene (arg 1).
// Reports heap allocations per iteration, counted by the global operator new of
// bench/support: it must show 0.
#include "platform/engine/Engine.h"
#include "wallpaper/GatherFrame.h"
#include "wallpaper/Sim.h"

#include <benchmark/benchmark.h>

#include "support/Allocations.h"

#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

void BM_GatherFrame(benchmark::State& state) {
    std::ostringstream out, err;
    nimbrel::SimRunner runner(out, err);
    const char* storm = "set WeatherManager.FadeTime 0\nset WeatherManager.Rain 4\n"
                        "set WeatherManager.Lightning 3\nset WeatherManager.lightningOdds 0\n";
    const std::string script = std::string("clock 2026-06-21T21:00:00\nframe 0.05 2\n") +
                               (state.range(0) == 1 ? storm : "") + "frame 0.05 8\n";
    if (runner.run(nimbrel::SimOptions{}, script) != 0) std::abort();
    const nimbrel::Engine& engine = runner.engine();
    auto in = std::make_unique<nimbrel::FrameInputs>();
    nimbrel::gatherFrame(engine, *in);
    const uint64_t before = nimbrel::bench::allocations();
    for (auto _ : state) {
        nimbrel::gatherFrame(engine, *in);
        benchmark::DoNotOptimize(in->weather.boltCount);
    }
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(nimbrel::bench::allocations() - before) /
                           static_cast<double>(state.iterations()));
    state.counters["bolts"] = in->weather.boltCount;
}
BENCHMARK(BM_GatherFrame)->Arg(0)->Arg(1)->ArgName("storm");

} // namespace

BENCHMARK_MAIN();
