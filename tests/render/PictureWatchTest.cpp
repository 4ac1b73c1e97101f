// Which frames count as a new picture, and that the picture kept on show between them is the
// one an unwatched renderer would draw: after a camera move, through a fade of the light.
#include "RenderFixture.h"

#include "render/PictureWatch.h"
#include "render/SkyValues.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace nimbrel::render::test {

namespace {

constexpr int PHONE_W = 1080, PHONE_H = 1920;

ParticleLayer rain() {
    ParticleLayer l;
    l.drawn = true;
    l.density = 0.5f;
    return l;
}

} // namespace

TEST_F(RenderTest, APictureChangesWhenItWouldLookOtherwise) {
    FrameInputs shown = dayInputs();
    shown.planets[1] = {directionOf(20.0f, 200.0f), -4.2f};
    // A quarter of a pixel of a phone's picture, as an angle (degrees).
    const float quarter =
        0.25f * 2.0f * std::tan(30.0f * 3.14159265f / 180.0f) / PHONE_H * 180.0f / 3.14159265f;
    struct Case {
        const char* what;
        void (*change)(FrameInputs&, float quarter);
        bool changes;
    };
    const Case cases[] = {
        {"nothing", [](FrameInputs&, float) {}, false},
        {"the clock alone", [](FrameInputs& in, float) { in.weather.time += 1.0; }, false},
        {"the clock with rain falling",
         [](FrameInputs& in, float) {
             in.weather.particles[0] = rain();
             in.weather.time += 1.0;
         },
         true},
        {"the clock with clouds drifting",
         [](FrameInputs& in, float) {
             in.weather.cloudCoverage = in.weather.cloudOpacity = 0.5f;
             in.weather.windSpeed = 4.0f;
             in.weather.time += 0.03;
         },
         true},
        {"the clock with clouds faded out of sight",
         [](FrameInputs& in, float) {
             in.weather.cloudCoverage = 0.00074f;
             in.weather.cloudOpacity = 0.5f;
             in.weather.windSpeed = 4.0f;
             in.weather.time += 0.03;
         },
         false},
        {"the sun by a tenth of a pixel",
         [](FrameInputs& in, float q) {
             in.sunAltitude += 0.4f * q;
             in.sunDirection = directionOf(in.sunAltitude, 180.0f);
         },
         false},
        {"the sun by half a pixel",
         [](FrameInputs& in, float q) {
             in.sunAltitude += 2.0f * q;
             in.sunDirection = directionOf(in.sunAltitude, 180.0f);
         },
         true},
        {"the camera turned by a tenth of a pixel",
         [](FrameInputs& in, float q) { in.cameraRotation = look(0.4f * q, 0.0f); }, false},
        {"the camera turned by half a pixel",
         [](FrameInputs& in, float q) { in.cameraRotation = look(2.0f * q, 0.0f); }, true},
        {"Venus by a tenth of a pixel",
         [](FrameInputs& in, float q) { in.planets[1].direction = directionOf(20.0f + 0.4f * q, 200.0f); },
         false},
        {"Venus by half a pixel",
         [](FrameInputs& in, float q) { in.planets[1].direction = directionOf(20.0f + 2.0f * q, 200.0f); },
         true},
        {"Venus brighter by a hundredth of a magnitude",
         [](FrameInputs& in, float) { in.planets[1].magnitude -= 0.01f; }, true},
        {"the light by a tenth of a colour step", [](FrameInputs& in, float) { in.dayIntensity *= 1.0004f; },
         false},
        {"the light by a colour step", [](FrameInputs& in, float) { in.dayIntensity *= 1.004f; }, true},
        {"the fog", [](FrameInputs& in, float) { in.fogginess = 0.01f; }, true},

        {"an unused bolt slot",
         [](FrameInputs& in, float) { in.weather.boltPoints[7].x = std::numeric_limits<float>::quiet_NaN(); },
         false},
    };
    for (const Case& c : cases) {
        PictureWatch watch;
        EXPECT_TRUE(watch.changed(shown, PHONE_W, PHONE_H)) << "nothing shown yet";
        watch.shown(shown, PHONE_W, PHONE_H);
        FrameInputs now = shown;
        c.change(now, quarter);
        EXPECT_EQ(watch.changed(now, PHONE_W, PHONE_H), c.changes) << c.what;
        EXPECT_TRUE(watch.changed(now, PHONE_W / 2, PHONE_H / 2)) << c.what << ", at another size";
        // The kept background holds the sky's bodies: it sees them move as the picture does.
        if (std::string_view(c.what).starts_with("Venus")) {
            PictureWatch background(PictureWatch::Scope::Background);
            background.shown(shown, PHONE_W, PHONE_H);
            EXPECT_EQ(background.changed(now, PHONE_W, PHONE_H), c.changes) << c.what << ", the background";
        }
    }

    // A deck of clouds in still air eases its cover for minutes: drawn again once its edges
    // could have moved by a quarter of a colour step; a drifting deck is drawn every frame.
    struct CoverCase {
        const char* what;
        float wind, grown;
        bool changes;
    };
    const CoverCase covers[] = {{"a sixth of a step at its edges", 0.0f, 0.0001f, false},
                                {"a step and a half", 0.0f, 0.001f, true},
                                {"a sixth of a step, drifting", 4.0f, 0.0001f, true}};
    for (const CoverCase& c : covers) {
        FrameInputs deck = shown;
        deck.weather.cloudCoverage = 0.4f;
        deck.weather.cloudOpacity = 1.0f;
        deck.weather.windSpeed = c.wind;
        PictureWatch watch;
        watch.shown(deck, PHONE_W, PHONE_H);
        deck.weather.cloudCoverage += c.grown;
        EXPECT_EQ(watch.changed(deck, PHONE_W, PHONE_H), c.changes) << "a deck's cover by " << c.what;
    }

    // Steps too small to count add up: the sun is drawn again once it has moved far enough
    // since the picture on show, not since the last frame.
    PictureWatch watch;
    watch.shown(shown, PHONE_W, PHONE_H);
    FrameInputs now = shown;
    int redrawn = 0;
    for (int i = 0; i < 20; ++i) {
        now.sunAltitude += 0.2f * quarter;
        now.sunDirection = directionOf(now.sunAltitude, 180.0f);
        if (watch.changed(now, PHONE_W, PHONE_H)) {
            ++redrawn;
            watch.shown(now, PHONE_W, PHONE_H);
        }
    }
    EXPECT_GE(redrawn, 3);
    EXPECT_LE(redrawn, 5);
}

// The rig carries the camera round the sun's bearing by a fraction of a millimetre a second:
// a move counts as far as the ground the view shows would shift, not the ground underfoot.
TEST_F(RenderTest, TheCameraCarriedSidewaysCountsByTheGroundInView) {
    // A quarter of a pixel of a phone's picture, as an angle (radians): a metre away, the
    // sideways move that shifts the ground by it.
    const float quarter = 0.25f * 2.0f * std::tan(30.0f * 3.14159265f / 180.0f) / PHONE_H;
    struct Case {
        const char* what;
        float pitch;
        bool framed, land;
        float quarters;
        bool changes;
    };
    const Case cases[] = {
        {"looking down at the ground a few metres off, by three quarters", 20.0f, false, true, 3.0f, true},
        {"looking down at the ground, by half a quarter", 20.0f, false, true, 0.5f, false},
        {"the rig's noon view over the land, by three quarters", -32.0f, true, true, 3.0f, false},
        {"the rig's noon view over the land, by a metre", -32.0f, true, true, 1.0f / quarter, true},
        {"looking level with the land hidden, by three quarters", 0.0f, false, false, 3.0f, false},
    };
    for (const Case& c : cases) {
        FrameInputs shown = dayInputs();
        shown.terrainVisible = c.land;
        shown.frameLand = c.framed;
        shown.cameraRotation = look(c.pitch, 0.0f);
        PictureWatch watch;
        watch.shown(shown, PHONE_W, PHONE_H);
        FrameInputs now = shown;
        now.cameraPosition.x += c.quarters * quarter;
        EXPECT_EQ(watch.changed(now, PHONE_W, PHONE_H), c.changes) << c.what;
        // The renderer's kept background, which stills and films draw through, keeps the
        // ground a metre away, so that they stay as they were.
        PictureWatch background(PictureWatch::Scope::Background);
        background.shown(shown, PHONE_W, PHONE_H);
        EXPECT_EQ(background.changed(now, PHONE_W, PHONE_H), c.quarters > 1.0f)
            << c.what << ", the background";
    }
}

// The picture on show matches a fresh render of the frame: at once after a camera move, and
// within a colour step all through a fade of the day's light.
TEST_F(RenderTest, ThePictureOnShowMatchesAnUnwatchedRender) {
    SceneRenderer watched, fresh;
    PictureWatch watch;
    FrameInputs in = dayInputs();
    in.terrainVisible = true;
    auto frame = [&] {
        if (watch.changed(in, W, H)) {
            watched.render(in, W, H);
            watch.shown(in, W, H);
        }
        Image onShow;
        onShow.width = W;
        onShow.height = H;
        watched.readPixels(onShow.rgba);
        return onShow;
    };
    frame();
    in.cameraRotation = look(-10.0f, 40.0f);
    EXPECT_EQ(frame().differingPixels(render(in, W, H, &fresh), 0), 0) << "after a camera move";
    for (int i = 0; i < 60; ++i) {
        in.dayIntensity = 1.0f - 0.5f * static_cast<float>(i) / 60.0f;
        in.brightness = in.dayIntensity;
        EXPECT_EQ(frame().differingPixels(render(in, W, H, &fresh), 1), 0) << "fade frame " << i;
    }
    // A deck that stands in still air while its cover grows, as the weather's clouds ease in.
    in.weather.cloudOpacity = 1.0f;
    for (int i = 0; i < 60; ++i) {
        in.weather.cloudCoverage = 0.3f + 0.00005f * static_cast<float>(i);
        EXPECT_EQ(frame().differingPixels(render(in, W, H, &fresh), 1), 0) << "cover frame " << i;
    }
}

} // namespace nimbrel::render::test
