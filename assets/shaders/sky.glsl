// The sky's light in a world direction, from the sky-view table, with the sky's brightness,
// the moonlit sky, a night floor (airglow and scattered starlight: dark, never black), the
// cloud deck's underside where it closes, the fog veil and the air's own (air.glsl). The
// moonlit sky is the day's blue, dimmed: brighter toward the horizon, where the eye looks
// through more air, and in a halo around the moon.
#include "air.glsl"
uniform sampler2D uSkyView;
uniform vec3 uSunIlluminance; // sun colour times the daytime intensity
uniform float uSkyUnscale;    // one over the sky-view table's scale
uniform float uBrightness;
uniform float uFogginess;
uniform vec3 uNightColor;
uniform vec3 uHazeColor;
uniform vec4 uCloudDeck;  // rgb: the underside of the cloud deck; a: how closed it is
uniform vec3 uMoonSky;    // the moonlit sky's zenith, 0 without the moon
uniform vec3 uMoonSkyDir; // toward the moon

vec2 skyViewUv(vec3 dir) {
    float azimuth = atan(dir.x, dir.z);
    float elevation = asin(clamp(dir.y, -1.0, 1.0));
    float s = sign(elevation) * sqrt(abs(elevation) / (0.5 * 3.14159265358979));
    return vec2(azimuth / (2.0 * 3.14159265358979) + 0.5, s * 0.5 + 0.5);
}

vec3 skyRadiance(vec3 dir) {
    float low = 1.0 - clamp(dir.y, 0.0, 1.0);
    float nearMoon = max(dot(dir, uMoonSkyDir), 0.0);
    nearMoon *= nearMoon;
    nearMoon *= nearMoon;
    vec3 moon = uMoonSky * (1.0 + 1.6 * low * low * low + 1.5 * nearMoon * nearMoon);
    vec3 c = texture(uSkyView, skyViewUv(dir)).rgb * uSkyUnscale * uSunIlluminance * uBrightness + moon + uNightColor;
    // Under a closed deck no blue shows: the sky is the clouds' underside, brighter overhead.
    c = mix(c, uCloudDeck.rgb * (0.7 + 0.4 * clamp(dir.y, 0.0, 1.0)), uCloudDeck.a);
    float veil = uFogginess * pow(1.0 - clamp(abs(dir.y), 0.0, 1.0), 2.0);
    return throughAir(mix(c, uHazeColor, clamp(veil, 0.0, 1.0)), dir);
}
