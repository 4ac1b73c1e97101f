// SIGTERM and SIGINT as a question the frame loop asks between frames, instead of a handler
// that ends the process wherever it is: the loop finishes its frame, the host's watcher thread
// is joined and nothing is left half written. Make one on the main thread before any other
// thread starts (threads inherit the blocked signals, so only this one hears them); the old
// signal mask comes back when it is destroyed, unless a stop was heard: then the process is on
// its way out and they stay blocked. Main thread only.
#pragma once

namespace nimbrel::frontend {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /// Whether SIGTERM or SIGINT arrived since the start (does not wait).
    bool raised();

private:
    int _fd = -1;
    bool _raised = false;
    unsigned char _oldMask[128] = {}; // a sigset_t, kept opaque so the header needs no system header
};

} // namespace nimbrel::frontend
