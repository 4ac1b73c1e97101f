// X errors on the desktop's display. Xlib's default handler ends the process at the first
// error, and its handler is one for the whole process: X11ErrorReports puts in one that tells of
// an unexpected error on stderr (the first few) and goes on, and the requests that may fail for
// reasons not ours (about another client's window, which may be gone by the time it is asked
// about) run inside an X11ErrorTrap, which takes their errors quietly. Main thread only.
#pragma once

#include <functional>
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

} // namespace nimbrel::frontend
