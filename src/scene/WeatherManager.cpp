#include "scene/WeatherManager.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/FieldCodecs.h"
#include "platform/engine/ParticleLooks.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/sky/SkySystem.h"

#include <array>
#include <cmath>
#include <span>
#include <utility>

namespace Nimbrel {

using namespace nimbrel;

NIMBREL_DEFINE_COMPONENT(WeatherManager, "WeatherManager")

namespace {

// Emission fractions of each state level (index = state value), and the fogginess that the
// fog-like effects ask of the sky at each level.
constexpr float RAIN_FRACTIONS[] = {0.0f, 0.1f, 0.2f, 0.4f, 0.8f, 1.0f};
constexpr float SLEET_FOG_SMOKE_MIST_FRACTIONS[] = {0.0f, 0.25f, 0.6f, 1.0f};
constexpr float HAIL_FRACTIONS[] = {0.0f, 0.3f, 0.6f, 1.0f};
constexpr float SNOW_FRACTIONS[] = {0.0f, 0.1f, 0.5f, 1.0f};
constexpr float FOG_SLEET_SMOKE_FOGGINESS[] = {0.0f, 0.3f, 0.6f, 0.8f};
constexpr float MIST_FOGGINESS[] = {0.0f, 0.1f, 0.2f, 0.3f};
constexpr std::span<const float> SKY_LEFT_ALONE{};

constexpr float STORM_ATMOSPHERE_BRIGHTNESS = 0.9f;

// Per-frame steps of the flash light, not per-second rates: a flash is shorter at a higher
// frame rate, as the scenes were tuned.
constexpr float FLASH_RISE_STEP = 0.22f;
constexpr float FLASH_DECAY_STEP = 0.14f;
constexpr float FLASH_LIGHT_PITCH = 50.0f;

template <class E>
int32_t raw(E state) {
    return static_cast<int32_t>(state);
}

/// value + (target - value) * t. A t that is not a number (a frame of no time with no fade
/// time) moves nothing; t >= 1 lands exactly on the target, and float rounding is never
/// allowed to carry a value past it. A fade never carries a non-finite number on: such a
/// target is not faded to, and a value that became one starts over at the target.
float fadeToward(float value, float target, float t) {
    if (!std::isfinite(target)) return value;
    if (!std::isfinite(value)) return target;
    if (!(t > 0.0f)) return value;
    if (t >= 1.0f) return target;
    const float next = value + (target - value) * t;
    if ((target >= value && next > target) || (target <= value && next < target)) return target;
    return next;
}

/// The state step for one effect: false when the state lies outside its table, in which case
/// nothing about the effect changes.
bool applyEffect(ParticleSystem* system, const char* field, int32_t state, std::span<const float> fractions,
                 float maximum, float& target) {
    if (state < 0 || state >= static_cast<int32_t>(fractions.size())) return false;
    ParticleSystem& ps = need(system, field);
    if (state == 0) {
        target = 0.0f;
        if (ps.isPlaying()) ps.stop();
        ps.object().setActive(false);
    } else {
        target = fractions[static_cast<size_t>(state)] * maximum;
        if (!ps.object().activeSelf()) ps.object().setActive(true);
        if (ps.isStopped()) ps.play();
    }
    return true;
}

void fadeEmission(ParticleSystem* system, float target, float t) {
    if (system) system->emissionRate = fadeToward(system->emissionRate, target, t);
}

float captureEmission(const ParticleSystem* system) {
    return system ? system->emissionRate : 0.0f;
}

SkySystem& currentSky(const Engine& engine) {
    SkySystem* sky = SkySystem::current(engine);
    if (!sky) throw MissingReferenceError("WeatherManager: the scene has no enabled SkySystem");
    return *sky;
}

template <auto State>
int32_t stateOf(const WeatherManager& m) {
    return raw(m.*State);
}

} // namespace

/// How one look's effect state drives its system.
struct ParticleEffect {
    ParticleLook look;
    ParticleSystem* WeatherManager::*system;
    int32_t (*state)(const WeatherManager&);
    std::span<const float> fractions; ///< emission over the top state's, by state
    std::span<const float> fogginess; ///< the sky's fogginess by state; empty: the sky is left alone
    float WeatherManager::*emissionMax;
    float WeatherManager::*emission;
    /// Where its fade runs among the others: as the scenes were tuned, which shows only where
    /// two effects share one system.
    int fadeRank;
};

struct ParticleEffects {
    using W = WeatherManager;
    using L = ParticleLook;
    // In the order the states are applied: the fog-like effects also set the sky's targets,
    // and mist comes last, so its fogginess stands.
    static constexpr ParticleEffect steps[] = {
        {L::Rain, &W::RainParticleSystem, stateOf<&W::Rain>, RAIN_FRACTIONS, SKY_LEFT_ALONE,
         &W::rainEmissionMax, &W::rainEmission, 1},
        {L::Fog, &W::FogParticleSystem, stateOf<&W::Fog>, SLEET_FOG_SMOKE_MIST_FRACTIONS,
         FOG_SLEET_SMOKE_FOGGINESS, &W::fogEmissionMax, &W::fogEmission, 5},
        {L::Sleet, &W::SleetParticleSystem, stateOf<&W::Sleet>, SLEET_FOG_SMOKE_MIST_FRACTIONS,
         FOG_SLEET_SMOKE_FOGGINESS, &W::sleetEmissionMax, &W::sleetEmission, 0},
        {L::Smoke, &W::SmokeParticleSystem, stateOf<&W::Smoke>, SLEET_FOG_SMOKE_MIST_FRACTIONS,
         FOG_SLEET_SMOKE_FOGGINESS, &W::smokeEmissionMax, &W::smokeEmission, 6},
        {L::Mist, &W::MistParticleSystem, stateOf<&W::Mist>, SLEET_FOG_SMOKE_MIST_FRACTIONS, MIST_FOGGINESS,
         &W::mistEmissionMax, &W::mistEmission, 4},
        {L::Hail, &W::HailParticleSystem, stateOf<&W::Hail>, HAIL_FRACTIONS, SKY_LEFT_ALONE,
         &W::hailEmissionMax, &W::hailEmission, 2},
        {L::Snow, &W::SnowParticleSystem, stateOf<&W::Snow>, SNOW_FRACTIONS, SKY_LEFT_ALONE,
         &W::snowEmissionMax, &W::snowEmission, 3},
    };
    static constexpr bool eachOnce() {
        unsigned seen = 0, ranks = 0;
        for (const ParticleEffect& e : steps) {
            seen |= 1u << static_cast<unsigned>(e.look);
            ranks |= 1u << static_cast<unsigned>(e.fadeRank);
        }
        return seen == (1u << PARTICLE_LOOKS) - 1 && ranks == seen;
    }
    static constexpr std::array<const ParticleEffect*, PARTICLE_LOOKS> fades = [] {
        std::array<const ParticleEffect*, PARTICLE_LOOKS> byRank{};
        for (const ParticleEffect& e : steps)
            byRank[static_cast<size_t>(e.fadeRank)] = &e;
        return byRank;
    }();

    /// f(index) for each effect in step order, the index an integral constant, so that the
    /// effect's row is known at compile time and its state is read directly. (An index rather
    /// than the row itself: not every compiler takes an array element as a template argument.)
    template <class F>
    static void forEachStep(F&& f) {
        [&]<size_t... I>(std::index_sequence<I...>) {
            (f(std::integral_constant<size_t, I>{}), ...);
        }
        (std::make_index_sequence<PARTICLE_LOOKS>{});
    }
};
static_assert(std::size(ParticleEffects::steps) == PARTICLE_LOOKS, "every particle look has its effect here");
static_assert(ParticleEffects::eachOnce(), "each look once, each fade rank once");

void WeatherManager::describe(Fields<WeatherManager>& f) {
    f.pub<&WeatherManager::RainParticleSystem>("RainParticleSystem");
    f.pub<&WeatherManager::SleetParticleSystem>("SleetParticleSystem");
    f.pub<&WeatherManager::SnowParticleSystem>("SnowParticleSystem");
    f.pub<&WeatherManager::HailParticleSystem>("HailParticleSystem");
    f.pub<&WeatherManager::FogParticleSystem>("FogParticleSystem");
    f.pub<&WeatherManager::SmokeParticleSystem>("SmokeParticleSystem");
    f.pub<&WeatherManager::MistParticleSystem>("MistParticleSystem");
    f.pub<&WeatherManager::FadeTime>("FadeTime");
    f.pub<&WeatherManager::Sleet>("Sleet");
    f.pub<&WeatherManager::Rain>("Rain");
    f.pub<&WeatherManager::Clouds>("Clouds");
    f.pub<&WeatherManager::Atmosphere>("Atmosphere");
    f.pub<&WeatherManager::Snow>("Snow");
    f.pub<&WeatherManager::Hail>("Hail");
    f.pub<&WeatherManager::Lightning>("Lightning");
    f.pub<&WeatherManager::Fog>("Fog");
    f.pub<&WeatherManager::Smoke>("Smoke");
    f.pub<&WeatherManager::Mist>("Mist");
    f.priv<&WeatherManager::cloudOpacityMax>("cloudOpacityMax");
    f.priv<&WeatherManager::cloudBrightnessMax>("cloudBrightnessMax");
    f.priv<&WeatherManager::atmosphereBrightnessMax>("atmosphereBrightnessMax");
    f.priv<&WeatherManager::sleetEmissionMax>("sleetEmissionMax");
    f.priv<&WeatherManager::rainEmissionMax>("rainEmissionMax");
    f.priv<&WeatherManager::snowEmissionMax>("snowEmissionMax");
    f.priv<&WeatherManager::hailEmissionMax>("hailEmissionMax");
    f.priv<&WeatherManager::fogEmissionMax>("fogEmissionMax");
    f.priv<&WeatherManager::smokeEmissionMax>("smokeEmissionMax");
    f.priv<&WeatherManager::mistEmissionMax>("mistEmissionMax");
    f.pub<&WeatherManager::disableCloudEnum>("disableCloudEnum");
    f.priv<&WeatherManager::cloudOpacity>("cloudOpacity");
    f.pub<&WeatherManager::cloudCoverage>("cloudCoverage");
    f.priv<&WeatherManager::cloudBrightness>("cloudBrightness");
    f.priv<&WeatherManager::atmosphereFog>("atmosphereFog");
    f.priv<&WeatherManager::atmosphereBrightness>("atmosphereBrightness");
    f.priv<&WeatherManager::sleetEmission>("sleetEmission");
    f.priv<&WeatherManager::rainEmission>("rainEmission");
    f.priv<&WeatherManager::snowEmission>("snowEmission");
    f.priv<&WeatherManager::hailEmission>("hailEmission");
    f.priv<&WeatherManager::fogEmission>("fogEmission");
    f.priv<&WeatherManager::smokeEmission>("smokeEmission");
    f.priv<&WeatherManager::mistEmission>("mistEmission");
    f.pub<&WeatherManager::lightningOn>("lightningOn");
    f.pub<&WeatherManager::lightningBolt>("lightningBolt");
    f.pub<&WeatherManager::lightningSpawn>("lightningSpawn");
    f.pub<&WeatherManager::lightningSpawnLeft>("lightningSpawnLeft");
    f.pub<&WeatherManager::lightningSpawnRight>("lightningSpawnRight");
    f.pub<&WeatherManager::lightningSpawnTop>("lightningSpawnTop");
    f.pub<&WeatherManager::lightningSpawnBottom>("lightningSpawnBottom");
    f.pub<&WeatherManager::lightSource>("lightSource");
    f.pub<&WeatherManager::lightningColor>("lightningColor");
    f.priv<&WeatherManager::lightSourceComponent>("lightSourceComponent");
    f.pub<&WeatherManager::lightningNumber>("lightningNumber");
    f.pub<&WeatherManager::fadeLightning>("fadeLightning");
    f.pub<&WeatherManager::lightingGenerated>("lightingGenerated");
    f.priv<&WeatherManager::timer>("timer");
    f.pub<&WeatherManager::onTimer>("onTimer");
    f.pub<&WeatherManager::lightningOdds>("lightningOdds");
    f.pub<&WeatherManager::lightningFlashLength>("lightningFlashLength");
    f.pub<&WeatherManager::lightningMinChance>("lightningMinChance");
    f.pub<&WeatherManager::lightningMaxChance>("lightningMaxChance");
    f.pub<&WeatherManager::minIntensity>("minIntensity");
    f.pub<&WeatherManager::maxIntensity>("maxIntensity");
    f.pub<&WeatherManager::lightningIntensity>("lightningIntensity");
}

void WeatherManager::onStart() {
    SkySystem& sky = currentSky(engine());
    cloudOpacity = sky.cloudOpacity;
    cloudCoverage = sky.cloudCoverage;
    cloudBrightness = sky.cloudBrightness;
    atmosphereFog = sky.fogginess;
    atmosphereBrightness = sky.atmosphereBrightness;

    cloudOpacityMax = cloudOpacity;
    cloudBrightnessMax = cloudBrightness;
    atmosphereBrightnessMax = atmosphereBrightness;
    // The scene's authored emission is each effect's top state.
    for (const ParticleEffect& e : ParticleEffects::steps)
        this->*e.emissionMax = this->*e.emission = captureEmission(this->*e.system);

    // The flash light last, so that a scene without one still gets its fades.
    lightSourceComponent = need(lightSource, "lightSource").object().getComponent<Light>();
    lightSource->color = lightningColor;
}

void WeatherManager::onFrame() {
    SkySystem& sky = currentSky(engine());

    cloudOpacity = cloudCoverage == 0.0f ? 0.0f : cloudOpacityMax;

    if (raw(Lightning) >= 0 && raw(Lightning) <= 3) lightningOn = Lightning != LightningType::None;
    lightning();

    updateParticleStates();

    if (!disableCloudEnum && raw(Clouds) >= 0 && raw(Clouds) <= 4)
        cloudOpacity = Clouds == CloudType::None ? 0.0f : cloudOpacityMax;

    updateAtmosphereState();

    const float t = engine().time().deltaTime / FadeTime;
    sky.cloudOpacity = fadeToward(sky.cloudOpacity, cloudOpacity, t);
    sky.cloudCoverage = fadeToward(sky.cloudCoverage, cloudCoverage, t);
    sky.cloudBrightness = fadeToward(sky.cloudBrightness, cloudBrightness, t);
    sky.fogginess = fadeToward(sky.fogginess, atmosphereFog, t);
    sky.atmosphereBrightness = fadeToward(sky.atmosphereBrightness, atmosphereBrightness, t);

    for (const ParticleEffect* e : ParticleEffects::fades)
        fadeEmission(this->*e->system, this->*e->emission, t);
}

void WeatherManager::resetSkyTargets(float fogginess) {
    cloudBrightness = cloudBrightnessMax;
    atmosphereBrightness = atmosphereBrightnessMax;
    atmosphereFog = fogginess;
}

void WeatherManager::updateParticleStates() {
    ParticleEffects::forEachStep([this](auto index) {
        constexpr const ParticleEffect& e = ParticleEffects::steps[decltype(index)::value];
        const int32_t state = e.state(*this);
        if (applyEffect(this->*e.system, particleLook(e.look).systemField.data(), state, e.fractions,
                        this->*e.emissionMax, this->*e.emission) &&
            !e.fogginess.empty())
            resetSkyTargets(e.fogginess[static_cast<size_t>(state)]);
    });
}

void WeatherManager::updateAtmosphereState() {
    // The fog, smoke and mist states written here reach their particles in the next frame.
    const auto states = [this](FogType fog, SmokeType smoke, MistType mist) {
        Fog = fog;
        Smoke = smoke;
        Mist = mist;
    };
    switch (Atmosphere) {
    case AtmosphereType::Clear:
        resetSkyTargets(0.0f);
        states(FogType::None, SmokeType::None, MistType::None);
        break;
    case AtmosphereType::Storm:
        cloudBrightness = STORM_CLOUD_BRIGHTNESS * cloudBrightnessMax;
        atmosphereBrightness = STORM_ATMOSPHERE_BRIGHTNESS * atmosphereBrightnessMax;
        atmosphereFog = 1.0f;
        break;
    case AtmosphereType::Dust:
        break;
    case AtmosphereType::Fog:
        resetSkyTargets(0.8f);
        states(FogType::Moderate, SmokeType::None, MistType::None);
        break;
    case AtmosphereType::FogLight:
        resetSkyTargets(0.4f);
        states(FogType::Light, SmokeType::None, MistType::None);
        break;
    case AtmosphereType::Haze:
        resetSkyTargets(0.3f);
        states(FogType::Light, SmokeType::None, MistType::None);
        break;
    case AtmosphereType::Mist:
        resetSkyTargets(0.5f);
        states(FogType::None, SmokeType::None, MistType::Heavy);
        break;
    case AtmosphereType::Sand:
        resetSkyTargets(0.4f);
        states(FogType::None, SmokeType::None, MistType::None);
        break;
    case AtmosphereType::Smoke:
        resetSkyTargets(0.4f);
        states(FogType::None, SmokeType::Light, MistType::None);
        break;
    default: // outside the enumeration: the targets of the steps before stand
        break;
    }
}

void WeatherManager::lightning() {
    if (!lightningOn) return;
    Random& random = engine().random();
    timer += engine().time().deltaTime;

    if (timer >= lightningOdds && !lightingGenerated) {
        lightingGenerated = true;
        need(lightSourceComponent, "lightSourceComponent").setEnabled(true);
        lightningNumber = random.range(1, 5);
        for (int32_t i = 0; i < lightningNumber; ++i) {
            const float x = random.range(need(lightningSpawnLeft, "lightningSpawnLeft").position().x,
                                         need(lightningSpawnRight, "lightningSpawnRight").position().x);
            const Node& spawn = need(lightningSpawn, "lightningSpawn");
            const float z = random.range(need(lightningSpawnTop, "lightningSpawnTop").position().z,
                                         need(lightningSpawnBottom, "lightningSpawnBottom").position().z);
            engine().instantiate(need(lightningBolt, "lightningBolt"), Vec3(x, spawn.position().y, z),
                                 spawn.rotation());
        }
    }

    if (lightingGenerated && !fadeLightning) {
        Light& light = need(lightSourceComponent, "lightSourceComponent");
        light.intensity += FLASH_RISE_STEP;
        if (light.intensity >= lightningIntensity) {
            light.intensity = lightningIntensity;
            fadeLightning = true;
        }
    }

    if (!fadeLightning) return;
    Light& light = need(lightSourceComponent, "lightSourceComponent");
    onTimer += engine().time().deltaTime;
    if (onTimer >= lightningFlashLength) light.intensity -= FLASH_DECAY_STEP;
    if (light.intensity > 0.0f) return;

    light.intensity = 0.0f;
    fadeLightning = false;
    lightingGenerated = false;
    timer = 0.0f;
    onTimer = 0.0f;
    light.setEnabled(false);
    // The next flash lights the scene from high up at a new whole-degree heading.
    const float heading = static_cast<float>(random.range(0, 360));
    light.node().setRotation(eulerToQuat(Vec3(FLASH_LIGHT_PITCH, heading, 0.0f)));
    lightningOdds = static_cast<float>(random.range(lightningMinChance, lightningMaxChance));
    lightningIntensity = random.range(minIntensity, maxIntensity);
}

} // namespace Nimbrel
