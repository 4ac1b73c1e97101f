#include "support/RenderBench.h"

#include "render/TexturedQuad.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace nimbrel::bench {

FrameInputs afternoonInputs() {
    FrameInputs in;
    in.sunAltitude = 30.0f;
    in.sunDirection = directionOf(30.0f, 200.0f);
    in.moonAltitude = 20.0f;
    in.moonDirection = directionOf(20.0f, 120.0f);
    in.cameraRotation = eulerToQuat(Vec3(-5.0f, 200.0f, 0.0f));
    in.terrainVisible = true;
    return in;
}

render::HeadlessContext& renderContext() {
    static std::unique_ptr<render::HeadlessContext> ctx = [] {
        std::string error;
        auto c = render::HeadlessContext::create(error);
        if (!c) std::fprintf(stderr, "no headless context: %s\n", error.c_str());
        return c;
    }();
    return *ctx;
}

void runTexturedQuad(benchmark::State& state) {
    renderContext();
    render::TexturedQuad quad;
    quad.draw(RENDER_WIDTH, RENDER_HEIGHT);
    render::finishGpu();
    for (auto _ : state) {
        quad.draw(RENDER_WIDTH, RENDER_HEIGHT);
        render::finishGpu();
    }
}

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A round of the quad alone: the first draw settles what the frames before left behind and is
// kept apart, the others are the honest floor.
struct QuadRounds {
    static constexpr int FRAMES_BETWEEN = 4;
    static constexpr int QUADS = 8;
    render::TexturedQuad quad;
    double seconds = 0.0, afterFrame = 0.0;
    int draws = 0, rounds = 0;

    double timedDraw(int width, int height) {
        const auto t0 = Clock::now();
        quad.draw(width, height);
        render::finishGpu();
        return secondsOf(Clock::now() - t0);
    }
    void round(int width, int height) {
        afterFrame += timedDraw(width, height);
        ++rounds;
        for (int i = 0; i < QUADS; ++i)
            seconds += timedDraw(width, height);
        draws += QUADS;
    }
};

} // namespace

void timeAgainstQuad(benchmark::State& state, int width, int height, const std::function<void()>& frame) {
    renderContext();
    QuadRounds quads;
    frame();
    render::finishGpu();
    quads.round(width, height);
    double frames = 0.0;
    int sinceRound = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        frame();
        render::finishGpu();
        frames += secondsOf(Clock::now() - t0);
        if (++sinceRound < QuadRounds::FRAMES_BETWEEN) continue;
        sinceRound = 0;
        state.PauseTiming();
        quads.round(width, height);
        state.ResumeTiming();
    }
    const double frameMs = frames / static_cast<double>(state.iterations()) * 1000.0;
    const double quadMs = quads.seconds / quads.draws * 1000.0;
    state.counters["frameMs"] = frameMs;
    state.counters["quadMs"] = quadMs;
    state.counters["quadAfterFrameMs"] = quads.afterFrame / quads.rounds * 1000.0;
    state.counters["timesQuad"] = frameMs / quadMs;
}

} // namespace nimbrel::bench
