// One frame of the weather effects, in clear weather and in a thunderstorm, on a scene that
// holds only what they work on (sky, seven particle systems, flash light, spawn nodes, bolt
// template). Besides the time, each run counts heap allocations: "allocs/frame" over every
// frame, and "steady allocs", the allocations of the frames that neither struck nor took
// in or let go of bolt copies (it must stay 0).
#include "platform/engine/Engine.h"
#include "scene/WeatherManager.h"
#include "support/Allocations.h"
#include "wallpaper/SceneData.h"
#include "wallpaper/Wallpaper.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace nimbrel;

namespace {

constexpr float DT = 1.0f / 30.0f;

constexpr const char* SCENE = R"(
[[template]]
name = "LightningBolt"
  [template.LightningBolt]
  lifetime = 0.4

[[object]]
name = "Sky"
  [object.SkySystem]
  cloudCoverage = 0.6

[[object]]
name = "Weather"
  [object.WeatherManager]
  RainParticleSystem = "Rain"
  SleetParticleSystem = "Sleet"
  SnowParticleSystem = "Snow"
  HailParticleSystem = "Hail"
  FogParticleSystem = "Fog"
  SmokeParticleSystem = "Smoke"
  MistParticleSystem = "Mist"
  lightningBolt = "LightningBolt"
  lightningSpawn = "Spawn"
  lightningSpawnLeft = "Left"
  lightningSpawnRight = "Right"
  lightningSpawnTop = "Top"
  lightningSpawnBottom = "Bottom"
  lightSource = "Flash"
  lightningOdds = 1.0

[[object]]
name = "Rain"
  [object.ParticleSystem]
  emissionRate = 3000.0
[[object]]
name = "Sleet"
  [object.ParticleSystem]
  emissionRate = 1800.0
[[object]]
name = "Snow"
  [object.ParticleSystem]
  emissionRate = 1200.0
[[object]]
name = "Hail"
  [object.ParticleSystem]
  emissionRate = 600.0
[[object]]
name = "Fog"
  [object.ParticleSystem]
  emissionRate = 40.0
[[object]]
name = "Smoke"
  [object.ParticleSystem]
  emissionRate = 30.0
[[object]]
name = "Mist"
  [object.ParticleSystem]
  emissionRate = 50.0

[[object]]
name = "Flash"
  [object.Light]
  intensity = 0.0
  enabled = false

[[object]]
name = "Spawn"
position = [0.0, 900.0, 0.0]
[[object]]
name = "Left"
position = [-4000.0, 900.0, 0.0]
[[object]]
name = "Right"
position = [4000.0, 900.0, 0.0]
[[object]]
name = "Top"
position = [0.0, 900.0, 4000.0]
[[object]]
name = "Bottom"
position = [0.0, 900.0, -4000.0]
)";

struct Weather {
    Engine engine;
    Nimbrel::WeatherManager* wm = nullptr;

    Weather() {
        if (auto error = loadScene(engine, SCENE, "bench scene")) {
            std::fprintf(stderr, "%s\n", error->c_str());
            std::abort();
        }
        wm = engine.scene().findFirst<Nimbrel::WeatherManager>();
    }
};

void runFrames(benchmark::State& state, Weather& w) {
    // Long enough for every effect to be on and for the scene's lists to have grown to a
    // storm's worth of bolt copies.
    for (int i = 0; i < 30 * 60; ++i)
        w.engine.frame(DT);

    uint64_t steady = 0, frames = 0, strikeFrames = 0;
    const uint64_t before = nimbrel::bench::allocations();
    for (auto _ : state) {
        const uint64_t a = nimbrel::bench::allocations();
        const size_t objects = w.engine.scene().objects().size();
        const bool wasGenerated = w.wm->lightingGenerated;
        w.engine.frame(DT);
        const bool struck = w.wm->lightingGenerated && !wasGenerated;
        // A strike frame creates its bolts; the next frame takes them into the scene, and the
        // frame at the end of their life lets them go.
        if (struck || w.engine.scene().objects().size() != objects)
            ++strikeFrames;
        else
            steady += nimbrel::bench::allocations() - a;
        ++frames;
        benchmark::ClobberMemory();
    }
    const uint64_t all = nimbrel::bench::allocations() - before;
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(all) / static_cast<double>(frames));
    state.counters["steady allocs"] = benchmark::Counter(static_cast<double>(steady));
    state.counters["strike frames"] = benchmark::Counter(static_cast<double>(strikeFrames));
}

void BM_WeatherFrameClear(benchmark::State& state) {
    Weather w;
    w.wm->disableCloudEnum = true;
    runFrames(state, w);
}

void BM_WeatherFrameStorm(benchmark::State& state) {
    Weather w;
    w.wm->disableCloudEnum = true;
    w.wm->Atmosphere = Nimbrel::AtmosphereType::Storm;
    w.wm->Rain = Nimbrel::RainType::Heavy;
    w.wm->Lightning = Nimbrel::LightningType::Moderate;
    runFrames(state, w);
}

} // namespace

BENCHMARK(BM_WeatherFrameClear);
BENCHMARK(BM_WeatherFrameStorm);

BENCHMARK_MAIN();
