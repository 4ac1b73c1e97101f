// What the views of a context share, made once: the landscape worked out on other threads, then
// the GL objects of the sky's meshes, the stars, the discs and the terrain.
#include "render/SceneParts.h"

#include "render/BrightStars.h"
#include "render/SkyValues.h"

#include <algorithm>

namespace nimbrel::render {

namespace {

// Rings where the culling bands end: about 30 m, 300 m and 3 km out.
const std::vector<int> TERRAIN_BANDS = {24, 44, 64};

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
void describe(ScenePass& p, const char* vs, const char* fs, const char* const (&variants)[N]) {
    static_assert(N <= ScenePass::MAX_VARIANTS);
    p.vertex = vs;
    p.fragment = fs;
    p.defines = variants;
    p.variantCount = static_cast<int>(N);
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

} // namespace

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
    buildSkyDomes();
    buildStars();
    buildDiscs();
    buildTerrain(*start);
    glBindVertexArray(0);
}

void RendererResources::buildSkyDomes() {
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
        skyDomes.vao[q].create();
        skyDomes.vbo[q].create();
        skyDomes.ibo[q].create();
        glBindVertexArray(skyDomes.vao[q]);
        glBindBuffer(GL_ARRAY_BUFFER, skyDomes.vbo[q]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyDomes.ibo[q]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)),
                     idx.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
        skyDomes.count[q] = static_cast<int>(idx.size());
    }
}

void RendererResources::buildStars() {
    // The catalogue's stars, brightest first, as J2000 unit vectors, magnitudes and colours: a star
    // quality draws the first of them.
    {
        std::vector<BrightStar> catalogue;
        parseBrightStars(brightStarText(), catalogue);
        starPoints.starCount = std::min(static_cast<int>(catalogue.size()), STAR_COUNTS[2]);
        std::vector<float> v;
        v.reserve(static_cast<size_t>(starPoints.starCount) * PLANET_FLOATS);
        for (int i = 0; i < starPoints.starCount; ++i) {
            const BrightStar& star = catalogue[static_cast<size_t>(i)];
            const float ra = star.rightAscension * DEG;
            const float dec = star.declination * DEG;
            const Vec3 c = starColor(star.colorIndex);
            v.insert(v.end(), {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec),
                               star.magnitude, c.x, c.y, c.z});
        }
        starPoints.starVao.create();
        starPoints.starVbo.create();
        glBindVertexArray(starPoints.starVao);
        glBindBuffer(GL_ARRAY_BUFFER, starPoints.starVbo);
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
    starPoints.planetVao.create();
    starPoints.planetVbo.create();
    glBindVertexArray(starPoints.planetVao);
    glBindBuffer(GL_ARRAY_BUFFER, starPoints.planetVbo);
    glBufferData(GL_ARRAY_BUFFER, PLANET_COUNT * PLANET_FLOATS * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, PLANET_FLOATS * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, PLANET_FLOATS * sizeof(float),
                          reinterpret_cast<void*>(4 * sizeof(float)));
}

void RendererResources::buildDiscs() {
    for (int i = 0; i < 2; ++i) {
        discQuads.vao[i].create();
        discQuads.vbo[i].create();
        glBindVertexArray(discQuads.vao[i]);
        glBindBuffer(GL_ARRAY_BUFFER, discQuads.vbo[i]);
        glBufferData(GL_ARRAY_BUFFER, 4 * 5 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                              reinterpret_cast<void*>(3 * sizeof(float)));
    }
}

void RendererResources::buildTerrain(RendererStart& start) {
    const TerrainMesh terrainMesh = start.mesh.get();
    const std::vector<TerrainVertex>& v = terrainMesh.vertices;
    const std::vector<uint32_t>& idx = terrainMesh.indices;
    terrainGeometry.chunkCount = std::min(static_cast<int>(terrainMesh.chunks.size()), MAX_TERRAIN_CHUNKS);
    std::copy(terrainMesh.chunks.begin(), terrainMesh.chunks.begin() + terrainGeometry.chunkCount,
              terrainGeometry.chunks);
    terrainGeometry.vao.create();
    terrainGeometry.vbo.create();
    terrainGeometry.ibo.create();
    glBindVertexArray(terrainGeometry.vao);
    glBindBuffer(GL_ARRAY_BUFFER, terrainGeometry.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(TerrainVertex)), v.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, terrainGeometry.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TerrainVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(TerrainVertex),
                          reinterpret_cast<void*>(offsetof(TerrainVertex, normal)));
    const std::vector<uint8_t> horizons = start.horizons.get();
    for (int k = 0; k < HORIZON_SECTORS; ++k)
        terrainGeometry.skyline[k] =
            static_cast<float>(HORIZON_LOWEST) +
            static_cast<float>(horizons[static_cast<size_t>(k)]) / 255.0f * static_cast<float>(HORIZON_RANGE);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    band.samples = std::min(BAND_SAMPLES, static_cast<int>(maxSamples));
    terrainGeometry.horizonVbo.create();
    glBindBuffer(GL_ARRAY_BUFFER, terrainGeometry.horizonVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(horizons.size()), horizons.data(), GL_STATIC_DRAW);
    static_assert(HORIZON_SECTORS == 16, "the terrain's shader reads the horizon as four vec4s");
    for (GLuint a = 0; a < 4; ++a) {
        glEnableVertexAttribArray(2 + a);
        glVertexAttribPointer(2 + a, 4, GL_UNSIGNED_BYTE, GL_TRUE, HORIZON_SECTORS,
                              reinterpret_cast<void*>(static_cast<uintptr_t>(a) * 4));
    }

    const std::vector<std::vector<uint8_t>> levels = start.detail.get();
    terrainGeometry.detail.create();
    glBindTexture(GL_TEXTURE_2D, terrainGeometry.detail);
    for (size_t level = 0, size = DETAIL_SIZE; level < levels.size(); ++level, size /= 2) {
        const auto s = static_cast<GLsizei>(size);
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8, s, s, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     levels[level].data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

std::shared_ptr<RendererResources> makeRendererResources(const RendererDesc& desc) {
    auto r = std::make_shared<RendererResources>();
    r->desc = desc;
    r->init();
    return r;
}

} // namespace nimbrel::render
