// The root window's background pixmap, for desktops that draw their own background over the
// root window (and compositors and terminals that read it for pseudo-transparency): each
// monitor's picture is uploaded into one pixmap of the screen's size through MIT-SHM (plain
// XPutImage where the server has no shared memory, as over a network), the pixmap is the root
// window's background, and _XROOTPMAP_ID and ESETROOT_PMAP_ID name it. Main thread only.
#pragma once

#include "frontend/desktop/Coverage.h"

#include <X11/Xlib.h>

#include <X11/extensions/XShm.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel::frontend {

class X11RootPixmap {
public:
    X11RootPixmap(Display* dpy, ::Window root) : _dpy(dpy), _root(root) {}
    ~X11RootPixmap();
    X11RootPixmap(const X11RootPixmap&) = delete;
    X11RootPixmap& operator=(const X11RootPixmap&) = delete;

    /// A pixmap (and upload image) of the screen's size, made again when the size changed;
    /// false with `error` when the screen's format is not 24 or 32-bit true colour.
    bool fit(int width, int height, std::string& error);
    /// Puts RGBA rows (top first) of `rect`'s size at `rect` and shows them.
    void put(const std::vector<uint8_t>& rgba, const PixelRect& rect);

private:
    void release();
    Display* _dpy;
    ::Window _root;
    Pixmap _pixmap = 0;
    GC _gc = nullptr;
    XImage* _image = nullptr;
    XShmSegmentInfo _shm{};
    bool _shared = false;
    int _width = 0;
    int _height = 0;
};

} // namespace nimbrel::frontend
