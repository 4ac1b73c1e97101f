// The sky's share of a frame's FrameInputs: the current sky's bodies, atmosphere, quality and
// colour space, its cloud layer and wind, and the god rays of the sun-shafts effect on the
// camera. The wallpaper's gatherFrame calls these. Const access only; allocates nothing; any
// thread that owns the engine.
#pragma once

#include "platform/engine/FrameInputs.h"

namespace nimbrel {

class Engine;
class SceneObject;

/// The bodies (the sun, the moon, the planets), atmosphere and quality of SkySystem::current;
/// without a sky the defaults stay.
void gatherSky(const Engine& engine, FrameInputs& in);
/// The current sky's clouds and its wind animation's wind; what is missing stays as it was.
void gatherClouds(const Engine& engine, WeatherInputs& out);
/// The god rays of an enabled SunShafts on the camera's object (`godRays` stays as it was
/// without one).
void gatherGodRays(const SceneObject& camera, WeatherInputs& out);

} // namespace nimbrel
