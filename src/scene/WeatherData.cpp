#include "scene/WeatherData.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Convert.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/FieldCodecs.h"
#include "platform/engine/Format.h"
#include "platform/engine/Graphics.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/sky/SkySystem.h"
#include "platform/sky/SunShafts.h"
#include "scene/WeatherManager.h"
#include "scene/settings.h"
#include "utils/Constants.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace Nimbrel {

using namespace nimbrel;

NIMBREL_DEFINE_COMPONENT(WeatherData, "WeatherData")

void WeatherData::describe(Fields<WeatherData>& f) {
    f.pub<&WeatherData::temperature>("temperature");
    f.pub<&WeatherData::sunriseTime>("sunriseTime");
    f.pub<&WeatherData::sunsetTime>("sunsetTime");
    f.pub<&WeatherData::windspeed>("windspeed");
    f.pub<&WeatherData::winddegrees>("winddegrees");
    f.pub<&WeatherData::latitude>("latitude");
    f.pub<&WeatherData::longitude>("longitude");
    f.pub<&WeatherData::mGmtOffset>("mGmtOffset");
    f.pub<&WeatherData::cloudsAmount>("cloudsAmount");
    f.pub<&WeatherData::weatherCondition>("weatherCondition");
    f.priv<&WeatherData::currentWeatherCondition>("currentWeatherCondition");
    f.pub<&WeatherData::precipitationValue>("precipitationValue");
    f.priv<&WeatherData::currentPrecipitationAmount>("currentPrecipitationAmount");
    f.pub<&WeatherData::timeMode>("timeMode");
    f.pub<&WeatherData::timeFormat>("timeFormat");
    f.pub<&WeatherData::positionMode>("positionMode");
    f.pub<&WeatherData::degreesMode>("degreesMode");
    f.pub<&WeatherData::_showSnow>("_showSnow");
    f.pub<&WeatherData::graphicsDetailQuality>("graphicsDetailQuality");
    f.pub<&WeatherData::currentGraphicsDetailQuality>("currentGraphicsDetailQuality");
    f.pub<&WeatherData::_godRaysMode>("_godRaysMode");
    f.priv<&WeatherData::originalWidth>("originalWidth");
    f.priv<&WeatherData::originalHeight>("originalHeight");
    f.priv<&WeatherData::adjustedWidth>("adjustedWidth");
    f.priv<&WeatherData::adjustedHeight>("adjustedHeight");
    f.pub<&WeatherData::_sky>("_sky");
    f.pub<&WeatherData::_animation>("_animation");
    f.pub<&WeatherData::_weather>("_weather");
    f.pub<&WeatherData::_GodRays>("_GodRays");
    f.pub<&WeatherData::_Settings>("_Settings");
    f.pub<&WeatherData::canvas>("canvas");
    f.pub<&WeatherData::uiCamera>("uiCamera");
    f.pub<&WeatherData::terrain>("terrain");
    f.pub<&WeatherData::materials>("materials");
    f.pub<&WeatherData::TERRAIN_OVERRIDE>("TERRAIN_OVERRIDE");
    f.pub<&WeatherData::currentMaterial>("currentMaterial");
    f.priv<&WeatherData::_orientation>("_orientation");
    f.pub<&WeatherData::windDirectionString>("windDirectionString");
    f.priv<&WeatherData::_pendingResolution>("_pendingResolution");
}

namespace {

using Utils::Constants;

constexpr int64_t MS_PER_HOUR = 3'600'000;

// Compass labels of the wind direction, one for each 22.5 degrees from north; the last
// covers 315 to 360 degrees. The Android side's labels: there is no "SSW", and from 202.5
// degrees on each range carries the name of the direction at its upper end.
constexpr std::string_view WIND_LABELS[] = {"N", "NNE", "NE",  "ENE", "E",   "ESE", "SE", "SSE",
                                            "S", "SW",  "WSW", "W",   "WNW", "NW",  "NNW"};

struct ResolutionLevel {
    int32_t level, width, height;
};
// Render sizes, portrait-shaped (width the smaller side).
constexpr ResolutionLevel RESOLUTION_LEVELS[] = {
    {0, 720, 1280}, {1, 1080, 1920}, {2, 1440, 2560}, {3, 360, 640}, {11, 800, 1280}, {22, 1200, 1920},
};
const ResolutionLevel* resolutionLevel(int32_t level) {
    for (const ResolutionLevel& l : RESOLUTION_LEVELS)
        if (l.level == level) return &l;
    return nullptr;
}
// Screens whose sides add up to no more than this keep their own size.
constexpr int32_t SMALL_SCREEN_SUM = 2000;

struct DetailRow {
    SkyQuality sky;
    DetailQuality clouds, stars, mesh;
};
constexpr DetailRow DETAIL_ROWS[] = {
    {SkyQuality::PerVertex, DetailQuality::Medium, DetailQuality::Low, DetailQuality::Low},
    {SkyQuality::PerVertex, DetailQuality::High, DetailQuality::Low, DetailQuality::Medium},
    {SkyQuality::PerVertex, DetailQuality::High, DetailQuality::Low, DetailQuality::Medium},
    {SkyQuality::PerVertex, DetailQuality::High, DetailQuality::Medium, DetailQuality::High},
};

// The calendar the record's date-times may reach: years 1 to 9999.
const int64_t FIRST_MS = daysFromCivil(1, 1, 1) * 86'400'000;
const int64_t LAST_MS = daysFromCivil(10000, 1, 1) * 86'400'000 - 1;

} // namespace

// --- record setters ----------------------------------------------------------------------

void WeatherData::setTemperatureModeSetting(const std::string& value) {
    degreesMode = parseInt32(value);
}

void WeatherData::setTimeFormat(const std::string& value) {
    timeFormat = parseInt32(value);
}

void WeatherData::setWindDegrees(float value) {
    winddegrees = value;
    if (!(value >= 0.0f && value <= 360.0f)) return; // not a direction: the label stays
    size_t i = 0;
    while (i + 1 < std::size(WIND_LABELS) && value >= static_cast<float>(i + 1) * 22.5f)
        ++i;
    windDirectionString.assign(WIND_LABELS[i]);
}

void WeatherData::setCurrentTime(float hour) {
    need(_sky, "_sky").setHour(hour);
}
void WeatherData::setDayIntensity(float v) {
    need(_sky, "_sky").dayIntensity = v;
}
void WeatherData::setRayleigh(float v) {
    need(_sky, "_sky").rayleighMultiplier = v;
}
void WeatherData::setMieMultiplier(float v) {
    need(_sky, "_sky").mieMultiplier = v;
}
void WeatherData::setBrightness(float v) {
    need(_sky, "_sky").atmosphereBrightness = v;
}
void WeatherData::setContrast(float v) {
    need(_sky, "_sky").atmosphereContrast = v;
}
void WeatherData::setFogginess(float v) {
    need(_sky, "_sky").fogginess = v;
}

// --- lifecycle ---------------------------------------------------------------------------

void WeatherData::onStart() {
    init();
}

void WeatherData::init() {
    const Screen& screen = engine().screen();
    if (originalHeight == -1) originalHeight = screen.height();
    if (originalWidth == -1) originalWidth = screen.width();
    need(_weather, "_weather").disableCloudEnum = true;
    // The start-up load asks for the stored level before the screen was measured; apply it
    // now, so that the user's resolution holds from the first frame and not only after the
    // preference next changes.
    if (_pendingResolution != -1) {
        const int32_t level = _pendingResolution;
        _pendingResolution = -1;
        const ScreenOrientation held = screen.orientation();
        if (held == ScreenOrientation::Portrait || held == ScreenOrientation::LandscapeLeft ||
            held == ScreenOrientation::LandscapeRight)
            setResolution(level);
        else if (const ResolutionLevel* found = resolutionLevel(level);
                 found && originalWidth + originalHeight > SMALL_SCREEN_SUM) {
            // Upside down, lying flat or rotating: the device shows no shape yet, and applying
            // the size now would give a portrait device a landscape one. The first frame held
            // in portrait or landscape applies it (no orientation has been applied yet).
            adjustedWidth = found->width;
            adjustedHeight = found->height;
        }
    }
}

// --- time helpers ------------------------------------------------------------------------

DateTime WeatherData::dateTimefromMS(int64_t milliSec, int32_t GMToffset) const {
    // Hours times 3,600,000 in 64 bits: an offset beyond 596 hours would wrap in 32 bits and
    // land the time weeks away instead of being an offset at all.
    const int64_t shift =
        static_cast<int64_t>(GMToffset) * MS_PER_HOUR + static_cast<int64_t>(mGmtOffset) * MS_PER_HOUR;
    int64_t ms = 0;
    if (__builtin_add_overflow(milliSec, shift, &ms) || ms < FIRST_MS || ms > LAST_MS)
        throw std::out_of_range("the instant " + std::to_string(milliSec) + " ms shifted by " +
                                std::to_string(shift) + " ms is outside the calendar");
    return DateTime::fromUnixMilliseconds(ms);
}

// Wall-clock times of the weather location: the sky's UTC offset is the record's own (the
// driver sets it every frame), so passing it as extra hours would count it twice.
std::string WeatherData::getSunriseTimeString(int32_t mode) const {
    return formatDateTime(dateTimefromMS(sunriseTime, 0), mode == TIME_24 ? "HH:mm" : "hh:mm tt");
}

std::string WeatherData::getSunsetTimeString(int32_t mode) const {
    return formatDateTime(dateTimefromMS(sunsetTime, 0), mode == TIME_24 ? "HH:mm" : "hh:mm tt");
}

// --- per-frame driver --------------------------------------------------------------------

void WeatherData::onFrame() {
    if (need(_Settings, "_Settings").DEBUG) updateDebug(true);

    switch (engine().screen().orientation()) {
    case ScreenOrientation::Portrait:
        adjustScreenDimens(PORTRAIT);
        break;
    case ScreenOrientation::LandscapeLeft:
    case ScreenOrientation::LandscapeRight:
        adjustScreenDimens(LANDSCAPE);
        break;
    default:
        break;
    }

    const DateTime now = engine().now();
    SkySystem& sky = need(_sky, "_sky");
    sky.utcOffset = static_cast<float>(mGmtOffset);
    if (!sky.timeOverride) sky.dateTime = now;
    if (!sky.positionOverride) {
        sky.latitude = latitude;
        sky.longitude = longitude;
    }

    if (weatherCondition != currentWeatherCondition || precipitationValue != currentPrecipitationAmount) {
        currentWeatherCondition = weatherCondition;
        currentPrecipitationAmount = precipitationValue;
        resetWeatherConditions();
        updateWeatherCondition();
    }

    WindAnimation& wind = need(_animation, "_animation");
    wind.windSpeed = windspeed;
    wind.windDegrees = winddegrees;

    need(_weather, "_weather").cloudCoverage = cloudsAmount / 100.0f;

    if (graphicsDetailQuality != currentGraphicsDetailQuality) {
        currentGraphicsDetailQuality = graphicsDetailQuality;
        updateGraphicsQuality();
    }

    updateFilters();
    updateTerrain(graphicsDetailQuality);
}

void WeatherData::updateSkyColors() {
    SkySystem& sky = need(_sky, "_sky");
    const DateTime now = sky.dateTime;
    const DateTime dawnStart = dateTimefromMS(sunriseTime, 0);
    const DateTime dawnEnd = dateTimefromMS(sunriseTime, 3);
    const DateTime duskStart = dateTimefromMS(sunsetTime, -1);
    const DateTime duskEnd = dateTimefromMS(sunsetTime, 1);

    struct Preset {
        float rayleigh, mie, brightness, contrast, directionality;
    };
    static constexpr Preset DAWN{2.0f, 1.6f, 1.0f, 1.2f, 0.8f};
    static constexpr Preset DUSK{2.0f, 1.0f, 1.0f, 1.3f, 0.7f};
    static constexpr Preset DAY_AND_NIGHT{1.0f, 1.0f, 1.0f, 1.0f, 0.7f};
    const Preset& p = (dawnStart <= now && now < dawnEnd)   ? DAWN
                      : (duskStart <= now && now < duskEnd) ? DUSK
                                                            : DAY_AND_NIGHT;
    if (sky.atmosphereOverride) return;
    sky.rayleighMultiplier = p.rayleigh;
    sky.mieMultiplier = p.mie;
    sky.atmosphereBrightness = p.brightness;
    sky.atmosphereContrast = p.contrast;
    sky.atmosphereDirectionality = p.directionality;
}

// --- condition mapping -------------------------------------------------------------------

void WeatherData::resetWeatherConditions() {
    WeatherManager& w = need(_weather, "_weather");
    w.Rain = RainType::None;
    w.Sleet = SleetType::None;
    w.Hail = HailType::None;
    w.Snow = SnowType::None;
    w.Atmosphere = AtmosphereType::Clear;
    w.Clouds = CloudType::None;
    w.Lightning = LightningType::None;
}

void WeatherData::updateWeatherCondition() {
    const bool debug = need(_Settings, "_Settings").DEBUG;
    Log& log = engine().log();
    auto trace = [&](std::string_view line) {
        if (debug) log.info(line);
    };
    trace("updateWeatherCondition()");
    WeatherManager& w = need(_weather, "_weather");
    auto storm = [&](RainType rain, LightningType lightning) {
        w.Atmosphere = AtmosphereType::Storm;
        w.Rain = rain;
        w.Lightning = lightning;
    };

    switch (weatherCondition) {
    case Constants::SNOW:
        trace("updateWeatherCondition() SNOW");
        switch (precipitationValue) {
        case Constants::LIGHT_SNOW:
            trace("updateWeatherCondition() LIGHT");
            w.Snow = SnowType::Light;
            break;
        case Constants::MODERATE_SNOW:
            trace("updateWeatherCondition() MODERATE");
            w.Snow = SnowType::Moderate;
            break;
        case Constants::HEAVY_SNOW:
            trace("updateWeatherCondition() HEAVY");
            w.Snow = SnowType::Heavy;
            break;
        default:
            break;
        }
        break;
    case Constants::SLEET:
        trace("updateWeatherCondition() Sleet");
        w.Sleet = SleetType::Heavy;
        break;
    case Constants::SHOWER_SLEET:
    case Constants::HEAVY_INTENSITY_DRIZZLE:
    case Constants::HEAVY_INTENSITY_DRIZZLE_RAIN:
    case Constants::HEAVY_SHOWER_RAIN_AND_DRIZZLE:
        w.Rain = RainType::Heavy;
        break;
    case Constants::LIGHT_RAIN_SNOW:
    case Constants::LIGHT_INTENSITY_DRIZZLE:
    case Constants::LIGHT_INTENSITY_DRIZZLE_RAIN:
        w.Rain = RainType::Light;
        break;
    case Constants::RAIN_SNOW:
    case Constants::DRIZZLE:
    case Constants::DRIZZLE_RAIN:
    case Constants::SHOWER_RAIN_AND_DRIZZLE:
    case Constants::SHOWER_DRIZZLE:
        w.Rain = RainType::Moderate;
        break;
    // Snow showers snow: the Android side reports them in the condition code alone, with no
    // snow intensity, so the shower's strength is the snow's.
    case Constants::LIGHT_SHOWER_SNOW:
        w.Snow = SnowType::Light;
        break;
    case Constants::SHOWER_SNOW:
        w.Snow = SnowType::Moderate;
        break;
    case Constants::HEAVY_SHOWER_SNOW:
        w.Snow = SnowType::Heavy;
        break;
    case Constants::FOG:
        w.Atmosphere = AtmosphereType::Fog;
        break;
    case Constants::MIST:
    case Constants::HAZE:
        w.Atmosphere = AtmosphereType::Mist;
        break;
    // Volcanic ash hangs in the air as a grey pall: the smoke atmosphere is the nearest look.
    case Constants::SMOKE:
    case Constants::VOLCANIC_ASH:
        w.Atmosphere = AtmosphereType::Smoke;
        break;
    case Constants::SAND:
    case Constants::SAND_WHIRLS:
        w.Atmosphere = AtmosphereType::Sand;
        break;
    case Constants::DUST:
        w.Atmosphere = AtmosphereType::Dust;
        break;
    case Constants::SQUALLS:
    case Constants::COLD:
    case Constants::HOT:
    case Constants::WINDY:
    case Constants::CALM:
    case Constants::LIGHT_BREEZE:
    case Constants::GENTLE_BREEZE:
    case Constants::MODERATE_BREEZE:
    case Constants::FRESH_BREEZE:
    case Constants::STRONG_BREEZE:
    case Constants::HIGH_WIND:
    case Constants::CLEAR:
        w.Atmosphere = AtmosphereType::Clear;
        break;
    case Constants::TORNADO:
    case Constants::HURRICANE:
        w.Atmosphere = AtmosphereType::Storm;
        break;
    case Constants::TROPICAL_STORM:
    case Constants::VIOLENT_STORM:
    case Constants::THUNDERSTORM_WITH_HEAVY_RAIN:
    case Constants::THUNDERSTORM_WITH_HEAVY_DRIZZLE:
        storm(RainType::Heavy, LightningType::Heavy);
        break;
    case Constants::HAIL:
        w.Hail = HailType::Moderate;
        break;
    case Constants::GALE:
    case Constants::SEVERE_GALE:
    case Constants::STORM:
    case Constants::THUNDERSTORM_WITH_RAIN:
    case Constants::THUNDERSTORM_WITH_DRIZZLE:
        storm(RainType::Moderate, LightningType::Moderate);
        break;
    case Constants::RAIN:
        trace("updateWeatherCondition() Rain");
        switch (precipitationValue) {
        case Constants::VERY_LIGHT_RAIN:
            trace("updateWeatherCondition() VERY_LIGHT");
            w.Rain = RainType::VeryLight;
            break;
        case Constants::LIGHT_RAIN:
            trace("updateWeatherCondition() LIGHT");
            w.Rain = RainType::Light;
            break;
        case Constants::MODERATE_RAIN:
            trace("updateWeatherCondition() MODERATE");
            w.Rain = RainType::Moderate;
            break;
        case Constants::HEAVY_RAIN:
            trace("updateWeatherCondition() HEAVY");
            w.Rain = RainType::Heavy;
            break;
        case Constants::VERY_HEAVY_RAIN:
            trace("updateWeatherCondition() VERY HEAVY");
            w.Rain = RainType::VeryHeavy;
            break;
        // Extreme rain is at least very heavy rain, the heaviest the effects show.
        case Constants::EXTREME_RAIN:
            trace("updateWeatherCondition() EXTREME");
            w.Rain = RainType::VeryHeavy;
            break;
        default:
            break;
        }
        break;
    case Constants::THUNDERSTORM_WITH_LIGHT_RAIN:
        storm(RainType::Light, LightningType::Light);
        break;
    case Constants::LIGHT_THUNDERSTORM:
        storm(RainType::None, LightningType::Light);
        break;
    case Constants::THUNDERSTORM:
    case Constants::RAGGED_THUNDERSTORM:
        storm(RainType::None, LightningType::Moderate);
        break;
    case Constants::HEAVY_THUNDERSTORM:
        storm(RainType::None, LightningType::Heavy);
        break;
    case Constants::THUNDERSTORM_WITH_LIGHT_DRIZZLE:
        storm(RainType::Light, LightningType::Moderate);
        break;
    default:
        // The cloud conditions, the numbers that are no condition and those outside the table:
        // the cloud cover comes from the cloud amount, so calm weather stays.
        break;
    }
}

// --- detail level, god rays, terrain -----------------------------------------------------

void WeatherData::updateGraphicsQuality() {
    const int32_t level = graphicsDetailQuality;
    if (level < Constants::GRAPHICS_DETAIL_LOW || level > Constants::GRAPHICS_DETAIL_ULTRA) return;
    const DetailRow& row = DETAIL_ROWS[level];
    SkySystem& sky = need(_sky, "_sky");
    sky.skyQuality = row.sky;
    sky.cloudQuality = row.clouds;
    sky.starQuality = row.stars;
    sky.meshQuality = row.mesh;
    setGodRayQuality(level);
    updateTerrain(level);
}

void WeatherData::setGodRayQuality(int32_t quality) {
    if (quality < Constants::GRAPHICS_DETAIL_LOW || quality > Constants::GRAPHICS_DETAIL_ULTRA) return;
    need(_GodRays, "_GodRays").resolution =
        quality == Constants::GRAPHICS_DETAIL_ULTRA ? SunShaftsResolution::High : SunShaftsResolution::Low;
}

void WeatherData::updateFilters() {
    need(_GodRays, "_GodRays").setEnabled(_godRaysMode);
}

void WeatherData::updateTerrain(int32_t quality) {
    // Snow or grass by the snow flag, plainer at the lower levels. Grass in every month: a
    // terrain that keeps a snow material through the summer after snow went off is wrong.
    if (!TERRAIN_OVERRIDE && quality >= Constants::GRAPHICS_DETAIL_LOW &&
        quality <= Constants::GRAPHICS_DETAIL_ULTRA) {
        const int32_t look = std::min(quality, Constants::GRAPHICS_DETAIL_HIGH);
        currentMaterial = (_showSnow ? MAT_SNOW : MAT_GRASS) + look;
    }
    SceneObject& t = need(terrain, "terrain");
    Renderer* renderer = t.getComponent<Renderer>();
    if (!renderer) throw MissingReferenceError("the terrain object \"" + t.name() + "\" has no renderer");
    if (currentMaterial < 0 || static_cast<size_t>(currentMaterial) >= materials.size())
        throw IndexError("terrain material " + std::to_string(currentMaterial) + " is outside the " +
                         std::to_string(materials.size()) + " materials");
    renderer->setMaterial(materials[static_cast<size_t>(currentMaterial)]);
}

// --- screen ------------------------------------------------------------------------------

void WeatherData::setResolution(int32_t value) {
    Screen& screen = engine().screen();
    if (originalWidth + originalHeight <= SMALL_SCREEN_SUM) {
        // Portrait-shaped like the preset sizes, so that the landscape swap gives a landscape size.
        adjustedWidth = std::min(screen.width(), screen.height());
        adjustedHeight = std::max(screen.width(), screen.height());
        if (originalWidth == -1 || originalHeight == -1) _pendingResolution = value;
        return;
    }
    const ResolutionLevel* found = resolutionLevel(value);
    if (!found) return;
    adjustedWidth = found->width;
    adjustedHeight = found->height;
    if (screen.orientation() == ScreenOrientation::Portrait)
        screen.setResolution(adjustedWidth, adjustedHeight, true);
    else
        screen.setResolution(adjustedHeight, adjustedWidth, true);
    if (need(_Settings, "_Settings").DEBUG)
        engine().log().info("SCREEN RESOLUTION CHANGED :  w: " + std::to_string(adjustedWidth) +
                            " h: " + std::to_string(adjustedHeight));
}

void WeatherData::adjustScreenDimens(int32_t orientation) {
    if (orientation == _orientation) return;
    Screen& screen = engine().screen();
    // A size never stored (-1) must not reach the screen: it keeps its own size then.
    auto apply = [&](int32_t w, int32_t h) {
        if (w > 0 && h > 0) screen.setResolution(w, h, true);
    };
    if (orientation == LANDSCAPE) {
        screen.setOrientation(ScreenOrientation::LandscapeLeft);
        apply(adjustedHeight, adjustedWidth);
        _orientation = LANDSCAPE;
    } else if (orientation == PORTRAIT) {
        screen.setOrientation(ScreenOrientation::Portrait);
        apply(adjustedWidth, adjustedHeight);
        _orientation = PORTRAIT;
    }
}

// --- debug display -----------------------------------------------------------------------

void WeatherData::updateDebug(bool enabled) {
    need(canvas, "canvas").setActive(enabled);
    need(uiCamera, "uiCamera").setActive(enabled);
    // Found by its registered name: the overlay lives in the debug layer, above this one.
    Camera* camera = engine().mainCamera();
    if (!camera) throw MissingReferenceError("there is no main camera for the frame-time overlay");
    Component* overlay = camera->object().getComponent("FPSDisplay");
    if (!overlay)
        throw MissingReferenceError("the main camera \"" + camera->object().name() + "\" has no FPSDisplay");
    overlay->setEnabled(enabled);
}

} // namespace Nimbrel
