// The workspaces of a Wayland compositor as home-screen pages, from the compositor's own IPC:
// sway's socket (SWAYSOCK) or Hyprland's two sockets (HYPRLAND_INSTANCE_SIGNATURE). No thread:
// the desktop surface waits on the descriptors `pollFds` gives beside the display's, and
// `poll` reads what came without blocking. The page is the focused workspace's place among all
// workspaces (one page for every output, as the scene has one camera). A compositor whose IPC
// goes away leaves the last page in force. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <poll.h>

namespace nimbrel::frontend {

class SurfaceEvents;

/// Where a problem with the compositor's IPC is told: a line without its newline.
using IpcLog = std::function<void(const std::string&)>;

/// The folder of Hyprland's sockets for the instance `signature`: `runtimeDir`/hypr/`signature`,
/// else `legacyRoot`/`signature` (where older Hyprland keeps them) when that folder, `legacyRoot`
/// and the event socket are our user's and writable by no other; "" when neither holds the event
/// socket, with `why` (when given) saying why the older place was refused.
std::string hyprlandSocketDir(const std::string& runtimeDir, const std::string& signature,
                              const std::string& legacyRoot = "/tmp/hypr", std::string* why = nullptr);

/// The active workspace's index among the workspaces ordered by id (special workspaces are no
/// pages), from Hyprland's answers to "j/workspaces" and "j/activeworkspace". False with `error`
/// when an answer does not parse or the active workspace is not in the list.
bool hyprlandPage(std::string_view workspaces, std::string_view active, int& page, int& pages,
                  std::string& error);

/// Hyprland's IPC: an event stream of "EVENT>>DATA" lines on .socket2.sock, and .socket.sock,
/// which answers one request per connection and must not be kept waiting. A workspace event asks
/// for the workspaces again; a stream that ends is reconnected a few times, then given up.
class HyprlandIpc {
public:
    explicit HyprlandIpc(IpcLog log);
    ~HyprlandIpc();
    HyprlandIpc(const HyprlandIpc&) = delete;
    HyprlandIpc& operator=(const HyprlandIpc&) = delete;

    /// Connects to the event stream in the socket folder `dir`; false when nothing answers there.
    bool open(const std::string& dir, double now);
    /// Fills up to `max` of `fds` with the sockets to wait on; returns how many.
    int pollFds(pollfd* fds, int max) const;
    /// Reads what arrived, asks and reconnects as needed; true when `page` or `pages` changed.
    /// `now` is the steady clock in seconds.
    bool read(int& page, int& pages, double now);
    /// False once it gave up, or before a successful open.
    bool following() const { return _following; }
    /// True once a page came from Hyprland.
    bool answered() const { return _answered; }
    void close();

private:
    struct Query {
        int fd = -1;
        std::string reply;
        double started = 0.0;
    };
    bool startQuery(const char* request, double now);
    void readEvents(double now);
    void handleLine(std::string_view line);
    bool readQuery(int& page, int& pages, double now);
    void failed(const std::string& why, double now);
    void lost(const std::string& why, double now);
    void problem(const std::string& what);

    IpcLog _log;
    std::string _dir;
    int _events = -1;
    Query _query;
    bool _askingActive = false; ///< the query in flight is the second of the pair
    std::string _workspaces;    ///< the first answer of the pair
    std::string _line;
    bool _skipping = false; ///< inside a line too long to keep
    bool _wanted = false;   ///< the workspaces changed since the last answer
    double _retryAt = 0.0;
    int _failures = 0;
    int _problems = 0;
    bool _following = false;
    bool _answered = false;
};

/// The focused workspace of sway or Hyprland, reported to a surface's events as its page.
class WorkspacePages {
public:
    /// `log` null: problems go to stderr.
    explicit WorkspacePages(IpcLog log = {});
    ~WorkspacePages();
    WorkspacePages(const WorkspacePages&) = delete;
    WorkspacePages& operator=(const WorkspacePages&) = delete;

    /// Follows sway when SWAYSOCK answers, else the Hyprland that HYPRLAND_INSTANCE_SIGNATURE
    /// names; neither is no error.
    void open(double now);
    /// Follows the Hyprland whose sockets are in `dir`.
    bool openHyprland(const std::string& dir, double now);
    int pollFds(pollfd* fds, int max) const;
    /// Reads what arrived; a new page goes to `events.pageChanged`.
    void poll(SurfaceEvents& events, double now);

private:
    class Sway;
    IpcLog _log;
    std::unique_ptr<Sway> _sway;
    HyprlandIpc _hypr;
    int _page = 0, _pages = 1;
    bool _pageKnown = false;
};

} // namespace nimbrel::frontend
