// `nimbrel sim` on any script, over the default scene: every line either runs or ends the run
// with a message; nothing crashes, and the sanitizers see no undefined behaviour.
#include "fuzz/FuzzLimits.h"
#include "wallpaper/Sim.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

using namespace nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    if (!fuzz::boundedScript(script)) return -1; // not kept in the corpus
    std::ostringstream out, err;
    SimRunner runner(out, err);
    SimOptions options; // the built-in scene, an empty store in memory: no file is touched
    runner.run(options, script);
    return 0;
}
