// The moon's disc, added to the sky behind it. A fragment's surface normal on the sphere is
// lit where it faces the sun: the light comes from the bright-limb direction tilted by the
// phase angle i, where the illuminated fraction k = (1 + cos i) / 2. The markings are the
// near side's great maria and Tycho, placed by their selenographic latitude and longitude
// (orthographic, lunar north toward celestial north, lunar east toward the sky's west), with
// a little noise so their edges are not round; earthshine keeps the dark part just visible.
// The moon's light adds to the sky's in front of it, so the disc shows by what it adds after
// the tone curve: by day a thin crescent near the sun is lost in the bright sky and a half
// moon in the blue stays faint, as the eye sees them; at night the sky adds next to nothing.
#include "atmosphere.glsl"
#include "sky.glsl"
#include "output.glsl"
uniform sampler2D uTransmittance;
uniform vec3 uMoonDir;    // toward the moon
uniform vec3 uMoonRight;  // the disc's axes on the sky
uniform vec3 uMoonUp;
uniform vec3 uMoonNorth;  // celestial north and east at the moon, on the sky
uniform vec3 uMoonEast;
uniform vec3 uBrightLimb; // unit, on the sky, toward the lit limb
uniform float uCosPhase;  // cos i = 2k - 1
uniform vec3 uMoonColor;  // lit surface, with the light lost on the way down
in vec2 vCorner;
out vec4 fragColor;

float hash2(vec2 p) {
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}
float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash2(i), hash2(i + vec2(1, 0)), u.x), mix(hash2(i + vec2(0, 1)), hash2(i + vec2(1, 1)), u.x), u.y);
}

// Maria: selenographic latitude and longitude (degrees) and an angular radius.
const int MARIA = 12;
const vec3 MARE[MARIA] = vec3[MARIA](vec3(33.0, -16.0, 17.0),  // Imbrium
                                     vec3(28.0, 17.5, 10.0),   // Serenitatis
                                     vec3(8.5, 31.0, 11.0),    // Tranquillitatis
                                     vec3(17.0, 59.0, 6.5),    // Crisium
                                     vec3(-8.0, 51.0, 8.0),    // Fecunditatis
                                     vec3(-15.0, 35.0, 5.5),   // Nectaris
                                     vec3(-21.0, -17.0, 10.0), // Nubium
                                     vec3(-24.0, -39.0, 6.0),  // Humorum
                                     vec3(18.0, -57.0, 20.0),  // Procellarum, north
                                     vec3(-2.0, -45.0, 14.0),  // Procellarum, south
                                     vec3(56.0, 0.0, 7.0),     // Frigoris
                                     vec3(13.0, 4.0, 4.0));    // Vaporum

vec2 onDisc(float latitude, float longitude) {
    float la = radians(latitude), lo = radians(longitude);
    return vec2(-cos(la) * sin(lo), sin(la));
}

void main() {
    float r2 = dot(vCorner, vCorner);
    if (r2 > 1.0) discard;
    vec3 normal = vCorner.x * uMoonRight + vCorner.y * uMoonUp - sqrt(1.0 - r2) * uMoonDir;
    float sinPhase = sqrt(max(0.0, 1.0 - uCosPhase * uCosPhase));
    vec3 light = sinPhase * uBrightLimb - uCosPhase * uMoonDir;
    float lit = smoothstep(-0.03, 0.03, dot(normal, light));
    // The point on the face: east toward the sky's east, north toward celestial north.
    vec3 onSky = vCorner.x * uMoonRight + vCorner.y * uMoonUp;
    vec2 face = vec2(dot(onSky, uMoonEast), dot(onSky, uMoonNorth));
    float edges = noise(face * 9.0) * 0.6 + noise(face * 23.0) * 0.4;
    float maria = 0.0;
    for (int i = 0; i < MARIA; ++i) {
        float d = length(face - onDisc(MARE[i].x, MARE[i].y)) / sin(radians(MARE[i].z));
        maria = max(maria, 1.0 - smoothstep(0.55, 1.15, d + (edges - 0.5) * 0.5));
    }
    // Tycho's bright crater and the highlands' grain.
    float tycho = 1.0 - smoothstep(0.0, 0.05, length(face - onDisc(-43.3, -11.2)));
    float albedo = mix(1.0, 0.45, maria) * (0.92 + 0.16 * edges) + 0.5 * tycho;
    vec3 t = texture(uTransmittance, transmittanceUv(BOTTOM_RADIUS + 0.002, uMoonDir.y)).rgb;
    // Limb darkening is slight on the moon; the lit side reads as a flat, even surface.
    vec3 c = uMoonColor * t * (albedo * lit + 0.004 * albedo);
    float edge = 1.0 - smoothstep(0.9, 1.0, r2);
    vec3 sky = skyRadiance(uMoonDir);
    vec3 shown = max(encodeOutput(toneMap(sky + c)) - encodeOutput(toneMap(sky)), vec3(0.0));
    fragColor = vec4(shown * edge, 1.0);
}
