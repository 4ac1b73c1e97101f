/*
 * Draws text into an RGBA buffer by blending glyphs from an ImGui font atlas held in memory. The
 * constructor rasterises the atlas once; width and draw then walk the same glyphs and advances, so
 * text centred by its measured width lands where expected.
 */
#include "frontend/offline/SheetLabels.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace nimbrel::frontend {

struct LabelFont::Impl {
    ImFontAtlas atlas;
    ImFont* font = nullptr;
    // Owned by the atlas, and valid as long as it lives.
    unsigned char* alpha = nullptr;
    int atlasWidth = 0;
    int atlasHeight = 0;
};

LabelFont::LabelFont(float pixels) : _impl(std::make_unique<Impl>()) {
    ImFontConfig config;
    config.SizePixels = std::max(pixels, 6.0f);
    // As ImGui sets them for its own default font: one texel a pixel, glyphs on whole pixels,
    // which the copy below counts on.
    config.OversampleH = config.OversampleV = 1;
    config.PixelSnapH = true;
    _impl->font = _impl->atlas.AddFontDefault(&config);
    // This call builds the atlas, so the glyph metrics and texture coordinates read elsewhere
    // depend on it.
    _impl->atlas.GetTexDataAsAlpha8(&_impl->alpha, &_impl->atlasWidth, &_impl->atlasHeight);
}

// Defaulted here because unique_ptr needs the complete Impl to delete it.
LabelFont::~LabelFont() = default;

int LabelFont::lineHeight() const {
    return static_cast<int>(std::ceil(_impl->font->FontSize));
}

int LabelFont::width(std::string_view text) const {
    float w = 0.0f;
    for (char c : text)
        if (const ImFontGlyph* g = _impl->font->FindGlyphNoFallback(static_cast<ImWchar>(c)))
            w += g->AdvanceX;
    return static_cast<int>(std::ceil(w));
}

void LabelFont::draw(std::vector<uint8_t>& rgba, int imageWidth, int imageHeight, int x, int y,
                     std::string_view text, const uint8_t (&rgb)[3]) const {
    const Impl& f = *_impl;
    float pen = static_cast<float>(x);
    for (char c : text) {
        const ImFontGlyph* g = f.font->FindGlyphNoFallback(static_cast<ImWchar>(c));
        if (!g) continue;
        const int gx = static_cast<int>(std::lround(pen + g->X0)),
                  gy = y + static_cast<int>(std::lround(g->Y0));
        const int gw = static_cast<int>(std::lround(g->X1 - g->X0)),
                  gh = static_cast<int>(std::lround(g->Y1 - g->Y0));
        // Texture coordinates are fractions of the atlas: 0.25 of a width of 512 is texel 128.
        const int u = static_cast<int>(std::lround(g->U0 * static_cast<float>(f.atlasWidth)));
        const int v = static_cast<int>(std::lround(g->V0 * static_cast<float>(f.atlasHeight)));
        for (int row = 0; row < gh; ++row)
            for (int col = 0; col < gw; ++col) {
                const int px = gx + col, py = gy + row;
                // Clipped pixel by pixel, so a label may start outside the picture.
                if (px < 0 || py < 0 || px >= imageWidth || py >= imageHeight) continue;
                const int a = f.alpha[(v + row) * f.atlasWidth + u + col];
                if (a == 0) continue;
                uint8_t* p = &rgba[(static_cast<size_t>(py) * static_cast<size_t>(imageWidth) +
                                    static_cast<size_t>(px)) *
                                   4];
                // Blends by coverage, with 127 added to round to nearest: 225 over 24 at coverage
                // 128 gives 125. The picture's own alpha byte is left as it was.
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<uint8_t>((rgb[k] * a + p[k] * (255 - a) + 127) / 255);
            }
        pen += g->AdvanceX;
    }
}

} // namespace nimbrel::frontend
