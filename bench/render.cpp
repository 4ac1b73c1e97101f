// Frame time of the renderer at 1080 x 1920 for each detail level, beside a plain full-screen
// textured quad at the same size in the same run; the ratio is reported as a counter
// (timesQuad). The reported time per iteration holds one frame and one quad.
// Aim: level 2 within 6 times the quad, level 0 within 3 times. The moonless night frame, the
// stars' pass at its largest, at the lowest and highest detail level.
#include "platform/engine/FrameInputs.h"
#include "render/GlContext.h"
#include "render/SceneRenderer.h"
#include "render/SkyValues.h"
#include "support/RenderBench.h"

#include <benchmark/benchmark.h>

using namespace nimbrel;
using namespace nimbrel::render;

namespace {

constexpr int WIDTH = bench::RENDER_WIDTH;
constexpr int HEIGHT = bench::RENDER_HEIGHT;

// The settings a detail level gives the sky and the terrain.
FrameInputs levelInputs(int level) {
    FrameInputs in = bench::afternoonInputs();
    const int starQuality[] = {0, 0, 0, 1};
    const int meshQuality[] = {0, 1, 1, 2};
    in.skyQuality = 0;
    in.starQuality = starQuality[level];
    in.meshQuality = meshQuality[level];
    in.terrain.snow = 0.0f;
    in.terrain.bump = level >= 1 ? 1.0f : 0.0f;
    in.terrain.specular = level >= 2 ? 0.12f : 0.0f;
    return in;
}

void BM_TexturedQuad(benchmark::State& state) {
    bench::runTexturedQuad(state);
}
BENCHMARK(BM_TexturedQuad)->Unit(benchmark::kMillisecond);

void BM_Frame(benchmark::State& state) {
    bench::renderContext();
    SceneRenderer renderer;
    const FrameInputs in = levelInputs(static_cast<int>(state.range(0)));
    bench::timeAgainstQuad(state, WIDTH, HEIGHT, [&] { renderer.render(in, WIDTH, HEIGHT); });
    state.counters["triangles"] = renderer.terrainTrianglesDrawn();
}
BENCHMARK(BM_Frame)->DenseRange(0, 3)->ArgName("level")->Unit(benchmark::kMillisecond);

// A moonless night over the terrain, looking up into the stars toward the south, with the five
// planets in view.
FrameInputs nightInputs(int level) {
    FrameInputs in = levelInputs(level);
    in.sunAltitude = -35.0f;
    in.sunDirection = directionOf(-35.0f, 0.0f);
    in.moonAltitude = -20.0f;
    in.moonDirection = directionOf(-20.0f, 90.0f);
    in.latitude = 48.85f;
    in.localSiderealTime = 90.0f;
    in.yearsSinceJ2000 = 26.0f;
    in.cameraRotation = eulerToQuat(Vec3(-20.0f, 180.0f, 0.0f));
    const float magnitudes[PLANET_COUNT] = {-0.5f, -4.3f, -1.0f, -2.4f, 0.6f};
    for (int i = 0; i < PLANET_COUNT; ++i)
        in.planets[i] = {
            directionOf(12.0f + 5.0f * static_cast<float>(i), 170.0f + 5.0f * static_cast<float>(i)),
            magnitudes[i]};
    return in;
}

void BM_NightFrame(benchmark::State& state) {
    bench::renderContext();
    SceneRenderer renderer;
    const FrameInputs in = nightInputs(static_cast<int>(state.range(0)));
    bench::timeAgainstQuad(state, WIDTH, HEIGHT, [&] { renderer.render(in, WIDTH, HEIGHT); });
    state.counters["stars"] = renderer.starsDrawn();
}
BENCHMARK(BM_NightFrame)->Arg(0)->Arg(3)->ArgName("level")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
