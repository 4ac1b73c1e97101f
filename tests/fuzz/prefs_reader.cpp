// The preference reader on any text: it must never crash, and whatever it accepts the writer
// writes back as text that reads back to the same entries and is written again byte for byte.
#include "platform/host/PreferenceXml.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace nimbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PreferenceMap map;
    std::string error;
    if (!readPreferenceXml(text, map, error)) {
        if (error.empty()) {
            std::fprintf(stderr, "refused without a message\n");
            std::abort();
        }
        return 0;
    }
    const std::string written = writePreferenceXml(map);
    PreferenceMap again;
    if (!readPreferenceXml(written, again, error)) {
        std::fprintf(stderr, "the writer's text is refused: %s\n%s\n", error.c_str(), written.c_str());
        std::abort();
    }
    // Compared as text: NaN floats are equal to nothing, not even themselves.
    if (writePreferenceXml(again) != written || again.size() != map.size()) {
        std::fprintf(stderr, "the round trip changed the store:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}
