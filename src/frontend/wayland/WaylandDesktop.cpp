/*
 * Keeps one background layer surface per compositor output and feeds them all from a single EGL
 * context. Listener callbacks record what the compositor says and raise `_changed`; sync(), run
 * from open() and pollEvents(), then creates, sizes and destroys surfaces and rebuilds `_outputs`.
 * After a sync, `_outs` and `_outputs` share their indexes, which bindOutput() and swapOutput()
 * rely on. A frame runs as bindOutput(), drawing, swapOutput(), and the frame callback then frees
 * the output for the next one. The probe near the end uses a short connection of its own.
 */
#include "frontend/wayland/WaylandDesktop.h"

#include "frontend/desktop/DesktopEgl.h"
#include "frontend/desktop/WorkspaceIpc.h"
#include "frontend/wayland/OutputScale.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <vector>

// The generated header names a parameter `namespace`, a C++ keyword; the headers it includes
// come first.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"

namespace nimbrel::frontend {

namespace {

// Monotonic seconds, so that setting the wall clock cannot make a frame callback look overdue.
double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A frame callback that has not come for this long means the compositor does not show the
// output.
constexpr double HIDDEN_AFTER = 0.5;

// Handles start null and the destructor tests each before releasing it, so an object whose open()
// failed half-way can simply be dropped.
class WaylandDesktop final : public DesktopSurface {
public:
    explicit WaylandDesktop(bool pause) : DesktopSurface(pause) {}
    ~WaylandDesktop() override;
    bool open(std::string& error);

    // True once the connection is lost. An unplugged output or a closed layer surface drops just
    // its own entry.
    bool closeRequested() const override { return _gone; }
    void pollEvents(SurfaceEvents& events) override;
    void waitEvents(double seconds) override;
    bool bindOutput(size_t i) override;

protected:
    void swapOutput(size_t i) override;

private:
    // One compositor output with all that hangs on it. Its address is the listeners' user data, so
    // it must not move while the proxies exist; `_outs` holds pointers for that reason, and
    // growing the vector leaves the records in place.
    struct Out {
        WaylandDesktop* owner = nullptr;
        uint32_t global = 0;
        wl_output* output = nullptr;
        std::string name;
        int x = 0, y = 0, modeWidth = 0, modeHeight = 0, transform = 0, scale = 1;
        wl_surface* surface = nullptr;
        zwlr_layer_surface_v1* layer = nullptr;
        wp_viewport* viewport = nullptr;
        wp_fractional_scale_v1* fractional = nullptr;
        int fractional120 = 0; ///< the compositor's preferred scale for the surface; 0: not told
        wl_egl_window* window = nullptr;
        EGLSurface egl = EGL_NO_SURFACE;
        int width = 0, height = 0;             ///< as configured, in surface units
        OutputPixels pixels;                   ///< the buffer as last set up
        int fittedWidth = 0, fittedHeight = 0; ///< the surface's size it was set up for
        // Non-null from swapOutput() until the compositor answers; bindOutput() refuses the output
        // for that time.
        wl_callback* frame = nullptr;
        double frameAsked = 0.0;
        // Callbacks set this mark and sync() does the destroying, so the indexes hold from one
        // sync to the next.
        bool closed = false;
    };
    static const wl_registry_listener registryListener;
    static const wl_output_listener outputListener;
    static const zwlr_layer_surface_v1_listener layerListener;
    static const wl_callback_listener frameListener;
    static const wp_fractional_scale_v1_listener fractionalListener;

    void addOutput(uint32_t global, uint32_t version);
    void makeLayer(Out& o);
    void fit(Out& o);
    void destroyOut(Out& o);
    void sync();
    void dispatch(double seconds);

    wl_display* _display = nullptr;
    wl_registry* _registry = nullptr;
    wl_compositor* _compositor = nullptr;
    zwlr_layer_shell_v1* _shell = nullptr;
    wp_viewporter* _viewporter = nullptr;
    wp_fractional_scale_manager_v1* _fractionalScale = nullptr;
    std::vector<std::unique_ptr<Out>> _outs;
    EGLDisplay _egl = EGL_NO_DISPLAY;
    EGLConfig _config = nullptr;
    EGLContext _context = EGL_NO_CONTEXT;
    bool _gone = false;
    // Starts true so that the first sync() does its work.
    bool _changed = true;
    WorkspacePages _workspaces;
};

// Binds the globals that are used and passes over the rest. An output bound from here sends its
// own events a round trip later, which is why open() makes two.
const wl_registry_listener WaylandDesktop::registryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* self = static_cast<WaylandDesktop*>(data);
        if (std::strcmp(interface, wl_compositor_interface.name) == 0)
            self->_compositor =
                static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
        else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
            self->_shell = static_cast<zwlr_layer_shell_v1*>(
                wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 1u)));
        else if (std::strcmp(interface, wp_viewporter_interface.name) == 0)
            self->_viewporter =
                static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
        else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0)
            self->_fractionalScale = static_cast<wp_fractional_scale_manager_v1*>(
                wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
        else if (std::strcmp(interface, wl_output_interface.name) == 0)
            self->addOutput(name, version);
    },
    [](void* data, wl_registry*, uint32_t name) {
        auto* self = static_cast<WaylandDesktop*>(data);
        for (auto& o : self->_outs)
            if (o->global == name) o->closed = true; // unplugged
        self->_changed = true;
    },
};

// The entries follow the protocol's order: geometry, mode, done, scale, name, description. Values
// are stored as they arrive, and `done`, which ends a batch, raises `_changed`, so that sync()
// sees a new mode together with its scale.
const wl_output_listener WaylandDesktop::outputListener = {
    [](void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
       int32_t transform) {
        auto* o = static_cast<Out*>(data);
        o->x = x;
        o->y = y;
        o->transform = transform;
    },
    [](void* data, wl_output*, uint32_t flags, int32_t w, int32_t h, int32_t) {
        auto* o = static_cast<Out*>(data);
        if (flags & WL_OUTPUT_MODE_CURRENT) {
            o->modeWidth = w;
            o->modeHeight = h;
        }
    },
    [](void* data, wl_output*) { static_cast<Out*>(data)->owner->_changed = true; },
    [](void* data, wl_output*, int32_t scale) { static_cast<Out*>(data)->scale = scale; },
    [](void* data, wl_output*, const char* name) { static_cast<Out*>(data)->name = name; },
    [](void*, wl_output*, const char*) {},
};

const zwlr_layer_surface_v1_listener WaylandDesktop::layerListener = {
    [](void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t w, uint32_t h) {
        auto* o = static_cast<Out*>(data);
        // The acknowledgement has to precede the commit that answers this size; that commit comes
        // with a later swap, after sync() has refitted the buffer.
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        o->width = static_cast<int>(w);
        o->height = static_cast<int>(h);
        o->owner->_changed = true;
    },
    [](void* data, zwlr_layer_surface_v1*) {
        auto* o = static_cast<Out*>(data);
        o->closed = true;
        o->owner->_changed = true;
    },
};

// A frame callback fires once, so it is destroyed here. Clearing `frame` lets bindOutput() through
// again and ends the count towards hidden.
const wl_callback_listener WaylandDesktop::frameListener = {
    [](void* data, wl_callback* cb, uint32_t) {
        auto* o = static_cast<Out*>(data);
        wl_callback_destroy(cb);
        o->frame = nullptr;
    },
};

const wp_fractional_scale_v1_listener WaylandDesktop::fractionalListener = {
    [](void* data, wp_fractional_scale_v1*, uint32_t scale120) {
        auto* o = static_cast<Out*>(data);
        // In 120ths: 180 means a scale of 1.5.
        o->fractional120 = static_cast<int>(scale120);
        o->owner->_changed = true;
    },
};

// Releases what depends on something before the thing itself: the context leaves its surface, the
// outputs go while EGL and the globals still exist, then EGL, which sits on the Wayland display,
// then the globals, and the connection last.
WaylandDesktop::~WaylandDesktop() {
    if (_egl != EGL_NO_DISPLAY) eglMakeCurrent(_egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    for (auto& o : _outs)
        destroyOut(*o);
    if (_egl != EGL_NO_DISPLAY) {
        DesktopEgl egl{_egl, _config, _context};
        closeDesktopEgl(egl);
    }
    if (_shell) zwlr_layer_shell_v1_destroy(_shell);
    if (_viewporter) wp_viewporter_destroy(_viewporter);
    if (_fractionalScale) wp_fractional_scale_manager_v1_destroy(_fractionalScale);
    if (_compositor) wl_compositor_destroy(_compositor);
    if (_registry) wl_registry_destroy(_registry);
    if (_display) wl_display_disconnect(_display);
}

void WaylandDesktop::addOutput(uint32_t global, uint32_t version) {
    auto o = std::make_unique<Out>();
    o->owner = this;
    o->global = global;
    // Holds until the compositor sends a name, which wl_output does from version 4 on; global 47
    // gives "output47". sync() matches outputs by name, so two outputs must not share one.
    o->name = "output" + std::to_string(global);
    o->output = static_cast<wl_output*>(
        wl_registry_bind(_registry, global, &wl_output_interface, std::min(version, 4u)));
    wl_output_add_listener(o->output, &outputListener, o.get());
    _outs.push_back(std::move(o));
    _changed = true;
}

// Gives the surface its layer-shell role without a buffer. The closing commit asks for the first
// configure; the protocol forbids attaching a buffer before that is acknowledged, so the EGL
// window is left to fit().
void WaylandDesktop::makeLayer(Out& o) {
    o.surface = wl_compositor_create_surface(_compositor);
    wl_region* none = wl_compositor_create_region(_compositor);
    wl_surface_set_input_region(o.surface, none); // clicks go to the desktop, not to us
    wl_region_destroy(none);
    o.layer = zwlr_layer_shell_v1_get_layer_surface(_shell, o.surface, o.output,
                                                    ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "wallpaper");
    zwlr_layer_surface_v1_set_anchor(
        o.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                     ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Zero leaves both dimensions to the compositor, which the protocol allows only with opposite
    // edges anchored, as above.
    zwlr_layer_surface_v1_set_size(o.layer, 0, 0);
    // With -1 the surface reaches under panels that reserve space instead of being moved aside for
    // them.
    zwlr_layer_surface_v1_set_exclusive_zone(o.layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(o.layer, 0);
    zwlr_layer_surface_v1_add_listener(o.layer, &layerListener, &o);
    if (_fractionalScale) {
        o.fractional = wp_fractional_scale_manager_v1_get_fractional_scale(_fractionalScale, o.surface);
        wp_fractional_scale_v1_add_listener(o.fractional, &fractionalListener, &o);
    }
    wl_surface_commit(o.surface);
}

// Sizes the output's buffer to its own pixels for the configured surface; the buffer scale,
// viewport and opaque region go with the next frame's commit.
void WaylandDesktop::fit(Out& o) {
    OutputScaleInputs in;
    in.surfaceWidth = o.width;
    in.surfaceHeight = o.height;
    in.fractional120 = o.fractional120;
    in.outputScale = o.scale;
    in.modeWidth = o.modeWidth;
    in.modeHeight = o.modeHeight;
    in.transform = o.transform;
    in.viewporter = _viewporter != nullptr;
    const OutputPixels p = outputPixels(in);
    // No usable size: what was set up before stays. An output without a window keeps `egl` empty,
    // and bindOutput() turns it away.
    if (p.width <= 0 || p.height <= 0) return;
    const bool resized = p.width != o.pixels.width || p.height != o.pixels.height;
    // The surface's size counts as well as the buffer's: if a surface goes from 2560x1440 to
    // 1920x1080 while the buffer stays 3840x2160, the window needs no resize, but the viewport's
    // destination and the opaque region must follow.
    if (o.window && p == o.pixels && o.width == o.fittedWidth && o.height == o.fittedHeight) return;
    if (!o.window) {
        o.window = wl_egl_window_create(o.surface, p.width, p.height);
        o.egl = eglCreatePlatformWindowSurface(_egl, _config, o.window, nullptr);
    } else if (resized) {
        wl_egl_window_resize(o.window, p.width, p.height, 0, 0);
    }
    wl_surface_set_buffer_scale(o.surface, p.bufferScale);
    // Made at first need and then kept: a second viewport for the same surface is a protocol
    // error.
    if (p.viewport && !o.viewport) o.viewport = wp_viewporter_get_viewport(_viewporter, o.surface);
    if (o.viewport) {
        if (p.viewport)
            wp_viewport_set_destination(o.viewport, o.width, o.height);
        else
            wp_viewport_set_destination(o.viewport, -1, -1); // the buffer's own size again
    }
    // The whole surface is opaque: the compositor need draw nothing under it.
    wl_region* all = wl_compositor_create_region(_compositor);
    wl_region_add(all, 0, 0, o.width, o.height);
    wl_surface_set_opaque_region(o.surface, all);
    wl_region_destroy(all);
    o.pixels = p;
    o.fittedWidth = o.width;
    o.fittedHeight = o.height;
}

// Dependents go first: the EGL surface before the native window it draws to, and the viewport,
// scale and layer objects before the wl_surface. Null handles are skipped, so an output that has
// no layer yet passes too. The reset at the end leaves no handle to be released twice.
void WaylandDesktop::destroyOut(Out& o) {
    if (o.egl != EGL_NO_SURFACE) eglDestroySurface(_egl, o.egl);
    if (o.window) wl_egl_window_destroy(o.window);
    if (o.frame) wl_callback_destroy(o.frame);
    if (o.viewport) wp_viewport_destroy(o.viewport);
    if (o.fractional) wp_fractional_scale_v1_destroy(o.fractional);
    if (o.layer) zwlr_layer_surface_v1_destroy(o.layer);
    if (o.surface) wl_surface_destroy(o.surface);
    if (o.output) wl_output_release(o.output);
    o = Out{};
}

bool WaylandDesktop::open(std::string& error) {
    _display = wl_display_connect(nullptr);
    if (!_display) {
        error = "no Wayland compositor answers on WAYLAND_DISPLAY";
        return false;
    }
    _registry = wl_display_get_registry(_display);
    wl_registry_add_listener(_registry, &registryListener, this);
    wl_display_roundtrip(_display);
    wl_display_roundtrip(_display); // the outputs' names and modes
    if (!_compositor || !_shell) {
        error = "this Wayland compositor has no wlr layer shell (GNOME's and weston's have none)";
        return false;
    }
    DesktopEgl egl;
    const bool eglOk = openDesktopEgl(EGL_PLATFORM_WAYLAND_KHR, _display, "this Wayland display", egl, error);
    // Copied before the result is tested, so that the destructor can release whatever was
    // obtained.
    _egl = egl.display;
    _config = egl.config;
    _context = egl.context;
    if (!eglOk) return false;
    _workspaces.open(steadyNow());
    // Two passes: this one makes and commits the layer surfaces, the round trip fetches their
    // configured sizes, and the second creates the EGL windows. The configure events raise
    // `_changed` again; without that the second would return at once.
    sync();
    wl_display_roundtrip(_display); // the first configure of each layer surface
    sync();
    if (_outputs.empty()) {
        error = "the Wayland compositor shows no output";
        return false;
    }
    return true;
}

// Brings the outputs, their layer surfaces and the public list in line with what the
// compositor said.
void WaylandDesktop::sync() {
    if (!_changed) return;
    _changed = false;
    // Takes the context off its window surface, which may be about to go: EGL puts off destroying
    // a surface that is current. bindOutput() attaches it again.
    eglMakeCurrent(_egl, EGL_NO_SURFACE, EGL_NO_SURFACE, _context);
    for (auto it = _outs.begin(); it != _outs.end();)
        if ((*it)->closed) {
            destroyOut(**it);
            it = _outs.erase(it);
        } else {
            ++it;
        }
    std::vector<DesktopOutput> now;
    for (auto& o : _outs) {
        if (!o->layer) makeLayer(*o);
        fit(*o);
        DesktopOutput d;
        d.name = o->name;
        d.rect = {o->x, o->y, o->pixels.width, o->pixels.height};
        // The list is built anew, so the state kept with each output is carried over by name; a
        // new name starts from the defaults.
        for (const DesktopOutput& old : _outputs)
            if (old.name == d.name) {
                d.presented = old.presented;
                d.hidden = old.hidden;
            }
        now.push_back(std::move(d));
    }
    _outputs = std::move(now);
    writeStats();
}

// Waits once, for up to `seconds`, and handles what has come; the workspace descriptors can end
// the wait early. It does not call sync(), so waitEvents() may append records to `_outs` but
// leaves existing indexes valid.
void WaylandDesktop::dispatch(double seconds) {
    if (_gone) return;
    // libwayland grants the read only on an empty queue. Events already queued are dispatched
    // first, or poll() could sleep while a configure lies there unhandled.
    while (wl_display_prepare_read(_display) != 0)
        wl_display_dispatch_pending(_display);
    wl_display_flush(_display);
    pollfd p[4] = {{wl_display_get_fd(_display), POLLIN, 0}};
    const int count = 1 + _workspaces.pollFds(p + 1, 3);
    const int n = poll(p, static_cast<nfds_t>(count), static_cast<int>(seconds * 1000.0 + 0.5));
    // Each granted read must be ended by reading or cancelling, also when poll() timed out or a
    // workspace descriptor woke it.
    if (n > 0 && (p[0].revents & POLLIN))
        wl_display_read_events(_display);
    else
        wl_display_cancel_read(_display);
    if (wl_display_dispatch_pending(_display) < 0 || (p[0].revents & (POLLERR | POLLHUP))) _gone = true;
}

void WaylandDesktop::pollEvents(SurfaceEvents& events) {
    dispatch(0.0);
    if (_gone) return;
    sync();
    // Frame callbacks that stay away mean the compositor shows nothing of that output.
    const double now = steadyNow();
    bool changed = false;
    // Indexes match because sync() has just run. With a callback asked for at 10.0 s, the output
    // counts as shown at 10.4 and as hidden at 10.6; once the callback arrives, `frame` is null
    // and the next poll shows it again.
    for (size_t i = 0; i < _outs.size() && i < _outputs.size(); ++i) {
        const bool hidden = _outs[i]->frame && now - _outs[i]->frameAsked > HIDDEN_AFTER;
        changed = changed || hidden != _outputs[i].hidden;
        _outputs[i].hidden = hidden;
    }
    if (changed) writeStats();
    _workspaces.poll(events, now);
}

void WaylandDesktop::waitEvents(double seconds) {
    dispatch(seconds);
}

// An output whose last frame the compositor has not taken yet is not drawn again: the
// background draws only on frame callbacks.
bool WaylandDesktop::bindOutput(size_t i) {
    if (i >= _outs.size()) return false;
    Out& o = *_outs[i];
    if (o.egl == EGL_NO_SURFACE || o.frame) return false;
    if (eglGetCurrentSurface(EGL_DRAW) == o.egl) return true;
    if (!eglMakeCurrent(_egl, o.egl, o.egl, _context)) return false;
    // The interval applies to the surface that is current, so it is set after each switch.
    eglSwapInterval(_egl, 0); // the frame callbacks pace us, not a blocking swap
    return true;
}

// Expects that bindOutput(i) returned true, so that this surface is current and no callback is
// pending. The callback is requested before the swap because eglSwapBuffers() commits the surface;
// requested afterwards, it would wait for a further commit, which bindOutput() would then hold
// back.
void WaylandDesktop::swapOutput(size_t i) {
    Out& o = *_outs[i];
    o.frame = wl_surface_frame(o.surface);
    wl_callback_add_listener(o.frame, &frameListener, &o);
    o.frameAsked = steadyNow();
    eglSwapBuffers(_egl, o.egl);
}

} // namespace

// Binds nothing: one round trip lists the globals, and the listener looks for the layer shell's
// name. The flag it writes lives on this stack, which works because the connection is closed
// before the return.
std::string waylandLayerShellProblem(bool& connected) {
    connected = false;
    wl_display* d = wl_display_connect(nullptr);
    if (!d) return "no Wayland compositor answers on WAYLAND_DISPLAY";
    connected = true;
    bool shell = false;
    wl_registry* r = wl_display_get_registry(d);
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry_add_listener(r, &listener, &shell);
    wl_display_roundtrip(d);
    wl_registry_destroy(r);
    wl_display_disconnect(d);
    return shell ? "" : "this Wayland compositor has no wlr layer shell (GNOME's and weston's have none)";
}

std::unique_ptr<DesktopSurface> openWaylandDesktop(bool pause, std::string& error) {
    auto desktop = std::make_unique<WaylandDesktop>(pause);
    if (!desktop->open(error)) return nullptr;
    return desktop;
}

} // namespace nimbrel::frontend
