// `nimbrel render`: runs a sim script headless with a real renderer behind it and writes PNG
// stills. The script may use every sim command plus `snapshot FILE.png`, which draws the
// current frame. Files are written only when the whole script ran: a bad line leaves none.
// Without a script it starts the scene, runs one frame and writes one still.
#pragma once

#include "wallpaper/Sim.h"

#include <iosfwd>
#include <string>

namespace nimbrel::frontend {

struct StillOptions {
    SimOptions sim;
    int width = 1080;
    int height = 1920;
    std::string defaultOutput = "out/nimbrel.png"; ///< the still of a run without a script
};

/// Parses "WxH" (each 1..8192); false with `error` set otherwise.
bool parseSize(const std::string& text, int& width, int& height, std::string& error);

/// Runs the script (empty: the default start) and writes its stills; prints each written
/// file's name on `out`. Returns the exit status: 0, 2 for a bad script or argument, 1 when
/// rendering or writing failed.
int renderStills(const StillOptions& options, const std::string* script, std::ostream& out,
                 std::ostream& err);

} // namespace nimbrel::frontend
