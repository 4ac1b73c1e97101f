// The three sources' codes, each as the wallpaper shows it: every WMO code, every met.no
// symbol and METAR's weather and cloud groups, run through the scene's own condition mapping.
#include "weather/Conditions.h"
#include "LookFixture.h"
#include "utils/Constants.h"

#include <gtest/gtest.h>

#include <map>

using namespace nimbrel;
using namespace nimbrel::weather;

namespace {

// Expected looks of WMO table 4677, by code ranges.
const std::vector<std::pair<std::pair<int, int>, std::string>> WMO_LOOKS = {
    {{0, 3}, "calm"},
    {{4, 4}, "smoke"},
    {{5, 5}, "mist"},
    {{6, 7}, "dust"},
    {{8, 9}, "sand"},
    {{10, 11}, "mist"},
    {{12, 12}, "fog"},
    {{13, 13}, "storm lightning 1"},
    {{14, 16}, "calm"},
    {{17, 17}, "storm lightning 2"},
    {{18, 18}, "calm"},
    {{19, 19}, "storm"},
    {{20, 27}, "calm"},
    {{28, 28}, "mist"},
    {{29, 29}, "calm"},
    {{30, 35}, "sand"},
    {{36, 36}, "snow 1"},
    {{37, 37}, "snow 3"},
    {{38, 38}, "snow 1"},
    {{39, 39}, "snow 3"},
    {{40, 40}, "mist"},
    {{41, 49}, "fog"},
    {{50, 51}, "rain 2"},
    {{52, 53}, "rain 3"},
    {{54, 55}, "rain 4"},
    {{56, 56}, "rain 2"},
    {{57, 57}, "rain 4"},
    {{58, 58}, "rain 2"},
    {{59, 59}, "rain 3"},
    {{60, 61}, "rain 2"},
    {{62, 63}, "rain 3"},
    {{64, 65}, "rain 4"},
    {{66, 66}, "rain 2"},
    {{67, 67}, "rain 4"},
    {{68, 68}, "rain 2"},
    {{69, 69}, "sleet 3"},
    {{70, 71}, "snow 1"},
    {{72, 73}, "snow 2"},
    {{74, 75}, "snow 3"},
    {{76, 78}, "snow 1"},
    {{79, 79}, "sleet 3"},
    {{80, 80}, "rain 2"},
    {{81, 81}, "rain 3"},
    {{82, 82}, "rain 5"},
    {{83, 83}, "rain 2"},
    {{84, 84}, "sleet 3"},
    {{85, 85}, "snow 1"},
    {{86, 86}, "snow 3"},
    {{87, 90}, "hail 2"},
    {{91, 91}, "rain 2"},
    {{92, 92}, "rain 3"},
    {{93, 93}, "snow 1"},
    {{94, 94}, "snow 2"},
    {{95, 96}, "storm rain 3 lightning 2"},
    {{97, 97}, "storm rain 4 lightning 3"},
    {{98, 98}, "storm lightning 2"},
    {{99, 99}, "storm rain 4 lightning 3"},
};

const std::map<std::string, std::string> MET_NO_LOOKS = {
    {"clearsky", "calm"},
    {"fair", "calm"},
    {"partlycloudy", "calm"},
    {"cloudy", "calm"},
    {"fog", "fog"},
    {"lightrainshowers", "rain 2"},
    {"rainshowers", "rain 3"},
    {"heavyrainshowers", "rain 4"},
    {"lightrainshowersandthunder", "storm rain 2 lightning 1"},
    {"rainshowersandthunder", "storm rain 3 lightning 2"},
    {"heavyrainshowersandthunder", "storm rain 4 lightning 3"},
    {"lightsleetshowers", "rain 2"},
    {"sleetshowers", "sleet 3"},
    {"heavysleetshowers", "sleet 3"},
    {"lightssleetshowersandthunder", "storm rain 2 lightning 1"},
    {"lightsleetshowersandthunder", "storm rain 2 lightning 1"},
    {"sleetshowersandthunder", "storm rain 3 lightning 2"},
    {"heavysleetshowersandthunder", "storm rain 4 lightning 3"},
    {"lightsnowshowers", "snow 1"},
    {"snowshowers", "snow 2"},
    {"heavysnowshowers", "snow 3"},
    {"lightssnowshowersandthunder", "snow 1"},
    {"lightsnowshowersandthunder", "snow 1"},
    {"snowshowersandthunder", "snow 2"},
    {"heavysnowshowersandthunder", "snow 3"},
    {"lightrain", "rain 2"},
    {"rain", "rain 3"},
    {"heavyrain", "rain 4"},
    {"lightrainandthunder", "storm rain 2 lightning 1"},
    {"rainandthunder", "storm rain 3 lightning 2"},
    {"heavyrainandthunder", "storm rain 4 lightning 3"},
    {"lightsleet", "rain 2"},
    {"sleet", "sleet 3"},
    {"heavysleet", "sleet 3"},
    {"lightsleetandthunder", "storm rain 2 lightning 1"},
    {"sleetandthunder", "storm rain 3 lightning 2"},
    {"heavysleetandthunder", "storm rain 4 lightning 3"},
    {"lightsnow", "snow 1"},
    {"snow", "snow 2"},
    {"heavysnow", "snow 3"},
    {"lightsnowandthunder", "snow 1"},
    {"snowandthunder", "snow 2"},
    {"heavysnowandthunder", "snow 3"},
};

const std::vector<std::pair<std::string, std::string>> METAR_LOOKS = {
    {"-SHRA", "rain 2"},
    {"SHRA", "rain 3"},
    {"+SHRA", "rain 4"},
    {"-RA", "rain 2"},
    {"RA", "rain 3"},
    {"+RA", "rain 4"},
    {"+TSRA", "storm rain 4 lightning 3"},
    {"TSRA", "storm rain 3 lightning 2"},
    {"-TSRA", "storm rain 2 lightning 1"},
    {"+TSRAGR", "storm rain 4 lightning 3"},
    {"TSGR", "storm rain 3 lightning 2"},
    {"-TSDZ", "storm rain 2 lightning 2"},
    {"TSDZ", "storm rain 3 lightning 2"},
    {"+TSDZ", "storm rain 4 lightning 3"},
    {"TSSN", "snow 2"},
    {"TS", "storm lightning 2"},
    {"+TS", "storm lightning 3"},
    {"VCTS", "storm lightning 1"},
    {"FG", "fog"},
    {"FZFG", "fog"},
    {"MIFG", "mist"},
    {"BCFG", "mist"},
    {"PRFG", "mist"},
    {"VCFG", "mist"},
    {"BR", "mist"},
    {"HZ", "mist"},
    {"PY", "mist"},
    {"FU", "smoke"},
    {"VA", "smoke"},
    {"DU", "dust"},
    {"BLDU", "dust"},
    {"SA", "sand"},
    {"BLSA", "sand"},
    {"PO", "sand"},
    {"SS", "sand"},
    {"+SS", "sand"},
    {"DS", "dust"},
    {"SQ", "calm"},
    {"FC", "storm"},
    {"+FC", "storm"},
    {"-SN", "snow 1"},
    {"SN", "snow 2"},
    {"+SN", "snow 3"},
    {"-SHSN", "snow 1"},
    {"SHSN", "snow 2"},
    {"+SHSN", "snow 3"},
    {"BLSN", "snow 2"},
    {"DRSN", "snow 1"},
    {"SG", "snow 1"},
    {"IC", "snow 1"},
    {"PL", "sleet 3"},
    {"GR", "hail 2"},
    {"GS", "hail 2"},
    {"SHGR", "hail 2"},
    {"-DZ", "rain 2"},
    {"DZ", "rain 3"},
    {"+DZ", "rain 4"},
    {"FZDZ", "rain 3"},
    {"-FZDZ", "rain 2"},
    {"SHDZ", "rain 3"},
    {"-DZRA", "rain 2"},
    {"DZRA", "rain 3"},
    {"+RADZ", "rain 4"},
    {"-RASN", "rain 2"},
    {"RASN", "sleet 3"},
    {"+SHRASN", "sleet 3"},
    {"-FZRA", "rain 2"},
    {"UP", "rain 2"},
    {"VCSH", "calm"},
    {"VCSN", "calm"},
};

} // namespace

TEST(Conditions, EveryWmoCodeShowsItsWeather) {
    ASSERT_EQ(wmoTable().size(), 100u);
    std::vector<WeatherCode> codes;
    std::vector<std::string> want;
    for (const auto& [range, look] : WMO_LOOKS)
        for (int code = range.first; code <= range.second; ++code) {
            ASSERT_EQ(wmoTable()[static_cast<size_t>(code)].code, code);
            codes.push_back(*fromWmo(code));
            want.push_back(look);
        }
    ASSERT_EQ(codes.size(), 100u) << "the expected looks cover every code once";
    const auto got = test::looks(codes);
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "WMO " << i << " (" << wmoTable()[i].meaning << ")";
    // Open-Meteo's cloud codes are the sky's cover, clear to overcast.
    EXPECT_EQ(fromWmo(0)->condition, Utils::Constants::CLEAR);
    EXPECT_EQ(fromWmo(3)->condition, Utils::Constants::OVERCAST_CLOUDS);
    for (int bad : {-1, 100, 255})
        EXPECT_FALSE(fromWmo(bad)) << bad;
}

TEST(Conditions, EveryMetNoSymbolAndVariantShowsItsWeather) {
    ASSERT_EQ(metNoTable().size(), MET_NO_LOOKS.size());
    std::vector<WeatherCode> codes;
    std::vector<std::string> want, names;
    for (const SymbolRow& row : metNoTable()) {
        const auto it = MET_NO_LOOKS.find(std::string(row.symbol));
        ASSERT_NE(it, MET_NO_LOOKS.end()) << row.symbol;
        for (const char* variant : {"", "_day", "_night", "_polartwilight"}) {
            const std::string name = std::string(row.symbol) + variant;
            const auto code = fromMetNoSymbol(name);
            ASSERT_TRUE(code) << name;
            codes.push_back(*code);
            want.push_back(it->second);
            names.push_back(name);
        }
    }
    const auto got = test::looks(codes);
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << names[i];
    for (const char* bad : {"", "_day", "sunny", "clearsky_evening", "Rain", "rain_"})
        EXPECT_FALSE(fromMetNoSymbol(bad)) << bad;
}

TEST(Conditions, MetarWeatherGroupsShowTheirWeather) {
    std::vector<WeatherCode> codes;
    for (const auto& [group, look] : METAR_LOOKS) {
        const auto code = fromMetarGroup(group, Utils::Constants::BROKEN_CLOUDS);
        ASSERT_TRUE(code) << group;
        codes.push_back(*code);
    }
    const auto got = test::looks(codes);
    for (size_t i = 0; i < METAR_LOOKS.size(); ++i)
        EXPECT_EQ(got[i], METAR_LOOKS[i].second) << METAR_LOOKS[i].first;
    // Showers nearby fall elsewhere: the sky's clouds show them.
    EXPECT_EQ(fromMetarGroup("VCSH", Utils::Constants::SCATTERED_CLOUDS)->condition,
              Utils::Constants::SCATTERED_CLOUDS);
    for (const char* bad :
         {"", "-", "+", "SH", "XX", "RAX", "FEW020", "9999", "Q1013", "22008KT", "RERA", "R"})
        EXPECT_FALSE(fromMetarGroup(bad, Utils::Constants::CLEAR)) << bad;
    // A report is shown by its strongest group: thunder over rain over mist.
    EXPECT_GT(metarGroupWeight("+TSRAGR"), metarGroupWeight("-RA"));
    EXPECT_GT(metarGroupWeight("-RA"), metarGroupWeight("BR"));
    EXPECT_GT(metarGroupWeight("BR"), metarGroupWeight("VCSH"));
    EXPECT_EQ(metarGroupWeight("FEW020"), -1);
}

TEST(Conditions, CloudGroupsAndCoverGiveTheSkyCondition) {
    const std::vector<std::pair<std::string, std::optional<float>>> groups = {
        {"FEW020", 19.0f}, {"SCT035CB", 44.0f}, {"BKN100TCU", 75.0f}, {"OVC///", 100.0f}, {"VV002", 100.0f},
        {"CLR", 0.0f},     {"SKC", 0.0f},       {"NSC", 0.0f},        {"NCD", 0.0f},      {"CAVOK", 0.0f},
        {"BKN", 75.0f},    {"FEW02", {}},       {"OVC020XX", {}},     {"FEWER", {}},      {"-SHRA", {}},
    };
    for (const auto& [g, want] : groups)
        EXPECT_EQ(metarCloudCover(g), want) << g;
    using C = Utils::Constants;
    const std::vector<std::pair<float, int32_t>> covers = {
        {0.0f, C::CLEAR},
        {5.9f, C::CLEAR},
        {6.0f, C::FEW_CLOUDS},
        {30.9f, C::FEW_CLOUDS},
        {44.0f, C::SCATTERED_CLOUDS},
        {75.0f, C::BROKEN_CLOUDS},
        {93.9f, C::BROKEN_CLOUDS},
        {94.0f, C::OVERCAST_CLOUDS},
        {100.0f, C::OVERCAST_CLOUDS},
    };
    for (const auto& [percent, want] : covers)
        EXPECT_EQ(cloudCondition(percent), want) << percent;
}
