#include "RenderFixture.h"

#include "render/BrightStars.h"
#include "render/SkyValues.h"

#include <algorithm>
#include <cmath>

namespace nimbrel::render::test {

namespace {
float ratio(Vec3 c, int a, int b) {
    return c[a] / std::max(c[b], 1.0f);
}
} // namespace

TEST_F(RenderTest, DayZenithIsBlue) {
    FrameInputs in = dayInputs();
    in.cameraRotation = look(-90.0f, 0.0f);
    const Image img = render(in);
    const Vec3 zenith = img.mean(W / 4, H / 4, 3 * W / 4, 3 * H / 4);
    EXPECT_GT(zenith.z, 110.0f);
    EXPECT_GT(zenith.z, zenith.x * 1.4f);
    EXPECT_GT(zenith.z, zenith.y);
}

TEST_F(RenderTest, NightIsDarkButNotBlackAndShowsStars) {
    FrameInputs in = nightInputs();
    in.cameraRotation = look(-60.0f, 0.0f);
    const Image img = render(in);
    const float mean = img.meanLuminance(0, 0, W, H);
    EXPECT_LT(mean, 45.0f);
    // Not black: the sky keeps its airglow.
    const Vec3 background = img.mean(0, 0, W, H);
    EXPECT_GT(background.z, 12.0f);
    EXPECT_GT(img.pointsOfLight(20), 10);
    EXPECT_GT(renderer().starsDrawn(), 0);

    // By day the same view shows none.
    in.sunAltitude = 40.0f;
    in.sunDirection = directionOf(40.0f, 180.0f);
    EXPECT_EQ(render(in).pointsOfLight(20), 0);
    EXPECT_EQ(renderer().starsDrawn(), 0);
}

TEST_F(RenderTest, StarCountFollowsStarQuality) {
    FrameInputs in = nightInputs();
    in.cameraRotation = look(-60.0f, 0.0f);
    int previous = -1;
    for (int q = 0; q < 3; ++q) {
        in.starQuality = q;
        const int points = render(in).pointsOfLight(20);
        EXPECT_EQ(renderer().starsDrawn(), STAR_COUNTS[q]);
        EXPECT_GT(points, previous) << "star quality " << q;
        previous = points;
    }
}

TEST_F(RenderTest, StarsTurnWithTheSiderealTime) {
    FrameInputs in = nightInputs();
    in.cameraRotation = look(-45.0f, 180.0f);
    in.latitude = 48.0f;
    in.localSiderealTime = 10.0f;
    const Image a = render(in);
    const Image same = render(in);
    in.localSiderealTime = 40.0f;
    const Image b = render(in);
    EXPECT_EQ(a.differingPixels(same), 0);
    EXPECT_GT(a.differingPixels(b, 15), 10);
}

TEST_F(RenderTest, SunsetReddensTheHorizonTowardTheSun) {
    FrameInputs in = dayInputs();
    in.terrainVisible = false;
    in.sunAltitude = 1.0f;
    in.sunDirection = directionOf(1.0f, 270.0f);
    // Just above the horizon, beside the sun's disc.
    auto band = [](const Image& img) { return img.mean(0, H / 2 - 8, W / 4, H / 2 - 2); };
    in.cameraRotation = look(0.0f, 270.0f);
    const Vec3 towardSun = band(render(in));
    in.cameraRotation = look(0.0f, 90.0f);
    const Vec3 awayFromSun = band(render(in));
    FrameInputs noon = dayInputs();
    noon.terrainVisible = false;
    noon.cameraRotation = look(0.0f, 270.0f);
    const Vec3 noonHorizon = band(render(noon));
    EXPECT_GT(ratio(towardSun, 0, 2), 1.5f)
        << towardSun.x << " " << towardSun.y << " " << towardSun.z << " / " << awayFromSun.x << " "
        << awayFromSun.y << " " << awayFromSun.z;
    EXPECT_GT(ratio(towardSun, 0, 2), ratio(awayFromSun, 0, 2) * 1.3f);
    EXPECT_GT(ratio(towardSun, 0, 2), ratio(noonHorizon, 0, 2) * 1.5f);
}

TEST_F(RenderTest, SunDiscIsDrawnWhereTheSunIs) {
    FrameInputs in = dayInputs();
    in.terrainVisible = false;
    in.sunAltitude = 10.0f;
    in.sunDirection = directionOf(10.0f, 0.0f);
    in.cameraRotation = look(-10.0f, 0.0f);
    in.fieldOfView = 20.0f;
    const Image img = render(in);
    EXPECT_GT(img.meanLuminance(W / 2 - 2, H / 2 - 2, W / 2 + 2, H / 2 + 2), 240.0f);
    EXPECT_LT(img.meanLuminance(0, 0, 6, 6), 200.0f);
}

// A night view of the moon, high in the south, with a narrow lens so the disc is large.
class MoonTest : public RenderTest {
protected:
    FrameInputs moonView(float fraction, float limb) {
        FrameInputs in = nightInputs();
        in.terrainVisible = false;
        in.moonAltitude = 30.0f;
        in.moonDirection = directionOf(30.0f, 180.0f);
        in.moonFraction = fraction;
        in.moonBrightLimb = limb;
        in.latitude = 45.0f;
        // A field of the sky without a bright star beside the moon.
        in.localSiderealTime = 300.0f;
        in.starQuality = 0;
        in.cameraRotation = look(-30.0f, 180.0f);
        in.fieldOfView = VIEW_FOV;
        return in;
    }
    // A telescope's field, which the disc fills about as much as a third of the frame's height.
    static constexpr float VIEW_FOV = 4.0f;
    struct Disc {
        int lit = 0;
        float litX = 0.0f; ///< mean x of the lit pixels, relative to the centre
    };
    Disc measure(const Image& img) {
        Disc d;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (img.luminance(x, y) > 90.0f) {
                    ++d.lit;
                    d.litX += static_cast<float>(x) + 0.5f - W / 2.0f;
                }
        if (d.lit) d.litX /= static_cast<float>(d.lit);
        return d;
    }
    float discPixels() {
        const float r = std::tan(MOON_DISC_RADIUS * 3.14159265f / 180.0f) /
                        std::tan(VIEW_FOV * 0.5f * 3.14159265f / 180.0f) * (H / 2.0f);
        return 3.14159265f * r * r;
    }
};

TEST_F(MoonTest, LitShareMatchesTheIlluminatedFraction) {
    for (float k : {0.15f, 0.5f, 0.85f, 1.0f}) {
        const Disc d = measure(render(moonView(k, 90.0f)));
        EXPECT_NEAR(static_cast<float>(d.lit) / discPixels(), k, 0.08f) << "fraction " << k;
    }
    // The new moon shows nothing: what lights up is only the stars of the same field.
    FrameInputs moonless = moonView(0.0f, 90.0f);
    moonless.moonAltitude = -30.0f;
    moonless.moonDirection = directionOf(-30.0f, 0.0f);
    EXPECT_LT(measure(render(moonView(0.0f, 90.0f))).lit - measure(render(moonless)).lit, 3);
}

TEST_F(MoonTest, BrightLimbFacesItsPositionAngle) {
    // Facing south, celestial east is on the left of the picture and west on the right.
    const Disc east = measure(render(moonView(0.4f, 90.0f)));
    const Disc west = measure(render(moonView(0.4f, 270.0f)));
    EXPECT_LT(east.litX, -3.0f);
    EXPECT_GT(west.litX, 3.0f);
}

TEST_F(RenderTest, SkyFollowsTheAtmosphereValues) {
    FrameInputs base = dayInputs();
    base.terrainVisible = false;
    base.cameraRotation = look(-10.0f, 90.0f);
    const Image ref = render(base);
    const Vec3 refMean = ref.mean(0, 0, W, H);
    struct Case {
        const char* name;
        void (*change)(FrameInputs&);
        bool (*expect)(Vec3 before, Vec3 after);
    };
    const Case cases[] = {
        {"brightness", [](FrameInputs& in) { in.brightness = 0.4f; },
         [](Vec3 a, Vec3 b) { return b.z < a.z - 20.0f; }},
        {"rayleigh", [](FrameInputs& in) { in.rayleigh = 0.2f; },
         [](Vec3 a, Vec3 b) { return b.z < a.z - 20.0f; }},
        {"mie", [](FrameInputs& in) { in.mie = 10.0f; },
         [](Vec3 a, Vec3 b) { return b.z / b.x < a.z / a.x * 0.97f; }},
        {"contrast", [](FrameInputs& in) { in.contrast = 2.0f; },
         [](Vec3 a, Vec3 b) { return b.z < a.z - 10.0f; }},
        {"fogginess", [](FrameInputs& in) { in.fogginess = 1.0f; },
         [](Vec3 a, Vec3 b) { return b.z / b.x < a.z / a.x * 0.9f; }},
        {"day intensity", [](FrameInputs& in) { in.dayIntensity = 0.3f; },
         [](Vec3 a, Vec3 b) { return b.z < a.z - 20.0f; }},
        {"gamma colour space", [](FrameInputs& in) { in.colorSpace = 2; },
         [](Vec3 a, Vec3 b) { return std::fabs(b.z - a.z) > 1.0f || std::fabs(b.x - a.x) > 1.0f; }},
    };
    for (const Case& c : cases) {
        FrameInputs in = base;
        c.change(in);
        const Vec3 after = render(in).mean(0, 0, W, H);
        EXPECT_TRUE(c.expect(refMean, after))
            << c.name << ": " << refMean.x << "," << refMean.y << "," << refMean.z << " -> " << after.x << ","
            << after.y << "," << after.z;
    }
    // Directionality concentrates the glow around the sun.
    FrameInputs toward = base;
    toward.sunAltitude = 15.0f;
    toward.sunDirection = directionOf(15.0f, 90.0f);
    toward.cameraRotation = look(-15.0f, 80.0f);
    const float soft = render(toward).meanLuminance(0, 0, W, H);
    toward.directionality = 0.95f;
    const float sharp = render(toward).meanLuminance(0, 0, W, H);
    EXPECT_GT(std::fabs(sharp - soft), 2.0f);
}

TEST_F(RenderTest, TablesAreRebuiltOnlyWhenTheirInputsChange) {
    FrameInputs in = dayInputs();
    in.rayleigh = 1.1f; // differs from whatever ran before
    render(in, 8, 8);
    const int t = renderer().tableBuilds(0), m = renderer().tableBuilds(1), v = renderer().tableBuilds(2);
    render(in, 8, 8);
    in.cameraRotation = look(-30.0f, 200.0f);
    in.brightness = 2.0f;
    render(in, 8, 8);
    EXPECT_EQ(renderer().tableBuilds(0), t);
    EXPECT_EQ(renderer().tableBuilds(2), v);
    in.sunDirection = directionOf(in.sunAltitude + 1.0f, 180.0f);
    render(in, 8, 8);
    EXPECT_EQ(renderer().tableBuilds(0), t);
    EXPECT_EQ(renderer().tableBuilds(1), m);
    EXPECT_EQ(renderer().tableBuilds(2), v + 1);
    in.mie = 2.0f;
    render(in, 8, 8);
    EXPECT_EQ(renderer().tableBuilds(0), t + 1);
    EXPECT_EQ(renderer().tableBuilds(1), m + 1);
    EXPECT_EQ(renderer().tableBuilds(2), v + 2);
}

TEST_F(RenderTest, EachSkyQualitySettingChangesWhatIsDrawn) {
    FrameInputs day = dayInputs();
    day.terrainVisible = false;
    day.sunAltitude = 20.0f;
    day.sunDirection = directionOf(20.0f, 60.0f);
    day.cameraRotation = look(-20.0f, 50.0f);
    FrameInputs perVertexLow = day;
    perVertexLow.skyQuality = 0;
    perVertexLow.meshQuality = 0;
    const Image low = render(perVertexLow);
    FrameInputs perVertexHigh = perVertexLow;
    perVertexHigh.meshQuality = 2;
    FrameInputs perPixel = perVertexLow;
    perPixel.skyQuality = 1;
    EXPECT_GT(low.differingPixels(render(perVertexHigh)), 20);
    EXPECT_GT(low.differingPixels(render(perPixel)), 20);
}

// Named stars at the pixel where their catalogue place puts them for a place and instant,
// worked out from the textbook facts: Polaris stands at the latitude's height above north;
// a star on the meridian stands 90 - latitude + declination high in the south.
TEST_F(RenderTest, NamedStarsShineWhereTheSkyHasThem) {
    std::vector<BrightStar> stars;
    parseBrightStars(brightStarText(), stars);
    auto find = [&](int hr) {
        for (const BrightStar& s : stars)
            if (s.hr == hr) return s;
        return BrightStar{};
    };
    struct Case {
        const char* name;
        int hr;
        float azimuth; ///< of the view
    };
    const Case cases[] = {{"Polaris", 424, 0.0f}, {"Sirius", 2491, 180.0f}, {"Vega", 7001, 180.0f}};
    for (const Case& c : cases) {
        const BrightStar star = find(c.hr);
        ASSERT_EQ(star.hr, c.hr) << c.name;
        FrameInputs in = nightInputs();
        in.terrainVisible = false;
        in.latitude = 48.85f;
        in.yearsSinceJ2000 = 0.0f;
        // The star on the meridian: the local sidereal time is its right ascension.
        in.localSiderealTime = star.rightAscension;
        const float altitude = c.hr == 424 ? 48.85f : 90.0f - 48.85f + star.declination;
        in.cameraRotation = look(-altitude, c.azimuth);
        in.fieldOfView = 10.0f;
        const Image img = render(in);
        // Polaris is 0.74 degree from the pole: within a few pixels of the centre at this lens.
        const int r = c.hr == 424 ? 8 : 2;
        float centre = 0.0f;
        for (int y = H / 2 - r; y < H / 2 + r; ++y)
            for (int x = W / 2 - r; x < W / 2 + r; ++x)
                centre = std::max(centre, img.luminance(x, y));
        EXPECT_GT(centre, 120.0f) << c.name;
        EXPECT_LT(img.meanLuminance(0, 0, 8, 8), 60.0f) << c.name;
    }
}

// A star's colour is its catalogue colour index's: Betelgeuse (B-V 1.7) is redder than Vega
// (0.0), Spica (-0.1) bluer; a table line without a colour index still reads.
TEST_F(RenderTest, StarsShineInTheirCatalogueColours) {
    std::vector<BrightStar> stars;
    parseBrightStars(brightStarText(), stars);
    auto redOverBlue = [&](int hr) {
        const auto star =
            std::find_if(stars.begin(), stars.end(), [hr](const BrightStar& s) { return s.hr == hr; });
        EXPECT_NE(star, stars.end()) << hr;
        if (star == stars.end()) return 0.0f;
        EXPECT_TRUE(std::isfinite(star->colorIndex)) << hr;
        FrameInputs in = nightInputs();
        in.terrainVisible = false;
        in.latitude = 0.0f;
        in.yearsSinceJ2000 = 0.0f;
        in.localSiderealTime = star->rightAscension;
        in.cameraRotation =
            look(-(90.0f - std::fabs(star->declination)), star->declination < 0.0f ? 180.0f : 0.0f);
        in.fieldOfView = 10.0f;
        const Image img = render(in);
        // The star's own light: each unclipped pixel of it less the sky around.
        const Vec3 sky = img.mean(0, 0, W, 8);
        Vec3 sum{0.0f};
        for (int y = H / 2 - 3; y < H / 2 + 3; ++y)
            for (int x = W / 2 - 3; x < W / 2 + 3; ++x) {
                const Vec3 p(img.at(x, y)[0], img.at(x, y)[1], img.at(x, y)[2]);
                if (img.luminance(x, y) > 0.2126f * sky.x + 0.7152f * sky.y + 0.0722f * sky.z + 25.0f &&
                    std::min({p.x, p.y, p.z}) < 250.0f)
                    sum += p - sky;
            }
        EXPECT_GT(sum.z, 0.0f) << hr << " shows";
        return sum.x / std::max(sum.z, 1.0f);
    };
    const float betelgeuse = redOverBlue(2061), vega = redOverBlue(7001), spica = redOverBlue(5056);
    EXPECT_GT(betelgeuse, vega * 1.1f);
    EXPECT_LT(spica, vega);

    std::vector<BrightStar> lines;
    parseBrightStars("1 1.0 2.0 3.0 -\n2 1.0 2.0 3.0\n3 1.0 2.0 3.0 1.25\n", lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::isnan(lines[0].colorIndex));
    EXPECT_TRUE(std::isnan(lines[1].colorIndex));
    EXPECT_FLOAT_EQ(lines[2].colorIndex, 1.25f);
}

TEST_F(RenderTest, TheMoonLightsTheNightSkyByItsPhaseAndHeight) {
    FrameInputs in = nightInputs();
    in.terrainVisible = false;
    in.starQuality = 0;
    in.cameraRotation = look(-45.0f, 0.0f);
    auto sky = [&](float altitude, float fraction) {
        in.moonAltitude = altitude;
        in.moonDirection = directionOf(altitude, 180.0f);
        in.moonFraction = fraction;
        const Image img = render(in);
        // Each channel's median: the sky's own light, which the moonless night's many faint
        // stars would otherwise add to.
        Vec3 median;
        for (int c = 0; c < 3; ++c) {
            std::vector<uint8_t> v;
            for (int i = c; i < W * H * 4; i += 4)
                v.push_back(img.rgba[static_cast<size_t>(i)]);
            std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
            median[c] = v[v.size() / 2];
        }
        return median;
    };
    const Vec3 none = sky(-20.0f, 1.0f);
    const Vec3 low = sky(8.0f, 1.0f);
    const Vec3 full = sky(40.0f, 1.0f);
    const Vec3 quarter = sky(40.0f, 0.5f);
    EXPECT_GT(full.z, none.z + 15.0f);
    EXPECT_GT(full.z, quarter.z + 5.0f);
    EXPECT_GT(quarter.z, none.z + 3.0f);
    EXPECT_GT(low.z, none.z + 5.0f);
    // Blue, as sunlight's sky.
    EXPECT_GT(full.z, full.x * 1.3f);
}

TEST_F(RenderTest, TheSunShowsAboveTheSkylineWhenLow) {
    // The sun three degrees up, anywhere around the compass: the camera stands where the
    // scene puts it and looks as the sun-following rig does (pitched up by 0.65 of the altitude).
    for (float azimuth = 0.0f; azimuth < 360.0f; azimuth += 30.0f) {
        FrameInputs in = dayInputs();
        in.sunAltitude = 3.0f;
        in.sunDirection = directionOf(3.0f, azimuth);
        in.cameraRotation = look(-3.0f * 0.65f, azimuth);
        // Twice the fixture's size, where the sun's disc is a few pixels across.
        constexpr int SW = 2 * W, SH = 2 * H;
        const Image img = render(in, SW, SH);
        const int sunRow = SH / 2 - static_cast<int>(std::tan((3.0f - 1.95f) * 3.14159265f / 180.0f) /
                                                     std::tan(30.0f * 3.14159265f / 180.0f) * (SH / 2.0f));
        const float sun = img.meanLuminance(SW / 2 - 1, sunRow - 2, SW / 2 + 1, sunRow);
        EXPECT_GT(sun, 200.0f) << "azimuth " << azimuth;
        EXPECT_GT(sun, img.meanLuminance(4, sunRow - 2, 12, sunRow) + 25.0f) << "azimuth " << azimuth;
    }
}

TEST_F(RenderTest, GradientsAreDitheredWithoutBands) {
    // A smooth twilight sky, large enough to count the levels a column of it takes.
    FrameInputs in = dayInputs();
    in.terrainVisible = false;
    in.skyQuality = 1;
    in.sunAltitude = -4.0f;
    in.sunDirection = directionOf(-4.0f, 0.0f);
    in.cameraRotation = look(-20.0f, 0.0f);
    const Image img = render(in, 96, 192);
    // Neighbouring pixels of a row differ now and then by a step: noise, not flat steps.
    int changes = 0;
    for (int x = 1; x < 96; ++x)
        changes += img.at(x, 60)[2] != img.at(x - 1, 60)[2];
    EXPECT_GT(changes, 10);
    // And the column's blue levels leave no gaps between the darkest and the brightest.
    bool seen[256] = {};
    for (int y = 20; y < 120; ++y)
        for (int x = 0; x < 96; ++x)
            seen[img.at(x, y)[2]] = true;
    int lo = 0, hi = 255;
    while (lo < 255 && !seen[lo])
        ++lo;
    while (hi > 0 && !seen[hi])
        --hi;
    for (int v = lo; v <= hi; ++v)
        EXPECT_TRUE(seen[v]) << "no pixel of blue level " << v << " between " << lo << " and " << hi;
}

} // namespace nimbrel::render::test
