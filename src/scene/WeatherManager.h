// WeatherManager: fades the weather particle systems (one per row of the particle looks'
// table, platform/engine/ParticleLooks.h), the sky's clouds and its
// atmosphere toward the effect states set on it, and produces lightning in storms.
// Others only write its state fields (the condition mapping and the debug menu the states,
// the sky driver the cloud coverage, the weather record disableCloudEnum); a write shows at
// this component's next frame. It reads nothing of the weather record itself and draws
// nothing: the renderer draws the particle systems, the sky and the bolt copies it makes.
// The engine calls onStart once before the first frame (the maxima are captured from the
// scene's authored values) and onFrame every frame.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "scene/WeatherTypes.h"

namespace nimbrel {
class ParticleSystem;
class Light;
class SceneObject;
class Node;
class SkySystem;
} // namespace nimbrel

namespace Nimbrel {

class WeatherManager : public nimbrel::Component {
    NIMBREL_COMPONENT(WeatherManager)
public:
    nimbrel::ParticleSystem* RainParticleSystem = nullptr;
    nimbrel::ParticleSystem* SleetParticleSystem = nullptr;
    nimbrel::ParticleSystem* SnowParticleSystem = nullptr;
    nimbrel::ParticleSystem* HailParticleSystem = nullptr;
    nimbrel::ParticleSystem* FogParticleSystem = nullptr;
    nimbrel::ParticleSystem* SmokeParticleSystem = nullptr;
    nimbrel::ParticleSystem* MistParticleSystem = nullptr;
    float FadeTime = 10.0f;

    SleetType Sleet = SleetType::None;
    RainType Rain = RainType::None;
    CloudType Clouds = CloudType::None;
    AtmosphereType Atmosphere = AtmosphereType::Clear;
    SnowType Snow = SnowType::None;
    HailType Hail = HailType::None;
    LightningType Lightning = LightningType::None;
    FogType Fog = FogType::None;
    SmokeType Smoke = SmokeType::None;
    MistType Mist = MistType::None;

    bool disableCloudEnum = false;
    float cloudCoverage = 0.0f; ///< 0..1, target of the sky's cloud coverage

    // Lightning.
    bool lightningOn = false;
    nimbrel::SceneObject* lightningBolt = nullptr; ///< template copied for each strike
    nimbrel::Node* lightningSpawn = nullptr;
    nimbrel::Node* lightningSpawnLeft = nullptr;
    nimbrel::Node* lightningSpawnRight = nullptr;
    nimbrel::Node* lightningSpawnTop = nullptr;
    nimbrel::Node* lightningSpawnBottom = nullptr;
    nimbrel::Light* lightSource = nullptr;
    nimbrel::Color lightningColor{1, 1, 1, 1};
    int32_t lightningNumber = 0;
    bool fadeLightning = false;
    bool lightingGenerated = false;
    float onTimer = 0.0f;
    float lightningOdds = 5.0f;
    float lightningFlashLength = 0.1f;
    int32_t lightningMinChance = 5;
    int32_t lightningMaxChance = 10;
    float minIntensity = 1.0f;
    float maxIntensity = 2.0f;
    float lightningIntensity = 1.5f;

    static void describe(nimbrel::Fields<WeatherManager>& f);

    /// One step of the lightning routine (run by the per-frame update).
    void lightning();

    /// The share of the clouds' full brightness that a storm leaves them.
    static constexpr float STORM_CLOUD_BRIGHTNESS = 0.3f;
    /// The cloud brightness of calm weather (the scene's, captured before the first frame).
    float fullCloudBrightness() const { return cloudBrightnessMax; }

protected:
    void onStart() override;
    void onFrame() override;

private:
    /// How each look's state drives its system (WeatherManager.cpp); names the private fields.
    friend struct ParticleEffects;

    /// Full cloud and atmosphere brightness, and this fogginess, as the sky's targets.
    void resetSkyTargets(float fogginess);
    /// The particle systems' targets, activity and play state from their states.
    void updateParticleStates();
    /// The sky's targets, and the fog, smoke and mist states, from the atmosphere state.
    void updateAtmosphereState();

    float cloudOpacityMax = 0.0f;
    float cloudBrightnessMax = 0.0f;
    float atmosphereBrightnessMax = 0.0f;
    float sleetEmissionMax = 0.0f, rainEmissionMax = 0.0f, snowEmissionMax = 0.0f, hailEmissionMax = 0.0f,
          fogEmissionMax = 0.0f, smokeEmissionMax = 0.0f, mistEmissionMax = 0.0f;
    float cloudOpacity = 0.0f;
    float cloudBrightness = 0.0f;
    float atmosphereFog = 0.0f;
    float atmosphereBrightness = 0.0f;
    float sleetEmission = 0.0f, rainEmission = 0.0f, snowEmission = 0.0f, hailEmission = 0.0f,
          fogEmission = 0.0f, smokeEmission = 0.0f, mistEmission = 0.0f;
    nimbrel::Light* lightSourceComponent = nullptr;
    float timer = 0.0f;
};

} // namespace Nimbrel
