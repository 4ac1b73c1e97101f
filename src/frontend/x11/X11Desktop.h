// The wallpaper as the X11 desktop's background: one borderless window per XRandR monitor, of
// the desktop type, below every other window, on every workspace and never focused, drawn with
// one EGL context. It follows the monitors as they come, go and change size, hears the window
// manager's workspaces (_NET_CURRENT_DESKTOP of _NET_NUMBER_OF_DESKTOPS) as home-screen pages,
// and marks a monitor hidden while the viewable windows of the current workspace cover its work
// area, or every monitor while the display is blanked (DPMS, or the server's screen saver).
// Main thread only.
#pragma once

#include "frontend/desktop/DesktopSurface.h"

#include <memory>
#include <string>

namespace nimbrel::frontend {

/// Opens the desktop windows on $DISPLAY with a current OpenGL 3.3 core context; null with
/// `error` when there is no X display or no such context. `pause` false keeps covered monitors
/// drawing. `root`: no windows; the monitors' pictures go into the root window's pixmap
/// (X11RootPixmap.h), for desktops that draw their own background.
std::unique_ptr<DesktopSurface> openX11Desktop(bool pause, bool root, std::string& error);

} // namespace nimbrel::frontend
