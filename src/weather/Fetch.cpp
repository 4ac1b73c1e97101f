#include "weather/Fetch.h"

#include "weather/Http.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace nimbrel::weather {

namespace {

using Json = nlohmann::json;

struct CachedReply {
    std::string url;
    std::string body;
    std::string lastModified;
    int64_t expiresMs = -1;
};

// No source updates more often than hourly: an Expires further ahead is not believed, so that
// a server's (or a cache file's) year 9999 cannot freeze a place's weather.
constexpr int64_t MAX_FRESH_MS = 3'600'000;

std::string cachePath(const FetchSettings& s) {
    return s.cacheFolder + "/" + std::string(sourceName(s.source)) + ".json";
}

// The body escaped as JSON text takes at most six bytes a byte (\u0000), plus the other fields.
size_t cacheLimit(const FetchSettings& s) {
    return 6 * s.maxBytes + 64 * 1024;
}

// Only a regular file of a sane size is read: a FIFO put there would block the refresh (and
// with it a stop) in open or read, a link to a device would never end.
bool readCacheFile(const std::string& path, size_t limit, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
                    static_cast<uint64_t>(st.st_size) <= limit;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        out.resize(got);
    }
    ::close(fd);
    return ok;
}

// A cached reply for this very request; a cache for another place or station, or one that
// does not read, is no cache.
bool loadCache(const FetchSettings& s, const std::string& url, CachedReply& out) {
    if (s.cacheFolder.empty()) return false;
    std::string text;
    if (!readCacheFile(cachePath(s), cacheLimit(s), text)) return false;
    const Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    auto isText = [&](const char* key) { return j.contains(key) && j[key].is_string(); };
    if (!isText("url") || j["url"].get<std::string>() != url || !isText("body") || !isText("last_modified") ||
        !j.contains("expires_ms") || !j["expires_ms"].is_number_integer())
        return false;
    out.url = url;
    out.body = j["body"].get<std::string>();
    out.lastModified = j["last_modified"].get<std::string>();
    out.expiresMs = j["expires_ms"].get<int64_t>();
    return true;
}

// The folder holds the user's place: made the user's alone, and tightened when it is the
// user's and was left open to others.
bool makePrivateFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::chmod(folder.c_str(), 0700);
    return true;
}

// Whole-file replace, so that a reader never sees half a cache. The temporary has a name of
// its own (`run` and `weather` may write the same cache at once), made 0600 and exclusively.
void saveCache(const FetchSettings& s, const CachedReply& c) {
    if (s.cacheFolder.empty() || !makePrivateFolder(s.cacheFolder)) return;
    const std::string path = cachePath(s);
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    const std::string text =
        Json{{"url", c.url}, {"body", c.body}, {"last_modified", c.lastModified}, {"expires_ms", c.expiresMs}}
            .dump(-1, ' ', false, Json::error_handler_t::replace);
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
}

// The reply's Expires as the cache keeps it: never more than an hour past the fetch.
int64_t freshUntil(const std::string& expires, int64_t nowMs) {
    const int64_t ms = expires.empty() ? -1 : parseHttpDate(expires);
    return std::min(ms, nowMs + MAX_FRESH_MS);
}

FetchResult parsed(const FetchSettings& s, const std::string& body, int64_t nowMs, const TimeZone* zone,
                   const std::string& from) {
    FetchResult r;
    ReplyContext context{s.place, nowMs, zone, s.station, s.maxAgeMs};
    if (std::string e = parseReply(s.source, body, context, r.observation); !e.empty()) {
        r.status = FetchStatus::BadReply;
        r.message = std::string(sourceName(s.source)) + ": bad reply from " + from + ": " + e;
        return r;
    }
    r.status = FetchStatus::Ok;
    return r;
}

} // namespace

FetchResult fetchWeather(const FetchSettings& s, int64_t nowMs, const TimeZone* zone) {
    const std::string url = requestUrl(s.source, s.urls, s.place, s.station);
    CachedReply cache;
    const bool cached = loadCache(s, url, cache);
    if (cached && cache.expiresMs > nowMs && cache.expiresMs <= nowMs + MAX_FRESH_MS) {
        FetchResult r = parsed(s, cache.body, nowMs, zone, "the cache");
        r.fromCache = true;
        if (r.status == FetchStatus::Ok) return r; // else the cache is bad: ask again
    }
    HttpRequest request;
    request.url = url;
    request.userAgent = s.userAgent;
    request.timeoutMs = s.timeoutMs;
    request.maxBytes = s.maxBytes;
    request.cancel = s.cancel;
    if (cached) request.ifModifiedSince = cache.lastModified;
    const HttpReply reply = httpGet(request);
    const std::string name(sourceName(s.source));
    FetchResult r;
    switch (reply.outcome) {
    case HttpReply::Outcome::Cancelled:
        r.status = FetchStatus::Stopped;
        r.message = name + ": " + reply.error;
        return r;
    case HttpReply::Outcome::Network:
        r.status = FetchStatus::Network;
        r.message = name + ": cannot reach " + url + ": " + reply.error;
        return r;
    case HttpReply::Outcome::TooLarge:
    case HttpReply::Outcome::Truncated:
        r.status = FetchStatus::BadReply;
        r.message = name + ": bad reply from " + url + ": " + reply.error;
        return r;
    case HttpReply::Outcome::Ok:
        break;
    }
    const int64_t expires = freshUntil(reply.expires, nowMs);
    if (reply.status == 304) {
        if (!cached) {
            r.status = FetchStatus::BadReply;
            r.message = name + ": bad reply from " + url + ": 304 Not Modified, but nothing was cached";
            return r;
        }
        cache.expiresMs = expires;
        if (!reply.lastModified.empty()) cache.lastModified = reply.lastModified;
        r = parsed(s, cache.body, nowMs, zone, "the cache");
        r.fromCache = true;
        if (r.status == FetchStatus::Ok) saveCache(s, cache);
        return r;
    }
    if (reply.status < 200 || reply.status > 299) {
        r.status = FetchStatus::Network;
        r.message = name + ": " + url + " answered HTTP " + std::to_string(reply.status);
        return r;
    }
    r = parsed(s, reply.body, nowMs, zone, url);
    if (r.status == FetchStatus::Ok) saveCache(s, CachedReply{url, reply.body, reply.lastModified, expires});
    return r;
}

} // namespace nimbrel::weather
