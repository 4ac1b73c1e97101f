// The frame loop with a recording surface and a hand-set clock: what the surface sees and in
// which order, the pacing, and the device clock that the scene follows through hiding, long
// frames and clock jumps.
#include "frontend/loop/FrameLoop.h"

#include "platform/engine/DeviceClock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/TimeZone.h"
#include "platform/host/WallpaperHost.h"
#include "platform/sky/Ephemeris.h"
#include "platform/sky/SkySystem.h"
#include "wallpaper/Wallpaper.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nimbrel::frontend {

namespace {

// 2026-12-23 18:30:00 UTC.
constexpr int64_t START_UTC_MS = 1'798'050'600'000;

std::shared_ptr<const TimeZone> zone(const char* id) {
    std::string error;
    auto z = TimeZone::create(id, error);
    EXPECT_TRUE(z) << error;
    return z;
}

// Sleeping on the surface moves the hand-set clock, so a loop runs in simulated time.
class RecordingSurface final : public Surface {
public:
    RecordingSurface(ManualClock& clock, std::vector<std::string>& log) : _clock(clock), _log(log) {}
    int width() const override { return w; }
    int height() const override { return h; }
    bool visible() const override { return shown; }
    bool closeRequested() const override { return close; }
    void pollEvents(SurfaceEvents& events) override {
        for (float dx : drags)
            events.dragged(dx);
        drags.clear();
        if (page) events.pageChanged(page->first, page->second);
        page.reset();
    }
    void waitEvents(double seconds) override {
        slept += seconds;
        _clock.advance(seconds);
        if (closeAfter > 0 && slept >= closeAfter) close = true;
    }
    void present() override { _log.push_back("present"); }

    int w = 1080, h = 1920;
    bool shown = true;
    bool close = false;
    double slept = 0.0;
    double closeAfter = 0.0;
    std::vector<float> drags;
    std::optional<std::pair<float, int>> page; ///< a workspace switch to report: offset, pages

private:
    ManualClock& _clock;
    std::vector<std::string>& _log;
};

struct CountingDrawer final : FrameDrawer {
    void draw(Engine&, Surface&) override { ++draws; }
    int draws = 0;
};

// A drawer on a machine whose frame time follows the pixels drawn: `fullFrame` seconds at
// scale 1, read from the hand-set clock as the loop measures it.
struct SlowDrawer final : FrameDrawer {
    explicit SlowDrawer(ManualClock& c) : clock(c) {}
    void draw(Engine&, Surface&) override { clock.advance(fullFrame * scale * scale); }
    void setRenderScale(float s) override { scale = s; }
    ManualClock& clock;
    double fullFrame = 0.0;
    float scale = 1.0f;
};

// A drawer whose frames finish at once but keep several threads busy: `fullFrame` processor
// seconds at scale 1, on a counter of its own.
struct BusyDrawer final : FrameDrawer {
    void draw(Engine&, Surface&) override { processor += fullFrame * scale * scale; }
    void setRenderScale(float s) override { scale = s; }
    double fullFrame = 0.0;
    double processor = 0.0;
    float scale = 1.0f;
};

struct VisibilityRecorder {
    explicit VisibilityRecorder(std::vector<std::string>& l) : log(l) {}
    void onVisibility(bool v) { log.push_back(v ? "visible" : "hidden"); }
    std::vector<std::string>& log;
};

struct Fixture {
    Fixture() : clock(zone("Europe/Paris")), surface(clock, log), recorder(log) {
        clock.set(START_UTC_MS);
        host.attach(engine);
        host.visibilityChanged.subscribe<&VisibilityRecorder::onVisibility>(recorder);
        engine.setDeviceZone(clock.zone());
        engine.startScene();
    }
    // One step, and the wait it asks for (a frame's worth when it asks none).
    void frameAndWait(FrameLoop& loop) {
        const double wait = loop.step();
        surface.waitEvents(wait > 0 ? wait : 1.0 / 30);
    }
    Engine engine;
    WallpaperHost host;
    ManualClock clock;
    std::vector<std::string> log;
    RecordingSurface surface;
    VisibilityRecorder recorder;
    CountingDrawer drawer;
};

} // namespace

TEST(FrameLoop, TheSurfaceSeesVisibilityChangesBeforeTheFramesTheyConcern) {
    Fixture f;
    FrameLoop loop(f.engine, f.surface, f.clock, &f.drawer);
    auto frameAndWait = [&] { f.frameAndWait(loop); };
    frameAndWait();
    frameAndWait();
    f.surface.shown = false;
    for (int i = 0; i < 5; ++i)
        frameAndWait();
    f.surface.shown = true;
    frameAndWait();
    EXPECT_EQ(f.log, (std::vector<std::string>{"present", "present", "hidden", "visible", "present"}));
    // A hidden surface runs one frame, to hand the scene its event, and then none.
    EXPECT_EQ(loop.frames(), 4);
    EXPECT_EQ(loop.presented(), 3);
    EXPECT_EQ(f.drawer.draws, 3);
}

// `nimbrel ctl pause`: held, the loop is as over a hidden surface, though the surface is seen.
TEST(FrameLoop, AHeldLoopRunsAsOverAHiddenSurfaceUntilLetGo) {
    Fixture f;
    FrameLoop loop(f.engine, f.surface, f.clock, &f.drawer);
    auto frameAndWait = [&] { f.frameAndWait(loop); };
    frameAndWait();
    loop.setHeld(true);
    for (int i = 0; i < 5; ++i)
        frameAndWait();
    loop.setHeld(false);
    frameAndWait();
    EXPECT_EQ(f.log, (std::vector<std::string>{"present", "hidden", "visible", "present"}));
    EXPECT_EQ(f.drawer.draws, 2);
}

TEST(FrameLoop, PacingHoldsTheTargetFrameRate) {
    for (int fps : {20, 30, 60}) {
        Fixture f;
        f.engine.setTargetFrameRate(fps);
        f.surface.closeAfter = 10.0;
        FrameLoop loop(f.engine, f.surface, f.clock, &f.drawer);
        loop.run();
        EXPECT_NEAR(static_cast<double>(loop.frames()), 10.0 * fps, 2.0) << fps << " fps";
        // Each frame's animation step is the time since the last one.
        EXPECT_NEAR(f.engine.time().time, 10.0, 2.0 / fps) << fps << " fps";
    }
}

TEST(FrameLoop, TheSceneFollowsTheDeviceClockThroughHidingLongFramesAndJumps) {
    Fixture f;
    FrameLoop loop(f.engine, f.surface, f.clock, &f.drawer);
    loop.step();
    // Paris in winter: UTC + 1.
    EXPECT_EQ(f.engine.now().iso(), "2026-12-23T19:30:00.000");
    EXPECT_EQ(f.engine.nowUtcMilliseconds(), START_UTC_MS);

    // Hidden for ten minutes: no frames, but the first frame seen again shows the new now.
    f.surface.shown = false;
    loop.step();
    f.clock.advance(600.0);
    loop.step();
    f.surface.shown = true;
    loop.step();
    EXPECT_EQ(f.engine.now().iso(), "2026-12-23T19:40:00.000");

    // A frame that took two seconds moves the clock two seconds and the animation a capped step.
    const double before = f.engine.time().time;
    f.clock.advance(2.0);
    loop.step();
    EXPECT_EQ(f.engine.now().iso(), "2026-12-23T19:40:02.000");
    EXPECT_NEAR(f.engine.time().time - before, 0.25, 1e-6);

    // A suspend or a clock set two hours on shows in the very next frame.
    f.clock.jumpWall(2 * 3'600'000);
    f.clock.advance(0.05);
    loop.step();
    EXPECT_EQ(f.engine.now().iso(), "2026-12-23T21:40:02.050");
}

TEST(FrameLoop, TheWallpapersSkyIsTheSkyOfTheClocksInstant) {
    // Delhi's half-hour zone, with the place's whole-hour offset in the store: the sky must
    // follow the device's true instant, not the wall clock read at the stored offset.
    std::string error;
    auto wallpaper = Wallpaper::create(error);
    ASSERT_TRUE(wallpaper) << error;
    Engine& engine = wallpaper->engine();
    auto* host = engine.service<WallpaperHost>();
    ASSERT_TRUE(host);
    host->put("weather_position_latitude_float", PreferenceValue(28.61f), false);
    host->put("weather_position_longitude_float", PreferenceValue(77.21f), false);
    host->put("time_gmtoffset_int", PreferenceValue(int32_t{5}), false);
    ManualClock clock(zone("Asia/Kolkata"), START_UTC_MS - 12 * 3'600'000); // 12:00 in Delhi
    std::vector<std::string> log;
    RecordingSurface surface(clock, log);
    CountingDrawer drawer;
    FrameLoop loop(engine, surface, clock, &drawer);
    engine.startScene();
    loop.step();
    const SkySystem* sky = SkySystem::current(engine);
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->dateTime.iso(), "2026-12-23T12:00:00.000");
    Ephemeris reference;
    const SkyPositions p = reference.at(START_UTC_MS - 12 * 3'600'000, 28.61f, 77.21f);
    EXPECT_NEAR(sky->sunAltitude(), p.sunAltitude, 0.01);
    EXPECT_NEAR(sky->sunAzimuth(), p.sunAzimuth, 0.01);
}

TEST(FrameLoop, DragsMoveThePagesOnlyInOffsetMode) {
    Fixture f;
    FrameLoop loop(f.engine, f.surface, f.clock, &f.drawer);
    f.surface.drags = {-540.0f};
    loop.step();
    // The bare engine has no offset emulator, so the camera's offset mode is off.
    EXPECT_FLOAT_EQ(f.host.offset().x, 0.0f);
}

TEST(FrameLoop, DragsAndArrowsMoveTheOffsetWithinThePages) {
    struct Case {
        float offset, dx;
        int width;
        float expected;
    };
    // Dragging left (negative dx) turns to later pages, as a finger on a home screen does.
    const Case drags[] = {{0.0f, -540.0f, 1080, 0.5f},
                          {0.5f, 540.0f, 1080, 0.0f},
                          {0.9f, -1080.0f, 1080, 1.0f},
                          {0.1f, 2000.0f, 1080, 0.0f},
                          {0.3f, 10.0f, 0, 0.3f}};
    for (const Case& c : drags)
        EXPECT_FLOAT_EQ(offsetAfterDrag(c.offset, c.dx, c.width), c.expected) << c.offset << " " << c.dx;
    EXPECT_FLOAT_EQ(offsetAfterArrow(0.0f, 1, 5), 0.25f);
    EXPECT_FLOAT_EQ(offsetAfterArrow(1.0f, 1, 5), 1.0f);
    EXPECT_FLOAT_EQ(offsetAfterArrow(0.5f, -1, 3), 0.0f);
    EXPECT_FLOAT_EQ(offsetAfterArrow(0.5f, 1, 1), 0.5f);
}

// A machine too slow for the target rate: the scale steps down until frames fit and stays
// there without swinging; once the machine is quiet again, it steps back up to full size.
TEST(FrameLoop, TheRenderScaleFallsUnderASlowClockAndRisesAgain) {
    Fixture f;
    f.engine.setTargetFrameRate(30);
    SlowDrawer slow(f.clock);
    FrameLoopDesc desc;
    desc.adaptScale = true;
    FrameLoop loop(f.engine, f.surface, f.clock, &slow, desc);
    auto run = [&](int frames) {
        std::vector<float> scales;
        for (int i = 0; i < frames; ++i) {
            f.surface.waitEvents(loop.step());
            scales.push_back(loop.renderScale());
        }
        return scales;
    };
    slow.fullFrame = 0.08; // 12 frames a second at full size
    const std::vector<float> falling = run(100);
    for (size_t i = 1; i < falling.size(); ++i)
        EXPECT_LE(falling[i], falling[i - 1]) << i;
    // 0.08 s x 0.57^2 fits a 30 fps frame; 0.65^2 does not.
    EXPECT_FLOAT_EQ(falling.back(), 0.57f);
    EXPECT_FLOAT_EQ(slow.scale, 0.57f) << "the drawer renders at the loop's scale";
    for (float s : run(200))
        EXPECT_FLOAT_EQ(s, 0.57f) << "settled";

    slow.fullFrame = 0.01;
    const std::vector<float> rising = run(100);
    for (size_t i = 1; i < rising.size(); ++i)
        EXPECT_GE(rising[i], rising[i - 1]) << i;
    EXPECT_FLOAT_EQ(rising.back(), 1.0f);

    // Off, the drawer is left at full size whatever the frames cost.
    Fixture g;
    SlowDrawer fixed(g.clock);
    fixed.fullFrame = 0.2;
    FrameLoop plain(g.engine, g.surface, g.clock, &fixed);
    for (int i = 0; i < 40; ++i)
        g.surface.waitEvents(plain.step());
    EXPECT_FLOAT_EQ(plain.renderScale(), 1.0f);
    EXPECT_FLOAT_EQ(fixed.scale, 1.0f);
}

// A background's frames may take a core's share of their period: frames that are done in no time
// on many threads still step the scale down until they fit it, and only then.
TEST(FrameLoop, TheRenderScaleHoldsAFramesProcessorTimeWithinItsCores) {
    struct Case {
        double cores;     ///< FrameLoopDesc::frameCores
        double fullFrame; ///< processor seconds of a frame at full size
        float settled;    ///< the scale the loop ends at
    };
    // At 20 frames a second: 0.2 s x 0.5^2 is a core's 0.05; 0.06 x 0.87^2 fits it, 0.06 does
    // not; two cores take 0.1 at full size; 0 cores counts the frame's own time (none).
    const Case cases[] = {{1.0, 0.2, 0.5f}, {1.0, 0.06, 0.87f}, {2.0, 0.09, 1.0f}, {0.0, 0.2, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cores << " cores, " << c.fullFrame << " s");
        Fixture f;
        BusyDrawer busy;
        busy.fullFrame = c.fullFrame;
        FrameLoopDesc desc;
        desc.frameRate = 20;
        desc.adaptScale = true;
        desc.frameCores = c.cores;
        desc.processorSeconds = [&] { return busy.processor; };
        FrameLoop loop(f.engine, f.surface, f.clock, &busy, desc);
        for (int i = 0; i < 200; ++i)
            f.frameAndWait(loop);
        EXPECT_FLOAT_EQ(loop.renderScale(), c.settled);
    }
}

TEST(FrameLoop, AGivenFrameRateRulesOverTheEnginesAndTheBatteryCapsIt) {
    struct Case {
        int given, engine, cap, expected;
    };
    const Case cases[] = {
        {0, 30, 0, 30}, {12, 30, 0, 12}, {50, 20, 0, 50}, {0, 60, 15, 15}, {24, 60, 30, 24}};
    for (const Case& c : cases) {
        Fixture f;
        f.engine.setTargetFrameRate(c.engine);
        f.surface.closeAfter = 10.0;
        FrameLoop loop(f.engine, f.surface, f.clock, &f.drawer, {.frameRate = c.given});
        loop.setFrameRateCap(c.cap);
        EXPECT_EQ(loop.frameRate(), c.expected);
        loop.run();
        EXPECT_NEAR(static_cast<double>(loop.frames()), 10.0 * c.expected, 2.0)
            << c.given << " given, " << c.engine << " asked, cap " << c.cap;
    }
}

TEST(FrameLoop, AWorkspaceSwitchIsTheLaunchersOffsetEvenOutsideOffsetMode) {
    Fixture f;
    std::vector<float> heard;
    struct OffsetRecorder {
        std::vector<float>* heard;
        void onOffsets(Vec2 offset, Vec2 step, glm::ivec2) {
            heard->push_back(offset.x);
            heard->push_back(step.x);
        }
    } recorder{&heard};
    f.host.offsetsChanged.subscribe<&OffsetRecorder::onOffsets>(recorder);
    FrameLoop loop(f.engine, f.surface, f.clock, &f.drawer);
    f.surface.page = std::make_pair(0.75f, 5);
    loop.step();
    EXPECT_FLOAT_EQ(f.host.offset().x, 0.75f);
    EXPECT_EQ(heard, (std::vector<float>{0.75f, 0.25f}));
}

} // namespace nimbrel::frontend
