#include "frontend/x11/X11Errors.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace nimbrel::frontend {

namespace {

// Xlib calls one handler for the whole process and gives it no context of ours.
X11ErrorTrap* trap = nullptr;
int trapped = 0; // errors taken by traps, ever
std::function<void(const std::string&)> reportLine;
int reported = 0;
int (*previous)(Display*, XErrorEvent*) = nullptr;
// An error that comes back every frame should not fill the log.
constexpr int MOST_REPORTS = 10;

int onXError(Display* dpy, XErrorEvent* e) {
    if (trap) {
        ++trapped;
        return 0;
    }
    if (reported >= MOST_REPORTS) return 0;
    char text[160] = {}, request[160] = {};
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    const std::string code = std::to_string(e->request_code);
    XGetErrorDatabaseText(dpy, "XRequest", code.c_str(), code.c_str(), request, sizeof request);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", e->resourceid);
    std::string line = std::string("X error ignored: ") + text + " in request " + request + " on " + id;
    if (++reported == MOST_REPORTS) line += "; further X errors go unreported";
    if (reportLine)
        reportLine(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
    return 0;
}

const char* goneLine = "the X server went away\n";

[[noreturn]] void serverGone() {
    [[maybe_unused]] const ssize_t n = write(2, goneLine, std::strlen(goneLine));
    _exit(0);
}

int serverGoneError(Display*) {
    serverGone();
}

} // namespace

void waitForX11Events(Display* dpy, double seconds) {
    XFlush(dpy);
    if (XPending(dpy) > 0) return;
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    poll(&p, 1, static_cast<int>(seconds * 1000.0 + 0.5));
}

struct X11ServerWatch::Thread {
    int wake = -1;
    std::thread thread;
};

X11ServerWatch::X11ServerWatch(Display* dpy, const char* gone) : _thread(std::make_unique<Thread>()) {
    goneLine = gone;
    XSetIOErrorHandler(serverGoneError);
    _thread->wake = eventfd(0, EFD_CLOEXEC);
    if (_thread->wake < 0) return;
    _thread->thread = std::thread([fd = ConnectionNumber(dpy), wake = _thread->wake] {
        pollfd p[2] = {{fd, POLLRDHUP, 0}, {wake, POLLIN, 0}};
        while (poll(p, 2, -1) < 0 && errno == EINTR) {
        }
        if (!(p[1].revents & POLLIN) && (p[0].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)))
            serverGone();
    });
}

X11ServerWatch::~X11ServerWatch() {
    if (_thread->wake < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(_thread->wake, &one, sizeof one);
    _thread->thread.join();
    ::close(_thread->wake);
}

X11ErrorReports::X11ErrorReports(std::function<void(const std::string&)> report) {
    reportLine = std::move(report);
    reported = 0;
    previous = XSetErrorHandler(onXError);
}

X11ErrorReports::~X11ErrorReports() {
    XSetErrorHandler(previous);
    reportLine = {};
}

X11ErrorTrap::X11ErrorTrap(Display* dpy) : _dpy(dpy), _outer(trap) {
    XSync(_dpy, False); // earlier requests' errors belong to the reports, not to this trap
    trap = this;
    _start = trapped;
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(_dpy, False);
    trap = _outer;
}

int X11ErrorTrap::caught() {
    XSync(_dpy, False);
    return trapped - _start;
}

} // namespace nimbrel::frontend
