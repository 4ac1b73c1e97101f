#include "scene/SceneInputs.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FrameGather.h"
#include "platform/engine/Graphics.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/SceneObject.h"
#include "scene/CameraFollowSun.h"
#include "scene/WeatherData.h"
#include "scene/WeatherManager.h"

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
