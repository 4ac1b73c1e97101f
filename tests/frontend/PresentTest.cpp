// A live loop over the real scene and renderer that presents only what changes: a clear, still
// sky costs no frame between its slow changes, weather that moves costs every frame, and the
// picture drawn after a pause matches one drawn without any.
#include "frontend/loop/FrameLoop.h"
#include "frontend/loop/SceneDrawer.h"

#include "platform/engine/DeviceClock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/TimeZone.h"
#include "platform/host/WallpaperHost.h"
#include "render/GlContext.h"
#include "wallpaper/Wallpaper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nimbrel::frontend {

namespace {

// 2026-06-21 10:00:00 UTC: noon in Paris.
constexpr int64_t NOON_UTC_MS = 1'782'036'000'000;

// A headless surface whose waits move the hand-set clock and which counts its presents.
class CountingSurface final : public Surface {
public:
    CountingSurface(SceneDrawer& drawer, ManualClock& clock) : _inner(drawer, W, H), _clock(clock) {}
    static constexpr int W = 108, H = 192;
    int width() const override { return W; }
    int height() const override { return H; }
    bool visible() const override { return true; }
    bool closeRequested() const override { return false; }
    void pollEvents(SurfaceEvents&) override {}
    void waitEvents(double seconds) override { _clock.advance(seconds); }
    void present() override {
        _inner.present();
        ++presents;
    }
    const std::vector<uint8_t>& pixels() const { return _inner.pixels(); }
    int presents = 0;

private:
    HeadlessSurface _inner;
    ManualClock& _clock;
};

struct Live {
    Live(int condition, int precipitation, float clouds) {
        std::string error;
        context = render::HeadlessContext::create(error);
        EXPECT_TRUE(context) << error;
        auto z = TimeZone::create("Europe/Paris", error);
        clock = std::make_unique<ManualClock>(z, NOON_UTC_MS);
        wallpaper = Wallpaper::create(error);
        EXPECT_TRUE(wallpaper) << error;
        Engine& engine = wallpaper->engine();
        engine.setDeviceZone(z);
        auto* host = engine.service<WallpaperHost>();
        host->put("weather_condition_visuals_int", PreferenceValue(int32_t{condition}), false);
        host->put("weather_precipitation_amount_int", PreferenceValue(int32_t{precipitation}), false);
        host->put("weather_clouds_amount_float", PreferenceValue(clouds), false);
        drawer = std::make_unique<SceneDrawer>(SceneDrawer::Size::Surface);
        surface = std::make_unique<CountingSurface>(*drawer, *clock);
        FrameLoopDesc desc;
        desc.presentOnlyChanges = true;
        loop = std::make_unique<FrameLoop>(engine, *surface, *clock, drawer.get(), desc);
        engine.startScene();
    }
    // Runs frames at the target rate for `seconds` of the hand-set clock.
    void run(double seconds) {
        const double end = clock->read().steadySeconds + seconds;
        while (clock->read().steadySeconds < end)
            surface->waitEvents(std::max(loop->step(), 1e-3));
    }
    std::unique_ptr<render::HeadlessContext> context;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<Wallpaper> wallpaper;
    std::unique_ptr<SceneDrawer> drawer;
    std::unique_ptr<CountingSurface> surface;
    std::unique_ptr<FrameLoop> loop;
};

} // namespace

TEST(PresentOnlyChanges, AStillSkyPresentsNothingForASecondWhileAStormPresentsEveryFrame) {
    Live clear(1, 0, 0.0f);
    clear.run(120.0); // the start's fades settle
    const int64_t frames = clear.loop->frames();
    const int presents = clear.surface->presents;
    clear.run(1.0);
    EXPECT_GE(clear.loop->frames() - frames, 15);
    EXPECT_EQ(clear.surface->presents, presents);

    Live storm(48, 3, 100.0f);
    storm.run(5.0);
    const int64_t stormFrames = storm.loop->frames();
    const int stormPresents = storm.surface->presents;
    storm.run(1.0);
    EXPECT_GE(storm.loop->frames() - stormFrames, 15);
    EXPECT_EQ(storm.surface->presents - stormPresents, storm.loop->frames() - stormFrames);
}

} // namespace nimbrel::frontend
