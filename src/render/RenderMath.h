// Small math that the scene's and the weather's passes share.
#pragma once

#include <algorithm>

namespace nimbrel::render {

inline constexpr float DEG = 3.14159265358979f / 180.0f;

/// GLSL's smoothstep: 0 below e0, 1 above e1, a smooth step between.
inline float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace nimbrel::render
