// Runs of `nimbrel render` side by side in one process.
#include "frontend/offline/Stills.h"

#include "render/GlContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace nimbrel::frontend {

namespace {

// A run's script, one line at a time: a stormy evening, so that the sky, the weather's random
// strikes and the image effects all take part; the stills are small.
struct Script {
    StillOptions options;
    std::vector<std::string> lines;
};

Script stormRun() {
    Script r;
    r.options.width = 36;
    r.options.height = 64;
    r.options.sim.seed = 3;
    r.lines = {"clock 2026-06-21T20:30:00",
               "frame 0.05 2",
               "set WeatherManager.FadeTime 0",
               "set WeatherManager.Rain 4",
               "set WeatherManager.Lightning 3",
               "set WeatherManager.lightningOdds 0",
               "frame 0.05 6",
               "snapshot storm-1.png",
               "frame 0.05 6",
               "snapshot storm-2.png"};
    return r;
}

Script morningRun() {
    Script r;
    r.options.width = 60;
    r.options.height = 40;
    r.options.sim.seed = 11;
    r.lines = {"clock 2026-01-05T09:10:00", "frame 0.05 3",
               "snapshot morning-1.png",    "set WeatherManager.FadeTime 0",
               "set WeatherManager.Snow 3", "frame 0.05 8",
               "snapshot morning-2.png"};
    return r;
}

void start(StillSession& s, const Script& r) {
    ASSERT_EQ(s.runner().run(r.options.sim, ""), 0);
}

void step(StillSession& s, const Script& r, size_t line) {
    if (line < r.lines.size()) {
        EXPECT_EQ(s.runner().runCommand(r.lines[line]), "") << r.lines[line];
    }
}

using Stills = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

Stills alone(const Script& r) {
    std::ostringstream out, err;
    StillSession s(r.options, out, err);
    start(s, r);
    for (size_t i = 0; i < r.lines.size(); ++i)
        step(s, r, i);
    return s.stills();
}

} // namespace

// Each run has its own runner, engine, renderer and stills: two runs side by side in one
// process, their lines interleaved, draw byte for byte what each draws alone.
TEST(Stills, RunsSideBySideDrawWhatEachDrawsAlone) {
    std::string error;
    auto context = render::HeadlessContext::create(error);
    ASSERT_TRUE(context) << error;
    const Script storm = stormRun(), morning = morningRun();
    const Stills stormAlone = alone(storm), morningAlone = alone(morning);
    ASSERT_EQ(stormAlone.size(), 2u);
    ASSERT_EQ(morningAlone.size(), 2u);
    EXPECT_NE(stormAlone[0].second, stormAlone[1].second) << "the storm moved between its stills";

    std::ostringstream out, err;
    StillSession a(storm.options, out, err), b(morning.options, out, err);
    start(a, storm);
    start(b, morning);
    for (size_t i = 0; i < std::max(storm.lines.size(), morning.lines.size()); ++i) {
        step(a, storm, i);
        step(b, morning, i);
    }
    EXPECT_EQ(a.stills(), stormAlone);
    EXPECT_EQ(b.stills(), morningAlone);
    EXPECT_EQ(alone(storm), stormAlone) << "a run after others draws as the first did";
}

} // namespace nimbrel::frontend
