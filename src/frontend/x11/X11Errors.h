// X errors on the desktop's display. Xlib's default handler ends the process at the first
// error, and its handler is one for the whole process: X11ErrorReports puts in one that tells of
// an unexpected error on stderr (the first few) and goes on, and the requests that may fail for
// reasons not ours (about another client's window, which may be gone by the time it is asked
// about) run inside an X11ErrorTrap, which takes their errors quietly. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

typedef struct _XDisplay Display;

namespace nimbrel::frontend {

class X11ErrorReports {
public:
    /// `report` null: the lines go to stderr.
    explicit X11ErrorReports(std::function<void(const std::string&)> report = {});
    ~X11ErrorReports();
    X11ErrorReports(const X11ErrorReports&) = delete;
    X11ErrorReports& operator=(const X11ErrorReports&) = delete;
};

class X11ErrorTrap {
public:
    /// The errors of requests made before it still go to the reports.
    explicit X11ErrorTrap(Display* dpy);
    /// Waits for the server's answers, so that the errors of the trapped requests are taken here.
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;
    /// The errors of the requests made since the trap was set, once the server has answered them.
    int caught();

private:
    Display* _dpy;
    X11ErrorTrap* _outer;
    int _start = 0;
};

/// Sends what Xlib holds and sleeps until the server sends something or `seconds` pass.
void waitForX11Events(Display* dpy, double seconds);

/// Ends the process with status 0 and `gone` on stderr once the X server goes away: Xlib cannot
/// go on without it and does not let its I/O error handler return, and a session that ends
/// takes what draws on it along, a success rather than a crash to restart. Mesa's software
/// path, over a connection that broke in the middle of a swap, sends the rest of the picture in
/// requests that each fail at once, for many seconds, before Xlib hears of it: a thread of its
/// own waits for the connection's hang-up and ends the process then. It reads nothing, so the
/// connection's data stays Xlib's. One display a process.
class X11ServerWatch {
public:
    /// `gone`: a whole line, kept for the process's lifetime.
    X11ServerWatch(Display* dpy, const char* gone);
    /// Our own close is no hang-up: destroy the watch before closing the display.
    ~X11ServerWatch();
    X11ServerWatch(const X11ServerWatch&) = delete;
    X11ServerWatch& operator=(const X11ServerWatch&) = delete;

private:
    struct Thread;
    std::unique_ptr<Thread> _thread;
};

} // namespace nimbrel::frontend
