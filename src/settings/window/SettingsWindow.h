// `nimbrel settings`: the settings window (GTK 4 with libadwaita, so it takes the desktop's
// style, dark mode and accessibility). Every change is written at once, the wallpaper's
// choices through the preference store's writer and the weather's into nimbrel.toml, so a
// running wallpaper follows; what cannot be written is said in the window and changes
// nothing. Place searches and the preview run off the UI thread, the newest one winning.
// Main thread only.
#pragma once

#include "weather/Geocoding.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace nimbrel::settingsui {

/// The place search the window uses; empty in a build without one (then only coordinates).
struct PlaceFinder {
    std::function<weather::PlaceSearch(std::string_view name, const weather::GeocodingSettings&)> search;
    std::function<std::string(const weather::PlaceMatch&)> label;
};

struct WindowOptions {
    std::string storePath;    ///< the preference store
    std::string configPath;   ///< nimbrel.toml
    std::string geocodingUrl; ///< over the configuration's geocoding_url when not empty
    std::string binary;       ///< the nimbrel that renders the preview; empty: no preview
    PlaceFinder finder;
    std::function<int64_t()> nowUtcMs; ///< the instant the preview shows
    int debounceMs = 350;              ///< the pause in typing before a search starts
};

/// A new settings window (GTK must be initialised); it frees its state when destroyed.
GtkWidget* createSettingsWindow(const WindowOptions& options);

/// Runs the window as an application until it is closed; the exit status (1 without a display,
/// said on `err`).
int runSettingsApp(const WindowOptions& options, std::ostream& err);

} // namespace nimbrel::settingsui
