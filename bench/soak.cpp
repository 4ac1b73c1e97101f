// A simulated day of the whole default scene at 20 frames a second, without drawing: the weather
// and the user's settings change at random moments (seeded, so every run is the same day), the
// device turns now and then, and debug mode comes and goes. What it watches is memory: the
// resident size at the start and at the end of the day (VmRSS) must stay where it was, however
// many changes went through the preference bridge.
#include "platform/engine/Engine.h"
#include "platform/host/WallpaperHost.h"
#include "scene/settings.h"
#include "wallpaper/Sim.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

using namespace nimbrel;

namespace {

/// The resident memory of this process in kB, from /proc/self/status; 0 where there is none.
double residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
    return 0.0;
}

constexpr int FRAMES_PER_SECOND = 20;
constexpr float FRAME_TIME = 1.0f / FRAMES_PER_SECOND;
constexpr int DAY_FRAMES = 24 * 3600 * FRAMES_PER_SECOND;

/// One random preference change, as the Android side (or the weather service) would write it.
class Changes {
public:
    explicit Changes(uint32_t seed) : _random(seed) {}

    void apply(WallpaperHost& host) {
        const auto& keys = Nimbrel::settings::preferenceKeys();
        const auto& k = keys[static_cast<size_t>(pick(0, static_cast<int>(keys.size()) - 1))];
        const std::string key(k.key);
        host.put(key, valueFor(key, k.type), true);
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(_random); }
    float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(_random); }

    PreferenceValue valueFor(const std::string& key, PreferenceType type) {
        static constexpr int32_t CONDITIONS[] = {200, 211, 300, 500, 502, 511, 600, 602, 611,
                                                 701, 741, 762, 781, 800, 801, 804, 906, 957};
        static constexpr const char* RESOLUTIONS[] = {"0", "1", "2", "3", "11", "22"};
        if (key == "weather_condition_visuals_int")
            return CONDITIONS[static_cast<size_t>(pick(0, static_cast<int>(std::size(CONDITIONS)) - 1))];
        if (key == "general_resolution_key") return std::string(RESOLUTIONS[static_cast<size_t>(pick(0, 5))]);
        if (key == "general_frames_per_second") return std::to_string(pick(10, 60));
        if (key == "time_gmtoffset_int") return pick(-12, 14);
        if (key == "weather_position_latitude_float") return real(-90.0f, 90.0f);
        if (key == "weather_position_longitude_float") return real(-180.0f, 180.0f);
        if (key == "weather_winddegrees_float") return real(0.0f, 360.0f);
        switch (type) {
        case PreferenceType::Bool:
            return pick(0, 1) == 1;
        case PreferenceType::Int:
            return pick(0, 100);
        case PreferenceType::Long: // sunrise and sunset on the simulated day
            return int64_t{1782000000000} + int64_t{pick(0, 24 * 60)} * 60'000;
        case PreferenceType::Float:
            return real(0.0f, 100.0f);
        default:
            return std::to_string(pick(0, 3));
        }
    }

    std::mt19937 _random;
};

void BM_SoakSimulatedDay(benchmark::State& state) {
    const int changeEvery = static_cast<int>(state.range(0)); // frames between two changes
    for (auto _ : state) {
        std::ostringstream out, err;
        SimRunner runner(out, err);
        SimOptions options;
        options.logCapacity = 1000; // as the window keeps it: a bounded tail
        if (runner.run(options, "start\nframe\n") != 0) {
            state.SkipWithError(("the scene does not start: " + err.str()).c_str());
            return;
        }
        Engine& engine = runner.engine();
        WallpaperHost& host = *engine.service<WallpaperHost>();
        Changes changes(7);
        std::mt19937 turns(11);
        int applied = 0;
        auto live = [&](int frames) {
            for (int frame = 0; frame < frames; ++frame) {
                if (frame % changeEvery == 0) {
                    changes.apply(host);
                    ++applied;
                }
                if (frame % (3600 * FRAMES_PER_SECOND) == 0) { // the device turns once an hour
                    const bool portrait = turns() % 2 == 0;
                    engine.screen().setDevice(portrait ? 1080 : 1920, portrait ? 1920 : 1080,
                                              portrait ? ScreenOrientation::Portrait
                                                       : ScreenOrientation::LandscapeLeft);
                }
                engine.frame(FRAME_TIME);
            }
        };
        // A simulated hour first, so that the start is measured in steady state: the log's
        // bounded tail full, every effect and level met once.
        live(3600 * FRAMES_PER_SECOND);
        const double start = residentKilobytes();
        applied = 0;
        live(DAY_FRAMES);
        const double end = residentKilobytes();
        state.counters["rss_start_kB"] = start;
        state.counters["rss_end_kB"] = end;
        state.counters["rss_growth_kB"] = end - start;
        state.counters["changes"] = applied;
        state.counters["frames"] = DAY_FRAMES;
    }
}
// A change every 30 simulated seconds, and a storm of one every simulated second.
BENCHMARK(BM_SoakSimulatedDay)->Arg(600)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
BENCHMARK_MAIN();
