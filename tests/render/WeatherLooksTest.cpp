// Each weather as a person would name it: the default scene under a weather code, drawn at
// thumbnail size by day and by night, measured against clear weather or against the same
// frame without the weather's particles.
#include "RenderFixture.h"

#include "platform/engine/DateTime.h"
#include "platform/engine/Engine.h"
#include "platform/host/WallpaperHost.h"

#include <cstdio>
#include <memory>
#include <string>

namespace nimbrel::render::test {

namespace {

constexpr int TW = 270;
constexpr int TH = 480;
constexpr const char* DAY = "2026-06-21T14:00:00";
constexpr const char* NIGHT = "2026-06-21T23:55:00";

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

} // namespace nimbrel::render::test
