/*
 * Builds an ImGui font atlas with the glyphs a locale's dates and times need. Sample texts from
 * the locale's own formatter go into a glyph-range builder, the ranges go to the file's font at
 * each requested size, and missing() checks a text against the result. Each build() clears the
 * atlas it fills, so pointers from font() must be fetched again after it.
 */
#include "frontend/window/DebugFont.h"

#include "platform/engine/LocaleText.h"

#include <imgui.h>

#include <filesystem>
#include <vector>

namespace nimbrel::frontend {

std::string localeDateTimeSamples(std::string_view locale) {
    GeneralDateTimeText formatter(locale);
    std::string all;
    // Each month once, each hour once (both day halves' markers), and minutes and seconds
    // that run through every digit in both places.
    for (int i = 0; i < 24; ++i) {
        // Steps of 7 and 13 take the last digit of minutes and seconds through all ten values. For
        // i = 13 this is 14 February, 13:34:59.
        const DateTime t =
            DateTime::fromFields(2026, i % 12 + 1, 1 + i, i, (i * 7 + 3) % 60, (i * 13 + 10) % 60);
        all += formatter.format(t);
        all += '\n';
    }
    return all;
}

struct DebugFont::Impl {
    ImVector<ImWchar> ranges; // read by the atlas while it builds
    std::vector<ImFont*> fonts;
    bool fromFile = false;
    std::unique_ptr<ImFontAtlas> own;
};

DebugFont::DebugFont() : _impl(std::make_unique<Impl>()) {}

DebugFont::~DebugFont() = default;

void DebugFont::build(ImFontAtlas* into, std::string_view locale, std::span<const float> pixels,
                      const char* file) {
    Impl& m = *_impl;
    if (!into && !m.own) m.own = std::make_unique<ImFontAtlas>();
    ImFontAtlas& atlas = into ? *into : *m.own;
    atlas.Clear();
    m.fonts.clear();
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(atlas.GetGlyphRangesDefault());
    const std::string samples = localeDateTimeSamples(locale);
    builder.AddText(samples.c_str());
    builder.AddChar(0x202F); // whatever the locale, the spaces ICU's patterns use
    builder.AddChar(0x00A0);
    m.ranges.clear();
    builder.BuildRanges(&m.ranges);
    std::error_code ec;
    m.fromFile = file && std::filesystem::is_regular_file(file, ec);
    for (float px : pixels) {
        ImFont* font = nullptr;
        if (m.fromFile) {
            ImFontConfig config;
            config.OversampleH = 2;
            config.OversampleV = 1;
            font = atlas.AddFontFromFileTTF(file, px, &config, m.ranges.Data);
        }
        if (!font) {
            // A size that fails turns the flag off for the sizes after it too, so one fallback is
            // enough to make fromFile() false.
            m.fromFile = false;
            ImFontConfig config;
            config.SizePixels = px;
            font = atlas.AddFontDefault(&config);
        }
        m.fonts.push_back(font);
    }
    atlas.Build();
    // ImGui takes remaps once a font's lookup table exists, hence after Build().
    if (!m.fromFile)
        for (ImFont* f : m.fonts) {
            f->AddRemapChar(0x202F, ' ');
            f->AddRemapChar(0x00A0, ' ');
        }
}

ImFont* DebugFont::font(size_t i) const {
    return i < _impl->fonts.size() ? _impl->fonts[i] : nullptr;
}

bool DebugFont::fromFile() const {
    return _impl->fromFile;
}

// Each character comes once, in ascending order; control characters below 0x20, line breaks among
// them, are left out. Before the first build there is no font, and all the others count as
// missing.
std::u32string DebugFont::missing(std::string_view utf8) const {
    // The builder decodes the text into a set of characters; walked in order of code point.
    ImFontGlyphRangesBuilder used;
    const std::string text(utf8);
    used.AddText(text.c_str());
    std::u32string out;
    const ImFont* f = font(0);
    for (unsigned c = 0x20; c <= IM_UNICODE_CODEPOINT_MAX; ++c)
        if (used.GetBit(c) && (!f || !f->FindGlyphNoFallback(static_cast<ImWchar>(c))))
            out += static_cast<char32_t>(c);
    return out;
}

} // namespace nimbrel::frontend
