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

/// Times `frame` against the plain quad at width x height. Each iteration is one frame,
/// finished; the quad runs in rounds of its own between runs of frames (and once before the
/// first), timing paused, so a machine that is busy with other work slows both alike while
/// the quad is never timed with a frame's work still in the rasteriser's threads and caches.
/// The first quad of a round, drawn right after the frames, is timed apart (quadAfterFrameMs,
/// what a quad timed beside every frame reads). Sets the counters frameMs, quadMs,
/// quadAfterFrameMs and timesQuad. `frame` is drawn once before the timing starts (programs
/// built, targets sized).
void timeAgainstQuad(benchmark::State& state, int width, int height, const std::function<void()>& frame);

} // namespace nimbrel::bench
