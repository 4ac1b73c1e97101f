#include "render/SceneRenderer.h"

#include "render/Framing.h"
#include "render/SceneParts.h"
#include "render/SkyValues.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>

namespace nimbrel::render {

void SceneRenderer::Impl::resize(int w, int h) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (fbo && w == width && h == height) return;
    backgroundValid = false;
    if (!fbo) {
        fbo.create();
        sceneFbo.create();
    }
    // The four share one size; each is kept apart in the storage by its own attachment. The
    // scene's texture has its own depth, a texture, which the composite reads.
    int cw = width, ch = height, dw = width, dh = height, sw = width, sh = height, zw = width, zh = height;
    storage.sizeRenderbuffer(fbo, GL_COLOR_ATTACHMENT0, color.name(), GL_SRGB8_ALPHA8, w, h, cw, ch);
    storage.sizeRenderbuffer(fbo, GL_DEPTH_ATTACHMENT, depth.name(), GL_DEPTH_COMPONENT24, w, h, dw, dh);
    storage.sizeColor(sceneFbo, sceneTex.name(), GL_SRGB8_ALPHA8, w, h, sw, sh);
    storage.sizeDepthTexture(sceneFbo, sceneDepth.name(), w, h, zw, zh);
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
    // The fog veil: a grey as bright as the sky near the horizon at this time of day or night
    // (the moon's light in it), or the deck's underside where it closes.
    {
        const CloudDeck deck = cloudDeck(in.weather);
        const Vec3 night = NIGHT_SKY / exposureGain;
        haze = glm::mix(Vec3(0.055f, 0.058f, 0.062f) * hazeLight + night * 1.2f,
                        cloudBase(in, deck, 1.0f / exposureGain), deck.closed);
    }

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
                                     framedFov, sceneDepth, 1.0f / exposureGain, haze});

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
    weather.drawImageEffects(fbo, frameComposites ? GLuint{sceneTex} : 0u, redrewBackground);

    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
    // Copies out of the target take its sRGB bytes as they are.
    glDisable(GL_FRAMEBUFFER_SRGB);
}

SceneRenderer::SceneRenderer(const RendererDesc& desc) : SceneRenderer(makeRendererResources(desc)) {}

SceneRenderer::SceneRenderer(std::shared_ptr<RendererResources> resources)
    : _impl(std::make_unique<Impl>(std::move(resources))) {}

SceneRenderer::~SceneRenderer() = default;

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
    for (const ScenePass* p : {&_impl->sky, &_impl->stars, &_impl->sun, &_impl->moon, &_impl->terrain})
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
