#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace nimbrel {

void Component::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    const bool was = _enabled;
    _enabled = enabled;
    if (_object) _object->engine().componentEnabledChanged(*this, was);
}

bool Component::isActiveAndEnabled() const {
    return _enabled && _object && _object->activeInHierarchy();
}

Node& Component::node() const {
    return _object->node();
}
Engine& Component::engine() const {
    return _object->engine();
}

void Component::onFinishedImage(RenderTexture&, RenderTexture&) {}

void ComponentRegistry::add(const ComponentType& type) {
    if (!find(type.name)) _types.push_back(&type);
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
    for (const ComponentType* t : _types)
        if (t->name == name) return t;
    return nullptr;
}

} // namespace nimbrel
