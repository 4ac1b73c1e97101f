// The film's plan: how many frames a span makes and what ffmpeg is asked for.
#include "frontend/offline/Video.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nimbrel::frontend {

TEST(Video, ASpanHasAFrameAtItsStartAndOneEachStepWithinIt) {
    struct Case {
        int64_t fromMs, toMs;
        double step;
        int64_t frames;
    };
    const int64_t minute = 60'000;
    const Case cases[] = {
        {0, 0, 1.0, 1},                       // one instant, one frame
        {0, 3 * minute, 1.0, 4},              // both ends
        {0, 24 * 60 * minute - 1, 1.0, 1440}, // a day by --date: the next midnight is not in it
        {0, 10 * minute, 3.0, 4},             // 0, 3, 6, 9
        {0, 10 * minute, 0.5, 21},            // half minutes
        {5 * minute, 0, 1.0, 0},              // backwards: none
        {0, 23 * 60 * minute, 60.0, 24},      // hourly
        {0, 25 * 60 * minute - 1, 1.0, 1500}, // the day the clocks go back has 25 hours
    };
    for (const Case& c : cases)
        EXPECT_EQ(videoFrameCount(c.fromMs, c.toMs, c.step), c.frames)
            << c.fromMs << ".." << c.toMs << " / " << c.step;
}

TEST(Video, TheContainerPicksTheCodec) {
    VideoOptions o;
    o.width = 64;
    o.height = 96;
    o.fps = 24;
    auto has = [](const std::vector<std::string>& args, const std::string& a, const std::string& b) {
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == a && args[i + 1] == b) return true;
        return false;
    };
    o.output = "day.mp4";
    std::vector<std::string> mp4 = ffmpegArguments(o);
    EXPECT_TRUE(has(mp4, "-c:v", "libx264"));
    EXPECT_TRUE(has(mp4, "-video_size", "64x96"));
    EXPECT_TRUE(has(mp4, "-framerate", "24"));
    EXPECT_TRUE(has(mp4, "-pix_fmt", "rgba")) << "the raw frames as read back";
    EXPECT_TRUE(has(mp4, "-pix_fmt", "yuv420p")) << "what players take";
    EXPECT_EQ(mp4.front(), "ffmpeg");
    EXPECT_EQ(mp4.back(), "day.mp4");
    o.output = "day.webm";
    EXPECT_TRUE(has(ffmpegArguments(o), "-c:v", "libvpx-vp9"));
}

} // namespace nimbrel::frontend
