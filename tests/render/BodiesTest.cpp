// The sun and the moon as a person sees them: discs a little over a degree across, and a moon
// by day only as visible as its contrast against the sky at its place lets it be.
#include "RenderFixture.h"

#include <algorithm>
#include <cmath>

namespace nimbrel::render::test {

namespace {

// A telescope's field: 24 pixels a degree over the fixture's height.
constexpr float VIEW_FOV = 4.0f;

// The widest run of pixels brighter than `threshold` on a row through the middle, degrees.
float discDiameter(const Image& img, float threshold) {
    int widest = 0;
    for (int y = img.height / 2 - 3; y <= img.height / 2 + 3; ++y) {
        int run = 0;
        for (int x = 0; x < img.width; ++x) {
            run = img.luminance(x, y) > threshold ? run + 1 : 0;
            widest = std::max(widest, run);
        }
    }
    return static_cast<float>(widest) * VIEW_FOV / static_cast<float>(img.height);
}

// The most a pixel's luminance differs between two pictures.
float largestChange(const Image& a, const Image& b) {
    float most = 0.0f;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            most = std::max(most, std::fabs(a.luminance(x, y) - b.luminance(x, y)));
    return most;
}

} // namespace

class BodiesTest : public RenderTest {
protected:
    // The sky with the moon at (altitude, azimuth), its bright limb toward the sun, looked at.
    FrameInputs moonAt(FrameInputs in, float altitude, float azimuth, float fraction, float fov) {
        in.terrainVisible = false;
        in.starQuality = 0;
        in.moonAltitude = altitude;
        in.moonDirection = directionOf(altitude, azimuth);
        in.moonFraction = fraction;
        in.cameraRotation = look(-altitude, azimuth);
        in.fieldOfView = fov;
        return in;
    }
    // How much the moon changes the picture: with it against without it (set below).
    float moonShows(const FrameInputs& in) {
        const Image with = render(in);
        FrameInputs gone = in;
        gone.moonAltitude = -40.0f;
        gone.moonDirection = directionOf(-40.0f, 0.0f);
        return largestChange(with, render(gone));
    }
};

TEST_F(BodiesTest, TheDiscsAreADegreeToADegreeAndAHalfAcross) {
    FrameInputs sun = dayInputs();
    sun.terrainVisible = false;
    sun.sunAltitude = 30.0f;
    sun.sunDirection = directionOf(30.0f, 180.0f);
    sun.cameraRotation = look(-30.0f, 180.0f);
    sun.fieldOfView = VIEW_FOV;
    const float sunDisc = discDiameter(render(sun), 250.0f);
    EXPECT_GE(sunDisc, 1.0f);
    EXPECT_LE(sunDisc, 1.5f);

    const float moonDisc = discDiameter(render(moonAt(nightInputs(), 30.0f, 180.0f, 1.0f, VIEW_FOV)), 90.0f);
    EXPECT_GE(moonDisc, 1.0f);
    EXPECT_LE(moonDisc, 1.5f);
}

TEST_F(BodiesTest, ByDayTheMoonShowsByItsContrastAgainstTheSky) {
    // The sun 60 degrees up in the south; a 2% crescent 14 degrees below it is lost in the
    // bright sky round the sun, a half moon a quarter of the sky away stays faintly visible,
    // and both show far more at night.
    FrameInputs day = dayInputs();
    day.sunAltitude = 60.0f;
    day.sunDirection = directionOf(60.0f, 180.0f);
    const float crescent = moonShows(moonAt(day, 46.0f, 180.0f, 0.02f, 20.0f));
    const float half = moonShows(moonAt(day, 40.0f, 90.0f, 0.5f, 20.0f));
    const float halfAtNight = moonShows(moonAt(nightInputs(), 40.0f, 90.0f, 0.5f, 20.0f));
    EXPECT_LT(crescent, 4.0f);
    EXPECT_GT(half, 8.0f);
    EXPECT_LT(half, 0.5f * halfAtNight);
}

} // namespace nimbrel::render::test
