#include "frontend/Live.h"

#include "frontend/DebugUi.h"
#include "frontend/Window.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/host/WallpaperHost.h"
#include "render/SceneRenderer.h"
#include "wallpaper/GatherFrame.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

namespace nimbrel::frontend {

namespace {

constexpr int HOME_PAGES = 5;
constexpr int DEFAULT_FRAME_RATE = 30;

ScreenOrientation orientationOf(int w, int h) {
    return h >= w ? ScreenOrientation::Portrait : ScreenOrientation::LandscapeLeft;
}

// The offset emulator is on while the camera's offset mode is.
bool offsetModeOn(Engine& e) {
    for (const auto& o : e.scene().objects())
        if (auto* em = o->getComponent<OffsetEmulator>(); em && em->isActiveAndEnabled()) return true;
    return false;
}

template <class Step>
void moveOffset(Engine& e, Step step) {
    auto* host = e.service<WallpaperHost>();
    if (!host || !offsetModeOn(e)) return;
    Vec2 o = host->offset();
    o.x = step(o.x);
    host->setOffset(o);
}

} // namespace

float offsetAfterDrag(float offset, float dx, int width) {
    if (width <= 0) return offset;
    return clamp01(offset - dx / static_cast<float>(width));
}

float offsetAfterArrow(float offset, int arrow, int pages) {
    if (pages < 2) return offset;
    return clamp01(offset + static_cast<float>(arrow) / static_cast<float>(pages - 1));
}

int runWindow(const LiveOptions& options, std::ostream& err) {
    std::string error;
    auto window = Window::create("Nimbrel", error);
    if (!window) {
        err << "cannot open the wallpaper's window: " << error << "\n";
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
    if (!options.prefsPath.empty()) {
        // Before the scene starts, so that its start-up load reads the stored preferences; a
        // file that does not load yet is reported and still watched.
        std::string prefsError;
        if (WallpaperHost* host = engine.service<WallpaperHost>();
            host && !host->openFile(options.prefsPath, true, prefsError))
            err << prefsError << "\n";
    }
    int fbw = window->framebufferWidth(), fbh = window->framebufferHeight();
    engine.screen().setDevice(fbw, fbh, orientationOf(fbw, fbh));
    runner.ensureScene();

    render::SceneRenderer renderer;
    auto frame = std::make_unique<FrameInputs>();
    DebugUi debugUi(*window);
    engine.setRenderHook([&](Engine& e) {
        if (window->visible()) {
            gatherFrame(e, *frame);
            renderer.render(*frame, std::max(e.screen().width(), 1), std::max(e.screen().height(), 1));
            renderer.present(fbw, fbh);
        }
        e.runImageFiltersHeadless();
    });
    bool visibilityReported = false;
    window->setEvents(WindowEvents{
        .visibilityChanged =
            [&](bool visible) {
                const std::string e =
                    runner.runCommand(visible ? "host visibility true" : "host visibility false");
                if (!e.empty() && !visibilityReported) {
                    visibilityReported = true;
                    err << "the host does not take visibility events yet: " << e << "\n";
                }
            },
        .dragged =
            [&](float dx) {
                if (debugUi.wantsMouse()) return; // dragging a slider, not the pages
                moveOffset(engine, [&](float o) { return offsetAfterDrag(o, dx, fbw); });
            },
        .arrowKey =
            [&](int step) {
                moveOffset(engine, [&](float o) { return offsetAfterArrow(o, step, HOME_PAGES); });
            },
    });

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    bool hidden = false;
    while (!window->shouldClose()) {
        if (!window->visible()) {
            // Minimised: one frame that draws nothing hands the scene the host's event, then
            // no frames at all; sleep until the event that restores the window.
            if (!hidden) {
                hidden = true;
                engine.frame(
                    std::clamp(std::chrono::duration<float>(Clock::now() - last).count(), 0.0f, 0.25f));
            }
            window->waitEvents(1.0);
            last = Clock::now();
            continue;
        }
        hidden = false;
        const auto begin = Clock::now();
        window->pollEvents();
        const int w = window->framebufferWidth(), h = window->framebufferHeight();
        if ((w != fbw || h != fbh) && w > 0 && h > 0) {
            fbw = w;
            fbh = h;
            engine.screen().setDevice(w, h, orientationOf(w, h));
        }
        const float dt = std::chrono::duration<float>(begin - last).count();
        last = begin;
        engine.frame(std::clamp(dt, 0.0f, 0.25f));
        debugUi.draw(engine, fbw, fbh);
        window->swapBuffers();
        const int fps = engine.targetFrameRate() > 0 ? engine.targetFrameRate() : DEFAULT_FRAME_RATE;
        std::this_thread::sleep_until(
            begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps)));
    }
    return 0;
}

} // namespace nimbrel::frontend
