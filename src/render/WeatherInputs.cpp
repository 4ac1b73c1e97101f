#include "render/WeatherInputs.h"

#include "effects/ColorSCurveContrast.h"
#include "effects/LightningBolt.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Graphics.h"
#include "platform/engine/Node.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/SceneObject.h"
#include "platform/sky/SkySystem.h"
#include "platform/sky/SunShafts.h"
#include "scene/CameraFollowSun.h"

#include <algorithm>
#include <cmath>

namespace nimbrel::render {

namespace {

float finiteOr(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

void addParticles(const ParticleSystem& p, WeatherInputs& out) {
    if (!p.isPlaying()) return;
    const int look = particleLookOf(p.look);
    if (look < 0) return;
    ParticleLayer& layer = out.particles[look];
    const float rate = std::max(finiteOr(p.emissionRate, 0.0f), 0.0f);
    // Several systems of one look add up; the first one gives the colour.
    if (!layer.drawn) layer.color = Vec4(p.color.r, p.color.g, p.color.b, p.color.a);
    layer.drawn = true;
    layer.density = std::min(layer.density + rate / PARTICLE_LOOK_ROWS[look].fullRate, MAX_PARTICLE_DENSITY);
}

void addBolt(const LightningBolt& bolt, const Node& node, WeatherInputs& out) {
    if (out.boltCount == WeatherInputs::MAX_BOLTS) return;
    const float brightness = bolt.brightness();
    const auto& points = bolt.points();
    const auto& strokes = bolt.strokes();
    if (brightness <= 0.0f || points.empty() || strokes.empty()) return;
    BoltDraw& b = out.bolts[out.boltCount];
    b.firstStroke = out.boltStrokeCount;
    b.strokeCount = 0;
    b.brightness = brightness;
    b.glowWidth = std::max(finiteOr(bolt.glowWidth, 0.0f), 0.0f);
    b.coreWidth = std::max(finiteOr(bolt.coreWidth, 0.0f), 0.0f);
    b.color = Vec3(bolt.color.r, bolt.color.g, bolt.color.b);
    const Mat4 toWorld = node.localToWorld();
    for (size_t s = 0; s < strokes.size(); ++s) {
        const int first = std::clamp(strokes[s], 0, static_cast<int>(points.size()));
        const int end = s + 1 < strokes.size()
                            ? std::clamp(strokes[s + 1], first, static_cast<int>(points.size()))
                            : static_cast<int>(points.size());
        const int n = end - first;
        if (n < 2) continue;
        if (out.boltStrokeCount == WeatherInputs::MAX_BOLT_STROKES ||
            out.boltPointCount + n > WeatherInputs::MAX_BOLT_POINTS)
            break;
        BoltStroke& st = out.boltStrokes[out.boltStrokeCount++];
        st.firstPoint = out.boltPointCount;
        st.pointCount = n;
        st.width = s < bolt.strokeWidths().size() ? bolt.strokeWidths()[s] : 1.0f;
        for (int i = first; i < end; ++i)
            out.boltPoints[out.boltPointCount++] = Vec3(toWorld * Vec4(points[static_cast<size_t>(i)], 1.0f));
        ++b.strokeCount;
    }
    if (b.strokeCount > 0) ++out.boltCount;
}

void readCamera(const SceneObject& camera, WeatherInputs& out) {
    if (const auto* shafts = camera.getComponent<SunShafts>(); shafts && shafts->enabled()) {
        out.godRays = true;
        out.godRaysResolution = std::clamp(static_cast<int>(shafts->resolution), 0, 3);
        out.godRaysIntensity = std::max(finiteOr(shafts->sunShaftIntensity, 0.0f), 0.0f);
        out.godRaysColor = Vec3(shafts->sunColor.r, shafts->sunColor.g, shafts->sunColor.b);
        out.godRaysThreshold = Vec3(shafts->sunThreshold.r, shafts->sunThreshold.g, shafts->sunThreshold.b);
    }
    if (const auto* filter = camera.getComponent<Weather::ColorSCurveContrast>();
        filter && filter->enabled()) {
        out.contrast = true;
        // What the filter last sent its material is what its shader would draw with.
        const Material* m = filter->heldMaterial();
        out.contrastRed = m ? m->getVector("_Red", Vec4(filter->RedSteepness, filter->RedGamma, 0, 0))
                            : Vec4(filter->RedSteepness, filter->RedGamma, 0, 0);
        out.contrastGreen = m ? m->getVector("_Green", Vec4(filter->GreenSteepness, filter->GreenGamma, 0, 0))
                              : Vec4(filter->GreenSteepness, filter->GreenGamma, 0, 0);
        out.contrastBlue = m ? m->getVector("_Blue", Vec4(filter->BlueSteepness, filter->BlueGamma, 0, 0))
                             : Vec4(filter->BlueSteepness, filter->BlueGamma, 0, 0);
    }
    if (const auto* rig = camera.getComponent<Nimbrel::CameraFollowSun>(); rig && rig->enabled()) {
        const Material* m = rig->ScreenRainDropsMat;
        const bool planeShown = !rig->rainDropPlane || rig->rainDropPlane->activeInHierarchy();
        if (rig->ScreenRainDrops && m && planeShown) {
            out.lensSpeed = finiteOr(m->getFloat("_Speed", 0.0f), 0.0f);
            out.lensWater = std::clamp(finiteOr(m->getFloat("_WaterAmount", 0.0f), 0.0f), 0.0f, 1.0f);
            out.lensBump = std::clamp(finiteOr(m->getFloat("_BumpAmt", 0.0f), 0.0f), 0.0f, 16.0f);
            out.lensDrops = out.lensWater > 0.0f;
        }
    }
}

} // namespace

float lightThroughClouds(const WeatherInputs& w) {
    const float cover = std::clamp(w.cloudCoverage, 0.0f, 1.0f) * std::clamp(w.cloudOpacity, 0.0f, 1.0f);
    const float darkness = 1.0f - std::clamp(w.cloudBrightness, 0.0f, 1.0f);
    return 1.0f - cover * cover * (0.5f + 0.4f * darkness);
}

void gatherWeather(const Engine& engine, WeatherInputs& out) {
    out.time = engine.time().time;
    for (ParticleLayer& p : out.particles)
        p = ParticleLayer{};
    out.boltCount = out.boltStrokeCount = out.boltPointCount = 0;
    out.flash = Vec3(0.0f);
    out.godRays = out.contrast = out.lensDrops = false;

    if (const SkySystem* sky = SkySystem::current(engine)) {
        out.cloudOpacity = std::clamp(finiteOr(sky->cloudOpacity, 0.0f), 0.0f, 1.0f);
        out.cloudCoverage = finiteOr(sky->cloudCoverage, 0.0f);
        out.cloudBrightness = std::max(finiteOr(sky->cloudBrightness, 0.0f), 0.0f);
        if (const auto* wind = sky->object().getComponent<WindAnimation>(); wind && wind->enabled()) {
            out.windSpeed = finiteOr(wind->windSpeed, 0.0f);
            out.windDegrees = finiteOr(wind->windDegrees, 0.0f);
        }
    }
    for (const auto& o : engine.scene().objects()) {
        if (o->isTemplate() || !o->activeInHierarchy()) continue;
        for (const auto& c : o->components()) {
            if (!c->enabled()) continue;
            if (const auto* p = dynamic_cast<const ParticleSystem*>(c.get()))
                addParticles(*p, out);
            else if (const auto* b = dynamic_cast<const LightningBolt*>(c.get()))
                addBolt(*b, o->node(), out);
        }
    }
    if (const SceneObject* l = engine.scene().findObject("LightningLight"); l && l->activeInHierarchy()) {
        if (const Light* light = l->getComponent<Light>();
            light && light->enabled() && light->intensity > 0.0f) {
            out.flash =
                Vec3(light->color.r, light->color.g, light->color.b) * finiteOr(light->intensity, 0.0f);
            out.flashDirection = -l->node().forward();
        }
    }
    if (const Camera* cam = engine.mainCamera()) readCamera(cam->object(), out);
}

} // namespace nimbrel::render
