#include "frontend/run/Live.h"

#include "frontend/loop/Control.h"
#include "frontend/loop/FrameLoop.h"
#include "frontend/loop/SceneDrawer.h"
#include "frontend/loop/StopSignals.h"
#ifdef NIMBREL_HAVE_WINDOW
#include "frontend/window/DebugUi.h"
#include "frontend/window/Window.h"
#endif
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/TimeZone.h"
#include "platform/host/PreferenceFile.h"
#include "platform/host/WallpaperHost.h"
#include "weather/Refresher.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

namespace nimbrel::frontend {

namespace {

#ifdef NIMBREL_HAVE_WINDOW
// The desktop window as the wallpaper's surface. A drag that starts on a debug control moves
// the control, not the pages.
class WindowSurface final : public Surface {
public:
    WindowSurface(Window& window, const DebugUi& ui) : _window(window), _ui(ui) {
        _window.setEvents(WindowEvents{
            .visibilityChanged = {},
            .dragged =
                [this](float dx) {
                    if (_sink && !_ui.wantsMouse()) _sink->dragged(dx);
                },
            .arrowKey =
                [this](int step) {
                    if (_sink) _sink->arrowKey(step);
                },
        });
    }
    ~WindowSurface() override { _window.setEvents({}); }
    int width() const override { return _window.framebufferWidth(); }
    int height() const override { return _window.framebufferHeight(); }
    bool visible() const override { return _window.visible(); }
    bool closeRequested() const override { return _window.shouldClose(); }
    void pollEvents(SurfaceEvents& events) override {
        _sink = &events;
        _window.pollEvents();
        _sink = nullptr;
    }
    void waitEvents(double seconds) override { _window.waitEvents(seconds); }
    void present() override { _window.swapBuffers(); }

private:
    Window& _window;
    const DebugUi& _ui;
    SurfaceEvents* _sink = nullptr;
};

// The scene at the render size it asks for, scaled onto the window, with the debug display over
// it once the frame's overlay labels are placed.
class WindowDrawer final : public FrameDrawer {
public:
    explicit WindowDrawer(DebugUi& ui) : _ui(ui) {}
    void draw(Engine& engine, Surface& surface) override { _scene.draw(engine, surface); }
    // The debug display changes its labels every frame: while it shows, the last picture is
    // put on the window again under it even when the scene is still.
    bool drawChanged(Engine& engine, Surface& surface) override {
        return _scene.drawIfChanged(engine, surface, _ui.showing(engine));
    }
    void setRenderScale(float scale) override {
        _scene.setRenderScale(scale);
        _ui.setRenderScale(scale);
    }
    void overlay(Engine& engine, Surface& surface) override {
        _ui.draw(engine, surface.width(), surface.height());
    }
    SceneDrawer& scene() { return _scene; }

private:
    DebugUi& _ui;
    SceneDrawer _scene{SceneDrawer::Size::Screen};
};
#endif

// `nimbrel ctl reload`: both files read again; one that does not read leaves what it set as it was.
std::string reloadFiles(Engine& engine, const LiveOptions& options,
                        std::unique_ptr<weather::WeatherRefresher>& live,
                        const std::shared_ptr<const TimeZone>& zone, std::optional<int64_t> startUtcMs,
                        std::ostream& err) {
    std::string problems;
    if (WallpaperHost* host = engine.service<WallpaperHost>(); host && !options.prefsPath.empty()) {
        PreferenceMap contents;
        std::string error;
        if (loadPreferenceFile(options.prefsPath, contents, error) == PreferenceLoad::Failed)
            problems = error + " (the preferences in force stay)";
        else
            host->postStoreContents(std::move(contents));
    }
    const std::string configPath = options.config.empty() ? weather::defaultConfigPath() : options.config;
    weather::WeatherConfig config;
    std::string error;
    if (!weather::loadWeatherConfig(configPath, config, error)) {
        problems += (problems.empty() ? "" : "; ") + error + " (the configuration in force stays)";
    } else {
        live.reset(); // one refresher at a time writes the store
        live = weather::WeatherRefresher::fromConfig(configPath, options.prefsPath, zone, err, startUtcMs);
    }
    return problems;
}

} // namespace

int runWindow(const LiveOptions& options, std::ostream& err) {
    // Before any thread starts, so that SIGTERM and SIGINT reach the loop rather than a thread.
    StopSignals stopSignals;
    std::string error;
    auto zone = TimeZone::resolve(options.timeZone, error);
    if (!error.empty()) {
        if (!options.timeZone.empty()) {
            err << error << "\n";
            return 2;
        }
        err << "warning: " << error << "\n";
    }
    std::optional<int64_t> startUtcMs;
    if (!options.at.empty()) {
        startUtcMs = zone->parseInstant(options.at);
        if (!startUtcMs) {
            err << "--at: not a time: \"" << options.at << "\" (want " << INSTANT_FORMAT << ")\n";
            return 2;
        }
    }
#ifndef NIMBREL_HAVE_WINDOW
    if (!options.desktop.on) {
        err << "this nimbrel was built without its window (NIMBREL_WINDOW=OFF): `nimbrel run --desktop` "
               "draws the desktop's background, and `nimbrel render` draws stills, a contact sheet or a "
               "video "
               "without one\n";
        return 1;
    }
#endif
    // Before any drawing: a second desktop background would draw over the first.
    const char* mode = options.desktop.on ? "desktop" : "window";
    pid_t otherPid = 0;
    std::string otherMode;
    // A screen saver draws beside the desktop's background and answers no `nimbrel ctl`.
    const auto control = options.desktop.saver ? nullptr : openControl(mode, err, otherPid, otherMode);
    if (otherPid > 0) {
        const std::string as = otherMode == "desktop" ? "as the desktop's background" : "in a window";
        if (options.desktop.on) {
            err << "already running " << as << " (pid " << otherPid
                << "); `nimbrel ctl status` tells what it shows\n";
            return 1;
        }
        err << "warning: nimbrel already runs " << as << " (pid " << otherPid
            << "); `nimbrel ctl` steers that one, not this window\n";
    }
#ifdef NIMBREL_HAVE_WINDOW
    auto window = options.desktop.on ? nullptr : Window::create("Nimbrel", error);
    if (!window && !options.desktop.on) {
        err << "cannot open the wallpaper's window: " << error << "\n";
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!x || !*x) && (!wayland || !*wayland))
            err << "no DISPLAY or WAYLAND_DISPLAY is set: `nimbrel render` draws stills, a contact sheet or "
                   "a video without one\n";
        return 1;
    }
#endif
    std::ostringstream quiet;
    SimRunner runner(quiet, err);
    // An empty script builds the wallpaper and its host without starting the scene. The window
    // runs for days: its log keeps a bounded tail and echoes every line to stderr.
    SimOptions sim = options.sim;
    sim.logCapacity = 1000;
    if (const int status = runner.run(sim, ""); status != 0) return status;
    Engine& engine = runner.engine();
    engine.log().setEcho(
        [&err](const LogLine& line) { err << logLevelName(line.level) << ": " << line.text << "\n"; });
    SystemClock clock(zone, startUtcMs);
    engine.setDeviceZone(zone);
    // The weather outside, when the configuration names a place: fetched on a thread of its own
    // and written to the preference file, which the host's watcher then reads like any change
    // (it makes the file's folder first, so that the watcher has a folder to watch).
    auto liveWeather = weather::WeatherRefresher::fromConfig(
        options.config.empty() ? weather::defaultConfigPath() : options.config, options.prefsPath, zone, err,
        startUtcMs);
    if (!options.prefsPath.empty()) {
        // Before the scene starts, so that its start-up load reads the stored preferences; a
        // file that does not load yet is reported and still watched.
        std::string prefsError;
        if (WallpaperHost* host = engine.service<WallpaperHost>();
            host && !host->openFile(options.prefsPath, true, prefsError))
            err << prefsError << "\n";
    }
    ControlHooks hooks{[&] { return liveWeather.get(); },
                       [&] { return reloadFiles(engine, options, liveWeather, zone, startUtcMs, err); }};
    if (options.desktop.on)
        return runDesktop({engine, clock, [&] { runner.ensureScene(); }, [&] { return stopSignals.raised(); },
                           control.get(), hooks},
                          options.desktop, err);
#ifdef NIMBREL_HAVE_WINDOW
    DebugUi debugUi(*window);
    WindowSurface surface(*window, debugUi);
    WindowDrawer drawer(debugUi);
    {
        FrameLoopDesc desc;
        desc.adaptScale = true;
        desc.presentOnlyChanges = true;
        desc.frameRate = options.desktop.fps;
        FrameLoop loop(engine, surface, clock, &drawer, desc);
        SurfaceView view("window", surface, loop, drawer.scene());
        std::unique_ptr<ControlPanel> panel;
        if (control)
            panel = std::make_unique<ControlPanel>(*control, engine, clock, loop, view, hooks, mode, err);
        runner.ensureScene();
        loop.run([&] {
            if (panel) panel->poll();
            return stopSignals.raised();
        });
    }
#endif
    return 0;
}

} // namespace nimbrel::frontend
