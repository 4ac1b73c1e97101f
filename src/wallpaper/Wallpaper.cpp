#include "wallpaper/Wallpaper.h"

#include "wallpaper/SceneData.h"

extern const std::string_view nimbrel_default_scene;

namespace nimbrel {

std::string_view defaultSceneText() {
    return nimbrel_default_scene;
}

std::unique_ptr<Wallpaper> Wallpaper::create(const WallpaperDesc& desc, std::string& error) {
    std::unique_ptr<Wallpaper> w(new Wallpaper(desc.engine));
    const std::string_view text =
        desc.sceneText.empty() ? defaultSceneText() : std::string_view(desc.sceneText);
    if (auto e = loadScene(w->_engine, text, desc.sceneName)) {
        error = *e;
        return nullptr;
    }
    setUpSubsystems(*w);
    return w;
}

std::unique_ptr<Wallpaper> Wallpaper::create(std::string& error) {
    const WallpaperDesc desc;
    return create(desc, error);
}

void Wallpaper::addDumpSection(std::string key, DumpSection section) {
    for (auto& [k, s] : _sections)
        if (k == key) {
            s = std::move(section);
            return;
        }
    _sections.emplace_back(std::move(key), std::move(section));
}

} // namespace nimbrel
