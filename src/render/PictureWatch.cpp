#include "render/PictureWatch.h"

#include "render/Framing.h"
#include "render/SceneParts.h"
#include "render/SceneRenderer.h"
#include "render/Terrain.h"
#include "render/WeatherPasses.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace nimbrel::render {

namespace {

// A quarter of an 8-bit step of the brightest colour: a relative change of light below this
// rounds to the same bytes nearly everywhere.
constexpr float LIGHT_STEP = 0.25f / 255.0f;
// How far a change of the clouds' cover moves their density at the steepest, on their edges
// (clouds.frag: the threshold moves 1.15 times the cover, over a smoothstep 0.28 wide whose
// slope is 1.5 times the mean at its middle).
constexpr float COVER_SLOPE = 1.15f / 0.28f * 1.5f;
// The closest the picture could show anything to the camera (the ground under it), before
// the view's own ground is measured.
constexpr float NEAREST_METRES = 1.0f;
// The rays along the frame's bottom edge that look for the nearest ground in view.
constexpr int GROUND_RAYS = 9;

// Small angles in float: through the sine (the cross product), not the cosine, which a
// change of a pixel's fraction does not move.
float angleBetween(Vec3 a, Vec3 b) {
    return std::atan2(glm::length(glm::cross(a, b)), glm::dot(a, b));
}

// Undoes in `to` a change from `from` that stays within `tolerance`.
template <class T, class Distance>
void settle(T& to, const T& from, float tolerance, Distance distance) {
    if (distance(to, from) <= tolerance) to = from;
}

float turnBetween(Quat a, Quat b) {
    const Quat d = glm::conjugate(glm::normalize(a)) * glm::normalize(b);
    return 2.0f * std::atan2(glm::length(Vec3(d.x, d.y, d.z)), std::fabs(d.w));
}

float distance(Vec3 a, Vec3 b) {
    return glm::length(a - b);
}

float absolute(float a, float b) {
    return std::fabs(a - b);
}
float relative(float a, float b) {
    return std::fabs(a - b) / std::max({std::fabs(a), std::fabs(b), 1e-6f});
}

// The bolt slots past their counts hold whatever was there (a point is left uninitialised, so
// maybe a NaN that equals nothing): cleared, so that two copies of a frame compare equal.
void clearUnusedBolts(WeatherInputs& w) {
    const auto clear = [](auto* slots, int used, int size) {
        for (int i = std::clamp(used, 0, size); i < size; ++i)
            slots[i] = {};
    };
    clear(w.bolts, w.boltCount, WeatherInputs::MAX_BOLTS);
    clear(w.boltStrokes, w.boltStrokeCount, WeatherInputs::MAX_BOLT_STROKES);
    clear(w.boltPoints, w.boltPointCount, WeatherInputs::MAX_BOLT_POINTS);
}

// The layers drawn over the background, as they were: the background does not show them.
void keepOverLayers(WeatherInputs& now, const WeatherInputs& was) {
    std::copy(std::begin(was.particles), std::end(was.particles), std::begin(now.particles));
    now.boltCount = was.boltCount;
    now.boltStrokeCount = was.boltStrokeCount;
    now.boltPointCount = was.boltPointCount;
    std::copy(std::begin(was.bolts), std::end(was.bolts), std::begin(now.bolts));
    std::copy(std::begin(was.boltStrokes), std::end(was.boltStrokes), std::begin(now.boltStrokes));
    std::copy(std::begin(was.boltPoints), std::end(was.boltPoints), std::begin(now.boltPoints));
    now.godRays = was.godRays;
    now.godRaysResolution = was.godRaysResolution;
    now.godRaysIntensity = was.godRaysIntensity;
    now.godRaysColor = was.godRaysColor;
    now.godRaysThreshold = was.godRaysThreshold;
    now.contrast = was.contrast;
    now.contrastRed = was.contrastRed;
    now.contrastGreen = was.contrastGreen;
    now.contrastBlue = was.contrastBlue;
    now.lensDrops = was.lensDrops;
    now.lensSpeed = was.lensSpeed;
    now.lensWater = was.lensWater;
    now.lensBump = was.lensBump;
}

// The distance to the nearest ground that `in`'s view shows. A heightfield seen from above
// it shows, in each column of the frame, its nearest ground at the column's foot: a lower
// ray meets the ground no later than a higher one. So the rays of the bottom edge find it;
// each steps out by a few percent, stopping a step short of where it went under, and the
// least of them is halved for the ground between the rays and for columns that lean with
// the camera's pitch. No ground in view: the land's edge.
float nearestGroundInView(const FrameInputs& in, int width, int height) {
    if (!in.terrainVisible) return TERRAIN_RADIUS;
    const float aspect =
        in.aspect > 0.0f ? in.aspect : static_cast<float>(width) / static_cast<float>(height);
    const Vec3 forward = in.cameraRotation * Vec3(0, 0, 1);
    const Vec3 up = in.cameraRotation * Vec3(0, 1, 0);
    const Mat4 unproject = glm::inverse(framedProjection(in, aspect, frameView(in, aspect)) *
                                        glm::lookAtLH(Vec3(0.0f), forward, up));
    float nearest = TERRAIN_RADIUS;
    for (int i = 0; i < GROUND_RAYS; ++i) {
        const float x = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(GROUND_RAYS - 1);
        const Vec4 far = unproject * Vec4(x, -1.0f, 1.0f, 1.0f);
        const Vec3 ray = glm::normalize(Vec3(far) / far.w);
        float reached = 0.0f;
        for (float t = 0.25f; t < nearest; t *= 1.04f) {
            const Vec3 p = in.cameraPosition + ray * t;
            if (p.y <= terrainHeight(p.x, p.z)) {
                nearest = std::max(reached, 0.25f);
                break;
            }
            reached = t;
        }
    }
    return 0.5f * nearest;
}

} // namespace

bool animates(const FrameInputs& in) {
    const WeatherInputs& w = in.weather;
    for (const ParticleLayer& l : w.particles)
        if (l.drawn && l.density > 0.0f) return true;
    if (w.boltCount > 0 || w.flash != Vec3(0.0f)) return true;
    if (w.lensDrops && w.lensWater > 0.0f) return true;
    return cloudsShow(w) && w.windSpeed > 0.0f;
}

PictureWatch::PictureWatch(Scope scope)
    : _shown(std::make_unique<FrameInputs>()), _settled(std::make_unique<FrameInputs>()), _scope(scope) {}

PictureWatch::~PictureWatch() = default;

void PictureWatch::shown(const FrameInputs& now, int width, int height) {
    *_shown = now;
    clearUnusedBolts(_shown->weather);
    _width = width;
    _height = height;
    _nearest = 0.0f;
    _any = true;
}

bool PictureWatch::changed(const FrameInputs& now, int width, int height) {
    if (!_any || width != _width || height != _height) return true;
    const FrameInputs& was = *_shown;
    const bool background = _scope == Scope::Background;
    if (!background && now.weather.time != was.weather.time && (animates(now) || animates(was))) return true;

    FrameInputs& s = *_settled;
    s = now;
    clearUnusedBolts(s.weather);
    if (background) keepOverLayers(s.weather, was.weather);
    // Only what animates reads the clock, and that counted above.
    s.weather.time = was.weather.time;
    // A quarter of a pixel of the picture, as an angle on the sky.
    const float pixel =
        2.0f * std::tan(std::clamp(now.fieldOfView, 1.0f, 179.0f) * 0.5f * DEG) / static_cast<float>(height);
    const float quarter = pixel * 0.25f;
    // The camera rig follows the sun and eases: it creeps by far less than a pixel a frame.
    settle(s.cameraRotation, was.cameraRotation, quarter, turnBetween);
    // The rig carries the camera round the sun's bearing too. Moving by d shifts ground r
    // away by d / r radians at most: the ground under the camera (a metre or more away) would
    // count every creep of the page's shift; the view's own nearest ground, measured once a
    // picture (and only once the creep has gone that far), lets a picture on show count what
    // shows. The renderer's kept background, which stills and films draw through, keeps the
    // metre.
    if (!background && _nearest == 0.0f &&
        distance(s.cameraPosition, was.cameraPosition) > quarter * NEAREST_METRES)
        _nearest = nearestGroundInView(was, width, height);
    settle(s.cameraPosition, was.cameraPosition, quarter * std::max(_nearest, NEAREST_METRES), distance);
    settle(s.sunDirection, was.sunDirection, quarter, angleBetween);
    settle(s.moonDirection, was.moonDirection, quarter, angleBetween);
    settle(s.sunAltitude, was.sunAltitude, quarter / DEG, absolute);
    settle(s.moonAltitude, was.moonAltitude, quarter / DEG, absolute);
    // The stars turn round the pole by the sidereal time.
    settle(s.localSiderealTime, was.localSiderealTime, quarter / DEG, absolute);
    // The planets turn with them and wander among them; their light follows their magnitude,
    // 0.92 of a relative change of light per magnitude.
    for (int i = 0; i < PLANET_COUNT; ++i) {
        settle(s.planets[i].direction, was.planets[i].direction, quarter, angleBetween);
        settle(s.planets[i].magnitude, was.planets[i].magnitude, LIGHT_STEP / 0.92f, absolute);
    }
    // The moon's lit limb turns on a disc a few pixels across.
    settle(s.moonBrightLimb, was.moonBrightLimb, quarter / std::tan(MOON_DISC_RADIUS * DEG) / DEG, absolute);
    settle(s.moonFraction, was.moonFraction, LIGHT_STEP, absolute);
    settle(s.dayIntensity, was.dayIntensity, LIGHT_STEP, relative);
    settle(s.brightness, was.brightness, LIGHT_STEP, relative);
    // A fading cloud cover that the clouds' pass no longer shows still dims the light a little.
    WeatherInputs& sw = s.weather;
    const WeatherInputs& ww = was.weather;
    if (!cloudsShow(sw) && !cloudsShow(ww) &&
        relative(lightThroughClouds(sw), lightThroughClouds(ww)) <= LIGHT_STEP) {
        sw.cloudCoverage = ww.cloudCoverage;
        sw.cloudOpacity = ww.cloudOpacity;
        sw.cloudBrightness = ww.cloudBrightness;
        sw.storm = ww.storm;
    }
    // A deck that stands still eases its cover, light and opacity toward the weather's for
    // minutes: drawn again once its densest change could move an edge by a quarter of a step.
    if (!background && cloudsShow(sw) && cloudsShow(ww) && sw.windSpeed <= 0.0f && ww.windSpeed <= 0.0f &&
        relative(lightThroughClouds(sw), lightThroughClouds(ww)) <= LIGHT_STEP) {
        settle(sw.cloudCoverage, ww.cloudCoverage, LIGHT_STEP / COVER_SLOPE, absolute);
        settle(sw.cloudOpacity, ww.cloudOpacity, LIGHT_STEP, absolute);
        settle(sw.cloudBrightness, ww.cloudBrightness, LIGHT_STEP, relative);
    }
    // The wind reaches the picture only through the clouds and the particles, which animate.
    if (background || (!animates(now) && !animates(was))) {
        sw.windSpeed = ww.windSpeed;
        sw.windDegrees = ww.windDegrees;
    }
    return !(s == was);
}

} // namespace nimbrel::render
