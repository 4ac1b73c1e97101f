// The lens raindrops' shape, shared by their own pass (lensdrops.frag) and the composite:
// round drops on a grid of cells that run down the glass at _Speed, more and larger with
// _WaterAmount, each refracting the picture behind it by _BumpAmt and catching a highlight on
// its upper edge.
uniform float _Speed;
uniform float _WaterAmount;
uniform float _BumpAmt;
uniform float uLensCells; // 1: raindrops; more: as many times finer drops (drizzle's mist)
uniform float uTime;
uniform vec2 uResolution;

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
    vec2 shift = (vec2(hash(id + 1.7), hash(id + 3.1)) - 0.5) * 0.5;
    vec2 f = fract(p) - 0.5 - shift;
    // The drop stays inside its cell (its height is its width / 0.85): one cut by the cell's
    // edge would show a straight seam.
    float room = min(0.48 - abs(shift.x), (0.48 - abs(shift.y)) * 0.85);
    float r = min(0.12 + 0.22 * hash(id + 5.3) * (0.5 + amount), room);
    float d = length(f * vec2(1.0, 0.85));
    if (d > r) return vec3(0.0);
    vec2 n = f / r;
    return vec3(n * sqrt(max(1.0 - d / r, 0.0)), 1.0 - smoothstep(r * 0.8, r, d));
}

// The drop at this pixel: xy its slope, z how much of the pixel is drop.
vec3 lensDrop(vec2 uv) {
    float amount = clamp(_WaterAmount * 2.0, 0.0, 1.0);
    vec3 a = drops(uv, 9.0 * uLensCells, _Speed * 0.05, amount);
    vec3 b = drops(uv + 0.37, 17.0 * uLensCells, _Speed * 0.08, amount * 0.8);
    return a.z > 0.0 ? a : b;
}

// Where the drop makes this pixel read the picture from, relative to the pixel.
vec2 lensOffset(vec3 d) {
    return -d.xy * _BumpAmt * 0.012 * d.z;
}

// The picture seen through the drop: a little paler, with its highlight; both come from the
// light of the scene behind it, so a drop at night is as dark as the night.
vec3 lensShade(vec3 c, vec3 d) {
    // Its 24th power by squarings: a software rasteriser's pow is a logarithm and an
    // exponential over every pixel of the picture.
    float h = max(dot(normalize(vec3(d.xy, 0.6)), normalize(vec3(-0.3, -0.6, 0.7))), 0.0);
    float h2 = h * h, h4 = h2 * h2, h8 = h4 * h4;
    float highlight = h8 * h8 * h8;
    float light = dot(c, vec3(0.2126, 0.7152, 0.0722));
    return mix(c, c * 0.85 + light * 0.25, d.z * 0.35) + vec3(sqrt(light) * highlight * d.z * 0.5);
}
