// What the headless front ends (stills, the contact sheet, the film) do to a runner's wallpaper
// before its script: the device screen of the picture's size and the user's place.
#pragma once

#include <iosfwd>
#include <string>

namespace nimbrel {
class Engine;
class SimRunner;
} // namespace nimbrel

namespace nimbrel::frontend {

/// The device screen becomes the picture's size, so the scene sees it as it starts.
void setDeviceScreen(Engine& engine, int width, int height);

/// Script lines that put the wallpaper at a place, as the weather service writes it into the
/// preferences and as the sky reads it. Lines starting with '?' are optional (runSetupLines).
std::string placeLines(float latitude, float longitude);

/// Runs set-up lines one by one; a line marked optional ('?') that the sim cannot run (a scene
/// without the host has no `pref`) is left out. The first other line that fails gives
/// "LINE: ERROR"; "" when all ran.
std::string runSetupLines(SimRunner& runner, const std::string& lines);

} // namespace nimbrel::frontend
