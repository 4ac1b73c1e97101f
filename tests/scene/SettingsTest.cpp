#include "scene/settings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FieldCodecs.h"
#include "platform/host/WallpaperHost.h"
#include "platform/sky/SkySystem.h"
#include "scene/CameraFollowSun.h"
#include "scene/WeatherData.h"
#include "utils/Constants.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace nimbrel;
using Nimbrel::CameraFollowSun;
using Nimbrel::settings;
using Nimbrel::WeatherData;

namespace {

FieldValue field(const Component& c, std::string_view name) {
    const FieldInfo* f = c.type().fields->find(name);
    EXPECT_NE(f, nullptr) << name;
    return f ? f->get(c) : FieldValue{};
}

// The bridge with its three neighbours and a host, built the way the default scene builds it.
struct Rig {
    WallpaperHost host; // outlives the engine
    Engine engine;
    SkySystem* sky;
    CameraFollowSun* camera;
    WeatherData* record;
    settings* bridge;

    Rig() {
        host.attach(engine);
        sky = &engine.createObject("Sky").addComponent<SkySystem>();
        camera = &engine.createObject("MainCamera").addComponent<CameraFollowSun>();
        record = &engine.createObject("WeatherData").addComponent<WeatherData>();
        // The record and the camera only hold values here: their frames have tests of their own.
        record->setEnabled(false);
        camera->setEnabled(false);
        bridge = &engine.createObject("Settings").addComponent<settings>();
        bridge->camScript = camera;
        bridge->_sky = sky;
        bridge->_weatherData = record;
        // The engine's own values before the wallpaper, told apart from every default.
        engine.quality().setLevel(0, false);
        engine.setTargetFrameRate(60);
        Utils::Constants::DEBUG_ATMOSPHERE = false;
    }
    void setPrivate(std::string_view name, FieldValue v) {
        std::string error;
        ASSERT_TRUE(bridge->type().fields->find(name)->set(*bridge, v, engine.scene(), error)) << error;
    }
    bool waiting() const { return field(*bridge, "_waitingForQualitySettingsUpdate").b; }
    /// The Android side writes a value, the host raises the event, the bridge handles it.
    void change(const std::string& key, PreferenceValue v) {
        host.put(key, std::move(v), true);
        host.deliver();
    }
    void unset(const std::string& key) {
        host.remove(key, true);
        host.deliver();
    }
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const LogLine& l : engine.log().take())
            if (l.level == LogLevel::Error) out.push_back(l.text);
        return out;
    }
};

PreferenceValue text(const char* s) {
    return PreferenceValue(std::string(s));
}

} // namespace

TEST(Settings, FreshComponentHoldsTheBuiltInValuesAndDistinctKeyTexts) {
    settings s;
    EXPECT_FALSE(s.DEBUG);
    EXPECT_EQ(field(s, "defSunrise").i, 1477281600000);
    EXPECT_EQ(field(s, "defSunset").i, 1477321200000);
    EXPECT_EQ(field(s, "defCloudsamount").d, 38.0);
    EXPECT_EQ(field(s, "defMoonPosition").s, "0");
    EXPECT_EQ(field(s, "kDefaultFramesPerSecondValue").s, "20");
    EXPECT_FALSE(field(s, "_waitingForQualitySettingsUpdate").b);
    std::set<std::string_view> texts;
    for (const auto& k : settings::preferenceKeys())
        texts.insert(k.key);
    EXPECT_EQ(texts.size(), 25u);
    EXPECT_EQ(field(s, "_GENERAL_TimeFormat_Stringkey").s, "prefs_time_format_key");
    EXPECT_EQ(field(s, "_GENERAL_DebugAtmosphere_BoolKey").s, "general_debug_atmosphere_mode_bool");
}

TEST(Settings, StartUpFromAnEmptyStore) {
    Rig r;
    r.setPrivate("defGodrayMode", FieldValue::ofBool(false)); // the load sets it back to true
    r.sky->moonPosition = MoonPosition::OppositeToSun;
    r.camera->_applyRotation = false;
    r.engine.startScene();
    const WeatherData& w = *r.record;
    EXPECT_EQ(w.sunriseTime, 1477281600000);
    EXPECT_EQ(w.sunsetTime, 1477321200000);
    EXPECT_EQ(w.temperature, 0);
    EXPECT_EQ(w.windspeed, 3.0f);
    EXPECT_EQ(w.winddegrees, 0.0f);
    EXPECT_EQ(w.latitude, 59.0f);
    EXPECT_EQ(w.longitude, 17.0f);
    EXPECT_EQ(w.mGmtOffset, 0);
    EXPECT_EQ(w.cloudsAmount, 38.0f);
    EXPECT_EQ(w.weatherCondition, 0); // the record's own 45 is replaced
    EXPECT_EQ(w.precipitationValue, 0);
    EXPECT_FALSE(w._showSnow);
    EXPECT_TRUE(w.timeMode);
    EXPECT_TRUE(w.positionMode);
    EXPECT_EQ(w.degreesMode, 1);
    EXPECT_EQ(w.graphicsDetailQuality, 2);
    EXPECT_EQ(w.timeFormat, 1);
    EXPECT_TRUE(w._godRaysMode);
    EXPECT_TRUE(r.camera->_applyRotation);
    EXPECT_EQ(r.sky->moonPosition, MoonPosition::Realistic);
    EXPECT_FALSE(r.bridge->DEBUG);
    EXPECT_EQ(r.engine.targetFrameRate(), 20);
    EXPECT_EQ(r.bridge->_savedQualitySettingsIndex, 0);
    EXPECT_EQ(r.bridge->_savedFramesPerSecond, 60);
    EXPECT_EQ(r.bridge->currentQuality, 0);
    EXPECT_EQ(r.bridge->currentFPS, 60);
    // The two Apply calls (load and enable) leave one application waiting for the frame's end.
    EXPECT_EQ(r.engine.quality().level(), 0);
    EXPECT_TRUE(r.waiting());
    EXPECT_EQ(r.engine.liveRoutines(), 1u);
    const int sets = r.engine.quality().setCount();
    r.engine.frame(0.05f);
    EXPECT_EQ(r.engine.quality().level(), 2);
    EXPECT_TRUE(r.engine.quality().lastApplyExpensiveChanges());
    EXPECT_EQ(r.engine.quality().setCount(), sets + 1);
    EXPECT_EQ(w.graphicsDetailQuality, 2);
    EXPECT_FALSE(r.waiting());
    EXPECT_TRUE(r.errors().empty());
    EXPECT_EQ(r.host.preferenceChanged.subscribers(), 1u);
}

TEST(Settings, StoredFrameRateQualityAndDetailAtStartUp) {
    Rig r;
    r.host.put("general_frames_per_second", text("30"), false);
    r.host.put("general_graphics_quality", text("1"), false);
    r.host.put("general_graphics_detail_quality", text("3"), false);
    r.host.put("general_debug_mode_bool", true, false); // not read at start-up
    r.engine.startScene();
    EXPECT_EQ(r.engine.targetFrameRate(), 30);
    EXPECT_EQ(r.record->graphicsDetailQuality, 3);
    EXPECT_FALSE(r.bridge->DEBUG);
    r.engine.frame(0.05f);
    EXPECT_EQ(r.engine.quality().level(), 1);
    EXPECT_EQ(r.record->graphicsDetailQuality, 1);
    // A later detail change holds until the next quality application.
    r.change("general_graphics_detail_quality", text("3"));
    EXPECT_EQ(r.record->graphicsDetailQuality, 3);
    r.change("general_graphics_quality", text("1"));
    r.engine.frame(0.05f);
    EXPECT_EQ(r.record->graphicsDetailQuality, 1);
}

TEST(Settings, MoonPlacementTwoIsOppositeEverythingElseRealistic) {
    const std::pair<const char*, MoonPosition> cases[] = {
        {"2", MoonPosition::OppositeToSun}, {" 2 ", MoonPosition::OppositeToSun},
        {"1", MoonPosition::Realistic},     {"0", MoonPosition::Realistic},
        {"3", MoonPosition::Realistic},     {"-2", MoonPosition::Realistic}};
    for (const auto& [stored, want] : cases) {
        Rig r;
        r.host.put("prefs_moon_placement_key", text(stored), false);
        r.engine.startScene();
        EXPECT_EQ(r.sky->moonPosition, want) << stored;
    }
    Rig r;
    r.engine.startScene();
    r.change("prefs_moon_placement_key", text("2"));
    EXPECT_EQ(r.sky->moonPosition, MoonPosition::OppositeToSun);
    r.change("prefs_moon_placement_key", text("1"));
    EXPECT_EQ(r.sky->moonPosition, MoonPosition::Realistic);
}

// Keys 1 to 21 in load order, each with a stored value unlike its default, and a probe that
// tells whether its destination holds that value (true) or the marker it had before (false).
struct LoadStep {
    const char* key;
    PreferenceValue stored;
    std::function<void(Rig&)> mark;
    std::function<bool(const Rig&)> loaded;
};

std::vector<LoadStep> loadSteps() {
    return {
        {"time_sunrise_long", int64_t{1000}, [](Rig& r) { r.record->sunriseTime = -1; },
         [](const Rig& r) { return r.record->sunriseTime == 1000; }},
        {"time_sunset_long", int64_t{2000}, [](Rig& r) { r.record->sunsetTime = -1; },
         [](const Rig& r) { return r.record->sunsetTime == 2000; }},
        {"weather_temperature_int", 21, [](Rig& r) { r.record->temperature = -99; },
         [](const Rig& r) { return r.record->temperature == 21; }},
        {"weather_windspeed_float", 7.5f, [](Rig& r) { r.record->windspeed = -1; },
         [](const Rig& r) { return r.record->windspeed == 7.5f; }},
        {"weather_winddegrees_float", 270.0f, [](Rig& r) { r.record->winddegrees = -1; },
         [](const Rig& r) { return r.record->winddegrees == 270.0f; }},
        {"weather_position_latitude_float", 57.7f, [](Rig& r) { r.record->latitude = -1; },
         [](const Rig& r) { return r.record->latitude == 57.7f; }},
        {"weather_position_longitude_float", 11.9f, [](Rig& r) { r.record->longitude = -1; },
         [](const Rig& r) { return r.record->longitude == 11.9f; }},
        {"time_gmtoffset_int", 2, [](Rig& r) { r.record->mGmtOffset = -99; },
         [](const Rig& r) { return r.record->mGmtOffset == 2; }},
        {"weather_clouds_amount_float", 90.0f, [](Rig& r) { r.record->cloudsAmount = -1; },
         [](const Rig& r) { return r.record->cloudsAmount == 90.0f; }},
        {"weather_condition_visuals_int", 48, [](Rig& r) { r.record->weatherCondition = -1; },
         [](const Rig& r) { return r.record->weatherCondition == 48; }},
        {"weather_precipitation_amount_int", 3, [](Rig& r) { r.record->precipitationValue = -1; },
         [](const Rig& r) { return r.record->precipitationValue == 3; }},
        {"terrain_show_snow_boolean", true, [](Rig& r) { r.record->_showSnow = false; },
         [](const Rig& r) { return r.record->_showSnow; }},
        {"general_time_mode_bool", false, [](Rig& r) { r.record->timeMode = true; },
         [](const Rig& r) { return !r.record->timeMode; }},
        {"general_position_mode_bool", false, [](Rig& r) { r.record->positionMode = true; },
         [](const Rig& r) { return !r.record->positionMode; }},
        {"prefs_temperature_unit_key", text("2"), [](Rig& r) { r.record->degreesMode = -1; },
         [](const Rig& r) { return r.record->degreesMode == 2; }},
        {"general_graphics_detail_quality", text("3"), [](Rig& r) { r.record->graphicsDetailQuality = -1; },
         [](const Rig& r) { return r.record->graphicsDetailQuality == 3; }},
        {"prefs_time_format_key", text("2"), [](Rig& r) { r.record->timeFormat = -1; },
         [](const Rig& r) { return r.record->timeFormat == 2; }},
        {"general_graphics_godrays_mode_bool", false, [](Rig& r) { r.record->_godRaysMode = true; },
         [](const Rig& r) { return !r.record->_godRaysMode; }},
        // setResolution is the record's own business; the probe sees only that the load got past it.
        {"general_resolution_key", text("2"), [](Rig&) {}, [](const Rig&) { return true; }},
        {"general_offset_mode_bool", false, [](Rig& r) { r.camera->_applyRotation = true; },
         [](const Rig& r) { return !r.camera->_applyRotation; }},
        {"prefs_moon_placement_key", text("2"), [](Rig& r) { r.sky->moonPosition = MoonPosition::Realistic; },
         [](const Rig& r) { return r.sky->moonPosition == MoonPosition::OppositeToSun; }},
    };
}

TEST(Settings, StartUpLoadStopsAtTheFirstStringKeyThatDoesNotConvert) {
    const std::vector<LoadStep> steps = loadSteps();
    for (size_t bad = 0; bad < steps.size(); ++bad) {
        if (typeOf(steps[bad].stored) != PreferenceType::String) continue;
        Rig r;
        for (const LoadStep& s : steps) {
            s.mark(r);
            r.host.put(s.key, s.stored, false);
        }
        r.host.put(steps[bad].key, text("abc"), false);
        r.engine.startScene();
        for (size_t i = 0; i < steps.size(); ++i) {
            if (std::string(steps[i].key) == "general_resolution_key") continue;
            EXPECT_EQ(steps[i].loaded(r), i < bad)
                << "bad " << steps[bad].key << ", probing " << steps[i].key;
        }
        const std::vector<std::string> errors = r.errors();
        ASSERT_EQ(errors.size(), 1u) << steps[bad].key;
        EXPECT_EQ(errors[0], "preference \"" + std::string(steps[bad].key) +
                                 "\": \"abc\" is not a decimal 32-bit integer");
        // The quality application scheduled before the keys still runs.
        r.engine.frame(0.05f);
        EXPECT_EQ(r.engine.quality().level(), 2) << steps[bad].key;
    }
}

TEST(Settings, ABadFrameRateEndsTheLoadBeforeAnyKeyAndSchedulesNothing) {
    Rig r;
    for (const LoadStep& s : loadSteps()) {
        s.mark(r);
        r.host.put(s.key, s.stored, false);
    }
    r.host.put("general_frames_per_second", text("99999999999"), false);
    r.engine.startScene();
    for (const LoadStep& s : loadSteps())
        if (std::string(s.key) != "general_resolution_key") {
            EXPECT_FALSE(s.loaded(r)) << s.key;
        }
    EXPECT_EQ(r.engine.targetFrameRate(), 60);
    EXPECT_FALSE(r.waiting());
    EXPECT_EQ(r.engine.liveRoutines(), 0u);
    // Enabling tried again and failed the same way: two logged errors, nothing scheduled.
    EXPECT_EQ(r.errors().size(), 2u);
    r.engine.frame(0.05f);
    EXPECT_EQ(r.engine.quality().level(), 0);
}

TEST(Settings, ABadQualityFailsTheApplicationAfterClearingItsFlag) {
    Rig r;
    r.host.put("general_graphics_quality", text("high"), false);
    r.engine.startScene();
    r.engine.frame(0.05f);
    EXPECT_EQ(r.engine.quality().level(), 0);
    EXPECT_EQ(r.record->graphicsDetailQuality, 2); // from the detail key's default
    EXPECT_FALSE(r.waiting());
    EXPECT_EQ(r.errors(),
              (std::vector<std::string>{
                  "preference \"general_graphics_quality\": \"high\" is not a decimal 32-bit integer"}));
    r.change("general_graphics_quality", text("3"));
    EXPECT_TRUE(r.waiting());
    r.engine.frame(0.05f);
    EXPECT_EQ(r.engine.quality().level(), 3);
    EXPECT_EQ(r.record->graphicsDetailQuality, 3);
}

// Every key of the change dispatch: the stored value and where it must show right after the
// event (or, for the quality key, after the end of the frame).
TEST(Settings, ChangeDispatchOverAllKeys) {
    struct Case {
        const char* key;
        PreferenceValue value;
        std::function<bool(Rig&)> shows;
    };
    const Case cases[] = {
        {"general_frames_per_second", text("45"), [](Rig& r) { return r.engine.targetFrameRate() == 45; }},
        {"general_graphics_quality", text("3"),
         [](Rig& r) {
             r.engine.frame(0.05f);
             return r.engine.quality().level() == 3 && r.record->graphicsDetailQuality == 3;
         }},
        {"weather_temperature_int", -5, [](Rig& r) { return r.record->temperature == -5; }},
        {"weather_windspeed_float", 12.5f, [](Rig& r) { return r.record->windspeed == 12.5f; }},
        {"weather_winddegrees_float", 90.0f, [](Rig& r) { return r.record->winddegrees == 90.0f; }},
        {"weather_clouds_amount_float", 75.0f, [](Rig& r) { return r.record->cloudsAmount == 75.0f; }},
        {"weather_condition_visuals_int", 48, [](Rig& r) { return r.record->weatherCondition == 48; }},
        {"time_sunrise_long", int64_t{1700000000000},
         [](Rig& r) { return r.record->sunriseTime == 1700000000000; }},
        {"time_sunset_long", int64_t{1700040000000},
         [](Rig& r) { return r.record->sunsetTime == 1700040000000; }},
        {"time_gmtoffset_int", -3, [](Rig& r) { return r.record->mGmtOffset == -3; }},
        {"weather_position_latitude_float", -33.9f, [](Rig& r) { return r.record->latitude == -33.9f; }},
        {"weather_position_longitude_float", 151.2f, [](Rig& r) { return r.record->longitude == 151.2f; }},
        {"general_time_mode_bool", false, [](Rig& r) { return !r.record->timeMode; }},
        {"prefs_time_format_key", text("2"), [](Rig& r) { return r.record->timeFormat == 2; }},
        {"general_position_mode_bool", false, [](Rig& r) { return !r.record->positionMode; }},
        {"prefs_temperature_unit_key", text("2"), [](Rig& r) { return r.record->degreesMode == 2; }},
        {"general_graphics_detail_quality", text("0"),
         [](Rig& r) { return r.record->graphicsDetailQuality == 0; }},
        {"general_graphics_godrays_mode_bool", false, [](Rig& r) { return !r.record->_godRaysMode; }},
        {"weather_precipitation_amount_int", 4, [](Rig& r) { return r.record->precipitationValue == 4; }},
        {"general_debug_mode_bool", true, [](Rig& r) { return r.bridge->DEBUG; }},
        {"general_debug_atmosphere_mode_bool", true, [](Rig&) { return Utils::Constants::DEBUG_ATMOSPHERE; }},
        {"general_resolution_key", text("2"), [](Rig& r) { return r.errors().empty(); }},
        {"prefs_moon_placement_key", text("2"),
         [](Rig& r) { return r.sky->moonPosition == MoonPosition::OppositeToSun; }},
        {"terrain_show_snow_boolean", true, [](Rig& r) { return r.record->_showSnow; }},
        {"general_offset_mode_bool", false, [](Rig& r) { return !r.camera->_applyRotation; }},
    };
    ASSERT_EQ(std::size(cases), settings::preferenceKeys().size());
    for (const Case& c : cases) {
        Rig r;
        r.engine.startScene();
        r.engine.frame(0.05f);
        r.change(c.key, c.value);
        EXPECT_TRUE(c.shows(r)) << c.key;
        // This rig has no debug display for the record to show (the sim tests show it).
        if (std::string_view(c.key) != "general_debug_mode_bool") {
            EXPECT_TRUE(r.errors().empty()) << c.key;
        }
        // With a host store of the other letter case nothing moves (exact comparison).
        std::string shouted = c.key;
        shouted[0] = static_cast<char>(std::toupper(shouted[0]));
        Rig s;
        s.engine.startScene();
        s.engine.frame(0.05f);
        const int fps = s.engine.targetFrameRate();
        const bool debug = s.bridge->DEBUG;
        const int32_t condition = s.record->weatherCondition;
        s.change(shouted, c.value);
        EXPECT_EQ(s.engine.targetFrameRate(), fps) << shouted;
        EXPECT_EQ(s.bridge->DEBUG, debug) << shouted;
        EXPECT_EQ(s.record->weatherCondition, condition) << shouted;
        EXPECT_FALSE(s.waiting()) << shouted;
    }
    Utils::Constants::DEBUG_ATMOSPHERE = false;
}

TEST(Settings, ARemovedKeyFallsBackToItsDefault) {
    Rig r;
    r.host.put("weather_clouds_amount_float", 90.0f, false);
    r.engine.startScene();
    EXPECT_EQ(r.record->cloudsAmount, 90.0f);
    r.unset("weather_clouds_amount_float");
    EXPECT_EQ(r.record->cloudsAmount, 38.0f);
    // The debug-atmosphere key's default is the flag itself: removing it changes nothing.
    Utils::Constants::DEBUG_ATMOSPHERE = true;
    r.unset("general_debug_atmosphere_mode_bool");
    EXPECT_TRUE(Utils::Constants::DEBUG_ATMOSPHERE);
    Utils::Constants::DEBUG_ATMOSPHERE = false;
}

TEST(Settings, ABadTextInAChangeKeepsTheDestination) {
    Rig r;
    r.engine.startScene();
    r.engine.frame(0.05f);
    r.change("prefs_time_format_key", text("2"));
    r.change("prefs_time_format_key", text("12h"));
    EXPECT_EQ(r.record->timeFormat, 2);
    r.change("general_frames_per_second", text(""));
    EXPECT_EQ(r.engine.targetFrameRate(), 20);
    EXPECT_EQ(r.errors().size(), 2u);
    // A key held with another type reads as the default, as if absent.
    r.change("general_frames_per_second", 30);
    EXPECT_EQ(r.engine.targetFrameRate(), 20);
}

TEST(Settings, AFrameRateChangeSchedulesNoQualityApplication) {
    Rig r;
    r.engine.startScene();
    r.engine.frame(0.05f);
    const int sets = r.engine.quality().setCount();
    r.change("general_frames_per_second", text("30"));
    EXPECT_EQ(r.engine.targetFrameRate(), 30);
    EXPECT_FALSE(r.waiting());
    r.engine.frame(0.05f);
    EXPECT_EQ(r.engine.quality().setCount(), sets);
}

TEST(Settings, TwoQualityChangesInOneFrameMakeOneApplicationWithTheNewerValue) {
    Rig r;
    r.engine.startScene();
    r.engine.frame(0.05f);
    const int sets = r.engine.quality().setCount();
    r.host.put("general_graphics_quality", text("1"), true);
    r.host.put("general_graphics_quality", text("3"), true);
    r.engine.frame(0.05f); // both events are delivered before this frame
    EXPECT_EQ(r.engine.quality().setCount(), sets + 1);
    EXPECT_EQ(r.engine.quality().level(), 3);
    EXPECT_EQ(r.record->graphicsDetailQuality, 3);
}

TEST(Settings, DebugModeSwitchesAtOnce) {
    Rig r;
    r.engine.startScene();
    r.change("general_debug_mode_bool", true);
    EXPECT_TRUE(r.bridge->DEBUG);
    r.change("general_debug_mode_bool", false);
    EXPECT_FALSE(r.bridge->DEBUG);
}

TEST(Settings, DisablingUnsubscribesAndRestoresTheEnginesValues) {
    Rig r;
    r.host.put("general_frames_per_second", text("30"), false);
    r.host.put("general_graphics_quality", text("3"), false);
    r.setPrivate("_applyExpensiveChanges", FieldValue::ofBool(false));
    r.engine.startScene();
    r.engine.frame(0.05f);
    ASSERT_EQ(r.engine.quality().level(), 3);
    EXPECT_FALSE(r.engine.quality().lastApplyExpensiveChanges());
    r.bridge->setEnabled(false);
    EXPECT_EQ(r.engine.quality().level(), 0);
    EXPECT_TRUE(r.engine.quality().lastApplyExpensiveChanges()); // fixed to true, whatever the flag says
    EXPECT_EQ(r.engine.targetFrameRate(), 60);
    EXPECT_EQ(r.host.preferenceChanged.subscribers(), 0u);
    EXPECT_EQ(r.host.visibilityChanged.subscribers() + r.host.offsetsChanged.subscribers() +
                  r.host.isPreviewChanged.subscribers() + r.host.desiredSizeChanged.subscribers() +
                  r.host.preferencesActivityTriggered.subscribers() +
                  r.host.customEventReceived.subscribers(),
              0u);
    r.change("weather_condition_visuals_int", 48); // nobody listens
    EXPECT_EQ(r.record->weatherCondition, 0);
    // Enabling again subscribes once more and applies again.
    r.bridge->setEnabled(true);
    EXPECT_EQ(r.host.preferenceChanged.subscribers(), 1u);
    EXPECT_EQ(r.engine.targetFrameRate(), 30);
    r.engine.frame(0.05f);
    EXPECT_EQ(r.engine.quality().level(), 3);
    r.bridge->Revert();
    EXPECT_EQ(r.engine.quality().level(), 0);
    EXPECT_EQ(r.engine.targetFrameRate(), 60);
}

TEST(Settings, AnApplicationTheEngineDropsDoesNotBlockTheNextOne) {
    Rig r;
    r.engine.startScene();
    ASSERT_TRUE(r.waiting());
    // Deactivating the object ends its routines before they resume.
    r.bridge->object().setActive(false);
    EXPECT_EQ(r.engine.liveRoutines(), 0u);
    EXPECT_FALSE(r.waiting());
    r.bridge->object().setActive(true);
    EXPECT_TRUE(r.waiting());
    r.engine.frame(0.05f);
    EXPECT_EQ(r.engine.quality().level(), 2);
    EXPECT_FALSE(r.waiting());
}

TEST(Settings, TheTestApplicationSetsOnlyTheQualityLevel) {
    Rig r;
    r.engine.startScene();
    r.engine.frame(0.05f);
    r.record->graphicsDetailQuality = 0;
    r.engine.startRoutine(*r.bridge, r.bridge->UpdateQualitySettingsTest(3));
    EXPECT_FALSE(r.waiting());
    r.bridge->Apply(); // schedules a real one; the test application clears the flag first
    r.engine.frame(0.05f);
    EXPECT_FALSE(r.waiting());
    EXPECT_EQ(r.engine.quality().level(), 2); // the real one ran after it, reading the key
    EXPECT_EQ(r.record->graphicsDetailQuality, 2);
}

TEST(Settings, WithoutAHostEveryReadIsItsDefault) {
    Engine engine;
    auto& sky = engine.createObject("Sky").addComponent<SkySystem>();
    auto& camera = engine.createObject("MainCamera").addComponent<CameraFollowSun>();
    auto& record = engine.createObject("WeatherData").addComponent<WeatherData>();
    auto& bridge = engine.createObject("Settings").addComponent<settings>();
    bridge.camScript = &camera;
    bridge._sky = &sky;
    bridge._weatherData = &record;
    engine.startScene();
    engine.frame(0.05f);
    EXPECT_EQ(record.cloudsAmount, 38.0f);
    EXPECT_EQ(engine.targetFrameRate(), 20);
    EXPECT_EQ(engine.quality().level(), 2);
}

TEST(Settings, AMissingReferenceIsLoggedAndLeavesTheRestInService) {
    Rig r;
    r.bridge->_weatherData = nullptr;
    r.engine.startScene();
    EXPECT_EQ(r.errors(), (std::vector<std::string>{"The variable _weatherData has not been assigned"}));
    EXPECT_EQ(r.engine.targetFrameRate(), 20);
    r.change("general_frames_per_second", text("30"));
    EXPECT_EQ(r.engine.targetFrameRate(), 30);
}

// Everything a key can reach: the record, the camera, the sky, the bridge, the engine's frame
// rate and quality level and the debug-atmosphere flag, as text.
std::string reachable(const Rig& r) {
    std::string out;
    const std::function<void(const FieldValue&)> show = [&](const FieldValue& v) {
        out += std::to_string(static_cast<int>(v.kind)) + ":" + std::to_string(v.b) + "," +
               std::to_string(v.i) + "," + std::to_string(v.d) + "," + v.s + "[";
        for (const FieldValue& item : v.items)
            show(item);
        out += "]";
    };
    for (const Component* c :
         {static_cast<const Component*>(r.record), static_cast<const Component*>(r.camera),
          static_cast<const Component*>(r.sky), static_cast<const Component*>(r.bridge)})
        for (const FieldInfo& f : c->type().fields->all()) {
            out += f.name;
            out += "=";
            show(f.get(*c));
            out += "\n";
        }
    out += "fps=" + std::to_string(r.engine.targetFrameRate()) +
           " quality=" + std::to_string(r.engine.quality().level()) +
           " debugAtmosphere=" + std::to_string(Utils::Constants::DEBUG_ATMOSPHERE);
    return out;
}

// Over the whole key table: a key read at start-up and the same key changed later reach the
// same destination with the same value; the two debug keys are the only ones the load skips.
TEST(Settings, EveryKeyOfTheTableLandsAlikeAtStartUpAndOnChange) {
    const std::set<std::string_view> changeOnly = {"general_debug_mode_bool",
                                                   "general_debug_atmosphere_mode_bool"};
    const auto after = [](Rig& r, const std::function<void()>& act) {
        act();
        std::string seen = reachable(r);
        r.engine.frame(0.05f); // lets a scheduled quality application land
        seen += reachable(r);
        Utils::Constants::DEBUG_ATMOSPHERE = false;
        return seen;
    };
    Rig empty;
    const std::string untouched = after(empty, [&] { empty.engine.startScene(); });
    for (const auto& k : settings::preferenceKeys()) {
        const std::string key(k.key);
        std::vector<PreferenceValue> values;
        switch (k.type) {
        case PreferenceType::Bool:
            values = {true, false};
            break;
        case PreferenceType::Int:
            values = {7};
            break;
        case PreferenceType::Long:
            values = {int64_t{7}};
            break;
        case PreferenceType::Float:
            values = {7.5f};
            break;
        default:
            values = {text("2"), text("3")};
            break;
        }
        bool moved = false;
        for (const PreferenceValue& v : values) {
            Rig loaded, changed;
            const std::string atStartUp = after(loaded, [&] {
                loaded.host.put(key, v, false);
                loaded.engine.startScene();
            });
            const std::string onChange = after(changed, [&] {
                changed.engine.startScene();
                changed.change(key, v);
            });
            moved |= onChange != untouched;
            if (changeOnly.count(k.key))
                EXPECT_EQ(atStartUp, untouched) << key;
            else
                EXPECT_EQ(atStartUp, onChange) << key;
        }
        EXPECT_TRUE(moved) << key << " reaches nothing";
    }
}
