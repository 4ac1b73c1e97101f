#include "platform/engine/Engine.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Collision.h"
#include "platform/engine/Graphics.h"
#include "platform/engine/TimeZone.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace nimbrel {

namespace {
constexpr std::string_view ORIENTATION_NAMES[] = {"unknown",        "portrait",        "portrait-upside-down",
                                                  "landscape-left", "landscape-right", "auto-rotation"};

} // namespace

std::string_view orientationName(ScreenOrientation o) {
    const int i = static_cast<int>(o);
    return (i >= 0 && i < 6) ? ORIENTATION_NAMES[i] : "unknown";
}

bool parseOrientation(std::string_view name, ScreenOrientation& out) {
    for (int i = 0; i < 6; ++i)
        if (ORIENTATION_NAMES[i] == name) {
            out = static_cast<ScreenOrientation>(i);
            return true;
        }
    return false;
}

Quality::Quality() : _names{"Low", "Medium", "High", "Ultra"} {}

void Quality::setLevel(int index, bool applyExpensiveChanges) {
    const int last = static_cast<int>(_names.size()) - 1;
    _level = index < 0 ? 0 : (index > last ? last : index);
    _lastApplyExpensive = applyExpensiveChanges;
    ++_sets;
}

bool Screen::setResolution(int width, int height, bool fullScreen) {
    if (width <= 0 || height <= 0) return false;
    _width = width;
    _height = height;
    _fullScreen = fullScreen;
    ++_resolutionSets;
    return true;
}

void WaitForEndOfFrame::await_suspend(Routine::Handle h) {
    h.promise().progress = Routine::Progress::Waiting;
    h.promise().engine->queueEndOfFrame(h);
}

Engine::Engine(const EngineDesc& desc)
    : _random(desc.seed), _log(desc.logCapacity), _clock(desc.clock), _targetFrameRate(desc.targetFrameRate),
      _locale(desc.locale) {
    _time.fixedDeltaTime = desc.fixedDeltaTime;
    _screen.setDevice(desc.screenWidth, desc.screenHeight, desc.orientation);
    _routines.reserve(16);
    _endOfFrame.reserve(16);
    _resuming.reserve(16);
}

Engine::~Engine() {
    for (auto& r : _routines)
        if (r.handle) r.handle.destroy();
    _routines.clear();
}

bool Engine::guarded(const std::function<void()>& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        _log.error(e.what());
    } catch (...) {
        _log.error("unknown error");
    }
    return false;
}

template <class F>
void Engine::callMoment(Component& c, F&& f) {
    try {
        f(c);
    } catch (const std::exception& e) {
        _log.error(e.what());
    } catch (...) {
        _log.error("unknown error");
    }
}

// --- objects -----------------------------------------------------------------------------

SceneObject& Engine::createObject(std::string name, SceneObject* parent) {
    auto o = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject& ref = *o;
    if (parent) ref.node().setParent(&parent->node(), false);
    if (_started) {
        _scene._pending.push_back(std::move(o));
    } else {
        ref._adopted = true;
        _scene._objects.push_back(std::move(o));
    }
    return ref;
}

SceneObject& Engine::createTemplate(std::string name) {
    auto o = std::make_unique<SceneObject>(*this, std::move(name));
    o->_template = true;
    SceneObject& ref = *o;
    _scene._templates.push_back(std::move(o));
    return ref;
}

Component& Engine::addComponent(SceneObject& object, std::unique_ptr<Component> c) {
    c->_object = &object;
    Component& ref = *c;
    object._components.push_back(std::move(c));
    if (_started && !object._template && object.activeInHierarchy()) {
        ref._created = true;
        callMoment(ref, [](Component& x) { x.onCreate(); });
        if (ref._enabled && object.activeInHierarchy()) deliverEnable(ref);
    }
    return ref;
}

void Engine::cloneTree(const SceneObject& original, SceneObject* parent,
                       std::vector<std::unique_ptr<SceneObject>>& out) {
    auto o = std::make_unique<SceneObject>(*this, original.name());
    o->_tag = original._tag;
    o->_active = original._active;
    if (parent) o->node().setParent(&parent->node(), false);
    o->node().setLocalPosition(original.node().localPosition());
    o->node().setLocalRotation(original.node().localRotation());
    o->node().setLocalScale(original.node().localScale());
    for (const auto& c : original._components) {
        std::unique_ptr<Component> copy = c->type().create();
        for (const FieldInfo& f : c->type().fields->all())
            if (f.copy) f.copy(*copy, *c);
        copy->_enabled = c->_enabled;
        copy->_object = o.get();
        o->_components.push_back(std::move(copy));
    }
    SceneObject* raw = o.get();
    out.push_back(std::move(o));
    for (const Node* child : original.node().children())
        cloneTree(child->object(), raw, out);
}

SceneObject& Engine::instantiate(const SceneObject& original, Vec3 position, Quat rotation) {
    std::vector<std::unique_ptr<SceneObject>> made;
    cloneTree(original, nullptr, made);
    SceneObject& root = *made.front();
    root.node().setPosition(position);
    root.node().setRotation(rotation);
    std::vector<std::unique_ptr<SceneObject>>& into = _started ? _scene._pending : _scene._objects;
    for (auto& o : made) {
        o->_adopted = !_started;
        into.push_back(std::move(o));
    }
    if (_started && root.activeInHierarchy()) enableTree(root);
    return root;
}

void Engine::destroy(SceneObject& object) {
    if (object._template || object._destroyed) return;
    object._destroyed = true;
    for (Node* child : object.node().children())
        destroy(child->object());
    _anyDestroyed = true;
    if (!_inFrame) removeDestroyed();
}

// --- moments -----------------------------------------------------------------------------

void Engine::create(SceneObject& o) {
    for (size_t i = 0; i < o._components.size(); ++i) {
        Component& c = *o._components[i];
        if (c._created) continue;
        c._created = true;
        callMoment(c, [](Component& x) { x.onCreate(); });
    }
}

void Engine::deliverEnable(Component& c) {
    if (c._enableDelivered) return;
    c._enableDelivered = true;
    callMoment(c, [](Component& x) { x.onEnable(); });
}

void Engine::deliverDisable(Component& c) {
    if (!c._enableDelivered) return;
    c._enableDelivered = false;
    callMoment(c, [](Component& x) { x.onDisable(); });
}

void Engine::enableTree(SceneObject& o) {
    if (!o.activeInHierarchy() || o._destroyed) return;
    create(o);
    for (size_t i = 0; i < o._components.size(); ++i) {
        Component& c = *o._components[i];
        if (c._enabled && o.activeInHierarchy()) deliverEnable(c);
    }
    for (Node* child : std::vector<Node*>(o.node().children()))
        enableTree(child->object());
}

void Engine::disableTree(SceneObject& o) {
    for (size_t i = 0; i < o._components.size(); ++i)
        deliverDisable(*o._components[i]);
    killRoutinesOf(o);
    for (Node* child : std::vector<Node*>(o.node().children()))
        disableTree(child->object());
}

void Engine::activityChanged(SceneObject& object, bool wasActiveInHierarchy) {
    if (!_started || object._template) return;
    const bool now = object.activeInHierarchy();
    if (now && !wasActiveInHierarchy)
        enableTree(object);
    else if (!now && wasActiveInHierarchy)
        disableTree(object);
}

void Engine::componentEnabledChanged(Component& c, bool wasEnabled) {
    if (!_started || !c._object || c._object->_template || !c._object->activeInHierarchy()) return;
    if (c._enabled && !wasEnabled) {
        if (!c._created) {
            c._created = true;
            callMoment(c, [](Component& x) { x.onCreate(); });
        }
        deliverEnable(c);
    } else if (!c._enabled && wasEnabled) {
        deliverDisable(c);
    }
}

void Engine::startScene() {
    if (_started) return;
    _started = true;
    const size_t n = _scene._objects.size();
    for (size_t i = 0; i < n; ++i) {
        SceneObject& o = *_scene._objects[i];
        if (o.activeInHierarchy()) create(o);
    }
    for (size_t i = 0; i < n; ++i) {
        SceneObject& o = *_scene._objects[i];
        if (!o.activeInHierarchy() || o._destroyed) continue;
        for (size_t j = 0; j < o._components.size(); ++j) {
            Component& c = *o._components[j];
            if (c._enabled && c._created && o.activeInHierarchy()) deliverEnable(c);
        }
    }
}

template <class F>
void Engine::forEachLive(F&& f) {
    // Index loops: a moment may create objects (they wait in _pending) or add components.
    for (size_t i = 0; i < _scene._objects.size(); ++i) {
        SceneObject& o = *_scene._objects[i];
        if (o._destroyed || !o.activeInHierarchy()) continue;
        for (size_t j = 0; j < o._components.size(); ++j) {
            Component& c = *o._components[j];
            if (c._enabled && c._started && c._enableDelivered) callMoment(c, f);
        }
    }
}

void Engine::setNow(DateTime t) {
    _clock = t;
    _clockRemainderMs = 0.0;
    syncInstantToWall();
}

void Engine::setDeviceClock(DeviceClock* clock) {
    _deviceClock = clock;
    _deviceClockZone = clock ? clock->zone() : nullptr;
    if (!clock) {
        syncInstantToWall();
        return;
    }
    const ClockReading r = clock->read();
    _clock = r.wall;
    _clockUtcMs = r.utcMs;
    _clockRemainderMs = 0.0;
}

void Engine::setDeviceZone(std::shared_ptr<const TimeZone> zone) {
    _deviceZone = std::move(zone);
    // A device clock's reading already holds its instant; the scripted clock's wall reading
    // stays what it was and stands for another instant in the new zone.
    if (!_deviceClock) syncInstantToWall();
}

const TimeZone* Engine::deviceZone() const {
    return _deviceZone ? _deviceZone.get() : _deviceClockZone.get();
}

void Engine::syncInstantToWall() {
    const TimeZone* zone = deviceZone();
    _clockUtcMs = zone ? std::optional<int64_t>(zone->toUtc(_clock)) : std::nullopt;
}

void Engine::advanceClock(float dt) {
    if (_deviceClock) {
        const ClockReading r = _deviceClock->read();
        _clock = r.wall;
        _clockUtcMs = r.utcMs;
        return;
    }
    // The scripted clock keeps sub-millisecond remainders so that 1/60 s frames do not drift.
    _clockRemainderMs += static_cast<double>(dt) * 1000.0;
    const double wholeMs = std::floor(_clockRemainderMs);
    _clockRemainderMs -= wholeMs;
    const auto step = static_cast<int64_t>(wholeMs);
    // With a known zone the instant is what moves; the wall clock is read from it, so it jumps
    // by an hour at a daylight saving change as a real device's does.
    const TimeZone* zone = deviceZone();
    if (zone && _clockUtcMs) {
        *_clockUtcMs += step;
        _clock = zone->toWall(*_clockUtcMs);
    } else {
        _clock = _clock.addMilliseconds(step);
    }
}

void Engine::frame(float dt) {
    if (!_started) startScene();
    for (auto& hook : _beforeFrame)
        guarded(hook);

    _inFrame = true;
    _time.deltaTime = dt;
    _time.frameDeltaTime = dt;
    _time.time += dt;
    ++_time.frameCount;
    advanceClock(dt);
    _graphics.beginFrame();

    // Objects made during the previous frame join this one.
    if (!_scene._pending.empty()) {
        for (auto& o : _scene._pending) {
            o->_adopted = true;
            _scene._objects.push_back(std::move(o));
        }
        _scene._pending.clear();
    }

    for (size_t i = 0; i < _scene._objects.size(); ++i) {
        SceneObject& o = *_scene._objects[i];
        if (o._destroyed || !o.activeInHierarchy()) continue;
        for (size_t j = 0; j < o._components.size(); ++j) {
            Component& c = *o._components[j];
            if (c._enabled && c._enableDelivered && !c._started) {
                c._started = true;
                callMoment(c, [](Component& x) { x.onStart(); });
            }
        }
    }

    _physicsAccumulator += std::min(static_cast<double>(dt), static_cast<double>(_time.maximumDeltaTime));
    const double step = _time.fixedDeltaTime;
    if (step > 0.0) {
        while (_physicsAccumulator + 1e-9 >= step) {
            _physicsAccumulator -= step;
            _time.deltaTime = _time.fixedDeltaTime;
            forEachLive([](Component& c) { c.onPhysicsStep(); });
        }
        if (_physicsAccumulator < 0.0) _physicsAccumulator = 0.0;
    }
    _time.deltaTime = dt;

    forEachLive([](Component& c) { c.onFrame(); });
    forEachLive([](Component& c) { c.onLateFrame(); });

    if (_renderHook)
        guarded([&] { _renderHook(*this); });
    else
        runImageFiltersHeadless();

    _overlay.beginFrame();
    forEachLive([](Component& c) { c.onOverlay(); });

    runEndOfFrame();
    _inFrame = false;
    if (_anyDestroyed) removeDestroyed();
}

void Engine::runImageFiltersHeadless() {
    Camera* cam = mainCamera();
    if (!cam) return;
    HeadlessImages& images = _headlessImages;
    const int w = _screen.width(), h = _screen.height();
    images.source.setSize(w, h);
    images.middle.setSize(w, h);
    images.screen.setSize(w, h);
    RenderTexture* src = &images.source;
    SceneObject& o = cam->object();
    // Filters chain: each one's destination is the next one's source; the last draws to the screen.
    size_t count = 0;
    for (const auto& c : o._components)
        if (c->filtersImage() && c->_started && c->isActiveAndEnabled()) ++count;
    size_t k = 0;
    for (size_t j = 0; j < o._components.size(); ++j) {
        Component& c = *o._components[j];
        if (!c.filtersImage() || !c._started || !c.isActiveAndEnabled()) continue;
        ++k;
        RenderTexture* dst =
            k == count ? &images.screen : (src == &images.source ? &images.middle : &images.source);
        callMoment(c, [&](Component& x) { x.onFinishedImage(*src, *dst); });
        src = dst;
    }
}

void Engine::deliverCollision(SceneObject& object, const Collision& collision) {
    if (object._destroyed || object._template || !object.activeInHierarchy()) return;
    for (size_t j = 0; j < object._components.size(); ++j) {
        Component& c = *object._components[j];
        if (c._enabled && c._enableDelivered) callMoment(c, [&](Component& x) { x.onCollision(collision); });
    }
}

// --- routines ----------------------------------------------------------------------------

uint64_t Engine::startRoutine(Component& owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return 0;
    const uint64_t id = _nextRoutineId++;
    h.promise().engine = this;
    h.promise().owner = &owner;
    _routines.push_back({id, h, &owner.object()});
    resumeRoutine(h);
    return id;
}

Routine::Progress Engine::routineProgress(uint64_t id) const {
    for (const auto& r : _routines)
        if (r.id == id) return r.handle.promise().progress;
    return Routine::Progress::Done;
}

size_t Engine::liveRoutines() const {
    return _routines.size();
}

void Engine::queueEndOfFrame(Routine::Handle h) {
    _endOfFrame.push_back(h);
}

void Engine::resumeRoutine(Routine::Handle h) {
    h.resume();
    // An error inside a routine ends it, like an error in a moment ends that moment.
    if (std::exception_ptr error = std::exchange(h.promise().error, nullptr)) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            _log.error(e.what());
        } catch (...) {
            _log.error("unknown error");
        }
    }
    if (h.done()) {
        std::erase_if(_routines, [&](const RoutineEntry& r) { return r.handle == h; });
        std::erase(_endOfFrame, h);
        h.destroy();
    }
}

void Engine::killRoutinesOf(const SceneObject& o) {
    for (auto it = _routines.begin(); it != _routines.end();) {
        if (it->owner == &o) {
            Routine::Handle h = it->handle;
            std::erase(_endOfFrame, h);
            std::replace(_resuming.begin(), _resuming.end(), h, Routine::Handle{});
            h.destroy();
            it = _routines.erase(it);
        } else {
            ++it;
        }
    }
}

void Engine::runEndOfFrame() {
    if (_endOfFrame.empty()) return;
    // A routine that waits again while being resumed is queued for the next frame's end.
    _resuming.swap(_endOfFrame);
    for (size_t i = 0; i < _resuming.size(); ++i) {
        Routine::Handle h = _resuming[i];
        if (h) resumeRoutine(h);
    }
    _resuming.clear();
}

void Engine::removeDestroyed() {
    _anyDestroyed = false;
    auto finish = [&](std::vector<std::unique_ptr<SceneObject>>& list) {
        for (auto& o : list) {
            if (!o->_destroyed) continue;
            for (auto& c : o->_components)
                deliverDisable(*c);
            for (auto& c : o->_components)
                if (c->_created) callMoment(*c, [](Component& x) { x.onDestroy(); });
            killRoutinesOf(*o);
        }
        std::erase_if(list, [](const std::unique_ptr<SceneObject>& o) { return o->_destroyed; });
    };
    finish(_scene._objects);
    finish(_scene._pending);
}

Camera* Engine::mainCamera() const {
    for (const auto& o : _scene._objects) {
        if (o->_destroyed || o->_tag != "MainCamera" || !o->activeInHierarchy()) continue;
        for (const auto& c : o->_components)
            if (auto* cam = dynamic_cast<Camera*>(c.get()); cam && cam->enabled()) return cam;
    }
    return nullptr;
}

} // namespace nimbrel
