#include "render/Framing.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace nimbrel::render {

namespace {

constexpr float DEG = 3.14159265358979f / 180.0f;

float clampedFov(const FrameInputs& in) {
    return std::clamp(in.fieldOfView, 1.0f, 179.0f);
}

// A direction's place in the camera's plain frame: half-widths and half-heights from the
// middle; none behind the camera.
std::optional<Vec2> plainPlace(const FrameInputs& in, float aspect, Vec3 direction) {
    const Vec3 local = glm::inverse(in.cameraRotation) * direction;
    if (!(local.z > 1e-3f)) return std::nullopt;
    const float tanHalf = std::tan(clampedFov(in) * 0.5f * DEG);
    return Vec2(local.x / (local.z * tanHalf * aspect), local.y / (local.z * tanHalf));
}

} // namespace

Framing frameView(const FrameInputs& in, float aspect) {
    Framing f;
    f.verticalFov = clampedFov(in);
    if (!in.frameLand || !(aspect > 0.0f)) return f;
    const Vec3 forward = in.cameraRotation * Vec3(0, 0, 1);
    std::optional<Vec2> horizon;
    if (Vec2 level(forward.x, forward.z); glm::length(level) > 1e-3f)
        horizon = plainPlace(in, aspect, glm::normalize(Vec3(level.x, 0.0f, level.y)));
    // The camera follows the sun while it is up, else the moon; a body off to the side (the
    // home screen's swing turns the camera away) is not held.
    std::optional<Vec2> body;
    if (in.sunAltitude >= 0.0f)
        body = plainPlace(in, aspect, glm::normalize(in.sunDirection));
    else if (in.moonAltitude >= 0.0f)
        body = plainPlace(in, aspect, glm::normalize(in.moonDirection));
    if (body && std::fabs(body->x) > 1.0f) body.reset();
    if (horizon && body)
        f.widening =
            std::clamp((body->y - horizon->y) / (FRAMED_BODY_ROW - FRAMED_HORIZON_ROW), 1.0f, MAX_WIDENING);
    if (horizon) f.rise = std::max(0.0f, FRAMED_HORIZON_ROW - horizon->y / f.widening);
    if (body) f.rise = std::min(f.rise, FRAMED_BODY_ROW - body->y / f.widening);
    f.verticalFov = 2.0f * std::atan(std::tan(clampedFov(in) * 0.5f * DEG) * f.widening) / DEG;
    return f;
}

Mat4 framedProjection(const FrameInputs& in, float aspect, const Framing& framing) {
    const float nearClip = std::max(in.nearClip, 0.01f);
    Mat4 proj = glm::perspectiveLH_NO(framing.verticalFov * DEG, aspect, nearClip,
                                      std::max(in.farClip, in.nearClip + 1.0f));
    // Clip w is the view depth: adding the rise times it to clip y moves every point up alike.
    proj[2][1] += framing.rise;
    return proj;
}

} // namespace nimbrel::render
