// Codec<T> for the engine's value and reference types (see Fields.h). Included by the .cpp
// files that describe fields; a component's own types get their Codec beside the component.
#pragma once

#include "platform/engine/Asset.h"
#include "platform/engine/DateTime.h"
#include "platform/engine/Fields.h"
#include "platform/engine/Graphics.h"
#include "platform/engine/Math.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace nimbrel {

namespace codec {
inline bool fail(std::string& error, std::string_view want) {
    error = "expected " + std::string(want);
    return false;
}
/// A number from a value: JSON numbers, or the texts "NaN", "Infinity", "-Infinity".
bool number(const FieldValue& v, double& out);
/// Fields hold only finite numbers: a not-a-number or an infinity (or a number beyond the
/// range of a float, which would become one) would spread through every frame after it.
bool finiteFloat(double d, std::string& error);
/// A number as the dumps spell it ("NaN", "Infinity", "-Infinity" or the shortest decimal).
std::string numberText(double d);
bool integer(const FieldValue& v, int64_t& out);
FieldValue floats(const float* p, int n);
bool floats(const FieldValue& v, float* p, int n, std::string& error, int minCount = -1);
} // namespace codec

template <>
struct Codec<bool> {
    static FieldValue get(bool v) { return FieldValue::ofBool(v); }
    static bool set(bool& out, const FieldValue& v, Scene&, std::string& e) {
        if (v.kind == FieldValue::Kind::Bool) {
            out = v.b;
            return true;
        }
        return codec::fail(e, "true or false");
    }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static FieldValue get(T v) { return FieldValue::ofInt(static_cast<int64_t>(v)); }
    static bool set(T& out, const FieldValue& v, Scene&, std::string& e) {
        int64_t i;
        if (!codec::integer(v, i) || i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            (std::is_signed_v<T> && i > static_cast<int64_t>(std::numeric_limits<T>::max())))
            return codec::fail(e, sizeof(T) == 8 ? "a 64-bit integer" : "a 32-bit integer");
        out = static_cast<T>(i);
        return true;
    }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static FieldValue get(T v) { return FieldValue::ofInt(static_cast<int64_t>(v)); }
    static bool set(T& out, const FieldValue& v, Scene&, std::string& e) {
        int64_t i;
        if (!codec::integer(v, i) || i < INT32_MIN || i > INT32_MAX) return codec::fail(e, "an integer");
        out = static_cast<T>(i);
        return true;
    }
};

template <>
struct Codec<float> {
    static FieldValue get(float v) { return FieldValue::ofFloat(v); }
    static bool set(float& out, const FieldValue& v, Scene&, std::string& e) {
        double d;
        if (!codec::number(v, d)) return codec::fail(e, "a number");
        if (!codec::finiteFloat(d, e)) return false;
        out = static_cast<float>(d);
        return true;
    }
};

template <>
struct Codec<double> {
    static FieldValue get(double v) { return FieldValue::ofDouble(v); }
    static bool set(double& out, const FieldValue& v, Scene&, std::string& e) {
        double d;
        if (!codec::number(v, d)) return codec::fail(e, "a number");
        if (!std::isfinite(d)) return codec::fail(e, "a finite number, not " + codec::numberText(d));
        out = d;
        return true;
    }
};

template <>
struct Codec<std::string> {
    static FieldValue get(const std::string& v) { return FieldValue::ofString(v); }
    static bool set(std::string& out, const FieldValue& v, Scene&, std::string& e) {
        if (v.kind != FieldValue::Kind::String) return codec::fail(e, "a string");
        out = v.s;
        return true;
    }
};

template <>
struct Codec<Vec2> {
    static FieldValue get(Vec2 v) { return codec::floats(&v.x, 2); }
    static bool set(Vec2& out, const FieldValue& v, Scene&, std::string& e) {
        return codec::floats(v, &out.x, 2, e);
    }
};
template <>
struct Codec<Vec3> {
    static FieldValue get(Vec3 v) { return codec::floats(&v.x, 3); }
    static bool set(Vec3& out, const FieldValue& v, Scene&, std::string& e) {
        return codec::floats(v, &out.x, 3, e);
    }
};
template <>
struct Codec<Vec4> {
    static FieldValue get(Vec4 v) { return codec::floats(&v.x, 4); }
    static bool set(Vec4& out, const FieldValue& v, Scene&, std::string& e) {
        return codec::floats(v, &out.x, 4, e);
    }
};
template <>
struct Codec<Color> {
    static FieldValue get(Color c) { return codec::floats(&c.r, 4); }
    static bool set(Color& out, const FieldValue& v, Scene&, std::string& e) {
        Color c = out;
        c.a = 1.0f;
        if (!codec::floats(v, &c.r, 4, e, 3)) return false;
        out = c;
        return true;
    }
};
/// Quaternions as [x, y, z, w].
template <>
struct Codec<Quat> {
    static FieldValue get(Quat q) {
        const float a[4] = {q.x, q.y, q.z, q.w};
        return codec::floats(a, 4);
    }
    static bool set(Quat& out, const FieldValue& v, Scene&, std::string& e) {
        float a[4];
        if (!codec::floats(v, a, 4, e)) return false;
        out = Quat(a[3], a[0], a[1], a[2]);
        return true;
    }
};

template <>
struct Codec<DateTime> {
    static FieldValue get(DateTime t) { return FieldValue::ofString(t.iso()); }
    static bool set(DateTime& out, const FieldValue& v, Scene&, std::string& e) {
        if (v.kind == FieldValue::Kind::String)
            if (auto t = DateTime::parse(v.s)) {
                out = *t;
                return true;
            }
        return codec::fail(e, "a date-time YYYY-MM-DDTHH:MM:SS[.mmm]");
    }
};

template <>
struct Codec<SceneObject*> {
    static FieldValue get(const SceneObject* o) {
        return o ? FieldValue::ofString(o->name()) : FieldValue::null();
    }
    static bool set(SceneObject*& out, const FieldValue& v, Scene& s, std::string& e) {
        if (v.kind == FieldValue::Kind::Null) {
            out = nullptr;
            return true;
        }
        if (v.kind != FieldValue::Kind::String) return codec::fail(e, "an object name");
        SceneObject* o = s.findObject(v.s);
        if (!o) {
            e = "no object named \"" + v.s + "\"";
            return false;
        }
        out = o;
        return true;
    }
};

template <>
struct Codec<Node*> {
    static FieldValue get(const Node* n) {
        return n ? FieldValue::ofString(n->object().name()) : FieldValue::null();
    }
    static bool set(Node*& out, const FieldValue& v, Scene& s, std::string& e) {
        SceneObject* o = nullptr;
        if (!Codec<SceneObject*>::set(o, v, s, e)) return false;
        out = o ? &o->node() : nullptr;
        return true;
    }
};

/// A reference to a component: the name of its object (the first component of the class there).
template <class T>
struct Codec<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static FieldValue get(const T* c) {
        return c ? FieldValue::ofString(c->object().name()) : FieldValue::null();
    }
    static bool set(T*& out, const FieldValue& v, Scene& s, std::string& e) {
        SceneObject* o = nullptr;
        if (!Codec<SceneObject*>::set(o, v, s, e)) return false;
        if (!o) {
            out = nullptr;
            return true;
        }
        T* c = o->getComponent<T>();
        if (!c) {
            e = "object \"" + o->name() + "\" has no such component";
            return false;
        }
        out = c;
        return true;
    }
};

/// A reference to an asset (material, texture, shader): its name.
template <class T>
struct Codec<T*, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
    static FieldValue get(const T* a) { return a ? FieldValue::ofString(a->name()) : FieldValue::null(); }
    static bool set(T*& out, const FieldValue& v, Scene& s, std::string& e) {
        if (v.kind == FieldValue::Kind::Null) {
            out = nullptr;
            return true;
        }
        if (v.kind != FieldValue::Kind::String) return codec::fail(e, "an asset name");
        T* a = s.findAsset<T>(v.s);
        if (!a) {
            e = "no asset named \"" + v.s + "\" of the right kind";
            return false;
        }
        out = a;
        return true;
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static FieldValue get(const std::vector<T>& list) {
        FieldValue out = FieldValue::array();
        out.items.reserve(list.size());
        for (const auto& x : list)
            out.items.push_back(Codec<T>::get(x));
        return out;
    }
    static bool set(std::vector<T>& out, const FieldValue& v, Scene& s, std::string& e) {
        if (v.kind != FieldValue::Kind::Array) return codec::fail(e, "an array");
        std::vector<T> list(v.items.size());
        for (size_t i = 0; i < v.items.size(); ++i)
            if (!Codec<T>::set(list[i], v.items[i], s, e)) {
                e = "item " + std::to_string(i) + ": " + e;
                return false;
            }
        out = std::move(list);
        return true;
    }
};

/// A value that may be absent: null, or the value itself.
template <class T>
struct Codec<std::optional<T>> {
    static FieldValue get(const std::optional<T>& v) { return v ? Codec<T>::get(*v) : FieldValue::null(); }
    static bool set(std::optional<T>& out, const FieldValue& v, Scene& s, std::string& e) {
        if (v.kind == FieldValue::Kind::Null) {
            out.reset();
            return true;
        }
        T value = out.value_or(T{});
        if (!Codec<T>::set(value, v, s, e)) return false;
        out = std::move(value);
        return true;
    }
};

/// A light-map entry as [near, far] texture names.
template <>
struct Codec<LightmapData> {
    static FieldValue get(const LightmapData& m) {
        return FieldValue::array({Codec<Texture*>::get(m.lightmapNear), Codec<Texture*>::get(m.lightmapFar)});
    }
    static bool set(LightmapData& out, const FieldValue& v, Scene& s, std::string& e) {
        if (v.kind != FieldValue::Kind::Array || v.items.size() != 2)
            return codec::fail(e, "[near, far] texture names");
        LightmapData m;
        if (!Codec<Texture*>::set(m.lightmapNear, v.items[0], s, e) ||
            !Codec<Texture*>::set(m.lightmapFar, v.items[1], s, e))
            return false;
        out = m;
        return true;
    }
};

} // namespace nimbrel
