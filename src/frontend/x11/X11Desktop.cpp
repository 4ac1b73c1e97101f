/*
 * Draws the desktop background on X11, either in one desktop-type window per monitor or, in root
 * mode, into a pixmap for the root window. open() sets up the display, EGL and the event
 * selections, then builds the outputs. After that pollEvents() drives everything: events only set
 * dirty flags or refresh the blank state, and once the queue is empty the monitors, the coverage
 * and the page are brought up to date in that order. For each picture, bindOutput() comes before
 * swapOutput(). _outputs, _windows and _pixels share one index, and refreshMonitors() is where
 * they are rebuilt together.
 */
#include "frontend/x11/X11Desktop.h"

#include "frontend/desktop/DesktopEgl.h"
#include "frontend/x11/X11Blank.h"
#include "frontend/x11/X11Errors.h"
#include "frontend/x11/X11RootPixmap.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace nimbrel::frontend {

namespace {

// The window manager is told the monitor's place and size as fixed, then the window is moved
// there (a window manager may have placed it elsewhere on mapping).
void setPlace(Display* dpy, ::Window w, const PixelRect& r) {
    XSizeHints size{};
    // The US flags present place and size as the user's own choice, which window managers tend to
    // respect more than a program's wish.
    size.flags = USPosition | USSize | PMinSize | PMaxSize;
    size.x = r.x;
    size.y = r.y;
    size.width = size.min_width = size.max_width = r.width;
    size.height = size.min_height = size.max_height = r.height;
    XSetWMNormalHints(dpy, w, &size);
    XMoveResizeWindow(dpy, w, r.x, r.y, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
}

// Monotonic, so setting the wall clock neither stalls nor hurries the periodic check in
// pollEvents().
double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class X11Desktop final : public DesktopSurface {
public:
    X11Desktop(bool pause, bool root) : DesktopSurface(pause), _rootMode(root) {}
    ~X11Desktop() override;
    bool open(std::string& error);

    bool closeRequested() const override { return false; }
    void pollEvents(SurfaceEvents& events) override;
    void waitEvents(double seconds) override;
    bool bindOutput(size_t i) override;
    // Null in window mode, where the picture goes out by a buffer swap. In root mode the pointer
    // leads into _pixels and holds only until refreshMonitors() resizes that vector.
    std::vector<uint8_t>* readback(size_t i) override {
        return _rootMode && i < _pixels.size() ? &_pixels[i] : nullptr;
    }

protected:
    void swapOutput(size_t i) override;

private:
    struct Win {
        ::Window window = 0;
        EGLSurface surface = EGL_NO_SURFACE;
    };
    // False lets the server create a name that no client has used yet, so the result can be
    // written or compared without a check for None.
    Atom atom(const char* name) { return XInternAtom(_dpy, name, False); }
    std::vector<unsigned long> property(::Window w, Atom name, Atom type, long most = 1024);
    bool ours(::Window w) const;
    Win createWindow(const PixelRect& r);
    void destroyWindow(Win& w);
    void refreshMonitors();
    void refreshCoverage();
    void refreshBlank();

    X11ErrorReports _errors;
    Display* _dpy = nullptr;
    std::unique_ptr<X11ServerWatch> _hangUp;
    std::unique_ptr<X11Blanking> _blanking;
    ::Window _root = 0;
    int _rrEvent = 0;
    bool _haveRandr = false;
    EGLDisplay _egl = EGL_NO_DISPLAY;
    EGLConfig _config = nullptr;
    EGLContext _context = EGL_NO_CONTEXT;
    XVisualInfo* _visual = nullptr;
    Colormap _colormap = 0;
    std::vector<Win> _windows; // parallel to _outputs
    bool _rootMode;
    std::unique_ptr<X11RootPixmap> _rootPixmap;
    std::vector<std::vector<uint8_t>> _pixels; // root mode: each output's last picture
    bool _monitorsDirty = true;
    bool _coverageDirty = true;
    // False when the page or the number of pages has changed and the caller has not been told yet.
    bool _pageKnown = false;
    int _page = -1;
    int _pages = 0;
    double _lastCheck = 0.0;
};

// Also cleans up after an open() that failed half way, hence the test before each release. EGL
// goes before XCloseDisplay because its display is built on this connection.
X11Desktop::~X11Desktop() {
    if (!_dpy) return;
    _hangUp.reset(); // our own close is no hang-up
    if (_egl != EGL_NO_DISPLAY) {
        // A surface that is still current would outlive eglDestroySurface, so the context is
        // released first.
        eglMakeCurrent(_egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        for (Win& w : _windows)
            destroyWindow(w);
        DesktopEgl egl{_egl, _config, _context};
        closeDesktopEgl(egl);
    }
    if (_colormap) XFreeColormap(_dpy, _colormap);
    if (_visual) XFree(_visual);
    XCloseDisplay(_dpy);
}

bool X11Desktop::open(std::string& error) {
    _dpy = XOpenDisplay(nullptr);
    if (!_dpy) {
        error = "no X display (is DISPLAY set?)";
        return false;
    }
    _hangUp =
        std::make_unique<X11ServerWatch>(_dpy, "the X server went away: the desktop background stops\n");
    _blanking = std::make_unique<X11Blanking>(_dpy);
    _root = DefaultRootWindow(_dpy);
    int rrError = 0;
    _haveRandr = XRRQueryExtension(_dpy, &_rrEvent, &rrError) != 0;
    DesktopEgl egl;
    const bool eglOk = openDesktopEgl(EGL_PLATFORM_X11_KHR, _dpy, "this X display", egl, error);
    // Copied before the result is looked at, so the destructor acts on whatever openDesktopEgl
    // left behind after a failure.
    _egl = egl.display;
    _config = egl.config;
    _context = egl.context;
    if (!eglOk) return false;
    EGLint visualId = 0;
    // A window can only carry an EGL surface if its visual suits the configuration, so the visual
    // is taken from the configuration and not from the screen's default.
    eglGetConfigAttrib(_egl, _config, EGL_NATIVE_VISUAL_ID, &visualId);
    XVisualInfo want{};
    want.visualid = static_cast<VisualID>(visualId);
    int found = 0;
    _visual = XGetVisualInfo(_dpy, VisualIDMask, &want, &found);
    if (!_visual) {
        error = "no X visual for the EGL configuration";
        return false;
    }
    // The root's colormap belongs to the root's visual; a window with another visual needs one
    // made for its own.
    _colormap = XCreateColormap(_dpy, _root, _visual->visual, AllocNone);
    // The root tells of new, moved and unmapped top-level windows and of the window manager's
    // lists and workspaces; XRandR of monitors.
    XSelectInput(_dpy, _root, PropertyChangeMask | SubstructureNotifyMask);
    if (_haveRandr)
        XRRSelectInput(_dpy, _root,
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    // Made before refreshMonitors(), which fits it to the screen whenever the monitors change.
    if (_rootMode) _rootPixmap = std::make_unique<X11RootPixmap>(_dpy, _root);
    refreshMonitors();
    // refreshMonitors() merely prints a failed fit, since a running background can go on; at the
    // start the same failure ends open().
    if (_rootMode && !_rootPixmap->fit(DisplayWidth(_dpy, DefaultScreen(_dpy)),
                                       DisplayHeight(_dpy, DefaultScreen(_dpy)), error))
        return false;
    if (_outputs.empty()) {
        error = "the X display has no monitor";
        return false;
    }
    // Sends the queued requests and waits until the server has handled them, so errors they caused
    // arrive before open() returns.
    XSync(_dpy, False);
    return true;
}

// Gives an empty list if the property is absent, has another type or is not in 32-bit units, so
// callers treat all of these as "not set". `most` counts 32-bit items: the default reads up to
// 1024 values, 4096 bytes on the wire.
std::vector<unsigned long> X11Desktop::property(::Window w, Atom name, Atom type, long most) {
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(_dpy, w, name, 0, most, False, type, &actual, &format, &n, &after, &data) ==
            Success &&
        data && format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data); // Xlib's 32-bit format is long
        out.assign(longs, longs + n);
    }
    if (data) XFree(data);
    return out;
}

// An entry without a window holds 0, which no real window id equals, so in root mode this is false
// for any window the server names.
bool X11Desktop::ours(::Window w) const {
    for (const Win& o : _windows)
        if (o.window == w) return true;
    return false;
}

X11Desktop::Win X11Desktop::createWindow(const PixelRect& r) {
    XSetWindowAttributes a{};
    // Colormap and border are given outright: inherited from a root of another visual or depth,
    // they would make XCreateWindow fail with BadMatch.
    a.colormap = _colormap;
    a.background_pixel = 0;
    a.border_pixel = 0;
    // Without a compositing manager the server keeps no copy of a window that another uncovers:
    // it asks for the picture again, which a still sky would not otherwise draw.
    a.event_mask = StructureNotifyMask | ExposureMask;
    Win w;
    w.window = XCreateWindow(_dpy, _root, r.x, r.y, static_cast<unsigned>(r.width),
                             static_cast<unsigned>(r.height), 0, _visual->depth, InputOutput, _visual->visual,
                             CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &a);
    // The window manager reads these before it maps the window: a desktop window, below all,
    // on every workspace, out of the task bar and the pager, and never given the focus.
    Atom type = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    // Xlib takes format 32 data as an array of longs, which Atom and unsigned long are. An array
    // of 32-bit integers would be misread where long has 64 bits.
    XChangeProperty(_dpy, w.window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    Atom states[] = {atom("_NET_WM_STATE_BELOW"), atom("_NET_WM_STATE_STICKY"),
                     atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")};
    XChangeProperty(_dpy, w.window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states), 4);
    unsigned long everyDesktop = 0xFFFFFFFFul;
    XChangeProperty(_dpy, w.window, atom("_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&everyDesktop), 1);
    unsigned long motif[5] = {2, 0, 0, 0, 0}; // flags: decorations; decorations: none
    XChangeProperty(_dpy, w.window, atom("_MOTIF_WM_HINTS"), atom("_MOTIF_WM_HINTS"), 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif), 5);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(_dpy, w.window, &hints);
    setPlace(_dpy, w.window, r);
    XStoreName(_dpy, w.window, "Nimbrel");
    XClassHint cls{const_cast<char*>("nimbrel"), const_cast<char*>("Nimbrel")};
    XSetClassHint(_dpy, w.window, &cls);
    XMapWindow(_dpy, w.window);
    XMoveResizeWindow(_dpy, w.window, r.x, r.y, static_cast<unsigned>(r.width),
                      static_cast<unsigned>(r.height));
    ::Window native = w.window;
    // The platform variant of this call wants a pointer to the X window id, not the id itself. If
    // it fails, the surface stays EGL_NO_SURFACE and bindOutput() refuses this output.
    w.surface = eglCreatePlatformWindowSurface(_egl, _config, &native, nullptr);
    return w;
}

// The surface goes before the window it draws to. The entry is cleared, so a second call does
// nothing, which refreshMonitors() relies on for entries it has moved away.
void X11Desktop::destroyWindow(Win& w) {
    if (w.surface != EGL_NO_SURFACE) eglDestroySurface(_egl, w.surface);
    if (w.window) XDestroyWindow(_dpy, w.window);
    w = {};
}

// Monitors keep their window by name, so a monitor that changes size keeps its view.
void X11Desktop::refreshMonitors() {
    _monitorsDirty = false;
    std::vector<DesktopOutput> now;
    int n = 0;
    // True asks for active monitors only. Without RandR n stays 0 and the loop below is skipped.
    XRRMonitorInfo* mons = _haveRandr ? XRRGetMonitors(_dpy, _root, True, &n) : nullptr;
    for (int i = 0; i < n; ++i) {
        DesktopOutput o;
        char* name = XGetAtomName(_dpy, mons[i].name);
        o.name = name ? name : "monitor" + std::to_string(i);
        if (name) XFree(name);
        o.rect = {mons[i].x, mons[i].y, mons[i].width, mons[i].height};
        now.push_back(std::move(o));
    }
    if (mons) XRRFreeMonitors(mons);
    // With no monitor list, the whole root window serves as a single output.
    if (now.empty()) {
        XWindowAttributes ra{};
        XGetWindowAttributes(_dpy, _root, &ra);
        now.push_back({"screen", {0, 0, ra.width, ra.height}, false, 0});
    }
    // Order counts as well: the same monitors listed as B, A instead of A, B are a change, because
    // the index ties outputs to windows.
    bool same = now.size() == _outputs.size();
    for (size_t i = 0; same && i < now.size(); ++i)
        same = now[i].name == _outputs[i].name && now[i].rect == _outputs[i].rect;
    // The usual end of the periodic check: windows, surfaces and pictures stay untouched.
    if (same) return;
    // Takes the current surface out of use, as its window may be destroyed below, but keeps the
    // context current.
    eglMakeCurrent(_egl, EGL_NO_SURFACE, EGL_NO_SURFACE, _context);
    std::vector<Win> windows(now.size());
    for (size_t i = 0; i < now.size(); ++i)
        for (size_t j = 0; j < _outputs.size(); ++j)
            if ((_windows[j].window || _rootMode) && _outputs[j].name == now[i].name) {
                // Ownership moves to the new slot and the old one is emptied, so the clean-up loop
                // below destroys only windows that no monitor claimed. If A, B becomes B, A, the
                // two windows swap slots and none is recreated.
                windows[i] = _windows[j];
                _windows[j] = {};
                // Carried over along with the window; the hidden flag is not, and
                // refreshCoverage() works it out anew.
                now[i].presented = _outputs[j].presented;
                // A monitor that goes from 1920x1080 to 2560x1440 keeps its window and surface,
                // and the window is only placed again.
                if (!_rootMode && !(now[i].rect == _outputs[j].rect)) {
                    setPlace(_dpy, windows[i].window, now[i].rect);
                }
            }
    for (Win& w : _windows)
        destroyWindow(w); // monitors that are gone
    for (size_t i = 0; i < now.size(); ++i)
        if (!windows[i].window && !_rootMode) windows[i] = createWindow(now[i].rect);
    _windows = std::move(windows);
    _pixels.resize(now.size());
    if (_rootPixmap) {
        std::string error;
        if (!_rootPixmap->fit(DisplayWidth(_dpy, DefaultScreen(_dpy)),
                              DisplayHeight(_dpy, DefaultScreen(_dpy)), error))
            std::fprintf(stderr, "%s\n", error.c_str());
    }
    // Replaced only now, since the matching above still needed the old names and places.
    _outputs = std::move(now);
    _coverageDirty = true;
    writeStats();
}

// Decides for each output whether other windows hide it, and notes the current workspace on the
// way. The client windows are asked afresh each time, so any one event is enough reason to run it.
void X11Desktop::refreshCoverage() {
    _coverageDirty = false;
    const Atom cardinal = XA_CARDINAL;
    const auto current = property(_root, atom("_NET_CURRENT_DESKTOP"), cardinal);
    const auto number = property(_root, atom("_NET_NUMBER_OF_DESKTOPS"), cardinal);
    // Without these properties, the desktop counts as page 0 of 1.
    const int page = current.empty() ? 0 : static_cast<int>(current[0]);
    const int pages = number.empty() ? 1 : static_cast<int>(number[0]);
    if (page != _page || pages != _pages) {
        _page = page;
        _pages = pages;
        _pageKnown = false;
    }
    PixelRect workArea;
    const auto area = property(_root, atom("_NET_WORKAREA"), cardinal);
    // The list holds x, y, width and height for each workspace. Page 2 needs 12 values and reads
    // those at 8 to 11; with a shorter list workArea stays empty and the whole monitor is used
    // below.
    if (area.size() >= static_cast<size_t>(4 * (page + 1))) {
        const size_t k = static_cast<size_t>(4 * page);
        workArea = {static_cast<int>(area[k]), static_cast<int>(area[k + 1]), static_cast<int>(area[k + 2]),
                    static_cast<int>(area[k + 3])};
    }
    // The window manager's list of managed windows; without one, the mapped top-level windows.
    std::vector<unsigned long> clients = property(_root, atom("_NET_CLIENT_LIST"), XA_WINDOW);
    if (clients.empty()) {
        ::Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(_dpy, _root, &rootOut, &parent, &children, &n) && children) {
            clients.assign(children, children + n);
            XFree(children);
        }
    }
    const Atom hiddenState = atom("_NET_WM_STATE_HIDDEN");
    const Atom desktopType = atom("_NET_WM_WINDOW_TYPE_DESKTOP"), dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
    std::vector<PixelRect> rects;
    // Another client's window may be gone by the time it is asked about.
    X11ErrorTrap trap(_dpy);
    for (const unsigned long c : clients) {
        const ::Window w = static_cast<::Window>(c);
        // Our windows do not hide themselves, and they must not reach the XSelectInput below
        // either: its mask would replace theirs and end their Expose and structure events.
        if (ours(w)) continue;
        XWindowAttributes wa{};
        // The call returns 0 for a window that has gone. InputOnly windows show nothing, so they
        // cannot hide anything.
        if (!XGetWindowAttributes(_dpy, w, &wa) || wa.map_state != IsViewable || wa.c_class == InputOnly)
            continue;
        // Minimised windows and those of other workspaces do not hide the background, even
        // with a window manager that keeps them mapped.
        const auto desk = property(w, atom("_NET_WM_DESKTOP"), cardinal);
        if (!desk.empty() && desk[0] != 0xFFFFFFFFul && static_cast<int>(desk[0]) != page) continue;
        // Panels and other desktop windows do not count as cover; a panel's strip is normally left
        // out of the target by the work area already.
        bool skip = false;
        for (const unsigned long s : property(w, atom("_NET_WM_STATE"), XA_ATOM))
            skip = skip || s == hiddenState;
        for (const unsigned long t : property(w, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM))
            skip = skip || t == desktopType || t == dockType;
        if (skip) continue;
        int x = 0, y = 0;
        ::Window child = 0;
        // wa.x and wa.y are relative to the parent, which may be the window manager's frame, so
        // the origin is translated to root coordinates.
        XTranslateCoordinates(_dpy, w, _root, 0, 0, &x, &y, &child);
        PixelRect r{x, y, wa.width, wa.height};
        const auto frame = property(w, atom("_NET_FRAME_EXTENTS"), cardinal); // left, right, top, bottom
        // Grows the client area to include its frame: 800x600 at (100, 130) with extents 1, 1, 30,
        // 1 becomes 802x631 at (99, 100).
        if (frame.size() == 4) {
            r.x -= static_cast<int>(frame[0]);
            r.y -= static_cast<int>(frame[2]);
            r.width += static_cast<int>(frame[0] + frame[1]);
            r.height += static_cast<int>(frame[2] + frame[3]);
        }
        rects.push_back(r);
        // The mask belongs to this client alone, so the window manager's own selection is
        // untouched, and setting it again at each pass is harmless.
        XSelectInput(_dpy, w, PropertyChangeMask); // its state and desktop, from now on
    }
    bool changed = false;
    for (DesktopOutput& o : _outputs) {
        // On a 1920x1080 monitor with a 30 pixel panel at the top, the target is the 1920x1050
        // below it, so a maximised window can hide the output while the panel shows. A monitor
        // wholly outside the work area is tested at full size.
        PixelRect target = workArea.empty() ? o.rect : intersect(o.rect, workArea);
        if (target.empty()) target = o.rect;
        const bool hidden = covers(rects, target);
        changed = changed || hidden != o.hidden;
        o.hidden = hidden;
    }
    if (changed) writeStats();
}

void X11Desktop::refreshBlank() {
    setBlanked(_blanking->blanked());
}

// Empties the queue before refreshing, so a burst of events, such as a window being dragged, costs
// one pass over the windows and not one per event.
void X11Desktop::pollEvents(SurfaceEvents& events) {
    while (XPending(_dpy) > 0) {
        XEvent e;
        XNextEvent(_dpy, &e);
        if (_haveRandr && (e.type == _rrEvent + RRScreenChangeNotify || e.type == _rrEvent + RRNotify)) {
            // Updates the screen size Xlib keeps, which DisplayWidth and DisplayHeight return when
            // refreshMonitors() fits the root pixmap.
            XRRUpdateConfiguration(&e);
            _monitorsDirty = true;
        } else if (e.type == DestroyNotify && ours(e.xdestroywindow.window)) {
            for (size_t i = 0; i < _windows.size(); ++i)
                if (_windows[i].window == e.xdestroywindow.window) {
                    // Someone else destroyed it: a new one comes with the next refresh.
                    if (_windows[i].surface != EGL_NO_SURFACE) eglDestroySurface(_egl, _windows[i].surface);
                    _windows[i] = {};
                    // The changed name makes refreshMonitors() see a difference although the
                    // monitor is the same; otherwise it would return early and create no window.
                    _outputs[i].name += "-gone";
                }
            _monitorsDirty = true;
        } else if (e.type == Expose) {
            for (size_t i = 0; i < _windows.size(); ++i)
                if (_windows[i].window == e.xexpose.window) setStale(i);
        } else if (_blanking->changedBy(e)) {
            refreshBlank();
        } else if (e.type == PropertyNotify || e.type == ConfigureNotify || e.type == MapNotify ||
                   e.type == UnmapNotify || e.type == DestroyNotify || e.type == ReparentNotify) {
            _coverageDirty = true;
        }
    }
    // Now and then, whatever the events said: a server without monitor events, a blanking
    // that sends none.
    const double now = steadyNow();
    if (now - _lastCheck >= 2.0) {
        _lastCheck = now;
        _monitorsDirty = true;
        refreshBlank();
    }
    // Monitors come first: a change there sets _coverageDirty, and the coverage has to be worked
    // out for the new outputs.
    if (_monitorsDirty) refreshMonitors();
    if (_coverageDirty) refreshCoverage();
    // Comes after refreshCoverage(), so the first report carries a real page and count rather than
    // the initial -1 and 0.
    if (!_pageKnown) {
        _pageKnown = true;
        events.pageChanged(workspaceOffset(_page, _pages), _pages);
    }
}

void X11Desktop::waitEvents(double seconds) {
    waitForX11Events(_dpy, seconds);
}

bool X11Desktop::bindOutput(size_t i) {
    if (_rootMode) {
        // Drawn into the renderer's own target and read back: no drawable needed.
        return i < _outputs.size() && (eglGetCurrentContext() == _context ||
                                       eglMakeCurrent(_egl, EGL_NO_SURFACE, EGL_NO_SURFACE, _context));
    }
    if (i >= _windows.size() || _windows[i].surface == EGL_NO_SURFACE) return false;
    // Skips a needless context switch when this output is bound already, as with a single monitor.
    if (eglGetCurrentSurface(EGL_DRAW) == _windows[i].surface) return true;
    if (!eglMakeCurrent(_egl, _windows[i].surface, _windows[i].surface, _context)) return false;
    // The interval applies to the surface now current, so it is set after eglMakeCurrent and again
    // whenever another output is bound. With a nonzero one, swaps could wait for each monitor in
    // turn.
    eglSwapInterval(_egl, 0); // the frame loop paces itself
    return true;
}

// In root mode it copies what the caller has put into the readback() buffer to the output's place
// in the pixmap. In window mode the surface must still be the one bindOutput() made current.
void X11Desktop::swapOutput(size_t i) {
    if (_rootMode) {
        _rootPixmap->put(_pixels[i], _outputs[i].rect);
        return;
    }
    eglSwapBuffers(_egl, _windows[i].surface);
}

} // namespace

std::unique_ptr<DesktopSurface> openX11Desktop(bool pause, bool root, std::string& error) {
    auto desktop = std::make_unique<X11Desktop>(pause, root);
    // On failure the unique_ptr destroys the object, and its destructor releases what open() had
    // set up so far.
    if (!desktop->open(error)) return nullptr;
    return desktop;
}

} // namespace nimbrel::frontend
