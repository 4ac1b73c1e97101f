#include "frontend/desktop/WorkspaceIpc.h"

#include "frontend/desktop/Coverage.h"
#include "frontend/loop/Surface.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace nimbrel::frontend {

namespace {

// A line of Hyprland's event stream is an event name and a workspace, monitor or window name;
// window titles make the longest. Anything past this is not a line we need.
constexpr size_t MAX_LINE = 4096;
// Answers to a query, Hyprland's or sway's: the workspace list of a large session is a few
// kilobytes.
constexpr size_t MAX_REPLY = 1 << 20;
// Hyprland serves its query socket synchronously: an answer not there by then will not come.
constexpr double QUERY_TIMEOUT = 2.0;
constexpr double RETRY_AFTER = 2.0;
// Failures in a row (a connection refused, a query unanswered) before giving up.
constexpr int MAX_FAILURES = 5;
// Malformed lines logged per connection; a stream that sends only rubbish should not fill the log.
constexpr int MAX_PROBLEMS = 10;
// Bytes read from the event stream per call, so that a flood cannot hold up a frame.
constexpr size_t READ_BUDGET = 64 * 1024;

bool isSocket(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A folder outside our runtime folder is anyone's to make first: a socket there is Hyprland's
// only when it, its folder and the folder above are ours and nobody else may put a file in
// them. `why` says what is not so.
bool onlyOurs(const std::string& root, const std::string& dir, std::string& why) {
    const uid_t me = getuid();
    for (const std::string& folder : {root, dir}) {
        struct stat st {};
        if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            why = folder + " is no folder";
            return false;
        }
        if (st.st_uid != me || (st.st_mode & (S_IWGRP | S_IWOTH))) {
            why = folder + " is another user's or open to others' writing";
            return false;
        }
    }
    struct stat st {};
    const std::string socket = dir + "/.socket2.sock";
    if (lstat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != me) {
        why = socket + " is no socket of ours";
        return false;
    }
    return true;
}

// A non-blocking stream to the Unix socket at `path`; -1 with `why` when it does not answer.
int connectUnix(const std::string& path, std::string& why) {
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) {
        why = "the socket path " + path + " is too long";
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        why = path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool isInteger(std::string_view s) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// Splits "A,B" at its first comma; B may hold commas (a workspace's name may).
bool splitPair(std::string_view data, std::string_view& a, std::string_view& b) {
    const size_t comma = data.find(',');
    if (comma == std::string_view::npos) return false;
    a = data.substr(0, comma);
    b = data.substr(comma + 1);
    return !a.empty() && !b.empty();
}

struct Workspace {
    std::optional<int64_t> id; // Hyprland gives named and special workspaces odd ids, or none
    std::string name;
};

std::optional<Workspace> workspaceOf(const nlohmann::json& w) {
    if (!w.is_object()) return std::nullopt;
    Workspace out;
    if (auto it = w.find("id"); it != w.end() && it->is_number_integer()) out.id = it->get<int64_t>();
    if (auto it = w.find("name"); it != w.end() && it->is_string()) out.name = it->get<std::string>();
    if (!out.id && out.name.empty()) return std::nullopt;
    return out;
}

// The scratchpad-like special workspaces show over a page; they are none themselves.
bool isSpecial(const Workspace& w) {
    return w.name == "special" || w.name.rfind("special:", 0) == 0;
}

} // namespace

std::string hyprlandSocketDir(const std::string& runtimeDir, const std::string& signature,
                              const std::string& legacyRoot, std::string* why) {
    if (signature.empty() || signature.find('/') != std::string::npos) return "";
    if (!runtimeDir.empty()) {
        const std::string dir = runtimeDir + "/hypr/" + signature;
        if (isSocket(dir + "/.socket2.sock")) return dir;
    }
    const std::string dir = legacyRoot + "/" + signature;
    if (!isSocket(dir + "/.socket2.sock")) return "";
    std::string refused;
    if (onlyOurs(legacyRoot, dir, refused)) return dir;
    if (why) *why = "not following the Hyprland sockets in " + dir + ": " + refused;
    return "";
}

bool hyprlandPage(std::string_view workspaces, std::string_view active, int& page, int& pages,
                  std::string& error) {
    const auto list = nlohmann::json::parse(workspaces, nullptr, false);
    if (!list.is_array()) {
        error = "the workspace list is no JSON array";
        return false;
    }
    const auto current = workspaceOf(nlohmann::json::parse(active, nullptr, false));
    if (!current) {
        error = "the active workspace is no JSON object with an id or a name";
        return false;
    }
    std::vector<Workspace> all;
    for (const auto& w : list)
        if (auto ws = workspaceOf(w); ws && !isSpecial(*ws)) all.push_back(std::move(*ws));
    // Ordered by id; a workspace without one goes after the numbered ones, by name.
    std::sort(all.begin(), all.end(), [](const Workspace& a, const Workspace& b) {
        if (a.id.has_value() != b.id.has_value()) return a.id.has_value();
        if (a.id && *a.id != *b.id) return *a.id < *b.id;
        return a.name < b.name;
    });
    for (size_t i = 0; i < all.size(); ++i) {
        const bool same =
            all[i].id && current->id ? *all[i].id == *current->id : all[i].name == current->name;
        if (same) {
            page = static_cast<int>(i);
            pages = static_cast<int>(all.size());
            return true;
        }
    }
    error = "the active workspace \"" + current->name + "\" is not in the workspace list";
    return false;
}

// --- Hyprland --------------------------------------------------------------------------------

HyprlandIpc::HyprlandIpc(IpcLog log) : _log(std::move(log)) {
    _line.reserve(MAX_LINE);
}

HyprlandIpc::~HyprlandIpc() {
    close();
}

void HyprlandIpc::close() {
    if (_events >= 0) ::close(_events);
    if (_query.fd >= 0) ::close(_query.fd);
    _events = -1;
    _query = Query{};
    _askingActive = false;
    _line.clear();
    _skipping = false;
}

bool HyprlandIpc::open(const std::string& dir, double now) {
    close();
    _dir = dir;
    _failures = 0;
    _problems = 0;
    std::string why;
    _events = connectUnix(_dir + "/.socket2.sock", why);
    if (_events < 0) {
        _log("no Hyprland answers on its event socket: " + why);
        _following = false;
        return false;
    }
    _following = true;
    _wanted = true;
    _retryAt = now;
    return true;
}

int HyprlandIpc::pollFds(pollfd* fds, int max) const {
    int n = 0;
    for (int fd : {_events, _query.fd})
        if (fd >= 0 && n < max) fds[n++] = {fd, POLLIN, 0};
    return n;
}

void HyprlandIpc::problem(const std::string& what) {
    if (_problems < MAX_PROBLEMS) _log(what);
    if (++_problems == MAX_PROBLEMS) _log("further malformed lines from Hyprland go unreported");
}

// A query that went wrong, or a connection refused: tried again a little later, and after
// enough failures in a row not at all.
void HyprlandIpc::failed(const std::string& why, double now) {
    if (_query.fd >= 0) ::close(_query.fd);
    _query = Query{};
    _askingActive = false;
    if (++_failures >= MAX_FAILURES) {
        _log("stopped following Hyprland's workspaces: " + why);
        close();
        _following = false;
        return;
    }
    _log("Hyprland's IPC: " + why + "; trying again");
    _wanted = true;
    _retryAt = now + RETRY_AFTER;
}

void HyprlandIpc::lost(const std::string& why, double now) {
    close();
    failed(why, now);
}

bool HyprlandIpc::startQuery(const char* request, double now) {
    std::string why;
    _query.fd = connectUnix(_dir + "/.socket.sock", why);
    if (_query.fd < 0) {
        failed("no answer on the query socket: " + why, now);
        return false;
    }
    // MSG_NOSIGNAL: a Hyprland that closes first must not end us with SIGPIPE.
    const size_t size = std::strlen(request);
    if (send(_query.fd, request, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
        failed(std::string("the query \"") + request + "\" could not be sent", now);
        return false;
    }
    _query.reply.clear();
    _query.started = now;
    return true;
}

void HyprlandIpc::handleLine(std::string_view line) {
    const size_t sep = line.find(">>");
    if (sep == std::string_view::npos || sep == 0) {
        problem("ignored a line from Hyprland's event socket without an event name: \"" +
                std::string(line.substr(0, 80)) + "\"");
        return;
    }
    const std::string_view event = line.substr(0, sep), data = line.substr(sep + 2);
    std::string_view a, b;
    bool ok = true;
    if (event == "workspace" || event == "createworkspace" || event == "destroyworkspace")
        ok = !data.empty();
    else if (event == "workspacev2" || event == "createworkspacev2" || event == "destroyworkspacev2")
        ok = splitPair(data, a, b) && isInteger(a);
    else if (event == "focusedmon")
        ok = splitPair(data, a, b);
    else if (event == "focusedmonv2")
        ok = splitPair(data, a, b) && isInteger(b);
    else
        return; // windows, layouts and the rest leave the pages as they are
    if (!ok) {
        problem("ignored a malformed \"" + std::string(event) + "\" event from Hyprland: \"" +
                std::string(line.substr(0, 80)) + "\"");
        return;
    }
    _wanted = true; // the list tells the order
}

void HyprlandIpc::readEvents(double now) {
    char buf[4096];
    for (size_t total = 0; _events >= 0 && total < READ_BUDGET;) {
        const ssize_t n = recv(_events, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (n <= 0) {
            lost(n == 0 ? "Hyprland closed its event socket"
                        : std::string("the event socket: ") + std::strerror(errno),
                 now);
            return;
        }
        total += static_cast<size_t>(n);
        for (std::string_view rest(buf, static_cast<size_t>(n)); !rest.empty();) {
            const size_t nl = rest.find('\n');
            const std::string_view piece = rest.substr(0, nl);
            rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
            if (!_skipping && _line.size() + piece.size() > MAX_LINE) {
                problem("ignored a line from Hyprland's event socket over " + std::to_string(MAX_LINE) +
                        " bytes");
                _skipping = true;
                _line.clear();
            }
            if (!_skipping) _line.append(piece);
            if (nl == std::string_view::npos) break;
            if (!_skipping) handleLine(_line);
            _line.clear();
            _skipping = false;
        }
    }
}

// Reads the answer in flight; at its end, asks the second query of the pair or takes the page.
bool HyprlandIpc::readQuery(int& page, int& pages, double now) {
    char buf[4096];
    for (;;) {
        const ssize_t n = recv(_query.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (now - _query.started > QUERY_TIMEOUT) failed("Hyprland did not answer a query", now);
            return false;
        }
        if (n < 0) {
            failed(std::string("the query socket: ") + std::strerror(errno), now);
            return false;
        }
        if (n == 0) break;
        _query.reply.append(buf, static_cast<size_t>(n));
        if (_query.reply.size() > MAX_REPLY) {
            failed("an answer over " + std::to_string(MAX_REPLY) + " bytes", now);
            return false;
        }
    }
    ::close(_query.fd);
    _query.fd = -1;
    if (!_askingActive) {
        _workspaces = std::move(_query.reply);
        _askingActive = true;
        startQuery("j/activeworkspace", now);
        return false;
    }
    _askingActive = false;
    int newPage = 0, newPages = 0;
    std::string error;
    if (!hyprlandPage(_workspaces, _query.reply, newPage, newPages, error)) {
        failed(error, now);
        return false;
    }
    _failures = 0;
    const bool changed = !_answered || newPage != page || newPages != pages;
    _answered = true;
    page = newPage;
    pages = newPages;
    return changed;
}

bool HyprlandIpc::read(int& page, int& pages, double now) {
    if (!_following) return false;
    if (_events < 0) {
        if (now < _retryAt) return false;
        std::string why;
        _events = connectUnix(_dir + "/.socket2.sock", why);
        if (_events < 0) {
            failed("no answer on the event socket: " + why, now);
            return false;
        }
        _log("Hyprland's event socket answers again");
        _problems = 0;
        _wanted = true;
    }
    readEvents(now);
    bool changed = false;
    if (_query.fd >= 0) changed = readQuery(page, pages, now);
    if (_following && _events >= 0 && _query.fd < 0 && _wanted && now >= _retryAt) {
        _wanted = false;
        startQuery("j/workspaces", now);
    }
    return changed;
}

// --- sway --------------------------------------------------------------------------------------

// Sway's IPC: a magic word, the length and type of the payload, then JSON.
class WorkspacePages::Sway {
public:
    explicit Sway(const IpcLog& log) : _log(log) {}
    bool open() {
        const char* path = std::getenv("SWAYSOCK");
        if (!path || !*path) return false;
        _fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
        if (_fd < 0 || connect(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close();
            return false;
        }
        return send(2, "[\"workspace\"]") && send(1, "");
    }
    ~Sway() { close(); }
    int fd() const { return _fd; }
    void close() {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
        _buffer.clear();
    }
    bool send(uint32_t type, const std::string& payload) {
        std::string msg = "i3-ipc";
        const uint32_t header[2] = {static_cast<uint32_t>(payload.size()), type};
        msg.append(reinterpret_cast<const char*>(header), sizeof header);
        msg += payload;
        return ::send(_fd, msg.data(), msg.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(msg.size());
    }
    // Reads what has arrived; after a workspace event, asks for the list again. True when the
    // page changed.
    bool read(int& page, int& pages) {
        char buf[4096];
        const ssize_t n = recv(_fd, buf, sizeof buf, MSG_DONTWAIT);
        // A socket in error stays readable: left open, it would wake every wait at once.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) close();
        if (n <= 0) return false;
        _buffer.append(buf, static_cast<size_t>(n));
        bool changed = false;
        while (_buffer.size() >= 14) {
            uint32_t header[2];
            std::memcpy(header, _buffer.data() + 6, sizeof header);
            // The length is sway's word, not a promise: a stream out of step or a length past
            // any answer sway gives would have us hold whatever it declares.
            if (_buffer.compare(0, 6, "i3-ipc") != 0 || header[0] > MAX_REPLY) {
                _log(header[0] > MAX_REPLY
                         ? "sway's IPC announced a message of " + std::to_string(header[0]) +
                               " bytes, over " + std::to_string(MAX_REPLY) +
                               ": no longer following its workspaces"
                         : std::string("sway's IPC sent a message without its magic word: "
                                       "no longer following its workspaces"));
                close();
                return changed;
            }
            if (_buffer.size() < 14 + header[0]) break;
            const std::string body = _buffer.substr(14, header[0]);
            _buffer.erase(0, 14 + header[0]);
            if (header[1] & 0x80000000u) {
                send(1, ""); // a workspace event: the list tells the order
                continue;
            }
            if (header[1] != 1) continue;
            const auto list = nlohmann::json::parse(body, nullptr, false);
            if (!list.is_array()) continue;
            int focused = 0, count = 0;
            std::vector<std::pair<int, bool>> nums;
            // Read field by field: `value` throws on a field of another type.
            for (const auto& w : list) {
                if (!w.is_object()) continue;
                const auto num = w.find("num"), isFocused = w.find("focused");
                nums.emplace_back(num != w.end() && num->is_number_integer() ? num->get<int>() : 0,
                                  isFocused != w.end() && isFocused->is_boolean() && isFocused->get<bool>());
            }
            std::sort(nums.begin(), nums.end());
            for (const auto& [num, isFocused] : nums) {
                if (isFocused) focused = count;
                ++count;
            }
            if (focused != page || count != pages) changed = true;
            page = focused;
            pages = count;
        }
        return changed;
    }

private:
    const IpcLog& _log;
    int _fd = -1;
    std::string _buffer;
};

// --- either ------------------------------------------------------------------------------------

namespace {

IpcLog orStderr(IpcLog log) {
    if (log) return log;
    return [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

} // namespace

WorkspacePages::WorkspacePages(IpcLog log)
    : _log(orStderr(std::move(log))), _sway(std::make_unique<Sway>(_log)), _hypr(_log) {}

WorkspacePages::~WorkspacePages() = default;

void WorkspacePages::open(double now) {
    if (_sway->open()) return;
    _sway->close();
    const char* signature = std::getenv("HYPRLAND_INSTANCE_SIGNATURE");
    if (!signature || !*signature) return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string refused;
    const std::string dir = hyprlandSocketDir(runtime ? runtime : "", signature, "/tmp/hypr", &refused);
    if (dir.empty()) {
        _log(refused.empty()
                 ? "HYPRLAND_INSTANCE_SIGNATURE is set, but no folder holds that Hyprland's sockets"
                 : refused);
        return;
    }
    _hypr.open(dir, now);
}

bool WorkspacePages::openHyprland(const std::string& dir, double now) {
    return _hypr.open(dir, now);
}

int WorkspacePages::pollFds(pollfd* fds, int max) const {
    int n = 0;
    if (_sway->fd() >= 0 && max > 0) fds[n++] = {_sway->fd(), POLLIN, 0};
    return n + _hypr.pollFds(fds + n, max - n);
}

void WorkspacePages::poll(SurfaceEvents& events, double now) {
    if (_sway->fd() >= 0 && _sway->read(_page, _pages)) _pageKnown = false;
    if (_hypr.read(_page, _pages, now)) _pageKnown = false;
    if (!_pageKnown && (_sway->fd() >= 0 || _hypr.answered()) && _pages > 0) {
        _pageKnown = true;
        events.pageChanged(workspaceOffset(_page, _pages), _pages);
    }
}

} // namespace nimbrel::frontend
