// The wallpaper as a screen saver on X11, drawn into a window someone else made, as screen-saver
// daemons (xscreensaver, xsecurelock) hand one to the program that fills their lock or blank
// screen: one output, the window, at the window's size as it changes. It draws nothing while the
// window is unmapped or the display blanked (DPMS, or the server's own saver over it), and the
// surface closes when the window is destroyed. The same DesktopSurface and drawer as the desktop
// background, with the same EGL set-up. Main thread only.
#pragma once

#include "frontend/desktop/DesktopSurface.h"

#include <memory>
#include <string>

namespace nimbrel::frontend {

/// Opens $DISPLAY and an OpenGL 3.3 core context drawing into `window` (0: the root window). Null with
/// `error` when it cannot; `badWindow` then tells whether the window is at fault (no such window, an
/// input-only one) rather than the display.
std::unique_ptr<DesktopSurface> openX11Saver(unsigned long window, bool& badWindow, std::string& error);

} // namespace nimbrel::frontend
