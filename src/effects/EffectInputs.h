// The effects' share of a frame's FrameInputs: the lightning bolt copies in the scene and the
// contrast filter on the camera. The wallpaper's gatherFrame calls these. Const access only;
// allocates nothing; any thread that owns the engine.
#pragma once

#include "platform/engine/FrameInputs.h"

namespace nimbrel {

class Engine;
class SceneObject;

/// Adds the shining LightningBolt copies on live, active objects, in scene order, up to the
/// limits of WeatherInputs (the bolt lists are not cleared first).
void gatherBolts(const Engine& engine, WeatherInputs& out);
/// The curve of an enabled ColorSCurveContrast on the camera's object (`contrast` stays as it
/// was without one).
void gatherContrast(const SceneObject& camera, WeatherInputs& out);

} // namespace nimbrel
