// Time to the first still: `nimbrel render --size 1080x1920` run as a user runs it, from the
// process's start to its PNG on disk, beside the creation of a bare GL context (this program
// run again as a process that only makes its headless context current and exits), both timed
// in every iteration, so their ratio (timesContext) holds on a busy machine. Warm: the cache
// folder keeps what earlier runs left there (the driver's shader cache and ours); cold: each run
// starts from an empty one. A second benchmark splits one still made inside this process into
// its parts (the renderer's construction, its first frame, the read-back and the encoding).
// Aim: a warm first still within 3 times the bare context.
#include "platform/engine/FrameInputs.h"
#include "render/Gl.h"
#include "render/GlContext.h"
#include "render/Image.h"
#include "render/SceneRenderer.h"
#include "render/TexturedQuad.h"
#include "support/RenderBench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace nimbrel;
using namespace nimbrel::render;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* BARE_CONTEXT_FLAG = "--bare-context";

// Runs `args` with XDG_CACHE_HOME set to `cache`; the seconds it took, or -1 when it failed.
double runTimed(const std::vector<std::string>& args, const std::string& cache) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_CACHE_HOME=", 15) != 0) envText.emplace_back(*e);
    envText.push_back("XDG_CACHE_HOME=" + cache);
    std::vector<char*> env, argv;
    for (std::string& e : envText)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argText = args;
    for (std::string& a : argText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1.0;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

std::string selfPath() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).string();
}

// Arg 0: 1 keeps the cache folder between runs (warm), 0 empties it before each (cold).
void BM_FirstStill(benchmark::State& state) {
    const bool warm = state.range(0) == 1;
    const fs::path dir = fs::temp_directory_path() / ("nimbrel-startup-" + std::to_string(getpid()));
    const std::string cache = (dir / "cache").string(), still = (dir / "still.png").string();
    fs::create_directories(dir);
    const std::vector<std::string> render = {NIMBREL_BINARY_PATH, "render", "--size",
                                             "1080x1920",         "--out",  still};
    const std::vector<std::string> bare = {selfPath(), BARE_CONTEXT_FLAG};
    // One run of each first: the cache of a warm run is filled, the files are in memory.
    if (runTimed(render, cache) < 0.0 || runTimed(bare, cache) < 0.0) {
        state.SkipWithError("nimbrel render or the bare context failed");
        return;
    }
    double stills = 0.0, contexts = 0.0;
    for (auto _ : state) {
        if (!warm) fs::remove_all(cache);
        const double c = runTimed(bare, cache);
        if (!warm) fs::remove_all(cache);
        const double s = runTimed(render, cache);
        if (c < 0.0 || s < 0.0) {
            state.SkipWithError("a run failed");
            break;
        }
        contexts += c;
        stills += s;
    }
    fs::remove_all(dir);
    const double n = static_cast<double>(state.iterations());
    state.SetLabel(warm ? "warm cache" : "cold cache");
    state.counters["stillMs"] = stills / n * 1000.0;
    state.counters["contextMs"] = contexts / n * 1000.0;
    state.counters["timesContext"] = contexts > 0.0 ? stills / contexts : 0.0;
}
BENCHMARK(BM_FirstStill)->Arg(1)->Arg(0)->ArgName("warm")->Iterations(5)->Unit(benchmark::kMillisecond);

// The parts of one still inside this process, on a context made for each iteration.
void BM_StillParts(benchmark::State& state) {
    FrameInputs in = bench::afternoonInputs();
    in.weather.godRays = true;
    in.weather.contrast = true;
    in.weather.cloudCoverage = 0.3f;
    in.weather.cloudOpacity = 1.0f;
    in.weather.cloudBrightness = 1.0f;
    double parts[5] = {};
    std::vector<uint8_t> rgba;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // As `nimbrel render` does: the renderer's data is started before the context.
        RendererDesc desc;
        desc.start = startRenderer();
        std::string error;
        auto context = HeadlessContext::create(error);
        if (!context) {
            state.SkipWithError(error.c_str());
            break;
        }
        const auto t1 = Clock::now();
        {
            SceneRenderer renderer(desc);
            finishGpu();
            const auto t2 = Clock::now();
            renderer.render(in, bench::RENDER_WIDTH, bench::RENDER_HEIGHT);
            finishGpu();
            const auto t3 = Clock::now();
            renderer.readPixels(rgba);
            const auto t4 = Clock::now();
            const std::vector<uint8_t> png = encodePng(rgba, bench::RENDER_WIDTH, bench::RENDER_HEIGHT);
            benchmark::DoNotOptimize(png.data());
            const auto t5 = Clock::now();
            const Clock::time_point marks[6] = {t0, t1, t2, t3, t4, t5};
            for (int i = 0; i < 5; ++i)
                parts[i] += std::chrono::duration<double>(marks[i + 1] - marks[i]).count();
        }
    }
    const double n = static_cast<double>(state.iterations()) / 1000.0;
    const char* names[5] = {"contextMs", "renderersMs", "firstFrameMs", "readMs", "encodeMs"};
    for (int i = 0; i < 5; ++i)
        state.counters[names[i]] = parts[i] / n;
}
BENCHMARK(BM_StillParts)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], BARE_CONTEXT_FLAG) == 0) {
        std::string error;
        auto context = HeadlessContext::create(error);
        if (!context) return 1;
        finishGpu();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
