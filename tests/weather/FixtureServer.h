// A tiny HTTP/1.1 server on 127.0.0.1 for the weather tests: it listens on a free port,
// answers each request from a table of canned replies by path, one connection at a time, and
// closes the connection after each reply. A reply can be slow, an error status, any body
// (recorded replies from fixtures/, HTML, cut-off or oversized ones), can announce more bytes
// than it sends, and can honour If-Modified-Since with 304. It records the requests it got.
// Header-only so that the command's tests (tests/app) use it too. Never leaves the machine.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nimbrel::test {

struct CannedReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::string> headers; ///< extra "Name: value" lines
    int delayMs = 0;                  ///< before anything is sent (release() ends it early)
    bool cutOff = false;              ///< announce the whole body, send half of it, close
    /// When set: a request whose If-Modified-Since equals it gets 304 and no body.
    std::string lastModified;
};

struct SeenRequest {
    std::string target;                         ///< path and query
    std::map<std::string, std::string> headers; ///< names in lower case
};

/// A recorded reply from tests/weather/fixtures/.
inline std::string fixture(const std::string& name) {
    const char* root = std::getenv("NIMBREL_SOURCE_DIR");
    std::ifstream f(std::string(root ? root : ".") + "/tests/weather/fixtures/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

class FixtureServer {
public:
    FixtureServer() {
        _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0; // any free port
        socklen_t len = sizeof a;
        if (::bind(_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(_socket, 16) != 0 ||
            ::getsockname(_socket, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        _port = ntohs(a.sin_port);
        if (::pipe(_stop) != 0) return;
        _thread = std::thread([this] { serve(); });
    }
    ~FixtureServer() {
        if (_thread.joinable()) {
            _stopping = true;
            [[maybe_unused]] const ssize_t n = ::write(_stop[1], "x", 1);
            _thread.join();
        }
        for (int fd : {_socket, _stop[0], _stop[1]})
            if (fd >= 0) ::close(fd);
    }
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    int port() const { return _port; }
    /// "http://127.0.0.1:PORT" + path.
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }

    /// The reply for requests whose path (before '?') is `path`; unknown paths get 404.
    void reply(const std::string& path, CannedReply r) {
        std::lock_guard lock(_mutex);
        _replies[path] = std::move(r);
    }
    /// Ends every delay, now and from now on: a reply held back goes out at once.
    void release() { _released = true; }
    std::vector<SeenRequest> requests() const {
        std::lock_guard lock(_mutex);
        return _seen;
    }

private:
    void serve() {
        while (!_stopping) {
            pollfd fds[2] = {{_socket, POLLIN, 0}, {_stop[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            const int c = ::accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            answer(c);
            ::close(c);
        }
    }

    // Waits up to `ms`, in small steps, so that the server stops soon when asked.
    void pause(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!_stopping && !_released && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void answer(int c) {
        std::string in;
        char buf[4096];
        while (in.find("\r\n\r\n") == std::string::npos && in.size() < 65536) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return;
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) return;
            in.append(buf, static_cast<size_t>(n));
        }
        SeenRequest seen;
        const size_t lineEnd = in.find("\r\n");
        const std::string line = in.substr(0, lineEnd);
        const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
        seen.target = sp1 == std::string::npos || sp2 <= sp1 ? "" : line.substr(sp1 + 1, sp2 - sp1 - 1);
        for (size_t at = lineEnd + 2; at < in.size();) {
            const size_t end = in.find("\r\n", at);
            if (end == std::string::npos || end == at) break;
            const std::string h = in.substr(at, end - at);
            const size_t colon = h.find(':');
            if (colon != std::string::npos) {
                std::string name = h.substr(0, colon);
                for (char& ch : name)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                size_t v = colon + 1;
                while (v < h.size() && h[v] == ' ')
                    ++v;
                seen.headers[name] = h.substr(v);
            }
            at = end + 2;
        }
        CannedReply r;
        {
            std::lock_guard lock(_mutex);
            _seen.push_back(seen);
            const auto it = _replies.find(seen.target.substr(0, seen.target.find('?')));
            if (it == _replies.end())
                r = CannedReply{404, "not found", "text/plain"};
            else
                r = it->second;
        }
        pause(r.delayMs);
        if (_stopping) return;
        const auto ims = seen.headers.find("if-modified-since");
        const bool notModified =
            !r.lastModified.empty() && ims != seen.headers.end() && ims->second == r.lastModified;
        const int status = notModified ? 304 : r.status;
        std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
        out += "Connection: close\r\n";
        if (!r.lastModified.empty()) out += "Last-Modified: " + r.lastModified + "\r\n";
        for (const std::string& h : r.headers)
            out += h + "\r\n";
        const std::string body = notModified ? "" : r.body;
        if (!notModified) out += "Content-Type: " + r.contentType + "\r\n";
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        out += r.cutOff ? body.substr(0, body.size() / 2) : body;
        for (size_t done = 0; done < out.size();) {
            const ssize_t n = ::send(c, out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    static const char* reason(int status) {
        switch (status) {
        case 200:
            return "OK";
        case 304:
            return "Not Modified";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
        }
    }

    int _socket = -1;
    int _stop[2] = {-1, -1};
    int _port = 0;
    std::atomic<bool> _stopping = false;
    std::atomic<bool> _released = false;
    mutable std::mutex _mutex;
    std::map<std::string, CannedReply> _replies;
    std::vector<SeenRequest> _seen;
    std::thread _thread;
};

} // namespace nimbrel::test
