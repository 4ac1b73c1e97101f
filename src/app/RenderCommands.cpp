// `nimbrel render` and `nimbrel run`: the commands that draw. Built only with the renderer.
#ifdef NIMBREL_HAVE_RENDER
#include "app/Commands.h"

#include "frontend/offline/ContactSheet.h"
#include "frontend/offline/Progress.h"
#include "frontend/offline/Stills.h"
#include "frontend/offline/Video.h"
#include "frontend/run/Desktop.h"
#include "frontend/run/Live.h"
#include "platform/engine/DateTime.h"
#include "platform/engine/TimeZone.h"
#include "platform/host/PreferenceFile.h"
#include "weather/Config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

namespace nimbrel::app {

namespace {

// The options `render` and `run` share with `sim`.
struct SceneArgs {
    std::string scene;
    std::string prefs;
    uint64_t seed = 1;
};

void addSceneOptions(CLI::App* cmd, SceneArgs& a, const std::string& prefsHelp) {
    cmd->add_option("--scene", a.scene, "Scene data file (default: the built-in scene)");
    cmd->add_option("--prefs", a.prefs, prefsHelp);
    addSeedOption(cmd, a.seed);
}

bool loadScene(const SceneArgs& a, SimOptions& sim) {
    sim.prefsPath = a.prefs;
    sim.seed = a.seed;
    if (a.scene.empty()) return true;
    if (!readSceneFile(a.scene, sim.sceneText)) return false;
    sim.sceneName = a.scene;
    return true;
}

// A day "YYYY-MM-DD" or a wall-clock time "YYYY-MM-DDTHH:MM[:SS]"; nothing when it is neither
// or names no real day.
std::optional<DateTime> parseWall(const std::string& text, bool dayOnly) {
    if (dayOnly) return text.size() == 10 ? DateTime::parse(text + "T00:00:00") : std::nullopt;
    return DateTime::parse(text.size() == 16 ? text + ":00" : text);
}

struct RenderArgs {
    SceneArgs scene;
    std::string size = "1080x1920";
    std::string out = "out/nimbrel.png";
    std::string script;
    std::string sheet;
    std::string video;
    std::string place;
    std::string geocodingUrl;
    std::string date;
    std::string from;
    std::string to;
    std::string timeZone;
    double step = 1.0;
    int fps = 30;
    CLI::Option* sizeOption = nullptr;
};

int fail(const std::string& message) {
    std::cerr << message << "\n";
    return 2;
}

bool readScript(const std::string& path, std::string& text) {
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
        return true;
    }
    if (path.empty() || readFile(path, text)) return true;
    std::cerr << "cannot read script " << path << "\n";
    return false;
}

// A --place of coordinates reads as it always did; a name is searched for, and the place
// found is said, with its zone (the default of the sheet's or film's clock) in `zone`.
int findPlace(const RenderArgs& a, float& latitude, float& longitude, std::string& zone) {
    std::string error;
    if (weather::typedAsCoordinates(a.place))
        return frontend::parsePlace(a.place, latitude, longitude, error) ? 0 : fail(error);
    weather::GeocodingSettings search;
    if (!a.geocodingUrl.empty()) search.url = a.geocodingUrl;
    const weather::ResolvedPlace r = weather::resolvePlace(a.place, search);
    if (const int status = placeStatus(r); status != 0) {
        std::cerr << r.message << "\n";
        return status;
    }
    latitude = static_cast<float>(r.chosen.place.latitude);
    longitude = static_cast<float>(r.chosen.place.longitude);
    zone = r.chosen.timeZone;
    std::cerr << "place: " << describePlace(r.chosen) << "\n";
    return 0;
}

int runSheet(const RenderArgs& a) {
    frontend::SheetOptions so;
    std::string error;
    if (a.sizeOption->count() > 0 && !frontend::parseSize(a.size, so.cellWidth, so.cellHeight, error))
        return fail(error);
    if (!a.script.empty()) return fail("a contact sheet runs its own scripts: leave out SCRIPT");
    if (!a.date.empty() && !parseWall(a.date, true))
        return fail("--date: not a day: \"" + a.date + "\" (want YYYY-MM-DD, like 2026-06-21)");
    std::string placeZone;
    so.hasPlace = !a.place.empty();
    if (so.hasPlace)
        if (const int status = findPlace(a, so.latitude, so.longitude, placeZone); status != 0) return status;
    // The hours are those of --timezone, else of the place's own zone, else of the machine's.
    if (const auto zone = TimeZone::resolve(a.timeZone.empty() ? placeZone : a.timeZone, error))
        so.timeZone = zone->id();
    else
        return fail("--timezone: " + error);
    if (!a.date.empty()) so.date = a.date;
    so.output = a.sheet;
    so.progressOnTerminal = frontend::stderrIsTerminal();
    if (!loadScene(a.scene, so.sim)) return 2;
    return frontend::renderContactSheet(so, std::cout, std::cerr);
}

int runVideo(const RenderArgs& a) {
    frontend::VideoOptions vo;
    std::string error;
    if (!frontend::parseSize(a.size, vo.width, vo.height, error)) return fail(error);
    std::string placeZone;
    vo.hasPlace = !a.place.empty();
    if (vo.hasPlace)
        if (const int status = findPlace(a, vo.latitude, vo.longitude, placeZone); status != 0) return status;
    if (!a.date.empty()) {
        if (!a.from.empty() || !a.to.empty()) return fail("give either --date or --from and --to, not both");
        const auto day = parseWall(a.date, true);
        if (!day) return fail("--date: not a day: \"" + a.date + "\" (want YYYY-MM-DD, like 2026-06-21)");
        vo.from = *day;
        vo.to = day->addMilliseconds(24 * 3'600'000LL - 1); // the day, not the next midnight
    } else {
        if (a.from.empty() || a.to.empty()) return fail("a video needs --date DAY, or --from and --to");
        const auto from = parseWall(a.from, false), to = parseWall(a.to, false);
        if (!from || !to)
            return fail("--from/--to: not a time: \"" + (from ? a.to : a.from) +
                        "\" (want YYYY-MM-DDTHH:MM[:SS] on the device's clock)");
        vo.from = *from;
        vo.to = *to;
    }
    vo.output = a.video;
    vo.fps = a.fps;
    vo.stepMinutes = a.step;
    vo.timeZone = a.timeZone.empty() ? placeZone : a.timeZone;
    vo.progressOnTerminal = frontend::stderrIsTerminal();
    if (!loadScene(a.scene, vo.sim) || !readScript(a.script, vo.script)) return 2;
    return frontend::renderVideo(vo, std::cout, std::cerr);
}

int runStills(const RenderArgs& a) {
    frontend::StillOptions opts;
    std::string error;
    if (!frontend::parseSize(a.size, opts.width, opts.height, error)) return fail(error);
    if (!loadScene(a.scene, opts.sim)) return 2;
    opts.defaultOutput = a.out;
    std::string text;
    if (!readScript(a.script, text)) return 2;
    return frontend::renderStills(opts, a.script.empty() ? nullptr : &text, std::cout, std::cerr);
}

} // namespace

void addRender(CLI::App& app, int& status) {
    auto a = std::make_shared<RenderArgs>();
    CLI::App* cmd = app.add_subcommand(
        "render", "Render headless: PNG stills from a sim script with `snapshot FILE.png` lines (or the "
                  "default start), a contact sheet, or a time-lapse video");
    addSceneOptions(cmd, a->scene, "Preference file to start from (default: an empty store)");
    a->sizeOption = cmd->add_option("--size", a->size, "Size of the stills or the video, WIDTHxHEIGHT")
                        ->default_val("1080x1920");
    cmd->add_option("--out", a->out, "The still of a run without a script (its folder must exist)")
        ->default_val("out/nimbrel.png");
    cmd->add_option(
        "--sheet", a->sheet,
        "Write a contact sheet instead: rows clear, rain, snow, storm, fog; columns every three hours of "
        "the day "
        "(--size is then the size of a cell, default 216x384)");
    cmd->add_option("--video", a->video,
                    "Write a time-lapse video instead, FILE.mp4 (H.264) or FILE.webm (VP9), made by ffmpeg; "
                    "SCRIPT then sets up the weather before the first frame");
    cmd->add_option("--place", a->place,
                    "The sheet's or video's place: " + std::string(PLACE_HELP) +
                        " (default: the preferences' place)");
    cmd->add_option("--geocoding-url", a->geocodingUrl, "URL of the place search, in place of Open-Meteo's");
    cmd->add_option("--date", a->date, "The sheet's or video's day, YYYY-MM-DD (sheet default: 2026-06-21)");
    cmd->add_option("--from", a->from, "The video's first frame, YYYY-MM-DDTHH:MM on the device's clock");
    cmd->add_option("--to", a->to, "The video's end, YYYY-MM-DDTHH:MM on the device's clock");
    cmd->add_option("--step", a->step,
                    "Sky minutes a video frame moves on (the weather moves 1/fps seconds a frame)")
        ->default_val(1.0);
    cmd->add_option("--fps", a->fps, "Frames a second of the video")->default_val(30);
    cmd->add_option("--timezone", a->timeZone,
                    "The sheet's or video's device time zone, an IANA id such as Europe/Paris (default: a "
                    "named place's own zone, then TZ, then the system's); the sheet's hours and the video's "
                    "--date and --from/--to are read on its clock");
    cmd->add_option("SCRIPT", a->script,
                    "Script file, or - for standard input (default: start and one frame)");
    cmd->callback([a, &status] {
        if (!a->sheet.empty() && !a->video.empty()) {
            status = fail("choose one of --sheet and --video");
            return;
        }
        status = !a->sheet.empty() ? runSheet(*a) : !a->video.empty() ? runVideo(*a) : runStills(*a);
    });
}

namespace {

// What `run` and `saver` share: the scene, the device's clock and the configuration, the frame
// rates and the stats.
struct LiveArgs {
    SceneArgs scene;
    std::string timeZone;
    std::string at;
    std::string config;
    frontend::DesktopOptions desktop;
    CLI::Option* batteryFps = nullptr;
};

void addLiveOptions(CLI::App* cmd, LiveArgs& a) {
    addSceneOptions(cmd, a.scene,
                    std::string("Preference file, followed live (default: ") + SHOWN_PREFERENCE_PATH + ")");
    cmd->add_option(
        "--timezone", a.timeZone,
        "The device's time zone, an IANA id such as Europe/Paris (default: TZ, then the system's)");
    cmd->add_option("--at", a.at,
                    "Start the sky at this time, YYYY-MM-DDTHH:MM on the device's clock (or with Z or +HH:MM "
                    "after it), and run on from there (default: now)");
    cmd->add_option("--config", a.config,
                    std::string("Configuration file; its [weather] place turns on live weather (default: ") +
                        SHOWN_CONFIG_PATH + ")");
}

void addFrameOptions(CLI::App* cmd, LiveArgs& a, const char* statsHelp) {
    cmd->add_option("--fps", a.desktop.fps, "Frames per second, over the frame-rate preference")
        ->check(CLI::Range(1, 240));
    a.batteryFps =
        cmd->add_option("--battery-fps", a.desktop.batteryFps,
                        "The most frames per second on battery power (0: as on mains; default: the "
                        "configuration's [desktop] battery_fps, else 15)");
    a.batteryFps->default_val(15)->check(CLI::Range(0, 240));
    cmd->add_option("--stats", a.desktop.statsPath, statsHelp);
}

int runLive(LiveArgs& a) {
    if (a.batteryFps->count() == 0) {
        weather::DesktopConfig d;
        std::string error;
        const std::string path = a.config.empty() ? weather::defaultConfigPath() : a.config;
        if (!weather::loadDesktopConfig(path, d, error))
            std::cerr << "warning: " << error << " (the frame rate on battery stays " << a.desktop.batteryFps
                      << ")\n";
        else if (d.batteryFps)
            a.desktop.batteryFps = *d.batteryFps;
    }
    frontend::LiveOptions opts;
    opts.timeZone = a.timeZone;
    opts.at = a.at;
    opts.config = a.config;
    opts.desktop = a.desktop;
    // The host reads and watches the file itself; a missing one is an empty store until
    // the Android side (or nimbrel prefs) writes it.
    opts.prefsPath = a.scene.prefs.empty() ? defaultPreferencePath() : a.scene.prefs;
    SceneArgs scene = a.scene;
    scene.prefs.clear();
    if (!loadScene(scene, opts.sim)) return 2;
    return frontend::runWindow(opts, std::cerr);
}

// The window a screen-saver daemon hands over: -window-id, else XSCREENSAVER_WINDOW (which
// xscreensaver and xsecurelock set, and which -root means where it is set), else with -root the
// root window itself. False after a message when an id is no window id or none is given.
bool findSaverWindow(const std::string& windowId, bool root, frontend::DesktopOptions& desktop) {
    std::string text = windowId, from = "-window-id";
    if (text.empty()) {
        const char* given = std::getenv("XSCREENSAVER_WINDOW");
        text = given ? given : "";
        from = "XSCREENSAVER_WINDOW";
    }
    if (!text.empty()) {
        const auto id = frontend::parseWindowId(text);
        if (!id) {
            std::cerr << from << ": not a window id: \"" << text
                      << "\" (want a number, decimal or hexadecimal after 0x)\n";
            return false;
        }
        desktop.saverWindow = *id;
        return true;
    }
    desktop.saverRoot = root;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (root || (wayland && *wayland)) return true;
    std::cerr << "no window to draw into: give -window-id ID or -root, as a screen-saver daemon does (or "
                 "sets XSCREENSAVER_WINDOW); `nimbrel run` opens a window of its own\n";
    return false;
}

} // namespace

void addRun(CLI::App& app, int& status) {
    auto a = std::make_shared<LiveArgs>();
    CLI::App* cmd = app.add_subcommand("run", "Run the wallpaper in a window");
    addLiveOptions(cmd, *a);
    cmd->add_flag("--desktop", a->desktop.on,
                  "Be the desktop's background: a view per monitor below all windows (X11), or the "
                  "desktop picture renewed every few minutes (GNOME)");
    cmd->add_flag("--root", a->desktop.root,
                  "With --desktop on X11: draw into the root window's pixmap (_XROOTPMAP_ID) for desktops "
                  "that paint their own background");
    cmd->add_flag("!--no-pause", a->desktop.pause, "Keep drawing monitors that windows cover");
    addFrameOptions(cmd, *a, "Keep FILE up to date with the frames shown per monitor");
    cmd->add_option("--still-every", a->desktop.stillSeconds,
                    "Seconds between desktop pictures where only a picture can be set (GNOME)")
        ->default_val(300)
        ->check(CLI::Range(1.0, 86400.0));
    cmd->callback([a, &status] {
        a->desktop.on = a->desktop.on || a->desktop.root; // the root window is a desktop background too
        status = runLive(*a);
    });
}

void addSaver(CLI::App& app, int& status) {
    auto a = std::make_shared<LiveArgs>();
    CLI::App* cmd = app.add_subcommand(
        "saver", "Be a screen saver or a lock screen's picture, drawn into the window a screen-saver daemon "
                 "gives (xscreensaver, xsecurelock), or under a Wayland lock screen that hosts a background "
                 "program (swaylock-plugin)");
    addLiveOptions(cmd, *a);
    // A daemon writes these with one dash, as a hack's options (hackOptionsSpelt takes them so).
    auto windowId = std::make_shared<std::string>();
    cmd->add_option("--window-id", *windowId,
                    "The X window to draw into, decimal or 0x hexadecimal; -window-id, with one dash, as "
                    "daemons write it (default: XSCREENSAVER_WINDOW)");
    auto root = std::make_shared<bool>(false);
    cmd->add_flag("--root", *root,
                  "Draw into the screen saver's window (XSCREENSAVER_WINDOW), or where none is set the root "
                  "window; -root, with one dash, as daemons write it");
    addFrameOptions(cmd, *a, "Keep FILE up to date with the frames shown");
    cmd->footer("Registered with xscreensaver, in the programs of ~/.xscreensaver:\n"
                "  GL: \"Nimbrel\" nimbrel saver -root\n"
                "With xsecurelock, through a script that runs it (xsecurelock runs a saver by its path):\n"
                "  printf '#!/bin/sh\\nexec nimbrel saver \"$@\"\\n' > ~/.local/bin/nimbrel-saver\n"
                "  chmod +x ~/.local/bin/nimbrel-saver\n"
                "  XSECURELOCK_SAVER=$HOME/.local/bin/nimbrel-saver xsecurelock\n"
                "Under swaylock-plugin on Wayland:\n"
                "  swaylock-plugin --command 'nimbrel saver'");
    cmd->callback([a, windowId, root, &status] {
        if (!findSaverWindow(*windowId, *root, a->desktop)) {
            status = 2;
            return;
        }
        a->desktop.on = true;
        a->desktop.saver = true;
        status = runLive(*a);
    });
}

} // namespace nimbrel::app
#endif
