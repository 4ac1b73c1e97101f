// The desktop's drawer over several outputs, on a headless context: the outputs share one
// renderer and each gets the picture a renderer of its own would draw, and a frame makes each
// output's drawable current once.
#include "frontend/desktop/DesktopSurface.h"

#include "platform/engine/DeviceClock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameInputs.h"
#include "platform/engine/TimeZone.h"
#include "platform/host/WallpaperHost.h"
#include "render/GlContext.h"
#include "render/SceneRenderer.h"
#include "wallpaper/GatherFrame.h"
#include "wallpaper/Wallpaper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nimbrel::frontend {

namespace {

// 2026-06-21 16:00:00 UTC: afternoon in Paris.
constexpr int64_t AFTERNOON_UTC_MS = 1'782'057'600'000;

// Outputs that take pixels (as the root window's pixmap does) and keep count of which output's
// drawable is current, as eglMakeCurrent would switch it.
class FakeDesktop final : public DesktopSurface {
public:
    explicit FakeDesktop(std::vector<PixelRect> rects) : DesktopSurface(true) {
        for (size_t i = 0; i < rects.size(); ++i)
            _outputs.push_back({"OUT-" + std::to_string(i), rects[i]});
        pixels.resize(rects.size());
    }
    bool closeRequested() const override { return false; }
    void pollEvents(SurfaceEvents&) override {}
    void waitEvents(double) override {}
    bool bindOutput(size_t i) override {
        if (current != static_cast<int>(i)) ++switches;
        current = static_cast<int>(i);
        return true;
    }
    std::vector<uint8_t>* readback(size_t i) override { return &pixels[i]; }
    void removeOutput(size_t i) { _outputs.erase(_outputs.begin() + static_cast<std::ptrdiff_t>(i)); }

    std::vector<std::vector<uint8_t>> pixels;
    int current = -1;
    int switches = 0;
    int swapsElsewhere = 0; ///< swaps of an output whose drawable was not the current one

protected:
    void swapOutput(size_t i) override {
        if (current != static_cast<int>(i)) ++swapsElsewhere;
    }
};

struct Scene {
    Scene() {
        std::string error;
        context = render::HeadlessContext::create(error);
        EXPECT_TRUE(context) << error;
        auto zone = TimeZone::create("Europe/Paris", error);
        clock = std::make_unique<ManualClock>(zone, AFTERNOON_UTC_MS);
        wallpaper = Wallpaper::create(error);
        EXPECT_TRUE(wallpaper) << error;
        Engine& engine = wallpaper->engine();
        engine.setDeviceZone(zone);
        engine.setDeviceClock(clock.get());
        // A storm: clouds that drift, rain, bolts, the composite pass.
        auto* host = engine.service<WallpaperHost>();
        host->put("weather_condition_visuals_int", PreferenceValue(int32_t{48}), false);
        host->put("weather_precipitation_amount_int", PreferenceValue(int32_t{3}), false);
        host->put("weather_clouds_amount_float", PreferenceValue(100.0f), false);
        engine.startScene();
    }
    ~Scene() { wallpaper->engine().setDeviceClock(nullptr); }
    void frame() {
        clock->advance(0.05);
        wallpaper->engine().frame(0.05f);
    }
    std::unique_ptr<render::HeadlessContext> context;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<Wallpaper> wallpaper;
};

} // namespace

// One renderer's resources serve every output, and what each output shows is, byte for byte,
// what a renderer of its own draws from the same frames (its size, its aspect, its cached
// background and the clouds' drift included); an output that goes takes only its view.
TEST(DesktopDrawer, OutputsShareOneRendererAndShowWhatTheirOwnWould) {
    Scene scene;
    ASSERT_TRUE(scene.context && scene.wallpaper);
    const std::vector<PixelRect> rects = {{0, 0, 72, 128}, {72, 0, 128, 72}};
    FakeDesktop desktop(rects);
    DesktopDrawer drawer;
    std::vector<std::unique_ptr<render::SceneRenderer>> own;
    for (size_t i = 0; i < rects.size(); ++i)
        own.push_back(std::make_unique<render::SceneRenderer>());
    auto in = std::make_unique<FrameInputs>();
    std::vector<uint8_t> expected;
    for (int f = 0; f < 4; ++f) {
        scene.frame();
        drawer.draw(scene.wallpaper->engine(), desktop);
        desktop.present();
        gatherFrame(scene.wallpaper->engine(), *in);
        for (size_t i = 0; i < rects.size(); ++i) {
            own[i]->render(*in, rects[i].width, rects[i].height);
            own[i]->readPixels(expected);
            ASSERT_EQ(desktop.pixels[i], expected) << "frame " << f << ", output " << i;
        }
    }
    const render::SceneRenderer* first = drawer.viewOf("OUT-0");
    const render::SceneRenderer* second = drawer.viewOf("OUT-1");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->resources(), second->resources());
    // Only the first view built the frame's sky tables; the second found them built.
    EXPECT_EQ(first->tableBuilds(2), own[0]->tableBuilds(2));
    // Both drew the skyline's band, which they share, at sizes of their own.
    EXPECT_GT(first->skylineRowsSmoothed(), 0);
    EXPECT_GT(second->skylineRowsSmoothed(), 0);

    desktop.removeOutput(1);
    scene.frame();
    drawer.draw(scene.wallpaper->engine(), desktop);
    EXPECT_EQ(drawer.viewCount(), 1u);
    EXPECT_EQ(drawer.viewOf("OUT-1"), nullptr);
    EXPECT_EQ(drawer.viewOf("OUT-0"), first);
}

// Each output is drawn and shown while its drawable is current: switching between them twice a
// frame (to draw, then again to show) costs a software swap's set-up every time.
TEST(DesktopDrawer, AFrameMakesEachOutputCurrentOnce) {
    Scene scene;
    ASSERT_TRUE(scene.context && scene.wallpaper);
    FakeDesktop desktop({{0, 0, 48, 32}, {48, 0, 48, 32}, {96, 0, 32, 48}});
    DesktopDrawer drawer;
    constexpr int FRAMES = 5;
    for (int f = 0; f < FRAMES; ++f) {
        scene.frame();
        drawer.draw(scene.wallpaper->engine(), desktop);
        desktop.present();
    }
    EXPECT_EQ(desktop.switches, FRAMES * 3);
    EXPECT_EQ(desktop.swapsElsewhere, 0);
    for (size_t i = 0; i < desktop.outputCount(); ++i)
        EXPECT_EQ(desktop.output(i).presented, FRAMES) << i;
}

} // namespace nimbrel::frontend
