#include "wallpaper/Sim.h"
#include "wallpaper/Json.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

using namespace nimbrel;

namespace {

struct SimResult {
    int status;
    std::string out, err;
};

// A tiny scene of our own, so these tests do not move when the default scene grows.
constexpr const char* SCENE = R"(
[[material]]
name = "Grass"
floats = { _Bump = 0.5 }

[[object]]
name = "MainCamera"
tag = "MainCamera"
position = [0.0, 2.0, 0.0]
  [object.Camera]
  fieldOfView = 50.0

[[object]]
name = "Rain"
  [object.ParticleSystem]
  emissionRate = 100.0
  look = "rain"

[[object]]
name = "Sky"
  [object.SkySystem]
  latitude = 59.0
)";

SimResult sim(const std::string& script, const std::string& scene = SCENE) {
    std::ostringstream out, err;
    SimRunner r(out, err);
    SimOptions o;
    o.sceneText = scene;
    o.sceneName = "test.toml";
    const int status = r.run(o, script);
    return {status, out.str(), err.str()};
}

} // namespace

TEST(Sim, DumpsSelectedKeysInTheOrderAsked) {
    const SimResult r =
        sim("frame 0.05 2\n"
            "dump SkySystem.latitude frame ParticleSystem.Rain.emissionRate Camera.MainCamera\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "{\"SkySystem\":{\"latitude\":59},\"frame\":2,\"ParticleSystem\":{\"Rain\":{\"emissionRate\":100}},"
        "\"Camera\":{\"MainCamera\":{\"fieldOfView\":50,\"nearClip\":0.3,\"farClip\":20000,\"aspect\":0}}}"
        "\n");
}

TEST(Sim, ClockScreenAndEngineAppearInTheDump) {
    const SimResult r = sim("clock 2026-03-01T23:59:59.500\n"
                            "screen 720 1280 landscape-right\n"
                            "frame 0.25 2\n"
                            "dump clock time engine.screen\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "{\"clock\":\"2026-03-02T00:00:00.000\",\"time\":0.5,\"engine\":{\"screen\":{\"width\":720,"
        "\"height\":1280,\"orientation\":\"landscape-right\",\"fullscreen\":true,\"resolutionSets\":0}}}\n");
}

TEST(Sim, SetWritesFieldsBeforeAndAfterStartAndEnableToggles) {
    const SimResult r =
        sim("set SkySystem.latitude -33.9  # before the scene exists\n"
            "set ParticleSystem.Rain.look \"sleet\"\n"
            "set SkySystem.dateTime \"2030-01-02T03:04:05.006\"\n"
            "start\n"
            "set SkySystem.cloudCoverage 0.38\n"
            "disable ParticleSystem.Rain\n"
            "dump SkySystem.latitude SkySystem.cloudCoverage SkySystem.dateTime ParticleSystem.Rain.look\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "{\"SkySystem\":{\"latitude\":-33.9,\"cloudCoverage\":0.38,\"dateTime\":\"2030-01-02T03:04:05.006\"},"
        "\"ParticleSystem\":{\"Rain\":{\"look\":\"sleet\"}}}\n");
}

TEST(Sim, NaNAndInfinitiesAreStrings) {
    // In the dumps; a field never takes one from a script (it would spread through every frame).
    EXPECT_EQ(floatJson(std::numeric_limits<float>::quiet_NaN()).dump(), "\"NaN\"");
    EXPECT_EQ(floatJson(-std::numeric_limits<float>::infinity()).dump(), "\"-Infinity\"");
    for (const char* value : {"\"NaN\"", "\"-Infinity\"", "1e39"}) {
        const SimResult r = sim("set SkySystem.latitude 12\nset SkySystem.latitude " + std::string(value) +
                                "\ndump SkySystem.latitude\n");
        EXPECT_EQ(r.status, 2) << value;
        EXPECT_NE(r.err.find("line 2: cannot set \"SkySystem.latitude\": expected a finite number, not "),
                  std::string::npos)
            << r.err;
    }
}

TEST(Sim, ABadLineEndsTheRunWithItsNumberAndStatusTwo) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"fly away", "line 3: unknown command \"fly\""},
        {"frame abc", "line 3: not a frame time: \"abc\""},
        {"frame 0.05 -1", "line 3: not a frame count: \"-1\""},
        {"frame 0.05 1 2", "line 3: wrong number of words for frame (usage: frame [DT [N]])"},
        {"set Nothing.field 1", "line 3: unknown component \"Nothing\""},
        {"set SkySystem.nothing 1", "line 3: unknown field \"SkySystem.nothing\""},
        {"set SkySystem.latitude abc", "line 3: cannot set \"SkySystem.latitude\": expected a number"},
        {"set SkySystem.hour 3", "line 3: field \"SkySystem.hour\" cannot be set"},
        {"enable ParticleSystem.Snow", "line 3: unknown component \"ParticleSystem.Snow\""},
        {"clock 2026-02-30T00:00:00", "line 3: not a date-time: \"2026-02-30T00:00:00\""},
        {"screen 0 10 portrait", "line 3: screen size must be two positive integers"},
        {"screen 10 10 sideways", "line 3: unknown orientation \"sideways\""},
        {"dump Nothing", "line 3: unknown dump key \"Nothing\""},
        {"log extra", "line 3: wrong number of words for log (usage: log)"},
    };
    for (const Case& c : cases) {
        const SimResult r = sim(std::string("frame\n\n") + c.line + "\ndump frame\n");
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_EQ(r.err, std::string(c.message) + "\n") << c.line;
        EXPECT_EQ(r.out, "") << c.line; // nothing after the bad line ran
    }
}

TEST(Sim, ADeeplyNestedValueIsRefusedWithoutExhaustingTheStack) {
    // Thirty thousand brackets once overflowed the stack of the value conversion; any depth
    // past what a field can hold is refused with a message, as any other bad value is.
    for (const size_t depth : {65u, 30000u, 200000u}) {
        const std::string value = std::string(depth, '[') + "1" + std::string(depth, ']');
        const SimResult r = sim("frame\nset SkySystem.latitude " + value + "\ndump frame\n");
        EXPECT_EQ(r.status, 2) << depth;
        EXPECT_EQ(r.err, "line 2: cannot set \"SkySystem.latitude\": the value nests more than 64 arrays\n")
            << depth;
        EXPECT_EQ(r.out, "") << depth;
    }
    // Within the limit the value reaches the field, which judges it as usual.
    const std::string nested = std::string(64, '[') + "1" + std::string(64, ']');
    const SimResult r = sim("set SkySystem.latitude " + nested + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "line 1: cannot set \"SkySystem.latitude\": expected a number\n");
}

TEST(Sim, LogPrintsOnlyTheLinesSinceTheLastLog) {
    const SimResult r = sim("log\nframe\nlog\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"log\":[]}\n{\"log\":[]}\n");
}

TEST(Sim, BadSceneDataNamesFileLineAndKeyAndNothingStarts) {
    struct Case {
        const char* scene;
        const char* message;
    };
    const Case cases[] = {
        {"[[object]]\nname = \"A\"\n  [object.Nope]\n", "test.toml:3: object \"A\".Nope: unknown component"},
        {"[[object]]\nname = \"A\"\n  [object.Camera]\n  fieldOfView = \"wide\"\n",
         "test.toml:4: object \"A\".Camera.fieldOfView: expected a number"},
        {"[[object]]\nname = \"A\"\n  [object.Camera]\n  zoom = 2\n",
         "test.toml:4: object \"A\".Camera.zoom: no such field"},
        {"[[object]]\nname = \"A\"\nparent = \"B\"\n", "test.toml:3: parent: no earlier object named \"B\""},
        {"[[object]]\nname = \"A\"\nposition = [1, 2]\n",
         "test.toml:3: object \"A\".position: expected an array of 3 numbers"},
        {"[[object]]\nname = \"A\"\n  [object.SkySystem]\n  sunNode = \"Nowhere\"\n",
         "test.toml:4: object \"A\".SkySystem.sunNode: no object named \"Nowhere\""},
        {"[[extend]]\nname = \"Ghost\"\n  [extend.Camera]\n",
         "test.toml:1: extend: no object named \"Ghost\""},
        {"[[object]\nname = 1\n", "test.toml:1: "},
    };
    for (const Case& c : cases) {
        const SimResult r = sim("frame\ndump\n", c.scene);
        EXPECT_EQ(r.status, 2) << c.scene;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(Sim, TheDefaultSceneLoads) {
    const SimResult r = sim("frame\ndump frame\n", "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"frame\":1}\n");
}

TEST(Sim, TheSameScriptAndSeedGiveTheSameOutput) {
    const std::string script = "frame 0.02 30\ndump\n";
    EXPECT_EQ(sim(script, "").out, sim(script, "").out);
}

// Commands and set-up hooks belong to the runner they were added to: a front end's command
// does not leak into runners made beside it or after it.
TEST(Sim, CommandsAndSetupsArePerRunner) {
    std::ostringstream out, err;
    SimOptions o;
    o.sceneText = SCENE;
    int setupsRun = 0;
    SimRunner with(out, err);
    with.addCommand("mark", [](SimRunner& r, const SimLine&) {
        r.out() << "marked\n";
        return std::string();
    });
    with.addSetup([&setupsRun](SimRunner&, const SimOptions&) {
        ++setupsRun;
        return std::string();
    });
    SimRunner without(out, err);
    ASSERT_EQ(with.run(o, "mark\n"), 0) << err.str();
    EXPECT_EQ(out.str(), "marked\n");
    EXPECT_EQ(setupsRun, 1);
    EXPECT_EQ(without.run(o, "mark\n"), 2);
    EXPECT_NE(err.str().find("unknown command \"mark\""), std::string::npos) << err.str();
    EXPECT_EQ(setupsRun, 1) << "the other runner's hook ran";
    EXPECT_EQ(SimRunner(out, err).run(o, "start\npref a bool true\nui\n"), 2)
        << "a runner made later has the host's and the UI's commands of its own";
    EXPECT_NE(err.str().find("line 3: wrong number of words for ui"), std::string::npos) << err.str();

    // A hook that fails stops the run before the script, and replacing a command keeps one.
    SimRunner failing(out, err);
    failing.addSetup([](SimRunner&, const SimOptions&) { return std::string("no good"); });
    failing.addCommand("frame", [](SimRunner&, const SimLine&) { return std::string("replaced"); });
    EXPECT_EQ(failing.run(o, "frame\n"), 2);
    EXPECT_NE(err.str().find("no good"), std::string::npos);
    EXPECT_EQ(failing.runCommand("frame"), "replaced");
}
