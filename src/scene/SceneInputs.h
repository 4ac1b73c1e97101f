// The wallpaper scene's share of a frame's FrameInputs: the terrain the weather record drives,
// the flash of the weather effects' lightning light, the storm, drizzle and air they show, and the lens
// raindrops of the camera rig. The wallpaper's gatherFrame calls these. Const access only; allocates nothing;
// any thread that owns the engine.
#pragma once

#include "platform/engine/FrameInputs.h"

namespace nimbrel {

class Engine;
class SceneObject;

/// The look of the weather record's terrain (WeatherData::terrain) while it is live, active
/// and drawn by an enabled renderer; otherwise `terrainVisible` stays as it was.
void gatherTerrain(const Engine& engine, FrameInputs& in);
/// The weather effects' lightning light (WeatherManager::lightSource) while it is lit; the
/// flash stays as it was otherwise.
void gatherFlash(const Engine& engine, WeatherInputs& out);
/// What the weather effects' states make of the air: how far the storm has darkened the sky's
/// clouds, how heavily the gathered particle layers fall (call it after gatherParticles),
/// whether the rain is the weather record's drizzle, and the atmosphere's look.
void gatherAir(const Engine& engine, WeatherInputs& out);
/// The raindrops of an enabled CameraFollowSun on the camera's object while its plane is
/// shown; `lensDrops` stays as it was otherwise.
void gatherLensDrops(const SceneObject& camera, WeatherInputs& out);

} // namespace nimbrel
