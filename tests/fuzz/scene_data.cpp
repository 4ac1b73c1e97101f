// The scene data on any text: it loads, or it is refused with a message and nothing starts;
// a scene that loads runs a few frames and dumps without fault.
#include "wallpaper/Sim.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return -1; // empty text means the built-in scene
    std::ostringstream out, err;
    SimRunner runner(out, err);
    SimOptions options;
    options.sceneText.assign(reinterpret_cast<const char*>(data), size);
    options.sceneName = "fuzz.toml";
    const int status = runner.run(options, "frame 0.05 3\ndump\n");
    if (status != 0 && err.str().empty()) {
        std::fprintf(stderr, "refused without a message\n");
        std::abort();
    }
    return 0;
}
