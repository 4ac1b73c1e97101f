// A small scene for the weather effects: a sky, the seven particle systems, the flash light,
// the five spawn nodes and a bolt template, wired to one WeatherManager. Values are read and
// written through the component's field list, as the sim and the debug menu do.
#pragma once

#include "effects/LightningBolt.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/sky/SkySystem.h"
#include "scene/WeatherManager.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace weathertest {

using namespace nimbrel;
using Nimbrel::WeatherManager;

inline constexpr float RAIN_MAX = 1000.0f, SLEET_MAX = 800.0f, SNOW_MAX = 600.0f, HAIL_MAX = 400.0f,
                       FOG_MAX = 40.0f, SMOKE_MAX = 30.0f, MIST_MAX = 50.0f;
inline constexpr float CLOUD_OPACITY_MAX = 0.9f, CLOUD_BRIGHTNESS_MAX = 0.8f,
                       ATMOSPHERE_BRIGHTNESS_MAX = 1.2f;
inline constexpr float START_FOGGINESS = 0.125f, START_COVERAGE = 0.5f;
inline constexpr float SPAWN_LEFT = -100.0f, SPAWN_RIGHT = 300.0f, SPAWN_TOP = 500.0f, SPAWN_BOTTOM = -50.0f,
                       SPAWN_HEIGHT = 700.0f;

struct Effect {
    const char* state;   ///< the state field
    const char* target;  ///< the private target emission
    const char* maximum; ///< the captured maximum
    const char* object;  ///< the particle system's object
    float authored;      ///< the scene's emission rate
    int32_t levels;      ///< states 0..levels are in range
};

inline constexpr Effect EFFECTS[] = {
    {"Rain", "rainEmission", "rainEmissionMax", "Rain", RAIN_MAX, 5},
    {"Sleet", "sleetEmission", "sleetEmissionMax", "Sleet", SLEET_MAX, 3},
    {"Snow", "snowEmission", "snowEmissionMax", "Snow", SNOW_MAX, 3},
    {"Hail", "hailEmission", "hailEmissionMax", "Hail", HAIL_MAX, 3},
    {"Fog", "fogEmission", "fogEmissionMax", "Fog", FOG_MAX, 3},
    {"Smoke", "smokeEmission", "smokeEmissionMax", "Smoke", SMOKE_MAX, 3},
    {"Mist", "mistEmission", "mistEmissionMax", "Mist", MIST_MAX, 3},
};

class WeatherScene {
public:
    explicit WeatherScene(uint64_t seed = 7, bool withHail = true) : engine(makeDesc(seed)) {
        sky = &engine.createObject("Sky").addComponent<SkySystem>();
        sky->cloudOpacity = CLOUD_OPACITY_MAX;
        sky->cloudBrightness = CLOUD_BRIGHTNESS_MAX;
        sky->atmosphereBrightness = ATMOSPHERE_BRIGHTNESS_MAX;
        sky->fogginess = START_FOGGINESS;
        sky->cloudCoverage = START_COVERAGE;

        SceneObject& weather = engine.createObject("Weather");
        wm = &weather.addComponent<WeatherManager>();
        for (const Effect& e : EFFECTS) {
            if (!withHail && std::string_view(e.state) == "Hail") continue;
            auto& ps = engine.createObject(e.object, &weather).addComponent<ParticleSystem>();
            ps.emissionRate = e.authored;
            write(*wm, std::string(e.state) + "ParticleSystem", FieldValue::ofString(e.object));
        }

        SceneObject& lightObject = engine.createObject("Flash", &weather);
        light = &lightObject.addComponent<Light>();
        light->intensity = 0.0f;
        light->setEnabled(false);
        wm->lightSource = light;
        wm->lightningColor = Color{0.5f, 0.6f, 1.0f, 1.0f};

        SceneObject& spawn = engine.createObject("Spawn");
        spawn.node().setLocalPosition({0.0f, SPAWN_HEIGHT, 0.0f});
        spawn.node().setLocalEulerAngles({0.0f, 0.0f, 10.0f});
        wm->lightningSpawn = &spawn.node();
        wm->lightningSpawnLeft = &corner("Left", {SPAWN_LEFT, 10.0f, 0.0f});
        wm->lightningSpawnRight = &corner("Right", {SPAWN_RIGHT, -20.0f, 0.0f});
        wm->lightningSpawnTop = &corner("Top", {0.0f, 30.0f, SPAWN_TOP});
        wm->lightningSpawnBottom = &corner("Bottom", {0.0f, 0.0f, SPAWN_BOTTOM});

        SceneObject& bolt = engine.createTemplate("LightningBolt");
        bolt.addComponent<LightningBolt>().lifetime = 0.5f;
        wm->lightningBolt = &bolt;
    }

    /// A field of the weather effects by name (private ones included), as a number.
    double num(std::string_view field) const { return value(*wm, field).number(); }
    /// A float field by name: the field table carries it widened to double, so this is exact.
    float real(std::string_view field) const { return static_cast<float>(num(field)); }
    bool flag(std::string_view field) const { return value(*wm, field).b; }
    void setInt(std::string_view field, int64_t v) { write(*wm, field, FieldValue::ofInt(v)); }

    ParticleSystem& system(const Effect& e) const {
        return *engine.scene().findObject(e.object)->getComponent<ParticleSystem>();
    }

    /// Live bolt copies (those created in the last frame join the scene in the next).
    int liveBolts() const {
        int n = 0;
        for (const auto& o : engine.scene().objects())
            if (!o->destroyed() && o->getComponent<LightningBolt>()) ++n;
        return n;
    }

    static FieldValue value(const Component& c, std::string_view field) {
        const FieldInfo* f = c.type().fields->find(field);
        if (!f) ADD_FAILURE() << "no field " << field;
        return f ? f->get(c) : FieldValue{};
    }
    void write(Component& c, std::string_view field, const FieldValue& v) {
        const FieldInfo* f = c.type().fields->find(field);
        std::string error;
        ASSERT_TRUE(f && f->set && f->set(c, v, engine.scene(), error)) << field << ": " << error;
    }

    Engine engine;
    SkySystem* sky = nullptr;
    WeatherManager* wm = nullptr;
    Light* light = nullptr;

private:
    static EngineDesc makeDesc(uint64_t seed) {
        EngineDesc d;
        d.seed = seed;
        return d;
    }
    Node& corner(const char* name, Vec3 at) {
        SceneObject& o = engine.createObject(name);
        o.node().setLocalPosition(at);
        return o.node();
    }
};

} // namespace weathertest
