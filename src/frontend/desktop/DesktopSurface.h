// The desktop's background as one surface made of outputs, one per monitor: a FrameLoop steps
// it like any surface, so the scene runs once per tick (one sky, one weather, one clock) and the
// DesktopDrawer then draws that frame into every output that can be seen, each at its own size
// and aspect with a view of its own over one shared renderer. The surface is visible while any output is; a
// covered output draws and presents nothing, and when all are covered the loop runs no frames at all. The
// engine's device screen is the first output's. The platform parts (X11 windows, the root window's pixmap,
// Wayland layer surfaces) implement bind and swap; the rest lives here. Main thread only.
#pragma once

#include "frontend/desktop/Coverage.h"
#include "frontend/loop/FrameLoop.h"
#include "frontend/loop/Surface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nimbrel {
struct FrameInputs;
}
namespace nimbrel::render {
class PictureWatch;
class SceneRenderer;
struct RendererResources;
} // namespace nimbrel::render

namespace nimbrel::frontend {

struct DesktopOutput {
    std::string name;      ///< the monitor's name (XRandR's, the compositor's)
    PixelRect rect;        ///< where it is on the desktop, in pixels
    bool hidden = false;   ///< covered by windows, or its frames stopped coming
    int64_t presented = 0; ///< frames shown on it
    bool stale = true;     ///< what it shows is not the last picture drawn (new, or exposed)
};

class DesktopSurface : public Surface {
public:
    /// `pause`: false keeps every output drawing whatever covers it (--no-pause).
    explicit DesktopSurface(bool pause) : _pause(pause) {}
    int width() const override { return _outputs.empty() ? 0 : _outputs.front().rect.width; }
    int height() const override { return _outputs.empty() ? 0 : _outputs.front().rect.height; }
    bool visible() const override;
    void present() override;

    size_t outputCount() const { return _outputs.size(); }
    const DesktopOutput& output(size_t i) const { return _outputs[i]; }
    /// Whether output `i` is drawn this frame.
    bool outputShown(size_t i) const;
    /// Shows the frame just drawn into output `i` while its drawable is still the current one,
    /// so that a frame makes each output current once. An output not shown in a frame keeps
    /// the picture it shows (a swap would show an undefined buffer).
    void showOutput(size_t i);
    /// Makes output `i`'s drawable the current GL target (its default framebuffer); false when
    /// it cannot be drawn on now.
    virtual bool bindOutput(size_t i) = 0;
    /// Whether output `i` must be drawn whatever its picture (its own was lost or never drawn).
    bool outputStale(size_t i) const { return _outputs[i].stale; }
    /// Where output `i`'s picture goes when the surface takes pixels rather than a drawn
    /// framebuffer (the root window's pixmap): RGBA rows at the output's own size. Null for a
    /// surface that shows what is drawn into its framebuffer.
    virtual std::vector<uint8_t>* readback(size_t /*i*/) { return nullptr; }

    /// Where the per-output frame counts go (--stats): a line per output, rewritten as they change.
    void setStatsPath(std::string path) { _statsPath = std::move(path); }
    /// How many outputs' views the drawer holds, for the stats.
    void setViews(size_t count);

protected:
    /// Shows the frame drawn into output `i`.
    virtual void swapOutput(size_t i) = 0;
    /// The whole desktop is blanked or locked: no output is drawn.
    void setBlanked(bool blanked);
    /// Output `i`'s pixels are gone (the server exposed its window): it is drawn again.
    void setStale(size_t i) { _outputs[i].stale = true; }
    void writeStats();

    std::vector<DesktopOutput> _outputs;
    bool _pause;
    bool _blanked = false;

private:
    std::string _statsPath;
    double _statsWritten = -1.0;
    size_t _views = 0;
};

/// Draws the engine's frame into each shown output of a DesktopSurface: one gathering, then a
/// render per output at the output's size times the scene's resolution scale (the engine's
/// render size over its device size) and the loop's render scale, scaled onto the output and
/// shown at once. The outputs share one renderer's resources (programs, landscape, sky tables,
/// the weather's noise); each has a view of its own (its targets and cached background), found
/// by the output's name, made when the output is first drawn and let go, with its GPU memory,
/// when the output is gone. Drawing only what changed, an output whose picture would look as
/// the one it shows is left alone; a picture that does not move by itself (no particles, bolts,
/// drops or drifting clouds) is drawn at the full size whatever the loop's scale, since it stays
/// on show.
class DesktopDrawer final : public FrameDrawer {
public:
    DesktopDrawer();
    ~DesktopDrawer() override;
    DesktopDrawer(const DesktopDrawer&) = delete;
    DesktopDrawer& operator=(const DesktopDrawer&) = delete;
    void draw(Engine& engine, Surface& surface) override { drawOutputs(engine, surface, false); }
    bool drawChanged(Engine& engine, Surface& surface) override { return drawOutputs(engine, surface, true); }
    void setRenderScale(float scale) override { _scale = scale; }
    /// The view of the output of that name; null before it is first drawn.
    const render::SceneRenderer* viewOf(const std::string& output) const;
    /// How many outputs have a view now.
    size_t viewCount() const { return _views.size(); }
    /// The picture on show on the output of that name, at `width` x `height` (its own size): the
    /// last frame, rendered again at that size when it was drawn smaller. Null before the
    /// output is first drawn. The context is current.
    const render::SceneRenderer* viewAtSize(const std::string& output, int width, int height);

private:
    struct OutputView {
        std::string output; ///< the output's name
        std::unique_ptr<render::SceneRenderer> view;
        std::unique_ptr<render::PictureWatch> watch; ///< the picture the output shows
    };
    bool drawOutputs(Engine& engine, Surface& surface, bool onlyChanged);
    OutputView* find(const std::string& output);
    OutputView& viewFor(const std::string& output);

    std::unique_ptr<FrameInputs> _frame;                   // large: kept off the stack
    std::shared_ptr<render::RendererResources> _resources; // made with the first view
    float _scale = 1.0f;
    std::vector<OutputView> _views;
};

} // namespace nimbrel::frontend
