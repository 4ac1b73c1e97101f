// The debug display's font: DejaVu Sans (Debian's fonts-dejavu-core) with Latin and every glyph
// that the locale's date and time texts use: ICU puts a narrow no-break space before AM and PM,
// and some locales write their markers, month names or digits in their own script. Without the
// file, Dear ImGui's built-in font, where the spaces it lacks show as its own space.
// Main thread.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

struct ImFontAtlas;
struct ImFont;

namespace nimbrel::frontend {

inline constexpr const char* DEBUG_FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// The texts the locale's date-time formatter gives over a year's months, a day's hours and
/// every digit in each place, one after the other.
std::string localeDateTimeSamples(std::string_view locale);

class DebugFont {
public:
    DebugFont();
    ~DebugFont();
    DebugFont(const DebugFont&) = delete;
    DebugFont& operator=(const DebugFont&) = delete;

    /// Clears `atlas` (null: an atlas of its own) and adds the font at each size of `pixels`,
    /// with the glyphs `locale` needs, from `file` (or the built-in font when it cannot be
    /// read), then builds the atlas.
    void build(ImFontAtlas* atlas, std::string_view locale, std::span<const float> pixels,
               const char* file = DEBUG_FONT_FILE);
    /// The font at the i-th size of the last build.
    ImFont* font(size_t i) const;
    /// Whether the last build read the file.
    bool fromFile() const;
    /// The characters of `utf8` that the font at the first size has no glyph for, as UTF-32.
    std::u32string missing(std::string_view utf8) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace nimbrel::frontend
