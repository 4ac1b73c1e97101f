#include "wallpaper/GatherFrame.h"

#include "effects/EffectInputs.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameGather.h"
#include "platform/sky/SkyInputs.h"
#include "scene/SceneInputs.h"

namespace nimbrel {

void gatherWeather(const Engine& engine, WeatherInputs& out) {
    out.time = engine.time().time;
    for (ParticleLayer& p : out.particles)
        p = ParticleLayer{};
    out.boltCount = out.boltStrokeCount = out.boltPointCount = 0;
    out.flash = Vec3(0.0f);
    out.godRays = out.contrast = out.lensDrops = false;

    gatherClouds(engine, out);
    gatherParticles(engine, out);
    gatherBolts(engine, out);
    gatherFlash(engine, out);
    gatherAir(engine, out);
    if (const Camera* cam = engine.mainCamera()) {
        gatherGodRays(cam->object(), out);
        gatherContrast(cam->object(), out);
        gatherLensDrops(cam->object(), out);
    }
}

void gatherFrame(const Engine& engine, FrameInputs& in) {
    in = FrameInputs{};
    gatherCamera(engine, in);
    // The wallpaper's camera follows the sun or the moon up the sky: the renderer keeps the
    // land in its frame.
    in.frameLand = true;
    gatherLights(engine, in);
    gatherSky(engine, in);
    gatherTerrain(engine, in);
    gatherWeather(engine, in.weather);
}

} // namespace nimbrel
