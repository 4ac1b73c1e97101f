// `nimbrel run --desktop`: the wallpaper as the desktop's background, stepped by one FrameLoop
// over a DesktopSurface (one output per monitor). On X11 that is a desktop window per monitor,
// on a Wayland compositor with the wlroots layer shell a background layer surface per output;
// on GNOME, whose shell lets no program draw its background, a still of the live scene the size
// of its screen is rendered every few minutes and set as the desktop picture. Another Wayland compositor
// without the layer shell (weston) is refused with a message. The frame rate is --fps or the engine's, capped
// on battery power. Main thread.
#pragma once

#include "frontend/loop/Control.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace nimbrel {
class DeviceClock;
class Engine;
} // namespace nimbrel

namespace nimbrel::frontend {

struct DesktopOptions {
    bool on = false;             ///< --desktop
    bool root = false;           ///< --root: X11, into the root window's pixmap instead of windows
    bool pause = true;           ///< false: --no-pause, covered monitors keep drawing
    int fps = 0;                 ///< --fps over the engine's frame rate; 0: the engine's
    int batteryFps = 15;         ///< the frame-rate ceiling on battery power; 0: none
    std::string statsPath;       ///< --stats: per-monitor frame counts for tests and the curious
    double stillSeconds = 300.0; ///< how often the desktop picture is renewed where only a picture can be set
    std::string powerSupplies = "/sys/class/power_supply";
    /// nimbrel saver: a screen saver's or lock screen's picture, beside any desktop background
    /// (no control socket): into `saverWindow`, or without one onto a Wayland lock screen that
    /// hosts a background program through the layer shell.
    bool saver = false;
    unsigned long saverWindow = 0; ///< the X window a screen-saver daemon handed over; 0: none
    bool saverRoot = false;        ///< without a saverWindow: the X root window
};

/// What the live run has made ready: the engine with its host and preferences, the device
/// clock, how to start the scene and when to stop.
struct DesktopRun {
    Engine& engine;
    DeviceClock& clock;
    std::function<void()> startScene;
    std::function<bool()> stop;
    ControlServer* control = nullptr; ///< the control socket, answered between frames; null: none
    ControlHooks hooks;
};

/// Runs until a stop; the exit status (0, or 1 when no background can be drawn here).
int runDesktop(const DesktopRun& run, const DesktopOptions& options, std::ostream& err);

/// The desktop the session runs (XDG_CURRENT_DESKTOP, then the display variables): "gnome",
/// "wayland" (another compositor), "x11" or "" (none).
std::string sessionKind();

/// A window id as screen-saver daemons write it: decimal, or hexadecimal after 0x. Nothing for
/// any other text, 0, or a number beyond X's 29-bit ids.
std::optional<unsigned long> parseWindowId(const std::string& text);

} // namespace nimbrel::frontend
