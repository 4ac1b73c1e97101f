#include "frontend/loop/StopSignals.h"

#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace nimbrel::frontend {

StopSignals::StopSignals() {
    static_assert(sizeof(sigset_t) <= 128, "the saved mask must fit");
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &stop, &old);
    std::memcpy(_oldMask, &old, sizeof old);
    _fd = signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
    // Without the descriptor nobody would hear them: leave the signals to their defaults.
    if (_fd < 0) pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

StopSignals::~StopSignals() {
    if (_fd < 0) return;
    const bool stopping = raised(); // a signal heard now is taken, not delivered as the mask opens again
    ::close(_fd);
    // A stop under way keeps them blocked to the process's end: a second stop (`timeout` signals
    // its child and then the child's group) would otherwise end a clean shutdown with the
    // signal's status.
    if (stopping) return;
    sigset_t old;
    std::memcpy(&old, _oldMask, sizeof old);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool StopSignals::raised() {
    if (_raised || _fd < 0) return _raised;
    signalfd_siginfo info;
    while (::read(_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        _raised = true;
    return _raised;
}

} // namespace nimbrel::frontend
