#include "platform/engine/Math.h"

#include <cmath>

namespace nimbrel {

namespace {
constexpr float DEG = 3.14159265358979323846f / 180.0f;

Quat axisAngle(float degrees, Vec3 axis) {
    const float h = degrees * DEG * 0.5f;
    const float s = std::sin(h);
    return Quat(std::cos(h), axis.x * s, axis.y * s, axis.z * s);
}
} // namespace

float wrapDegrees(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) d += 360.0f;
    // fmod of a tiny negative number can round up to exactly 360.
    if (d >= 360.0f) d -= 360.0f;
    return d;
}

Quat eulerToQuat(Vec3 degrees) {
    return axisAngle(degrees.y, {0, 1, 0}) * axisAngle(degrees.x, {1, 0, 0}) *
           axisAngle(degrees.z, {0, 0, 1});
}

Vec3 quatToEuler(Quat q) {
    // R = Ry(y) Rx(x) Rz(z) gives m12 = -sin x, m02 = sin y cos x, m22 = cos y cos x,
    // m10 = cos x sin z, m11 = cos x cos z (row, column).
    q = glm::normalize(q);
    const glm::mat3 m = glm::mat3_cast(q); // column-major: m[col][row]
    const float m12 = m[2][1];
    const float sx = glm::clamp(-m12, -1.0f, 1.0f);
    float x, y, z;
    if (std::abs(sx) < 0.99999f) {
        x = std::asin(sx);
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Looking straight up or down: yaw and roll share one axis, so put it all in yaw.
        x = sx > 0 ? 3.14159265358979323846f / 2 : -3.14159265358979323846f / 2;
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    return {wrapDegrees(x / DEG), wrapDegrees(y / DEG), wrapDegrees(z / DEG)};
}

Quat nlerp(Quat a, Quat b, float t) {
    t = clamp01(t);
    if (glm::dot(a, b) < 0.0f) b = -b;
    Quat r(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    const float len = std::sqrt(glm::dot(r, r));
    if (len < 1e-12f) return identityRotation();
    return Quat(r.w / len, r.x / len, r.y / len, r.z / len);
}

Quat lookRotation(Vec3 forward, Vec3 up) {
    const float flen = glm::length(forward);
    if (flen < 1e-12f) return identityRotation();
    const Vec3 z = forward / flen;
    Vec3 x = glm::cross(up, z);
    if (glm::length(x) < 1e-6f) {
        // Forward is parallel to up: any sideways axis will do; east keeps it stable.
        x = glm::cross(Vec3(0, 0, 1), z);
        if (glm::length(x) < 1e-6f) x = Vec3(1, 0, 0);
    }
    x = glm::normalize(x);
    const Vec3 y = glm::cross(z, x);
    glm::mat3 m(x, y, z);
    return glm::normalize(glm::quat_cast(m));
}

Vec3 directionOf(float altitudeDeg, float azimuthDeg) {
    constexpr double RADIANS = 3.14159265358979323846 / 180.0;
    const double alt = altitudeDeg * RADIANS;
    const double az = azimuthDeg * RADIANS;
    return Vec3(static_cast<float>(std::cos(alt) * std::sin(az)), static_cast<float>(std::sin(alt)),
                static_cast<float>(std::cos(alt) * std::cos(az)));
}

} // namespace nimbrel
