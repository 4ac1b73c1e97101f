// `nimbrel render`: runs a sim script headless with a real renderer behind it and writes PNG
// stills. The script may use every sim command plus `snapshot FILE.png`, which draws the
// current frame and writes its file at once, so a long script holds one picture at a time.
// Every snapshot line is checked before the script runs (its name ends in .png, its folder
// exists): such a mistake writes nothing. A line that fails while the script runs stops it
// with status 2; the stills taken before it stay written, each named on stderr as it was
// written. Without a script it starts the scene, runs one frame and writes one still (`--out`;
// only the default's folder, out/, is made: a folder the user names must exist, as for
// snapshot). Each run is a StillSession of its own, so runs in one process do not meet.
// Main thread.
#pragma once

#include "wallpaper/Sim.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbrel::render {
struct RendererStart;
}

namespace nimbrel::frontend {

struct StillOptions {
    SimOptions sim;
    int width = 1080;
    int height = 1920;
    std::string defaultOutput = "out/nimbrel.png"; ///< the still of a run without a script
};

/// Takes one still as it is drawn: its file name and PNG bytes; "" or why it could not be kept.
using StillSink = std::function<std::string(const std::string& path, const std::vector<uint8_t>& png)>;

/// What a session's first snapshot takes up before it draws.
struct StillStart {
    /// The renderer's data as render::startRenderer began it; empty: the renderer starts it.
    std::shared_ptr<render::RendererStart> renderer;
    /// Makes the GL context current: "" or why it cannot; empty: one is current already.
    std::function<std::string()> context;
};

/// A sink that writes each still to its file and names it on `err`.
StillSink writeStillFiles(std::ostream& err);

/// One run of `nimbrel render`: its own sim runner, whose `snapshot` draws with the session's
/// own renderer and hands each still to the sink; without a sink the stills are kept in
/// memory (stills(), write()). Its renderer is made at the first snapshot, after `start`'s
/// context; from then on it needs that context current for the session's whole life.
class StillSession {
public:
    StillSession(const StillOptions& options, std::ostream& out, std::ostream& err, StillSink sink = {},
                 StillStart start = {});
    ~StillSession();
    StillSession(const StillSession&) = delete;
    StillSession& operator=(const StillSession&) = delete;

    /// The runner: run a script with it, or build the wallpaper and feed it lines.
    SimRunner& runner();
    /// Each still's file name and PNG bytes kept in memory (no sink), in the order first drawn
    /// (a file drawn again keeps its place and takes the new picture).
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& stills() const;
    /// Writes every still, naming each on `err`; false when one could not be written.
    bool write(std::ostream& err) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

/// Why a still cannot be written to `path` (its name does not end in .png, its folder is
/// missing), or "". `what` names the line or option that gave it ("snapshot", "--out").
std::string stillPathProblem(const std::string& path, std::string_view what);

/// The first snapshot line of a script whose file could not be written, as "line N: WHY"; "".
std::string checkSnapshotLines(std::string_view script);

/// Parses "WxH" (each 1..8192); false with `error` set otherwise.
bool parseSize(const std::string& text, int& width, int& height, std::string& error);

/// Runs the script (empty: the default start) and writes its stills; prints each written
/// file's name on `out`. Returns the exit status: 0, 2 for a bad script or argument, 1 when
/// rendering or writing failed.
int renderStills(const StillOptions& options, const std::string* script, std::ostream& out,
                 std::ostream& err);

} // namespace nimbrel::frontend
