#include "frontend/loop/FrameLoop.h"

#include "platform/engine/DeviceClock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/host/WallpaperHost.h"

#include <algorithm>
#include <ctime>

namespace nimbrel::frontend {

namespace {

ScreenOrientation orientationOf(int w, int h) {
    return h >= w ? ScreenOrientation::Portrait : ScreenOrientation::LandscapeLeft;
}

// The pages move only while the camera's offset mode is on, which the offset emulator shows.
bool offsetModeOn(const Engine& e) {
    for (const auto& o : e.scene().objects())
        if (auto* em = o->getComponent<OffsetEmulator>(); em && em->isActiveAndEnabled()) return true;
    return false;
}

template <class Step>
void moveOffset(Engine& e, Step step) {
    auto* host = e.service<WallpaperHost>();
    if (!host || !offsetModeOn(e)) return;
    Vec2 o = host->offset();
    o.x = step(o.x);
    host->setOffset(o);
}

} // namespace

float offsetAfterDrag(float offset, float dx, int width) {
    if (width <= 0) return offset;
    return clamp01(offset - dx / static_cast<float>(width));
}

float offsetAfterArrow(float offset, int arrow, int pages) {
    if (pages < 2) return offset;
    return clamp01(offset + static_cast<float>(arrow) / static_cast<float>(pages - 1));
}

FrameLoop::FrameLoop(Engine& engine, Surface& surface, DeviceClock& clock, FrameDrawer* drawer,
                     const FrameLoopDesc& desc)
    : _engine(engine), _surface(surface), _clock(clock), _drawer(drawer), _desc(desc) {
    _engine.setDeviceClock(&_clock);
    // The filters of the main camera run in every frame, drawn or not, so that the scene's
    // image effects see the frames they count on; before the picture, which then draws what
    // they set this frame (as a still does) rather than what they set the frame before.
    _engine.setRenderHook([this](Engine& e) {
        e.runImageFiltersHeadless();
        if (_visible && _drawer && _surface.width() > 0 && _surface.height() > 0) {
            _drawer->setRenderScale(_scale.scale());
            if (_desc.presentOnlyChanges) {
                _drawn = _drawer->drawChanged(e, _surface);
            } else {
                _drawer->draw(e, _surface);
                _drawn = true;
            }
        }
    });
    // The scene measures its screen when it starts, which may be before the first step.
    followSize();
}

FrameLoop::~FrameLoop() {
    _engine.setRenderHook({});
    _engine.setDeviceClock(nullptr);
}

int FrameLoop::frameRate() const {
    const int asked = _desc.frameRate > 0 ? _desc.frameRate : _engine.targetFrameRate();
    const int fps = asked > 0 ? asked : std::max(_desc.fallbackFrameRate, 1);
    return _frameRateCap > 0 ? std::min(fps, _frameRateCap) : fps;
}

void FrameLoop::dragged(float dx) {
    moveOffset(_engine, [&](float o) { return offsetAfterDrag(o, dx, _width); });
}

void FrameLoop::arrowKey(int step) {
    moveOffset(_engine, [&](float o) { return offsetAfterArrow(o, step, _desc.homePages); });
}

// A workspace is a page whether or not the offset mode is on: the camera decides what the
// offset moves (the swing only in offset mode, the shift always), as with a phone's launcher.
void FrameLoop::pageChanged(float offset, int pages) {
    auto* host = _engine.service<WallpaperHost>();
    if (!host) return;
    const float step = pages > 1 ? 1.0f / static_cast<float>(pages - 1) : 0.0f;
    host->postOffsetsChanged(Vec2(offset, 0.0f), Vec2(step, 0.0f), glm::ivec2(0, 0));
}

// The device's screen is the surface: the scene measures it and picks its render size.
void FrameLoop::followSize() {
    const int w = _surface.width(), h = _surface.height();
    if (w <= 0 || h <= 0 || (w == _width && h == _height)) return;
    _width = w;
    _height = h;
    _engine.screen().setDevice(w, h, orientationOf(w, h));
}

double FrameLoop::processorNow() const {
    if (_desc.processorSeconds) return _desc.processorSeconds();
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void FrameLoop::runFrame(double now) {
    const double processorStart = _desc.adaptScale && _desc.frameCores > 0.0 ? processorNow() : 0.0;
    const double step = _started ? now - _lastFrame : 0.0;
    _lastFrame = now;
    _started = true;
    ++_frames;
    _drawn = false;
    _engine.frame(static_cast<float>(std::clamp(step, 0.0, static_cast<double>(_desc.maxFrameStep))));
    if (!_drawn) return;
    // After the frame's overlay moment, so the debug display shows this frame's labels.
    _drawer->overlay(_engine, _surface);
    _surface.present();
    ++_presented;
    // A frame's cost shows once it is presented (a software rasteriser draws as it flushes).
    if (!_desc.adaptScale) return;
    double cost = _clock.read().steadySeconds - now;
    if (_desc.frameCores > 0.0) cost = std::max(cost, (processorNow() - processorStart) / _desc.frameCores);
    _scale.record(cost, 1.0 / frameRate());
}

double FrameLoop::step() {
    _surface.pollEvents(*this);
    followSize();
    const double now = _clock.read().steadySeconds;
    const bool visible = _surface.visible() && !_held;
    if (visible != _visible) {
        _visible = visible;
        if (auto* host = _engine.service<WallpaperHost>()) host->postVisibilityChanged(visible);
        _hiddenFrameRun = false;
        if (visible) _nextFrame = now; // draw the new now at once
    }
    if (!_visible) {
        // One frame that draws nothing hands the scene the host's event; then no frames at
        // all until the surface is seen again. The device clock goes on meanwhile.
        if (!_hiddenFrameRun) {
            _hiddenFrameRun = true;
            runFrame(now);
        }
        return _desc.longestSleep;
    }
    if (_started && now < _nextFrame) return _nextFrame - now;
    runFrame(now);
    const double period = 1.0 / frameRate();
    // A frame that ran late starts the next period from now instead of bursting to catch up.
    _nextFrame = std::max(_nextFrame + period, now);
    const double after = _clock.read().steadySeconds;
    return std::max(0.0, _nextFrame - after);
}

void FrameLoop::run(const std::function<bool()>& stop) {
    while (!_surface.closeRequested() && !(stop && stop())) {
        const double wait = step();
        if (wait > 0.0) _surface.waitEvents(std::min(wait, _desc.longestSleep));
    }
}

} // namespace nimbrel::frontend
