// The running wallpaper: one engine with the scene built from scene data, plus the pieces
// that subsystems hang on it (the host, dump sections). The sim, the renderer's commands and
// the tests all start the wallpaper through here.
#pragma once

#include "platform/engine/Engine.h"
#include "wallpaper/Json.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

/// The default scene's data, built into the binary.
std::string_view defaultSceneText();

/// The component classes that scene data can name: built once, on first use from any thread,
/// and read-only after that.
const ComponentRegistry& componentTypes();

struct WallpaperDesc {
    EngineDesc engine;
    std::string sceneText;                ///< empty: the default scene
    std::string sceneName = "scene.toml"; ///< for messages
};

class Wallpaper {
public:
    /// Builds the engine and the scene (not started). Null with `error` set on bad scene data.
    static std::unique_ptr<Wallpaper> create(const WallpaperDesc& desc, std::string& error);
    /// The default scene with the default engine.
    static std::unique_ptr<Wallpaper> create(std::string& error);

    Engine& engine() { return _engine; }
    const Engine& engine() const { return _engine; }

    /// A top-level key of the sim's dump that is not a component (host, flags, ...).
    using DumpSection = std::function<Json()>;
    void addDumpSection(std::string key, DumpSection section);
    const std::vector<std::pair<std::string, DumpSection>>& dumpSections() const { return _sections; }

    /// Work that subsystems attach to the wallpaper's life (the host keeps its watcher here).
    void keep(std::shared_ptr<void> thing) { _kept.push_back(std::move(thing)); }

private:
    explicit Wallpaper(const EngineDesc& desc) : _engine(desc) {}
    std::vector<std::shared_ptr<void>> _kept; // destroyed after the engine's users below
    Engine _engine;
    std::vector<std::pair<std::string, DumpSection>> _sections;
};

/// Hangs the subsystems that need more than components (the host, the constants' dump
/// section) on a wallpaper right after its scene is built, always in the same order. Defined
/// with the component list.
void setUpSubsystems(Wallpaper& wallpaper);

} // namespace nimbrel
