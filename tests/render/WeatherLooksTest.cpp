// Each weather as a person would name it: the default scene under a weather code, drawn at
// thumbnail size by day and by night, measured against clear weather or against the same
// frame without the weather's particles.
#include "RenderFixture.h"

#include "render/Framing.h"

#include "platform/engine/DateTime.h"
#include "platform/engine/Engine.h"
#include "platform/host/WallpaperHost.h"
#include "render/WeatherPasses.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace nimbrel::render::test {

namespace {

constexpr int TW = 270;
constexpr int TH = 480;
constexpr const char* DAY = "2026-06-21T14:00:00";
constexpr const char* NIGHT = "2026-06-21T23:55:00";
// The sun low in the west-north-west: the camera that follows it has the skyline in view.
constexpr const char* LOW_SUN = "2026-06-21T18:30:00";

struct Weather {
    const char* name;
    int condition;
    int precipitation;
    float clouds; ///< percent
};

constexpr Weather CLEAR{"clear", 45, 0, 0.0f};
constexpr Weather OVERCAST{"overcast", 26, 0, 100.0f};
constexpr Weather HEAVY_RAIN{"heavy rain", 46, 15, 100.0f};
constexpr Weather THUNDERSTORM{"thunderstorm", 51, 0, 38.0f};

// The default scene under a weather at a time of day, settled for 25 seconds: the fades
// of the weather effects have then gone most of their way.
class WeatherLooks : public RenderTest {
protected:
    std::unique_ptr<FrameInputs> settle(const Weather& w, const char* clock, int frames = 100) {
        std::string error;
        _scene = Wallpaper::create(WallpaperDesc{}, error);
        EXPECT_TRUE(_scene) << error;
        Engine& engine = _scene->engine();
        engine.screen().setDevice(TW, TH, ScreenOrientation::Portrait);
        engine.setNow(*DateTime::parse(clock));
        auto* host = engine.service<WallpaperHost>();
        host->put("weather_condition_visuals_int", PreferenceValue(int32_t{w.condition}), false);
        host->put("weather_precipitation_amount_int", PreferenceValue(int32_t{w.precipitation}), false);
        host->put("weather_clouds_amount_float", PreferenceValue(w.clouds), false);
        for (int i = 0; i < frames; ++i)
            engine.frame(0.25f);
        auto in = std::make_unique<FrameInputs>();
        gatherFrame(engine, *in);
        return in;
    }
    Image draw(const Weather& w, const char* clock) { return render(*settle(w, clock), TW, TH); }
    Engine& engine() { return _scene->engine(); }

private:
    std::unique_ptr<Wallpaper> _scene;
};

float share(int pixels) {
    return static_cast<float>(pixels) / static_cast<float>(TW * TH);
}

// Whether a world point shows in the picture the renderer would draw from `in`.
bool inView(const FrameInputs& in, Vec3 point) {
    const Vec3 forward = in.cameraRotation * Vec3(0, 0, 1);
    const Vec3 up = in.cameraRotation * Vec3(0, 1, 0);
    const float aspect = in.aspect > 0.0f ? in.aspect : static_cast<float>(TW) / static_cast<float>(TH);
    const Mat4 proj = framedProjection(in, aspect, frameView(in, aspect));
    const Vec4 clip =
        proj * glm::lookAtLH(in.cameraPosition, in.cameraPosition + forward, up) * Vec4(point, 1.0f);
    if (clip.w <= 0.0f) return false;
    return std::abs(clip.x / clip.w) <= 1.0f && std::abs(clip.y / clip.w) <= 1.0f;
}

} // namespace

TEST_F(WeatherLooks, EachPrecipitationChangesAReadableShareOfTheThumbnailByDayAndByNight) {
    struct Case {
        Weather weather;
        float floor; // share of pixels changed by more than 8 of 255, at least
    };
    const Case cases[] = {
        {{"drizzle", 58, 0, 90.0f}, 0.03f},
        {{"rain", 46, 13, 90.0f}, 0.03f},
        {HEAVY_RAIN, 0.06f},
        {{"sleet", 7, 0, 90.0f}, 0.03f},
        {{"snow", 4, 22, 90.0f}, 0.03f},
        {{"heavy snow", 4, 23, 100.0f}, 0.06f},
        {{"hail", 33, 0, 80.0f}, 0.03f},
    };
    for (const Case& c : cases)
        for (const char* clock : {DAY, NIGHT}) {
            auto in = settle(c.weather, clock);
            const Image with = render(*in, TW, TH);
            for (ParticleLayer& l : in->weather.particles)
                l = ParticleLayer{};
            const Image without = render(*in, TW, TH);
            const float changed = share(with.differingPixels(without, 8));
            std::printf("%s at %s: %.1f%%\n", c.weather.name, clock, changed * 100.0f);
            EXPECT_GT(changed, c.floor) << c.weather.name << " at " << clock;
        }
}

// An overcast and a rainy day are grey and several times darker than a clear one, whatever
// blue the sky had; a thunderstorm is slate, blue over red, even at the feed's default cloud
// amount; and no god rays come from a sun that the deck hides.
TEST_F(WeatherLooks, OvercastAndRainAreDarkAndGreyAStormIsSlateAndAHiddenSunCastsNoRays) {
    SceneRenderer renderer;
    auto clearIn = settle(CLEAR, DAY);
    const Image clear = render(*clearIn, TW, TH, &renderer);
    EXPECT_GT(renderer.weatherPasses().godRayWidth(), 0) << "the clear sky's sun is in view";
    const float clearLight = clear.meanLuminance(0, 0, TW, TH);
    for (const Weather& w : {OVERCAST, HEAVY_RAIN}) {
        auto in = settle(w, DAY);
        const Image img = render(*in, TW, TH, &renderer);
        const float light = img.meanLuminance(0, 0, TW, TH);
        EXPECT_LT(light, clearLight * 0.6f) << w.name << ": " << light << " against " << clearLight;
        // Grey: no channel stands out by much (a blue hole or a lit cloud would).
        const Vec3 mean = img.mean(0, 0, TW, TH);
        EXPECT_LT(std::max({mean.x, mean.y, mean.z}) - std::min({mean.x, mean.y, mean.z}), 25.0f) << w.name;
        EXPECT_EQ(renderer.weatherPasses().godRayWidth(), 0) << w.name;
    }
    for (const char* clock : {DAY, NIGHT}) {
        const Vec3 sky = draw(THUNDERSTORM, clock).mean(0, 0, TW, TH / 3);
        EXPECT_GE(sky.z, sky.x) << clock << ": " << sky.x << "," << sky.y << "," << sky.z;
    }
}

// Fog veils the sky and the far hills as well as the ground: the contrast falls in both.
TEST_F(WeatherLooks, FogLowersTheContrastOfTheSkyAsWellAsOfTheGround) {
    const Image clear = draw(CLEAR, LOW_SUN), fog = draw({"fog", 14, 0, 38.0f}, LOW_SUN);
    const int skyEnd = TH * 2 / 5, groundStart = TH * 3 / 4;
    EXPECT_LT(fog.luminanceSpread(0, 0, TW, skyEnd), clear.luminanceSpread(0, 0, TW, skyEnd) * 0.7f);
    EXPECT_LT(fog.luminanceSpread(0, groundStart, TW, TH),
              clear.luminanceSpread(0, groundStart, TW, TH) * 0.7f);
}

// A flash lights the storm's clouds from inside: the sky brightens by more than the ground,
// which gets a cold, brief light far weaker than the sun's.
TEST_F(WeatherLooks, TheFlashRaisesTheSkyMoreThanTheGround) {
    auto in = settle(THUNDERSTORM, NIGHT);
    in->weather.flash = Vec3(0.0f);
    const Image dark = render(*in, TW, TH);
    in->weather.flash = Vec3(0.75f, 0.8f, 1.0f) * 2.0f;
    const Image lit = render(*in, TW, TH);
    const int skyEnd = TH * 2 / 5, groundStart = TH * 3 / 4;
    const float sky = lit.meanLuminance(0, 0, TW, skyEnd) - dark.meanLuminance(0, 0, TW, skyEnd);
    const float ground =
        lit.meanLuminance(0, groundStart, TW, TH) - dark.meanLuminance(0, groundStart, TW, TH);
    EXPECT_GT(sky, 5.0f);
    EXPECT_GT(sky, ground) << "sky +" << sky << ", ground +" << ground;
}

// Over two minutes of a seeded storm, most bolts strike where the camera sees them.
TEST_F(WeatherLooks, MostBoltsStrikeInView) {
    auto in = settle(THUNDERSTORM, DAY, 1);
    int bolts = 0, seen = 0;
    float before[WeatherInputs::MAX_BOLTS] = {};
    for (int frame = 0; frame < 2400; ++frame) {
        engine().frame(0.05f);
        gatherFrame(engine(), *in);
        const WeatherInputs& w = in->weather;
        float now[WeatherInputs::MAX_BOLTS] = {};
        for (int b = 0; b < w.boltCount; ++b) {
            // A bolt once, on the frame it strikes: it only dims after that.
            now[b] = w.bolts[b].brightness;
            if (now[b] <= before[b]) continue;
            ++bolts;
            // Where the bolt pass draws it: moved along the ground into the view where needed.
            const BoltStroke& channel = w.boltStrokes[w.bolts[b].firstStroke];
            const float aspect = static_cast<float>(TW) / static_cast<float>(TH);
            const float halfWidth =
                std::atan(std::tan(glm::radians(frameView(*in, aspect).verticalFov) * 0.5f) * aspect);
            const Vec3 shift = boltShift(w.boltPoints[channel.firstPoint], in->cameraPosition,
                                         in->cameraRotation * Vec3(0, 0, 1), halfWidth);
            bool shows = false;
            for (int p = channel.firstPoint; p < channel.firstPoint + channel.pointCount && !shows; ++p)
                shows = inView(*in, w.boltPoints[p] + shift);
            seen += shows ? 1 : 0;
        }
        std::copy(std::begin(now), std::end(now), std::begin(before));
    }
    std::printf("bolts in view: %d of %d\n", seen, bolts);
    ASSERT_GT(bolts, 3) << "a storm of two minutes strikes";
    EXPECT_GT(seen * 2, bolts) << seen << " of " << bolts << " bolts in view";
}

// Under a bright moon, broken clouds are lit grey in the moonlit sky, not dark holes in it
// (lit by the night's floor alone they took the sky down to about three fifths).
TEST_F(WeatherLooks, MoonlitCloudsDoNotDarkenTheMoonlitSky) {
    // The waxing moon high in the south-east, nearly full.
    constexpr const char* MOONLIT = "2026-12-23T22:00:00";
    auto clear = settle(CLEAR, MOONLIT);
    ASSERT_GT(clear->moonAltitude, 20.0f);
    ASSERT_GT(clear->moonFraction, 0.9f);
    const float sky = render(*clear, TW, TH).meanLuminance(0, 0, TW, TH / 2);
    const float clouded = draw({"broken clouds", 25, 0, 60.0f}, MOONLIT).meanLuminance(0, 0, TW, TH / 2);
    EXPECT_GT(clouded, sky * 0.8f) << clouded << " under clouds against " << sky << " clear";
}

} // namespace nimbrel::render::test
