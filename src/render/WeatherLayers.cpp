// The layers drawn over the scene: the particles, and the lightning bolts.
#include "render/WeatherParts.h"

namespace nimbrel::render {

void WeatherPasses::Impl::particleDensities(float* density, Vec4* color) const {
    for (int i = 0; i < PARTICLE_LOOKS; ++i) {
        const ParticleLayer& l = in->weather.particles[i];
        density[i] = l.drawn ? std::clamp(l.density, 0.0f, MAX_PARTICLE_DENSITY) : 0.0f;
        // Haze shares the mist's state but has no banks of it: only the air thickens.
        if (i == static_cast<int>(ParticleLook::Mist) && in->weather.air == AirLook::Haze) density[i] = 0.0f;
        color[i] = l.color;
    }
}

void WeatherPasses::Impl::chooseBolts(Vec3 forward, float halfWidth) {
    const WeatherInputs& w = in->weather;
    drawnBolts = &w;
    boltLight = 0.0f;
    if (w.flash == Vec3(0.0f)) {
        keptBolts.boltCount = 0;
        return;
    }
    // Full at any flash's height (the sim's strongest is about twice its weakest), with its
    // restrikes' flicker.
    constexpr float COLD_BLUE = 1.35f, WEAKEST = 1.2f;
    boltLight = std::clamp(flashSeen(w).z / (COLD_BLUE * WEAKEST), 0.0f, 1.0f);
    if (w.boltCount > 0) {
        keptBolts.boltCount = w.boltCount;
        keptBolts.boltStrokeCount = w.boltStrokeCount;
        keptBolts.boltPointCount = w.boltPointCount;
        std::copy_n(w.bolts, w.boltCount, keptBolts.bolts);
        std::copy_n(w.boltStrokes, w.boltStrokeCount, keptBolts.boltStrokes);
        std::copy_n(w.boltPoints, w.boltPointCount, keptBolts.boltPoints);
        keptFlash = w.flashDirection;
        return;
    }
    drawnBolts = &keptBolts;
    if (keptBolts.boltCount > 0 && keptFlash == w.flashDirection) return;
    // None seen of this flash: a channel from the cloud base down to the ground where the
    // flash lights (boltGlowDirection's place for it), jagged by the flash's own heading so
    // that it stays put while it lasts, with one branch; the default bolt's look.
    keptFlash = w.flashDirection;
    const Vec3 toward = boltGlowDirection(w, view.cameraPosition, forward, halfWidth);
    const Vec2 flat = glm::normalize(Vec2(toward.x, toward.z) + Vec2(1e-6f, 0.0f));
    const Vec2 across(flat.y, -flat.x);
    constexpr float DISTANCE = 3000.0f, CLOUD_BASE = 900.0f;
    constexpr int SEGMENTS = 24, BRANCH = 7;
    const uint32_t seed = hash(
        static_cast<uint32_t>(std::lround(std::atan2(w.flashDirection.x, w.flashDirection.z) * 1000.0f)));
    const auto unit = [](uint32_t h) { return static_cast<float>(h & 0xffffu) / 65535.0f - 0.5f; };
    const Vec2 foot = Vec2(view.cameraPosition.x, view.cameraPosition.z) + flat * DISTANCE;
    Vec3* points = keptBolts.boltPoints;
    float side = 0.0f;
    for (int i = 0; i <= SEGMENTS; ++i) {
        const float t = static_cast<float>(i) / SEGMENTS;
        side += unit(hash(seed + static_cast<uint32_t>(i))) * 90.0f;
        points[i] = Vec3(foot.x + across.x * side, CLOUD_BASE * (1.0f - t), foot.y + across.y * side);
    }
    // The branch leaves the channel a third of the way down and forks off to one side.
    const int branchPoints = BRANCH + 1;
    const float away = unit(hash(seed ^ 0x9e3779b9u)) > 0.0f ? 1.0f : -1.0f;
    for (int i = 0; i < branchPoints; ++i) {
        const Vec3 from = points[SEGMENTS / 3];
        const float t = static_cast<float>(i) / BRANCH;
        const float out = away * (t * 160.0f + unit(hash(seed * 7u + static_cast<uint32_t>(i))) * 40.0f);
        points[SEGMENTS + 1 + i] = from + Vec3(across.x * out, -t * 220.0f, across.y * out);
    }
    keptBolts.boltPointCount = SEGMENTS + 1 + branchPoints;
    keptBolts.boltStrokes[0] = BoltStroke{0, SEGMENTS + 1, 1.0f};
    keptBolts.boltStrokes[1] = BoltStroke{SEGMENTS + 1, branchPoints, 0.45f};
    keptBolts.boltStrokeCount = 2;
    BoltDraw& bolt = keptBolts.bolts[0];
    bolt.firstStroke = 0;
    bolt.strokeCount = 2;
    bolt.brightness = 0.0f;
    bolt.glowWidth = 14.0f;
    bolt.coreWidth = 1.5f;
    bolt.color = Vec3(0.78f, 0.84f, 1.0f);
    keptBolts.boltCount = 1;
}

int WeatherPasses::Impl::buildBoltVertices() {
    const WeatherInputs& w = *drawnBolts;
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
                const float intensity = std::max(bolt.brightness, boltLight) *
                                        std::sqrt(std::clamp(st.width, 0.05f, 1.0f)) * view.nightScale;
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
void WeatherPasses::Impl::drawBolts(WeatherPass& pass) {
    const WeatherInputs& w = *drawnBolts;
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
    const GLint target = m.beginLayer(m.particleImage, lw, lh);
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
    glBindTexture(GL_TEXTURE_2D, m.particleImage.tex);
    glUniform1i(add.uniform("uLayer"), NOISE_UNIT);
    m.fullScreen();
}

} // namespace nimbrel::render
