// The headless GPU context the renderer draws with: EGL on Mesa's surfaceless platform (no
// display and no GPU needed: llvmpipe rasterises in software), an OpenGL 3.3 core context
// made current on the calling thread (the window's context is the front end's, frontend/window/Window.h).
// It holds no scene state: a lost context is replaced by a new one and the renderer rebuilt.
// Called by `nimbrel render`, the tests and the benchmarks, on the main thread (`nimbrel render`
// makes its context on another thread while it sets up the scene, and releases it there).
#pragma once

#include <memory>
#include <string>

namespace nimbrel::render {

/// An EGL context without a surface: draws only into framebuffers the renderer makes.
class HeadlessContext {
public:
    /// A current 3.3 core context, or null with `error` saying why.
    static std::unique_ptr<HeadlessContext> create(std::string& error);
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;
    /// Makes the context current on this thread again.
    bool makeCurrent();
    /// Leaves this thread without a current context, so that another can make it current.
    void release();

private:
    HeadlessContext() = default;
    void* _display = nullptr;
    void* _context = nullptr;
};

} // namespace nimbrel::render
