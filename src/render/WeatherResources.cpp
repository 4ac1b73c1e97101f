#include "render/WeatherParts.h"

#include <cstring>

namespace nimbrel::render {

namespace {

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

} // namespace

std::shared_ptr<WeatherResources> makeWeatherResources(const ShaderSource& source,
                                                       const std::function<void(const std::string&)>& report,
                                                       bool skipInvisible, bool singleComposite) {
    auto r = std::make_shared<WeatherResources>();
    r->init(source, report, skipInvisible, singleComposite);
    return r;
}

void WeatherResources::init(const ShaderSource& source,
                            const std::function<void(const std::string&)>& reportTo, bool skip,
                            bool singleComposite) {
    skipInvisible = skip;
    useComposite = singleComposite;
    shaderSource = source;
    report = reportTo;
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions && !rawSampler; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name && std::strcmp(name, "GL_EXT_texture_sRGB_decode") == 0) {
            constexpr GLenum TEXTURE_SRGB_DECODE_EXT = 0x8A48, SKIP_DECODE_EXT = 0x8A4A;
            rawSampler.create();
            glSamplerParameteri(rawSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glSamplerParameteri(rawSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glSamplerParameteri(rawSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glSamplerParameteri(rawSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glSamplerParameteri(rawSampler, TEXTURE_SRGB_DECODE_EXT, SKIP_DECODE_EXT);
        }
    }
    // The programs are built when a frame first needs them: a still of a clear day builds
    // neither the rain's nor the lightning's, and the first frame comes that much sooner.
    describe(clouds, "fullscreen.vert", "clouds.frag", true);
    describe(cloudsAdd, "fullscreen_far.vert", "overlay.frag");
    describe(particlesAdd, "fullscreen.vert", "overlay.frag");
    describe(bolts, "bolt.vert", "bolt.frag", true);
    describe(boltsOver, "bolt.vert", "bolt.frag", true, "#define SCENE_DEPTH\n");
    describe(rays, "fullscreen.vert", "godrays.frag");
    describe(raysAdd, "fullscreen.vert", "godrays_add.frag");
    describe(lens, "fullscreen.vert", "lensdrops.frag");
    describe(contrast, "fullscreen.vert", "SCurveContrast.frag");
    vao.create();
    curveTexels.assign(static_cast<size_t>(CURVE_ENTRIES) * 4, 255);

    // The noise is worked out on another thread meanwhile and taken up by the first frame
    // that draws clouds or particles.
    noiseJob = std::async(std::launch::async, buildNoise);

    // Every bolt segment as one camera-facing quad; the buffer is sized for the most the
    // inputs can hold, so a storm never allocates.
    boltVertices.resize(static_cast<size_t>(WeatherInputs::MAX_BOLT_POINTS) * VERTS_PER_SEGMENT *
                        BOLT_FLOATS);
    boltVao.create();
    boltVbo.create();
    glBindVertexArray(boltVao);
    glBindBuffer(GL_ARRAY_BUFFER, boltVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(boltVertices.size() * sizeof(float)), nullptr,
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
        curveTex.create();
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
    noise.create();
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

} // namespace nimbrel::render
