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

// The median luminance of the 9 x 9 pixels around (x, y): the sky's, without its stars.
float skyAt(const Image& img, float x, float y) {
    float v[81];
    int n = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            v[n++] = img.luminance(std::clamp(static_cast<int>(x) + dx, 0, img.width - 1),
                                   std::clamp(static_cast<int>(y) + dy, 0, img.height - 1));
    std::nth_element(v, v + 40, v + 81);
    return v[40];
}

// The mean over rows [y0, y1) of the stills' median sky across the picture.
float rowsSky(const Image& img, int y0, int y1) {
    float sum = 0.0f;
    int n = 0;
    for (int y = y0 + 4; y < y1; y += 9)
        for (int x = 4; x < img.width - 4; x += 9, ++n)
            sum += skyAt(img, static_cast<float>(x), static_cast<float>(y));
    return sum / static_cast<float>(std::max(n, 1));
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

// The moonless sky brightens toward the horizon, where one looks through more of the airglow's
// layer: its lowest twenty degrees well above the sky fifty degrees up and more.
TEST_F(RenderTest, TheNightSkyBrightensTowardTheHorizon) {
    FrameInputs in = darkNorth(nightInputs());
    in.cameraRotation = look(-30.0f, 0.0f);
    const Image img = render(in, SW, SH);
    // Rows by altitude at this lens (60 degrees high, 30 up at the centre).
    const float pixel = 2.0f * std::tan(30.0f * 3.14159265f / 180.0f) / static_cast<float>(SH);
    auto row = [&](float altitude) {
        return static_cast<int>(static_cast<float>(SH) / 2.0f -
                                std::tan((altitude - 30.0f) * 3.14159265f / 180.0f) / pixel);
    };
    const float low = rowsSky(img, row(20.0f), row(0.5f)), high = rowsSky(img, 0, row(50.0f));
    EXPECT_GT(low, high * 1.25f) << low << " against " << high;
    EXPECT_GT(low, high + 6.0f) << low << " against " << high;
}

// The Milky Way where the galaxy lies: on a moonless July night in Provence with the galactic
// centre on the meridian, the band low in the south outshines the sky forty degrees off it; a
// high full moon or the day leave no trace of it.
TEST_F(RenderTest, TheMilkyWayShowsOnlyUnderADarkSky) {
    struct Case {
        const char* name;
        float sunAltitude, moonAltitude, moonFraction;
        float atLeast, atMost; ///< the band's median light over the sky's off it, in levels
    };
    const Case cases[] = {{"moonless", -30.0f, -40.0f, 0.0f, 6.0f, 200.0f},
                          {"full moon", -30.0f, 50.0f, 1.0f, -1.0f, 1.0f},
                          {"day", 50.0f, -40.0f, 0.0f, -1.0f, 1.0f}};
    for (const Case& c : cases) {
        FrameInputs in = nightInputs();
        in.terrainVisible = false;
        in.latitude = 44.0f;
        in.yearsSinceJ2000 = 26.5f;
        in.localSiderealTime = 266.4f; // the galactic centre's right ascension
        in.sunAltitude = c.sunAltitude;
        in.sunDirection = directionOf(c.sunAltitude, 0.0f);
        in.moonAltitude = c.moonAltitude;
        in.moonFraction = c.moonFraction;
        in.moonDirection = directionOf(c.moonAltitude, 0.0f);
        in.fieldOfView = 70.0f;
        // The band ten degrees along from the centre (clear of the rift), and the sky forty
        // degrees north of it in galactic latitude; the camera between them.
        const glm::mat3 toWorld =
            starsToWorld(in.localSiderealTime, in.latitude, in.yearsSinceJ2000) * galacticToJ2000();
        auto galactic = [&](float l, float b) {
            const float lr = l * 3.14159265f / 180.0f, br = b * 3.14159265f / 180.0f;
            return toWorld * Vec3(std::cos(br) * std::cos(lr), std::cos(br) * std::sin(lr), std::sin(br));
        };
        const Vec3 band = galactic(10.0f, -4.0f), off = galactic(10.0f, 36.0f);
        ASSERT_GT(band.y, 0.1f) << "the band stands above the horizon";
        const Vec3 mid = glm::normalize(band + off);
        in.cameraRotation =
            look(-std::asin(mid.y) * 180.0f / 3.14159265f, std::atan2(mid.x, mid.z) * 180.0f / 3.14159265f);
        const float pixel = 2.0f * std::tan(35.0f * 3.14159265f / 180.0f) / static_cast<float>(SH);
        auto at = [&](const Image& img, Vec3 world) {
            const Vec3 v = glm::inverse(in.cameraRotation) * world;
            return skyAt(img, static_cast<float>(SW) / 2.0f + v.x / v.z / pixel,
                         static_cast<float>(SH) / 2.0f - v.y / v.z / pixel);
        };
        // The same two places of the picture half a day of sidereal time later, when the
        // galaxy is elsewhere: the sky's own difference between them, its glow low down.
        const Image img = render(in, SW, SH);
        in.localSiderealTime += 180.0f;
        const Image away = render(in, SW, SH);
        const float over = (at(img, band) - at(img, off)) - (at(away, band) - at(away, off));
        EXPECT_GE(over, c.atLeast) << c.name;
        EXPECT_LE(over, c.atMost) << c.name;
    }
}

// The land on a moonless night is lit by the sky, faintly: the ground is not black, and the
// hills stand dark against the brighter sky above them.
TEST_F(RenderTest, TheLandAtNightIsFaintlyLitUnderTheBrighterHorizon) {
    FrameInputs in = nightInputs();
    in.latitude = 48.85f;
    in.localSiderealTime = 300.0f;
    in.cameraRotation = look(0.0f, 0.0f);
    const Image img = render(in, SW, SH);
    const float ground = img.meanLuminance(0, SH * 4 / 5, SW, SH);
    const float hills = img.meanLuminance(0, SH / 2, SW, SH / 2 + 10);
    const float aboveSkyline = rowsSky(img, SH / 2 - 40, SH / 2 - 10);
    // The night sky's light, a third more over the whole sky than at its zenith, on grass of a
    // tenth's albedo: dim, not black.
    EXPECT_GT(ground, 6.5f) << "the ground is not black";
    EXPECT_LT(ground, aboveSkyline) << "the sky above the skyline is brighter";
    EXPECT_GT(aboveSkyline - hills, 35.0f) << "the hills stand out: " << hills << " under " << aboveSkyline;
}

} // namespace nimbrel::render::test
