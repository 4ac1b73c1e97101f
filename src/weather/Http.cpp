#include "weather/Http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace nimbrel::weather {

namespace {

struct Transfer {
    HttpReply* reply;
    const HttpRequest* request;
    bool tooLarge = false;
    bool headersTooLarge = false;
    bool inHeaders = false; ///< a status line came and the blank line after its headers not yet
    size_t headerBytes = 0;
    size_t headerLines = 0;
};

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* t = static_cast<Transfer*>(user);
    return t->request->cancel && t->request->cancel->load() ? 1 : 0;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->reply->body.size() + n > t->request->maxBytes) {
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
    // Counted over every reply of a transfer (redirects too): a server that sends endless
    // headers is cut off like one that sends an endless body.
    t->headerBytes += n;
    if (t->headerBytes > t->request->maxHeaderBytes || ++t->headerLines > t->request->maxHeaderLines) {
        t->headersTooLarge = true;
        return 0;
    }
    const std::string line(data, n);
    t->inHeaders = line != "\r\n" && line != "\n";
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

// libcurl is loaded the first time the network is used rather than linked. Linked, it and the
// thirty-odd libraries it brings sit in the process's global symbol scope from the start, and
// every library loaded later (the GL driver and its shader compiler, above all) looks each of
// its symbols up through all of them: `nimbrel --help` took 17 ms instead of 8, and a still
// that never fetches anything 11 to 14 ms longer. Its own dependencies stay in its scope.
constexpr const char* CURL_LIBRARY = "libcurl.so.4";

struct Curl {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&curl_getdate) getdate = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_perform) multiPerform = nullptr;
    decltype(&curl_multi_poll) multiPoll = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;
    std::string error; // why it could not be loaded; empty when every entry is set
};

template <typename F>
bool bind(void* library, const char* name, F& entry) {
    entry = reinterpret_cast<F>(dlsym(library, name));
    return entry != nullptr;
}

Curl loadCurl() {
    Curl api;
    void* library = dlopen(CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        api.error = std::string("cannot load ") + CURL_LIBRARY + (why ? std::string(": ") + why : "");
        return api;
    }
    // Kept loaded for the process's life: transfers may run on any thread until the end.
    if (!bind(library, "curl_global_init", api.globalInit) ||
        !bind(library, "curl_easy_init", api.easyInit) ||
        !bind(library, "curl_easy_setopt", api.easySetopt) ||
        !bind(library, "curl_easy_getinfo", api.easyGetinfo) ||
        !bind(library, "curl_easy_cleanup", api.easyCleanup) ||
        !bind(library, "curl_easy_strerror", api.easyStrerror) ||
        !bind(library, "curl_slist_append", api.slistAppend) ||
        !bind(library, "curl_slist_free_all", api.slistFreeAll) ||
        !bind(library, "curl_getdate", api.getdate) || !bind(library, "curl_multi_init", api.multiInit) ||
        !bind(library, "curl_multi_add_handle", api.multiAddHandle) ||
        !bind(library, "curl_multi_perform", api.multiPerform) ||
        !bind(library, "curl_multi_poll", api.multiPoll) ||
        !bind(library, "curl_multi_info_read", api.multiInfoRead) ||
        !bind(library, "curl_multi_remove_handle", api.multiRemoveHandle) ||
        !bind(library, "curl_multi_cleanup", api.multiCleanup)) {
        api.error = std::string(CURL_LIBRARY) + " lacks a function this program needs";
        return api;
    }
    if (api.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) api.error = "libcurl could not be initialised";
    return api;
}

const Curl& curl() {
    static const Curl api = loadCurl();
    return api;
}

// The transfer, driven in short polls rather than by curl_easy_perform: while a server that took
// the connection says nothing, libcurl calls the progress callback only about once a second,
// and a stop waited that long; each poll here looks at the stop itself.
CURLcode perform(const Curl& api, CURL* curl, const HttpRequest& request) {
    constexpr int POLL_MS = 50;
    CURLM* multi = api.multiInit();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (api.multiAddHandle(multi, curl) != CURLM_OK) {
        api.multiCleanup(multi);
        return CURLE_FAILED_INIT;
    }
    CURLcode rc = CURLE_OK;
    int running = 1;
    while (running) {
        if (request.cancel && request.cancel->load()) {
            rc = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (api.multiPerform(multi, &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        if (running && api.multiPoll(multi, nullptr, 0, POLL_MS, nullptr) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
    }
    if (!running) {
        int left = 0;
        while (const CURLMsg* m = api.multiInfoRead(multi, &left))
            if (m->msg == CURLMSG_DONE) rc = m->data.result;
    }
    api.multiRemoveHandle(multi, curl);
    api.multiCleanup(multi);
    return rc;
}

} // namespace

HttpReply httpGet(const HttpRequest& request) {
    HttpReply reply;
    const Curl& api = curl();
    if (!api.error.empty()) {
        reply.error = api.error;
        return reply;
    }
    CURL* curl = api.easyInit();
    if (!curl) {
        reply.error = "cannot start an HTTP transfer";
        return reply;
    }
    Transfer t{&reply, &request};
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    if (!request.ifModifiedSince.empty())
        headers = api.slistAppend(headers, ("If-Modified-Since: " + request.ifModifiedSince).c_str());
    // A redirect may keep or raise the protection of the address asked, never lower it.
    std::string scheme = request.url.substr(0, 8);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool secure = scheme == "https://";
    const char* redirectProtocols = secure ? "https" : "http,https";
    const char* refused = nullptr; // the first option libcurl would not take
    CURLcode setRc = CURLE_OK;
    auto set = [&](CURLoption option, const char* name, auto value) {
        if (refused) return;
        setRc = api.easySetopt(curl, option, value);
        if (setRc != CURLE_OK) refused = name;
    };
    set(CURLOPT_ERRORBUFFER, "ERRORBUFFER", errorText);
    set(CURLOPT_URL, "URL", request.url.c_str());
    set(CURLOPT_HTTPHEADER, "HTTPHEADER", headers);
    set(CURLOPT_USERAGENT, "USERAGENT", request.userAgent.c_str());
    set(CURLOPT_NOSIGNAL, "NOSIGNAL", 1L); // time-outs without SIGALRM, safe on threads
    set(CURLOPT_TIMEOUT_MS, "TIMEOUT_MS", request.timeoutMs);
    set(CURLOPT_CONNECTTIMEOUT_MS, "CONNECTTIMEOUT_MS", request.connectTimeoutMs);
    set(CURLOPT_FOLLOWLOCATION, "FOLLOWLOCATION", 1L);
    set(CURLOPT_MAXREDIRS, "MAXREDIRS", request.maxRedirects);
    set(CURLOPT_PROTOCOLS_STR, "PROTOCOLS_STR", "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "REDIR_PROTOCOLS_STR", redirectProtocols);
    set(CURLOPT_SSL_VERIFYPEER, "SSL_VERIFYPEER", 1L);
    set(CURLOPT_SSL_VERIFYHOST, "SSL_VERIFYHOST", 2L);
    set(CURLOPT_ACCEPT_ENCODING, "ACCEPT_ENCODING", ""); // whatever libcurl can decode
    set(CURLOPT_MAXFILESIZE_LARGE, "MAXFILESIZE_LARGE", static_cast<curl_off_t>(request.maxBytes));
    set(CURLOPT_WRITEFUNCTION, "WRITEFUNCTION", onBody);
    set(CURLOPT_WRITEDATA, "WRITEDATA", &t);
    set(CURLOPT_HEADERFUNCTION, "HEADERFUNCTION", onHeader);
    set(CURLOPT_HEADERDATA, "HEADERDATA", &t);
    set(CURLOPT_NOPROGRESS, "NOPROGRESS", 0L);
    set(CURLOPT_XFERINFOFUNCTION, "XFERINFOFUNCTION", onProgress);
    set(CURLOPT_XFERINFODATA, "XFERINFODATA", &t);
    if (refused) {
        api.slistFreeAll(headers);
        api.easyCleanup(curl);
        reply.error = std::string("libcurl refuses its option CURLOPT_") + refused + " (" +
                      api.easyStrerror(setRc) + "), so nothing is fetched";
        return reply;
    }
    const CURLcode rc = perform(api, curl, request);
    api.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    char* redirect = nullptr;
    // An https address asked: only a redirect can lead to a protocol it does not allow.
    const bool downgrade = secure && rc == CURLE_UNSUPPORTED_PROTOCOL;
    if (downgrade) api.easyGetinfo(curl, CURLINFO_REDIRECT_URL, &redirect);
    const std::string redirectTarget = redirect ? redirect : "an address that is not https";
    api.slistFreeAll(headers);
    api.easyCleanup(curl);
    const std::string detail = errorText[0] ? errorText : api.easyStrerror(rc);
    // libcurl's own cap on one header line reports itself as out of memory.
    const bool headersTooLarge = t.headersTooLarge || (rc == CURLE_OUT_OF_MEMORY && t.inHeaders);
    if (rc == CURLE_ABORTED_BY_CALLBACK && request.cancel && request.cancel->load()) {
        reply.outcome = HttpReply::Outcome::Cancelled;
        reply.error = "stopped";
    } else if (headersTooLarge) {
        reply.outcome = HttpReply::Outcome::TooLarge;
        reply.error = "header too large: the reply's headers pass " + std::to_string(request.maxHeaderBytes) +
                      " bytes or " + std::to_string(request.maxHeaderLines) + " lines";
    } else if (downgrade) {
        reply.outcome = HttpReply::Outcome::Network;
        reply.error = "refused a redirect from https to " + redirectTarget + " (only https may follow https)";
    } else if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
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
    const Curl& api = curl();
    if (!api.error.empty()) return -1;
    const time_t t = api.getdate(text.c_str(), nullptr);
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
