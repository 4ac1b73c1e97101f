#include "debug/DebugMenuController.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/FieldCodecs.h"
#include "platform/engine/UI.h"
#include "platform/sky/SkySystem.h"
#include "scene/WeatherData.h"
#include "scene/WeatherManager.h"
#include "scene/settings.h"
#include "utils/Constants.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

using namespace nimbrel;
using namespace Nimbrel;

NIMBREL_DEFINE_COMPONENT(DebugMenuController, "DebugMenuController")

namespace {

/// A label's text from a decimal integer, without allocating.
void setInteger(Text& label, int64_t v) {
    char buf[24];
    const auto r = fmt::format_to_n(buf, sizeof buf, "{}", v);
    label.setText({buf, r.size});
}

/// A label's text from a number in the shortest general form with up to 7 significant
/// digits, as read-outs of single-precision values show them ("21.5", "0.3333333", "1E-05").
void setGeneral(Text& label, float v) {
    if (std::isnan(v)) return label.setText("NaN");
    if (std::isinf(v)) return label.setText(v > 0 ? "Infinity" : "-Infinity");
    char buf[32];
    const auto r = fmt::format_to_n(buf, sizeof buf, "{:.7G}", static_cast<double>(v + 0.0f)); // no "-0"
    label.setText({buf, r.size});
}

/// A weather preset: the effect states it forces. Snow and lightning are always written;
/// the atmosphere and rain only where a preset names them, so "Rain" keeps the atmosphere
/// there is and "Mist" keeps the rain.
struct WeatherPreset {
    bool writesAtmosphere;
    AtmosphereType atmosphere;
    bool writesRain;
    RainType rain;
    SnowType snow;
    LightningType lightning;
};
constexpr WeatherPreset WEATHER_PRESETS[] = {
    {true, AtmosphereType::Clear, true, RainType::None, SnowType::None, LightningType::None},
    {false, AtmosphereType::Clear, true, RainType::Heavy, SnowType::None, LightningType::None},
    {false, AtmosphereType::Clear, true, RainType::None, SnowType::Heavy, LightningType::None},
    {true, AtmosphereType::Storm, true, RainType::Heavy, SnowType::None, LightningType::Heavy},
    {true, AtmosphereType::Mist, false, RainType::None, SnowType::None, LightningType::None},
};

} // namespace

void DebugMenuController::describe(Fields<DebugMenuController>& f) {
    f.pub<&DebugMenuController::_sky>("_sky");
    f.pub<&DebugMenuController::_weatherData>("_weatherData");
    f.pub<&DebugMenuController::_weather>("_weather");
    f.pub<&DebugMenuController::_settings>("_settings");
    f.pub<&DebugMenuController::TIME_TEXT>("TIME_TEXT");
    f.pub<&DebugMenuController::OFFSET_TEXT>("OFFSET_TEXT");
    f.pub<&DebugMenuController::BUTTON_SHOW>("BUTTON_SHOW");
    f.pub<&DebugMenuController::BUTTON_CLOSE>("BUTTON_CLOSE");
    f.pub<&DebugMenuController::TOGGLE_DEBUG>("TOGGLE_DEBUG");
    f.pub<&DebugMenuController::TOGGLE_DEBUG_ATMOSPHERE>("TOGGLE_DEBUG_ATMOSPHERE");
    f.pub<&DebugMenuController::TOGGLE_TIME>("TOGGLE_TIME");
    f.pub<&DebugMenuController::TOGGLE_SUNRAYS>("TOGGLE_SUNRAYS");
    f.pub<&DebugMenuController::DROPDOWN_GRAPHICS>("DROPDOWN_GRAPHICS");
    f.pub<&DebugMenuController::DROPDOWN_GRAPHICS_DETAIL>("DROPDOWN_GRAPHICS_DETAIL");
    f.pub<&DebugMenuController::DROPDOWN_COLOR_SPACE>("DROPDOWN_COLOR_SPACE");
    f.pub<&DebugMenuController::DROPDOWN_WEATHER>("DROPDOWN_WEATHER");
    f.pub<&DebugMenuController::SLIDER_CLOUDS>("SLIDER_CLOUDS");
    f.pub<&DebugMenuController::SLIDER_TIME>("SLIDER_TIME");
    f.pub<&DebugMenuController::SLIDER_FPS>("SLIDER_FPS");
    f.pub<&DebugMenuController::PANEL>("PANEL");
    f.pub<&DebugMenuController::timeValueText>("timeValueText");
    f.pub<&DebugMenuController::cloudsAmountValueText>("cloudsAmountValueText");
    f.pub<&DebugMenuController::graphicsValueText>("graphicsValueText");
    f.pub<&DebugMenuController::detailsValueText>("detailsValueText");
    f.pub<&DebugMenuController::fpsValueText>("fpsValueText");
    f.pub<&DebugMenuController::colorSpaceValueText>("colorSpaceValueText");
}

void DebugMenuController::onStart() {
    _dateTimeText = std::make_unique<GeneralDateTimeText>(engine().locale());
    need(BUTTON_SHOW, "BUTTON_SHOW").onClick.add([this] { ButtonListener(BUTTON_SHOW_ID); });
    need(BUTTON_CLOSE, "BUTTON_CLOSE").onClick.add([this] { ButtonListener(BUTTON_CLOSE_ID); });

    need(TOGGLE_DEBUG, "TOGGLE_DEBUG").onValueChanged.add([this](bool v) {
        ToggleListener(DEBUG_TOGGLE_ID, v);
    });
    need(TOGGLE_DEBUG_ATMOSPHERE, "TOGGLE_DEBUG_ATMOSPHERE").onValueChanged.add([](bool) {});
    need(TOGGLE_TIME, "TOGGLE_TIME").onValueChanged.add([this](bool v) {
        ToggleListener(TIME_TOGGLE_ID, v);
    });
    need(TOGGLE_SUNRAYS, "TOGGLE_SUNRAYS").onValueChanged.add([this](bool v) {
        ToggleListener(SUNRAYS_TOGGLE_ID, v);
    });

    need(SLIDER_TIME, "SLIDER_TIME").onValueChanged.add([this](float v) {
        SliderListener(TIME_SLIDER_ID, v);
    });
    need(SLIDER_CLOUDS, "SLIDER_CLOUDS").onValueChanged.add([this](float v) {
        SliderListener(CLOUDS_SLIDER_ID, v);
    });
    need(SLIDER_FPS, "SLIDER_FPS").onValueChanged.add([this](float v) { SliderListener(FPS_SLIDER_ID, v); });

    need(DROPDOWN_GRAPHICS, "DROPDOWN_GRAPHICS").onValueChanged.add([this](int32_t v) {
        DropdownListener(GRAPHICS_DROPDOWN_ID, v);
    });
    need(DROPDOWN_GRAPHICS_DETAIL, "DROPDOWN_GRAPHICS_DETAIL").onValueChanged.add([this](int32_t v) {
        DropdownListener(GRAPHICS_DETAIL_DROPDOWN_ID, v);
    });
    need(DROPDOWN_COLOR_SPACE, "DROPDOWN_COLOR_SPACE").onValueChanged.add([this](int32_t v) {
        DropdownListener(COLOR_SPACE_DROPDOWN_ID, v);
    });
    need(DROPDOWN_WEATHER, "DROPDOWN_WEATHER").onValueChanged.add([this](int32_t v) {
        DropdownListener(WEATHER_DROPDOWN_ID, v);
    });

    // The listeners are wired, so each starting value that changes a control runs its handler.
    // The clouds slider works in percent and writes the record's cloud amount, so it starts
    // from that amount: the coverage is only derived from it by the sky driver's frames, and
    // a menu that starts before the first of them (its canvas active from the start) would
    // read a coverage of 0 and write 0% into the record.
    SLIDER_CLOUDS->setValue(need(_weatherData, "_weatherData").cloudsAmount);
    SLIDER_FPS->setValue(static_cast<float>(engine().targetFrameRate()));
    DROPDOWN_GRAPHICS->setValue(engine().quality().level());
    DROPDOWN_GRAPHICS_DETAIL->setValue(need(_weatherData, "_weatherData").graphicsDetailQuality);
}

void DebugMenuController::onFrame() {
    if (!need(_settings, "_settings").DEBUG) {
        object().setActive(false);
        return;
    }
    object().setActive(true);

    SkySystem& sky = need(_sky, "_sky");
    WeatherData& record = need(_weatherData, "_weatherData");
    need(TIME_TEXT, "TIME_TEXT").setText(_dateTimeText->format(sky.dateTime));
    setInteger(need(OFFSET_TEXT, "OFFSET_TEXT"), record.mGmtOffset);
    need(TOGGLE_TIME, "TOGGLE_TIME").setIsOn(need(record._sky, "_weatherData._sky").timeOverride);
    setGeneral(need(cloudsAmountValueText, "cloudsAmountValueText"),
               need(_weather, "_weather").cloudCoverage * 100.0f);
    need(SLIDER_TIME, "SLIDER_TIME").setValue(sky.hour());
    setGeneral(need(timeValueText, "timeValueText"), sky.hour());
    setInteger(need(fpsValueText, "fpsValueText"), engine().targetFrameRate());
    const auto& names = engine().quality().names();
    const int level = engine().quality().level();
    need(graphicsValueText, "graphicsValueText")
        .setText(level >= 0 && static_cast<size_t>(level) < names.size()
                     ? std::string_view(names[static_cast<size_t>(level)])
                     : "");
    setInteger(need(detailsValueText, "detailsValueText"), record.currentGraphicsDetailQuality);
}

void DebugMenuController::ButtonListener(int32_t id) {
    if (id == BUTTON_SHOW_ID)
        need(PANEL, "PANEL").setActive(true);
    else if (id == BUTTON_CLOSE_ID)
        need(PANEL, "PANEL").setActive(false);
}

void DebugMenuController::ToggleListener(int32_t id, bool value) {
    switch (id) {
    case SHOW_TOGGLE_ID:
        need(PANEL, "PANEL").setActive(value);
        break;
    case DEBUG_TOGGLE_ID:
        Utils::Constants::DEBUG = value;
        Utils::Constants::TEST_MODE = value;
        break;
    case TIME_TOGGLE_ID:
        need(_sky, "_sky").timeOverride = value;
        break;
    case SUNRAYS_TOGGLE_ID:
        need(_weatherData, "_weatherData").setGodRaysMode(value);
        break;
    default: // DEBUG_ATMOSPHERE_TOGGLE_ID and unknown ids
        break;
    }
}

void DebugMenuController::SliderListener(int32_t id, float value) {
    // A value that is no number would spoil the record or the sky; the last good one stays.
    if (!std::isfinite(value)) return;
    switch (id) {
    case CLOUDS_SLIDER_ID:
        need(_weatherData, "_weatherData").cloudsAmount = value;
        break;
    case TIME_SLIDER_ID: {
        // The refresh hands the sky's own hour back every frame; writing it again would only
        // round the sky's clock to the precision of a float hour (milliseconds).
        SkySystem& sky = need(_sky, "_sky");
        if (value != sky.hour()) sky.setHour(value);
        break;
    }
    case FPS_SLIDER_ID: {
        const double whole = std::clamp(std::trunc(static_cast<double>(value)),
                                        static_cast<double>(std::numeric_limits<int32_t>::min()),
                                        static_cast<double>(std::numeric_limits<int32_t>::max()));
        need(_settings, "_settings").currentFPS = static_cast<int32_t>(whole);
        break;
    }
    default:
        break;
    }
}

void DebugMenuController::DropdownListener(int32_t id, int32_t value) {
    const Canvas* canvas = Canvas::findActive(engine().scene());
    if (!canvas || !canvas->isActiveAndEnabled()) return;
    switch (id) {
    case GRAPHICS_DROPDOWN_ID:
        need(_settings, "_settings").currentQuality = value;
        break;
    case GRAPHICS_DETAIL_DROPDOWN_ID:
        need(_weatherData, "_weatherData").graphicsDetailQuality = value;
        break;
    case COLOR_SPACE_DROPDOWN_ID: {
        static constexpr SkyColorSpace SPACES[] = {SkyColorSpace::Automatic, SkyColorSpace::Linear,
                                                   SkyColorSpace::Gamma};
        static constexpr std::string_view NAMES[] = {"Auto", "Linear", "Gamma"};
        if (value < 0 || value > 2) break;
        need(_sky, "_sky").colorSpace = SPACES[value];
        need(colorSpaceValueText, "colorSpaceValueText").setText(NAMES[value]);
        break;
    }
    case WEATHER_DROPDOWN_ID:
        applyWeatherPreset(value);
        break;
    default:
        break;
    }
}

void DebugMenuController::applyWeatherPreset(int32_t preset) {
    if (preset < 0 || preset >= static_cast<int32_t>(std::size(WEATHER_PRESETS))) return;
    const WeatherPreset& p = WEATHER_PRESETS[preset];
    WeatherManager& w = need(_weather, "_weather");
    if (p.writesAtmosphere) w.Atmosphere = p.atmosphere;
    if (p.writesRain) w.Rain = p.rain;
    w.Snow = p.snow;
    w.Lightning = p.lightning;
}
