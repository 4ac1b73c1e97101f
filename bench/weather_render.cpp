// Frame time of the renderer at 1080 x 1920 with the weather drawn, in clear weather, heavy
// rain, snow, a storm with lightning, a cloudless sky, fog and a clear night, at each detail
// level, beside a plain full-screen textured quad at the same size, timed in rounds of its own
// between the frames (support/RenderBench.h); the ratio is reported as a counter (timesQuad).
// Each case runs at 1080 x 1920 (size 0) and 540 x 960 (1).
// Every frame carries what the default scene gives a camera: the contrast filter and the god
// rays (toward the sun, which is in view by day), and in rain the lens raindrops.
// Aim: a clear sky, by day or night, within 4 times the quad at level 0 and 6 at level 2,
// heavy rain and a storm at level 2 within 8, a steady clear sky with the background kept
// within 1.5, at each size; a case with an aim reports it (aim) and whether its ratio is
// within it (met, 1 or 0).
#include "platform/engine/FrameInputs.h"
#include "render/GlContext.h"
#include "render/PictureWatch.h"
#include "render/SceneRenderer.h"
#include "render/SkyValues.h"
#include "support/RenderBench.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

using namespace nimbrel;
using namespace nimbrel::render;

namespace {

constexpr int WIDTH = bench::RENDER_WIDTH;
constexpr int HEIGHT = bench::RENDER_HEIGHT;
enum Weather { CLEAR = 0, RAIN = 1, SNOW = 2, STORM = 3, CLOUDLESS = 4, FOG = 5, CLEAR_NIGHT = 6 };
constexpr const char* WEATHER_NAMES[] = {"clear",     "heavy rain", "snow",       "storm",
                                         "cloudless", "fog",        "clear night"};

ParticleLayer layer(float density, Vec4 color) {
    ParticleLayer l;
    l.drawn = true;
    l.density = density;
    l.color = color;
    return l;
}

// Two bolts of the default template's size: a 24-piece channel and five branches each.
void addBolts(WeatherInputs& w) {
    for (int b = 0; b < 2; ++b) {
        BoltDraw& bolt = w.bolts[w.boltCount++];
        bolt = BoltDraw{w.boltStrokeCount, 0, 0.8f, 14.0f, 1.5f, Vec3(0.78f, 0.84f, 1.0f)};
        const Vec3 top(-1500.0f + 2500.0f * static_cast<float>(b), 900.0f, -3000.0f);
        for (int s = 0; s < 6; ++s) {
            const int n = s == 0 ? 25 : 8;
            BoltStroke& st = w.boltStrokes[w.boltStrokeCount++];
            st = BoltStroke{w.boltPointCount, n, s == 0 ? 1.0f : 0.4f};
            const Vec3 start = s == 0 ? top : top + Vec3(0.0f, -120.0f * static_cast<float>(s), 0.0f);
            for (int i = 0; i < n; ++i) {
                const float t = static_cast<float>(i);
                w.boltPoints[w.boltPointCount++] =
                    start + Vec3(std::sin(t * 1.7f + static_cast<float>(s)) * 30.0f + (s ? t * 20.0f : 0.0f),
                                 -t * (s == 0 ? 37.0f : 25.0f), 0.0f);
            }
            ++bolt.strokeCount;
        }
    }
}

FrameInputs weatherInputs(int weather, int level) {
    FrameInputs in = bench::afternoonInputs();
    // What each detail level writes to the sky and the god rays, and its terrain material.
    const int cloudQuality[] = {1, 2, 2, 2};
    const int starQuality[] = {0, 0, 0, 1};
    const int meshQuality[] = {0, 1, 1, 2};
    const int raysResolution[] = {1, 1, 1, 3};
    in.cloudQuality = cloudQuality[level];
    in.starQuality = starQuality[level];
    in.meshQuality = meshQuality[level];
    in.terrain.bump = level >= 1 ? 1.0f : 0.0f;
    in.terrain.specular = level >= 2 ? 0.12f : 0.0f;
    WeatherInputs& w = in.weather;
    w.time = 10.0;
    w.windSpeed = 6.0f;
    w.windDegrees = 250.0f;
    w.cloudOpacity = 1.0f;
    w.cloudBrightness = 1.0f;
    w.godRays = true;
    w.godRaysResolution = raysResolution[level];
    w.contrast = true;
    w.contrastRed = Vec4(1.36f, 1.42f, 0, 0);
    w.contrastGreen = Vec4(1.4f, 1.31f, 0, 0);
    w.contrastBlue = Vec4(1.32f, 1.1f, 0, 0);
    switch (weather) {
    case CLEAR:
        w.cloudCoverage = 0.3f;
        break;
    case CLEAR_NIGHT:
        // A half moon up in the east, the sun well down: the stars, the moonlit deck and land.
        in.sunAltitude = -30.0f;
        in.sunDirection = directionOf(-30.0f, 330.0f);
        in.latitude = 48.85f;
        in.localSiderealTime = 90.0f;
        in.yearsSinceJ2000 = 26.0f;
        w.cloudCoverage = 0.3f;
        break;
    case FOG:
        // Moderate fog as the weather sets it: the veil at its middle state and the sky's fog.
        w.cloudCoverage = 0.6f;
        w.particles[int(ParticleLook::Fog)] = layer(0.6f, Vec4(0.85f, 0.87f, 0.9f, 0.6f));
        in.fogginess = 0.8f;
        w.air = AirLook::Fog;
        break;
    case CLOUDLESS:
        // What a minute of clear weather leaves of the clouds' fade: far below what shows.
        w.cloudCoverage = 0.00074f;
        break;
    case RAIN:
    case STORM:
        w.cloudCoverage = weather == STORM ? 1.0f : 0.85f;
        w.particles[int(ParticleLook::Rain)] = layer(0.8f, Vec4(0.7f, 0.75f, 0.8f, 0.5f));
        w.lensDrops = true;
        w.lensSpeed = 4.0f;
        w.lensWater = 0.225f;
        w.lensBump = 3.5f;
        if (weather == STORM) {
            w.cloudBrightness = 0.3f;
            in.fogginess = 1.0f;
            in.brightness = 0.9f;
            w.flash = Vec3(0.75f, 0.8f, 1.0f) * 2.0f;
            in.lightCount = 1;
            in.lights[0].vector = Vec3(0.0f, 0.77f, 0.64f);
            in.lights[0].color = w.flash;
            addBolts(w);
        }
        break;
    case SNOW:
        w.cloudCoverage = 0.9f;
        w.particles[int(ParticleLook::Snow)] = layer(1.0f, Vec4(1.0f, 1.0f, 1.0f, 0.9f));
        in.terrain.snow = 1.0f;
        break;
    }
    // What the gathering derives from the above: what falls closes the deck, and a storm's
    // dimmed clouds are its slate.
    for (const ParticleLookRow& row : PARTICLE_LOOK_ROWS) {
        const ParticleLayer& l = w.particles[static_cast<int>(row.look)];
        if (row.kind == ParticleLayerKind::Falling && l.drawn)
            w.wet = std::max(w.wet, std::min(l.density, 1.0f));
    }
    if (weather == STORM) {
        w.storm = 1.0f;
        w.air = AirLook::Storm;
    }
    return in;
}

void BM_TexturedQuad(benchmark::State& state) {
    bench::runTexturedQuad(state);
}
BENCHMARK(BM_TexturedQuad)->Unit(benchmark::kMillisecond);

// At the phone's size and at half of it in each direction (a smaller internal resolution).
constexpr int SIZES[2][2] = {{WIDTH, HEIGHT}, {WIDTH / 2, HEIGHT / 2}};

// The ratio over the quad a case is held to, or 0 where none is set.
float aimOf(int weather, int level) {
    const bool clear = weather == CLEAR || weather == CLEAR_NIGHT;
    if (clear && level == 0) return 4.0f;
    if (clear && level == 2) return 6.0f;
    if ((weather == RAIN || weather == STORM) && level == 2) return 8.0f;
    return 0.0f;
}

void reportAim(benchmark::State& state, float aim) {
    if (aim <= 0.0f || state.counters.count("timesQuad") == 0) return;
    state.counters["aim"] = aim;
    state.counters["met"] = state.counters["timesQuad"].value <= aim ? 1.0 : 0.0;
}

void BM_WeatherFrame(benchmark::State& state) {
    bench::renderContext();
    SceneRenderer renderer;
    const int weather = static_cast<int>(state.range(0));
    const int w = SIZES[state.range(2)][0], h = SIZES[state.range(2)][1];
    FrameInputs in = weatherInputs(weather, static_cast<int>(state.range(1)));
    state.SetLabel(std::string(WEATHER_NAMES[weather]) + " " + std::to_string(w) + "x" + std::to_string(h));
    bench::timeAgainstQuad(state, w, h, [&] {
        in.weather.time += 1.0 / 30.0; // the particles fall and the clouds drift
        renderer.render(in, w, h);
    });
    reportAim(state, aimOf(weather, static_cast<int>(state.range(1))));
}
BENCHMARK(BM_WeatherFrame)
    ->ArgsProduct({{CLEAR, RAIN, SNOW, STORM, CLOUDLESS, FOG, CLEAR_NIGHT}, {0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"weather", "level", "size"})
    ->Unit(benchmark::kMillisecond);

// A steady clear sky as the live loop draws it: 20 seconds of frames at 30 a second, the sun
// moving at its real pace, each frame rendered only when its picture would change (otherwise
// the last picture stays on show and the frame costs the gathering alone). The ratio is the
// average frame over the quad.
void BM_SteadyClearSky(benchmark::State& state) {
    bench::renderContext();
    SceneRenderer renderer;
    render::PictureWatch watch;
    const int w = SIZES[state.range(1)][0], h = SIZES[state.range(1)][1];
    FrameInputs in = weatherInputs(CLOUDLESS, static_cast<int>(state.range(0)));
    int frame = 0, rendered = 0;
    bench::timeAgainstQuad(state, w, h, [&] {
        // 0.25 degrees a minute.
        const float altitude = 30.0f + static_cast<float>(frame++) / 30.0f * (0.25f / 60.0f);
        in.sunAltitude = altitude;
        in.sunDirection = directionOf(altitude, 200.0f);
        in.weather.time += 1.0 / 30.0;
        if (!watch.changed(in, w, h)) return;
        renderer.render(in, w, h);
        watch.shown(in, w, h);
        ++rendered;
    });
    state.counters["rendered"] = rendered;
    reportAim(state, 1.5f);
}
BENCHMARK(BM_SteadyClearSky)
    ->ArgsProduct({{0, 2}, {0, 1}})
    ->ArgNames({"level", "size"})
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

// The same steady clear sky drawn at every frame (as under the debug display, or into a film),
// with the background kept between frames (cache 1) or drawn at every frame (cache 0): what
// remains is the god rays and the contrast curve over the kept sky, and the redraws as the sun
// moves on.
void BM_SteadyClearSkyEveryFrame(benchmark::State& state) {
    bench::renderContext();
    RendererDesc desc;
    desc.cacheBackground = state.range(2) == 1;
    SceneRenderer renderer(desc);
    const int w = SIZES[state.range(1)][0], h = SIZES[state.range(1)][1];
    FrameInputs in = weatherInputs(CLOUDLESS, static_cast<int>(state.range(0)));
    int frame = 0, redrawn = 0;
    bench::timeAgainstQuad(state, w, h, [&] {
        const float altitude = 30.0f + static_cast<float>(frame++) / 30.0f * (0.25f / 60.0f);
        in.sunAltitude = altitude;
        in.sunDirection = directionOf(altitude, 200.0f);
        in.weather.time += 1.0 / 30.0;
        renderer.render(in, w, h);
        redrawn += renderer.backgroundRedrawn() ? 1 : 0;
    });
    state.counters["backgrounds"] = redrawn;
}
BENCHMARK(BM_SteadyClearSkyEveryFrame)
    ->ArgsProduct({{0, 2}, {0, 1}, {0, 1}})
    ->ArgNames({"level", "size", "cache"})
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
