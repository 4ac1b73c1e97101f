#include "RenderFixture.h"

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

} // namespace nimbrel::render::test
