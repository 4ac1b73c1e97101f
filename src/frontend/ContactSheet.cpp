#include "frontend/ContactSheet.h"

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

constexpr int GUTTER = 4;

struct RowWeather {
    const char* states; ///< WeatherManager fields of the row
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

bool validDate(const std::string& d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (d[i] < '0' || d[i] > '9') return false;
    return true;
}

// Builds the wallpaper, then runs the cell's lines one by one; a line marked optional ('?')
// that the sim does not know (preferences need the host) is left out.
int runCell(SimRunner& runner, const SheetOptions& o, int row, int hour, std::ostream& err) {
    if (const int status = runner.run(o.sim, ""); status != 0) return status;
    std::istringstream lines(sheetCellScript(o, row, hour));
    for (std::string line; std::getline(lines, line);) {
        const bool optional = !line.empty() && line[0] == '?';
        const std::string error = runner.runCommand(optional ? std::string_view(line).substr(1) : line);
        if (!error.empty() && !optional) {
            err << "the sheet's " << SHEET_ROWS[row] << " cell at " << hour << " h: " << line << ": " << error
                << "\n";
            return 2;
        }
    }
    return 0;
}

} // namespace

bool parsePlace(const std::string& text, float& latitude, float& longitude, std::string& error) {
    const size_t comma = text.find(',');
    auto number = [](std::string_view s, float& v) {
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
    };
    float lat = 0, lon = 0;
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

std::string sheetCellScript(const SheetOptions& o, int row, int hour) {
    std::string s = fmt::format("screen {} {} {}\n", o.cellWidth, o.cellHeight,
                                o.cellHeight >= o.cellWidth ? "portrait" : "landscape-left");
    if (o.hasPlace)
        s += fmt::format("?pref weather_position_latitude_float float {}\n"
                         "?pref weather_position_longitude_float float {}\n"
                         "set SkySystem.latitude {}\nset SkySystem.longitude {}\n",
                         o.latitude, o.longitude, o.latitude, o.longitude);
    const RowWeather& w = ROWS[row];
    s += fmt::format("?pref weather_clouds_amount_float float {}\n", w.cloudsPercent);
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
    std::istringstream states(w.states);
    for (std::string line; std::getline(states, line);)
        s += "set WeatherManager." + line + "\n";
    s += "frame 0.05 4\n";
    return s;
}

int renderContactSheet(const SheetOptions& o, std::ostream& out, std::ostream& err) {
    if (o.hours.empty() || o.cellWidth < 8 || o.cellHeight < 8 || o.cellWidth > 2048 || o.cellHeight > 2048) {
        err << "the sheet needs at least one hour and cells of 8 to 2048 pixels\n";
        return 2;
    }
    if (!validDate(o.date)) {
        err << "not a date: \"" << o.date << "\" (want YYYY-MM-DD)\n";
        return 2;
    }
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
    render::SceneRenderer renderer;
    auto frame = std::make_unique<FrameInputs>();
    const int cols = static_cast<int>(o.hours.size()), rows = 5;
    const int sheetW = cols * o.cellWidth + (cols + 1) * GUTTER;
    const int sheetH = rows * o.cellHeight + (rows + 1) * GUTTER;
    std::vector<uint8_t> sheet(static_cast<size_t>(sheetW) * static_cast<size_t>(sheetH) * 4, 24);
    for (size_t i = 3; i < sheet.size(); i += 4)
        sheet[i] = 255;
    std::vector<uint8_t> cell;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            std::ostringstream quiet;
            SimRunner runner(quiet, err);
            if (const int status = runCell(runner, o, r, o.hours[static_cast<size_t>(c)], err); status != 0)
                return status;
            gatherFrame(runner.engine(), *frame);
            renderer.render(*frame, o.cellWidth, o.cellHeight);
            renderer.readPixels(cell);
            const int x0 = GUTTER + c * (o.cellWidth + GUTTER), y0 = GUTTER + r * (o.cellHeight + GUTTER);
            const size_t rowBytes = static_cast<size_t>(o.cellWidth) * 4;
            for (int y = 0; y < o.cellHeight; ++y)
                std::memcpy(&sheet[(static_cast<size_t>(y0 + y) * static_cast<size_t>(sheetW) +
                                    static_cast<size_t>(x0)) *
                                   4],
                            &cell[static_cast<size_t>(y) * rowBytes], rowBytes);
        }
    const std::vector<uint8_t> png = render::encodePng(sheet, sheetW, sheetH);
    if (png.empty() || !render::writeFile(o.output, png, error)) {
        err << (png.empty() ? "cannot encode the sheet" : error) << "\n";
        return 1;
    }
    out << o.output << "\n";
    err << "wrote " << o.output << " (rows: clear, rain, snow, storm, fog; columns: hours";
    for (int h : o.hours)
        err << " " << h;
    err << ")\n";
    return 0;
}

} // namespace nimbrel::frontend
