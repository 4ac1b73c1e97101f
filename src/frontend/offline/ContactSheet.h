// `nimbrel render --sheet FILE.png`: one picture with a grid of stills, a quick look at the
// whole wallpaper at once. Rows are weathers (clear, rain, snow, storm, fog), columns hours
// across one day, all for one place; a title names the place and the day, and each row and
// column is labelled in the debug display's font. Each cell is a fresh run of the scene: the place and
// the cloud amount go in as the weather service would write them, the weather effects are
// set to the row's weather with no fade, and a few frames run before the still is drawn.
// Headless; main thread.
#pragma once

#include "wallpaper/Sim.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace nimbrel::frontend {

struct SheetOptions {
    SimOptions sim;
    std::string output;
    int cellWidth = 216;
    int cellHeight = 384;
    std::vector<int> hours{0, 3, 6, 9, 12, 15, 18, 21}; ///< every three hours, so columns step alike
    std::string date = "2026-06-21";                    ///< the day of every cell, YYYY-MM-DD
    bool hasPlace = false;                              ///< false: the place the preferences or scene give
    float latitude = 0.0f;
    float longitude = 0.0f;
    /// The zone the hours are read in, an IANA id, named in the title; empty: none, and the sky
    /// reads the hours at the place's whole-hour offset.
    std::string timeZone;
    bool labels = true;              ///< the title, the rows' weathers and the columns' hours
    bool progressOnTerminal = false; ///< the progress (shown after a second) as a bar in place
};

/// Where the sheet's parts go: the labels' bands at the top and left, then the grid of cells.
struct SheetLayout {
    int width = 0;
    int height = 0;
    int gridLeft = 0; ///< the grid's top left, inside the outer gutter
    int gridTop = 0;
    int fontPixels = 0; ///< 0 without labels
};
SheetLayout sheetLayout(const SheetOptions& options);

/// The rows' names, top to bottom.
inline constexpr const char* SHEET_ROWS[5] = {"clear", "rain", "snow", "storm", "fog"};

/// The title: the place, the day and the zone of the hours.
std::string sheetTitle(const SheetOptions& options);

/// Parses "LAT,LON" in degrees (latitude -90..90, longitude -180..180); false with `error` set.
bool parsePlace(const std::string& text, float& latitude, float& longitude, std::string& error);

/// Renders the sheet into `options.output` (a .png); the exit status: 0, 2 for a bad argument
/// or scene, 1 when rendering or writing failed. Nothing is written unless every cell drew.
int renderContactSheet(const SheetOptions& options, std::ostream& out, std::ostream& err);

/// The script that sets up one cell (exposed for the tests); a line that starts with '?' is
/// left out where the sim cannot run it.
std::string sheetCellScript(const SheetOptions& options, int row, int hour);

} // namespace nimbrel::frontend
