// Values that the scene cannot use, at each place where one enters it (a preference, a host
// event, the scene data, a script line): refused with a message, the last good value stays.
#include "wallpaper/Json.h"
#include "wallpaper/Sim.h"
#include "wallpaper/Wallpaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace nimbrel;

namespace {

struct SimRun {
    int status;
    std::vector<Json> lines;
    std::string err;
};

SimRun sim(std::string_view script, std::string sceneText = "") {
    std::ostringstream out, err;
    SimRunner runner(out, err);
    SimOptions o;
    o.sceneText = std::move(sceneText);
    o.sceneName = "scene.toml";
    const int status = runner.run(o, script);
    SimRun r{status, {}, err.str()};
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        r.lines.push_back(Json::parse(line));
    return r;
}

/// The default scene (or `text`) with the first `from` after `after` replaced.
std::string sceneWith(std::string_view from, std::string_view to, std::string text = "",
                      std::string_view after = "") {
    if (text.empty()) text = defaultSceneText();
    const size_t at = text.find(from, text.find(after));
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

bool logged(const Json& log, std::string_view part) {
    for (const Json& line : log)
        if (line["text"].get<std::string>().find(part) != std::string::npos) return true;
    return false;
}

} // namespace

TEST(BadValuesSim, APreferenceTheSceneCannotUseIsLoggedAndTheLastGoodValueStays) {
    struct Case {
        const char* key;
        const char* type;
        const char* good;
        const char* bad;
        const char* field; ///< of WeatherData
        const char* why;
    };
    const Case cases[] = {
        {"weather_clouds_amount_float", "float", "50", "NaN", "cloudsAmount", "is not a finite number"},
        {"weather_clouds_amount_float", "float", "250", "1e39", "cloudsAmount", "is not a finite number"},
        {"weather_windspeed_float", "float", "4.5", "-1e39", "windspeed", "is not a finite number"},
        {"weather_winddegrees_float", "float", "90", "NaN", "winddegrees", "is not a finite number"},
        {"weather_position_latitude_float", "float", "-33.9", "NaN", "latitude", "is not a finite number"},
        {"weather_position_latitude_float", "float", "90", "90.5", "latitude",
         "is beyond 90 degrees of latitude"},
        {"weather_position_latitude_float", "float", "-90", "-95", "latitude",
         "is beyond 90 degrees of latitude"},
        {"weather_position_longitude_float", "float", "151.2", "-1e39", "longitude",
         "is not a finite number"},
        {"time_gmtoffset_int", "int", "-48", "49", "mGmtOffset", "is beyond 48 hours of UTC offset"},
        {"time_gmtoffset_int", "int", "14", "-2000", "mGmtOffset", "is beyond 48 hours of UTC offset"},
    };
    for (const Case& c : cases) {
        const std::string pref = std::string("pref ") + c.key + " " + c.type + " ";
        // At start-up and as a change of a running wallpaper.
        const SimRun r = sim(pref + c.bad + "\nstart\nframe\ndump WeatherData." + c.field + "\nlog\n" + pref +
                             c.good + "\nframe\n" + pref + c.bad + "\nframe 0.05 3\ndump WeatherData." +
                             c.field + " WeatherManager.cloudCoverage SkySystem.cloudCoverage\nlog\n");
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.lines.size(), 4u);
        const Json fresh = sim(std::string("start\ndump WeatherData.") + c.field + "\n").lines.at(0);
        EXPECT_EQ(r.lines[0], fresh) << c.key << " " << c.bad << ": the key's default";
        const std::string bad = c.bad == std::string("1e39")    ? "Infinity"
                                : c.bad == std::string("-1e39") ? "-Infinity"
                                                                : c.bad;
        const std::string message = std::string("preference \"") + c.key + "\" = " + bad + " " + c.why;
        EXPECT_TRUE(logged(r.lines[1]["log"], message + ": the default is used")) << r.lines[1].dump();
        const Json& after = r.lines[2];
        EXPECT_EQ(after["WeatherData"][c.field].get<float>(), std::stof(c.good)) << c.key << " " << c.bad;
        EXPECT_TRUE(after["WeatherManager"]["cloudCoverage"].is_number()) << after.dump();
        EXPECT_TRUE(after["SkySystem"]["cloudCoverage"].is_number()) << after.dump();
        EXPECT_TRUE(logged(r.lines[3]["log"], message + ": the last good value stays")) << r.lines[3].dump();
    }
}

TEST(BadValuesSim, ARefusedFirstWindDirectionGivesNoDirectionLabel) {
    for (const char* bad : {"NaN", "1e39", "-1e39"}) {
        const SimRun r = sim(std::string("pref weather_winddegrees_float float ") + bad +
                             "\nstart\nframe\ndump WeatherData.winddegrees WeatherData.windDirectionString\n"
                             "pref weather_winddegrees_float float 90\nframe\n"
                             "pref weather_winddegrees_float float " +
                             bad + "\nframe\ndump WeatherData.winddegrees WeatherData.windDirectionString\n");
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.lines.size(), 2u);
        EXPECT_EQ(r.lines[0]["WeatherData"], (Json{{"winddegrees", 0}, {"windDirectionString", ""}})) << bad;
        EXPECT_EQ(r.lines[1]["WeatherData"], (Json{{"winddegrees", 90}, {"windDirectionString", "E"}}))
            << bad;
    }
    // A direction given as 0 degrees is north, named so.
    const SimRun r =
        sim("pref weather_winddegrees_float float 0\nstart\nframe\ndump WeatherData.windDirectionString\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines.at(0)["WeatherData"]["windDirectionString"], "N");
}

TEST(BadValuesSim, ValidValuesKeepTheirDefinedEffectWithoutClamping) {
    const SimRun r =
        sim("pref weather_clouds_amount_float float 250\npref weather_position_latitude_float float 90\n"
            "pref time_gmtoffset_int int -48\nframe 0.05 2\n"
            "dump WeatherData.cloudsAmount WeatherData.latitude WeatherData.mGmtOffset "
            "WeatherManager.cloudCoverage\nlog\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines[0]["WeatherData"],
              (Json{{"cloudsAmount", 250}, {"latitude", 90}, {"mGmtOffset", -48}}));
    EXPECT_EQ(r.lines[0]["WeatherManager"]["cloudCoverage"], 2.5);
    EXPECT_FALSE(logged(r.lines[1]["log"], "the last good value stays"));
}

TEST(BadValuesSim, AnOffsetThatIsNoFiniteNumberIsAScriptError) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"offset NaN", "line 3: not a finite number: \"NaN\""},
        {"offset 0.5 -1e39", "line 3: not a finite number: \"-1e39\""},
        {"offset 1e39", "line 3: not a finite number: \"1e39\""},
        {"host offsets NaN 0 0.25 0 0 0", "line 3: not a finite number: \"NaN\""},
        {"host offsets 0.5 0 1e40 0 0 0", "line 3: not a finite number: \"1e40\""},
    };
    for (const Case& c : cases) {
        const SimRun r = sim(std::string("offset 0.25\nframe\n") + c.line + "\nframe\n");
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The cameras still follow a good offset afterwards.
    const SimRun r = sim("offset 0.25\nframe 0.05 40\ndump CameraFollowSun._currentOffset host.offset\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.lines[0]["CameraFollowSun"]["_currentOffset"].is_number());
}

TEST(BadValuesSim, SceneDataRefusesNotANumberAndInfinities) {
    struct Case {
        const char* from;
        const char* to;
    };
    // toml spells them nan and inf; a float beyond a float's range would become an infinity.
    const Case cases[] = {
        {"name = \"MainCamera\"\nparent", "name = \"MainCamera\"\nposition = [inf, 2, -inf]\nparent"},
        {"[object.WeatherData]", "[object.WeatherData]\n  cloudsAmount = nan"},
        {"[object.WeatherData]", "[object.WeatherData]\n  latitude = 1e39"},
    };
    for (const Case& c : cases) {
        const SimRun r = sim("frame\n", sceneWith(c.from, c.to));
        EXPECT_EQ(r.status, 2) << c.to;
        EXPECT_NE(r.err.find("expected a finite number, not "), std::string::npos) << c.to << ": " << r.err;
        EXPECT_TRUE(r.lines.empty());
    }
}

// --- smaller faults ------------------------------------------------------------------------

TEST(BadValuesSim, ADeviceThatStartsNeitherPortraitNorLandscapeGetsNoLandscapeSize) {
    for (const char* held : {"portrait-upside-down", "unknown", "auto-rotation"}) {
        const SimRun r =
            sim(std::string("screen 1080 1920 ") + held +
                "\npref general_resolution_key string 3\nframe 0.05 2\n"
                "dump engine.screen.width engine.screen.height\n"
                "screen 1080 1920 portrait\nframe\ndump engine.screen.width engine.screen.height\n"
                "screen 1920 1080 landscape-left\nframe\n"
                "dump engine.screen.width engine.screen.height\n");
        ASSERT_EQ(r.status, 0) << r.err;
        // The screen keeps its own, portrait-shaped size until it is held one way or the other.
        EXPECT_EQ(r.lines[0]["engine"]["screen"], (Json{{"width", 1080}, {"height", 1920}})) << held;
        EXPECT_EQ(r.lines[1]["engine"]["screen"], (Json{{"width", 360}, {"height", 640}})) << held;
        EXPECT_EQ(r.lines[2]["engine"]["screen"], (Json{{"width", 640}, {"height", 360}})) << held;
    }
}

TEST(BadValuesSim, DisablingSettingsDropsThePendingQualityApplication) {
    const SimRun r = sim("pref general_graphics_quality string 0\nstart\n"
                         "dump engine.qualityLevel settings._waitingForQualitySettingsUpdate\n"
                         "disable settings\nframe\n"
                         "dump engine.qualityLevel settings._waitingForQualitySettingsUpdate "
                         "settings._savedQualitySettingsIndex\n"
                         "enable settings\nframe\ndump engine.qualityLevel\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines[0]["settings"]["_waitingForQualitySettingsUpdate"], true);
    const Json& disabled = r.lines[1];
    EXPECT_EQ(disabled["engine"]["qualityLevel"], disabled["settings"]["_savedQualitySettingsIndex"])
        << "the engine is left as it was found";
    EXPECT_NE(disabled["engine"]["qualityLevel"], 0);
    EXPECT_EQ(disabled["settings"]["_waitingForQualitySettingsUpdate"], false);
    // Enabled again, it schedules and applies the stored level as before.
    EXPECT_EQ(r.lines[2]["engine"]["qualityLevel"], 0);
}

TEST(BadValuesSim, AMenuActiveFromTheStartKeepsTheRecordsCloudAmount) {
    // The clouds slider authored at the record's default amount; the menu starts before the sky
    // driver has derived any coverage from the amount.
    const std::string scene = sceneWith(
        "value = 0.0", "value = 38.0",
        sceneWith("name = \"DebugCanvas\"\nactive = false", "name = \"DebugCanvas\"\nactive = true"),
        "name = \"SLIDER_CLOUDS\"");
    const SimRun r = sim("pref weather_clouds_amount_float float 85\nframe 0.05 3\n"
                         "dump WeatherData.cloudsAmount WeatherManager.cloudCoverage\n",
                         scene);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines[0]["WeatherData"]["cloudsAmount"], 85);
    EXPECT_EQ(r.lines[0]["WeatherManager"]["cloudCoverage"].get<float>(), 0.85f);
}
