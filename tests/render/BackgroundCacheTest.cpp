// The background kept between frames (sky, clouds, terrain) against a renderer that draws all
// of every frame, through what a live run does to it: rain falling over a still sky, a camera
// move, a fade of the light, drifting clouds, lightning. Both renderers see the same frames
// from new, so the clouds' drift has the same history in each.
#include "RenderFixture.h"

#include "render/SkyValues.h"

namespace nimbrel::render::test {

namespace {

constexpr int THUMB_W = 270, THUMB_H = 480;

} // namespace

TEST_F(RenderTest, ACachedBackgroundGivesTheStillOfAFreshOne) {
    RendererDesc desc;
    desc.cacheBackground = false;
    SceneRenderer fresh(desc), cached;
    FrameInputs in = lowSunInputs(14.0f, -8.0f);
    in.weather.cloudCoverage = 0.4f;
    in.weather.particles[int(ParticleLook::Rain)] = ParticleLayer{true, 0.8f, Vec4(0.7f, 0.75f, 0.8f, 0.5f)};
    in.weather.time = 20.0;

    struct Step {
        const char* what;
        void (*change)(FrameInputs&);
        bool redraws; ///< whether the cached renderer draws its background anew
    };
    const Step steps[] = {
        {"the first frame", [](FrameInputs&) {}, true},
        {"rain falling over a still sky", [](FrameInputs&) {}, false},
        {"the camera turned by a degree", [](FrameInputs& f) { f.cameraRotation = look(-8.0f, 1.0f); }, true},
        {"the camera turned by a hundredth of a pixel",
         [](FrameInputs& f) { f.cameraRotation = look(-8.0f, 1.0003f); }, false},
        {"the day's light fading", [](FrameInputs& f) { f.dayIntensity = 0.8f; }, true},
        {"on", [](FrameInputs& f) { f.dayIntensity = 0.6f; }, true},
        {"the fade done", [](FrameInputs&) {}, false},
        {"the cover thickening", [](FrameInputs& f) { f.weather.cloudCoverage = 0.6f; }, true},
        // Half a pixel of drift a frame, overhead: the composite pass lays the clouds' own
        // layer over the kept sky and ground.
        {"a wind getting up", [](FrameInputs& f) { f.weather.windSpeed = 12.0f; }, false},
        {"the clouds drifting", [](FrameInputs&) {}, false},
        {"a bolt and its flash",
         [](FrameInputs& f) {
             addBolt(f.weather, {{0, 400, 600}, {10, 250, 600}, {-5, 100, 600}, {0, 2, 600}});
             f.weather.flash = Vec3(1.5f, 1.6f, 2.0f);
         },
         true},
        {"the bolt gone, the wind still",
         [](FrameInputs& f) {
             f.weather.boltCount = 0;
             f.weather.flash = Vec3(0.0f);
             f.weather.windSpeed = 0.0f;
         },
         true},
        {"still again", [](FrameInputs&) {}, false},
    };
    for (const Step& step : steps) {
        step.change(in);
        in.weather.time += 1.0 / 30.0;
        const Image want = render(in, THUMB_W, THUMB_H, &fresh), got = render(in, THUMB_W, THUMB_H, &cached);
        EXPECT_EQ(cached.backgroundRedrawn(), step.redraws) << step.what;
        EXPECT_TRUE(fresh.backgroundRedrawn()) << step.what;
        // A move below what the cache redraws for may flip the odd pixel on the ground's
        // silhouette; nothing else may differ by more than rounding.
        EXPECT_GT(got.psnr(want), 45.0) << step.what;
        EXPECT_LT(got.differingPixels(want, 2), THUMB_W * THUMB_H / 500) << step.what;
        EXPECT_LT(got.differingPixels(want, 12), THUMB_W * THUMB_H / 5000) << step.what;
    }
}

TEST_F(RenderTest, AFrameWithNothingOverTheSceneKeepsNoBackground) {
    // Without weather over it a frame draws straight into the target: there is no background
    // to keep, and the next frame with weather draws its own.
    SceneRenderer r;
    FrameInputs in = dayInputs();
    in.weather.contrast = true;
    render(in, W, H, &r);
    EXPECT_TRUE(r.backgroundRedrawn());
    FrameInputs plain = in;
    plain.weather.contrast = false;
    render(plain, W, H, &r);
    EXPECT_TRUE(r.backgroundRedrawn());
    const Image again = render(in, W, H, &r);
    EXPECT_TRUE(r.backgroundRedrawn());
    RendererDesc desc;
    desc.cacheBackground = false;
    SceneRenderer fresh(desc);
    EXPECT_EQ(again.differingPixels(render(in, W, H, &fresh), 0), 0);
}

} // namespace nimbrel::render::test
