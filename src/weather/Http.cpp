#include "weather/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace nimbrel::weather {

namespace {

struct Transfer {
    HttpReply* reply;
    size_t maxBytes;
    const std::atomic<bool>* cancel;
    bool tooLarge = false;
};

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* t = static_cast<Transfer*>(user);
    return t->cancel && t->cancel->load() ? 1 : 0;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->reply->body.size() + n > t->maxBytes) {
        t->tooLarge = true;
        return 0; // makes libcurl stop with a write error
    }
    t->reply->body.append(data, n);
    return n;
}

std::string trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    return s.substr(i);
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const std::string line(data, n);
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
        // A new status line (after a redirect): the headers before it were another reply's.
        if (line.rfind("HTTP/", 0) == 0) {
            t->reply->lastModified.clear();
            t->reply->expires.clear();
            t->reply->contentType.clear();
        }
        return n;
    }
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string value = trim(line.substr(colon + 1));
    if (name == "last-modified")
        t->reply->lastModified = value;
    else if (name == "expires")
        t->reply->expires = value;
    else if (name == "content-type")
        t->reply->contentType = value;
    return n;
}

void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

HttpReply httpGet(const HttpRequest& request) {
    initOnce();
    HttpReply reply;
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.error = "cannot start an HTTP transfer";
        return reply;
    }
    Transfer t{&reply, request.maxBytes, request.cancel};
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    if (!request.ifModifiedSince.empty())
        headers = curl_slist_append(headers, ("If-Modified-Since: " + request.ifModifiedSince).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); // time-outs without SIGALRM, safe on threads
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // whatever libcurl can decode
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    const std::string detail = errorText[0] ? errorText : curl_easy_strerror(rc);
    if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        reply.outcome = HttpReply::Outcome::TooLarge;
        reply.error = "the reply is larger than " + std::to_string(request.maxBytes) + " bytes";
    } else if (rc == CURLE_PARTIAL_FILE) {
        reply.outcome = HttpReply::Outcome::Truncated;
        reply.error = "the reply was cut off (" + detail + ")";
    } else if (rc != CURLE_OK) {
        reply.outcome = HttpReply::Outcome::Network;
        reply.error = rc == CURLE_OPERATION_TIMEDOUT
                          ? "no reply within " + std::to_string(request.timeoutMs) + " ms (" + detail + ")"
                          : detail;
    } else {
        reply.outcome = HttpReply::Outcome::Ok;
    }
    return reply;
}

int64_t parseHttpDate(const std::string& text) {
    // The IMF-fixdate form every current server sends; curl_getdate also reads the older forms.
    const time_t t = curl_getdate(text.c_str(), nullptr);
    if (t == -1) return -1;
    return static_cast<int64_t>(t) * 1000;
}

std::string formatHttpDate(int64_t ms) {
    // Spelled out: strftime's day and month names follow the process's locale.
    static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t t = static_cast<time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[tm.tm_wday], tm.tm_mday,
                  MONTHS[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

} // namespace nimbrel::weather
