#include "render/SceneRenderer.h"

#include "render/Atmosphere.h"
#include "render/BrightStars.h"
#include "render/Framing.h"
#include "render/Gl.h"
#include "render/PictureWatch.h"
#include "render/SkyValues.h"
#include "render/TargetStorage.h"
#include "render/Terrain.h"
#include "render/WeatherPasses.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <iterator>

namespace nimbrel::render {

namespace {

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
// Rings where the culling bands end: about 30 m, 300 m and 3 km out.
const std::vector<int> TERRAIN_BANDS = {24, 44, 64};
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
constexpr float DEG = 3.14159265358979f / 180.0f;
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
struct Pass {
    static constexpr int MAX_VARIANTS = 6;
    std::string_view name;
    const char* vertex = nullptr;
    const char* fragment = nullptr;
    const char* const* defines = nullptr;
    int variantCount = 0;
    Program variants[MAX_VARIANTS];
    bool fallback = false;
};

constexpr const char* GAMMA = "#define GAMMA_OUTPUT\n";
const char* const SKY_VARIANTS[] = {"", "#define PER_PIXEL\n", GAMMA,
                                    "#define GAMMA_OUTPUT\n#define PER_PIXEL\n"};
const char* const TERRAIN_VARIANTS[] = {"",
                                        "#define BUMP\n",
                                        "#define BUMP\n#define SPECULAR\n",
                                        GAMMA,
                                        "#define GAMMA_OUTPUT\n#define BUMP\n",
                                        "#define GAMMA_OUTPUT\n#define BUMP\n#define SPECULAR\n"};
const char* const DISC_VARIANTS[] = {"", GAMMA};
const char* const ONE_VARIANT[] = {""};

template <size_t N>
void describe(Pass& p, const char* vs, const char* fs, const char* const (&variants)[N]) {
    static_assert(N <= Pass::MAX_VARIANTS);
    p.vertex = vs;
    p.fragment = fs;
    p.defines = variants;
    p.variantCount = static_cast<int>(N);
}

float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

void perpendicularBasis(Vec3 d, Vec3& right, Vec3& up) {
    const Vec3 ref = std::fabs(d.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    up = glm::normalize(ref - d * glm::dot(d, ref));
    right = glm::normalize(glm::cross(up, d));
}

// The smaller levels of a square RGBA8 texture whose size is a power of two, each texel the
// mean of the four under it: what the driver's own mipmap building gives, without the
// shaders a software rasteriser compiles for it on first use (a tenth of a second).
void mipLevels(int size, std::vector<std::vector<uint8_t>>& levels) {
    for (int s = size / 2; s >= 1; s /= 2) {
        const std::vector<uint8_t>& from = levels.back();
        const size_t fromRow = static_cast<size_t>(s) * 2 * 4;
        std::vector<uint8_t> to(static_cast<size_t>(s) * static_cast<size_t>(s) * 4);
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x)
                for (int c = 0; c < 4; ++c) {
                    const size_t i = static_cast<size_t>(y) * 2 * fromRow + static_cast<size_t>(x) * 8 +
                                     static_cast<size_t>(c);
                    const int sum = from[i] + from[i + 4] + from[i + fromRow] + from[i + fromRow + 4];
                    to[(static_cast<size_t>(y) * static_cast<size_t>(s) + static_cast<size_t>(x)) * 4 +
                       static_cast<size_t>(c)] = static_cast<uint8_t>((sum + 2) / 4);
                }
        levels.push_back(std::move(to));
    }
}

// The weights of the horizon map's sectors toward a direction: the two on either side of its
// azimuth, by how near it is to each.
void horizonWeights(Vec3 dir, float* weights) {
    const float azimuth =
        std::atan2(dir.x, dir.z) / (2.0f * 3.14159265358979f) * static_cast<float>(HORIZON_SECTORS);
    const float wrapped = azimuth < 0.0f ? azimuth + static_cast<float>(HORIZON_SECTORS) : azimuth;
    const int k = std::min(static_cast<int>(wrapped), HORIZON_SECTORS - 1);
    const float f = std::clamp(wrapped - static_cast<float>(k), 0.0f, 1.0f);
    for (int i = 0; i < HORIZON_SECTORS; ++i)
        weights[i] = 0.0f;
    weights[k] = 1.0f - f;
    weights[(k + 1) % HORIZON_SECTORS] = f;
}

} // namespace

// What every view shares: the programs, the landscape's mesh, horizon map and detail texture,
// the sky's meshes, the stars, the sky tables (the frame's: a second view of the same frame
// finds them built) and the weather's own.
struct RendererResources {
    RendererResources() = default;
    RendererResources(const RendererResources&) = delete;
    RendererResources& operator=(const RendererResources&) = delete;
    ~RendererResources();
    void init();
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
    Pass sky{PASS_SKY}, stars{PASS_STARS}, sun{PASS_SUN}, moon{PASS_MOON}, terrain{PASS_TERRAIN};
    unsigned skyVao[3] = {}, skyVbo[3] = {}, skyIbo[3] = {};
    int skyCount[3] = {};
    unsigned starVao = 0, starVbo = 0, planetVao = 0, planetVbo = 0;
    unsigned discVao[2] = {}, discVbo[2] = {};
    unsigned terrainVao = 0, terrainVbo = 0, terrainIbo = 0, terrainHorizonVbo = 0;
    TerrainChunk terrainChunks[MAX_TERRAIN_CHUNKS];
    int terrainChunkCount = 0;
    unsigned detail = 0;
    // The skyline seen from the camera's stand toward each of the horizon map's sectors (degrees).
    float skyline[HORIZON_SECTORS] = {};
    int bandSamples = 0;
    int starCount = 0;
    std::shared_ptr<WeatherResources> weather;
};

struct SceneRenderer::Impl {
    explicit Impl(std::shared_ptr<RendererResources> r) : res(std::move(r)), weather(res->weather) {}
    std::shared_ptr<RendererResources> res;
    const RendererDesc& desc = res->desc;
    Atmosphere& atmosphere = res->atmosphere;
    Program& plain = res->plain;
    bool &plainOk = res->plainOk, &plainTried = res->plainTried;
    Pass &sky = res->sky, &stars = res->stars, &sun = res->sun, &moon = res->moon, &terrain = res->terrain;
    const unsigned (&skyVao)[3] = res->skyVao;
    const int (&skyCount)[3] = res->skyCount;
    const unsigned &starVao = res->starVao, &planetVao = res->planetVao, &planetVbo = res->planetVbo;
    const unsigned (&discVao)[2] = res->discVao;
    const unsigned (&discVbo)[2] = res->discVbo;
    const unsigned& terrainVao = res->terrainVao;
    const TerrainChunk (&terrainChunks)[MAX_TERRAIN_CHUNKS] = res->terrainChunks;
    const int& terrainChunkCount = res->terrainChunkCount;
    const unsigned& detail = res->detail;
    const float (&skyline)[HORIZON_SECTORS] = res->skyline;
    const int& starCount = res->starCount;
    int terrainTriangles = 0;
    TargetStorage storage; // before the targets, so that its kept storage goes after them
    unsigned fbo = 0, color = 0, depth = 0;
    // The scene of a frame that ends in the weather's composite pass (which writes `fbo`).
    // Its depth is a texture of its own: the composite pass reads it to lay the clouds over
    // the sky alone, and the target it writes must not hold it.
    unsigned sceneFbo = 0, sceneTex = 0, sceneDepth = 0;
    // The skyline's band: drawn again multisampled (bandMs*), resolved into bandColor, then
    // copied over the same rows of the background. Sized for BAND_SHARE_PERCENT of the rows.
    unsigned bandMsFbo = 0, bandMsColor = 0, bandMsDepth = 0, bandFbo = 0, bandColor = 0;
    // A view whose band does not build draws its skyline without it.
    int bandSamples = res->bandSamples, bandCapacity = 0, bandWidth = 0, bandRows = 0;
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
    bool ready(Pass& p, int variant) {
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
    /// Draws the band of rows where the skyline can stand again, multisampled, over the
    /// background just drawn.
    void smoothSkyline(const FrameInputs& in, Vec3 forward, const Mat4& terrainMvp, const Mat4& skyMvp);
    void sizeBand();
    bool backgroundWanted(const FrameInputs& in);
    void backgroundDrawn(const FrameInputs& in);
    void setCommon(Program& p, const FrameInputs& in);
    void drawTerrain(const Mat4& mvp);
    /// The program a pass draws with now, or null when it draws nothing.
    Program* programOf(Pass& p, int variant, const Mat4& mvp, Vec4 plainColor) {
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

std::shared_ptr<RendererStart> startRenderer() {
    auto start = std::make_shared<RendererStart>();
    start->mesh = std::async(std::launch::async, [] {
        TerrainMesh mesh;
        buildTerrainMesh(TERRAIN_RINGS, TERRAIN_SEGMENTS, TERRAIN_INNER, TERRAIN_RADIUS, TERRAIN_SECTORS,
                         TERRAIN_BANDS, mesh);
        return mesh;
    });
    // The horizon map: the height grids on a thread each, then the rings shared out.
    start->horizons = std::async(std::launch::async, [] {
        TerrainHeights heights;
        {
            std::future<void> levels[TerrainHeights::LEVELS];
            for (int l = 0; l < TerrainHeights::LEVELS; ++l)
                levels[l] = std::async(std::launch::async,
                                       [&heights, l] { buildTerrainHeights(TERRAIN_RADIUS, l, heights); });
        }
        std::vector<uint8_t> horizons((1 + static_cast<size_t>(TERRAIN_RINGS + 1) * TERRAIN_SEGMENTS) *
                                      HORIZON_SECTORS);
        {
            std::future<void> parts[HORIZON_THREADS];
            for (int k = 0; k < HORIZON_THREADS; ++k)
                parts[k] = std::async(std::launch::async, [&, k] {
                    buildTerrainHorizons(heights, TERRAIN_RINGS, TERRAIN_SEGMENTS, TERRAIN_INNER,
                                         TERRAIN_RADIUS, HORIZON_SPLITS[k], HORIZON_SPLITS[k + 1],
                                         horizons.data());
                });
        }
        return horizons;
    });
    start->detail = std::async(std::launch::async, [] {
        std::vector<std::vector<uint8_t>> levels(1);
        buildDetailTexture(DETAIL_SIZE, levels[0]);
        mipLevels(DETAIL_SIZE, levels);
        return levels;
    });
    return start;
}

void RendererResources::init() {
    // The landscape's mesh and texture are worked out on other threads while the GL objects
    // are made here, if they were not started before the context.
    const std::shared_ptr<RendererStart> start = desc.start ? std::move(desc.start) : startRenderer();
    if (!desc.shaderSource) desc.shaderSource = builtinShader;
    auto reporter = [this](const std::string& t) { report(t); };
    atmosphere.init(desc.shaderSource, reporter);
    describe(sky, "sky.vert", "sky.frag", SKY_VARIANTS);
    describe(stars, "stars.vert", "stars.frag", ONE_VARIANT);
    describe(sun, "disc.vert", "sun.frag", DISC_VARIANTS);
    describe(moon, "disc.vert", "moon.frag", DISC_VARIANTS);
    describe(terrain, "terrain.vert", "terrain.frag", TERRAIN_VARIANTS);
    weather =
        makeWeatherResources(desc.shaderSource, reporter, desc.skipInvisiblePasses, desc.singleComposite);

    // Sky domes, one per mesh quality: rows of elevation from nadir to zenith.
    for (int q = 0; q < 3; ++q) {
        const int az = SKY_SEGMENTS[q][0], el = SKY_SEGMENTS[q][1];
        std::vector<float> v;
        std::vector<uint32_t> idx;
        for (int j = 0; j <= el; ++j) {
            const float e = (-90.0f + 180.0f * static_cast<float>(j) / static_cast<float>(el)) * DEG;
            for (int i = 0; i <= az; ++i) {
                const float a = 360.0f * static_cast<float>(i) / static_cast<float>(az) * DEG;
                v.insert(v.end(), {std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a)});
            }
        }
        for (int j = 0; j < el; ++j)
            for (int i = 0; i < az; ++i) {
                const uint32_t a = static_cast<uint32_t>(j * (az + 1) + i), b = a + 1,
                               c = a + static_cast<uint32_t>(az + 1), d = c + 1;
                idx.insert(idx.end(), {a, b, c, b, d, c});
            }
        glGenVertexArrays(1, &skyVao[q]);
        glGenBuffers(1, &skyVbo[q]);
        glGenBuffers(1, &skyIbo[q]);
        glBindVertexArray(skyVao[q]);
        glBindBuffer(GL_ARRAY_BUFFER, skyVbo[q]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyIbo[q]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)),
                     idx.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
        skyCount[q] = static_cast<int>(idx.size());
    }

    // The catalogue's stars, brightest first, as J2000 unit vectors, magnitudes and colours: a star
    // quality draws the first of them.
    {
        std::vector<BrightStar> catalogue;
        parseBrightStars(brightStarText(), catalogue);
        starCount = std::min(static_cast<int>(catalogue.size()), STAR_COUNTS[2]);
        std::vector<float> v;
        v.reserve(static_cast<size_t>(starCount) * PLANET_FLOATS);
        for (int i = 0; i < starCount; ++i) {
            const BrightStar& star = catalogue[static_cast<size_t>(i)];
            const float ra = star.rightAscension * DEG;
            const float dec = star.declination * DEG;
            const Vec3 c = starColor(star.colorIndex);
            v.insert(v.end(), {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec),
                               star.magnitude, c.x, c.y, c.z});
        }
        glGenVertexArrays(1, &starVao);
        glGenBuffers(1, &starVbo);
        glBindVertexArray(starVao);
        glBindBuffer(GL_ARRAY_BUFFER, starVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                     GL_STATIC_DRAW);
        // The same layout as the planets': direction, magnitude, colour.
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, PLANET_FLOATS * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, PLANET_FLOATS * sizeof(float),
                              reinterpret_cast<void*>(4 * sizeof(float)));
    }
    // The planets, the frame's own each time they are drawn.
    glGenVertexArrays(1, &planetVao);
    glGenBuffers(1, &planetVbo);
    glBindVertexArray(planetVao);
    glBindBuffer(GL_ARRAY_BUFFER, planetVbo);
    glBufferData(GL_ARRAY_BUFFER, PLANET_COUNT * PLANET_FLOATS * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, PLANET_FLOATS * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, PLANET_FLOATS * sizeof(float),
                          reinterpret_cast<void*>(4 * sizeof(float)));

    for (int i = 0; i < 2; ++i) {
        glGenVertexArrays(1, &discVao[i]);
        glGenBuffers(1, &discVbo[i]);
        glBindVertexArray(discVao[i]);
        glBindBuffer(GL_ARRAY_BUFFER, discVbo[i]);
        glBufferData(GL_ARRAY_BUFFER, 4 * 5 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                              reinterpret_cast<void*>(3 * sizeof(float)));
    }

    {
        const TerrainMesh terrainMesh = start->mesh.get();
        const std::vector<TerrainVertex>& v = terrainMesh.vertices;
        const std::vector<uint32_t>& idx = terrainMesh.indices;
        terrainChunkCount = std::min(static_cast<int>(terrainMesh.chunks.size()), MAX_TERRAIN_CHUNKS);
        std::copy(terrainMesh.chunks.begin(), terrainMesh.chunks.begin() + terrainChunkCount, terrainChunks);
        glGenVertexArrays(1, &terrainVao);
        glGenBuffers(1, &terrainVbo);
        glGenBuffers(1, &terrainIbo);
        glBindVertexArray(terrainVao);
        glBindBuffer(GL_ARRAY_BUFFER, terrainVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(TerrainVertex)), v.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, terrainIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)),
                     idx.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TerrainVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(TerrainVertex),
                              reinterpret_cast<void*>(offsetof(TerrainVertex, normal)));
        const std::vector<uint8_t> horizons = start->horizons.get();
        for (int k = 0; k < HORIZON_SECTORS; ++k)
            skyline[k] =
                static_cast<float>(HORIZON_LOWEST) + static_cast<float>(horizons[static_cast<size_t>(k)]) /
                                                         255.0f * static_cast<float>(HORIZON_RANGE);
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        bandSamples = std::min(BAND_SAMPLES, static_cast<int>(maxSamples));
        glGenBuffers(1, &terrainHorizonVbo);
        glBindBuffer(GL_ARRAY_BUFFER, terrainHorizonVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(horizons.size()), horizons.data(),
                     GL_STATIC_DRAW);
        static_assert(HORIZON_SECTORS == 16, "the terrain's shader reads the horizon as four vec4s");
        for (GLuint a = 0; a < 4; ++a) {
            glEnableVertexAttribArray(2 + a);
            glVertexAttribPointer(2 + a, 4, GL_UNSIGNED_BYTE, GL_TRUE, HORIZON_SECTORS,
                                  reinterpret_cast<void*>(static_cast<uintptr_t>(a) * 4));
        }

        const std::vector<std::vector<uint8_t>> levels = start->detail.get();
        glGenTextures(1, &detail);
        glBindTexture(GL_TEXTURE_2D, detail);
        for (size_t level = 0, size = DETAIL_SIZE; level < levels.size(); ++level, size /= 2) {
            const auto s = static_cast<GLsizei>(size);
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8, s, s, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, levels[level].data());
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    glBindVertexArray(0);
}

void SceneRenderer::Impl::resize(int w, int h) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (fbo && w == width && h == height) return;
    backgroundValid = false;
    if (!fbo) {
        glGenFramebuffers(1, &fbo);
        glGenFramebuffers(1, &sceneFbo);
    }
    // The four share one size; each is kept apart in the storage by its own attachment. The
    // scene's texture has its own depth, a texture, which the composite reads.
    int cw = width, ch = height, dw = width, dh = height, sw = width, sh = height, zw = width, zh = height;
    storage.sizeRenderbuffer(fbo, GL_COLOR_ATTACHMENT0, color, GL_SRGB8_ALPHA8, w, h, cw, ch);
    storage.sizeRenderbuffer(fbo, GL_DEPTH_ATTACHMENT, depth, GL_DEPTH_COMPONENT24, w, h, dw, dh);
    storage.sizeColor(sceneFbo, sceneTex, GL_SRGB8_ALPHA8, w, h, sw, sh);
    storage.sizeDepthTexture(sceneFbo, sceneDepth, w, h, zw, zh);
    width = w;
    height = h;
    sizeBand();
}

void SceneRenderer::Impl::setCommon(Program& p, const FrameInputs& in) {
    glUniform1f(p.uniform("uExposure"), exposure);
    glUniform1f(p.uniform("uRayleighScale"), in.rayleigh);
    glUniform1f(p.uniform("uMieScale"), in.mie);
    glUniform1i(p.uniform("uTransmittance"), 0);
    glUniform1i(p.uniform("uSkyView"), 2);
    glUniform1i(p.uniform("uDetail"), 3);
    glUniform1i(p.uniform("uLighting"), 4);
    const CloudDeck deck = cloudDeck(in.weather);
    // Its night share, like the night's floor, reads the same at every exposure.
    const Vec3 base = cloudBase(in, deck, 1.0f / exposureGain);
    const Vec3 sunLight = Vec3(1.0f) * std::max(in.dayIntensity, 0.0f);
    glUniform3fv(p.uniform("uSunIlluminance"), 1, glm::value_ptr(sunLight));
    glUniform4f(p.uniform("uCloudDeck"), base.x, base.y, base.z, deck.closed);
    glUniform1f(p.uniform("uBrightness"), std::max(in.brightness, 0.0f));
    glUniform1f(p.uniform("uSkyUnscale"), skyUnscale);
    glUniform1f(p.uniform("uFogginess"), std::clamp(in.fogginess, 0.0f, 1.0f));
    // The night's floor as the eye sees it: the same at every exposure, so that the sky never
    // reads darker than the night.
    const Vec3 night = NIGHT_SKY / exposureGain;
    glUniform3fv(p.uniform("uNightColor"), 1, glm::value_ptr(night));
    // The moonlit sky, by the moon's phase and altitude.
    const Vec3 moonSky = MOON_SKY * moonShare * std::max(in.brightness, 0.0f);
    glUniform3fv(p.uniform("uMoonSky"), 1, glm::value_ptr(moonSky));
    glUniform3fv(p.uniform("uMoonSkyDir"), 1, glm::value_ptr(glm::normalize(in.moonDirection)));
    // The fog veil: a grey as bright as the sky near the horizon at this time of day or night,
    // or the deck's underside where it closes.
    const Vec3 haze = glm::mix(Vec3(0.055f, 0.058f, 0.062f) * hazeLight + night * 1.2f, base, deck.closed);
    glUniform3fv(p.uniform("uHazeColor"), 1, glm::value_ptr(haze));
    // The clouds take the sun's direct light and a closed deck the sky's; the air veils both.
    const AirVeil air = airVeil(in, haze);
    const Vec3 direct = air.sun * deck.direct;
    glUniform3fv(p.uniform("uDirect"), 1, glm::value_ptr(direct));
    glUniform4f(p.uniform("uAirVeil"), air.color.x, air.color.y, air.color.z, air.amount);
    glUniform1f(p.uniform("uAirHorizon"), air.horizon);
    glUniform3fv(p.uniform("uSunDir"), 1, glm::value_ptr(in.sunDirection));
    glUniform3fv(p.uniform("uMoonDir"), 1, glm::value_ptr(in.moonDirection));
    glUniform3fv(p.uniform("uCameraPos"), 1, glm::value_ptr(in.cameraPosition));
}

void SceneRenderer::Impl::draw(const FrameInputs& in, int w, int h) {
    AtmosphereInputs air;
    air.rayleigh = std::max(in.rayleigh, 0.0f);
    air.mie = std::max(in.mie, 0.0f);
    air.directionality = in.directionality;
    air.viewHeightKm = std::clamp(in.cameraPosition.y, 1.0f, 20000.0f) * 0.001f;
    air.sunDirection = glm::normalize(in.sunDirection);
    // In steps of a quarter of a decade, so that the tables are not rebuilt for the scale alone.
    air.tableScale = std::pow(
        10.0f,
        std::round(std::clamp(-std::log10(sunSkyBrightness(in.sunAltitude)), 0.0f, 7.0f) * 4.0f) / 4.0f);
    // The targets are sized while the tables draw: on a software rasteriser the first frame's
    // new storage costs the CPU about as long as the tables take to draw.
    atmosphere.update(air, [this, w, h] { resize(w, h); });
    skyUnscale = 1.0f / air.tableScale;
    // How bright the clear sky is for the time of day and night: its ambient light and its glow
    // toward the sun over a clear day's, the moon's, the night's. The sky's settings and the
    // weather darken the picture on top; by day the exposure stays the day's.
    const float underClouds = lightThroughClouds(in.weather);
    const Vec3 ambient = atmosphere.ambient();
    const float ambientLuminance = 0.2126f * ambient.x + 0.7152f * ambient.y + 0.0722f * ambient.z;
    const float sunSky = (ambientLuminance + atmosphere.glow()) / DAY_SKY;
    const float clearMoon = moonLightShare(in.moonAltitude, in.moonFraction);
    moonShare = clearMoon * underClouds;
    skyLight = sunSky + clearMoon + NIGHT_BRIGHTNESS;
    hazeLight = std::min(sunSky, 1.0f) * std::max(in.dayIntensity, 0.0f) * underClouds + moonShare * 0.4f;
    exposureGain = std::pow(render::exposureGain(skyLight), 1.0f - smoothstep(2.0f, 12.0f, in.sunAltitude));
    exposure = EXPOSURE * exposureGain;

    const float aspect =
        in.aspect > 0.0f ? in.aspect : static_cast<float>(width) / static_cast<float>(height);
    const Vec3 forward = in.cameraRotation * Vec3(0, 0, 1);
    const Vec3 up = in.cameraRotation * Vec3(0, 1, 0);
    const Framing framing = frameView(in, aspect);
    framedFov = framing.verticalFov;
    const Mat4 proj = framedProjection(in, aspect, framing);
    const Mat4 view = glm::lookAtLH(in.cameraPosition, in.cameraPosition + forward, up);
    const Mat4 skyMvp = proj * glm::lookAtLH(Vec3(0.0f), forward, up);
    const Mat4 terrainMvp = proj * view;
    // The weather's passes take the frame's exposure, so that in twilight, where it opens,
    // clouds still lit by the sun brighten with the sky behind them instead of going black; the
    // lights they model for the day's exposure (the night's floor, the moon, the flash) keep it.
    weather.beginFrame(in, ViewSetup{terrainMvp, skyMvp, in.cameraPosition, width, height, exposure,
                                     framedFov, sceneDepth, 1.0f / exposureGain});

    // A frame with weather over it draws its scene into a texture for the composite pass.
    const bool composite = weather.composites();
    frameComposites = composite;
    glBindFramebuffer(GL_FRAMEBUFFER, composite ? sceneFbo : fbo);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glViewport(0, 0, width, height);
    if (!backgroundWanted(in)) return;
    glDepthMask(GL_TRUE);
    // Composited, the scene's alpha says where the ground is (1) and the sky (0) for the layers
    // laid over the sky alone; the ground alone writes it (see drawBackground). Drawn straight
    // into the target, the picture is opaque.
    glClearColor(0, 0, 0, composite ? 0.0f : 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atmosphere.transmittance());
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, atmosphere.multiScattering());
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, atmosphere.skyView());
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, detail);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, atmosphere.lighting());

    drawBackground(in, terrainMvp, skyMvp);
    smoothSkyline(in, forward, terrainMvp, skyMvp);
    if (!weather.foldsClouds()) {
        if (composite) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        weather.drawClouds();
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    backgroundDrawn(in);
}

void SceneRenderer::Impl::drawBackground(const FrameInputs& in, const Mat4& terrainMvp, const Mat4& skyMvp) {
    const int gamma = in.colorSpace == 2 ? 1 : 0;
    const Vec3 moonDir = glm::normalize(in.moonDirection);

    // The terrain first, near ground first: the sky's fragments behind it fail the depth
    // test before they are shaded.
    glDisable(GL_BLEND);
    if (in.terrainVisible) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        const TerrainLook& look = in.terrain;
        const int material = look.specular > 0.0f ? 2 : (look.bump > 0.0f ? 1 : 0);
        if (Program* p =
                programOf(terrain, gamma * 3 + material, terrainMvp, Vec4(0.2f, 0.25f, 0.15f, 1.0f))) {
            setCommon(*p, in);
            glUniformMatrix4fv(p->uniform("uMvp"), 1, GL_FALSE, glm::value_ptr(terrainMvp));
            // The air's veil (dust, say, which leaves the fogginess as it was) hides the far hills too.
            const float veil = std::max(std::clamp(in.fogginess, 0.0f, 1.0f), airVeil(in, Vec3(0.0f)).amount);
            glUniform1f(p->uniform("uFogDensity"), 1.0f / 40000.0f + veil / 700.0f);
            const TerrainLook& t = look;
            glUniform1f(p->uniform("uSnow"), t.snow);
            glUniform1f(p->uniform("uBump"), std::max(t.bump, 0.0f));
            glUniform1f(p->uniform("uSpecular"), std::max(t.specular, 0.0f));
            glUniform1f(p->uniform("uShininess"), std::clamp(t.shininess, 1.0f, 512.0f));
            glUniform3fv(p->uniform("uTint"), 1, glm::value_ptr(t.tint));
            const Vec3 moonLight =
                MOONLIGHT * moonLightShare(in.moonAltitude, in.moonFraction) * lightThroughClouds(in.weather);
            glUniform3fv(p->uniform("uMoonLight"), 1, glm::value_ptr(moonLight));
            // Where each body stands against the horizon map: its altitude, and the weights of
            // the two sectors on either side of its azimuth.
            const Vec3 bodies[2] = {glm::normalize(in.sunDirection), moonDir};
            const char* const altitudeNames[2] = {"uSunAltitude", "uMoonAltitude"};
            const char* const sectorNames[2] = {"uSunSectors", "uMoonSectors"};
            for (int b = 0; b < 2; ++b) {
                Vec4 weights[HORIZON_SECTORS / 4] = {};
                horizonWeights(bodies[b], reinterpret_cast<float*>(weights));
                glUniform4fv(p->uniform(sectorNames[b]), HORIZON_SECTORS / 4, glm::value_ptr(weights[0]));
                glUniform1f(p->uniform(altitudeNames[b]),
                            std::asin(std::clamp(bodies[b].y, -1.0f, 1.0f)) / DEG);
            }
            Vec4 vectors[FrameInputs::MAX_LIGHTS], colors[FrameInputs::MAX_LIGHTS];
            int count = 0;
            for (int i = 0; i < in.lightCount; ++i) {
                // The lightning light falls on the ground as the weather's flash (below), not as a sun.
                if (isFlash(in.lights[i], in.weather)) continue;
                vectors[count] = Vec4(in.lights[i].vector, in.lights[i].point ? 1.0f : 0.0f);
                // The scene's lights are set for the day's exposure.
                colors[count++] = Vec4(in.lights[i].color / exposureGain, in.lights[i].range);
            }
            const Vec3 flash = flashOnGround(in.weather) / exposureGain;
            glUniform3fv(p->uniform("uFlashGround"), 1, glm::value_ptr(flash));
            glUniform3fv(p->uniform("uFlashDir"), 1, glm::value_ptr(in.weather.flashDirection));
            glUniform1i(p->uniform("uLightCount"), count);
            if (count > 0) {
                glUniform4fv(p->uniform("uLightVector"), count, glm::value_ptr(vectors[0]));
                glUniform4fv(p->uniform("uLightColor"), count, glm::value_ptr(colors[0]));
            }
        }
        if (!terrain.fallback || plainOk) drawTerrain(terrainMvp);
    }
    if (frameComposites) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);

    const float magnitudeLimit = starMagnitudeLimit(skyLight);
    const glm::mat3 toWorld = starsToWorld(in.localSiderealTime, in.latitude, in.yearsSinceJ2000);
    // Sky dome, just inside the far plane: drawn only where no ground is.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    const int mesh = std::clamp(in.meshQuality, 0, 2);
    if (Program* p =
            programOf(sky, gamma * 2 + (in.skyQuality == 1 ? 1 : 0), skyMvp, Vec4(0.35f, 0.5f, 0.7f, 1.0f))) {
        setCommon(*p, in);
        glUniformMatrix4fv(p->uniform("uMvp"), 1, GL_FALSE, glm::value_ptr(skyMvp));
        glUniform1f(p->uniform("uContrast"), std::clamp(in.contrast, 0.1f, 10.0f));
        glUniform1f(p->uniform("uMieG"), std::clamp(in.directionality, 0.0f, 0.95f));
        // Like the night's floor, the same at every exposure; it fades as the faint stars do.
        const Vec3 milkyWay =
            MILKY_WAY * milkyWayVisibility(magnitudeLimit) * lightThroughClouds(in.weather) / exposureGain;
        glUniform3fv(p->uniform("uMilkyWay"), 1, glm::value_ptr(milkyWay));
        const glm::mat3 toGalactic = glm::transpose(toWorld * galacticToJ2000());
        glUniformMatrix3fv(p->uniform("uToGalactic"), 1, GL_FALSE, glm::value_ptr(toGalactic));
    }
    if (!sky.fallback || plainOk) {
        glBindVertexArray(skyVao[mesh]);
        glDrawElements(GL_TRIANGLES, skyCount[mesh], GL_UNSIGNED_INT, nullptr);
    }

    // Stars show down to the faintest magnitude the sky's brightness lets through; a star
    // quality draws at most the first (brightest) of the catalogue. The planets that are up
    // show by the same limit: Venus comes out in a bright twilight, and by day none but Venus
    // near her brightest reaches it, and she barely.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    float planetPoints[PLANET_COUNT * PLANET_FLOATS];
    int planetsUp = 0;
    for (int i = 0; i < PLANET_COUNT; ++i) {
        const PlanetLight& planet = in.planets[i];
        const float length = glm::length(planet.direction);
        if (!(planet.magnitude < magnitudeLimit + LIMIT_FADE) || !(length > 0.5f) || !std::isfinite(length))
            continue;
        const Vec3 d = planet.direction / length;
        if (d.y < -0.01f) continue;
        float* v = planetPoints + planetsUp++ * PLANET_FLOATS;
        const Vec3 c = PLANET_COLORS[i];
        const float point[PLANET_FLOATS] = {d.x, d.y, d.z, planet.magnitude, c.x, c.y, c.z};
        std::copy(std::begin(point), std::end(point), v);
    }
    const bool starsShow = magnitudeLimit > BRIGHTEST_STAR;
    starsDrawn = 0;
    planetsDrawn = 0;
    if ((starsShow || planetsUp > 0) && ready(stars, 0)) {
        Program& p = stars.variants[0];
        p.use();
        glUniformMatrix4fv(p.uniform("uMvp"), 1, GL_FALSE, glm::value_ptr(skyMvp));
        glUniform1f(p.uniform("uMagnitudeLimit"), magnitudeLimit);
        glUniform1f(p.uniform("uVisibility"), lightThroughClouds(in.weather));
        glUniform1f(p.uniform("uPointScale"), std::max(1.0f, static_cast<float>(height) / 900.0f));
        glEnable(GL_PROGRAM_POINT_SIZE);
        if (starsShow) {
            starsDrawn = std::min(STAR_COUNTS[std::clamp(in.starQuality, 0, 2)], starCount);
            glUniformMatrix3fv(p.uniform("uStarsToWorld"), 1, GL_FALSE, glm::value_ptr(toWorld));
            glBindVertexArray(starVao);
            glDrawArrays(GL_POINTS, 0, starsDrawn);
        }
        if (planetsUp > 0) {
            const glm::mat3 identity(1.0f);
            glUniformMatrix3fv(p.uniform("uStarsToWorld"), 1, GL_FALSE, glm::value_ptr(identity));
            glBindBuffer(GL_ARRAY_BUFFER, planetVbo);
            glBufferSubData(
                GL_ARRAY_BUFFER, 0,
                static_cast<GLsizeiptr>(static_cast<size_t>(planetsUp * PLANET_FLOATS) * sizeof(float)),
                planetPoints);
            glBindVertexArray(planetVao);
            glDrawArrays(GL_POINTS, 0, planetsUp);
            planetsDrawn = planetsUp;
        }
    }

    // Sun and moon discs: quads on the unit sphere around their directions.
    auto disc = [&](int slot, Vec3 dir, float radiusDeg, Vec3& right, Vec3& upAxis) {
        perpendicularBasis(dir, right, upAxis);
        const float s = std::tan(radiusDeg * DEG);
        float v[4][5];
        const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            const Vec3 p = dir + (right * corners[i][0] + upAxis * corners[i][1]) * s;
            v[i][0] = p.x;
            v[i][1] = p.y;
            v[i][2] = p.z;
            v[i][3] = corners[i][0];
            v[i][4] = corners[i][1];
        }
        glBindBuffer(GL_ARRAY_BUFFER, discVbo[slot]);
        glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof v, v);
        glBindVertexArray(discVao[slot]);
    };
    Vec3 right, upAxis;
    const Vec3 sunDir = glm::normalize(in.sunDirection);
    if (in.sunAltitude > -SUN_GLARE_RADIUS - 1.0f) {
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        if (Program* p = programOf(sun, gamma, skyMvp, Vec4(1.0f, 0.95f, 0.8f, 1.0f))) {
            setCommon(*p, in);
            glUniformMatrix4fv(p->uniform("uMvp"), 1, GL_FALSE, glm::value_ptr(skyMvp));
            // Through the clouds and the air: a pale disc in fog, a red one through smoke.
            const Vec3 c = SUN_DISC_GAIN * std::max(in.dayIntensity, 0.05f) * cloudDeck(in.weather).direct *
                           airVeil(in, Vec3(0.0f)).sun;
            glUniform3fv(p->uniform("uSunColor"), 1, glm::value_ptr(c));
            glUniform1f(p->uniform("uDiscShare"),
                        std::tan(SUN_DISC_RADIUS * DEG) / std::tan(SUN_GLARE_RADIUS * DEG));
        }
        if (!sun.fallback || plainOk) {
            // The plain program of a sun that did not build draws the quad flat: the disc alone.
            disc(0, sunDir, sun.fallback ? SUN_DISC_RADIUS : SUN_GLARE_RADIUS, right, upAxis);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
    }
    if (in.moonAltitude > -MOON_DISC_RADIUS - 1.0f) {
        glBlendFunc(GL_ONE, GL_ONE);
        disc(1, moonDir, MOON_DISC_RADIUS, right, upAxis);
        if (Program* p = programOf(moon, gamma, skyMvp, Vec4(0.8f, 0.8f, 0.8f, 1.0f))) {
            setCommon(*p, in);
            glUniformMatrix4fv(p->uniform("uMvp"), 1, GL_FALSE, glm::value_ptr(skyMvp));
            Vec3 north, east;
            skyNorthEast(moonDir, in.latitude, north, east);
            const float chi = in.moonBrightLimb * DEG;
            const Vec3 limb = glm::normalize(north * std::cos(chi) + east * std::sin(chi));
            glUniform3fv(p->uniform("uMoonDir"), 1, glm::value_ptr(moonDir));
            glUniform3fv(p->uniform("uMoonRight"), 1, glm::value_ptr(right));
            glUniform3fv(p->uniform("uMoonUp"), 1, glm::value_ptr(upAxis));
            glUniform3fv(p->uniform("uBrightLimb"), 1, glm::value_ptr(limb));
            glUniform1f(p->uniform("uCosPhase"), 2.0f * clamp01(in.moonFraction) - 1.0f);
            glUniform3fv(p->uniform("uMoonNorth"), 1, glm::value_ptr(north));
            glUniform3fv(p->uniform("uMoonEast"), 1, glm::value_ptr(east));
            const float peak = MOON_SURFACE.x * exposure;
            const Vec3 surface = MOON_SURFACE * (peak > MOON_PEAK ? MOON_PEAK / peak : 1.0f);
            glUniform3fv(p->uniform("uMoonColor"), 1, glm::value_ptr(surface));
        }
        if (!moon.fallback || plainOk) glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void SceneRenderer::Impl::sizeBand() {
    if (bandSamples < 2) return;
    const int capacity = std::max(16, height * BAND_SHARE_PERCENT / 100);
    if (bandFbo && capacity == bandCapacity && width == bandWidth) return;
    if (!bandFbo) {
        glGenFramebuffers(1, &bandMsFbo);
        glGenFramebuffers(1, &bandFbo);
        glGenRenderbuffers(1, &bandMsColor);
        glGenRenderbuffers(1, &bandMsDepth);
        glGenRenderbuffers(1, &bandColor);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, bandMsColor);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, bandSamples, GL_SRGB8_ALPHA8, width, capacity);
    glBindRenderbuffer(GL_RENDERBUFFER, bandMsDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, bandSamples, GL_DEPTH_COMPONENT24, width, capacity);
    glBindRenderbuffer(GL_RENDERBUFFER, bandColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_SRGB8_ALPHA8, width, capacity);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, bandMsFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, bandMsColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, bandMsDepth);
    const bool msOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, bandFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, bandColor);
    const bool ok = msOk && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        report("the skyline's multisampled band does not build: the skyline is drawn without smoothing");
        bandSamples = 0;
    }
    bandCapacity = capacity;
    bandWidth = width;
}

void SceneRenderer::Impl::smoothSkyline(const FrameInputs& in, Vec3 forward, const Mat4& terrainMvp,
                                        const Mat4& skyMvp) {
    bandRows = 0;
    // Drawn with the background: a kept one pays for it only when it is drawn anew.
    if (!desc.smoothSkyline || bandSamples < 2 || !bandFbo || !in.terrainVisible) return;
    // The rows where directions between the skyline's lowest and highest elevations land,
    // across every azimuth the view can hold (its diagonal, for a rolled camera).
    const float fov = framedFov * DEG;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float halfDiagonal = std::atan(std::tan(fov * 0.5f) * std::sqrt(1.0f + aspect * aspect));
    const float azimuth = std::atan2(forward.x, forward.z);
    // A camera raised above its stand sees the skyline lower.
    const float raised = std::atan(std::max(in.cameraPosition.y - 2.0f, 0.0f) / 1000.0f) / DEG;
    float low = 1e9f, high = -1e9f;
    constexpr int STEPS = 24;
    for (int i = 0; i <= STEPS; ++i) {
        const float a = azimuth + (static_cast<float>(i) / static_cast<float>(STEPS) * 2.0f - 1.0f) *
                                      (halfDiagonal + 0.1f);
        const int k = static_cast<int>(
            std::floor(a / (2.0f * 3.14159265358979f) * static_cast<float>(HORIZON_SECTORS)));
        const float h0 = skyline[((k % HORIZON_SECTORS) + HORIZON_SECTORS) % HORIZON_SECTORS];
        const float h1 = skyline[(((k + 1) % HORIZON_SECTORS) + HORIZON_SECTORS) % HORIZON_SECTORS];
        const float lowest = std::min(h0, h1) - SKYLINE_MARGIN - raised,
                    highest = std::max(h0, h1) + SKYLINE_MARGIN;
        for (float elevation : {lowest * DEG, highest * DEG}) {
            const Vec4 clip = skyMvp * Vec4(std::cos(elevation) * std::sin(a), std::sin(elevation),
                                            std::cos(elevation) * std::cos(a), 1.0f);
            if (clip.w <= 1e-4f || std::fabs(clip.x / clip.w) > 1.5f) continue;
            const float row = (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(height);
            low = std::min(low, row);
            high = std::max(high, row);
        }
    }
    const int y0 = std::max(static_cast<int>(std::floor(low)) - 2, 0);
    const int y1 = std::min(static_cast<int>(std::ceil(high)) + 2, height);
    if (y1 <= y0 || y1 - y0 > bandCapacity) return;
    bandRows = y1 - y0;
    // Clip space squeezed so that the band's rows fill the band's target.
    const float scale = static_cast<float>(height) / static_cast<float>(bandRows);
    const float centre = static_cast<float>(y0 + y1) / static_cast<float>(height) - 1.0f;
    Mat4 band(1.0f);
    band[1][1] = scale;
    band[3][1] = -scale * centre;
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    glBindFramebuffer(GL_FRAMEBUFFER, bandMsFbo);
    glViewport(0, 0, width, bandRows);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawBackground(in, band * terrainMvp, band * skyMvp);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, bandMsFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, bandFbo);
    glBlitFramebuffer(0, 0, width, bandRows, 0, 0, width, bandRows, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, bandFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
    glBlitFramebuffer(0, 0, width, bandRows, 0, y0, width, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glViewport(0, 0, width, height);
}

bool SceneRenderer::Impl::backgroundWanted(const FrameInputs& in) {
    redrewBackground = true;
    // Only the composite pass reads the scene's texture, where the background stays.
    if (!desc.cacheBackground || !frameComposites || !backgroundValid) return true;
    // The clouds are in the kept background, or laid over it by the composite pass.
    if (backgroundHasClouds == weather.foldsClouds()) return true;
    // The sky's colours follow the sun more closely than its disc's place: a sky-view table
    // built anew (the sun moved by a hundredth of a degree) is a new sky.
    if (atmosphere.builds(2) != backgroundSkyBuilds || backgroundWatch.changed(in, width, height) ||
        (backgroundHasClouds && weather.cloudDriftPixels(backgroundClouds) > BACKGROUND_DRIFT_PIXELS))
        return true;
    redrewBackground = false;
    return false;
}

void SceneRenderer::Impl::backgroundDrawn(const FrameInputs& in) {
    backgroundValid = desc.cacheBackground && frameComposites;
    if (!backgroundValid) return;
    backgroundWatch.shown(in, width, height);
    backgroundClouds = weather.cloudOffset();
    backgroundSkyBuilds = atmosphere.builds(2);
    backgroundHasClouds = !weather.foldsClouds();
}

void SceneRenderer::Impl::drawLayers() {
    if (weather.foldsClouds()) weather.drawClouds();
    weather.drawParticles();
    weather.drawImageEffects(fbo, frameComposites ? sceneTex : 0, redrewBackground);

    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
    // Copies out of the target take its sRGB bytes as they are.
    glDisable(GL_FRAMEBUFFER_SRGB);
}

namespace {

// Whether a box lies wholly outside one of the planes of the view volume of `mvp` (planes
// from the rows of the matrix, Gribb and Hartmann 2001).
bool outsideView(const Mat4& mvp, const float* lo, const float* hi) {
    const Vec4 r0(mvp[0][0], mvp[1][0], mvp[2][0], mvp[3][0]), r1(mvp[0][1], mvp[1][1], mvp[2][1], mvp[3][1]),
        r2(mvp[0][2], mvp[1][2], mvp[2][2], mvp[3][2]), r3(mvp[0][3], mvp[1][3], mvp[2][3], mvp[3][3]);
    const Vec4 planes[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (const Vec4& p : planes) {
        const Vec3 corner(p.x > 0 ? hi[0] : lo[0], p.y > 0 ? hi[1] : lo[1], p.z > 0 ? hi[2] : lo[2]);
        if (p.x * corner.x + p.y * corner.y + p.z * corner.z + p.w < 0.0f) return true;
    }
    return false;
}

} // namespace

void SceneRenderer::Impl::drawTerrain(const Mat4& mvp) {
    glBindVertexArray(terrainVao);
    uint32_t first = 0, count = 0;
    terrainTriangles = 0;
    auto flush = [&] {
        if (count == 0) return;
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(first) * sizeof(uint32_t)));
        terrainTriangles += static_cast<int>(count / 3);
        count = 0;
    };
    // Neighbouring chunks are neighbours in the index buffer: visible runs go in one call.
    for (int i = 0; i < terrainChunkCount; ++i) {
        const TerrainChunk& c = terrainChunks[i];
        if (desc.cullTerrain && outsideView(mvp, c.min, c.max)) {
            flush();
            continue;
        }
        if (count == 0) first = c.first;
        count += c.count;
    }
    flush();
}

std::shared_ptr<RendererResources> makeRendererResources(const RendererDesc& desc) {
    auto r = std::make_shared<RendererResources>();
    r->desc = desc;
    r->init();
    return r;
}

RendererResources::~RendererResources() {
    glDeleteVertexArrays(3, skyVao);
    glDeleteBuffers(3, skyVbo);
    glDeleteBuffers(3, skyIbo);
    glDeleteVertexArrays(1, &starVao);
    glDeleteBuffers(1, &starVbo);
    glDeleteVertexArrays(1, &planetVao);
    glDeleteBuffers(1, &planetVbo);
    glDeleteVertexArrays(2, discVao);
    glDeleteBuffers(2, discVbo);
    glDeleteVertexArrays(1, &terrainVao);
    glDeleteBuffers(1, &terrainVbo);
    glDeleteBuffers(1, &terrainIbo);
    glDeleteBuffers(1, &terrainHorizonVbo);
    glDeleteTextures(1, &detail);
}

SceneRenderer::SceneRenderer(const RendererDesc& desc) : SceneRenderer(makeRendererResources(desc)) {}

SceneRenderer::SceneRenderer(std::shared_ptr<RendererResources> resources)
    : _impl(std::make_unique<Impl>(std::move(resources))) {}

SceneRenderer::~SceneRenderer() {
    Impl& m = *_impl;
    if (m.bandFbo) {
        glDeleteFramebuffers(1, &m.bandMsFbo);
        glDeleteFramebuffers(1, &m.bandFbo);
        glDeleteRenderbuffers(1, &m.bandMsColor);
        glDeleteRenderbuffers(1, &m.bandMsDepth);
        glDeleteRenderbuffers(1, &m.bandColor);
    }
    if (m.fbo) {
        glDeleteFramebuffers(1, &m.fbo);
        glDeleteRenderbuffers(1, &m.color);
        glDeleteRenderbuffers(1, &m.depth);
        glDeleteFramebuffers(1, &m.sceneFbo);
        glDeleteTextures(1, &m.sceneTex);
        glDeleteTextures(1, &m.sceneDepth);
    }
}

const std::shared_ptr<RendererResources>& SceneRenderer::resources() const {
    return _impl->res;
}

void SceneRenderer::render(const FrameInputs& in, int width, int height) {
    _impl->draw(in, width, height);
    _impl->drawLayers();
}

void SceneRenderer::present(int windowWidth, int windowHeight) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _impl->fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, _impl->width, _impl->height, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void SceneRenderer::readPixels(std::vector<uint8_t>& rgba) const {
    const int w = _impl->width, h = _impl->height;
    const size_t row = static_cast<size_t>(w) * 4;
    rgba.resize(row * static_cast<size_t>(h));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _impl->fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL's first row is the bottom one.
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < h / 2; ++y) {
        uint8_t* a = &rgba[static_cast<size_t>(y) * row];
        uint8_t* b = &rgba[static_cast<size_t>(h - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

int SceneRenderer::width() const {
    return _impl->width;
}
int SceneRenderer::height() const {
    return _impl->height;
}

bool SceneRenderer::usingFallback(std::string_view pass) const {
    for (const Pass* p : {&_impl->sky, &_impl->stars, &_impl->sun, &_impl->moon, &_impl->terrain})
        if (p->name == pass) return p->fallback;
    return _impl->weather.usingFallback(pass);
}

int SceneRenderer::tableBuilds(int table) const {
    return _impl->atmosphere.builds(table);
}

int SceneRenderer::starsDrawn() const {
    return _impl->starsDrawn;
}

int SceneRenderer::planetsDrawn() const {
    return _impl->planetsDrawn;
}

int SceneRenderer::skylineRowsSmoothed() const {
    return _impl->bandRows;
}

int SceneRenderer::terrainTrianglesDrawn() const {
    return _impl->terrainTriangles;
}

int SceneRenderer::targetStorageMade() const {
    return _impl->storage.made() + _impl->weather.targetStorageMade();
}

bool SceneRenderer::backgroundRedrawn() const {
    return _impl->redrewBackground;
}

const WeatherPasses& SceneRenderer::weatherPasses() const {
    return _impl->weather;
}

} // namespace nimbrel::render
