// The preference file on disk, with Android's crash protocol: a writer first moves NAME.xml
// to NAME.xml.bak (or, when a .bak already exists, drops NAME.xml), writes and syncs a fresh
// NAME.xml, and deletes the .bak last. So whenever NAME.xml.bak exists it is the valid copy
// and NAME.xml may be half-written. Readers only read (a reader that repaired files would race
// a writer); writers repair before they write. Files larger than PREFERENCE_FILE_LIMIT are
// refused unread, and never written. Called by the host at start-up, by its watcher thread and by `nimbrel
// prefs`.
#pragma once

#include "platform/host/Preferences.h"

#include <cstddef>
#include <functional>
#include <string>

namespace nimbrel {

/// Far above what the wallpaper's keys need (a few kilobytes), low enough to bound memory.
constexpr size_t PREFERENCE_FILE_LIMIT = 1u << 20;

enum class PreferenceLoad {
    Loaded,  ///< the file (or its .bak) was read
    Missing, ///< neither exists: an empty store
    Failed,  ///< unreadable, too large or not a preference file; `error` says why
};

/// NAME.xml.bak beside NAME.xml.
std::string backupPathOf(const std::string& path);

/// What a reader accepts. The wallpaper reads with the defaults. A writer that is to repair a
/// store the wallpaper refuses for its size or its bytes reads it with PREFERENCE_REPAIR_READ;
/// savePreferenceFile then refuses to write anything the default reader would refuse.
struct PreferenceReadLimits {
    size_t maxBytes = PREFERENCE_FILE_LIMIT;
    bool requireUtf8 = true;
};
constexpr PreferenceReadLimits PREFERENCE_REPAIR_READ{size_t{64} << 20, false};

/// Reads the valid copy (the .bak when it exists). Never changes a file. A writer working
/// meanwhile is waited out: the result is the contents before or after its write.
PreferenceLoad loadPreferenceFile(const std::string& path, PreferenceMap& out, std::string& error,
                                  const PreferenceReadLimits& limits = {});

/// Writer side: when a .bak exists, an earlier write did not finish; put the .bak back in place.
bool restorePreferenceBackup(const std::string& path, std::string& error);

/// Why the reader would refuse the map once written (too large, not UTF-8); "" when it would not.
std::string preferenceContentsFault(const PreferenceMap& map);

/// Writes the map as Android does (see the top of this file). A write that fails (a full disk,
/// a read-only folder) puts the valid copy back as NAME.xml. Contents that the reader would
/// refuse (preferenceContentsFault) are refused before any file is touched.
bool savePreferenceFile(const std::string& path, const PreferenceMap& map, std::string& error);

/// The file a store's path stands for: the path itself, or, when it is a symbolic link (as
/// dotfile managers make), the file at the end of its links. Every function here works on
/// that file, its .bak and its folder, so a write replaces the linked file and keeps the link.
/// False, with `target` the links' end, when a link leads to neither a file nor its .bak.
bool preferenceTarget(const std::string& path, std::string& target, std::string& error);

/// Holds an exclusive lock on the file's folder (the linked file's, for a link) while alive, so
/// that two writers take turns.
class PreferenceWriteLock {
public:
    explicit PreferenceWriteLock(const std::string& path);
    ~PreferenceWriteLock();
    PreferenceWriteLock(const PreferenceWriteLock&) = delete;
    PreferenceWriteLock& operator=(const PreferenceWriteLock&) = delete;
    bool locked() const { return _fd >= 0; }
    /// Why it is not locked.
    const std::string& error() const { return _error; }

private:
    int _fd = -1;
    std::string _error;
};

/// A writer's whole turn: makes the store's folder (private to the user) when it is missing,
/// takes the lock, repairs an unfinished write, reads the store, lets `edit` change the map and
/// writes it when it changed. False with `error` and the store as it was when any step fails;
/// a store the reader refuses is left for the user to fix. Used by `nimbrel weather` and the
/// settings window.
bool editPreferenceFile(const std::string& path, const std::function<void(PreferenceMap&)>& edit,
                        std::string& error);

/// Where the wallpaper and `nimbrel prefs` keep the store unless told otherwise:
/// $XDG_CONFIG_HOME (or ~/.config) /nimbrel/shared_prefs/nimbrel_preferences.xml.
std::string defaultPreferencePath();

/// The folder of a path ("." when it has none), and its last part.
std::string folderOf(const std::string& path);
/// Makes the store's folder when it is missing, private to the user as Android makes its
/// shared_prefs; false with `error` when it cannot be made. An existing folder is left as it is.
bool makeStoreFolder(const std::string& folder, std::string& error);
std::string fileNameOf(const std::string& path);

} // namespace nimbrel
