// The weather's passes as their files share them: the constants, the pass record, what every
// view shares (WeatherResources) and a view's own state (WeatherPasses::Impl). Only the
// weather's own files include it.
#pragma once

#include "platform/engine/FrameInputs.h"
#include "render/Gl.h"
#include "render/GlObjects.h"
#include "render/RenderMath.h"
#include "render/Shaders.h"
#include "render/SkyValues.h"
#include "render/TargetStorage.h"
#include "render/WeatherPasses.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nimbrel::render {

constexpr int NOISE_SIZE = 256;
// Clouds drift this many times faster than the wind would carry a layer 2 km up: true to
// scale they would barely move in the minute that someone looks at a wallpaper.
constexpr float CLOUD_DRIFT_GAIN = 6.0f;
// One noise tile spans four cloud heights (8 km at 2 km).
constexpr float CLOUD_TILE_METRES = 8000.0f;
// How many of its own tiles each noise lookup of clouds.frag moves for one tile of the sheet's
// drift (its scale plus its own shift): the base octave, the second, the third, the lumps.
// Each lookup gets its offset wrapped at its own tile, so that none jumps when the drift wraps.
constexpr double CLOUD_LOOKUP_DRIFT[4] = {1.0, 3.0, 3.8, 5.0};
// The drift wraps where every lookup has moved a whole number of its tiles (3.8 x 5 = 19),
// so that the wrap moves nothing; kept in double, so that a long run keeps fine steps.
constexpr double CLOUD_DRIFT_PERIOD = 5.0;
// Bolts narrower than this many pixels flicker in and out between frames.
constexpr float MIN_BOLT_PIXELS = 1.5f;
constexpr int VERTS_PER_SEGMENT = 6;
// The particle layers are drawn smaller than the picture only while they keep this many rows.
constexpr int MIN_LAYER_ROWS = 480;
// Position, across (-1..1), core ratio, intensity, bolt, along and length (in glow widths), pad.
constexpr int BOLT_FLOATS = 10;
constexpr Vec3 NIGHT_SKY{0.0011f, 0.0016f, 0.0032f};
constexpr Vec3 MOONLIGHT{0.010f, 0.012f, 0.016f};

constexpr int NOISE_UNIT = 5; // units 0 to 4 hold the sky's tables and the terrain's detail
// The contrast curve as a table the composite pass looks up (nearest, a quarter of an 8-bit
// step apart): three exponentials and three powers a pixel cost a software rasteriser about a
// full-screen pass, the lookups far less. The curve is the pass's last step, so its entries
// are the 8-bit values it writes: the table is off by at most a step where the exact curve
// would round the other way.
constexpr int CURVE_ENTRIES = CONTRAST_CURVE_ENTRIES;
constexpr int CURVE_UNIT = 5;
// Frames over which a steady view's god rays are made, and how far (in the rays' texels) the
// sun may move on the picture before they are made at once again.
constexpr int RAYS_PHASES = 3;
constexpr float RAYS_SUN_DRIFT = 0.25f;
// How far (in the picture's pixels) the clouds may drift after the bright parts were taken
// before the rays are made at once: a texel of their image at its common quarter size.
constexpr float RAYS_CLOUD_DRIFT = 4.0f;

// A colour target of its own size: the framebuffer and the texture it draws into.
struct ColorTarget {
    GlFramebuffer fbo;
    GlTexture tex;
    int w = 0, h = 0;
};

// A well-mixed hash of a number: the noise's lattice, the flash's flicker.
inline uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// A pass's program, and the same for the gamma colour space where its output is pre-distorted
// (the target stores sRGB; see output.glsl), each built when first drawn.
struct WeatherPass {
    std::string_view name;
    const char* vertex = nullptr;
    const char* fragment = nullptr;
    const char* defines = "";
    bool withGamma = false;
    Program program;
    Program gamma;
    bool failed = false;
};

inline void describe(WeatherPass& p, const char* vertex, const char* fragment, bool withGamma = false,
                     const char* defines = "") {
    p.vertex = vertex;
    p.fragment = fragment;
    p.withGamma = withGamma;
    p.defines = defines;
}

// What every view of the weather shares: the programs, built when a frame first needs them,
// the noise, the bolts' buffer, the contrast curve's table and the clouds' drift (one sky
// over every monitor: a view drawn after another in the same frame moves it no further).
struct WeatherResources {
    WeatherResources() = default;
    WeatherResources(const WeatherResources&) = delete;
    WeatherResources& operator=(const WeatherResources&) = delete;
    void init(const ShaderSource& source, const std::function<void(const std::string&)>& report,
              bool skipInvisible, bool singleComposite);

    WeatherPass clouds{PASS_CLOUDS}, cloudsAdd{PASS_CLOUDS}, particles{PASS_PARTICLES},
        particlesAdd{PASS_PARTICLES}, bolts{PASS_BOLTS}, boltsOver{PASS_BOLTS}, rays{PASS_GOD_RAYS},
        raysAdd{PASS_GOD_RAYS}, lens{PASS_LENS_DROPS}, contrast{PASS_CONTRAST};
    // The particle programs by the set of looks drawn (bit i: ParticleLook i) and colour
    // space, built the first time that set is seen.
    static constexpr int LOOK_SETS = 1 << PARTICLE_LOOKS;
    Program particleSets[2][LOOK_SETS];
    bool particleSetFailed[2][LOOK_SETS] = {};
    // The last effect of the chain (the lens drops, else the god rays) with the contrast curve
    // in the same pass; when one does not build, the two run one after the other as before.
    Program lensContrast, raysContrast;
    bool lensContrastFailed = false, raysContrastFailed = false;
    // The single composite pass, by the set of parts it lays together (COMPOSITE_* bits), built
    // the first time that set is drawn.
    Program composites[32];
    bool compositeFailed[32] = {};
    // By the layers laid over the scene as they read it: bit 0 the particles, bit 1 the clouds.
    // The composite's god rays in two steps: the bright parts round the sun, from the scene and
    // the layers over it (one program per layers laid), into an image of the rays' size, then
    // the walk over that image (raysWalk).
    Program raysLinear[4], raysWalk;
    bool raysLinearFailed[4] = {}, raysWalkFailed = false;
    bool useComposite = true;
    bool skipInvisible = true;
    // Reads the scene's texture in the composite pass as its stored sRGB bytes, undecoded
    // (EXT_texture_sRGB_decode), where the driver has it; 0 when it does not.
    GlSampler rawSampler;
    ShaderSource shaderSource;
    std::function<void(const std::string&)> report;
    GlVertexArray vao;
    GlTexture noise;
    std::future<std::vector<uint8_t>> noiseJob;
    GlVertexArray boltVao;
    GlBuffer boltVbo;
    std::vector<float> boltVertices;
    GlTexture curveTex;
    Vec4 curveShapes[3] = {Vec4(-1.0f), Vec4(-1.0f), Vec4(-1.0f)};
    std::vector<uint8_t> curveTexels;
    glm::dvec2 cloudDrift{0.0}; ///< noise tiles, in [0, CLOUD_DRIFT_PERIOD)
    double lastTime = -1.0;
};

struct WeatherPasses::Impl {
    explicit Impl(std::shared_ptr<WeatherResources> r) : res(std::move(r)) {}
    std::shared_ptr<WeatherResources> res;
    TargetStorage storage; // before the targets, so that its kept textures go last
    WeatherPass &clouds = res->clouds, &cloudsAdd = res->cloudsAdd, &particles = res->particles,
                &particlesAdd = res->particlesAdd, &bolts = res->bolts, &boltsOver = res->boltsOver,
                &rays = res->rays, &raysAdd = res->raysAdd, &lens = res->lens, &contrast = res->contrast;
    static constexpr int LOOK_SETS = WeatherResources::LOOK_SETS;
    Program (&particleSets)[2][LOOK_SETS] = res->particleSets;
    bool (&particleSetFailed)[2][LOOK_SETS] = res->particleSetFailed;
    Program &lensContrast = res->lensContrast, &raysContrast = res->raysContrast;
    bool &lensContrastFailed = res->lensContrastFailed, &raysContrastFailed = res->raysContrastFailed;
    static constexpr int COMPOSITE_PARTICLES = 1, COMPOSITE_RAYS = 2, COMPOSITE_LENS = 4,
                         COMPOSITE_CONTRAST = 8, COMPOSITE_CLOUDS = 16;
    Program (&composites)[32] = res->composites;
    bool (&compositeFailed)[32] = res->compositeFailed;
    Program (&raysLinear)[4] = res->raysLinear;
    Program& raysWalk = res->raysWalk;
    bool (&raysLinearFailed)[4] = res->raysLinearFailed;
    bool& raysWalkFailed = res->raysWalkFailed;
    const bool& useComposite = res->useComposite;
    const bool& skipInvisible = res->skipInvisible;
    const GlSampler& rawSampler = res->rawSampler;
    const ShaderSource& shaderSource = res->shaderSource;
    const std::function<void(const std::string&)>& report = res->report;
    const GlVertexArray& vao = res->vao;
    GlTexture& noise = res->noise;
    std::future<std::vector<uint8_t>>& noiseJob = res->noiseJob;
    /// The noise texture, uploaded on first use.
    unsigned noiseTexture();
    const GlVertexArray& boltVao = res->boltVao;
    const GlBuffer& boltVbo = res->boltVbo;
    std::vector<float>& boltVertices = res->boltVertices;
    // This frame's plan, from beginFrame.
    bool composite = false, planRays = false, planLens = false, planContrast = false, planParticles = false;
    // Whether the clouds draw, and whether the composite pass lays them over the sky.
    bool planClouds = false, foldClouds = false;
    Vec2 planSun{0.0f};
    // The picture's copies that the effects read one after another, and the god rays' small image.
    ColorTarget chain[2];
    int source = 0; ///< the chain image the next effect reads
    ColorTarget raysImage;
    // The rays' image that a steady view's walk fills over two frames while raysImage is shown.
    ColorTarget raysBackImage;
    void swapRays() { std::swap(raysImage, raysBackImage); }
    // The bright parts round the sun that the composite's rays walk over, and the layers drawn
    // small and laid over the scene: the clouds, the particles.
    ColorTarget brightImage, cloudImage, particleImage;

    const FrameInputs* in = nullptr;
    ViewSetup view;
    Mat4 invSky{1.0f};
    Vec3 sunLight{0.0f}, skyLight{0.0f}, moonLight{0.0f}, haze{0.0f};
    CloudDeck deck;
    Vec3 deckBase{0.0f};
    // Toward the clouds a strike lights, and a flicker inside the deck between strikes (its
    // light, 0 while none, and where): both set for the day's exposure, as the flash is.
    Vec3 boltGlowDir{0.0f, 1.0f, 0.0f};
    // The bolts the bolt pass draws this frame. A flash outlasts its bolt copies (they live
    // 0.4 s, a flash about a second and a half), and its channel shows as long as it lights:
    // this view keeps the last bolts it saw of the flash, or, where it saw none (a still taken
    // late in a flash), makes a channel of its own where the flash lights. `boltLight` is the
    // flash's share of its full light this frame, which the channels take while it lasts.
    WeatherInputs keptBolts;
    Vec3 keptFlash{0.0f}; ///< the direction of the flash they belong to
    const WeatherInputs* drawnBolts = nullptr;
    float boltLight = 0.0f;
    void chooseBolts(Vec3 forward, float halfWidth);
    Vec3 flicker{0.0f}, flickerDir{0.0f, 1.0f, 0.0f};
    AirVeil air;
    Vec2 cloudLookups[4] = {}; ///< each lookup's share of the drift, wrapped at its tile

    int cloudOctaves = 0, looks = 0, strokes = 0, raysWidth = 0;
    void drawBolts(WeatherPass& pass);
    /// The effects one pass after another on the picture in `targetFbo`, through copies.
    void drawEffectChain(unsigned targetFbo);
    bool lensDrawn = false, contrastRan = false;

    /// Whether the pass can draw: its program for this frame's colour space, built now if this
    /// is its first frame. A program that does not build is reported once and its pass left out.
    bool ready(WeatherPass& p) {
        if (p.failed) return false;
        const bool gamma = p.withGamma && in && in->colorSpace == 2;
        Program& program = gamma ? p.gamma : p.program;
        if (program.valid()) return true;
        std::string log, defines = gamma ? "#define GAMMA_OUTPUT\n" : "";
        defines += p.defines;
        p.failed = !program.build(shaderSource, p.vertex, p.fragment, log, defines);
        if (p.failed) report(log + "\nthe " + std::string(p.name) + " pass is left out");
        return !p.failed;
    }
    /// The pass's program for this frame's colour space (after ready()), in use, with the
    /// shared uniforms set.
    Program& use(WeatherPass& pass) const {
        Program& p = in->colorSpace == 2 && pass.withGamma ? pass.gamma : pass.program;
        p.use();
        glUniform1f(p.uniform("uExposure"), view.exposure);
        return p;
    }
    /// A program of two passes' files that only some frames need, built the first time one does.
    bool readyFused(Program& p, bool& failed, WeatherPass& pass, const char* defines) {
        if (p.valid()) return true;
        if (failed) return false;
        std::string log;
        failed = !p.build(shaderSource, pass.vertex, pass.fragment, log, defines);
        return !failed;
    }
    void lights(Program& p) const {
        glUniform3fv(p.uniform("uSunDir"), 1, glm::value_ptr(in->sunDirection));
        glUniform3fv(p.uniform("uSunLight"), 1, glm::value_ptr(sunLight));
        glUniform3fv(p.uniform("uSkyLight"), 1, glm::value_ptr(skyLight));
        glUniform3fv(p.uniform("uMoonDir"), 1, glm::value_ptr(in->moonDirection));
        glUniform3fv(p.uniform("uMoonLight"), 1, glm::value_ptr(moonLight));
        const Vec3 flash = flashSeen(in->weather) * view.nightScale;
        glUniform3fv(p.uniform("uFlash"), 1, glm::value_ptr(flash));
        glUniform3fv(p.uniform("uFlashDir"), 1, glm::value_ptr(in->weather.flashDirection));
        glUniform3fv(p.uniform("uHaze"), 1, glm::value_ptr(haze));
        glUniform1f(p.uniform("uFogginess"), std::clamp(in->fogginess, 0.0f, 1.0f));
        glUniformMatrix4fv(p.uniform("uInvSkyViewProj"), 1, GL_FALSE, glm::value_ptr(invSky));
        glUniform4f(p.uniform("uAirVeil"), air.color.x, air.color.y, air.color.z, air.amount);
        glUniform1f(p.uniform("uAirHorizon"), air.horizon);
    }
    /// The contrast curve's value at 0 and one over its span, for a channel's shape
    /// (scurve.glsl): what keeps 0 and 1 where they are.
    static void curveEnds(Vec4 shape, float& low, float& scale) {
        const float k = 4.0f * std::fabs(shape.x);
        low = 1.0f / (1.0f + std::exp(0.5f * k));
        const float high = 1.0f / (1.0f + std::exp(-0.5f * k));
        scale = high > low ? 1.0f / (high - low) : 1.0f;
    }
    void contrastUniforms(Program& p) const {
        glUniform4fv(p.uniform("_Red"), 1, glm::value_ptr(in->weather.contrastRed));
        glUniform4fv(p.uniform("_Green"), 1, glm::value_ptr(in->weather.contrastGreen));
        glUniform4fv(p.uniform("_Blue"), 1, glm::value_ptr(in->weather.contrastBlue));
        const Vec4 shapes[3] = {in->weather.contrastRed, in->weather.contrastGreen, in->weather.contrastBlue};
        float low[3], scale[3];
        for (int i = 0; i < 3; ++i)
            curveEnds(shapes[i], low[i], scale[i]);
        glUniform3fv(p.uniform("uCurveLow"), 1, low);
        glUniform3fv(p.uniform("uCurveScale"), 1, scale);
    }
    /// The contrast curve's table for this frame's shapes, made anew when they change.
    unsigned curveTable();
    GlTexture& curveTex = res->curveTex;
    Vec4 (&curveShapes)[3] = res->curveShapes;
    std::vector<uint8_t>& curveTexels = res->curveTexels;
    glm::dvec2& cloudDrift = res->cloudDrift; ///< noise tiles, in [0, CLOUD_DRIFT_PERIOD)
    double& lastTime = res->lastTime;
    void sizeTarget(ColorTarget& t, int wantW, int wantH, GLenum format = GL_RGBA8) {
        if (t.fbo && t.w == wantW && t.h == wantH) return;
        t.fbo.create();
        storage.sizeColor(t.fbo, t.tex.name(), format, wantW, wantH, t.w, t.h);
    }
    /// Binds a cleared premultiplied layer of the given size for drawing without blending;
    /// returns the framebuffer that was bound, to lay the layer over afterwards. Half floats
    /// keep the dark clouds and rain of a night apart from black, and a software rasteriser
    /// filters them up as they are, where sRGB bytes it would decode four texels a pixel: some
    /// 4 to 6% of a frame with weather.
    GLint beginLayer(ColorTarget& layer, int wantW, int wantH) {
        GLint target = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
        sizeTarget(layer, wantW, wantH, GL_RGBA16F);
        glBindFramebuffer(GL_FRAMEBUFFER, layer.fbo);
        glViewport(0, 0, wantW, wantH);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        return target;
    }
    void fullScreen() const {
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    bool raysWanted(Vec2& sun) const;
    /// The rays' colour: the effect's, faded as the sun sets and as the clouds hide its disc.
    Vec3 raysTint() const {
        const WeatherInputs& w = in->weather;
        const float through = deck.direct * (air.sun.x + air.sun.y + air.sun.z) / 3.0f;
        return w.godRaysColor * w.godRaysIntensity * smoothstep(-1.0f, 3.0f, in->sunAltitude) *
               smoothstep(0.15f, 0.6f, through);
    }
    Program* compositeProgram(int parts);
    void particleDensities(float* density, Vec4* color) const;
    bool sunOnPicture(Vec2& sun) const;
    Program* particleProgram(const float* density);
    void nextTarget(int step, int steps, unsigned targetFbo);
    void lensUniforms(Program& p) const;
    void drawComposite(unsigned targetFbo, unsigned sceneTexture, bool sceneChanged);
    /// The rays' small image; with brightPass, the bright parts it walks over (BRIGHT_PASS).
    /// Between fromRow and toRow (shares of its height) alone, when they do not span it all.
    void drawGodRays(Vec2 sun, Program& p, unsigned picture, unsigned layer = 0, unsigned cloudLayer = 0,
                     bool brightPass = false, float fromRow = 0.0f, float toRow = 1.0f);
    void raysSize(int& rw, int& rh) const;
    /// The rays' image; a steady view's made over RAYS_PHASES frames.
    void updateRays(unsigned sceneTexture, bool sceneChanged);
    bool raysKept = false, raysKeptFolded = false;
    int raysPhase = 0;
    Vec2 raysKeptSun{0.0f}, raysKeptDrift{0.0f};
    Vec3 raysKeptThreshold{0.0f};
    CloudDeck raysKeptDeck;
    /// At most how many pixels the clouds have moved on the picture since their drift was `since`.
    float cloudDriftPixelsSince(Vec2 since) const;
    void bindCloudLayer(Program& p) const;
    int buildBoltVertices();
    /// The view's heading, and half its width in radians.
    Vec3 ahead(float& halfWidth) const {
        const float tanHalf = std::tan(std::clamp(view.verticalFov, 1.0f, 179.0f) * 0.5f * DEG);
        const float aspect = static_cast<float>(view.width) / static_cast<float>(std::max(view.height, 1));
        halfWidth = std::atan(tanHalf * aspect);
        const Vec4 centre = invSky * Vec4(0, 0, 1, 1);
        return glm::normalize(Vec3(centre) / centre.w);
    }
};

} // namespace nimbrel::render
