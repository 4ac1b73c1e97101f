#include "platform/engine/FrameGather.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Graphics.h"
#include "platform/engine/ParticleSystem.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace nimbrel {

namespace {

bool nameHas(std::string_view name, std::string_view word) {
    if (word.size() > name.size()) return false;
    for (size_t i = 0; i + word.size() <= name.size(); ++i) {
        size_t j = 0;
        while (j < word.size() && std::tolower(static_cast<unsigned char>(name[i + j])) == word[j])
            ++j;
        if (j == word.size()) return true;
    }
    return false;
}

float param(const Material& m, std::string_view name, float fromName) {
    return m.hasFloat(name) ? m.getFloat(name) : fromName;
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

} // namespace

TerrainLook terrainLookOf(const Material* material) {
    TerrainLook look;
    if (!material) return look;
    const std::string_view name = material->name();
    look.snow = param(*material, "_Snow", nameHas(name, "snow") ? 1.0f : 0.0f);
    look.bump = param(*material, "_BumpScale", nameHas(name, "bump") ? 1.0f : 0.0f);
    look.specular = param(*material, "_Specular", nameHas(name, "spec") ? 0.12f : 0.0f);
    look.shininess = param(*material, "_Shininess", 12.0f);
    const Vec4 tint = material->getVector("_Color", Vec4(1.0f));
    look.tint = Vec3(tint);
    return look;
}

void gatherCamera(const Engine& engine, FrameInputs& in) {
    const Camera* cam = engine.mainCamera();
    if (!cam) return;
    const Node& node = cam->object().node();
    in.cameraPosition = node.position();
    in.cameraRotation = node.rotation();
    in.fieldOfView = cam->fieldOfView;
    in.nearClip = cam->nearClip;
    in.farClip = cam->farClip;
    in.aspect = cam->aspect;
}

void gatherLights(const Engine& engine, FrameInputs& in) {
    in.lightCount = 0;
    for (const auto& o : engine.scene().objects()) {
        if (!o->activeInHierarchy()) continue;
        for (const auto& c : o->components()) {
            if (!c->enabled()) continue;
            const auto* light = dynamic_cast<const Light*>(c.get());
            if (!light || light->intensity <= 0.0f || in.lightCount == FrameInputs::MAX_LIGHTS) continue;
            FrameLight& l = in.lights[in.lightCount++];
            l.point = light->kind == Light::Kind::Point;
            l.vector = l.point ? o->node().position() : -o->node().forward();
            l.color = Vec3(light->color.r, light->color.g, light->color.b) * light->intensity;
            l.range = light->range;
        }
    }
}

void gatherParticles(const Engine& engine, WeatherInputs& out) {
    for (const auto& o : engine.scene().objects()) {
        if (o->isTemplate() || !o->activeInHierarchy()) continue;
        for (const auto& c : o->components())
            if (c->enabled())
                if (const auto* p = dynamic_cast<const ParticleSystem*>(c.get())) addParticles(*p, out);
    }
}

} // namespace nimbrel
