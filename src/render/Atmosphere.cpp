#include "render/Atmosphere.h"

#include "render/Gl.h"

#include <algorithm>
#include <cmath>

namespace nimbrel::render {

namespace {
constexpr auto& SIZES = Atmosphere::TABLE_SIZES;
constexpr const char* FRAGMENTS[4] = {"transmittance.frag", "multiscattering.frag", "skyview.frag",
                                      "lighting.frag"};
constexpr const char* NAMES[4] = {"transmittance", "multiple-scattering", "sky-view", "lighting"};
// What a table holds when its program did not build: clear air, no extra light, a plain sky,
// a plain ambient light.
constexpr float PLAIN[4][4] = {
    {1, 1, 1, 1}, {0, 0, 0, 1}, {0.02f, 0.04f, 0.09f, 1}, {0.03f, 0.04f, 0.06f, 1}};

// A software rasteriser shades a tile of 64 x 64 pixels on one thread: the multiple
// scattering's 32 x 32 table, the costliest texel by texel, would be one thread's work, the
// sky view's six tiles six threads'. The first three tables are drawn as pieces, each in a
// tile of its own of a larger target (the table's viewport moved so that the piece's texels
// keep their place in it), and copied back.
constexpr int TILE = 64;
constexpr int PIECES[3][2] = {{4, 4}, {4, 4}, {6, 2}}; // across, up
constexpr int pieceSize(int table, int axis) {
    return SIZES[table][axis] / PIECES[table][axis];
}
constexpr int spreadSize(int table, int axis) {
    return (TILE - pieceSize(table, axis)) * (PIECES[table][axis] - 1) + SIZES[table][axis];
}
constexpr bool piecesFit() {
    for (int t = 0; t < 3; ++t)
        for (int axis = 0; axis < 2; ++axis)
            if (SIZES[t][axis] % PIECES[t][axis] != 0 || pieceSize(t, axis) > TILE) return false;
    return true;
}
static_assert(piecesFit(), "each piece of a table fits in a tile");

bool near(float a, float b, float eps) {
    return std::fabs(a - b) <= eps;
}
} // namespace

Atmosphere::~Atmosphere() {
    glDeleteFramebuffers(TABLES, _fbo);
    glDeleteTextures(TABLES, _tex);
    glDeleteFramebuffers(1, &_spreadFbo);
    glDeleteTextures(1, &_spreadTex);
    if (_vao) glDeleteVertexArrays(1, &_vao);
}

void Atmosphere::init(const ShaderSource& source, const std::function<void(const std::string&)>& report) {
    glGenTextures(TABLES, _tex);
    glGenFramebuffers(TABLES, _fbo);
    glGenVertexArrays(1, &_vao);
    for (int i = 0; i < TABLES; ++i) {
        glBindTexture(GL_TEXTURE_2D, _tex[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, SIZES[i][0], SIZES[i][1], 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The sky-view table wraps around the compass; the others stop at their edges.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, i == 2 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _tex[i], 0);
        std::string log;
        _ok[i] = _programs[i].build(source, "fullscreen.vert", FRAGMENTS[i], log);
        if (!_ok[i]) report(log + "\nthe " + NAMES[i] + " table falls back to a plain value");
    }
    int spread[2] = {};
    for (int t = 0; t < 3; ++t)
        for (int axis = 0; axis < 2; ++axis)
            spread[axis] = std::max(spread[axis], spreadSize(t, axis));
    glGenTextures(1, &_spreadTex);
    glGenFramebuffers(1, &_spreadFbo);
    glBindTexture(GL_TEXTURE_2D, _spreadTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, spread[0], spread[1], 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, _spreadFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _spreadTex, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Atmosphere::drawSpread(int table) {
    const int w = pieceSize(table, 0), h = pieceSize(table, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, _spreadFbo);
    glEnable(GL_SCISSOR_TEST);
    for (int b = 0; b < PIECES[table][1]; ++b)
        for (int a = 0; a < PIECES[table][0]; ++a) {
            glViewport((TILE - w) * a, (TILE - h) * b, SIZES[table][0], SIZES[table][1]);
            glScissor(TILE * a, TILE * b, w, h);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _spreadFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _fbo[table]);
    for (int b = 0; b < PIECES[table][1]; ++b)
        for (int a = 0; a < PIECES[table][0]; ++a)
            glBlitFramebuffer(TILE * a, TILE * b, TILE * a + w, TILE * b + h, w * a, h * b, w * (a + 1),
                              h * (b + 1), GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void Atmosphere::draw(int table, Program& p, bool ok) {
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo[table]);
    glViewport(0, 0, SIZES[table][0], SIZES[table][1]);
    ++_builds[table];
    if (!ok) {
        glClearColor(PLAIN[table][0], PLAIN[table][1], PLAIN[table][2], PLAIN[table][3]);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    p.use();
    glUniform1f(p.uniform("uRayleighScale"), _last.rayleigh);
    glUniform1f(p.uniform("uMieScale"), _last.mie);
    glUniform1i(p.uniform("uTransmittance"), 0);
    glUniform1i(p.uniform("uMultiScattering"), 1);
    glUniform1i(p.uniform("uSkyView"), 2);
    glUniform3f(p.uniform("uSunDir"), _last.sunDirection.x, _last.sunDirection.y, _last.sunDirection.z);
    glUniform1f(p.uniform("uViewHeight"), _last.viewHeightKm);
    glUniform1f(p.uniform("uTableScale"), _last.tableScale);
    glUniform1f(p.uniform("uSkyUnscale"), 1.0f);
    glUniform1f(p.uniform("uMieG"), std::fmin(std::fmax(_last.directionality, 0.0f), 0.95f));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _tex[0]);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, _tex[1]);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, table == 3 ? _tex[2] : 0);
    glBindVertexArray(_vao);
    if (table < 3)
        drawSpread(table);
    else
        glDrawArrays(GL_TRIANGLES, 0, 3);
}

void Atmosphere::update(const AtmosphereInputs& in, const std::function<void()>& meanwhile) {
    const bool medium =
        !_built || !near(in.rayleigh, _last.rayleigh, 1e-4f) || !near(in.mie, _last.mie, 1e-4f);
    // A hundredth of a degree of sun movement, or a metre of height, is below what shows.
    const bool view = medium || !near(in.directionality, _last.directionality, 1e-4f) ||
                      !near(in.viewHeightKm, _last.viewHeightKm, 0.001f) ||
                      in.tableScale != _last.tableScale ||
                      glm::dot(in.sunDirection, _last.sunDirection) < 0.99999998f;
    if (!medium && !view) {
        meanwhile();
        return;
    }
    _last = in;
    _built = true;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    if (medium) {
        // Multiple scattering reads the transmittance; it must be bound only as a source.
        draw(0, _programs[0], _ok[0]);
        draw(1, _programs[1], _ok[1]);
        // Sent to the rasteriser's threads now, not when the next table needs it.
        glFlush();
        meanwhile();
        draw(2, _programs[2], _ok[2]);
    } else {
        draw(2, _programs[2], _ok[2]);
        glFlush();
        meanwhile();
    }
    draw(3, _programs[3], _ok[3]);
    _lightRead = false;
}

void Atmosphere::readLight() {
    if (_lightRead) return;
    _lightRead = true;
    // One texel, only when the tables change (the sun moves on by a hundredth of a degree).
    float texel[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _fbo[3]);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, texel);
    _ambient = Vec3(texel[0], texel[1], texel[2]) / _last.tableScale;
    _glow = texel[3] / _last.tableScale;
}

} // namespace nimbrel::render
