#include "render/BrightStars.h"

#include <cmath>
#include <cstdlib>
#include <string>

extern const std::string_view nimbrel_bright_stars;

namespace nimbrel::render {

std::string_view brightStarText() {
    return nimbrel_bright_stars;
}

void parseBrightStars(std::string_view text, std::vector<BrightStar>& out) {
    out.clear();
    std::string line;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        line.assign(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const char* p = line.c_str();
        char* next = nullptr;
        BrightStar s;
        s.hr = static_cast<int>(std::strtol(p, &next, 10));
        if (next == p) continue;
        p = next;
        const float ra = std::strtof(p, &next);
        if (next == p) continue;
        p = next;
        const float dec = std::strtof(p, &next);
        if (next == p) continue;
        p = next;
        const float mag = std::strtof(p, &next);
        if (next == p) continue;
        p = next;
        const float bv = std::strtof(p, &next);
        if (next != p && std::isfinite(bv)) s.colorIndex = bv;
        s.rightAscension = ra * 15.0f;
        s.declination = dec;
        s.magnitude = mag;
        out.push_back(s);
    }
}

} // namespace nimbrel::render
