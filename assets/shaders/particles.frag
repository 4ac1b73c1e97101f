// The seven particle effects as procedural layers over the whole picture, each as dense as
// its system's emission (uDensity, 0 for an effect that is not drawn): rain, sleet and hail
// fall as streaks and pellets slanted by the wind across the view, snow drifts down in
// flakes, hail also bounces on the ground; fog, smoke and mist are soft veils of noise
// toward the horizon. Cells of a grid hold at most one particle each, so the cost per pixel
// is fixed whatever the density. Lit by the sky, the sun, the moon and the lightning flash.
// Each effect is a layer function named in its row of the particle looks' table; the program
// for a set of effects in view calls only theirs, veils first, through PARTICLE_LAYERS (one
// program per set: a software rasteriser would run every branch for every pixel).
#include "output.glsl"
#include "weather_light.glsl"
uniform float uDensity[PARTICLE_LOOKS]; // by LOOK_ index
uniform vec4 uColor[PARTICLE_LOOKS];
uniform float uTime;
uniform vec2 uResolution;
uniform float uSlant;  // sideways run per unit of fall, from the wind across the view
uniform vec2 uOffset;  // the wind's drift, shared with the clouds
uniform float uDrizzle; // 1: the rain is drizzle
uniform sampler2D uNoise;
in vec2 vUv;
out vec4 fragColor;

float hash(vec2 p) {
    p = fract(p * vec2(443.897, 441.423));
    p += dot(p, p.yx + 19.19);
    return fract((p.x + p.y) * p.x);
}

// Particles smaller than a pixel keep the square root of their cover, so that a small
// picture (a preview, a thumbnail) still shows the weather.

// Streaks: `scale` cells per picture height, falling at `speed` heights a second, `len` of
// a cell long; returns coverage 0..1.
float streaks(vec2 q, float scale, float speed, float density, float len, float widthPx) {
    vec2 p = vec2((q.x + q.y * uSlant) * scale, q.y * scale * 0.25 + uTime * speed * scale * 0.25);
    vec2 id = floor(p);
    if (hash(id) > density) return 0.0;
    vec2 f = fract(p);
    float x0 = 0.1 + 0.8 * hash(id + 0.37);
    float y0 = hash(id + 0.71) * (1.0 - len);
    float w = max(widthPx, 1.0) * 0.6 * scale / uResolution.y;
    float across = clamp(1.0 - abs(f.x - x0) / w, 0.0, 1.0) * sqrt(min(widthPx, 1.0));
    float along = smoothstep(y0, y0 + len * 0.3, f.y) * (1.0 - smoothstep(y0 + len * 0.7, y0 + len, f.y));
    return across * along;
}

// Round particles drifting as they fall; `sway` is the sideways wander in cells, `soft` the
// share of the radius over which the edge fades (near flakes are out of focus).
float flakes(vec2 q, float scale, float speed, float density, float radiusPx, float sway, float soft) {
    vec2 p = q * scale;
    p.x += q.y * uSlant * scale * 0.5;
    p.y += uTime * speed * scale;
    vec2 id = floor(p);
    if (hash(id) > density) return 0.0;
    float h = hash(id + 0.53);
    vec2 centre = vec2(0.25 + 0.5 * hash(id + 0.19) + sway * sin(uTime * (0.8 + h) + h * 6.28), 0.25 + 0.5 * h);
    float r = max(radiusPx, 0.7) * scale / uResolution.y * (0.7 + 0.6 * hash(id + 0.87));
    float d = length(fract(p) - centre);
    return (1.0 - smoothstep(r * (1.0 - soft), r, d)) * sqrt(min(radiusPx, 1.0));
}

// Hail on the ground: pellets that hop back up with ever smaller bounces after they land.
float bounces(vec2 q, float density, float radiusPx) {
    float scale = 30.0;
    float column = floor(q.x * scale);
    float h = hash(vec2(column, 3.7));
    if (h > density) return 0.0;
    float ground = 0.06 + 0.3 * hash(vec2(column, 9.1));
    float phase = fract(uTime * (0.7 + 0.5 * h) + h);
    float height = 0.08 * abs(sin(phase * 18.85)) * exp(-phase * 4.0);
    vec2 centre = vec2((column + 0.5) / scale, ground + height);
    float r = max(radiusPx, 0.7) / uResolution.y;
    return (1.0 - smoothstep(r * 0.4, r, length(q - centre))) * sqrt(min(radiusPx, 1.0));
}

void over(inout vec4 acc, vec3 radiance, float alpha) {
    alpha = clamp(alpha, 0.0, 1.0);
    acc.rgb = acc.rgb * (1.0 - alpha) + encodeOutput(toneMap(radiance)) * alpha;
    acc.a = acc.a * (1.0 - alpha) + alpha;
}

// What every layer function gets: the picture's position, the view direction, the pixel
// scale and the light on falling particles and on veils.
struct ParticleView {
    vec2 q;
    vec3 dir;
    float px;
    vec3 light;
    vec3 veilLight;
    float day; // 0 night .. 1 day, by the sun's height
};

// A bank of fog or mist: by day its own colour in the light around; at night the air's veil
// itself, so that the land near by fades into the same dark grey the sky is lost in.
vec3 bankColor(ParticleView v, vec3 color) {
    return mix(uAirVeil.rgb + uFlash * 0.003, color * v.veilLight, v.day);
}

void fogLayer(inout vec4 acc, ParticleView v) {
    if (uDensity[LOOK_FOG] > 0.0) {
        float horizon = 1.0 - smoothstep(-0.1, 0.55, v.dir.y);
        float n = texture(uNoise, v.q * 0.35 + uOffset * 4.0 + vec2(uTime * 0.004, 0.0)).r;
        over(acc, bankColor(v, uColor[LOOK_FOG].rgb), uDensity[LOOK_FOG] * uColor[LOOK_FOG].a * horizon * (0.8 + 0.5 * n) * 1.6);
    }
}

void smokeLayer(inout vec4 acc, ParticleView v) {
    if (uDensity[LOOK_SMOKE] > 0.0) {
        float n = texture(uNoise, v.q * vec2(0.7, 1.6) + uOffset * 8.0 + vec2(uTime * 0.01, 0.0)).b;
        float band = 1.0 - smoothstep(0.0, 0.35, abs(v.dir.y - 0.06));
        over(acc, uColor[LOOK_SMOKE].rgb * v.veilLight, uDensity[LOOK_SMOKE] * uColor[LOOK_SMOKE].a * band * smoothstep(0.3, 0.75, n) * 1.6);
    }
}

void mistLayer(inout vec4 acc, ParticleView v) {
    if (uDensity[LOOK_MIST] > 0.0) {
        float n = texture(uNoise, v.q * vec2(0.5, 2.0) + uOffset * 3.0 + vec2(uTime * 0.006, 0.0)).r;
        float band = exp(-abs(v.dir.y + 0.02) * 9.0);
        over(acc, bankColor(v, uColor[LOOK_MIST].rgb), uDensity[LOOK_MIST] * uColor[LOOK_MIST].a * band * (0.6 + 0.8 * n));
    }
}

// The far layers sink into the air: paler, toward the haze, and fainter.
vec3 inAir(vec3 c, float far) {
    return mix(c, uHaze * 1.6, far);
}

// Rain in streaks slanting with the wind, near ones long and bright; heavy rain also hangs
// grey sheets across the distance that hide the far hills. Drizzle (uDrizzle) has no streaks:
// its drops are too small and slow to smear, so it is a fine grey mist with a speckle of them.
void rainLayer(inout vec4 acc, ParticleView v) {
    if (uDensity[LOOK_RAIN] > 0.0) {
        float d = uDensity[LOOK_RAIN];
        vec3 c = uColor[LOOK_RAIN].rgb * v.light;
        float a = uColor[LOOK_RAIN].a * 2.4;
        float low = 1.0 - smoothstep(-0.1, 0.45, v.dir.y);
        if (uDrizzle > 0.5) {
            over(acc, inAir(c * 0.9, 0.8), min(d, 1.0) * (0.22 + 0.3 * low));
            over(acc, inAir(c, 0.3), flakes(v.q, 110.0, 0.35, 0.8 * d, 2.0 * v.px, 0.1, 0.7) * a * 0.35);
            over(acc, c, flakes(v.q + 0.47, 60.0, 0.5, 0.6 * d, 3.0 * v.px, 0.15, 0.7) * a * 0.35);
            return;
        }
        float heavy = smoothstep(0.55, 1.1, d);
        float n = texture(uNoise, vec2((v.q.x + v.q.y * uSlant) * 0.8 + uTime * 0.05, v.q.y * 0.15) + uOffset * 5.0).g;
        over(acc, uHaze * 0.6, heavy * (0.3 + 0.45 * smoothstep(0.3, 0.7, n)) * (0.35 + 0.65 * low));
        over(acc, inAir(c, 0.45), streaks(v.q, 70.0, 2.6, 0.9 * d, 0.6, 1.2 * v.px) * a * 0.45);
        over(acc, inAir(c, 0.2), streaks(v.q + 0.31, 40.0, 3.4, 0.85 * d, 0.65, 2.2 * v.px) * a * 0.65);
        over(acc, c, streaks(v.q + 0.67, 20.0, 4.2, 0.65 * d, 0.7, 3.4 * v.px) * a * 0.7);
    }
}

// Ice and snow scatter the light around them, no more: at night, with no light of their own
// to catch, they are about as bright as the dark sky behind them, lest they read as stars
// (`night`: their share then; a dry flake scatters more of it than wet ice lets go).
float icy(ParticleView v, float night) {
    return mix(night, 1.0, v.day);
}

// Sleet: wet, grey, half-melted blobs, soft-edged and see-through, falling fast among
// streaks of rain, which at night catch the light as rain's do where the blobs stay dim.
void sleetLayer(inout vec4 acc, ParticleView v) {
    if (uDensity[LOOK_SLEET] > 0.0) {
        float d = uDensity[LOOK_SLEET];
        vec3 wet = uColor[LOOK_SLEET].rgb * v.light * vec3(0.74, 0.77, 0.8);
        vec3 c = wet * icy(v, 0.6);
        float a = uColor[LOOK_SLEET].a * 1.35;
        over(acc, inAir(c, 0.7), min(d, 1.0) * 0.12 * (1.0 - smoothstep(-0.1, 0.45, v.dir.y)));
        over(acc, inAir(wet, 0.3), streaks(v.q + 0.13, 45.0, 3.0, 0.8 * d, 0.55, 1.6 * v.px) * a);
        over(acc, inAir(c, 0.35), flakes(v.q + 0.29, 26.0, 0.9, 0.7 * d, 9.0 * v.px, 0.05, 0.7) * a * 0.9);
        over(acc, c, flakes(v.q + 0.71, 12.0, 1.3, 0.55 * d, 15.0 * v.px, 0.04, 0.65) * a);
    }
}

// Snow: big soft flakes of several sizes that drift slowly from side to side, the far ones
// sinking into the air. Heavy snow whitens the distance.
void snowLayer(inout vec4 acc, ParticleView v) {
    if (uDensity[LOOK_SNOW] > 0.0) {
        float d = uDensity[LOOK_SNOW];
        vec3 c = uColor[LOOK_SNOW].rgb * v.light * 1.2 * icy(v, 0.4);
        float a = uColor[LOOK_SNOW].a;
        over(acc, inAir(c, 0.6), max(d - 0.5, 0.0) * 0.3 * (1.0 - smoothstep(-0.15, 0.45, v.dir.y)));
        over(acc, inAir(c, 0.4), flakes(v.q, 36.0, 0.06, 0.9 * d, 9.0 * v.px, 0.25, 0.7) * a * 0.65);
        over(acc, inAir(c, 0.15), flakes(v.q + 0.41, 17.0, 0.1, 0.8 * d, 16.0 * v.px, 0.3, 0.75) * a * 0.85);
        over(acc, c, flakes(v.q + 0.83, 7.0, 0.16, 0.5 * d, 28.0 * v.px, 0.35, 0.85) * a * 0.85);
    }
}

// Hail: small, hard, white pellets that fall too fast to drift, each smeared into a short
// straight streak, and bounce where they hit the ground.
void hailLayer(inout vec4 acc, ParticleView v) {
    if (uDensity[LOOK_HAIL] > 0.0) {
        float d = uDensity[LOOK_HAIL];
        vec3 c = uColor[LOOK_HAIL].rgb * v.light * mix(1.1, 1.6, v.day) * icy(v, 0.4);
        float a = uColor[LOOK_HAIL].a;
        over(acc, inAir(c, 0.3), streaks(v.q + 0.21, 30.0, 6.0, 1.2 * d, 0.25, 6.0 * v.px) * a * 0.9);
        over(acc, inAir(c, 0.2), streaks(v.q + 0.37, 18.0, 7.0, 1.1 * d, 0.22, 9.0 * v.px) * a);
        over(acc, c, flakes(v.q + 0.57, 20.0, 2.8, 1.2 * d, 7.0 * v.px, 0.0, 0.15) * a);
        over(acc, c, bounces(v.q, 1.4 * d, 10.0 * v.px) * a);
        over(acc, c, bounces(v.q * vec2(1.7, 1.0) + vec2(0.31, 0.0), 1.2 * d, 8.0 * v.px) * a);
    }
}

void main() {
    ParticleView v;
    v.q = vec2(vUv.x * uResolution.x / uResolution.y, vUv.y);
    v.dir = viewDirection(vUv);
    v.px = uResolution.y / 1920.0; // sizes are authored for a 1920-pixel-high picture
    // What falls catches the light of the sky around it (brighter overhead than the deck's
    // underside looks), a little of the sun, the moon (what comes through the deck) and the flash.
    v.day = smoothstep(-0.1, 0.35, uSunDir.y);
    v.light = uSkyLight * 3.0 + uSunLight * 0.03 + uMoonLight * 2.0 + uFlash * 0.018;
    v.veilLight = uSkyLight * 1.8 + uSunLight * 0.02 + uMoonLight + uFlash * 0.003;
    vec4 acc = vec4(0.0);
    PARTICLE_LAYERS(acc, v)
    fragColor = acc;
}
