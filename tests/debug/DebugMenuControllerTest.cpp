#include "debug/DebugMenuController.h"

#include "platform/engine/Engine.h"
#include "platform/engine/UI.h"
#include "platform/sky/SkySystem.h"
#include "scene/WeatherData.h"
#include "scene/WeatherManager.h"
#include "scene/settings.h"
#include "utils/Constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace nimbrel;
using namespace Nimbrel;

class DebugMenuControllerTestAccess {
public:
    static void button(DebugMenuController& m, int32_t id) { m.ButtonListener(id); }
    static void dropdown(DebugMenuController& m, int32_t id, int32_t value) { m.DropdownListener(id, value); }
};

namespace {

using Access = DebugMenuControllerTestAccess;
using Menu = DebugMenuController;

// What the sky driver does with the clock: the sky follows the device clock unless its
// time-override flag is set. Runs before the menu, as the record does in the scene.
class ClockDriver : public Component {
    NIMBREL_COMPONENT(ClockDriver)
public:
    SkySystem* sky = nullptr;
    static void describe(Fields<ClockDriver>&) {}

protected:
    void onFrame() override {
        if (!sky->timeOverride) sky->dateTime = engine().now();
    }
};
NIMBREL_DEFINE_COMPONENT(ClockDriver, "ClockDriver")

/// The menu on its canvas with every control, and the components it acts on. The record, the
/// weather effects and the preference bridge sit on an inactive object: the menu only uses
/// their fields, so their own moments stay out of these tests.
EngineDesc inGermany() {
    EngineDesc d;
    d.locale = "de_DE";
    return d;
}

class MenuTest : public testing::Test {
protected:
    Engine engine{inGermany()};
    SceneObject& skyObject = engine.createObject("Sky");
    SkySystem& sky = skyObject.addComponent<SkySystem>();
    ClockDriver& driver = skyObject.addComponent<ClockDriver>();
    SceneObject& weatherObject = engine.createObject("Weather");
    WeatherData& record = weatherObject.addComponent<WeatherData>();
    WeatherManager& weather = weatherObject.addComponent<WeatherManager>();
    settings& prefs = weatherObject.addComponent<settings>();
    SceneObject& canvasObject = engine.createObject("DebugCanvas");
    Canvas& canvas = canvasObject.addComponent<Canvas>();
    Menu& menu = canvasObject.addComponent<Menu>();
    SceneObject& panel = engine.createObject("PANEL", &canvasObject);

    template <class T>
    T* control(const char* name, SceneObject* parent = nullptr) {
        return &engine.createObject(name, parent ? parent : &panel).addComponent<T>();
    }

    void SetUp() override {
        weatherObject.setActive(false);
        driver.sky = &sky;
        record._sky = &sky;
        menu._sky = &sky;
        menu._weatherData = &record;
        menu._weather = &weather;
        menu._settings = &prefs;
        menu.PANEL = &panel;
        menu.TIME_TEXT = control<Text>("TIME_TEXT", &canvasObject);
        menu.OFFSET_TEXT = control<Text>("OFFSET_TEXT", &canvasObject);
        menu.BUTTON_SHOW = control<Button>("BUTTON_SHOW", &canvasObject);
        menu.BUTTON_CLOSE = control<Button>("BUTTON_CLOSE");
        menu.TOGGLE_DEBUG = control<Toggle>("TOGGLE_DEBUG");
        menu.TOGGLE_DEBUG_ATMOSPHERE = control<Toggle>("TOGGLE_DEBUG_ATMOSPHERE");
        menu.TOGGLE_TIME = control<Toggle>("TOGGLE_TIME");
        menu.TOGGLE_SUNRAYS = control<Toggle>("TOGGLE_SUNRAYS");
        menu.DROPDOWN_GRAPHICS = dropdown("DROPDOWN_GRAPHICS", {"Low", "Medium", "High", "Ultra"}, 2);
        menu.DROPDOWN_GRAPHICS_DETAIL =
            dropdown("DROPDOWN_GRAPHICS_DETAIL", {"Low", "Medium", "High", "Ultra"}, 2);
        menu.DROPDOWN_COLOR_SPACE = dropdown("DROPDOWN_COLOR_SPACE", {"Auto", "Linear", "Gamma"}, 0);
        menu.DROPDOWN_WEATHER = dropdown("DROPDOWN_WEATHER", {"Clear", "Rain", "Snow", "Storm", "Mist"}, 0);
        menu.SLIDER_CLOUDS = slider("SLIDER_CLOUDS", 0, 100, 0);
        menu.SLIDER_TIME = slider("SLIDER_TIME", 0, 24, 12);
        menu.SLIDER_FPS = slider("SLIDER_FPS", 1, 60, 30);
        menu.timeValueText = control<Text>("timeValueText");
        menu.cloudsAmountValueText = control<Text>("cloudsAmountValueText");
        menu.graphicsValueText = control<Text>("graphicsValueText");
        menu.detailsValueText = control<Text>("detailsValueText");
        menu.fpsValueText = control<Text>("fpsValueText");
        menu.colorSpaceValueText = control<Text>("colorSpaceValueText");
        menu.colorSpaceValueText->text = "Auto";
        panel.setActive(false);
        prefs.DEBUG = true;
        Utils::Constants::DEBUG = Utils::Constants::DEBUG_ATMOSPHERE = Utils::Constants::TEST_MODE = false;
    }
    void TearDown() override {
        Utils::Constants::DEBUG = Utils::Constants::DEBUG_ATMOSPHERE = Utils::Constants::TEST_MODE = false;
    }

    Dropdown* dropdown(const char* name, std::vector<std::string> options, int32_t value) {
        Dropdown* d = control<Dropdown>(name);
        d->options = std::move(options);
        d->value = value;
        return d;
    }
    Slider* slider(const char* name, float lo, float hi, float value) {
        Slider* s = control<Slider>(name);
        s->minValue = lo;
        s->maxValue = hi;
        s->value = value;
        return s;
    }
};

// --- handlers --------------------------------------------------------------------------------

struct ToggleState {
    bool panel = false, debug = false, testMode = false, debugAtmosphere = false, timeOverride = false,
         godRays = false;
    bool operator==(const ToggleState&) const = default;
};

struct ToggleCase {
    const char* name;
    int32_t id;
    bool value;
    ToggleState expected;
};

class ToggleHandler : public MenuTest, public testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleHandler, SetsWhatTheIdentifierNames) {
    menu.ToggleListener(GetParam().id, GetParam().value);
    const ToggleState s{panel.activeSelf(),
                        Utils::Constants::DEBUG,
                        Utils::Constants::TEST_MODE,
                        Utils::Constants::DEBUG_ATMOSPHERE,
                        sky.timeOverride,
                        record._godRaysMode};
    EXPECT_EQ(s, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToggleHandler,
    testing::Values(ToggleCase{"show", Menu::SHOW_TOGGLE_ID, true, {.panel = true}},
                    ToggleCase{"showOff", Menu::SHOW_TOGGLE_ID, false, {}},
                    ToggleCase{"debug", Menu::DEBUG_TOGGLE_ID, true, {.debug = true, .testMode = true}},
                    ToggleCase{"debugAtmosphere", Menu::DEBUG_ATMOSPHERE_TOGGLE_ID, true, {}},
                    ToggleCase{"time", Menu::TIME_TOGGLE_ID, true, {.timeOverride = true}},
                    ToggleCase{"sunrays", Menu::SUNRAYS_TOGGLE_ID, true, {.godRays = true}},
                    ToggleCase{"unknown", 9, true, {}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(MenuTest, TogglesSwitchOffAgain) {
    for (int32_t id : {Menu::DEBUG_TOGGLE_ID, Menu::TIME_TOGGLE_ID, Menu::SUNRAYS_TOGGLE_ID}) {
        menu.ToggleListener(id, true);
        menu.ToggleListener(id, false);
    }
    EXPECT_FALSE(Utils::Constants::DEBUG);
    EXPECT_FALSE(Utils::Constants::TEST_MODE);
    EXPECT_FALSE(sky.timeOverride);
    EXPECT_FALSE(record._godRaysMode);
}

TEST_F(MenuTest, ButtonsOpenAndCloseThePanel) {
    Access::button(menu, Menu::BUTTON_SHOW_ID);
    EXPECT_TRUE(panel.activeSelf());
    Access::button(menu, 7);
    EXPECT_TRUE(panel.activeSelf());
    Access::button(menu, Menu::BUTTON_CLOSE_ID);
    EXPECT_FALSE(panel.activeSelf());
}

struct SliderState {
    float cloudsAmount = 50.0f, hour = 12.0f;
    int32_t fps = 0;
    bool operator==(const SliderState&) const = default;
};

struct SliderCase {
    const char* name;
    int32_t id;
    float value;
    SliderState expected;
};

class SliderHandler : public MenuTest, public testing::WithParamInterface<SliderCase> {};

TEST_P(SliderHandler, SetsWhatTheIdentifierNames) {
    record.cloudsAmount = 50.0f;
    sky.setHour(12.0f);
    menu.SliderListener(GetParam().id, GetParam().value);
    EXPECT_EQ((SliderState{record.cloudsAmount, sky.hour(), prefs.currentFPS}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SliderHandler,
    testing::Values(SliderCase{"clouds", Menu::CLOUDS_SLIDER_ID, 37.5f, {.cloudsAmount = 37.5f}},
                    SliderCase{"time", Menu::TIME_SLIDER_ID, 21.5f, {.hour = 21.5f}},
                    SliderCase{"fpsTruncates", Menu::FPS_SLIDER_ID, 29.9f, {.fps = 29}},
                    SliderCase{"fpsTowardZero", Menu::FPS_SLIDER_ID, -0.5f, {.fps = 0}},
                    SliderCase{"fpsHuge", Menu::FPS_SLIDER_ID, 1e20f, {.fps = 2147483647}},
                    SliderCase{"fpsNotANumber", Menu::FPS_SLIDER_ID, std::nanf(""), {}},
                    SliderCase{"cloudsNotANumber", Menu::CLOUDS_SLIDER_ID, std::nanf(""), {}},
                    SliderCase{"unknown", 4, 10.0f, {}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct DropdownState {
    int32_t quality = 0, detail = 2;
    SkyColorSpace colorSpace = SkyColorSpace::Automatic;
    std::string colorText = "Auto";
    bool operator==(const DropdownState&) const = default;
};

struct DropdownCase {
    const char* name;
    int32_t id;
    int32_t value;
    DropdownState expected;
};

class DropdownHandler : public MenuTest, public testing::WithParamInterface<DropdownCase> {};

TEST_P(DropdownHandler, SetsWhatTheIdentifierNames) {
    Access::dropdown(menu, GetParam().id, GetParam().value);
    EXPECT_EQ((DropdownState{prefs.currentQuality, record.graphicsDetailQuality, sky.colorSpace,
                             menu.colorSpaceValueText->text}),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DropdownHandler,
    testing::Values(DropdownCase{"quality", Menu::GRAPHICS_DROPDOWN_ID, 3, {.quality = 3}},
                    DropdownCase{"detail", Menu::GRAPHICS_DETAIL_DROPDOWN_ID, 0, {.detail = 0}},
                    DropdownCase{"colorAuto", Menu::COLOR_SPACE_DROPDOWN_ID, 0, {}},
                    DropdownCase{"colorLinear",
                                 Menu::COLOR_SPACE_DROPDOWN_ID,
                                 1,
                                 {.colorSpace = SkyColorSpace::Linear, .colorText = "Linear"}},
                    DropdownCase{"colorGamma",
                                 Menu::COLOR_SPACE_DROPDOWN_ID,
                                 2,
                                 {.colorSpace = SkyColorSpace::Gamma, .colorText = "Gamma"}},
                    DropdownCase{"colorOutOfRange", Menu::COLOR_SPACE_DROPDOWN_ID, 3, {}},
                    DropdownCase{"colorNegative", Menu::COLOR_SPACE_DROPDOWN_ID, -1, {}},
                    DropdownCase{"noDropdownFour", 4, 1, {}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(MenuTest, ColourSpaceValueThreeAfterGammaChangesNeither) {
    Access::dropdown(menu, Menu::COLOR_SPACE_DROPDOWN_ID, 2);
    Access::dropdown(menu, Menu::COLOR_SPACE_DROPDOWN_ID, 3);
    EXPECT_EQ(sky.colorSpace, SkyColorSpace::Gamma);
    EXPECT_EQ(menu.colorSpaceValueText->text, "Gamma");
}

// --- weather presets -------------------------------------------------------------------------

struct Effects {
    AtmosphereType atmosphere;
    RainType rain;
    SnowType snow;
    LightningType lightning;
    bool operator==(const Effects&) const = default;
};

struct PresetCase {
    int32_t preset;
    Effects expected;
};

class WeatherPreset : public MenuTest, public testing::WithParamInterface<PresetCase> {};

constexpr Effects START{AtmosphereType::Fog, RainType::Light, SnowType::Light, LightningType::Light};

TEST_P(WeatherPreset, ForcesItsStatesAndLeavesTheRest) {
    weather.Atmosphere = START.atmosphere;
    weather.Rain = START.rain;
    weather.Snow = START.snow;
    weather.Lightning = START.lightning;
    Access::dropdown(menu, Menu::WEATHER_DROPDOWN_ID, GetParam().preset);
    EXPECT_EQ((Effects{weather.Atmosphere, weather.Rain, weather.Snow, weather.Lightning}),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, WeatherPreset,
    testing::Values(
        PresetCase{0, {AtmosphereType::Clear, RainType::None, SnowType::None, LightningType::None}},
        PresetCase{1, {AtmosphereType::Fog, RainType::Heavy, SnowType::None, LightningType::None}},
        PresetCase{2, {AtmosphereType::Fog, RainType::None, SnowType::Heavy, LightningType::None}},
        PresetCase{3, {AtmosphereType::Storm, RainType::Heavy, SnowType::None, LightningType::Heavy}},
        PresetCase{4, {AtmosphereType::Mist, RainType::Light, SnowType::None, LightningType::None}},
        PresetCase{5, START}, PresetCase{-1, START}));

TEST_F(MenuTest, MistAfterRainKeepsTheHeavyRain) {
    Access::dropdown(menu, Menu::WEATHER_DROPDOWN_ID, 1);
    Access::dropdown(menu, Menu::WEATHER_DROPDOWN_ID, 4);
    EXPECT_EQ(weather.Rain, RainType::Heavy);
    EXPECT_EQ(weather.Atmosphere, AtmosphereType::Mist);
}

// --- the canvas check ------------------------------------------------------------------------

TEST_F(MenuTest, DropdownsAreIgnoredWithoutAnActiveAndEnabledCanvas) {
    engine.frame(0.02f); // wired
    canvas.setEnabled(false);
    menu.DROPDOWN_COLOR_SPACE->setValue(2);
    Access::dropdown(menu, Menu::GRAPHICS_DROPDOWN_ID, 3);
    Access::dropdown(menu, Menu::WEATHER_DROPDOWN_ID, 3);
    EXPECT_EQ(menu.DROPDOWN_COLOR_SPACE->value, 2) << "the control itself takes the value";
    EXPECT_EQ(sky.colorSpace, SkyColorSpace::Automatic);
    EXPECT_EQ(prefs.currentQuality, 0);
    EXPECT_EQ(weather.Atmosphere, AtmosphereType::Clear);

    canvas.setEnabled(true);
    canvasObject.setActive(false);
    Access::dropdown(menu, Menu::COLOR_SPACE_DROPDOWN_ID, 1);
    EXPECT_EQ(sky.colorSpace, SkyColorSpace::Automatic);

    // Any active canvas of the scene will do.
    engine.createObject("OtherCanvas").addComponent<Canvas>();
    engine.frame(0.02f); // a new object joins the scene in the next frame
    Access::dropdown(menu, Menu::COLOR_SPACE_DROPDOWN_ID, 1);
    EXPECT_EQ(sky.colorSpace, SkyColorSpace::Linear);
}

// --- start-up --------------------------------------------------------------------------------

TEST_F(MenuTest, StartUpWiresEveryControlOnceAndItsStartingValuesRunTheirHandlers) {
    weather.cloudCoverage = 0.37f;
    engine.setTargetFrameRate(120);
    engine.quality().setLevel(1, false);
    record.graphicsDetailQuality = 3;
    record.cloudsAmount = 80.0f;
    engine.frame(0.02f);

    EXPECT_EQ(menu.SLIDER_CLOUDS->value, 80.0f) << "the record's amount, not the coverage derived from it";
    EXPECT_EQ(record.cloudsAmount, 80.0f) << "the percent slider hands the record its own amount back";
    EXPECT_EQ(menu.SLIDER_FPS->value, 60.0f) << "fitted to the slider's range";
    EXPECT_EQ(prefs.currentFPS, 60);
    EXPECT_EQ(menu.DROPDOWN_GRAPHICS->value, 1);
    EXPECT_EQ(prefs.currentQuality, 1);
    EXPECT_EQ(menu.DROPDOWN_GRAPHICS_DETAIL->value, 3);
    EXPECT_EQ(record.graphicsDetailQuality, 3);

    for (const Toggle* t :
         {menu.TOGGLE_DEBUG, menu.TOGGLE_DEBUG_ATMOSPHERE, menu.TOGGLE_TIME, menu.TOGGLE_SUNRAYS})
        EXPECT_EQ(t->onValueChanged.size(), 1u);
    for (const Slider* s : {menu.SLIDER_CLOUDS, menu.SLIDER_TIME, menu.SLIDER_FPS})
        EXPECT_EQ(s->onValueChanged.size(), 1u);
    for (const Dropdown* d : {menu.DROPDOWN_GRAPHICS, menu.DROPDOWN_GRAPHICS_DETAIL,
                              menu.DROPDOWN_COLOR_SPACE, menu.DROPDOWN_WEATHER})
        EXPECT_EQ(d->onValueChanged.size(), 1u);
    EXPECT_EQ(menu.BUTTON_SHOW->onClick.size(), 1u);
    EXPECT_EQ(menu.BUTTON_CLOSE->onClick.size(), 1u);

    // Each control reaches its own handler.
    menu.BUTTON_SHOW->click();
    EXPECT_TRUE(panel.activeSelf());
    menu.TOGGLE_DEBUG->setIsOn(true);
    EXPECT_TRUE(Utils::Constants::TEST_MODE);
    menu.TOGGLE_DEBUG_ATMOSPHERE->setIsOn(true);
    EXPECT_FALSE(Utils::Constants::DEBUG_ATMOSPHERE);
    menu.TOGGLE_SUNRAYS->setIsOn(true);
    EXPECT_TRUE(record._godRaysMode);
    menu.SLIDER_CLOUDS->setValue(64.0f);
    EXPECT_EQ(record.cloudsAmount, 64.0f);
    menu.SLIDER_FPS->setValue(29.9f);
    EXPECT_EQ(prefs.currentFPS, 29);
    menu.DROPDOWN_GRAPHICS_DETAIL->setValue(0);
    EXPECT_EQ(record.graphicsDetailQuality, 0);
    menu.DROPDOWN_WEATHER->setValue(3);
    EXPECT_EQ(weather.Lightning, LightningType::Heavy);
    menu.BUTTON_CLOSE->click();
    EXPECT_FALSE(panel.activeSelf());
}

TEST_F(MenuTest, StartingValuesThatTheControlsAlreadyHaveRunNoHandler) {
    weather.cloudCoverage = 0.0f;
    prefs.currentFPS = -1;
    prefs.currentQuality = -1;
    record.cloudsAmount = 80.0f;
    engine.frame(0.02f); // engine at 30 fps and level 2, as the controls start
    EXPECT_EQ(prefs.currentFPS, -1);
    EXPECT_EQ(prefs.currentQuality, -1);
    EXPECT_EQ(record.cloudsAmount, 80.0f);
}

// --- each frame ------------------------------------------------------------------------------

TEST_F(MenuTest, RefreshesTheReadOuts) {
    engine.setNow(DateTime::fromFields(2026, 3, 4, 21, 29, 59, 950)); // 21:30 after the frame
    record.mGmtOffset = -5;
    record.currentGraphicsDetailQuality = 1;
    weather.cloudCoverage = 0.25f;
    engine.setTargetFrameRate(45);
    engine.quality().setLevel(3, false);
    engine.frame(0.05f);

    EXPECT_EQ(menu.TIME_TEXT->text, "04.03.26, 21:30:00") << "in the device's locale";
    EXPECT_EQ(menu.OFFSET_TEXT->text, "-5");
    EXPECT_EQ(menu.cloudsAmountValueText->text, "25");
    EXPECT_EQ(menu.SLIDER_TIME->value, sky.hour());
    EXPECT_EQ(menu.timeValueText->text, "21.5");
    EXPECT_EQ(menu.fpsValueText->text, "45");
    EXPECT_EQ(menu.graphicsValueText->text, "Ultra");
    EXPECT_EQ(menu.detailsValueText->text, "1");
}

struct NumberCase {
    float coverage;
    const char* text;
};

class CloudsReadOut : public MenuTest, public testing::WithParamInterface<NumberCase> {};

TEST_P(CloudsReadOut, ShortestGeneralFormWithUpToSevenDigits) {
    weather.cloudCoverage = GetParam().coverage;
    engine.frame(0.02f);
    EXPECT_EQ(menu.cloudsAmountValueText->text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Numbers, CloudsReadOut,
                         testing::Values(NumberCase{0.0f, "0"}, NumberCase{-0.0f, "0"},
                                         NumberCase{1.0f, "100"}, NumberCase{0.375f, "37.5"},
                                         NumberCase{1.0f / 3.0f, "33.33334"}, NumberCase{1e-8f, "1E-06"},
                                         NumberCase{123456.78f, "1.234568E+07"},
                                         NumberCase{std::nanf(""), "NaN"}));

TEST_F(MenuTest, TheTimeToggleFollowsTheRecordsSky) {
    engine.frame(0.02f);
    sky.timeOverride = true;
    engine.frame(0.02f);
    EXPECT_TRUE(menu.TOGGLE_TIME->isOn);
    sky.timeOverride = false;
    engine.frame(0.02f);
    EXPECT_FALSE(menu.TOGGLE_TIME->isOn);
}

TEST_F(MenuTest, TheTimeToggleAndHourSliderRuleTheSkyUntilTheToggleIsOff) {
    engine.setNow(DateTime::fromFields(2026, 6, 21, 9, 0, 0));
    engine.frame(0.02f);
    menu.TOGGLE_TIME->setIsOn(true);
    menu.SLIDER_TIME->setValue(21.5f);
    EXPECT_EQ(sky.hour(), 21.5f);
    for (int i = 0; i < 10; ++i)
        engine.frame(0.5f);
    EXPECT_EQ(sky.dateTime, DateTime::fromFields(2026, 6, 21, 21, 30, 0)) << "the clock no longer moves it";
    EXPECT_EQ(menu.SLIDER_TIME->value, 21.5f);
    EXPECT_EQ(menu.timeValueText->text, "21.5");

    menu.TOGGLE_TIME->setIsOn(false);
    engine.frame(0.02f);
    EXPECT_EQ(sky.dateTime, engine.now())
        << "the slider's write-back of the same hour leaves the clock exact";
    EXPECT_EQ(menu.SLIDER_TIME->value, sky.hour());
}

TEST_F(MenuTest, OutsideDebugModeTheMenuDeactivatesItselfAndRefreshesNothing) {
    prefs.DEBUG = false;
    engine.frame(0.02f);
    EXPECT_FALSE(canvasObject.activeSelf());
    EXPECT_EQ(menu.TIME_TEXT->text, "");

    // Activated again from outside in debug mode, it carries on.
    prefs.DEBUG = true;
    canvasObject.setActive(true);
    engine.frame(0.02f);
    EXPECT_TRUE(canvasObject.activeSelf());
    EXPECT_NE(menu.TIME_TEXT->text, "");
}

} // namespace
