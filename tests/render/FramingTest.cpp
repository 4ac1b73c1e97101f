// The wallpaper's view by day: its camera looks up with the sun (the scene's aim raises it by
// 0.65 of the sun's altitude), and the renderer frames that view so that the land stays in
// the lower part of the picture and the sun stays inside it, up to the zenith.
#include "RenderFixture.h"

#include "platform/engine/Engine.h"
#include "platform/host/WallpaperHost.h"
#include "render/Framing.h"

#include <cmath>

namespace nimbrel::render::test {

namespace {

// A phone's portrait shape, small.
constexpr int PW = 90;
constexpr int PH = 160;

// The scene's aim at a sun this high toward the south: pitched up by 0.65 of its altitude.
FrameInputs followingSun(FrameInputs in, float altitude) {
    in.frameLand = true;
    in.terrainVisible = true;
    in.sunAltitude = altitude;
    in.sunDirection = directionOf(altitude, 180.0f);
    in.cameraRotation = look(-0.65f * altitude, 180.0f);
    return in;
}

// The brightest spot (the sun's disc saturates): the middle of the pixels nearly as bright as
// the brightest, in pixel centres, and how bright that one is.
struct Spot {
    float x = 0.0f, y = 0.0f;
    float luminance = 0.0f;
};
Spot brightest(const Image& img) {
    Spot s;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            s.luminance = std::max(s.luminance, img.luminance(x, y));
    int n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.luminance(x, y) >= s.luminance - 2.0f) {
                s.x += static_cast<float>(x) + 0.5f;
                s.y += static_cast<float>(y) + 0.5f;
                ++n;
            }
    s.x /= static_cast<float>(n);
    s.y /= static_cast<float>(n);
    return s;
}

// Where a direction lands in the framed picture, pixels from the top left.
Vec2 framedPixel(const FrameInputs& in, Vec3 direction, int width, int height) {
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Framing f = frameView(in, aspect);
    const Vec3 local = glm::inverse(in.cameraRotation) * direction;
    const Vec4 clip = framedProjection(in, aspect, f) * Vec4(local, 1.0f);
    return {(clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(width),
            (0.5f - clip.y / clip.w * 0.5f) * static_cast<float>(height)};
}

} // namespace

class FramingTest : public RenderTest {};

TEST_F(FramingTest, TheLandTakesAnEighthOfTheFrameAtEverySunAltitudeUpTo60Degrees) {
    for (float altitude : {0.0f, 10.0f, 30.0f, 45.0f, 55.0f, 60.0f}) {
        SCOPED_TRACE(altitude);
        FrameInputs in = followingSun(dayInputs(), altitude);
        const Image land = render(in, PW, PH);
        in.terrainVisible = false;
        const Image sky = render(in, PW, PH);
        const float ground = static_cast<float>(land.differingPixels(sky)) / static_cast<float>(PW * PH);
        EXPECT_GE(ground, 0.125f);
        // The sun stays in the picture with the land under it (a setting sun is not white).
        if (altitude >= 10.0f) {
            const Spot sun = brightest(land);
            EXPECT_GT(sun.luminance, 240.0f);
            EXPECT_GT(sun.y, 0.05f * PH);
        }
    }
}

TEST_F(FramingTest, TheSunStaysInTheFrameWhereTheProjectionPutsItUpToTheZenith) {
    for (float altitude : {30.0f, 60.0f, 75.0f, 85.0f, 89.5f}) {
        SCOPED_TRACE(altitude);
        const FrameInputs in = followingSun(dayInputs(), altitude);
        const Image img = render(in, PW, PH);
        const Spot sun = brightest(img);
        const Vec2 at = framedPixel(in, in.sunDirection, PW, PH);
        EXPECT_GT(sun.luminance, 240.0f);
        EXPECT_GT(at.y, 0.05f * PH);
        EXPECT_LT(at.y, 0.95f * PH);
        EXPECT_NEAR(sun.x, at.x, 1.5f);
        EXPECT_NEAR(sun.y, at.y, 1.5f);
    }
}

TEST_F(FramingTest, SingaporesEquinoxNoonSunIsInTheSceneFrame) {
    Engine& engine = scene().engine();
    engine.screen().setDevice(PW, PH, ScreenOrientation::Portrait);
    auto* host = engine.service<WallpaperHost>();
    host->put("weather_position_latitude_float", PreferenceValue(1.35f), true);
    host->put("weather_position_longitude_float", PreferenceValue(103.82f), true);
    host->put("weather_condition_visuals_int", PreferenceValue(int32_t{45}), true);
    engine.setNow(*DateTime::parse("2026-03-20T05:07:00"));
    for (int i = 0; i < 40; ++i)
        engine.frame(0.05f);
    auto in = std::make_unique<FrameInputs>();
    gatherFrame(engine, *in);
    ASSERT_GT(in->sunAltitude, 85.0f);
    const Vec2 at = framedPixel(*in, glm::normalize(in->sunDirection), PW, PH);
    EXPECT_GT(at.y, 0.0f);
    EXPECT_LT(at.y, static_cast<float>(PH));
    EXPECT_GT(at.x, 0.0f);
    EXPECT_LT(at.x, static_cast<float>(PW));
    EXPECT_GT(brightest(render(*in, PW, PH)).luminance, 240.0f);
}

} // namespace nimbrel::render::test
