#include "platform/engine/FieldCodecs.h"

#include <fmt/format.h>

namespace nimbrel::codec {

bool number(const FieldValue& v, double& out) {
    switch (v.kind) {
    case FieldValue::Kind::Int:
        out = static_cast<double>(v.i);
        return true;
    case FieldValue::Kind::Float:
        out = v.d;
        return true;
    case FieldValue::Kind::String:
        if (v.s == "NaN")
            out = std::numeric_limits<double>::quiet_NaN();
        else if (v.s == "Infinity")
            out = std::numeric_limits<double>::infinity();
        else if (v.s == "-Infinity")
            out = -std::numeric_limits<double>::infinity();
        else
            return false;
        return true;
    default:
        return false;
    }
}

std::string numberText(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    return fmt::format("{}", d);
}

bool finiteFloat(double d, std::string& error) {
    if (std::isfinite(static_cast<float>(d))) return true;
    return fail(error, "a finite number, not " + numberText(d));
}

bool integer(const FieldValue& v, int64_t& out) {
    if (v.kind == FieldValue::Kind::Int) {
        out = v.i;
        return true;
    }
    if (v.kind == FieldValue::Kind::Float && std::isfinite(v.d) && std::floor(v.d) == v.d &&
        std::abs(v.d) < 9.2e18) {
        out = static_cast<int64_t>(v.d);
        return true;
    }
    return false;
}

FieldValue floats(const float* p, int n) {
    FieldValue out = FieldValue::array();
    out.items.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out.items.push_back(FieldValue::ofFloat(p[i]));
    return out;
}

bool floats(const FieldValue& v, float* p, int n, std::string& error, int minCount) {
    if (minCount < 0) minCount = n;
    if (v.kind != FieldValue::Kind::Array || static_cast<int>(v.items.size()) < minCount ||
        static_cast<int>(v.items.size()) > n)
        return fail(error, minCount == n ? "an array of " + std::to_string(n) + " numbers"
                                         : "an array of " + std::to_string(minCount) + " to " +
                                               std::to_string(n) + " numbers");
    float tmp[8];
    for (size_t i = 0; i < v.items.size(); ++i) {
        double d;
        if (!number(v.items[i], d)) return fail(error, "numbers in the array");
        if (!finiteFloat(d, error)) return false;
        tmp[i] = static_cast<float>(d);
    }
    for (size_t i = 0; i < v.items.size(); ++i)
        p[i] = tmp[i];
    return true;
}

} // namespace nimbrel::codec
