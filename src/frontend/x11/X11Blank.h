// Whether an X display shows nothing of its clients' windows: its monitors switched off or
// down (DPMS standby, suspend or off), or the server's own screen saver on (MIT-SCREEN-SAVER,
// as `xset s activate` or the idle timeout turn it on), which covers every window with its own.
// Main thread only.
#pragma once

#include <X11/Xlib.h>

namespace nimbrel::frontend {

class X11Blanking {
public:
    /// Asks `dpy` to tell when its screen saver turns on or off, where the server has the
    /// extension. `saverWindowsShow`: a window the saver hands a client to draw into (an
    /// external saver's) is shown, not blanked; for a screen saver's own drawing.
    explicit X11Blanking(Display* dpy, bool saverWindowsShow = false);
    /// Whether `e` told of the screen saver turning on or off: blanked() may answer otherwise now.
    bool changedBy(const XEvent& e) const;
    bool blanked() const;

private:
    Display* _dpy;
    bool _saverWindowsShow;
    bool _haveSaver = false;
    int _saverEvent = 0;
};

} // namespace nimbrel::frontend
