#include "RenderFixture.h"

#include <cmath>
#include <cstring>

namespace nimbrel::render::test {

// The hills round the valley stand two to three degrees high seen from its floor: a sun lower
// than that lights the floor no more than a sun already set, toward it or away from it, while a
// sun over them lights it at once. Without the hills' shadows the floor takes the low sun's
// grazing light and its highlights (several steps brighter at 1.5 degrees).
TEST_F(RenderTest, TheHillsShadeTheValleyFromALowSun) {
    struct Case {
        const char* view;
        float yaw;
    };
    const Case cases[] = {{"toward the sun", 0.0f}, {"away from the sun", 180.0f}};
    for (const Case& c : cases) {
        auto floorAt = [&](float altitude) {
            FrameInputs in = dayInputs();
            in.sunAltitude = altitude;
            in.sunDirection = directionOf(altitude, 0.0f);
            in.cameraRotation = look(4.0f, c.yaw);
            in.terrain = TerrainLook{0, 1, 0.12f};
            // The floor near the camera: the bottom fifth.
            return render(in, 128, 192).meanLuminance(0, 154, 128, 192);
        };
        const float set = floorAt(-0.5f), behindHills = floorAt(1.5f), overHills = floorAt(4.0f);
        EXPECT_LT(behindHills - set, 1.5f) << c.view << ": " << set << " " << behindHills;
        EXPECT_GT(overHills - set, 8.0f) << c.view << ": " << set << " " << overHills;
    }
}

// A low sun over the scene's grass, looked toward as the sun-following camera does: where the
// bumps turn from the sun their light and highlight fade over a few pixels. A hard edge is a
// large step between two neighbouring ground pixels with flat ground on either side of it
// (the bumps' own grain changes at every pixel, so it does not count).
TEST_F(RenderTest, ALowSunLeavesNoHardEdgedPatchesOnTheGround) {
    constexpr int GW = 270, GH = 480;
    for (float altitude : {3.0f, 6.0f, 10.0f}) {
        FrameInputs in = dayInputs();
        in.terrainVisible = true;
        in.sunAltitude = altitude;
        in.sunDirection = directionOf(altitude, 0.0f);
        in.cameraRotation = look(-0.65f * altitude, 0.0f);
        const Image land = render(in, GW, GH);
        in.terrainVisible = false;
        const Image sky = render(in, GW, GH);
        auto ground = [&](int x, int y) { return std::memcmp(land.at(x, y), sky.at(x, y), 3) != 0; };
        // Along a row or down a column from (x, y): whether the step between the second and
        // third of four pixels is hard.
        auto hard = [&](int x, int y, int dx, int dy) {
            float l[4];
            for (int i = 0; i < 4; ++i) {
                if (!ground(x + i * dx, y + i * dy)) return false;
                l[i] = land.luminance(x + i * dx, y + i * dy);
            }
            return std::fabs(l[2] - l[1]) > 30.0f && std::fabs(l[1] - l[0]) < 6.0f &&
                   std::fabs(l[3] - l[2]) < 6.0f;
        };
        int pixels = 0, edges = 0;
        // Below the skyline's rows, so that its edge against the sky does not count.
        for (int y = GH / 2 + 12; y + 4 < GH; ++y)
            for (int x = 0; x + 4 < GW; ++x) {
                if (!ground(x, y)) continue;
                ++pixels;
                edges += (hard(x, y, 1, 0) ? 1 : 0) + (hard(x, y, 0, 1) ? 1 : 0);
            }
        ASSERT_GT(pixels, GW * GH / 8) << altitude;
        const float share = static_cast<float>(edges) / static_cast<float>(pixels);
        // About 0.03 with the light cut hard at the bumps' terminator.
        EXPECT_LT(share, 0.002f) << "sun at " << altitude << " degrees";
    }
}

} // namespace nimbrel::render::test
