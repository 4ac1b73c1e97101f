// The sim's state dump: the whole scene as one JSON object (layout in docs/sim.md terms:
// frame, time, clock, zone (only while one is set), engine, one key per component class, the
// platform kinds by object).
#pragma once

#include "wallpaper/Json.h"

#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

class Wallpaper;

/// Everything.
Json dumpAll(const Wallpaper& w);
/// Only the named top-level keys or KEY.FIELD paths; false with `error` for an unknown one.
bool dumpSelect(const Wallpaper& w, const std::vector<std::string>& paths, Json& out, std::string& error);

/// All fields of one component, by name.
Json dumpComponent(const Component& c);

} // namespace nimbrel
