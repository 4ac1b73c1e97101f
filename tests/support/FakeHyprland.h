// Hyprland's IPC as it looks from outside, for tests: in a socket folder, .socket.sock answers
// one request per connection ("j/workspaces", "j/activeworkspace") from a state the test sets
// and closes it, and .socket2.sock streams to every client what the test sends. Served on the
// test's thread by `serve`, or on one of its own with `serveInBackground` (then hold `lock()`
// while touching it).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nimbrel::test {

class FakeHyprland {
public:
    /// Makes `dir` and listens there.
    explicit FakeHyprland(std::string dir);
    ~FakeHyprland();
    FakeHyprland(const FakeHyprland&) = delete;
    FakeHyprland& operator=(const FakeHyprland&) = delete;

    /// Listens again after a stop; the sockets are open to every user.
    void start();
    /// Hyprland quits: every connection ends and the sockets are gone.
    void stop();
    /// Takes new clients and answers the queries that came.
    void serve();
    void send(const std::string& bytes);
    size_t clients() const { return _clients.size(); }
    void serveInBackground();
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(_mutex); }

    std::string workspaces = R"([{"id":1,"name":"1","monitor":"DP-1","windows":2},
                                 {"id":2,"name":"2","monitor":"DP-1","windows":0},
                                 {"id":3,"name":"3","monitor":"HDMI-A-1","windows":1}])";
    std::string active = R"({"id":1,"name":"1","monitor":"DP-1","windows":2})";
    bool answer = true; ///< false: a Hyprland that hangs on its query socket
    std::vector<std::string> requests;

private:
    std::string _dir;
    int _queries = -1, _events = -1;
    std::vector<int> _clients, _pending;
    std::mutex _mutex;
    std::atomic<bool> _quit{false};
    std::thread _thread;
};

/// A j/workspaces answer with workspaces named after their ids.
std::string hyprlandWorkspaces(const std::vector<int>& ids);
/// A j/activeworkspace answer for workspace `id`.
std::string hyprlandActive(int id);

} // namespace nimbrel::test
