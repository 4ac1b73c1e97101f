// The control socket of a running wallpaper: a Unix stream socket at
// $XDG_RUNTIME_DIR/nimbrel/control.sock, in a folder of the user's own that no one else may
// enter, so that only the user's programs reach it; the peer's uid is checked as well
// (SO_PEERCRED), which also covers a socket handed on. Never under /tmp: without a runtime
// folder there is no socket.
//
// The protocol: one JSON object a line each way. A request is at most MAX_REQUEST bytes,
// {"cmd":"status"} and the like; a reply is {"ok":true,...} or {"ok":false,"error":"..."}.
// A reply with "png": N is followed by N bytes of a PNG file, so that the client, not the
// wallpaper, writes the file wherever the user asked.
//
// ControlServer listens on a thread of its own that only reads requests and writes replies;
// the main loop takes the requests between frames and answers them. With nothing asked, taking
// looks at one atomic and allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

namespace nimbrel::frontend {

inline constexpr size_t MAX_REQUEST = 4096;
/// The longest reply line a client reads (a status of many monitors fits many times over).
inline constexpr size_t MAX_REPLY_LINE = 1 << 20;
/// The largest picture a client takes (an 8K monitor's PNG fits).
inline constexpr size_t MAX_PICTURE = 256u << 20;

/// An error reply: {"ok":false,"error":MESSAGE} and its newline.
std::string errorReply(const std::string& message);

/// $XDG_RUNTIME_DIR/nimbrel/control.sock; "" with `error` when there is no runtime folder.
std::string controlSocketPath(std::string& error);

/// Makes the socket's folder (0700) when missing and checks that it is a folder of this user
/// that no one else can enter or write; false with `error` otherwise.
bool prepareControlFolder(const std::string& socketPath, std::string& error);

/// A connection to a running wallpaper: -1 when nothing answers (`refused`: a socket is there
/// but no one listens), with `error`.
int connectControl(const std::string& path, bool& refused, std::string& error);

/// Sends one request line and reads the reply line, and after it the picture a reply with
/// "png" announces, within `timeoutSeconds`; false with `error` when the exchange breaks.
bool exchange(int fd, const std::string& request, std::string& reply, std::string& picture,
              double timeoutSeconds, std::string& error);

struct ControlRequest {
    uint64_t client = 0; ///< whom the reply goes to
    std::string line;    ///< the request as sent, without its newline
};

class ControlServer {
public:
    /// Listens at `path` (its folder prepared and checked), taking over a socket no one answers
    /// at. Null with `error` when it cannot; `otherPid` is then the pid of a wallpaper that
    /// answers there (0 when none does) and `otherMode` how it runs ("desktop", "window").
    static std::unique_ptr<ControlServer> open(const std::string& path, const std::string& mode,
                                               std::string& error, pid_t& otherPid, std::string& otherMode);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    /// The next request, when one waits; main thread.
    bool next(ControlRequest& out);
    /// Sends the reply (a line and what follows it) and closes the connection.
    void reply(uint64_t client, std::string bytes);
    /// A line for the log, once, when a peer of another user was turned away; "" when none.
    std::string takeNotice();
    const std::string& path() const { return _path; }

private:
    ControlServer(std::string path, std::string mode, int listener, int wakeRead, int wakeWrite);
    void serve();
    void wake();

    std::string _path;
    std::string _mode;
    int _listener;
    int _wakeRead;
    int _wakeWrite;
    std::atomic<bool> _stop = false;
    std::atomic<bool> _pending = false;
    std::mutex _mutex;
    std::deque<ControlRequest> _requests;
    std::deque<std::pair<uint64_t, std::string>> _replies;
    std::string _notice;
    bool _noticeGiven = false;
    std::thread _thread;
};

} // namespace nimbrel::frontend
