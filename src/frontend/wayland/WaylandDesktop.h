// The wallpaper as a Wayland compositor's background, through the wlroots layer shell (sway,
// Hyprland, river, niri, labwc, KWin): a layer surface on the background layer of every output,
// anchored to all edges, with exclusive zone -1, no keyboard focus and an empty input region,
// drawn with one EGL context, each at its output's own pixels (OutputScale.h) and opaque. An output is drawn
// only once the compositor's frame callback for its last frame came; callbacks that stop coming (a fullscreen
// window, a blanked output) mean the output is hidden. Outputs that come and go are followed. Under sway and
// Hyprland the focused workspace among the workspaces is the home-screen page (their IPC, WorkspaceIpc.h).
// Main thread only.
#pragma once

#include "frontend/desktop/DesktopSurface.h"

#include <memory>
#include <string>

namespace nimbrel::frontend {

/// Whether the Wayland display answers and what it lacks: "" when it has the layer shell,
/// else why not. Sets `connected` when a compositor answered at all.
std::string waylandLayerShellProblem(bool& connected);

/// Opens the layer surfaces on $WAYLAND_DISPLAY; null with `error` when there is no compositor,
/// no layer shell or no OpenGL 3.3 core context.
std::unique_ptr<DesktopSurface> openWaylandDesktop(bool pause, std::string& error);

} // namespace nimbrel::frontend
