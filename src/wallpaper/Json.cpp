#include "wallpaper/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace nimbrel {

namespace {
Json special(double d) {
    if (std::isnan(d)) return "NaN";
    return d > 0 ? "Infinity" : "-Infinity";
}
} // namespace

Json floatJson(float f) {
    if (!std::isfinite(f)) return special(f);
    // The shortest decimal that reads back as this float has at most 9 digits, so the double
    // nearest to it prints as that same decimal.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    *r.ptr = '\0';
    const double d = std::strtod(buf, nullptr);
    if (d == std::floor(d) && std::abs(d) < 9.0e15) return static_cast<int64_t>(d);
    return d;
}

Json doubleJson(double d) {
    if (!std::isfinite(d)) return special(d);
    if (d == std::floor(d) && std::abs(d) < 9.0e15) return static_cast<int64_t>(d);
    return d;
}

Json toJson(const FieldValue& v) {
    switch (v.kind) {
    case FieldValue::Kind::Null:
        return nullptr;
    case FieldValue::Kind::Bool:
        return v.b;
    case FieldValue::Kind::Int:
        return v.i;
    case FieldValue::Kind::Float:
        return v.single ? floatJson(static_cast<float>(v.d)) : doubleJson(v.d);
    case FieldValue::Kind::String:
        return v.s;
    case FieldValue::Kind::Array: {
        Json a = Json::array();
        for (const auto& x : v.items)
            a.push_back(toJson(x));
        return a;
    }
    }
    return nullptr;
}

namespace {
// Recursion is bounded by the caller's depth check, so the stack stays small whatever the
// text nests.
FieldValue convert(const Json& j) {
    if (j.is_boolean()) return FieldValue::ofBool(j.get<bool>());
    if (j.is_number_integer()) return FieldValue::ofInt(j.get<int64_t>());
    if (j.is_number_unsigned()) return FieldValue::ofInt(static_cast<int64_t>(j.get<uint64_t>()));
    if (j.is_number_float()) return FieldValue::ofDouble(j.get<double>());
    if (j.is_string()) return FieldValue::ofString(j.get<std::string>());
    if (j.is_array()) {
        FieldValue a = FieldValue::array();
        for (const auto& x : j)
            a.items.push_back(convert(x));
        return a;
    }
    return FieldValue::null();
}

/// How deeply arrays nest in `j`, found without recursion; stops counting past `limit`.
size_t arrayDepth(const Json& j, size_t limit) {
    // Depth-first over arrays only (objects convert to null, whatever they hold).
    std::vector<std::pair<const Json*, size_t>> todo{{&j, 0}};
    size_t deepest = 0;
    while (!todo.empty()) {
        const auto [node, depth] = todo.back();
        todo.pop_back();
        if (!node->is_array()) continue;
        deepest = std::max(deepest, depth + 1);
        if (deepest > limit) return deepest;
        for (const auto& x : *node)
            if (x.is_array()) todo.emplace_back(&x, depth + 1);
    }
    return deepest;
}
} // namespace

bool fromJson(const Json& j, FieldValue& out, std::string& error) {
    if (arrayDepth(j, JSON_VALUE_MAX_DEPTH) > JSON_VALUE_MAX_DEPTH) {
        error = "the value nests more than " + std::to_string(JSON_VALUE_MAX_DEPTH) + " arrays";
        return false;
    }
    out = convert(j);
    return true;
}

} // namespace nimbrel
