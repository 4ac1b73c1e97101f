#include "platform/host/PreferenceFile.h"

#include "platform/host/PreferenceXml.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace nimbrel {

namespace {

constexpr int READ_ATTEMPTS = 50;

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

enum class Read { Ok, Missing, Failed, Changed };

/// An open file, closed when it goes.
class OpenFile {
public:
    explicit OpenFile(const std::string& path)
        : _fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~OpenFile() {
        if (_fd >= 0) ::close(_fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return _fd; }

private:
    int _fd;
};

std::string tooLarge(const std::string& path, size_t limit) {
    return path + " is larger than " + std::to_string(limit) + " bytes";
}

/// Reads an open file whole, up to the limit.
Read readLimited(const OpenFile& file, const std::string& path, size_t limit, std::string& out,
                 std::string& error) {
    struct stat st;
    if (::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + " is not a regular file";
        return Read::Failed;
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        error = tooLarge(path, limit);
        return Read::Failed;
    }
    // The size may grow while reading (a writer at work): never read past the limit.
    out.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            if (out.size() > limit) break;
            out.resize(std::min(out.size() * 2, limit + 1));
        }
        const ssize_t n = ::read(file.fd(), out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = systemError("cannot read", path);
            return Read::Failed;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > limit) {
        error = tooLarge(path, limit);
        return Read::Failed;
    }
    out.resize(got);
    return Read::Ok;
}

/// True when the open file still holds exactly what was read: a writer that was still
/// writing it when the read reached its end has made it longer since.
bool readWhole(const OpenFile& file, const std::string& text) {
    struct stat st;
    return ::fstat(file.fd(), &st) == 0 && static_cast<uint64_t>(st.st_size) == text.size();
}

/// One attempt at the valid copy. A writer moves NAME.xml to NAME.xml.bak, writes a fresh
/// NAME.xml and removes the .bak last, so a reader that looks at the two names one after the
/// other can fall between two steps; each such case gives Changed, for the caller to look
/// again, rather than a store that is missing or cut short.
Read readValidCopy(const std::string& path, size_t limit, std::string& text, std::string& source,
                   std::string& error) {
    const std::string backup = backupPathOf(path);
    {
        const OpenFile file(backup);
        if (file.fd() >= 0) {
            // A .bak is always a whole file: it was NAME.xml, complete, when it was moved.
            source = backup;
            return readLimited(file, backup, limit, text, error);
        }
        if (errno != ENOENT) {
            error = systemError("cannot open", backup);
            return Read::Failed;
        }
    }
    source = path;
    const OpenFile file(path);
    if (file.fd() < 0) {
        if (errno != ENOENT) {
            error = systemError("cannot open", path);
            return Read::Failed;
        }
        // Neither name: truly so only if a writer did not move NAME.xml aside meanwhile, nor
        // finish a whole write since.
        return exists(backup) || exists(path) ? Read::Changed : Read::Missing;
    }
    const Read r = readLimited(file, path, limit, text, error);
    if (r != Read::Ok) return r;
    // A .bak that appeared means NAME.xml may be a fresh one being written; the .bak is
    // checked before the size, so that a writer that finished in between shows in the size.
    if (exists(backup) || !readWhole(file, text)) return Read::Changed;
    return Read::Ok;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool preferenceTarget(const std::string& path, std::string& target, std::string& error) {
    constexpr int MOST_LINKS = 40; // as the kernel follows
    target = path;
    for (int links = 0; links <= MOST_LINKS; ++links) {
        struct stat st;
        const bool found = ::lstat(target.c_str(), &st) == 0;
        if (!found || !S_ISLNK(st.st_mode)) {
            // Any other fault shows when the file is opened. A link to a file that a writer
            // has just moved aside leads to its .bak.
            if (links == 0 || found || errno != ENOENT || exists(backupPathOf(target))) return true;
            error = path + " is a symbolic link to " + target + ", which does not exist";
            return false;
        }
        std::error_code ec;
        const std::filesystem::path to = std::filesystem::read_symlink(target, ec);
        if (ec) {
            error = "cannot read the link " + target + ": " + ec.message();
            return false;
        }
        target = to.is_absolute() ? to.string() : folderOf(target) + "/" + to.string();
    }
    error = path + ": too many levels of symbolic links";
    return false;
}

std::string backupPathOf(const std::string& path) {
    return path + ".bak";
}

bool editPreferenceFile(const std::string& path, const std::function<void(PreferenceMap&)>& edit,
                        std::string& error) {
    if (!makeStoreFolder(folderOf(path), error)) return false;
    PreferenceWriteLock lock(path);
    if (!lock.locked()) {
        error = lock.error();
        return false;
    }
    if (!restorePreferenceBackup(path, error)) return false;
    PreferenceMap map;
    if (loadPreferenceFile(path, map, error) == PreferenceLoad::Failed) {
        error += " (not changed; fix or remove the file)";
        return false;
    }
    const PreferenceMap before = map;
    edit(map);
    // An unchanged store leaves the file alone: the watcher then has nothing to read.
    std::vector<std::string> changed;
    diffPreferences(before, map, changed);
    if (changed.empty()) return true;
    return savePreferenceFile(path, map, error);
}

std::string defaultPreferencePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::string base = xdg && xdg[0] == '/'     ? std::string(xdg)
                             : home && home[0] == '/' ? std::string(home) + "/.config"
                                                      : std::string(".");
    return base + "/nimbrel/shared_prefs/nimbrel_preferences.xml";
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

PreferenceLoad loadPreferenceFile(const std::string& linkPath, PreferenceMap& out, std::string& error,
                                  const PreferenceReadLimits& limits) {
    out.clear();
    std::string path;
    if (!preferenceTarget(linkPath, path, error)) return PreferenceLoad::Failed;
    std::string text, source;
    Read r = Read::Changed;
    // A writer takes milliseconds (it syncs), so a reader that keeps falling between its steps
    // is rare; it waits a little between tries and in the end reports what it last saw.
    for (int attempt = 0; attempt < READ_ATTEMPTS && r == Read::Changed; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::microseconds(200 * attempt));
        r = readValidCopy(path, limits.maxBytes, text, source, error);
    }
    if (r == Read::Changed) {
        error = path + " kept changing while it was read";
        return PreferenceLoad::Failed;
    }
    if (r == Read::Missing) return PreferenceLoad::Missing;
    if (r == Read::Failed) return PreferenceLoad::Failed;
    if (!readPreferenceXml(text, out, error, limits.requireUtf8)) {
        error = source + ": " + error;
        out.clear();
        return PreferenceLoad::Failed;
    }
    return PreferenceLoad::Loaded;
}

bool restorePreferenceBackup(const std::string& linkPath, std::string& error) {
    // A link that leads nowhere has nothing to restore; the read after says why.
    std::string path, ignored;
    preferenceTarget(linkPath, path, ignored);
    const std::string backup = backupPathOf(path);
    if (!exists(backup)) return true;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = systemError("cannot remove", path);
        return false;
    }
    if (::rename(backup.c_str(), path.c_str()) != 0) {
        error = systemError("cannot restore", backup);
        return false;
    }
    return true;
}

std::string preferenceContentsFault(const PreferenceMap& map) {
    const std::string text = writePreferenceXml(map);
    if (text.size() > PREFERENCE_FILE_LIMIT)
        return "the file would be " + std::to_string(text.size()) + " bytes, larger than the " +
               std::to_string(PREFERENCE_FILE_LIMIT) + " bytes the reader accepts";
    std::string error;
    if (PreferenceMap check; !readPreferenceXml(text, check, error))
        return "the file would not read back: " + error;
    return "";
}

bool savePreferenceFile(const std::string& linkPath, const PreferenceMap& map, std::string& error) {
    // A file the reader refuses would cost every key (the wallpaper falls back to defaults),
    // so such contents go nowhere, and the store on disk stays as it was.
    if (std::string fault = preferenceContentsFault(map); !fault.empty()) {
        error = fault;
        return false;
    }
    const std::string text = writePreferenceXml(map);
    std::string path;
    if (!preferenceTarget(linkPath, path, error)) return false;
    const std::string backup = backupPathOf(path);
    // Whatever stops the write, the valid copy goes back in place: a store is never left
    // without NAME.xml by a failed write (a peer that ignores .bak would find no store).
    auto putBack = [&] {
        const int savedErrno = errno;
        if (exists(backup))
            ::rename(backup.c_str(), path.c_str());
        else
            ::unlink(path.c_str());
        errno = savedErrno;
    };
    if (exists(path)) {
        if (!exists(backup)) {
            if (::rename(path.c_str(), backup.c_str()) != 0) {
                error = systemError("cannot move aside", path);
                return false;
            }
        } else if (::unlink(path.c_str()) != 0) {
            error = systemError("cannot remove", path);
            return false;
        }
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
    if (fd < 0) {
        error = systemError("cannot create", path);
        putBack();
        return false;
    }
    const bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    if (::close(fd) != 0 || !ok) {
        errno = ok ? errno : savedErrno;
        error = systemError("cannot write", path);
        putBack();
        return false;
    }
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT) {
        error = systemError("cannot remove", backup);
        return false;
    }
    return true;
}

PreferenceWriteLock::PreferenceWriteLock(const std::string& linkPath) {
    std::string path, ignored;
    preferenceTarget(linkPath, path, ignored);
    const std::string folder = folderOf(path);
    _fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (_fd < 0) {
        _error = systemError("cannot lock", folder);
        return;
    }
    while (::flock(_fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        _error = systemError("cannot lock", folder);
        ::close(_fd);
        _fd = -1;
        return;
    }
}

PreferenceWriteLock::~PreferenceWriteLock() {
    if (_fd >= 0) ::close(_fd);
}

bool makeStoreFolder(const std::string& folder, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create folder " + folder + ": " + ec.message();
        return false;
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    return true;
}

} // namespace nimbrel
