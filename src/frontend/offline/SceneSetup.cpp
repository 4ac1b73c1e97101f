/*
 * Prepares a wallpaper for headless pictures: it sizes the device screen, writes the script lines
 * for a place and feeds such lines to a SimRunner one at a time.
 */
#include "frontend/offline/SceneSetup.h"

#include "platform/engine/Engine.h"
#include "wallpaper/Sim.h"

#include <fmt/format.h>

#include <sstream>

namespace nimbrel::frontend {

void setDeviceScreen(Engine& engine, int width, int height) {
    // A square picture counts as portrait, the same choice sheetCellScript makes.
    engine.screen().setDevice(
        width, height, height >= width ? ScreenOrientation::Portrait : ScreenOrientation::LandscapeLeft);
}

std::string placeLines(float latitude, float longitude) {
    return fmt::format("?pref weather_position_latitude_float float {}\n"
                       "?pref weather_position_longitude_float float {}\n"
                       "set SkySystem.latitude {}\nset SkySystem.longitude {}\n",
                       latitude, longitude, latitude, longitude);
}

std::string runSetupLines(SimRunner& runner, const std::string& lines) {
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        const bool optional = !line.empty() && line[0] == '?';
        // The '?' is cut off before the runner sees the command; an optional line's error is
        // dropped whatever its cause.
        const std::string error = runner.runCommand(optional ? std::string_view(line).substr(1) : line);
        if (!error.empty() && !optional) return line + ": " + error;
    }
    return "";
}

} // namespace nimbrel::frontend
