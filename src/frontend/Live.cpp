#include "frontend/Live.h"

#include "frontend/DebugUi.h"
#include "frontend/FrameLoop.h"
#include "frontend/SceneDrawer.h"
#include "frontend/StopSignals.h"
#include "frontend/Window.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/TimeZone.h"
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

private:
    DebugUi& _ui;
    SceneDrawer _scene{SceneDrawer::Size::Screen};
};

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
    const auto liveWeather = weather::WeatherRefresher::fromConfig(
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
    if (options.desktop.on)
        return runDesktop(
            {engine, clock, [&] { runner.ensureScene(); }, [&] { return stopSignals.raised(); }},
            options.desktop, err);
    DebugUi debugUi(*window);
    WindowSurface surface(*window, debugUi);
    WindowDrawer drawer(debugUi);
    {
        FrameLoopDesc desc;
        desc.adaptScale = true;
        desc.presentOnlyChanges = true;
        desc.frameRate = options.desktop.fps;
        FrameLoop loop(engine, surface, clock, &drawer, desc);
        runner.ensureScene();
        loop.run([&] { return stopSignals.raised(); });
    }
    return 0;
}

} // namespace nimbrel::frontend
