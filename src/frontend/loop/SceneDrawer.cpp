/*
 * Gathers the engine's state into one reused FrameInputs, works out a render size and passes both
 * to the renderer. One path renders unconditionally, the other asks the picture watch first. In
 * Screen mode the result is then presented at the surface's size; in Surface mode HeadlessSurface
 * reads it back, so drawing must come before its present().
 */
#include "frontend/loop/SceneDrawer.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FrameInputs.h"
#include "render/PictureWatch.h"
#include "render/SceneRenderer.h"
#include "wallpaper/GatherFrame.h"

#include <algorithm>
#include <cmath>

namespace nimbrel::frontend {

namespace {

render::RendererDesc withStart(std::shared_ptr<render::RendererStart> start) {
    render::RendererDesc desc;
    desc.start = std::move(start);
    return desc;
}

} // namespace

SceneDrawer::SceneDrawer(Size size, std::shared_ptr<render::RendererStart> start)
    : _size(size), _renderer(std::make_unique<render::SceneRenderer>(withStart(std::move(start)))),
      _frame(std::make_unique<FrameInputs>()), _watch(std::make_unique<render::PictureWatch>()) {}

SceneDrawer::~SceneDrawer() = default;

void SceneDrawer::renderSize(const Engine& engine, const Surface& surface, int& width, int& height) const {
    if (_size == Size::Surface) {
        width = surface.width();
        height = surface.height();
        return;
    }
    // A 1920 by 1080 screen at scale 0.5 renders at 960 by 540; the floor of 1 keeps a tiny screen
    // from rounding to zero.
    const float scale = std::clamp(_scale, 0.1f, 1.0f);
    width = std::max(static_cast<int>(std::lround(static_cast<float>(engine.screen().width()) * scale)), 1);
    height = std::max(static_cast<int>(std::lround(static_cast<float>(engine.screen().height()) * scale)), 1);
}

void SceneDrawer::draw(Engine& engine, Surface& surface) {
    gatherFrame(engine, *_frame);
    int w = 0, h = 0;
    renderSize(engine, surface, w, h);
    _renderer->render(*_frame, w, h);
    _watch->reset();
    if (_size == Size::Screen) _renderer->present(surface.width(), surface.height());
}

bool SceneDrawer::drawIfChanged(Engine& engine, Surface& surface, bool showAnyway) {
    gatherFrame(engine, *_frame);
    int w = 0, h = 0;
    renderSize(engine, surface, w, h);
    // The remembered size starts at 0 by 0, so the first call with a real surface counts as
    // resized and renders without asking the watch.
    const bool resized = surface.width() != _surfaceWidth || surface.height() != _surfaceHeight;
    _surfaceWidth = surface.width();
    _surfaceHeight = surface.height();
    const bool changed = resized || _watch->changed(*_frame, w, h);
    if (changed) {
        _renderer->render(*_frame, w, h);
        _watch->shown(*_frame, w, h);
    }
    // With showAnyway, an unchanged picture is presented again without being rendered again.
    if (!changed && !showAnyway) return false;
    if (_size == Size::Screen) _renderer->present(surface.width(), surface.height());
    return true;
}

void HeadlessSurface::present() {
    _drawer.renderer().readPixels(_pixels);
}

} // namespace nimbrel::frontend
