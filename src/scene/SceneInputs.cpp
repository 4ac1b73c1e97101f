#include "scene/SceneInputs.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FrameGather.h"
#include "platform/engine/Graphics.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/SceneObject.h"
#include "platform/sky/SkySystem.h"
#include "scene/CameraFollowSun.h"
#include "scene/WeatherData.h"
#include "scene/WeatherManager.h"
#include "utils/Constants.h"

#include <algorithm>

namespace nimbrel {

void gatherTerrain(const Engine& engine, FrameInputs& in) {
    const auto* record = engine.scene().findFirst<Nimbrel::WeatherData>();
    const SceneObject* terrain = record ? record->terrain : nullptr;
    if (!terrain || !terrain->activeInHierarchy() || terrain->isTemplate()) return;
    if (const Renderer* r = terrain->getComponent<Renderer>(); r && r->enabled()) {
        in.terrainVisible = true;
        in.terrain = terrainLookOf(r->drawnMaterial());
    }
}

void gatherFlash(const Engine& engine, WeatherInputs& out) {
    const auto* weather = engine.scene().findFirst<Nimbrel::WeatherManager>();
    const Light* light = weather ? weather->lightSource : nullptr;
    if (!light || !light->isActiveAndEnabled() || light->intensity <= 0.0f) return;
    out.flash = Vec3(light->color.r, light->color.g, light->color.b) * finiteOr(light->intensity, 0.0f);
    out.flashDirection = -light->node().forward();
}

static_assert(static_cast<int>(AirLook::Storm) == static_cast<int>(Nimbrel::AtmosphereType::Storm) &&
                  static_cast<int>(AirLook::Smoke) == static_cast<int>(Nimbrel::AtmosphereType::Smoke),
              "the air's looks stand in the order of the atmosphere states");

void gatherAir(const Engine& engine, WeatherInputs& out) {
    out.storm = out.wet = 0.0f;
    out.drizzle = false;
    // The particle layers as gatherParticles left them: what falls, at what share of its full rate.
    for (const ParticleLookRow& row : PARTICLE_LOOK_ROWS) {
        const ParticleLayer& l = out.particles[static_cast<int>(row.look)];
        if (row.kind == ParticleLayerKind::Falling && l.drawn)
            out.wet = std::max(out.wet, std::min(l.density, 1.0f));
    }
    out.air = AirLook::Clear;
    const auto* weather = engine.scene().findFirst<Nimbrel::WeatherManager>();
    if (!weather || !weather->enabled()) return;
    // The storm fades in and out with the clouds' brightness, which it alone lowers.
    if (const SkySystem* sky = SkySystem::current(engine); sky && weather->fullCloudBrightness() > 0.0f) {
        const float share = finiteOr(sky->cloudBrightness, 1.0f) / weather->fullCloudBrightness();
        out.storm =
            std::clamp((1.0f - share) / (1.0f - Nimbrel::WeatherManager::STORM_CLOUD_BRIGHTNESS), 0.0f, 1.0f);
    }
    const auto* record = engine.scene().findFirst<Nimbrel::WeatherData>();
    const int32_t condition = record ? record->weatherCondition : 0;
    // The drizzle conditions, thunderstorms with drizzle among them: the codes from 54 to 65.
    out.drizzle = condition >= Utils::Constants::THUNDERSTORM_WITH_LIGHT_DRIZZLE &&
                  condition <= Utils::Constants::SHOWER_DRIZZLE;
    const auto state = static_cast<int32_t>(weather->Atmosphere);
    if (state >= 0 && state <= static_cast<int32_t>(AirLook::Smoke)) out.air = static_cast<AirLook>(state);
    if (out.air == AirLook::Mist && condition == Utils::Constants::HAZE) out.air = AirLook::Haze;
}

void gatherLensDrops(const SceneObject& camera, WeatherInputs& out) {
    const auto* rig = camera.getComponent<Nimbrel::CameraFollowSun>();
    if (!rig || !rig->enabled()) return;
    const Material* m = rig->ScreenRainDropsMat;
    const bool planeShown = !rig->rainDropPlane || rig->rainDropPlane->activeInHierarchy();
    if (!rig->ScreenRainDrops || !m || !planeShown) return;
    out.lensSpeed = finiteOr(m->getFloat("_Speed", 0.0f), 0.0f);
    out.lensWater = std::clamp(finiteOr(m->getFloat("_WaterAmount", 0.0f), 0.0f), 0.0f, 1.0f);
    out.lensBump = std::clamp(finiteOr(m->getFloat("_BumpAmt", 0.0f), 0.0f), 0.0f, 16.0f);
    out.lensDrops = out.lensWater > 0.0f;
}

} // namespace nimbrel
