// The main loop's side of `nimbrel ctl`: between two frames it takes the requests the control
// socket's thread has queued and answers them (status, pause, resume, refresh, reload,
// screenshot), so that the scene and GL are touched from the main thread alone. A request that
// does not read gets an error reply and changes nothing. With nothing asked, poll() costs an
// atomic load and, once a second, a look at the outputs' frame counts.
#pragma once

#include "frontend/loop/ControlSocket.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace nimbrel {
class DeviceClock;
class Engine;
} // namespace nimbrel
namespace nimbrel::render {
class SceneRenderer;
}
namespace nimbrel::weather {
class WeatherRefresher;
}

namespace nimbrel::frontend {

class FrameLoop;
class SceneDrawer;
class Surface;

/// What the front end shows, per output (a monitor, or the one window).
class ControlView {
public:
    virtual ~ControlView() = default;
    virtual size_t outputCount() const = 0;
    virtual std::string outputName(size_t i) const = 0;
    virtual int outputWidth(size_t i) const = 0;
    virtual int outputHeight(size_t i) const = 0;
    virtual int64_t outputPresented(size_t i) const = 0;
    /// Whether windows cover it (or the screen is blanked), so it draws nothing.
    virtual bool outputCovered(size_t i) const = 0;
    /// The scene's render size over the output's, as drawn now.
    virtual float renderScale() const = 0;
    /// The output's current picture, RGBA rows top first at its own size; false with `error`.
    virtual bool capture(size_t i, std::vector<uint8_t>& rgba, int& width, int& height,
                         std::string& error) = 0;
};

/// A front end of one surface drawn by a SceneDrawer: the window, GNOME's desktop picture.
class SurfaceView final : public ControlView {
public:
    SurfaceView(std::string name, Surface& surface, FrameLoop& loop, SceneDrawer& drawer)
        : _name(std::move(name)), _surface(surface), _loop(loop), _drawer(drawer) {}
    size_t outputCount() const override { return 1; }
    std::string outputName(size_t) const override { return _name; }
    int outputWidth(size_t) const override;
    int outputHeight(size_t) const override;
    int64_t outputPresented(size_t) const override;
    bool outputCovered(size_t) const override;
    float renderScale() const override;
    bool capture(size_t, std::vector<uint8_t>& rgba, int& width, int& height, std::string& error) override;

private:
    std::string _name;
    Surface& _surface;
    FrameLoop& _loop;
    SceneDrawer& _drawer;
};

/// The last picture a renderer drew, at the size it drew it; false with `error` before any.
bool readRendered(const render::SceneRenderer* renderer, std::vector<uint8_t>& rgba, int& width, int& height,
                  std::string& error);

struct ControlHooks {
    /// The live weather's refresher, or null (no place configured).
    std::function<weather::WeatherRefresher*()> refresher;
    /// Re-reads the preference and configuration files; "" or what did not read (the last good
    /// state then stays).
    std::function<std::string()> reload;
};

class ControlPanel {
public:
    /// None is owned; all outlive the panel. `mode` is "desktop" or "window".
    ControlPanel(ControlServer& server, Engine& engine, DeviceClock& clock, FrameLoop& loop,
                 ControlView& view, ControlHooks hooks, std::string mode, std::ostream& err);
    ~ControlPanel();

    /// Answers what waits; main thread, between frames.
    void poll();
    bool paused() const { return _paused; }

    /// The reply to one request line (and the picture that follows it); public for the tests.
    std::string answer(const std::string& line);

private:
    std::string status();
    std::string screenshot(const std::string& output);
    void sampleRates();
    double rate(size_t output, double now) const;

    ControlServer& _server;
    Engine& _engine;
    DeviceClock& _clock;
    FrameLoop& _loop;
    ControlView& _view;
    ControlHooks _hooks;
    std::string _mode;
    std::ostream& _err;
    bool _paused = false;
    ControlRequest _request;
    // Frames a second per output, measured over about a second.
    double _sampled = -1.0;
    std::vector<int64_t> _presentedAtSample;
    std::vector<double> _rates;
    bool _measured = false; ///< _rates hold a whole sample
};

/// The wallpaper's name for a condition code ("Clear", "Light rain"); "" for none.
std::string conditionName(int32_t code);

/// An instant as ISO 8601 in UTC, to the second: "2026-12-23T19:45:00Z".
std::string isoUtc(int64_t utcMs);

/// Opens the control socket for a run (`mode` "desktop" or "window"). Null when there is none:
/// no runtime folder or a folder not safe (said on `err`, the run goes on without it), or another
/// run answers there (`otherPid` set; the caller decides).
std::unique_ptr<ControlServer> openControl(const std::string& mode, std::ostream& err, pid_t& otherPid,
                                           std::string& otherMode);

} // namespace nimbrel::frontend
