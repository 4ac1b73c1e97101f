#include "scene/settings.h"

#include "platform/engine/Convert.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/FieldCodecs.h"
#include "platform/host/WallpaperHost.h"
#include "platform/sky/SkySystem.h"
#include "scene/CameraFollowSun.h"
#include "scene/WeatherData.h"
#include "utils/Constants.h"

#include <cmath>
#include <type_traits>

namespace Nimbrel {

using namespace nimbrel;

NIMBREL_DEFINE_COMPONENT(settings, "settings")

namespace {
template <auto Key>
FieldValue keyText(const settings& s) {
    return FieldValue::ofString(s.*Key);
}
} // namespace

void settings::describe(Fields<settings>& f) {
    f.pub<&settings::DEBUG>("DEBUG");
    f.pub<&settings::camScript>("camScript");
    f.pub<&settings::_sky>("_sky");
    f.pub<&settings::_weatherData>("_weatherData");
    f.priv<&settings::defSunrise>("defSunrise");
    f.priv<&settings::defSunset>("defSunset");
    f.priv<&settings::defLatitude>("defLatitude");
    f.priv<&settings::defLongitude>("defLongitude");
    f.priv<&settings::defTemperature>("defTemperature");
    f.priv<&settings::defWindspeed>("defWindspeed");
    f.priv<&settings::defWinddegrees>("defWinddegrees");
    f.priv<&settings::defGmtOffset>("defGmtOffset");
    f.priv<&settings::defCloudsamount>("defCloudsamount");
    f.priv<&settings::defWeatherCondition>("defWeatherCondition");
    f.priv<&settings::defPrecip>("defPrecip");
    f.priv<&settings::defMoonPosition>("defMoonPosition");
    f.priv<&settings::defOffsetMode>("defOffsetMode");
    f.priv<&settings::kDefaultFramesPerSecondValue>("kDefaultFramesPerSecondValue");
    f.priv<&settings::kDefaultQualityLevelValue>("kDefaultQualityLevelValue");
    f.priv<&settings::defResolutionKey>("defResolutionKey");
    f.priv<&settings::defDetailQuality>("defDetailQuality");
    f.priv<&settings::defGodrayMode>("defGodrayMode");
    f.priv<&settings::defShowSnow>("defShowSnow");
    f.priv<&settings::_applyExpensiveChanges>("_applyExpensiveChanges");
#define NIMBREL_KEY_FIELD(name) f.computed<&keyText<&settings::name>>(#name, false)
    NIMBREL_KEY_FIELD(_TIME_Sunrise_LongKey);
    NIMBREL_KEY_FIELD(_TIME_Sunset_LongKey);
    NIMBREL_KEY_FIELD(_TIME_GmtOffset_IntKey);
    NIMBREL_KEY_FIELD(_POSITION_Latitude_FloatKey);
    NIMBREL_KEY_FIELD(_POSITION_Longitude_FloatKey);
    NIMBREL_KEY_FIELD(_WEATHER_Temperature_IntKey);
    NIMBREL_KEY_FIELD(_WEATHER_WindSpeed_FloatKey);
    NIMBREL_KEY_FIELD(_WEATHER_WindDegrees_FloatKey);
    NIMBREL_KEY_FIELD(_WEATHER_CloudsAmount_FloatKey);
    NIMBREL_KEY_FIELD(_WEATHER_Condition_IntKey);
    NIMBREL_KEY_FIELD(_WEATHER_precip_IntKey);
    NIMBREL_KEY_FIELD(_GENERAL_TimeMode_BoolKey);
    NIMBREL_KEY_FIELD(_GENERAL_TimeFormat_Stringkey);
    NIMBREL_KEY_FIELD(_GENERAL_PositionMode_BoolKey);
    NIMBREL_KEY_FIELD(_GENERAL_DegreesMode_StringKey);
    NIMBREL_KEY_FIELD(_GENERAL_MoonPlacement_StringKey);
    NIMBREL_KEY_FIELD(_GENERAL_OffsetMode_BoolKey);
    NIMBREL_KEY_FIELD(_GENERAL_ShowSnow_BoolKey);
    NIMBREL_KEY_FIELD(_qualitySettingsIndexPreferencesKey);
    NIMBREL_KEY_FIELD(_framesPerSecondPreferencesKey);
    NIMBREL_KEY_FIELD(_GRAPHICS_DetailQuality_StringKey);
    NIMBREL_KEY_FIELD(_GRAPHICS_Resolution_StringKey);
    NIMBREL_KEY_FIELD(_GRAPHICS_GodRaysMode_BoolKey);
    NIMBREL_KEY_FIELD(_GENERAL_DebugAtmosphere_BoolKey);
    NIMBREL_KEY_FIELD(_GENERAL_Debug_BoolKey);
#undef NIMBREL_KEY_FIELD
    f.pub<&settings::currentQuality>("currentQuality");
    f.pub<&settings::currentFPS>("currentFPS");
    f.pub<&settings::_savedQualitySettingsIndex>("_savedQualitySettingsIndex");
    f.pub<&settings::_savedFramesPerSecond>("_savedFramesPerSecond");
    f.priv<&settings::_waitingForQualitySettingsUpdate>("_waitingForQualitySettingsUpdate");
}

// --- the key table ------------------------------------------------------------------------

namespace {

// Typed reads that fall back to the default when the wallpaper runs without a host. A string
// key holds an integer in text form; its conversion error names the key.
bool read(const WallpaperHost* h, const std::string& key, bool fallback) {
    return h ? h->getBool(key, fallback) : fallback;
}
int32_t read(const WallpaperHost* h, const std::string& key, int32_t fallback) {
    return h ? h->getInt(key, fallback) : fallback;
}
int64_t read(const WallpaperHost* h, const std::string& key, int64_t fallback) {
    return h ? h->getLong(key, fallback) : fallback;
}
float read(const WallpaperHost* h, const std::string& key, float fallback) {
    return h ? h->getFloat(key, fallback) : fallback;
}
int32_t read(const WallpaperHost* h, const std::string& key, const std::string& fallback) {
    const std::string text = h ? h->getString(key, fallback) : fallback;
    try {
        return parseInt32(text);
    } catch (const FormatError& e) {
        throw FormatError("preference \"" + key + "\": " + e.what());
    }
}

// The store type follows from the default's type, so a key cannot be read with one type and
// listed with another.
template <class D>
constexpr PreferenceType storeType() {
    if constexpr (std::is_same_v<D, bool>)
        return PreferenceType::Bool;
    else if constexpr (std::is_same_v<D, int32_t>)
        return PreferenceType::Int;
    else if constexpr (std::is_same_v<D, int64_t>)
        return PreferenceType::Long;
    else if constexpr (std::is_same_v<D, float>)
        return PreferenceType::Float;
    else {
        static_assert(std::is_same_v<D, std::string>, "a key's default is bool, int, long, float or text");
        return PreferenceType::String;
    }
}

/// A default is a default-settings field or a function of the component (a fixed value).
template <auto Default>
decltype(auto) defaultOf(const settings& s) {
    if constexpr (std::is_member_object_pointer_v<decltype(Default)>)
        return (s.*Default);
    else
        return Default(s);
}

// Values the scene cannot use. A float that is not finite would spread through every frame
// that reads it (the cloud cover, the sun's place); a place off the globe or an offset beyond
// any time zone gives the sky nothing to show. Each check returns why the value is refused.
const char* latitudeRange(double v) {
    return std::abs(v) > 90.0 ? "is beyond 90 degrees of latitude" : nullptr;
}
const char* utcOffsetRange(double v) {
    return std::abs(v) > 48.0 ? "is beyond 48 hours of UTC offset" : nullptr;
}

template <auto Check, class V>
const char* refusal(const V& value) {
    if constexpr (std::is_floating_point_v<V>) {
        if (!std::isfinite(value)) return "is not a finite number";
    }
    if constexpr (std::is_arithmetic_v<V> && !std::is_same_v<V, bool>)
        return Check(static_cast<double>(value));
    else
        return nullptr;
}

template <class V>
std::string valueText(const V& value) {
    if constexpr (std::is_floating_point_v<V>)
        return codec::numberText(value);
    else
        return std::to_string(value);
}

} // namespace

template <auto Field, auto Default, auto Store, auto Check, auto StoreDefault>
settings::KeyRow settings::keyRow(KeyRead when) {
    using D = std::remove_cvref_t<decltype(defaultOf<Default>(std::declval<const settings&>()))>;
    return {Field, storeType<D>(), when, [](settings& s) {
                const auto put = []<auto To>(settings & to, const auto& v) {
                    if constexpr (std::is_member_object_pointer_v<decltype(To)>) {
                        // A field of the record, stored directly, of exactly the type read.
                        static_assert(std::is_same_v<std::remove_cvref_t<decltype(to.record().*To)>,
                                                     std::remove_cvref_t<decltype(v)>>);
                        to.record().*To = v;
                    } else
                        To(to, v);
                };
                // Read before storing: a text that does not convert leaves the destination alone.
                const auto value = read(s.host(), s.*Field, defaultOf<Default>(s));
                if constexpr (std::is_same_v<D, std::remove_const_t<decltype(value)>>) {
                    if (const char* why = refusal<Check>(value)) {
                        // While running, the value in use is the last good one; the start-up load
                        // has none yet, so it takes the default, as for a value of a wrong type.
                        const bool useDefault = s._loading && !refusal<Check>(defaultOf<Default>(s));
                        s.engine().log().warning(
                            "preference \"" + s.*Field + "\" = " + valueText(value) + " " + why +
                            (useDefault ? ": the default is used" : ": the last good value stays"));
                        if (useDefault) put.template operator()<StoreDefault>(s, defaultOf<Default>(s));
                        return;
                    }
                }
                put.template operator()<Store>(s, value);
            }};
}

const std::array<settings::KeyRow, settings::KEY_COUNT>& settings::keyTable() {
    using S = settings;
    using W = WeatherData;
    using enum KeyRead;
    // Fixed defaults that are not settings.
    constexpr auto on = [](const S&) { return true; };
    constexpr auto off = [](const S&) { return false; };
    constexpr auto one = [](const S&) { return std::string("1"); };
    static const std::array<KeyRow, KEY_COUNT> rows = {
        keyRow<&S::_TIME_Sunrise_LongKey, &S::defSunrise, &W::sunriseTime>(AtStartUp),
        keyRow<&S::_TIME_Sunset_LongKey, &S::defSunset, &W::sunsetTime>(AtStartUp),
        keyRow<&S::_WEATHER_Temperature_IntKey, &S::defTemperature, &W::temperature>(AtStartUp),
        keyRow<&S::_WEATHER_WindSpeed_FloatKey, &S::defWindspeed, &W::windspeed>(AtStartUp),
        // A refused direction stands for no known wind: the default number, and no label
        // from it, as a label would name a direction nobody gave.
        keyRow<&S::_WEATHER_WindDegrees_FloatKey, &S::defWinddegrees,
               [](S& s, float v) { s.record().setWindDegrees(v); }, anyValue, &W::winddegrees>(AtStartUp),
        keyRow<&S::_POSITION_Latitude_FloatKey, &S::defLatitude, &W::latitude, latitudeRange>(AtStartUp),
        keyRow<&S::_POSITION_Longitude_FloatKey, &S::defLongitude, &W::longitude>(AtStartUp),
        keyRow<&S::_TIME_GmtOffset_IntKey, &S::defGmtOffset, &W::mGmtOffset, utcOffsetRange>(AtStartUp),
        keyRow<&S::_WEATHER_CloudsAmount_FloatKey, &S::defCloudsamount, &W::cloudsAmount>(AtStartUp),
        keyRow<&S::_WEATHER_Condition_IntKey, &S::defWeatherCondition, &W::weatherCondition>(AtStartUp),
        keyRow<&S::_WEATHER_precip_IntKey, &S::defPrecip, &W::precipitationValue>(AtStartUp),
        keyRow<&S::_GENERAL_ShowSnow_BoolKey, &S::defShowSnow, &W::_showSnow>(AtStartUp),
        keyRow<&S::_GENERAL_TimeMode_BoolKey, on, &W::timeMode>(AtStartUp),
        keyRow<&S::_GENERAL_PositionMode_BoolKey, on, &W::positionMode>(AtStartUp),
        keyRow<&S::_GENERAL_DegreesMode_StringKey, one, &W::degreesMode>(AtStartUp),
        keyRow<&S::_GRAPHICS_DetailQuality_StringKey, &S::defDetailQuality, &W::graphicsDetailQuality>(
            AtStartUp),
        keyRow<&S::_GENERAL_TimeFormat_Stringkey, one, &W::timeFormat>(AtStartUp),
        keyRow<&S::_GRAPHICS_GodRaysMode_BoolKey, &S::defGodrayMode, &W::_godRaysMode>(AtStartUp),
        keyRow<&S::_GRAPHICS_Resolution_StringKey, &S::defResolutionKey,
               [](S& s, int32_t v) { s.record().setResolution(v); }>(AtStartUp),
        keyRow<&S::_GENERAL_OffsetMode_BoolKey, &S::defOffsetMode,
               [](S& s, bool v) { need(s.camScript, "camScript")._applyRotation = v; }>(AtStartUp),
        keyRow<&S::_GENERAL_MoonPlacement_StringKey, &S::defMoonPosition,
               [](S& s, int32_t v) { s.applyMoonPlacement(v); }>(AtStartUp),
        keyRow<&S::_framesPerSecondPreferencesKey, &S::kDefaultFramesPerSecondValue,
               [](S& s, int32_t v) { s.engine().setTargetFrameRate(v); }>(ByApply),
        keyRow<&S::_qualitySettingsIndexPreferencesKey, &S::kDefaultQualityLevelValue,
               [](S& s, int32_t v) {
                   s.engine().quality().setLevel(v, s._applyExpensiveChanges);
                   s.record().graphicsDetailQuality = v;
               }>(AtFrameEnd),
        keyRow<&S::_GENERAL_Debug_BoolKey, off,
               [](S& s, bool v) {
                   s.DEBUG = v;
                   s.record().updateDebug(s.DEBUG);
               }>(OnChange),
        // Its default is the flag itself, so a removed key leaves the flag as it is.
        keyRow<&S::_GENERAL_DebugAtmosphere_BoolKey,
               [](const S&) { return Utils::Constants::DEBUG_ATMOSPHERE; },
               [](S&, bool v) { Utils::Constants::DEBUG_ATMOSPHERE = v; }>(OnChange),
    };
    return rows;
}

const std::vector<settings::PreferenceKey>& settings::preferenceKeys() {
    static const settings texts;
    static const std::vector<PreferenceKey> keys = [] {
        std::vector<PreferenceKey> out;
        for (const KeyRow& row : keyTable())
            out.push_back({texts.*row.field, row.type});
        return out;
    }();
    return keys;
}

WallpaperHost* settings::host() const {
    return engine().service<WallpaperHost>();
}

WeatherData& settings::record() {
    return need(_weatherData, "_weatherData");
}

void settings::applyMoonPlacement(int32_t placement) {
    need(_sky, "_sky").moonPosition =
        placement == OPPOSITE ? MoonPosition::OppositeToSun : MoonPosition::Realistic;
}

// --- start-up load -------------------------------------------------------------------------

void settings::onCreate() {
    defGodrayMode = true;
    _savedQualitySettingsIndex = engine().quality().level();
    _savedFramesPerSecond = engine().targetFrameRate();
    currentQuality = engine().quality().level();
    currentFPS = engine().targetFrameRate();
    Apply();

    // In table order; each value lands before the next key is read, so a key that does not
    // convert leaves every later destination as it was. A scene without a record reads none.
    record();
    _loading = true;
    struct Loading {
        bool& flag;
        ~Loading() { flag = false; } // also when a key that does not convert ends the load
    } loading{_loading};
    for (const KeyRow& row : keyTable())
        if (row.when == KeyRead::AtStartUp) row.apply(*this);
}

// --- enabling ------------------------------------------------------------------------------

void settings::subscribeAll(bool subscribe) {
    WallpaperHost* h = host();
    if (!h) return;
    // One list for both directions, so that unsubscribing names exactly what was subscribed.
    auto both = [ subscribe, this ]<auto M>(auto& event) {
        if (subscribe)
            event.template subscribe<M>(*this);
        else
            event.template unsubscribe<M>(*this);
    };
    both.template operator()<&settings::LiveWallpaperOnVisibilityChanged>(h->visibilityChanged);
    both.template operator()<&settings::LiveWallpaperOnOffsetsChanged>(h->offsetsChanged);
    both.template operator()<&settings::LiveWallpaperOnIsPreviewChanged>(h->isPreviewChanged);
    both.template operator()<&settings::LiveWallpaperOnDesiredSizeChanged>(h->desiredSizeChanged);
    both.template operator()<&settings::LiveWallpaperOnPreferenceChanged>(h->preferenceChanged);
    both.template operator()<&settings::LiveWallpaperOnPreferenceActivityTriggered>(
        h->preferencesActivityTriggered);
    both.template operator()<&settings::LiveWallpaperOnCustomEventReceived>(h->customEventReceived);
}

void settings::onEnable() {
    subscribeAll(true);
    Apply();
}

void settings::onDisable() {
    subscribeAll(false);
    Revert();
}

// --- quality and frame rate ----------------------------------------------------------------

void settings::Apply() {
    for (const KeyRow& row : keyTable())
        if (row.when == KeyRead::ByApply) row.apply(*this);
    if (_waitingForQualitySettingsUpdate) return;
    _waitingForQualitySettingsUpdate = true;
    engine().startRoutine(*this, UpdateQualitySettings());
}

namespace {
// The engine drops a routine whose object is deactivated or destroyed before it resumes. The
// application would then never clear the scheduled flag and every later Apply would only set
// the frame rate; this guard clears it when the routine dies unresumed.
struct ScheduledFlag {
    bool& flag;
    bool resumed = false;
    ~ScheduledFlag() {
        if (!resumed) flag = false;
    }
};
} // namespace

Routine settings::UpdateQualitySettings() {
    ScheduledFlag scheduled{_waitingForQualitySettingsUpdate};
    co_await WaitForEndOfFrame{};
    scheduled.resumed = true;
    _waitingForQualitySettingsUpdate = false;
    // Disabled in the meantime: the engine has its own quality back and keeps it.
    if (!enabled()) co_return;
    for (const KeyRow& row : keyTable())
        if (row.when == KeyRead::AtFrameEnd) row.apply(*this);
}

Routine settings::UpdateQualitySettingsTest(int32_t quality) {
    co_await WaitForEndOfFrame{};
    _waitingForQualitySettingsUpdate = false;
    engine().quality().setLevel(quality, _applyExpensiveChanges);
}

void settings::Revert() {
    engine().quality().setLevel(_savedQualitySettingsIndex, true);
    engine().setTargetFrameRate(_savedFramesPerSecond);
}

// --- the host's events ---------------------------------------------------------------------

void settings::LiveWallpaperOnPreferenceChanged(const std::string& key) {
    // Exact, case-sensitive comparison; a key the table does not hold is ignored.
    for (const KeyRow& row : keyTable()) {
        if (key != this->*row.field) continue;
        if (row.when == KeyRead::AtFrameEnd)
            Apply(); // sets the frame rate again and schedules one application
        else
            row.apply(*this);
        return;
    }
}

void settings::LiveWallpaperOnVisibilityChanged(bool) {}
void settings::LiveWallpaperOnOffsetsChanged(Vec2, Vec2, glm::ivec2) {}
void settings::LiveWallpaperOnIsPreviewChanged(bool) {}
void settings::LiveWallpaperOnDesiredSizeChanged(int32_t, int32_t) {}
void settings::LiveWallpaperOnPreferenceActivityTriggered() {}
void settings::LiveWallpaperOnCustomEventReceived(const std::string&, const std::string&) {}
void settings::setOffsetEnabled(bool) {}

} // namespace Nimbrel
