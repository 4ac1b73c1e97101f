#include "frontend/desktop/DesktopSurface.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FrameInputs.h"
#include "render/PictureWatch.h"
#include "render/SceneRenderer.h"
#include "wallpaper/GatherFrame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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
    // What a blank or a lock left on the monitors is not worth trusting: each draws anew.
    if (!blanked)
        for (DesktopOutput& o : _outputs)
            o.stale = true;
    writeStats();
}

void DesktopSurface::showOutput(size_t i) {
    swapOutput(i);
    DesktopOutput& o = _outputs[i];
    ++o.presented;
    o.stale = false;
}

void DesktopSurface::present() {
    // The drawer showed each output it drew (showOutput); what is left is the counts.
    // A test's window onto the counts: at most ten rewrites a second while frames run.
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (now - _statsWritten >= 0.1) writeStats();
}

void DesktopSurface::setViews(size_t count) {
    if (count == _views) return;
    _views = count;
    writeStats();
}

void DesktopSurface::writeStats() {
    if (_statsPath.empty()) return;
    _statsWritten =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const std::string temp = _statsPath + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << "blanked " << (_blanked ? 1 : 0) << "\nviews " << _views << "\n";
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

bool DesktopDrawer::drawOutputs(Engine& engine, Surface& surface, bool onlyChanged) {
    auto& desktop = static_cast<DesktopSurface&>(surface);
    gatherFrame(engine, *_frame);
    // The resolution setting scales the device screen; every output renders at the same scale.
    const float resolution = desktop.width() > 0 ? static_cast<float>(engine.screen().width()) /
                                                       static_cast<float>(desktop.width())
                                                 : 1.0f;
    // The loop lowers its scale while moving frames run slow; a picture that stays on show is
    // worth its full size, and costs it once.
    const float scale =
        resolution * (onlyChanged && !render::animates(*_frame) ? 1.0f : std::clamp(_scale, 0.1f, 1.0f));
    // A monitor that is gone takes its view's targets with it (the context is current: the
    // surface keeps it so between frames).
    const bool released = std::erase_if(_views, [&](const OutputView& o) {
                              for (size_t i = 0; i < desktop.outputCount(); ++i)
                                  if (desktop.output(i).name == o.output) return false;
                              return true;
                          }) > 0;
#ifdef __GLIBC__
    // The heap would keep what the view freed for the process's lifetime; a monitor comes
    // and goes seldom enough to give it back to the system each time.
    if (released) malloc_trim(0);
#else
    (void)released;
#endif
    bool any = false;
    for (size_t i = 0; i < desktop.outputCount(); ++i) {
        if (!desktop.outputShown(i)) continue;
        const PixelRect& r = desktop.output(i).rect;
        // Pixels for an upload are at the output's own size, with nothing to scale them onto.
        const bool readback = desktop.readback(i) != nullptr;
        const int w = readback
                          ? r.width
                          : std::max(1, static_cast<int>(std::lround(static_cast<float>(r.width) * scale)));
        const int h = readback
                          ? r.height
                          : std::max(1, static_cast<int>(std::lround(static_cast<float>(r.height) * scale)));
        // Asked before binding, so that an output that keeps its picture costs no context switch.
        OutputView* known = find(desktop.output(i).name);
        if (onlyChanged && known && !desktop.outputStale(i) && !known->watch->changed(*_frame, w, h))
            continue;
        if (!desktop.bindOutput(i)) continue;
        OutputView& o = viewFor(desktop.output(i).name);
        o.view->render(*_frame, w, h);
        if (onlyChanged)
            o.watch->shown(*_frame, w, h);
        else
            o.watch->reset();
        if (std::vector<uint8_t>* pixels = desktop.readback(i))
            o.view->readPixels(*pixels);
        else
            o.view->present(r.width, r.height);
        desktop.showOutput(i);
        any = true;
    }
    desktop.setViews(_views.size());
    return any;
}

const render::SceneRenderer* DesktopDrawer::viewOf(const std::string& output) const {
    for (const OutputView& o : _views)
        if (o.output == output) return o.view.get();
    return nullptr;
}

const render::SceneRenderer* DesktopDrawer::viewAtSize(const std::string& output, int width, int height) {
    OutputView* o = find(output);
    if (!o) return nullptr;
    if (o->view->width() != width || o->view->height() != height) {
        o->view->render(*_frame, width, height);
        // Its target holds another size now: the next frame draws anew, at the loop's scale.
        o->watch->reset();
    }
    return o->view.get();
}

DesktopDrawer::OutputView* DesktopDrawer::find(const std::string& output) {
    for (OutputView& o : _views)
        if (o.output == output) return &o;
    return nullptr;
}

DesktopDrawer::OutputView& DesktopDrawer::viewFor(const std::string& output) {
    if (OutputView* o = find(output)) return *o;
    if (!_resources) _resources = render::makeRendererResources();
    _views.push_back({output, std::make_unique<render::SceneRenderer>(_resources),
                      std::make_unique<render::PictureWatch>()});
    return _views.back();
}

} // namespace nimbrel::frontend
