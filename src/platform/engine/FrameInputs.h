// Everything one frame draws, as plain data: the main camera, the sky's bodies, atmosphere,
// quality and colour space, the terrain's look, the scene's lights, and what the weather and
// the camera rig give the frame (particle effects, the cloud layer and the wind, lightning
// bolts and the flash, god rays, the contrast filter, the lens raindrops). The renderer reads
// nothing else, so a new context can be built from the scene alone. The wallpaper fills it
// each frame (wallpaper/GatherFrame.h), each part next to the components it reads; the
// renderer and its tests may also fill it by hand. No GL, no components: any thread.
#pragma once

#include "platform/engine/Math.h"
#include "platform/engine/ParticleLooks.h"
#include "platform/engine/Planets.h"

#include <string_view>

namespace nimbrel {

/// Density never goes beyond this, so a mistyped emission rate cannot make a frame slow.
inline constexpr float MAX_PARTICLE_DENSITY = 2.0f;

struct ParticleLayer {
    bool drawn = false;   ///< some system of this look is active, enabled and playing
    float density = 0.0f; ///< emission over the full rate, 0..MAX_PARTICLE_DENSITY
    Vec4 color{1.0f};     ///< the system's colour; alpha scales the layer's opacity

    bool operator==(const ParticleLayer&) const = default;
};

/// One bolt copy: its strokes in WeatherInputs::boltStrokes.
struct BoltDraw {
    int firstStroke = 0;
    int strokeCount = 0;
    float brightness = 0.0f; ///< 1 as it strikes, 0 at the end of its life
    float glowWidth = 0.0f;  ///< metres
    float coreWidth = 0.0f;  ///< metres
    Vec3 color{1.0f};

    bool operator==(const BoltDraw&) const = default;
};

/// A run of world-space points in WeatherInputs::boltPoints.
struct BoltStroke {
    int firstPoint = 0;
    int pointCount = 0;
    float width = 1.0f; ///< relative to the bolt's main channel

    bool operator==(const BoltStroke&) const = default;
};

/// What the air holds besides its particles: the weather effects' atmosphere state, with haze
/// told apart from the mist it shares a state with. The veils take their tint from it.
enum class AirLook : int { Clear = 0, Storm, Dust, Fog, LightFog, Haze, Mist, Sand, Smoke };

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
    float storm = 0.0f;       ///< 0..1: how far the clouds have darkened toward a storm's
    float wet = 0.0f;         ///< 0..1: how heavily the weather's rain, sleet, snow or hail falls
    bool drizzle = false;     ///< the rain is drizzle: fine, dense and slow
    AirLook air = AirLook::Clear;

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

    /// Every slot of the bolt arrays, used or not (clear the unused ones to compare frames).
    bool operator==(const WeatherInputs&) const = default;
};

/// The terrain's look, from the parameters of its drawn material.
struct TerrainLook {
    float snow = 0.0f;       ///< `_Snow`: 0 grass, 1 snow
    float bump = 0.0f;       ///< `_BumpScale`: strength of the detail normals, 0 none
    float specular = 0.0f;   ///< `_Specular`: strength of the highlights, 0 none
    float shininess = 12.0f; ///< `_Shininess`: Blinn-Phong exponent
    Vec3 tint{1.0f};         ///< `_Color`: multiplies the albedo

    bool operator==(const TerrainLook&) const = default;
};

struct FrameLight {
    bool point = false;
    Vec3 vector{0.0f};  ///< toward the light (directional) or its position (point)
    Vec3 color{0.0f};   ///< colour times intensity
    float range = 0.0f; ///< point lights only

    bool operator==(const FrameLight&) const = default;
};

/// A bright planet as the sky shows it: a point of light by its magnitude.
struct PlanetLight {
    Vec3 direction{0.0f, -1.0f, 0.0f}; ///< world, toward the planet (apparent, refracted)
    float magnitude = 99.0f;           ///< visual; the default shows nowhere

    bool operator==(const PlanetLight&) const = default;
};

struct FrameInputs {
    static constexpr int MAX_LIGHTS = 4;

    // Camera (a default view from 2 m above the ground toward north when the scene has none).
    Vec3 cameraPosition{0.0f, 2.0f, 0.0f};
    Quat cameraRotation = Quat(1, 0, 0, 0);
    float fieldOfView = 60.0f;
    float nearClip = 0.3f;
    float farClip = 20000.0f;
    float aspect = 0.0f; ///< 0: the target's
    /// The renderer frames the view so that the land and the body the camera follows stay in
    /// it (render/Framing.h): the wallpaper's sun-following camera. Off: the plain projection.
    bool frameLand = false;

    // Sky.
    Vec3 sunDirection{0.0f, 0.707f, -0.707f};
    Vec3 moonDirection{0.0f, -0.707f, 0.707f};
    float sunAltitude = 45.0f;
    float moonAltitude = -45.0f;
    float moonFraction = 0.5f;
    float moonBrightLimb = 0.0f;       ///< degrees from celestial north toward east
    float localSiderealTime = 0.0f;    ///< degrees
    float yearsSinceJ2000 = 0.0f;      ///< Julian years from 2000-01-01 12:00 TT: the stars' precession
    float latitude = 0.0f;             ///< degrees
    PlanetLight planets[PLANET_COUNT]; ///< by Planet
    float rayleigh = 1.0f;
    float mie = 1.0f;
    float brightness = 1.0f;
    float contrast = 1.0f;
    float directionality = 0.7f;
    float fogginess = 0.0f;
    float dayIntensity = 1.0f;
    int skyQuality = 0;  ///< 0 per vertex, 1 per pixel
    int starQuality = 0; ///< 0 low, 1 medium, 2 high
    int meshQuality = 1;
    int cloudQuality = 2;
    int colorSpace = 0; ///< 0 automatic, 1 linear, 2 gamma

    // Terrain.
    bool terrainVisible = false;
    TerrainLook terrain;

    int lightCount = 0;
    FrameLight lights[MAX_LIGHTS];

    WeatherInputs weather;

    bool operator==(const FrameInputs&) const = default;
};

} // namespace nimbrel
