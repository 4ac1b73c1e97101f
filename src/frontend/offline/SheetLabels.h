// Text on a picture in memory: the labels of the contact sheet, in the debug display's font
// (Dear ImGui's built-in one), rasterised by ImGui's font atlas without any window or context.
// Printable ASCII; other characters are skipped. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace nimbrel::frontend {

class LabelFont {
public:
    /// The font at `pixels` high (its design size, 13, and whole multiples look crisp).
    explicit LabelFont(float pixels);
    ~LabelFont();
    LabelFont(const LabelFont&) = delete;
    LabelFont& operator=(const LabelFont&) = delete;

    /// Pixels from one line's top to the next's.
    int lineHeight() const;
    /// How wide `text` is drawn.
    int width(std::string_view text) const;
    /// Draws `text` with its line's top left at (x, y) into RGBA rows `imageWidth` wide, in
    /// `rgb`; what falls outside the picture is left out.
    void draw(std::vector<uint8_t>& rgba, int imageWidth, int imageHeight, int x, int y,
              std::string_view text, const uint8_t (&rgb)[3]) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace nimbrel::frontend
