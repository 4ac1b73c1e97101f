#include "render/WeatherPasses.h"

#include "render/WeatherParts.h"

namespace nimbrel::render {

WeatherPasses::WeatherPasses(std::shared_ptr<WeatherResources> resources)
    : _impl(std::make_unique<Impl>(std::move(resources))) {}

WeatherPasses::~WeatherPasses() = default;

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
    m.air = airVeil(in, view.airLight);
    m.sunLight *= m.air.sun;
    // Set for the day's exposure, as the night's floor is.
    m.moonLight = MOONLIGHT * clamp01(in.moonFraction) *
                  smoothstep(-0.02f, 0.1f, glm::normalize(in.moonDirection).y) * view.nightScale;

    float halfWidth = 0.0f;
    const Vec3 forward = m.ahead(halfWidth);
    m.chooseBolts(forward, halfWidth);
    if (in.weather.flash != Vec3(0.0f))
        m.boltGlowDir = boltGlowDirection(*m.drawnBolts, view.cameraPosition, forward, halfWidth);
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
    const GLint target = m.beginLayer(m.cloudImage, cw, ch);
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
    glBindTexture(GL_TEXTURE_2D, m.cloudImage.tex);
    glUniform1i(add.uniform("uLayer"), NOISE_UNIT);
    m.fullScreen();
    glDisable(GL_DEPTH_TEST);
}

bool WeatherPasses::usingFallback(std::string_view pass) const {
    const Impl& m = *_impl;
    for (const WeatherPass* p : {&m.clouds, &m.cloudsAdd, &m.particles, &m.particlesAdd, &m.bolts,
                                 &m.boltsOver, &m.rays, &m.raysAdd, &m.lens, &m.contrast})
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
