// Steady-state frames allocate nothing: counts every operator new of this test program
// while a frame renders (the driver's own C allocations are not ours and are not counted).
#include "RenderFixture.h"
#include "support/CountingNew.h"

#include <memory>

namespace nimbrel::render::test {

TEST_F(RenderTest, SteadyFramesAllocateNothing) {
    SceneRenderer& r = renderer();
    const Engine& engine = scene().engine();
    auto frame = std::make_unique<FrameInputs>();
    auto draw = [&] {
        gatherFrame(engine, *frame);
        r.render(*frame, W, H);
    };
    // The first frames may size the targets, build the tables and the driver's variants of
    // the passes that a steady view spreads over several frames (the god rays').
    for (int i = 0; i < 4; ++i)
        draw();
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 6; ++i)
        draw();
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
}

} // namespace nimbrel::render::test
