// The scene renderer as its files share it: the constants of its passes, a pass's programs,
// what every view shares (RendererResources) and a view's own state (SceneRenderer::Impl).
// Only the renderer's own files include it.
#pragma once

#include "render/Atmosphere.h"
#include "render/Gl.h"
#include "render/GlObjects.h"
#include "render/PictureWatch.h"
#include "render/RenderMath.h"
#include "render/SceneRenderer.h"
#include "render/TargetStorage.h"
#include "render/Terrain.h"
#include "render/WeatherPasses.h"

#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace nimbrel::render {

// Scene light to pixel by day: the sun's illuminance is 1, so a clear day's sky reads about
// 0.1. Darker skies raise it by exposureGain (SkyValues.h).
constexpr float EXPOSURE = 10.0f;
// Airglow and starlight scattered in the air, as the deep night shows it (at its exposure):
// what the sky keeps when the sun is far below.
constexpr Vec3 NIGHT_SKY{0.0011f, 0.0016f, 0.0032f};
// The sun disc's luminance against the sky's (far brighter: it saturates to white at noon).
constexpr float SUN_DISC_GAIN = 40.0f;
// The full moon's surface against the clear day sky's luminance (about 2500 against 6000
// cd/m2), coloured a little warm; shown no brighter than MOON_PEAK before the tone curve, so
// that its markings stay when the night's exposure would burn it white.
constexpr Vec3 MOON_SURFACE{0.034f, 0.033f, 0.031f};
constexpr float MOON_PEAK = 1.4f;
// The moonlit sky: sunlight's blue sky, dimmed by the moon's share of the sun's light.
constexpr Vec3 MOON_SKY{0.018f, 0.035f, 0.075f};
// Moonlight on the ground, per unit of the moon's share: sunlight less a little red.
constexpr Vec3 MOONLIGHT{0.9f, 0.95f, 1.0f};
// The lighting table's ambient and glow luminances added, under a clear sky with the sun 20
// degrees up: the brightness of 1 on SkyValues.h's scale.
constexpr float DAY_SKY = 0.060f;
constexpr float TERRAIN_RADIUS = 18000.0f;
constexpr float TERRAIN_INNER = 2.0f;
constexpr int TERRAIN_RINGS = 80;
constexpr int TERRAIN_SEGMENTS = 240;
constexpr int TERRAIN_SECTORS = 24;
constexpr int MAX_TERRAIN_CHUNKS = 4 * TERRAIN_SECTORS;
constexpr int DETAIL_SIZE = 256;
// The skyline's band: the horizon map's elevations seen from the centre toward the sectors
// on either side of each direction in view, widened by SKYLINE_MARGIN degrees (the skyline
// between two sectors' directions, a camera above its stand); drawn multisampled when it
// fits in BAND_SHARE_PERCENT of the picture's rows.
constexpr float SKYLINE_MARGIN = 0.6f;
constexpr int BAND_SHARE_PERCENT = 30;
constexpr int BAND_SAMPLES = 4;
// The horizon search shared among threads by rings, in parts of about equal work: the
// innermost rings, where the vertices lie close together, search only a few of theirs.
constexpr int HORIZON_THREADS = 6;
constexpr int HORIZON_SPLITS[HORIZON_THREADS + 1] = {0, 22, 36, 48, 59, 70, TERRAIN_RINGS + 1};
constexpr int SKY_SEGMENTS[3][2] = {{24, 12}, {48, 24}, {96, 48}}; // azimuth x elevation, by mesh quality
// The clouds' drift that redraws a cached background: a quarter of a pixel, as the picture's
// other slow movements (PictureWatch).
constexpr float BACKGROUND_DRIFT_PIXELS = 0.25f;
// Sirius, less a margin: below this limit no star shows.
constexpr float BRIGHTEST_STAR = -2.0f;
// How far past the limit a point of light still shows a little (the star shader's fade).
constexpr float LIMIT_FADE = 0.2f;
// The Milky Way's light at its brightest, in Sagittarius, under a dark sky: some three times
// the night floor's own (NIGHT_SKY), whiter, as the eye sees the star clouds there.
constexpr Vec3 MILKY_WAY{0.0045f, 0.0049f, 0.0056f};
// Each planet's light by Planet (a star's is its colour index's, starColor): Mercury a warm
// grey, Venus white, Mars reddish, Jupiter and Saturn creamy (Saturn the yellower).
constexpr Vec3 PLANET_COLORS[PLANET_COUNT] = {{1.0f, 0.90f, 0.80f},
                                              {1.0f, 1.0f, 0.97f},
                                              {1.0f, 0.52f, 0.30f},
                                              {1.0f, 0.93f, 0.80f},
                                              {1.0f, 0.88f, 0.66f}};
// A planet's vertex: its direction, its magnitude and its colour.
constexpr int PLANET_FLOATS = 7;

// A pass's programs: one per variant of its shaders (defines), each built when a frame first
// draws with it.
struct ScenePass {
    static constexpr int MAX_VARIANTS = 6;
    std::string_view name;
    const char* vertex = nullptr;
    const char* fragment = nullptr;
    const char* const* defines = nullptr;
    int variantCount = 0;
    Program variants[MAX_VARIANTS];
    bool fallback = false;
};

// The GL objects of the background's passes, a unit each, made by its builder in
// RendererResources and deleted with it.

// The sky's dome, one mesh per mesh quality.
struct SkyDomes {
    GlVertexArray vao[3];
    GlBuffer vbo[3], ibo[3];
    int count[3] = {};
};
// The catalogue's stars, and the planets, the frame's own each time they are drawn.
struct StarPoints {
    GlVertexArray starVao, planetVao;
    GlBuffer starVbo, planetVbo;
    int starCount = 0;
};
// The sun's and the moon's quads, placed each frame.
struct DiscQuads {
    GlVertexArray vao[2];
    GlBuffer vbo[2];
};
// The terrain's mesh with its horizon map, its culling chunks and the ground's detail texture;
// the skyline seen from the camera's stand toward each of the horizon map's sectors (degrees).
struct TerrainGeometry {
    GlVertexArray vao;
    GlBuffer vbo, ibo, horizonVbo;
    TerrainChunk chunks[MAX_TERRAIN_CHUNKS];
    int chunkCount = 0;
    GlTexture detail;
    float skyline[HORIZON_SECTORS] = {};
};

// The skyline's band: drawn again multisampled (ms*), resolved into `color`, then copied over
// the same rows of the background. Scratch of one background's drawing, so one serves every
// view, grown to the widest and tallest band asked for; `samples` below 2: no smoothing.
struct SkylineBand {
    GlFramebuffer msFbo, fbo;
    GlRenderbuffer msColor, msDepth, color;
    int samples = 0, width = 0, rows = 0;
};

// What every view shares: the programs, the landscape's mesh, horizon map and detail texture,
// the sky's meshes, the stars, the sky tables (the frame's: a second view of the same frame
// finds them built) and the weather's own.
struct RendererResources {
    RendererResources() = default;
    RendererResources(const RendererResources&) = delete;
    RendererResources& operator=(const RendererResources&) = delete;
    void init();
    /// The parts init makes: the sky's meshes (one per mesh quality), the stars' and planets'
    /// points, the sun's and moon's quads, and the terrain's mesh, horizon map and detail
    /// texture as `start` worked them out.
    void buildSkyDomes();
    void buildStars();
    void buildDiscs();
    void buildTerrain(RendererStart& start);
    void report(const std::string& text) const {
        if (desc.report)
            desc.report(text);
        else
            std::fprintf(stderr, "nimbrel: %s\n", text.c_str());
    }

    RendererDesc desc;
    Atmosphere atmosphere;
    Program plain;
    bool plainOk = false, plainTried = false;
    ScenePass sky{PASS_SKY}, stars{PASS_STARS}, sun{PASS_SUN}, moon{PASS_MOON}, terrain{PASS_TERRAIN};
    SkyDomes skyDomes;
    StarPoints starPoints;
    DiscQuads discQuads;
    TerrainGeometry terrainGeometry;
    SkylineBand band;
    std::shared_ptr<WeatherResources> weather;
};

struct SceneRenderer::Impl {
    explicit Impl(std::shared_ptr<RendererResources> r) : res(std::move(r)), weather(res->weather) {}
    std::shared_ptr<RendererResources> res;
    const RendererDesc& desc = res->desc;
    Atmosphere& atmosphere = res->atmosphere;
    Program& plain = res->plain;
    bool &plainOk = res->plainOk, &plainTried = res->plainTried;
    ScenePass &sky = res->sky, &stars = res->stars, &sun = res->sun, &moon = res->moon,
              &terrain = res->terrain;
    const GlVertexArray (&skyVao)[3] = res->skyDomes.vao;
    const int (&skyCount)[3] = res->skyDomes.count;
    const GlVertexArray &starVao = res->starPoints.starVao, &planetVao = res->starPoints.planetVao;
    const GlBuffer& planetVbo = res->starPoints.planetVbo;
    const GlVertexArray (&discVao)[2] = res->discQuads.vao;
    const GlBuffer (&discVbo)[2] = res->discQuads.vbo;
    const GlVertexArray& terrainVao = res->terrainGeometry.vao;
    const TerrainChunk (&terrainChunks)[MAX_TERRAIN_CHUNKS] = res->terrainGeometry.chunks;
    const int& terrainChunkCount = res->terrainGeometry.chunkCount;
    const GlTexture& detail = res->terrainGeometry.detail;
    const float (&skyline)[HORIZON_SECTORS] = res->terrainGeometry.skyline;
    const int& starCount = res->starPoints.starCount;
    int terrainTriangles = 0;
    TargetStorage storage; // before the targets, so that its kept storage goes after them
    GlFramebuffer fbo;
    GlRenderbuffer color, depth;
    // The scene of a frame that ends in the weather's composite pass (which writes `fbo`).
    // Its depth is a texture of its own: the composite pass reads it to lay the clouds over
    // the sky alone, and the target it writes must not hold it.
    GlFramebuffer sceneFbo;
    GlTexture sceneTex, sceneDepth;
    SkylineBand& band = res->band;
    // The rows of the band this view's height allows (BAND_SHARE_PERCENT of them), and those
    // its last background smoothed.
    int bandCapacity = 0, bandRows = 0;
    int width = 0, height = 0;
    int starsDrawn = 0;
    int planetsDrawn = 0;
    // This frame's exposure (the day's times the gain the sky's brightness gives) and its gain.
    float exposure = EXPOSURE;
    float exposureGain = 1.0f;
    // The frame's sky brightness (SkyValues.h's scale) and the moon's share of it.
    float skyLight = 1.0f;
    float moonShare = 0.0f;
    // How bright the fog veil is, on the same scale, with the weather's and the settings' dimming.
    float hazeLight = 0.0f;
    Vec3 haze{0.0f}; ///< the fog veil's colour (setCommon's uHazeColor)
    float skyUnscale = 1.0f;
    float framedFov = 60.0f; // the frame's vertical field, degrees (render/Framing.h)
    WeatherPasses weather;
    bool frameComposites = false;
    // The background left in the scene's texture (and the depth buffer) by the last frame that
    // drew it, what it was drawn from, and where its clouds were then.
    bool backgroundValid = false, redrewBackground = true;
    PictureWatch backgroundWatch{PictureWatch::Scope::Background};
    Vec2 backgroundClouds{0.0f};
    int backgroundSkyBuilds = 0;
    bool backgroundHasClouds = false;

    void report(const std::string& text) const { res->report(text); }
    /// Whether the pass draws with its own program of that variant, built now if this is its
    /// first frame; one that does not build is reported and the pass draws plain from then on.
    bool ready(ScenePass& p, int variant) {
        if (p.fallback || variant < 0 || variant >= p.variantCount) return false;
        Program& program = p.variants[variant];
        if (program.valid()) return true;
        std::string log;
        p.fallback = !program.build(desc.shaderSource, p.vertex, p.fragment, log, p.defines[variant]);
        if (p.fallback)
            report(log + "\nthe " + std::string(p.name) + " pass draws with the plain pass instead");
        return !p.fallback;
    }
    /// The plain program, built the first time a pass falls back to it.
    bool plainReady() {
        if (plainTried) return plainOk;
        plainTried = true;
        std::string log;
        plainOk = plain.build(desc.shaderSource, "plain.vert", "plain.frag", log);
        if (!plainOk) report(log + "\npasses whose shaders fail draw nothing");
        return plainOk;
    }
    void resize(int w, int h);
    /// The frame's set-up at this size and, unless the cached one still holds, its background (sky tables,
    /// terrain, sky, stars, sun, moon, clouds); then drawLayers, what is drawn over it every frame.
    void draw(const FrameInputs& in, int w, int h);
    void drawLayers();
    /// The terrain, the sky, the stars, the sun and the moon, seen through these matrices.
    void drawBackground(const FrameInputs& in, const Mat4& terrainMvp, const Mat4& skyMvp);
    /// The background's passes, in its order: the terrain (near ground first, so that the sky
    /// behind it fails the depth test before it is shaded), the sky dome just inside the far
    /// plane, the stars and planets, the sun's and the moon's discs.
    void drawGround(const FrameInputs& in, const Mat4& terrainMvp, int gamma);
    void drawSkyDome(const FrameInputs& in, const Mat4& skyMvp, int gamma, float magnitudeLimit,
                     const glm::mat3& toWorld);
    void drawStars(const FrameInputs& in, const Mat4& skyMvp, float magnitudeLimit, const glm::mat3& toWorld);
    void drawDiscs(const FrameInputs& in, const Mat4& skyMvp, int gamma);
    /// Draws the band of rows where the skyline can stand again, multisampled, over the
    /// background just drawn.
    void smoothSkyline(const FrameInputs& in, Vec3 forward, const Mat4& terrainMvp, const Mat4& skyMvp);
    void sizeBand();
    bool backgroundWanted(const FrameInputs& in);
    void backgroundDrawn(const FrameInputs& in);
    void setCommon(Program& p, const FrameInputs& in);
    void drawTerrain(const Mat4& mvp);
    /// The program a pass draws with now, or null when it draws nothing.
    Program* programOf(ScenePass& p, int variant, const Mat4& mvp, Vec4 plainColor) {
        if (ready(p, variant)) {
            p.variants[variant].use();
            return &p.variants[variant];
        }
        if (!plainReady()) return nullptr;
        plain.use();
        glUniformMatrix4fv(plain.uniform("uMvp"), 1, GL_FALSE, glm::value_ptr(mvp));
        // Plain colours are given as they show; the target stores linear light.
        glUniform4f(plain.uniform("uPlainColor"), std::pow(plainColor.x, 2.2f), std::pow(plainColor.y, 2.2f),
                    std::pow(plainColor.z, 2.2f), plainColor.w);
        return nullptr;
    }
};

struct RendererStart {
    std::future<TerrainMesh> mesh;
    std::future<std::vector<uint8_t>> horizons;
    std::future<std::vector<std::vector<uint8_t>>> detail;
};

} // namespace nimbrel::render
