#include "WeatherFixture.h"

#include "platform/engine/Random.h"

#include <algorithm>
#include <functional>
#include <vector>

using namespace weathertest;

namespace {

constexpr uint64_t SEED = 7;
constexpr float FIRST_WAIT = 1.01f;   // clear of a frame boundary at both rates
constexpr float FLASH_LENGTH = 0.21f; // likewise
constexpr float FIRST_PEAK = 2.0f;

void storm(WeatherScene& s) {
    s.wm->lightningOdds = FIRST_WAIT;
    s.wm->lightningFlashLength = FLASH_LENGTH;
    s.wm->lightningIntensity = FIRST_PEAK;
    s.wm->minIntensity = 1.0f;
    s.wm->maxIntensity = 3.0f;
    s.setInt("Lightning", 2);
}

/// What the routine draws for one flash, in the order it draws it.
struct Draws {
    int32_t bolts = 0;
    std::vector<Vec3> at;
    float heading = 0, wait = 0, peak = 0;
};

Draws predict(Random& r, int32_t minChance = 5, int32_t maxChance = 10, float minPeak = 1.0f,
              float maxPeak = 3.0f) {
    Draws d;
    d.bolts = r.range(1, 5);
    for (int i = 0; i < d.bolts; ++i) {
        const float x = r.range(SPAWN_LEFT, SPAWN_RIGHT);
        const float z = r.range(SPAWN_TOP, SPAWN_BOTTOM);
        d.at.emplace_back(x, SPAWN_HEIGHT, z);
    }
    d.heading = static_cast<float>(r.range(0, 360));
    d.wait = static_cast<float>(r.range(minChance, maxChance));
    d.peak = r.range(minPeak, maxPeak);
    return d;
}

std::vector<const SceneObject*> bolts(const WeatherScene& s) {
    std::vector<const SceneObject*> out;
    for (const auto& o : s.engine.scene().objects())
        if (!o->destroyed() && o->getComponent<LightningBolt>()) out.push_back(o.get());
    return out;
}

int frameUntil(WeatherScene& s, float dt, const std::function<bool()>& done, int limit = 10000) {
    for (int n = 1; n <= limit; ++n) {
        s.engine.frame(dt);
        if (done()) return n;
    }
    ADD_FAILURE() << "condition never reached";
    return limit;
}

void expectHeading(const Light& light, float heading) {
    const Quat want = eulerToQuat({50.0f, heading, 0.0f});
    EXPECT_NEAR(std::abs(glm::dot(light.node().rotation(), want)), 1.0f, 1e-6f) << heading;
}

} // namespace

class LightningAtFrameRate : public ::testing::TestWithParam<int> {};

// A flash waits in seconds but rises and falls in steps per frame, so the rise takes ten
// frames to a peak of 2 and the decay fifteen at any frame rate, while the waits and the
// hold take the same time.
TEST_P(LightningAtFrameRate, RunsTheFlashStatesWithTheDrawsOfItsSeed) {
    const float dt = 1.0f / static_cast<float>(GetParam());
    WeatherScene s(SEED);
    storm(s);
    Random expected(SEED);
    const Draws first = predict(expected);

    const int start = frameUntil(s, dt, [&] { return s.wm->lightingGenerated; });
    EXPECT_GE(static_cast<float>(start) * dt, FIRST_WAIT);
    EXPECT_LT(static_cast<float>(start - 1) * dt, FIRST_WAIT);
    EXPECT_TRUE(s.light->enabled());
    EXPECT_EQ(s.wm->lightningNumber, first.bolts);
    EXPECT_FLOAT_EQ(s.light->intensity, 0.22f); // the ramp starts with the flash

    const int peak = start + frameUntil(s, dt, [&] {
                         if (!s.wm->fadeLightning) {
                             EXPECT_LT(s.light->intensity, FIRST_PEAK);
                         }
                         return s.wm->fadeLightning;
                     });
    EXPECT_EQ(peak - start + 1, 10);
    EXPECT_EQ(s.light->intensity, FIRST_PEAK);

    // The bolts joined the scene in the frame after the strike, each at its own x and z.
    const auto placed = bolts(s);
    ASSERT_EQ(placed.size(), first.at.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        const Vec3 p = placed[i]->node().position();
        EXPECT_FLOAT_EQ(p.x, first.at[i].x);
        EXPECT_FLOAT_EQ(p.y, first.at[i].y);
        EXPECT_FLOAT_EQ(p.z, first.at[i].z);
        EXPECT_NEAR(std::abs(glm::dot(placed[i]->node().rotation(), s.wm->lightningSpawn->rotation())), 1.0f,
                    1e-6f);
    }

    const int decay = peak + frameUntil(s, dt, [&] { return s.light->intensity < FIRST_PEAK; });
    EXPECT_GE(static_cast<float>(decay - peak + 1) * dt, FLASH_LENGTH);
    EXPECT_LT(static_cast<float>(decay - peak) * dt, FLASH_LENGTH);

    const int end = decay + frameUntil(s, dt, [&] { return !s.wm->lightingGenerated; });
    EXPECT_EQ(end - decay + 1, 15);
    EXPECT_EQ(s.light->intensity, 0.0f);
    EXPECT_FALSE(s.light->enabled());
    EXPECT_FALSE(s.wm->fadeLightning);
    EXPECT_EQ(s.wm->onTimer, 0.0f);
    EXPECT_EQ(s.num("timer"), 0.0);
    expectHeading(*s.light, first.heading);
    EXPECT_EQ(s.wm->lightningOdds, first.wait);
    EXPECT_EQ(s.wm->lightningIntensity, first.peak);

    // The next flash comes the drawn wait after the end of this one, with the drawn peak.
    const Draws second = predict(expected);
    const int next = frameUntil(s, dt, [&] { return s.wm->lightingGenerated; });
    // Whole seconds fall on frame boundaries, where the float count may land either side.
    EXPECT_GE(static_cast<float>(next) * dt, first.wait - 1e-4f);
    EXPECT_LT(static_cast<float>(next - 1) * dt, first.wait + 1e-4f);
    EXPECT_EQ(s.wm->lightningNumber, second.bolts);
    frameUntil(s, dt, [&] { return s.wm->fadeLightning; });
    EXPECT_EQ(s.light->intensity, first.peak);
}

INSTANTIATE_TEST_SUITE_P(WeatherManager, LightningAtFrameRate, ::testing::Values(30, 60));

TEST(Lightning, AZeroPeakFlashStrikesAndEndsInOneFrame) {
    WeatherScene s(SEED);
    storm(s);
    s.wm->lightningOdds = 0.0f;
    s.wm->lightningIntensity = 0.0f;
    s.wm->minIntensity = s.wm->maxIntensity = 0.0f;
    Random expected(SEED);
    const Draws d = predict(expected, 5, 10, 0.0f, 0.0f);

    s.engine.frame(1.0f / 30.0f);
    EXPECT_EQ(s.wm->lightningNumber, d.bolts);
    EXPECT_FALSE(s.wm->lightingGenerated);
    EXPECT_FALSE(s.wm->fadeLightning);
    EXPECT_FALSE(s.light->enabled());
    EXPECT_EQ(s.light->intensity, 0.0f);
    expectHeading(*s.light, d.heading);
    EXPECT_EQ(s.wm->lightningOdds, d.wait);
    s.engine.frame(1.0f / 30.0f);
    EXPECT_EQ(bolts(s).size(), static_cast<size_t>(d.bolts));
}

TEST(Lightning, AHoldShorterThanAFrameDecaysInThePeakFrame) {
    WeatherScene s(SEED);
    storm(s);
    s.wm->lightningFlashLength = 0.001f;
    frameUntil(s, 1.0f / 30.0f, [&] { return s.wm->fadeLightning; });
    EXPECT_FLOAT_EQ(s.light->intensity, FIRST_PEAK - 0.14f);
}

TEST(Lightning, EqualChanceBoundsMakeEveryWaitTheSame) {
    WeatherScene s(SEED);
    storm(s);
    s.wm->lightningMinChance = s.wm->lightningMaxChance = 5;
    for (int flash = 0; flash < 3; ++flash) {
        frameUntil(s, 0.05f, [&] { return s.wm->lightingGenerated; });
        frameUntil(s, 0.05f, [&] { return !s.wm->lightingGenerated; });
        EXPECT_EQ(s.wm->lightningOdds, 5.0f);
    }
}

struct PauseCase {
    const char* phase;
    std::function<bool(const WeatherScene&)> reached;
};

class LightningPause : public ::testing::TestWithParam<PauseCase> {};

// Switched off, the routine does nothing at all: the count pauses and a flash stays where
// it is, its light on at its current intensity, until lightning is on again.
TEST_P(LightningPause, FreezesEverythingUntilLightningReturns) {
    constexpr float DT = 1.0f / 30.0f;
    WeatherScene s(SEED);
    storm(s);
    frameUntil(s, DT, [&] { return GetParam().reached(s); });
    s.engine.frame(DT);

    s.setInt("Lightning", 0);
    s.engine.frame(DT);
    ASSERT_FALSE(s.wm->lightningOn);
    const float intensity = s.light->intensity;
    const bool lit = s.light->enabled();
    const double timer = s.num("timer");
    const float onTimer = s.wm->onTimer;
    const bool generated = s.wm->lightingGenerated, fading = s.wm->fadeLightning;
    const Quat heading = s.light->node().rotation();
    for (int i = 0; i < 300; ++i)
        s.engine.frame(DT);
    EXPECT_EQ(s.light->intensity, intensity);
    EXPECT_EQ(s.light->enabled(), lit);
    EXPECT_EQ(s.num("timer"), timer);
    EXPECT_EQ(s.wm->onTimer, onTimer);
    EXPECT_EQ(s.wm->lightingGenerated, generated);
    EXPECT_EQ(s.wm->fadeLightning, fading);
    EXPECT_EQ(s.light->node().rotation(), heading);

    s.setInt("Lightning", 3);
    s.engine.frame(DT);
    if (generated) {
        frameUntil(s, DT, [&] { return !s.wm->lightingGenerated; });
        EXPECT_FALSE(s.light->enabled());
    } else {
        EXPECT_GT(s.num("timer"), timer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WeatherManager, LightningPause,
    ::testing::Values(PauseCase{"Waiting", [](const WeatherScene& s) { return s.num("timer") > 0.3; }},
                      PauseCase{"Rising", [](const WeatherScene& s) { return s.wm->lightingGenerated; }},
                      PauseCase{"Peak", [](const WeatherScene& s) { return s.wm->fadeLightning; }},
                      PauseCase{"Decaying",
                                [](const WeatherScene& s) {
                                    return s.wm->fadeLightning && s.light->intensity < FIRST_PEAK - 0.2f;
                                }}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.phase); });

// A storm of back-to-back flashes: copies come and go, never more than a few flashes' worth,
// and none outlive the storm by more than their lifetime.
TEST(Lightning, BoltCopiesAreGoneAfterTheirLifetime) {
    constexpr float DT = 1.0f / 30.0f;
    WeatherScene s(SEED);
    storm(s);
    s.wm->lightningOdds = 0.0f;
    s.wm->lightningMinChance = 0;
    s.wm->lightningMaxChance = 1;
    s.engine.frame(DT);
    const size_t baseline = s.engine.scene().objects().size();

    int flashes = 0, most = 0;
    bool wasGenerated = false;
    for (int i = 0; i < 60 * 30; ++i) {
        s.engine.frame(DT);
        flashes += s.wm->lightingGenerated && !wasGenerated;
        wasGenerated = s.wm->lightingGenerated;
        most = std::max(most, s.liveBolts());
    }
    EXPECT_GT(flashes, 30);
    EXPECT_LE(most, 12);

    s.setInt("Lightning", 0);
    for (int i = 0; i < 16; ++i) // the template's 0.5 s, and the frame in which a copy leaves
        s.engine.frame(DT);
    EXPECT_EQ(s.liveBolts(), 0);
    EXPECT_LE(s.engine.scene().objects().size(), baseline);
}
