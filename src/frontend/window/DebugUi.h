// The debug display in `nimbrel run`: the engine's UI controls under the scene's active
// canvas, drawn with Dear ImGui at the rectangles the scene gives them and usable with the
// mouse, and the overlay's immediate-mode labels (the frame-time line of FPSDisplay, with the window's
// render scale beside it while the picture is rendered smaller), each on a translucent
// backing; the controls sit on a translucent panel, in a font with the glyphs of the
// locale's date and time texts, each control filling its rectangle, a drop-down's or a
// slider's label in a column left of its frame. A click,
// a tick, a choice or a slide goes back through the control's own calls, so the scene's
// listeners hear it as they hear any change. It draws nothing while no canvas is active and
// no label placed. Owns the ImGui context; made after the window, drawn after each engine
// frame onto the window's framebuffer, before the buffers swap. Main thread.
#pragma once

#include <memory>
#include <vector>

namespace nimbrel {
class Engine;
}

namespace nimbrel::frontend {

class Window;

/// A box the debug display drew, in window pixels: a control's frame, a text or a label.
struct DebugBox {
    float x0, y0, x1, y1;
};

class DebugUi {
public:
    explicit DebugUi(Window& window);
    ~DebugUi();
    DebugUi(const DebugUi&) = delete;
    DebugUi& operator=(const DebugUi&) = delete;

    /// Draws the controls and labels of the engine's last frame over the window (its
    /// framebuffer is width x height pixels) and hands the user's input to the controls.
    void draw(Engine& engine, int width, int height);
    /// Whether the pointer is over a control, so that a drag there does not move the pages.
    bool wantsMouse() const;
    /// Whether the last frame drew anything (controls or labels).
    bool showing(const Engine& engine) const;
    /// The render scale the picture was drawn at, shown under the frame-time line while it is
    /// below 1.
    void setRenderScale(float scale);

    /// The boxes that the controls of `engine`'s active canvas and their labels take on a
    /// window of width x height pixels, laid out as `draw` lays them out, without a window:
    /// one frame of a context of its own.
    static std::vector<DebugBox> layOut(Engine& engine, int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace nimbrel::frontend
