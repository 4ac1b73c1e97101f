// The live loop's finished-image moment: the camera's filters run once, before the picture is
// drawn, so that the picture shows this frame's filter as a still does, not the last frame's.
#include "frontend/loop/FrameLoop.h"
#include "frontend/loop/SceneDrawer.h"

#include "effects/ColorSCurveContrast.h"
#include "platform/engine/Camera.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameInputs.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TimeZone.h"
#include "render/GlContext.h"
#include "render/SceneRenderer.h"
#include "wallpaper/GatherFrame.h"
#include "wallpaper/Wallpaper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nimbrel::frontend {

TEST(FinishedImage, TheLivePictureShowsTheFiltersOfItsOwnFrame) {
    std::string error;
    auto context = render::HeadlessContext::create(error);
    ASSERT_TRUE(context) << error;
    auto zone = TimeZone::create("UTC", error);
    ManualClock clock(zone, 1'782'043'200'000); // 2026-06-21 12:00 UTC
    auto wallpaper = Wallpaper::create(error);
    ASSERT_TRUE(wallpaper) << error;
    Engine& engine = wallpaper->engine();
    engine.setDeviceZone(zone);
    SceneDrawer drawer(SceneDrawer::Size::Surface);
    HeadlessSurface surface(drawer, 48, 72);
    FrameLoop loop(engine, surface, clock, &drawer, {});
    engine.startScene();
    for (int i = 0; i < 3; ++i) {
        clock.advance(0.1);
        loop.step();
    }
    Camera* camera = engine.mainCamera();
    ASSERT_TRUE(camera);
    auto* contrast = camera->object().getComponent<Weather::ColorSCurveContrast>();
    ASSERT_TRUE(contrast && contrast->enabled());
    // A curve far steeper than the scene's: the frame drawn after it must show it.
    contrast->RedSteepness = contrast->GreenSteepness = contrast->BlueSteepness = 4.0f;
    clock.advance(0.1);
    const int64_t frames = loop.frames();
    loop.step();
    ASSERT_EQ(loop.frames(), frames + 1);
    const std::vector<uint8_t> live = surface.pixels();
    auto in = std::make_unique<FrameInputs>();
    gatherFrame(engine, *in);
    EXPECT_EQ(in->weather.contrastRed.x, 4.0f);
    drawer.renderer().render(*in, surface.width(), surface.height());
    std::vector<uint8_t> expected;
    drawer.renderer().readPixels(expected);
    EXPECT_TRUE(live == expected) << "the live frame was drawn with the last frame's contrast curve";
}

} // namespace nimbrel::frontend
