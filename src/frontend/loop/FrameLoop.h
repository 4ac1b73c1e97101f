// The live wallpaper's heartbeat, apart from any window: it owns the device clock that the
// engine reads, the pacing to the target frame rate, the host's events from the surface
// (visibility, size, home-screen pages) and the drawing of each frame. A front end makes one
// and either calls run(), which sleeps between frames on the surface, or calls step() from a
// main-loop callback of its own (a browser's animation frame, a video exporter's next frame).
//
// The clock: the engine's wall clock is the device clock's reading in every frame, so time
// goes on while the surface is hidden and a suspend, a long frame or a clock change shows the
// new now at once. Only the animation step (particles, fades) is capped, so that a frame after
// a long pause does not jump the weather. Main thread only.
#pragma once

#include "frontend/loop/AdaptiveScale.h"
#include "frontend/loop/Surface.h"

#include <cstdint>
#include <functional>

namespace nimbrel {
class DeviceClock;
class Engine;
} // namespace nimbrel

namespace nimbrel::frontend {

/// Draws the scene of the engine's current frame into a surface (a GL renderer, or nothing).
class FrameDrawer {
public:
    virtual ~FrameDrawer() = default;
    /// Draws the scene, in the engine's finished-image moment.
    virtual void draw(Engine& engine, Surface& surface) = 0;
    /// Draws over it once the frame is over (debug controls, the overlay's labels).
    virtual void overlay(Engine&, Surface&) {}
    /// Draws the scene only when its picture differs from the last one drawn, and says whether
    /// it drew; the loop presents only then, so a still sky costs nothing between its changes.
    virtual bool drawChanged(Engine& engine, Surface& surface) {
        draw(engine, surface);
        return true;
    }
    /// The share of the surface's size to render at from now on (1: all of it).
    virtual void setRenderScale(float) {}
};

struct FrameLoopDesc {
    int fallbackFrameRate = 30; ///< when the engine asks for none (0 or less)
    int frameRate = 0;          ///< frames a second paced to; 0: the engine's target (a film's own rate)
    float maxFrameStep = 0.25f; ///< seconds: the longest animation step of one frame
    double longestSleep = 0.1;  ///< seconds: how long a wait may be, so a stop is seen soon
    int homePages = 5;          ///< pages an arrow key steps through
    /// Lowers the drawer's render scale while frames take longer than the target frame rate
    /// allows, and raises it again when there is room (AdaptiveScale).
    bool adaptScale = false;
    /// With adaptScale: the cores a drawn frame may keep busy over its period, for a program
    /// that runs beside the user's work all day. The scale steps down too while a frame takes
    /// more processor time (all threads, a software rasteriser's included) than that share,
    /// however soon it is done. 0: only the frame's own time counts.
    double frameCores = 0.0;
    /// The process's processor seconds so far, for frameCores; empty: the system's count.
    std::function<double()> processorSeconds;
    /// Draws and presents a frame only when the drawer finds its picture changed
    /// (FrameDrawer::drawChanged); off, every frame is drawn, as a video needs.
    bool presentOnlyChanges = false;
};

class FrameLoop final : private SurfaceEvents {
public:
    /// Neither the engine, the surface, the clock nor the drawer is owned; all outlive the
    /// loop. The loop hands the clock to the engine and takes the engine's render hook.
    FrameLoop(Engine& engine, Surface& surface, DeviceClock& clock, FrameDrawer* drawer,
              const FrameLoopDesc& desc = {});
    ~FrameLoop() override;
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    /// Handles the surface's events and runs one frame when one is due. Returns the seconds
    /// until the next frame is due (0 when it ran late already); while the surface is hidden,
    /// the longest sleep.
    double step();
    /// Steps and sleeps until the surface closes or `stop` (if given) says so.
    void run(const std::function<bool()>& stop = {});

    /// A ceiling on the frame rate (on battery power); 0 lifts it.
    void setFrameRateCap(int fps) { _frameRateCap = fps; }
    /// Held, the loop runs as if the surface were hidden (`nimbrel ctl pause`): no frames, only
    /// waits, until it is let go.
    void setHeld(bool held) { _held = held; }
    bool held() const { return _held; }
    /// The frames per second the loop paces to now.
    int frameRate() const;

    /// Frames run (hidden surfaces run one, to hand the scene the visibility change).
    int64_t frames() const { return _frames; }
    /// Frames drawn and presented.
    int64_t presented() const { return _presented; }
    /// The render scale handed to the drawer (1 unless adaptScale is on).
    float renderScale() const { return _scale.scale(); }

private:
    void dragged(float dx) override;
    void arrowKey(int step) override;
    void pageChanged(float offset, int pages) override;
    void followSize();
    void runFrame(double now);
    double processorNow() const;

    Engine& _engine;
    Surface& _surface;
    DeviceClock& _clock;
    FrameDrawer* _drawer;
    FrameLoopDesc _desc;
    bool _started = false;
    bool _visible = true;
    bool _hiddenFrameRun = false;
    bool _drawn = false;
    bool _held = false;
    double _lastFrame = 0.0; ///< steady seconds at the last frame's start
    double _nextFrame = 0.0; ///< steady seconds when the next frame is due
    int _width = 0;
    int _height = 0;
    int _frameRateCap = 0;
    int64_t _frames = 0;
    int64_t _presented = 0;
    AdaptiveScale _scale;
};

/// The home-screen offset after a drag of `dx` pixels on a surface `width` wide (a full-width
/// drag crosses all pages; dragging left moves to later pages) or `arrow` pages of `pages`.
float offsetAfterDrag(float offset, float dx, int width);
float offsetAfterArrow(float offset, int arrow, int pages);

} // namespace nimbrel::frontend
