// The background of a frame: the terrain, the sky dome, the stars and planets, the sun and the
// moon, and the skyline's band drawn again multisampled.
#include "render/SceneParts.h"

#include "render/BrightStars.h"
#include "render/SkyValues.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <iterator>

namespace nimbrel::render {

namespace {

void perpendicularBasis(Vec3 d, Vec3& right, Vec3& up) {
    const Vec3 ref = std::fabs(d.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    up = glm::normalize(ref - d * glm::dot(d, ref));
    right = glm::normalize(glm::cross(up, d));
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

void SceneRenderer::Impl::drawBackground(const FrameInputs& in, const Mat4& terrainMvp, const Mat4& skyMvp) {
    const int gamma = in.colorSpace == 2 ? 1 : 0;
    drawGround(in, terrainMvp, gamma);
    if (frameComposites) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    // A veil of fog or mist dims each star as much as it brightens the sky behind it.
    const float magnitudeLimit =
        starMagnitudeLimit(skyLight) + 2.5f * std::log10(std::max(airVeil(in, Vec3(0.0f)).stars, 1e-4f));
    const glm::mat3 toWorld = starsToWorld(in.localSiderealTime, in.latitude, in.yearsSinceJ2000);
    drawSkyDome(in, skyMvp, gamma, magnitudeLimit, toWorld);
    drawStars(in, skyMvp, magnitudeLimit, toWorld);
    drawDiscs(in, skyMvp, gamma);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void SceneRenderer::Impl::drawGround(const FrameInputs& in, const Mat4& terrainMvp, int gamma) {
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
}

void SceneRenderer::Impl::drawSkyDome(const FrameInputs& in, const Mat4& skyMvp, int gamma,
                                      float magnitudeLimit, const glm::mat3& toWorld) {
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
}

void SceneRenderer::Impl::drawStars(const FrameInputs& in, const Mat4& skyMvp, float magnitudeLimit,
                                    const glm::mat3& toWorld) {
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
}

void SceneRenderer::Impl::drawDiscs(const FrameInputs& in, const Mat4& skyMvp, int gamma) {
    const Vec3 moonDir = glm::normalize(in.moonDirection);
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
            // Through the air as the sun is: a pale smudge in mist, lost in a night's fog.
            const Vec3 surface =
                MOON_SURFACE * (peak > MOON_PEAK ? MOON_PEAK / peak : 1.0f) * airVeil(in, Vec3(0.0f)).sun;
            glUniform3fv(p->uniform("uMoonColor"), 1, glm::value_ptr(surface));
        }
        if (!moon.fallback || plainOk) glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}

void SceneRenderer::Impl::sizeBand() {
    if (band.samples < 2) return;
    bandCapacity = std::max(16, height * BAND_SHARE_PERCENT / 100);
    if (band.fbo && bandCapacity <= band.rows && width <= band.width) return;
    const int w = std::max(width, band.width), rows = std::max(bandCapacity, band.rows);
    if (!band.fbo) {
        band.msFbo.create();
        band.fbo.create();
        band.msColor.create();
        band.msDepth.create();
        band.color.create();
    }
    glBindRenderbuffer(GL_RENDERBUFFER, band.msColor);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, band.samples, GL_SRGB8_ALPHA8, w, rows);
    glBindRenderbuffer(GL_RENDERBUFFER, band.msDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, band.samples, GL_DEPTH_COMPONENT24, w, rows);
    glBindRenderbuffer(GL_RENDERBUFFER, band.color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_SRGB8_ALPHA8, w, rows);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, band.msFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, band.msColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, band.msDepth);
    const bool msOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, band.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, band.color);
    const bool ok = msOk && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        report("the skyline's multisampled band does not build: the skyline is drawn without smoothing");
        band.samples = 0;
    }
    band.width = w;
    band.rows = rows;
}

void SceneRenderer::Impl::smoothSkyline(const FrameInputs& in, Vec3 forward, const Mat4& terrainMvp,
                                        const Mat4& skyMvp) {
    bandRows = 0;
    // Drawn with the background: a kept one pays for it only when it is drawn anew.
    if (!desc.smoothSkyline || band.samples < 2 || !band.fbo || !in.terrainVisible) return;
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
    Mat4 squeeze(1.0f);
    squeeze[1][1] = scale;
    squeeze[3][1] = -scale * centre;
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    glBindFramebuffer(GL_FRAMEBUFFER, band.msFbo);
    glViewport(0, 0, width, bandRows);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawBackground(in, squeeze * terrainMvp, squeeze * skyMvp);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, band.msFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, band.fbo);
    glBlitFramebuffer(0, 0, width, bandRows, 0, 0, width, bandRows, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, band.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
    glBlitFramebuffer(0, 0, width, bandRows, 0, y0, width, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glViewport(0, 0, width, height);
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

} // namespace nimbrel::render
