// What one frame of the wallpaper draws, read from its scene through const access into the
// plain FrameInputs that the renderer takes: each layer's share is gathered next to the
// components it reads (platform/engine/FrameGather.h, platform/sky/SkyInputs.h,
// effects/EffectInputs.h, scene/SceneInputs.h), and these put the shares together. The front
// ends call gatherFrame after each engine frame, then the renderer. Allocates nothing; any
// thread that owns the engine.
#pragma once

#include "platform/engine/FrameInputs.h"

namespace nimbrel {

class Engine;

/// Fills `in` from the scene (values the scene lacks keep FrameInputs' defaults).
void gatherFrame(const Engine& engine, FrameInputs& in);

/// Fills `out` from the scene: the particle layers, bolts, flash and camera effects start
/// from off, the clouds, wind and lens values keep what `out` held where the scene lacks them.
void gatherWeather(const Engine& engine, WeatherInputs& out);

} // namespace nimbrel
