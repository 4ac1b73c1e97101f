// The engine instance: the scene, its moments, time, the device clock, random numbers, the
// log, quality levels, the screen, the graphics device and deferred routines. Everything a
// component reaches of the world outside itself goes through here, so one engine with one
// script and seed always runs the same way. Single-threaded: every call is made on the main thread.
//
// Order of moments. startScene() runs, for every object built so far and in creation order,
// onCreate on each component of an active object, then onEnable on each enabled one. Each
// frame(dt) then runs:
//   1. before-frame hooks (the host delivers the events recorded since the last frame);
//   2. time: deltaTime = dt, time += dt, frame count + 1; the device clock is read when one is
//      set (setDeviceClock: the wall clock and the instant become that reading, so a suspend
//      or a clock change shows in the next frame), else the scripted clock moves by dt; the
//      graphics device forgets the previous frame's recorded copies;
//   3. objects created during the previous frame join the frame;
//   4. onStart, once, for each active and enabled component that has not started;
//   5. onPhysicsStep for each fixed step (fixedDeltaTime, default 0.02 s) that fits in the
//      time accumulated so far, at most maximumDeltaTime's worth per frame;
//   6. onFrame; 7. onLateFrame;
//   8. finished image: the render hook runs the cameras' image filters (onFinishedImage) and
//      then draws the scene with what they set; without a renderer the filters run on
//      placeholder images;
//   9. onOverlay (the overlay's labels of the previous frame are cleared first);
//  10. deferred routines waiting for the end of the frame resume, each once;
//  11. objects destroyed during the frame are removed (onDisable, then onDestroy); from the
//      moment of destroy() they receive no other moments.
// Within one moment components are called in scene order (objects in creation order, then
// components in the order they were added). A moment that raises an error is logged as an
// error and ends; the next component's moment runs as usual.
#pragma once

#include "platform/engine/DateTime.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/GraphicsDevice.h"
#include "platform/engine/Log.h"
#include "platform/engine/Overlay.h"
#include "platform/engine/Random.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Scene.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace nimbrel {

class Camera;
struct Collision;

enum class ScreenOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    AutoRotation = 5,
};

/// "portrait", "landscape-left", ... as the sim writes them.
std::string_view orientationName(ScreenOrientation o);
bool parseOrientation(std::string_view name, ScreenOrientation& out);

struct Time {
    float deltaTime = 0.0f;      ///< the current moment's step: the frame's, or fixedDeltaTime in physics
    float frameDeltaTime = 0.0f; ///< the whole frame's step
    double time = 0.0;           ///< seconds since the first frame began
    int64_t frameCount = 0;      ///< frames begun
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
};

class Quality {
public:
    Quality();
    const std::vector<std::string>& names() const { return _names; }
    int level() const { return _level; }
    /// Sets the level, clamped to the list; remembers the apply-expensive-changes flag.
    void setLevel(int index, bool applyExpensiveChanges);
    bool lastApplyExpensiveChanges() const { return _lastApplyExpensive; }
    int setCount() const { return _sets; }

private:
    std::vector<std::string> _names;
    int _level = 2;
    bool _lastApplyExpensive = false;
    int _sets = 0;
};

class Screen {
public:
    int width() const { return _width; }
    int height() const { return _height; }
    ScreenOrientation orientation() const { return _orientation; }
    bool fullScreen() const { return _fullScreen; }
    int resolutionSets() const { return _resolutionSets; }

    /// Sets the render resolution. A size that is not positive is refused (false).
    bool setResolution(int width, int height, bool fullScreen);
    /// Turns the screen (as a wallpaper asks the system to).
    void setOrientation(ScreenOrientation o) { _orientation = o; }
    /// The device itself changed: its size in pixels and how it is held.
    void setDevice(int width, int height, ScreenOrientation o) {
        _width = width;
        _height = height;
        _orientation = o;
    }

private:
    int _width = 1080;
    int _height = 1920;
    ScreenOrientation _orientation = ScreenOrientation::Portrait;
    bool _fullScreen = true;
    int _resolutionSets = 0;
};

/// Configuration of an engine instance.
struct EngineDesc {
    uint64_t seed = 1;
    DateTime clock = DateTime::fromFields(2026, 6, 21, 12, 0, 0);
    int screenWidth = 1080;
    int screenHeight = 1920;
    ScreenOrientation orientation = ScreenOrientation::Portrait;
    int targetFrameRate = 30;
    float fixedDeltaTime = 0.02f;
    size_t logCapacity = 0; ///< 0 keeps every line
    /// The device's locale for culture-sensitive texts, an ICU id ("de_DE"); empty: the
    /// process's current locale.
    std::string locale;
};

class Engine {
public:
    explicit Engine(const EngineDesc& desc = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Scene& scene() { return _scene; }
    const Scene& scene() const { return _scene; }
    const Time& time() const { return _time; }
    Time& time() { return _time; }
    Random& random() { return _random; }
    Log& log() { return _log; }
    Quality& quality() { return _quality; }
    const Quality& quality() const { return _quality; }
    Screen& screen() { return _screen; }
    const Screen& screen() const { return _screen; }
    GraphicsDevice& graphics() { return _graphics; }
    const GraphicsDevice& graphics() const { return _graphics; }
    /// The labels placed in the last overlay moment (cleared as the next one begins).
    Overlay& overlay() { return _overlay; }
    const Overlay& overlay() const { return _overlay; }

    /// The device's local wall clock.
    DateTime now() const { return _clock; }
    /// Sets the scripted clock's wall reading (with a device clock set, the next frame's
    /// reading replaces it).
    void setNow(DateTime t);

    /// The device's clock, read once per frame; not owned, it must outlive its use here. Null
    /// (the default) is the scripted clock: it starts at EngineDesc::clock and moves by each
    /// frame's dt, so headless runs are reproducible. Setting one reads it at once.
    void setDeviceClock(DeviceClock* clock);
    /// The device's time zone: the wall clock is read in it. Null (the default) leaves the
    /// zone to the device clock's own, or unknown.
    void setDeviceZone(std::shared_ptr<const TimeZone> zone);
    /// The zone set by setDeviceZone, else the device clock's zone; null when unknown.
    const TimeZone* deviceZone() const;
    /// The device's true instant (ms since 1970 UTC) when it is known: the device clock's
    /// instant at its last reading, or with only a zone, the scripted wall clock read in that
    /// zone (which then moves on by each frame's dt as a true clock does, through daylight
    /// saving changes). Nothing when neither a device clock nor a zone is set.
    std::optional<int64_t> nowUtcMilliseconds() const { return _clockUtcMs; }

    /// The device's locale id for culture-sensitive texts; empty: the process's current locale.
    const std::string& locale() const { return _locale; }

    int targetFrameRate() const { return _targetFrameRate; }
    void setTargetFrameRate(int fps) { _targetFrameRate = fps; }

    // --- objects -------------------------------------------------------------------------
    /// Creates an empty object. Before startScene it is part of the scene being built; in a
    /// running scene its components' creation and enable run at once and it joins the next frame.
    SceneObject& createObject(std::string name, SceneObject* parent = nullptr);
    /// Creates a template: an object that never runs and is only copied.
    SceneObject& createTemplate(std::string name);
    /// Copies a template (or any object) with its children and field values, at a world
    /// position and rotation. The copy is created at once and starts in the next frame.
    SceneObject& instantiate(const SceneObject& original, Vec3 position, Quat rotation);
    /// Marks an object and its children for removal at the end of the frame.
    void destroy(SceneObject& object);

    /// Adds a component to an object; in a running scene its creation and enable run at once.
    Component& addComponent(SceneObject& object, std::unique_ptr<Component> c);

    // --- running -------------------------------------------------------------------------
    /// Runs creation, then enable, for every object built so far. Once only.
    void startScene();
    bool sceneStarted() const { return _started; }
    /// Runs one frame of dt seconds (see the order at the top of this file).
    void frame(float dt);
    bool inFrame() const { return _inFrame; }

    /// Starts a deferred routine owned by a component: runs it up to its first wait at once.
    /// Returns an id for routineProgress.
    uint64_t startRoutine(Component& owner, Routine routine);
    Routine::Progress routineProgress(uint64_t id) const;
    /// Routines alive (started and not finished).
    size_t liveRoutines() const;

    /// The first enabled camera on an active object tagged "MainCamera", or null.
    Camera* mainCamera() const;

    /// Called at the start of every frame, before time moves (host event delivery).
    void addBeforeFrameHook(std::function<void()> hook) { _beforeFrame.push_back(std::move(hook)); }
    /// Replaces the finished-image moment (the renderer draws and runs the image filters).
    void setRenderHook(std::function<void(Engine&)> hook) { _renderHook = std::move(hook); }
    /// Runs the image filters of a camera's object on placeholder images (headless frames).
    void runImageFiltersHeadless();

    /// Platform services that components reach through the engine (the wallpaper host, ...).
    /// The engine does not own them; whoever sets one keeps it alive longer than the scene.
    template <class T>
    void setService(T* service) {
        for (auto& [type, ptr] : _services)
            if (type == std::type_index(typeid(T))) {
                ptr = service;
                return;
            }
        _services.emplace_back(std::type_index(typeid(T)), service);
    }
    template <class T>
    T* service() const {
        for (const auto& [type, ptr] : _services)
            if (type == std::type_index(typeid(T))) return static_cast<T*>(ptr);
        return nullptr;
    }

    /// Tells each enabled component of an active object about a contact (the physics side
    /// calls this; a component that raises is logged and the others still hear of it).
    void deliverCollision(SceneObject& object, const Collision& collision);

    /// Runs f, logging any error it raises as an error line; true when it did not raise.
    bool guarded(const std::function<void()>& f);

    // Called by SceneObject and Component when flags change.
    void activityChanged(SceneObject& object, bool wasActiveInHierarchy);
    void componentEnabledChanged(Component& c, bool wasEnabled);
    void queueEndOfFrame(Routine::Handle h);

private:
    template <class F>
    void callMoment(Component& c, F&& f);
    void create(SceneObject& o);
    void enableTree(SceneObject& o);
    void disableTree(SceneObject& o);
    void deliverEnable(Component& c);
    void deliverDisable(Component& c);
    void killRoutinesOf(const SceneObject& o);
    void runEndOfFrame();
    void resumeRoutine(Routine::Handle h);
    void removeDestroyed();
    void advanceClock(float dt);
    void syncInstantToWall();
    void cloneTree(const SceneObject& original, SceneObject* parent,
                   std::vector<std::unique_ptr<SceneObject>>& out);

    template <class F>
    void forEachLive(F&& f);

    struct RoutineEntry {
        uint64_t id;
        Routine::Handle handle;
        const SceneObject* owner;
    };

    Scene _scene;
    Time _time;
    Random _random;
    Log _log;
    Quality _quality;
    Screen _screen;
    GraphicsDevice _graphics{_scene};
    Overlay _overlay;
    DateTime _clock;
    std::optional<int64_t> _clockUtcMs;
    DeviceClock* _deviceClock = nullptr;
    std::shared_ptr<const TimeZone> _deviceZone;
    std::shared_ptr<const TimeZone> _deviceClockZone;
    int _targetFrameRate;
    std::string _locale;
    bool _started = false;
    bool _inFrame = false;
    bool _anyDestroyed = false;
    double _physicsAccumulator = 0.0;
    double _clockRemainderMs = 0.0;
    uint64_t _nextRoutineId = 1;
    std::vector<RoutineEntry> _routines;
    std::vector<Routine::Handle> _endOfFrame;
    std::vector<Routine::Handle> _resuming;
    std::vector<std::function<void()>> _beforeFrame;
    std::function<void(Engine&)> _renderHook;
    std::vector<std::pair<std::type_index, void*>> _services;
    // Placeholder images for frames without a renderer: image filters still run on them.
    struct HeadlessImages {
        RenderTexture source{"CameraImage"};
        RenderTexture middle{"FilterImage"};
        RenderTexture screen{"Screen"};
    };
    HeadlessImages _headlessImages;
};

} // namespace nimbrel
