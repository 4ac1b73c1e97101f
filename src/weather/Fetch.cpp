#include "weather/Fetch.h"

#include "weather/Http.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace nimbrel::weather {

namespace {

using Json = nlohmann::json;

struct CachedReply {
    std::string url;
    std::string body;
    std::string lastModified;
    int64_t expiresMs = -1;
};

std::string cachePath(const FetchSettings& s) {
    return s.cacheFolder + "/" + std::string(sourceName(s.source)) + ".json";
}

// A cached reply for this very request; a cache for another place or station, or one that
// does not read, is no cache.
bool loadCache(const FetchSettings& s, const std::string& url, CachedReply& out) {
    if (s.cacheFolder.empty()) return false;
    std::ifstream f(cachePath(s), std::ios::binary);
    if (!f) return false;
    const std::string text{std::istreambuf_iterator<char>(f), {}};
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

// Whole-file replace, so that a reader never sees half a cache.
void saveCache(const FetchSettings& s, const CachedReply& c) {
    if (s.cacheFolder.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(s.cacheFolder, ec);
    const std::string path = cachePath(s);
    const std::string temporary = path + ".tmp";
    {
        std::ofstream f(temporary, std::ios::binary | std::ios::trunc);
        f << Json{{"url", c.url},
                  {"body", c.body},
                  {"last_modified", c.lastModified},
                  {"expires_ms", c.expiresMs}}
                 .dump(-1, ' ', false, Json::error_handler_t::replace);
        if (!f) return;
    }
    std::filesystem::rename(temporary, path, ec);
}

FetchResult parsed(const FetchSettings& s, const std::string& body, int64_t nowMs, const TimeZone* zone,
                   const std::string& from) {
    FetchResult r;
    ReplyContext context{s.place, nowMs, zone, s.station};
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
    if (cached && cache.expiresMs > nowMs) {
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
    const int64_t expires = reply.expires.empty() ? -1 : parseHttpDate(reply.expires);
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
