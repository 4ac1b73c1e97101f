#include "frontend/run/Desktop.h"

#include "frontend/desktop/DesktopSurface.h"
#include "frontend/loop/FrameLoop.h"
#include "frontend/loop/Power.h"
#include "frontend/loop/SceneDrawer.h"
#include "frontend/run/GnomeScreen.h"
#ifdef NIMBREL_HAVE_WAYLAND
#include "frontend/wayland/WaylandDesktop.h"
#endif
#ifdef NIMBREL_HAVE_X11
#include "frontend/x11/X11Desktop.h"
#include "frontend/x11/X11Saver.h"
#endif
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Engine.h"
#include "render/GlContext.h"
#include "render/Image.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace nimbrel::frontend {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Battery power is looked at every few seconds; the ceiling follows it.
class PowerWatch {
public:
    PowerWatch(FrameLoop& loop, const DesktopOptions& o) : _loop(loop), _options(o) {}
    void check() {
        const double now = steadyNow();
        if (now - _checked < 5.0) return;
        _checked = now;
        _loop.setFrameRateCap(onBattery(_options.powerSupplies) ? _options.batteryFps : 0);
    }

private:
    FrameLoop& _loop;
    const DesktopOptions& _options;
    double _checked = -1e9;
};

// The monitors as `nimbrel ctl` sees them.
class DesktopView final : public ControlView {
public:
    DesktopView(Engine& engine, DesktopSurface& surface, DesktopDrawer& drawer)
        : _engine(engine), _surface(surface), _drawer(drawer) {}
    size_t outputCount() const override { return _surface.outputCount(); }
    std::string outputName(size_t i) const override { return _surface.output(i).name; }
    int outputWidth(size_t i) const override { return _surface.output(i).rect.width; }
    int outputHeight(size_t i) const override { return _surface.output(i).rect.height; }
    int64_t outputPresented(size_t i) const override { return _surface.output(i).presented; }
    bool outputCovered(size_t i) const override { return !_surface.outputShown(i); }
    float renderScale() const override {
        return _surface.width() > 0
                   ? static_cast<float>(_engine.screen().width()) / static_cast<float>(_surface.width())
                   : 1.0f;
    }
    bool capture(size_t i, std::vector<uint8_t>& rgba, int& width, int& height, std::string& error) override {
        // A screenshot is of the monitor's own pixels, whatever size the frames are drawn at.
        const PixelRect& r = _surface.output(i).rect;
        return readRendered(_drawer.viewAtSize(_surface.output(i).name, r.width, r.height), rgba, width,
                            height, error);
    }

private:
    Engine& _engine;
    DesktopSurface& _surface;
    DesktopDrawer& _drawer;
};

std::unique_ptr<ControlPanel> panelFor(const DesktopRun& run, FrameLoop& loop, ControlView& view,
                                       std::ostream& err) {
    if (!run.control) return nullptr;
    return std::make_unique<ControlPanel>(*run.control, run.engine, run.clock, loop, view, run.hooks,
                                          "desktop", err);
}

FrameLoopDesc loopDesc(const DesktopOptions& o) {
    FrameLoopDesc desc;
    desc.frameRate = o.fps;
    // While every monitor is covered the loop only waits on the display's events; a longer
    // sleep keeps the process near idle and a stop is still heard within a quarter second.
    desc.longestSleep = 0.25;
    return desc;
}

#if defined(NIMBREL_HAVE_X11) || defined(NIMBREL_HAVE_WAYLAND)
int runBackground(const DesktopRun& run, const DesktopOptions& options,
                  std::unique_ptr<DesktopSurface> surface, const std::string& error, std::ostream& err) {
    if (!surface) {
        err << "cannot make the desktop background: " << error << "\n";
        return 1;
    }
    surface->setStatsPath(options.statsPath);
    DesktopDrawer drawer;
    // A background is on show all day beside the user's work: a sky that does not move costs
    // nothing between its changes, and a moving one is drawn smaller rather than late or at
    // more than a core's worth of a software rasteriser's threads.
    FrameLoopDesc desc = loopDesc(options);
    desc.presentOnlyChanges = true;
    desc.adaptScale = true;
    desc.frameCores = 1.0;
    FrameLoop loop(run.engine, *surface, run.clock, &drawer, desc);
    PowerWatch power(loop, options);
    DesktopView view(run.engine, *surface, drawer);
    const auto panel = panelFor(run, loop, view, err);
    run.startScene();
    loop.run([&] {
        power.check();
        if (panel) panel->poll();
        return run.stop();
    });
    // A screen saver's window that goes is the end of its turn, not news.
    if (surface->closeRequested() && !options.saver)
        err << "the compositor went away: the desktop background stops\n";
    return 0;
}
#endif

bool runProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The desktop picture is the screen's size, followed at each still so that a monitor plugged in
// gets its part. A layout that cannot be read leaves the last one in force; before any, a
// common monitor's size.
class StillSize {
public:
    const ScreenSize& next(std::ostream& err) {
        ScreenSize now;
        std::string error;
        if (!gnomeScreen(now, error)) {
            if (error != _problem)
                err << "cannot read the monitors' layout from GNOME (" << error
                    << "): the desktop picture is " << _size.width << "x" << _size.height << "\n";
            _problem = error;
            return _size;
        }
        _problem.clear();
        if (!_known || now.width != _size.width || now.height != _size.height ||
            now.monitors != _size.monitors)
            err << "the desktop picture is " << now.width << "x" << now.height << ", the screen of "
                << now.monitors << (now.monitors == 1 ? " monitor" : " monitors side by side") << "\n";
        _size = now;
        _known = true;
        return _size;
    }

private:
    ScreenSize _size{1920, 1080, 1};
    bool _known = false;
    std::string _problem;
};

// GNOME draws its own background and lets no client draw under its windows, so the live scene
// becomes its desktop picture: a still every few minutes, written to alternating files (the
// shell reloads only a new address) and set for the light and the dark style alike. The desktop
// portal's wallpaper interface is no way round gsettings: its URI call takes no file address, and
// the portal may ask the user through a preview whatever it is told, which a picture renewed
// every few minutes cannot wait for.
int runPictureFallback(const DesktopRun& run, const DesktopOptions& options, std::ostream& err) {
    std::string error;
    auto context = render::HeadlessContext::create(error);
    if (!context) {
        err << "cannot render the desktop picture: " << error << "\n";
        return 1;
    }
    std::string cache = env("XDG_CACHE_HOME");
    if (cache.empty()) cache = env("HOME") + "/.cache";
    const std::filesystem::path folder = std::filesystem::path(cache) / "nimbrel";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    SceneDrawer drawer(SceneDrawer::Size::Surface);
    StillSize screen;
    const ScreenSize& size = screen.next(err); // follows each next()
    HeadlessSurface surface(drawer, size.width, size.height);
    FrameLoop loop(run.engine, surface, run.clock, &drawer, loopDesc(options));
    SurfaceView view("picture", surface, loop, drawer);
    const auto panel = panelFor(run, loop, view, err);
    auto serve = [&] {
        if (panel) panel->poll();
        return run.stop();
    };
    run.startScene();
    err << "GNOME draws its own desktop background: the live scene is set as the desktop picture every "
        << options.stillSeconds << " s\n";
    int still = 0;
    while (!run.stop()) {
        if (still > 0) {
            screen.next(err);
            surface.resize(size.width, size.height);
        }
        // A few frames first, so that fades and particles are under way in the picture.
        const int64_t target = loop.presented() + 8;
        while (loop.presented() < target && !serve())
            std::this_thread::sleep_for(std::chrono::duration<double>(std::min(loop.step(), 0.05)));
        const std::string path = (folder / ("desktop-" + std::to_string(still % 2) + ".png")).string();
        ++still;
        if (!render::writeFile(path, render::encodePng(surface.pixels(), surface.width(), surface.height()),
                               error)) {
            err << "cannot write the desktop picture: " << error << "\n";
        } else {
            const std::string uri = "file://" + path;
            std::vector<std::pair<std::string, std::string>> keys = {{"picture-uri", uri},
                                                                     {"picture-uri-dark", uri}};
            // One picture across the monitors, each showing its part, rather than all of it on each.
            if (size.monitors > 1) keys.emplace_back("picture-options", "spanned");
            for (const auto& [key, value] : keys)
                if (!runProgram({"gsettings", "set", "org.gnome.desktop.background", key, value}))
                    err << "gsettings could not set org.gnome.desktop.background " << key << "\n";
        }
        const double until = steadyNow() + options.stillSeconds;
        while (!serve() && steadyNow() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

} // namespace

std::optional<unsigned long> parseWindowId(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    unsigned long id = 0;
    const auto [end, ec] = std::from_chars(first, last, id, hex ? 16 : 10);
    if (first == last || ec != std::errc() || end != last || id == 0 || id > 0x1FFFFFFFul)
        return std::nullopt;
    return id;
}

std::string sessionKind() {
    std::string desktop = env("XDG_CURRENT_DESKTOP");
    std::transform(desktop.begin(), desktop.end(), desktop.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (desktop.find("gnome") != std::string::npos) return "gnome";
    if (!env("WAYLAND_DISPLAY").empty()) return "wayland";
    if (!env("DISPLAY").empty()) return "x11";
    return "";
}

int runDesktop(const DesktopRun& run, const DesktopOptions& options, std::ostream& err) {
    const std::string kind = sessionKind();
    std::string error;
    if (options.saver && (options.saverWindow || options.saverRoot)) {
#ifdef NIMBREL_HAVE_X11
        bool badWindow = false;
        auto saver = openX11Saver(options.saverWindow, badWindow, error);
        if (!saver) {
            err << "cannot draw the screen saver: " << error << "\n";
            return badWindow ? 2 : 1;
        }
        return runBackground(run, options, std::move(saver), error, err);
#else
        err << "cannot draw the screen saver: this nimbrel was built without X11 (NIMBREL_X11=OFF)\n";
        return 1;
#endif
    }
    // A lock screen's background program is a layer-shell client of the locker's own display.
    if (options.saver) {
#ifdef NIMBREL_HAVE_WAYLAND
        return runBackground(run, options, openWaylandDesktop(options.pause, error), error, err);
#else
        err << "cannot draw the lock screen's background: this nimbrel was built without Wayland "
               "(NIMBREL_WAYLAND=OFF)\n";
        return 1;
#endif
    }
    // A compositor with the layer shell gets layer surfaces, whatever the session calls itself;
    // GNOME's has none and gets the desktop picture.
    if (!env("WAYLAND_DISPLAY").empty()) {
#ifdef NIMBREL_HAVE_WAYLAND
        bool connected = false;
        const std::string problem = waylandLayerShellProblem(connected);
        if (problem.empty())
            return runBackground(run, options, openWaylandDesktop(options.pause, error), error, err);
#else
        const std::string problem =
            "this nimbrel was built without the Wayland background (NIMBREL_WAYLAND=OFF)";
#endif
        if (kind != "gnome") {
            err << "cannot make the desktop background: " << problem << "\n";
            return 1;
        }
    }
    if (kind == "gnome") return runPictureFallback(run, options, err);
#ifdef NIMBREL_HAVE_X11
    return runBackground(run, options, openX11Desktop(options.pause, options.root, error), error, err);
#else
    err << "cannot make the desktop background: this nimbrel was built without the X11 background "
           "(NIMBREL_X11=OFF)\n";
    return 1;
#endif
}

} // namespace nimbrel::frontend
