// settings: the preference bridge. The only reader of the host's preference store: at creation
// it saves the engine's quality level and frame rate, applies the stored ones and loads keys
// 1 to 21 of its key table into the weather record, the camera and the sky; while enabled it
// follows single changed keys; when disabled it gives the engine its own values back.
// It does no work in frames. The engine calls its moments; the host calls its handlers on the
// main thread between frames. Every value is read with its typed read and its own default;
// a string key that is not a 32-bit integer raises FormatError, which ends the current call.
// A number the scene cannot use (a float that is not finite, a latitude beyond 90 degrees, a
// UTC offset beyond 48 hours) is logged and refused: the destination keeps its last good value,
// or takes the key's default during the start-up load.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"
#include "platform/host/Preferences.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {
class SkySystem;
class WallpaperHost;
} // namespace nimbrel

namespace Nimbrel {

class CameraFollowSun;
class WeatherData;

class settings : public nimbrel::Component {
    NIMBREL_COMPONENT(settings)
public:
    static constexpr int32_t REALISTIC = 1;
    static constexpr int32_t OPPOSITE = 2;

    bool DEBUG = false;
    CameraFollowSun* camScript = nullptr;
    nimbrel::SkySystem* _sky = nullptr;
    WeatherData* _weatherData = nullptr;

    int32_t currentQuality = 0;
    int32_t currentFPS = 0;
    int32_t _savedQualitySettingsIndex = 0;
    int32_t _savedFramesPerSecond = 0;

    static void describe(nimbrel::Fields<settings>& f);

    struct PreferenceKey {
        std::string_view key;
        nimbrel::PreferenceType type;
    };
    /// The 25 keys in the order of the key table, each with the type it is read with (for
    /// tools that write the store as the Android side does).
    static const std::vector<PreferenceKey>& preferenceKeys();

    /// Sets the target frame rate from its key and schedules one quality application.
    void Apply();
    /// The deferred quality application: at the end of the frame, the quality key becomes the
    /// engine's quality level and the record's detail level.
    nimbrel::Routine UpdateQualitySettings();
    /// A deferred application of a given level (the record is left alone); the caller starts it.
    nimbrel::Routine UpdateQualitySettingsTest(int32_t quality);
    /// Gives the engine its saved quality level (expensive changes applied) and frame rate back.
    void Revert();

    // The host's events.
    void LiveWallpaperOnPreferenceChanged(const std::string& key);
    void LiveWallpaperOnVisibilityChanged(bool isVisible);
    void LiveWallpaperOnOffsetsChanged(nimbrel::Vec2 offset, nimbrel::Vec2 offsetStep,
                                       glm::ivec2 pixelOffset);
    void LiveWallpaperOnIsPreviewChanged(bool isPreview);
    void LiveWallpaperOnDesiredSizeChanged(int32_t desiredWidth, int32_t desiredHeight);
    void LiveWallpaperOnPreferenceActivityTriggered();
    void LiveWallpaperOnCustomEventReceived(const std::string& eventName, const std::string& eventData);
    /// Does nothing: the camera's own setOffsetEnabled sets its offset mode.
    void setOffsetEnabled(bool enabled);

protected:
    void onCreate() override; // the start-up load
    void onEnable() override;
    void onDisable() override;

private:
    // Default settings (the scene may replace them).
    int64_t defSunrise = 1477281600000; // 2016-10-24 04:00:00 UTC
    int64_t defSunset = 1477321200000;  // 2016-10-24 15:00:00 UTC
    float defLatitude = 59.0f;
    float defLongitude = 17.0f;
    int32_t defTemperature = 0;
    float defWindspeed = 3.0f;
    float defWinddegrees = 0.0f;
    int32_t defGmtOffset = 0;
    float defCloudsamount = 38.0f;
    int32_t defWeatherCondition = 0;
    int32_t defPrecip = 0;
    std::string defMoonPosition = "0";
    bool defOffsetMode = true;
    std::string kDefaultFramesPerSecondValue = "20";
    std::string kDefaultQualityLevelValue = "2";
    std::string defResolutionKey = "1";
    std::string defDetailQuality = "2";
    bool defGodrayMode = true;
    bool defShowSnow = false;
    bool _applyExpensiveChanges = true;

    // Key texts, fixed at construction.
    const std::string _TIME_Sunrise_LongKey = "time_sunrise_long";
    const std::string _TIME_Sunset_LongKey = "time_sunset_long";
    const std::string _TIME_GmtOffset_IntKey = "time_gmtoffset_int";
    const std::string _POSITION_Latitude_FloatKey = "weather_position_latitude_float";
    const std::string _POSITION_Longitude_FloatKey = "weather_position_longitude_float";
    const std::string _WEATHER_Temperature_IntKey = "weather_temperature_int";
    const std::string _WEATHER_WindSpeed_FloatKey = "weather_windspeed_float";
    const std::string _WEATHER_WindDegrees_FloatKey = "weather_winddegrees_float";
    const std::string _WEATHER_CloudsAmount_FloatKey = "weather_clouds_amount_float";
    const std::string _WEATHER_Condition_IntKey = "weather_condition_visuals_int";
    const std::string _WEATHER_precip_IntKey = "weather_precipitation_amount_int";
    const std::string _GENERAL_TimeMode_BoolKey = "general_time_mode_bool";
    const std::string _GENERAL_TimeFormat_Stringkey = "prefs_time_format_key";
    const std::string _GENERAL_PositionMode_BoolKey = "general_position_mode_bool";
    const std::string _GENERAL_DegreesMode_StringKey = "prefs_temperature_unit_key";
    const std::string _GENERAL_MoonPlacement_StringKey = "prefs_moon_placement_key";
    const std::string _GENERAL_OffsetMode_BoolKey = "general_offset_mode_bool";
    const std::string _GENERAL_ShowSnow_BoolKey = "terrain_show_snow_boolean";
    const std::string _qualitySettingsIndexPreferencesKey = "general_graphics_quality";
    const std::string _framesPerSecondPreferencesKey = "general_frames_per_second";
    const std::string _GRAPHICS_DetailQuality_StringKey = "general_graphics_detail_quality";
    const std::string _GRAPHICS_Resolution_StringKey = "general_resolution_key";
    const std::string _GRAPHICS_GodRaysMode_BoolKey = "general_graphics_godrays_mode_bool";
    const std::string _GENERAL_DebugAtmosphere_BoolKey = "general_debug_atmosphere_mode_bool";
    const std::string _GENERAL_Debug_BoolKey = "general_debug_mode_bool";

    bool _waitingForQualitySettingsUpdate = false;
    bool _loading = false; ///< during the start-up load

    /// When a key is read. Every read uses the key's typed read and its default.
    enum class KeyRead : uint8_t {
        AtStartUp,  ///< by the start-up load, in table order, and again when it changes
        ByApply,    ///< the frame rate: set by Apply, and at once when it changes
        AtFrameEnd, ///< the quality level: a change calls Apply, the value lands at the frame's end
        OnChange,   ///< only when it changes (the debug keys)
    };
    /// One preference key: the field holding its text, the type it is read with, when it is
    /// read, and `apply`, which reads it and puts the value where it goes.
    struct KeyRow {
        const std::string settings::*field;
        nimbrel::PreferenceType type;
        KeyRead when;
        void (*apply)(settings&);
    };
    static constexpr size_t KEY_COUNT = 25;
    /// The key table, in the start-up load's order.
    static const std::array<KeyRow, KEY_COUNT>& keyTable();
    /// Accepts every finite value (a key's check says why it refuses one, or null).
    static const char* anyValue(double) { return nullptr; }
    /// StoreDefault takes the default in place of a refused value at start-up.
    template <auto Field, auto Default, auto Store, auto Check = anyValue, auto StoreDefault = Store>
    static KeyRow keyRow(KeyRead when);

    nimbrel::WallpaperHost* host() const;
    WeatherData& record();
    void applyMoonPlacement(int32_t placement);
    void subscribeAll(bool subscribe);

    friend struct SettingsTestAccess;
};

} // namespace Nimbrel
