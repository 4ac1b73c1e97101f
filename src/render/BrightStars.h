// The stars the sky draws: the brightest of the Yale Bright Star Catalogue (public-domain data;
// assets/stars/bright_stars.txt, made by tools/bright_stars.py), built into the binary,
// brightest first. Pure functions, any thread.
#pragma once

#include <limits>
#include <string_view>
#include <vector>

namespace nimbrel::render {

struct BrightStar {
    int hr = 0;               ///< the catalogue's (Harvard Revised) number
    float rightAscension = 0; ///< degrees, J2000
    float declination = 0;    ///< degrees, J2000
    float magnitude = 0;      ///< visual
    /// The B-V colour index; NaN where the catalogue has none.
    float colorIndex = std::numeric_limits<float>::quiet_NaN();
};

/// The built-in table's text.
std::string_view brightStarText();
/// Reads a table (lines of HR, right ascension in hours, declination, magnitude and B-V,
/// which may be `-` or missing; `#` starts a comment) into `out`, in its order; a line that
/// does not read is skipped.
void parseBrightStars(std::string_view text, std::vector<BrightStar>& out);

} // namespace nimbrel::render
