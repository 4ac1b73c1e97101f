// The live-wallpaper host's place in the wallpaper: every wallpaper gets one host (the engine's
// WallpaperHost service, delivering its events before each frame, with a `host` dump section),
// and each sim runner gets `--prefs`, `pref`, `unpref`, `host` and `offset`. Called from the
// wallpaper's subsystem list (Components.cpp).
#pragma once

#include "platform/host/Preferences.h"
#include "wallpaper/Json.h"

namespace nimbrel {

class SimRunner;
class Wallpaper;
class WallpaperHost;

/// Gives a wallpaper its host: the engine's WallpaperHost service and the `host` dump section.
void setUpHost(Wallpaper& wallpaper);
/// Adds `--prefs` (a set-up hook) and the host's commands to a runner.
void addHostCommands(SimRunner& runner);

/// The store as the dump shows it: key -> {"type", "value"}.
Json preferencesJson(const PreferenceMap& map);

} // namespace nimbrel
