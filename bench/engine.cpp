// The engine's own cost per frame: an empty scene, and 100 components that do a little work
// in each of their moments; the device clock read in a zone, and the scripted clock moved in
// one. The allocs_per_frame counter must read 0.
#include "platform/engine/Engine.h"
#include "platform/engine/FieldCodecs.h"
#include "platform/engine/TimeZone.h"
#include "support/Allocations.h"

#include <benchmark/benchmark.h>

using namespace nimbrel;

namespace {

class Spinner : public Component {
    NIMBREL_COMPONENT(Spinner)
public:
    float speed = 10.0f;
    static void describe(Fields<Spinner>& f) { f.pub<&Spinner::speed>("speed"); }

protected:
    void onFrame() override {
        node().setLocalEulerAngles(node().localEulerAngles() + Vec3(0, speed * engine().time().deltaTime, 0));
    }
    void onLateFrame() override { benchmark::DoNotOptimize(node().position()); }
};
NIMBREL_DEFINE_COMPONENT(Spinner, "Spinner")

void runFrames(benchmark::State& state, Engine& engine) {
    engine.frame(0.016f); // first frame starts the components
    const uint64_t before = bench::allocations();
    for (auto _ : state)
        engine.frame(0.016f);
    state.counters["allocs_per_frame"] = benchmark::Counter(
        static_cast<double>(bench::allocations() - before), benchmark::Counter::kAvgIterations);
}

void BM_EmptyFrame(benchmark::State& state) {
    Engine engine;
    runFrames(state, engine);
}
BENCHMARK(BM_EmptyFrame);

void BM_HundredComponents(benchmark::State& state) {
    Engine engine;
    for (int i = 0; i < 100; ++i)
        engine.createObject("spinner").addComponent<Spinner>();
    runFrames(state, engine);
}
BENCHMARK(BM_HundredComponents);

std::shared_ptr<const TimeZone> stockholm() {
    std::string error;
    return TimeZone::create("Europe/Stockholm", error);
}

void BM_FrameReadingTheSystemClock(benchmark::State& state) {
    SystemClock clock(stockholm());
    Engine engine;
    engine.setDeviceClock(&clock);
    runFrames(state, engine);
}
BENCHMARK(BM_FrameReadingTheSystemClock);

void BM_FrameWithAZone(benchmark::State& state) {
    Engine engine;
    engine.setDeviceZone(stockholm());
    runFrames(state, engine);
}
BENCHMARK(BM_FrameWithAZone);

} // namespace

BENCHMARK_MAIN();
