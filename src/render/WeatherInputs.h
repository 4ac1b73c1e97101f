// What the weather and the camera rig give one frame to draw, read from the scene through
// const access: the particle layers (by ParticleLook), the cloud layer and the wind, the lightning bolt
// copies and the flash, the god rays, the contrast filter and the lens raindrops. Part of
// FrameInputs, filled by gatherFrame; the weather passes (Clouds, Particles, LightningPass,
// PostEffects) read nothing else. gatherWeather allocates nothing; any thread that owns the
// engine.
#pragma once

#include "platform/engine/Math.h"
#include "platform/engine/ParticleLooks.h"

namespace nimbrel {
class Engine;
}

namespace nimbrel::render {

/// Density never goes beyond this, so a mistyped emission rate cannot make a frame slow.
inline constexpr float MAX_PARTICLE_DENSITY = 2.0f;

struct ParticleLayer {
    bool drawn = false;   ///< some system of this look is active, enabled and playing
    float density = 0.0f; ///< emission over the full rate, 0..MAX_PARTICLE_DENSITY
    Vec4 color{1.0f};     ///< the system's colour; alpha scales the layer's opacity
};

/// One bolt copy: its strokes in WeatherInputs::boltStrokes.
struct BoltDraw {
    int firstStroke = 0;
    int strokeCount = 0;
    float brightness = 0.0f; ///< 1 as it strikes, 0 at the end of its life
    float glowWidth = 0.0f;  ///< metres
    float coreWidth = 0.0f;  ///< metres
    Vec3 color{1.0f};
};

/// A run of world-space points in WeatherInputs::boltPoints.
struct BoltStroke {
    int firstPoint = 0;
    int pointCount = 0;
    float width = 1.0f; ///< relative to the bolt's main channel
};

struct WeatherInputs {
    static constexpr int MAX_BOLTS = 8;
    static constexpr int MAX_BOLT_STROKES = 8 * 17;
    static constexpr int MAX_BOLT_POINTS = 2048;

    double time = 0.0; ///< engine seconds: the particles' and clouds' animation clock

    ParticleLayer particles[PARTICLE_LOOKS]; ///< by ParticleLook

    // The sky's cloud layer and its wind.
    float cloudOpacity = 0.0f;
    float cloudCoverage = 0.0f; ///< as the sky holds it; clamped to [0, 1] when drawn
    float cloudBrightness = 1.0f;
    float windSpeed = 0.0f;   ///< metres per second
    float windDegrees = 0.0f; ///< compass direction the wind blows from

    // The lightning flash light (colour times intensity; zero while it is off) and the bolts.
    Vec3 flash{0.0f};
    Vec3 flashDirection{0.0f, 1.0f, 0.0f}; ///< toward the light
    int boltCount = 0;
    int boltStrokeCount = 0;
    int boltPointCount = 0;
    BoltDraw bolts[MAX_BOLTS];
    BoltStroke boltStrokes[MAX_BOLT_STROKES];
    Vec3 boltPoints[MAX_BOLT_POINTS];

    // God rays (the sun-shafts effect on the main camera).
    bool godRays = false;
    int godRaysResolution = 2; ///< 0 super low, 1 low, 2 normal, 3 high
    float godRaysIntensity = 1.15f;
    Vec3 godRaysColor{1.0f};
    Vec3 godRaysThreshold{0.87f, 0.74f, 0.65f};

    // The contrast filter on the main camera: (steepness, gamma, 0, 0) per channel.
    bool contrast = false;
    Vec4 contrastRed{1.0f, 1.0f, 0.0f, 0.0f};
    Vec4 contrastGreen{1.0f, 1.0f, 0.0f, 0.0f};
    Vec4 contrastBlue{1.0f, 1.0f, 0.0f, 0.0f};

    // The lens raindrops: the camera rig's overlay material, while its plane is shown.
    bool lensDrops = false;
    float lensSpeed = 0.0f; ///< "_Speed"
    float lensWater = 0.0f; ///< "_WaterAmount": 0 draws nothing
    float lensBump = 0.0f;  ///< "_BumpAmt": strength of the refraction
};

/// The share of the sun's and the sky's light that reaches the ground under the clouds:
/// 1 under a clear sky, about a half under a white overcast, less under a dark storm deck.
float lightThroughClouds(const WeatherInputs& w);

/// Fills `out` from the scene (what the scene lacks stays off).
void gatherWeather(const Engine& engine, WeatherInputs& out);

} // namespace nimbrel::render
