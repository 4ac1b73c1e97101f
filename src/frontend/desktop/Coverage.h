// Whether the windows of a workspace hide a monitor: the rectangles are in root-window pixels,
// and a monitor counts as hidden when the windows together cover every pixel of its work area
// (one maximised or fullscreen window, or tiles that fill it between them). Plain geometry, no
// display connection, so the desktop front ends and the tests share it.
#pragma once

#include <span>

namespace nimbrel::frontend {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

/// The overlap of two rectangles (empty when they do not meet).
PixelRect intersect(const PixelRect& a, const PixelRect& b);

/// True when `windows` together cover all of `area`. An empty area counts as covered: nothing
/// of it can be seen.
bool covers(std::span<const PixelRect> windows, const PixelRect& area);

/// The home-screen offset of workspace `current` of `count`: 0 on the first, 1 on the last.
float workspaceOffset(int current, int count);

} // namespace nimbrel::frontend
