/*
 * Turns a typed text into one place, either by reading it as coordinates or by asking the
 * geocoding search and filtering its answer. resolvePlace splits the text at commas and hands the
 * first part to searchPlaces, which makes the request and passes the body to parsePlaceReply; that
 * checks each entry through readMatch. The remaining parts never reach the server: fits compares
 * them with the matches that came back. Failures travel as a status and a message rather than as
 * exceptions, each layer adding its own words. The one state kept between calls is a collator per
 * thread, inside sameName.
 */
#include "weather/Geocoding.h"

#include "weather/Http.h"

#include <nlohmann/json.hpp>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>

namespace nimbrel::weather {

namespace {

using Json = nlohmann::json;

// A reply holds what `count` asked for (at most 100); more than this is not read at all.
constexpr size_t MAX_MATCHES = 100;
// No place name or region is longer; a longer text is not a place's and is not shown.
constexpr size_t MAX_TEXT_BYTES = 200;
// The ambiguous message lists this many, enough to spot one's own and short enough to read.
constexpr size_t LISTED_MATCHES = 8;
// A first match this many times as populous as any other is the place a user means.
constexpr int64_t CLEAR_POPULATION_RATIO = 10;

std::string trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

// Works on bytes, so a UTF-8 letter becomes one escape per byte: "Zürich" gives "Z%C3%BCrich" and
// a space gives "%20".
std::string percentEncoded(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Unsigned, because a negative char would be invalid for isalnum and would make c >> 4 a
        // negative index into HEX.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

std::string coordinates(Place p) {
    char buf[64];
    // The bound of 30 keeps room for the comma and the longitude. Both values passed readMatch's
    // limits, so the longest texts are "-90.0000" and "-180.0000", and to_chars cannot run out of
    // space.
    char* end = std::to_chars(buf, buf + 30, p.latitude, std::chars_format::fixed, 4).ptr;
    *end++ = ',';
    end = std::to_chars(end, buf + sizeof buf, p.longitude, std::chars_format::fixed, 4).ptr;
    // to_chars writes no terminating zero, so the end pointer gives the length.
    return std::string(buf, end);
}

// A name or region goes to the terminal and into the settings window: control characters in
// it (an escape sequence) would act there rather than show.
bool plainText(const std::string& s) {
    return s.size() <= MAX_TEXT_BYTES && std::none_of(s.begin(), s.end(), [](char c) {
               // As a signed char, the bytes of a UTF-8 letter such as "Î" would be negative and
               // count as control characters.
               const auto u = static_cast<unsigned char>(c);
               return u < 0x20 || u == 0x7f;
           });
}

// An IANA id's characters ("America/Argentina/Buenos_Aires", "Etc/GMT+3").
bool zoneId(const std::string& s) {
    return !s.empty() && s.size() <= 64 && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' || c == '+';
    });
}

// One entry of `results`; nothing, with `error` set, when a field it needs is missing or
// wrong, or a field it has is of the wrong type.
std::optional<PlaceMatch> readMatch(const Json& j, std::string& error) {
    if (!j.is_object()) {
        error = "a match is not an object";
        return std::nullopt;
    }
    PlaceMatch m;
    // Reads one text field. An absent or null field passes when it is not needed and leaves `into`
    // empty, but a field of the wrong type or with unfit text fails the match even when it is
    // optional.
    auto text = [&](const char* key, std::string& into, bool needed) {
        if (!j.contains(key) || j[key].is_null()) {
            if (needed) error = std::string("a match has no \"") + key + "\"";
            return !needed;
        }
        if (!j[key].is_string() || !plainText(j[key].get_ref<const std::string&>())) {
            error = std::string("a match's \"") + key + "\" is not a short line of text";
            return false;
        }
        into = j[key].get<std::string>();
        return true;
    };
    // The limits are inclusive: a latitude of 90 passes, 90.01 does not.
    auto degrees = [&](const char* key, double limit, double& into) {
        if (!j.contains(key) || !j[key].is_number()) {
            error = std::string("a match's \"") + key + "\" is missing or not a number";
            return false;
        }
        into = j[key].get<double>();
        if (std::isfinite(into) && std::abs(into) <= limit) return true;
        error = std::string("a match's \"") + key + "\" lies outside -" + std::to_string(int(limit)) + ".." +
                std::to_string(int(limit));
        return false;
    };
    std::string zone;
    // The chain stops at the first field that fails, so `error` names that field and is not
    // overwritten by a later one.
    if (!text("name", m.name, true) || !text("admin1", m.region, false) ||
        !text("country", m.country, false) || !text("country_code", m.countryCode, false) ||
        !text("timezone", zone, false) || !degrees("latitude", 90.0, m.place.latitude) ||
        !degrees("longitude", 180.0, m.place.longitude))
        return std::nullopt;
    // text() refuses a missing name but lets an empty string through, and label() and the messages
    // need something to show.
    if (m.name.empty()) {
        error = "a match's \"name\" is empty";
        return std::nullopt;
    }
    // A zone the search names oddly only loses the place its default zone, not the place.
    if (zoneId(zone)) m.timeZone = zone;
    // An absent or null population stays 0, which resolvePlace treats as unknown.
    if (j.contains("population") && !j["population"].is_null()) {
        const Json& p = j["population"];
        // The type is checked before the value is read. A number with a fraction part, even 5.0,
        // is refused.
        if (!p.is_number_integer() || p.get<int64_t>() < 0) {
            error = "a match's \"population\" is not a whole number of people";
            return std::nullopt;
        }
        m.population = p.get<int64_t>();
    }
    return m;
}

// Names compare as a reader would: "zurich" is Zürich, "ILE-DE-FRANCE" Île-de-France. The
// collator is made once per thread (loading its data takes a while).
bool sameName(const std::string& a, const std::string& b) {
    // If creation fails, the null pointer is kept too, so that thread compares bytes from then on
    // instead of trying again at each call.
    thread_local const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
        // Primary strength looks at base letters alone, ignoring accents and case. The root locale
        // makes the outcome independent of the user's language.
        c->setStrength(icu::Collator::PRIMARY);
        return c;
    }();
    if (!collator) return a == b;
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = collator->compareUTF8(icu::StringPiece(a), icu::StringPiece(b), status);
    // A comparison that fails counts as "different", so an error can drop a match but not make one
    // fit.
    return U_SUCCESS(status) && r == UCOL_EQUAL;
}

// One of the three is enough, and each is compared whole: "France" or "FR" fits a French place,
// "Fra" does not.
bool fits(const PlaceMatch& m, const std::string& narrowing) {
    return sameName(m.region, narrowing) || sameName(m.country, narrowing) ||
           (!m.countryCode.empty() && sameName(m.countryCode, narrowing));
}

// Each entry starts with its own line break, so the result can directly follow a message ending in
// a colon. Ten matches give eight lines and "and 2 more".
std::string listed(const std::vector<PlaceMatch>& matches) {
    std::string s;
    for (size_t i = 0; i < matches.size() && i < LISTED_MATCHES; ++i)
        s += "\n  " + matches[i].label() + "  (" + coordinates(matches[i].place) + ")";
    if (matches.size() > LISTED_MATCHES)
        s += "\n  and " + std::to_string(matches.size() - LISTED_MATCHES) + " more";
    return s;
}

// `status` stays Ok: finding nothing is an answer, not a failed search.
ResolvedPlace none(std::string message) {
    ResolvedPlace r;
    r.choice = PlaceChoice::None;
    r.message = std::move(message);
    return r;
}

} // namespace

// A region that repeats the name is left out, so a Berlin in the region Berlin reads "Berlin,
// Germany".
std::string PlaceMatch::label() const {
    std::string s = name;
    if (!region.empty() && !sameName(region, name)) s += ", " + region;
    if (!country.empty()) s += ", " + country;
    return s;
}

// The status starts as BadReply so that the early returns carry it, and turns Ok once the body is
// known to be an object that reports no error.
PlaceSearch parsePlaceReply(std::string_view body) {
    PlaceSearch r;
    r.status = FetchStatus::BadReply;
    // With exceptions turned off, malformed JSON comes back as a discarded value, tested below.
    const Json j = Json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        r.message = "the reply is not the search's JSON";
        return r;
    }
    if (j.contains("error") && j["error"] == true) {
        const bool hasReason = j.contains("reason") && j["reason"].is_string() &&
                               plainText(j["reason"].get_ref<const std::string&>());
        // searchPlaces recognises a refusal by the opening words of this message, so the two must
        // change together.
        r.message = "the search refused the request" +
                    (hasReason ? ": " + j["reason"].get<std::string>() : std::string());
        return r;
    }
    r.status = FetchStatus::Ok;
    if (!j.contains("results")) return r; // nothing matched
    const Json& results = j["results"];
    if (!results.is_array()) {
        r.status = FetchStatus::BadReply;
        r.message = "the reply's \"results\" is not a list";
        return r;
    }
    // One damaged match costs the user that match, not the search.
    std::string firstError;
    for (size_t i = 0; i < results.size() && i < MAX_MATCHES; ++i) {
        std::string error;
        if (std::optional<PlaceMatch> m = readMatch(results[i], error))
            r.matches.push_back(std::move(*m));
        else if (firstError.empty())
            firstError = error;
    }
    // Damage counts against the reply only when no match survived. Three entries with one damaged
    // give two matches and Ok, and an empty list is Ok as well.
    if (r.matches.empty() && !firstError.empty()) {
        r.status = FetchStatus::BadReply;
        r.message = firstError;
    }
    return r;
}

PlaceSearch searchPlaces(std::string_view name, const GeocodingSettings& settings) {
    PlaceSearch r;
    const std::string query = trimmed(name);
    if (query.size() < 2) {
        r.status = FetchStatus::Ok; // the search itself answers so short a name with nothing
        r.message = "a place's name needs at least two letters";
        return r;
    }
    HttpRequest request;
    // The query is appended with "?", so settings.url must not carry one of its own. A count of 0
    // is sent as 1, and 500 as 100.
    request.url = settings.url + "?name=" + percentEncoded(query) +
                  "&count=" + std::to_string(std::clamp(settings.count, 1, 100)) +
                  "&language=" + percentEncoded(settings.language) + "&format=json";
    request.userAgent = settings.userAgent;
    request.timeoutMs = settings.timeoutMs;
    request.maxBytes = settings.maxBytes;
    request.cancel = settings.cancel;
    const HttpReply reply = httpGet(request);
    // Every outcome but Ok returns here, so a body that was cut short or passed the size limit is
    // not parsed.
    switch (reply.outcome) {
    case HttpReply::Outcome::Cancelled:
        r.status = FetchStatus::Stopped;
        r.message = "place search: " + reply.error;
        return r;
    case HttpReply::Outcome::Network:
        r.status = FetchStatus::Network;
        r.message = "place search: cannot reach " + settings.url + ": " + reply.error;
        return r;
    case HttpReply::Outcome::TooLarge:
    case HttpReply::Outcome::Truncated:
        r.status = FetchStatus::BadReply;
        r.message = "place search: bad reply from " + settings.url + ": " + reply.error;
        return r;
    case HttpReply::Outcome::Ok:
        break;
    }
    // A refused request still says why in its JSON ("reason"), which is worth showing.
    if (reply.status < 200 || reply.status > 299) {
        // Parsed for its message alone. The status becomes Network whatever the body holds, as
        // FetchStatus files HTTP errors there.
        const PlaceSearch refusal = parsePlaceReply(reply.body);
        r.status = FetchStatus::Network;
        r.message = "place search: " + settings.url + " answered HTTP " + std::to_string(reply.status) +
                    (refusal.message.starts_with("the search refused") ? " (" + refusal.message + ")" : "");
        return r;
    }
    // Replaces the whole result, matches included; on failure the parser's message is then
    // prefixed with where the reply came from.
    r = parsePlaceReply(reply.body);
    if (r.status != FetchStatus::Ok)
        r.message = "place search: bad reply from " + settings.url + ": " + r.message;
    return r;
}

// The first character decides and nothing is parsed, so a text starting with a digit, sign or
// point is never searched for by name.
bool typedAsCoordinates(std::string_view text) {
    const std::string typed = trimmed(text);
    return !typed.empty() && (std::isdigit(static_cast<unsigned char>(typed[0])) || typed[0] == '-' ||
                              typed[0] == '+' || typed[0] == '.');
}

ResolvedPlace resolvePlace(std::string_view text, const GeocodingSettings& settings) {
    const std::string typed = trimmed(text);
    if (typedAsCoordinates(typed)) {
        ResolvedPlace r;
        // Once a text counts as coordinates, a parsing error ends in None with that error, without
        // falling back to a search.
        if (std::string e = parsePlace(typed, r.chosen.place); !e.empty()) return none(e);
        r.choice = PlaceChoice::One;
        return r;
    }
    std::vector<std::string> parts;
    // Empty parts are dropped: "Paris, , France" gives "Paris" and "France". After a trailing
    // comma `start` equals the length, which substr accepts and answers with an empty text.
    // Without a further comma the count is larger than what remains, and substr cuts it to the
    // end.
    for (size_t start = 0;;) {
        const size_t comma = typed.find(',', start);
        std::string part = trimmed(std::string_view(typed).substr(start, comma - start));
        if (!part.empty()) parts.push_back(std::move(part));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (parts.empty()) return none("no place given: a name such as \"Paris, France\" or LATITUDE,LONGITUDE");
    // Only the first part is searched for, so a narrowing can pick among the matches returned but
    // cannot bring in others.
    PlaceSearch search = searchPlaces(parts[0], settings);
    if (search.status != FetchStatus::Ok) {
        ResolvedPlace r;
        r.choice = PlaceChoice::Failed;
        r.status = search.status;
        r.message = search.message;
        return r;
    }
    const std::string quoted = "\"" + typed + "\"";
    // searchPlaces answers a name that is too short with Ok, no matches and a message; the
    // parentheses pass that reason on.
    if (search.matches.empty())
        return none("no place called " + quoted + " was found" +
                    (search.message.empty() ? "" : " (" + search.message + ")"));
    std::vector<PlaceMatch> fitting;
    // Each narrowing part must fit, in whatever order they were typed. With none typed, all_of
    // over the empty range is true and every match stays. The search's order is kept, so
    // fitting[0] is its best-ranked fit.
    for (const PlaceMatch& m : search.matches)
        if (std::all_of(parts.begin() + 1, parts.end(), [&](const std::string& n) { return fits(m, n); }))
            fitting.push_back(m);
    if (fitting.empty())
        return none("no place called " + quoted + " was found; places called \"" + parts[0] +
                    "\" are:" + listed(search.matches));
    int64_t others = 0;
    for (size_t i = 1; i < fitting.size(); ++i)
        others = std::max(others, fitting[i].population);
    ResolvedPlace r;
    // Dividing, unlike multiplying `others` by ten, cannot overflow. With 2,000,000 against
    // 150,000, 200,000 >= 150,000 picks the first; with 600,000 against 70,000, 60,000 falls short
    // and the user is asked. Unknown populations among the others count as 0, but a first match of
    // unknown population wins only when it is alone.
    if (fitting.size() == 1 ||
        (fitting[0].population > 0 && fitting[0].population / CLEAR_POPULATION_RATIO >= others)) {
        r.choice = PlaceChoice::One;
        r.chosen = fitting[0];
        return r;
    }
    const PlaceMatch& first = fitting[0];
    // The example is built from the first match, so the narrowing it suggests is one that fits()
    // accepts for that place.
    const std::string example = first.name + ", " + (first.region.empty() ? first.country : first.region);
    r.choice = PlaceChoice::Ambiguous;
    r.message = quoted + " could be " + std::to_string(fitting.size()) +
                " places; add its region or country after a comma, as in \"" + example +
                "\", or give its LATITUDE,LONGITUDE:" + listed(fitting);
    return r;
}

} // namespace nimbrel::weather
