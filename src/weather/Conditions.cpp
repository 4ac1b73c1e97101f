#include "weather/Conditions.h"

#include "utils/Constants.h"

#include <algorithm>
#include <array>

namespace nimbrel::weather {

namespace {

using C = Utils::Constants;

constexpr WeatherCode w(int32_t condition, int32_t precipitation = 0) {
    return {condition, precipitation};
}

// Rain and snow by intensity: only the RAIN and SNOW conditions read the precipitation code.
constexpr WeatherCode LIGHT_RAIN = w(C::RAIN, C::LIGHT_RAIN);
constexpr WeatherCode MODERATE_RAIN = w(C::RAIN, C::MODERATE_RAIN);
constexpr WeatherCode HEAVY_RAIN = w(C::RAIN, C::HEAVY_RAIN);
constexpr WeatherCode VERY_HEAVY_RAIN = w(C::RAIN, C::VERY_HEAVY_RAIN);
constexpr WeatherCode LIGHT_SNOW = w(C::SNOW, C::LIGHT_SNOW);
constexpr WeatherCode MODERATE_SNOW = w(C::SNOW, C::MODERATE_SNOW);
constexpr WeatherCode HEAVY_SNOW = w(C::SNOW, C::HEAVY_SNOW);

// WMO table 4677 ("present weather reported from a manned station"). Open-Meteo uses a subset
// (0-3, 45, 48, 51-57, 61-67, 71-77, 80-86, 95, 96, 99) and reads 0-3 as the sky's cover
// (clear, mainly clear, partly cloudy, overcast); the rest of the table is here too, for
// sources that pass station codes through. Choices:
// - Weather "during the past hour but not now" (20-29) and precipitation "within sight" (14-16)
//   is not at the place: an overcast sky shows it, and the cloud amount gives the cover.
// - "Moderate or heavy" follows Open-Meteo's own name where it has one (57 dense, 81 moderate,
//   86 heavy); elsewhere it is the moderate look.
// - Freezing drizzle and freezing rain look like drizzle and rain while they fall; the ice
//   forms on the ground, which the wallpaper does not show.
// - Snow grains, diamond dust and star crystals are light snow; ice pellets are sleet, and so
//   are moderate or heavy rain and snow together, showers or not (the sleet particles show both).
// - Thunderstorms with hail are shown as thunderstorms (storm sky, lightning, rain): the scene
//   cannot show hail and lightning together, and the lightning is what one sees most.
// - Blowing and drifting snow is snow in the air, light when "slight or moderate".
// - Dust or sand storms are the sand atmosphere, whatever their strength.
constexpr std::array<WmoRow, 100> WMO{{
    {0, w(C::CLEAR), "clear sky (cloud development not observed)"},
    {1, w(C::FEW_CLOUDS), "mainly clear (clouds dissolving)"},
    {2, w(C::SCATTERED_CLOUDS), "partly cloudy (sky unchanged)"},
    {3, w(C::OVERCAST_CLOUDS), "overcast (clouds forming)"},
    {4, w(C::SMOKE), "visibility reduced by smoke"},
    {5, w(C::HAZE), "haze"},
    {6, w(C::DUST), "widespread dust in suspension"},
    {7, w(C::DUST), "dust or sand raised by wind"},
    {8, w(C::SAND_WHIRLS), "dust or sand whirls"},
    {9, w(C::SAND), "duststorm or sandstorm within sight"},
    {10, w(C::MIST), "mist"},
    {11, w(C::MIST), "patches of shallow fog"},
    {12, w(C::FOG), "continuous shallow fog"},
    {13, w(C::LIGHT_THUNDERSTORM), "lightning visible, no thunder heard"},
    {14, w(C::OVERCAST_CLOUDS), "precipitation within sight, not reaching the ground"},
    {15, w(C::OVERCAST_CLOUDS), "precipitation within sight, distant"},
    {16, w(C::OVERCAST_CLOUDS), "precipitation within sight, near"},
    {17, w(C::THUNDERSTORM), "thunderstorm without precipitation"},
    {18, w(C::SQUALLS), "squalls"},
    {19, w(C::TORNADO), "funnel clouds"},
    {20, w(C::OVERCAST_CLOUDS), "drizzle or snow grains during the past hour"},
    {21, w(C::OVERCAST_CLOUDS), "rain during the past hour"},
    {22, w(C::OVERCAST_CLOUDS), "snow during the past hour"},
    {23, w(C::OVERCAST_CLOUDS), "rain and snow during the past hour"},
    {24, w(C::OVERCAST_CLOUDS), "freezing drizzle or rain during the past hour"},
    {25, w(C::OVERCAST_CLOUDS), "rain showers during the past hour"},
    {26, w(C::OVERCAST_CLOUDS), "snow showers during the past hour"},
    {27, w(C::OVERCAST_CLOUDS), "hail showers during the past hour"},
    {28, w(C::MIST), "fog during the past hour"},
    {29, w(C::OVERCAST_CLOUDS), "thunderstorm during the past hour"},
    {30, w(C::SAND), "slight or moderate duststorm, decreasing"},
    {31, w(C::SAND), "slight or moderate duststorm, unchanged"},
    {32, w(C::SAND), "slight or moderate duststorm, increasing"},
    {33, w(C::SAND), "severe duststorm, decreasing"},
    {34, w(C::SAND), "severe duststorm, unchanged"},
    {35, w(C::SAND), "severe duststorm, increasing"},
    {36, LIGHT_SNOW, "slight or moderate drifting snow"},
    {37, HEAVY_SNOW, "heavy drifting snow"},
    {38, LIGHT_SNOW, "slight or moderate blowing snow"},
    {39, HEAVY_SNOW, "heavy blowing snow"},
    {40, w(C::MIST), "fog at a distance"},
    {41, w(C::FOG), "fog in patches"},
    {42, w(C::FOG), "fog, sky visible, thinning"},
    {43, w(C::FOG), "fog, sky invisible, thinning"},
    {44, w(C::FOG), "fog, sky visible"},
    {45, w(C::FOG), "fog"},
    {46, w(C::FOG), "fog, sky visible, thickening"},
    {47, w(C::FOG), "fog, sky invisible, thickening"},
    {48, w(C::FOG), "depositing rime fog"},
    {49, w(C::FOG), "depositing rime fog, sky invisible"},
    {50, w(C::LIGHT_INTENSITY_DRIZZLE), "intermittent slight drizzle"},
    {51, w(C::LIGHT_INTENSITY_DRIZZLE), "light drizzle"},
    {52, w(C::DRIZZLE), "intermittent moderate drizzle"},
    {53, w(C::DRIZZLE), "moderate drizzle"},
    {54, w(C::HEAVY_INTENSITY_DRIZZLE), "intermittent heavy drizzle"},
    {55, w(C::HEAVY_INTENSITY_DRIZZLE), "dense drizzle"},
    {56, w(C::LIGHT_INTENSITY_DRIZZLE), "light freezing drizzle"},
    {57, w(C::HEAVY_INTENSITY_DRIZZLE), "dense freezing drizzle"},
    {58, w(C::LIGHT_INTENSITY_DRIZZLE_RAIN), "slight drizzle and rain"},
    {59, w(C::DRIZZLE_RAIN), "moderate or heavy drizzle and rain"},
    {60, LIGHT_RAIN, "intermittent slight rain"},
    {61, LIGHT_RAIN, "slight rain"},
    {62, MODERATE_RAIN, "intermittent moderate rain"},
    {63, MODERATE_RAIN, "moderate rain"},
    {64, HEAVY_RAIN, "intermittent heavy rain"},
    {65, HEAVY_RAIN, "heavy rain"},
    {66, LIGHT_RAIN, "light freezing rain"},
    {67, HEAVY_RAIN, "heavy freezing rain"},
    {68, w(C::LIGHT_RAIN_SNOW), "slight rain and snow"},
    {69, w(C::SLEET), "moderate or heavy rain and snow"},
    {70, LIGHT_SNOW, "intermittent slight snow"},
    {71, LIGHT_SNOW, "slight snow"},
    {72, MODERATE_SNOW, "intermittent moderate snow"},
    {73, MODERATE_SNOW, "moderate snow"},
    {74, HEAVY_SNOW, "intermittent heavy snow"},
    {75, HEAVY_SNOW, "heavy snow"},
    {76, LIGHT_SNOW, "diamond dust"},
    {77, LIGHT_SNOW, "snow grains"},
    {78, LIGHT_SNOW, "isolated star-like snow crystals"},
    {79, w(C::SLEET), "ice pellets"},
    {80, LIGHT_RAIN, "slight rain showers"},
    {81, MODERATE_RAIN, "moderate rain showers"},
    {82, VERY_HEAVY_RAIN, "violent rain showers"},
    {83, w(C::LIGHT_RAIN_SNOW), "slight showers of rain and snow"},
    {84, w(C::SLEET), "moderate or heavy showers of rain and snow"},
    {85, w(C::LIGHT_SHOWER_SNOW), "slight snow showers"},
    {86, w(C::HEAVY_SHOWER_SNOW), "heavy snow showers"},
    {87, w(C::HAIL), "slight showers of snow pellets or small hail"},
    {88, w(C::HAIL), "moderate or heavy showers of snow pellets or small hail"},
    {89, w(C::HAIL), "slight hail showers"},
    {90, w(C::HAIL), "moderate or heavy hail showers"},
    {91, LIGHT_RAIN, "slight rain, thunderstorm during the past hour"},
    {92, MODERATE_RAIN, "moderate or heavy rain, thunderstorm during the past hour"},
    {93, LIGHT_SNOW, "slight snow or hail, thunderstorm during the past hour"},
    {94, MODERATE_SNOW, "moderate or heavy snow or hail, thunderstorm during the past hour"},
    {95, w(C::THUNDERSTORM_WITH_RAIN), "slight or moderate thunderstorm"},
    {96, w(C::THUNDERSTORM_WITH_RAIN), "thunderstorm with slight hail"},
    {97, w(C::THUNDERSTORM_WITH_HEAVY_RAIN), "heavy thunderstorm with rain or snow"},
    {98, w(C::THUNDERSTORM), "thunderstorm with duststorm or sandstorm"},
    {99, w(C::THUNDERSTORM_WITH_HEAVY_RAIN), "thunderstorm with heavy hail"},
}};

// met.no's symbol codes (the "weathericon" legend of locationforecast 2.0). Choices:
// - Showers and steady precipitation of the same strength look alike.
// - Light sleet is light rain and snow; sleet and heavy sleet are the sleet particles.
// - Sleet with thunder is a thunderstorm with rain of that strength.
// - Snow with thunder is snow: the scene has no snowy thunderstorm, and falling snow is what
//   one sees from the window in it.
// - The legend spells two codes "lights..." ("lightssleetshowersandthunder",
//   "lightssnowshowersandthunder"); both spellings are accepted.
constexpr std::array<SymbolRow, 43> MET_NO{{
    {"clearsky", w(C::CLEAR)},
    {"fair", w(C::FEW_CLOUDS)},
    {"partlycloudy", w(C::SCATTERED_CLOUDS)},
    {"cloudy", w(C::OVERCAST_CLOUDS)},
    {"fog", w(C::FOG)},
    {"lightrainshowers", LIGHT_RAIN},
    {"rainshowers", MODERATE_RAIN},
    {"heavyrainshowers", HEAVY_RAIN},
    {"lightrainshowersandthunder", w(C::THUNDERSTORM_WITH_LIGHT_RAIN)},
    {"rainshowersandthunder", w(C::THUNDERSTORM_WITH_RAIN)},
    {"heavyrainshowersandthunder", w(C::THUNDERSTORM_WITH_HEAVY_RAIN)},
    {"lightsleetshowers", w(C::LIGHT_RAIN_SNOW)},
    {"sleetshowers", w(C::SLEET)},
    {"heavysleetshowers", w(C::SLEET)},
    {"lightssleetshowersandthunder", w(C::THUNDERSTORM_WITH_LIGHT_RAIN)},
    {"lightsleetshowersandthunder", w(C::THUNDERSTORM_WITH_LIGHT_RAIN)},
    {"sleetshowersandthunder", w(C::THUNDERSTORM_WITH_RAIN)},
    {"heavysleetshowersandthunder", w(C::THUNDERSTORM_WITH_HEAVY_RAIN)},
    {"lightsnowshowers", w(C::LIGHT_SHOWER_SNOW)},
    {"snowshowers", w(C::SHOWER_SNOW)},
    {"heavysnowshowers", w(C::HEAVY_SHOWER_SNOW)},
    {"lightssnowshowersandthunder", w(C::LIGHT_SHOWER_SNOW)},
    {"lightsnowshowersandthunder", w(C::LIGHT_SHOWER_SNOW)},
    {"snowshowersandthunder", w(C::SHOWER_SNOW)},
    {"heavysnowshowersandthunder", w(C::HEAVY_SHOWER_SNOW)},
    {"lightrain", LIGHT_RAIN},
    {"rain", MODERATE_RAIN},
    {"heavyrain", HEAVY_RAIN},
    {"lightrainandthunder", w(C::THUNDERSTORM_WITH_LIGHT_RAIN)},
    {"rainandthunder", w(C::THUNDERSTORM_WITH_RAIN)},
    {"heavyrainandthunder", w(C::THUNDERSTORM_WITH_HEAVY_RAIN)},
    {"lightsleet", w(C::LIGHT_RAIN_SNOW)},
    {"sleet", w(C::SLEET)},
    {"heavysleet", w(C::SLEET)},
    {"lightsleetandthunder", w(C::THUNDERSTORM_WITH_LIGHT_RAIN)},
    {"sleetandthunder", w(C::THUNDERSTORM_WITH_RAIN)},
    {"heavysleetandthunder", w(C::THUNDERSTORM_WITH_HEAVY_RAIN)},
    {"lightsnow", LIGHT_SNOW},
    {"snow", MODERATE_SNOW},
    {"heavysnow", HEAVY_SNOW},
    {"lightsnowandthunder", LIGHT_SNOW},
    {"snowandthunder", MODERATE_SNOW},
    {"heavysnowandthunder", HEAVY_SNOW},
}};

bool startsWith(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

// A METAR group: intensity or proximity, an optional descriptor, then two-letter phenomena.
struct MetarGroup {
    int intensity = 0; // -1 light, 0 moderate, +1 heavy
    bool vicinity = false;
    std::string_view descriptor;
    std::vector<std::string_view> phenomena;
    bool has(std::string_view p) const {
        return std::find(phenomena.begin(), phenomena.end(), p) != phenomena.end();
    }
};

constexpr std::array<std::string_view, 8> DESCRIPTORS{"MI", "PR", "BC", "DR", "BL", "SH", "TS", "FZ"};
constexpr std::array<std::string_view, 22> PHENOMENA{"DZ", "RA", "SN", "SG", "IC", "PL", "GR", "GS",
                                                     "UP", "BR", "FG", "FU", "VA", "DU", "SA", "HZ",
                                                     "PY", "PO", "SQ", "FC", "SS", "DS"};

std::optional<MetarGroup> parseMetarGroup(std::string_view s) {
    MetarGroup g;
    if (startsWith(s, "-"))
        g.intensity = -1, s.remove_prefix(1);
    else if (startsWith(s, "+"))
        g.intensity = 1, s.remove_prefix(1);
    else if (startsWith(s, "VC"))
        g.vicinity = true, s.remove_prefix(2);
    if (s.size() >= 2 &&
        std::find(DESCRIPTORS.begin(), DESCRIPTORS.end(), s.substr(0, 2)) != DESCRIPTORS.end()) {
        g.descriptor = s.substr(0, 2);
        s.remove_prefix(2);
    }
    while (s.size() >= 2) {
        const std::string_view p = s.substr(0, 2);
        if (std::find(PHENOMENA.begin(), PHENOMENA.end(), p) == PHENOMENA.end()) return std::nullopt;
        g.phenomena.push_back(p);
        s.remove_prefix(2);
    }
    if (!s.empty()) return std::nullopt;
    // A descriptor alone is a group only for thunder ("TS", "VCTS") and showers nearby ("VCSH").
    if (g.phenomena.empty() && g.descriptor != "TS" && !(g.vicinity && g.descriptor == "SH"))
        return std::nullopt;
    return g;
}

WeatherCode byIntensity(int intensity, WeatherCode light, WeatherCode moderate, WeatherCode heavy) {
    return intensity < 0 ? light : intensity > 0 ? heavy : moderate;
}

} // namespace

std::span<const WmoRow> wmoTable() {
    return WMO;
}

std::optional<WeatherCode> fromWmo(int code) {
    if (code < 0 || code >= static_cast<int>(WMO.size())) return std::nullopt;
    return WMO[static_cast<size_t>(code)].weather;
}

std::span<const SymbolRow> metNoTable() {
    return MET_NO;
}

std::optional<WeatherCode> fromMetNoSymbol(std::string_view symbol) {
    for (std::string_view variant : {"_day", "_night", "_polartwilight"})
        if (symbol.size() > variant.size() && symbol.substr(symbol.size() - variant.size()) == variant) {
            symbol.remove_suffix(variant.size());
            break;
        }
    for (const SymbolRow& row : MET_NO)
        if (row.symbol == symbol) return row.weather;
    return std::nullopt;
}

// METAR groups. Choices, strongest first (a report shows its strongest group):
// - Funnel clouds are tornadoes; thunder with precipitation is a thunderstorm of the
//   precipitation's strength (with drizzle, the drizzle storms), thunder with snow is snow
//   (as met.no's symbols), thunder alone a thunderstorm, thunder nearby a light one.
// - Hail and small hail are hail; ice pellets sleet; snow grains and ice crystals light snow;
//   rain and snow together light rain and snow, else sleet; unknown precipitation light rain.
// - Rain, drizzle and snow follow their intensity; snow showers have conditions of their own.
// - Shallow, patchy, partial or nearby fog is mist; spray is mist; blowing or drifting snow is
//   snow (drifting light); squalls, dust whirls, sand and dust storms as named.
// - Showers in the vicinity fall elsewhere: the cloud cover shows them.
std::optional<WeatherCode> fromMetarGroup(std::string_view text, int32_t cloudCondition) {
    const auto parsed = parseMetarGroup(text);
    if (!parsed) return std::nullopt;
    const MetarGroup& g = *parsed;
    const bool thunder = g.descriptor == "TS";
    const bool showers = g.descriptor == "SH";
    if (g.has("FC")) return w(C::TORNADO);
    const bool rain = g.has("RA") || g.has("UP");
    const bool snow = g.has("SN");
    const bool drizzle = g.has("DZ");
    if (thunder && g.vicinity) return w(C::LIGHT_THUNDERSTORM);
    if (thunder) {
        if (snow && !rain) return byIntensity(g.intensity, LIGHT_SNOW, MODERATE_SNOW, HEAVY_SNOW);
        if (drizzle && !rain)
            return byIntensity(g.intensity, w(C::THUNDERSTORM_WITH_LIGHT_DRIZZLE),
                               w(C::THUNDERSTORM_WITH_DRIZZLE), w(C::THUNDERSTORM_WITH_HEAVY_DRIZZLE));
        if (rain || snow || drizzle || g.has("GR") || g.has("GS") || g.has("PL"))
            return byIntensity(g.intensity, w(C::THUNDERSTORM_WITH_LIGHT_RAIN), w(C::THUNDERSTORM_WITH_RAIN),
                               w(C::THUNDERSTORM_WITH_HEAVY_RAIN));
        return byIntensity(g.intensity, w(C::THUNDERSTORM), w(C::THUNDERSTORM), w(C::HEAVY_THUNDERSTORM));
    }
    if (g.vicinity && (showers || rain || snow || drizzle)) return w(cloudCondition);
    if (g.has("GR") || g.has("GS")) return w(C::HAIL);
    if (g.has("PL")) return w(C::SLEET);
    if (rain && snow) return byIntensity(g.intensity, w(C::LIGHT_RAIN_SNOW), w(C::SLEET), w(C::SLEET));
    if (rain && drizzle)
        return byIntensity(g.intensity, w(C::LIGHT_INTENSITY_DRIZZLE_RAIN), w(C::DRIZZLE_RAIN),
                           w(C::HEAVY_INTENSITY_DRIZZLE_RAIN));
    if (g.has("UP")) return LIGHT_RAIN;
    if (rain) return byIntensity(g.intensity, LIGHT_RAIN, MODERATE_RAIN, HEAVY_RAIN);
    if (drizzle)
        return showers ? w(C::SHOWER_DRIZZLE)
                       : byIntensity(g.intensity, w(C::LIGHT_INTENSITY_DRIZZLE), w(C::DRIZZLE),
                                     w(C::HEAVY_INTENSITY_DRIZZLE));
    if (snow && showers)
        return byIntensity(g.intensity, w(C::LIGHT_SHOWER_SNOW), w(C::SHOWER_SNOW), w(C::HEAVY_SHOWER_SNOW));
    if (snow && g.descriptor == "DR") return LIGHT_SNOW;
    if (snow) return byIntensity(g.intensity, LIGHT_SNOW, MODERATE_SNOW, HEAVY_SNOW);
    if (g.has("SG") || g.has("IC")) return LIGHT_SNOW;
    if (g.has("SQ")) return w(C::SQUALLS);
    if (g.has("PO")) return w(C::SAND_WHIRLS);
    if (g.has("SS")) return w(C::SAND);
    if (g.has("DS")) return w(C::DUST);
    if (g.has("FG"))
        return g.vicinity || g.descriptor == "MI" || g.descriptor == "BC" || g.descriptor == "PR" ? w(C::MIST)
                                                                                                  : w(C::FOG);
    if (g.has("VA")) return w(C::VOLCANIC_ASH);
    if (g.has("FU")) return w(C::SMOKE);
    if (g.has("SA")) return w(C::SAND);
    if (g.has("DU")) return w(C::DUST);
    if (g.has("HZ")) return w(C::HAZE);
    if (g.has("BR") || g.has("PY")) return w(C::MIST);
    return w(cloudCondition);
}

int metarGroupWeight(std::string_view text) {
    const auto g = parseMetarGroup(text);
    if (!g) return -1;
    if (g->has("FC")) return 6;
    if (g->descriptor == "TS") return g->vicinity ? 4 : 5;
    if (g->vicinity) return 0;
    for (std::string_view p : {"RA", "SN", "DZ", "GR", "GS", "PL", "SG", "IC", "UP"})
        if (g->has(p)) return 3;
    for (std::string_view p : {"SQ", "PO", "SS", "DS"})
        if (g->has(p)) return 2;
    return 1;
}

int32_t cloudCondition(float percent) {
    if (percent < 6.0f) return C::CLEAR; // under half an okta
    if (percent < 31.0f) return C::FEW_CLOUDS;
    if (percent < 56.0f) return C::SCATTERED_CLOUDS;
    if (percent < 94.0f) return C::BROKEN_CLOUDS;
    return C::OVERCAST_CLOUDS;
}

std::optional<float> metarCloudCover(std::string_view g) {
    for (std::string_view clear : {"CLR", "SKC", "NSC", "NCD", "CAVOK"})
        if (g == clear) return 0.0f;
    // Oktas: FEW 1-2, SCT 3-4, BKN 5-7, OVC 8; each as the middle of its range in percent.
    struct Amount {
        std::string_view prefix;
        float percent;
    };
    for (const Amount& a : {Amount{"FEW", 19.0f}, Amount{"SCT", 44.0f}, Amount{"BKN", 75.0f},
                            Amount{"OVC", 100.0f}, Amount{"VV", 100.0f}}) {
        if (!startsWith(g, a.prefix)) continue;
        const std::string_view rest = g.substr(a.prefix.size());
        // A height in hundreds of feet ("///" when unknown), then perhaps CB or TCU.
        if (rest.empty()) return a.percent;
        if (rest.size() < 3) return std::nullopt;
        for (char c : rest.substr(0, 3))
            if (!(c == '/' || (c >= '0' && c <= '9'))) return std::nullopt;
        const std::string_view type = rest.substr(3);
        if (!type.empty() && type != "CB" && type != "TCU" && type != "///") return std::nullopt;
        return a.percent;
    }
    return std::nullopt;
}

} // namespace nimbrel::weather
