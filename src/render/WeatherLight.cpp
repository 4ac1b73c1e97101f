#include "render/WeatherPasses.h"

#include "render/WeatherParts.h"

namespace nimbrel::render {

CloudDeck cloudDeck(const WeatherInputs& w) {
    CloudDeck d;
    d.wet = smoothstep(0.0f, 0.3f, w.wet);
    d.storm = std::clamp(w.storm, 0.0f, 1.0f);
    const float overhead = std::max(d.storm, d.wet);
    d.coverage = std::max(std::clamp(w.cloudCoverage, 0.0f, 1.0f), overhead);
    d.opacity = std::max(std::clamp(w.cloudOpacity, 0.0f, 1.0f), overhead);
    d.closed = smoothstep(0.65f, 0.9f, d.coverage) * d.opacity;
    d.direct = 1.0f - 0.97f * smoothstep(0.5f, 0.95f, d.coverage) * d.opacity;
    return d;
}

Vec3 cloudBase(const FrameInputs& in, const CloudDeck& deck, float nightScale) {
    // A pale overcast, a rain deck and a storm's slate at a high sun, as radiance: blue-heavy,
    // because the picture's contrast curve lifts red most and blue least, and these are the
    // greys that come out of it (about 124,126,133, 112,117,127 and a slate of 58,64,80): an overcast
    // day well under two thirds of a clear one.
    constexpr Vec3 OVERCAST{0.0118f, 0.0145f, 0.0218f};
    constexpr Vec3 RAIN{0.0095f, 0.0124f, 0.0202f};
    constexpr Vec3 STORM{0.0030f, 0.0050f, 0.0125f};
    const float sunY = glm::normalize(in.sunDirection).y;
    const float day = smoothstep(-0.1f, 0.5f, sunY) * std::max(in.dayIntensity, 0.0f);
    const Vec3 grey = glm::mix(glm::mix(OVERCAST, RAIN, deck.wet), STORM, deck.storm);
    return grey * day + NIGHT_SKY * nightScale * (0.8f - 0.4f * deck.storm);
}

AirVeil airVeil(const FrameInputs& in, Vec3 ambient) {
    struct Look {
        Vec3 tint;     // as radiance: the contrast curve warms it (see cloudBase)
        float gain;    // thickness per unit of the sky's fogginess
        float fixed;   // thickness whatever the fogginess
        float horizon; // 1: only toward the horizon
        float depth;   // optical depth toward the sun per unit of thickness
        Vec3 extinction;
        float night; // thickness at night over the day's
    };
    constexpr Vec3 GREY{0.86f, 0.93f, 1.08f};
    constexpr Vec3 NEUTRAL{1.0f};
    constexpr Vec3 REDDENING{1.0f, 1.2f, 1.45f};
    // Smoke's fine soot takes the blue and the green out of the sun far more than dust does.
    constexpr Vec3 SOOT{1.0f, 1.55f, 2.3f};
    // By AirLook: clear, storm (its deck veils it), dust, fog, light fog, haze, mist, sand, smoke.
    // Haze is a milky whitening of the distance and the low sky that pales the sun; mist a
    // grey-white veil lying low; dust ochre and beige; smoke a grey-brown pall with a red sun.
    // Fog, mist and haze form in the still air of a clear night and thin as the day warms:
    // at night fog is a veil the stars, the clouds and the moon are lost in (beyond a full
    // veil, so that even overhead, where air.glsl thins it, it hides them), mist a lighter
    // one lying low with the zenith's brightest stars through it, haze a pale band toward the
    // horizon under a starry sky.
    constexpr Look LOOKS[] = {
        {GREY, 0.0f, 0.0f, 0.0f, 7.0f, NEUTRAL, 1.0f},
        {GREY, 0.0f, 0.0f, 0.0f, 7.0f, NEUTRAL, 1.0f},
        {{1.3f, 0.9f, 0.44f}, 0.0f, 0.62f, 0.3f, 10.0f, REDDENING, 1.0f},
        {GREY, 1.05f, 0.0f, 0.0f, 7.0f, NEUTRAL, 2.4f},
        {GREY, 1.1f, 0.0f, 0.0f, 7.0f, NEUTRAL, 2.0f},
        {{1.02f, 1.02f, 1.06f}, 1.0f, 0.32f, 0.55f, 2.5f, NEUTRAL, 1.3f},
        {{0.84f, 0.88f, 0.95f}, 0.8f, 0.5f, 0.72f, 5.0f, NEUTRAL, 1.6f},
        {{1.12f, 0.84f, 0.52f}, 1.2f, 0.0f, 0.3f, 12.0f, REDDENING, 1.0f},
        {{0.74f, 0.64f, 0.56f}, 1.7f, 0.0f, 0.2f, 10.0f, SOOT, 1.0f},
    };
    const int index = std::clamp(static_cast<int>(in.weather.air), 0, static_cast<int>(std::size(LOOKS)) - 1);
    const Look& look = LOOKS[index];
    AirVeil v;
    const float day = smoothstep(-0.1f, 0.35f, glm::normalize(in.sunDirection).y);
    v.amount = std::clamp((look.fixed + look.gain * std::clamp(in.fogginess, 0.0f, 1.0f)) *
                              glm::mix(look.night, 1.0f, day),
                          0.0f, glm::mix(1.3f, 0.95f, day));
    v.horizon = look.horizon;
    // By day lit from above and all round, a little brighter than the haze of the light
    // around; at night it has only the moon's and the night sky's little light to scatter, and
    // a veil thick enough to hide the stars is darker than the clear sky it hides.
    v.color = ambient * look.tint * glm::mix(0.5f, 1.4f, day);
    v.sun = glm::exp(-v.amount * look.depth * look.extinction);
    // Overhead the path through the veil is its thickness there (air.glsl's at the zenith).
    v.stars = std::exp(-v.amount * glm::mix(0.75f, 0.0f, v.horizon) * look.depth);
    return v;
}

Vec3 flashSeen(const WeatherInputs& w) {
    // A return stroke and its restrikes: the light jumps between frames a few times a second.
    const auto tick = static_cast<uint32_t>(static_cast<int64_t>(std::floor(w.time * 24.0)) & 0xffffff);
    const float h = static_cast<float>(hash(tick) & 0xffffu) / 65535.0f;
    // Cold: bluer than the light's colour, which the picture's contrast curve would warm.
    constexpr Vec3 COLD{0.8f, 0.95f, 1.35f};
    return w.flash * COLD * (0.55f + 0.45f * h);
}

Vec3 flashOnGround(const WeatherInputs& w) {
    return flashSeen(w) * 0.015f;
}

bool isFlash(const FrameLight& light, const WeatherInputs& w) {
    return !light.point && w.flash != Vec3(0.0f) && light.color == w.flash &&
           light.vector == w.flashDirection;
}

Vec3 boltShift(Vec3 top, Vec3 camera, Vec3 forward, float halfWidth) {
    constexpr float TWO_PI = 6.28318531f;
    constexpr float NEAREST = 1500.0f, FARTHEST = 6000.0f;
    const Vec2 rel(top.x - camera.x, top.z - camera.z);
    const float distance = glm::length(rel);
    const float bearing = std::atan2(rel.x, rel.y);
    const float ahead = std::atan2(forward.x, forward.z);
    float off = std::remainder(bearing - ahead, TWO_PI);
    if (std::fabs(off) < halfWidth * 0.85f && distance <= FARTHEST) return Vec3(0.0f);
    // The strike's own place picks its place in view, so a bolt stays where it struck.
    const float u = glm::fract(bearing / TWO_PI * 3.0f + distance * 3.7e-4f);
    const float v = glm::fract(distance * 7.1e-4f + bearing * 0.37f);
    off = (u * 2.0f - 1.0f) * halfWidth * 0.75f;
    const float d = NEAREST + v * (FARTHEST - NEAREST);
    const Vec2 to = Vec2(camera.x, camera.z) + Vec2(std::sin(ahead + off), std::cos(ahead + off)) * d;
    return Vec3(to.x - top.x, 0.0f, to.y - top.z);
}

namespace {

float unit(uint32_t h) {
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

// Toward a point of the sky `off` radians beside the view's heading and `up` above the horizon.
Vec3 beside(Vec3 forward, float off, float up) {
    const float ahead = std::atan2(forward.x, forward.z) + off;
    return Vec3(std::sin(ahead) * std::cos(up), std::sin(up), std::cos(ahead) * std::cos(up));
}

} // namespace

Vec3 boltGlowDirection(const WeatherInputs& w, Vec3 camera, Vec3 forward, float halfWidth) {
    for (int b = 0; b < w.boltCount; ++b) {
        const BoltDraw& bolt = w.bolts[b];
        if (bolt.strokeCount <= 0) continue;
        const Vec3 top = w.boltPoints[w.boltStrokes[bolt.firstStroke].firstPoint];
        const Vec3 to = top + boltShift(top, camera, forward, halfWidth) - camera;
        if (glm::dot(to, to) > 1.0f) return glm::normalize(to);
    }
    // A flash whose bolts are gone (or drawn nowhere): a place in view picked by its heading,
    // which stays for the whole flash.
    const float heading = std::atan2(w.flashDirection.x, w.flashDirection.z);
    return beside(forward, (glm::fract(heading * 0.4775f) * 2.0f - 1.0f) * halfWidth * 0.6f, 0.3f);
}

StormFlicker stormFlicker(const WeatherInputs& w, Vec3 forward, float halfWidth) {
    // In slots of 1.7 s, three in five with a flicker of 0.1 to 0.3 s somewhere in the deck,
    // none while a strike lights it.
    constexpr double SLOT = 1.7;
    StormFlicker f;
    const float storm = std::clamp(w.storm, 0.0f, 1.0f);
    if (storm <= 0.0f || w.flash != Vec3(0.0f) || !std::isfinite(w.time)) return f;
    const double slot = std::floor(w.time / SLOT);
    const auto k = static_cast<uint32_t>(static_cast<int64_t>(slot) & 0xffffff);
    const uint32_t h = hash(k * 2654435761u ^ 0x5bd1e995u);
    if (unit(h) > 0.6f) return f;
    const float start = unit(hash(h)) * 1.3f, length = 0.1f + 0.2f * unit(hash(h + 1u));
    const float at = static_cast<float>(w.time - slot * SLOT);
    if (at < start || at > start + length) return f;
    const auto tick = static_cast<uint32_t>(static_cast<int64_t>(std::floor(w.time * 24.0)) & 0xffffff);
    f.light = Vec3(0.75f, 0.95f, 1.5f) * storm * (0.003f + 0.002f * unit(hash(tick ^ h)));
    f.direction = beside(forward, (unit(hash(h + 2u)) * 2.0f - 1.0f) * halfWidth * 0.8f,
                         0.12f + 0.3f * unit(hash(h + 3u)));
    return f;
}

float lightThroughClouds(const WeatherInputs& w) {
    return cloudDeck(w).direct;
}

bool cloudsShow(const WeatherInputs& w) {
    // clouds.frag: density = smoothstep(t, t + 0.28, n) with t = 1 - 1.15 coverage and noise n
    // of at most 1, discarded at 0.002 or less; alpha is the density times the opacity, and a
    // premultiplied layer with alpha under half an sRGB step of the darkest colour stores 0.
    const CloudDeck d = cloudDeck(w);
    const float densest = smoothstep(1.0f - d.coverage * 1.15f, 1.0f - d.coverage * 1.15f + 0.28f, 1.0f);
    // A small margin under the shader's own cut, for its rounding.
    return densest > 0.0019f && densest * d.opacity > 1e-4f;
}

} // namespace nimbrel::render
