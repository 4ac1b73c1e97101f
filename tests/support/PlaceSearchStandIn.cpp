#include "support/PlaceSearchStandIn.h"

#include "weather/Http.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace nimbrel::test {

weather::PlaceSearch standInSearchPlaces(std::string_view name, const weather::GeocodingSettings& settings) {
    weather::PlaceSearch out;
    std::string escaped;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            escaped += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            escaped += {'%', hex[c >> 4], hex[c & 15]};
        }
    }
    weather::HttpRequest request;
    request.url = settings.url + "?name=" + escaped + "&count=" + std::to_string(settings.count) +
                  "&language=" + settings.language + "&format=json";
    request.userAgent = settings.userAgent;
    request.timeoutMs = settings.timeoutMs;
    request.cancel = settings.cancel;
    const weather::HttpReply reply = weather::httpGet(request);
    if (reply.outcome != weather::HttpReply::Outcome::Ok || reply.status != 200) {
        out.message = reply.error.empty() ? "HTTP " + std::to_string(reply.status) : reply.error;
        return out;
    }
    const auto json = nlohmann::json::parse(reply.body, nullptr, false);
    if (!json.is_object()) {
        out.status = weather::FetchStatus::BadReply;
        out.message = "not JSON";
        return out;
    }
    for (const auto& r : json.value("results", nlohmann::json::array())) {
        weather::PlaceMatch m;
        m.name = r.value("name", "");
        m.region = r.value("admin1", "");
        m.country = r.value("country", "");
        m.countryCode = r.value("country_code", "");
        m.timeZone = r.value("timezone", "");
        m.place = {r.value("latitude", 0.0), r.value("longitude", 0.0)};
        out.matches.push_back(m);
    }
    out.status = weather::FetchStatus::Ok;
    return out;
}

std::string standInLabel(const weather::PlaceMatch& m) {
    std::string out = m.name;
    for (const std::string* part : {&m.region, &m.country})
        if (!part->empty()) out += ", " + *part;
    return out;
}

} // namespace nimbrel::test
