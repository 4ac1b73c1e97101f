// The effects on the finished picture: god rays, lens drops and the contrast curve, one by one
// through copies of the picture or together in the composite pass.
#include "render/WeatherParts.h"

namespace nimbrel::render {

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
        sizeTarget(chain[to], view.width, view.height);
        glBindFramebuffer(GL_FRAMEBUFFER, chain[to].fbo);
    }
    glViewport(0, 0, view.width, view.height);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, chain[source].tex);
}

// The cloud layer, for a pass that lays the clouds over the scene's texture itself (over its
// sky, which the texture's alpha tells from the ground).
void WeatherPasses::Impl::bindCloudLayer(Program& p) const {
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, cloudImage.tex);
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
        sizeTarget(brightImage, rw, rh, GL_RGBA16F);
    else
        sizeTarget(raysImage, rw, rh);
    raysWidth = rw;
    glBindFramebuffer(GL_FRAMEBUFFER, brightPass ? brightImage.fbo : raysImage.fbo);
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
    WeatherPass& bolts = composited ? m.boltsOver : m.bolts;
    if (m.drawnBolts && m.drawnBolts->boltCount > 0 && (!composited || m.view.sceneDepth != 0) &&
        m.ready(bolts)) {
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
        sizeTarget(chain[0], view.width, view.height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, targetFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, chain[0].fbo);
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
        drawGodRays(sun, rays.program, chain[source].tex);
        nextTarget(step, steps, targetFbo);
        Program& a = raysFused ? raysContrast : raysAdd.program;
        a.use();
        glUniform1i(a.uniform("uPicture"), 0);
        if (raysFused) contrastUniforms(a);
        glUniform1i(a.uniform("uRays"), 1);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, raysImage.tex);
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
    const bool steady = raysKept && !sceneChanged && !planParticles && rw == raysImage.w &&
                        rh == raysImage.h && std::max(moved.x, moved.y) <= RAYS_SUN_DRIFT &&
                        deck.coverage == raysKeptDeck.coverage && deck.opacity == raysKeptDeck.opacity &&
                        w.godRaysThreshold == raysKeptThreshold && foldClouds == raysKeptFolded &&
                        cloudDriftPixelsSince(raysKeptDrift) <= RAYS_CLOUD_DRIFT;
    Program& bright = raysLinear[(planParticles ? 1 : 0) | (foldClouds ? 2 : 0)];
    auto brightParts = [&] {
        drawGodRays(raysKeptSun, bright, sceneTexture, planParticles ? GLuint{particleImage.tex} : 0u,
                    foldClouds ? GLuint{cloudImage.tex} : 0u, true);
    };
    if (!steady) {
        raysKeptSun = planSun;
        raysKeptDeck = deck;
        raysKeptThreshold = w.godRaysThreshold;
        raysKeptFolded = foldClouds;
        raysKeptDrift = Vec2(cloudDrift);
        // The image behind is sized now, so that a steady view's frames make no storage.
        sizeTarget(raysBackImage, rw, rh);
        brightParts();
        drawGodRays(raysKeptSun, raysWalk, brightImage.tex, 0, 0);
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
        drawGodRays(raysKeptSun, raysWalk, brightImage.tex, 0, 0, raysPhase == 1 ? 0.0f : 0.5f,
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
        glBindTexture(GL_TEXTURE_2D, particleImage.tex);
        glUniform1i(p.uniform("uParticles"), 1);
    }
    if (foldClouds) bindCloudLayer(p);
    if (planRays) {
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, raysImage.tex);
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

} // namespace nimbrel::render
