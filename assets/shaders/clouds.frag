// The cloud layer: a sheet of tiling noise 2 km up, seen from the camera, thresholded by the
// coverage (0 clear .. 1 overcast) and faded by the opacity. Denser clouds are darker
// underneath; the sun lights their edges more toward its side, the moon and the lightning
// flash light them too; a closed deck shows its underside, grey or a storm's slate, without
// holes; and they sink into the haze toward the horizon as the fog thickens.
// Drawn into an image of half the target's size (clouds are soft), which clouds_add.frag
// lays over the sky.
#include "output.glsl"
#include "weather_light.glsl"
uniform sampler2D uNoise;
uniform int uOctaves;
uniform float uCoverage;
uniform float uOpacity;
uniform float uBrightness;
// Each noise lookup's drift (base octave, second, third, lumps), wrapped at the lookup's own
// tile: one offset scaled per octave would jump wherever its wrap is not a whole tile there.
uniform vec2 uOffset[4];
uniform vec4 uDeck;   // rgb: a closed deck's underside in this light; a: how closed it is
uniform float uStorm; // 0..1: a storm's slate, darkest under the thick parts
uniform vec3 uFlicker;    // a patch of a storm's deck lit from inside between strikes, 0 while none
uniform vec3 uFlickerDir; // toward its middle
in vec2 vUv;
out vec4 fragColor;

void main() {
    vec3 dir = viewDirection(vUv);
    if (dir.y <= 0.0) discard;
    // Flattened toward the horizon as on a curved layer, so it does not run off to infinity.
    vec2 p = dir.xz / (dir.y + 0.08) * 0.25;
    float n = texture(uNoise, p + uOffset[0]).r * 0.6;
    float weight = 0.6;
    if (uOctaves > 1) {
        n += texture(uNoise, p * 2.3 + uOffset[1]).g * 0.28;
        weight += 0.28;
    }
    if (uOctaves > 2) {
        n += texture(uNoise, p * 5.1 + uOffset[2]).b * 0.12;
        weight += 0.12;
    }
    // Averaged octaves crowd round one half; spread them out again so that the coverage
    // reaches from a few wisps to a closed deck.
    n = clamp((n / weight - 0.5) * 2.4 + 0.5, 0.0, 1.0);
    float threshold = 1.0 - uCoverage * 1.15;
    float density = smoothstep(threshold, threshold + 0.28, n);
    density *= smoothstep(0.0, 0.1, dir.y);
    if (density <= 0.002) discard;

    float towardSun = max(dot(dir, uSunDir), 0.0);
    float edge = 1.0 - density;
    // A strike lights the clouds round its bolt from inside, falling off to nothing some 20
    // degrees away, where they are thickest; the rest of the deck catches only a glimmer, or
    // a night's picture would white out as under daylight. A flicker lights a smaller patch.
    // Lit unevenly, through the deck's lumps, so that the light shows the clouds' shapes.
    float lumps = texture(uNoise, p * 3.0 + uOffset[3]).b;
    float f = clamp((dot(dir, uFlashDir) - 0.94) * 16.7, 0.0, 1.0);
    float g = clamp((dot(dir, uFlickerDir) - 0.985) * 66.7, 0.0, 1.0);
    float shape = (0.3 + 0.7 * density) * (0.2 + 1.6 * lumps * lumps);
    vec3 flash = (uFlash * (0.0012 + 0.016 * f * f * f) + uFlicker * (g * g)) * shape;
    float s2 = towardSun * towardSun, s4 = s2 * s2;
    vec3 light = uSunLight * (0.045 + 0.05 * edge + 0.2 * s4 * s4 * s4 * edge)
               + uSkyLight * 1.6
               + uMoonLight * (0.25 + 0.25 * edge)
               + flash;
    // Thick parts are darker underneath, and lumpy: the fine octave shades them.
    vec3 c = light * (1.0 - 0.62 * density) * (0.78 + 0.44 * lumps) * uBrightness;
    // A closed deck is lit through itself, not on its edges: its underside, brighter overhead,
    // darker under the thick parts, and the flash lights it from inside.
    vec3 under = uDeck.rgb * (0.75 + 0.35 * dir.y) * (0.8 + 0.4 * lumps) * (1.0 - 0.35 * density * (0.4 + 0.6 * uStorm));
    under += flash;
    c = mix(c, under, uDeck.a);
    float veil = uFogginess * (1.0 - smoothstep(0.0, 0.5, dir.y));
    c = throughAir(mix(c, uHaze, veil * 0.7), dir);
    // Premultiplied, for the small image that is filtered up onto the sky.
    float alpha = mix(density, 1.0, uDeck.a) * clamp(uOpacity, 0.0, 1.0);
    fragColor = vec4(encodeOutput(toneMap(c)) * alpha, alpha);
}
