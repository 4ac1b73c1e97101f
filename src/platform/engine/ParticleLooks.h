// The weather's particle looks, one row each: what a ParticleSystem's `look` text names, the
// rate that draws at full density, how the renderer layers it, the names its shader code goes
// by and the WeatherManager fields that drive it. The weather effects, the renderer's
// gathering, its passes and the shader defines all read this one table, so a new look is a
// row here, its binding in the weather effects and its layer function in particles.frag.
// Plain constants: any layer may include it, on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace nimbrel {

/// The looks, in the order of PARTICLE_LOOK_ROWS; the value is the look's index everywhere
/// (the renderer's layers, the shaders' LOOK_ defines).
enum class ParticleLook : int { Rain = 0, Sleet, Snow, Hail, Fog, Smoke, Mist };

/// Falling particles are sharp and drawn over the veils; veils are soft, far behind them,
/// and alone may be drawn at a quarter of the picture's size.
enum class ParticleLayerKind { Falling, Veil };

struct ParticleLookRow {
    ParticleLook look;
    std::string_view name;          ///< the `look` text of a ParticleSystem
    std::string_view define;        ///< in the shaders: LOOK_<define> is the look's index
    std::string_view layerFunction; ///< particles.frag: void f(inout vec4 acc, ParticleView v)
    /// Particles per second that draw at density 1: the default scene's full rate, so a scene
    /// that authors heavier systems draws denser weather.
    float fullRate;
    ParticleLayerKind kind;
    // The WeatherManager's fields for this look, as the scene data and the dump name them.
    std::string_view systemField;      ///< its ParticleSystem
    std::string_view stateField;       ///< its effect state
    std::string_view emissionField;    ///< the emission it fades toward
    std::string_view emissionMaxField; ///< the emission of the top state
};

inline constexpr ParticleLookRow PARTICLE_LOOK_ROWS[] = {
    {ParticleLook::Rain, "rain", "RAIN", "rainLayer", 3000.0f, ParticleLayerKind::Falling,
     "RainParticleSystem", "Rain", "rainEmission", "rainEmissionMax"},
    {ParticleLook::Sleet, "sleet", "SLEET", "sleetLayer", 1800.0f, ParticleLayerKind::Falling,
     "SleetParticleSystem", "Sleet", "sleetEmission", "sleetEmissionMax"},
    {ParticleLook::Snow, "snow", "SNOW", "snowLayer", 1200.0f, ParticleLayerKind::Falling,
     "SnowParticleSystem", "Snow", "snowEmission", "snowEmissionMax"},
    {ParticleLook::Hail, "hail", "HAIL", "hailLayer", 600.0f, ParticleLayerKind::Falling,
     "HailParticleSystem", "Hail", "hailEmission", "hailEmissionMax"},
    {ParticleLook::Fog, "fog", "FOG", "fogLayer", 40.0f, ParticleLayerKind::Veil, "FogParticleSystem", "Fog",
     "fogEmission", "fogEmissionMax"},
    {ParticleLook::Smoke, "smoke", "SMOKE", "smokeLayer", 30.0f, ParticleLayerKind::Veil,
     "SmokeParticleSystem", "Smoke", "smokeEmission", "smokeEmissionMax"},
    {ParticleLook::Mist, "mist", "MIST", "mistLayer", 50.0f, ParticleLayerKind::Veil, "MistParticleSystem",
     "Mist", "mistEmission", "mistEmissionMax"},
};

inline constexpr int PARTICLE_LOOKS = static_cast<int>(std::size(PARTICLE_LOOK_ROWS));

constexpr bool rowsInLookOrder() {
    for (int i = 0; i < PARTICLE_LOOKS; ++i)
        if (static_cast<int>(PARTICLE_LOOK_ROWS[i].look) != i) return false;
    return true;
}
static_assert(rowsInLookOrder(), "a look's row stands at its index");

constexpr const ParticleLookRow& particleLook(ParticleLook look) {
    return PARTICLE_LOOK_ROWS[static_cast<int>(look)];
}

/// The full rate of each look, by index.
inline constexpr std::array<float, PARTICLE_LOOKS> PARTICLE_FULL_RATE = [] {
    std::array<float, PARTICLE_LOOKS> rates{};
    for (const ParticleLookRow& row : PARTICLE_LOOK_ROWS)
        rates[static_cast<size_t>(row.look)] = row.fullRate;
    return rates;
}();

/// The look index of a `look` text, or -1 for an unknown one.
constexpr int particleLookOf(std::string_view name) {
    for (const ParticleLookRow& row : PARTICLE_LOOK_ROWS)
        if (row.name == name) return static_cast<int>(row.look);
    return -1;
}

} // namespace nimbrel
