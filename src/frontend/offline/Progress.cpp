/*
 * Prints how far a job has come, no more often than its description allows. update stores every
 * count but reaches show only after the delay, and then once per interval; finish adds a last line
 * if anything was shown. Times come from now, so a test can supply its own clock, while line
 * depends on its arguments alone.
 */
#include "frontend/offline/Progress.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>
#include <unistd.h>

namespace nimbrel::frontend {

namespace {

// Rounds to whole seconds first: 75.4 gives "1:15", 3725 gives "1:02:05".
std::string duration(double seconds) {
    const auto s = static_cast<int64_t>(std::lround(std::max(seconds, 0.0)));
    if (s >= 3600) return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
    return fmt::format("{}:{:02}", s / 60, s % 60);
}

} // namespace

bool stderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

// now() reads _desc.clock, so _desc must stay declared before _start in the class.
Progress::Progress(std::ostream& err, int64_t total, ProgressDesc desc)
    : _err(err), _total(std::max<int64_t>(total, 1)), _desc(std::move(desc)), _start(now()) {}

double Progress::now() const {
    if (_desc.clock) return _desc.clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Progress::line(int64_t done, int64_t total, double seconds, const std::string& what,
                           int barWidth) {
    const double fraction =
        std::clamp(static_cast<double>(done) / static_cast<double>(std::max<int64_t>(total, 1)), 0.0, 1.0);
    std::string text;
    if (barWidth > 0) {
        // Truncated, so the bar fills up only at the end: 47 of 48 on 30 places gives 29.
        const int filled = static_cast<int>(fraction * barWidth);
        text.reserve(static_cast<size_t>(barWidth) + 64);
        text.push_back('[');
        text.append(static_cast<size_t>(filled), '#');
        text.append(static_cast<size_t>(barWidth - filled), '-');
        text.append("] ");
    }
    text += fmt::format("{}/{} {}", done, total, what);
    // Without both tests the rate would be infinite or zero, and the time left divides by it.
    if (seconds > 0.0 && done > 0) {
        const double rate = static_cast<double>(done) / seconds;
        text += fmt::format("  {:.1f}/s", rate);
        if (done < total)
            text += fmt::format("  {} left", duration(static_cast<double>(total - done) / rate));
        else
            text += fmt::format("  {} taken", duration(seconds));
    }
    return text;
}

void Progress::show(int64_t done, double t) {
    const std::string text = line(done, _total, t - _start, _desc.what, _desc.terminal ? _desc.barWidth : 0);
    // The escape sequence clears what a longer previous line left behind.
    if (_desc.terminal)
        _err << "\r" << text << "\x1b[K" << std::flush;
    else
        _err << text << "\n" << std::flush;
    _shown = true;
    _lastShown = t;
}

void Progress::update(int64_t done) {
    // Stored before the early returns, so finish reports the latest count even if it was never
    // drawn.
    _done = done;
    const double t = now();
    if (t - _start < _desc.delay) return;
    const double every = _desc.terminal ? _desc.redrawEvery : _desc.plainEvery;
    if (_shown && t - _lastShown < every) return;
    show(done, t);
}

void Progress::finish() {
    if (_finished) return;
    _finished = true;
    if (!_shown) return;
    show(_done, now());
    if (_desc.terminal) _err << "\n" << std::flush;
}

} // namespace nimbrel::frontend
