// A stand-in for GNOME's Mutter on a session bus of its own: a dbus-daemon in a test's folder
// and org.gnome.Mutter.DisplayConfig answering GetCurrentState with a given display state
// (GVariant text, as `gdbus call` prints it), served from a thread of its own.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace nimbrel::test {

class FakeMutter {
public:
    FakeMutter(const std::string& folder, std::string state);
    ~FakeMutter();
    FakeMutter(const FakeMutter&) = delete;
    FakeMutter& operator=(const FakeMutter&) = delete;

    /// The bus's DBUS_SESSION_BUS_ADDRESS; empty when it could not be started.
    std::string address;
    /// What the next GetCurrentState answers.
    void setState(std::string state);
    int calls() const { return _calls; }

private:
    void serve(const std::string& busAddress, const std::string& logPath);

    pid_t _daemon = -1;
    std::mutex _mutex;
    std::string _state;
    std::atomic<int> _calls{0};
    std::atomic<int> _ready{0}; // 1: serving, -1: could not
    GMainContext* _context = nullptr;
    GMainLoop* _loop = nullptr;
    std::thread _thread;
};

} // namespace nimbrel::test
