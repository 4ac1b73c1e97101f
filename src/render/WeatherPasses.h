// The weather's passes on the renderer's target: clouds over the sky, particles and lightning
// bolts over the terrain, then god rays, the lens raindrops and the contrast filter on the
// finished picture. Each view of the scene renderer owns one, over the WeatherResources the
// views share, and calls it at those places of its frame;
// every pass reads only the frame's WeatherInputs and the view set by beginFrame. The particle
// layer, the god rays, the lens drops and the contrast curve meet in one composite pass that
// reads the scene once from a texture and writes the final image once (each set of them is its
// own program, built when first drawn; when one does not build, they run one by one as
// separate passes). A pass whose shader does not build is reported once and skipped (the
// picture stays as it was). Needs
// the renderer's context current; main thread.
#pragma once

#include "platform/engine/FrameInputs.h"
#include "platform/engine/Math.h"
#include "render/Shaders.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace nimbrel::render {

/// Pass names, for WeatherPasses::usingFallback and SceneRenderer::usingFallback.
inline constexpr std::string_view PASS_CLOUDS = "clouds";
inline constexpr std::string_view PASS_PARTICLES = "particles";
inline constexpr std::string_view PASS_BOLTS = "bolts";
inline constexpr std::string_view PASS_GOD_RAYS = "god rays";
inline constexpr std::string_view PASS_LENS_DROPS = "lens drops";
inline constexpr std::string_view PASS_CONTRAST = "contrast";

/// Cloud detail: noise octaves drawn at each cloud quality (low, medium, high).
inline constexpr int CLOUD_OCTAVES[3] = {1, 2, 3};
/// God-ray image size as a fraction of the target, by resolution tier (super low .. high).
inline constexpr float GOD_RAY_SCALE[4] = {0.125f, 0.25f, 0.334f, 0.5f};
/// Entries of the contrast curve's table that the composite pass looks up.
inline constexpr int CONTRAST_CURVE_ENTRIES = 1024;

/// The cloud layer as a frame draws it, and what it lets through. A storm closes the deck over
/// the sky it is in, and so does rain or snow, whatever the coverage says: what falls comes
/// from a cloud overhead.
struct CloudDeck {
    float coverage = 0.0f; ///< what the layer draws, 0..1
    float opacity = 0.0f;  ///< 0..1
    float closed = 0.0f;   ///< 0 an open sky .. 1 a closed deck, with no blue between its clouds
    float direct = 1.0f;   ///< the share of the sun's direct light (disc, shadows, god rays) let through
    float storm = 0.0f;    ///< 0..1, the slate of a storm's deck
    float wet = 0.0f;      ///< 0..1, how much rain or snow falls out of it
};
CloudDeck cloudDeck(const WeatherInputs& w);

/// The radiance of the deck's underside in the frame's light (the sun's height, the day's
/// intensity; the night's airglow after dark). Under a closed deck the sky, the ambient light
/// and the haze take it. `nightScale` scales the night's share (a picture exposed brighter
/// than the day's divides it by its gain).
Vec3 cloudBase(const FrameInputs& in, const CloudDeck& deck, float nightScale = 1.0f);

/// The air's own veil in a frame (fog, mist, haze, smoke, dust; air.glsl): its colour in the
/// light around (`ambient`), its thickness overhead, how much of it lies only toward the
/// horizon, the share of the sun's direct light it lets through, by channel (smoke and dust
/// redden the sun; the moon is dimmed alike), and the share of a star's light overhead.
struct AirVeil {
    Vec3 color{0.0f};
    float amount = 0.0f;
    float horizon = 0.0f;
    Vec3 sun{1.0f};
    float stars = 1.0f;
};
AirVeil airVeil(const FrameInputs& in, Vec3 ambient);

/// The lightning flash as it is seen this frame: its light flickering from one frame to the next.
Vec3 flashSeen(const WeatherInputs& w);
/// The flash's light on the ground: cold and far weaker than the sun (the clouds it lights from
/// inside take most of it), and seen without colour, as the eye sees a flash at night.
Vec3 flashOnGround(const WeatherInputs& w);
/// Whether a gathered light is the weather's lightning light, which the renderer draws as the
/// flash instead of as a light of its own.
bool isFlash(const FrameLight& light, const WeatherInputs& w);

/// Toward the clouds that the flash lights most: the top of the first bolt's channel where the
/// bolt pass draws it (`halfWidth`: half the view's width, radians), or while no bolt is drawn
/// a place in view that the flash's heading picks.
Vec3 boltGlowDirection(const WeatherInputs& w, Vec3 camera, Vec3 forward, float halfWidth);
/// A patch of a storm's deck lit from inside between strikes, now and then for a few frames.
struct StormFlicker {
    Vec3 light{0.0f}; ///< colour times intensity, as the flash's; 0 while none
    Vec3 direction{0.0f, 1.0f, 0.0f};
};
StormFlicker stormFlicker(const WeatherInputs& w, Vec3 forward, float halfWidth);
/// How far a bolt whose channel starts at `top` is moved so that it strikes where the camera
/// (at `camera`, looking along `forward`, `halfWidth` radians to each side) sees it: none when
/// it already stands in view at most 6 km away, else along the ground to a bearing inside the
/// view and a distance between 1.5 and 6 km that its own place picks.
Vec3 boltShift(Vec3 top, Vec3 camera, Vec3 forward, float halfWidth);

/// The share of the sun's light that reaches the ground under the clouds: 1 under a clear
/// sky, a few hundredths under a closed deck.
float lightThroughClouds(const WeatherInputs& w);

/// Whether the cloud layer can show at all: its shader thresholds noise of at most 1 by the
/// coverage and discards what is thinner than a trace, so a coverage fading toward 0 (it never
/// quite gets there) stops drawing anything well before it does.
bool cloudsShow(const WeatherInputs& w);

/// The define that makes particles.frag draw the looks of `looks` (bit i: ParticleLook i):
/// PARTICLE_LAYERS calls their layer functions, veils first and then the falling particles,
/// each kind in the table's order.
std::string particleLayerDefines(unsigned looks);

/// The camera as the renderer set it up for this frame.
struct ViewSetup {
    Mat4 viewProj{1.0f};    ///< world to clip
    Mat4 skyViewProj{1.0f}; ///< directions to clip (rotation only)
    Vec3 cameraPosition{0.0f};
    int width = 1;
    int height = 1;
    float exposure = 10.0f;
    float verticalFov = 60.0f; ///< degrees
    /// The depth texture of the scene's texture that a composited frame draws into (0: none).
    unsigned sceneDepth = 0;
    /// One over the gain of `exposure` over the day's: the lights set for the day's exposure
    /// (the night's floor, the moon, the flash, the bolts) read the same at every one.
    float nightScale = 1.0f;
    /// The light the air's veil takes in the sky (SceneRenderer's haze), so that the clouds
    /// are veiled toward the same colour as the sky around them.
    Vec3 airLight{0.0f};
};

/// What the weather's passes of every view share (programs, noise, the bolts' buffer, the
/// contrast curve's table, the clouds' drift); a view keeps only its targets and its frame.
struct WeatherResources;
/// Makes them in the current context; problems go to `report`. `skipInvisible` leaves out the
/// passes that would not change a pixel, `singleComposite` lays the last ones together in one
/// pass (off: each runs, for comparison).
std::shared_ptr<WeatherResources> makeWeatherResources(const ShaderSource& source,
                                                       const std::function<void(const std::string&)>& report,
                                                       bool skipInvisible = true,
                                                       bool singleComposite = true);

class WeatherPasses {
public:
    explicit WeatherPasses(std::shared_ptr<WeatherResources> resources);
    ~WeatherPasses();
    WeatherPasses(const WeatherPasses&) = delete;
    WeatherPasses& operator=(const WeatherPasses&) = delete;
    /// Takes the frame's inputs and view; the draw calls below use them.
    void beginFrame(const FrameInputs& in, const ViewSetup& view);
    /// Whether this frame ends in the single composite pass, which reads the scene from a
    /// texture: the renderer then draws the scene into one and hands it to drawImageEffects.
    bool composites() const;
    /// Whether this frame's composite pass lays the clouds over the sky (from their layer and
    /// the scene's depth): drawClouds then only draws the layer, and the scene's texture holds
    /// the sky and the terrain alone.
    bool foldsClouds() const;
    /// Over the sky and its bodies, behind the terrain (drawn at the far plane); blends.
    void drawClouds();
    /// Where the clouds' drift has carried them (noise tiles), as of beginFrame.
    Vec2 cloudOffset() const;
    /// At most how many pixels of this frame's picture the clouds have moved since their
    /// offset was `since`: the most a point of the sheet moves on screen (overhead, where it
    /// is nearest); 0 when no clouds show.
    float cloudDriftPixels(Vec2 since) const;
    /// After the terrain: the particle layers over all.
    void drawParticles();
    /// The final image into `targetFbo`: from `sceneTexture` in one pass when the frame
    /// composites, else on the picture already in `targetFbo` (read back through a copy), one
    /// pass per effect; then the bolts onto it, hidden by the hills. `sceneChanged`: the scene's texture was
    /// drawn anew for this frame (else it holds the last frame's), which makes the god rays anew at once.
    void drawImageEffects(unsigned targetFbo, unsigned sceneTexture = 0, bool sceneChanged = true);

    bool usingFallback(std::string_view pass) const;
    /// What the last frame drew, for tests: cloud octaves (0 none), particle looks, bolt
    /// strokes, god-ray image width (0 none), and whether the lens and contrast passes ran.
    int cloudOctavesDrawn() const;
    int particleLooksDrawn() const;
    int boltStrokesDrawn() const;
    int godRayWidth() const;
    bool lensDropsDrawn() const;
    bool contrastDrawn() const;
    /// How many times a target was given new storage (a size it had before takes back its own).
    int targetStorageMade() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace nimbrel::render
