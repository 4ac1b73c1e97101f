// From scene light to the pixel: exposure and an exponential tone curve (never clips to a
// flat white). The target itself stores sRGB (the hardware encodes each write and blends in
// linear light), which is the automatic and the linear colour space. In the gamma colour
// space (GAMMA_OUTPUT) the stored value is a plain 2.2 gamma instead, so the shader
// pre-distorts for it. Variants are separate programs: a software rasteriser runs both sides
// of a branch.
uniform float uExposure;
vec3 toneMap(vec3 hdr) {
    return vec3(1.0) - exp(-max(hdr, vec3(0.0)) * uExposure);
}
vec3 encodeOutput(vec3 c) {
    c = clamp(c, 0.0, 1.0);
#ifdef GAMMA_OUTPUT
    vec3 g = pow(c, vec3(1.0 / 2.2));
    return mix(g / 12.92, pow((g + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), g));
#else
    return c;
#endif
}
#ifdef FRAGMENT_DITHER
// Half a step of noise in the stored 8-bit value, in a fixed screen pattern (interleaved
// gradient noise, Jimenez 2014), so that smooth gradients show no bands. The size of a step of
// the sRGB code in linear light grows about as the root of the value.
vec3 dither(vec3 c) {
    float n = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5;
    return max(c + n * max(2.2 * sqrt(c), vec3(1.0 / 12.92)) / 255.0, vec3(0.0));
}
#endif
