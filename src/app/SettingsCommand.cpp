// `nimbrel settings`: the settings window. The command only finds the files and the place
// search and hands them to the window (src/settings/window/); a build without GTK 4 keeps the
// command, which then says so.
#include "app/Commands.h"

#include "platform/host/PreferenceFile.h"
#include "weather/Config.h"

#ifdef NIMBREL_HAVE_SETTINGS_WINDOW
#include "settings/window/SettingsWindow.h"

#include <chrono>
#include <filesystem>
#endif

#include <iostream>
#include <memory>
#include <sstream>

namespace nimbrel::app {

namespace {

// An empty string means the option was not given; runSettings then puts in the default path, or
// passes the empty URL on.
struct SettingsArgs {
    std::string prefs, config, geocodingUrl;
};

// Returns 0 or 1 only: any failure of the window becomes 1, as does a build that has no window to
// open.
int runSettings(const SettingsArgs& a) {
#ifdef NIMBREL_HAVE_SETTINGS_WINDOW
    settingsui::WindowOptions o;
    o.storePath = a.prefs.empty() ? defaultPreferencePath() : a.prefs;
    o.configPath = a.config.empty() ? weather::defaultConfigPath() : a.config;
    o.geocodingUrl = a.geocodingUrl;
    // With an error_code read_symlink does not throw; if the link cannot be read, the path comes
    // back empty and the window opens all the same.
    std::error_code ec;
    // The preview is drawn by this very program.
    o.binary = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    // Passed as a function so that the window can read the time afresh whenever it needs it, in
    // milliseconds since the Unix epoch.
    o.nowUtcMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
#if NIMBREL_HAVE_PLACE_SEARCH
    // Set only in a build with the place search; elsewhere the finder keeps its default members.
    o.finder.search = weather::searchPlaces;
    o.finder.label = [](const weather::PlaceMatch& m) { return m.label(); };
#endif
    // Messages are collected while the window runs and reach the terminal only after it returns.
    std::ostringstream err;
    const int status = settingsui::runSettingsApp(o, err);
    if (!err.str().empty()) std::cerr << err.str();
    return status == 0 ? 0 : 1;
#else
    (void)a;
    std::cerr << "this nimbrel was built without the settings window (it needs GTK 4 "
                 "and libadwaita); use nimbrel prefs and "
              << weather::defaultConfigPath() << " instead\n";
    return 1;
#endif
}

} // namespace

// The default paths in the help are worked out when the command is registered, so they are the
// ones runSettings falls back to.
void addSettings(CLI::App& app, int& status) {
    auto a = std::make_shared<SettingsArgs>();
    CLI::App* cmd = app.add_subcommand("settings", "Open the settings window: the place, the weather source, "
                                                   "frame rate, quality and looks, with a preview");
    cmd->add_option("--prefs", a->prefs, "Preference file (default: " + defaultPreferencePath() + ")");
    cmd->add_option("--config", a->config,
                    "Configuration file (default: " + weather::defaultConfigPath() + ")");
    cmd->add_option("--geocoding-url", a->geocodingUrl,
                    "The place search's URL (default: the configuration's geocoding_url, else Open-Meteo's)");
    cmd->callback([a, &status] { status = runSettings(*a); });
}

} // namespace nimbrel::app
