// The base of every scene component, and its type record.
//
// A component lives on one SceneObject and is called by the Engine at fixed moments (see
// Engine.h for their order). It never calls its own moments. Each concrete class declares
// NIMBREL_COMPONENT(Class) in its body, a static describe(Fields<Class>&) naming its fields,
// and NIMBREL_DEFINE_COMPONENT(Class, "Name") in its .cpp.
#pragma once

#include "platform/engine/Fields.h"

#include <memory>
#include <string_view>

namespace nimbrel {

class Engine;
class Node;
class SceneObject;
class RenderTexture;
struct Collision;

struct ComponentType {
    std::string_view name;
    std::unique_ptr<Component> (*create)() = nullptr;
    const FieldList* fields = nullptr;
    /// Platform kinds that a scene holds many of (particle systems, lights) are dumped keyed
    /// by their object's name; the wallpaper's own components by their class name alone.
    bool perObject = false;
};

class Component {
public:
    virtual ~Component() = default;
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual const ComponentType& type() const = 0;

    bool enabled() const { return _enabled; }
    /// Enables or disables the component; the enable and disable moments run at once when its
    /// object is active in the scene.
    void setEnabled(bool enabled);
    /// Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const;

    SceneObject& object() const { return *_object; }
    Node& node() const;
    Engine& engine() const;

    /// True when the class overrides onFinishedImage (an image filter on a camera).
    virtual bool filtersImage() const { return false; }

protected:
    // The engine's moments; see Engine.h for when each runs.
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onStart() {}
    virtual void onFrame() {}
    virtual void onLateFrame() {}
    virtual void onPhysicsStep() {}
    virtual void onOverlay() {}
    virtual void onFinishedImage(RenderTexture& source, RenderTexture& destination);
    virtual void onCollision(const Collision&) {}
    virtual void onDestroy() {}

private:
    friend class Engine;
    friend class SceneObject;
    SceneObject* _object = nullptr;
    bool _enabled = true;
    bool _created = false;
    bool _started = false;
    bool _enableDelivered = false; ///< onEnable ran and onDisable has not yet
};

/// A list of component classes by name, for scene data and the sim. The engine keeps none:
/// the wallpaper builds its one list once and only reads it after that.
class ComponentRegistry {
public:
    /// Adds a class; a name already listed keeps its first class.
    void add(const ComponentType& type);
    const ComponentType* find(std::string_view name) const;
    const std::vector<const ComponentType*>& all() const { return _types; }

private:
    std::vector<const ComponentType*> _types;
};

} // namespace nimbrel

#define NIMBREL_COMPONENT(Class)                                                                             \
public:                                                                                                      \
    static const ::nimbrel::ComponentType& staticType();                                                     \
    const ::nimbrel::ComponentType& type() const override {                                                  \
        return staticType();                                                                                 \
    }                                                                                                        \
                                                                                                             \
private:

#define NIMBREL_DEFINE_COMPONENT_EX(Class, Name, PerObject)                                                  \
    const ::nimbrel::ComponentType& Class::staticType() {                                                    \
        static const ::nimbrel::FieldList fields = [] {                                                      \
            ::nimbrel::FieldList list;                                                                       \
            ::nimbrel::Fields<Class> builder(list);                                                          \
            Class::describe(builder);                                                                        \
            return list;                                                                                     \
        }();                                                                                                 \
        static const ::nimbrel::ComponentType type{                                                          \
            Name, []() -> std::unique_ptr<::nimbrel::Component> { return std::make_unique<Class>(); },       \
            &fields, PerObject};                                                                             \
        return type;                                                                                         \
    }

#define NIMBREL_DEFINE_COMPONENT(Class, Name) NIMBREL_DEFINE_COMPONENT_EX(Class, Name, false)
