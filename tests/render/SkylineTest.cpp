#include "RenderFixture.h"

#include <cmath>

namespace nimbrel::render::test {

namespace {

// Of the columns where the skyline stands out (the largest step between two rows in the
// middle of the picture, in the stair-stepped `hard`), the share in which `image` has one of
// the pixels round that step at least a fifth of the way from the sky's value to the hill's
// and from the hill's back: a pixel part sky, part hill.
float shareBlended(const Image& hard, const Image& image, int* columns) {
    int edges = 0, blended = 0;
    for (int x = 0; x < hard.width; ++x) {
        int row = -1;
        float step = 0.0f;
        for (int y = hard.height * 3 / 10; y < hard.height * 7 / 10; ++y) {
            const float d = std::fabs(hard.luminance(x, y + 1) - hard.luminance(x, y));
            if (d > step) {
                step = d;
                row = y;
            }
        }
        if (step < 8.0f) continue;
        ++edges;
        const float sky = hard.luminance(x, row), hill = hard.luminance(x, row + 1);
        const float lo = std::min(sky, hill), hi = std::max(sky, hill), margin = (hi - lo) * 0.2f;
        for (int y = row - 1; y <= row + 2; ++y) {
            const float l = image.luminance(x, y);
            if (l > lo + margin && l < hi - margin) {
                ++blended;
                break;
            }
        }
    }
    *columns = edges;
    return edges > 0 ? static_cast<float>(blended) / static_cast<float>(edges) : 0.0f;
}

} // namespace

// The hills' outline against the sky is anti-aliased along its length: many columns show a
// pixel part sky, part hill where the stair-stepped outline has none.
TEST_F(RenderTest, TheSkylineIsAntiAliased) {
    RendererDesc desc;
    desc.smoothSkyline = false;
    SceneRenderer stepped(desc);
    struct View {
        const char* name;
        float pitch, yaw, roll;
    };
    const View views[] = {{"level, north", 0, 0, 0}, {"level, west", 0, 270, 0}, {"rolled", -2, 40, 8}};
    for (const View& v : views) {
        // The contrast curve makes the frame composite, with its background kept.
        FrameInputs in = lowSunInputs(20.0f, 0.0f);
        in.weather.godRays = false;
        in.weather.cloudCoverage = 0.0f;
        in.sunDirection = directionOf(20.0f, 180.0f + v.yaw);
        in.cameraRotation = eulerToQuat(Vec3(v.pitch, v.yaw, v.roll));
        const Image hard = render(in, 200, 300, &stepped);
        EXPECT_EQ(stepped.skylineRowsSmoothed(), 0) << v.name;
        const Image smooth = render(in, 200, 300);
        EXPECT_GT(renderer().skylineRowsSmoothed(), 0) << v.name;
        int columns = 0;
        const float share = shareBlended(hard, smooth, &columns);
        EXPECT_GT(columns, 100) << v.name;
        // The stair-stepped outline has none by construction; with four samples a pixel holds
        // a quarter, a half or three quarters of the hill, and the faint far hills' steps are small.
        EXPECT_GT(share, 0.3f) << v.name << ": " << columns << " columns";
        // Only the band round the skyline is drawn again: the sky and the ground away from it
        // are the same pixels.
        EXPECT_LT(smooth.differingPixels(hard), smooth.width * smooth.height / 5) << v.name;
    }
}

} // namespace nimbrel::render::test
