// The desktop window of `nimbrel run`: a GLFW window as large as the primary screen with an
// OpenGL 3.3 core context made current on the calling thread, and the input the wallpaper
// listens to (minimise and restore, horizontal drags, the arrow keys; Escape closes it). It
// holds no scene state. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace nimbrel::frontend {

/// What a window reports between frames.
struct WindowEvents {
    std::function<void(bool visible)> visibilityChanged; ///< iconified or restored
    std::function<void(float dx)> dragged;               ///< horizontal mouse drag, pixels
    std::function<void(int step)> arrowKey;              ///< -1 left, +1 right
};

/// A desktop window with a 3.3 core context, its own size the screen's.
class Window {
public:
    /// Opens a window as large as the primary screen; null with `error` when no display.
    static std::unique_ptr<Window> create(const char* title, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void setEvents(WindowEvents events) { _events = std::move(events); }
    bool shouldClose() const;
    void pollEvents();
    /// Sleeps until an event arrives or `seconds` pass (a minimised window waits here).
    void waitEvents(double seconds);
    void swapBuffers();
    int framebufferWidth() const;
    int framebufferHeight() const;
    int screenWidth() const { return _screenWidth; }
    int screenHeight() const { return _screenHeight; }
    bool visible() const { return _visible; }
    /// The GLFW window, for the debug UI's input backend.
    void* handle() const { return _window; }

private:
    Window() = default;
    static void onIconify(void* window, int iconified);
    static void onCursor(void* window, double x, double y);
    static void onButton(void* window, int button, int action, int mods);
    static void onKey(void* window, int key, int scancode, int action, int mods);
    void* _window = nullptr;
    WindowEvents _events;
    bool _visible = true;
    bool _dragging = false;
    double _lastX = 0.0;
    int _screenWidth = 0;
    int _screenHeight = 0;
};

} // namespace nimbrel::frontend
