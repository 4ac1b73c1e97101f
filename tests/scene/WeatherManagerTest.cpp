#include "WeatherFixture.h"

#include <cmath>
#include <limits>

using namespace weathertest;

namespace {

constexpr float DT = 0.05f;

const Effect& effect(std::string_view state) {
    for (const Effect& e : EFFECTS)
        if (e.state == state) return e;
    throw std::logic_error("no effect");
}

// Only the effect under test may write the sky's targets: the fog-like states are put out
// of range and the atmosphere step is Dust, which writes nothing.
void isolate(WeatherScene& s, std::string_view under) {
    s.setInt("Atmosphere", 2);
    for (const char* other : {"Sleet", "Fog", "Smoke", "Mist"})
        if (under != other) s.setInt(other, 99);
}

} // namespace

TEST(WeatherManager, CapturesMaximaAndTargetsFromTheSceneBeforeTheFirstFrame) {
    WeatherScene s;
    s.engine.frame(DT);
    EXPECT_FLOAT_EQ(s.real("cloudOpacityMax"), CLOUD_OPACITY_MAX);
    EXPECT_FLOAT_EQ(s.real("cloudBrightnessMax"), CLOUD_BRIGHTNESS_MAX);
    EXPECT_FLOAT_EQ(s.real("atmosphereBrightnessMax"), ATMOSPHERE_BRIGHTNESS_MAX);
    EXPECT_FLOAT_EQ(s.real("cloudCoverage"), START_COVERAGE);
    for (const Effect& e : EFFECTS)
        EXPECT_FLOAT_EQ(s.real(e.maximum), e.authored) << e.state;
    EXPECT_EQ(s.light->color, (Color{0.5f, 0.6f, 1.0f, 1.0f}));
    EXPECT_EQ(s.value(*s.wm, "lightSourceComponent").s, "Flash");
}

struct LevelCase {
    const char* state;
    int32_t level;
    float fraction;
    float fogginess; ///< the sky's fogginess target; NaN: the effect leaves it alone
};

constexpr float KEEP = std::numeric_limits<float>::quiet_NaN();

class EffectLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(EffectLevels, SetTargetFractionFogginessAndPlayState) {
    const LevelCase c = GetParam();
    const Effect& e = effect(c.state);
    WeatherScene s;
    isolate(s, c.state);
    s.setInt(c.state, c.level);
    s.engine.frame(DT);

    EXPECT_FLOAT_EQ(s.real(e.target), c.fraction * e.authored);
    const ParticleSystem& ps = s.system(e);
    EXPECT_EQ(ps.object().activeSelf(), c.level != 0);
    EXPECT_EQ(ps.isPlaying(), c.level != 0);
    if (std::isnan(c.fogginess)) {
        EXPECT_FLOAT_EQ(s.real("atmosphereFog"), START_FOGGINESS);
    } else {
        EXPECT_FLOAT_EQ(s.real("atmosphereFog"), c.fogginess);
        EXPECT_FLOAT_EQ(s.real("cloudBrightness"), CLOUD_BRIGHTNESS_MAX);
        EXPECT_FLOAT_EQ(s.real("atmosphereBrightness"), ATMOSPHERE_BRIGHTNESS_MAX);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WeatherManager, EffectLevels,
    ::testing::Values(
        LevelCase{"Rain", 0, 0.0f, KEEP}, LevelCase{"Rain", 1, 0.1f, KEEP}, LevelCase{"Rain", 2, 0.2f, KEEP},
        LevelCase{"Rain", 3, 0.4f, KEEP}, LevelCase{"Rain", 4, 0.8f, KEEP}, LevelCase{"Rain", 5, 1.0f, KEEP},
        LevelCase{"Sleet", 0, 0.0f, 0.0f}, LevelCase{"Sleet", 1, 0.25f, 0.3f},
        LevelCase{"Sleet", 2, 0.6f, 0.6f}, LevelCase{"Sleet", 3, 1.0f, 0.8f}, LevelCase{"Fog", 0, 0.0f, 0.0f},
        LevelCase{"Fog", 1, 0.25f, 0.3f}, LevelCase{"Fog", 2, 0.6f, 0.6f}, LevelCase{"Fog", 3, 1.0f, 0.8f},
        LevelCase{"Smoke", 0, 0.0f, 0.0f}, LevelCase{"Smoke", 1, 0.25f, 0.3f},
        LevelCase{"Smoke", 2, 0.6f, 0.6f}, LevelCase{"Smoke", 3, 1.0f, 0.8f},
        LevelCase{"Mist", 0, 0.0f, 0.0f}, LevelCase{"Mist", 1, 0.25f, 0.1f}, LevelCase{"Mist", 2, 0.6f, 0.2f},
        LevelCase{"Mist", 3, 1.0f, 0.3f}, LevelCase{"Hail", 0, 0.0f, KEEP}, LevelCase{"Hail", 1, 0.3f, KEEP},
        LevelCase{"Hail", 2, 0.6f, KEEP}, LevelCase{"Hail", 3, 1.0f, KEEP}, LevelCase{"Snow", 0, 0.0f, KEEP},
        LevelCase{"Snow", 1, 0.1f, KEEP}, LevelCase{"Snow", 2, 0.5f, KEEP}, LevelCase{"Snow", 3, 1.0f, KEEP}),
    [](const auto& paramInfo) {
        return std::string(paramInfo.param.state) + std::to_string(paramInfo.param.level);
    });

TEST(WeatherManager, VeryHeavyRainFadesToExactlyTheCapturedMaximum) {
    WeatherScene s;
    s.setInt("Rain", 5);
    s.wm->FadeTime = 0.5f;
    for (int i = 0; i < 400; ++i)
        s.engine.frame(DT);
    EXPECT_EQ(s.system(effect("Rain")).emissionRate, RAIN_MAX);
}

TEST(WeatherManager, OutOfRangeStatesLeaveTheirEffectAsItWas) {
    for (const Effect& e : EFFECTS) {
        for (const int32_t bad : {-1, e.levels + 1}) {
            WeatherScene s;
            isolate(s, e.state);
            s.setInt(e.state, 1);
            s.engine.frame(DT);
            const double target = s.num(e.target);
            const double fog = s.num("atmosphereFog");
            s.setInt(e.state, bad);
            s.engine.frame(DT);
            const ParticleSystem& ps = s.system(e);
            EXPECT_EQ(s.num(e.target), target) << e.state << " " << bad;
            EXPECT_EQ(s.num("atmosphereFog"), fog) << e.state << " " << bad;
            EXPECT_TRUE(ps.object().activeSelf() && ps.isPlaying()) << e.state << " " << bad;
        }
    }
}

TEST(WeatherManager, OutOfRangeLightningCloudsAndAtmosphereChangeNothing) {
    WeatherScene s;
    s.setInt("Lightning", 1);
    s.setInt("Mist", 2); // with Dust the mist step's targets stand
    s.setInt("Atmosphere", 2);
    s.engine.frame(DT);
    ASSERT_TRUE(s.flag("lightningOn"));
    const double fog = s.num("atmosphereFog");
    s.setInt("Lightning", 4);
    s.setInt("Clouds", 5);
    s.setInt("Atmosphere", 9);
    s.engine.frame(DT);
    EXPECT_TRUE(s.flag("lightningOn"));
    EXPECT_EQ(s.num("atmosphereFog"), fog);
    EXPECT_EQ(s.num("Mist"), 2);
    EXPECT_FLOAT_EQ(s.real("cloudOpacity"), CLOUD_OPACITY_MAX); // coverage 0.5, step 2 stands
}

struct AtmosphereCase {
    int32_t atmosphere;
    float cloudBrightness; ///< fractions of the maxima
    float atmosphereBrightness;
    float fogginess;
    int32_t fog, smoke, mist; ///< the states afterwards
};

class AtmosphereStates : public ::testing::TestWithParam<AtmosphereCase> {};

TEST_P(AtmosphereStates, SetSkyTargetsAndDeriveFogSmokeAndMist) {
    const AtmosphereCase c = GetParam();
    WeatherScene s;
    // Earlier states that Storm and Dust keep; the mist step's targets are what Dust leaves.
    s.setInt("Fog", 3);
    s.setInt("Smoke", 2);
    s.setInt("Mist", 1);
    s.setInt("Atmosphere", c.atmosphere);
    s.engine.frame(DT);
    EXPECT_FLOAT_EQ(s.real("cloudBrightness"), c.cloudBrightness * CLOUD_BRIGHTNESS_MAX);
    EXPECT_FLOAT_EQ(s.real("atmosphereBrightness"), c.atmosphereBrightness * ATMOSPHERE_BRIGHTNESS_MAX);
    EXPECT_FLOAT_EQ(s.real("atmosphereFog"), c.fogginess);
    EXPECT_EQ(s.num("Fog"), c.fog);
    EXPECT_EQ(s.num("Smoke"), c.smoke);
    EXPECT_EQ(s.num("Mist"), c.mist);
}

INSTANTIATE_TEST_SUITE_P(WeatherManager, AtmosphereStates,
                         ::testing::Values(AtmosphereCase{0, 1, 1, 0.0f, 0, 0, 0},       // Clear
                                           AtmosphereCase{1, 0.3f, 0.9f, 1.0f, 3, 2, 1}, // Storm
                                           AtmosphereCase{2, 1, 1, 0.1f, 3, 2, 1},       // Dust
                                           AtmosphereCase{3, 1, 1, 0.8f, 2, 0, 0},       // Fog
                                           AtmosphereCase{4, 1, 1, 0.4f, 1, 0, 0},       // FogLight
                                           AtmosphereCase{5, 1, 1, 0.3f, 1, 0, 0},       // Haze
                                           AtmosphereCase{6, 1, 1, 0.5f, 0, 0, 3},       // Mist
                                           AtmosphereCase{7, 1, 1, 0.4f, 0, 0, 0},       // Sand
                                           AtmosphereCase{8, 1, 1, 0.4f, 0, 1, 0}));     // Smoke

TEST(WeatherManager, StormTargetsHoldWhateverTheParticleStates) {
    WeatherScene s;
    s.setInt("Atmosphere", 1);
    s.setInt("Fog", 3);
    s.setInt("Sleet", 2);
    s.setInt("Rain", 5);
    s.engine.frame(DT);
    EXPECT_FLOAT_EQ(s.real("cloudBrightness"), 0.3f * CLOUD_BRIGHTNESS_MAX);
    EXPECT_FLOAT_EQ(s.real("atmosphereBrightness"), 0.9f * ATMOSPHERE_BRIGHTNESS_MAX);
    EXPECT_FLOAT_EQ(s.real("atmosphereFog"), 1.0f);
}

TEST(WeatherManager, AtmosphereReachesFogParticlesOneFrameAfterTheSky) {
    WeatherScene s;
    s.engine.frame(DT); // Clear: fog off and hidden
    const ParticleSystem& fog = s.system(effect("Fog"));
    ASSERT_FALSE(fog.object().activeSelf());

    s.setInt("Atmosphere", 3);
    s.engine.frame(DT);
    EXPECT_FLOAT_EQ(s.real("atmosphereFog"), 0.8f);
    EXPECT_EQ(s.num("Fog"), 2);
    EXPECT_FALSE(fog.object().activeSelf());
    EXPECT_EQ(s.num("fogEmission"), 0.0);

    s.engine.frame(DT);
    EXPECT_TRUE(fog.object().activeSelf());
    EXPECT_TRUE(fog.isPlaying());
    EXPECT_FLOAT_EQ(s.real("fogEmission"), 0.6f * FOG_MAX);
}

struct CloudCase {
    float coverage;
    bool disableCloudEnum;
    int32_t clouds;
    float opacity; ///< fraction of the maximum
};

class CloudOpacity : public ::testing::TestWithParam<CloudCase> {};

TEST_P(CloudOpacity, FollowsCoverageOrTheCloudState) {
    const CloudCase c = GetParam();
    WeatherScene s;
    s.engine.frame(DT);
    s.wm->cloudCoverage = c.coverage;
    s.wm->disableCloudEnum = c.disableCloudEnum;
    s.setInt("Clouds", c.clouds);
    s.engine.frame(DT);
    EXPECT_FLOAT_EQ(s.real("cloudOpacity"), c.opacity * CLOUD_OPACITY_MAX);
}

INSTANTIATE_TEST_SUITE_P(WeatherManager, CloudOpacity,
                         ::testing::Values(CloudCase{0.0f, true, 4, 0.0f}, CloudCase{0.01f, true, 0, 1.0f},
                                           CloudCase{1.0f, true, 0, 1.0f}, CloudCase{0.0f, false, 4, 1.0f},
                                           CloudCase{0.7f, false, 0, 0.0f}, CloudCase{0.7f, false, 1, 1.0f},
                                           CloudCase{0.0f, false, 7, 0.0f},
                                           CloudCase{0.3f, false, -1, 1.0f}));

TEST(WeatherManager, CoverageFadesTowardItsExactValue) {
    WeatherScene s;
    s.wm->FadeTime = 0.0f;
    s.engine.frame(DT);
    s.wm->cloudCoverage = 0.01f;
    s.engine.frame(DT);
    EXPECT_EQ(s.sky->cloudCoverage, 0.01f);
}

struct FadeCase {
    float fadeTime;
    float dt;
    float covered; ///< fraction of the difference covered in one frame
};

class Fades : public ::testing::TestWithParam<FadeCase> {};

TEST_P(Fades, CoverFrameTimeOverFadeTimeClampedToOne) {
    const FadeCase c = GetParam();
    WeatherScene s;
    s.wm->FadeTime = c.fadeTime;
    s.setInt("Rain", 5);
    s.setInt("Atmosphere", 1);
    s.engine.frame(c.dt);

    // The rain system is at its maximum, so its target is reached already; fogginess moves
    // from its start toward the storm's 1.0, the cloud brightness down toward 0.3 of its maximum.
    const float fog = START_FOGGINESS + (1.0f - START_FOGGINESS) * c.covered;
    const float clouds =
        CLOUD_BRIGHTNESS_MAX + (0.3f * CLOUD_BRIGHTNESS_MAX - CLOUD_BRIGHTNESS_MAX) * c.covered;
    EXPECT_FLOAT_EQ(s.sky->fogginess, fog);
    EXPECT_FLOAT_EQ(s.sky->cloudBrightness, clouds);
    EXPECT_EQ(s.system(effect("Rain")).emissionRate, RAIN_MAX);
    if (c.covered == 1.0f) {
        EXPECT_EQ(s.sky->fogginess, 1.0f);
        EXPECT_EQ(s.sky->cloudBrightness, 0.3f * CLOUD_BRIGHTNESS_MAX);
        EXPECT_EQ(s.sky->atmosphereBrightness, 0.9f * ATMOSPHERE_BRIGHTNESS_MAX);
        EXPECT_EQ(s.system(effect("Snow")).emissionRate, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(WeatherManager, Fades,
                         ::testing::Values(FadeCase{10.0f, 0.1f, 0.01f}, FadeCase{0.5f, 0.25f, 0.5f},
                                           FadeCase{0.0f, 0.05f, 1.0f}, // t infinite: one-frame jump
                                           FadeCase{0.5f, 2.0f, 1.0f},  // t = 4 clamps to 1
                                           FadeCase{0.0f, 0.0f, 0.0f},  // 0 / 0: nothing moves
                                           FadeCase{-1.0f, 0.05f, 0.0f}));

TEST(WeatherManager, FadesNeverOvershoot) {
    WeatherScene s;
    s.wm->FadeTime = 0.06f; // each frame covers most of the way
    s.setInt("Atmosphere", 1);
    s.setInt("Snow", 2);
    float lastFog = s.sky->fogginess;
    float lastSnow = SNOW_MAX;
    for (int i = 0; i < 200; ++i) {
        s.engine.frame(DT);
        EXPECT_GE(s.sky->fogginess, lastFog);
        EXPECT_LE(s.sky->fogginess, 1.0f);
        const float snow = s.system(effect("Snow")).emissionRate;
        EXPECT_LE(snow, lastSnow);
        EXPECT_GE(snow, 0.5f * SNOW_MAX);
        lastFog = s.sky->fogginess;
        lastSnow = snow;
    }
    EXPECT_EQ(lastFog, 1.0f);
}

TEST(WeatherManager, NoneHidesAtOnceAndAReturnRestartsFromTheFadedRate) {
    WeatherScene s;
    s.setInt("Snow", 3);
    s.wm->FadeTime = 1.0f;
    s.engine.frame(DT);
    ParticleSystem& snow = s.system(effect("Snow"));
    ASSERT_TRUE(snow.isPlaying());

    s.setInt("Snow", 0);
    s.engine.frame(DT);
    EXPECT_FALSE(snow.isPlaying());
    EXPECT_FALSE(snow.object().activeSelf());
    for (int i = 0; i < 4; ++i)
        s.engine.frame(DT);
    const float faded = snow.emissionRate;
    EXPECT_LT(faded, SNOW_MAX);
    EXPECT_GT(faded, 0.0f);

    s.setInt("Snow", 3);
    s.engine.frame(DT);
    EXPECT_TRUE(snow.object().activeSelf());
    EXPECT_TRUE(snow.isPlaying());
    EXPECT_FLOAT_EQ(snow.emissionRate, faded + (SNOW_MAX - faded) * DT);
}

TEST(WeatherManager, AbsentSystemReadsAsZeroAndStopsTheStateStepWithAnError) {
    WeatherScene s(7, /*withHail=*/false);
    s.engine.frame(DT);
    EXPECT_EQ(s.num("hailEmissionMax"), 0.0);
    bool named = false;
    for (const LogLine& l : s.engine.log().lines())
        named |= l.level == LogLevel::Error && l.text.find("HailParticleSystem") != std::string::npos;
    EXPECT_TRUE(named);
    // The error ends the update before the fades: the sky keeps its values.
    EXPECT_EQ(s.sky->fogginess, START_FOGGINESS);
}

TEST(WeatherManager, WithoutASkyTheUpdateReportsAnErrorAndChangesNothing) {
    WeatherScene s;
    s.sky->setEnabled(false);
    s.setInt("Rain", 3);
    s.engine.frame(DT);
    ASSERT_FALSE(s.engine.log().lines().empty());
    EXPECT_NE(s.engine.log().lines().back().text.find("SkySystem"), std::string::npos);
    const ParticleSystem& rain = s.system(effect("Rain"));
    EXPECT_EQ(rain.emissionRate, RAIN_MAX);
    EXPECT_TRUE(rain.isPlaying());
    EXPECT_EQ(s.num("rainEmission"), 0.0);
}

TEST(WeatherManager, FadesNeverCarryANonFiniteNumberOn) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float INF = std::numeric_limits<float>::infinity();
    for (const float bad : {NaN, INF, -INF}) {
        WeatherScene s;
        s.wm->FadeTime = 0.5f;
        s.engine.frame(DT);
        // A target that is no number is not faded to: the sky keeps what it shows.
        const float shown = s.sky->cloudCoverage;
        s.wm->cloudCoverage = bad;
        s.engine.frame(DT);
        EXPECT_EQ(s.sky->cloudCoverage, shown) << bad;
        // A sky value that became one starts over at the next good target.
        s.sky->cloudCoverage = bad;
        s.sky->fogginess = bad;
        s.system(effect("Rain")).emissionRate = bad;
        s.wm->cloudCoverage = 0.4f;
        s.engine.frame(DT);
        EXPECT_EQ(s.sky->cloudCoverage, 0.4f) << bad;
        EXPECT_TRUE(std::isfinite(s.sky->fogginess)) << bad;
        EXPECT_TRUE(std::isfinite(s.system(effect("Rain")).emissionRate)) << bad;
        s.engine.frame(DT);
        EXPECT_EQ(s.sky->cloudCoverage, 0.4f) << bad;
    }
}
