#include "platform/host/WallpaperHost.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldCodecs.h"
#include "platform/engine/Log.h"

#include <cmath>

namespace nimbrel {

NIMBREL_DEFINE_COMPONENT(OffsetEmulator, "OffsetEmulator")

namespace {
FieldValue enabledOf(const OffsetEmulator& e) {
    return FieldValue::ofBool(e.enabled());
}
} // namespace

void OffsetEmulator::describe(Fields<OffsetEmulator>& f) {
    f.computed<&enabledOf>("enabled");
}

WallpaperHost::~WallpaperHost() {
    _watcher.stop();
}

void WallpaperHost::attach(Engine& engine) {
    _log = &engine.log();
    engine.setService<WallpaperHost>(this);
    engine.addBeforeFrameHook([this] { deliver(); });
}

// --- recording -------------------------------------------------------------------------------

void WallpaperHost::post(Pending p) {
    std::lock_guard lock(_mutex);
    _queue.push_back(std::move(p));
}

void WallpaperHost::postVisibilityChanged(bool isVisible) {
    Pending p;
    p.kind = Pending::Kind::Visibility;
    p.flag = isVisible;
    post(std::move(p));
}

void WallpaperHost::postOffsetsChanged(Vec2 offset, Vec2 offsetStep, glm::ivec2 pixelOffset) {
    Pending p;
    p.kind = Pending::Kind::Offsets;
    p.a = offset;
    p.b = offsetStep;
    p.pixels = pixelOffset;
    post(std::move(p));
}

void WallpaperHost::postIsPreviewChanged(bool isPreview) {
    Pending p;
    p.kind = Pending::Kind::Preview;
    p.flag = isPreview;
    post(std::move(p));
}

void WallpaperHost::postDesiredSizeChanged(int32_t width, int32_t height) {
    Pending p;
    p.kind = Pending::Kind::DesiredSize;
    p.pixels = {width, height};
    post(std::move(p));
}

void WallpaperHost::postPreferenceChanged(std::string key) {
    Pending p;
    p.kind = Pending::Kind::Preference;
    p.text = std::move(key);
    post(std::move(p));
}

void WallpaperHost::postPreferencesActivityTriggered() {
    Pending p;
    p.kind = Pending::Kind::PreferencesActivity;
    post(std::move(p));
}

void WallpaperHost::postCustomEvent(std::string name, std::string data) {
    Pending p;
    p.kind = Pending::Kind::Custom;
    p.text = std::move(name);
    p.data = std::move(data);
    post(std::move(p));
}

void WallpaperHost::postStoreContents(PreferenceMap contents) {
    Pending p;
    p.kind = Pending::Kind::StoreContents;
    p.contents = std::make_shared<PreferenceMap>(std::move(contents));
    // While no frame runs (a hidden surface) every reload would wait here as a full copy of
    // the store. Only the newest matters: delivery compares it with the store it replaces, so
    // each key that differs in the end is still raised once.
    std::lock_guard lock(_mutex);
    std::erase_if(_queue, [](const Pending& q) { return q.kind == Pending::Kind::StoreContents; });
    _queue.push_back(std::move(p));
}

void WallpaperHost::postStoreError(std::string message) {
    Pending p;
    p.kind = Pending::Kind::StoreError;
    p.text = std::move(message);
    post(std::move(p));
}

size_t WallpaperHost::pendingEvents() const {
    std::lock_guard lock(_mutex);
    return _queue.size();
}

// --- delivery ----------------------------------------------------------------------------------

void WallpaperHost::deliver() {
    if (!_delivering.empty()) return; // called from a handler: the outer delivery goes on
    {
        std::lock_guard lock(_mutex);
        if (_queue.empty()) return;
        _delivering.swap(_queue);
    }
    // Handlers may record new events (they wait for the next delivery) but never see the
    // list being delivered change under them.
    for (Pending& p : _delivering)
        deliverOne(p);
    _delivering.clear();
}

void WallpaperHost::deliverOne(Pending& p) {
    switch (p.kind) {
    case Pending::Kind::Visibility:
        visibilityChanged.raise(_log, p.flag);
        break;
    case Pending::Kind::Offsets:
        if (!std::isfinite(p.a.x) || !std::isfinite(p.a.y) || !std::isfinite(p.b.x) ||
            !std::isfinite(p.b.y)) {
            // The cameras follow the offset; a NaN there would leave them, and the picture, lost.
            if (_log)
                _log->warning(
                    "wallpaper offsets that are not finite numbers ignored: the last good ones stay");
            break;
        }
        _offset = p.a;
        offsetsChanged.raise(_log, p.a, p.b, p.pixels);
        break;
    case Pending::Kind::Preview:
        isPreviewChanged.raise(_log, p.flag);
        break;
    case Pending::Kind::DesiredSize:
        desiredSizeChanged.raise(_log, p.pixels.x, p.pixels.y);
        break;
    case Pending::Kind::Preference:
        preferenceChanged.raise(_log, p.text);
        break;
    case Pending::Kind::PreferencesActivity:
        preferencesActivityTriggered.raise(_log);
        break;
    case Pending::Kind::Custom:
        customEventReceived.raise(_log, p.text, p.data);
        break;
    case Pending::Kind::StoreContents: {
        _lastStoreError.clear();
        _changed.clear();
        diffPreferences(_store, *p.contents, _changed);
        if (_changed.empty()) break;
        _store.swap(*p.contents);
        for (const std::string& key : _changed)
            preferenceChanged.raise(_log, key);
        break;
    }
    case Pending::Kind::StoreError:
        if (p.text != _lastStoreError) {
            _lastStoreError = p.text;
            if (_log) _log->error("preferences not reloaded, the last good ones stay: " + p.text);
        }
        break;
    }
}

// --- the store -----------------------------------------------------------------------------------

template <class T>
const T* WallpaperHost::typed(std::string_view key, const char* readAs) const {
    const auto it = _store.find(key);
    if (it == _store.end()) return nullptr;
    if (const T* v = std::get_if<T>(&it->second)) return v;
    if (_log)
        _log->warning("preference \"" + std::string(key) + "\" is stored as " +
                      std::string(preferenceTypeName(typeOf(it->second))) + ", read as " + readAs +
                      ": the default is used");
    return nullptr;
}

bool WallpaperHost::getBool(std::string_view key, bool fallback) const {
    const bool* v = typed<bool>(key, "bool");
    return v ? *v : fallback;
}
int32_t WallpaperHost::getInt(std::string_view key, int32_t fallback) const {
    const int32_t* v = typed<int32_t>(key, "int");
    return v ? *v : fallback;
}
int64_t WallpaperHost::getLong(std::string_view key, int64_t fallback) const {
    const int64_t* v = typed<int64_t>(key, "long");
    return v ? *v : fallback;
}
float WallpaperHost::getFloat(std::string_view key, float fallback) const {
    const float* v = typed<float>(key, "float");
    return v ? *v : fallback;
}
std::string WallpaperHost::getString(std::string_view key, std::string_view fallback) const {
    const std::string* v = typed<std::string>(key, "string");
    return v ? *v : std::string(fallback);
}

void WallpaperHost::put(const std::string& key, PreferenceValue value, bool raise) {
    _store.insert_or_assign(key, std::move(value));
    if (raise) postPreferenceChanged(key);
}

void WallpaperHost::remove(const std::string& key, bool raise) {
    _store.erase(key);
    if (raise) postPreferenceChanged(key);
}

bool WallpaperHost::openFile(const std::string& path, bool watch, std::string& error) {
    _watcher.stop();
    _path = path;
    // Watch first, then read: a change that lands in between is read again by the watcher
    // and found equal, rather than missed. The file is read whether or not it can be watched.
    std::string watchError;
    if (watch && !_watcher.start(
                     path,
                     [this](PreferenceLoad load, PreferenceMap&& map, const std::string& message) {
                         if (load == PreferenceLoad::Failed)
                             postStoreError(message);
                         else
                             postStoreContents(std::move(map));
                     },
                     watchError)) {
        if (_log) _log->error("preference changes are not followed: " + watchError);
    } else if (watch && _watcher.mode() == PreferenceWatcher::Mode::Polling && _log) {
        _log->warning(_watcher.fallbackReason() + "; checking " + path + " every " +
                      std::to_string(PreferenceWatcher::POLL_MILLISECONDS) + " ms instead");
    }
    PreferenceMap contents;
    const bool loaded = loadPreferenceFile(path, contents, error) != PreferenceLoad::Failed;
    _store = std::move(contents);
    // A damaged file is reported once, here; the watcher stays on so that a repaired file is
    // picked up as soon as it is written.
    if (!loaded) _lastStoreError = error;
    return loaded;
}

} // namespace nimbrel
