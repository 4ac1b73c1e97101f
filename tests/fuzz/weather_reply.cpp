// The weather sources' replies on any bytes: the first byte picks the source (Open-Meteo's JSON,
// met.no's JSON or METAR text) or the place search's JSON, the rest is the body. A reply is
// taken with an observation whose every value the store can hold, or refused with a message;
// never both, never neither. A search's reply is taken with matches that each have a name and
// coordinates on the globe, or refused with a message and no match.
#include "weather/Geocoding.h"
#include "weather/Observation.h"
#include "weather/Sources.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace nimbrel::weather;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return -1;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 4 == 3) {
        const PlaceSearch r = parsePlaceReply(body);
        if (r.status != FetchStatus::Ok &&
            (r.status != FetchStatus::BadReply || r.message.empty() || !r.matches.empty())) {
            std::fprintf(stderr, "a search's reply neither taken nor refused with a message\n");
            std::abort();
        }
        for (const PlaceMatch& m : r.matches)
            if (m.name.empty() || m.label().empty() || !(std::abs(m.place.latitude) <= 90.0) ||
                !(std::abs(m.place.longitude) <= 180.0) || m.population < 0) {
                std::fprintf(stderr, "a match taken without a name or off the globe: %s\n", m.name.c_str());
                std::abort();
            }
        return 0;
    }
    const Source sources[] = {Source::OpenMeteo, Source::MetNo, Source::Metar};
    const Source source = sources[data[0] % 4];
    ReplyContext context;
    context.place = {59.65, 17.92};
    context.nowMs = 1798055100000; // 2026-12-23 19:45 UTC, when the seed report is current
    context.station = "ESSA";
    Observation o;
    const std::string error = parseReply(source, body, context, o);
    if (error.empty()) {
        if (const std::string bad = checkObservation(o); !bad.empty()) {
            std::fprintf(stderr, "a reply taken with a value the store refuses: %s\n", bad.c_str());
            std::abort();
        }
        (void)observationPreferences(o);
    }
    return 0;
}
