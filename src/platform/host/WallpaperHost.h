// The live-wallpaper host: the bridge between the system's wallpaper service and the scene.
// It owns the preference store (typed reads with defaults), the current wallpaper offset (the
// home-screen page, 0 at the first page and 1 at the last) and the host's seven events.
//
// Events are recorded as they arrive, from any thread (the file watcher, a window's input,
// the sim), and delivered on the main thread by deliver(), which the engine runs between
// frames as a before-frame hook; so no handler needs a lock. The store is read and written
// on the main thread only: a changed file is handed over as a whole through the same queue,
// and on delivery the host swaps it in, compares it with what it held and raises
// preference-changed for each key added, changed or removed, after the new value is stored.
//
// Components reach the host through engine.service<WallpaperHost>(); attach() sets that up.
// It does not know the wallpaper's keys: that is the preference bridge's business.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/host/HostEvent.h"
#include "platform/host/PreferenceFile.h"
#include "platform/host/PreferenceWatcher.h"
#include "platform/host/Preferences.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

class Engine;
class Log;

class WallpaperHost {
public:
    WallpaperHost() = default;
    ~WallpaperHost();
    WallpaperHost(const WallpaperHost&) = delete;
    WallpaperHost& operator=(const WallpaperHost&) = delete;

    /// Becomes the engine's WallpaperHost service, delivers before each frame, logs there.
    /// The host must outlive the engine's last frame.
    void attach(Engine& engine);

    // --- events (subscribe and raise on the main thread) --------------------------------
    HostEvent<bool> visibilityChanged;
    HostEvent<Vec2, Vec2, glm::ivec2> offsetsChanged; ///< offset, offset step, pixel offset
    HostEvent<bool> isPreviewChanged;
    HostEvent<int32_t, int32_t> desiredSizeChanged;
    HostEvent<const std::string&> preferenceChanged;
    HostEvent<> preferencesActivityTriggered;
    HostEvent<const std::string&, const std::string&> customEventReceived; ///< name, data

    // --- recording (any thread) ------------------------------------------------------------
    void postVisibilityChanged(bool isVisible);
    /// Also makes `offset` the current wallpaper offset when it is delivered.
    void postOffsetsChanged(Vec2 offset, Vec2 offsetStep, glm::ivec2 pixelOffset);
    void postIsPreviewChanged(bool isPreview);
    void postDesiredSizeChanged(int32_t width, int32_t height);
    /// Only the event: the value must already be in the store when it is delivered.
    void postPreferenceChanged(std::string key);
    void postPreferencesActivityTriggered();
    void postCustomEvent(std::string name, std::string data);
    /// New contents of the whole store (the file was read again); replaces any contents still
    /// waiting, which move to the end of the queue.
    void postStoreContents(PreferenceMap contents);
    /// The file could not be read; logged once per distinct message, the store stays.
    void postStoreError(std::string message);

    /// Main thread, between frames: delivers everything recorded so far, in arrival order.
    void deliver();
    /// Events recorded and not yet delivered.
    size_t pendingEvents() const;

    // --- the store (main thread) -----------------------------------------------------------
    /// Typed reads: the stored value, or `fallback` when the key is absent or holds another
    /// type (that is logged as a warning: the Android side wrote the key with a wrong type).
    bool getBool(std::string_view key, bool fallback) const;
    int32_t getInt(std::string_view key, int32_t fallback) const;
    int64_t getLong(std::string_view key, int64_t fallback) const;
    float getFloat(std::string_view key, float fallback) const;
    std::string getString(std::string_view key, std::string_view fallback) const;
    bool contains(std::string_view key) const { return _store.find(key) != _store.end(); }
    const PreferenceMap& preferences() const { return _store; }

    /// Stores a value; with `raise`, also records preference-changed for the key.
    void put(const std::string& key, PreferenceValue value, bool raise);
    /// Removes a key; with `raise`, also records preference-changed for it.
    void remove(const std::string& key, bool raise);
    /// Replaces the whole store without events (before the scene exists).
    void replaceStore(PreferenceMap contents) { _store = std::move(contents); }

    /// Loads the store from the Android-written file and, with `watch`, follows its changes.
    /// A missing file is an empty store. A file that does not load leaves the store empty and
    /// returns false with `error` (for the caller to log); the watcher still follows it. The
    /// file is read even where it cannot be watched with inotify (then it is polled, and the
    /// log says why).
    bool openFile(const std::string& path, bool watch, std::string& error);
    const std::string& filePath() const { return _path; }
    bool watching() const { return _watcher.running(); }

    // --- offset --------------------------------------------------------------------------
    /// The current wallpaper offset (horizontal, vertical), fractions.
    Vec2 offset() const { return _offset; }
    void setOffset(Vec2 offset) { _offset = offset; }

private:
    struct Pending {
        enum class Kind {
            Visibility,
            Offsets,
            Preview,
            DesiredSize,
            Preference,
            PreferencesActivity,
            Custom,
            StoreContents,
            StoreError,
        };
        Kind kind = Kind::Visibility;
        bool flag = false;
        Vec2 a{0.0f}, b{0.0f};
        glm::ivec2 pixels{0};
        std::string text, data;
        std::shared_ptr<PreferenceMap> contents;
    };
    void post(Pending p);
    void deliverOne(Pending& p);
    template <class T>
    const T* typed(std::string_view key, const char* readAs) const;

    Log* _log = nullptr;
    PreferenceMap _store;
    Vec2 _offset{0.0f, 0.0f};
    std::string _path;
    std::string _lastStoreError;
    std::vector<std::string> _changed; // reused by each store swap

    mutable std::mutex _mutex; // guards _queue only
    std::vector<Pending> _queue;
    std::vector<Pending> _delivering;

    PreferenceWatcher _watcher; // last: stops before the rest goes
};

/// Turns the user's horizontal swipes into wallpaper offsets where the launcher reports none.
/// The camera switches it on and off with the offset mode (its enabled flag).
class OffsetEmulator : public Component {
    NIMBREL_COMPONENT(OffsetEmulator)
public:
    static void describe(Fields<OffsetEmulator>& f);
};

} // namespace nimbrel
