// `nimbrel render`: runs a sim script headless with a real renderer behind it and writes PNG
// stills. The script may use every sim command plus `snapshot FILE.png`, which draws the
// current frame. Files are written only when the whole script ran: a bad line leaves none.
// Without a script it starts the scene, runs one frame and writes one still. Each run is a
// StillSession of its own, so runs in one process do not meet. Main thread.
#pragma once

#include "wallpaper/Sim.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nimbrel::frontend {

struct StillOptions {
    SimOptions sim;
    int width = 1080;
    int height = 1920;
    std::string defaultOutput = "out/nimbrel.png"; ///< the still of a run without a script
};

/// One run of `nimbrel render`: its own sim runner, whose `snapshot` draws with the session's
/// own renderer, and the stills drawn so far, kept in memory until written. Needs a current
/// OpenGL context for its whole life.
class StillSession {
public:
    StillSession(const StillOptions& options, std::ostream& out, std::ostream& err);
    ~StillSession();
    StillSession(const StillSession&) = delete;
    StillSession& operator=(const StillSession&) = delete;

    /// The runner: run a script with it, or build the wallpaper and feed it lines.
    SimRunner& runner();
    /// Each still's file name and PNG bytes, in the order first drawn (a file drawn again
    /// keeps its place and takes the new picture).
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& stills() const;
    /// Writes every still, naming each on `err`; false when one could not be written.
    bool write(std::ostream& err) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

/// Parses "WxH" (each 1..8192); false with `error` set otherwise.
bool parseSize(const std::string& text, int& width, int& height, std::string& error);

/// Runs the script (empty: the default start) and writes its stills; prints each written
/// file's name on `out`. Returns the exit status: 0, 2 for a bad script or argument, 1 when
/// rendering or writing failed.
int renderStills(const StillOptions& options, const std::string* script, std::ostream& out,
                 std::ostream& err);

} // namespace nimbrel::frontend
