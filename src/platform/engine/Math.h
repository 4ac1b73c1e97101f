// Vectors, rotations and the engine's one Euler-angle convention.
//
// World axes: +X east, +Y up, +Z north, left-handed; a node looks along its local +Z.
// Euler angles are degrees (x, y, z) applied roll (z) first, then pitch (x), then yaw (y):
// q = yaw * pitch * roll. A positive pitch tips the forward axis down, a positive yaw turns
// it from north toward east. Angles read back from a rotation lie in [0, 360).
// Used by nodes, cameras and every component that aims or turns something.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace nimbrel {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat; // glm::quat(w, x, y, z)
using Mat4 = glm::mat4;

/// A linear RGBA colour.
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    bool operator==(const Color&) const = default;
};

inline constexpr Vec3 WORLD_UP{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 WORLD_FORWARD{0.0f, 0.0f, 1.0f};

/// The identity rotation.
inline Quat identityRotation() {
    return Quat(1.0f, 0.0f, 0.0f, 0.0f);
}

/// Rotation of the given Euler angles in degrees (roll, then pitch, then yaw).
Quat eulerToQuat(Vec3 degrees);

/// Euler angles in degrees, each in [0, 360), of a rotation; the inverse of eulerToQuat.
Vec3 quatToEuler(Quat q);

/// Wraps an angle in degrees into [0, 360).
float wrapDegrees(float degrees);

/// Normalised interpolation: b is negated when a·b < 0, t is clamped to [0, 1], the
/// componentwise mix is normalised. Accepts non-unit inputs.
Quat nlerp(Quat a, Quat b, float t);

/// The rotation whose forward axis points along `forward`, with `up` as close to up as it can be.
/// A zero forward gives the identity; a forward parallel to up keeps a stable sideways axis.
Quat lookRotation(Vec3 forward, Vec3 up = WORLD_UP);

/// World direction (x east, y up, z north) of a compass azimuth and an altitude, degrees.
Vec3 directionOf(float altitudeDeg, float azimuthDeg);

/// The value, or `fallback` when it is not a finite number.
inline float finiteOr(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

/// Clamps t to [0, 1].
inline float clamp01(float t) {
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

/// a + (b - a) * t with t clamped to [0, 1].
inline float lerpClamped(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}
inline Vec3 lerpClamped(Vec3 a, Vec3 b, float t) {
    return a + (b - a) * clamp01(t);
}

} // namespace nimbrel
