#include "support/FakeHyprland.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace nimbrel::test {

namespace {

int listenOn(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    unlink(path.c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0)
        << path << ": " << std::strerror(errno);
    EXPECT_EQ(listen(fd, 8), 0);
    chmod(path.c_str(), 0777); // a session's user other than the test's connects too
    return fd;
}

} // namespace

FakeHyprland::FakeHyprland(std::string dir) : _dir(std::move(dir)) {
    std::filesystem::create_directories(_dir);
    start();
}

FakeHyprland::~FakeHyprland() {
    _quit = true;
    if (_thread.joinable()) _thread.join();
    stop();
}

void FakeHyprland::start() {
    _queries = listenOn(_dir + "/.socket.sock");
    _events = listenOn(_dir + "/.socket2.sock");
}

void FakeHyprland::stop() {
    for (int fd : _clients)
        ::close(fd);
    for (int fd : _pending)
        ::close(fd);
    for (int fd : {_queries, _events})
        if (fd >= 0) ::close(fd);
    _clients.clear();
    _pending.clear();
    _queries = _events = -1;
    unlink((_dir + "/.socket.sock").c_str());
    unlink((_dir + "/.socket2.sock").c_str());
}

void FakeHyprland::serve() {
    for (int fd; _events >= 0 && (fd = accept4(_events, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
        _clients.push_back(fd);
    for (int fd; _queries >= 0 && (fd = accept4(_queries, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
        _pending.push_back(fd);
    if (!answer) return;
    for (int fd : _pending) {
        char buf[256];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        const std::string request(buf, n > 0 ? static_cast<size_t>(n) : 0);
        requests.push_back(request);
        const std::string reply = request == "j/workspaces"        ? workspaces
                                  : request == "j/activeworkspace" ? active
                                                                   : "unknown request";
        // A client that gave up waiting has gone; the answer goes nowhere, as Hyprland's would.
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
    _pending.clear();
}

void FakeHyprland::send(const std::string& bytes) {
    for (int fd : _clients)
        EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

void FakeHyprland::serveInBackground() {
    _thread = std::thread([this] {
        while (!_quit) {
            {
                auto held = lock();
                serve();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

std::string hyprlandActive(int id) {
    const std::string n = std::to_string(id);
    return "{\"id\":" + n + ",\"name\":\"" + n + "\"}";
}

std::string hyprlandWorkspaces(const std::vector<int>& ids) {
    std::string out = "[";
    for (int id : ids) {
        if (out.size() > 1) out += ',';
        out += hyprlandActive(id);
    }
    out += ']';
    return out;
}

} // namespace nimbrel::test
