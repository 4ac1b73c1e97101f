#include "render/Image.h"

#include "support/Png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace nimbrel::render {

namespace {

// A sky-like gradient with noise and hard edges over it, so that every filter step and run
// length turns up, and a strip's first bytes differ from the last strip's.
std::vector<uint8_t> picture(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p =
                &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            const bool ground = y > height * 2 / 3 + (x % 17);
            p[0] = static_cast<uint8_t>(ground ? 60u + (noise >> 28)
                                               : 90u + static_cast<uint32_t>(y * 100 / height));
            p[1] = static_cast<uint8_t>(ground ? 80u + (noise >> 27)
                                               : 140u + static_cast<uint32_t>(x * 60 / width));
            p[2] = static_cast<uint8_t>(ground ? 40 : 230 - y * 50 / height);
            p[3] = static_cast<uint8_t>(x == y ? 0 : 255);
        }
    return rgba;
}

} // namespace

TEST(Image, PngDecodesToTheSamePixels) {
    // One pixel, one row, one column, odd sizes, and a still's size split in many strips.
    const int sizes[][2] = {{1, 1}, {640, 1}, {1, 700}, {37, 95}, {333, 777}, {1080, 1920}};
    for (const auto& size : sizes) {
        const std::vector<uint8_t> rgba = picture(size[0], size[1]);
        const std::vector<uint8_t> file = encodePng(rgba, size[0], size[1]);
        int width = 0, height = 0;
        const std::vector<uint8_t> back = test::decodePng(file, width, height);
        ASSERT_FALSE(back.empty()) << size[0] << "x" << size[1];
        EXPECT_EQ(width, size[0]);
        EXPECT_EQ(height, size[1]);
        EXPECT_TRUE(back == rgba) << size[0] << "x" << size[1];
    }
}

TEST(Image, PngOfAPlainSkyIsSmall) {
    // Rows that change slowly from left to right: a few bytes a row, strips or not.
    const int width = 1080, height = 1920;
    std::vector<uint8_t> rgba(static_cast<size_t>(width * height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[static_cast<size_t>(y * width + x) * 4];
            p[0] = static_cast<uint8_t>(100 + x / 20);
            p[1] = static_cast<uint8_t>(150 + y / 40);
            p[2] = 230;
            p[3] = 255;
        }
    const std::vector<uint8_t> file = encodePng(rgba, width, height);
    EXPECT_LT(file.size(), rgba.size() / 50);
    int w = 0, h = 0;
    EXPECT_TRUE(test::decodePng(file, w, h) == rgba);
}

TEST(Image, PngRefusesTooFewPixels) {
    EXPECT_TRUE(encodePng(std::vector<uint8_t>(15), 2, 2).empty());
    EXPECT_TRUE(encodePng({}, 0, 5).empty());
}

} // namespace nimbrel::render
