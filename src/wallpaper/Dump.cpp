#include "wallpaper/Dump.h"

#include "platform/engine/FieldCodecs.h"
#include "platform/engine/Graphics.h"
#include "platform/engine/TimeZone.h"
#include "wallpaper/Wallpaper.h"

namespace nimbrel {

Json dumpComponent(const Component& c) {
    Json j = Json::object();
    for (const FieldInfo& f : c.type().fields->all())
        j[std::string(f.name)] = toJson(f.get(c));
    return j;
}

namespace {

Json vec(Vec3 v) {
    return toJson(Codec<Vec3>::get(v));
}

Json engineJson(const Engine& e) {
    Json j = Json::object();
    j["targetFrameRate"] = e.targetFrameRate();
    j["qualityLevel"] = e.quality().level();
    j["qualityNames"] = e.quality().names();
    const Screen& s = e.screen();
    j["screen"] = Json{{"width", s.width()},
                       {"height", s.height()},
                       {"orientation", std::string(orientationName(s.orientation()))},
                       {"fullscreen", s.fullScreen()},
                       {"resolutionSets", s.resolutionSets()}};
    const GraphicsDevice& g = e.graphics();
    Json blits = Json::array();
    for (const BlitRecord& b : g.blits())
        blits.push_back(Json{{"source", b.source},
                             {"destination", b.destination},
                             {"material", b.material.empty() ? Json(nullptr) : Json(b.material)}});
    j["graphics"] = Json{{"supportsImageEffects", g.supportsImageEffects()},
                         {"temporariesInUse", g.temporariesInUse()},
                         {"blits", blits}};
    Json lightmaps = Json::array();
    for (const LightmapData& m : e.scene().lightmaps())
        lightmaps.push_back(toJson(Codec<LightmapData>::get(m)));
    j["lightmaps"] = lightmaps;
    return j;
}

Json materialJson(const Material& m) {
    Json j = Json::object();
    j["shader"] = m.shaderName();
    j["renderQueue"] = m.renderQueue();
    Json floats = Json::object();
    for (const auto& [n, v] : m.floats())
        floats[n] = floatJson(v);
    j["floats"] = floats;
    Json vectors = Json::object();
    for (const auto& [n, v] : m.vectors())
        vectors[n] = toJson(Codec<Vec4>::get(v));
    j["vectors"] = vectors;
    Json textures = Json::object();
    for (const auto& [n, t] : m.textures())
        textures[n] = t ? Json(t->name()) : Json(nullptr);
    j["textures"] = textures;
    return j;
}

} // namespace

Json dumpAll(const Wallpaper& w) {
    const Engine& e = w.engine();
    Json j = Json::object();
    j["frame"] = e.time().frameCount;
    j["time"] = doubleJson(e.time().time);
    j["clock"] = e.now().iso();
    if (const TimeZone* zone = e.deviceZone()) j["zone"] = zone->id();
    j["engine"] = engineJson(e);

    Json perObject = Json::object();
    for (const auto& o : e.scene().objects()) {
        for (const auto& c : o->components()) {
            const ComponentType& t = c->type();
            const std::string name(t.name);
            if (t.perObject) {
                if (!perObject.contains(name)) perObject[name] = Json::object();
                perObject[name][o->name()] = dumpComponent(*c);
            } else {
                j[name] = dumpComponent(*c);
            }
        }
    }
    for (auto& [k, v] : perObject.items())
        j[k] = v;

    Json materials = Json::object();
    for (const auto& a : e.scene().assets())
        if (auto* m = dynamic_cast<const Material*>(a.get())) materials[m->name()] = materialJson(*m);
    j["Material"] = materials;

    Json nodes = Json::object();
    Json objects = Json::object();
    for (const auto& o : e.scene().objects()) {
        const Node& n = o->node();
        nodes[o->name()] = Json{{"position", vec(n.position())},
                                {"rotation", vec(n.eulerAngles())},
                                {"localPosition", vec(n.localPosition())},
                                {"localRotation", vec(n.localEulerAngles())}};
        objects[o->name()] = Json{{"active", o->activeSelf()}};
    }
    j["Node"] = nodes;
    j["SceneObject"] = objects;
    for (const auto& [k, section] : w.dumpSections())
        j[k] = section();
    return j;
}

bool dumpSelect(const Wallpaper& w, const std::vector<std::string>& paths, Json& out, std::string& error) {
    const Json all = dumpAll(w);
    out = Json::object();
    for (const std::string& path : paths) {
        // Keys may hold dots themselves ("Utils.Constants"): match the longest top-level key first.
        const Json* node = nullptr;
        std::string top;
        size_t rest = std::string::npos;
        for (auto& [k, v] : all.items())
            if (path == k ||
                (path.size() > k.size() && path.compare(0, k.size(), k) == 0 && path[k.size()] == '.')) {
                if (k.size() > top.size() || !node) {
                    top = k;
                    node = &v;
                    rest = path == k ? std::string::npos : k.size() + 1;
                }
            }
        if (!node) {
            error = "unknown dump key \"" + path + "\"";
            return false;
        }
        Json* target = &out[top];
        std::string remaining = rest == std::string::npos ? "" : path.substr(rest);
        while (!remaining.empty()) {
            // Object names may hold dots too: take the longest member that matches.
            std::string best;
            for (auto& [k, v] : node->items())
                if ((remaining == k ||
                     (remaining.size() > k.size() && remaining.compare(0, k.size(), k) == 0 &&
                      remaining[k.size()] == '.')) &&
                    k.size() > best.size())
                    best = k;
            if (best.empty() || !node->is_object()) {
                error = "unknown dump key \"" + path + "\"";
                return false;
            }
            node = &(*node)[best];
            if (!target->is_object()) *target = Json::object();
            target = &(*target)[best];
            remaining = remaining.size() == best.size() ? "" : remaining.substr(best.size() + 1);
        }
        *target = *node;
    }
    return true;
}

} // namespace nimbrel
