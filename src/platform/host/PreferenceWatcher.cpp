#include "platform/host/PreferenceWatcher.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel {

namespace {

std::atomic<int> injectedInotifyError{0};

// Every way a writer can finish with either name: closing after a write, a rename in or out,
// a removal (Android's last step removes the .bak).
constexpr uint32_t FILE_EVENTS = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
// A folder on the way appearing (made, or moved in).
constexpr uint32_t FOLDER_EVENTS = IN_CREATE | IN_MOVED_TO;
// The watched folder itself going away.
constexpr uint32_t SELF_EVENTS = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string systemReason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

void PreferenceWatcher::failInotifyForTesting(int errnum) {
    injectedInotifyError = errnum;
}

PreferenceWatcher::Identity PreferenceWatcher::identityOf(const std::string& path) {
    struct stat st;
    Identity id;
    if (::lstat(path.c_str(), &st) != 0) return id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

std::string PreferenceWatcher::fallbackReason() const {
    std::lock_guard lock(_reasonMutex);
    return _reason;
}

void PreferenceWatcher::fallBack(const std::string& reason) {
    {
        std::lock_guard lock(_reasonMutex);
        _reason = reason;
    }
    if (_inotify >= 0) ::close(_inotify);
    _inotify = -1;
    _watch = -1;
    // From here on, any change is one from what the files are now.
    _polledFile = identityOf(_path);
    _polledBackup = identityOf(backupPathOf(_path));
    _mode = Mode::Polling;
}

bool PreferenceWatcher::start(const std::string& path, Callback callback, std::string& error) {
    stop();
    // Writers replace the file a link leads to, in its own folder: that is the folder to watch.
    std::string ignored;
    preferenceTarget(path, _path, ignored);
    _name = fileNameOf(_path);
    _backupName = fileNameOf(backupPathOf(_path));
    _folder = folderOf(_path);
    _callback = std::move(callback);
    {
        std::lock_guard lock(_reasonMutex);
        _reason.clear();
    }
    if (::pipe2(_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = systemReason("cannot start watching " + path);
        return false;
    }
    // Armed here rather than on the thread, so that whatever changes after start() returns
    // is seen.
    _mode = Mode::Inotify;
    _inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (const int injected = injectedInotifyError; injected != 0 && _inotify >= 0) {
        ::close(_inotify);
        _inotify = -1;
        errno = injected;
    }
    if (_inotify < 0)
        fallBack(systemReason("cannot start inotify"));
    else
        arm();
    _thread = std::thread([this] { run(); });
    return true;
}

void PreferenceWatcher::stop() {
    if (_thread.joinable()) {
        const char byte = 1;
        while (::write(_stopPipe[1], &byte, 1) < 0 && errno == EINTR) {
        }
        _thread.join();
    }
    for (int* fd : {&_inotify, &_stopPipe[0], &_stopPipe[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    _watch = -1;
    _mode = Mode::Stopped;
}

bool PreferenceWatcher::arm() {
    if (_watch >= 0) ::inotify_rm_watch(_inotify, _watch); // fails harmlessly for a folder gone
    _watch = -1;
    for (;;) {
        // The nearest folder that exists on the way to the file's.
        std::string dir = _folder;
        while (!isFolder(dir)) {
            const std::string up = folderOf(dir);
            if (up == dir) break;
            dir = up;
        }
        const bool atFolder = dir == _folder;
        int wd = -1;
        if (const int injected = injectedInotifyError; injected != 0)
            errno = injected;
        else
            wd = ::inotify_add_watch(_inotify, dir.c_str(),
                                     (atFolder ? FILE_EVENTS : FOLDER_EVENTS) | SELF_EVENTS);
        if (wd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) continue; // went while we looked: look again
            fallBack(systemReason("cannot watch " + dir));
            return false;
        }
        _watch = wd;
        _watched = dir;
        _watchedIdentity = identityOf(dir);
        _childName.clear();
        if (atFolder) return true;
        std::string child = _folder;
        while (folderOf(child) != dir && folderOf(child) != child)
            child = folderOf(child);
        _childName = fileNameOf(child);
        // It may have been made before the watch was in place: then climb down now.
        if (!isFolder(child)) return true;
        ::inotify_rm_watch(_inotify, _watch);
        _watch = -1;
    }
}

bool PreferenceWatcher::stillArmed() const {
    if (_watch < 0 || identityOf(_watched) != _watchedIdentity) return false;
    // A folder further down that appeared without an event (made before the watch).
    return _childName.empty() || !isFolder(_watched + "/" + _childName);
}

void PreferenceWatcher::reload() {
    PreferenceMap contents;
    std::string error;
    const PreferenceLoad load = loadPreferenceFile(_path, contents, error);
    _callback(load, std::move(contents), error);
}

void PreferenceWatcher::run() {
    if (_mode == Mode::Inotify) runInotify();
    if (_mode == Mode::Polling) runPolling();
}

void PreferenceWatcher::runInotify() {
    alignas(struct inotify_event) char buffer[4096];
    bool pending = false;
    for (;;) {
        pollfd fds[2] = {{_inotify, POLLIN, 0}, {_stopPipe[0], POLLIN, 0}};
        const int n = ::poll(fds, 2, pending ? SETTLE_MILLISECONDS : CHECK_MILLISECONDS);
        if (n < 0) {
            if (errno == EINTR) continue;
            fallBack(systemReason("cannot wait for inotify"));
            return;
        }
        if (fds[1].revents != 0) return;
        bool rearm = false;
        if (n == 0) {
            if (pending) {
                // Quiet for a while after a change: read the valid copy again.
                pending = false;
                reload();
            } else if (!stillArmed()) {
                rearm = true;
            }
        } else {
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                fallBack("inotify stopped");
                return;
            }
            for (;;) {
                const ssize_t got = ::read(_inotify, buffer, sizeof buffer);
                if (got <= 0) break;
                for (ssize_t off = 0; off < got;) {
                    inotify_event ev;
                    std::memcpy(&ev, buffer + off, sizeof ev);
                    const std::string_view name =
                        ev.len > 0 ? std::string_view(buffer + off + sizeof ev) : std::string_view();
                    off += static_cast<ssize_t>(sizeof ev + ev.len);
                    if (ev.mask & IN_Q_OVERFLOW) {
                        rearm = true;
                        continue;
                    }
                    if (ev.wd != _watch) continue; // an earlier watch's last words
                    if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
                        rearm = true;
                    else if (_childName.empty())
                        pending = pending || name == _name || name == _backupName;
                    else if ((ev.mask & IN_ISDIR) && name == _childName)
                        rearm = true;
                }
            }
        }
        if (rearm) {
            // The folder went, or one on the way came: the file may have gone or come with it.
            pending = true;
            if (!arm()) {
                reload();
                return; // polls from here on
            }
        }
    }
}

void PreferenceWatcher::runPolling() {
    const std::string backup = backupPathOf(_path);
    for (;;) {
        pollfd stopFd{_stopPipe[0], POLLIN, 0};
        const int n = ::poll(&stopFd, 1, POLL_MILLISECONDS);
        if (n < 0 && errno == EINTR) continue;
        if (n != 0) return;
        const Identity file = identityOf(_path), bak = identityOf(backup);
        if (file == _polledFile && bak == _polledBackup) continue;
        _polledFile = file;
        _polledBackup = bak;
        reload();
    }
}

} // namespace nimbrel
