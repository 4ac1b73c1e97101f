// What the sim fuzz targets keep out of a run, so that each input ends in milliseconds: many
// frames, or frames that jump the clock by years, are slow and right rather than faults.
#pragma once

#include "wallpaper/Sim.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace nimbrel::fuzz {

constexpr long MAX_FRAMES = 200;
constexpr double MAX_FRAME_SECONDS = 3600.0;

/// True when the script runs at most MAX_FRAMES frames of at most MAX_FRAME_SECONDS each.
inline bool boundedScript(std::string_view script) {
    long frames = 0;
    int number = 0;
    for (size_t start = 0; start <= script.size();) {
        size_t stop = script.find('\n', start);
        if (stop == std::string_view::npos) stop = script.size();
        const SimLine line = splitSimLine(++number, script.substr(start, stop - start));
        start = stop + 1;
        if (line.words.empty() || line.words[0] != "frame") continue;
        if (line.words.size() >= 2) {
            const double dt = std::strtod(line.words[1].c_str(), nullptr);
            if (!(std::fabs(dt) <= MAX_FRAME_SECONDS)) return false;
        }
        long n = 1;
        if (line.words.size() >= 3) n = std::strtol(line.words[2].c_str(), nullptr, 10);
        if (n < 0 || n > MAX_FRAMES) return false;
        frames += n;
        if (frames > MAX_FRAMES) return false;
    }
    return true;
}

} // namespace nimbrel::fuzz
