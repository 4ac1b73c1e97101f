#include "frontend/DesktopSurface.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FrameInputs.h"
#include "render/SceneRenderer.h"
#include "wallpaper/GatherFrame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>

namespace nimbrel::frontend {

bool DesktopSurface::outputShown(size_t i) const {
    if (i >= _outputs.size() || _outputs[i].rect.empty()) return false;
    return !_pause || (!_blanked && !_outputs[i].hidden);
}

bool DesktopSurface::visible() const {
    for (size_t i = 0; i < _outputs.size(); ++i)
        if (outputShown(i)) return true;
    return false;
}

void DesktopSurface::setBlanked(bool blanked) {
    if (blanked == _blanked) return;
    _blanked = blanked;
    writeStats();
}

void DesktopSurface::present() {
    for (size_t i = 0; i < _outputs.size(); ++i) {
        if (!outputShown(i) || !bindOutput(i)) continue;
        swapOutput(i);
        ++_outputs[i].presented;
    }
    // A test's window onto the counts: at most ten rewrites a second while frames run.
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (now - _statsWritten >= 0.1) writeStats();
}

void DesktopSurface::writeStats() {
    if (_statsPath.empty()) return;
    _statsWritten =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const std::string temp = _statsPath + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << "blanked " << (_blanked ? 1 : 0) << "\n";
        for (size_t i = 0; i < _outputs.size(); ++i) {
            const DesktopOutput& o = _outputs[i];
            out << "output " << o.name << " " << o.rect.width << "x" << o.rect.height << "+" << o.rect.x
                << "+" << o.rect.y << " shown " << (outputShown(i) ? 1 : 0) << " presented " << o.presented
                << "\n";
        }
    }
    std::rename(temp.c_str(), _statsPath.c_str()); // whole files only, for a reader polling it
}

DesktopDrawer::DesktopDrawer() : _frame(std::make_unique<FrameInputs>()) {}
DesktopDrawer::~DesktopDrawer() = default;

void DesktopDrawer::draw(Engine& engine, Surface& surface) {
    auto& desktop = static_cast<DesktopSurface&>(surface);
    gatherFrame(engine, *_frame);
    // The resolution setting scales the device screen; every output renders at the same scale.
    const float scale = desktop.width() > 0 ? static_cast<float>(engine.screen().width()) /
                                                  static_cast<float>(desktop.width())
                                            : 1.0f;
    while (_renderers.size() < desktop.outputCount())
        _renderers.push_back(nullptr);
    for (size_t i = 0; i < desktop.outputCount(); ++i) {
        if (!desktop.outputShown(i) || !desktop.bindOutput(i)) continue;
        if (!_renderers[i]) _renderers[i] = std::make_unique<render::SceneRenderer>();
        const PixelRect& r = desktop.output(i).rect;
        if (std::vector<uint8_t>* pixels = desktop.readback(i)) {
            // Pixels for an upload: at the output's own size, nothing to scale them onto.
            _renderers[i]->render(*_frame, r.width, r.height);
            _renderers[i]->readPixels(*pixels);
            continue;
        }
        const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(r.width) * scale)));
        const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(r.height) * scale)));
        _renderers[i]->render(*_frame, w, h);
        _renderers[i]->present(r.width, r.height);
    }
}

} // namespace nimbrel::frontend
