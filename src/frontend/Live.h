// `nimbrel run`: the wallpaper in a desktop window. The window is as large as the screen;
// the scene sees the window as its device screen and renders at the size it asks for (the
// resolution setting), scaled onto the window. Frames are paced to the target frame rate by
// sleeping. A minimised window is the host's visibility-changed event and draws nothing until
// it is restored. Mouse drags and the arrow keys move the home-screen offset while the scene's
// offset mode is on. Main thread; returns when the window closes.
#pragma once

#include "wallpaper/Sim.h"

#include <iosfwd>
#include <string>

namespace nimbrel::frontend {

struct LiveOptions {
    SimOptions sim;        ///< scene and seed
    std::string prefsPath; ///< the preference file, read at start and followed live
};

/// Runs until the window closes; the exit status (0, 1 when no window could be opened, 2 for
/// bad scene data or preferences).
int runWindow(const LiveOptions& options, std::ostream& err);

/// The home-screen offset after a drag of `dx` pixels on a window `width` wide (a full-width
/// drag crosses all pages; dragging left moves to later pages) or `arrow` pages of `pages`.
float offsetAfterDrag(float offset, float dx, int width);
float offsetAfterArrow(float offset, int arrow, int pages);

} // namespace nimbrel::frontend
