/*
 * Renders a grid of wallpaper stills, one weather a row and one hour a column, into a single RGBA
 * buffer and writes it as a PNG. renderContactSheet checks its options, takes the geometry from
 * sheetLayout, paints the labels, then gives each cell its own SimRunner, whose engine passes
 * through one shared FrameInputs and renderer before the pixels are copied into place.
 * sheetLayout, drawLabels and that copy repeat the same gutter arithmetic, so they have to change
 * together. ROWS and SHEET_ROWS are read with the same row index and must keep the same order.
 */
#include "frontend/offline/ContactSheet.h"

#include "frontend/offline/Progress.h"
#include "frontend/offline/SceneSetup.h"
#include "frontend/offline/SheetLabels.h"
#include "platform/engine/DateTime.h"
#include "platform/engine/TimeZone.h"

#include "render/GlContext.h"
#include "render/Image.h"
#include "render/SceneRenderer.h"
#include "wallpaper/GatherFrame.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>

namespace nimbrel::frontend {

namespace {

// Pixels between neighbouring cells and around the grid; the label bands are spaced with it too.
constexpr int GUTTER = 4;

struct RowWeather {
    // One "Field value" pair a line, since sheetCellScript turns each line into a command of its
    // own.
    const char* states; ///< WeatherManager fields of the row
    // From 0 to 100; the script writes it unchanged as the cloud amount and divided by 100 as the
    // coverage, so 85 also becomes 0.85.
    float cloudsPercent;
};
// The states the condition mapping would choose for each weather, written directly so that
// a row does not depend on the condition codes.
constexpr RowWeather ROWS[5] = {
    {"Rain 0\nSnow 0\nSleet 0\nHail 0\nLightning 0\nAtmosphere 0\n", 15.0f},
    {"Rain 4\nSnow 0\nSleet 0\nHail 0\nLightning 0\nAtmosphere 0\n", 85.0f},
    {"Rain 0\nSnow 3\nSleet 0\nHail 0\nLightning 0\nAtmosphere 0\n", 90.0f},
    {"Rain 4\nSnow 0\nSleet 0\nHail 0\nLightning 3\nAtmosphere 1\nlightningOdds 0\n", 100.0f},
    {"Rain 0\nSnow 0\nSleet 0\nHail 0\nLightning 0\nAtmosphere 3\n", 60.0f},
};

// The length test insists on the ten-character form, because a time is appended before the parse:
// "2026-06-21" is parsed as "2026-06-21T00:00:00".
bool validDate(const std::string& d) {
    return d.size() == 10 && DateTime::parse(d + "T00:00:00").has_value();
}

constexpr uint8_t LABEL_COLOUR[3] = {225, 225, 225};
constexpr uint8_t TITLE_COLOUR[3] = {255, 255, 255};

std::string hourLabel(int hour) {
    return fmt::format("{:02}:00", hour);
}

// Needs a layout made with labels on (otherwise fontPixels is 0 and no band is reserved) and a
// sheet already sized to that layout, four bytes a pixel.
void drawLabels(std::vector<uint8_t>& sheet, const SheetOptions& o, const SheetLayout& l) {
    const LabelFont font(static_cast<float>(l.fontPixels));
    const LabelFont title(static_cast<float>(l.fontPixels * 2));
    title.draw(sheet, l.width, l.height, l.gridLeft, GUTTER, sheetTitle(o), TITLE_COLOUR);
    const int line = font.lineHeight();
    for (size_t c = 0; c < o.hours.size(); ++c) {
        const std::string text = hourLabel(o.hours[c]);
        // Centres the hour over its column: with gridLeft 60 and cells 216 wide, column 2 starts
        // at 60 + 4 + 2 * 220 = 504, and a text 36 wide moves in by (216 - 36) / 2 = 90, to 594.
        const int x = l.gridLeft + GUTTER + static_cast<int>(c) * (o.cellWidth + GUTTER) +
                      (o.cellWidth - font.width(text)) / 2;
        font.draw(sheet, l.width, l.height, x, l.gridTop - line - GUTTER / 2, text, LABEL_COLOUR);
    }
    for (int r = 0; r < 5; ++r) {
        const int y = l.gridTop + GUTTER + r * (o.cellHeight + GUTTER) + (o.cellHeight - line) / 2;
        font.draw(sheet, l.width, l.height, GUTTER * 2, y, SHEET_ROWS[r], LABEL_COLOUR);
    }
}

// Builds the wallpaper, then runs the cell's set-up lines.
int runCell(SimRunner& runner, const SheetOptions& o, int row, int hour, std::ostream& err) {
    // The wallpaper has to be built before set-up lines can run on it. A failed build passes its
    // own status on; a failed set-up line gives 2.
    if (const int status = runner.run(o.sim, ""); status != 0) return status;
    if (const std::string error = runSetupLines(runner, sheetCellScript(o, row, hour)); !error.empty()) {
        err << "the sheet's " << SHEET_ROWS[row] << " cell at " << hour << " h: " << error << "\n";
        return 2;
    }
    return 0;
}

} // namespace

SheetLayout sheetLayout(const SheetOptions& o) {
    SheetLayout l;
    const int cols = static_cast<int>(o.hours.size()), rows = 5;
    if (o.labels) {
        // The font's design size in whole multiples, so that it stays crisp: one for every 108
        // pixels of a cell's width, which makes a label readable when the whole sheet is seen
        // at once, and no more than lets an hour's label fit over its column.
        int scale = std::max(1, static_cast<int>(std::lround(o.cellWidth / 108.0)));
        // The estimate from the cell's width may still be too wide, so it shrinks until "00:00",
        // standing in for every hour, fits. At scale 1 it stops regardless, and in a very narrow
        // cell the label then overhangs its column.
        while (scale > 1 && LabelFont(static_cast<float>(13 * scale)).width(hourLabel(0)) > o.cellWidth)
            --scale;
        l.fontPixels = 13 * scale;
        const LabelFont font(static_cast<float>(l.fontPixels));
        int widest = 0;
        for (const char* name : SHEET_ROWS)
            widest = std::max(widest, font.width(name));
        // drawLabels starts the row names two gutters in, which leaves the third between the
        // widest name and the grid.
        l.gridLeft = widest + GUTTER * 3;
        // From the top: a gutter, the title at twice the font size, a gutter, the line of hours, a
        // gutter.
        l.gridTop = GUTTER + 2 * font.lineHeight() + GUTTER + font.lineHeight() + GUTTER;
    }
    // One gutter more than there are cells, as both outer edges have one: 8 columns of 216 without
    // labels give 8 * 216 + 9 * 4 = 1764 pixels.
    l.width = l.gridLeft + cols * o.cellWidth + (cols + 1) * GUTTER;
    l.height = l.gridTop + rows * o.cellHeight + (rows + 1) * GUTTER;
    return l;
}

// The sign becomes a letter: -33.87, 151.21 reads "33.87 S, 151.21 E", and zero counts as N or E.
std::string sheetTitle(const SheetOptions& o) {
    const std::string place =
        o.hasPlace ? fmt::format("{:.2f} {}, {:.2f} {}", std::abs(o.latitude), o.latitude < 0 ? 'S' : 'N',
                                 std::abs(o.longitude), o.longitude < 0 ? 'W' : 'E')
                   : std::string("the preferences' place");
    return place + "  " + o.date + (o.timeZone.empty() ? "" : "  " + o.timeZone);
}

// Splits at the first comma, so a second one ends up in the longitude and is refused. The two
// outputs are written only on success.
bool parsePlace(const std::string& text, float& latitude, float& longitude, std::string& error) {
    const size_t comma = text.find(',');
    // Skips leading spaces but must consume all the rest: "59.33, 18.07" passes, "59.33 ,18.07"
    // does not. from_chars also reads "nan", which would slip through the range comparisons below,
    // hence isfinite.
    auto number = [](std::string_view s, float& v) {
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
    };
    float lat = 0, lon = 0;
    // The missing comma has to be tested first: npos + 1 wraps to 0, and the whole text would be
    // read as the longitude.
    if (comma == std::string::npos || !number(std::string_view(text).substr(0, comma), lat) ||
        !number(std::string_view(text).substr(comma + 1), lon) || lat < -90.0f || lat > 90.0f ||
        lon < -180.0f || lon > 180.0f) {
        error = "not a place: \"" + text + "\" (want LATITUDE,LONGITUDE in degrees, like 59.33,18.07)";
        return false;
    }
    latitude = lat;
    longitude = lon;
    return true;
}

// The order of the lines matters: screen, place, zone and clock come before the first frames, the
// weather states after them. `row` indexes ROWS and must be 0 to 4.
std::string sheetCellScript(const SheetOptions& o, int row, int hour) {
    std::string s = fmt::format("screen {} {} {}\n", o.cellWidth, o.cellHeight,
                                o.cellHeight >= o.cellWidth ? "portrait" : "landscape-left");
    if (o.hasPlace) s += placeLines(o.latitude, o.longitude);
    const RowWeather& w = ROWS[row];
    s += fmt::format("?pref weather_clouds_amount_float float {}\n", w.cloudsPercent);
    if (!o.timeZone.empty()) s += "zone " + o.timeZone + "\n";
    s += fmt::format("clock {}T{:02}:00:00\n", o.date, std::clamp(hour, 0, 23));
    // The first frames run the start-up (and any mapping of the stored condition); the row's
    // states go in after, with no fade, and hold because the condition does not change.
    // The record makes the cloud opacity follow the coverage as it starts; so does the sheet,
    // for scenes whose record does not.
    s += "frame 0.05 2\nset WeatherManager.FadeTime 0\nset WeatherManager.disableCloudEnum true\n";
    // The record turns its cloud amount into the coverage every frame; without a record the
    // coverage is set directly.
    s += fmt::format("?set WeatherData.cloudsAmount {}\nset WeatherManager.cloudCoverage {}\n",
                     w.cloudsPercent, w.cloudsPercent / 100.0f);
    // The rain row's first line becomes "set WeatherManager.Rain 4". None of these is optional, so
    // a scene that refuses one fails its cell.
    std::istringstream states(w.states);
    for (std::string line; std::getline(states, line);)
        s += "set WeatherManager." + line + "\n";
    s += "frame 0.05 4\n";
    return s;
}

// The sheet is composed in memory and written at the very end, so a failing cell leaves no partial
// picture. On success `out` gets just the file name, for a caller to read, while the summary and
// the progress go to `err`.
int renderContactSheet(const SheetOptions& o, std::ostream& out, std::ostream& err) {
    if (o.hours.empty() || o.cellWidth < 8 || o.cellHeight < 8 || o.cellWidth > 2048 || o.cellHeight > 2048) {
        err << "the sheet needs at least one hour and cells of 8 to 2048 pixels\n";
        return 2;
    }
    if (!validDate(o.date)) {
        err << "not a date: \"" << o.date << "\" (want YYYY-MM-DD)\n";
        return 2;
    }
    // The zone is created here only to test it, so that a bad name stops the run before any cell
    // is built.
    if (std::string error; !o.timeZone.empty() && !TimeZone::create(o.timeZone, error)) {
        err << "--timezone: " << error << "\n";
        return 2;
    }
    // Five characters mean at least one before the extension, and keep size() - 4 from wrapping on
    // shorter names. The comparison is case-sensitive.
    if (o.output.size() < 5 || o.output.compare(o.output.size() - 4, 4, ".png") != 0) {
        err << "the sheet needs a file name ending in .png: \"" << o.output << "\"\n";
        return 2;
    }
    std::string error;
    auto context = render::HeadlessContext::create(error);
    if (!context) {
        err << "cannot render: " << error << "\n";
        return 1;
    }
    // Declared after the context and so destroyed before it, as GL work needs a live context.
    render::SceneRenderer renderer;
    auto frame = std::make_unique<FrameInputs>();
    const int cols = static_cast<int>(o.hours.size()), rows = 5;
    const SheetLayout layout = sheetLayout(o);
    const int sheetW = layout.width, sheetH = layout.height;
    // The fill of 24 is the dark grey seen in the gutters and behind the labels; the loop below
    // then makes every pixel opaque.
    std::vector<uint8_t> sheet(static_cast<size_t>(sheetW) * static_cast<size_t>(sheetH) * 4, 24);
    for (size_t i = 3; i < sheet.size(); i += 4)
        sheet[i] = 255;
    if (o.labels) drawLabels(sheet, o, layout);
    std::vector<uint8_t> cell;
    Progress progress(err, rows * cols, {.what = "cells", .terminal = o.progressOnTerminal, .delay = 1.0});
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Counts the cells finished before this one: with 8 columns, row 1, column 2 reports
            // 10.
            progress.update(r * cols + c);
            std::ostringstream quiet;
            // A new runner for each cell keeps one cell's weather and clock out of the next. What
            // it writes to its first stream is dropped; errors still reach `err`.
            SimRunner runner(quiet, err);
            if (const int status = runCell(runner, o, r, o.hours[static_cast<size_t>(c)], err); status != 0) {
                progress.finish();
                return status;
            }
            gatherFrame(runner.engine(), *frame);
            renderer.render(*frame, o.cellWidth, o.cellHeight);
            // The copy below takes `cell` as tightly packed RGBA rows with the top one first; it
            // neither flips nor converts them.
            renderer.readPixels(cell);
            const int x0 = layout.gridLeft + GUTTER + c * (o.cellWidth + GUTTER);
            const int y0 = layout.gridTop + GUTTER + r * (o.cellHeight + GUTTER);
            const size_t rowBytes = static_cast<size_t>(o.cellWidth) * 4;
            for (int y = 0; y < o.cellHeight; ++y)
                std::memcpy(&sheet[(static_cast<size_t>(y0 + y) * static_cast<size_t>(sheetW) +
                                    static_cast<size_t>(x0)) *
                                   4],
                            &cell[static_cast<size_t>(y) * rowBytes], rowBytes);
        }
    progress.update(rows * cols);
    progress.finish();
    const std::vector<uint8_t> png = render::encodePng(sheet, sheetW, sheetH);
    // When encoding fails, writeFile is not called, so the output file is left alone and `error`
    // holds no message for it.
    if (png.empty() || !render::writeFile(o.output, png, error)) {
        err << (png.empty() ? "cannot encode the sheet" : error) << "\n";
        return 1;
    }
    out << o.output << "\n";
    err << "wrote " << o.output << " (rows: clear, rain, snow, storm, fog; columns: hours";
    for (int h : o.hours)
        err << " " << h;
    if (!o.timeZone.empty()) err << " in " << o.timeZone;
    err << ")\n";
    return 0;
}

} // namespace nimbrel::frontend
