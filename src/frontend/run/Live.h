// `nimbrel run`: the wallpaper in a desktop window, stepped by the FrameLoop. The window is as
// large as the screen; the scene sees the window as its device screen and renders at the size
// it asks for (the resolution setting), scaled onto the window. The sky follows the system
// clock in the device's time zone, or runs on from the instant `at` names. A minimised window is the host's
// visibility-changed event and draws nothing until it is restored. Mouse drags and the arrow keys move the
// home-screen offset while the scene's offset mode is on. Main thread; returns when the window closes or on
// SIGTERM or SIGINT, with the preference watcher stopped.
#pragma once

#include "frontend/run/Desktop.h"
#include "wallpaper/Sim.h"

#include <iosfwd>
#include <string>

namespace nimbrel::frontend {

struct LiveOptions {
    SimOptions sim;         ///< scene and seed
    std::string prefsPath;  ///< the preference file, read at start and followed live
    std::string timeZone;   ///< an IANA zone id; empty: the device's (TZ, then /etc/localtime)
    std::string at;         ///< the instant to start at (TimeZone::parseInstant); empty: now
    std::string config;     ///< the configuration file (its [weather] place); empty: the user's
    DesktopOptions desktop; ///< --desktop: the desktop's background instead of a window
};

/// Runs until the window closes (with `desktop.on`: runDesktop's background) or a stop signal; the exit
/// status (0, 1 when no window could be opened, 2 for bad scene data, preferences or time zone).
int runWindow(const LiveOptions& options, std::ostream& err);

} // namespace nimbrel::frontend
