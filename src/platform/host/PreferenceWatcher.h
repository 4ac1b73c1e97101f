// Follows the preference file on a thread of its own and, once a burst of changes to NAME.xml
// or NAME.xml.bak has settled, reads the valid copy again and hands the result to a callback
// (on the watcher's thread). It compares nothing and touches no scene: the host records what
// it is handed and diffs it on the main thread.
//
// It must not go deaf, whatever happens to the folders: it watches the file's folder with
// inotify, or while that folder does not exist the nearest folder above it that does, and
// climbs back down as the folders appear; a folder that is removed sends it back up. Where
// inotify cannot start (the per-user limits: ENOSPC for watches, EMFILE for instances) it
// checks the two names' identity, size and modification time a few times a second instead.
#pragma once

#include "platform/host/PreferenceFile.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace nimbrel {

class PreferenceWatcher {
public:
    /// Called after each settled burst: the load's outcome, the contents, the error text.
    using Callback = std::function<void(PreferenceLoad, PreferenceMap&&, const std::string&)>;
    enum class Mode { Stopped, Inotify, Polling };

    PreferenceWatcher() = default;
    ~PreferenceWatcher() { stop(); }
    PreferenceWatcher(const PreferenceWatcher&) = delete;
    PreferenceWatcher& operator=(const PreferenceWatcher&) = delete;

    /// Starts following the file, with inotify or else by polling (fallbackReason() says
    /// why); false with `error` only when no thread can be started at all.
    bool start(const std::string& path, Callback callback, std::string& error);
    /// Stops and joins the thread; no callback runs after it returns.
    void stop();
    bool running() const { return _thread.joinable(); }
    Mode mode() const { return _mode; }
    /// Why the watcher polls ("" while inotify serves).
    std::string fallbackReason() const;

    /// Tests: starts (and re-arming) behave as if inotify failed with `errnum`; 0 ends it.
    static void failInotifyForTesting(int errnum);

    /// How long the folder must stay quiet before the file is read again.
    static constexpr int SETTLE_MILLISECONDS = 20;
    /// How often the polling fallback looks at the file.
    static constexpr int POLL_MILLISECONDS = 200;
    /// How often the inotify watcher makes sure that the folder it watches is still the one
    /// on the path (a folder further up can be moved away without a word to the watch).
    static constexpr int CHECK_MILLISECONDS = 1000;

private:
    struct Identity {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        int64_t modifiedNanoseconds = 0;
        bool operator==(const Identity&) const = default;
    };
    static Identity identityOf(const std::string& path);

    void run();
    void runInotify();
    void runPolling();
    /// Watches the nearest existing folder on the way to the file's; false when inotify
    /// refuses (then `_reason` says why).
    bool arm();
    bool stillArmed() const;
    void reload();
    void fallBack(const std::string& reason);

    std::string _path, _name, _backupName, _folder;
    Callback _callback;
    int _inotify = -1;
    int _watch = -1;
    std::string _watched;   // the folder the watch is on
    std::string _childName; // below _watched, on the way to _folder ("" when _watched is it)
    Identity _watchedIdentity;
    Identity _polledFile, _polledBackup; // as last seen by the polling fallback
    int _stopPipe[2] = {-1, -1};
    std::atomic<Mode> _mode{Mode::Stopped};
    mutable std::mutex _reasonMutex;
    std::string _reason;
    std::thread _thread;
};

} // namespace nimbrel
