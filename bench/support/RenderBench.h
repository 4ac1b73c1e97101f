// What the render benchmarks share: the headless context, the picture size and the plain
// full-screen textured quad that every frame time is compared with.
#pragma once

#include "platform/engine/FrameInputs.h"
#include "render/GlContext.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace nimbrel::bench {

inline constexpr int RENDER_WIDTH = 1080;
inline constexpr int RENDER_HEIGHT = 1920;

/// A summer afternoon's sky over the terrain, the sun in view: what most render benchmarks draw.
FrameInputs afternoonInputs();

/// The process's headless context, made on first use (stays current).
render::HeadlessContext& renderContext();

/// The body of a benchmark that draws the plain quad at the render size once per iteration.
void runTexturedQuad(benchmark::State& state);

/// Times `frame` against the plain quad at width x height, one quad and one frame back to back
/// in every iteration, so a machine that is busy with other work slows both alike and their
/// ratio holds; sets the counters frameMs, quadMs and timesQuad. `frame` is drawn once before
/// the timing starts (programs built, targets sized).
void timeAgainstQuad(benchmark::State& state, int width, int height, const std::function<void()>& frame);

} // namespace nimbrel::bench
