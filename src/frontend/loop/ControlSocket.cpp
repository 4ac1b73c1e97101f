/*
 * Carries control requests and replies over a Unix socket, for the asking program and for the
 * running wallpaper. A client uses connectControl and then exchange; ControlServer::open uses the
 * same pair to find out whether another run already listens. The server's thread runs serve, which
 * does the socket work and parks each request in a queue. Another thread takes them with next and
 * returns bytes with reply, matched by client id. A mutex guards the queues and the notice, an
 * atomic flag spares the idle reader the lock, and a pipe wakes the thread.
 */
#include "frontend/loop/ControlSocket.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace nimbrel::frontend {

namespace {

constexpr double REQUEST_SECONDS = 5.0; // a client that sends no whole line by then is dropped
constexpr double REPLY_SECONDS = 30.0;  // nor one that does not take its reply
constexpr size_t MAX_CLIENTS = 16;

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string errnoText() {
    return std::strerror(errno);
}

// sun_path must also hold the closing NUL, so a path exactly as long as the array is refused. With
// Linux's 108 bytes the longest path is 107.
bool fillAddress(const std::string& path, sockaddr_un& a, std::string& error) {
    a = {};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) {
        error = "the control socket's path is too long for a Unix socket: " + path;
        return false;
    }
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

std::string errorReply(const std::string& message) {
    return nlohmann::json{{"ok", false}, {"error", message}}.dump() + "\n";
}

// Only builds the name and creates nothing: /run/user/1000 gives
// /run/user/1000/nimbrel/control.sock. A relative folder is refused, as it would mean another
// place for each working directory.
std::string controlSocketPath(std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') {
        error = "XDG_RUNTIME_DIR is not set to a folder: no control socket (nimbrel ctl cannot reach a "
                "running wallpaper)";
        return "";
    }
    return (std::filesystem::path(runtime) / "nimbrel" / "control.sock").string();
}

// Makes the folder, or checks the one already there. A fresh folder goes through the same tests as
// an old one.
bool prepareControlFolder(const std::string& socketPath, std::string& error) {
    const std::string folder = std::filesystem::path(socketPath).parent_path().string();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make the control socket's folder " + folder + ": " + errnoText();
        return false;
    }
    struct stat st {};
    // lstat: a link in its place could lead anywhere.
    if (::lstat(folder.c_str(), &st) != 0) {
        error = "cannot look at the control socket's folder " + folder + ": " + errnoText();
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "the control socket's folder " + folder + " is not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = "the control socket's folder " + folder + " belongs to another user";
        return false;
    }
    // Any group or other bit counts: 0750 & 077 leaves 050 and is refused, 0700 leaves 0. Without
    // search permission on the folder other users cannot reach the socket in it.
    if ((st.st_mode & 077) != 0) {
        error = "the control socket's folder " + folder + " is open to other users (chmod 700 it)";
        return false;
    }
    return true;
}

// Returns a connected descriptor that the caller must close, or -1 with `error`.
int connectControl(const std::string& path, bool& refused, std::string& error) {
    refused = false;
    sockaddr_un a;
    if (!fillAddress(path, a, error)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "cannot make a socket: " + errnoText();
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        // ECONNREFUSED means the path exists but nobody listens, unlike ENOENT for no file. open()
        // removes a leftover socket only in this case. errno is read before close, which may
        // change it.
        refused = errno == ECONNREFUSED;
        error = errnoText();
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one request and reads the reply line plus any picture announced in it. The descriptor
// stays open and remains the caller's on every path.
bool exchange(int fd, const std::string& request, std::string& reply, std::string& picture,
              double timeoutSeconds, std::string& error) {
    // One deadline covers sending and receiving together, so a peer that trickles bytes cannot
    // stretch the wait.
    const double deadline = steadyNow() + timeoutSeconds;
    auto wait = [&](short events) {
        for (;;) {
            const double left = deadline - steadyNow();
            if (left <= 0) {
                error = "no reply within " + std::to_string(static_cast<int>(timeoutSeconds)) + " s";
                return false;
            }
            pollfd p{fd, events, 0};
            // The added millisecond makes up for truncation: with 0.4 ms left the timeout would be
            // 0 and the loop would spin until the deadline.
            const int n = ::poll(&p, 1, static_cast<int>(left * 1000.0) + 1);
            // Errors and hang-ups also count as ready; the send or recv that follows reports them.
            if (n > 0) return true;
            if (n < 0 && errno != EINTR) {
                error = errnoText();
                return false;
            }
        }
    };
    const std::string line = request + "\n";
    for (size_t sent = 0; sent < line.size();) {
        if (!wait(POLLOUT)) return false;
        // May take only part of the line, hence the offset. MSG_NOSIGNAL turns a closed peer into
        // an error instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            error = "cannot send the request: " + errnoText();
            return false;
        }
        if (n > 0) sent += static_cast<size_t>(n);
    }
    std::string in;
    size_t need = 0; // the bytes after the reply line, once it is read
    bool haveLine = false;
    char buffer[65536];
    for (;;) {
        if (!haveLine) {
            if (const size_t end = in.find('\n'); end != std::string::npos) {
                reply = in.substr(0, end);
                // Bytes behind the newline came in the same read and already belong to the
                // picture, so only the line is cut off.
                in.erase(0, end + 1);
                haveLine = true;
                const auto parsed = nlohmann::json::parse(reply, nullptr, false);
                // Without a "png" count `need` stays 0, and the test below returns at once with an
                // empty picture.
                if (parsed.is_object() && parsed.contains("png") && parsed["png"].is_number_unsigned())
                    need = parsed["png"].get<size_t>();
                if (need > MAX_PICTURE) {
                    error = "the picture announced is too large (" + std::to_string(need) + " bytes)";
                    return false;
                }
            } else if (in.size() > MAX_REPLY_LINE) {
                error = "the reply is longer than " + std::to_string(MAX_REPLY_LINE) + " bytes";
                return false;
            }
        }
        // With 20,000 bytes announced and 5,000 here, the loop reads on until all have come;
        // anything beyond `need` is left out of `picture`.
        if (haveLine && in.size() >= need) {
            picture = in.substr(0, need);
            return true;
        }
        if (!wait(POLLIN)) return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            error =
                haveLine ? "the picture was cut off" : "the wallpaper closed the connection without a reply";
            return false;
        }
        in.append(buffer, static_cast<size_t>(n));
    }
}

// The order matters: check the folder, ask whoever listens, remove a dead socket, and only then
// bind. On failure no descriptor stays open.
std::unique_ptr<ControlServer> ControlServer::open(const std::string& path, const std::string& mode,
                                                   std::string& error, pid_t& otherPid,
                                                   std::string& otherMode) {
    otherPid = 0;
    if (!prepareControlFolder(path, error)) return nullptr;
    bool refused = false;
    std::string connectError;
    if (const int fd = connectControl(path, refused, connectError); fd >= 0) {
        std::string reply, picture;
        // A short limit, so a listener that never answers holds up the start by about three
        // seconds at most.
        const bool answered = exchange(fd, R"({"cmd":"hello"})", reply, picture, 3.0, connectError);
        ::close(fd);
        const auto hello = nlohmann::json::parse(reply, nullptr, false);
        if (answered && hello.is_object() && hello.value("pid", 0) > 0) {
            otherPid = hello.value("pid", 0);
            otherMode = hello.value("mode", "");
        }
        // Reached even when the answer was no proper hello: something listens there, so the path
        // is left alone and `otherPid` stays 0.
        error = "another program answers at " + path;
        return nullptr;
    }
    // A socket left by a run that ended without removing it: nothing listens, it is taken over.
    struct stat st {};
    // bind fails on a path that exists, so the dead socket has to go first. A file of another kind
    // is kept, and bind then reports it.
    if (refused && ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
    sockaddr_un a;
    if (!fillAddress(path, a, error)) return nullptr;
    // Non-blocking, because a connection can vanish between poll and accept4, which would
    // otherwise stall the serving thread.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) {
        error = "cannot make the control socket: " + errnoText();
        return nullptr;
    }
    // bind creates the file with the mode the umask allows; until chmod narrows it, the folder's
    // 0700 already keeps other users out.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener, 8) != 0) {
        error = "cannot listen at " + path + ": " + errnoText();
        ::close(listener);
        return nullptr;
    }
    ::chmod(path.c_str(), 0600);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "cannot make a pipe: " + errnoText();
        ::close(listener);
        ::unlink(path.c_str());
        return nullptr;
    }
    // From here the server owns the listener and both pipe ends.
    return std::unique_ptr<ControlServer>(new ControlServer(path, mode, listener, wake[0], wake[1]));
}

ControlServer::ControlServer(std::string path, std::string mode, int listener, int wakeRead, int wakeWrite)
    : _path(std::move(path)), _mode(std::move(mode)), _listener(listener), _wakeRead(wakeRead),
      _wakeWrite(wakeWrite) {
    // Started in the body, after the initializers, since serve uses those members at once.
    _thread = std::thread([this] { serve(); });
}

// Sets the flag before waking, so the woken thread sees it, and joins before closing, since serve
// polls these descriptors until it returns.
ControlServer::~ControlServer() {
    _stop = true;
    wake();
    if (_thread.joinable()) _thread.join();
    ::close(_listener);
    ::close(_wakeRead);
    ::close(_wakeWrite);
    // Only our own socket: another run may have taken the path over since.
    struct stat st {};
    if (::lstat(_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(_path.c_str());
}

void ControlServer::wake() {
    // The byte's value means nothing. The result may be ignored: when the pipe is full, a wake-up
    // is already waiting in it.
    [[maybe_unused]] const ssize_t n = ::write(_wakeWrite, "x", 1);
}

// Called between frames, so the usual case of nothing waiting costs one atomic load and no lock.
bool ControlServer::next(ControlRequest& out) {
    if (!_pending.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(_mutex);
    // The flag also stands for a notice, so it can be set while the queue is empty.
    if (_requests.empty()) return false;
    out = std::move(_requests.front());
    _requests.pop_front();
    // Recomputed under the lock; clearing it outright would hide a further request or an untaken
    // notice.
    _pending = !_requests.empty() || !_notice.empty();
    return true;
}

// Only queues the bytes and wakes the serving thread, which does the sending, so a slow client
// never holds up the caller.
void ControlServer::reply(uint64_t client, std::string bytes) {
    {
        std::lock_guard lock(_mutex);
        _replies.emplace_back(client, std::move(bytes));
    }
    wake();
}

std::string ControlServer::takeNotice() {
    if (!_pending.load(std::memory_order_acquire)) return {};
    std::lock_guard lock(_mutex);
    std::string notice = std::move(_notice);
    _notice.clear();
    // Requests may still wait, and next() would not look at them with the flag down.
    _pending = !_requests.empty();
    return notice;
}

// The thread's loop. A client moves from reading its line to waiting for the main loop to being
// sent its reply, and is then closed; a hello skips the middle state. Each state has its own
// deadline, and a deadline of 0 drops the client at the end of the pass.
void ControlServer::serve() {
    struct Client {
        uint64_t id;
        int fd;
        std::string in;
        std::string out;
        size_t sent = 0;
        bool answered = false; ///< `out` is the whole reply
        double deadline;
        bool waiting = false; ///< its request is the main loop's
    };
    std::vector<Client> clients;
    // Ids are never reused, unlike descriptors, so a late reply cannot reach a newer client.
    uint64_t nextId = 1;
    std::vector<pollfd> fds;
    auto answer = [](Client& c, std::string bytes) {
        c.out = std::move(bytes);
        c.answered = true;
        c.waiting = false;
        c.deadline = steadyNow() + REPLY_SECONDS;
    };
    while (!_stop) {
        fds.clear();
        fds.push_back({_listener, POLLIN, 0});
        fds.push_back({_wakeRead, POLLIN, 0});
        // A waiting client asks for no events, yet poll still reports an error or hang-up, which
        // is how an early departure is noticed.
        for (const Client& c : clients)
            fds.push_back({c.fd, static_cast<short>(c.answered ? POLLOUT : c.waiting ? 0 : POLLIN), 0});
        // The half-second timeout lets deadlines and `_stop` be checked when no socket stirs.
        if (::poll(fds.data(), fds.size(), 500) < 0 && errno != EINTR) break;
        char drain[64];
        // Emptied completely, else the next poll would return at once. The read end is
        // non-blocking, so the loop ends when nothing is left.
        while (::read(_wakeRead, drain, sizeof drain) > 0) {
        }
        {
            std::lock_guard lock(_mutex);
            while (!_replies.empty()) {
                auto [id, bytes] = std::move(_replies.front());
                _replies.pop_front();
                // If the client has gone, no id matches and the bytes are dropped.
                for (Client& c : clients)
                    if (c.id == id) answer(c, std::move(bytes));
            }
        }
        // The clients' turns first: the indices of fds follow `clients` as the loop began.
        const double now = steadyNow();
        for (size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            const short revents = fds[i + 2].revents;
            // A client answered just above was polled without POLLOUT, so its sending normally
            // starts in the next pass.
            if (c.answered && c.sent < c.out.size() && (revents & (POLLOUT | POLLERR | POLLHUP))) {
                // Sends what the socket takes now. A large picture needs several passes, and the
                // deadline is not renewed between them.
                const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
                if (n > 0)
                    c.sent += static_cast<size_t>(n);
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    c.deadline = 0; // gone
            } else if (c.waiting && (revents & (POLLERR | POLLHUP))) {
                c.deadline = 0; // a client that left before its reply; the reply finds no one
            } else if (!c.answered && !c.waiting && (revents & (POLLIN | POLLERR | POLLHUP))) {
                char buffer[1024];
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    c.deadline = 0;
                } else if (n > 0) {
                    c.in.append(buffer, static_cast<size_t>(n));
                    const size_t end = c.in.find('\n');
                    // Tested only while no newline has come, so an endless line cannot grow the
                    // buffer without limit.
                    if (end == std::string::npos && c.in.size() > MAX_REQUEST) {
                        answer(c, errorReply("a request is one line of at most " +
                                             std::to_string(MAX_REQUEST) + " bytes"));
                    } else if (end != std::string::npos) {
                        std::string line = c.in.substr(0, end);
                        // Bytes after the first newline are discarded: a connection carries one
                        // request.
                        c.in.clear();
                        const auto request = nlohmann::json::parse(line, nullptr, false);
                        if (request.is_object() && request.value("cmd", "") == "hello") {
                            // Answered here, not between frames: a second run asks before it draws.
                            answer(c,
                                   nlohmann::json{{"ok", true}, {"pid", ::getpid()}, {"mode", _mode}}.dump() +
                                       "\n");
                        } else {
                            c.deadline = now + REPLY_SECONDS; // the main loop's turn now
                            c.waiting = true;
                            // The flag is raised under the same lock as the push, so next() cannot
                            // recompute it in between and lose the request.
                            std::lock_guard lock(_mutex);
                            _requests.push_back({c.id, std::move(line)});
                            _pending = true;
                        }
                    }
                }
            }
        }
        // Clients leave only here, after the loop over `fds`, because removing one earlier would
        // shift the others off their poll entries. One accepted at 100.0 s that sends no whole
        // line goes in the first pass after 105.0 s.
        std::erase_if(clients, [&](const Client& c) {
            const bool done = (c.answered && c.sent >= c.out.size()) || now > c.deadline;
            if (done) ::close(c.fd);
            return done;
        });
        if (fds[0].revents & POLLIN) {
            // Takes one connection a pass; poll reports the listener again while more are queued.
            const int fd = ::accept4(_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) continue;
            ucred peer{};
            socklen_t length = sizeof peer;
            // The kernel supplies the peer's uid, so the client cannot choose what it says.
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
                const std::string refusal = errorReply("refused: this wallpaper runs as another user");
                [[maybe_unused]] const ssize_t n = ::send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL);
                ::close(fd);
                std::lock_guard lock(_mutex);
                // The notice is stored once per server, so repeated attempts do not fill the log;
                // each still gets the error reply.
                if (!_noticeGiven) {
                    _noticeGiven = true;
                    _notice = "control: refused a connection from uid " + std::to_string(peer.uid) +
                              " (only this user's programs may steer the wallpaper; said once)";
                    _pending = true;
                }
                continue;
            }
            // Tested after finished clients were removed, so their places are free again. With 16
            // still connected the next one is told "busy" and closed.
            if (clients.size() >= MAX_CLIENTS) {
                const std::string busy = errorReply("busy: too many connections at once");
                [[maybe_unused]] const ssize_t n = ::send(fd, busy.data(), busy.size(), MSG_NOSIGNAL);
                ::close(fd);
                continue;
            }
            clients.push_back({nextId++, fd, {}, {}, 0, false, now + REQUEST_SECONDS, false});
        }
    }
    // Reached on stop or when poll fails; replies not fully sent by then are cut off.
    for (const Client& c : clients)
        ::close(c.fd);
}

} // namespace nimbrel::frontend
