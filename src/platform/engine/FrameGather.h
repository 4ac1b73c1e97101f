// The engine's share of a frame's FrameInputs: the main camera's view, the lit lights, the
// particle systems' layers and a material's terrain look. The wallpaper's gatherFrame calls
// these with the sky's, the scene's and the effects' shares. Const access only; allocates
// nothing; any thread that owns the engine.
#pragma once

#include "platform/engine/FrameInputs.h"

namespace nimbrel {

class Engine;
class Material;

/// The main camera's position, rotation and lens; without one the defaults stay.
void gatherCamera(const Engine& engine, FrameInputs& in);
/// The lit lights on active objects, in scene order, up to FrameInputs::MAX_LIGHTS.
void gatherLights(const Engine& engine, FrameInputs& in);
/// Adds each playing particle system of a known look on a live, active object to its layer
/// (the layers are not cleared first).
void gatherParticles(const Engine& engine, WeatherInputs& out);

/// Reads a material's terrain parameters; a parameter the material lacks comes from its name
/// ("snow", "bump", "specular" anywhere in it, any case), and a null material is plain grass.
TerrainLook terrainLookOf(const Material* material);

} // namespace nimbrel
