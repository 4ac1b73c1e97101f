// `nimbrel render` and `nimbrel run`: the commands that draw. Built only with the renderer.
#ifdef NIMBREL_HAVE_RENDER
#include "app/Commands.h"

#include "frontend/ContactSheet.h"
#include "frontend/Live.h"
#include "frontend/Stills.h"
#include "platform/host/PreferenceFile.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

namespace nimbrel::app {

namespace {

// The options `render` and `run` share with `sim`.
struct SceneArgs {
    std::string scene;
    std::string prefs;
    uint64_t seed = 1;
};

void addSceneOptions(CLI::App* cmd, SceneArgs& a, const char* prefsHelp) {
    cmd->add_option("--scene", a.scene, "Scene data file (default: the built-in scene)");
    cmd->add_option("--prefs", a.prefs, prefsHelp);
    cmd->add_option("--seed", a.seed, "Seed of the engine's random numbers")->default_val(1);
}

bool loadScene(const SceneArgs& a, SimOptions& sim) {
    sim.prefsPath = a.prefs;
    sim.seed = a.seed;
    if (a.scene.empty()) return true;
    if (!readFile(a.scene, sim.sceneText)) {
        std::cerr << "cannot read scene file " << a.scene << "\n";
        return false;
    }
    sim.sceneName = a.scene;
    if (sim.sceneText.empty()) sim.sceneText = " ";
    return true;
}

} // namespace

void addRender(CLI::App& app, int& status) {
    auto args = std::make_shared<SceneArgs>();
    auto size = std::make_shared<std::string>("1080x1920");
    auto outPath = std::make_shared<std::string>("out/nimbrel.png");
    auto script = std::make_shared<std::string>();
    auto sheet = std::make_shared<std::string>();
    auto place = std::make_shared<std::string>();
    auto date = std::make_shared<std::string>("2026-06-21");
    CLI::App* cmd = app.add_subcommand(
        "render",
        "Render PNG stills headless: a sim script with `snapshot FILE.png` lines, or the default start");
    addSceneOptions(cmd, *args, "Preference file to start from (default: an empty store)");
    cmd->add_option("--size", *size, "Size of the stills, WIDTHxHEIGHT")->default_val("1080x1920");
    cmd->add_option("--out", *outPath, "The still of a run without a script")->default_val("out/nimbrel.png");
    CLI::Option* sizeOption = cmd->get_option("--size");
    cmd->add_option(
        "--sheet", *sheet,
        "Write a contact sheet instead: rows clear, rain, snow, storm, fog; columns hours of a day "
        "(--size is then the size of a cell, default 216x384)");
    cmd->add_option("--place", *place,
                    "The sheet's place, LATITUDE,LONGITUDE (default: the preferences' place)");
    cmd->add_option("--date", *date, "The sheet's day, YYYY-MM-DD")->default_val("2026-06-21");
    cmd->add_option("SCRIPT", *script, "Script file, or - for standard input (default: start and one frame)");
    cmd->callback([args, size, outPath, script, sheet, place, date, sizeOption, &status] {
        frontend::StillOptions opts;
        std::string error;
        if (!sheet->empty()) {
            frontend::SheetOptions so;
            if ((sizeOption->count() > 0 &&
                 !frontend::parseSize(*size, so.cellWidth, so.cellHeight, error)) ||
                (!place->empty() && !frontend::parsePlace(*place, so.latitude, so.longitude, error))) {
                std::cerr << error << "\n";
                status = 2;
                return;
            }
            if (!script->empty()) {
                std::cerr << "a contact sheet runs its own scripts: leave out SCRIPT\n";
                status = 2;
                return;
            }
            so.hasPlace = !place->empty();
            so.date = *date;
            so.output = *sheet;
            if (!loadScene(*args, so.sim)) {
                status = 2;
                return;
            }
            status = frontend::renderContactSheet(so, std::cout, std::cerr);
            return;
        }
        if (!frontend::parseSize(*size, opts.width, opts.height, error)) {
            std::cerr << error << "\n";
            status = 2;
            return;
        }
        if (!loadScene(*args, opts.sim)) {
            status = 2;
            return;
        }
        opts.defaultOutput = *outPath;
        std::string text;
        if (*script == "-") {
            text.assign(std::istreambuf_iterator<char>(std::cin), {});
        } else if (!script->empty() && !readFile(*script, text)) {
            std::cerr << "cannot read script " << *script << "\n";
            status = 2;
            return;
        }
        status = frontend::renderStills(opts, script->empty() ? nullptr : &text, std::cout, std::cerr);
    });
}

void addRun(CLI::App& app, int& status) {
    auto args = std::make_shared<SceneArgs>();
    CLI::App* cmd = app.add_subcommand("run", "Run the wallpaper in a window");
    addSceneOptions(cmd, *args, "Preference file, followed live (default: the user's configuration folder)");
    auto timeZone = std::make_shared<std::string>();
    cmd->add_option(
        "--timezone", *timeZone,
        "The device's time zone, an IANA id such as Europe/Paris (default: TZ, then the system's)");
    auto desktop = std::make_shared<frontend::DesktopOptions>();
    cmd->add_flag("--desktop", desktop->on,
                  "Be the desktop's background: a view per monitor below all windows (X11), or the "
                  "desktop picture renewed every few minutes (GNOME)");
    cmd->add_flag("--root", desktop->root,
                  "With --desktop on X11: draw into the root window's pixmap (_XROOTPMAP_ID) for desktops "
                  "that paint their own background");
    cmd->add_flag("!--no-pause", desktop->pause, "Keep drawing monitors that windows cover");
    cmd->add_option("--fps", desktop->fps, "Frames per second, over the frame-rate preference")
        ->check(CLI::Range(1, 240));
    cmd->add_option("--battery-fps", desktop->batteryFps,
                    "The most frames per second on battery power (0: as on mains)")
        ->default_val(15)
        ->check(CLI::Range(0, 240));
    cmd->add_option("--stats", desktop->statsPath, "Keep FILE up to date with the frames shown per monitor");
    cmd->add_option("--still-every", desktop->stillSeconds,
                    "Seconds between desktop pictures where only a picture can be set (GNOME)")
        ->default_val(300)
        ->check(CLI::Range(1.0, 86400.0));
    cmd->callback([args, timeZone, desktop, &status] {
        frontend::LiveOptions opts;
        opts.timeZone = *timeZone;
        opts.desktop = *desktop;
        opts.desktop.on = desktop->on || desktop->root; // the root window is a desktop background too
        // The host reads and watches the file itself; a missing one is an empty store until
        // the Android side (or nimbrel prefs) writes it.
        opts.prefsPath = args->prefs.empty() ? defaultPreferencePath() : args->prefs;
        args->prefs.clear();
        if (!loadScene(*args, opts.sim)) {
            status = 2;
            return;
        }
        status = frontend::runWindow(opts, std::cerr);
    });
}

} // namespace nimbrel::app
#endif
