// Progress on stderr: what a line says, how often it is shown on a terminal and in a log, and
// nothing for a job shorter than its delay.
#include "frontend/offline/Progress.h"
#include "frontend/offline/SheetLabels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace nimbrel::frontend {

TEST(Progress, ALineSaysDoneRateAndTimeLeft) {
    EXPECT_EQ(Progress::line(30, 120, 10.0, "frames", 10), "[##--------] 30/120 frames  3.0/s  0:30 left");
    EXPECT_EQ(Progress::line(120, 120, 65.0, "frames", 0), "120/120 frames  1.8/s  1:05 taken");
    EXPECT_EQ(Progress::line(0, 40, 0.0, "cells", 4), "[----] 0/40 cells") << "no rate before the first";
    EXPECT_EQ(Progress::line(1, 100000, 1.0, "frames", 0), "1/100000 frames  1.0/s  27:46:39 left");
}

TEST(Progress, TerminalRedrawsInPlaceALogGetsPlainLines) {
    double now = 0.0;
    auto clock = [&now] { return now; };
    std::ostringstream terminal, log;
    Progress bar(terminal, 100, {.terminal = true, .redrawEvery = 0.1, .barWidth = 4, .clock = clock});
    Progress plain(log, 100, {.terminal = false, .plainEvery = 5.0, .clock = clock});
    for (int i = 1; i <= 100; ++i) {
        now = i * 0.1; // ten seconds in all
        bar.update(i);
        plain.update(i);
    }
    bar.finish();
    plain.finish();
    const std::string onTerminal = terminal.str(), inLog = log.str();
    EXPECT_EQ(onTerminal.find('\n'), onTerminal.size() - 1) << "one line, ended once";
    EXPECT_GT(std::count(onTerminal.begin(), onTerminal.end(), '\r'), 50);
    EXPECT_EQ(inLog.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(inLog.begin(), inLog.end(), '\n'), 3) << inLog; // at 0.1 s, 5.1 s and the end
    EXPECT_NE(inLog.find("100/100 frames  10.0/s  0:10 taken\n"), std::string::npos) << inLog;
}

TEST(Progress, AShortJobShowsNothing) {
    double now = 0.0;
    std::ostringstream err;
    Progress p(err, 10, {.delay = 1.0, .clock = [&now] { return now; }});
    for (int i = 1; i <= 10; ++i) {
        now = i * 0.05;
        p.update(i);
    }
    p.finish();
    EXPECT_EQ(err.str(), "");
}

TEST(SheetLabels, TextLandsInsideThePictureOnly) {
    const LabelFont font(13.0f);
    EXPECT_GT(font.lineHeight(), 8);
    EXPECT_GT(font.width("storm"), font.width("fog"));
    std::vector<uint8_t> picture(40 * 20 * 4, 0);
    const uint8_t white[3] = {255, 255, 255};
    font.draw(picture, 40, 20, 2, 2, "rain", white);
    font.draw(picture, 40, 20, 30, 15, "cut off at the edges", white); // must not write outside
    int lit = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
        lit += picture[i] > 128;
    EXPECT_GT(lit, 20) << "the glyphs drew";

    // Whole glyphs, not slices of the atlas: a "0" is as its font draws it, the same mirrored.
    std::vector<uint8_t> zero(40 * 20 * 4, 0);
    font.draw(zero, 40, 20, 0, 0, "0", white);
    auto litAt = [&](int x, int y) { return zero[static_cast<size_t>(y * 40 + x) * 4] > 128; };
    int first = 40, last = -1, count = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            if (litAt(x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
                ++count;
            }
    int unmatched = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = first; x <= last; ++x)
            unmatched += litAt(x, y) && !litAt(first + last - x, y);
    EXPECT_GT(count, 10);
    EXPECT_LE(unmatched, count / 10) << first << ".." << last;
}

} // namespace nimbrel::frontend
