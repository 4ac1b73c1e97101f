// How far a long job has come, on standard error: frames done of all, the rate and the time
// left. On a terminal one line redrawn in place (a bar); elsewhere (a log, a pipe, a CI run)
// plain lines now and then, so that a log does not fill with carriage returns. A job that ends
// within `delay` seconds shows nothing at all. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace nimbrel::frontend {

struct ProgressDesc {
    std::string what = "frames"; ///< the unit counted, plural ("frames", "cells")
    bool terminal = false;       ///< redraw one line in place
    double delay = 0.0;          ///< seconds before anything is shown
    double plainEvery = 5.0;     ///< seconds between plain lines
    double redrawEvery = 0.1;    ///< seconds between redraws of the bar
    int barWidth = 30;
    /// Steady seconds from an arbitrary start (tests pass their own); empty: the steady clock.
    std::function<double()> clock;
};

class Progress {
public:
    Progress(std::ostream& err, int64_t total, ProgressDesc desc = {});
    /// `done` of the total are done; shows it when it is time to.
    void update(int64_t done);
    /// The last line: all done (or where it stopped), with the time taken; nothing when
    /// nothing was ever shown.
    void finish();

    /// One line of progress as shown: "[####----] 12/48 frames  3.2/s  0:11 left".
    static std::string line(int64_t done, int64_t total, double seconds, const std::string& what,
                            int barWidth);

private:
    double now() const;
    void show(int64_t done, double t);

    std::ostream& _err;
    int64_t _total;
    ProgressDesc _desc;
    double _start;
    double _lastShown = -1.0;
    int64_t _done = 0;
    bool _shown = false;
    bool _finished = false;
};

/// Whether standard error is a terminal.
bool stderrIsTerminal();

} // namespace nimbrel::frontend
