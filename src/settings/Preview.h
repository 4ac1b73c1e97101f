// The settings window's preview: a still of the chosen place now, as the wallpaper would draw
// it with the chosen settings, made by `nimbrel render` in a child process from a small sim
// script (the place, the chosen keys and a clock at now on the place's wall clock). Plain text
// and arguments here; the window runs the child and shows the picture.
#pragma once

#include "settings/SettingsModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel::settingsui {

struct PreviewRequest {
    ChosenPlace place; ///< the wallpaper's own default place when not `hasPlace`
    bool hasPlace = false;
    WallpaperChoices choices;
    int64_t nowUtcMs = 0;     ///< the instant shown
    std::string snapshotPath; ///< where the still goes (a .png in a folder that exists)
};

/// The whole-hour UTC offset the sky uses for a place: its zone's at that instant, or, for typed
/// coordinates (no zone), the longitude's nautical hour, as near as a whole hour gets.
int placeUtcOffsetHours(const ChosenPlace& place, int64_t utcMs);

/// The script `nimbrel render` runs for the still: "" when the request is fine, else why not.
std::string previewScript(const PreviewRequest& r, std::string& script);

/// The command line: the binary, `render` at a small size, the user's store (so that the
/// weather it holds shows) when it exists, and the script's file.
std::vector<std::string> previewCommand(const std::string& binary, const std::string& storePath,
                                        const std::string& scriptPath, int width, int height);

} // namespace nimbrel::settingsui
