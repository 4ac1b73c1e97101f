#include "RenderFixture.h"

#include "effects/ColorSCurveContrast.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ParticleSystem.h"
#include "platform/engine/SceneObject.h"
#include "platform/sky/SunShafts.h"
#include "render/SkyValues.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace nimbrel::render::test {

namespace {

ParticleLayer layer(float density, Vec4 color) {
    ParticleLayer l;
    l.drawn = true;
    l.density = density;
    l.color = color;
    return l;
}

FrameInputs storm(FrameInputs in) {
    in.weather.cloudCoverage = 1.0f;
    in.weather.cloudOpacity = 1.0f;
    in.weather.cloudBrightness = 0.3f;
    in.brightness = 0.9f;
    in.fogginess = 1.0f;
    in.weather.particles[int(ParticleLook::Rain)] = layer(0.4f, Vec4(0.7f, 0.75f, 0.8f, 0.5f));
    return in;
}

} // namespace

TEST_F(RenderTest, RainAddsFallingStreaks) {
    // A small picture, and one large enough that the layers are drawn at half size: there a
    // streak one layer pixel wide covers two picture pixels, and filtering it up lights a
    // neighbour beside it, so fewer changed pixels stand alone across.
    struct Case {
        int w, h;
        float tallness; // changed pixels below one another per pair side by side, at least
    };
    for (const Case c : {Case{W, H, 1.5f}, Case{540, 960, 1.2f}}) {
        const int w = c.w, h = c.h;
        FrameInputs in = dayInputs();
        in.terrainVisible = false;
        const Image clear = render(in, w, h);
        // Moderate rain: the heaviest also hangs grey sheets across the view, a veil by design.
        in.weather.particles[int(ParticleLook::Rain)] = layer(0.5f, Vec4(0.7f, 0.75f, 0.8f, 0.5f));
        const Image rain = render(in, w, h);
        EXPECT_EQ(renderer().weatherPasses().particleLooksDrawn(), 1);
        // Streaks: changed pixels lie above one another far more often than side by side.
        int changed = 0, below = 0, beside = 0;
        auto differs = [&](int x, int y) {
            return std::abs(rain.luminance(x, y) - clear.luminance(x, y)) > 4.0f;
        };
        for (int y = 0; y + 1 < h; ++y)
            for (int x = 0; x + 1 < w; ++x)
                if (differs(x, y)) {
                    ++changed;
                    below += differs(x, y + 1);
                    beside += differs(x + 1, y);
                }
        EXPECT_GT(changed, w * h / 40) << "rain should be seen at " << w << "x" << h;
        EXPECT_LT(changed, w * h / 2) << "rain is streaks, not a veil at " << w << "x" << h;
        EXPECT_GT(float(below), float(beside) * c.tallness)
            << below << " below vs " << beside << " beside at " << w << "x" << h;
    }
}

TEST_F(RenderTest, EachParticleEffectDrawsOnlyWhileActiveAndPlaying) {
    FrameInputs in = dayInputs();
    const Image clear = render(in);
    Engine& engine = scene().engine();
    const char* objects[PARTICLE_LOOKS] = {"RainParticles", "SleetParticles", "SnowParticles",
                                           "HailParticles", "FogParticles",   "SmokeParticles",
                                           "MistParticles"};
    for (int look = 0; look < PARTICLE_LOOKS; ++look) {
        // Only this system runs.
        for (const char* name : objects) {
            SceneObject* o = engine.scene().findObject(name);
            ASSERT_NE(o, nullptr) << name;
            o->getComponent<ParticleSystem>()->stop();
        }
        SceneObject& o = *engine.scene().findObject(objects[look]);
        auto& system = *o.getComponent<ParticleSystem>();
        system.emissionRate = PARTICLE_FULL_RATE[static_cast<size_t>(look)];
        auto drawn = [&] {
            WeatherInputs w;
            gatherWeather(engine, w);
            for (int i = 0; i < PARTICLE_LOOKS; ++i)
                in.weather.particles[i] = w.particles[i];
            return render(in);
        };
        o.setActive(true);
        system.play();
        EXPECT_GT(drawn().differingPixels(clear), W * H / 100) << objects[look] << " active and playing";
        EXPECT_FLOAT_EQ(in.weather.particles[look].density, 1.0f) << objects[look];
        system.stop();
        EXPECT_EQ(drawn().differingPixels(clear), 0) << objects[look] << " stopped";
        system.play();
        o.setActive(false);
        EXPECT_EQ(drawn().differingPixels(clear), 0) << objects[look] << " inactive";
        o.setActive(true);
        system.setEnabled(false);
        EXPECT_EQ(drawn().differingPixels(clear), 0) << objects[look] << " disabled";
        system.setEnabled(true);
    }
}

TEST_F(RenderTest, ParticleDensityFollowsTheEmissionRate) {
    Engine& engine = scene().engine();
    auto& rain = *engine.scene().findObject("RainParticles")->getComponent<ParticleSystem>();
    engine.scene().findObject("RainParticles")->setActive(true);
    rain.play();
    struct Case {
        float rate, density;
    };
    // Unbounded or broken rates stay within the bounded cost.
    const Case cases[] = {{0.0f, 0.0f},  {1500.0f, 0.5f},      {3000.0f, 1.0f}, {1e9f, MAX_PARTICLE_DENSITY},
                          {-5.0f, 0.0f}, {std::nanf(""), 0.0f}};
    for (const Case& c : cases) {
        rain.emissionRate = c.rate;
        WeatherInputs w;
        gatherWeather(engine, w);
        EXPECT_TRUE(w.particles[int(ParticleLook::Rain)].drawn);
        EXPECT_FLOAT_EQ(w.particles[int(ParticleLook::Rain)].density, c.density) << c.rate;
    }
    // Fewer drops, fewer changed pixels.
    FrameInputs in = dayInputs();
    in.terrainVisible = false;
    const Image clear = render(in);
    in.weather.particles[int(ParticleLook::Rain)] = layer(0.25f, Vec4(0.7f, 0.75f, 0.8f, 0.5f));
    const int light = render(in).differingPixels(clear);
    in.weather.particles[int(ParticleLook::Rain)].density = 1.5f;
    EXPECT_GT(render(in).differingPixels(clear), light * 2);
}

TEST_F(RenderTest, AStormDarkensTheScene) {
    const FrameInputs clear = dayInputs();
    const float before = render(clear).meanLuminance(0, 0, W, H);
    const float during = render(storm(clear)).meanLuminance(0, 0, W, H);
    EXPECT_LT(during, before * 0.7f) << during << " vs " << before;

    // The flash lights the storm's clouds round the bolt, by day only a little: some quarter of
    // the sky brightens.
    FrameInputs flash = storm(clear);
    flash.cameraRotation = look(-30.0f, 0.0f);
    const Image dark = render(flash);
    flash.weather.flash = Vec3(0.75f, 0.8f, 1.0f) * 2.0f;
    const Image lit = render(flash);
    float most = 0.0f;
    for (int x = 0; x + W / 2 <= W; x += W / 4)
        for (int y = 0; y + H / 4 <= H / 2; y += H / 8)
            most = std::max(most, lit.meanLuminance(x, y, x + W / 2, y + H / 4) -
                                      dark.meanLuminance(x, y, x + W / 2, y + H / 4));
    EXPECT_GT(most, 2.0f);
}

TEST_F(RenderTest, CloudsFollowTheCoverageClampedToOneAndTheirQuality) {
    FrameInputs in = dayInputs();
    in.terrainVisible = false;
    in.cameraRotation = look(-35.0f, 0.0f);
    in.weather.cloudOpacity = 1.0f;
    const Image none = render(in);
    EXPECT_EQ(renderer().weatherPasses().cloudOctavesDrawn(), 0);
    int previous = 0;
    for (float coverage : {0.3f, 0.6f, 1.0f}) {
        in.weather.cloudCoverage = coverage;
        const int covered = render(in).differingPixels(none, 12);
        EXPECT_GT(covered, previous) << coverage;
        previous = covered;
    }
    EXPECT_GT(previous, W * H * 8 / 10) << "full coverage closes the sky";
    const Image full = render(in);
    in.weather.cloudCoverage = 7.0f;
    EXPECT_EQ(render(in).differingPixels(full, 0), 0);
    in.weather.cloudCoverage = -1.0f;
    EXPECT_EQ(render(in).differingPixels(none, 0), 0);
    in.weather.cloudCoverage = 0.6f;
    in.weather.cloudOpacity = 0.0f;
    EXPECT_EQ(render(in).differingPixels(none, 0), 0);

    in.weather.cloudOpacity = 1.0f;
    for (int q = 0; q < 3; ++q) {
        in.cloudQuality = q;
        render(in);
        EXPECT_EQ(renderer().weatherPasses().cloudOctavesDrawn(), CLOUD_OCTAVES[q]);
    }
}

// Each pass left out for showing nothing gives the pixels it would have given: compared with a
// renderer that runs every pass. The cloud cover of a clear day fades toward 0 without reaching
// it, so the cut must sit where the shader itself stops drawing, not at 0.
TEST_F(RenderTest, PassesThatWouldShowNothingAreLeftOutWithTheSamePixels) {
    RendererDesc desc;
    desc.skipInvisiblePasses = false;
    // Both new, so that the clouds' drift has the same history in each.
    SceneRenderer every(desc), skipping;
    FrameInputs in = dayInputs();
    in.terrainVisible = true;
    in.sunAltitude = 12.0f;
    in.sunDirection = directionOf(12.0f, 0.0f);
    in.cameraRotation = look(-20.0f, 0.0f);
    in.weather.cloudOpacity = 1.0f;
    for (float coverage : {1.4e-43f, 0.00074f, 0.004f, 0.0062f, 0.0066f, 0.01f, 0.03f}) {
        in.weather.cloudCoverage = coverage;
        const Image all = render(in, W, H, &every);
        EXPECT_GT(every.weatherPasses().cloudOctavesDrawn(), 0);
        EXPECT_EQ(render(in, W, H, &skipping).differingPixels(all, 0), 0) << coverage;
        if (coverage < 0.006f) {
            EXPECT_EQ(skipping.weatherPasses().cloudOctavesDrawn(), 0) << coverage;
        } else if (coverage > 0.007f) {
            EXPECT_GT(skipping.weatherPasses().cloudOctavesDrawn(), 0) << coverage;
        }
    }
    in.weather.cloudCoverage = 0.4f;
    in.weather.cloudOpacity = 1e-5f;
    EXPECT_EQ(render(in, W, H, &skipping).differingPixels(render(in, W, H, &every), 0), 0);
    EXPECT_EQ(skipping.weatherPasses().cloudOctavesDrawn(), 0);

    // The rays under a clear sky: clouds would be laid by the composite pass that the rays keep
    // running in one renderer and blended into the target in the other, rounded a step apart
    // (the composite pass against the separate ones is measured below).
    in.weather.cloudCoverage = 0.0f;
    in.weather.godRays = true;
    struct RaysCase {
        const char* what;
        float altitude, intensity;
        Vec3 color, threshold;
        bool drawn;
    };
    const RaysCase cases[] = {
        {"shown", 12.0f, 1.15f, Vec3(1.0f), Vec3(0.87f, 0.74f, 0.65f), true},
        {"the sun at its last degree", -0.9f, 1.15f, Vec3(1.0f), Vec3(0.87f, 0.74f, 0.65f), true},
        {"the sun set", -1.0f, 1.15f, Vec3(1.0f), Vec3(0.87f, 0.74f, 0.65f), false},
        {"no intensity", 12.0f, 0.0f, Vec3(1.0f), Vec3(0.87f, 0.74f, 0.65f), false},
        {"a black tint", 12.0f, 1.15f, Vec3(0.0f), Vec3(0.87f, 0.74f, 0.65f), false},
        {"a threshold above white", 12.0f, 1.15f, Vec3(1.0f), Vec3(1.3f), false},
        {"one channel under the threshold", 12.0f, 1.15f, Vec3(1.0f), Vec3(1.3f, 1.3f, 0.5f), true},
    };
    for (const RaysCase& c : cases) {
        in.sunAltitude = c.altitude;
        in.sunDirection = directionOf(c.altitude, 0.0f);
        in.weather.godRaysIntensity = c.intensity;
        in.weather.godRaysColor = c.color;
        in.weather.godRaysThreshold = c.threshold;
        const Image all = render(in, W, H, &every);
        EXPECT_EQ(render(in, W, H, &skipping).differingPixels(all, 0), 0) << c.what;
        EXPECT_EQ(skipping.weatherPasses().godRayWidth() > 0, c.drawn) << c.what;
    }
}

// The single composite pass against one pass per effect, on the weathers a day brings, each with
// the camera's contrast filter and god rays toward a low sun in view: the same picture but for
// rounding (the composite keeps the particle layer's blend in floating point). PSNR in dB over
// the RGB channels, and the largest difference of one channel: the lens drops refract a picture
// that the composite filters in linear light, so a bolt's hard edge seen through a drop moves
// a few pixels by more than rounding (measured: 40 dB and 19 steps for the storm, 46 dB and 30
// steps in two pixels of the rain, whose drops refract the sky's edge against the hills, 49 to
// 54 dB and at most 9 steps for the others).
TEST_F(RenderTest, TheCompositePassDrawsWhatTheSeparatePassesDraw) {
    RendererDesc desc;
    desc.singleComposite = false;
    SceneRenderer separate(desc), composite;
    FrameInputs base = lowSunInputs(10.0f, -6.0f);
    base.weather.time = 12.0;
    auto wet = [](FrameInputs in) {
        in.weather.particles[int(ParticleLook::Rain)] = layer(0.8f, Vec4(0.7f, 0.75f, 0.8f, 0.5f));
        in.weather.lensDrops = true;
        in.weather.lensSpeed = 4.0f;
        in.weather.lensWater = 0.225f;
        in.weather.lensBump = 3.5f;
        return in;
    };
    FrameInputs rain = wet(base), snow = base, fog = base, thunder = wet(storm(base));
    snow.weather.particles[int(ParticleLook::Snow)] = layer(1.0f, Vec4(1.0f, 1.0f, 1.0f, 0.9f));
    snow.terrain.snow = 1.0f;
    fog.fogginess = 1.0f;
    fog.weather.particles[int(ParticleLook::Fog)] = layer(1.0f, Vec4(0.8f, 0.82f, 0.85f, 0.35f));
    thunder.weather.flash = Vec3(1.5f, 1.6f, 2.0f);
    const Vec3 points[] = {{0, 400, 600}, {10, 250, 600}, {-5, 100, 600}, {0, 2, 600}};
    for (int i = 0; i < 4; ++i)
        thunder.weather.boltPoints[i] = points[i];
    thunder.weather.boltPointCount = 4;
    thunder.weather.boltStrokes[0] = BoltStroke{0, 4, 1.0f};
    thunder.weather.boltStrokeCount = 1;
    thunder.weather.bolts[0] = BoltDraw{0, 1, 1.0f, 14.0f, 1.5f, Vec3(0.78f, 0.84f, 1.0f)};
    thunder.weather.boltCount = 1;
    const std::pair<const char*, FrameInputs*> stills[] = {
        {"clear", &base}, {"rain", &rain}, {"snow", &snow}, {"fog", &fog}, {"storm", &thunder}};
    for (const auto& [name, in] : stills) {
        const Image a = render(*in, W, H, &separate), b = render(*in, W, H, &composite);
        EXPECT_TRUE(composite.weatherPasses().contrastDrawn()) << name;
        int largest = 0;
        const double psnr = a.psnr(b, &largest);
        EXPECT_GT(psnr, 38.0) << name << ": " << psnr << " dB";
        EXPECT_LE(largest, 32) << name;
    }
}

TEST_F(RenderTest, CloudsDriftWithTheWind) {
    FrameInputs in = dayInputs();
    in.terrainVisible = false;
    in.cameraRotation = look(-50.0f, 0.0f);
    in.weather.cloudOpacity = 1.0f;
    in.weather.cloudCoverage = 0.5f;
    in.weather.time = 100.0;
    const Image start = render(in);
    in.weather.time = 100.4;
    EXPECT_EQ(render(in).differingPixels(start, 0), 0) << "no wind, no drift";
    in.weather.windSpeed = 40.0f;
    in.weather.time = 100.5;
    const Image later = render(in);
    EXPECT_GT(later.differingPixels(start), 20);
}

// Every octave of the sheet carries on from frame to frame: a step of a tenth of a pixel
// across the edge of a noise tile, or a sudden turn of the wind, leaves the picture as it was,
// at every wind direction. A drift that wrapped one offset for all octaves made the octaves whose
// scale is no whole multiple of the base one's jump there.
TEST_F(RenderTest, CloudsDriftSmoothlyAcrossATilesEdgeAtEveryWindDirection) {
    const float pixels = static_cast<float>(W * H);
    auto changedShare = [&](const Image& a, const Image& b) {
        return static_cast<float>(a.differingPixels(b, 8)) / pixels;
    };
    for (float degrees : {0.0f, 30.0f, 90.0f, 135.0f, 180.0f, 263.0f, 315.0f}) {
        SCOPED_TRACE(degrees);
        SceneRenderer own; // new, so that its drift starts at the tile's corner
        FrameInputs in = dayInputs();
        in.terrainVisible = false;
        in.cameraRotation = look(-50.0f, 0.0f);
        in.cloudQuality = 2;
        in.weather.cloudOpacity = 1.0f;
        in.weather.cloudCoverage = 0.55f;
        in.weather.windDegrees = degrees;
        in.weather.time = 10.0;
        render(in, W, H, &own);
        // One half-second step carries the sheet to a ten-thousandth of a tile short of the
        // next tile's edge along the wind's main axis; the next steps are of 0.1 ms.
        const float toward = (degrees + 180.0f) * 3.14159265f / 180.0f;
        const float axis = std::max(std::abs(std::sin(toward)), std::abs(std::cos(toward)));
        const float tilesPerSecondPerMps = 6.0f / 8000.0f;
        in.weather.windSpeed = (1.0f - 1e-4f) / axis / 0.5f / tilesPerSecondPerMps;
        in.weather.time = 10.5;
        const Image before = render(in, W, H, &own);
        const Vec2 offsetBefore = own.weatherPasses().cloudOffset();
        in.weather.time = 10.5001;
        const Image across = render(in, W, H, &own);
        const Vec2 offsetAcross = own.weatherPasses().cloudOffset();
        EXPECT_LT(own.weatherPasses().cloudDriftPixels(offsetBefore), 0.25f);
        EXPECT_TRUE(std::floor(offsetBefore.x) != std::floor(offsetAcross.x) ||
                    std::floor(offsetBefore.y) != std::floor(offsetAcross.y))
            << "the step crosses a tile's edge: " << offsetBefore.x << "," << offsetBefore.y << " to "
            << offsetAcross.x << "," << offsetAcross.y;
        EXPECT_LE(changedShare(before, across), 0.002f);
        // The wind turns a quarter round between two frames: the sheet goes on from where it was.
        in.weather.windDegrees = degrees + 90.0f;
        in.weather.time = 10.5002;
        EXPECT_LE(changedShare(across, render(in, W, H, &own)), 0.002f);
        // The measure sees the clouds move: a tenth of a tile is a different sheet.
        in.weather.time = 10.5502;
        EXPECT_GT(changedShare(across, render(in, W, H, &own)), 0.05f);
    }
}

TEST_F(RenderTest, FogLowersContrastTowardTheHorizon) {
    FrameInputs in = dayInputs();
    // Level toward the terrain's hills, so the horizon band holds ground and sky.
    const auto band = [](const Image& img) { return img.luminanceSpread(0, H / 2 - 14, W, H / 2 + 14); };
    const float clear = band(render(in));
    in.fogginess = 1.0f;
    in.weather.particles[int(ParticleLook::Fog)] = layer(1.0f, Vec4(0.8f, 0.82f, 0.85f, 0.35f));
    const Image foggy = render(in);
    EXPECT_LT(band(foggy), clear * 0.7f) << band(foggy) << " vs " << clear;
}

TEST_F(RenderTest, GodRaysBrightenAroundTheSunOnlyWhenEnabled) {
    FrameInputs in = dayInputs();
    in.terrainVisible = true;
    in.sunAltitude = 12.0f;
    in.sunDirection = directionOf(12.0f, 0.0f);
    in.cameraRotation = look(-8.0f, 0.0f);
    in.weather.cloudOpacity = 1.0f;
    in.weather.cloudCoverage = 0.45f;
    const Image off = render(in);
    EXPECT_EQ(renderer().weatherPasses().godRayWidth(), 0);
    in.weather.godRays = true;
    const Image on = render(in);
    // The sun stands a little above the middle of the picture.
    const float aroundOff = off.meanLuminance(W / 4, H / 4, 3 * W / 4, H / 2);
    const float aroundOn = on.meanLuminance(W / 4, H / 4, 3 * W / 4, H / 2);
    EXPECT_GT(aroundOn, aroundOff + 3.0f) << aroundOn << " vs " << aroundOff;
    const float cornerOff = off.meanLuminance(0, H - 8, 8, H), cornerOn = on.meanLuminance(0, H - 8, 8, H);
    EXPECT_LT(cornerOn - cornerOff, aroundOn - aroundOff);
    for (int tier = 0; tier < 4; ++tier) {
        in.weather.godRaysResolution = tier;
        render(in);
        EXPECT_EQ(renderer().weatherPasses().godRayWidth(), std::max(1, int(float(W) * GOD_RAY_SCALE[tier])));
    }
    // The sun behind the camera: nothing to draw.
    in.cameraRotation = look(-8.0f, 180.0f);
    in.weather.godRays = false;
    const Image away = render(in);
    in.weather.godRays = true;
    EXPECT_EQ(render(in).differingPixels(away, 0), 0);
    EXPECT_EQ(renderer().weatherPasses().godRayWidth(), 0);
}

TEST_F(RenderTest, GodRaysComeFromTheCamerasSunShafts) {
    Engine& engine = scene().engine();
    auto* shafts = engine.mainCamera()->object().getComponent<SunShafts>();
    ASSERT_NE(shafts, nullptr);
    shafts->setEnabled(true);
    shafts->resolution = SunShaftsResolution::High;
    WeatherInputs w;
    gatherWeather(engine, w);
    EXPECT_TRUE(w.godRays);
    EXPECT_EQ(w.godRaysResolution, 3);
    shafts->setEnabled(false);
    gatherWeather(engine, w);
    EXPECT_FALSE(w.godRays);
}

TEST_F(RenderTest, ContrastFilterMovesTheHistogramAsItsCurveSays) {
    FrameInputs in = dayInputs();
    const Image plain = render(in);
    struct Case {
        float steepness, gamma;
    };
    const Case cases[] = {{1.36f, 1.42f}, {0.0f, 1.0f}, {3.0f, 1.0f}, {1.0f, 0.6f}};
    for (const Case& c : cases) {
        in.weather.contrast = true;
        in.weather.contrastRed = Vec4(c.steepness, c.gamma, 0, 0);
        in.weather.contrastGreen = Vec4(c.steepness, c.gamma, 0, 0);
        in.weather.contrastBlue = Vec4(c.steepness, c.gamma, 0, 0);
        const Image filtered = render(in);
        EXPECT_TRUE(renderer().weatherPasses().contrastDrawn());
        int worst = 0;
        for (int y = 0; y < H; y += 3)
            for (int x = 0; x < W; x += 3)
                for (int ch = 0; ch < 3; ++ch) {
                    const float v = plain.at(x, y)[ch] / 255.0f;
                    const int expected = static_cast<int>(
                        std::lround(Weather::sCurveContrast(v, c.steepness, c.gamma) * 255.0f));
                    worst = std::max(worst, std::abs(int(filtered.at(x, y)[ch]) - expected));
                }
        EXPECT_LE(worst, 2) << "steepness " << c.steepness << " gamma " << c.gamma;
    }
    // A steep curve spreads the picture's tones apart.
    in.weather.contrastRed = in.weather.contrastGreen = in.weather.contrastBlue = Vec4(3.0f, 1.0f, 0, 0);
    EXPECT_GT(render(in).luminanceSpread(0, 0, W, H), plain.luminanceSpread(0, 0, W, H));
}

TEST_F(RenderTest, ContrastPassIsFedFromTheFiltersMaterial) {
    Engine& engine = scene().engine();
    auto* filter = engine.mainCamera()->object().getComponent<Weather::ColorSCurveContrast>();
    ASSERT_NE(filter, nullptr);
    filter->GreenGamma = 2.0f;
    engine.frame(0.05f); // the filter sends its values to its material
    WeatherInputs w;
    gatherWeather(engine, w);
    EXPECT_TRUE(w.contrast);
    EXPECT_EQ(w.contrastGreen, Vec4(filter->GreenSteepness, 2.0f, 0, 0));
    EXPECT_EQ(w.contrastRed, Vec4(filter->RedSteepness, filter->RedGamma, 0, 0));
    filter->setEnabled(false);
    gatherWeather(engine, w);
    EXPECT_FALSE(w.contrast);
}

TEST_F(RenderTest, LensDropsRefractOnlyWithWater) {
    FrameInputs in = dayInputs();
    const Image plain = render(in);
    in.weather.lensDrops = true;
    in.weather.lensSpeed = 4.0f;
    in.weather.lensBump = 3.5f;
    in.weather.lensWater = 0.0f;
    EXPECT_EQ(render(in).differingPixels(plain, 0), 0) << "water 0 leaves the image as it was";
    EXPECT_FALSE(renderer().weatherPasses().lensDropsDrawn());
    in.weather.lensWater = 0.35f;
    const int wet = render(in).differingPixels(plain);
    EXPECT_TRUE(renderer().weatherPasses().lensDropsDrawn());
    EXPECT_GT(wet, W * H / 30);
    in.weather.lensWater = 0.1f;
    EXPECT_LT(render(in).differingPixels(plain), wet);
}

TEST_F(RenderTest, LensDropsComeFromTheCameraRigsMaterial) {
    Engine& engine = scene().engine();
    Material* m = engine.scene().findAsset<Material>("LensRainDrops");
    ASSERT_NE(m, nullptr);
    SceneObject* plane = engine.scene().findObject("LensRainDrops");
    ASSERT_NE(plane, nullptr);
    m->setFloat("_Speed", 4.0f);
    m->setFloat("_WaterAmount", 0.35f);
    m->setFloat("_BumpAmt", 4.5f);
    plane->setActive(true);
    WeatherInputs w;
    gatherWeather(engine, w);
    EXPECT_TRUE(w.lensDrops);
    EXPECT_EQ(w.lensSpeed, 4.0f);
    EXPECT_EQ(w.lensWater, 0.35f);
    EXPECT_EQ(w.lensBump, 4.5f);
    plane->setActive(false);
    gatherWeather(engine, w);
    EXPECT_FALSE(w.lensDrops) << "the plane is hidden";
    plane->setActive(true);
    m->setFloat("_WaterAmount", 0.0f);
    gatherWeather(engine, w);
    EXPECT_FALSE(w.lensDrops) << "dry";
}

TEST_F(RenderTest, BoltsAreGlowingStrokesForTheirLifetime) {
    FrameInputs in = dayInputs();
    in = nightInputs();
    in.terrainVisible = false;
    const Image dark = render(in);
    WeatherInputs& w = in.weather;
    // A channel 600 m ahead, from 400 m up down to the horizon, with one branch.
    const Vec3 points[] = {{0, 400, 600}, {10, 250, 600}, {-5, 100, 600},
                           {0, 2, 600},   {10, 250, 600}, {80, 180, 600}};
    for (int i = 0; i < 6; ++i)
        w.boltPoints[i] = points[i];
    w.boltPointCount = 6;
    w.boltStrokes[0] = BoltStroke{0, 4, 1.0f};
    w.boltStrokes[1] = BoltStroke{4, 2, 0.4f};
    w.boltStrokeCount = 2;
    w.bolts[0] = BoltDraw{0, 2, 1.0f, 14.0f, 1.5f, Vec3(0.78f, 0.84f, 1.0f)};
    w.boltCount = 1;
    const Image strike = render(in);
    EXPECT_EQ(renderer().weatherPasses().boltStrokesDrawn(), 2);
    // Bright in the middle column, dark beside it.
    EXPECT_GT(strike.meanLuminance(W / 2 - 1, H / 4, W / 2 + 2, H / 2),
              dark.meanLuminance(0, 0, W, H) + 60.0f);
    EXPECT_LT(strike.meanLuminance(0, H / 4, 8, H / 2), dark.meanLuminance(0, H / 4, 8, H / 2) + 2.0f);
    w.bolts[0].brightness = 0.2f;
    const float fading = render(in).meanLuminance(W / 2 - 1, H / 4, W / 2 + 2, H / 2);
    EXPECT_LT(fading, strike.meanLuminance(W / 2 - 1, H / 4, W / 2 + 2, H / 2));
}

// The bolts are added last, onto the finished picture: the hills in front still hide them,
// through the target's depth or, over a composited picture, the scene's depth texture.
TEST_F(RenderTest, TheHillsInFrontHideABolt) {
    for (const bool composited : {false, true}) {
        FrameInputs in = lowSunInputs(30.0f, 0.0f);
        in.weather.godRays = false;
        in.weather.cloudCoverage = 0.0f;
        in.weather.contrast = composited;
        const Image clear = render(in);
        ASSERT_EQ(renderer().weatherPasses().composites(), composited);
        // A channel 3 km ahead from 900 m up to far below the ground in front of it.
        addBolt(in.weather, {{0, 900, 3000}, {20, 300, 3000}, {-10, -300, 3000}, {0, -1000, 3000}});
        const Image strike = render(in);
        int lit = 0, litGround = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (strike.luminance(x, y) <= clear.luminance(x, y) + 40.0f) continue;
                ++lit;
                // Below a tenth of the height under the level horizon the ground lies within a
                // few hundred metres.
                if (y >= H * 3 / 5) ++litGround;
            }
        EXPECT_GT(lit, H / 10) << (composited ? "composited" : "straight");
        EXPECT_EQ(litGround, 0) << (composited ? "composited" : "straight");
    }
}

TEST_F(RenderTest, BoltCopiesInTheSceneAreGatheredInWorldSpace) {
    Engine& engine = scene().engine();
    const SceneObject* bolt = engine.scene().findObject("LightningBolt");
    ASSERT_NE(bolt, nullptr);
    SceneObject& copy = engine.instantiate(*bolt, Vec3(100.0f, 900.0f, 2000.0f), Quat(1, 0, 0, 0));
    engine.frame(0.05f);
    WeatherInputs w;
    gatherWeather(engine, w);
    ASSERT_EQ(w.boltCount, 1) << "the template itself is not drawn";
    EXPECT_GT(w.bolts[0].brightness, 0.0f);
    EXPECT_GE(w.boltStrokeCount, 1);
    EXPECT_NEAR(w.boltPoints[0].x, 100.0f, 60.0f);
    EXPECT_LT(w.boltPoints[w.boltStrokes[0].pointCount - 1].y, 900.0f) << "the channel runs down";
    copy.setActive(false);
    gatherWeather(engine, w);
    EXPECT_EQ(w.boltCount, 0);
}

} // namespace nimbrel::render::test
