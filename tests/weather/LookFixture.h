// What the wallpaper's weather effects show for a pair of codes, in a few words ("rain 3",
// "storm rain 4 lightning 3", "fog", "calm"), found by running the scene itself: the mapping
// tests then say what a source's code looks like, not which numbers it became.
#pragma once

#include "wallpaper/Sim.h"
#include "weather/Conditions.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace nimbrel::test {

/// The look of each pair, in order; one scene runs them all, a frame for each.
inline std::vector<std::string> looks(const std::vector<weather::WeatherCode>& codes) {
    std::string script = "start\n";
    for (const auto& c : codes)
        script += "pref weather_condition_visuals_int int " + std::to_string(c.condition) +
                  "\npref weather_precipitation_amount_int int " + std::to_string(c.precipitation) +
                  "\nframe\ndump WeatherManager\n";
    std::ostringstream out, err;
    SimRunner runner(out, err);
    if (runner.run(SimOptions{}, script) != 0) return {"sim failed: " + err.str()};
    std::vector<std::string> result;
    std::istringstream lines(out.str());
    static const char* ATMOSPHERES[] = {"", "storm", "dust", "fog", "fog", "haze", "mist", "sand", "smoke"};
    for (std::string line; std::getline(lines, line);) {
        const auto j = nlohmann::json::parse(line)["WeatherManager"];
        std::string look;
        auto add = [&](const std::string& part) { look += (look.empty() ? "" : " ") + part; };
        const int atmosphere = j["Atmosphere"].get<int>();
        if (atmosphere > 0 && atmosphere < 9) add(ATMOSPHERES[atmosphere]);
        for (const char* effect : {"Rain", "Snow", "Sleet", "Hail", "Lightning"})
            if (const int v = j[effect].get<int>(); v != 0) {
                std::string name = effect;
                name[0] = static_cast<char>(name[0] - 'A' + 'a');
                add(name + " " + std::to_string(v));
            }
        result.push_back(look.empty() ? "calm" : look);
    }
    return result;
}

} // namespace nimbrel::test
