#include "wallpaper/SceneData.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldCodecs.h"
#include "platform/engine/Graphics.h"
#include "utils/TomlInput.h"
#include "wallpaper/Wallpaper.h"

#include <toml++/toml.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace nimbrel {

namespace {

struct LoadError {
    std::string message;
};

class Loader {
public:
    Loader(Engine& engine, std::string_view source) : _engine(engine), _source(source) {}

    void run(const toml::table& root) {
        for (auto&& [key, node] : root) {
            const std::string k(key.str());
            if (k != "material" && k != "shader" && k != "texture" && k != "object" && k != "template" &&
                k != "extend")
                fail(node, k,
                     "unknown section (expected material, shader, texture, template, object or extend)");
        }
        forEach(root, "shader", [&](const toml::table& t) {
            auto& s = _engine.scene().addAsset<Shader>(requiredName(t, "shader"));
            if (auto v = t["supported"]) s.setSupported(boolean(*v.node(), "supported"));
            allowOnly(t, {"name", "supported"}, "shader");
        });
        forEach(root, "texture", [&](const toml::table& t) {
            auto& tex = _engine.scene().addAsset<Texture>(requiredName(t, "texture"));
            tex.setSize(static_cast<int>(integer(t, "width", 0)), static_cast<int>(integer(t, "height", 0)));
            allowOnly(t, {"name", "width", "height"}, "texture");
        });
        forEach(root, "material", [&](const toml::table& t) { material(t); });
        // Objects first, values second: references may point forward.
        forEach(root, "template", [&](const toml::table& t) { object(t, true); });
        forEach(root, "object", [&](const toml::table& t) { object(t, false); });
        forEach(root, "extend", [&](const toml::table& t) { extend(t); });
        for (auto& p : _pendingValues)
            applyValues(p);
    }

    template <class F>
    void forEach(const toml::table& root, const char* key, F&& f) {
        const toml::node* n = root.get(key);
        if (!n) return;
        const toml::array* arr = n->as_array();
        if (!arr) fail(*n, key, "expected [[" + std::string(key) + "]] tables");
        for (const toml::node& item : *arr) {
            const toml::table* t = item.as_table();
            if (!t) fail(item, key, "expected a table");
            f(*t);
        }
    }

private:
    struct PendingValues {
        Component* component;
        const toml::table* table;
        std::string where;
    };

    [[noreturn]] void fail(const toml::node& n, std::string_view key, std::string_view what) const {
        std::ostringstream s;
        s << _source << ":" << n.source().begin.line << ": " << key << ": " << what;
        throw LoadError{s.str()};
    }

    std::string requiredName(const toml::table& t, const char* section) {
        auto v = t["name"].value<std::string>();
        if (!v || v->empty()) fail(t, section, "needs a name");
        return *v;
    }
    bool boolean(const toml::node& n, std::string_view key) {
        auto v = n.value<bool>();
        if (!v) fail(n, key, "expected true or false");
        return *v;
    }
    int64_t integer(const toml::table& t, const char* key, int64_t fallback) {
        const toml::node* n = t.get(key);
        if (!n) return fallback;
        if (!n->is_integer()) fail(*n, key, "expected an integer");
        return n->as_integer()->get();
    }
    /// TOML spells not-a-number and the infinities as words; no authored value means them.
    float finite(const toml::node& n, std::string_view key, double x) {
        std::string error;
        if (!codec::finiteFloat(x, error)) fail(n, key, error);
        return static_cast<float>(x);
    }
    Vec3 vec3(const toml::node& n, std::string_view key) {
        const toml::array* a = n.as_array();
        if (!a || a->size() != 3) fail(n, key, "expected an array of 3 numbers");
        Vec3 v;
        for (int i = 0; i < 3; ++i) {
            auto x = (*a)[static_cast<size_t>(i)].value<double>();
            if (!x) fail(n, key, "expected an array of 3 numbers");
            v[i] = finite(n, key, *x);
        }
        return v;
    }
    void allowOnly(const toml::table& t, std::initializer_list<std::string_view> keys,
                   std::string_view section) {
        for (auto&& [k, n] : t)
            if (std::find(keys.begin(), keys.end(), k.str()) == keys.end())
                fail(n, std::string(section) + "." + std::string(k.str()), "unknown key");
    }

    void material(const toml::table& t) {
        auto& m = _engine.scene().addAsset<Material>(requiredName(t, "material"));
        if (auto s = t["shader"].value<std::string>()) {
            if (Shader* sh = _engine.scene().findAsset<Shader>(*s))
                m.setShader(sh);
            else
                m.setShaderName(*s);
        }
        m.setRenderQueue(static_cast<int>(integer(t, "renderQueue", -1)));
        if (const toml::node* f = t.get("floats")) {
            const toml::table* ft = f->as_table();
            if (!ft) fail(*f, "floats", "expected a table of numbers");
            for (auto&& [k, n] : *ft) {
                auto v = n.value<double>();
                if (!v) fail(n, "floats." + std::string(k.str()), "expected a number");
                m.setFloat(k.str(), finite(n, "floats." + std::string(k.str()), *v));
            }
        }
        if (const toml::node* f = t.get("vectors")) {
            const toml::table* vt = f->as_table();
            if (!vt) fail(*f, "vectors", "expected a table of arrays");
            for (auto&& [k, n] : *vt) {
                const toml::array* a = n.as_array();
                Vec4 v(0.0f);
                if (!a || a->size() < 1 || a->size() > 4)
                    fail(n, "vectors." + std::string(k.str()), "expected 1 to 4 numbers");
                for (size_t i = 0; i < a->size(); ++i) {
                    auto x = (*a)[i].value<double>();
                    if (!x) fail(n, "vectors." + std::string(k.str()), "expected numbers");
                    v[static_cast<int>(i)] = finite(n, "vectors." + std::string(k.str()), *x);
                }
                m.setVector(k.str(), v);
            }
        }
        if (const toml::node* f = t.get("textures")) {
            const toml::table* tt = f->as_table();
            if (!tt) fail(*f, "textures", "expected a table of texture names");
            for (auto&& [k, n] : *tt) {
                auto name = n.value<std::string>();
                Texture* tex = name ? _engine.scene().findAsset<Texture>(*name) : nullptr;
                if (!tex) fail(n, "textures." + std::string(k.str()), "expected the name of a texture");
                m.setTexture(k.str(), tex);
            }
        }
        allowOnly(t, {"name", "shader", "renderQueue", "floats", "vectors", "textures"}, "material");
    }

    void object(const toml::table& t, bool isTemplate) {
        const char* section = isTemplate ? "template" : "object";
        const std::string name = requiredName(t, section);
        SceneObject* parent = nullptr;
        if (auto p = t["parent"].value<std::string>()) {
            parent = _engine.scene().findObject(*p);
            if (!parent) fail(*t.get("parent"), "parent", "no earlier object named \"" + *p + "\"");
        }
        SceneObject& o = isTemplate ? _engine.createTemplate(name) : _engine.createObject(name, parent);
        if (isTemplate && parent) o.node().setParent(&parent->node(), false);
        const std::string where = std::string(section) + " \"" + name + "\"";

        // Components are tables; everything else is a property of the object itself.
        std::vector<std::pair<std::string, const toml::table*>> components;
        for (auto&& [key, node] : t) {
            const std::string k(key.str());
            if (const toml::table* ct = node.as_table()) {
                components.emplace_back(k, ct);
                continue;
            }
            if (k == "name" || k == "parent") continue;
            if (k == "active")
                o.setActive(boolean(node, where + ".active"));
            else if (k == "tag") {
                auto v = node.value<std::string>();
                if (!v) fail(node, where + ".tag", "expected a string");
                o.setTag(*v);
            } else if (k == "position")
                o.node().setLocalPosition(vec3(node, where + ".position"));
            else if (k == "rotation")
                o.node().setLocalEulerAngles(vec3(node, where + ".rotation"));
            else if (k == "scale")
                o.node().setLocalScale(vec3(node, where + ".scale"));
            else
                fail(node, where + "." + k, "unknown key (components are tables)");
        }
        // In file order, which is the order of their moments.
        std::sort(components.begin(), components.end(), [](const auto& a, const auto& b) {
            return a.second->source().begin.line < b.second->source().begin.line;
        });
        for (auto& [typeName, ct] : components)
            addComponent(o, typeName, *ct, where);
    }

    void applyValues(const PendingValues& p);

    // Adds components to an object declared elsewhere in the file, so that each subsystem's
    // part of the scene can stand in a block of its own.
    void extend(const toml::table& t) {
        const std::string name = requiredName(t, "extend");
        SceneObject* o = _engine.scene().findObject(name);
        if (!o) fail(t, "extend", "no object named \"" + name + "\"");
        const std::string where = "extend \"" + name + "\"";
        for (auto&& [key, node] : t) {
            const std::string k(key.str());
            if (k == "name") continue;
            const toml::table* ct = node.as_table();
            if (!ct) fail(node, where + "." + k, "expected a component table");
            addComponent(*o, k, *ct, where);
        }
    }

    void addComponent(SceneObject& o, const std::string& typeName, const toml::table& ct,
                      const std::string& where) {
        const ComponentType* type = componentTypes().find(typeName);
        if (!type) fail(ct, where + "." + typeName, "unknown component");
        Component& c = o.addComponent(type->create());
        _pendingValues.push_back({&c, &ct, where + "." + typeName});
    }

    Engine& _engine;
    std::string_view _source;
    std::vector<PendingValues> _pendingValues;
};

FieldValue fromToml(const toml::node& n) {
    if (auto b = n.as_boolean()) return FieldValue::ofBool(b->get());
    if (auto i = n.as_integer()) return FieldValue::ofInt(i->get());
    if (auto f = n.as_floating_point()) return FieldValue::ofDouble(f->get());
    if (auto s = n.as_string()) return FieldValue::ofString(s->get());
    if (auto a = n.as_array()) {
        FieldValue out = FieldValue::array();
        for (const toml::node& x : *a)
            out.items.push_back(fromToml(x));
        return out;
    }
    if (auto dt = n.as_date_time()) {
        const auto& v = dt->get();
        return FieldValue::ofString(DateTime::fromFields(v.date.year, v.date.month, v.date.day, v.time.hour,
                                                         v.time.minute, v.time.second,
                                                         static_cast<int>(v.time.nanosecond / 1000000))
                                        .iso());
    }
    return FieldValue::null();
}

void Loader::applyValues(const PendingValues& p) {
    const FieldList& fields = *p.component->type().fields;
    for (auto&& [key, node] : *p.table) {
        const std::string k(key.str());
        if (k == "enabled") {
            p.component->setEnabled(boolean(node, p.where + ".enabled"));
            continue;
        }
        const FieldInfo* f = fields.find(k);
        if (!f) fail(node, p.where + "." + k, "no such field");
        if (!f->set) fail(node, p.where + "." + k, "is not a stored field");
        std::string error;
        if (!f->set(*p.component, fromToml(node), _engine.scene(), error))
            fail(node, p.where + "." + k, error);
    }
}

} // namespace

std::optional<std::string> loadScene(Engine& engine, std::string_view text, std::string_view sourceName) {
    if (std::string fault = tomlInputFault(text, sourceName); !fault.empty()) return fault;
    toml::table root;
    try {
        root = toml::parse(text, sourceName);
    } catch (const toml::parse_error& e) {
        std::ostringstream s;
        s << sourceName << ":" << e.source().begin.line << ": " << e.description();
        return s.str();
    }
    try {
        Loader(engine, sourceName).run(root);
    } catch (const LoadError& e) {
        return e.message;
    }
    return std::nullopt;
}

} // namespace nimbrel
