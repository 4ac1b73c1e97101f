#include "frontend/Live.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace nimbrel::frontend {

TEST(Live, DragsAndArrowsMoveTheOffsetWithinThePages) {
    struct Case {
        float offset, dx;
        int width;
        float expected;
    };
    // Dragging left (negative dx) turns to later pages, as a finger on a home screen does.
    const Case drags[] = {{0.0f, -540.0f, 1080, 0.5f},
                          {0.5f, 540.0f, 1080, 0.0f},
                          {0.9f, -1080.0f, 1080, 1.0f},
                          {0.1f, 2000.0f, 1080, 0.0f},
                          {0.3f, 10.0f, 0, 0.3f}};
    for (const Case& c : drags)
        EXPECT_FLOAT_EQ(offsetAfterDrag(c.offset, c.dx, c.width), c.expected) << c.offset << " " << c.dx;
    EXPECT_FLOAT_EQ(offsetAfterArrow(0.0f, 1, 5), 0.25f);
    EXPECT_FLOAT_EQ(offsetAfterArrow(1.0f, 1, 5), 1.0f);
    EXPECT_FLOAT_EQ(offsetAfterArrow(0.5f, -1, 3), 0.0f);
    EXPECT_FLOAT_EQ(offsetAfterArrow(0.5f, 1, 1), 0.5f);
}

} // namespace nimbrel::frontend
