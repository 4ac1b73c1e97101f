#include "frontend/x11/X11Saver.h"

#include "frontend/desktop/DesktopEgl.h"
#include "frontend/x11/X11Blank.h"
#include "frontend/x11/X11Errors.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>

namespace nimbrel::frontend {

namespace {

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string hexId(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

class X11Saver final : public DesktopSurface {
public:
    X11Saver() : DesktopSurface(true) {}
    ~X11Saver() override;
    bool open(unsigned long window, bool& badWindow, std::string& error);

    bool closeRequested() const override { return _gone; }
    void pollEvents(SurfaceEvents& events) override;
    void waitEvents(double seconds) override;
    bool bindOutput(size_t i) override;

protected:
    void swapOutput(size_t i) override;

private:
    X11ErrorReports _errors;
    Display* _dpy = nullptr;
    std::unique_ptr<X11ServerWatch> _serverWatch;
    std::unique_ptr<X11Blanking> _blanking;
    ::Window _window = 0;
    DesktopEgl _egl;
    EGLSurface _surface = EGL_NO_SURFACE;
    bool _gone = false;
    double _lastCheck = 0.0;
};

X11Saver::~X11Saver() {
    if (!_dpy) return;
    _serverWatch.reset(); // our own close is no hang-up
    {
        // The window may be gone already: its drawable's last requests fail, and that is no news.
        X11ErrorTrap trap(_dpy);
        if (_egl.display != EGL_NO_DISPLAY) {
            eglMakeCurrent(_egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (_surface != EGL_NO_SURFACE) eglDestroySurface(_egl.display, _surface);
            closeDesktopEgl(_egl);
        }
    }
    XCloseDisplay(_dpy);
}

bool X11Saver::open(unsigned long window, bool& badWindow, std::string& error) {
    badWindow = false;
    _dpy = XOpenDisplay(nullptr);
    if (!_dpy) {
        error = "no X display (is DISPLAY set?)";
        return false;
    }
    _serverWatch = std::make_unique<X11ServerWatch>(_dpy, "the X server went away: the screen saver stops\n");
    _window = window ? static_cast<::Window>(window) : DefaultRootWindow(_dpy);
    XWindowAttributes a{};
    {
        // Asked about before anything is drawn: an id that names no window is the caller's mistake.
        X11ErrorTrap trap(_dpy);
        const bool known = XGetWindowAttributes(_dpy, _window, &a) != 0;
        // Its size, its mapping and its end, from now on.
        if (known) XSelectInput(_dpy, _window, StructureNotifyMask);
        if (!known || trap.caught() > 0) {
            badWindow = true;
            error = "window " + hexId(_window) + ": no such window on this X display";
            return false;
        }
    }
    if (a.c_class == InputOnly) {
        badWindow = true;
        error = "window " + hexId(_window) + " is an input-only window, which cannot be drawn in";
        return false;
    }
    _blanking = std::make_unique<X11Blanking>(_dpy, true);
    if (!openDesktopEgl(EGL_PLATFORM_X11_KHR, _dpy, "this X display", _egl, error,
                        static_cast<EGLint>(XVisualIDFromVisual(a.visual))))
        return false;
    ::Window native = _window;
    _surface = eglCreatePlatformWindowSurface(_egl.display, _egl.config, &native, nullptr);
    if (_surface == EGL_NO_SURFACE) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%x", eglGetError());
        error = "cannot draw into window " + hexId(_window) + " with EGL (error " + code + ")";
        return false;
    }
    DesktopOutput o;
    o.name = "window";
    o.rect = {0, 0, a.width, a.height};
    o.hidden = a.map_state == IsUnmapped;
    _outputs.push_back(std::move(o));
    setBlanked(_blanking->blanked());
    _lastCheck = steadyNow();
    writeStats();
    return true;
}

void X11Saver::pollEvents(SurfaceEvents&) {
    while (XPending(_dpy) > 0) {
        XEvent e;
        XNextEvent(_dpy, &e);
        if (_blanking->changedBy(e)) {
            setBlanked(_blanking->blanked());
        } else if (e.type == ConfigureNotify && e.xconfigure.window == _window) {
            _outputs[0].rect.width = e.xconfigure.width;
            _outputs[0].rect.height = e.xconfigure.height;
            writeStats();
        } else if ((e.type == MapNotify && e.xmap.window == _window) ||
                   (e.type == UnmapNotify && e.xunmap.window == _window)) {
            _outputs[0].hidden = e.type == UnmapNotify;
            writeStats();
        } else if (e.type == DestroyNotify && e.xdestroywindow.window == _window) {
            _gone = true;
        }
    }
    // Now and then, whatever the events said: a blanking that sends none (DPMS).
    const double now = steadyNow();
    if (now - _lastCheck >= 2.0) {
        _lastCheck = now;
        setBlanked(_blanking->blanked());
    }
}

void X11Saver::waitEvents(double seconds) {
    waitForX11Events(_dpy, seconds);
}

bool X11Saver::bindOutput(size_t i) {
    if (i != 0 || _gone) return false;
    if (eglGetCurrentSurface(EGL_DRAW) == _surface) return true;
    if (!eglMakeCurrent(_egl.display, _surface, _surface, _egl.context)) return false;
    eglSwapInterval(_egl.display, 0); // the frame loop paces itself
    return true;
}

void X11Saver::swapOutput(size_t) {
    eglSwapBuffers(_egl.display, _surface);
}

} // namespace

std::unique_ptr<DesktopSurface> openX11Saver(unsigned long window, bool& badWindow, std::string& error) {
    auto saver = std::make_unique<X11Saver>();
    if (!saver->open(window, badWindow, error)) return nullptr;
    return saver;
}

} // namespace nimbrel::frontend
