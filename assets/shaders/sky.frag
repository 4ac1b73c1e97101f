#define FRAGMENT_DITHER
#include "atmosphere.glsl"
#include "sky.glsl"
#include "output.glsl"
uniform float uContrast;
uniform vec3 uSunDir;
uniform float uMieG;
uniform mat3 uToGalactic; // world to galactic: x toward the centre, z toward the north pole
uniform vec3 uMilkyWay;   // the band's light at its brightest, 0 where the sky's brightness hides it
in vec3 vDir;
in vec3 vColor;
flat in vec3 vAureole;
out vec4 fragColor;

// The Milky Way's light over its brightest, by galactic longitude and latitude (radians): a
// band some 12 degrees wide (a Gaussian in latitude), thickest and brightest at the centre in
// Sagittarius, a fifth as bright toward the anticentre; the dust of the Great Rift darkens
// its middle from Cygnus to Sagittarius, and the star clouds mottle it.
float cellHash(vec2 c) {
    return fract(sin(dot(c, vec2(12.9898, 78.233))) * 43758.5453);
}
float cellNoise(vec2 p) {
    vec2 i = floor(p), f = p - i;
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(cellHash(i), cellHash(i + vec2(1.0, 0.0)), f.x),
               mix(cellHash(i + vec2(0.0, 1.0)), cellHash(i + vec2(1.0, 1.0)), f.x), f.y);
}
float milkyWay(vec3 g) {
    float b = degrees(asin(clamp(g.z, -1.0, 1.0)));
    float l = degrees(atan(g.y, g.x)); // -180 to 180, 0 at the centre
    float toCentre = exp(-l * l / (2.0 * 40.0 * 40.0));
    float sigma = 4.5 + 3.5 * toCentre;
    float band = exp(-b * b / (2.0 * sigma * sigma)) * (0.2 + 0.8 * toCentre);
    float rift = smoothstep(-40.0, -10.0, l) * smoothstep(90.0, 60.0, l);
    band *= 1.0 - 0.55 * rift * exp(-(b - 1.0) * (b - 1.0) / (2.0 * 2.2 * 2.2));
    // Two octaves of value noise over cells of 4 and 1.6 degrees: the star clouds.
    float clouds = 0.6 * cellNoise(vec2(l, b) / 4.0) + 0.4 * cellNoise(vec2(l, b) / 1.6 + 17.0);
    return band * (0.55 + 0.9 * clouds);
}

void main() {
#ifdef PER_PIXEL
    vec3 light = skyRadiance(normalize(vDir));
#else
    vec3 light = vColor + vAureole * miePhase(uMieG, dot(normalize(vDir), normalize(uSunDir))) * (1.0 - uFogginess);
#endif
    if (uMilkyWay.g > 0.0) {
        // Behind the air (dimmed as the stars are, a fifth of a magnitude an air mass) and
        // behind a closing deck.
        vec3 dir = normalize(vDir);
        light += uMilkyWay * milkyWay(uToGalactic * dir) * exp(-0.184 * (airMassUp(dir.y) - 1.0)) * (1.0 - uCloudDeck.a) *
                 (1.0 - clamp(uFogginess, 0.0, 1.0));
    }
    fragColor = vec4(dither(encodeOutput(pow(toneMap(light), vec3(uContrast)))), 1.0);
}
