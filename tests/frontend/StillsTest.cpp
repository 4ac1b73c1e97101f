#include "frontend/offline/Stills.h"

#include <gtest/gtest.h>

namespace nimbrel::frontend {

TEST(Stills, SizesParseOrSayWhatIsWrong) {
    struct Case {
        const char* text;
        bool ok;
        int w, h;
    };
    const Case cases[] = {{"1080x1920", true, 1080, 1920},
                          {"64X96", true, 64, 96},
                          {"1x1", true, 1, 1},
                          {"8192x8192", true, 8192, 8192},
                          {"8193x10", false, 0, 0},
                          {"0x10", false, 0, 0},
                          {"-5x10", false, 0, 0},
                          {"10", false, 0, 0},
                          {"10x", false, 0, 0},
                          {"x10", false, 0, 0},
                          {"10x10x", false, 0, 0},
                          {" 10x10", false, 0, 0}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        std::string error;
        EXPECT_EQ(parseSize(c.text, w, h, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        } else {
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
        }
    }
}

} // namespace nimbrel::frontend
