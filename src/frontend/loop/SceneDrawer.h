// The scene drawn with the OpenGL renderer, for any surface: each frame gathers what the scene
// shows into FrameInputs and renders it. A window renders at the size the scene asks for (its
// resolution setting) and scales the picture onto itself; a headless surface renders at its
// own size and reads the picture back when it presents. In a loop that presents only what
// changes, a frame whose picture would look as the last one renders nothing. A window's
// picture is rendered at the loop's render scale of its size and filtered up. Needs a current OpenGL context
// for its whole life. Main thread.
#pragma once

#include "frontend/loop/FrameLoop.h"
#include "frontend/loop/Surface.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace nimbrel {
struct FrameInputs;
}
namespace nimbrel::render {
class PictureWatch;
class SceneRenderer;
struct RendererStart;
} // namespace nimbrel::render

namespace nimbrel::frontend {

class SceneDrawer : public FrameDrawer {
public:
    enum class Size {
        Screen, ///< the engine's render size, scaled onto the surface's default framebuffer
        Surface ///< the surface's own size, left in the renderer's target
    };
    /// `start`: the renderer's data as startRenderer began it (empty: the renderer starts it).
    explicit SceneDrawer(Size size, std::shared_ptr<render::RendererStart> start = nullptr);
    ~SceneDrawer() override;
    SceneDrawer(const SceneDrawer&) = delete;
    SceneDrawer& operator=(const SceneDrawer&) = delete;

    void draw(Engine& engine, Surface& surface) override;
    bool drawChanged(Engine& engine, Surface& surface) override {
        return drawIfChanged(engine, surface, false);
    }
    /// Renders the scene when its picture changed; puts the picture on a window's framebuffer
    /// then, or always with `showAnyway` (something else is drawn over it in every frame).
    /// Returns whether the surface got a picture.
    bool drawIfChanged(Engine& engine, Surface& surface, bool showAnyway);
    void setRenderScale(float scale) override { _scale = scale; }
    render::SceneRenderer& renderer() { return *_renderer; }

private:
    void renderSize(const Engine& engine, const Surface& surface, int& width, int& height) const;

    Size _size;
    float _scale = 1.0f;
    std::unique_ptr<render::SceneRenderer> _renderer;
    std::unique_ptr<FrameInputs> _frame; // large: kept off the stack
    std::unique_ptr<render::PictureWatch> _watch;
    int _surfaceWidth = 0;
    int _surfaceHeight = 0;
};

/// A surface of a fixed size that nobody looks at directly: presenting reads the drawn picture
/// back as RGBA rows, top row first. Stills and, later, video frames are taken from it.
class HeadlessSurface final : public Surface {
public:
    HeadlessSurface(SceneDrawer& drawer, int width, int height)
        : _drawer(drawer), _width(width), _height(height) {}
    int width() const override { return _width; }
    int height() const override { return _height; }
    bool visible() const override { return true; }
    bool closeRequested() const override { return false; }
    void pollEvents(SurfaceEvents&) override {}
    void waitEvents(double) override {}
    void present() override;
    /// The picture of the last present.
    const std::vector<uint8_t>& pixels() const { return _pixels; }
    /// The next frames' size.
    void resize(int width, int height) {
        _width = width;
        _height = height;
    }

private:
    SceneDrawer& _drawer;
    int _width;
    int _height;
    std::vector<uint8_t> _pixels;
};

} // namespace nimbrel::frontend
