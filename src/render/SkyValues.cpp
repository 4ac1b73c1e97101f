#include "render/SkyValues.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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

namespace {

constexpr float DEG = 3.14159265358979f / 180.0f;

// Decimal logarithm of the sky's brightness over a clear day's by the sun's altitude: the
// illuminance of the clear sky alone (no direct sun) through the day and twilight, after the
// measured twilight curves (about 10^4 lux of skylight by day, some 400 lux at sunset, 3 lux
// at -6 degrees, 0.008 lux at -12, a few ten-thousandths at -18).
constexpr float SUN_CURVE[][2] = {{-24.0f, -9.0f}, {-18.0f, -7.4f}, {-15.0f, -6.6f}, {-12.0f, -5.9f},
                                  {-9.0f, -4.7f},  {-6.0f, -3.5f},  {-3.0f, -2.3f},  {0.0f, -1.3f},
                                  {3.0f, -0.75f},  {6.0f, -0.45f},  {10.0f, -0.25f}, {20.0f, -0.05f},
                                  {30.0f, 0.0f}};

float curve(float x) {
    constexpr int n = static_cast<int>(std::size(SUN_CURVE));
    if (!(x > SUN_CURVE[0][0])) return SUN_CURVE[0][1];
    for (int i = 1; i < n; ++i)
        if (x <= SUN_CURVE[i][0]) {
            const float t = (x - SUN_CURVE[i - 1][0]) / (SUN_CURVE[i][0] - SUN_CURVE[i - 1][0]);
            return SUN_CURVE[i - 1][1] + (SUN_CURVE[i][1] - SUN_CURVE[i - 1][1]) * t;
        }
    return SUN_CURVE[n - 1][1];
}

// The full moon's illuminance over the sun's at the same altitude (0.27 lux against 110000).
constexpr float FULL_MOON = 2.4e-6f;
// The sky's brightness with the sun on the horizon, where the eye's threshold turns to daylight's.
constexpr float DAYLIGHT_VISION = 0.05f;
// How far the exposure follows the dark: 0 not at all, 1 wholly.
constexpr float ADAPTATION = 0.75f;

} // namespace

float sunSkyBrightness(float sunAltitudeDeg) {
    return std::pow(10.0f, curve(sunAltitudeDeg));
}

float moonLightShare(float moonAltitudeDeg, float moonFraction) {
    if (!(moonAltitudeDeg > -1.0f)) return 0.0f;
    const float k = std::clamp(moonFraction, 0.0f, 1.0f);
    const float phase = std::acos(std::clamp(2.0f * k - 1.0f, -1.0f, 1.0f)) / DEG; // 0 full, 180 new
    // Allen's phase law: magnitudes lost to the phase angle.
    const float loss = 0.026f * phase + 4.0e-9f * phase * phase * phase * phase;
    // The same fall with altitude as the sky the sun lights, which is mostly the air's path.
    return FULL_MOON * std::pow(10.0f, -0.4f * loss) *
           std::pow(10.0f, curve(std::max(moonAltitudeDeg, 0.0f))) *
           std::clamp((moonAltitudeDeg + 1.0f) / 2.0f, 0.0f, 1.0f);
}

float skyBrightness(float sunAltitudeDeg, float moonAltitudeDeg, float moonFraction) {
    return sunSkyBrightness(sunAltitudeDeg) + moonLightShare(moonAltitudeDeg, moonFraction) +
           NIGHT_BRIGHTNESS;
}

float exposureGain(float brightness) {
    return std::pow(1.0f / std::clamp(brightness, NIGHT_BRIGHTNESS, 1.0f), ADAPTATION);
}

float starMagnitudeLimit(float brightness) {
    // About 6.3 under a dark sky, a magnitude and a quarter less for each tenfold brighter sky
    // (the eye's threshold against its background). From a sky as bright as at sunset the eye
    // sees by day, and its threshold grows with the background itself (Weber's law), two and a
    // half magnitudes a decade: by day no star shows, and only Venus near her brightest comes
    // near the limit, as she does to the naked eye.
    const float b = std::max(brightness, NIGHT_BRIGHTNESS);
    const float over = std::min(b, DAYLIGHT_VISION) / (NIGHT_BRIGHTNESS * 1.5f);
    const float day = std::max(b / DAYLIGHT_VISION, 1.0f);
    return 6.3f - 1.25f * std::log10(std::max(over, 1.0f)) - 2.5f * std::log10(day);
}

Vec3 starColor(float colorIndex) {
    // Ballesteros (2012): the effective temperature of a black body of this B-V.
    const float bv = std::isfinite(colorIndex) ? std::clamp(colorIndex, -0.4f, 2.0f) : 0.3f;
    const float kelvin = 4600.0f * (1.0f / (0.92f * bv + 1.7f) + 1.0f / (0.92f * bv + 0.62f));
    // Planck's law at the middle of each of the display's primaries (610, 550 and 465 nm),
    // over the same for the white star, whose light the eye takes as white.
    constexpr float WAVELENGTHS[3] = {610e-9f, 550e-9f, 465e-9f};
    constexpr float C2 = 1.4388e-2f; // second radiation constant, m K
    auto planck = [](float lambda, float t) {
        return 1.0f / (std::pow(lambda, 5.0f) * (std::exp(C2 / (lambda * t)) - 1.0f));
    };
    const float white = 4600.0f * (1.0f / (0.92f * 0.3f + 1.7f) + 1.0f / (0.92f * 0.3f + 0.62f));
    Vec3 c;
    for (int i = 0; i < 3; ++i)
        c[i] = planck(WAVELENGTHS[i], kelvin) / planck(WAVELENGTHS[i], white);
    c /= 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
    // Faint light is seen by the rods more than the cones: a third of the colour is lost.
    return glm::mix(Vec3(1.0f), c, 0.7f);
}

glm::mat3 galacticToJ2000() {
    auto unit = [](float raDeg, float decDeg) {
        const float ra = raDeg * DEG, dec = decDeg * DEG;
        return Vec3(std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec));
    };
    const Vec3 centre = unit(266.405f, -28.936f);
    const Vec3 pole =
        glm::normalize(unit(192.859f, 27.128f) - centre * glm::dot(centre, unit(192.859f, 27.128f)));
    return glm::mat3(centre, glm::cross(pole, centre), pole);
}

float milkyWayVisibility(float magnitudeLimit) {
    const float t = std::clamp((magnitudeLimit - 4.6f) / 1.6f, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

glm::mat3 starsToWorld(float localSiderealTimeDeg, float latitudeDeg, float yearsSinceJ2000) {
    const double t = static_cast<double>(yearsSinceJ2000) / 100.0;
    const double arcsec = 3.14159265358979 / (180.0 * 3600.0);
    const double zeta = (2306.2181 * t + 0.30188 * t * t + 0.017998 * t * t * t) * arcsec;
    const double z = (2306.2181 * t + 1.09468 * t * t + 0.018203 * t * t * t) * arcsec;
    const double theta = (2004.3109 * t - 0.42665 * t * t - 0.041833 * t * t * t) * arcsec;
    // Equatorial of date = Rz(z) Ry(-theta) Rz(zeta) J2000 (Meeus 21.4 written as rotations).
    const double cz = std::cos(zeta), sz = std::sin(zeta), cZ = std::cos(z), sZ = std::sin(z),
                 ct = std::cos(theta), st = std::sin(theta);
    auto precess = [&](double x, double y, double w, double out[3]) {
        const double x1 = cz * x - sz * y, y1 = sz * x + cz * y;
        const double b = ct * x1 - st * w, c = st * x1 + ct * w;
        out[0] = cZ * b - sZ * y1;
        out[1] = sZ * b + cZ * y1;
        out[2] = c;
    };
    const double lst = static_cast<double>(localSiderealTimeDeg) * (3.14159265358979 / 180.0);
    const double lat = static_cast<double>(latitudeDeg) * (3.14159265358979 / 180.0);
    const double cl = std::cos(lst), sl = std::sin(lst), cp = std::cos(lat), sp = std::sin(lat);
    glm::mat3 m(1.0f);
    const double basis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        double e[3];
        precess(basis[i][0], basis[i][1], basis[i][2], e);
        // Hour angle H = LST - RA: cos(dec) cos H = x cos LST + y sin LST.
        const double meridian = e[0] * cl + e[1] * sl;
        const double east = -sl * e[0] + cl * e[1];
        const double up = sp * e[2] + cp * meridian;
        const double north = cp * e[2] - sp * meridian;
        m[i] = Vec3(static_cast<float>(east), static_cast<float>(up), static_cast<float>(north));
    }
    return m;
}

} // namespace nimbrel::render
