// The moonless night as the eye sees it under a dark sky: stars down to the sixth magnitude,
// airglow brightening toward the horizon, the Milky Way where the galaxy lies, and the land
// faintly lit against the sky.
#include "RenderFixture.h"

#include "render/BrightStars.h"
#include "render/SkyValues.h"

#include <algorithm>
#include <cmath>

namespace nimbrel::render::test {

namespace {

constexpr int SW = 270;
constexpr int SH = 480;

// Where a star of the catalogue falls in a still of this size: as the renderer turns it to the
// local sky, then through the camera's lens. False when it lies behind or off the picture.
bool starPixel(const BrightStar& s, const FrameInputs& in, int w, int h, float& px, float& py) {
    const float ra = s.rightAscension * 3.14159265f / 180.0f, dec = s.declination * 3.14159265f / 180.0f;
    const Vec3 j2000(std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec));
    const Vec3 world = starsToWorld(in.localSiderealTime, in.latitude, in.yearsSinceJ2000) * j2000;
    const Vec3 c = glm::inverse(in.cameraRotation) * world;
    if (!(c.z > 0.0f)) return false;
    const float pixel = 2.0f * std::tan(in.fieldOfView * 0.5f * 3.14159265f / 180.0f) / static_cast<float>(h);
    px = static_cast<float>(w) / 2.0f + c.x / c.z / pixel;
    py = static_cast<float>(h) / 2.0f - c.y / c.z / pixel;
    return px > 4.0f && py > 4.0f && px < static_cast<float>(w - 5) && py < static_cast<float>(h - 5);
}

// A dark night over Paris looking north and up, with no ground in the way.
FrameInputs darkNorth(FrameInputs in) {
    in.terrainVisible = false;
    in.latitude = 48.85f;
    in.yearsSinceJ2000 = 26.5f;
    in.localSiderealTime = 300.0f;
    in.cameraRotation = look(-40.0f, 0.0f);
    return in;
}

} // namespace

// Under a dark sky the eye reaches the sixth magnitude, under a high full moon about the
// fourth and a half: of the catalogue's stars the still holds in that range, those that stand
// out of the sky around them.
TEST_F(RenderTest, StarsShowDownToTheLimitTheSkyAllows) {
    std::vector<BrightStar> stars;
    parseBrightStars(brightStarText(), stars);
    struct Case {
        const char* name;
        float moonAltitude, moonFraction;
        float faint, faintest;           ///< the magnitudes counted
        float shownAtLeast, shownAtMost; ///< the share of them that shows
    };
    const Case cases[] = {{"moonless, to 6", -40.0f, 0.0f, -2.0f, 6.0f, 0.75f, 1.0f},
                          {"moonless, 5 to 6", -40.0f, 0.0f, 5.0f, 6.0f, 0.6f, 1.0f},
                          {"full moon, 5 to 6", 50.0f, 1.0f, 5.0f, 6.0f, 0.0f, 0.1f},
                          {"full moon, to 4", 50.0f, 1.0f, -2.0f, 4.0f, 0.9f, 1.0f}};
    for (const Case& c : cases) {
        FrameInputs in = darkNorth(nightInputs());
        in.moonAltitude = c.moonAltitude;
        in.moonFraction = c.moonFraction;
        // The moon behind the camera, out of the picture.
        in.moonDirection = directionOf(c.moonAltitude, 180.0f);
        const Image img = render(in, SW, SH);
        int held = 0, shown = 0;
        for (const BrightStar& s : stars) {
            float px, py;
            if (!(s.magnitude > c.faint && s.magnitude <= c.faintest) || !starPixel(s, in, SW, SH, px, py))
                continue;
            ++held;
            const int x0 = static_cast<int>(px), y0 = static_cast<int>(py);
            float peak = 0.0f, sky = 0.0f;
            for (int y = y0 - 1; y <= y0 + 1; ++y)
                for (int x = x0 - 1; x <= x0 + 1; ++x)
                    peak = std::max(peak, img.luminance(x, y));
            for (int d = -4; d <= 4; ++d)
                sky += img.luminance(x0 + d, y0 - 4) + img.luminance(x0 + d, y0 + 4);
            if (peak > sky / 18.0f + 6.0f) ++shown;
        }
        ASSERT_GT(held, 6) << c.name;
        const float share = static_cast<float>(shown) / static_cast<float>(held);
        EXPECT_GE(share, c.shownAtLeast) << c.name << ": " << shown << " of " << held;
        EXPECT_LE(share, c.shownAtMost) << c.name << ": " << shown << " of " << held;
    }
}

} // namespace nimbrel::render::test
