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

void timeAgainstQuad(benchmark::State& state, int width, int height, const std::function<void()>& frame) {
    renderContext();
    render::TexturedQuad quad;
    frame();
    quad.draw(width, height);
    render::finishGpu();
    using Clock = std::chrono::steady_clock;
    double frames = 0.0, quads = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        quad.draw(width, height);
        render::finishGpu();
        const auto t1 = Clock::now();
        frame();
        render::finishGpu();
        const auto t2 = Clock::now();
        quads += std::chrono::duration<double>(t1 - t0).count();
        frames += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frameMs"] = frames / n * 1000.0;
    state.counters["quadMs"] = quads / n * 1000.0;
    state.counters["timesQuad"] = frames / quads;
}

} // namespace nimbrel::bench
