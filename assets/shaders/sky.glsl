// The sky's light in a world direction, from the sky-view table, with the sky's brightness,
// the moonlit sky, a night floor (airglow and scattered starlight: dark, never black), the
// cloud deck's underside where it closes, the fog veil and the air's own (air.glsl). The
// moonlit sky is the day's blue, dimmed: brighter toward the horizon, where the eye looks
// through more air, and in a halo around the moon. The night floor brightens toward the
// horizon (nightGradient).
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

// The air mass toward a direction `up` high (its y), Kasten and Young (1989): 1 at the
// zenith, some 38 on the horizon.
float airMassUp(float up) {
    float mu = clamp(up, 0.0, 1.0);
    return 1.0 / (mu + 0.50572 * pow(degrees(asin(mu)) + 6.07995, -1.6364));
}

// The moonless night's light toward the horizon over the zenith's: about 0.6 of it is airglow,
// which shines from a layer some 95 km up and so is seen through a longer path the lower one
// looks (van Rhijn: 1 / sqrt(1 - (R / (R + h))^2 sin^2 z)); the air dims it by its air mass
// but scatters about half of what it takes back toward the eye. The rest (starlight, the
// zodiacal light) is even. Some 2.3 times the zenith's in the lowest ten degrees, 1.8 at 20.
float nightGradient(float up) {
    const float LAYER = 0.97064; // (6371 / (6371 + 95))^2
    float mu = clamp(up, 0.0, 1.0);
    float vanRhijn = inversesqrt(1.0 - LAYER * (1.0 - mu * mu));
    float kept = exp(-0.15 * airMassUp(mu));
    return (0.4 + 0.6 * vanRhijn * (0.5 + 0.5 * kept)) / 0.9582;
}
// The same seen by level ground, the sky's mean over the hemisphere weighted by the cosine.
const float NIGHT_GROUND = 1.33;

vec3 skyRadiance(vec3 dir) {
    float low = 1.0 - clamp(dir.y, 0.0, 1.0);
    float nearMoon = max(dot(dir, uMoonSkyDir), 0.0);
    nearMoon *= nearMoon;
    nearMoon *= nearMoon;
    vec3 moon = uMoonSky * (1.0 + 1.6 * low * low * low + 1.5 * nearMoon * nearMoon);
    vec3 c = texture(uSkyView, skyViewUv(dir)).rgb * uSkyUnscale * uSunIlluminance * uBrightness + moon + uNightColor * nightGradient(dir.y);
    // Under a closed deck no blue shows: the sky is the clouds' underside, brighter overhead.
    c = mix(c, uCloudDeck.rgb * (0.7 + 0.4 * clamp(dir.y, 0.0, 1.0)), uCloudDeck.a);
    float veil = uFogginess * pow(1.0 - clamp(abs(dir.y), 0.0, 1.0), 2.0);
    return throughAir(mix(c, uHazeColor, clamp(veil, 0.0, 1.0)), dir);
}
