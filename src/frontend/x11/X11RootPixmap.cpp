#include "frontend/x11/X11RootPixmap.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace nimbrel::frontend {

X11RootPixmap::~X11RootPixmap() {
    release();
}

void X11RootPixmap::release() {
    if (_image) {
        if (_shared) {
            XShmDetach(_dpy, &_shm);
            XDestroyImage(_image); // frees the header; the segment is detached below
            shmdt(_shm.shmaddr);
        } else {
            XDestroyImage(_image);
        }
        _image = nullptr;
    }
    if (_gc) XFreeGC(_dpy, _gc);
    _gc = nullptr;
    // The pixmap stays the root's background until another program sets one; it goes with the
    // connection.
    _pixmap = 0;
}

bool X11RootPixmap::fit(int width, int height, std::string& error) {
    if (width == _width && height == _height && _pixmap) return true;
    const int screen = DefaultScreen(_dpy);
    Visual* visual = DefaultVisual(_dpy, screen);
    const int depth = DefaultDepth(_dpy, screen);
    if ((depth != 24 && depth != 32) || visual->c_class != TrueColor) {
        error = "the root window is not in 24-bit true colour";
        return false;
    }
    const Pixmap old = _pixmap;
    release();
    _width = width;
    _height = height;
    _pixmap = XCreatePixmap(_dpy, _root, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            static_cast<unsigned>(depth));
    _gc = XCreateGC(_dpy, _pixmap, 0, nullptr);
    _shared = XShmQueryExtension(_dpy) != 0;
    if (_shared) {
        _image = XShmCreateImage(_dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &_shm,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height));
        const size_t bytes = static_cast<size_t>(_image->bytes_per_line) * static_cast<size_t>(height);
        _shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        _shm.shmaddr = _image->data =
            _shm.shmid >= 0 ? static_cast<char*>(shmat(_shm.shmid, nullptr, 0)) : nullptr;
        _shm.readOnly = False;
        if (!_shm.shmaddr || _shm.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(_dpy, &_shm)) {
            XDestroyImage(_image);
            _image = nullptr;
            _shared = false;
        }
        XSync(_dpy, False);
        if (_shm.shmid >= 0) shmctl(_shm.shmid, IPC_RMID, nullptr); // freed once both sides let go
    }
    if (!_image) {
        const size_t stride = static_cast<size_t>(width) * 4;
        char* data = static_cast<char*>(std::calloc(stride * static_cast<size_t>(height), 1));
        _image = XCreateImage(_dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0, data,
                              static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    }
    XSetWindowBackgroundPixmap(_dpy, _root, _pixmap);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
        XChangeProperty(_dpy, _root, XInternAtom(_dpy, name, False), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&_pixmap), 1);
    if (old) XFreePixmap(_dpy, old);
    return true;
}

void X11RootPixmap::put(const std::vector<uint8_t>& rgba, const PixelRect& rect) {
    if (!_image) return;
    const PixelRect r = intersect(rect, {0, 0, _width, _height});
    if (r.empty() || rgba.size() < static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height) * 4)
        return;
    // The screen's true colour is blue, green, red, pad in memory on this little-endian server.
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* src =
            rgba.data() + (static_cast<size_t>(y + r.y - rect.y) * static_cast<size_t>(rect.width) +
                           static_cast<size_t>(r.x - rect.x)) *
                              4;
        auto* dst = reinterpret_cast<uint8_t*>(_image->data) +
                    static_cast<size_t>(r.y + y) * static_cast<size_t>(_image->bytes_per_line) +
                    static_cast<size_t>(r.x) * 4;
        for (int x = 0; x < r.width; ++x, src += 4, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = 0xff;
        }
    }
    const auto w = static_cast<unsigned>(r.width), h = static_cast<unsigned>(r.height);
    if (_shared)
        XShmPutImage(_dpy, _pixmap, _gc, _image, r.x, r.y, r.x, r.y, w, h, False);
    else
        XPutImage(_dpy, _pixmap, _gc, _image, r.x, r.y, r.x, r.y, w, h);
    XClearArea(_dpy, _root, r.x, r.y, w, h, False);
}

} // namespace nimbrel::frontend
