// The size of a Wayland background's buffer: the output's own pixels whichever of the
// compositor's scale protocols tells it.
#include "frontend/wayland/OutputScale.h"

#include <gtest/gtest.h>

namespace nimbrel::frontend {

TEST(OutputScale, TheBufferIsTheOutputsOwnPixelsWhateverTellsTheScale) {
    struct Case {
        const char* what;
        OutputScaleInputs in;
        OutputPixels out;
    };
    // Surface size, fractional scale, integer scale, mode, transform, viewporter.
    const Case cases[] = {
        {"scale 1", {1280, 720, 0, 1, 1280, 720, 0, true}, {1280, 720, 1, false}},
        {"integer scale 2 meets the mode", {640, 360, 0, 2, 1280, 720, 0, true}, {1280, 720, 2, false}},
        {"fractional 1.5 through a viewport", {853, 480, 180, 2, 1280, 720, 0, true}, {1280, 720, 1, true}},
        {"fractional rounds half away from zero", {101, 51, 180, 2, 0, 0, 0, true}, {152, 77, 1, true}},
        {"fractional 1 needs no viewport", {1280, 720, 120, 1, 1280, 720, 0, true}, {1280, 720, 1, false}},
        {"fractional without a viewporter: the integer scale",
         {853, 480, 180, 2, 1280, 720, 0, false},
         {1706, 960, 2, false}},
        // sway 1.7 tells 1.5 as 2 and has no fractional scale: the mode through a viewport.
        {"mode through a viewport at 1.5", {480, 320, 0, 2, 720, 480, 0, true}, {720, 480, 1, true}},
        {"the compositor's rounding of the surface",
         {427, 240, 0, 2, 640, 360, 0, true},
         {640, 360, 1, true}},
        {"a quarter turn sees the mode on its side",
         {360, 640, 0, 2, 1280, 720, 1, true},
         {720, 1280, 2, false}},
        {"a half turn does not", {640, 360, 0, 2, 1280, 720, 2, true}, {1280, 720, 2, false}},
        {"a mode of another aspect is not the surface's",
         {640, 640, 0, 2, 1280, 720, 0, true},
         {1280, 1280, 2, false}},
        {"no mode told: the integer scale", {640, 360, 0, 3, 0, 0, 0, true}, {1920, 1080, 3, false}},
        {"a scale below 1 is 1", {640, 360, 0, 0, 0, 0, 0, false}, {640, 360, 1, false}},
        {"not configured yet", {0, 0, 180, 2, 1280, 720, 0, true}, {0, 0, 1, false}},
    };
    for (const Case& c : cases) {
        const OutputPixels p = outputPixels(c.in);
        EXPECT_EQ(p.width, c.out.width) << c.what;
        EXPECT_EQ(p.height, c.out.height) << c.what;
        EXPECT_EQ(p.bufferScale, c.out.bufferScale) << c.what;
        EXPECT_EQ(p.viewport, c.out.viewport) << c.what;
    }
}

} // namespace nimbrel::frontend
