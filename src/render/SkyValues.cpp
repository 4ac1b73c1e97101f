#include "render/SkyValues.h"

namespace nimbrel::render {

void skyNorthEast(Vec3 toBody, float latitudeDeg, Vec3& north, Vec3& east) {
    const Vec3 d = glm::normalize(toBody);
    const Vec3 pole = directionOf(latitudeDeg, 0.0f);
    Vec3 n = pole - d * glm::dot(d, pole);
    if (glm::dot(n, n) < 1e-10f) n = Vec3(0, 1, 0) - d * d.y; // at the pole itself: any up will do
    if (glm::dot(n, n) < 1e-10f) n = Vec3(0, 0, 1);
    north = glm::normalize(n);
    // Seen from inside the sphere east lies counter-clockwise from north: d x n.
    east = glm::normalize(glm::cross(d, north));
}

} // namespace nimbrel::render
