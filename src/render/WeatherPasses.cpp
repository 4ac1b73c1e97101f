#include "render/WeatherPasses.h"

#include "platform/engine/FrameInputs.h"
#include "render/Gl.h"
#include "render/SkyValues.h"
#include "render/TargetStorage.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <vector>

namespace nimbrel::render {

namespace {

constexpr float DEG = 3.14159265358979f / 180.0f;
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

float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Tiling value noise: a lattice of `cells` per side, smoothly interpolated, wrapping.
float valueNoise(float x, float y, int cells, uint32_t seed) {
    const float fx = x * static_cast<float>(cells), fy = y * static_cast<float>(cells);
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    auto at = [&](int i, int j) {
        const uint32_t u = static_cast<uint32_t>((i % cells + cells) % cells);
        const uint32_t v = static_cast<uint32_t>((j % cells + cells) % cells);
        return static_cast<float>(hash(u * 73856093u ^ v * 19349663u ^ seed) & 0xffffu) / 65535.0f;
    };
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// A pass's program, and the same for the gamma colour space where its output is pre-distorted
// (the target stores sRGB; see output.glsl), each built when first drawn.
struct Pass {
    std::string_view name;
    const char* vertex = nullptr;
    const char* fragment = nullptr;
    const char* defines = "";
    bool withGamma = false;
    Program program;
    Program gamma;
    bool failed = false;
};

// Four octaves of tiling noise, one per channel, each twice as fine as the one before.
std::vector<uint8_t> buildNoise() {
    std::vector<uint8_t> texels(static_cast<size_t>(NOISE_SIZE) * NOISE_SIZE * 4);
    for (int y = 0; y < NOISE_SIZE; ++y)
        for (int x = 0; x < NOISE_SIZE; ++x) {
            const float u = static_cast<float>(x) / NOISE_SIZE, v = static_cast<float>(y) / NOISE_SIZE;
            for (int c = 0; c < 4; ++c) {
                const int cells = 4 << c;
                float n = 0.0f, amp = 0.5f, sum = 0.0f;
                for (int o = 0; o < 3; ++o) {
                    n += amp * valueNoise(u, v, cells << o, static_cast<uint32_t>(c * 7 + o + 1));
                    sum += amp;
                    amp *= 0.5f;
                }
                texels[(static_cast<size_t>(y) * NOISE_SIZE + static_cast<size_t>(x)) * 4 +
                       static_cast<size_t>(c)] =
                    static_cast<uint8_t>(std::clamp(n / sum, 0.0f, 1.0f) * 255.0f + 0.5f);
            }
        }
    return texels;
}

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

} // namespace

CloudDeck cloudDeck(const WeatherInputs& w) {
    CloudDeck d;
    d.wet = smoothstep(0.0f, 0.3f, w.wet);
    d.storm = std::clamp(w.storm, 0.0f, 1.0f);
    const float overhead = std::max(d.storm, d.wet);
    d.coverage = std::max(std::clamp(w.cloudCoverage, 0.0f, 1.0f), overhead);
    d.opacity = std::max(std::clamp(w.cloudOpacity, 0.0f, 1.0f), overhead);
    d.closed = smoothstep(0.65f, 0.9f, d.coverage) * d.opacity;
    d.direct = 1.0f - 0.97f * smoothstep(0.5f, 0.95f, d.coverage) * d.opacity;
    return d;
}

Vec3 cloudBase(const FrameInputs& in, const CloudDeck& deck, float nightScale) {
    // A pale overcast, a rain deck and a storm's slate at a high sun, as radiance: blue-heavy,
    // because the picture's contrast curve lifts red most and blue least, and these are the
    // greys that come out of it (about 124,126,133, 112,117,127 and a slate of 58,64,80): an overcast
    // day well under two thirds of a clear one.
    constexpr Vec3 OVERCAST{0.0118f, 0.0145f, 0.0218f};
    constexpr Vec3 RAIN{0.0095f, 0.0124f, 0.0202f};
    constexpr Vec3 STORM{0.0030f, 0.0050f, 0.0125f};
    const float sunY = glm::normalize(in.sunDirection).y;
    const float day = smoothstep(-0.1f, 0.5f, sunY) * std::max(in.dayIntensity, 0.0f);
    const Vec3 grey = glm::mix(glm::mix(OVERCAST, RAIN, deck.wet), STORM, deck.storm);
    return grey * day + NIGHT_SKY * nightScale * (0.8f - 0.4f * deck.storm);
}

AirVeil airVeil(const FrameInputs& in, Vec3 ambient) {
    struct Look {
        Vec3 tint;     // as radiance: the contrast curve warms it (see cloudBase)
        float gain;    // thickness per unit of the sky's fogginess
        float fixed;   // thickness whatever the fogginess
        float horizon; // 1: only toward the horizon
        float depth;   // optical depth toward the sun per unit of thickness
        Vec3 extinction;
    };
    constexpr Vec3 GREY{0.86f, 0.93f, 1.08f};
    constexpr Vec3 NEUTRAL{1.0f};
    constexpr Vec3 REDDENING{1.0f, 1.2f, 1.45f};
    // Smoke's fine soot takes the blue and the green out of the sun far more than dust does.
    constexpr Vec3 SOOT{1.0f, 1.55f, 2.3f};
    // By AirLook: clear, storm (its deck veils it), dust, fog, light fog, haze, mist, sand, smoke.
    // Haze is a milky whitening of the distance and the low sky that pales the sun; mist a
    // grey-white veil lying low; dust ochre and beige; smoke a grey-brown pall with a red sun.
    constexpr Look LOOKS[] = {
        {GREY, 0.0f, 0.0f, 0.0f, 7.0f, NEUTRAL},
        {GREY, 0.0f, 0.0f, 0.0f, 7.0f, NEUTRAL},
        {{1.3f, 0.9f, 0.44f}, 0.0f, 0.62f, 0.3f, 10.0f, REDDENING},
        {GREY, 1.05f, 0.0f, 0.0f, 7.0f, NEUTRAL},
        {GREY, 1.1f, 0.0f, 0.0f, 7.0f, NEUTRAL},
        {{1.02f, 1.02f, 1.06f}, 1.0f, 0.32f, 0.55f, 2.5f, NEUTRAL},
        {{0.84f, 0.88f, 0.95f}, 0.8f, 0.5f, 0.72f, 5.0f, NEUTRAL},
        {{1.12f, 0.84f, 0.52f}, 1.2f, 0.0f, 0.3f, 12.0f, REDDENING},
        {{0.74f, 0.64f, 0.56f}, 1.7f, 0.0f, 0.2f, 10.0f, SOOT},
    };
    const int index = std::clamp(static_cast<int>(in.weather.air), 0, static_cast<int>(std::size(LOOKS)) - 1);
    const Look& look = LOOKS[index];
    AirVeil v;
    v.amount = std::clamp(look.fixed + look.gain * std::clamp(in.fogginess, 0.0f, 1.0f), 0.0f, 0.95f);
    v.horizon = look.horizon;
    // By day lit from above and all round, a little brighter than the haze of the light
    // around; at night only as bright as what little light there is.
    const float day = smoothstep(-0.1f, 0.35f, glm::normalize(in.sunDirection).y);
    v.color = ambient * look.tint * glm::mix(0.8f, 1.4f, day);
    v.sun = glm::exp(-v.amount * look.depth * look.extinction);
    return v;
}

Vec3 flashSeen(const WeatherInputs& w) {
    // A return stroke and its restrikes: the light jumps between frames a few times a second.
    const auto tick = static_cast<uint32_t>(static_cast<int64_t>(std::floor(w.time * 24.0)) & 0xffffff);
    const float h = static_cast<float>(hash(tick) & 0xffffu) / 65535.0f;
    // Cold: bluer than the light's colour, which the picture's contrast curve would warm.
    constexpr Vec3 COLD{0.8f, 0.95f, 1.35f};
    return w.flash * COLD * (0.55f + 0.45f * h);
}

Vec3 flashOnGround(const WeatherInputs& w) {
    return flashSeen(w) * 0.015f;
}

bool isFlash(const FrameLight& light, const WeatherInputs& w) {
    return !light.point && w.flash != Vec3(0.0f) && light.color == w.flash &&
           light.vector == w.flashDirection;
}

Vec3 boltShift(Vec3 top, Vec3 camera, Vec3 forward, float halfWidth) {
    constexpr float TWO_PI = 6.28318531f;
    constexpr float NEAREST = 1500.0f, FARTHEST = 6000.0f;
    const Vec2 rel(top.x - camera.x, top.z - camera.z);
    const float distance = glm::length(rel);
    const float bearing = std::atan2(rel.x, rel.y);
    const float ahead = std::atan2(forward.x, forward.z);
    float off = std::remainder(bearing - ahead, TWO_PI);
    if (std::fabs(off) < halfWidth * 0.85f && distance <= FARTHEST) return Vec3(0.0f);
    // The strike's own place picks its place in view, so a bolt stays where it struck.
    const float u = glm::fract(bearing / TWO_PI * 3.0f + distance * 3.7e-4f);
    const float v = glm::fract(distance * 7.1e-4f + bearing * 0.37f);
    off = (u * 2.0f - 1.0f) * halfWidth * 0.75f;
    const float d = NEAREST + v * (FARTHEST - NEAREST);
    const Vec2 to = Vec2(camera.x, camera.z) + Vec2(std::sin(ahead + off), std::cos(ahead + off)) * d;
    return Vec3(to.x - top.x, 0.0f, to.y - top.z);
}

namespace {

float unit(uint32_t h) {
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

// Toward a point of the sky `off` radians beside the view's heading and `up` above the horizon.
Vec3 beside(Vec3 forward, float off, float up) {
    const float ahead = std::atan2(forward.x, forward.z) + off;
    return Vec3(std::sin(ahead) * std::cos(up), std::sin(up), std::cos(ahead) * std::cos(up));
}

} // namespace

Vec3 boltGlowDirection(const WeatherInputs& w, Vec3 camera, Vec3 forward, float halfWidth) {
    for (int b = 0; b < w.boltCount; ++b) {
        const BoltDraw& bolt = w.bolts[b];
        if (bolt.strokeCount <= 0) continue;
        const Vec3 top = w.boltPoints[w.boltStrokes[bolt.firstStroke].firstPoint];
        const Vec3 to = top + boltShift(top, camera, forward, halfWidth) - camera;
        if (glm::dot(to, to) > 1.0f) return glm::normalize(to);
    }
    // A flash whose bolts are gone (or drawn nowhere): a place in view picked by its heading,
    // which stays for the whole flash.
    const float heading = std::atan2(w.flashDirection.x, w.flashDirection.z);
    return beside(forward, (glm::fract(heading * 0.4775f) * 2.0f - 1.0f) * halfWidth * 0.6f, 0.3f);
}

StormFlicker stormFlicker(const WeatherInputs& w, Vec3 forward, float halfWidth) {
    // In slots of 1.7 s, three in five with a flicker of 0.1 to 0.3 s somewhere in the deck,
    // none while a strike lights it.
    constexpr double SLOT = 1.7;
    StormFlicker f;
    const float storm = std::clamp(w.storm, 0.0f, 1.0f);
    if (storm <= 0.0f || w.flash != Vec3(0.0f) || !std::isfinite(w.time)) return f;
    const double slot = std::floor(w.time / SLOT);
    const auto k = static_cast<uint32_t>(static_cast<int64_t>(slot) & 0xffffff);
    const uint32_t h = hash(k * 2654435761u ^ 0x5bd1e995u);
    if (unit(h) > 0.6f) return f;
    const float start = unit(hash(h)) * 1.3f, length = 0.1f + 0.2f * unit(hash(h + 1u));
    const float at = static_cast<float>(w.time - slot * SLOT);
    if (at < start || at > start + length) return f;
    const auto tick = static_cast<uint32_t>(static_cast<int64_t>(std::floor(w.time * 24.0)) & 0xffffff);
    f.light = Vec3(0.75f, 0.95f, 1.5f) * storm * (0.003f + 0.002f * unit(hash(tick ^ h)));
    f.direction = beside(forward, (unit(hash(h + 2u)) * 2.0f - 1.0f) * halfWidth * 0.8f,
                         0.12f + 0.3f * unit(hash(h + 3u)));
    return f;
}

float lightThroughClouds(const WeatherInputs& w) {
    return cloudDeck(w).direct;
}

bool cloudsShow(const WeatherInputs& w) {
    // clouds.frag: density = smoothstep(t, t + 0.28, n) with t = 1 - 1.15 coverage and noise n
    // of at most 1, discarded at 0.002 or less; alpha is the density times the opacity, and a
    // premultiplied layer with alpha under half an sRGB step of the darkest colour stores 0.
    const CloudDeck d = cloudDeck(w);
    const float densest = smoothstep(1.0f - d.coverage * 1.15f, 1.0f - d.coverage * 1.15f + 0.28f, 1.0f);
    // A small margin under the shader's own cut, for its rounding.
    return densest > 0.0019f && densest * d.opacity > 1e-4f;
}

struct WeatherPasses::Impl {
    TargetStorage storage; // first, so that its kept textures go last
    Pass clouds{PASS_CLOUDS}, cloudsAdd{PASS_CLOUDS}, particles{PASS_PARTICLES}, particlesAdd{PASS_PARTICLES},
        bolts{PASS_BOLTS}, boltsOver{PASS_BOLTS}, rays{PASS_GOD_RAYS}, raysAdd{PASS_GOD_RAYS},
        lens{PASS_LENS_DROPS}, contrast{PASS_CONTRAST};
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
    // the first time that set is drawn; and the god rays read from the scene's sRGB texture.
    static constexpr int COMPOSITE_PARTICLES = 1, COMPOSITE_RAYS = 2, COMPOSITE_LENS = 4,
                         COMPOSITE_CONTRAST = 8, COMPOSITE_CLOUDS = 16;
    Program composites[32];
    bool compositeFailed[32] = {};
    // By the layers laid over the scene as they read it: bit 0 the particles, bit 1 the clouds.
    // The composite's god rays in two steps: the bright parts round the sun, from the scene and
    // the layers over it (one program per layers laid), into an image of the rays' size, then
    // the walk over that image (raysWalk).
    Program raysLinear[4], raysWalk;
    bool raysLinearFailed[4] = {}, raysWalkFailed = false;
    bool useComposite = true;
    // Reads the scene's texture in the composite pass as its stored sRGB bytes, undecoded
    // (EXT_texture_sRGB_decode), where the driver has it; 0 when it does not.
    unsigned rawSampler = 0;
    // This frame's plan, from beginFrame.
    bool composite = false, planRays = false, planLens = false, planContrast = false, planParticles = false;
    // Whether the clouds draw, and whether the composite pass lays them over the sky.
    bool planClouds = false, foldClouds = false;
    Vec2 planSun{0.0f};
    ShaderSource shaderSource;
    std::function<void(const std::string&)> report;
    unsigned vao = 0;
    unsigned noise = 0;
    std::future<std::vector<uint8_t>> noiseJob;
    /// The noise texture, uploaded on first use.
    unsigned noiseTexture();
    unsigned boltVao = 0, boltVbo = 0;
    std::vector<float> boltVertices;
    // The picture's copy that image effects read, and the god rays' small image.
    unsigned chainFbo[2] = {}, chainTex[2] = {};
    int chainW[2] = {}, chainH[2] = {};
    int source = 0; ///< the chain image the next effect reads
    unsigned raysFbo = 0, raysTex = 0;
    // The rays' image that a steady view's walk fills over two frames while raysTex is shown.
    unsigned raysBackFbo = 0, raysBackTex = 0;
    int raysBackW = 0, raysBackH = 0;
    void swapRays() {
        std::swap(raysFbo, raysBackFbo);
        std::swap(raysTex, raysBackTex);
        std::swap(raysW, raysBackW);
        std::swap(raysH, raysBackH);
    }
    unsigned brightFbo = 0, brightTex = 0;
    int brightW = 0, brightH = 0;
    unsigned cloudFbo = 0, cloudTex = 0;
    int cloudW = 0, cloudH = 0;
    unsigned particleFbo = 0, particleTex = 0;
    int particleW = 0, particleH = 0;
    int raysW = 0, raysH = 0;

    const FrameInputs* in = nullptr;
    ViewSetup view;
    Mat4 invSky{1.0f};
    Vec3 sunLight{0.0f}, skyLight{0.0f}, moonLight{0.0f}, haze{0.0f};
    CloudDeck deck;
    Vec3 deckBase{0.0f};
    // Toward the clouds a strike lights, and a flicker inside the deck between strikes (its
    // light, 0 while none, and where): both set for the day's exposure, as the flash is.
    Vec3 boltGlowDir{0.0f, 1.0f, 0.0f};
    Vec3 flicker{0.0f}, flickerDir{0.0f, 1.0f, 0.0f};
    AirVeil air;
    glm::dvec2 cloudDrift{0.0}; ///< noise tiles, in [0, CLOUD_DRIFT_PERIOD)
    Vec2 cloudLookups[4] = {};  ///< each lookup's share of the drift, wrapped at its tile
    double lastTime = -1.0;
    bool skipInvisible = true;

    int cloudOctaves = 0, looks = 0, strokes = 0, raysWidth = 0;
    void drawBolts(Pass& pass);
    /// The effects one pass after another on the picture in `targetFbo`, through copies.
    void drawEffectChain(unsigned targetFbo);
    bool lensDrawn = false, contrastRan = false;

    static void describe(Pass& p, const char* vertex, const char* fragment, bool withGamma = false,
                         const char* defines = "") {
        p.vertex = vertex;
        p.fragment = fragment;
        p.withGamma = withGamma;
        p.defines = defines;
    }
    /// Whether the pass can draw: its program for this frame's colour space, built now if this
    /// is its first frame. A program that does not build is reported once and its pass left out.
    bool ready(Pass& p) {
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
    Program& use(Pass& pass) const {
        Program& p = in->colorSpace == 2 && pass.withGamma ? pass.gamma : pass.program;
        p.use();
        glUniform1f(p.uniform("uExposure"), view.exposure);
        return p;
    }
    /// A program of two passes' files that only some frames need, built the first time one does.
    bool readyFused(Program& p, bool& failed, Pass& pass, const char* defines) {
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
    unsigned curveTex = 0;
    Vec4 curveShapes[3] = {Vec4(-1.0f), Vec4(-1.0f), Vec4(-1.0f)};
    std::vector<uint8_t> curveTexels;
    void sizeTarget(unsigned& fbo, unsigned& tex, int& w, int& h, int wantW, int wantH,
                    GLenum format = GL_RGBA8) {
        if (fbo && w == wantW && h == wantH) return;
        if (!fbo) glGenFramebuffers(1, &fbo);
        storage.sizeColor(fbo, tex, format, wantW, wantH, w, h);
    }
    /// Binds a cleared premultiplied layer of the given size for drawing without blending;
    /// returns the framebuffer that was bound, to lay the layer over afterwards. Half floats
    /// keep the dark clouds and rain of a night apart from black, and a software rasteriser
    /// filters them up as they are, where sRGB bytes it would decode four texels a pixel: some
    /// 4 to 6% of a frame with weather.
    GLint beginLayer(unsigned& fbo, unsigned& tex, int& w, int& h, int wantW, int wantH) {
        GLint target = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
        sizeTarget(fbo, tex, w, h, wantW, wantH, GL_RGBA16F);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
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

unsigned WeatherPasses::Impl::curveTable() {
    const Vec4 shapes[3] = {in->weather.contrastRed, in->weather.contrastGreen, in->weather.contrastBlue};
    if (curveTex && std::equal(std::begin(shapes), std::end(shapes), std::begin(curveShapes)))
        return curveTex;
    std::copy(std::begin(shapes), std::end(shapes), std::begin(curveShapes));
    // The shader's curve (scurve.glsl), channel by channel, in the table's texels.
    for (int c = 0; c < 3; ++c) {
        const Vec4 shape = shapes[c];
        const float k = 4.0f * std::fabs(shape.x);
        float low = 0.0f, scale = 1.0f;
        curveEnds(shape, low, scale);
        for (int i = 0; i < CURVE_ENTRIES; ++i) {
            float v = static_cast<float>(i) / static_cast<float>(CURVE_ENTRIES - 1);
            if (shape.y > 0.0f) v = std::pow(v, 1.0f / shape.y);
            if (k >= 1e-4f) v = (1.0f / (1.0f + std::exp(-k * (v - 0.5f))) - low) * scale;
            curveTexels[static_cast<size_t>(i) * 4 + static_cast<size_t>(c)] = static_cast<uint8_t>(
                std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255.0f));
        }
    }
    if (!curveTex) {
        glGenTextures(1, &curveTex);
        glBindTexture(GL_TEXTURE_2D, curveTex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, CURVE_ENTRIES, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     curveTexels.data());
    } else {
        glBindTexture(GL_TEXTURE_2D, curveTex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, CURVE_ENTRIES, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        curveTexels.data());
    }
    return curveTex;
}

unsigned WeatherPasses::Impl::noiseTexture() {
    if (noise) return noise;
    const std::vector<uint8_t> texels = noiseJob.get();
    glGenTextures(1, &noise);
    glBindTexture(GL_TEXTURE_2D, noise);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, NOISE_SIZE, NOISE_SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
    // Bilinear only: a software rasteriser pays dearly for mipmapped lookups, and the layers
    // fade out toward the horizon before the noise would shimmer.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

    return noise;
}

Program* WeatherPasses::Impl::particleProgram(const float* density) {
    int set = 0;
    for (int i = 0; i < PARTICLE_LOOKS; ++i)
        if (density[i] > 0.0f) set |= 1 << i;
    const int gamma = in->colorSpace == 2 ? 1 : 0;
    Program& p = particleSets[gamma][set];
    if (p.valid()) return &p;
    if (particleSetFailed[gamma][set]) return nullptr;
    const std::string defines =
        (gamma ? "#define GAMMA_OUTPUT\n" : "") + particleLayerDefines(static_cast<unsigned>(set));
    std::string log;
    if (!p.build(shaderSource, "fullscreen.vert", "particles.frag", log, defines)) {
        particleSetFailed[gamma][set] = true;
        if (!particles.failed) report(log + "\nthe " + std::string(particles.name) + " pass is left out");
        particles.failed = true;
        return nullptr;
    }
    return &p;
}

Program* WeatherPasses::Impl::compositeProgram(int parts) {
    Program& p = composites[parts];
    if (p.valid()) return &p;
    if (compositeFailed[parts]) return nullptr;
    std::string defines;
    if (parts & COMPOSITE_PARTICLES) defines += "#define PARTICLES\n";
    if (parts & COMPOSITE_RAYS) defines += "#define RAYS\n";
    if (parts & COMPOSITE_LENS) defines += "#define LENS\n";
    if (parts & COMPOSITE_CONTRAST) defines += "#define CONTRAST\n";
    if (parts & COMPOSITE_CLOUDS) defines += "#define CLOUDS\n";
    if (rawSampler) defines += "#define RAW_SCENE\n";
    std::string log;
    if (!p.build(shaderSource, "fullscreen.vert", "composite.frag", log, defines)) {
        // The separate passes draw the same picture, one full-screen pass each.
        compositeFailed[parts] = true;
        report(log + "\nthe composite pass is left out; the weather's passes run one by one");
        return nullptr;
    }
    return &p;
}

void WeatherPasses::Impl::particleDensities(float* density, Vec4* color) const {
    for (int i = 0; i < PARTICLE_LOOKS; ++i) {
        const ParticleLayer& l = in->weather.particles[i];
        density[i] = l.drawn ? std::clamp(l.density, 0.0f, MAX_PARTICLE_DENSITY) : 0.0f;
        // Haze shares the mist's state but has no banks of it: only the air thickens.
        if (i == static_cast<int>(ParticleLook::Mist) && in->weather.air == AirLook::Haze) density[i] = 0.0f;
        color[i] = l.color;
    }
}

std::string particleLayerDefines(unsigned looks) {
    std::string calls;
    for (const ParticleLayerKind kind : {ParticleLayerKind::Veil, ParticleLayerKind::Falling})
        for (const ParticleLookRow& row : PARTICLE_LOOK_ROWS)
            if (row.kind == kind && (looks & (1u << static_cast<unsigned>(row.look)))) {
                calls += ' ';
                calls += row.layerFunction;
                calls += "(acc, v);";
            }
    return "#define PARTICLE_LAYERS(acc, v)" + calls + "\n";
}

WeatherPasses::WeatherPasses() : _impl(std::make_unique<Impl>()) {}

WeatherPasses::~WeatherPasses() {
    Impl& m = *_impl;
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.rawSampler) glDeleteSamplers(1, &m.rawSampler);
    if (m.boltVao) glDeleteVertexArrays(1, &m.boltVao);
    if (m.boltVbo) glDeleteBuffers(1, &m.boltVbo);
    if (m.noise) glDeleteTextures(1, &m.noise);
    if (m.curveTex) glDeleteTextures(1, &m.curveTex);
    for (unsigned* f : {&m.chainFbo[0], &m.chainFbo[1], &m.raysFbo, &m.raysBackFbo, &m.brightFbo, &m.cloudFbo,
                        &m.particleFbo})
        if (*f) glDeleteFramebuffers(1, f);
    for (unsigned* t : {&m.chainTex[0], &m.chainTex[1], &m.raysTex, &m.raysBackTex, &m.brightTex, &m.cloudTex,
                        &m.particleTex})
        if (*t) glDeleteTextures(1, t);
}

void WeatherPasses::init(const ShaderSource& source, const std::function<void(const std::string&)>& report,
                         bool skipInvisible, bool singleComposite) {
    Impl& m = *_impl;
    m.skipInvisible = skipInvisible;
    m.useComposite = singleComposite;
    m.shaderSource = source;
    m.report = report;
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions && !m.rawSampler; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name && std::strcmp(name, "GL_EXT_texture_sRGB_decode") == 0) {
            constexpr GLenum TEXTURE_SRGB_DECODE_EXT = 0x8A48, SKIP_DECODE_EXT = 0x8A4A;
            glGenSamplers(1, &m.rawSampler);
            glSamplerParameteri(m.rawSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glSamplerParameteri(m.rawSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glSamplerParameteri(m.rawSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glSamplerParameteri(m.rawSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glSamplerParameteri(m.rawSampler, TEXTURE_SRGB_DECODE_EXT, SKIP_DECODE_EXT);
        }
    }
    // The programs are built when a frame first needs them: a still of a clear day builds
    // neither the rain's nor the lightning's, and the first frame comes that much sooner.
    Impl::describe(m.clouds, "fullscreen.vert", "clouds.frag", true);
    Impl::describe(m.cloudsAdd, "fullscreen_far.vert", "overlay.frag");
    Impl::describe(m.particlesAdd, "fullscreen.vert", "overlay.frag");
    Impl::describe(m.bolts, "bolt.vert", "bolt.frag", true);
    Impl::describe(m.boltsOver, "bolt.vert", "bolt.frag", true, "#define SCENE_DEPTH\n");
    Impl::describe(m.rays, "fullscreen.vert", "godrays.frag");
    Impl::describe(m.raysAdd, "fullscreen.vert", "godrays_add.frag");
    Impl::describe(m.lens, "fullscreen.vert", "lensdrops.frag");
    Impl::describe(m.contrast, "fullscreen.vert", "SCurveContrast.frag");
    glGenVertexArrays(1, &m.vao);
    m.curveTexels.assign(static_cast<size_t>(CURVE_ENTRIES) * 4, 255);

    // The noise is worked out on another thread meanwhile and taken up by the first frame
    // that draws clouds or particles.
    m.noiseJob = std::async(std::launch::async, buildNoise);

    // Every bolt segment as one camera-facing quad; the buffer is sized for the most the
    // inputs can hold, so a storm never allocates.
    m.boltVertices.resize(static_cast<size_t>(WeatherInputs::MAX_BOLT_POINTS) * VERTS_PER_SEGMENT *
                          BOLT_FLOATS);
    glGenVertexArrays(1, &m.boltVao);
    glGenBuffers(1, &m.boltVbo);
    glBindVertexArray(m.boltVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.boltVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.boltVertices.size() * sizeof(float)), nullptr,
                 GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, BOLT_FLOATS * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, BOLT_FLOATS * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, BOLT_FLOATS * sizeof(float),
                          reinterpret_cast<void*>(7 * sizeof(float)));
    glBindVertexArray(0);
}

void WeatherPasses::beginFrame(const FrameInputs& in, const ViewSetup& view) {
    Impl& m = *_impl;
    m.in = &in;
    m.view = view;
    m.invSky = glm::inverse(view.skyViewProj);
    m.cloudOctaves = m.looks = m.strokes = m.raysWidth = 0;
    m.lensDrawn = m.contrastRan = false;

    // The light on clouds and particles: the sun (reddened and dimmed as it sets), the sky
    // around (as bright as the fog veil of the terrain), the moon by its phase.
    const Vec3 sun = glm::normalize(in.sunDirection);
    const float day = smoothstep(-0.1f, 0.35f, sun.y);
    const float sunUp = smoothstep(-0.04f, 0.04f, sun.y);
    const Vec3 lowSun(1.0f, 0.55f, 0.32f);
    const float intensity = std::max(in.dayIntensity, 0.0f);
    m.sunLight = glm::mix(lowSun, Vec3(1.0f), smoothstep(0.02f, 0.45f, sun.y)) * sunUp * intensity;
    m.deck = cloudDeck(in.weather);
    m.deckBase = cloudBase(in, m.deck, view.nightScale);
    // Under a closed deck the sun is a glow through it and the light around is its underside's.
    m.sunLight *= glm::mix(1.0f, m.deck.direct, m.deck.closed);
    m.skyLight = glm::mix(Vec3(0.055f, 0.058f, 0.062f) * day * intensity + NIGHT_SKY * 1.2f * view.nightScale,
                          m.deckBase, std::max(m.deck.closed, m.deck.coverage * 0.5f));
    m.haze = m.skyLight;
    m.air = airVeil(in, m.haze);
    m.sunLight *= m.air.sun;
    // Set for the day's exposure, as the night's floor is.
    m.moonLight = MOONLIGHT * clamp01(in.moonFraction) *
                  smoothstep(-0.02f, 0.1f, glm::normalize(in.moonDirection).y) * view.nightScale;

    float halfWidth = 0.0f;
    const Vec3 forward = m.ahead(halfWidth);
    if (in.weather.flash != Vec3(0.0f))
        m.boltGlowDir = boltGlowDirection(in.weather, view.cameraPosition, forward, halfWidth);
    const StormFlicker flicker = stormFlicker(in.weather, forward, halfWidth);
    m.flicker = flicker.light * view.nightScale;
    m.flickerDir = flicker.direction;

    // Clouds move with the wind, from the compass direction it blows from toward the opposite.
    const WeatherInputs& w = in.weather;
    double dt = m.lastTime < 0.0 ? 0.0 : w.time - m.lastTime;
    dt = std::clamp(dt, 0.0, 0.5);
    m.lastTime = w.time;
    const double toward = (static_cast<double>(w.windDegrees) + 180.0) * static_cast<double>(DEG);
    const double step =
        dt * static_cast<double>(std::max(w.windSpeed, 0.0f)) * CLOUD_DRIFT_GAIN / CLOUD_TILE_METRES;
    if (std::isfinite(step)) {
        m.cloudDrift += glm::dvec2(std::sin(toward), std::cos(toward)) * step;
        m.cloudDrift -= glm::floor(m.cloudDrift / CLOUD_DRIFT_PERIOD) * CLOUD_DRIFT_PERIOD;
    }
    // Wrapped before the drop to single precision, so that each lands in [0, 1] with fine steps.
    for (int i = 0; i < 4; ++i)
        m.cloudLookups[i] = Vec2(glm::fract(m.cloudDrift * CLOUD_LOOKUP_DRIFT[i]));

    // What meets over the scene at the end of the frame, and whether in one pass.
    m.planRays = m.raysWanted(m.planSun);
    m.planLens = w.lensDrops && w.lensWater > 0.0f;
    m.planContrast = w.contrast;
    float density[PARTICLE_LOOKS];
    Vec4 color[PARTICLE_LOOKS];
    m.particleDensities(density, color);
    bool anyLook = false;
    for (float d : density)
        anyLook = anyLook || d > 0.0f;
    m.planParticles = anyLook && !m.particles.failed && m.particleProgram(density);
    m.planClouds = m.deck.coverage > 0.0f && m.deck.opacity > 0.0f && (!m.skipInvisible || cloudsShow(w)) &&
                   m.ready(m.clouds);
    int parts = (m.planParticles ? Impl::COMPOSITE_PARTICLES : 0) | (m.planRays ? Impl::COMPOSITE_RAYS : 0) |
                (m.planLens ? Impl::COMPOSITE_LENS : 0) | (m.planContrast ? Impl::COMPOSITE_CONTRAST : 0);
    // The clouds join a composite pass that runs anyway; alone they blend straight into the target.
    const bool foldable = parts != 0 && m.planClouds && view.sceneDepth != 0;
    if (foldable) parts |= Impl::COMPOSITE_CLOUDS;
    m.composite = false;
    if (m.useComposite && parts != 0 && m.compositeProgram(parts)) {
        const int layers = (m.planParticles ? 1 : 0) | (foldable ? 2 : 0);
        Program& rays = m.raysLinear[layers];
        if (m.planRays && !rays.valid() && !m.raysLinearFailed[layers]) {
            std::string log, defines = "#define LINEAR_SOURCE\n#define BRIGHT_PASS\n";
            if (layers & 1) defines += "#define PARTICLES\n";
            if (layers & 2) defines += "#define CLOUDS\n";
            m.raysLinearFailed[layers] =
                !rays.build(m.shaderSource, "fullscreen.vert", "godrays.frag", log, defines);
            if (m.raysLinearFailed[layers])
                m.report(log + "\nthe composite pass is left out; the weather's passes run one by one");
        }
        if (m.planRays && !m.raysWalk.valid() && !m.raysWalkFailed) {
            std::string log;
            m.raysWalkFailed = !m.raysWalk.build(m.shaderSource, "fullscreen.vert", "godrays.frag", log,
                                                 "#define FROM_BRIGHT\n");
            if (m.raysWalkFailed)
                m.report(log + "\nthe composite pass is left out; the weather's passes run one by one");
        }
        m.composite = !m.planRays || (rays.valid() && m.raysWalk.valid());
    }
    m.foldClouds = m.composite && foldable;
}

bool WeatherPasses::foldsClouds() const {
    return _impl->foldClouds;
}

Vec2 WeatherPasses::cloudOffset() const {
    return Vec2(_impl->cloudDrift);
}

float WeatherPasses::cloudDriftPixels(Vec2 since) const {
    return _impl->cloudDriftPixelsSince(since);
}

float WeatherPasses::Impl::cloudDriftPixelsSince(Vec2 since) const {
    if (!cloudsShow(in->weather)) return 0.0f;
    // The drift wraps at its period: the shorter way round.
    constexpr float PERIOD = static_cast<float>(CLOUD_DRIFT_PERIOD);
    Vec2 d = Vec2(cloudDrift) - since;
    d -= glm::floor(d / PERIOD + 0.5f) * PERIOD;
    // clouds.frag: the sheet's point p = dir.xz / (dir.y + 0.08) / 4 + offset, which moves
    // least with the direction (so a drift moves farthest on screen) overhead, at 1/4.32 a radian.
    const float radians = glm::length(d) * 4.32f;
    const float pixel = 2.0f * std::tan(std::clamp(view.verticalFov, 1.0f, 179.0f) * 0.5f * DEG) /
                        static_cast<float>(std::max(view.height, 1));
    return radians / pixel;
}

bool WeatherPasses::composites() const {
    return _impl->composite;
}

void WeatherPasses::drawClouds() {
    Impl& m = *_impl;
    const WeatherInputs& w = m.in->weather;
    const float coverage = m.deck.coverage;
    if (!m.planClouds || (!m.foldClouds && !m.ready(m.cloudsAdd))) return;
    // Soft enough to be drawn small and filtered up: half the size in each direction, a third
    // on a picture large enough to keep at least MIN_LAYER_ROWS rows, where the layer is
    // among the costliest pixels of a cloudy frame.
    const int divisor = m.view.height / 3 >= MIN_LAYER_ROWS ? 3 : 2;
    const int cw = std::max(1, m.view.width / divisor), ch = std::max(1, m.view.height / divisor);
    const GLint target = m.beginLayer(m.cloudFbo, m.cloudTex, m.cloudW, m.cloudH, cw, ch);
    Program& p = m.use(m.clouds);
    m.lights(p);
    // The clouds catch the moon's light as they catch the sun's, by its share of the sun's
    // (phase and height), so that at the night's exposure they stand lit in the moonlit sky
    // instead of dark holes in it (the shader weighs the moon's light 0.25 to 0.5 against the
    // sun's 0.045 to 0.095); blue-heavy, because the contrast curve warms it (see cloudBase).
    const Vec3 moonOnClouds =
        m.moonLight + Vec3(0.62f, 0.78f, 1.08f) * moonLightShare(m.in->moonAltitude, m.in->moonFraction) *
                          0.5f * glm::mix(1.0f, m.deck.direct, m.deck.closed) * m.air.sun;
    glUniform3fv(p.uniform("uMoonLight"), 1, glm::value_ptr(moonOnClouds));
    m.cloudOctaves = CLOUD_OCTAVES[std::clamp(m.in->cloudQuality, 0, 2)];
    glUniform1i(p.uniform("uNoise"), NOISE_UNIT);
    glUniform1i(p.uniform("uOctaves"), m.cloudOctaves);
    glUniform1f(p.uniform("uCoverage"), coverage);
    glUniform1f(p.uniform("uOpacity"), m.deck.opacity);
    glUniform1f(p.uniform("uBrightness"), w.cloudBrightness);
    glUniform4f(p.uniform("uDeck"), m.deckBase.x, m.deckBase.y, m.deckBase.z, m.deck.closed);
    glUniform1f(p.uniform("uStorm"), m.deck.storm);
    glUniform3fv(p.uniform("uFlashDir"), 1, glm::value_ptr(m.boltGlowDir));
    glUniform3fv(p.uniform("uFlicker"), 1, glm::value_ptr(m.flicker));
    glUniform3fv(p.uniform("uFlickerDir"), 1, glm::value_ptr(m.flickerDir));
    glUniform2fv(p.uniform("uOffset"), 4, glm::value_ptr(m.cloudLookups[0]));
    glActiveTexture(GL_TEXTURE0 + NOISE_UNIT);
    glBindTexture(GL_TEXTURE_2D, m.noiseTexture());
    m.fullScreen();

    // At the far plane, like the sky: only where no ground was drawn; or by the composite pass,
    // where the scene's depth is the far plane's.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glViewport(0, 0, m.view.width, m.view.height);
    if (m.foldClouds) return;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Program& add = m.cloudsAdd.program;
    add.use();
    glActiveTexture(GL_TEXTURE0 + NOISE_UNIT);
    glBindTexture(GL_TEXTURE_2D, m.cloudTex);
    glUniform1i(add.uniform("uLayer"), NOISE_UNIT);
    m.fullScreen();
    glDisable(GL_DEPTH_TEST);
}

int WeatherPasses::Impl::buildBoltVertices() {
    const WeatherInputs& w = in->weather;
    const float tanHalf = std::tan(std::clamp(view.verticalFov, 1.0f, 179.0f) * 0.5f * DEG);
    const float pixelAngle = 2.0f * tanHalf / static_cast<float>(std::max(view.height, 1));
    float halfWidth = 0.0f;
    const Vec3 forward = ahead(halfWidth);
    size_t n = 0;
    strokes = 0;
    for (int b = 0; b < w.boltCount; ++b) {
        const BoltDraw& bolt = w.bolts[b];
        if (bolt.strokeCount <= 0) continue;
        const Vec3 shift = boltShift(w.boltPoints[w.boltStrokes[bolt.firstStroke].firstPoint],
                                     view.cameraPosition, forward, halfWidth);
        for (int s = bolt.firstStroke; s < bolt.firstStroke + bolt.strokeCount; ++s) {
            const BoltStroke& st = w.boltStrokes[s];
            ++strokes;
            for (int i = st.firstPoint; i + 1 < st.firstPoint + st.pointCount; ++i) {
                const Vec3 a = w.boltPoints[i] + shift, c = w.boltPoints[i + 1] + shift;
                const Vec3 mid = (a + c) * 0.5f;
                const float distance = std::max(glm::length(mid - view.cameraPosition), 1.0f);
                const float minWidth = MIN_BOLT_PIXELS * pixelAngle * distance;
                const float core = std::max(bolt.coreWidth * st.width, minWidth * 0.5f);
                const float glow = std::max(bolt.glowWidth * st.width, core * 3.0f);
                Vec3 side = glm::cross(c - a, mid - view.cameraPosition);
                const float length = glm::length(c - a);
                if (glm::dot(side, side) < 1e-12f || length <= 0.0f) continue;
                side = glm::normalize(side) * glow;
                // Each segment a capsule: its quad runs a glow's width past both ends, and the
                // round ends of neighbours meet at a joint without a notch between them.
                const Vec3 along = (c - a) / length * glow;
                const float span = length / glow;
                const float intensity =
                    bolt.brightness * std::sqrt(std::clamp(st.width, 0.05f, 1.0f)) * view.nightScale;
                const Vec3 corners[4] = {a - along - side, a - along + side, c + along - side,
                                         c + along + side};
                const float across[4] = {-1, 1, -1, 1};
                const float lengthwise[4] = {-1.0f, -1.0f, span + 1.0f, span + 1.0f};
                for (int k : {0, 1, 2, 1, 3, 2}) {
                    float* v = &boltVertices[n];
                    v[0] = corners[k].x;
                    v[1] = corners[k].y;
                    v[2] = corners[k].z;
                    v[3] = across[k];
                    v[4] = core / glow;
                    v[5] = intensity;
                    v[6] = static_cast<float>(b);
                    v[7] = lengthwise[k];
                    v[8] = span;
                    v[9] = 0.0f;
                    n += BOLT_FLOATS;
                }
            }
        }
    }
    return static_cast<int>(n / BOLT_FLOATS);
}

// Added onto the bound target, hidden by the hills: by the bound depth buffer, or (boltsOver)
// by the scene's depth texture.
void WeatherPasses::Impl::drawBolts(Pass& pass) {
    const WeatherInputs& w = in->weather;
    const int count = buildBoltVertices();
    if (count <= 0) return;
    Program& p = use(pass);
    glUniformMatrix4fv(p.uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(view.viewProj));
    Vec4 colors[WeatherInputs::MAX_BOLTS];
    for (int b = 0; b < w.boltCount; ++b)
        colors[b] = Vec4(w.bolts[b].color, 1.0f);
    glUniform4fv(p.uniform("uBoltColor"), w.boltCount, glm::value_ptr(colors[0]));
    const bool over = &pass == &boltsOver;
    if (over) {
        glActiveTexture(GL_TEXTURE4);
        glBindTexture(GL_TEXTURE_2D, view.sceneDepth);
        glUniform1i(p.uniform("uDepth"), 4);
        glActiveTexture(GL_TEXTURE0);
    }
    glBindVertexArray(boltVao);
    glBindBuffer(GL_ARRAY_BUFFER, boltVbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0,
                    static_cast<GLsizeiptr>(count) * BOLT_FLOATS * static_cast<GLsizeiptr>(sizeof(float)),
                    boltVertices.data());
    if (over) {
        glDisable(GL_DEPTH_TEST);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
    }
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDrawArrays(GL_TRIANGLES, 0, count);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

void WeatherPasses::drawParticles() {
    Impl& m = *_impl;
    const WeatherInputs& w = m.in->weather;
    float density[PARTICLE_LOOKS];
    Vec4 color[PARTICLE_LOOKS];
    m.particleDensities(density, color);
    for (float d : density)
        if (d > 0.0f) ++m.looks;
    if (m.looks == 0 || (!m.composite && !m.ready(m.particlesAdd))) return;
    Program* program = m.particles.failed ? nullptr : m.particleProgram(density);
    if (!program) return;
    // The layers are drawn small and filtered up: they are the costliest pixels of a wet
    // frame, and soft enough to lose little. Streaks and flakes keep half the size; veils
    // alone, with nothing sharp in front, a quarter. A small picture (a preview) keeps its
    // own size: there the finest streaks would shrink below their cells and read as noise.
    bool falling = false;
    for (const ParticleLookRow& row : PARTICLE_LOOK_ROWS)
        falling =
            falling || (row.kind == ParticleLayerKind::Falling && density[static_cast<int>(row.look)] > 0.0f);
    int divisor = falling ? 2 : 4;
    while (divisor > 1 && m.view.height / divisor < MIN_LAYER_ROWS)
        divisor /= 2;
    const int lw = std::max(1, m.view.width / divisor), lh = std::max(1, m.view.height / divisor);
    const GLint target = m.beginLayer(m.particleFbo, m.particleTex, m.particleW, m.particleH, lw, lh);
    Program& p = *program;
    p.use();
    glUniform1f(p.uniform("uExposure"), m.view.exposure);
    m.lights(p);
    // A closed deck hides the moon: what falls from it catches only what comes through.
    const Vec3 moonThrough = m.moonLight * glm::mix(1.0f, m.deck.direct, m.deck.closed);
    glUniform3fv(p.uniform("uMoonLight"), 1, glm::value_ptr(moonThrough));
    glUniform1fv(p.uniform("uDensity"), PARTICLE_LOOKS, density);
    glUniform4fv(p.uniform("uColor"), PARTICLE_LOOKS, glm::value_ptr(color[0]));
    glUniform1f(p.uniform("uTime"), static_cast<float>(std::fmod(w.time, 3600.0)));
    // Sizes in the shader are in the layer's own pixels, so a streak never falls between them.
    glUniform2f(p.uniform("uResolution"), static_cast<float>(m.view.width) / static_cast<float>(divisor),
                static_cast<float>(m.view.height) / static_cast<float>(divisor));
    // The wind across the view slants the streaks: its component along the camera's right.
    const Mat4 inv = m.invSky;
    const Vec3 right = glm::normalize(Vec3(inv * Vec4(1, 0, 1, 1)) - Vec3(inv * Vec4(0, 0, 1, 1)));
    const float toward = (w.windDegrees + 180.0f) * DEG;
    const Vec3 wind = Vec3(std::sin(toward), 0.0f, std::cos(toward)) * std::max(w.windSpeed, 0.0f);
    glUniform1f(p.uniform("uSlant"), std::clamp(glm::dot(wind, right) / 9.0f, -1.2f, 1.2f));
    // Its lookups move whole multiples of the base octave's drift, so they wrap with it.
    glUniform2fv(p.uniform("uOffset"), 1, glm::value_ptr(m.cloudLookups[0]));
    glUniform1f(p.uniform("uDrizzle"), w.drizzle ? 1.0f : 0.0f);
    glUniform1i(p.uniform("uNoise"), NOISE_UNIT);
    glActiveTexture(GL_TEXTURE0 + NOISE_UNIT);
    glBindTexture(GL_TEXTURE_2D, m.noiseTexture());
    m.fullScreen();

    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glViewport(0, 0, m.view.width, m.view.height);
    if (m.composite) return; // laid over in the composite pass
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Program& add = m.particlesAdd.program;
    add.use();
    glBindTexture(GL_TEXTURE_2D, m.particleTex);
    glUniform1i(add.uniform("uLayer"), NOISE_UNIT);
    m.fullScreen();
}

// Whether the god rays draw this frame: enabled, the sun up and in front of the camera, near
// enough to the picture; `sun` is its place on the picture (0..1).
bool WeatherPasses::Impl::raysWanted(Vec2& sun) const {
    const WeatherInputs& w = in->weather;
    if (!w.godRays || in->sunAltitude < -1.0f) return false;
    // Rays that would add nothing: no tint left (the sun set to its last degree or hidden by
    // the clouds, no intensity or colour), or a threshold whose knee no pixel of the picture
    // (at most 1) passes.
    if (!skipInvisible) return sunOnPicture(sun);
    const Vec3 tint = raysTint();
    if (std::max({tint.x, tint.y, tint.z}) <= 0.0f) return false;
    const Vec3 knee = w.godRaysThreshold * 0.8f;
    if (std::min({knee.x, knee.y, knee.z}) >= 1.0f) return false;
    return sunOnPicture(sun);
}

bool WeatherPasses::Impl::sunOnPicture(Vec2& sun) const {
    const Vec4 clip = view.skyViewProj * Vec4(glm::normalize(in->sunDirection), 1.0f);
    if (clip.w <= 0.0f) return false;
    sun = (Vec2(clip) / clip.w) * 0.5f + 0.5f;
    return sun.x >= -0.3f && sun.x <= 1.3f && sun.y >= -0.3f && sun.y <= 1.3f;
}

// The effects run as a chain: the picture is copied once, each effect reads the previous
// one's image and writes the next, and the last writes the renderer's target.
void WeatherPasses::Impl::nextTarget(int step, int steps, unsigned targetFbo) {
    if (step == steps - 1) {
        glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    } else {
        const int to = 1 - source;
        sizeTarget(chainFbo[to], chainTex[to], chainW[to], chainH[to], view.width, view.height);
        glBindFramebuffer(GL_FRAMEBUFFER, chainFbo[to]);
    }
    glViewport(0, 0, view.width, view.height);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, chainTex[source]);
}

// The cloud layer, for a pass that lays the clouds over the scene's texture itself (over its
// sky, which the texture's alpha tells from the ground).
void WeatherPasses::Impl::bindCloudLayer(Program& p) const {
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, cloudTex);
    glUniform1i(p.uniform("uClouds"), 3);
    glActiveTexture(GL_TEXTURE0);
}

void WeatherPasses::Impl::raysSize(int& rw, int& rh) const {
    const float scale = GOD_RAY_SCALE[std::clamp(in->weather.godRaysResolution, 0, 3)];
    rw = std::max(1, static_cast<int>(static_cast<float>(view.width) * scale));
    rh = std::max(1, static_cast<int>(static_cast<float>(view.height) * scale));
}

// `layer`, when given, is the particle layer still to be laid over the picture, and `cloudLayer`
// the cloud layer.
void WeatherPasses::Impl::drawGodRays(Vec2 sun, Program& p, unsigned picture, unsigned layer,
                                      unsigned cloudLayer, bool brightPass, float fromRow, float toRow) {
    const WeatherInputs& w = in->weather;
    int rw = 0, rh = 0;
    raysSize(rw, rh);
    // The bright parts in half floats: they are summed along each walk, where eight bits
    // would show as steps.
    if (brightPass)
        sizeTarget(brightFbo, brightTex, brightW, brightH, rw, rh, GL_RGBA16F);
    else
        sizeTarget(raysFbo, raysTex, raysW, raysH, rw, rh);
    raysWidth = rw;
    glBindFramebuffer(GL_FRAMEBUFFER, brightPass ? brightFbo : raysFbo);
    glViewport(0, 0, rw, rh);
    p.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, picture);
    glUniform1i(p.uniform("uPicture"), 0);
    if (layer) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, layer);
        glUniform1i(p.uniform("uParticles"), 1);
        glActiveTexture(GL_TEXTURE0);
    }
    if (cloudLayer) bindCloudLayer(p);
    glUniform2f(p.uniform("uSun"), sun.x, sun.y);
    glUniform1f(p.uniform("uAspect"), static_cast<float>(view.width) / static_cast<float>(view.height));
    glUniform3fv(p.uniform("uThreshold"), 1, glm::value_ptr(w.godRaysThreshold));
    // Fewer steps at the lower tiers: each step there spans more pixels anyway.
    glUniform1i(p.uniform("uSteps"), 12 + 6 * std::clamp(w.godRaysResolution, 0, 3));
    const int y0 = static_cast<int>(fromRow * static_cast<float>(rh)),
              y1 = static_cast<int>(toRow * static_cast<float>(rh));
    const bool part = y0 > 0 || y1 < rh;
    if (part) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, y0, rw, y1 - y0);
    }
    fullScreen();
    if (part) glDisable(GL_SCISSOR_TEST);
}

void WeatherPasses::drawImageEffects(unsigned targetFbo, unsigned sceneTexture, bool sceneChanged) {
    Impl& m = *_impl;
    const bool composited = m.composite && sceneTexture;
    if (composited)
        m.drawComposite(targetFbo, sceneTexture, sceneChanged);
    else
        m.drawEffectChain(targetFbo);
    // The bolts last, onto the finished picture, so that the scene's texture keeps the
    // background alone and stays valid from frame to frame while they flicker; added in linear
    // light, where the target's depth hides them behind the hills (a composited picture's
    // target has none: the scene's depth texture does).
    Pass& bolts = composited ? m.boltsOver : m.bolts;
    if (m.in->weather.boltCount > 0 && (!composited || m.view.sceneDepth != 0) && m.ready(bolts)) {
        const bool srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
        glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
        glViewport(0, 0, m.view.width, m.view.height);
        glEnable(GL_FRAMEBUFFER_SRGB);
        m.drawBolts(bolts);
        if (!srgb) glDisable(GL_FRAMEBUFFER_SRGB);
    }
}

void WeatherPasses::Impl::drawEffectChain(unsigned targetFbo) {
    const WeatherInputs& w = in->weather;
    raysKept = false;
    Vec2 sun(0.0f);
    const bool withRays = raysWanted(sun) && ready(rays) && ready(raysAdd);
    const bool withLens = w.lensDrops && w.lensWater > 0.0f && ready(lens);
    const bool withContrast = w.contrast && ready(contrast);
    constexpr const char* WITH_CONTRAST = "#define WITH_CONTRAST\n";
    const bool lensFused =
        withLens && withContrast && readyFused(lensContrast, lensContrastFailed, lens, WITH_CONTRAST);
    const bool raysFused = withRays && !withLens && withContrast &&
                           readyFused(raysContrast, raysContrastFailed, raysAdd, WITH_CONTRAST);
    const bool fused = lensFused || raysFused;
    const int steps = int(withRays) + int(withLens) + int(withContrast && !fused);
    // The effects work on the picture as it is shown: the target's sRGB bytes, read and
    // written as they stand.
    const bool srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_FRAMEBUFFER_SRGB);
    if (steps > 0) {
        source = 0;
        sizeTarget(chainFbo[0], chainTex[0], chainW[0], chainH[0], view.width, view.height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, targetFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, chainFbo[0]);
        glBlitFramebuffer(0, 0, view.width, view.height, 0, 0, view.width, view.height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    int step = 0;
    auto advance = [&] {
        ++step;
        source = 1 - source;
    };
    if (withRays) {
        drawGodRays(sun, rays.program, chainTex[source]);
        nextTarget(step, steps, targetFbo);
        Program& a = raysFused ? raysContrast : raysAdd.program;
        a.use();
        glUniform1i(a.uniform("uPicture"), 0);
        if (raysFused) contrastUniforms(a);
        glUniform1i(a.uniform("uRays"), 1);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, raysTex);
        const Vec3 tint = raysTint();
        glUniform3fv(a.uniform("uTint"), 1, glm::value_ptr(tint));
        fullScreen();
        advance();
    }
    if (withLens) {
        nextTarget(step, steps, targetFbo);
        Program& p = lensFused ? lensContrast : lens.program;
        p.use();
        glUniform1i(p.uniform("uPicture"), 0);
        if (lensFused) contrastUniforms(p);
        lensUniforms(p);
        fullScreen();
        lensDrawn = true;
        advance();
    }
    if (withContrast && fused) {
        contrastRan = true;
    } else if (withContrast) {
        nextTarget(step, steps, targetFbo);
        Program& p = contrast.program;
        p.use();
        glUniform1i(p.uniform("_MainTex"), 0);
        contrastUniforms(p);
        fullScreen();
        contrastRan = true;
        advance();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    glViewport(0, 0, view.width, view.height);
    glActiveTexture(GL_TEXTURE0);
    if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
}

void WeatherPasses::Impl::lensUniforms(Program& p) const {
    const WeatherInputs& w = in->weather;
    glUniform1f(p.uniform("_Speed"), w.lensSpeed);
    glUniform1f(p.uniform("_WaterAmount"), w.lensWater);
    glUniform1f(p.uniform("_BumpAmt"), w.lensBump);
    // Drizzle mists the glass with drops a third the size of rain's.
    glUniform1f(p.uniform("uLensCells"), w.drizzle ? 3.0f : 1.0f);
    glUniform1f(p.uniform("uTime"), static_cast<float>(std::fmod(w.time, 3600.0)));
    glUniform2f(p.uniform("uResolution"), static_cast<float>(view.width), static_cast<float>(view.height));
}

// The rays' image in two steps: the bright parts once a texel of it, then the walk over them.
// In a steady view (the scene's texture kept, the sun where it was on the picture) they are
// soft and change only as the clouds drift across the sun, so the two steps are spread over
// frames: the bright parts in one, the walk's lower half in the next and its upper half in the
// third, into an image behind the one on show that takes its place once whole, so the halves
// meet without a seam and the rays lag their sources by at most RAYS_PHASES frames. Anything
// else draws both at once.
void WeatherPasses::Impl::updateRays(unsigned sceneTexture, bool sceneChanged) {
    int rw = 0, rh = 0;
    raysSize(rw, rh);
    const Vec2 moved = glm::abs(planSun - raysKeptSun) * Vec2(static_cast<float>(rw), static_cast<float>(rh));
    const WeatherInputs& w = in->weather;
    // Falling particles change the bright parts from frame to frame, and so does a change of
    // the clouds' cover or of the rays' own threshold.
    const bool steady = raysKept && !sceneChanged && !planParticles && rw == raysW && rh == raysH &&
                        std::max(moved.x, moved.y) <= RAYS_SUN_DRIFT &&
                        deck.coverage == raysKeptDeck.coverage && deck.opacity == raysKeptDeck.opacity &&
                        w.godRaysThreshold == raysKeptThreshold && foldClouds == raysKeptFolded &&
                        cloudDriftPixelsSince(raysKeptDrift) <= RAYS_CLOUD_DRIFT;
    Program& bright = raysLinear[(planParticles ? 1 : 0) | (foldClouds ? 2 : 0)];
    auto brightParts = [&] {
        drawGodRays(raysKeptSun, bright, sceneTexture, planParticles ? particleTex : 0,
                    foldClouds ? cloudTex : 0, true);
    };
    if (!steady) {
        raysKeptSun = planSun;
        raysKeptDeck = deck;
        raysKeptThreshold = w.godRaysThreshold;
        raysKeptFolded = foldClouds;
        raysKeptDrift = Vec2(cloudDrift);
        // The image behind is sized now, so that a steady view's frames make no storage.
        sizeTarget(raysBackFbo, raysBackTex, raysBackW, raysBackH, rw, rh);
        brightParts();
        drawGodRays(raysKeptSun, raysWalk, brightTex, 0, 0);
        raysKept = true;
        raysPhase = 0;
        return;
    }
    raysWidth = rw;
    if (raysPhase == 0) {
        raysKeptDrift = Vec2(cloudDrift);
        brightParts();
    } else {
        // Into the image behind the one on show, which takes its place once whole.
        swapRays();
        drawGodRays(raysKeptSun, raysWalk, brightTex, 0, 0, raysPhase == 1 ? 0.0f : 0.5f,
                    raysPhase == 1 ? 0.5f : 1.0f);
        if (raysPhase == 1) swapRays();
    }
    raysPhase = (raysPhase + 1) % RAYS_PHASES;
}

// The scene is in its own texture: the god rays' small image reads it, and one pass lays the
// particle layer, the rays, the lens drops and the contrast curve over it into the target.
void WeatherPasses::Impl::drawComposite(unsigned targetFbo, unsigned sceneTexture, bool sceneChanged) {
    const bool srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    if (planRays)
        updateRays(sceneTexture, sceneChanged);
    else
        raysKept = false;
    const int parts = (planParticles ? COMPOSITE_PARTICLES : 0) | (planRays ? COMPOSITE_RAYS : 0) |
                      (planLens ? COMPOSITE_LENS : 0) | (planContrast ? COMPOSITE_CONTRAST : 0) |
                      (foldClouds ? COMPOSITE_CLOUDS : 0);
    Program& p = composites[parts];
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    glViewport(0, 0, view.width, view.height);
    p.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneTexture);
    glBindSampler(0, rawSampler);
    glUniform1i(p.uniform("uPicture"), 0);
    if (planParticles) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, particleTex);
        glUniform1i(p.uniform("uParticles"), 1);
    }
    if (foldClouds) bindCloudLayer(p);
    if (planRays) {
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, raysTex);
        glUniform1i(p.uniform("uRays"), 2);
        const Vec3 tint = raysTint();
        glUniform3fv(p.uniform("uTint"), 1, glm::value_ptr(tint));
    }
    if (planLens) {
        lensUniforms(p);
        lensDrawn = true;
    }
    if (planContrast) {
        glActiveTexture(GL_TEXTURE0 + CURVE_UNIT);
        glBindTexture(GL_TEXTURE_2D, curveTable());
        glUniform1i(p.uniform("uCurve"), CURVE_UNIT);
        contrastRan = true;
    }
    fullScreen();
    glBindSampler(0, 0);
    glActiveTexture(GL_TEXTURE0);
    if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
}

bool WeatherPasses::usingFallback(std::string_view pass) const {
    const Impl& m = *_impl;
    for (const Pass* p : {&m.clouds, &m.cloudsAdd, &m.particles, &m.particlesAdd, &m.bolts, &m.boltsOver,
                          &m.rays, &m.raysAdd, &m.lens, &m.contrast})
        if (p->name == pass && p->failed) return true;
    return false;
}

int WeatherPasses::cloudOctavesDrawn() const {
    return _impl->cloudOctaves;
}
int WeatherPasses::particleLooksDrawn() const {
    return _impl->looks;
}
int WeatherPasses::boltStrokesDrawn() const {
    return _impl->strokes;
}
int WeatherPasses::targetStorageMade() const {
    return _impl->storage.made();
}

int WeatherPasses::godRayWidth() const {
    return _impl->raysWidth;
}
bool WeatherPasses::lensDropsDrawn() const {
    return _impl->lensDrawn;
}
bool WeatherPasses::contrastDrawn() const {
    return _impl->contrastRan;
}

} // namespace nimbrel::render
