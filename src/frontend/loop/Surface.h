// A place the wallpaper is shown: a desktop window, a headless still, later a desktop's
// background or a browser canvas. A surface knows its size, whether anyone can see it, the
// user's input and how to put a finished frame on screen; it knows nothing of the scene, the
// clock or pacing, which belong to the FrameLoop that steps it. Main thread only.
#pragma once

namespace nimbrel::frontend {

/// What a surface reports while its events are handled. The FrameLoop implements it.
class SurfaceEvents {
public:
    virtual ~SurfaceEvents() = default;
    /// A horizontal drag across the home-screen pages, in pixels (negative: toward later pages).
    virtual void dragged(float dx) = 0;
    /// An arrow key: -1 one page back, +1 one page on.
    virtual void arrowKey(int step) = 0;
    /// The desktop moved to another of its workspaces: `offset` 0 on the first, 1 on the last
    /// of `pages`. The wallpaper hears it as the launcher's offset.
    virtual void pageChanged(float /*offset*/, int /*pages*/) {}
};

class Surface {
public:
    virtual ~Surface() = default;

    /// The drawable size in pixels (0 while there is nothing to draw on).
    virtual int width() const = 0;
    virtual int height() const = 0;
    /// Pixels per layout unit (2 on a HiDPI monitor); UI sizes scale by it.
    virtual float scale() const { return 1.0f; }
    /// False while nobody can see it: minimised, hidden, covered or off screen.
    virtual bool visible() const = 0;
    /// True once the user or the system asked it to close.
    virtual bool closeRequested() const = 0;

    /// Handles what arrived since the last call, reporting input to `events`.
    virtual void pollEvents(SurfaceEvents& events) = 0;
    /// Sleeps until an event arrives or `seconds` pass.
    virtual void waitEvents(double seconds) = 0;
    /// Called after the scene was drawn into the surface's target; shows the frame.
    virtual void present() = 0;
};

} // namespace nimbrel::frontend
