// The weather sources' own codes turned into the two codes the wallpaper shows: a condition
// code and a precipitation code of Utils::Constants. One table per source, written once and
// read by the parsers and the tests alike: WMO code table 4677 (Open-Meteo's weather_code),
// met.no's symbol codes and METAR's present-weather groups. Plain functions, no state.
//
// The wallpaper shows one condition at a time (rain or hail, not both, and snow never with
// lightning), so each row picks the look that shows that weather best; the .cpp says why
// beside each choice.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::weather {

/// What the store's two weather keys receive.
struct WeatherCode {
    int32_t condition = 0;     ///< weather_condition_visuals_int
    int32_t precipitation = 0; ///< weather_precipitation_amount_int (0: none)
    bool operator==(const WeatherCode&) const = default;
};

struct WmoRow {
    int code;
    WeatherCode weather;
    std::string_view meaning;
};
/// Every code of WMO table 4677, 0 to 99, in order.
std::span<const WmoRow> wmoTable();
/// Open-Meteo's reading of a WMO code; nothing for a code the table does not hold.
std::optional<WeatherCode> fromWmo(int code);

struct SymbolRow {
    std::string_view symbol; ///< without a _day, _night or _polartwilight variant
    WeatherCode weather;
};
/// Every met.no symbol code.
std::span<const SymbolRow> metNoTable();
/// A met.no symbol_code, with or without its variant; nothing for an unknown one.
std::optional<WeatherCode> fromMetNoSymbol(std::string_view symbol);

/// One METAR present-weather group such as "-SHRA", "+TSRAGR", "VCFG" or "FZDZ"; nothing when
/// the text is not such a group. `cloudCondition` stands for weather that falls elsewhere
/// (showers in the vicinity): the sky's clouds then show it.
std::optional<WeatherCode> fromMetarGroup(std::string_view group, int32_t cloudCondition);
/// How strongly a group's weather shows: the one group a report is shown by is the strongest.
int metarGroupWeight(std::string_view group);

/// The cloud condition for a cover in percent (clear, few, scattered, broken, overcast).
int32_t cloudCondition(float percent);

/// A METAR cloud group's cover in percent ("FEW020" 19, "SCT" 44, "BKN" 75, "OVC" and "VV"
/// 100, "CLR", "SKC", "NSC", "NCD" 0); nothing when the text is no cloud group.
std::optional<float> metarCloudCover(std::string_view group);

} // namespace nimbrel::weather
