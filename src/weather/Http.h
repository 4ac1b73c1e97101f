// One HTTP GET with libcurl, bounded in every way a weather server could misbehave: TLS
// verified, a connect and a total time-out, at most a few redirects (http and https only, and
// never from https down to http), a cap on the headers and on the body (a reply past either is
// cut off and reported, not buffered). Every libcurl option must take, or nothing is fetched:
// an older library that lacks one would otherwise drop a limit silently. Synchronous; each
// call makes its own handle, so calls on different threads do not meet.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace nimbrel::weather {

struct HttpRequest {
    std::string url;
    std::string userAgent;
    std::string ifModifiedSince; ///< an HTTP date; sent as If-Modified-Since when not empty
    long timeoutMs = 20'000;     ///< the whole transfer
    long connectTimeoutMs = 10'000;
    long maxRedirects = 3;
    size_t maxBytes = 512 * 1024;      ///< far above any real reply (a met.no compact reply is ~40 kB)
    size_t maxHeaderBytes = 64 * 1024; ///< all header lines of a reply together; real ones send ~1 kB
    size_t maxHeaderLines = 200;
    const std::atomic<bool>* cancel = nullptr; ///< when it turns true, the transfer ends soon
};

struct HttpReply {
    enum class Outcome {
        Ok,        ///< a status line came; `status` says which
        Network,   ///< no reply: name, connection, TLS or time-out trouble
        TooLarge,  ///< the body passed maxBytes
        Truncated, ///< the connection ended before the body announced was all there
        Cancelled, ///< `cancel` turned true: no failure, nothing to report
    };
    Outcome outcome = Outcome::Network;
    long status = 0;
    std::string body;
    std::string contentType;
    std::string lastModified; ///< the Last-Modified header, as sent
    std::string expires;      ///< the Expires header, as sent
    std::string error;        ///< for every outcome but Ok: what happened
};

HttpReply httpGet(const HttpRequest& request);

/// An HTTP date ("Tue, 22 Dec 2026 19:30:00 GMT") as ms since 1970 UTC; -1 when it is none.
int64_t parseHttpDate(const std::string& text);
/// ms since 1970 UTC as an HTTP date.
std::string formatHttpDate(int64_t ms);

} // namespace nimbrel::weather
