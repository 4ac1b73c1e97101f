#include "frontend/wayland/OutputScale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace nimbrel::frontend {

OutputPixels outputPixels(const OutputScaleInputs& in) {
    const int w = in.surfaceWidth, h = in.surfaceHeight;
    if (w <= 0 || h <= 0) return {};
    if (in.viewporter && in.fractional120 > 0) {
        // The protocol's rounding: half away from zero.
        const auto scaled = [&](int v) {
            return std::max(1,
                            static_cast<int>(std::lround(static_cast<double>(v) * in.fractional120 / 120.0)));
        };
        const int bw = scaled(w), bh = scaled(h);
        return {bw, bh, 1, bw != w || bh != h};
    }
    int modeW = in.modeWidth, modeH = in.modeHeight;
    if (in.transform % 2 == 1) std::swap(modeW, modeH); // a quarter turn: the surface sees it on its side
    const int scale = std::max(1, in.outputScale);
    const bool modeKnown = modeW > 0 && modeH > 0;
    if (!modeKnown || (w * scale == modeW && h * scale == modeH)) return {w * scale, h * scale, scale, false};
    // The mode fits the surface when both sides scale by the same factor, give or take the
    // compositor's rounding of the surface's size to whole units.
    const double sx = static_cast<double>(modeW) / w, sy = static_cast<double>(modeH) / h;
    const bool fits = std::abs(sx - sy) * std::max(w, h) <= 2.0;
    if (in.viewporter && fits) return {modeW, modeH, 1, modeW != w || modeH != h};
    return {w * scale, h * scale, scale, false};
}

} // namespace nimbrel::frontend
