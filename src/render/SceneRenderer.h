// The wallpaper's renderer: draws the scene (sky, stars, planets, sun, moon, terrain) into an
// offscreen target of any size, from which a still is read or a window is filled. It reads
// only the frame's plain FrameInputs (platform/engine/FrameInputs.h; the front ends gather
// them from the scene with the wallpaper's gatherFrame) and owns every GPU object, so a lost
// context is handled by making a new renderer. Frame order, with the places left for the
// weather (WeatherPasses.h): sky tables -> terrain -> sky dome -> stars -> sun -> moon ->
// clouds -> lightning bolts, particles -> god rays, lens raindrops, contrast -> target. The
// sky's passes and the clouds lie at the far plane and are drawn only where no ground is. In a
// frame that ends in the composite pass, the background (everything up to the clouds) stays in
// its texture and is drawn again only when it would change visibly.
// Needs a current OpenGL 3.3 core context (GlContext.h); main thread.
#pragma once

#include "platform/engine/FrameInputs.h"
#include "render/Shaders.h"
#include "render/WeatherPasses.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::render {

/// The renderer's data that needs no GL context (the landscape's mesh, its horizon map and
/// the ground's detail texture), being worked out on other threads.
struct RendererStart;

/// Starts that work now: a caller that does so before it makes its context has it done while
/// the driver loads, and gives it to its renderer in RendererDesc::start.
std::shared_ptr<RendererStart> startRenderer();

struct RendererDesc {
    /// Where shader files come from; empty: the built-in ones.
    ShaderSource shaderSource;
    /// Receives what goes wrong (a shader's log and what was drawn instead); empty: stderr.
    std::function<void(const std::string&)> report;
    /// Draws only the pieces of terrain inside the view (off: all, for comparison).
    bool cullTerrain = true;
    /// Leaves out the weather passes that would not change a pixel (off: all run, for comparison).
    bool skipInvisiblePasses = true;
    /// Lays the particle layer, god rays, lens drops and contrast over the scene in one pass
    /// (off: one pass each, for comparison).
    bool singleComposite = true;
    /// Keeps the background (sky, clouds, terrain) of a frame that composites and draws it anew
    /// only when it would look otherwise; the layers over it are drawn every frame (off: every
    /// frame draws all, for comparison).
    bool cacheBackground = true;
    /// Draws the rows where the skyline stands a second time, multisampled, so that the
    /// hills' outline against the sky is anti-aliased (off: stair-stepped, for comparison).
    bool smoothSkyline = true;
    /// The work startRenderer began, taken up by the renderer; empty: it starts its own.
    std::shared_ptr<RendererStart> start;
};

/// Pass names, for usingFallback.
inline constexpr std::string_view PASS_SKY = "sky";
inline constexpr std::string_view PASS_STARS = "stars";
inline constexpr std::string_view PASS_SUN = "sun";
inline constexpr std::string_view PASS_MOON = "moon";
inline constexpr std::string_view PASS_TERRAIN = "terrain";

/// What the views of one context share: the programs, the landscape, the stars, the sky
/// tables of the frame and the weather's programs and noise (RendererDesc's choices with them).
/// Several monitors drawing the same frame each keep only their view (SceneRenderer).
struct RendererResources;
/// Builds them in the current context.
std::shared_ptr<RendererResources> makeRendererResources(const RendererDesc& desc = {});

class SceneRenderer {
public:
    /// Builds every GPU object in the current context, shared with no other view.
    explicit SceneRenderer(const RendererDesc& desc = {});
    /// A view of its own (its targets, its cached background) over shared resources: drawing a
    /// frame into it after another view has draws only what depends on its size and aspect.
    explicit SceneRenderer(std::shared_ptr<RendererResources> resources);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    /// Draws a frame's inputs (the wallpaper gathers them from its scene with gatherFrame)
    /// into the offscreen target, resized to width x height.
    void render(const FrameInputs& in, int width, int height);
    /// Copies the target, scaled, onto the window's framebuffer (0) of that size.
    void present(int windowWidth, int windowHeight);
    /// The target's pixels, RGBA8, top row first.
    void readPixels(std::vector<uint8_t>& rgba) const;
    int width() const;
    int height() const;

    /// Whether a pass draws with the plain program because its own did not build.
    bool usingFallback(std::string_view pass) const;
    /// How many times a sky table was built (0 transmittance, 1 multiple scattering, 2 sky view).
    int tableBuilds(int table) const;
    /// Stars drawn in the last frame.
    int starsDrawn() const;
    /// Planets drawn in the last frame (those up and bright enough for the sky).
    int planetsDrawn() const;
    /// Terrain triangles sent to the GPU in the last frame.
    int terrainTrianglesDrawn() const;
    /// The rows the last background drew multisampled round the skyline (0: none).
    int skylineRowsSmoothed() const;
    /// How many times a render target, its own or the weather's, was given new storage.
    int targetStorageMade() const;
    /// Whether the last frame drew its background anew (false: it used the cached one).
    bool backgroundRedrawn() const;
    /// The weather's passes, for what the last frame drew.
    const WeatherPasses& weatherPasses() const;
    /// What this view draws with, to make more views that share it.
    const std::shared_ptr<RendererResources>& resources() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

/// Stars drawn at each star quality (low, medium, high), brightest first: even the low one
/// reaches the sixth magnitude (the 4800th star is of 5.95), as the eye does under a dark sky,
/// the others the faint stars past it that a sky darker still lets show.
inline constexpr int STAR_COUNTS[3] = {4800, 5400, 6000};
/// Angular radii of the drawn discs, degrees: a little over twice the real bodies' (0.27), so
/// that they read on a phone's screen and still stand in proportion to the land and the sky;
/// the sky's glow around the sun carries its brightness.
inline constexpr float SUN_DISC_RADIUS = 0.6f;
inline constexpr float MOON_DISC_RADIUS = 0.65f;
/// How far the glare round the sun's disc reaches, degrees.
inline constexpr float SUN_GLARE_RADIUS = 4.0f;

} // namespace nimbrel::render
