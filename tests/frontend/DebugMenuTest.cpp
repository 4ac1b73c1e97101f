// The debug display's font and layout, without a window: the glyphs that locales' date and
// time texts use are in the font, and the menu's texts, labels and frames do not overlap.
#include "frontend/window/DebugFont.h"
#include "frontend/window/DebugUi.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "scene/settings.h"
#include "wallpaper/Wallpaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace nimbrel;
using namespace nimbrel::frontend;

namespace {

std::string hex(const std::u32string& s) {
    std::string out;
    char buf[16];
    for (char32_t c : s) {
        std::snprintf(buf, sizeof buf, "U+%04X ", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}

} // namespace

// Each locale's texts as its formatter writes them, the narrow no-break space before AM/PM
// among them, have glyphs in the font; without the file, the built-in font stands in for the
// spaces at least.
TEST(DebugFont, HasEveryGlyphOfTheLocalesDateAndTimeTexts) {
    if (!std::filesystem::exists(DEBUG_FONT_FILE)) GTEST_SKIP() << DEBUG_FONT_FILE << " (fonts-dejavu-core)";
    DebugFont font;
    const float sizes[] = {28.0f};
    const char* locales[] = {"en_US", "en_GB", "de_DE", "fr_FR", "es_MX", "pt_BR", "it_IT",
                             "nl_NL", "sv_SE", "pl_PL", "cs_CZ", "tr_TR", "ru_RU", "uk_UA",
                             "el_GR", "he_IL", "ar_EG", "fa_IR", "vi_VN", "en_IN", "ja_JP"};
    bool sawNarrowSpace = false;
    for (const char* locale : locales) {
        font.build(nullptr, locale, sizes);
        ASSERT_TRUE(font.fromFile()) << locale;
        const std::string texts = localeDateTimeSamples(locale);
        ASSERT_GT(texts.size(), 24u * 8u) << locale;
        sawNarrowSpace = sawNarrowSpace || texts.find("\u202F") != std::string::npos;
        EXPECT_EQ(hex(font.missing(texts)), "") << locale << ": " << texts.substr(0, texts.find('\n'));
    }
    EXPECT_TRUE(sawNarrowSpace) << "the table holds a locale whose formats put U+202F before AM/PM";

    font.build(nullptr, "en_US", sizes, "/nonexistent/font.ttf");
    EXPECT_FALSE(font.fromFile());
    EXPECT_EQ(hex(font.missing("12:00:22\u202FPM\u00A0")), "");
}

// The default scene's menu, opened, on a portrait and a landscape window: no two of its boxes
// overlap (a value beside its label, a caption before its value), and each lies on the window.
TEST(DebugMenuLayout, TextsLabelsAndFramesDoNotOverlap) {
    std::string error;
    auto wallpaper = Wallpaper::create(WallpaperDesc{}, error);
    ASSERT_TRUE(wallpaper) << error;
    Engine& engine = wallpaper->engine();
    SceneObject* settingsObject = engine.scene().findObject("Settings");
    ASSERT_TRUE(settingsObject);
    settingsObject->getComponent<Nimbrel::settings>()->DEBUG = true;
    SceneObject* canvas = engine.scene().findObject("DebugCanvas");
    SceneObject* panel = engine.scene().findObject("PANEL");
    ASSERT_TRUE(canvas && panel);
    canvas->setActive(true);
    engine.frame(0.05f);
    panel->setActive(true);
    engine.frame(0.05f);
    for (auto [w, h] : {std::pair{1080, 1920}, std::pair{540, 960}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // The frame-time line is sized by the screen, as the window's size sets it.
        engine.screen().setDevice(w, h,
                                  w < h ? ScreenOrientation::Portrait : ScreenOrientation::LandscapeLeft);
        engine.frame(0.05f);
        const std::vector<DebugBox> boxes = DebugUi::layOut(engine, w, h);
        ASSERT_GE(boxes.size(), 26u) << "every text, label and frame of the open menu";
        // Every button, toggle, drop-down and slider is drawn as high as its row of 80 or 96
        // canvas units: what takes the mouse is what shows.
        const float row = 80.0f * static_cast<float>(h) / 1920.0f;
        const auto fullHeight = std::count_if(boxes.begin(), boxes.end(),
                                              [&](const DebugBox& b) { return b.y1 - b.y0 >= row - 0.5f; });
        EXPECT_EQ(fullHeight, 13);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const DebugBox& a = boxes[i];
            EXPECT_GE(a.x0, -0.5f);
            EXPECT_LE(a.x1, static_cast<float>(w) + 0.5f) << i;
            EXPECT_LE(a.y1, static_cast<float>(h) + 0.5f) << i;
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const DebugBox& b = boxes[j];
                const bool apart = a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0;
                EXPECT_TRUE(apart) << "boxes " << i << " and " << j << ": " << a.x0 << "," << a.y0 << ".."
                                   << a.x1 << "," << a.y1 << " and " << b.x0 << "," << b.y0 << ".." << b.x1
                                   << "," << b.y1;
            }
        }
    }
}
