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
// A winter's night, the waxing moon high in the south-east, nearly full.
constexpr const char* MOONLIT = "2026-12-23T22:00:00";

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

// What a viewer tells weathers apart by at a glance, measured on a thumbnail: `plain` is the
// same frame without its particle layers.
struct Looks {
    float light;      ///< mean luminance of the whole picture, 0..255
    float saturation; ///< mean (max - min) / max of the channels over the lower half
    float warmth;     ///< (red - blue) over the luminance of the lower half
    float streaks;    ///< the particles' change across a row over their change down a column
    float grain;      ///< mean luminance the particles add where they change a pixel by > 8
    float veil;       ///< mean luminance change of the lower half by the particles
};

Looks measure(const Image& img, const Image& plain) {
    Looks l{};
    l.light = img.meanLuminance(0, 0, TW, TH);
    double sat = 0.0, across = 0.0, down = 0.0, grain = 0.0, veil = 0.0;
    int grains = 0;
    const auto delta = [&](int x, int y) { return img.luminance(x, y) - plain.luminance(x, y); };
    for (int y = 0; y + 1 < TH; ++y)
        for (int x = 0; x + 1 < TW; ++x) {
            const float d = delta(x, y);
            across += std::abs(delta(x + 1, y) - d);
            down += std::abs(delta(x, y + 1) - d);
            if (std::abs(d) > 8.0f) {
                grain += d;
                ++grains;
            }
            if (y < TH / 2) continue;
            veil += std::abs(d);
            const uint8_t* p = img.at(x, y);
            const float hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            sat += hi > 0.0f ? (hi - lo) / hi : 0.0f;
        }
    const double lower = static_cast<double>(TW - 1) * (TH / 2 - 1);
    l.saturation = static_cast<float>(sat / lower);
    l.veil = static_cast<float>(veil / lower);
    l.streaks = down > 0.0 ? static_cast<float>(across / down) : 0.0f;
    l.grain = grains > 0 ? static_cast<float>(grain / grains) : 0.0f;
    const Vec3 m = img.mean(0, TH / 2, TW, TH);
    l.warmth = (m.x - m.z) / std::max(img.meanLuminance(0, TH / 2, TW, TH), 1.0f);
    return l;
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

// Each pair of weathers a viewer once mixed up on thumbnails differs in what the eye goes by:
// drizzle is a grey mist without streaks, heavy rain veils the distance in grey sheets, sleet
// is greyer than snow, hail falls in short streaks of hard pellets where snow drifts in soft
// flakes, haze and mist whiten what a sky of a few or broken clouds leaves blue, and dust is an
// ochre that smoke's grey-brown is not; by night as by day.
TEST_F(WeatherLooks, WeathersOnceMixedUpDifferInWhatTheEyeGoesBy) {
    const Weather drizzle{"drizzle", 58, 0, 90.0f}, rain{"rain", 46, 13, 90.0f}, sleet{"sleet", 7, 0, 90.0f},
        snow{"snow", 4, 22, 90.0f}, hail{"hail", 33, 0, 80.0f}, few{"few clouds", 23, 0, 20.0f},
        haze{"haze", 17, 0, 20.0f}, partly{"partly cloudy", 24, 0, 45.0f}, mist{"mist", 15, 0, 45.0f},
        smoke{"smoke", 16, 0, 20.0f}, dust{"dust", 20, 0, 20.0f};
    using Measure = float (*)(const Looks&);
    struct Case {
        const Weather* a;
        const Weather* b;
        const char* clock;
        const char* what;
        Measure measure;
        float factor; ///< a's measure over b's is at least this
    };
    const Measure grey = [](const Looks& l) { return 1.0f / std::max(l.saturation, 0.001f); };
    const Measure warm = [](const Looks& l) { return l.warmth; };
    const Measure streaky = [](const Looks& l) { return l.streaks; };
    const Measure veiled = [](const Looks& l) { return l.veil; };
    const Measure bright = [](const Looks& l) { return l.grain; };
    const Case cases[] = {
        {&rain, &drizzle, DAY, "streaks", streaky, 2.0f},
        {&drizzle, &rain, DAY, "veil", veiled, 6.0f},
        {&rain, &drizzle, NIGHT, "streaks", streaky, 4.5f},
        {&HEAVY_RAIN, &rain, DAY, "veil", veiled, 5.0f},
        {&HEAVY_RAIN, &rain, NIGHT, "veil", veiled, 5.0f},
        {&snow, &sleet, DAY, "brightness of the flakes", bright, 1.4f},
        // A dark winter's night: sleet's streaks catch the light as rain's do (they were as
        // dim as its blobs, and sleet read as a faint snow).
        {&sleet, &snow, MOONLIT, "streaks", streaky, 1.7f},
        {&hail, &snow, MOONLIT, "streaks", streaky, 1.6f},
        {&rain, &drizzle, MOONLIT, "streaks", streaky, 3.0f},
        {&drizzle, &rain, MOONLIT, "veil", veiled, 6.0f},
        {&HEAVY_RAIN, &rain, MOONLIT, "veil", veiled, 5.0f},
        {&hail, &snow, DAY, "streaks", streaky, 1.5f},
        {&hail, &snow, NIGHT, "streaks", streaky, 1.6f},
        // With the land in the lower half of a day frame, as the framing now puts it.
        {&haze, &few, DAY, "greyness", grey, 1.6f},
        {&mist, &partly, DAY, "greyness", grey, 2.3f},
        {&dust, &smoke, DAY, "ochre", warm, 1.7f},
    };
    for (const Case& c : cases) {
        Looks looks[2];
        for (int i = 0; i < 2; ++i) {
            auto in = settle(*(i == 0 ? c.a : c.b), c.clock);
            const Image img = render(*in, TW, TH);
            for (ParticleLayer& l : in->weather.particles)
                l = ParticleLayer{};
            looks[i] = measure(img, render(*in, TW, TH));
        }
        const float a = c.measure(looks[0]), b = c.measure(looks[1]);
        std::printf("%s against %s at %s, %s: %.3f against %.3f\n", c.a->name, c.b->name, c.clock, c.what, a,
                    b);
        EXPECT_GT(a, b * c.factor) << c.a->name << " against " << c.b->name << " at " << c.clock << ": "
                                   << c.what;
    }
}

// At night what falls is lit by what lights the scene: under a closed deck that hides the moon,
// snow, sleet and hail are no points of light brighter than the sky around them (a star field).
TEST_F(WeatherLooks, SnowSleetAndHailAtNightAreNoFieldOfStars) {
    // The sky above the night's skyline, where stars would be.
    const auto sky = [](const Image& img) {
        Image top = img;
        top.height = TH * 2 / 5;
        top.rgba.resize(static_cast<size_t>(TW) * static_cast<size_t>(top.height) * 4);
        return top;
    };
    for (const Weather& w :
         {Weather{"snow", 4, 22, 90.0f}, Weather{"sleet", 7, 0, 90.0f}, Weather{"hail", 33, 0, 80.0f}}) {
        auto in = settle(w, NIGHT);
        const Image with = render(*in, TW, TH);
        for (ParticleLayer& l : in->weather.particles)
            l = ParticleLayer{};
        const int added = sky(with).pointsOfLight(12) - sky(render(*in, TW, TH)).pointsOfLight(12);
        EXPECT_LT(added, TW * TH / 2000) << w.name << ": " << added << " points of light";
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

// Between strikes a storm's deck flickers now and then, a patch of it lit from inside for a
// few frames and never the whole sky; rain's deck does not. At night a strike lights the
// clouds round its bolt without whiting out the picture (it once took the mean from about 10
// to over 80 of 255).
TEST_F(WeatherLooks, AStormFlickersInPatchesAndANightBoltLightsWithoutWhitingOut) {
    const Weather rain{"rain", 46, 13, 90.0f};
    for (const Weather* w : {&THUNDERSTORM, &rain}) {
        auto in = settle(*w, NIGHT);
        for (ParticleLayer& l : in->weather.particles)
            l = ParticleLayer{};
        in->weather.flash = Vec3(0.0f);
        in->weather.boltCount = 0;
        const double start = in->weather.time;
        // The brightest and the darkest sky over 12 s, a frame each 20th of a second.
        Image calm, flicker;
        float low = 255.0f, high = -1.0f;
        for (int i = 0; i < 240; ++i) {
            in->weather.time = start + i / 20.0;
            Image img = render(*in, TW, TH);
            const float sky = img.meanLuminance(0, 0, TW, TH / 2);
            if (sky < low) low = sky, calm = img;
            if (sky > high) high = sky, flicker = img;
        }
        const float changed = share(flicker.differingPixels(calm, 3));
        std::printf("%s: the sky from %.2f to %.2f, %.1f%% of the picture changed\n", w->name, low, high,
                    changed * 100.0f);
        // Rain's clouds only drift.
        if (w == &rain) {
            EXPECT_LT(changed, 0.03f) << "rain's clouds are steady";
            continue;
        }
        EXPECT_GT(changed, 0.05f) << "a storm's clouds flicker";
        EXPECT_LT(changed, 0.25f) << "a flicker lights a patch, not the sky";
    }

    auto in = settle(THUNDERSTORM, NIGHT);
    // The frame before the strike, whose lights hold no lightning light.
    auto before = std::make_unique<FrameInputs>(*in);
    for (int frame = 0; frame < 2400 && (in->weather.flash == Vec3(0.0f) || in->weather.boltCount == 0);
         ++frame) {
        if (in->weather.flash == Vec3(0.0f)) *before = *in;
        engine().frame(0.05f);
        gatherFrame(engine(), *in);
    }
    ASSERT_NE(in->weather.flash, Vec3(0.0f)) << "a storm of two minutes strikes";
    // At its height: the sim's flash rises over a few frames.
    for (Vec3 was = Vec3(-1.0f); in->weather.flash.x > was.x;) {
        was = in->weather.flash;
        engine().frame(0.05f);
        gatherFrame(engine(), *in);
    }
    const Image lit = render(*in, TW, TH);
    const Image dark = render(*before, TW, TH);
    // The clouds near the bolt: the tile of the sky that brightens most.
    float nearBolt = 0.0f;
    for (int y = 0; y + TH / 10 <= TH / 2; y += TH / 20)
        for (int x = 0; x + TW / 5 <= TW; x += TW / 10)
            nearBolt = std::max(nearBolt, lit.meanLuminance(x, y, x + TW / 5, y + TH / 10) -
                                              dark.meanLuminance(x, y, x + TW / 5, y + TH / 10));
    const float whole = lit.meanLuminance(0, 0, TW, TH);
    const float ground = lit.meanLuminance(0, TH * 3 / 4, TW, TH) - dark.meanLuminance(0, TH * 3 / 4, TW, TH);
    std::printf("night bolt: the picture %.1f (%.1f without the flash), near the bolt +%.1f, ground +%.1f\n",
                whole, dark.meanLuminance(0, 0, TW, TH), nearBolt, ground);
    EXPECT_LT(whole, 45.0f);
    EXPECT_GT(nearBolt, 12.0f);
    EXPECT_GT(ground, 1.0f) << "the land catches some of the light";
}

// By day a storm's deck is a dark slate: darker and bluer than a rainy day's grey.
TEST_F(WeatherLooks, AStormDeckByDayIsDarkerAndBluerThanRain) {
    const Vec3 storm = draw(THUNDERSTORM, DAY).mean(0, 0, TW, TH / 3);
    const Vec3 rain = draw({"rain", 46, 13, 90.0f}, DAY).mean(0, 0, TW, TH / 3);
    const auto luminance = [](Vec3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; };
    std::printf("storm %.0f,%.0f,%.0f against rain %.0f,%.0f,%.0f\n", storm.x, storm.y, storm.z, rain.x,
                rain.y, rain.z);
    EXPECT_LT(luminance(storm), luminance(rain) * 0.75f);
    EXPECT_GT(storm.z - storm.x, rain.z - rain.x + 6.0f);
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
    auto clear = settle(CLEAR, MOONLIT);
    ASSERT_GT(clear->moonAltitude, 20.0f);
    ASSERT_GT(clear->moonFraction, 0.9f);
    const float sky = render(*clear, TW, TH).meanLuminance(0, 0, TW, TH / 2);
    const float clouded = draw({"broken clouds", 25, 0, 60.0f}, MOONLIT).meanLuminance(0, 0, TW, TH / 2);
    EXPECT_GT(clouded, sky * 0.8f) << clouded << " under clouds against " << sky << " clear";
}

// At night fog is a dark veil lit only by the little light about: no brighter than the clear
// night's sky, without its stars, its clouds or its moon, the land fading into it; mist is a
// lighter veil with the brightest stars through it, and haze leaves the starry sky overhead.
// (Once a night's fog was a grey brighter than the clear sky, its clouds dark patches in it
// and the moon and the stars shining through.)
TEST_F(WeatherLooks, NightFogIsADarkVeilMistAndHazeLighterOnes) {
    const int skyEnd = TH * 2 / 5;
    const auto sky = [&](const Image& img) {
        Image top = img;
        top.height = skyEnd;
        top.rgba.resize(static_cast<size_t>(TW) * static_cast<size_t>(skyEnd) * 4);
        return top;
    };
    const Image clear = draw(CLEAR, MOONLIT);
    const float clearSky = clear.meanLuminance(0, 0, TW, skyEnd);
    const int clearPoints = sky(clear).pointsOfLight(12);
    ASSERT_GT(clearPoints, 2) << "the clear night shows its moon and stars";
    struct Case {
        Weather weather;
        float spread;    ///< the sky's contrast (stars, clouds, the moon), at most
        int points;      ///< points of light in the sky, at most
        int leastPoints; ///< and at least
    };
    const Case cases[] = {
        {{"fog", 14, 0, 38.0f}, 1.5f, 0, 0},
        // Mist lies low: the clouds above it show.
        {{"mist", 15, 0, 45.0f}, 20.0f, clearPoints / 3, 0},
        {{"haze", 17, 0, 20.0f}, 20.0f, clearPoints, 10},
    };
    for (const Case& c : cases) {
        const Image img = draw(c.weather, MOONLIT);
        const float light = img.meanLuminance(0, 0, TW, skyEnd);
        const float spread = img.luminanceSpread(0, 0, TW, skyEnd);
        const int points = sky(img).pointsOfLight(12);
        const float ground = img.meanLuminance(0, TH * 3 / 4, TW, TH);
        std::printf("%s at night: the sky %.1f (clear %.1f), its spread %.2f, %d points of light (clear %d), "
                    "the ground %.1f\n",
                    c.weather.name, light, clearSky, spread, points, clearPoints, ground);
        EXPECT_LE(light, clearSky) << c.weather.name << ": a veil darker than the clear night";
        EXPECT_LE(spread, c.spread) << c.weather.name;
        EXPECT_LE(points, c.points) << c.weather.name;
        EXPECT_GE(points, c.leastPoints) << c.weather.name;
        EXPECT_LT(ground, light * 1.25f) << c.weather.name << ": the land fades into the veil";
    }
}

// Where a picture's brightest pixels lie: a bolt's channel is a narrow run of them from the
// clouds down, not a glow spread over the sky.
struct Channel {
    int pixels = 0;
    float x = 0.0f;     ///< their mean column
    float width = 0.0f; ///< the spread of their columns
    int rows = 0;       ///< the rows between the highest and the lowest
};

Channel brightest(const Image& img) {
    Channel c;
    double sx = 0.0, sxx = 0.0;
    int top = img.height, bottom = -1;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.luminance(x, y) > 160.0f) {
                ++c.pixels;
                sx += x;
                sxx += static_cast<double>(x) * x;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (c.pixels == 0) return c;
    c.x = static_cast<float>(sx / c.pixels);
    c.width = static_cast<float>(std::sqrt(std::max(sxx / c.pixels - static_cast<double>(c.x) * c.x, 0.0)));
    c.rows = bottom - top + 1;
    return c;
}

// A flash lasts about a second and a half, its bolt copies 0.4 s. At 0.7 s the channel still
// shows while the flash lights: where it struck in a view that saw it strike, and in a still
// that starts there, where the flash lights; a narrow channel, the picture not whited out.
// (Its channel once went with its copies, and the flash lit the clouds round nothing.)
TEST_F(WeatherLooks, ANightBoltsChannelShowsWhileItsFlashLights) {
    auto in = settle(THUNDERSTORM, NIGHT);
    SceneRenderer live;
    for (int frame = 0; frame < 2400 && (in->weather.flash == Vec3(0.0f) || in->weather.boltCount == 0);
         ++frame) {
        engine().frame(0.05f);
        gatherFrame(engine(), *in);
    }
    ASSERT_GT(in->weather.boltCount, 0) << "a storm of two minutes strikes";
    const Channel strike = brightest(render(*in, TW, TH, &live));
    for (int frame = 0; frame < 14; ++frame) {
        engine().frame(0.05f);
        gatherFrame(engine(), *in);
        if (frame < 13) render(*in, TW, TH, &live);
    }
    ASSERT_NE(in->weather.flash, Vec3(0.0f)) << "the flash still lights";
    EXPECT_EQ(in->weather.boltCount, 0) << "its bolt copies are gone";
    SceneRenderer still;
    const Image seen = render(*in, TW, TH, &live), fresh = render(*in, TW, TH, &still);
    const Channel kept = brightest(seen), made = brightest(fresh);
    std::printf(
        "at the strike %d pixels at %.0f (spread %.1f) over %d rows; at 0.7 s %d at %.0f (%.1f) over %d "
        "rows, in a still %d at %.0f (%.1f) over %d rows; the picture %.1f\n",
        strike.pixels, strike.x, strike.width, strike.rows, kept.pixels, kept.x, kept.width, kept.rows,
        made.pixels, made.x, made.width, made.rows, fresh.meanLuminance(0, 0, TW, TH));
    // The view that saw it strike keeps its bolts where they struck, a still draws one channel.
    EXPECT_GT(kept.pixels, strike.pixels / 3);
    EXPECT_NEAR(kept.x, strike.x, TW / 10.0f);
    EXPECT_GT(made.rows, TH / 8) << "a channel from the clouds down";
    EXPECT_LT(made.width, TW / 12.0f) << "narrow, not a glow";
    EXPECT_LT(seen.meanLuminance(0, 0, TW, TH), 45.0f);
    EXPECT_LT(fresh.meanLuminance(0, 0, TW, TH), 45.0f);
}

} // namespace nimbrel::render::test
