// PNG encoding of a still at 1080 x 1920: the sky and terrain of a summer afternoon, rendered
// once, then encoded in every iteration. Most of a `nimbrel render` still's cost was here.
// Aim: under 80 ms a still.
#include "platform/engine/FrameInputs.h"
#include "render/Image.h"
#include "render/SceneRenderer.h"
#include "support/RenderBench.h"

#include <benchmark/benchmark.h>

using namespace nimbrel;
using namespace nimbrel::render;

namespace {

void BM_EncodeStill(benchmark::State& state) {
    bench::renderContext();
    SceneRenderer renderer;
    FrameInputs in = bench::afternoonInputs();
    renderer.render(in, bench::RENDER_WIDTH, bench::RENDER_HEIGHT);
    std::vector<uint8_t> rgba;
    renderer.readPixels(rgba);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> png = encodePng(rgba, bench::RENDER_WIDTH, bench::RENDER_HEIGHT);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["pngMB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_EncodeStill)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
