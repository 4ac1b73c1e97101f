#include "frontend/desktop/Coverage.h"

#include <algorithm>
#include <vector>

namespace nimbrel::frontend {

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// The edges of the windows inside the area cut it into cells; each cell is either wholly inside
// a window or wholly outside all of them, so testing one point per cell is exact. Runs on
// window changes only, with a handful of windows.
bool covers(std::span<const PixelRect> windows, const PixelRect& area) {
    if (area.empty()) return true;
    std::vector<PixelRect> clipped;
    std::vector<int> xs{area.x, area.x + area.width}, ys{area.y, area.y + area.height};
    for (const PixelRect& w : windows) {
        const PixelRect c = intersect(w, area);
        if (c.empty()) continue;
        clipped.push_back(c);
        xs.insert(xs.end(), {c.x, c.x + c.width});
        ys.insert(ys.end(), {c.y, c.y + c.height});
    }
    if (clipped.empty()) return false;
    for (auto* v : {&xs, &ys}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            const int cx = xs[i], cy = ys[j];
            const bool inside = std::any_of(clipped.begin(), clipped.end(), [&](const PixelRect& c) {
                return cx >= c.x && cx < c.x + c.width && cy >= c.y && cy < c.y + c.height;
            });
            if (!inside) return false;
        }
    return true;
}

float workspaceOffset(int current, int count) {
    if (count < 2) return 0.0f;
    return static_cast<float>(std::clamp(current, 0, count - 1)) / static_cast<float>(count - 1);
}

} // namespace nimbrel::frontend
