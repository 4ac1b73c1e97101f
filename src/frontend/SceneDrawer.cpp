#include "frontend/SceneDrawer.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FrameInputs.h"
#include "render/SceneRenderer.h"
#include "wallpaper/GatherFrame.h"

#include <algorithm>

namespace nimbrel::frontend {

SceneDrawer::SceneDrawer(Size size)
    : _size(size), _renderer(std::make_unique<render::SceneRenderer>()),
      _frame(std::make_unique<FrameInputs>()) {}

SceneDrawer::~SceneDrawer() = default;

void SceneDrawer::draw(Engine& engine, Surface& surface) {
    gatherFrame(engine, *_frame);
    if (_size == Size::Surface) {
        _renderer->render(*_frame, surface.width(), surface.height());
        return;
    }
    _renderer->render(*_frame, std::max(engine.screen().width(), 1), std::max(engine.screen().height(), 1));
    _renderer->present(surface.width(), surface.height());
}

void HeadlessSurface::present() {
    _drawer.renderer().readPixels(_pixels);
}

} // namespace nimbrel::frontend
