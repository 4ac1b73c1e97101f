// The size of GNOME's screen, its monitors side by side, from Mutter's display configuration
// (org.gnome.Mutter.DisplayConfig's GetCurrentState on the session bus): each logical monitor
// at its place, at its current mode's pixels, so that a desktop picture of that size meets
// every monitor at its own pixels. Xwayland's XRandR would tell the layout in scaled units, so
// Mutter is asked instead. Main thread.
#pragma once

#include <string>

namespace nimbrel::frontend {

struct ScreenSize {
    int width = 0, height = 0;
    int monitors = 0; ///< the logical monitors it spans (mirrored monitors count once)
};

/// The largest side a still is drawn at; a larger screen is drawn smaller, at its aspect.
constexpr int LARGEST_STILL_SIDE = 16384;

/// Reads the screen from the text of a GetCurrentState reply, as `gdbus call` prints it; false
/// with `error` when it is not one or names no monitor with a current mode.
bool screenFromMutterState(const std::string& text, ScreenSize& screen, std::string& error);

/// Asks the session's Mutter; false with `error` when nothing answers or the answer is not one.
bool gnomeScreen(ScreenSize& screen, std::string& error);

} // namespace nimbrel::frontend
