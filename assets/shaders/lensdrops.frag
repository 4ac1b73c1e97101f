// Raindrops on the lens: round drops on a grid of cells that run down the glass at _Speed,
// more and larger with _WaterAmount, each refracting the picture behind it by _BumpAmt and
// catching a highlight on its upper edge. With no water the picture passes unchanged.
// With WITH_CONTRAST the contrast filter's curve follows in the same pass, which saves a
// full-screen read and write of the picture.
#ifdef WITH_CONTRAST
#include "scurve.glsl"
#endif
#include "layer.glsl"
uniform sampler2D uPicture;
uniform vec4 uPictureArea;
uniform float _Speed;
uniform float _WaterAmount;
uniform float _BumpAmt;
uniform float uTime;
uniform vec2 uResolution;
in vec2 vUv;
out vec4 fragColor;

float hash(vec2 p) {
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

// One layer of drops: xy the drop's surface slope at this pixel, z how much of it is drop.
vec3 drops(vec2 uv, float cells, float speed, float amount) {
    vec2 p = uv * vec2(cells * uResolution.x / uResolution.y, cells);
    vec2 id = floor(p);
    float h = hash(id);
    p.y += uTime * speed * (0.3 + 0.7 * hash(id + 7.1)) * step(0.6, h);
    id = floor(p);
    h = hash(id);
    if (h > amount) return vec3(0.0);
    vec2 f = fract(p) - 0.5 - (vec2(hash(id + 1.7), hash(id + 3.1)) - 0.5) * 0.5;
    float r = 0.12 + 0.22 * hash(id + 5.3) * (0.5 + amount);
    float d = length(f * vec2(1.0, 0.85));
    if (d > r) return vec3(0.0);
    vec2 n = f / r;
    return vec3(n * sqrt(max(1.0 - d / r, 0.0)), 1.0 - smoothstep(r * 0.8, r, d));
}

void main() {
    float amount = clamp(_WaterAmount * 2.0, 0.0, 1.0);
    vec3 a = drops(vUv, 9.0, _Speed * 0.05, amount);
    vec3 b = drops(vUv + 0.37, 17.0, _Speed * 0.08, amount * 0.8);
    vec3 d = a.z > 0.0 ? a : b;
    vec2 offset = -d.xy * _BumpAmt * 0.012;
    vec3 c = texture(uPicture, layerUv(vUv + offset * d.z, uPictureArea)).rgb;
    float highlight = pow(max(dot(normalize(vec3(d.xy, 0.6)), normalize(vec3(-0.3, -0.6, 0.7))), 0.0), 24.0);
    c = mix(c, c * 0.85 + 0.08, d.z * 0.35) + vec3(highlight * d.z * 0.5);
#ifdef WITH_CONTRAST
    c = sCurveContrast(c);
#endif
    fragColor = vec4(c, 1.0);
}
