// FieldValue to and from JSON, with the sim's number rules: shortest round-trip form (a
// 32-bit float in its own shortest form), and NaN and infinities as strings.
#pragma once

#include "platform/engine/Fields.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace nimbrel {

using Json = nlohmann::ordered_json;

Json toJson(const FieldValue& v);
/// Deeper than any field's value (a list of vectors is three); bounds the conversion's stack.
constexpr size_t JSON_VALUE_MAX_DEPTH = 64;

/// Any JSON value as a FieldValue (objects are not field values: they give null). False with
/// `error` when arrays nest deeper than JSON_VALUE_MAX_DEPTH.
bool fromJson(const Json& j, FieldValue& out, std::string& error);
/// A float as JSON: shortest form that reads back to the same float.
Json floatJson(float f);
Json doubleJson(double d);

} // namespace nimbrel
